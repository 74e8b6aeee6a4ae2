/*
 * Checks how a view is set up from a camera, viewport and scene size, and how it turns a scene's
 * records into a sorted, optionally culled draw list. The draw list tests share a fixture and
 * follow one order: add records, bind the view, build the list, then read counts, keys and order.
 * The remaining tests cover objects reused from frame to frame (the view pool, and per-slot arenas
 * and item lists), and the default values of the record context and shadow binding. They need no
 * graphics device, since views are bound to sizes and formats rather than real textures.
 */
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderContext.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Frame/Renderer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace foundation::render
{
namespace
{

constexpr float kPi = 3.14159265f;

// At the origin looking down -z, far plane at 100.
ViewCamera Camera(float farDistance = 100.0f)
{
    // Only the view's farDistance follows the argument; the projection keeps its far plane at 100
    // whatever is passed. A test can therefore change how depth is scaled for sorting without
    // touching the projection.
    ViewCamera camera;
    camera.view = core::Float4x4::Identity();
    // A 90 degree field of view with aspect 1 makes the frustum's half width equal the distance
    // ahead: at z = -10 it spans x from -10 to 10. The culling test's positions depend on this.
    camera.projection = core::Float4x4::PerspectiveFovRH(kPi / 2, 1.0f, 0.1f, 100.0f);
    camera.farDistance = farDistance;
    return camera;
}

struct Viewport
{
    u32 x, y, width, height;
};

// One row of input and expected results. The settings, scene size, rotation and crop go in; render
// is the viewport the scene is drawn with, while output is the viewport in the 1920x1080 target.
// The two differ when the scene is drawn at another size.
struct BindCase
{
    char const* what;
    Viewport settings;
    u32 sceneWidth, sceneHeight;
    core::ContentRotation rotation;
    bool cropped;
    Viewport render;
    u32 renderWidth, renderHeight;
    Viewport output;
    bool scaled;
};

// Bind has two outcomes. Unscaled, the render size is the whole target and the render viewport
// equals the output viewport. Scaled, the render size is the scene size and the render viewport
// starts at 0,0, while the output viewport keeps its offset.
TEST(RenderView, BindDerivesRenderSizeViewportAndScaling)
{
    using core::ContentRotation;
    // A viewport width of 0 selects the whole target and drops the offsets, but a height of 0
    // beside a real width keeps them. A 0x0 scene size leaves scaling off. Otherwise a size that
    // differs from the viewport, a crop or a rotation each turns it on: 400x300 for an 800x600
    // viewport at 100,50 renders at 0,0 and is output at 100,50.
    BindCase const cases[] = {
        {"whole target",
         {0, 0, 0, 0},
         0,
         0,
         ContentRotation::Rotate0,
         false,
         {0, 0, 1920, 1080},
         1920,
         1080,
         {0, 0, 1920, 1080},
         false},
        {"width 0 ignores x",
         {100, 50, 0, 0},
         0,
         0,
         ContentRotation::Rotate0,
         false,
         {0, 0, 1920, 1080},
         1920,
         1080,
         {0, 0, 1920, 1080},
         false},
        {"explicit viewport",
         {100, 50, 800, 600},
         0,
         0,
         ContentRotation::Rotate0,
         false,
         {100, 50, 800, 600},
         1920,
         1080,
         {100, 50, 800, 600},
         false},
        {"height 0 takes the target's",
         {10, 20, 640, 0},
         0,
         0,
         ContentRotation::Rotate0,
         false,
         {10, 20, 640, 1080},
         1920,
         1080,
         {10, 20, 640, 1080},
         false},
        {"smaller scene size scales",
         {0, 0, 0, 0},
         1280,
         720,
         ContentRotation::Rotate0,
         false,
         {0, 0, 1280, 720},
         1280,
         720,
         {0, 0, 1920, 1080},
         true},
        {"scene size of the viewport does not",
         {0, 0, 0, 0},
         1920,
         1080,
         ContentRotation::Rotate0,
         false,
         {0, 0, 1920, 1080},
         1920,
         1080,
         {0, 0, 1920, 1080},
         false},
        {"a cropped scene scales",
         {0, 0, 0, 0},
         1920,
         1080,
         ContentRotation::Rotate0,
         true,
         {0, 0, 1920, 1080},
         1920,
         1080,
         {0, 0, 1920, 1080},
         true},
        {"a turned scene scales",
         {0, 0, 0, 0},
         1920,
         1080,
         ContentRotation::Rotate90,
         false,
         {0, 0, 1920, 1080},
         1920,
         1080,
         {0, 0, 1920, 1080},
         true},
        {"scaled viewport starts at the origin",
         {100, 50, 800, 600},
         400,
         300,
         ContentRotation::Rotate0,
         false,
         {0, 0, 400, 300},
         400,
         300,
         {100, 50, 800, 600},
         true},
    };
    ExtractedScene scene(core::DefaultAllocator());
    for (BindCase const& c : cases)
    {
        // Adds the row's label to a failure message, as the expectations below are shared by all
        // rows.
        SCOPED_TRACE(c.what);
        ViewSettings settings;
        settings.viewportX = c.settings.x;
        settings.viewportY = c.settings.y;
        settings.viewportWidth = c.settings.width;
        settings.viewportHeight = c.settings.height;
        settings.sceneSize = SceneSize(c.sceneWidth, c.sceneHeight);
        settings.sceneSize.rotation = c.rotation;
        // The crop row keeps the scene size equal to the target, so the crop alone must account
        // for the scaling.
        if (c.cropped)
            settings.sceneSize.crop = core::Rectangle{0.1f, 0.0f, 0.8f, 1.0f};
        // A new view per row keeps state from one Bind out of the next.
        RenderView view;
        view.Bind(scene, Camera(), settings, nullptr, rhi::TextureFormat::RGBA8Unorm, 1920, 1080);
        EXPECT_EQ(view.IsScaled(), c.scaled);
        EXPECT_EQ(view.Width(), c.renderWidth);
        EXPECT_EQ(view.Height(), c.renderHeight);
        EXPECT_EQ(view.ViewportX(), c.render.x);
        EXPECT_EQ(view.ViewportY(), c.render.y);
        EXPECT_EQ(view.ViewportWidth(), c.render.width);
        EXPECT_EQ(view.ViewportHeight(), c.render.height);
        EXPECT_EQ(view.OutputWidth(), 1920u);
        EXPECT_EQ(view.OutputHeight(), 1080u);
        EXPECT_EQ(view.OutputViewportX(), c.output.x);
        EXPECT_EQ(view.OutputViewportY(), c.output.y);
        EXPECT_EQ(view.OutputViewportWidth(), c.output.width);
        EXPECT_EQ(view.OutputViewportHeight(), c.output.height);
        EXPECT_EQ(view.TargetFormat(), rhi::TextureFormat::RGBA8Unorm);
        // The view refers to the caller's scene instead of copying it, so the scene has to outlive
        // its use through the view.
        EXPECT_EQ(view.Scene(), &scene);
    }
}

// The settings object is destroyed at the end of the inner block, before the checks. A view that
// kept a reference to it, or to its string's characters, would then read dead memory.
TEST(RenderView, BindCopiesTheSettingsWithTheirDebugViewName)
{
    ExtractedScene scene(core::DefaultAllocator());
    RenderView view;
    {
        ViewSettings settings;
        settings.debugView.name = core::BasicString<char8_t>(u8"forward.hdr");
        settings.msaaSamples = 4;
        view.Bind(scene, Camera(), settings, nullptr, rhi::TextureFormat::BGRA8Unorm, 64, 64);
    }
    EXPECT_TRUE(view.Settings().debugView.name == core::BasicStringView<char8_t>(u8"forward.hdr"));
    EXPECT_EQ(view.Settings().msaaSamples, 4);
    EXPECT_EQ(view.Camera().farDistance, 100.0f);
}

// Holds the scene, view and scratch array used by the draw list tests. Members are destroyed in
// reverse order, so the view goes before the scene it was bound to.
class DrawListTest : public ::testing::Test
{
protected:
    // Adds a record to the fixture's scene and returns it still writable, so a test can set
    // further fields, such as rendererId, before the list is built.
    RenderData* Record(u16 category, Float3 center, u32 sortKey = 0, float radius = 0.5f)
    {
        RenderData* record = scene.Add<RenderData>();
        record->category = category;
        record->boundsCenter = center;
        record->boundsRadius = radius;
        record->sortKey = sortKey;
        return record;
    }

    // Returns the list as record addresses, so expected orders can be written by naming records
    // rather than by computing sort keys.
    std::vector<RenderData const*> Order() const
    {
        std::vector<RenderData const*> order;
        for (DrawItem const& item : view.DrawList())
            order.push_back(item.data);
        return order;
    }

    ExtractedScene scene{core::DefaultAllocator()};
    RenderView view;
    core::Array<DrawItem> scratch;
};

TEST_F(DrawListTest, SortsByCategoryThenBatchFrontToBackOrFarToNear)
{
    // The two records in batch 7 are added far first, so insertion order cannot pass for front to
    // back. Batch 9 is nearer than both yet must follow them, because the batch key outranks
    // depth.
    RenderData* farOpaque = Record(kCategoryOpaque, Float3{0, 0, -100}, 7);
    RenderData* nearOpaque = Record(kCategoryOpaque, Float3{0, 0, -1}, 7);
    RenderData* otherBatch = Record(kCategoryOpaque, Float3{0, 0, -0.5f}, 9);
    // The nearer glass has the smaller batch key and is added first; it must still come last,
    // since transparent records sort by distance alone.
    RenderData* nearGlass = Record(kCategoryTransparent, Float3{0, 0, 0}, 1);
    RenderData* farGlass = Record(kCategoryTransparent, Float3{0, 0, -100}, 2);
    RenderData* masked = Record(kCategoryMasked, Float3{0, 0, -10});
    view.Bind(scene, Camera(), ViewSettings{}, nullptr, rhi::TextureFormat::BGRA8Unorm, 64, 64);
    view.BuildDrawList(scratch, false);
    // The extra parentheses stop the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(Order(),
              (std::vector<RenderData const*>{nearOpaque, farOpaque, otherBatch, masked, farGlass, nearGlass}));

    Span<DrawItem const> const list = view.DrawList();
    // The far transparent record has depth bits 0 and sorts first; opaque far is all ones.
    EXPECT_EQ(list[4].sortKey & 0xFFFFFF, 0u);
    // The low 24 bits of a key hold depth, the next 24 the batch key and the bits from 48 up the
    // category. At z = -100 with far distance 100 the depth is 1.0, stored as 0xFFFFFF for opaque;
    // transparent keys invert it, so the near glass at depth 0 gets the all-ones value.
    EXPECT_EQ(list[5].sortKey & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(list[1].sortKey & 0xFFFFFF, 0xFFFFFFu);
    // Shift binds tighter than the mask, so this reads as (sortKey >> 24) & 0xFFFFFF and isolates
    // the batch key.
    EXPECT_EQ(list[0].sortKey >> 24 & 0xFFFFFF, 7u);
    EXPECT_EQ(list[4].sortKey >> 24 & 0xFFFFFF, 0u) << "no batch key for back-to-front categories";
    EXPECT_EQ(list[5].sortKey >> 48, kCategoryTransparent);
}

TEST_F(DrawListTest, CullingCountsWhatLiesOutsideTheFrustum)
{
    RenderData* inside = Record(kCategoryOpaque, Float3{0, 0, -10});
    Record(kCategoryOpaque, Float3{0, 0, 10});    // behind the camera
    Record(kCategoryOpaque, Float3{500, 0, -10}); // far to the right
    Record(kCategoryOpaque, Float3{0, 0, -1000}); // beyond the far plane
    // At z = -10 the right edge is x = 10, so the centre at 11 is outside. Its distance to the
    // slanted plane is 1 / sqrt(2), about 0.71, which is less than the radius of 2, so the sphere
    // still reaches in and is kept.
    RenderData* straddling = Record(kCategoryOpaque, Float3{11, 0, -10}, 0, 2.0f);
    // A null entry must be skipped: the counts below stay at the five real records.
    scene.AddExternal(nullptr);
    view.Bind(scene, Camera(), ViewSettings{}, nullptr, rhi::TextureFormat::BGRA8Unorm, 64, 64);

    view.BuildDrawList(scratch, true);
    EXPECT_EQ(view.SceneItemCount(), 5u);
    EXPECT_EQ(view.CulledCount(), 3u);
    EXPECT_EQ(Order(), (std::vector<RenderData const*>{inside, straddling}));

    // Rebuilding on the same binding replaces the earlier list and counts. Without culling the
    // five records return and the culled count goes back to 0 instead of keeping 3.
    view.BuildDrawList(scratch, false);
    EXPECT_EQ(view.SceneItemCount(), 5u);
    EXPECT_EQ(view.CulledCount(), 0u);
    EXPECT_EQ(view.DrawList().Size(), 5u);
}

// Sort depth is distance over far distance, held within 0 to 1. Replacing a far distance of 0 by 1
// avoids a division by zero.
TEST_F(DrawListTest, DepthIsClampedAndAFarDistanceOfZeroCountsAsOne)
{
    Record(kCategoryOpaque, Float3{0, 0, -0.25f});
    Record(kCategoryOpaque, Float3{0, 0, 5.0f});
    Record(kCategoryOpaque, Float3{std::numeric_limits<float>::quiet_NaN(), 0, -3.0f});
    view.Bind(scene, Camera(0.0f), ViewSettings{}, nullptr, rhi::TextureFormat::BGRA8Unorm, 64, 64);
    view.BuildDrawList(scratch, false);
    // Worked value: 0.25 * 16777215 = 4194303.75, cut to 4194303. That record was added first but
    // sorts last, behind the two with depth 0.
    std::vector<u32> depths;
    for (DrawItem const& item : view.DrawList())
        depths.push_back(u32(item.sortKey & 0xFFFFFF));
    // Behind the camera and the NaN position both sort at the camera; -0.25 of far 1 is a quarter.
    EXPECT_EQ(depths, (std::vector<u32>{0, 0, 4194303}));
}

// DrawListRenderer gives the one renderer id shared by the records that survive culling, or
// kMixedRenderers when they differ or none survive. Id 0 is a real renderer and must not be taken
// for "none".
TEST_F(DrawListTest, TheRendererEveryKeptItemSharesIsNoted)
{
    u32 const mixed = RenderView::kMixedRenderers;
    struct Case
    {
        char const* what;
        std::vector<u16> renderers;
        // Records from this index on lie behind the camera.
        usize firstBehind;
        u32 expected;
    };
    // In the culled row, records 0 and 1 use renderer 3 in front of the camera and record 2 uses
    // renderer 4 behind it. Culling drops record 2, so the answer is 3 rather than mixed.
    Case const cases[] = {
        {"one renderer", {3, 3, 3}, 3, 3},
        {"renderer 0", {0, 0}, 2, 0},
        {"two renderers", {3, 4, 3}, 3, mixed},
        {"the other renderer is culled", {3, 3, 4}, 2, 3},
        {"everything is culled", {3, 3}, 0, mixed},
        {"no records", {}, 0, mixed},
    };
    for (Case const& c : cases)
    {
        scene.Reset();
        for (usize i = 0; i < c.renderers.size(); ++i)
            Record(kCategoryOpaque, Float3{0, 0, i < c.firstBehind ? -10.0f : 10.0f})->rendererId = c.renderers[i];
        view.Bind(scene, Camera(), ViewSettings{}, nullptr, rhi::TextureFormat::BGRA8Unorm, 64, 64);
        // The view is reused between rows, so Bind has to clear the id left by the previous list.
        EXPECT_EQ(view.DrawListRenderer(), mixed) << c.what << ": before the list is built";
        view.BuildDrawList(scratch, true);
        EXPECT_EQ(view.DrawListRenderer(), c.expected) << c.what;
    }
}

// An unbound view must accept a build and give an empty list. Its camera and target format then
// show the defaults.
TEST_F(DrawListTest, WithoutASceneTheListIsEmpty)
{
    RenderView fresh;
    fresh.BuildDrawList(scratch, true);
    EXPECT_TRUE(fresh.DrawList().IsEmpty());
    EXPECT_EQ(fresh.SceneItemCount(), 0u);
    EXPECT_EQ(fresh.Camera().farDistance, 1000.0f);
    EXPECT_EQ(fresh.TargetFormat(), rhi::TextureFormat::BGRA8Unorm);
}

// A perspective projection divides by w = -z, so the offset goes into row 2, which is multiplied
// by z; an orthographic one has w = 1 and takes it in row 3 with the sign flipped. Both move the
// image by the same amount: 0.25 * z / -z = -0.25, matching the -0.25 added to row 3.
TEST(RenderView, ProjectionJitterMovesTheRowItsProjectionKindUses)
{
    ExtractedScene scene(core::DefaultAllocator());
    RenderView perspective;
    perspective.Bind(scene, Camera(), ViewSettings{}, nullptr, rhi::TextureFormat::BGRA8Unorm, 64, 64);
    core::Float4x4 const before = perspective.Camera().projection;
    perspective.ApplyProjectionJitter(0.25f, -0.5f);
    EXPECT_EQ(perspective.Camera().projection(2, 0), before(2, 0) + 0.25f);
    EXPECT_EQ(perspective.Camera().projection(2, 1), before(2, 1) - 0.5f);
    EXPECT_EQ(perspective.Camera().projection(3, 0), before(3, 0));

    ViewCamera ortho = Camera();
    ortho.projection = core::Float4x4::OrthographicRH(10.0f, 10.0f, 0.1f, 100.0f);
    RenderView orthographic;
    orthographic.Bind(scene, ortho, ViewSettings{}, nullptr, rhi::TextureFormat::BGRA8Unorm, 64, 64);
    orthographic.ApplyProjectionJitter(0.25f, -0.5f);
    EXPECT_EQ(orthographic.Camera().projection(3, 0), ortho.projection(3, 0) - 0.25f);
    EXPECT_EQ(orthographic.Camera().projection(3, 1), ortho.projection(3, 1) + 0.5f);
    EXPECT_EQ(orthographic.Camera().projection(2, 0), ortho.projection(2, 0));
}

// Begin sets the active count to 0 but keeps the views, and Acquire hands them out again by
// position. A request beyond those kept, like the third here, adds a view with default state.
TEST(RenderViewPool, HandsOutTheSameViewsInTheSameOrderEveryFrame)
{
    RenderViewPool pool(core::DefaultAllocator());
    RenderView* first = &pool.Acquire();
    RenderView* second = &pool.Acquire();
    EXPECT_NE(first, second);
    EXPECT_EQ(pool.ActiveCount(), 2u);
    pool.Begin();
    EXPECT_EQ(pool.ActiveCount(), 0u);
    EXPECT_EQ(&pool.Acquire(), first);
    EXPECT_EQ(&pool.Acquire(), second);
    RenderView* third = &pool.Acquire();
    EXPECT_EQ(&pool.At(2), third);
    EXPECT_EQ(third->Camera().farDistance, 1000.0f);
}

// BeginFrame(0) still provides one slot. Growing to two must leave slot 0's arena at the same
// address, so references to it stay good.
TEST(RenderContext, SlotsAreMadeAsNeededKeptAndMergedInOrder)
{
    RenderContext context(core::DefaultAllocator());
    context.BeginFrame(0);
    EXPECT_EQ(context.SlotCount(), 1u);
    FrameArena* slot0 = &context.Arena(0);
    context.BeginFrame(2);
    EXPECT_EQ(context.SlotCount(), 2u);
    EXPECT_EQ(&context.Arena(0), slot0);

    RenderData a, b, c;
    // Pushed in the order a, b, c across two slots, the items merge as b, a, c: slot 0 first, then
    // slot 1 in its own push order. The result depends on slot numbers and not on which slot was
    // filled first.
    context.Items(1).PushBack(&a);
    context.Items(0).PushBack(&b);
    context.Items(1).PushBack(&c);
    ExtractedScene scene(core::DefaultAllocator());
    context.MergeInto(scene);
    ASSERT_EQ(scene.Size(), 3u);
    EXPECT_EQ(scene.Items()[0], &b);
    EXPECT_EQ(scene.Items()[1], &a);
    EXPECT_EQ(scene.Items()[2], &c);

    context.ResetItems();
    EXPECT_TRUE(context.Items(0).IsEmpty());
    EXPECT_TRUE(context.Items(1).IsEmpty());

    // A later frame with fewer slots merges only those.
    context.Items(1).PushBack(&a);
    context.BeginFrame(1);
    EXPECT_EQ(context.SlotCount(), 1u);
    context.Items(0).PushBack(&b);
    ExtractedScene second(core::DefaultAllocator());
    context.MergeInto(second);
    EXPECT_EQ(second.Size(), 1u);
}

// The second allocation moves the arena past its start, so getting the first address again shows
// that BeginFrame went back to the beginning. Memory taken from an arena is therefore reused after
// the next BeginFrame of its slot.
TEST(RenderContext, BeginFrameRewindsTheArenasOfTheSlotsInUse)
{
    RenderContext context(core::DefaultAllocator());
    context.BeginFrame(1);
    void* first = context.Arena(0).Allocate(64, 8);
    context.Arena(0).Allocate(64, 8);
    context.BeginFrame(1);
    EXPECT_EQ(context.Arena(0).Allocate(64, 8), first);
}

TEST(CameraRecordContext, StartsFromTheDefaultsAndTakesTheSceneTime)
{
    ExtractedScene scene(core::DefaultAllocator());
    ViewCamera camera = Camera();
    // Row 3 holds the translation, so this change can be recognised in the context without
    // disturbing viewProjection(0, 0), which stays 1 / tan(45 degrees) = 1.
    camera.view(3, 0) = 5.0f;
    camera.position = Float3{1, 2, 3};
    RenderView view;
    view.Bind(scene, camera, ViewSettings{}, nullptr, rhi::TextureFormat::BGRA8Unorm, 64, 64);

    // The two times are fallbacks, used while the scene has no time of its own.
    RenderRecordContext context = CameraRecordContext(view, 4.0f, 3.5f);
    EXPECT_EQ(context.view, &view);
    EXPECT_EQ(context.viewMatrix(3, 0), 5.0f);
    EXPECT_EQ(context.cameraPosition.z, 3.0f);
    EXPECT_EQ(context.timeSeconds, 4.0f);
    EXPECT_EQ(context.prevTimeSeconds, 3.5f);
    EXPECT_EQ(context.viewProjection(0, 0), 1.0f);
    EXPECT_EQ(context.ambient.y, 0.03f);
    EXPECT_EQ(context.colorFormat, rhi::TextureFormat::BGRA8Unorm);
    EXPECT_EQ(context.depthFormat, rhi::TextureFormat::Depth32Float);
    EXPECT_EQ(context.sampleCount, 1);
    EXPECT_TRUE(context.auxEnabled);
    EXPECT_TRUE(context.gbufferOutputs);
    EXPECT_FALSE(context.instanceSharing);
    EXPECT_EQ(context.iblSpecularIntensity, 1.0f);
    EXPECT_FALSE(context.clusterBlock.Valid());
    EXPECT_FALSE(context.iblBlock.Valid());
    EXPECT_FALSE(context.clusterBlock.offsetsHandle.IsValid());
    EXPECT_EQ(context.shadowBlock.parameters[0], 40.0f);
    EXPECT_EQ(context.shadowBlock.parameters[3], 1.0f);
    EXPECT_EQ(context.shadowBlock.cascadeViewProjections[2](1, 1), 1.0f);
    EXPECT_EQ(context.shadowBlock.enabled, 0);

    // Once set, the scene's time wins over the arguments: 10 and 9 replace 4 and 3.5. The view
    // needs no new Bind, because it reads the scene it points to.
    scene.SetTime(10.0f, 9.0f);
    context = CameraRecordContext(view, 4.0f, 3.5f);
    EXPECT_EQ(context.timeSeconds, 10.0f);
    EXPECT_EQ(context.prevTimeSeconds, 9.0f);
}

TEST(ShadowBinding, DefaultsAndValidity)
{
    ShadowBinding binding;
    EXPECT_FALSE(binding.Valid());
    EXPECT_FALSE(binding.MapBound());
    EXPECT_FALSE(binding.shadowMapHandle.IsValid());
    EXPECT_FALSE(binding.atlasBound);
    EXPECT_EQ(binding.block.parameters[1], 0.02f);
    EXPECT_EQ(binding.block.parameters[2], 0.0009f);
    // A made-up non-null address; it is only stored and tested for presence, never dereferenced.
    rhi::TextureView* const map = reinterpret_cast<rhi::TextureView*>(uintptr_t(64));
    binding.shadowMap = map;
    EXPECT_TRUE(binding.MapBound());
    // Having a map is not enough: MapBound follows the pointer, while Valid also needs the valid
    // flag set.
    EXPECT_FALSE(binding.Valid());
    binding.valid = true;
    EXPECT_TRUE(binding.Valid());
    EXPECT_EQ(ShadowBlock::kByteSize, 305u);
    // The block ends with its one-byte flag at offset 304, giving 305 bytes. sizeof would be
    // larger, since the float members force padding after the flag.
    EXPECT_EQ(offsetof(ShadowBlock, enabled) + 1, ShadowBlock::kByteSize);
}

} // namespace
} // namespace foundation::render
