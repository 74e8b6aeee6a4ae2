// The drawing context: runs and commands, transforms, clips, opacity and layers.
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Shapes.h"
#include "Support/LogCapture.h"
#include "VgTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace foundation::vg
{
namespace
{

using testing::ExpectNear;

// What a drawing operation does: transformed triangles appended to the
// pending run, no command recorded.
void DrawTriangle(VGContext& context, VGBatch& batch, Float2 a, Float2 b, Float2 c)
{
    // The base is read before the three vertices go in, so the indices name this triangle's own
    // vertices wherever the batch stands. The context is not told about the draw: it finds the
    // appended indices when a state change or GetBatch() closes the run.
    u32 const base = u32(batch.m_vertices.Size());
    for (Float2 const p : {a, b, c})
        batch.m_vertices.PushBack({context.TransformPoint(p), {0.5f, 0.5f}, context.ApplyOpacity(Color::Red), 1, {}});
    for (u32 i = 0; i < 3; ++i)
        batch.m_indices.PushBack(base + i);
}

// Takes the square as two triangles along the diagonal from Min to Max. They share no vertices, so
// one square adds six vertices and six indices. The corners go through the context's transform one
// by one, and a turned square is drawn turned.
void DrawSquare(VGContext& context, VGBatch& batch, Rectangle r)
{
    DrawTriangle(context, batch, r.Min(), {r.x + r.width, r.y}, r.Max());
    DrawTriangle(context, batch, r.Min(), r.Max(), {r.x, r.y + r.height});
}

// Passing a command count noted earlier as first leaves out what was recorded before it, so a test
// can check the phases that one later step added.
std::vector<VGFillPhase> PhasesOf(VGBatch const& batch, u64 first = 0)
{
    std::vector<VGFillPhase> phases;
    for (u64 i = first; i < batch.CommandCount(); ++i)
        phases.push_back(batch.GetCommand(i).fillPhase);
    return phases;
}

Path Circle(Float2 centre, float radius)
{
    PathBuilder builder;
    ShapeBuilder::BuildCircle(centre, radius, builder);
    return builder.ToPath();
}

void ExpectRectNear(Rectangle actual, Rectangle expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

TEST(VGContext, StartsWithWhiteInSlotZeroAndItsSwitchesOff)
{
    VGContext context;
    VGBatch& batch = context.GetBatch();
    ASSERT_EQ(batch.m_textures.Size(), 1u);
    image::ImageData const* white = batch.m_textures[0];
    EXPECT_EQ(white->Width(), 1u);
    EXPECT_EQ(white->Height(), 1u);
    EXPECT_EQ(white->Format(), image::PixelFormat::RGBA8);
    ASSERT_EQ(white->PixelData().Size(), 4u);
    for (u8 const byte : white->PixelData())
        EXPECT_EQ(byte, 0xFF);
    // The batch counts as empty although the white texture is already in it, so emptiness is about
    // what was drawn and not about the texture table.
    EXPECT_TRUE(batch.IsEmpty());
    EXPECT_EQ(context.Tolerance(), 0.05f);
    EXPECT_TRUE(context.PixelSnapEnabled());
    EXPECT_FALSE(context.PerPixelGradients() || context.AnalyticBoxes() || context.Layers() || context.StencilFills() ||
                 context.TextEffectsOnly());
    EXPECT_EQ(context.FontService(), nullptr);
    EXPECT_EQ(context.Opacity(), 1.0f);

    context.Clear();
    EXPECT_EQ(context.GetBatch().m_textures.Size(), 1u) << "white is back in slot 0 after a clear";
    // Compares pointers, not pixels: a clear has to put back the same image object, not an equal
    // one.
    EXPECT_EQ(context.GetBatch().m_textures[0], white);
}

TEST(VGContext, EqualDrawsShareACommandAndStateChangesSplitIt)
{
    VGContext context;
    // This reference stays on the live batch for the whole test. The later bare GetBatch() calls
    // are made for their effect: they close the pending run, and until then the triangles are in
    // the vertex and index arrays with no command covering them.
    VGBatch& batch = context.GetBatch();
    DrawTriangle(context, batch, {0, 0}, {1, 0}, {0, 1});
    DrawTriangle(context, batch, {5, 0}, {6, 0}, {5, 1});
    context.SetBlendMode(VGBlendMode::Normal); // no change, no split
    context.GetBatch();
    ASSERT_EQ(batch.CommandCount(), 1u);
    // Two triangles of three indices in one run. Setting the blend mode to the value it already
    // has must not end the run, or there would be two commands of three.
    EXPECT_EQ(batch.GetCommand(0).count, 6u);

    DrawTriangle(context, batch, {0, 0}, {1, 0}, {0, 1});
    context.SetBlendMode(VGBlendMode::Multiply);
    DrawTriangle(context, batch, {0, 0}, {1, 0}, {0, 1});
    // Two state changes follow each other with nothing drawn between them. The run between them is
    // empty and adds no command, which is why the count below is 4 and not 5.
    context.SetDrawMode(VGDrawMode::RadialGradient);
    context.SetGradientSpread(VGGradientSpread::Reflect);
    DrawTriangle(context, batch, {0, 0}, {1, 0}, {0, 1});
    context.GetBatch();
    ASSERT_EQ(batch.CommandCount(), 4u);
    EXPECT_EQ(batch.GetCommand(1).blendMode, VGBlendMode::Normal);
    EXPECT_EQ(batch.GetCommand(2).blendMode, VGBlendMode::Multiply);
    VGCommand const last = batch.GetCommand(3);
    // The commands before it cover 6, 3 and 3 indices, so the last one starts at 12. The ranges
    // follow one another without gaps.
    EXPECT_EQ(last.first, 12u);
    EXPECT_EQ(last.count, 3u);
    EXPECT_EQ(last.drawMode, VGDrawMode::RadialGradient);
    EXPECT_EQ(last.spread, VGGradientSpread::Reflect);
    EXPECT_EQ(last.fillRule, FillRule::NonZero);
    EXPECT_EQ(last.layer, -1);
    EXPECT_EQ(last.compositeLayer, -1);
    context.GetBatch();
    EXPECT_EQ(batch.CommandCount(), 4u) << "an empty run records nothing";
}

TEST(VGContext, TransformsApplyInLocalSpaceFirst)
{
    VGContext context;
    EXPECT_EQ(context.TransformPoint({3, 4}), (Float2{3, 4}));
    context.Translate(10, 0);
    context.Scale(2, 2);
    // The scale, set last, applies first: (1, 1) becomes (2, 2), and the move by 10 makes it (12,
    // 2). In the other order the point would land at (22, 2).
    ExpectNear(context.TransformPoint({1, 1}), {12, 2});
    context.Rotate(core::kHalfPi);
    // +x turns towards +y, then is scaled and moved.
    ExpectNear(context.TransformPoint({1, 0}), {10, 2}, 1e-5f);
    // With the turn, a point (x, y) goes to (-y, x), then is doubled and moved by 10. The corner
    // (2, 1) becomes (-1, 2), (-2, 4) and (8, 4); the origin lands at (10, 0). The bounds are
    // therefore 8 to 10 by 0 to 4, with width and height changed over.
    ExpectRectNear(context.TransformRect({0, 0, 2, 1}), {8, 0, 2, 4}, 1e-5f);
    // Tolerance and fringe are device lengths expressed in local units, so both are divided by the
    // scale of 2: 0.05 becomes 0.025 and 0.75 becomes 0.375. The quarter turn does not affect
    // them.
    EXPECT_FLOAT_EQ(context.GetScaledTolerance(), 0.025f);
    EXPECT_FLOAT_EQ(context.GetScaledFringe(), 0.375f);

    context.ResetTransform();
    context.Scale(4, 0.5f);
    // With unequal axes the larger scale decides, here 4 and not 0.5, so that flattening is fine
    // enough along the axis that is magnified most.
    EXPECT_FLOAT_EQ(context.GetScaledTolerance(), 0.05f / 4);
    context.Scale(0, 0);
    EXPECT_FLOAT_EQ(context.GetScaledTolerance(), 0.05f) << "a zero scale keeps the device tolerance";
    EXPECT_FLOAT_EQ(context.GetScaledFringe(), 0.75f);

    context.SetTransform(Float4x4::Identity());
    // The clip is pushed after the state and not popped by hand. PopState has to bring back the
    // transform and also drop that clip, and the second PopState below then finds an empty stack.
    context.PushState();
    context.Translate(5, 5);
    context.PushClipRect({0, 0, 10, 10});
    context.PopState();
    EXPECT_EQ(context.GetTransform(), Float4x4::Identity());
    Rectangle clip;
    EXPECT_FALSE(context.GetLocalClipBounds(clip)) << "the state put back the clip it held";
    context.PopState();
    EXPECT_EQ(context.GetTransform(), Float4x4::Identity()) << "popping an empty stack does nothing";
}

// Whatever way the transform got where it is, a rectangle maps as that
// transform maps it; back at the identity, even one with an infinite side or a
// negative zero comes back bit for bit.
TEST(VGContext, RectanglesMapByTheTransformHoweverItWasReached)
{
    // Written out with exact zeros and ones rather than made with Rotate(), whose sine and cosine
    // carry rounding, because the results below are compared with plain equality. It sends (x, y)
    // to (-y, x): {1, 2, 3, 4} spans 1 to 4 by 2 to 6 and maps to -6 to -2 by 1 to 4, which is
    // {-6, 1, 4, 3}.
    Float4x4 quarterTurn = Float4x4::Identity();
    quarterTurn.m[0] = 0.0f;
    quarterTurn.m[1] = 1.0f;
    quarterTurn.m[4] = -1.0f;
    quarterTurn.m[5] = 0.0f;
    Float4x4 moved = Float4x4::Identity();
    moved.m[12] = 5.0f;
    moved.m[13] = 7.0f;
    Path const square = testing::Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    // One way of reaching a transform and what it must do to the rectangle {1, 2, 3, 4}. reach is
    // a plain function pointer, so the lambdas cannot capture anything; the matrices and the path
    // they use are handed in as arguments.
    struct Case
    {
        char const* name;
        void (*reach)(VGContext& context, Float4x4 const& quarterTurn, Float4x4 const& moved, Path const& square);
        // True where the route ends at the identity again, which adds the bit-for-bit checks at
        // the end of the loop.
        bool identity;
        Rectangle mapped; // of {1, 2, 3, 4}
    };
    Rectangle const unit{1, 2, 3, 4};
    Rectangle const shifted{6, 9, 3, 4};
    Case const cases[] = {
        {"a translation", [](VGContext& c, Float4x4 const&, Float4x4 const&, Path const&) { c.Translate(5, 7); }, false,
         shifted},
        {"a translation and back",
         [](VGContext& c, Float4x4 const&, Float4x4 const&, Path const&)
         {
             c.Translate(5, 7);
             c.Translate(-5, -7);
         },
         true, unit},
        {"a scale, then no translation",
         [](VGContext& c, Float4x4 const&, Float4x4 const&, Path const&)
         {
             // A translation by nothing follows the scale. Translate() must not leave the context
             // treating the whole transform as a mere translation, or the sizes would stay 3 by 4
             // instead of becoming 6 by 12.
             c.Scale(2, 3);
             c.Translate(0, 0);
         },
         false,
         {2, 6, 6, 12}},
        {"a scale and back",
         [](VGContext& c, Float4x4 const&, Float4x4 const&, Path const&)
         {
             c.Scale(2, 2);
             c.Scale(0.5f, 0.5f);
         },
         true, unit},
        {"a quarter turn set",
         [](VGContext& c, Float4x4 const& q, Float4x4 const&, Path const&) { c.SetTransform(q); },
         false,
         {-6, 1, 4, 3}},
        {"a quarter turn set, then a translation",
         [](VGContext& c, Float4x4 const& q, Float4x4 const&, Path const&)
         {
             c.SetTransform(q);
             c.Translate(0, 0);
         },
         false,
         {-6, 1, 4, 3}},
        {"a quarter turn set, then reset",
         [](VGContext& c, Float4x4 const& q, Float4x4 const&, Path const&)
         {
             c.SetTransform(q);
             c.ResetTransform();
         },
         true, unit},
        {"a translation set and translated back",
         [](VGContext& c, Float4x4 const&, Float4x4 const& m, Path const&)
         {
             c.SetTransform(m);
             c.Translate(-5, -7);
         },
         true, unit},
        {"a translation pushed and popped",
         [](VGContext& c, Float4x4 const&, Float4x4 const&, Path const&)
         {
             c.PushState();
             c.Translate(5, 7);
             c.PopState();
         },
         true, unit},
        {"popped back into a translation",
         [](VGContext& c, Float4x4 const&, Float4x4 const&, Path const&)
         {
             // The reverse of the case before: here the saved state is the translated one, and
             // what is current when it is popped is the identity. The pop must bring back the way
             // rectangles map along with the matrix.
             c.Translate(5, 7);
             c.PushState();
             c.ResetTransform();
             c.PopState();
         },
         false, shifted},
        {"a stencil clip path pushed under a translation",
         [](VGContext& c, Float4x4 const&, Float4x4 const&, Path const& square)
         {
             c.SetStencilFills(true);
             c.Translate(5, 7);
             c.PushClipPath(square);
         },
         false, shifted},
        {"a stencil clip path popped back under a quarter turn",
         [](VGContext& c, Float4x4 const& q, Float4x4 const&, Path const& square)
         {
             // The outer path is pushed under the identity and the inner one under the quarter
             // turn. Popping the inner level emits the outer level again with the transform it was
             // pushed with, so the context has to return to the quarter turn afterwards.
             c.SetStencilFills(true);
             c.PushClipPath(square);
             c.SetTransform(q);
             c.PushClipPath(square);
             c.PopClipPath();
         },
         false,
         {-6, 1, 4, 3}},
        {"a stencil clip path popped back under the identity",
         [](VGContext& c, Float4x4 const& q, Float4x4 const&, Path const& square)
         {
             // The same switch the other way round: the outer level is rebuilt under its quarter
             // turn while the current transform is the identity, and the identity must be in force
             // again after the pop.
             c.SetStencilFills(true);
             c.SetTransform(q);
             c.PushClipPath(square);
             c.PushClipPath(square);
             c.ResetTransform();
             c.PopClipPath();
         },
         true, unit},
        {"a layer closed over a translation",
         [](VGContext& c, Float4x4 const&, Float4x4 const&, Path const&)
         {
             c.SetLayers(true);
             c.Translate(5, 7);
             c.PushLayer(0.5f, VGBlendMode::Normal, 0, 1, 1);
             // The transform is reset inside the layer, yet the rectangle maps by (5, 7) once the
             // layer is closed, so PopLayer puts back the transform the layer was opened under.
             c.ResetTransform();
             c.PopLayer();
         },
         false, shifted},
    };
    for (Case const& row : cases)
    {
        SCOPED_TRACE(row.name);
        VGContext context;
        row.reach(context, quarterTurn, moved, square);
        EXPECT_EQ(context.TransformRect(unit), row.mapped);
        if (!row.identity)
            continue;
        // Mapping corners through an identity matrix would lose both odd values: infinity times
        // one of its zeros is NaN, and negative zero plus zero is positive zero. The rectangle has
        // to come back as it went in.
        Rectangle const odd{-0.0f, 2, std::numeric_limits<float>::infinity(), 4};
        Rectangle const got = context.TransformRect(odd);
        // Negative and positive zero compare equal, so the sign bit has to be asked for directly.
        EXPECT_TRUE(std::signbit(got.x));
        EXPECT_EQ(got.width, odd.width);
        EXPECT_EQ(got.y, odd.y);
        EXPECT_EQ(got.height, odd.height);
    }
}

TEST(VGContext, ClipRectanglesIntersectAndPopBackExactly)
{
    VGContext context;
    context.PushClipRect({0, 0, 100, 100});
    context.Translate(50, 50);
    // Under the translation this covers 50 to 150 on the device. Cut by the first clip's 0 to 100
    // that leaves 50 to 100, which reads as 0 to 50 in local units and is recorded on commands as
    // {50, 50, 50, 50}.
    context.PushClipRect({0, 0, 100, 100});
    Rectangle clip;
    ASSERT_TRUE(context.GetLocalClipBounds(clip));
    EXPECT_EQ(clip, (Rectangle{0, 0, 50, 50})) << "in local units";

    VGBatch& batch = context.GetBatch();
    DrawTriangle(context, batch, {0, 0}, {1, 0}, {0, 1});
    context.GetBatch();
    EXPECT_EQ(batch.GetCommand(0).clipMode, 1u);
    EXPECT_EQ(batch.GetCommand(0).clipRect, (Rectangle{50, 50, 50, 50}));

    struct Row
    {
        Rectangle local;
        bool visible;
    };
    // The visible local range is 0 to 50. A rectangle starting exactly at 50 touches the edge and
    // counts as visible, while one starting at 51 does not. The test may let through something
    // that merely touches, but must not drop what touches.
    Row const rows[] = {
        {{0, 0, 10, 10}, true}, {{-60, -60, 5, 5}, false}, {{50, 50, 5, 5}, true}, {{51, 0, 5, 5}, false}};
    for (Row const& row : rows)
        EXPECT_EQ(context.IsRectVisible(row.local), row.visible) << row.local.x;

    context.PopClip();
    // Clips are held in device units and popping one leaves the transform alone, so the
    // translation is taken off by hand before the outer clip is read back as it was pushed.
    context.ResetTransform();
    ASSERT_TRUE(context.GetLocalClipBounds(clip));
    EXPECT_EQ(clip, (Rectangle{0, 0, 100, 100}));
    context.PopClip();
    EXPECT_FALSE(context.GetLocalClipBounds(clip));
    EXPECT_TRUE(context.IsRectVisible({-1000, -1000, 1, 1}));
    context.PopClip();
    EXPECT_FALSE(context.GetLocalClipBounds(clip)) << "a pop without a push leaves no clip";

    context.PushClipRect({200, 200, 10, 10});
    context.PushClipRect({0, 0, 10, 10});
    // The rectangle contains the point (0, 0), where the empty clip is reported, so a test that
    // counts touching edges would call it visible. An empty intersection has to hide it all the
    // same.
    EXPECT_FALSE(context.IsRectVisible({0, 0, 10, 10})) << "disjoint clips leave nothing visible";
    ASSERT_TRUE(context.GetLocalClipBounds(clip));
    EXPECT_EQ(clip, (Rectangle{0, 0, 0, 0}));
}

// Drawing in units a thousand times the device's (an SVG whose view box is
// 100,000 wide shown at 100 pixels) is far from singular: the clip in local
// units is the device clip scaled up, not the device clip itself.
TEST(VGContext, LocalClipBoundsUnderAStrongZoomOutAreInLocalUnits)
{
    // The determinant of such a scale goes with the square of s, about 1e-8 for the smallest, so a
    // coarse threshold for singular matrices would take this for one without an inverse.
    for (float const s : {0.5f, 0.001f, 1e-4f})
    {
        VGContext context;
        context.PushClipRect({0, 0, 100, 100});
        context.Translate(10, 20);
        context.Scale(s, s);
        Rectangle clip;
        ASSERT_TRUE(context.GetLocalClipBounds(clip)) << s;
        // The allowed error grows with the values. At a scale of 1e-4 the clip is 1,000,000 units
        // wide, where neighbouring floats are 0.0625 apart, so a fixed 1e-4 could not be met; this
        // gives 1.
        float const tolerance = 1e-4f / s;
        EXPECT_NEAR(clip.x, -10.0f / s, tolerance) << s;
        EXPECT_NEAR(clip.y, -20.0f / s, tolerance) << s;
        EXPECT_NEAR(clip.width, 100.0f / s, tolerance) << s;
        EXPECT_NEAR(clip.height, 100.0f / s, tolerance) << s;
    }
}

// Under a translation the test adds the offset to the sides instead of
// mapping four corners; over many offsets and rectangles it must agree with
// the mapped bounds, and on whole numbers (exact in float) with the plain
// closed-interval overlap of the moved rectangle and the clip.
TEST(VGContext, VisibilityUnderATranslationMatchesTheMappedBounds)
{
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Rectangle const clip{10, 20, 100, 50};
    float const offsets[] = {0.0f, -0.0f, 1.0f, -7.0f, 0.1f, -33.3f, 98.5f, 1e7f, -1e7f, 3.0e38f, nan};
    // The clip ends at (110, 70), so with no offset {110, 70, 1, 1} touches its corner and {111,
    // 71, 1, 1} misses by one. The others bring in negative sizes, fractions, infinite and NaN
    // sides, and sizes that overflow when a large offset is added.
    Rectangle const rects[] = {{0, 0, 10, 10},      {-0.0f, -0.0f, 0, 0}, {95, 60, 20, 20},  {-200, -200, 5, 5},
                               {110, 70, 1, 1},     {111, 71, 1, 1},      {0.3f, 0.7f, 9.7f, 19.3f},
                               {50, 30, -20, -10},  {1e-30f, -1e-30f, 1e-30f, 1e-30f},   {0, 0, inf, 10},
                               {nan, 0, 10, 10},    {-inf, 0, inf, 10},   {0, 0, 3.4e38f, 3.4e38f}};
    int exact = 0;
    for (bool turned : {false, true})
    {
        for (float tx : offsets)
        {
            for (float ty : offsets)
            {
                VGContext context;
                context.PushClipRect(clip);
                // A turn by zero leaves a -0 in the linear part: still a translation.
                if (turned)
                    context.Rotate(0.0f);
                context.Translate(tx, ty);
                for (Rectangle const& r : rects)
                {
                    // The slower way, mapping the rectangle and intersecting the result, is the
                    // reference. The shortcut must give the same answer for NaN, infinity and
                    // overflow too, not just for ordinary numbers.
                    bool const mapped = context.TransformRect(r).Intersects(clip);
                    EXPECT_EQ(context.IsRectVisible(r), mapped)
                        << r.x << "," << r.y << " " << r.width << "x" << r.height << " by " << tx << "," << ty;
                    bool const finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
                                        std::isfinite(r.height) && std::fabs(r.width) < 1e6f;
                    // Whole numbers below a million add up exactly in float, so the shortcut and
                    // the plain arithmetic below cannot differ by rounding. A NaN offset fails the
                    // floor comparison and is left out here.
                    bool const whole = finite && std::floor(tx) == tx && std::floor(ty) == ty && std::fabs(tx) < 1e6f &&
                                       std::fabs(ty) < 1e6f && std::floor(r.x) == r.x && std::floor(r.y) == r.y &&
                                       std::floor(r.width) == r.width && std::floor(r.height) == r.height;
                    if (!whole)
                        continue;
                    double const x0 = double(r.x) + tx;
                    double const x1 = double(r.x) + r.width + tx;
                    double const y0 = double(r.y) + ty;
                    double const y1 = double(r.y) + r.height + ty;
                    // A negative width or height puts the second side before the first, so the
                    // larger and the smaller of the two are picked before comparing. The
                    // comparisons include equality: touching the clip is overlapping it.
                    bool const overlap = std::fmax(x0, x1) >= clip.x && std::fmin(x0, x1) <= clip.x + clip.width &&
                                         std::fmax(y0, y1) >= clip.y && std::fmin(y0, y1) <= clip.y + clip.height;
                    EXPECT_EQ(context.IsRectVisible(r), overlap) << r.x << "," << r.y << " by " << tx << "," << ty;
                    ++exact;
                }
            }
        }
    }
    // Guards against the filters above leaving nothing to check. The offsets 0, -0, 1 and -7 pass
    // on both axes and seven rectangles pass, in two rounds: 2 * 4 * 4 * 7 = 224 cases.
    EXPECT_GT(exact, 100) << "the whole-number cases ran";

    // A scale takes the mapped corners.
    VGContext scaled;
    scaled.PushClipRect(clip);
    scaled.Scale(2.0f, 0.5f);
    // {5, 40, 1, 1} maps to {10, 20, 2, 0.5}, right on the clip's first corner. With y at 20 it
    // maps to 10 to 10.5, above the clip's start at 20. Adding an offset to unscaled sides would
    // get both answers wrong.
    EXPECT_TRUE(scaled.IsRectVisible({5, 40, 1, 1}));
    EXPECT_FALSE(scaled.IsRectVisible({5, 20, 1, 1}));
}

TEST(VGContext, LocalClipBoundsUnderAZeroScaleAreTheDeviceClip)
{
    VGContext context;
    context.PushClipRect({10, 20, 30, 40});
    // The clip was pushed before the scale and is already held in device units, so the zero scale
    // cannot collapse it; what it takes away is the way back to local units.
    context.Scale(0, 0);
    Rectangle clip;
    ASSERT_TRUE(context.GetLocalClipBounds(clip));
    EXPECT_EQ(clip, (Rectangle{10, 20, 30, 40})) << "a singular transform inverts to the identity";
}

TEST(VGContext, StencilClipPathsEmitFansAndResolveQuads)
{
    VGContext context;
    context.SetStencilFills(true);
    VGBatch& batch = context.GetBatch();
    context.PushClipPath(testing::Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
    context.GetBatch();
    ASSERT_EQ(PhasesOf(batch), (std::vector<VGFillPhase>{VGFillPhase::StencilWrite, VGFillPhase::ClipResolve}));
    // The first level has no clip around it, so both its steps run unclipped. The mask they build
    // takes effect for what is recorded afterwards.
    EXPECT_EQ(batch.GetCommand(0).clipMode, 0u);
    EXPECT_EQ(batch.GetCommand(0).fillRule, FillRule::NonZero);
    EXPECT_EQ(batch.GetCommand(1).clipMode, 0u);

    context.Translate(50, 50);
    context.PushClipPath(testing::Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
    context.GetBatch();
    ASSERT_EQ(batch.CommandCount(), 4u);
    EXPECT_EQ(batch.GetCommand(2).fillPhase, VGFillPhase::StencilWrite);
    EXPECT_EQ(batch.GetCommand(2).clipMode, 2u) << "nested fans count inside the enclosing clip only";
    // The resolve covers the enclosing level's bounds.
    VGCommand const resolve = batch.GetCommand(3);
    EXPECT_EQ(resolve.fillPhase, VGFillPhase::ClipResolve);
    // Indices 0 and 2 of a quad are opposite corners. The inner polygon lies at 50 to 150 on the
    // device, so (0, 0) and (100, 100) show that the quad was sized by the outer level and not by
    // the new path.
    EXPECT_EQ(batch.m_vertices[batch.m_indices[resolve.first]].position, (Float2{0, 0}));
    EXPECT_EQ(batch.m_vertices[batch.m_indices[resolve.first + 2]].position, (Float2{100, 100}));

    context.PushClipRect({0, 0, 1000, 1000});
    DrawTriangle(context, batch, {0, 0}, {1, 0}, {0, 1});
    context.GetBatch();
    VGCommand const drawn = batch.GetCommand(4);
    // A rectangle pushed inside a path clip does not replace it: the mode stays that of the
    // stencil, and the separate flag says that the scissor rectangle applies as well.
    EXPECT_EQ(drawn.clipMode, 2u);
    EXPECT_TRUE(drawn.scissorWithStencil);
    context.PopClip();

    // Popping the inner level clears the outer bounds and rebuilds the outer level.
    u64 const before = batch.CommandCount();
    context.PopClipPath();
    context.GetBatch();
    EXPECT_EQ(PhasesOf(batch, before),
              (std::vector<VGFillPhase>{VGFillPhase::ClipClear, VGFillPhase::StencilWrite, VGFillPhase::ClipResolve}));
    VGCommand const clear = batch.GetCommand(before);
    EXPECT_EQ(clear.clipMode, 0u);
    EXPECT_EQ(batch.m_vertices[batch.m_indices[clear.first + 2]].position, (Float2{100, 100}));
    // The third index of a fan's first triangle is the path's third point, (100, 100). The
    // translation by 50 is still current here, and rebuilding with it would put the point at (150,
    // 150).
    EXPECT_EQ(batch.m_vertices[batch.m_indices[batch.GetCommand(before + 1).first + 2]].position, (Float2{100, 100}))
        << "the outer level keeps the transform it was pushed with";

    DrawTriangle(context, batch, {0, 0}, {1, 0}, {0, 1});
    context.GetBatch();
    EXPECT_EQ(batch.GetCommand(batch.CommandCount() - 1).clipMode, 2u);
    u64 const last = batch.CommandCount();
    context.PopClipPath();
    context.GetBatch();
    // With no level left there is nothing to rebuild, so the pop records the clear alone, and the
    // next draw is unclipped.
    EXPECT_EQ(PhasesOf(batch, last), (std::vector<VGFillPhase>{VGFillPhase::ClipClear}));
    DrawTriangle(context, batch, {0, 0}, {1, 0}, {0, 1});
    context.GetBatch();
    EXPECT_EQ(batch.GetCommand(batch.CommandCount() - 1).clipMode, 0u);
    context.PopClipPath();
    context.GetBatch();
    EXPECT_EQ(batch.GetCommand(batch.CommandCount() - 1).fillPhase, VGFillPhase::Normal)
        << "a pop with nothing pushed records nothing";

    context.ClearClipMask({0, 0, 0, 10});
    // Works with no clip path pushed: the clear is recorded from the rectangle it is given.
    context.ClearClipMask({0, 0, 10, 10});
    context.GetBatch();
    EXPECT_EQ(batch.GetCommand(batch.CommandCount() - 1).fillPhase, VGFillPhase::ClipClear);
}

TEST(VGContext, WindingFansSkipShortSubPathsAndReportDeviceBounds)
{
    VGContext context;
    context.Scale(2, 2);
    Array<FlattenedSubPath> subPaths;
    FlattenedSubPath& line = subPaths.EmplaceBack(false);
    line.m_points = testing::Points({{0, 0}, {50, 50}});
    FlattenedSubPath& pentagon = subPaths.EmplaceBack(true);
    pentagon.m_points = testing::Points({{0, 0}, {10, 0}, {12, 5}, {5, 10}, {-2, 5}});
    Rectangle const bounds = context.EmitWindingFans(subPaths, FillRule::EvenOdd);
    // The pentagon spans -2 to 12 by 0 to 10, doubled by the scale. The two-point line has no area
    // and is left out of the bounds as well, or its end at (50, 50) would stretch them to 100.
    EXPECT_EQ(bounds, (Rectangle{-4, 0, 28, 20}));
    VGBatch& batch = context.GetBatch();
    ASSERT_EQ(batch.CommandCount(), 1u);
    EXPECT_EQ(batch.GetCommand(0).fillRule, FillRule::EvenOdd);
    EXPECT_EQ(batch.GetCommand(0).count, 9u);
    std::vector<u32> const fan(batch.m_indices.begin(), batch.m_indices.end());
    // Five points give three triangles, all from the first point, hence nine indices. They start
    // at 0 because the skipped line added no vertices either.
    EXPECT_EQ(fan, (std::vector<u32>{0, 1, 2, 0, 2, 3, 0, 3, 4}));

    Array<FlattenedSubPath> nothing;
    nothing.EmplaceBack(false).m_points = testing::Points({{0, 0}, {1, 1}});
    // When no sub-path has enough points for a triangle, the bounds come back empty and no command
    // is added; the one counted below is still the pentagon's.
    EXPECT_EQ(context.EmitWindingFans(nothing, FillRule::NonZero), (Rectangle{}));
    EXPECT_EQ(context.GetBatch().CommandCount(), 1u);
}

TEST(VGContext, ClipPathsWithoutStencilFillsClipToTheirBounds)
{
    VGContext context;
    context.PushClipRect({-100, -100, 105, 200});
    context.PushClipPath(Circle({0, 0}, 10));
    Rectangle clip;
    ASSERT_TRUE(context.GetLocalClipBounds(clip));
    // The circle spans -10 to 10 and the enclosing clip ends at x = 5, so the width is cut to 15
    // while the height stays 20. The comparison allows for rounding in the circle's curves.
    ExpectRectNear(clip, {-10, -10, 15, 20});
    EXPECT_EQ(context.GetBatch().CommandCount(), 0u) << "no stencil work";
    context.PopClipPath();
    ASSERT_TRUE(context.GetLocalClipBounds(clip));
    EXPECT_EQ(clip, (Rectangle{-100, -100, 105, 200}));

    context.PushClipPath(Path());
    ASSERT_TRUE(context.GetLocalClipBounds(clip));
    EXPECT_EQ(clip, (Rectangle{0, 0, 0, 0})) << "a path without points clips everything";
}

TEST(VGContext, OpacityMultipliesAndClamps)
{
    VGContext context;
    context.PushOpacity(0.5f);
    context.PushOpacity(0.5f);
    EXPECT_FLOAT_EQ(context.Opacity(), 0.25f);
    EXPECT_FLOAT_EQ(context.ApplyOpacity(Color::Red).a, 0.25f);
    // A factor above 1 is limited before it is multiplied in, so an inner push cannot make things
    // more opaque than their surroundings. It still takes a place on the stack and needs its own
    // pop.
    context.PushOpacity(2);
    EXPECT_FLOAT_EQ(context.Opacity(), 0.25f) << "clamped to 1";
    context.PopOpacity();
    context.PopOpacity();
    EXPECT_FLOAT_EQ(context.Opacity(), 0.5f);
    context.PushOpacity(-1);
    EXPECT_EQ(context.Opacity(), 0.0f);
    // Three pops for two remaining pushes: the first drops the -1, the second the initial 0.5, and
    // the third finds the stack empty and leaves the opacity at 1.
    context.PopOpacity();
    context.PopOpacity();
    context.PopOpacity();
    EXPECT_EQ(context.Opacity(), 1.0f) << "a pop on an empty stack";
    // As CSS takes a calculation that comes out NaN: as 0.
    context.PushOpacity(std::numeric_limits<f32>::quiet_NaN());
    EXPECT_EQ(context.Opacity(), 0.0f);
    EXPECT_EQ(context.ApplyOpacity(Color::Red).a, 0.0f);
    context.PopOpacity();
    context.PushOpacity(std::numeric_limits<f32>::infinity());
    EXPECT_EQ(context.Opacity(), 1.0f);
    context.PushLayer(std::numeric_limits<f32>::quiet_NaN());
    EXPECT_EQ(context.Opacity(), 0.0f) << "a layer's opacity with layers off";
}

TEST(VGContext, LayersOffOnlyMultiplyOpacity)
{
    VGContext context;
    context.PushOpacity(0.5f);
    context.PushLayer(0.5f, VGBlendMode::Screen, 4);
    EXPECT_FLOAT_EQ(context.Opacity(), 0.25f);
    VGBatch& batch = context.GetBatch();
    DrawTriangle(context, batch, {0, 0}, {1, 0}, {0, 1});
    context.PopLayer();
    EXPECT_FLOAT_EQ(context.Opacity(), 0.5f);
    EXPECT_TRUE(batch.m_layers.IsEmpty());
    // The triangle is still in the pending run. With layers off, neither PushLayer nor PopLayer
    // closes it, so turning a group into plain opacity does not split commands.
    ASSERT_EQ(batch.CommandCount(), 0u) << "nothing was flushed";
    context.GetBatch();
    EXPECT_EQ(batch.GetCommand(0).layer, -1);
    // The opacity pushed by PushOpacity is still on the stack, and a PopLayer without its
    // PushLayer must not take it off.
    context.PopLayer();
    EXPECT_FLOAT_EQ(context.Opacity(), 0.5f) << "a pop with no layer does nothing";
}

TEST(VGContext, LayersCompositeTheirContentBounds)
{
    struct Row
    {
        float blur;
        float margin;
    };
    // The margin is three times the blur, rounded up to whole pixels: 2 gives 6, and 0.1 gives 0.3
    // and so 1. The blur is limited to 32 first, so 100 gives 96 and not 300.
    Row const rows[] = {{0, 0}, {2, 6}, {0.1f, 1}, {100, 96}};
    for (Row const& row : rows)
    {
        VGContext context;
        context.SetLayers(true);
        context.PushClipRect({0, 0, 500, 500});
        context.PushOpacity(0.5f);
        VGBatch& batch = context.GetBatch();
        context.PushLayer(0.8f, VGBlendMode::Multiply, row.blur, 3, 0.5f);
        EXPECT_EQ(context.Opacity(), 1.0f) << "inside a layer the opacity starts over";
        Rectangle clip;
        EXPECT_FALSE(context.GetLocalClipBounds(clip)) << "and nothing is clipped";
        EXPECT_TRUE(context.IsOpenLayer(0));
        DrawSquare(context, batch, {10.5f, 20.25f, 30, 40});
        context.PopLayer();
        EXPECT_FALSE(context.IsOpenLayer(0));
        EXPECT_FLOAT_EQ(context.Opacity(), 0.5f);
        context.GetBatch();

        ASSERT_EQ(batch.m_layers.Size(), 1u);
        VGLayer const& layer = batch.m_layers[0];
        EXPECT_EQ(layer.parent, -1);
        EXPECT_FLOAT_EQ(layer.opacity, 0.8f);
        EXPECT_EQ(layer.blur, core::Min(row.blur, 32.0f));
        // Content 10.5..40.5 x 20.25..60.25, out to whole pixels and one more.
        float const m = row.margin;
        // Without blur, 10.5 goes down to 10 and then 9, and 40.5 up to 41 and then 42, which
        // makes the width 33. Likewise 20.25 to 60.25 becomes 19 to 62, a height of 43. The margin
        // is then added on both sides.
        EXPECT_EQ(layer.bounds, (Rectangle{9 - m, 19 - m, 33 + 2 * m, 43 + 2 * m}));

        ASSERT_EQ(batch.CommandCount(), 2u);
        EXPECT_EQ(batch.GetCommand(0).layer, 0);
        VGCommand const composite = batch.GetCommand(1);
        EXPECT_EQ(composite.drawMode, VGDrawMode::Composite);
        EXPECT_EQ(composite.compositeLayer, 0);
        EXPECT_EQ(composite.layer, -1);
        EXPECT_EQ(composite.blendMode, VGBlendMode::Multiply);
        EXPECT_EQ(composite.clipMode, 1u) << "clipped by the surroundings";
        EXPECT_EQ(composite.count, 6u);
        VGVertex const corner = batch.m_vertices[batch.m_indices[composite.first]];
        EXPECT_EQ(corner.position, layer.bounds.Min());
        EXPECT_EQ(corner.uv, (Float2{0, 0}));
        // The layer's 0.8 times the surrounding 0.5. The outer opacity comes in here, on the
        // composite's vertices, while the layer record keeps 0.8 by itself and the content was
        // drawn at full opacity.
        EXPECT_FLOAT_EQ(corner.color.a, 0.4f);
        EXPECT_EQ(corner.params, (Float2{-2, -0.5f}));
        EXPECT_EQ(batch.m_vertices[batch.m_indices[composite.first + 2]].uv, (Float2{1, 1}));
    }
}

TEST(VGContext, NestedAndEmptyLayers)
{
    VGContext context;
    context.SetLayers(true);
    VGBatch& batch = context.GetBatch();
    context.PushLayer(1);
    context.PushLayer(0.5f);
    DrawSquare(context, batch, {0, 0, 10, 10});
    context.PopLayer();
    context.PushLayer(1); // empty: composites nothing
    context.PopLayer();
    context.PopLayer();
    context.GetBatch();
    // Numbers are given out as layers are pushed, so the outer one is 0 and the inner one 1
    // although the inner one composites first. The empty layer keeps its entry in the table but
    // gets no command.
    ASSERT_EQ(batch.m_layers.Size(), 3u);
    EXPECT_EQ(batch.m_layers[1].parent, 0);
    EXPECT_EQ(batch.m_layers[2].bounds, (Rectangle{}));
    // Content of layer 1, its composite in layer 0, layer 0's composite on the main target.
    ASSERT_EQ(batch.CommandCount(), 3u);
    EXPECT_EQ(batch.GetCommand(0).layer, 1);
    EXPECT_EQ(batch.GetCommand(1).layer, 0);
    EXPECT_EQ(batch.GetCommand(1).compositeLayer, 1);
    EXPECT_EQ(batch.GetCommand(2).layer, -1);
    EXPECT_EQ(batch.GetCommand(2).compositeLayer, 0);
    // Layer 0 holds layer 1's composite over (-1, -1, 12, 12), and grows it by one pixel more.
    EXPECT_EQ(batch.m_layers[1].bounds, (Rectangle{-1, -1, 12, 12}));
    EXPECT_EQ(batch.m_layers[0].bounds, (Rectangle{-2, -2, 14, 14}));
}

TEST(VGContext, FullLayerTableDegradesToOpacityAndWarnsOncePerContext)
{
    foundation::testing::LogCapture log;
    VGContext context;
    context.SetLayers(true);
    for (int frame = 0; frame < 2; ++frame)
    {
        // The second round starts with the 128 layers of the first still open. Clearing empties
        // the table, so the round can fill it again, but it does not bring the warning back.
        context.Clear();
        for (int i = 0; i < VGContext::MaxLayers; ++i)
            context.PushLayer(1);
        EXPECT_TRUE(context.IsOpenLayer(127));
        context.PushLayer(0.5f);
        EXPECT_FLOAT_EQ(context.Opacity(), 0.5f);
        EXPECT_FALSE(context.HasLayerRoom());
        EXPECT_EQ(context.GetBatch().m_layers.Size(), 128u);
        // This pop belongs to the push that found the table full. It takes back that push's
        // opacity of 0.5, so pushes and pops stay paired even past the limit.
        context.PopLayer();
        EXPECT_EQ(context.Opacity(), 1.0f);
    }
    std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "VG");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "layers full (128 per batch), drawing past them without their effects");
}

TEST(VGContext, LayerSavesTheClipsAndOpacityOfItsSurroundings)
{
    VGContext context;
    context.SetLayers(true);
    context.SetStencilFills(true);
    context.PushClipPath(Circle({50, 50}, 40));
    context.PushClipRect({0, 0, 60, 60});
    context.PushLayer(1);
    context.PopClip(); // the layer's own, empty stack
    context.PushOpacity(0.5f);
    VGBatch& batch = context.GetBatch();
    DrawSquare(context, batch, {0, 0, 10, 10});
    // The 0.5 pushed inside the layer was not popped. Closing the layer discards its own stacks
    // and puts back the saved ones, so the opacity is 1 again and the rectangle clip is still
    // there despite the PopClip inside.
    context.PopLayer();
    Rectangle clip;
    ASSERT_TRUE(context.GetLocalClipBounds(clip));
    EXPECT_EQ(clip, (Rectangle{0, 0, 60, 60}));
    EXPECT_EQ(context.Opacity(), 1.0f);
    context.GetBatch();
    VGCommand const composite = batch.GetCommand(batch.CommandCount() - 1);
    // The composite is drawn among the surroundings, so it is cut by both the circle in the
    // stencil and the rectangle, neither of which applied to the content inside the layer.
    EXPECT_EQ(composite.clipMode, 2u);
    EXPECT_TRUE(composite.scissorWithStencil);
    context.PopClip();
    context.PopClipPath();
    EXPECT_FALSE(context.GetLocalClipBounds(clip));
}

TEST(VGContext, ClearStartsFromTheDefaultState)
{
    VGContext context;
    context.SetLayers(true);
    context.SetStencilFills(true);
    context.SetTolerance(0.2f);
    context.Translate(5, 5);
    context.PushState();
    context.PushClipRect({0, 0, 10, 10});
    context.PushClipPath(Circle({0, 0}, 5));
    context.PushOpacity(0.3f);
    context.PushLayer(0.5f);
    context.SetBlendMode(VGBlendMode::Screen);
    TextEffects effects;
    effects.outlineWidth = 2;
    context.SetTextEffects(effects);
    context.SetTextEffectsOnly(true);

    // Called with a state, two clips, an opacity and a layer still pushed: a frame left unbalanced
    // must not reach into the next one.
    context.Clear();
    EXPECT_EQ(context.GetTransform(), Float4x4::Identity());
    Rectangle clip;
    EXPECT_FALSE(context.GetLocalClipBounds(clip));
    EXPECT_EQ(context.Opacity(), 1.0f);
    EXPECT_EQ(context.BlendMode(), VGBlendMode::Normal);
    EXPECT_EQ(context.GetTextEffects(), TextEffects{});
    EXPECT_FALSE(context.TextEffectsOnly());
    EXPECT_FALSE(context.IsOpenLayer(0));
    EXPECT_EQ(context.Tolerance(), 0.2f) << "settings survive";
    EXPECT_TRUE(context.Layers());
    VGBatch& batch = context.GetBatch();
    EXPECT_TRUE(batch.IsEmpty());
    EXPECT_TRUE(batch.m_layers.IsEmpty());
    DrawTriangle(context, batch, {0, 0}, {1, 0}, {0, 1});
    context.GetBatch();
    EXPECT_EQ(batch.GetCommand(0).clipMode, 0u);
    EXPECT_EQ(batch.GetCommand(0).layer, -1);
    // The start of the pending run has to go back to 0 together with the index array, or the first
    // command of the new frame would point past its own indices.
    EXPECT_EQ(batch.GetCommand(0).first, 0u);
    // The state pushed before the clear held the translation by (5, 5); if it had survived, this
    // pop would bring it back.
    context.PopState();
    EXPECT_EQ(context.GetTransform(), Float4x4::Identity()) << "the state stack was emptied";
}

TEST(VGContext, TextEffectsBelongToTheState)
{
    VGContext context;
    TextEffects effects;
    effects.shadowOffset = {2, 3};
    effects.glowColor = Color::Red;
    context.PushState();
    context.SetTextEffects(effects);
    EXPECT_EQ(context.GetTextEffects(), effects);
    // Makes sure the comparison can tell two different sets of effects apart, without which the
    // equality checks around it would prove nothing.
    EXPECT_NE(context.GetTextEffects(), TextEffects{});
    context.PopState();
    EXPECT_EQ(context.GetTextEffects(), TextEffects{});
    context.SetTextEffects(effects);
    context.ClearTextEffects();
    TextEffects const defaults = context.GetTextEffects();
    // The outline and glow colours start out opaque and the shadow colour fully transparent, so
    // setting a shadow offset alone leaves the shadow's colour invisible.
    EXPECT_EQ(defaults.outlineColor, (Color{0, 0, 0, 1}));
    EXPECT_EQ(defaults.shadowColor, (Color{0, 0, 0, 0}));
    EXPECT_EQ(defaults.glowColor, (Color{1, 1, 1, 1}));
}

} // namespace
} // namespace foundation::vg
