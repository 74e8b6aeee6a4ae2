// Standard shapes and dash patterns.
#include "Foundation/Vg/Shapes.h"
#include "VgTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace foundation::vg
{
namespace
{

using testing::ExpectNear;

// A rounded corner is a single CubicTo, so for a rounded rectangle this gives the number of
// corners that are not sharp.
int CountOf(Path const& path, PathCommand kind)
{
    int count = 0;
    for (PathCommand const command : path.Commands())
        count += command == kind ? 1 : 0;
    return count;
}

TEST(ShapeBuilder, RoundedRectClampsEachRadiusAndKeepsSharpCorners)
{
    struct Row
    {
        CornerRadii radii;
        int arcs;
        Float2 first;
    };
    Row const rows[] = {
        {{50, 50, 50, 50}, 4, {20, 0}}, // clamped to half the 40 high side
        {{0, 10, 10, 10}, 3, {0, 0}},   // a zero radius is a sharp corner
        {{0, 0, 0, 0}, 0, {0, 0}},
    };
    for (Row const& row : rows)
    {
        PathBuilder builder;
        ShapeBuilder::BuildRoundedRect({0, 0, 100, 40}, row.radii, builder);
        Path const path = builder.ToPath();
        EXPECT_EQ(CountOf(path, PathCommand::CubicTo), row.arcs);
        EXPECT_EQ(CountOf(path, PathCommand::Close), 1);
        // The outline starts on the top edge where the top left corner ends, so x equals that
        // corner's clamped radius: 20 for a requested 50, and 0 when the corner is sharp.
        EXPECT_EQ(path.Points()[0], row.first);
        Rectangle const bounds = path.GetBounds();
        ExpectNear(bounds.Min(), {0, 0});
        ExpectNear(bounds.Max(), {100, 40});
        EXPECT_TRUE(path.Contains({50, 20}, FillRule::NonZero));
    }
    // A clamped corner's arc is centred a half side in.
    PathBuilder builder;
    // With the radius clamped to 20 the arc's centre is (20, 20). The point (0.5, 0.5) is about
    // 27.6 away from it, hence outside the shape although inside the bounds.
    ShapeBuilder::BuildRoundedRect({0, 0, 100, 40}, {50, 50, 50, 50}, builder);
    EXPECT_FALSE(builder.ToPath().Contains({0.5f, 0.5f}, FillRule::NonZero));
}

TEST(ShapeBuilder, ArcCornerControlsSitAlongTheTangents)
{
    PathBuilder builder;
    // ArcCorner() continues from the current point, so the builder must already stand at the arc's
    // start. That makes point 0 the start, points 1 and 2 the controls and point 3 the end.
    builder.MoveTo(10, 0);
    ShapeBuilder::ArcCorner(builder, 0, 0, 10, 0, core::kHalfPi);
    Path const path = builder.ToPath();
    // About 5.486 for radius 10. BuildCircle() below uses 5.523 for the same quarter turn, so the
    // two can't share one constant.
    float const k = (core::Sqrt(7.0f) - 1.0f) / 3.0f * 10.0f;
    ExpectNear(path.Points()[1], {10, k}, 1e-4f);
    ExpectNear(path.Points()[2], {k, 10}, 1e-4f);
    ExpectNear(path.Points()[3], {0, 10}, 1e-4f);
}

TEST(ShapeBuilder, CirclesPolygonsAndStars)
{
    PathBuilder circle;
    ShapeBuilder::BuildCircle({5, 5}, 10, circle);
    Path const round = circle.ToPath();
    EXPECT_EQ(CountOf(round, PathCommand::CubicTo), 4);
    EXPECT_EQ(round.Points()[0], (Float2{15, 5}));
    // The first control lies straight below the start in y-down coordinates, so the circle runs
    // clockwise on screen from its rightmost point.
    ExpectNear(round.Points()[1], {15, 5 + 5.522848f});
    EXPECT_EQ(round.GetBounds(), (Rectangle{-5, -5, 20, 20}));

    PathBuilder ellipse;
    ShapeBuilder::BuildEllipse({0, 0}, 20, 10, ellipse);
    EXPECT_EQ(ellipse.ToPath().GetBounds(), (Rectangle{-20, -10, 40, 20}));

    PathBuilder hexagon;
    ShapeBuilder::BuildRegularPolygon({0, 0}, 10, 6, hexagon);
    Path const six = hexagon.ToPath();
    EXPECT_EQ(six.PointCount(), 6u);
    ExpectNear(six.Points()[0], {0, -10}); // straight above the centre
    // The second corner lies to the right of the top one, which with y pointing down means
    // clockwise.
    EXPECT_GT(six.Points()[1].x, 0.0f) << "clockwise on screen";

    PathBuilder star;
    ShapeBuilder::BuildStar({0, 0}, 10, 4, 5, star);
    Path const five = star.ToPath();
    // Outer and inner points alternate, so 5 tips make 10 points: even indices at radius 10, odd
    // ones at radius 4.
    EXPECT_EQ(five.PointCount(), 10u);
    ExpectNear(five.Points()[0], {0, -10});
    EXPECT_NEAR(testing::Distance(five.Points()[1], {0, 0}), 4.0f, 1e-5f);

    PathBuilder nothing;
    // Fewer than three sides or tips add nothing, not even a MoveTo. Both calls share one builder,
    // so a single count covers them.
    ShapeBuilder::BuildRegularPolygon({0, 0}, 10, 2, nothing);
    ShapeBuilder::BuildStar({0, 0}, 10, 5, 2, nothing);
    EXPECT_EQ(nothing.CommandCount(), 0u);
}

// Each dash as its start and end distance along the x axis.
std::vector<std::pair<float, float>> DashesAlongX(std::vector<float> pattern, float offset, float length = 30)
{
    Array<Float2> const line = testing::Points({{0, 0}, {length, 0}});
    Array<Array<Float2>> out;
    DashGenerator::GenerateDashes(testing::View(line), false, Span<float const>(pattern.data(), pattern.size()), offset,
                                  out);
    std::vector<std::pair<float, float>> dashes;
    // Only the two ends are kept. An empty dash shows up as -1, which no dash on a line starting
    // at 0 can produce.
    for (Array<Float2> const& dash : out)
        dashes.emplace_back(dash.IsEmpty() ? -1.0f : dash[0].x, dash.IsEmpty() ? -1.0f : dash.Back().x);
    return dashes;
}

TEST(DashGenerator, CutsPatternsAlongALine)
{
    using Dashes = std::vector<std::pair<float, float>>;
    struct Row
    {
        std::vector<float> pattern;
        float offset;
        Dashes dashes;
    };
    // A pattern with an odd count is read twice, so {10} means 10 on and 10 off. Offsets wrap
    // around the cycle: 27 in a cycle of 10 acts as 7. With offset 2 the first dash has 3 left,
    // and the last is cut from 5 to 2 by the line's end at 30. A pattern that adds up to zero
    // gives no dashes rather than a solid line.
    Row const rows[] = {
        {{10}, 0, {{0, 10}, {20, 30}}},
        {{5, 5}, 7, {{3, 8}, {13, 18}, {23, 28}}}, // starts in a gap with 3 left
        {{5, 5}, 2, {{0, 3}, {8, 13}, {18, 23}, {28, 30}}},
        {{5, 5}, -3, {{3, 8}, {13, 18}, {23, 28}}}, // -3 is 7 into the cycle
        {{5, 5}, 27, {{3, 8}, {13, 18}, {23, 28}}},
        {{0, 10}, 0, {{10, 10}, {20, 20}}},   // dots
        {{10, 5, 5}, 0, {{0, 10}, {15, 20}}}, // read twice: 10 5 5 10 5 5
        {{0, 0}, 0, {}},
        {{}, 0, {}},
    };
    for (Row const& row : rows)
    {
        Dashes const dashes = DashesAlongX(row.pattern, row.offset);
        ASSERT_EQ(dashes.size(), row.dashes.size()) << row.pattern.size() << " offset " << row.offset;
        for (usize i = 0; i < dashes.size(); ++i)
        {
            EXPECT_NEAR(dashes[i].first, row.dashes[i].first, 1e-4f) << i;
            EXPECT_NEAR(dashes[i].second, row.dashes[i].second, 1e-4f) << i;
        }
    }
}

TEST(DashGenerator, DashesRunThroughCornersButNotAcrossTheStart)
{
    Array<Float2> const corner = testing::Points({{0, 0}, {10, 0}, {10, 10}});
    float const long_[] = {15, 5};
    Array<Array<Float2>> out;
    DashGenerator::GenerateDashes(testing::View(corner), false, Span<float const>(long_, 2), 0, out);
    // The path is 20 long. The dash takes 10 up to the corner and 5 beyond it, keeping the corner
    // as its middle point, and the gap uses up the remaining 5.
    ASSERT_EQ(out.Size(), 1u);
    ASSERT_EQ(out[0].Size(), 3u);
    ExpectNear(out[0][2], {10, 5});

    Array<Float2> const square = testing::Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    float const even[] = {10, 10};
    Array<Array<Float2>> closed;
    DashGenerator::GenerateDashes(testing::View(square), true, Span<float const>(even, 2), 5, closed);
    // 40 around with the phase at 5: dashes 0-5, 15-25, 35-40; the last is not joined to the first.
    ASSERT_EQ(closed.Size(), 3u);
    // The edge from (0, 10) back to (0, 0) is walked too. It holds the whole of the dash 35-40,
    // which therefore ends on the start point.
    ExpectNear(closed[2].Back(), {0, 0});
    ExpectNear(closed[0][0], {0, 0});
}

TEST(DashGenerator, HugeOrNonFiniteOffsetsReturnAtOnce)
{
    // At 1e30 a float doesn't change when a cycle of 20 is subtracted, so reducing the offset one
    // cycle at a time would never finish.
    float const rows[] = {1e30f, -1e30f, INFINITY, -INFINITY, std::nanf("")};
    for (float const offset : rows)
    {
        auto const dashes = DashesAlongX({10, 10}, offset);
        EXPECT_FALSE(dashes.empty()) << offset;
        if (!std::isfinite(offset))
        {
            EXPECT_EQ(dashes, DashesAlongX({10, 10}, 0)) << "a non-finite offset counts as 0";
        }
    }
}

TEST(DashGenerator, EntriesTooShortToAdvanceEndTheEdge)
{
    // 1e-30 long dashes cannot move the cursor along a 1e6 long edge.
    Array<Float2> const line = testing::Points({{0, 0}, {1e6f, 0}});
    float const tiny[] = {1e-30f, 1e-30f};
    Array<Array<Float2>> out;
    DashGenerator::GenerateDashes(testing::View(line), false, Span<float const>(tiny, 2), 0, out);
    // Walking the pattern out would take about 5e35 dashes. The test is that the call ends early,
    // so it sets an upper bound and no exact count.
    EXPECT_LE(out.Size(), 2u);
}

} // namespace
} // namespace foundation::vg
