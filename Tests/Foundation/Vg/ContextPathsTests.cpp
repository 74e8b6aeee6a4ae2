// Path fills (tessellated or stencil-and-cover), gradient lookup images,
// strokes, the current path and backdrop blur.
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Fills.h"
#include "VgTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace foundation::vg
{
namespace
{

using testing::Polygon;

// Fills and strokes paths through VGContext and inspects the batch for command phases, vertices,
// texture slots and layers. Helpers build paths whose shape decides how they are filled. PathScene
// and DrawPathScene replay one adjustable fill and stroke into a used and a fresh context, and
// ExpectSameOutput compares the two batches. Clear ends a frame while gradient lookup images live
// on up to a limit, so several tests draw, clear and draw again. A batch reference is often held
// across draws, with GetBatch called again before new output is read.
std::vector<VGFillPhase> PathPhases(VGBatch const& batch)
{
    std::vector<VGFillPhase> phases;
    for (u64 i = 0; i < batch.CommandCount(); ++i)
        phases.push_back(batch.GetCommand(i).fillPhase);
    return phases;
}

// Two loops that do not touch, at x 0 to 20 and 50 to 70. Each is convex by itself, so only a look
// at the whole path tells that it is not one convex loop.
Path TwoRectangles()
{
    PathBuilder builder;
    for (float const x : {0.0f, 50.0f})
    {
        builder.MoveTo(x, 0);
        builder.LineTo(x + 20, 0);
        builder.LineTo(x + 20, 20);
        builder.LineTo(x, 20);
        builder.Close();
    }
    return builder.ToPath();
}

Path Pentagram()
{
    PathBuilder builder;
    for (int i = 0; i < 5; ++i)
    {
        // Steps of two fifths of a turn join every other corner of a pentagon: -90, 54, 198, 342
        // and 126 degrees. The outline turns the same way at each corner yet goes round the centre
        // twice, so the signs of its turns alone would pass it as convex.
        float const angle = float(i * 2) * core::kTwoPi / 5.0f - core::kHalfPi;
        Float2 const p{50 * core::Cos(angle), 50 * core::Sin(angle)};
        if (i == 0)
            builder.MoveTo(p);
        else
            builder.LineTo(p);
    }
    builder.Close();
    return builder.ToPath();
}

// Black to white makes a texel's value follow directly from its index, which the lookup test
// relies on.
VGLinearGradientFill GrayRamp()
{
    VGLinearGradientFill fill({0, 0}, {100, 0});
    fill.AddStop(0, Color::Black);
    fill.AddStop(1, Color::White);
    return fill;
}

// A fill and a stroke drawn as in the frame before: whatever changed between
// (or nothing), the batch is the one a context that never drew makes.
struct PathScene
{
    std::vector<Float2> points{{10, 10}, {40, 12}, {30, 35}, {0, 30}};
    // A curve after the lines, so that the tolerance tells.
    Float2 control{-10, 20};
    // The curve comes back to the first point either way. Closing decides whether the stroke has a
    // join there or two caps.
    bool closed = true;
    Color color = Color(0.2f, 0.6f, 0.9f, 1.0f);
    FillRule rule = FillRule::NonZero;
    StrokeStyle stroke{3.0f, VGLineCap::Round, VGLineJoin::Round, 4.0f, 0.0f};
    std::vector<float> dashes;
    bool antialias = true;
    // A rectangle first, so the path's vertices start further on.
    bool after = false;
};

// The fill and the stroke use the same path and the same antialias flag, so a change to either
// reaches both kinds of output.
void DrawPathScene(VGContext& context, PathScene const& scene)
{
    if (scene.after)
        context.FillRect({0, 0, 5, 5}, Color::White);
    PathBuilder builder;
    for (usize i = 0; i < scene.points.size(); ++i)
    {
        if (i == 0)
            builder.MoveTo(scene.points[i]);
        else
            builder.LineTo(scene.points[i]);
    }
    // The curve ends at the first point, so the scene needs at least one point.
    builder.QuadTo(scene.control, scene.points[0]);
    if (scene.closed)
        builder.Close();
    Path const path = builder.ToPath();
    context.FillPath(path, scene.color, scene.rule, scene.antialias);
    // With no dashes the span is empty and the stroke is solid.
    context.StrokePath(path, scene.color, scene.stroke, {scene.dashes.data(), scene.dashes.size()}, scene.antialias);
}

void ExpectSameOutput(VGBatch const& got, VGBatch const& expected)
{
    // Two empty batches would compare equal and prove nothing. A failed ASSERT leaves only this
    // helper, so the calling loop still goes on to its next case.
    ASSERT_GT(expected.VertexCount(), 0u);
    // Equal counts are required first, since the byte comparison reads the expected length from
    // both buffers.
    ASSERT_EQ(got.VertexCount(), expected.VertexCount());
    // Bytes are compared rather than floats, so 0 and -0 count as different and no rounding
    // difference is forgiven.
    EXPECT_EQ(std::memcmp(got.m_vertices.Data(), expected.m_vertices.Data(), expected.m_vertices.Size() * sizeof(VGVertex)),
              0);
    ASSERT_EQ(got.IndexCount(), expected.IndexCount());
    EXPECT_EQ(std::memcmp(got.m_indices.Data(), expected.m_indices.Data(), expected.m_indices.Size() * sizeof(u32)), 0);
    ASSERT_EQ(got.CommandCount(), expected.CommandCount());
    for (u64 i = 0; i < expected.CommandCount(); ++i)
    {
        VGCommand const a = got.GetCommand(i);
        VGCommand const b = expected.GetCommand(i);
        EXPECT_TRUE(a.first == b.first && a.count == b.count && a.texture == b.texture && a.clipRect == b.clipRect &&
                    a.clipMode == b.clipMode && a.drawMode == b.drawMode && a.fillPhase == b.fillPhase)
            << "command " << i;
    }
}

TEST(VGContextPaths, APathDrawnAgainMatchesAFreshContextWhateverChangedBetween)
{
    struct Case
    {
        char const* name;
        // A plain function pointer is enough, because the lambdas below capture nothing. A change
        // may touch the context, the scene or both, and it runs before the scene is drawn.
        void (*change)(VGContext& context, PathScene& scene);
    };
    Case const cases[] = {
        {"nothing", [](VGContext&, PathScene&) {}},
        {"drawn after other vertices", [](VGContext&, PathScene& s) { s.after = true; }},
        {"the translation", [](VGContext& c, PathScene&) { c.Translate(3.5f, -2.0f); }},
        {"the scale", [](VGContext& c, PathScene&) { c.Scale(2.0f, 2.0f); }},
        {"the rotation", [](VGContext& c, PathScene&) { c.Rotate(0.5f); }},
        {"the opacity", [](VGContext& c, PathScene&) { c.PushOpacity(0.5f); }},
        {"the clip", [](VGContext& c, PathScene&) { c.PushClipRect({0, 0, 20, 20}); }},
        {"the tolerance", [](VGContext& c, PathScene&) { c.SetTolerance(0.5f); }},
        {"the colour", [](VGContext&, PathScene& s) { s.color = Color::Red; }},
        {"a point", [](VGContext&, PathScene& s) { s.points[2].x += 0.25f; }},
        {"the curve", [](VGContext&, PathScene& s) { s.control.y += 1.0f; }},
        {"a point's zero sign", [](VGContext&, PathScene& s) { s.points[3].x = -0.0f; }},
        {"one point more", [](VGContext&, PathScene& s) { s.points.push_back({5, 20}); }},
        {"open", [](VGContext&, PathScene& s) { s.closed = false; }},
        {"the fill rule", [](VGContext&, PathScene& s) { s.rule = FillRule::EvenOdd; }},
        {"no antialiasing", [](VGContext&, PathScene& s) { s.antialias = false; }},
        {"the stroke width", [](VGContext&, PathScene& s) { s.stroke.width = 1.0f; }},
        {"the cap", [](VGContext&, PathScene& s) { s.stroke.cap = VGLineCap::Square; }},
        {"the join", [](VGContext&, PathScene& s) { s.stroke.join = VGLineJoin::Miter; }},
        {"the miter limit",
         [](VGContext&, PathScene& s)
         {
             // The miter limit only matters for miter joins, and the default scene has round ones,
             // so the join changes with it.
             s.stroke.join = VGLineJoin::Miter;
             s.stroke.miterLimit = 1.0f;
         }},
        {"dashes", [](VGContext&, PathScene& s) { s.dashes = {4.0f, 2.0f}; }},
        {"the dash offset",
         [](VGContext&, PathScene& s)
         {
             // An offset shifts a dash pattern, and the default scene has none, so this case sets
             // one as well.
             s.dashes = {4.0f, 2.0f};
             s.stroke.dashOffset = 1.0f;
         }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        VGContext warmed;
        PathScene const before;
        DrawPathScene(warmed, before);
        // The scene is drawn twice within the frame, so that anything the context keeps for a
        // repeated path is in place before the change.
        DrawPathScene(warmed, before);
        warmed.Clear();

        PathScene scene;
        VGContext fresh;
        c.change(fresh, scene);
        DrawPathScene(fresh, scene);
        // The scene starts over for each context. A change such as push_back or += applied twice
        // to one scene would draw a different path.
        scene = PathScene();
        c.change(warmed, scene);
        DrawPathScene(warmed, scene);
        ExpectSameOutput(warmed.GetBatch(), fresh.GetBatch());
        // And once more, now from what this frame kept.
        warmed.Clear();
        fresh.Clear();
        scene = PathScene();
        // Both contexts take the change a second time, so they stay in step whatever transform,
        // opacity or clip Clear leaves behind.
        c.change(warmed, scene);
        DrawPathScene(warmed, scene);
        scene = PathScene();
        c.change(fresh, scene);
        DrawPathScene(fresh, scene);
        ExpectSameOutput(warmed.GetBatch(), fresh.GetBatch());
    }
}

TEST(VGContextPaths, APathDrawnAgainAfterThousandsOfOthersMatchesAFreshContext)
{
    VGContext warmed;
    PathScene const first;
    DrawPathScene(warmed, first);
    // Short plain lines: more than four thousand of them, each its own entry.
    StrokeStyle const thin{1.0f, VGLineCap::Butt, VGLineJoin::Bevel, 4.0f, 0.0f};
    for (int i = 0; i < 4200; ++i)
    {
        // The end point moves with i, from (0, 5) to (41.99, 5), so no two lines are the same
        // path.
        Path const line = Polygon({{0, 0}, {float(i) * 0.01f, 5}}, false);
        warmed.StrokePath(line, Color::White, thin, {}, false);
        // The clear at i = 0 already ends the frame that drew the first scene. The other 41 spread
        // the lines over many frames and keep the batch small.
        if (i % 100 == 0)
            warmed.Clear();
    }
    warmed.Clear();
    DrawPathScene(warmed, first);
    VGContext fresh;
    DrawPathScene(fresh, first);
    ExpectSameOutput(warmed.GetBatch(), fresh.GetBatch());
}

TEST(VGContextPaths, StencilFillsOnlyForPathsThatAreNotOneConvexLoop)
{
    struct Row
    {
        Path path;
        bool stencil;
    };
    Row const rows[] = {
        {Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), false},
        {Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), false},            // repeated first point
        {Polygon({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}), true}, // concave L
        {Pentagram(), true},
        {TwoRectangles(), true},
    };
    for (Row const& row : rows)
    {
        // A single convex loop fills correctly with plain triangles and stays one normal command.
        // Concave, self-crossing and multi-loop paths take the two-step stencil way.
        VGContext context;
        context.SetStencilFills(true);
        context.FillPath(row.path, Color::Red, FillRule::EvenOdd, true);
        VGBatch& batch = context.GetBatch();
        if (!row.stencil)
        {
            EXPECT_EQ(PathPhases(batch), (std::vector<VGFillPhase>{VGFillPhase::Normal}));
            continue;
        }
        // The order matters: the cover tests the stencil values that the write leaves behind.
        ASSERT_EQ(PathPhases(batch), (std::vector<VGFillPhase>{VGFillPhase::StencilWrite, VGFillPhase::Cover}));
        EXPECT_EQ(batch.GetCommand(0).fillRule, FillRule::EvenOdd);
        EXPECT_EQ(batch.GetCommand(1).fillRule, FillRule::EvenOdd);
        EXPECT_EQ(batch.GetCommand(1).count, 6u) << "one cover quad";
        // The cover quad is added last, so the last vertex is one of its corners and carries the
        // fill colour.
        EXPECT_EQ(batch.m_vertices.Back().color, Color::Red);
    }
    VGContext plain;
    // Stencil fills were not turned on here, so even the self-crossing star is tessellated into
    // one normal command.
    plain.FillPath(Pentagram(), Color::Red, FillRule::EvenOdd, false);
    EXPECT_EQ(PathPhases(plain.GetBatch()), (std::vector<VGFillPhase>{VGFillPhase::Normal})) << "stencil fills off";
}

TEST(VGContextPaths, ConvexSimpleLoopsTurnOnceOneWay)
{
    struct Row
    {
        Array<Float2> points;
        bool simple;
    };
    // The first two rows walk one square in opposite directions, and both count. Turning one way
    // is not enough by itself: the square walked twice turns the same way at each corner but adds
    // up to 720 degrees instead of 360.
    Row const rows[] = {
        {testing::Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), true},
        {testing::Points({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), true},
        {testing::Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), true},
        {testing::Points({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}), true}, // collinear run
        {testing::Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}), false}, // twice
        {testing::Points({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}), false},
        {testing::Points({{0, 0}, {1, 1}}), true},
    };
    // The two-point row passes as well, since it has no corner that could turn the wrong way. The
    // size is printed to tell which row failed.
    for (Row const& row : rows)
        EXPECT_EQ(VGContext::IsConvexSimpleLoop(row.points), row.simple) << row.points.Size();
}

TEST(VGContextPaths, OpacityReachesStencilCoversBeforeAndAfterTheirColours)
{
    VGContext context;
    context.SetStencilFills(true);
    context.PushOpacity(0.5f);
    context.FillPath(TwoRectangles(), Color{1, 0, 0, 0.8f}, FillRule::NonZero, true);
    VGBatch& batch = context.GetBatch();
    // The colour's 0.8 times the opacity's 0.5, read from the cover because its vertices come
    // last.
    EXPECT_FLOAT_EQ(batch.m_vertices.Back().color.a, 0.4f);

    VGLinearGradientFill fill({0, 0}, {70, 0});
    fill.AddStop(0, Color{1, 1, 1, 0.5f});
    fill.AddStop(1, Color{1, 1, 1, 1});
    // Sends the gradient through the lookup image, where the stops' colours live in the texture
    // instead of in the vertices.
    context.SetPerPixelGradients(false);
    // The batch keeps growing within the frame, so this count marks where the second fill's
    // vertices begin.
    usize const before = batch.m_vertices.Size();
    context.FillPath(TwoRectangles(), fill, FillRule::NonZero, true);
    context.GetBatch();
    // Lookup coordinates: the cover vertices are white, then halved.
    ASSERT_GE(batch.m_vertices.Size(), before + 4);
    // The stops' own alphas are in the lookup image. The vertices carry only the opacity, 1 * 0.5,
    // and multiplying in a stop's alpha here would apply it twice.
    EXPECT_FLOAT_EQ(batch.m_vertices.Back().color.a, 0.5f);
    VGCommand const cover = batch.GetCommand(batch.CommandCount() - 1);
    EXPECT_EQ(cover.fillPhase, VGFillPhase::Cover);
    EXPECT_NE(cover.texture, 0) << "the cover samples the lookup image";
    // The fill puts slot and mode back, so plain drawing afterwards does not sample the gradient.
    EXPECT_EQ(context.TextureSlot(), 0);
    EXPECT_EQ(context.DrawMode(), VGDrawMode::Plain);
}

TEST(VGContextPaths, EqualRampsShareOneLookupImage)
{
    VGContext context;
    VGLinearGradientFill a = GrayRamp();
    VGLinearGradientFill b({5, 5}, {50, 80}); // other geometry, same ramp
    b.AddStop(0, Color::Black);
    b.AddStop(1, Color::White);
    // The spread travels with the command and is no part of the ramp, so it does not call for a
    // second image.
    b.spread = VGGradientSpread::Repeat;
    VGRadialGradientFill c({0, 0}, 10);
    c.AddStop(0, Color::Red);
    c.AddStop(1, Color::Blue);
    Path const square = Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    context.FillPath(square, a, FillRule::NonZero, true);
    context.FillPath(square, b, FillRule::NonZero, true);
    context.FillPath(square, c, FillRule::NonZero, true);
    VGBatch& batch = context.GetBatch();
    ASSERT_EQ(batch.m_textures.Size(), 3u) << "white and two ramps";
    ASSERT_EQ(batch.CommandCount(), 3u);
    EXPECT_EQ(batch.GetCommand(0).texture, 1);
    EXPECT_EQ(batch.GetCommand(1).texture, 1);
    EXPECT_EQ(batch.GetCommand(1).spread, VGGradientSpread::Repeat) << "a spread change splits the commands";
    EXPECT_EQ(batch.GetCommand(2).texture, 2);
    EXPECT_EQ(context.TextureSlot(), 0);
    EXPECT_EQ(context.GradientSpread(), VGGradientSpread::Pad) << "the radial fill's own spread stays";

    image::ImageData const* ramp = batch.m_textures[1];
    ASSERT_EQ(ramp->Width(), 256u);
    ASSERT_EQ(ramp->Height(), 1u);
    // 256 texels of four bytes each.
    ASSERT_EQ(ramp->PixelData().Size(), 1024u);
    EXPECT_EQ(ramp->PixelData()[0], 0);
    EXPECT_EQ(ramp->PixelData()[4 * 128], 128) << "texel i samples i / 255, rounded";
    EXPECT_EQ(ramp->PixelData()[4 * 255 + 3], 255);

    // Next frame: the same ramp finds the same image again.
    context.Clear();
    context.FillPath(square, a, FillRule::NonZero, true);
    // Clear drops the batch's table but not the cached ramp, so the same address returns in slot
    // 1.
    EXPECT_EQ(context.GetBatch().m_textures[1], ramp);
    EXPECT_TRUE(context.GetBatch().m_evictedImages.IsEmpty());
}

TEST(VGContextPaths, PerPixelGradientsUseTheirDrawModes)
{
    VGContext context;
    context.SetPerPixelGradients(true);
    VGConicGradientFill conic({50, 50}, 0);
    conic.AddStop(0, Color::Red);
    conic.AddStop(1, Color::Blue);
    Path const square = Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    // Without antialiasing there is no fringe, so the first vertex is exactly the square's corner
    // at (0, 0).
    context.FillPath(square, conic, FillRule::NonZero, false);
    context.FillPath(square, GrayRamp(), FillRule::NonZero, false);
    VGBatch& batch = context.GetBatch();
    ASSERT_EQ(batch.CommandCount(), 2u);
    EXPECT_EQ(batch.GetCommand(0).drawMode, VGDrawMode::ConicGradient);
    // The coordinate is the offset from the gradient's centre: (0, 0) - (50, 50).
    EXPECT_EQ(batch.m_vertices[0].uv, (Float2{-50, -50})) << "the per-pixel coordinate";
    EXPECT_EQ(batch.GetCommand(1).drawMode, VGDrawMode::Plain) << "linear gradients always take the lookup";
    EXPECT_EQ(context.DrawMode(), VGDrawMode::Plain);
}

TEST(VGContextPaths, ClearEvictsLookupImagesPastTwoHundredFiftySix)
{
    VGContext context;
    Path const square = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // One ramp more than the 256 that survive a clear.
    for (int i = 0; i < 257; ++i)
    {
        VGLinearGradientFill fill({0, 0}, {10, 0});
        // A step of 1 / 256 is exact in a float, so all the ramps differ and none shares another's
        // image.
        fill.AddStop(0, Color{float(i) / 256.0f, 0, 0, 1});
        fill.AddStop(1, Color::White);
        context.FillPath(square, fill, FillRule::NonZero, false);
    }
    // Slot 0 holds the white texture, so the first ramp stands in slot 1.
    image::ImageData const* first = context.GetBatch().m_textures[1];
    // The id is copied while the image is alive. It still tells the images apart if a later one is
    // created at the same address.
    u64 const firstId = first->InstanceId();
    context.Clear();
    VGBatch& batch = context.GetBatch();
    // Going past the limit retires the whole set, all 257, not just the one too many.
    ASSERT_EQ(batch.m_evictedImages.Size(), 257u);
    bool listed = false;
    for (image::ImageData const* image : batch.m_evictedImages)
        listed = listed || image == first;
    EXPECT_TRUE(listed);
    EXPECT_EQ(first->InstanceId(), firstId) << "retired images live until the next clear";

    // These are the stops of i = 0 again. Had the map kept its entry, this fill would get the
    // first image back.
    VGLinearGradientFill again({0, 0}, {10, 0});
    again.AddStop(0, Color{0, 0, 0, 1});
    again.AddStop(1, Color::White);
    context.FillPath(square, again, FillRule::NonZero, false);
    EXPECT_NE(context.GetBatch().m_textures[1]->InstanceId(), firstId) << "the map was emptied";
    context.Clear();
    // One ramp is within the limit, so this clear retires nothing, and the list from the clear
    // before does not carry over.
    EXPECT_TRUE(context.GetBatch().m_evictedImages.IsEmpty());
}

TEST(VGContextPaths, FringeIsThreeQuartersOfADevicePixel)
{
    struct Row
    {
        float scale;
        float fringe;
    };
    // The fringe is 0.75 divided by the scale, so that it covers the same width on the device. For
    // the last row that would be 75000 local units, and the scale is taken as 1 instead.
    Row const rows[] = {{1, 0.75f}, {2, 0.375f}, {0.00001f, 0.75f}};
    for (Row const& row : rows)
    {
        VGContext context;
        context.Scale(row.scale, row.scale);
        EXPECT_FLOAT_EQ(context.GetScaledFringe(), row.fringe);
    }
    // A filled square's fringe straddles its edge by half the fringe in device pixels.
    VGContext context;
    context.Scale(2, 2);
    context.FillPath(Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), Color::Red, FillRule::NonZero, true);
    VGBatch& batch = context.GetBatch();
    ASSERT_EQ(batch.VertexCount(), 8u);
    // At scale 2 the fringe is 0.375 local units. Half of it, 0.1875, is 0.375 device pixels:
    // vertices 0 to 3 lie that far inside the edge and 4 to 7 that far outside.
    testing::ExpectNear(batch.m_vertices[0].position, {0.375f, 0.375f});
    testing::ExpectNear(batch.m_vertices[4].position, {-0.375f, -0.375f});
}

TEST(VGContextPaths, CurrentPathFillsAndStrokes)
{
    VGContext context;
    context.Fill(Color::Red, FillRule::NonZero, true);
    context.Stroke(Color::Red, 2);
    EXPECT_EQ(context.GetBatch().VertexCount(), 0u) << "an empty current path draws nothing";
    context.BeginPath();
    context.MoveTo(0, 0);
    context.LineTo(10, 0);
    context.LineTo(10, 10);
    context.ClosePath();
    // Closing moves the current point back to where the sub-path began, not to the last corner.
    EXPECT_EQ(context.CurrentPoint(), (Float2{0, 0}));
    context.Fill(Color::Red, FillRule::NonZero, false);
    context.Fill(Color::Red, FillRule::NonZero, false);
    VGBatch& batch = context.GetBatch();
    // Filling does not use the path up: three corners without a fringe, drawn twice.
    EXPECT_EQ(batch.VertexCount(), 6u) << "filled twice without BeginPath";
    EXPECT_EQ(batch.CommandCount(), 1u);

    // The transform changes after the path was built and still applies, because the path is kept
    // in local units and transformed when drawn.
    context.Translate(100, 0);
    context.Scale(2, 2);
    context.Stroke(Color{0, 0, 1, 1}, 1);
    context.GetBatch();
    usize const strokeStart = 6;
    ASSERT_GT(batch.VertexCount(), strokeStart);
    // The triangle's x range of 0 to 10 becomes 100 to 120, so vertices left in local units would
    // fall far below 95. The loop skips the six vertices of the fills.
    for (usize i = strokeStart; i < batch.VertexCount(); ++i)
        EXPECT_GT(batch.m_vertices[i].position.x, 95.0f) << "transformed";

    // BeginPath drops the triangle, so the fill that follows has nothing to draw.
    context.BeginPath();
    context.Fill(Color::Red, FillRule::NonZero, false);
    EXPECT_EQ(context.GetBatch().CommandCount(), 2u);
}

TEST(VGContextPaths, StrokePathStrokesEverySubPath)
{
    VGContext context;
    StrokeStyle style;
    style.width = 2;
    context.PushOpacity(0.5f);
    context.StrokePath(TwoRectangles(), Color::Red, style, {}, false);
    VGBatch& batch = context.GetBatch();
    EXPECT_EQ(batch.VertexCount(), 16u) << "two closed squares, two vertices per corner";
    EXPECT_FLOAT_EQ(batch.m_vertices[0].color.a, 0.5f);
}

TEST(VGContextPaths, BackdropBlurMovesTheLayerIntoANewOne)
{
    struct Row
    {
        bool layers;
        float blur;
        bool clipPath;
        bool draws;
    };
    // The first three rows each take away one condition: layers, a blur above zero, and no active
    // clip path. Only the last row meets them all.
    Row const rows[] = {
        {false, 4, false, false}, {true, 0, false, false}, {true, 4, true, false}, {true, 40, false, true}};
    for (Row const& row : rows)
    {
        VGContext context;
        context.SetLayers(row.layers);
        // Without stencil fills a clip path would fall back to its bounds, and the third row would
        // not test a stencil clip.
        context.SetStencilFills(true);
        if (row.clipPath)
            context.PushClipPath(Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
        context.FillPath(Polygon({{10, 10}, {30, 10}, {30, 30}, {10, 30}}), Color::Red, FillRule::NonZero, false);
        // The count is stored before the blur, so the rows that must not draw can show that
        // nothing was added.
        u64 const before = context.GetBatch().CommandCount();
        context.DrawBackdropBlur({0, 0, 50, 50}, {5, 5, 5, 5}, row.blur);
        VGBatch& batch = context.GetBatch();
        if (!row.draws)
        {
            EXPECT_EQ(batch.CommandCount(), before);
            EXPECT_TRUE(batch.m_layers.IsEmpty());
            continue;
        }
        ASSERT_EQ(batch.m_layers.Size(), 1u);
        // The requested blur of 40 is cut to 32.
        EXPECT_EQ(batch.m_layers[0].backdropBlur, 32.0f);
        // The filled square from 10 to 30, grown by one pixel on each side: origin 9 and size 20 +
        // 2.
        EXPECT_EQ(batch.m_layers[0].bounds, (Rectangle{9, 9, 22, 22}));
        ASSERT_EQ(batch.CommandCount(), 3u);
        EXPECT_EQ(batch.GetCommand(0).layer, 0) << "what was drawn moved into the new layer";
        // The layer goes back twice, first sharp and then blurred. The blurred copy must come
        // second, because it is painted over the sharp one inside the rounded rectangle.
        VGCommand const plain = batch.GetCommand(1);
        EXPECT_EQ(plain.drawMode, VGDrawMode::Composite);
        EXPECT_EQ(plain.compositeLayer, 0);
        EXPECT_FALSE(plain.compositeBlurred);
        EXPECT_EQ(plain.layer, -1);
        VGCommand const blurred = batch.GetCommand(2);
        EXPECT_EQ(blurred.drawMode, VGDrawMode::Composite);
        EXPECT_EQ(blurred.compositeLayer, 0);
        EXPECT_TRUE(blurred.compositeBlurred);
        EXPECT_EQ(blurred.layer, -1);
        EXPECT_GT(blurred.count, 6u) << "the rounded rectangle with its fringe";
    }
}

} // namespace
} // namespace foundation::vg
