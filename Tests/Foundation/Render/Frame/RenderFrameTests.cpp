// The frame composer in host memory against the recording device: history
// slots, the culling switches, the motion-vector request, the debug resource
// list, the renderer hooks of a frame and the order the passes are declared in.
#include "Foundation/Render/Api/Renderers.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderFrame.h"
#include "Foundation/Render/Lighting/ShadowSystem.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::render
{
namespace
{

using rendergraph::testing::RecordingDevice;
using rendergraph::testing::RecordingEncoder;

// Logs every hook and resolves nothing.
class HookRecorder final : public Renderer
{
public:
    // Claims no category. The records made by Fixture::Add reach this renderer through their
    // rendererId instead.
    Span<u16 const> SupportedCategories() const override { return {}; }
    // Leaves the output array untouched, so no draw follows from a call. It logs the sample count
    // in a list of its own and stays out of hooks, which can then be compared as one exact
    // sequence.
    void Resolve(RenderRecordContext const& ctx, Span<DrawItem const>, core::Array<ResolvedDraw>&) override
    {
        resolveSamples.push_back(ctx.sampleCount);
    }
    void ResolveDepthOnly(RenderRecordContext const& ctx, Span<DrawItem const> items,
                          core::Array<ResolvedDraw>&) override
    {
        // The run's length and the context's prepass flag are pushed together, so entry i of both
        // lists belongs to the same call.
        prepassRuns.push_back(items.Size());
        prepassFlags.push_back(ctx.depthPrepass);
    }
    void SetShadowMap(rhi::TextureView*, u64) override { hooks.push_back("SetShadowMap"); }
    void SetShadowAtlas(rhi::TextureView*, u64, u32) override { hooks.push_back("SetShadowAtlas"); }
    void SetCaptureFacePasses(u32) override { hooks.push_back("SetCaptureFacePasses"); }
    void SetPickPasses(u32) override { hooks.push_back("SetPickPasses"); }
    void SetSceneLights(u32 n) override
    {
        hooks.push_back("SetSceneLights");
        lights = n;
    }
    void SetShadowCasterDraws(u32) override { hooks.push_back("SetShadowCasterDraws"); }
    void SetProbes(rhi::TextureView*, rhi::Buffer*, u32) override { hooks.push_back("SetProbes"); }
    void PrepareFrame(u32 total, u32) override
    {
        hooks.push_back("PrepareFrame");
        totalItems = total;
    }
    void UploadLocalShadows(Span<GpuLocalShadow const>, u32) override { hooks.push_back("UploadLocalShadows"); }
    void UploadSkinning(Span<ExtractedScene const* const> scenes, rhi::CommandEncoder&) override
    {
        hooks.push_back("UploadSkinning");
        sceneCount = scenes.Size();
    }
    void FinishFrame() override { hooks.push_back("FinishFrame"); }

    // Names in call order. The three lists that follow are filled by the resolve calls, the single
    // values by the latest call of their hook.
    std::vector<std::string> hooks;
    std::vector<u8> resolveSamples;
    std::vector<u64> prepassRuns;
    std::vector<bool> prepassFlags;
    u32 lights = 0;
    u32 totalItems = 0;
    u64 sceneCount = 0;
};

// Keeps a copy of each view record it is given, so that a test can look at the fields after the
// frame has ended.
class OverlayRecorder final : public ISceneOverlay
{
public:
    void Render(rhi::RenderPassEncoder&, SceneOverlayView const& view) override { views.push_back(view); }
    std::vector<SceneOverlayView> views;
};

// Holds all that a frame needs. The order of the members matters: the frame is built from the
// device and the registry, so they must be declared before it, and they are destroyed after it.
struct Fixture
{
    Fixture()
    {
        // The view volume is 100 units wide and centred on the origin, so on the x axis roughly
        // -50 to 50 is visible. The camera stands at z = 10 and looks at the origin, which lies
        // between the near and far planes.
        camera.projection = Float4x4::OrthographicRH(100, 100, 0.1f, 100);
        camera.view = Float4x4::LookAtRH({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
        // The recorder is the only renderer registered, and the records name renderer 0.
        // Registration comes after the frame's construction, so the frame has to look renderers up
        // later.
        registry.Register(&recorder);
    }

    // Puts a mesh record with a bounding radius of 1 on the x axis. Its distance from the origin
    // decides whether the fixture's camera sees it.
    void Add(u16 category, f32 x)
    {
        MeshRenderData* record = scene.Add<MeshRenderData>();
        record->category = category;
        record->rendererId = 0;
        record->boundsCenter = {x, 0, 0};
        record->boundsRadius = 1.0f;
    }

    // A target of the recording device the views draw into.
    rhi::TextureView* Target(u32 width, u32 height)
    {
        rhi::TextureDesc desc;
        desc.format = rhi::TextureFormat::RGBA8Unorm;
        desc.width = width;
        desc.height = height;
        desc.usage = rhi::TextureUsage::RenderTarget;
        EXPECT_EQ(device.CreateTexture(desc, texture), core::ErrorCode::Ok);
        rhi::TextureView* view = nullptr;
        EXPECT_EQ(device.CreateTextureView(texture, rhi::TextureViewDesc{}, view), core::ErrorCode::Ok);
        // The settings have to name the texture behind the returned view. The fixture destroys
        // neither of them; a test that calls this releases the view and then the texture at its
        // end.
        settings.targetTexture = texture;
        return view;
    }

    RecordingDevice device;
    rhi::Texture* texture = nullptr;
    ViewSettings settings;
    HookRecorder recorder;
    RendererRegistry registry;
    // The null arguments leave out the optional systems, so only passes that need none of them are
    // declared. The third null is the place where the shadow test at the end hands in a
    // ShadowSystem.
    RenderFrame frame{core::DefaultAllocator(),
                      device,
                      registry,
                      2,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr};
    ExtractedScene scene{core::DefaultAllocator()};
    ViewCamera camera;
};

// Lists the passes in the order of the graph's own list. The names are copied with their explicit
// length, as they are not plain char strings.
std::vector<std::string> PassNames(rendergraph::RenderGraph const& graph)
{
    std::vector<std::string> names;
    for (rendergraph::RenderGraphPass const* pass : graph.Passes())
        names.emplace_back(reinterpret_cast<char const*>(pass->name.Data()), pass->name.Size());
    return names;
}

// Looks up slots by key within one frame up to the limit, then across three frames to see which
// slot is given away. A second lookup of a key in the same frame must return the same slot and
// report it as not fresh.
TEST(RenderFrameTests, HistorySlots)
{
    Fixture f;
    RecordingEncoder encoder(f.device);
    bool fresh = false;
    f.frame.Begin(encoder, 0);
    // A view without a key is named by its index.
    u32 const unnamed = f.frame.HistorySlotFor(0, 3, fresh);
    EXPECT_TRUE(fresh);
    // A view without a key gets one made of 32 set high bits and its index in the low bits. Index
    // 3 thus equals this key, and the view index 9 passed here plays no part.
    EXPECT_EQ(f.frame.HistorySlotFor(0xFFFFFFFF00000003ull, 9, fresh), unnamed);
    EXPECT_FALSE(fresh);
    // Nine keys in one frame: the ninth gets a slot of its own, reported new,
    // and so on up to the limit; past it a view gets none.
    for (u64 key = 1; key < 8; ++key)
        EXPECT_EQ(f.frame.HistorySlotFor(key, u32(key), fresh), key);
    // Slot 0 went to the unnamed view and slots 1 to 7 to the keys of the same number, so the
    // first eight are all in use this frame and none may be taken over.
    EXPECT_EQ(f.frame.HistorySlotFor(100, 13, fresh), 8u);
    EXPECT_TRUE(fresh);
    // Runs over keys 101 to 155 and expects slots 9 to 63: 101 - 92 = 9 and 155 - 92 = 63. With
    // the nine before them that makes 64 slots, the limit.
    for (u64 key = 101; key < 100 + RenderFrame::kMaxHistorySlots - 8; ++key)
        EXPECT_EQ(f.frame.HistorySlotFor(key, 0, fresh), key - 92);
    {
        foundation::testing::LogCapture log;
        EXPECT_EQ(f.frame.HistorySlotFor(1000, 70, fresh), RenderFrame::kNoHistorySlot);
        EXPECT_TRUE(fresh);
        // The second refusal in the same frame adds no message: the expected log has one entry,
        // which names view 70, the first one turned away.
        EXPECT_EQ(f.frame.HistorySlotFor(1001, 71, fresh), RenderFrame::kNoHistorySlot);
        EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Render"),
                  std::vector<std::string>{"more than 64 views with history in one frame: view 70 and later ones "
                                           "get no temporal history"});
    }
    // Ends the frame in which every slot was in use; only slots that the current frame has not
    // used can be given to another key.
    f.frame.End();

    // All eight in use, none this frame: the one unused for longest goes,
    // between equal ages the higher index.
    Fixture g;
    RecordingEncoder encoder2(g.device);
    g.frame.Begin(encoder2, 0);
    for (u64 key = 1; key <= 8; ++key)
        g.frame.HistorySlotFor(key, 0, fresh);
    g.frame.End();
    g.frame.Begin(encoder2, 1);
    // Keys 1 to 8 hold slots 0 to 7. This frame leaves out keys 6 and 7, so slots 5 and 6 become
    // the oldest, with equal age.
    for (u64 key : {1, 2, 3, 4, 5, 8})
        g.frame.HistorySlotFor(key, 0, fresh);
    g.frame.End();
    g.frame.Begin(encoder2, 0);
    // Of the two equally old slots the higher one, 6, is taken from key 7. Key 6 was not touched
    // and is found in slot 5 afterwards.
    EXPECT_EQ(g.frame.HistorySlotFor(50, 0, fresh), 6u);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(g.frame.HistorySlotFor(6, 0, fresh), 5u);
    g.frame.End();
}

TEST(RenderFrameTests, RenderSizesPastTheDeviceOrTheMemoryBoundAreScaledDownKeepingTheirShape)
{
    struct Case
    {
        u32 width, height, maxDimension;
        u64 maxPixels;
        u32 expectedWidth, expectedHeight;
    };
    // A pixel bound of 0 means no bound: 8192 x 8192 passes unchanged. In the fourth case 65536
    // has to shrink by 4, which turns a height of 16 into 4. With 1000000 x 1 the scaled height
    // would fall below one pixel and is held at 1, while an empty size stays 0 x 0.
    Case const cases[] = {
        {1920, 1080, 8192, kMaxRenderPixels, 1920, 1080},
        {8192, 8192, 8192, 0, 8192, 8192},
        {65536, 65536, 16384, 0, 16384, 16384},
        {65536, 16, 16384, 0, 16384, 4},
        {16, 65536, 16384, 0, 4, 16384},
        {1000000, 1, 8192, 0, 8192, 1},
        {12000, 12000, 16384, kMaxRenderPixels, 4096, 4096},
        {16384, 8192, 16384, kMaxRenderPixels, 5792, 2896},
        {0, 0, 16, 16, 0, 0},
    };
    for (Case const& c : cases)
    {
        // When the pixel bound decides, both sides shrink by the square root of the excess. 16384
        // x 8192 is eight times 16777216 pixels, so each side is divided by about 2.828 and
        // rounded down: 5792 x 2896, which is 16773632 pixels.
        SceneSize const limited = LimitRenderSize(SceneSize(c.width, c.height), c.maxDimension, c.maxPixels);
        EXPECT_EQ(limited.width, c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(limited.height, c.expectedHeight) << c.width << " x " << c.height;
    }

    // A view asking for more renders at what fits, said once.
    Fixture f;
    RecordingEncoder encoder(f.device);
    foundation::testing::LogCapture log;
    ViewSettings settings;
    // Both bounds act in turn: the device's side limit of 8192 would still leave four times the
    // allowed pixels, so the view ends at 4096 x 4096. The 64 x 64 output does not limit it.
    settings.sceneSize = SceneSize(65536, 65536);
    // The log capture spans both frames, so a warning repeated for the same size in the second one
    // would show up as an extra entry.
    for (u32 frame = 0; frame < 2; ++frame)
    {
        f.frame.Begin(encoder, frame);
        RenderView* view = f.frame.AddView(f.scene, f.camera, settings, nullptr, rhi::TextureFormat::RGBA8Unorm, 64,
                                           64, nullptr, nullptr, nullptr);
        EXPECT_EQ(view->Width(), 4096u);
        EXPECT_EQ(view->Height(), 4096u);
        f.frame.End();
    }
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Render"),
              std::vector<std::string>{"render size 65536 x 65536 is more than the device takes (at most 8192 a side "
                                       "and 16777216 pixels): rendering at 4096 x 4096"});
}

// Culling happens only if the view's settings and the frame both allow it, so either switch can
// turn it off for a look at the undisturbed scene.
TEST(RenderFrameTests, CullingNeedsBothSwitches)
{
    struct Case
    {
        bool viewCull;
        bool frameCull;
        u32 expectedCulled;
    };
    for (Case const c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}})
    {
        Fixture f;
        f.Add(kCategoryOpaque, 0.0f);
        // At x = 500 with radius 1 the nearest point is 499, far outside the 50 units the camera
        // sees to either side. The record at 0 is always visible.
        f.Add(kCategoryOpaque, 500.0f);
        RecordingEncoder encoder(f.device);
        f.frame.SetViewCulling(c.frameCull);
        f.frame.Begin(encoder, 0);
        ViewSettings settings;
        settings.cull = c.viewCull;
        f.frame.AddView(f.scene, f.camera, settings, nullptr, rhi::TextureFormat::RGBA8Unorm, 64, 64, nullptr, nullptr,
                        nullptr);
        // Start values that no case expects, so CullStats has to write both. The total counts
        // culled records too, which is why it is 2 in every case.
        u32 culled = 9;
        u32 total = 9;
        // Read before End: the counts are already there once AddView returns.
        f.frame.CullStats(culled, total);
        EXPECT_EQ(culled, c.expectedCulled) << c.viewCull << c.frameCull;
        EXPECT_EQ(total, 2u);
        f.frame.End();
    }
}

// The request is looked at after Begin, so a switch has to be set before the frame that should
// follow it. No view is needed for the answer.
TEST(RenderFrameTests, MotionVectorsFollowTaaAndSsr)
{
    Fixture f;
    RecordingEncoder encoder(f.device);
    f.frame.Begin(encoder, 0);
    EXPECT_FALSE(f.frame.Forward().MotionNeeded());
    f.frame.End();
    f.frame.SetTaa(true, 0.9f, 1.0f, 0.5f);
    f.frame.Begin(encoder, 0);
    EXPECT_TRUE(f.frame.Forward().MotionNeeded());
    f.frame.End();
    // SSR asks only when its pass is set, it is on and its flag asks.
    f.frame.SetTaa(false, 0.9f, 1.0f, 0.5f);
    SsrPass::Params params;
    params.resolveFlag = false;
    // The fixture's address serves only as a pointer that is not null; there is no SsrPass behind
    // it. That works because the test adds no view and therefore never gives the pass any work.
    f.frame.SetSsr(reinterpret_cast<SsrPass*>(&f));
    // The pass is set and switched on here, so the flag alone decides, and it is false.
    f.frame.SetSsrParams(true, params);
    f.frame.Begin(encoder, 0);
    EXPECT_FALSE(f.frame.Forward().MotionNeeded());
    f.frame.End();
    f.frame.SetSsr(nullptr);
}

// A renderer can rely on the full hook sequence even in an empty frame, with PrepareFrame ahead of
// the uploads and FinishFrame last. End does its work only after a matching Begin.
TEST(RenderFrameTests, NoViewsStillCallsEveryHook)
{
    Fixture f;
    RecordingEncoder encoder(f.device);
    f.frame.End(); // without Begin: nothing
    EXPECT_TRUE(f.recorder.hooks.empty());
    // Kept for comparison: a frame without views must not change the output size of the graph.
    u32 const outputWidth = f.frame.Graph().OutputWidth();
    f.frame.Begin(encoder, 0);
    f.frame.End();
    std::vector<std::string> const expected = {"SetShadowMap",   "SetShadowAtlas", "SetCaptureFacePasses",
                                               "SetPickPasses",  "SetSceneLights", "SetShadowCasterDraws",
                                               "SetProbes",      "PrepareFrame",   "UploadLocalShadows",
                                               "UploadSkinning", "FinishFrame"};
    EXPECT_EQ(f.recorder.hooks, expected);
    EXPECT_EQ(f.recorder.totalItems, 0u);
    EXPECT_EQ(f.frame.Graph().OutputWidth(), outputWidth);
    // Emptied so that any hook called by the extra End would be visible by itself.
    f.recorder.hooks.clear();
    f.frame.End(); // a second End without Begin
    EXPECT_TRUE(f.recorder.hooks.empty());
}

// Draws one scene twice into one target. Each view declares its passes as a block, so the second
// view's prepass follows the first view's transparent pass instead of being grouped with the first
// prepass.
TEST(RenderFrameTests, DeclarationOrderWithoutTonemap)
{
    Fixture f;
    f.Add(kCategoryOpaque, 0.0f);
    f.Add(kCategoryOpaque, 1.0f);
    f.Add(kCategoryTransparent, 2.0f);
    RecordingEncoder encoder(f.device);
    rhi::TextureDesc desc;
    desc.format = rhi::TextureFormat::RGBA8Unorm;
    desc.width = 64;
    desc.height = 32;
    desc.usage = rhi::TextureUsage::RenderTarget;
    rhi::Texture* texture = nullptr;
    rhi::TextureView* target = nullptr;
    ASSERT_EQ(f.device.CreateTexture(desc, texture), core::ErrorCode::Ok);
    ASSERT_EQ(f.device.CreateTextureView(texture, rhi::TextureViewDesc{}, target), core::ErrorCode::Ok);
    f.frame.Begin(encoder, 0);
    ViewSettings settings;
    // Both views get the same settings and target, which lets the graph recognise the texture and
    // import it a single time.
    settings.targetTexture = texture;
    f.frame.AddView(f.scene, f.camera, settings, target, rhi::TextureFormat::RGBA8Unorm, 64, 32, nullptr, nullptr,
                    nullptr);
    f.frame.AddView(f.scene, f.camera, settings, target, rhi::TextureFormat::RGBA8Unorm, 64, 32, nullptr, nullptr,
                    nullptr);
    f.frame.End();
    EXPECT_EQ(f.frame.Graph().OutputWidth(), 64u);
    std::vector<std::string> const expected = {"depth.prepass", "forward", "transparent",
                                               "depth.prepass", "forward", "transparent"};
    EXPECT_EQ(PassNames(f.frame.Graph()), expected);
    // The shared target is imported once; one scene, counted once.
    u32 imports = 0;
    // Adds 1 for each imported resource. Entries can be null, so the pointer is tested before its
    // lifetime is read.
    for (rendergraph::RenderGraphResource const* r : f.frame.Graph().Resources())
        imports += r != nullptr && r->lifetime == rendergraph::RGResourceLifetime::Imported;
    EXPECT_EQ(imports, 1u);
    EXPECT_EQ(f.recorder.sceneCount, 1u);
    // Three records in two views make 6 items, although the scene itself is handed to the skinning
    // upload once.
    EXPECT_EQ(f.recorder.totalItems, 6u);
    // The prepass resolves the opaque run only.
    EXPECT_EQ(f.recorder.prepassRuns, (std::vector<u64>{2, 2}));
    EXPECT_EQ(f.recorder.prepassFlags, (std::vector<bool>{true, true}));

    // Two views made transients of the same names: each listed once.
    core::Array<DebugResourceInfo> list;
    // Called after End, when the resources of both views are declared. The list goes by name, and
    // the checks below rely on the depth target being its first entry.
    f.frame.CollectDebugResources(list);
    std::vector<std::string> names;
    for (DebugResourceInfo const& info : list)
        names.emplace_back(reinterpret_cast<char const*>(info.name.Data()), info.name.Size());
    EXPECT_EQ(names, (std::vector<std::string>{"forward.depth", "forward.normal", "forward.velocity",
                                               "forward.material", "forward.albedo"}));
    EXPECT_TRUE(list[0].isDepth);
    EXPECT_FALSE(list[1].isDepth);
    EXPECT_EQ(list[0].width, 64u);
    EXPECT_EQ(list[0].height, 32u);
    // The view goes before the texture it was made from.
    f.device.DestroyTextureView(target);
    f.device.DestroyTexture(texture);
}

} // namespace
} // namespace foundation::render

namespace foundation::render
{
namespace
{

// Four samples are asked for, but the fixture's frame has no pass to resolve them, so the view
// falls back to one. The draws, the depth target and the view must all agree on that count,
// because a render pass needs the same sample count in its pipelines and attachments.
TEST(RenderFrameTests, AnMsaaByteWithoutAResolvePassDrawsSingleSampled)
{
    Fixture f;
    f.Add(kCategoryOpaque, 0.0f);
    RecordingEncoder encoder(f.device);
    rhi::TextureView* target = f.Target(64, 32);
    f.settings.msaaSamples = 4;
    f.frame.Begin(encoder, 0);
    RenderView* view = f.frame.AddView(f.scene, f.camera, f.settings, target, rhi::TextureFormat::RGBA8Unorm, 64, 32,
                                       nullptr, nullptr, nullptr);
    f.frame.End();
    // The view returned by AddView can still be read after End.
    EXPECT_EQ(view->SampleCount(), 1u);
    EXPECT_EQ(f.recorder.resolveSamples, (std::vector<u8>{1}));
    rendergraph::RenderGraphResource const* depth =
        f.frame.Graph().Resolve(f.frame.Graph().GetResource(u8"forward.depth"));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->textureDesc.sampleCount, 1u);
    // A single-sampled view needs no resolved copy of its colour, so a lookup by that name gives
    // an invalid handle.
    EXPECT_FALSE(f.frame.Graph().GetResource(u8"forward.hdr.resolved").IsValid());
    f.device.DestroyTextureView(target);
    f.device.DestroyTexture(f.texture);
}

TEST(RenderFrameTests, SceneOverlaysDrawAfterTheViewsPassesWithTheViewsRecord)
{
    // The first case has everything on; each of the others turns one condition off. Only the first
    // two members decide whether the overlay draws, the third only whether it has a depth
    // attachment.
    struct Case
    {
        bool overlaysOn;
        bool listed;
        bool stencilFormats;
    };
    for (Case const c :
         {Case{true, true, true}, Case{false, true, true}, Case{true, false, true}, Case{true, true, false}})
    {
        Fixture f;
        // Makes the device refuse every format with stencil listed here. The frame is already
        // built at this point, so the format has to be chosen later, while a view is being added
        // or drawn.
        if (!c.stencilFormats)
            f.device.failFormats = {rhi::TextureFormat::Depth24PlusStencil8, rhi::TextureFormat::Depth32FloatStencil8,
                                    rhi::TextureFormat::Stencil8};
        f.Add(kCategoryOpaque, 0.0f);
        RecordingEncoder encoder(f.device);
        rhi::TextureView* target = f.Target(64, 32);
        OverlayRecorder overlay;
        core::Array<ISceneOverlay*> overlays;
        if (c.listed)
            overlays.PushBack(&overlay);
        // The frame is given the list's address, so the list and the overlay in it have to live
        // until End has drawn them.
        f.frame.SetSceneOverlays(&overlays);
        f.settings.sceneOverlays = c.overlaysOn;
        // Stands for the scene a view belongs to. Its address travels through AddView to the
        // overlay and is only compared.
        int sceneKey = 0;
        f.frame.Begin(encoder, 1);
        f.frame.AddView(f.scene, f.camera, f.settings, target, rhi::TextureFormat::RGBA8Unorm, 64, 32, nullptr,
                        &sceneKey, nullptr);
        f.frame.End();
        std::vector<std::string> const names = PassNames(f.frame.Graph());
        bool const drawn = c.overlaysOn && c.listed;
        // The overlay has to be the very last pass, so that it draws over the finished image. The
        // empty check protects back().
        EXPECT_EQ(!names.empty() && names.back() == "scene.overlay", drawn)
            << c.overlaysOn << c.listed << c.stencilFormats;
        // Stops the test if the overlay was not called exactly as often as expected, because the
        // first view record is read next.
        ASSERT_EQ(overlay.views.size(), drawn ? 1u : 0u);
        if (drawn)
        {
            SceneOverlayView const& v = overlay.views[0];
            EXPECT_EQ(static_cast<void const*>(v.scene), &sceneKey);
            EXPECT_EQ(v.width, 64u);
            EXPECT_EQ(v.height, 32u);
            EXPECT_EQ(v.viewportWidth, 64u);
            EXPECT_EQ(v.colorFormat, rhi::TextureFormat::RGBA8Unorm);
            EXPECT_EQ(v.depthStencilFormat, PickStencilFormat(f.device));
            // Repeats the index given to Begin; 1 is used above because 0 could also be an unset
            // field.
            EXPECT_EQ(v.frameIndex, 1u);
            // Without a pick stencil format the overlays draw with no depth attachment.
            rendergraph::RenderGraphPass const& pass = *f.frame.Graph().Passes().Back();
            EXPECT_EQ(pass.hasDepthTarget, c.stencilFormats);
            EXPECT_EQ(f.frame.Graph().GetResource(u8"scene.overlay.ds").IsValid(), c.stencilFormats);
            // Compares two conditions: the format is Undefined exactly when the device has no
            // stencil format, so an overlay can tell from its view record whether there is a depth
            // attachment.
            EXPECT_EQ(v.depthStencilFormat == rhi::TextureFormat::Undefined, !c.stencilFormats);
        }
        f.device.DestroyTextureView(target);
        f.device.DestroyTexture(f.texture);
    }
}

} // namespace
} // namespace foundation::render

namespace foundation::render
{
namespace
{

// Cascades are computed for the first four views of a frame. A fifth view still gets the shadow
// map bound but adds no cascade passes; without a shadow system neither happens in any view.
TEST(RenderFrameTests, AFifthShadowedViewGetsTheMapButNoCascades)
{
    for (bool withShadowSystem : {true, false})
    {
        Fixture f;
        // Declared after the fixture, so the device it uses outlives it. The fixture's own frame
        // stays idle in this test, as a second one is built with the shadow system.
        ShadowSystem shadows(f.device, 2);
        // The frame goes before the shadow system it was handed.
        auto owned = std::make_unique<RenderFrame>(core::DefaultAllocator(), f.device, f.registry, 2, nullptr, nullptr,
                                                   withShadowSystem ? &shadows : nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
        RenderFrame& frame = *owned;
        f.Add(kCategoryOpaque, 0.0f);
        DirectionalShadow light;
        // Without an enabled directional light in the scene there would be nothing to compute
        // cascades for, and the counts below would not tell the views apart.
        light.enabled = true;
        light.direction = {0.0f, -1.0f, 0.0f};
        f.scene.SetDirectionalShadow(light);
        rhi::TextureView* target = f.Target(64, 32);
        RecordingEncoder encoder(f.device);
        frame.Begin(encoder, 0);
        // All five views share scene, camera and target, so their position in the frame is the
        // only difference between them.
        for (int v = 0; v < 5; ++v)
            frame.AddView(f.scene, f.camera, f.settings, target, rhi::TextureFormat::RGBA8Unorm, 64, 32, nullptr,
                          nullptr, nullptr);
        frame.End();
        Span<RenderFrame::ViewShadowDebug const> const info = frame.ViewShadowInfo();
        // One entry per view, in the order they were added; the loop below indexes all five.
        ASSERT_EQ(info.Size(), 5u);
        for (u32 v = 0; v < 5; ++v)
        {
            EXPECT_EQ(info[v].shadowMapBound, withShadowSystem) << v;
            // True for views 0 to 3 and false for view 4, and false throughout without a shadow
            // system.
            EXPECT_EQ(info[v].cascadesComputed, withShadowSystem && v < 4) << v;
        }
        std::vector<std::string> const names = PassNames(frame.Graph());
        u64 cascadePasses = 0;
        for (std::string const& name : names)
            cascadePasses += name == "shadow.cascade";
        // Four views with four cascades each give 16 passes; a fifth set would make it 20.
        EXPECT_EQ(cascadePasses, withShadowSystem ? 16u : 0u);
        if (withShadowSystem)
        {
            EXPECT_EQ(names.front(), "shadow.cascade") << "the frame-wide passes come before the views'";
        }
        // Destroys the frame first because it still holds a pointer to the shadow system; only
        // then is that shut down, and the target is released last.
        owned.reset();
        shadows.Shutdown();
        f.device.DestroyTextureView(target);
        f.device.DestroyTexture(f.texture);
    }
}

} // namespace
} // namespace foundation::render
