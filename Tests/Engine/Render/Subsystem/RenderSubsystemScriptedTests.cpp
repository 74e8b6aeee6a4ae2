// The render subsystem over a scripted null device, for what lavapipe cannot
// be made to do: sample counts with holes below the ceiling, a resolve pass
// or mesh renderer that fails to initialise, and the order shutdown destroys
// the passes in; also the debug resources and lists around a frame.
#include "Engine/Render/PostProcessSettings.h"
#include "Engine/Render/RenderComponents.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "ScriptedRenderDevice.h"
#include "Support/LogCapture.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine::render
{
namespace
{

namespace frender = foundation::render;
namespace fscene = foundation::scene;
using testing::ScriptedRenderDevice;

// Runs the render subsystem on a device whose refusals and supported sample counts are set by each
// test, and reads back the views, the log and the labels of destroyed pipelines. The fixture makes
// the target, the command pool and the scene, but leaves the subsystem to Start, because refusals
// must be in place before OnInit creates the passes. Frame then records one view of the scene and
// Overlays records the screen overlays alone, outside any frame. This overlay only counts its
// calls, which shows that overlays are drawn even when the subsystem is not ready.
class CountingOverlay final : public frender::IScreenOverlay
{
public:
    int OverlayOrder() const override { return 0; }
    void PrepareOverlay(rhi::CommandEncoder&, frender::ScreenOverlayView const&) override { ++prepared; }
    void Render(rhi::RenderPassEncoder&, frender::ScreenOverlayView const&) override { ++rendered; }
    int prepared = 0;
    int rendered = 0;
};

class RenderSubsystemScriptedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
        m_dataRoot = std::string(root != nullptr ? root : ".") + "/Data";
        m_files = std::make_unique<foundation::vfs::NativeFileSystem>(
            core::StringView(reinterpret_cast<char8_t const*>(m_dataRoot.data()), m_dataRoot.size()),
            core::DefaultAllocator());
        ASSERT_EQ(device.CreateCommandPool(rhi::QueueType::Graphics, m_pool), core::ErrorCode::Ok);
        rhi::TextureDesc const desc =
            rhi::TextureDesc::RenderTarget(rhi::TextureFormat::RGBA8Unorm, 64, 64, 1, u8"test.target");
        ASSERT_EQ(device.CreateTexture(desc, m_texture), core::ErrorCode::Ok);
        ASSERT_EQ(device.CreateTextureView(m_texture, rhi::TextureViewDesc{}, m_target), core::ErrorCode::Ok);
        scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"scripted");
        AddRenderSceneManagers(*scene);
    }

    void TearDown() override
    {
        // A test may have shut the subsystem down and reset it already, or never have made it.
        if (render)
            render->OnShutdown();
        // Reset here because members are destroyed in reverse order, which would take m_files,
        // declared later, before the subsystem that was given it. The device objects follow, the
        // view before its texture.
        render.reset();
        device.DestroyTextureView(m_target);
        device.DestroyTexture(m_texture);
        device.DestroyCommandPool(m_pool);
    }

    // Kept apart from SetUp so that a test can script the device first.
    void Start()
    {
        render = std::make_unique<RenderSubsystem>(core::DefaultAllocator(), device, 2, *m_files);
        render->OnInit();
    }

    // One frame with one view of the scene; `post` may ask for a sample count.
    void Frame(frender::ViewPostOverride const* post = nullptr)
    {
        rhi::CommandEncoder* encoder = nullptr;
        // A failed assertion returns from this helper only; the test that called it goes on.
        ASSERT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        // The index alternates 0, 1, 0, 1 over the calls and so stays below the 2 passed to the
        // constructor.
        render->BeginRendering(*encoder, m_frameIndex++ % 2);
        frender::TargetState state;
        state.texture = m_texture;
        state.finalState = rhi::ResourceState::RenderTarget;
        render->RenderScene(*scene, m_target, rhi::TextureFormat::RGBA8Unorm, 64, 64, frender::ViewportRect{},
                            nullptr, state, post, nullptr, nullptr, frender::SceneSize{0, 0});
        render->EndRendering();
        // The commands are recorded but not submitted to a queue. The encoder is destroyed before
        // the pool is reset, so that the next call can start from an empty pool.
        encoder->Finish();
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();
    }

    void Overlays()
    {
        rhi::CommandEncoder* encoder = nullptr;
        ASSERT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        // Called without BeginRendering, so it works on a subsystem that has no frame open or
        // never became ready.
        render->RenderOverlays(*encoder, m_target, rhi::TextureFormat::RGBA8Unorm, 64, 64, 0, nullptr,
                               core::Rectangle{}, core::ContentRotation::Rotate0);
        encoder->Finish();
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();
    }

    ScriptedRenderDevice device;
    std::unique_ptr<fscene::Scene> scene;
    std::unique_ptr<RenderSubsystem> render;
    foundation::testing::LogCapture log;
    std::unique_ptr<foundation::vfs::NativeFileSystem> m_files;

private:
    std::string m_dataRoot;
    rhi::CommandPool* m_pool = nullptr;
    rhi::Texture* m_texture = nullptr;
    rhi::TextureView* m_target = nullptr;
    core::u32 m_frameIndex = 0;
};

// The ceiling is read once, at set-up (8 here); what the device supports
// below it is asked for every view.
TEST_F(RenderSubsystemScriptedTest, AViewsSampleCountIsClampedToTheCeilingThenHalvedPastUnsupportedCounts)
{
    Start();
    ASSERT_TRUE(render->IsReady());
    ASSERT_NE(render->MsaaResolve(), nullptr);
    EXPECT_EQ(render->MsaaCeiling(), 8u);
    struct Case
    {
        // The quality setting's count, then the view's own request, where 0 leaves the quality's
        // in force; after the device's counts comes the result expected in the view.
        core::u8 quality;
        core::u8 forced;
        std::set<core::u32> supported;
        core::u8 samples;
    };
    // With {2, 8} supported, 4 halves to 2; with only {8} it goes 4, 2, 1. A setting of 3 is
    // unsupported and halves to 1 in whole numbers, and 0 also ends as 1. A request of 16 replaces
    // the quality's 4 and is clamped to the ceiling of 8, while a request of 2 lowers it.
    Case const cases[] = {
        {4, 0, {2, 4, 8}, 4}, {4, 0, {2, 8}, 2}, {4, 0, {8}, 1},  {3, 0, {2, 4, 8}, 1},
        {0, 0, {2, 4, 8}, 1}, {8, 0, {2, 4}, 4}, {4, 16, {2, 4, 8}, 8}, {4, 2, {2, 4, 8}, 2},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE("quality " + std::to_string(c.quality) + ", forced " + std::to_string(c.forced) + ", " +
                     std::to_string(c.supported.size()) + " counts supported");
        // Changed while the subsystem runs: the ceiling stays at 8, but the next frame must
        // already follow the new set.
        device.sampleCounts = c.supported;
        RenderQualitySettings quality;
        quality.msaaSamples = c.quality;
        render->SetQuality(quality);
        frender::ViewPostOverride post;
        post.msaaSamples = c.forced;
        Frame(&post);
        // The list covers the latest frame only, so it holds one view in each round instead of
        // growing.
        ASSERT_EQ(render->FrameViews().Size(), 1u);
        EXPECT_EQ(render->FrameViews()[0].settings.msaaSamples, c.samples);
    }
}

TEST_F(RenderSubsystemScriptedTest, AFailedResolvePassIsLoggedAndKeepsEveryViewSingleSampled)
{
    // The refusal is matched by the layout's label and has to be set before Start.
    device.failLayouts = {"msaa_resolve"};
    Start();
    ASSERT_TRUE(render->IsReady()) << "the rest of the renderer goes on without it";
    EXPECT_EQ(render->MsaaResolve(), nullptr);
    EXPECT_EQ(render->MsaaCeiling(), 1u);
    EXPECT_EQ(log.Messages(core::LogLevel::Info, "Render"),
              std::vector<std::string>{"scene-pass MSAA: resolve-pass=FAILED device-ceiling=1x"});
    // 0 and 1 both mean no multisampling, so they stay supported when the resolve pass is missing.
    EXPECT_TRUE(render->SupportsMsaaSamples(0));
    EXPECT_TRUE(render->SupportsMsaaSamples(1));
    EXPECT_FALSE(render->SupportsMsaaSamples(4));
    // No override is passed, so the view starts from the quality's count and is brought down to
    // the ceiling of 1.
    Frame();
    ASSERT_EQ(render->FrameViews().Size(), 1u);
    EXPECT_EQ(render->FrameViews()[0].settings.msaaSamples, 1u) << "the quality's 4";
    EXPECT_EQ(render->MsaaCeiling(), 1u);
}

// Without a mesh renderer the subsystem stays not ready: its frame does
// nothing but empty the debug lists, the screen overlays still draw, and
// shutdown touches only what was made.
TEST_F(RenderSubsystemScriptedTest, AFailedMeshRendererLeavesAnInertSubsystemThatShutsDownCleanly)
{
    device.failLayouts = {"mesh.viewLayout"};
    Start();
    EXPECT_FALSE(render->IsReady());
    EXPECT_NE(render->Shaders(), nullptr) << "the shader host came up before";
    // An id of 0 stands for no mesh renderer.
    EXPECT_EQ(render->MeshRendererId(), 0u);
    EXPECT_EQ(render->MsaaResolve(), nullptr) << "nothing after the mesh renderer is made";
    EXPECT_TRUE(log.Messages(core::LogLevel::Info, "Render").empty());

    // Drawn before the frame, so that the check after it can tell whether the list was really
    // emptied.
    render->DebugScene(*scene).DrawLine({0, 0, 0}, {1, 0, 0}, core::Color{1, 1, 1, 1});
    Frame();
    EXPECT_EQ(render->FrameViews().Size(), 0u);
    EXPECT_FALSE(render->DebugScene(*scene).HasAnyDraws()) << "EndRendering clears the lists, ready or not";
    // Starting at 7 shows that the call writes both values, instead of leaving them alone when
    // there is nothing to report.
    core::u32 culled = 7, total = 7;
    render->ViewCullStats(culled, total);
    EXPECT_EQ(culled, 0u);
    EXPECT_EQ(total, 0u);

    CountingOverlay overlay;
    render->RegisterOverlay(static_cast<frender::IScreenOverlay*>(&overlay));
    Overlays();
    EXPECT_EQ(overlay.prepared, 1);
    EXPECT_EQ(overlay.rendered, 1);
    // The overlay is a local, so it is taken out of the subsystem while both still exist.
    render->UnregisterOverlay(static_cast<frender::IScreenOverlay*>(&overlay));

    render->OnShutdown();
    EXPECT_EQ(render->Shaders(), nullptr);
    // A second shutdown must be harmless: TearDown also calls it after tests that have shut down
    // themselves.
    render->OnShutdown();
    render.reset();
}

TEST_F(RenderSubsystemScriptedTest, DebugResourcesReplaceTheCallersListAndEndFrameDropsLateLines)
{
    // Built by hand instead of through Start, so that the statistics can be asked for before
    // OnInit has run.
    render = std::make_unique<RenderSubsystem>(core::DefaultAllocator(), device, 2, *m_files);
    core::u32 culled = 7, total = 7;
    render->ViewCullStats(culled, total);
    EXPECT_EQ(culled + total, 0u) << "before set-up";
    render->OnInit();
    ASSERT_TRUE(render->IsReady());
    Frame();
    // Serves as the reference: no frame runs between the two queries, so both must report the same
    // resources.
    core::Array<frender::DebugResourceInfo> first;
    render->GetDebugResources(first);
    ASSERT_GT(first.Size(), 0u) << "the frame's graph textures";
    // Holds one entry beforehand. If the call appended instead of replacing, the size would be one
    // more than the reference and the names would be shifted.
    core::Array<frender::DebugResourceInfo> held;
    frender::DebugResourceInfo stale;
    stale.name = core::BasicString<char8_t>(u8"stale.entry");
    held.PushBack(stale);
    render->GetDebugResources(held);
    ASSERT_EQ(held.Size(), first.Size());
    for (core::usize i = 0; i < held.Size(); ++i)
        EXPECT_TRUE(held[i].name == first[i].name) << i;

    // Drawn after the frame's EndRendering: the tick's end drops it, so the
    // next frame never draws it.
    render->DebugScene(*scene).DrawLine({0, 0, 0}, {1, 0, 0}, core::Color{1, 1, 1, 1});
    // The address of a local is used as the view's key; the check after EndFrame has to pass the
    // same one to reach the same list.
    render->DebugView(&culled).DrawLine({0, 0, 0}, {1, 0, 0}, core::Color{1, 1, 1, 1});
    render->DebugGlobal().DrawLine({0, 0, 0}, {1, 0, 0}, core::Color{1, 1, 1, 1});
    render->EndFrame();
    EXPECT_FALSE(render->DebugScene(*scene).HasAnyDraws());
    EXPECT_FALSE(render->DebugView(&culled).HasAnyDraws());
    EXPECT_FALSE(render->DebugGlobal().HasAnyDraws());
}

// Each pass is known by the pipelines it destroys (their labels up to the
// first "_" or "."); a frame with automatic exposure, FXAA and a debug line
// makes those passes build theirs.
TEST_F(RenderSubsystemScriptedTest, ShutdownDestroysThePassesInTheirOrder)
{
    Start();
    ASSERT_TRUE(render->IsReady());
    // Set on the effective settings before the frame, since a pass that builds its pipeline on
    // first use would otherwise have none to destroy and would be absent from the order.
    scene->GetSystem<PostProcessSystem>()->Effective().autoExposure = true;
    RenderQualitySettings quality;
    quality.antialiasing = AaMode::FXAA;
    render->SetQuality(quality);
    render->DebugGlobal().DrawLine({0, 0, -2}, {1, 0, -2}, core::Color{1, 1, 1, 1});
    Frame();
    // Emptied after the frame, so that the list holds only what shutdown destroys.
    device.destroyedPipelines.clear();
    render->OnShutdown();
    EXPECT_FALSE(render->IsReady());
    EXPECT_EQ(render->Shaders(), nullptr);

    // Keeps the first appearance of each pass, so one with several pipelines counts once, at the
    // place where its first is destroyed.
    std::vector<std::string> passes;
    for (std::string const& label : device.destroyedPipelines)
    {
        // A label such as ssr_resolve becomes ssr. Without a separator the search gives npos and
        // substr returns the whole label, as for taa.
        std::string const pass = label.substr(0, label.find_first_of("_."));
        if (std::find(passes.begin(), passes.end(), pass) == passes.end())
            passes.push_back(pass);
    }
    // "debug" is the debug-draw pass; the debug blit and the renderers made
    // no pipeline in this frame.
    EXPECT_EQ(passes, (std::vector<std::string>{"tonemap", "exposure", "sky", "bloom", "taa", "ao", "ssr", "ssgi",
                                                "msaa", "fxaa", "decal", "debug", "probes", "ibl"}));
}

// The passes' pipelines are made together at set-up; a pass whose pipeline or
// layout is refused is dropped, and every other pass and the frame stand.
TEST_F(RenderSubsystemScriptedTest, APassWhosePipelineOrLayoutIsRefusedIsDroppedAndTheOthersStand)
{
    using Pass = void const* (*)(RenderSubsystem const&);
    // The position in this array is what a case's dropped index refers to, so the two must be
    // changed together. The lambdas capture nothing and therefore convert to plain function
    // pointers.
    Pass const passes[] = {
        [](RenderSubsystem const& r) -> void const* { return r.Clusters(); },
        [](RenderSubsystem const& r) -> void const* { return r.Ibl(); },
        [](RenderSubsystem const& r) -> void const* { return r.Probes(); },
        [](RenderSubsystem const& r) -> void const* { return r.Bloom(); },
        [](RenderSubsystem const& r) -> void const* { return r.Taa(); },
        [](RenderSubsystem const& r) -> void const* { return r.Ao(); },
        [](RenderSubsystem const& r) -> void const* { return r.Ssr(); },
        [](RenderSubsystem const& r) -> void const* { return r.Ssgi(); },
        [](RenderSubsystem const& r) -> void const* { return r.Decals(); },
    };
    // Each case names either a pipeline or a layout to refuse and leaves the other empty.
    struct Case
    {
        char const* pipeline;
        char const* layout;
        core::usize dropped;
    };
    // The refused pipeline need not be the pass's only one: refusing ssr_resolve drops the whole
    // pass at index 6, as refusing the layout ssr does in the last case.
    Case const cases[] = {
        {"cluster.build", "", 0}, {"ibl_brdf", "", 1}, {"probes.prefilter", "", 2}, {"bloom_us", "", 3},
        {"taa", "", 4},           {"ao_blur", "", 5},  {"ssr_resolve", "", 6},      {"ssgi_down", "", 7},
        {"decal", "", 8},         {"", "ssr", 6},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string("pipeline \"") + c.pipeline + "\", layout \"" + c.layout + "\"");
        // An empty label names nothing: unlabelled objects are made.
        device.failPipelines.clear();
        // Both sets are cleared each round, or the refusals of earlier cases would add up and drop
        // more than one pass.
        device.failLayouts.clear();
        if (*c.pipeline != 0)
            device.failPipelines.insert(c.pipeline);
        if (*c.layout != 0)
            device.failLayouts.insert(c.layout);
        // A new subsystem for each case, because the refusals take effect while OnInit makes the
        // passes.
        Start();
        ASSERT_TRUE(render->IsReady());
        // Comparing the two conditions checks both directions: the named pass must be null and
        // each of the other eight must exist.
        for (core::usize i = 0; i < std::size(passes); ++i)
            EXPECT_EQ(passes[i](*render) == nullptr, i == c.dropped) << "pass " << i;
        Frame();
        EXPECT_EQ(render->FrameViews().Size(), 1u);
        // Shut down before the next round's Start replaces the pointer; after the last round it
        // stays null and TearDown skips its own shutdown.
        render->OnShutdown();
        render.reset();
    }
}

} // namespace
} // namespace engine::render
