/*
 * Runs a small frame on the first Vulkan adapter and checks what comes out: pixels, reuse of
 * transient textures, GPU pass timings and a quiet validation layer. SetUp builds the device,
 * pipelines and targets, each test calls Frame one or more times, and TearDown destroys it all and
 * compares the validation counters. Within Frame, Declare only registers passes; their callbacks
 * run inside Execute and append to generations. The last pass copies the target into the readback
 * buffer, which Pixel maps once the fence wait in Frame has ended.
 */
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::rendergraph
{
namespace
{

using rhi::LoadOp;
using rhi::ResourceState;
using rhi::StoreOp;
using rhi::TextureFormat;

// SPIR-V is a stream of 32-bit words, so the included lists are held as u32 arrays, which also
// gives them the alignment of a word.
inline constexpr u32 kFullscreen[] = {
#include "Fullscreen.spv.inc"
};
inline constexpr u32 kLeftHalfGreen[] = {
#include "LeftHalfGreen.spv.inc"
};
inline constexpr u32 kInvert[] = {
#include "Invert.spv.inc"
};
inline constexpr u32 kShow[] = {
#include "Show.spv.inc"
};

// Takes the array by reference so that N is deduced from it. The span owns nothing; it stays valid
// because the arrays above live for the whole program.
template <usize N>
core::Span<u8 const> SpirV(u32 const (&words)[N])
{
    // N counts words while the span counts bytes: an array of 100 words gives a span of 400 bytes.
    return {reinterpret_cast<u8 const*>(words), N * sizeof(u32)};
}

// The tests rely on this value: the left and right halves meet at column 32, the pixel coordinates
// go up to 63, and the compute pass divides it by 8 without remainder.
constexpr u32 kSize = 64;
// Four bytes per RGBA8 texel and no padding: 64 * 4 = 256. The buffer size, the copy region and
// Pixel must agree on this stride.
constexpr u32 kRowBytes = kSize * 4;

// A real device with the validation layer, the pipelines of a three-pass
// frame, and the frame loop: record through the graph, submit, wait.
class LavapipeFrame : public ::testing::Test
{
protected:
    // A skip or a failed assertion leaves SetUp at once, and googletest still calls TearDown
    // afterwards, so the members have to show how far the setup got.
    void SetUp() override
    {
        rhi::vk::VkBackendDesc desc;
        desc.validation = true;
        if (rhi::vk::CreateBackend(desc, m_backend, core::DefaultAllocator()) != core::ErrorCode::Ok)
            GTEST_SKIP() << "no Vulkan instance on this machine (vkCreateInstance failed)";
        core::Span<rhi::Adapter* const> adapters = m_backend->EnumerateAdapters();
        if (adapters.Size() == 0)
            GTEST_SKIP() << "the Vulkan loader lists no physical device";
        // The counters belong to no device, so they may already hold counts from earlier tests.
        // The values are noted before the device is made, so that messages from its creation count
        // against this test.
        m_errors = rhi::vk::ValidationErrorCount();
        m_warnings = rhi::vk::ValidationWarningCount();
        ASSERT_EQ(adapters[0]->CreateDevice(rhi::DeviceDesc{}, device), core::ErrorCode::Ok);
        queue = device->GetQueue(rhi::QueueType::Graphics, 0);
        ASSERT_NE(queue, nullptr);
        ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, m_pool), core::ErrorCode::Ok);
        ASSERT_EQ(device->CreateFence(0, m_fence), core::ErrorCode::Ok);
        MakePipelines();
        MakeTargets();
        graph = new RenderGraph(core::DefaultAllocator(), device, RenderGraphConfig{2});
    }

    // Destroys users before what they use: the graph before the device it was given, views before
    // textures, pipelines before their layouts, the device before the backend. The counters are
    // compared last so that messages raised by the destruction itself are seen too.
    void TearDown() override
    {
        // No device means SetUp skipped or could not create one. Nothing made from a device exists
        // then, and only the backend may need destroying.
        if (device == nullptr)
        {
            if (m_backend != nullptr)
                m_backend->Destroy();
            return;
        }
        // A frame that failed an assertion after its submit may not have been waited for, so the
        // GPU is drained before anything it could be using goes.
        device->WaitIdle();
        delete graph;
        DestroyGroups();
        device->DestroyBuffer(readback);
        device->DestroyTextureView(targetView);
        device->DestroyTexture(target);
        device->DestroyRenderPipeline(m_drawPipeline);
        device->DestroyRenderPipeline(m_showPipeline);
        device->DestroyComputePipeline(m_invertPipeline);
        device->DestroyPipelineLayout(m_emptyLayout);
        device->DestroyPipelineLayout(m_invertLayout);
        device->DestroyPipelineLayout(m_showLayout);
        device->DestroyBindGroupLayout(m_invertGroupLayout);
        device->DestroyBindGroupLayout(m_showGroupLayout);
        for (rhi::ShaderModule*& module : m_modules)
            device->DestroyShaderModule(module);
        device->DestroyFence(m_fence);
        device->DestroyCommandPool(m_pool);
        device->Destroy();
        m_backend->Destroy();
        EXPECT_EQ(rhi::vk::ValidationErrorCount(), m_errors) << "the validation layer reported errors";
        EXPECT_EQ(rhi::vk::ValidationWarningCount(), m_warnings) << "the validation layer reported warnings";
    }

    // The fixture keeps the module until TearDown, so callers don't destroy it. The result is
    // checked with EXPECT because googletest's ASSERT macros only work in functions returning
    // void.
    rhi::ShaderModule* Module(core::Span<u8 const> code)
    {
        rhi::ShaderModuleDesc desc;
        desc.code = code;
        desc.entryPoint = u8"main";
        rhi::ShaderModule* module = nullptr;
        EXPECT_EQ(device->CreateShaderModule(desc, module), core::ErrorCode::Ok);
        m_modules.push_back(module);
        return module;
    }

    rhi::BindGroupLayout* GroupLayout(std::vector<rhi::BindGroupLayoutEntry> const& entries)
    {
        rhi::BindGroupLayout* layout = nullptr;
        EXPECT_EQ(device->CreateBindGroupLayout({{entries.data(), entries.size()}, {}}, layout), core::ErrorCode::Ok);
        return layout;
    }

    rhi::PipelineLayout* Layout(rhi::BindGroupLayout* group)
    {
        rhi::PipelineLayoutDesc desc;
        // Without a group the list stays as the description's default, which is how the draw
        // pipeline gets its layout. The span points at the parameter itself, so it holds only
        // until this function returns.
        if (group != nullptr)
            desc.bindGroupLayouts = {&group, 1};
        rhi::PipelineLayout* layout = nullptr;
        EXPECT_EQ(device->CreatePipelineLayout(desc, layout), core::ErrorCode::Ok);
        return layout;
    }

    rhi::RenderPipeline* Fullscreen(rhi::PipelineLayout* layout, rhi::ShaderModule* fragment)
    {
        // Both pipelines built here render to RGBA8Unorm: the draw pass into the transient base,
        // the show pass into the target. Changing the format of either texture means changing it
        // here as well.
        rhi::ColorTargetState const color{TextureFormat::RGBA8Unorm};
        rhi::RenderPipelineDesc desc;
        desc.layout = layout;
        // Each call makes its own vertex module from the same code, so two are alive until
        // TearDown.
        desc.vertexModule = Module(SpirV(kFullscreen));
        desc.fragment = rhi::FragmentState{fragment, {}, {&color, 1}};
        rhi::RenderPipeline* pipeline = nullptr;
        EXPECT_EQ(device->CreateRenderPipeline(desc, pipeline), core::ErrorCode::Ok);
        return pipeline;
    }

    void MakePipelines()
    {
        m_emptyLayout = Layout(nullptr);
        m_drawPipeline = Fullscreen(m_emptyLayout, Module(SpirV(kLeftHalfGreen)));

        // Second entry of the invert group, after the sampled texture. Both are numbered 0 and
        // differ in type; the bind group made in Declare lists its views in the same order, source
        // first and destination second.
        rhi::BindGroupLayoutEntry storage;
        storage.binding = 0;
        storage.type = rhi::BindingType::StorageTexture;
        storage.visibility = rhi::ShaderStage::Compute;
        // Has to agree with the format of the processed transient that is bound here.
        storage.storageFormat = TextureFormat::RGBA8Unorm;
        m_invertGroupLayout = GroupLayout(
            {rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Compute, rhi::TextureViewDimension::D2),
             storage});
        m_invertLayout = Layout(m_invertGroupLayout);
        rhi::ComputePipelineDesc compute;
        compute.layout = m_invertLayout;
        compute.module = Module(SpirV(kInvert));
        ASSERT_EQ(device->CreateComputePipeline(compute, m_invertPipeline), core::ErrorCode::Ok);

        m_showGroupLayout = GroupLayout(
            {rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2)});
        m_showLayout = Layout(m_showGroupLayout);
        m_showPipeline = Fullscreen(m_showLayout, Module(SpirV(kShow)));
    }

    void MakeTargets()
    {
        rhi::TextureDesc desc;
        desc.format = TextureFormat::RGBA8Unorm;
        desc.width = kSize;
        desc.height = kSize;
        // The show pass renders into the target and the last pass copies from it, hence the two
        // usages.
        desc.usage = rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc;
        desc.label = u8"target";
        ASSERT_EQ(device->CreateTexture(desc, target), core::ErrorCode::Ok);
        ASSERT_EQ(device->CreateTextureView(target, {}, targetView), core::ErrorCode::Ok);
        rhi::BufferDesc buffer;
        // 256 bytes * 64 rows = 16384 bytes, exactly one tightly packed image.
        buffer.size = kRowBytes * kSize;
        buffer.usage = rhi::BufferUsage::CopyDst;
        // Host-readable memory, since Pixel maps this buffer on the CPU.
        buffer.memory = rhi::MemoryLocation::GpuToCpu;
        buffer.label = u8"readback";
        ASSERT_EQ(device->CreateBuffer(buffer, readback), core::ErrorCode::Ok);
    }

    rhi::BindGroup* Group(rhi::BindGroupLayout* layout, std::vector<rhi::BindGroupEntry> const& entries)
    {
        rhi::BindGroupDesc desc;
        desc.layout = layout;
        desc.entries = {entries.data(), entries.size()};
        rhi::BindGroup* group = nullptr;
        EXPECT_EQ(device->CreateBindGroup(desc, group), core::ErrorCode::Ok);
        // Recorded commands refer to the group, so it must outlive the GPU's work on them. It is
        // kept here until DestroyGroups, which Frame calls after the fence wait and TearDown after
        // the device is idle.
        m_groups.push_back(group);
        return group;
    }

    void DestroyGroups()
    {
        for (rhi::BindGroup*& group : m_groups)
            device->DestroyBindGroup(group);
        m_groups.clear();
    }

    // Draws green over red, inverts it in a compute pass into a storage
    // texture, shows that in the imported target and copies the target out.
    void Declare()
    {
        RenderGraph& g = *graph;
        g.SetOutputSize(kSize, kSize);
        RGHandle const back = g.ImportTarget(u8"target", target, targetView, ResourceState::CopySrc);
        RGHandle const copy = g.ImportBuffer(u8"readback", readback);
        RGHandle const base = g.CreateTransient(u8"base", {TextureFormat::RGBA8Unorm, SizeMode::Full});
        RGTextureDesc processedDesc(TextureFormat::RGBA8Unorm, SizeMode::Full);
        // The pool does not match textures of different usage, so base and processed cannot trade
        // textures from one frame to the next.
        processedDesc.usage = rhi::TextureUsage::Storage;
        RGHandle const processed = g.CreateTransient(u8"processed", processedDesc);

        PassBuilder draw(*g.AddPass(u8"draw", RGPassType::Render));
        // Red is what remains where the draw leaves the right half uncovered. The result is stored
        // because the invert pass reads it.
        draw.SetColorTarget(0, base, LoadOp::Clear, StoreOp::Store, {1, 0, 0, 1});
        if (bundledDraw)
            draw.SetBundleExecute(
                [this, base](rhi::CommandEncoder& commands, core::Array<rhi::RenderBundle*>& bundles)
                {
                    generations.push_back(graph->GetTextureGeneration(base));
                    // Vulkan secondary command buffers do not inherit the viewport, and they must
                    // fit the attachments of the pass that executes them, so format and size are
                    // stated again here.
                    rhi::RenderBundleDesc desc;
                    desc.colorFormats[0] = TextureFormat::RGBA8Unorm;
                    desc.colorFormatCount = 1;
                    desc.viewportWidth = kSize;
                    desc.viewportHeight = kSize;
                    rhi::RenderBundleEncoder* bundle = commands.CreateRenderBundleEncoder(desc);
                    ASSERT_NE(bundle, nullptr);
                    bundle->SetPipeline(m_drawPipeline);
                    bundle->Draw(3, 1, 0, 0);
                    bundles.PushBack(bundle->Finish());
                });
        else
            draw.SetExecute(
                [this, base](rhi::RenderPassEncoder& pass)
                {
                    generations.push_back(graph->GetTextureGeneration(base));
                    // No vertex buffer is bound; the vertex shader has to place the three vertices
                    // by itself.
                    pass.SetPipeline(m_drawPipeline);
                    pass.Draw(3, 1, 0, 0);
                });
        PassBuilder(*g.AddPass(u8"invert", RGPassType::Compute))
            .ReadTexture(base)
            .WriteStorage(processed)
            .SetComputeExecute(
                [this, base, processed](rhi::ComputePassEncoder& pass)
                {
                    // Runs after the draw callback, so each frame appends two values in a fixed
                    // order: base, then processed.
                    generations.push_back(graph->GetTextureGeneration(processed));
                    // The views are looked up while recording because the transients have no
                    // textures yet when the pass is declared. A new group is therefore made in
                    // each frame.
                    rhi::BindGroup* group = Group(
                        m_invertGroupLayout, {rhi::BindGroupEntry::TextureEntry(graph->GetTextureView(base)),
                                              rhi::BindGroupEntry::TextureEntry(graph->GetTextureView(processed))});
                    pass.SetPipeline(m_invertPipeline);
                    pass.SetBindGroup(0, group, {});
                    // 64 / 8 = 8 groups along each axis, which covers the whole image when a group
                    // handles 8 by 8 texels.
                    pass.Dispatch(kSize / 8, kSize / 8, 1);
                });
        PassBuilder(*g.AddPass(u8"show", RGPassType::Render))
            .ReadTexture(processed)
            .SetColorTarget(0, back, LoadOp::Clear, StoreOp::Store)
            .SetExecute(
                [this, processed](rhi::RenderPassEncoder& pass)
                {
                    rhi::BindGroup* group =
                        Group(m_showGroupLayout, {rhi::BindGroupEntry::TextureEntry(graph->GetTextureView(processed))});
                    pass.SetPipeline(m_showPipeline);
                    pass.SetBindGroup(0, group, {});
                    pass.Draw(3, 1, 0, 0);
                });
        // The copy is read by the CPU, outside the graph, so the pass is marked as having side
        // effects to keep it and the passes that feed it from being culled.
        PassBuilder(*g.AddPass(u8"copy out", RGPassType::Copy))
            .HasSideEffects()
            .CopySrc(back)
            .CopyDst(copy)
            .SetCopyExecute(
                [this](rhi::CommandEncoder& commands)
                {
                    rhi::BufferTextureCopyRegion region;
                    region.bytesPerRow = kRowBytes;
                    region.rowsPerImage = kSize;
                    region.extent = {kSize, kSize, 1};
                    commands.CopyTextureToBuffer(target, readback, region);
                });
    }

    // One frame: declared, recorded, submitted and waited for.
    void Frame(int index)
    {
        rhi::CommandEncoder* encoder = nullptr;
        ASSERT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        graph->BeginFrame(index);
        Declare();
        ASSERT_EQ(graph->Execute(encoder), 0);
        graph->EndFrame();
        rhi::CommandBuffer* commands = encoder->Finish();
        ASSERT_NE(commands, nullptr);
        // The fence only counts upwards and is not reset: it starts at 0, the first frame signals
        // 1, the second 2. Each frame waits for its own value, so frames never overlap on the GPU.
        queue->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        ASSERT_TRUE(m_fence->Wait(m_fenceValue, ~u64(0)));
        m_pool->DestroyEncoder(encoder);
        // Encoder, pool memory and bind groups are released only after the wait, when the GPU has
        // finished with them.
        m_pool->Reset();
        DestroyGroups();
    }

    // The RGBA bytes of one pixel of the last frame's target.
    std::vector<u8> Pixel(u32 x, u32 y)
    {
        auto const* bytes = static_cast<u8 const*>(readback->Map());
        // An empty result differs from any four-byte expectation, so a failed map shows up as a
        // failed comparison instead of a read through null.
        if (bytes == nullptr)
            return {};
        // Pixel(5, 40) starts at byte 40 * 256 + 5 * 4 = 10260. The four bytes are copied out
        // before Unmap, after which the mapped pointer may not be used.
        u8 const* texel = bytes + y * kRowBytes + x * 4;
        std::vector<u8> pixel(texel, texel + 4);
        readback->Unmap();
        return pixel;
    }

    rhi::Device* device = nullptr;
    rhi::Queue* queue = nullptr;
    RenderGraph* graph = nullptr;
    rhi::Texture* target = nullptr;
    rhi::TextureView* targetView = nullptr;
    rhi::Buffer* readback = nullptr;
    // The transients' texture generations, as the passes saw them.
    std::vector<u64> generations;
    // The first pass draws through a render bundle.
    bool bundledDraw = false;

private:
    rhi::Backend* m_backend = nullptr;
    rhi::CommandPool* m_pool = nullptr;
    rhi::Fence* m_fence = nullptr;
    // The value most recently submitted, raised by one for each submit.
    u64 m_fenceValue = 0;
    std::vector<rhi::ShaderModule*> m_modules;
    std::vector<rhi::BindGroup*> m_groups;
    rhi::PipelineLayout* m_emptyLayout = nullptr;
    rhi::PipelineLayout* m_invertLayout = nullptr;
    rhi::PipelineLayout* m_showLayout = nullptr;
    rhi::BindGroupLayout* m_invertGroupLayout = nullptr;
    rhi::BindGroupLayout* m_showGroupLayout = nullptr;
    rhi::RenderPipeline* m_drawPipeline = nullptr;
    rhi::RenderPipeline* m_showPipeline = nullptr;
    rhi::ComputePipeline* m_invertPipeline = nullptr;
    // Counter values from before the device was made; TearDown expects them unchanged.
    u32 m_errors = 0;
    u32 m_warnings = 0;
};

TEST_F(LavapipeFrame, RenderComputeAndRenderPassesGiveTheExpectedPixels)
{
    Frame(0);
    // Green over red, inverted: magenta on the left, cyan on the right.
    EXPECT_EQ(Pixel(5, 40), (std::vector<u8>{255, 0, 255, 255}));
    // Columns 31 and 32 lie on either side of the middle edge, and rows 0 and 63 are the first and
    // last, so an edge off by one texel or an uncovered border row would show.
    EXPECT_EQ(Pixel(31, 0), (std::vector<u8>{255, 0, 255, 255}));
    EXPECT_EQ(Pixel(32, 63), (std::vector<u8>{0, 255, 255, 255}));
    EXPECT_EQ(Pixel(63, 20), (std::vector<u8>{0, 255, 255, 255}));
    // The copy is the last pass to use the target, and the state it needed is the one the graph
    // reports after the frame.
    EXPECT_EQ(graph->GetResourceState(graph->GetResource(u8"target")), ResourceState::CopySrc);
}

TEST_F(LavapipeFrame, TenFramesOfTheSameGraphMakeTexturesOnlyInTheFirst)
{
    Frame(0);
    std::vector<u64> const first = generations;
    // One generation from the draw pass and one from the invert pass; fewer would mean that a
    // callback did not run.
    ASSERT_EQ(first.size(), 2u);
    u64 const texturesAfterFirst = device->Counters().textureCount;
    for (int frame = 1; frame < 10; ++frame)
    {
        // Emptied before each frame so that the comparison sees this frame's two values alone.
        generations.clear();
        Frame(frame % 2);
        EXPECT_EQ(generations, first) << "frame " << frame << " made a transient anew";
        EXPECT_EQ(device->Counters().textureCount, texturesAfterFirst);
    }
    // Checks the last frame as well, so that reused textures are shown to hold fresh and correct
    // content.
    EXPECT_EQ(Pixel(10, 10), (std::vector<u8>{255, 0, 255, 255}));
}

TEST_F(LavapipeFrame, TimestampsOfATimedFrameIncrease)
{
    if (!device->EnabledFeatures().timestampQueries)
        GTEST_SKIP() << "the device has no timestamp queries";
    // The profiler is one shared object, so it is disarmed again before the assertions, where a
    // failure would leave the test early and keep it armed for later ones.
    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.Arm();
    u64 timed = 0;
    // The first frame is the one examined. Two more follow, so that its index 0 is begun again by
    // the third (2 % 2 = 0) before the record is read.
    for (int frame = 0; frame < 3; ++frame)
    {
        profiler.BeginFrame();
        if (frame == 0)
            timed = profiler.CurrentFrameNumber();
        Frame(frame % 2);
        profiler.EndFrame();
    }
    profiler.Disarm();
    profiler::FrameRecord const* record = profiler.Frame(timed);
    ASSERT_NE(record, nullptr);
    // One event for each declared pass, in order: draw, invert, show, copy out.
    ASSERT_EQ(record->gpuPasses.Size(), 4u);
    for (usize i = 0; i < record->gpuPasses.Size(); ++i)
    {
        profiler::GpuPassEvent const& event = record->gpuPasses[i];
        // Equal ticks are allowed, as a short pass can start and end within one tick. The strict
        // comparison after the loop then makes sure that time advanced over the whole frame.
        EXPECT_LE(event.startTicks, event.endTicks) << i;
        if (i > 0)
        {
            EXPECT_LE(record->gpuPasses[i - 1].startTicks, event.startTicks) << i;
        }
    }
    EXPECT_LT(record->gpuPasses[0].startTicks, record->gpuPasses[3].endTicks);
    // The name is a UTF-8 span with a length, so the string is built from both and needs no
    // terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(profiler.NameOf(record->gpuPasses[1].nameId).Data()),
                          profiler.NameOf(record->gpuPasses[1].nameId).Size()),
              "invert");
}

// A timed pass that executes bundles keeps no statistics query open across
// them unless the device lets queries be inherited.
TEST_F(LavapipeFrame, ATimedFrameWithABundlePassDrawsAndPassesValidation)
{
    if (!device->EnabledFeatures().timestampQueries)
        GTEST_SKIP() << "the device has no timestamp queries";
    // Declare reads this each time it runs, so it must be set before the first Frame.
    bundledDraw = true;
    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.Arm();
    u64 timed = 0;
    for (int frame = 0; frame < 3; ++frame)
    {
        profiler.BeginFrame();
        if (frame == 0)
            timed = profiler.CurrentFrameNumber();
        Frame(frame % 2);
        profiler.EndFrame();
    }
    profiler.Disarm();
    // The same colours as with direct drawing: the bundle must not change the picture.
    EXPECT_EQ(Pixel(5, 40), (std::vector<u8>{255, 0, 255, 255}));
    EXPECT_EQ(Pixel(63, 20), (std::vector<u8>{0, 255, 255, 255}));
    profiler::FrameRecord const* record = profiler.Frame(timed);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->gpuPasses.Size(), 4u);
    // The bundle pass needs both features. With pipelineStatistics on and inheritedQueries off,
    // pass 0 has no statistics while the compute pass, which executes no bundles, still has them.
    bool const statistics = device->EnabledFeatures().pipelineStatistics;
    EXPECT_EQ(record->gpuPasses[0].hasStatistics, statistics && device->EnabledFeatures().inheritedQueries) << "the bundle pass";
    EXPECT_EQ(record->gpuPasses[1].hasStatistics, statistics) << "the compute pass";
}

} // namespace
} // namespace foundation::rendergraph
