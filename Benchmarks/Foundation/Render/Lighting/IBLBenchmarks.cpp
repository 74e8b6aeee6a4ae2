// The image-based lighting's per-frame work once every sky is rendered: the
// frame's reload check, lookup-texture import and eviction walk, then four
// scenes prepared (context search, sky comparison, three imports each) over
// the null device. The floor makes the same thirteen graph imports by hand.
#include "Foundation/Render/Lighting/IBLSystem.h"
#include "Foundation/RenderGraph/RenderGraph.h"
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
using rendergraph::RenderGraph;

constexpr u32 kScenes = 4;

// Shared by the measured side and its floor. Construction can stop halfway, so ready must be
// checked before Frame() or Floor() is called.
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
        // Leaves ibl and graph empty; the destructor copes with that, as resetting an empty
        // pointer does nothing.
        if (!ready)
            return;
        ibl = std::make_unique<render::IBLSystem>(*device, *host.System());
        // Initialize() reports success as zero.
        ready = ibl->Initialize() == 0;
        graph = std::make_unique<RenderGraph>(core::DefaultAllocator(), device, rendergraph::RenderGraphConfig{2});
        // Intensities 1, 2, 3 and 4 make the four skies differ from one another.
        for (u32 i = 0; i < kScenes; ++i)
            skies[i].skyIntensity = 1.0f + core::f32(i);
    }

    ~Setup()
    {
        // The graph, the lighting system and the shader host were all given the device, so they go
        // before it, and the device goes before its backend.
        graph.reset();
        ibl.reset();
        host.Shutdown();
        if (device != nullptr)
            device->Destroy();
        if (backend != nullptr)
            backend->Destroy();
    }

    void Frame(u32 frame)
    {
        graph->BeginFrame(int(frame % 2));
        ibl->BeginFrame(*graph);
        // A scene is known only by its address, so each array element stands for a separate scene
        // and its integer is never read.
        for (u32 i = 0; i < kScenes; ++i)
            benchmark::DoNotOptimize(ibl->Prepare(&scenes[i], skies[i], {0.3f, -0.9f, 0.3f}, *graph));
        graph->EndFrame();
    }

    // What the frame cannot do without: the same imports of the same objects.
    void Floor(u32 frame)
    {
        graph->BeginFrame(int(frame % 2));
        // One import here and three for each of the four scenes make the thirteen.
        benchmark::DoNotOptimize(graph->ImportTarget(u8"ibl.brdf", ibl->BrdfTexture(), ibl->BrdfView(),
                                                     rhi::ResourceState::ShaderRead, rhi::ResourceState::ShaderRead));
        for (u32 i = 0; i < kScenes; ++i)
        {
            // Dereferenced without a check. IBLFrame() confirms that all four contexts exist
            // before it calls this.
            render::IBLSystem::Context const& context = *ibl->ContextAt(i);
            benchmark::DoNotOptimize(graph->ImportTarget(u8"ibl.prefilter", context.prefilterTexture,
                                                         context.prefilterView, rhi::ResourceState::ShaderRead,
                                                         rhi::ResourceState::ShaderRead));
            benchmark::DoNotOptimize(graph->ImportBuffer(u8"ibl.sh", context.shBuffer));
            benchmark::DoNotOptimize(graph->ImportTarget(u8"ibl.env", context.envTexture, context.envView,
                                                         rhi::ResourceState::ShaderRead,
                                                         rhi::ResourceState::ShaderRead));
        }
        graph->EndFrame();
    }

    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
    std::unique_ptr<vfs::NativeFileSystem> fileSystem;
    shaders::ShaderSystemHost host;
    std::unique_ptr<render::IBLSystem> ibl;
    std::unique_ptr<RenderGraph> graph;
    int scenes[kScenes] = {};
    render::SkySnapshot skies[kScenes];
    bool ready = false;
};

// A failed setup is kept as well, so both benchmarks report the error without trying again.
Setup& Shared()
{
    static Setup setup;
    return setup;
}

// The floor also warms up through Frame(), because it imports textures and buffers that only the
// real system creates.
template <bool kFloor>
void IBLFrame(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.ready)
    {
        state.SkipWithError("the image-based lighting could not be made");
        // SkipWithError() does not leave the function, so the return is needed to avoid using the
        // empty pointers.
        return;
    }
    u32 frame = 0;
    // The first frames render every sky and the lookup texture.
    for (u32 warm = 0; warm < 8; ++warm, ++frame)
        setup.Frame(frame);
    // Guards the floor's ContextAt() calls, which need one context per scene.
    if (setup.ibl->ContextCount() != kScenes)
    {
        state.SkipWithError("the contexts were not made");
        return;
    }
    for (auto _ : state)
    {
        if constexpr (kFloor)
            setup.Floor(frame);
        else
            setup.Frame(frame);
        // Continues from the warm-up's count of 8, so the two frame slots keep alternating without
        // a break.
        ++frame;
    }
    // An item is one scene prepared, four per iteration.
    state.SetItemsProcessed(state.iterations() * kScenes);
}

} // namespace

BENCHMARK(IBLFrame<false>)->Name("IBLFrame/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(IBLFrame<true>)->Name("IBLFrame/floor")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
