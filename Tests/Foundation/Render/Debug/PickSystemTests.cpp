// The pick system: rectangle clamping, row strides, texel decoding and ids;
// the request lifecycle (time-out, cancelling, one and two frames in flight);
// and a pick over a mesh drawn by the mesh renderer through the render graph
// on lavapipe, whose entity handle comes back a frame-in-flight cycle later.
#include "Foundation/Render/Debug/PickSystem.h"
#include "Foundation/Render/Support/MeshRendererFixture.h"
#include "Foundation/RenderGraph/RenderGraph.h"

#include <random>

namespace foundation::render::testing
{
namespace
{

// Each case pairs a rectangle with the expected return value and the rectangle expected
// afterwards. A rejected rectangle must come back unchanged, so callers can rely on both the flag
// and the untouched input.
TEST(PickRects, ClampToTheViewport)
{
    struct Case
    {
        PickRect rect;
        bool kept;
        PickRect clamped;
    };
    // Edges are half-open: x = 100 in a view 100 wide is already outside, and a zero width is
    // rejected. {-10, -10, 30, 20} ends at (20, 10), so clamping keeps 20 x 10. The last two cases
    // need sums wider than 32 bits: 0x7FFFFFFF + 0xFFFFFFFF would wrap in 32 bits, and -0x7FFFFFFF
    // + 0xFFFFFFFF is 2147483648, one past the largest i32, yet it must still cover the whole
    // view.
    Case const cases[] = {
        {{-5, 10, 1, 1}, false, {-5, 10, 1, 1}},
        {{95, 95, 10, 10}, true, {95, 95, 5, 5}},
        {{-10, -10, 30, 20}, true, {0, 0, 20, 10}},
        {{100, 0, 5, 5}, false, {100, 0, 5, 5}},
        {{0, 0, 0, 5}, false, {0, 0, 0, 5}},
        {{0x7FFFFFFF, 0, 0xFFFFFFFFu, 1}, false, {0x7FFFFFFF, 0, 0xFFFFFFFFu, 1}},
        {{-0x7FFFFFFF, -1, 0xFFFFFFFFu, 0xFFFFFFFFu}, true, {0, 0, 100, 100}},
    };
    for (Case const& c : cases)
    {
        // The clamp edits its argument in place, so it works on a copy and the case keeps its
        // original for the failure message.
        PickRect rect = c.rect;
        EXPECT_EQ(PickSystem::ClampPickRect(rect, 100, 100), c.kept) << c.rect.x << ", " << c.rect.y;
        EXPECT_EQ(rect.x, c.clamped.x);
        EXPECT_EQ(rect.y, c.clamped.y);
        EXPECT_EQ(rect.width, c.clamped.width);
        EXPECT_EQ(rect.height, c.clamped.height);
    }
    PickRect rect{0, 0, 4, 4};
    EXPECT_FALSE(PickSystem::ClampPickRect(rect, 0, 100)) << "an empty view";
}

TEST(PickRects, RowsStridesTexelsAndIds)
{
    // A texel takes 8 bytes and rows are padded up to a multiple of 256: 33 texels need 264 bytes
    // and round to 512, 32 fit 256 exactly, and 5 need 40 but still occupy 256.
    EXPECT_EQ(PickSystem::PickRowStride(33), 512u);
    EXPECT_EQ(PickSystem::PickRowStride(32), 256u);
    EXPECT_EQ(PickSystem::PickRowStride(5), 256u);
    // Two rows of two texels, rows 256 bytes apart.
    std::vector<u8> texels(512, 0);
    // The first word is the entity index plus one, so zero can mean that nothing was drawn there;
    // the second is the generation. {1, 7} therefore decodes to index 0, generation 7, and {3, 7}
    // to index 2, generation 7.
    u32 const values[4][2] = {{1, 7}, {1, 7}, {0, 0}, {3, 7}};
    for (int t = 0; t < 4; ++t)
        std::memcpy(texels.data() + (t / 2) * 256 + (t % 2) * 8, values[t], 8);
    core::Array<PickHit> hits;
    // A stale entry is put in first to show that decoding replaces the array's contents instead of
    // appending to them.
    hits.PushBack(PickHit{9, 9});
    PickSystem::DecodePickTexels(texels.data(), 2, 2, 256, hits);
    // Four texels give two hits: the repeated {1, 7} is reported once and the empty texel is
    // skipped, with the rest in the order they were met.
    ASSERT_EQ(hits.Size(), 2u);
    EXPECT_EQ(hits[0], (PickHit{0, 7}));
    EXPECT_EQ(hits[1], (PickHit{2, 7}));
    // Null texel data also clears the array, so hits from the previous decode can't leak into a
    // failed one.
    PickSystem::DecodePickTexels(nullptr, 2, 2, 256, hits);
    EXPECT_TRUE(hits.IsEmpty());
    // Ids wrap from the largest u32 to 1 and skip 0, which stays free to mean no request.
    EXPECT_EQ(PickSystem::NextIdAfter(4294967295u), 1u);
    EXPECT_EQ(PickSystem::NextIdAfter(1), 2u);

    // The crop stretches the rectangle over clip space: its centre lands at the origin.
    PickRect const rect{60, 20, 10, 10};
    core::Float4x4 const crop = PickSystem::CropProjectionToRect(core::Float4x4::Identity(), rect, 100, 100);
    // The rectangle's centre is pixel (65, 25), which is (0.3, 0.5) in clip space with y pointing
    // up. A scale of 100 / 10 = 10 then needs offsets of -3 and -5 in the matrix's fourth row to
    // bring it to the origin.
    f32 const cx = 2.0f * 65.0f / 100.0f - 1.0f;
    f32 const cy = 1.0f - 2.0f * 25.0f / 100.0f;
    EXPECT_NEAR(cx * crop(0, 0) + crop(3, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(cy * crop(1, 1) + crop(3, 1), 0.0f, 1e-5f);
    EXPECT_EQ(crop(0, 0), 10.0f);
}

// Row vector times matrix, with w kept.
core::Float4 RowTimes(core::Float4 v, core::Float4x4 const& m)
{
    // Translation sits in row 3 under this convention. No divide by w happens here, because the
    // callers need w itself to go between clip space and normalized coordinates.
    return core::Float4{v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0) + v.w * m(3, 0),
                        v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1) + v.w * m(3, 1),
                        v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2) + v.w * m(3, 2),
                        v.x * m(0, 3) + v.y * m(1, 3) + v.z * m(2, 3) + v.w * m(3, 3)};
}

// The id pass draws only the picked rectangle: a point the full view shows at
// pixel (px, py) must land, through the cropped projection, at texel
// (px - x, py - y) of the rectangle's own texture, for perspective and
// orthographic views and rectangles anywhere in the viewport.
TEST(PickRects, TheCroppedProjectionShowsTheRectangleTexelForPixel)
{
    // The cases mix both projection kinds with a single pixel, a block at the origin, a block
    // touching the lower right border (150 + 50 = 200, 80 + 20 = 100) and sizes that don't divide
    // evenly.
    struct Case
    {
        char const* name;
        core::Float4x4 projection;
        u32 width, height;
        PickRect rect;
    };
    Case const cases[] = {
        {"centred pixel", core::Float4x4::PerspectiveFovRH(1.0f, 16.0f / 9.0f, 0.1f, 100.0f), 1280, 720,
         {640, 360, 1, 1}},
        {"corner block", core::Float4x4::PerspectiveFovRH(1.2f, 4.0f / 3.0f, 0.5f, 50.0f), 800, 600, {0, 0, 7, 3}},
        {"lower right", core::Float4x4::OrthographicRH(20.0f, 10.0f, 0.1f, 100.0f), 200, 100, {150, 80, 50, 20}},
        {"odd sizes", core::Float4x4::PerspectiveFovRH(0.8f, 1.0f, 0.1f, 10.0f), 333, 333, {17, 250, 31, 9}},
    };
    // A fixed seed gives the same sequence of points on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        core::Float4x4 const cropped = PickSystem::CropProjectionToRect(c.projection, c.rect, c.width, c.height);
        std::uniform_real_distribution<f32> u(0.0f, 1.0f);
        for (int i = 0; i < 64; ++i)
        {
            // A view-space point in front of the camera at a pixel inside the rectangle.
            f32 const px = f32(c.rect.x) + u(random) * f32(c.rect.width);
            f32 const py = f32(c.rect.y) + u(random) * f32(c.rect.height);
            // Depths run from 1 to 6, which lies between the near and far planes of all four
            // projections.
            f32 const depth = 1.0f + 5.0f * u(random);
            // In these projections w depends on depth alone, so a point on the camera axis already
            // gives the w of any point at that depth: the depth itself for perspective, 1 for
            // orthographic.
            core::Float4 const clipAtOne = RowTimes(core::Float4{0, 0, -depth, 1}, c.projection);
            f32 const ndcX = px / f32(c.width) * 2.0f - 1.0f;
            f32 const ndcY = 1.0f - py / f32(c.height) * 2.0f;
            // Undo the projection's x and y scale at that depth.
            f32 const w = clipAtOne.w;
            // Solves clip.x = x * m(0, 0) + z * m(2, 0) + m(3, 0) for x with clip.x = ndcX * w,
            // and likewise for y. The result is the view-space point that the full projection
            // shows at (px, py).
            core::Float4 const viewPoint{(ndcX * w - c.projection(3, 0) - c.projection(2, 0) * -depth) /
                                             c.projection(0, 0),
                                         (ndcY * w - c.projection(3, 1) - c.projection(2, 1) * -depth) /
                                             c.projection(1, 1),
                                         -depth, 1.0f};
            core::Float4 const clip = RowTimes(viewPoint, cropped);
            // Maps -1..1 of the cropped clip space onto the rectangle's own size, with y flipped
            // because rows count downwards.
            f32 const tx = (clip.x / clip.w + 1.0f) * 0.5f * f32(c.rect.width);
            f32 const ty = (1.0f - clip.y / clip.w) * 0.5f * f32(c.rect.height);
            // The tolerance grows with the rectangle, so it is a fixed fraction of clip space:
            // 0.002 of a texel for the 1 x 1 case and 0.014 for the one 7 wide. Cropping magnifies
            // rounding errors, by 1280 in x for the single pixel.
            EXPECT_NEAR(tx, px - f32(c.rect.x), 2e-3f * f32(c.rect.width)) << i;
            EXPECT_NEAR(ty, py - f32(c.rect.y), 2e-3f * f32(c.rect.height)) << i;
            // Depth is untouched by the crop.
            core::Float4 const full = RowTimes(viewPoint, c.projection);
            EXPECT_NEAR(clip.z / clip.w, full.z / full.w, 1e-6f) << i;
        }
    }
}


// Adds a minimal frame driver to the mesh fixture, so the request lifecycle can be tested without
// any geometry.
class PickSystemTest : public MeshRendererTest
{
protected:
    // One frame of the pick system alone: begin, declare for `key`, run the graph.
    u32 PickFrame(PickSystem& picks, u32 frameIndex, void const* key, u32 viewport = kSize)
    {
        picks.BeginFrame(frameIndex);
        rendergraph::RenderGraph graph(core::DefaultAllocator(), device, rendergraph::RenderGraphConfig{2});
        u32 declared = 0;
        // The lambda writes the count through a reference, and the graph is a local, so all of its
        // work has to be recorded before this function returns.
        Submit([&](rhi::CommandEncoder& encoder) {
            graph.BeginFrame(int(frameIndex));
            declared = picks.DeclarePasses(graph, key, Float4x4::Identity(), Float4x4::Identity(), viewport, viewport,
                                           rhi::TextureFormat::Depth32Float, frameIndex, &NoDraws, nullptr, nullptr);
            EXPECT_EQ(graph.Execute(&encoder), 0);
            graph.EndFrame();
        });
        return declared;
    }

    // Draws nothing, so the id texture keeps its cleared value and a completed pick is valid with
    // no hits.
    static void NoDraws(void*, rhi::RenderPassEncoder&, Float4x4 const&, PickRect const&, void const*) {}
};

TEST_F(PickSystemTest, RequestsCompleteAfterTheirFrameCameRoundOrTimeOut)
{
    // Only the addresses matter as view keys. The two ints hold the same value but are separate
    // objects, so they name separate views.
    int const viewKey = 0;
    int const otherKey = 0;
    PickSystem picks(core::DefaultAllocator(), *device, 2);
    u32 const drawn = picks.Request(&viewKey, PickRect{10, 10, 2, 2});
    u32 const never = picks.Request(&otherKey, PickRect{0, 0, 1, 1});
    u32 const outside = picks.Request(&viewKey, PickRect{-5, 10, 1, 1});
    // The count for the view includes the rectangle that lies outside it, since clamping happens
    // when passes are declared and not when the request is filed.
    EXPECT_EQ(picks.PendingCount(&viewKey), 2u);
    EXPECT_EQ(picks.PendingTotal(), 3u);
    EXPECT_EQ(PickFrame(picks, 0, &viewKey), 1u) << "the rectangle outside completes at once";
    PickResult result;
    ASSERT_TRUE(picks.TryTakeResult(outside, result));
    // A rectangle with nothing in view is a valid answer with no hits, unlike a time-out, which
    // reports valid as false.
    EXPECT_TRUE(result.valid);
    EXPECT_TRUE(result.hits.IsEmpty());
    EXPECT_TRUE(picks.IsPending(drawn));
    EXPECT_FALSE(picks.TryTakeResult(drawn, result));
    PickFrame(picks, 1, nullptr);
    EXPECT_TRUE(picks.IsPending(drawn)) << "frame 0 may still be in flight";
    // Frame index 0 coming round again means the frame that recorded the copy has finished, so its
    // BeginFrame can read the texels back.
    PickFrame(picks, 0, nullptr);
    ASSERT_TRUE(picks.TryTakeResult(drawn, result));
    EXPECT_TRUE(result.valid);
    EXPECT_TRUE(result.hits.IsEmpty()) << "nothing was drawn";
    EXPECT_FALSE(picks.TryTakeResult(0, result));

    // The request whose view is never drawn: 33 BeginFrames from its filing.
    for (u32 frame = 3; frame < PickSystem::kGiveUpFrames - 1; ++frame)
        picks.BeginFrame(frame % 2);
    EXPECT_TRUE(picks.IsPending(never));
    picks.BeginFrame(1);
    ASSERT_TRUE(picks.TryTakeResult(never, result));
    EXPECT_FALSE(result.valid);
}

TEST_F(PickSystemTest, CancellingASubmittedRequestKeepsItsSlotUntilItsReadbackCompletes)
{
    int const viewKey = 0;
    PickSystem picks(core::DefaultAllocator(), *device, 2);
    u32 const first = picks.Request(&viewKey, PickRect{0, 0, 4, 4});
    EXPECT_EQ(PickFrame(picks, 0, &viewKey), 1u);
    // The copy is already submitted, so cancelling drops the request's result at once but leaves
    // its slot occupied. Reusing that slot now would let a new request share a readback that the
    // GPU may still be writing.
    picks.Cancel(&viewKey);
    EXPECT_FALSE(picks.IsPending(first));
    u32 const second = picks.Request(&viewKey, PickRect{0, 0, 4, 4});
    EXPECT_EQ(picks.Slots().Size(), 2u) << "the submitted slot is not reused";
    // Both frames use a null key, so the second request is not drawn and stays pending while the
    // first slot's readback comes round.
    PickFrame(picks, 1, nullptr);
    PickFrame(picks, 0, nullptr);
    PickResult result;
    EXPECT_FALSE(picks.TryTakeResult(first, result));
    EXPECT_EQ(picks.Slots()[0].state, PickSystem::SlotState::Free) << "freed when its readback completed";
    // This cancels the other kind of request, one that was filed but not yet submitted.
    picks.Cancel(&viewKey);
    EXPECT_FALSE(picks.IsPending(second));
}

TEST_F(PickSystemTest, WithOneFrameInFlightTheNextFrameCompletesARequest)
{
    int const viewKey = 0;
    PickSystem picks(core::DefaultAllocator(), *device, 1);
    u32 const id = picks.Request(&viewKey, PickRect{0, 0, 4, 4});
    EXPECT_EQ(PickFrame(picks, 0, &viewKey), 1u);
    EXPECT_TRUE(picks.IsPending(id));
    // With a single frame in flight the index is 0 each time, so completion can't wait for a
    // different index to pass in between; the next BeginFrame with the same index has to finish
    // the request.
    picks.BeginFrame(0);
    PickResult result;
    ASSERT_TRUE(picks.TryTakeResult(id, result)) << "the frame index never changes with one frame in flight";
    EXPECT_TRUE(result.valid);
}

// Carries the draw callback's state through its void pointer. The renderer and items are borrowed,
// so they must outlive the graph's execution.
struct PickDraws
{
    MeshRenderer* renderer = nullptr;
    core::Array<DrawItem> const* items = nullptr;
    RenderRecordContext context;
};

void DrawPickIds(void* user, rhi::RenderPassEncoder& encoder, Float4x4 const& viewProjection, PickRect const&,
                 void const*)
{
    auto& draws = *static_cast<PickDraws*>(user);
    // The context is copied because one PickDraws serves each pick pass of a frame, and each pass
    // brings its own matrix. Writing into the shared context would carry one rectangle's matrix
    // over to later users.
    RenderRecordContext ctx = draws.context;
    ctx.viewProjection = viewProjection;
    core::Array<ResolvedDraw> resolved;
    draws.renderer->ResolvePickIds(ctx, Span<DrawItem const>(*draws.items), resolved);
    for (ResolvedDraw const& draw : resolved)
        EmitDraw(encoder, draw);
}

TEST_F(PickSystemTest, APickOverADrawnMeshReturnsItsEntityHandleAFrameCycleLater)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    // The handle packs the generation in the upper 32 bits and the index in the lower, so this
    // entity must come back as PickHit{40, 6}.
    u64 const entity = (u64(6) << 32) | 40;
    Record(cube.Get(), material.Get(), Translation(1.0f, 0.0f, 0.0f), entity);
    Record(cube.Get(), material.Get(), Translation(-1.0f, 0.0f, 0.0f), 2);
    core::Array<DrawItem> const items = Items();
    int const viewKey = 0;
    PickSystem picks(core::DefaultAllocator(), *device, 2);
    // Around pixel (48, 32): the cube at x = 1.
    u32 const id = picks.Request(&viewKey, PickRect{46, 30, 4, 4});
    PickDraws draws{renderer.get(), &items, Context(PassKind::Pick)};
    // The frame indices run 0, 1, 0: the first frame draws the pick, and the third one's
    // BeginFrame completes it.
    for (u32 frame = 0; frame < 3; ++frame)
    {
        u32 const frameIndex = frame % 2;
        renderer->PrepareFrame(u32(items.Size()), frameIndex);
        picks.BeginFrame(frameIndex);
        rendergraph::RenderGraph graph(core::DefaultAllocator(), device, rendergraph::RenderGraphConfig{2});
        Submit([&](rhi::CommandEncoder& encoder) {
            graph.BeginFrame(int(frameIndex));
            // The view is identity because the fixture's camera matrix already combines view and
            // projection.
            picks.DeclarePasses(graph, &viewKey, Float4x4::Identity(), CameraViewProjection(), kSize, kSize,
                                rhi::TextureFormat::Depth32Float, frameIndex, &DrawPickIds, &draws, nullptr);
            EXPECT_EQ(graph.Execute(&encoder), 0);
            graph.EndFrame();
            renderer->FinishFrame();
        });
    }
    PickResult result;
    ASSERT_TRUE(picks.TryTakeResult(id, result));
    EXPECT_TRUE(result.valid);
    ASSERT_EQ(result.hits.Size(), 1u);
    EXPECT_EQ(result.hits[0], (PickHit{40, 6}));
}


// Picks of single pixels over overlapping boxes seen in perspective: the hit
// of each must be the box a ray through the pixel's centre meets first,
// found by the slab test against each box from the camera's placement and
// field of view. Pixels whose ray passes within a hair of an edge are left out.
TEST_F(PickSystemTest, EachPixelPicksTheBoxItsRayMeetsFirst)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    struct Box
    {
        Float3 scale, at;
    };
    Box const boxes[] = {
        {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},  {{2.0f, 0.4f, 0.6f}, {0.6f, 0.3f, 1.2f}},
        {{0.5f, 2.0f, 0.5f}, {-0.8f, 0.2f, -0.5f}}, {{3.0f, 0.2f, 3.0f}, {0.0f, -0.9f, -1.0f}},
        {{0.7f, 0.7f, 0.7f}, {1.2f, 1.0f, -2.0f}},
    };
    u32 const boxCount = u32(sizeof(boxes) / sizeof(boxes[0]));
    for (u32 b = 0; b < boxCount; ++b)
        Record(cube.Get(), material.Get(), Placed(boxes[b].scale, boxes[b].at), (u64(b + 3) << 32) | (20 + b));
    core::Array<DrawItem> const items = Items();

    Float3 const eye{0.8f, 1.6f, 6.0f};
    Float3 const target{0.0f, 0.0f, 0.0f};
    f32 const fovY = 0.9f;
    Float4x4 const view = Float4x4::LookAtRH(eye, target, {0, 1, 0});
    Float4x4 const projection = Float4x4::PerspectiveFovRH(fovY, 1.0f, 0.1f, 50.0f);
    Float3 const forward = Normalize(target - eye);
    Float3 const right = Normalize(core::Cross(forward, Float3{0, 1, 0}));
    // Crossing again gives an up vector perpendicular to the view direction, which the world's y
    // axis is not, as the camera looks down at the target.
    Float3 const up = core::Cross(right, forward);
    f32 const tangent = std::tan(fovY / 2.0f);

    // The nearest box along the ray, or -1; `margin` grows (or shrinks) every box.
    auto firstHit = [&](Float3 direction, f32 margin) {
        int nearest = -1;
        f32 nearestT = 1e30f;
        for (u32 b = 0; b < boxCount; ++b)
        {
            // Starting at zero rejects boxes behind the eye: their exit distance is negative and
            // ends up below the entry distance.
            f32 enter = 0.0f;
            f32 leave = 1e30f;
            f32 const origin[3] = {eye.x, eye.y, eye.z};
            f32 const d[3] = {direction.x, direction.y, direction.z};
            f32 const centre[3] = {boxes[b].at.x, boxes[b].at.y, boxes[b].at.z};
            f32 const half[3] = {boxes[b].scale.x * 0.5f + margin, boxes[b].scale.y * 0.5f + margin,
                                 boxes[b].scale.z * 0.5f + margin};
            for (int axis = 0; axis < 3; ++axis)
            {
                f32 const low = (centre[axis] - half[axis] - origin[axis]) / d[axis];
                f32 const high = (centre[axis] + half[axis] - origin[axis]) / d[axis];
                // A negative direction component swaps which face is met first, so the pair is
                // ordered before use. The ray is inside the box from the latest entry to the
                // earliest exit over the three axes.
                enter = std::max(enter, std::min(low, high));
                leave = std::min(leave, std::max(low, high));
            }
            if (enter <= leave && enter < nearestT)
            {
                nearestT = enter;
                nearest = int(b);
            }
        }
        return nearest;
    };

    int const viewKey = 0;
    PickSystem picks(core::DefaultAllocator(), *device, 2);
    struct Asked
    {
        u32 id;
        u32 x, y;
        int box;
    };
    std::vector<Asked> asked;
    // A sparse grid of 13 rows and 9 columns, 117 pixels in all, each filed as its own 1 x 1
    // request.
    for (u32 y = 1; y < kSize; y += 5)
        for (u32 x = 2; x < kSize; x += 7)
        {
            // Half a pixel is added to aim at the centre, where the rasterizer samples. Column 2
            // of 64 gives 2.5 / 64 * 2 - 1 = -0.921875.
            f32 const ndcX = (f32(x) + 0.5f) / f32(kSize) * 2.0f - 1.0f;
            f32 const ndcY = 1.0f - (f32(y) + 0.5f) / f32(kSize) * 2.0f;
            Float3 const direction = Normalize(forward + right * (ndcX * tangent) + up * (ndcY * tangent));
            int const box = firstHit(direction, 0.0f);
            // If growing or shrinking the boxes by 0.02 changes the winner, the ray passes near an
            // edge where rounding may decide either way, so the pixel is dropped.
            if (firstHit(direction, 0.02f) != box || firstHit(direction, -0.02f) != box)
                continue;
            asked.push_back({picks.Request(&viewKey, PickRect{i32(x), i32(y), 1, 1}), x, y, box});
        }
    // Guards against the edge filter discarding so many pixels that the comparison would prove
    // little.
    ASSERT_GT(asked.size(), 40u);

    PickDraws draws{renderer.get(), &items, Context(PassKind::Pick)};
    for (u32 frame = 0; frame < 3; ++frame)
    {
        u32 const frameIndex = frame % 2;
        // The draw callback resolves the whole item list again for each pick, so the frame is
        // prepared for items times requests.
        renderer->PrepareFrame(u32(items.Size()) * u32(asked.size()), frameIndex);
        picks.BeginFrame(frameIndex);
        rendergraph::RenderGraph graph(core::DefaultAllocator(), device, rendergraph::RenderGraphConfig{2});
        Submit([&](rhi::CommandEncoder& encoder) {
            graph.BeginFrame(int(frameIndex));
            picks.DeclarePasses(graph, &viewKey, view, projection, kSize, kSize, rhi::TextureFormat::Depth32Float,
                                frameIndex, &DrawPickIds, &draws, nullptr);
            EXPECT_EQ(graph.Execute(&encoder), 0);
            graph.EndFrame();
            renderer->FinishFrame();
        });
    }
    u32 hitsSeen = 0;
    for (Asked const& a : asked)
    {
        PickResult result;
        ASSERT_TRUE(picks.TryTakeResult(a.id, result)) << a.x << ", " << a.y;
        EXPECT_TRUE(result.valid);
        // A ray that misses the boxes must still complete as a valid result, just without hits.
        if (a.box < 0)
        {
            EXPECT_EQ(result.hits.Size(), 0u) << "pixel " << a.x << ", " << a.y;
            continue;
        }
        ++hitsSeen;
        ASSERT_EQ(result.hits.Size(), 1u) << "pixel " << a.x << ", " << a.y;
        EXPECT_EQ(result.hits[0], (PickHit{20u + u32(a.box), 3u + u32(a.box)})) << "pixel " << a.x << ", " << a.y;
    }
    // Makes sure that the test did not pass on background pixels alone.
    EXPECT_GT(hitsSeen, 10u);
}

// Two unit cubes seen by the fixture's orthographic camera (16 pixels a unit,
// the origin at pixel 32, 32): a cube centred at (x, y) covers the pixel
// columns 16x + 24 to 16x + 40 and rows 24 - 16y to 40 - 16y, edges on pixel
// borders. Rectangles over the whole view list the hits as first met row by
// row; rectangles ending on a silhouette's border or lying between the cubes
// find nothing; and after a cube moves or is removed the same rectangles
// answer the scene as it is now.
TEST_F(PickSystemTest, RectanglesAnswerTheSilhouettesAsTheyAreAfterMovesAndRemovals)
{
    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    core::RefPtr<Material> material = MakeUnlit({1, 1, 1, 1});
    PickHit const a{7, 2}, b{9, 4};
    struct Cube
    {
        f32 x, y;
    };
    struct Asked
    {
        PickRect rect;
        std::vector<PickHit> hits;
    };
    struct Step
    {
        char const* name;
        std::vector<Cube> cubes; // a first, then b; a missing one is removed
        std::vector<Asked> asked;
    };
    // a at (-1, 0.5): columns 8..23, rows 16..31; b at (1, -0.5): columns 40..55, rows 32..47.
    Step const steps[] = {
        {"both cubes",
         {{-1.0f, 0.5f}, {1.0f, -0.5f}},
         {{{0, 0, 64, 64}, {a, b}},
          {{0, 0, 8, 64}, {}},
          {{24, 0, 16, 64}, {}},
          {{0, 48, 64, 16}, {}},
          {{8, 16, 1, 1}, {a}},
          {{23, 31, 1, 1}, {a}},
          {{7, 16, 1, 16}, {}},
          {{23, 31, 18, 2}, {a, b}},
          {{55, 47, 3, 3}, {b}}}},
        {"b moved above a",
         {{-1.0f, 0.5f}, {1.0f, 1.5f}},
         {{{0, 0, 64, 64}, {b, a}}, {{40, 32, 16, 16}, {}}, {{40, 0, 16, 16}, {b}}, {{56, 0, 8, 64}, {}}}},
        {"a removed", {{1.0f, 1.5f}}, {{{0, 0, 64, 64}, {b}}, {{8, 16, 16, 16}, {}}}},
    };
    int const viewKey = 0;
    PickSystem picks(core::DefaultAllocator(), *device, 2);
    u32 frame = 0;
    for (Step const& step : steps)
    {
        SCOPED_TRACE(step.name);
        // Clears the earlier step's draws; otherwise a moved or removed cube would still be drawn
        // at its old place.
        scene.Reset();
        for (usize i = 0; i < step.cubes.size(); ++i)
        {
            // When one cube is left it is b, so the first position stands for a only while both
            // are present.
            PickHit const hit = i == 0 && step.cubes.size() == 2 ? a : b;
            Record(cube.Get(), material.Get(), Translation(step.cubes[i].x, step.cubes[i].y, 0.0f),
                   (u64(hit.generation) << 32) | hit.index);
        }
        core::Array<DrawItem> const items = Items();
        std::vector<u32> ids;
        for (Asked const& asked : step.asked)
            ids.push_back(picks.Request(&viewKey, asked.rect));
        PickDraws draws{renderer.get(), &items, Context(PassKind::Pick)};
        // The frame counter carries on across steps, so the indices keep alternating: 0, 1, 0,
        // then 1, 0, 1. Restarting it would repeat index 0 back to back. Within a step, the third
        // round returns to the index that drew the picks.
        for (u32 round = 0; round < 3; ++round, ++frame)
        {
            u32 const frameIndex = frame % 2;
            renderer->PrepareFrame(u32(items.Size() * step.asked.size()), frameIndex);
            picks.BeginFrame(frameIndex);
            rendergraph::RenderGraph graph(core::DefaultAllocator(), device, rendergraph::RenderGraphConfig{2});
            Submit([&](rhi::CommandEncoder& encoder) {
                graph.BeginFrame(int(frameIndex));
                picks.DeclarePasses(graph, &viewKey, Float4x4::Identity(), CameraViewProjection(), kSize, kSize,
                                    rhi::TextureFormat::Depth32Float, frameIndex, &DrawPickIds, &draws, nullptr);
                EXPECT_EQ(graph.Execute(&encoder), 0);
                graph.EndFrame();
                renderer->FinishFrame();
            });
        }
        for (usize i = 0; i < step.asked.size(); ++i)
        {
            PickRect const& rect = step.asked[i].rect;
            SCOPED_TRACE(::testing::Message() << "rect " << rect.x << ", " << rect.y << ", " << rect.width << " x "
                                              << rect.height);
            PickResult result;
            ASSERT_TRUE(picks.TryTakeResult(ids[i], result));
            EXPECT_TRUE(result.valid);
            std::vector<PickHit> const got(result.hits.begin(), result.hits.end());
            // Comparing whole vectors checks the order of the hits as well as their number and
            // identity.
            EXPECT_EQ(got, step.asked[i].hits);
        }
    }
}

} // namespace
} // namespace foundation::render::testing
