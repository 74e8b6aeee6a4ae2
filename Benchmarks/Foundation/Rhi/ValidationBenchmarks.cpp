// What the validating layer costs while recording: 100,000 indexed draws
// with their state changes (a pipeline every 16 draws; bind group, vertex
// buffer and push constants for each) in one render pass, recorded through a
// validated encoder over the null back end, beside the same recording on the
// bare null encoder. Encoder creation, the pass, Finish and the pool reset
// are in both. Times are per frame of 100,000 draws; "per_draw" per draw.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Rhi/Validation/ValidatedBackend.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace core = foundation::core;
namespace rhi = foundation::rhi;

namespace
{

// Records the same 100,000-draw render pass through a validated or a bare null back end and times
// the recording. RecordDraws builds a Gpu for its side, records one frame untimed, then times
// further calls of Record. Each call creates an encoder, fills one pass, finishes it and resets
// the pool; nothing is submitted. The device's draw counter is compared before and after, so a
// side that lost draws reports an error instead of a good time.
constexpr unsigned kDraws = 100'000;
// 100,000 / 16 gives 6,250 pipeline changes per frame.
constexpr unsigned kDrawsPerPipeline = 16;

#ifdef NDEBUG
constexpr int kRepetitions = 7;
#else
constexpr int kRepetitions = 1;
#endif

// A device with what one frame binds, made once per side.
struct Gpu
{
    // Objects are made in order of dependence: the view needs the target, the pipelines need the
    // layout and module, and the bind group needs its layout. A new object belongs after what it
    // uses, with its release at the mirrored place in the destructor.
    explicit Gpu(bool validated)
    {
        rhi::null::CreateNullBackend(backend, core::DefaultAllocator());
        // The wrapper replaces the bare pointer, so the adapter, the device and everything made
        // from them are reached through the validating layer. The destructor then destroys the
        // wrapper alone.
        if (validated)
            backend = rhi::validation::CreateValidatedBackend(backend, core::DefaultAllocator());
        backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device);
        device->CreateCommandPool(rhi::QueueType::Graphics, pool);

        rhi::TextureDesc targetDesc =
            rhi::TextureDesc::RenderTarget(rhi::TextureFormat::RGBA8Unorm, 1280, 720, 1, u8"target");
        device->CreateTexture(targetDesc, target);
        device->CreateTextureView(target, rhi::TextureViewDesc{}, view);
        rhi::u8 const code[] = {0x03, 0x02, 0x23, 0x07};
        rhi::ShaderModuleDesc moduleDesc;
        moduleDesc.code = {code, sizeof(code)};
        moduleDesc.entryPoint = u8"main";
        device->CreateShaderModule(moduleDesc, module);
        device->CreatePipelineLayout(rhi::PipelineLayoutDesc{}, layout);
        for (rhi::RenderPipeline*& pipeline : pipelines)
        {
            rhi::RenderPipelineDesc desc;
            desc.layout = layout;
            desc.vertexModule = module;
            device->CreateRenderPipeline(desc, pipeline);
        }
        device->CreateBindGroupLayout(rhi::BindGroupLayoutDesc{}, groupLayout);
        rhi::BindGroupDesc groupDesc;
        groupDesc.layout = groupLayout;
        device->CreateBindGroup(groupDesc, group);
        rhi::BufferDesc bufferDesc;
        // 65,536 bytes cover both uses of this one buffer: vertex offsets reach 63 * 256 = 16,128,
        // and 36 16-bit indices take 72 bytes from offset 0.
        bufferDesc.size = 1 << 16;
        bufferDesc.usage = rhi::BufferUsage::Vertex | rhi::BufferUsage::Index;
        device->CreateBuffer(bufferDesc, vertices);
    }
    // Releases in exact reverse of creation, so nothing is destroyed while an object made from it
    // still exists; the device and then the back end go last.
    ~Gpu()
    {
        device->DestroyBuffer(vertices);
        device->DestroyBindGroup(group);
        device->DestroyBindGroupLayout(groupLayout);
        for (rhi::RenderPipeline*& pipeline : pipelines)
            device->DestroyRenderPipeline(pipeline);
        device->DestroyPipelineLayout(layout);
        device->DestroyShaderModule(module);
        device->DestroyTextureView(view);
        device->DestroyTexture(target);
        device->DestroyCommandPool(pool);
        device->Destroy();
        backend->Destroy();
    }

    // One frame: returns its command buffer.
    rhi::CommandBuffer* Record()
    {
        rhi::CommandEncoder* encoder = nullptr;
        pool->CreateEncoder(encoder);
        rhi::RenderPassDesc passDesc;
        passDesc.colorAttachmentCount = 1;
        passDesc.colorAttachments[0].view = view;
        rhi::RenderPassEncoder* pass = encoder->BeginRenderPass(passDesc);
        pass->SetViewport(0, 0, 1280, 720, 0, 1);
        pass->SetScissor(0, 0, 1280, 720);
        pass->SetIndexBuffer(vertices, rhi::IndexFormat::Uint16, 0);
        for (unsigned draw = 0; draw < kDraws; ++draw)
        {
            // Draw 0 sets a pipeline before anything is drawn. Draw 16 picks index 1 and draw 32
            // index 0 again, so each call really changes the pipeline instead of setting the bound
            // one again.
            if (draw % kDrawsPerPipeline == 0)
                pass->SetPipeline(pipelines[(draw / kDrawsPerPipeline) % 2]);
            pass->SetBindGroup(0, group, {});
            // The offset steps through 64 values, from 0 to 16,128, so consecutive draws never
            // bind the same one: draw 63 uses 16,128 and draw 64 is back at 0.
            pass->SetVertexBuffer(0, vertices, rhi::u64(draw % 64) * 256);
            // Sixteen bytes that differ from draw to draw.
            rhi::u32 const constants[4] = {draw, draw + 1, draw + 2, draw + 3};
            pass->SetPushConstants(rhi::ShaderStage::Vertex, 0, sizeof(constants), constants);
            pass->DrawIndexed(36, 1, 0, 0, draw);
        }
        pass->End();
        rhi::CommandBuffer* commands = encoder->Finish();
        pool->DestroyEncoder(encoder);
        pool->Reset();
        return commands;
    }

    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
    rhi::CommandPool* pool = nullptr;
    rhi::Texture* target = nullptr;
    rhi::TextureView* view = nullptr;
    rhi::ShaderModule* module = nullptr;
    rhi::PipelineLayout* layout = nullptr;
    rhi::RenderPipeline* pipelines[2] = {};
    rhi::BindGroupLayout* groupLayout = nullptr;
    rhi::BindGroup* group = nullptr;
    rhi::Buffer* vertices = nullptr;
};

void RecordDraws(benchmark::State& state, bool validated)
{
    Gpu gpu(validated);
    // Read before the untimed frame, which is why the check below expects one frame more than the
    // iterations.
    rhi::u64 const drawsBefore = gpu.device->Counters().draws;
    // Takes first-use costs, such as memory growth, out of the timed loop.
    gpu.Record();
    for (auto _ : state)
        benchmark::DoNotOptimize(gpu.Record());
    rhi::u64 const recorded = gpu.device->Counters().draws - drawsBefore;
    // With 20 iterations the count must be 100,000 * 21 = 2,100,000. A command dropped or rejected
    // on the way makes it fall short.
    if (recorded != rhi::u64(kDraws) * (state.iterations() + 1))
        state.SkipWithError("not every draw reached the null back end");
    // The rate is draws times iterations over the elapsed time; inverting it gives seconds per
    // draw. A frame of 10 ms shows as 100 ns.
    state.counters["per_draw"] =
        benchmark::Counter(double(kDraws), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RecordDrawsValidated(benchmark::State& state)
{
    RecordDraws(state, true);
}
void RecordDrawsBare(benchmark::State& state)
{
    RecordDraws(state, false);
}

// Aggregates alone are reported only when there are several repetitions; a single run prints its
// plain result.
BENCHMARK(RecordDrawsValidated)
    ->Name("Record100kDraws/Quoravel")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(kRepetitions > 1);
BENCHMARK(RecordDrawsBare)
    ->Name("Record100kDraws/NullEncoder")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(kRepetitions > 1);

} // namespace

// Repetitions of the two sides alternate, so that the load of a shared
// machine falls on both alike.
int main(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    // A local array because argv entries are writable char pointers, which a string literal does
    // not convert to. It must outlive the call below.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Goes in behind the program name, which has to stay at index 0, and ahead of the arguments
    // given by the user.
    arguments.insert(arguments.begin() + 1, interleave);
    return quoravel::bench::RunWithPeerRatios(int(arguments.size()), arguments.data());
}
