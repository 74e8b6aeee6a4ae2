// A frame of 200 passes over 400 transient resources on the null device,
// in steady state (every transient a pool hit), beside hand-written floors:
// - CompileFrame: declaring and compiling the frame (references, culling,
//   dependencies, ordering, transients), against a plain Kahn's sort over the
//   same dependency edges, prebuilt.
// - ExecuteFrame: the whole frame cycle with recording, against recording the
//   same commands (labels, the same barriers, the passes) straight onto the
//   same encoder.
// Times are per frame; "per_pass" is the time per pass.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Rhi/Null/NullObjects.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace core = foundation::core;
namespace rhi = foundation::rhi;
namespace rg = foundation::rendergraph;

namespace
{

constexpr unsigned kPasses = 200;
// Two for each pass: pass p owns resources 2p and 2p + 1, and the indexing in Declare relies on
// this.
constexpr unsigned kResources = 2 * kPasses;

// The null device, made once for the whole run.
struct NullGpu
{
    NullGpu()
    {
        rhi::null::CreateNullBackend(backend, core::DefaultAllocator());
        rhi::Adapter* adapter = backend->EnumerateAdapters()[0];
        adapter->CreateDevice(rhi::DeviceDesc{}, device);
    }

    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
};

NullGpu& Gpu()
{
    static NullGpu gpu;
    return gpu;
}

std::vector<std::string> Names(char const* prefix, unsigned count)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < count; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

// The view does not own its text, so the string must outlive every use of it.
rg::StringView View(std::string const& text)
{
    return {reinterpret_cast<char8_t const*>(text.data()), text.size()};
}

// Pass i writes resources 2i and 2i + 1 and reads what passes i - 1 and i / 3
// wrote; render and compute passes alternate; the last pass also writes the
// back buffer, which keeps every pass alive.
void Declare(rg::RenderGraph& graph, rhi::Texture* backTexture, rhi::TextureView* backView)
{
    // Static, so the 600 strings are built in the first call, which the cases make before timing,
    // and the views handed to the graph stay valid in later frames.
    static std::vector<std::string> const passNames = Names("pass ", kPasses);
    static std::vector<std::string> const resourceNames = Names("resource ", kResources);
    rg::RGHandle const back = graph.ImportTarget(u8"back", backTexture, backView, rhi::ResourceState::Present);
    rg::RGHandle resources[kResources];
    for (unsigned r = 0; r < kResources; ++r)
    {
        // Two formats and two sizes keep the transients from all being interchangeable. Even
        // resources are full-size RGBA8; odd ones are half-size storage textures, with RG16Float
        // for 3, 7, 11 and so on.
        rhi::TextureFormat const format = r % 4 == 3 ? rhi::TextureFormat::RG16Float : rhi::TextureFormat::RGBA8Unorm;
        rg::RGTextureDesc desc(format, r % 2 == 0 ? rg::SizeMode::Full : rg::SizeMode::Half);
        if (r % 2 == 1)
            desc.usage = rhi::TextureUsage::Storage;
        resources[r] = graph.CreateTransient(View(resourceNames[r]), desc);
    }
    // Pass 7, for example, is a compute pass: it reads resource 12 from pass 6 and resource 5 from
    // pass 2, and writes 14 and 15.
    for (unsigned p = 0; p < kPasses; ++p)
    {
        bool const render = p % 2 == 0;
        rg::PassBuilder pass(
            *graph.AddPass(View(passNames[p]), render ? rg::RGPassType::Render : rg::RGPassType::Compute));
        if (p > 0)
            pass.ReadTexture(resources[2 * (p - 1)]);
        // False only for pass 0, which has nothing before it to read. Pass 1 reads both of its
        // inputs from pass 0, since 1 - 1 and 1 / 3 are both 0.
        if (p / 3 < p)
            pass.ReadTexture(resources[2 * (p / 3) + 1]);
        pass.WriteStorage(resources[2 * p + 1]);
        if (render)
        {
            pass.SetColorTarget(0, resources[2 * p], rhi::LoadOp::Clear, rhi::StoreOp::Store);
            pass.SetExecute([](rhi::RenderPassEncoder& encoder) { encoder.Draw(3, 1, 0, 0); });
        }
        else
        {
            pass.WriteStorage(resources[2 * p]);
            pass.SetComputeExecute([](rhi::ComputePassEncoder& encoder) { encoder.Dispatch(8, 8, 1); });
        }
        // A render pass already has its own target in slot 0, so the back buffer would take slot
        // 1. With 200 passes the last one is number 199, a compute pass, and slot 0 is used.
        if (p == kPasses - 1)
            pass.SetColorTarget(render ? 1 : 0, back, rhi::LoadOp::Clear, rhi::StoreOp::Store);
    }
}

struct Frame
{
    Frame()
    {
        rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(rhi::TextureFormat::BGRA8Unorm, 1920, 1080, 1, u8"back");
        Gpu().device->CreateTexture(desc, backTexture);
        Gpu().device->CreateTextureView(backTexture, {}, backView);
        Gpu().device->CreateCommandPool(rhi::QueueType::Graphics, pool);
        pool->CreateEncoder(encoder);
    }
    ~Frame()
    {
        // The graph is reset, and both frame indexes that the cases alternate between are begun
        // once more, before the pool, view and texture it worked with are destroyed. The graph
        // itself is a member and goes after this body.
        graph.Reset();
        graph.BeginFrame(0);
        graph.BeginFrame(1);
        Gpu().device->DestroyCommandPool(pool);
        Gpu().device->DestroyTextureView(backView);
        Gpu().device->DestroyTexture(backTexture);
    }

    // Declares and compiles; with an encoder also records and ends the frame.
    void Run(int index, bool record)
    {
        graph.BeginFrame(index);
        Declare(graph, backTexture, backView);
        graph.Execute(record ? encoder : nullptr);
        // With nothing recorded, the transients are handed back here, so that the next frame finds
        // them in the pool and does not create new ones.
        if (!record)
            graph.ReturnTransientResources();
        graph.EndFrame();
    }

    rg::RenderGraph graph{core::DefaultAllocator(), Gpu().device};
    rhi::Texture* backTexture = nullptr;
    rhi::TextureView* backView = nullptr;
    rhi::CommandPool* pool = nullptr;
    rhi::CommandEncoder* encoder = nullptr;
};

void PerPass(benchmark::State& state)
{
    // The flags multiply 200 by the iteration count, divide by the elapsed time and invert the
    // result, which gives time per pass: a frame of 100 microseconds shows as 0.5.
    state.counters["per_pass"] =
        benchmark::Counter(kPasses, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void CompileFrame_Quoravel(benchmark::State& state)
{
    Frame frame;
    frame.Run(0, false); // the pool fills
    int index = 1;
    for (auto _ : state)
    {
        frame.Run(index, false);
        // Switches between frame indexes 1 and 0.
        index ^= 1;
        benchmark::DoNotOptimize(frame.graph.ExecutionOrder().Data());
    }
    PerPass(state);
}

// The edges the graph derives, as successor lists.
struct Edges
{
    // The successors of pass p are successors[begin[p]] up to, but not including,
    // successors[begin[p + 1]]. That is why begin has one entry more than there are passes.
    std::vector<unsigned> begin;
    std::vector<unsigned> successors;
    std::vector<unsigned> inDegree;
};

Edges PrebuiltEdges()
{
    Frame frame;
    frame.graph.BeginFrame(0);
    Declare(frame.graph, frame.backTexture, frame.backView);
    frame.graph.Compile();
    Edges edges;
    // Counts go in one place further along, at dependency + 1, so that the running sum below turns
    // them into start positions. Counts of 2, 1 and 0 for three passes are stored as 0, 2, 1, 0
    // and become 0, 2, 3, 3.
    edges.begin.assign(kPasses + 1, 0);
    for (rg::RenderGraphPass const* pass : frame.graph.Passes())
        for (rg::PassHandle dependency : pass->dependencies)
            ++edges.begin[dependency + 1];
    for (unsigned p = 0; p < kPasses; ++p)
        edges.begin[p + 1] += edges.begin[p];
    edges.successors.resize(edges.begin[kPasses]);
    edges.inDegree.assign(kPasses, 0);
    std::vector<unsigned> filled(kPasses, 0);
    for (unsigned p = 0; p < kPasses; ++p)
        for (rg::PassHandle dependency : frame.graph.Passes()[p]->dependencies)
        {
            // filled counts how many successors of a pass are already in place. Each listed edge
            // takes one slot and adds one to the in-degree, so the two stay in balance even if a
            // pass lists a dependency twice.
            edges.successors[edges.begin[dependency] + filled[dependency]++] = p;
            ++edges.inDegree[p];
        }
    // The frame was compiled but not executed, so the transients are returned by hand. The edges
    // are plain numbers and outlive the graph they came from.
    frame.graph.ReturnTransientResources();
    return edges;
}

void CompileFrame_KahnFloor(benchmark::State& state)
{
    Edges const edges = PrebuiltEdges();
    std::vector<unsigned> inDegree(kPasses);
    std::vector<unsigned> order;
    order.reserve(kPasses);
    for (auto _ : state)
    {
        // The sort counts the in-degrees down to zero, so each iteration starts from a new copy.
        // The sizes are equal, so the copy does not allocate.
        inDegree = edges.inDegree;
        order.clear();
        for (unsigned p = 0; p < kPasses; ++p)
            if (inDegree[p] == 0)
                order.push_back(p);
        // order is both the queue and the result: front walks over it while passes whose last
        // dependency is done are added at the end. An index is used because the vector grows
        // during the loop.
        for (std::size_t front = 0; front < order.size(); ++front)
            for (unsigned s = edges.begin[order[front]]; s < edges.begin[order[front] + 1]; ++s)
                if (--inDegree[edges.successors[s]] == 0)
                    order.push_back(edges.successors[s]);
        benchmark::DoNotOptimize(order.data());
    }
    PerPass(state);
}

void ExecuteFrame_Quoravel(benchmark::State& state)
{
    Frame frame;
    // An untimed first frame creates the transients, so the timed frames take them from the pool.
    frame.Run(0, true);
    int index = 1;
    for (auto _ : state)
    {
        frame.Run(index, true);
        index ^= 1;
    }
    PerPass(state);
}

// What the graph recorded, kept so that it can be recorded again by hand.
class CommandCapture final : public rhi::null::NullCommandEncoder
{
public:
    // The counter block is static because the base class is constructed before this class's own
    // members and needs a block that already exists.
    CommandCapture() : NullCommandEncoder(s_counters) {}

    // One step is opened by each debug label and collects what the graph records until the next
    // label.
    struct Step
    {
        bool render = false;
        std::vector<rhi::TextureBarrier> barriers;
        rhi::RenderPassDesc desc;
    };

    rhi::RenderPassEncoder* BeginRenderPass(rhi::RenderPassDesc const& desc) override
    {
        // This needs a step to be open already, so it relies on the graph beginning a label before
        // the pass. Compute passes are not intercepted; their steps keep render false.
        steps.back().render = true;
        steps.back().desc = desc;
        return NullCommandEncoder::BeginRenderPass(desc);
    }
    void BeginDebugLabel(rhi::StringView, float, float, float, float) override { steps.emplace_back(); }
    void Barrier(rhi::BarrierGroup const& group) override
    {
        // A barrier that arrives before the first label gets a step of its own. Later ones join
        // the latest step, and several groups there are merged into one list.
        if (steps.empty())
            steps.emplace_back();
        steps.back().barriers.insert(steps.back().barriers.end(), group.textures.begin(), group.textures.end());
    }

    std::vector<Step> steps;

private:
    static inline rhi::DeviceCounterBlock s_counters;
};

void ExecuteFrame_HandWritten(benchmark::State& state)
{
    // This frame has to stay alive through the timed loop, because the captured barriers and pass
    // descriptions refer to its textures.
    Frame frame;
    CommandCapture capture;
    frame.graph.BeginFrame(0);
    Declare(frame.graph, frame.backTexture, frame.backView);
    frame.graph.Execute(&capture);
    frame.graph.EndFrame();
    rhi::CommandEncoder& encoder = *frame.encoder;
    for (auto _ : state)
    {
        for (CommandCapture::Step const& step : capture.steps)
        {
            encoder.BeginDebugLabel(u8"pass", 0.0f, 0.0f, 0.0f, 1.0f);
            if (!step.barriers.empty())
                encoder.Barrier(rhi::BarrierGroup{{}, {step.barriers.data(), step.barriers.size()}, {}});
            if (step.render)
            {
                rhi::RenderPassEncoder* pass = encoder.BeginRenderPass(step.desc);
                pass->SetViewport(0, 0, 1920, 1080, 0, 1);
                pass->SetScissor(0, 0, 1920, 1080);
                // The draw here and the dispatch below repeat those in Declare's callbacks; if one
                // side changes, the other must too, or the comparison no longer covers the same
                // commands.
                pass->Draw(3, 1, 0, 0);
                pass->End();
            }
            else
            {
                rhi::ComputePassEncoder* pass = encoder.BeginComputePass(u8"pass");
                pass->Dispatch(8, 8, 1);
                pass->End();
            }
            encoder.EndDebugLabel();
        }
        benchmark::ClobberMemory();
    }
    PerPass(state);
}

} // namespace

BENCHMARK(CompileFrame_Quoravel)->Name("CompileFrame/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(CompileFrame_KahnFloor)->Name("CompileFrame/KahnFloor")->Unit(benchmark::kMicrosecond);
BENCHMARK(ExecuteFrame_Quoravel)->Name("ExecuteFrame/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(ExecuteFrame_HandWritten)->Name("ExecuteFrame/HandWritten")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
