// The screen-space passes' per-frame work for one 320 x 180 view over the
// null device: AO (generation, two blurs, apply), SSR (trace and resolve)
// and TAA declared into the render graph and executed, their bind groups
// found in their caches. The floor declares the same graph passes with the
// same transients, imports and reads, and its callbacks bind one prebuilt
// group and draw, with no version checks, push blocks, history or lookups.
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/Render/Passes/AoPass.h"
#include "Foundation/Render/Passes/SsrPass.h"
#include "Foundation/Render/Passes/TaaPass.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Shaders/System/Host.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "PeerRatio.h"

#include <memory>
#include <string>

namespace
{

using namespace foundation;
using core::u32;
using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGHandle;
using rendergraph::RGPassType;
using rendergraph::RGTextureDesc;
using rhi::TextureFormat;

// The input textures, the floor's transients and the graph's output all have this size, so every
// pass covers the same area.
constexpr u32 kWidth = 320;
constexpr u32 kHeight = 180;

struct Setup
{
    Setup()
    {
        rhi::null::CreateNullBackend(backend, core::DefaultAllocator());
        backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device);
        std::string const root = std::string(QUORAVEL_SOURCE_DIR) + "/Data";
        fileSystem = std::make_unique<vfs::NativeFileSystem>(
            core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(root.data()), root.size()),
            core::DefaultAllocator());
        ready = host.Initialize(*device, *fileSystem, shaders::ShaderPackPolicy::CompileOnly);
        if (!ready)
            return;
        ao = std::make_unique<render::AoPass>(*device, *host.System());
        ssr = std::make_unique<render::SsrPass>(*device, *host.System());
        taa = std::make_unique<render::TaaPass>(*device, *host.System());
        // Each Initialize returns 0 on success, and the chain stops at the first failure.
        ready = ao->Initialize() == 0 && ssr->Initialize() == 0 && taa->Initialize() == 0;
        graph = std::make_unique<RenderGraph>(core::DefaultAllocator(), device, rendergraph::RenderGraphConfig{2});
        for (Input& input : inputs)
        {
            // The eight textures are alike, even the one imported as depth: the null device
            // renders no pixels, so only the handles and their declared use matter. RenderTarget
            // usage is needed because the floor writes two of them as history.
            rhi::TextureDesc desc;
            desc.format = TextureFormat::RGBA16Float;
            desc.width = kWidth;
            desc.height = kHeight;
            desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::RenderTarget;
            // Once ready is false the && skips the remaining creations, and their handles stay
            // null.
            ready = ready && device->CreateTexture(desc, input.texture) == core::ErrorCode::Ok &&
                    device->CreateTextureView(input.texture, rhi::TextureViewDesc{}, input.view) ==
                        core::ErrorCode::Ok;
        }
        // The floor's one group and pipeline.
        rhi::BindGroupLayoutEntry const entry =
            rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2);
        // One sampled texture in slot 0, and 16 bytes of push data to match the four floats that
        // the floor's callbacks send.
        ready = ready && render::CreateFullscreenLayouts(*device, {&entry, 1}, u8"floor", 16, groupLayout, layout);
        // The group description only points at this entry, so the entry has to stay alive until
        // CreateBindGroup has run.
        rhi::BindGroupEntry const bound = rhi::BindGroupEntry::TextureEntry(inputs[0].view);
        rhi::BindGroupDesc group;
        group.layout = groupLayout;
        group.entries = {&bound, 1};
        ready = ready && device->CreateBindGroup(group, floorGroup) == core::ErrorCode::Ok;
        render::FullscreenPipelineDesc pipeline;
        pipeline.shader = u8"ao_blur";
        pipeline.label = u8"floor";
        pipeline.layout = layout;
        pipeline.format = TextureFormat::R8Unorm;
        // The floor uses this one pipeline in all of its passes, so pipeline selection costs it
        // nothing.
        floorPipeline = render::CreateFullscreenPipeline(*device, *host.System(), pipeline);
        ready = ready && floorPipeline != nullptr &&
                device->CreateCommandPool(rhi::QueueType::Graphics, pool) == core::ErrorCode::Ok;
        // The cast makes the aspect ratio a float division, 320 / 180 = 1.78; in integers it would
        // be 1. The near and far planes, 0.1 and 100, are passed again to DeclareTaa and have to
        // agree with it.
        projection = core::Float4x4::PerspectiveFovRH(1.0f, f32(kWidth) / kHeight, 0.1f, 100.0f);
        inverse = Inverse(projection);
    }

    ~Setup()
    {
        if (device == nullptr)
            return;
        // The device must be idle before anything it might still use is freed. The graph and the
        // passes go next, then the floor's objects, each view before its texture, and the shader
        // host, device and backend last.
        device->WaitIdle();
        graph.reset();
        ao.reset();
        ssr.reset();
        taa.reset();
        device->DestroyRenderPipeline(floorPipeline);
        device->DestroyBindGroup(floorGroup);
        device->DestroyPipelineLayout(layout);
        device->DestroyBindGroupLayout(groupLayout);
        for (Input& input : inputs)
        {
            device->DestroyTextureView(input.view);
            device->DestroyTexture(input.texture);
        }
        device->DestroyCommandPool(pool);
        host.Shutdown();
        device->Destroy();
        backend->Destroy();
    }

    using f32 = core::f32;

    // Handles belong to the frame being declared, so the imports are made anew each time. Both
    // states are ShaderRead because the same texture is imported in that state again in the next
    // frame.
    RGHandle Import(u32 index, char8_t const* name)
    {
        return graph->ImportTarget(core::BasicStringView<char8_t>(name), inputs[index].texture, inputs[index].view,
                                   rhi::ResourceState::ShaderRead, rhi::ResourceState::ShaderRead);
    }

    template <class Declare>
    void Frame(u32 frame, Declare&& declare)
    {
        // The encoder is made and destroyed inside the timed frame, for the passes and the floor
        // alike, so that cost is on both sides of the comparison.
        rhi::CommandEncoder* encoder = nullptr;
        pool->CreateEncoder(encoder);
        graph->BeginFrame(int(frame));
        graph->SetOutputSize(kWidth, kHeight);
        // The callback declares the passes, so it has to run after BeginFrame and before Execute,
        // which compiles and records what was declared.
        declare();
        graph->Execute(encoder);
        graph->EndFrame();
        encoder->Finish();
        pool->DestroyEncoder(encoder);
        // The pool is reset only after its encoder is gone, and the next frame starts with it
        // empty.
        pool->Reset();
    }

    void Passes(u32 frame)
    {
        RGHandle const color = Import(0, u8"color");
        RGHandle const depth = Import(1, u8"depth");
        RGHandle const normal = Import(2, u8"normal");
        RGHandle const velocity = Import(3, u8"velocity");
        // The running frame number goes in here, so callers must count it up from frame to frame.
        RGHandle const occlusion = ao->DeclareAo(*graph, depth, normal, kWidth, kHeight, inverse, projection, 1.0f,
                                                 1.0f, frame, render::AoMode::Gtao, {}, 0);
        // From here on the scene handle is passed along: AO is applied to the colour, SSR reads
        // that result, and TAA reads SSR's. Each step has to use the handle the step before
        // returned, or its work drops out of the chain.
        RGHandle scene = ao->DeclareApply(*graph, color, occlusion, kWidth, kHeight, 1.0f);
        // The normal input fills two of the pass's texture parameters, and the colour from before
        // AO is handed in beside the current scene.
        scene = ssr->DeclareSsr(*graph, scene, depth, normal, normal, color, velocity, kWidth, kHeight, 0, 0, kWidth, kHeight,
                                inverse, projection, {}, 0);
        scene = taa->DeclareTaa(*graph, scene, velocity, depth, 0, kWidth, kHeight, 0.97f, 1.25f, 1.0f, 0.1f, 100.0f,
                                false);
    }

    // The same graph: transients, the history pairs as imports, reads and targets.
    void Floor()
    {
        RGHandle const color = Import(0, u8"color");
        RGHandle const depth = Import(1, u8"depth");
        RGHandle const normal = Import(2, u8"normal");
        RGHandle const velocity = Import(3, u8"velocity");
        auto transient = [&](char8_t const* name, TextureFormat format)
        { return graph->CreateTransient(core::BasicStringView<char8_t>(name), RGTextureDesc(format, kWidth, kHeight)); };
        auto pass = [&](char8_t const* name, RGHandle target, RGHandle second, std::initializer_list<RGHandle> reads)
        {
            PassBuilder builder(*graph->AddPass(core::BasicStringView<char8_t>(name), RGPassType::Render));
            builder.SetColorTarget(0, target, rhi::LoadOp::Clear, rhi::StoreOp::Store);
            // Only the SSR resolve and the TAA pass give a second target, the history they write;
            // the other passes hand in an invalid handle.
            if (second.IsValid())
                builder.SetColorTarget(1, second, rhi::LoadOp::Clear, rhi::StoreOp::Store);
            for (RGHandle read : reads)
                builder.ReadTexture(read);
            // The callback runs later, in Execute, when this lambda has returned. The locals let
            // it capture the handles and the push data by value; references to them would dangle
            // by then.
            rhi::RenderPipeline* pipeline = floorPipeline;
            rhi::BindGroup* group = floorGroup;
            core::f32 const push[4] = {1.0f, 0.0f, 0.0f, 0.0f};
            // No pass reads the last TAA output, so without NeverCull the graph could drop passes
            // and the floor would do less work than the case it is compared with.
            builder.NeverCull().SetExecute([pipeline, group, push](rhi::RenderPassEncoder& encoder)
                                           { render::DrawFullscreen(encoder, pipeline, group, push, 16); });
        };
        RGHandle const invalid = RGHandle::Invalid();
        RGHandle const raw = transient(u8"ao.raw", TextureFormat::R8Unorm);
        RGHandle const tmp = transient(u8"ao.tmp", TextureFormat::R8Unorm);
        RGHandle const aoOut = transient(u8"ao.ao", TextureFormat::R8Unorm);
        pass(u8"ao.gen", raw, invalid, {depth, normal});
        // The two blurs go through a temporary, raw to tmp and tmp to the output, so neither reads
        // the texture it writes.
        pass(u8"ao.blur", tmp, invalid, {raw, depth});
        pass(u8"ao.blur", aoOut, invalid, {tmp, depth});
        RGHandle const applied = transient(u8"ao.applied", TextureFormat::RGBA16Float);
        pass(u8"ao.apply", applied, invalid, {color, aoOut});
        RGHandle const refl = transient(u8"ssr.refl", TextureFormat::RGBA16Float);
        // The normal is read twice here to match the two parameters it fills in DeclareSsr.
        pass(u8"ssr.trace", refl, invalid, {applied, depth, normal, normal});
        RGHandle const ssrScene = transient(u8"ssr.scene", TextureFormat::RGBA16Float);
        // The floor's history has fixed places: 4 and 6 are read and 5 and 7 written in every
        // frame, with no swap between frames.
        RGHandle const ssrPrev = Import(4, u8"ssr.histPrev");
        RGHandle const ssrCur = Import(5, u8"ssr.histCur");
        pass(u8"ssr.resolve", ssrScene, ssrCur, {refl, ssrPrev, velocity, applied});
        RGHandle const taaOut = transient(u8"taa.resolved", TextureFormat::RGBA16Float);
        RGHandle const taaPrev = Import(6, u8"taa.histPrev");
        RGHandle const taaCur = Import(7, u8"taa.histCur");
        pass(u8"taa", taaOut, taaCur, {ssrScene, taaPrev, velocity, depth});
    }

    // Plain handles without ownership of their own; Setup creates and destroys them.
    struct Input
    {
        rhi::Texture* texture = nullptr;
        rhi::TextureView* view = nullptr;
    };

    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
    std::unique_ptr<vfs::NativeFileSystem> fileSystem;
    shaders::ShaderSystemHost host;
    std::unique_ptr<render::AoPass> ao;
    std::unique_ptr<render::SsrPass> ssr;
    std::unique_ptr<render::TaaPass> taa;
    std::unique_ptr<RenderGraph> graph;
    // Both cases import 0 to 3 as colour, depth, normal and velocity. Only the floor uses 4 to 7,
    // for its history.
    Input inputs[8];
    rhi::BindGroupLayout* groupLayout = nullptr;
    rhi::PipelineLayout* layout = nullptr;
    rhi::BindGroup* floorGroup = nullptr;
    rhi::RenderPipeline* floorPipeline = nullptr;
    rhi::CommandPool* pool = nullptr;
    core::Float4x4 projection;
    core::Float4x4 inverse;
    bool ready = false;
};

Setup& Shared()
{
    // Built by whichever case runs first, before its timing starts, and then used by the other as
    // well.
    static Setup setup;
    return setup;
}

void ScreenPasses_Quoravel(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.ready)
    {
        state.SkipWithError("the passes could not be made");
        return;
    }
    u32 frame = 0;
    // Eight untimed frames let the passes' caches and the graph's pool fill. The lambda sees the
    // frame number by reference, and the number goes up only after Frame has returned.
    for (u32 warm = 0; warm < 8; ++warm, ++frame)
        setup.Frame(frame, [&] { setup.Passes(frame); });
    for (auto _ : state)
    {
        // The numbering goes on from 8, so the graph and the AO pass see no jump between the
        // untimed and the timed frames.
        setup.Frame(frame, [&] { setup.Passes(frame); });
        ++frame;
    }
    // One item is one whole frame.
    state.SetItemsProcessed(state.iterations());
}

void ScreenPasses_Floor(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.ready)
    {
        state.SkipWithError("the passes could not be made");
        return;
    }
    u32 frame = 0;
    // The same eight untimed frames as the other case, so both start timing with the graph in a
    // like state. Floor itself takes no frame number.
    for (u32 warm = 0; warm < 8; ++warm, ++frame)
        setup.Frame(frame, [&] { setup.Floor(); });
    for (auto _ : state)
    {
        setup.Frame(frame, [&] { setup.Floor(); });
        ++frame;
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(ScreenPasses_Quoravel)->Name("ScreenPasses/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(ScreenPasses_Floor)->Name("ScreenPasses/floor")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
