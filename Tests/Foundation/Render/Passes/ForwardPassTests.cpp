// The forward-family passes in host memory: what each declares, which views
// declare nothing, how a view's items split into Resolve runs, the sample
// count of each pass, the parallel split of recorded draws and the worker pools.
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Passes/ForwardPass.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::render
{
namespace
{

using rendergraph::RGHandle;
using rendergraph::testing::RecordingDevice;
using rendergraph::testing::RecordingEncoder;

// A renderer that draws nothing and only notes how it was called. Each Resolve appends to both
// vectors, so index i in runs and samples describes the same call. Nothing clears them:
// expectations made after a second pass still contain the entries of the first.
class RunRecorder final : public Renderer
{
public:
    Span<u16 const> SupportedCategories() const override { return {}; }
    // The output array is left untouched, so a view can have items and still resolve to zero
    // draws.
    void Resolve(RenderRecordContext const& ctx, Span<DrawItem const> items, core::Array<ResolvedDraw>&) override
    {
        runs.push_back(items.Size());
        samples.push_back(ctx.sampleCount);
    }
    std::vector<u64> runs;
    std::vector<u8> samples;
};

// A scene, a camera and two recording renderers. Registration order matters: first answers to
// renderer id 0 and second to id 1, the ids that Add writes into its records.
struct Fixture
{
    Fixture()
    {
        // The camera sits at z = 10 and looks down towards the origin with a depth range of 0.1 to
        // 100. Items at z 0 to -7 are therefore 10 to 17 units away, well inside the view.
        camera.projection = Float4x4::OrthographicRH(100, 100, 0.1f, 100);
        camera.view = Float4x4::LookAtRH({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
        registry.Register(&first);
        registry.Register(&second);
    }

    // A record added here reaches the view's draw list only at the next Bind.
    void Add(u16 category, u16 renderer, f32 z)
    {
        MeshRenderData* record = scene.Add<MeshRenderData>();
        record->category = category;
        record->rendererId = renderer;
        record->boundsCenter = {0, 0, z};
        record->boundsRadius = 1.0f;
    }

    // Rebuilds the draw list from the scene as it is now, so call it again after each Add. The
    // height stays 64; a width of 0 gives a view without an area.
    void Bind(u32 width, u8 samples = 1)
    {
        ViewSettings settings;
        settings.msaaSamples = samples;
        view.Bind(scene, camera, settings, nullptr, rhi::TextureFormat::RGBA16Float, width, 64);
        view.BuildDrawList(scratch, false);
    }

    RecordingDevice device;
    ExtractedScene scene{core::DefaultAllocator()};
    ViewCamera camera;
    RenderView view{core::DefaultAllocator()};
    core::Array<DrawItem> scratch;
    RunRecorder first;
    RunRecorder second;
    RendererRegistry registry;
};

std::vector<std::string> PassNames(rendergraph::RenderGraph const& graph)
{
    std::vector<std::string> names;
    // Names are copied by pointer and length, so they need no terminator.
    for (rendergraph::RenderGraphPass const* pass : graph.Passes())
        names.emplace_back(reinterpret_cast<char const*>(pass->name.Data()), pass->name.Size());
    return names;
}

// All declarations go into one graph frame, where passes add up. The zero-width view has to come
// first, while an empty list still proves that it declared nothing.
TEST(ForwardPass, DeclaresItsPassesOnlyForViewsWithAnArea)
{
    Fixture f;
    f.Add(kCategoryOpaque, 0, 0);
    ForwardPass pass(f.device, 2);
    rendergraph::RenderGraph graph(core::DefaultAllocator(), &f.device, rendergraph::RenderGraphConfig{2});
    graph.BeginFrame(0);
    RGHandle const color = graph.CreateTransient(u8"color", {rhi::TextureFormat::RGBA16Float, 64, 64});
    RGHandle const depth = graph.CreateTransient(u8"depth", {rhi::TextureFormat::Depth32Float, 64, 64});
    RGHandle const none{};
    // Captures by reference, so each call sees the view as the latest Bind left it.
    auto declareAll = [&] {
        pass.DeclarePass(f.view, f.registry, graph, 0, 0, color, depth, true, rhi::TextureFormat::RGBA16Float, none,
                         none, none, none, Float4x4::Identity(), {}, {}, {}, {}, {}, rhi::LoadOp::Clear, {}, none,
                         false, 0, 0);
        pass.DeclareTransparent(f.view, f.registry, graph, 0, 0, color, depth, rhi::TextureFormat::RGBA16Float,
                                Float4x4::Identity(), Float4x4::Identity(), {}, {}, {}, {}, {}, 0, 0);
        pass.DeclarePostTonemapUI(f.view, f.registry, graph, 0, 0, color, depth, rhi::TextureFormat::RGBA16Float,
                                  Float4x4::Identity(), Float4x4::Identity());
    };
    f.Bind(0);
    declareAll();
    EXPECT_TRUE(graph.Passes().IsEmpty()) << "a view of width 0";
    f.Bind(64);
    declareAll();
    EXPECT_EQ(PassNames(graph), (std::vector<std::string>{"forward", "transparent"})) << "no world-UI items";
    rendergraph::RenderGraphPass const& forward = *graph.Passes()[0];
    // Five colour targets are expected although the call hands over only one valid colour handle.
    EXPECT_EQ(forward.colorTargets.Size(), 5u);
    EXPECT_TRUE(forward.hasDepthTarget);
    EXPECT_FALSE(forward.depthReadOnly);
    EXPECT_TRUE(forward.neverCull);
    // Both passes get the same depth handle: the opaque pass writes it, the transparent pass only
    // reads it.
    EXPECT_TRUE(graph.Passes()[1]->depthReadOnly);
    f.Add(kCategoryWorldUi, 0, 0);
    f.Bind(64);
    // The frame was not restarted, so this call appends forward, transparent and worldui to the
    // two passes already there. Only the last name is checked for that reason.
    declareAll();
    EXPECT_EQ(PassNames(graph).back(), "worldui");
    graph.EndFrame();
}

TEST(ForwardPass, RunsEndAtAnotherRendererOrAffinityAndOnlyTheOpaquePassSamplesMore)
{
    Fixture f;
    // Sorted by category: opaque A, opaque B (same category, next renderer), then at z order.
    f.Add(kCategoryOpaque, 0, -1);
    f.Add(kCategoryOpaque, 1, -2);
    f.Add(kCategoryMasked, 0, -3);
    f.Add(kCategoryMasked, 0, -4);
    f.Add(kCategoryTransparent, 0, -5);
    // A sky item (no forward-family pass) between two transparent-pass items of renderer A.
    f.Add(kCategorySky, 0, -6);
    f.Add(kCategoryGui, 0, -7);
    // Four samples are requested, so a pass that ignores the setting can be told from one that
    // follows it.
    f.Bind(64, 4);
    ForwardPass pass(f.device, 2);
    RecordingEncoder encoder(f.device);
    core::Array<rhi::RenderBundle*> bundles;
    pass.ResolveAndEmit(f.view, f.registry, encoder, 0, 0, rhi::TextureFormat::RGBA16Float, Float4x4::Identity(),
                        Float4x4::Identity(), {}, {}, PassAffinity::Forward, {}, {}, {}, bundles, nullptr, false, 0,
                        0);
    // Opaque A, opaque B, then masked A twice: one run, since masked shares the forward affinity.
    EXPECT_EQ(f.first.runs, (std::vector<u64>{1, 2}));
    EXPECT_EQ(f.second.runs, (std::vector<u64>{1}));
    EXPECT_EQ(f.first.samples[0], 4);
    // The same view with the other affinity: the transparent and gui items now count, the opaque
    // and masked ones don't. The recorders keep their entries, so {1, 1} follows the earlier {1,
    // 2}, and the second renderer gains no call.
    pass.ResolveAndEmit(f.view, f.registry, encoder, 0, 0, rhi::TextureFormat::RGBA16Float, Float4x4::Identity(),
                        Float4x4::Identity(), {}, {}, PassAffinity::Transparent, {}, {}, {}, bundles, nullptr, true,
                        0, 0);
    EXPECT_EQ(f.first.runs, (std::vector<u64>{1, 2, 1, 1})) << "the sky item splits renderer A's transparent run";
    EXPECT_EQ(f.second.runs.size(), 1u);
    EXPECT_EQ(f.first.samples.back(), 1) << "the transparent pass draws single-sampled";
    // The recorders resolve no draws at all, yet each of the two calls still opens one bundle.
    EXPECT_EQ(f.device.Lines("CreateRenderBundleEncoder").size(), 2u) << "one bundle per pass on this thread";
}

TEST(ForwardPass, ParallelRecordingSplitsDrawsEvenlyOverTheSlots)
{
    struct Case
    {
        u64 draws;
        u32 slots;
        u64 per;
        u64 bundles;
    };
    // Draws per bundle are rounded up. 1000 over 3 gives 334, so the bundles hold 334, 334 and
    // 332; 257 over 8 gives 33, which leaves 26 for the eighth. Zero draws still yield one bundle,
    // an empty one.
    for (Case const c : {Case{256, 8, 32, 8}, Case{1000, 3, 334, 3}, Case{257, 8, 33, 8}, Case{0, 8, 0, 1}})
    {
        u64 per = 0;
        u64 bundles = 0;
        ForwardPass::ParallelSplit(c.draws, c.slots, per, bundles);
        EXPECT_EQ(per, c.per) << c.draws << " over " << c.slots;
        EXPECT_EQ(bundles, c.bundles) << c.draws << " over " << c.slots;
    }
    RecordingDevice device;
    ForwardPass pass(device, 2);
    EXPECT_TRUE(pass.EnsureWorkerPools(8));
    EXPECT_EQ(device.Lines("CreateCommandPool").size(), 16u) << "eight slots for each of two frames";
    // Asking for fewer slots than exist succeeds without creating a pool, so the count below stays
    // at 16.
    EXPECT_TRUE(pass.EnsureWorkerPools(4));
    EXPECT_EQ(pass.WorkerSlots(), 8u) << "the larger pools are kept";
    EXPECT_EQ(device.Lines("CreateCommandPool").size(), 16u);
}

} // namespace
} // namespace foundation::render
