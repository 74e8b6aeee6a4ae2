// Paths, their identity, the builder, winding, measuring and flattening.
#include "Foundation/Vg/Curves.h"
#include "Foundation/Vg/Path.h"
#include "VgTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace foundation::vg
{
namespace
{

using testing::ExpectNear;
using testing::Polygon;

// Copies the commands into a vector so that a whole sequence can be compared with a literal list
// in one EXPECT_EQ. The copy does not depend on the path staying alive.
std::vector<PathCommand> CommandsOf(Path const& path)
{
    return {path.Commands().begin(), path.Commands().end()};
}

TEST(PathIdentity, FirstIdOfAProcessIsOne)
{
    // The threadsafe style starts the test binary afresh for the child instead of only forking it.
    // A forked child would inherit an id counter that earlier tests had already moved on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, 0 when its first path has id 1, because an
    // expectation inside the child could not reach the parent's result.
    EXPECT_EXIT(
        {
            Path path;
            std::exit(path.InstanceId() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PathIdentity, CopiesTakeNewIdsAndMovesKeepThem)
{
    Path source = Polygon({{0, 0}, {1, 0}, {1, 1}});
    u64 const id = source.InstanceId();
    EXPECT_NE(id, 0u);

    // Equal content does not mean an equal id: source and copy both live on and can diverge, so
    // they must not share one.
    Path copy(source);
    EXPECT_NE(copy.InstanceId(), id);
    EXPECT_EQ(copy.CommandCount(), source.CommandCount());

    Path assigned;
    u64 const before = assigned.InstanceId();
    // The id after an assignment must differ from the source's and also from the target's own
    // earlier id. Anything remembered under the earlier id would otherwise be taken for the new
    // content.
    assigned = source;
    EXPECT_NE(assigned.InstanceId(), id);
    EXPECT_NE(assigned.InstanceId(), before);
    // Only the three points are checked here; the test leaves open whether self-assignment changes
    // the id.
    assigned = assigned;
    EXPECT_EQ(assigned.PointCount(), 3u) << "self-assignment keeps the content";

    // A move carries the id along with the content. The source must then give it up, or two live
    // paths would answer to the same id.
    Path moved(std::move(source));
    EXPECT_EQ(moved.InstanceId(), id);
    EXPECT_EQ(moved.PointCount(), 3u);
    EXPECT_NE(source.InstanceId(), id) << "the emptied source takes a fresh id";
    EXPECT_EQ(source.CommandCount(), 0u);

    Path target;
    // Move assignment keeps the same rule as move construction, so the id first given to source
    // has now passed through moved to target.
    target = std::move(moved);
    EXPECT_EQ(target.InstanceId(), id);
    EXPECT_NE(moved.InstanceId(), id);
    EXPECT_EQ(moved.PointCount(), 0u);

    PathBuilder builder;
    builder.LineTo(1, 1);
    // Two snapshots are taken with no change to the builder in between, so the ids differ although
    // the drawing is the same.
    Path const a = builder.ToPath();
    Path const b = builder.ToPath();
    EXPECT_NE(a.InstanceId(), b.InstanceId()) << "every snapshot is a new content";
}

TEST(Path, EmptyPathMeasuresNothing)
{
    Path const path = PathBuilder().ToPath();
    EXPECT_EQ(path.CommandCount(), 0u);
    EXPECT_EQ(path.SubPathCount(), 0u);
    EXPECT_EQ(path.GetBounds(), (Rectangle{0, 0, 0, 0}));
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_EQ(path.GetPointAtDistance(5), (Float2{0, 0}));
    // With no segment to follow, the tangent falls back to the unit vector (1, 0) rather than to
    // zero, so a caller still gets a usable direction.
    EXPECT_EQ(path.GetTangentAtDistance(5), (Float2{1, 0}));
}

TEST(PathBuilder, SegmentsStartFromAnImplicitOrigin)
{
    PathBuilder builder;
    // Closing before anything is drawn must add no command. If it did, the list checked below
    // would begin with a Close.
    builder.Close();
    EXPECT_EQ(builder.CommandCount(), 0u) << "close on an empty builder";
    builder.LineTo(10, 0);
    Path const path = builder.ToPath();
    // The builder puts in the MoveTo to (0, 0) itself, so one LineTo call gives two commands and
    // two points.
    EXPECT_EQ(CommandsOf(path), (std::vector<PathCommand>{PathCommand::MoveTo, PathCommand::LineTo}));
    EXPECT_EQ(path.Points()[0], (Float2{0, 0}));
    EXPECT_EQ(path.Points()[1], (Float2{10, 0}));
}

TEST(PathBuilder, CloseReturnsToTheSubPathStartWithoutANewMove)
{
    PathBuilder builder;
    builder.MoveTo(1, 1);
    builder.LineTo(4, 1);
    builder.Close();
    // Close moves the current point from (4, 1) back to (1, 1), which is where the next segment
    // has to begin.
    EXPECT_EQ(builder.CurrentPoint(), (Float2{1, 1}));
    builder.LineTo(5, 5);
    Path const path = builder.ToPath();
    // No second MoveTo follows the Close, so the start of the last line is not stored as a point
    // of its own and has to be worked out by the iterator.
    EXPECT_EQ(CommandsOf(path), (std::vector<PathCommand>{PathCommand::MoveTo, PathCommand::LineTo, PathCommand::Close,
                                                          PathCommand::LineTo}));
    PathIterator iterator = path.GetIterator();
    PathSegment segment;
    // The iterator gives one segment for each command, the move and the close included, so the
    // fourth call leaves the final line in segment.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(iterator.GetNext(segment));
    EXPECT_EQ(segment.start, (Float2{1, 1})) << "the line after the close starts at the sub-path start";
    EXPECT_FALSE(iterator.GetNext(segment));

    // Clear has to reset the current point as well as the commands, or a reused builder would
    // start from (5, 5).
    builder.Clear();
    EXPECT_EQ(builder.CommandCount(), 0u);
    EXPECT_EQ(builder.CurrentPoint(), (Float2{0, 0}));
}

TEST(Path, ContainsCountsOnlyDrawnEdges)
{
    PathBuilder nested;
    // Both squares run in the same direction, so the origin has winding 2: outside by even-odd,
    // inside by non-zero. At (7, 0) only the larger square counts, and the winding is 1.
    for (float const half : {10.0f, 5.0f})
    {
        nested.MoveTo(-half, -half);
        nested.LineTo(half, -half);
        nested.LineTo(half, half);
        nested.LineTo(-half, half);
        nested.Close();
    }
    PathBuilder curved;
    curved.MoveTo(0, 0);
    // The curve peaks at y = 10, half the control point's height. (10, 5) is inside and (10, 12)
    // outside, although the latter lies within the control triangle, so testing the control
    // polygon would fail.
    curved.QuadTo(10, 20, 20, 0);
    curved.Close();
    PathBuilder cubic;
    cubic.MoveTo(0, 0);
    // The peak here is 0.75 * 20 = 15, which puts (10, 10) inside and (10, 18) outside.
    cubic.CubicTo(0, 20, 20, 20, 20, 0);
    cubic.Close();

    struct Row
    {
        Path path;
        Float2 point;
        FillRule rule;
        bool inside;
    };
    // The open square lacks its right side, from (1, 1) to (1, 0). A ray from (0.5, 0.5) towards
    // +x therefore meets no drawn edge and the point is outside; closing the path supplies that
    // edge. FillRule(7) is no named rule, and a value like that must give outside even where the
    // winding is 2.
    Row const rows[] = {
        {Polygon({{1, 0}, {0, 0}, {0, 1}, {1, 1}}, false), {0.5f, 0.5f}, FillRule::EvenOdd, false},
        {Polygon({{1, 0}, {0, 0}, {0, 1}, {1, 1}}, false), {0.5f, 0.5f}, FillRule::NonZero, false},
        {Polygon({{1, 0}, {0, 0}, {0, 1}, {1, 1}}, true), {0.5f, 0.5f}, FillRule::EvenOdd, true},
        {Polygon({{1, 0}, {0, 0}, {0, 1}, {1, 1}}, true), {0.5f, 0.5f}, FillRule::NonZero, true},
        {nested.ToPath(), {0, 0}, FillRule::EvenOdd, false},
        {nested.ToPath(), {0, 0}, FillRule::NonZero, true},
        {nested.ToPath(), {7, 0}, FillRule::EvenOdd, true},
        {nested.ToPath(), {11, 0}, FillRule::NonZero, false},
        {nested.ToPath(), {0, 0}, FillRule(7), false},
        {curved.ToPath(), {10, 5}, FillRule::NonZero, true},
        {curved.ToPath(), {10, 12}, FillRule::NonZero, false},
        {cubic.ToPath(), {10, 10}, FillRule::NonZero, true},
        {cubic.ToPath(), {10, 18}, FillRule::NonZero, false},
    };
    for (Row const& row : rows)
        EXPECT_EQ(row.path.Contains(row.point, row.rule), row.inside)
            << row.point.x << "," << row.point.y << " rule " << u32(row.rule);
}

TEST(Path, LengthWalksSkipTheClosingEdge)
{
    Path const path = Polygon({{0, 0}, {3, 0}, {3, 4}});
    // The two drawn edges give 3 + 4 = 7; counting the edge back to the start would add 5.
    EXPECT_FLOAT_EQ(path.GetLength(), 7.0f);
    struct Row
    {
        float distance;
        Float2 point;
        Float2 tangent;
    };
    // Distance 5 uses up the first edge's 3 and goes 2 up the second, which gives (3, 2) with
    // tangent (0, 1).
    Row const rows[] = {
        {0, {0, 0}, {1, 0}},   {2, {2, 0}, {1, 0}},
        {5, {3, 2}, {0, 1}},   {-1, {-1, 0}, {1, 0}}, // not clamped: on the extension of the first segment
        {100, {3, 4}, {1, 0}},                        // past the end: the last stored point and (1, 0)
    };
    for (Row const& row : rows)
    {
        ExpectNear(path.GetPointAtDistance(row.distance), row.point);
        ExpectNear(path.GetTangentAtDistance(row.distance), row.tangent);
    }
    PathBuilder quarter;
    quarter.MoveTo(0, 0);
    quarter.QuadTo(10, 0, 10, 10);
    Path const curve = quarter.ToPath();
    // The expected value comes from the helper called with 16, not from the exact arc length. The
    // narrow tolerance leaves room for rounding but not for a coarser or finer measurement.
    EXPECT_NEAR(curve.GetLength(), CurveUtils::QuadraticLength({0, 0}, {10, 0}, {10, 10}, 16), 1e-5f);
    ExpectNear(curve.GetTangentAtDistance(0), {1, 0});
}

TEST(Path, BoundsIncludeControlPoints)
{
    PathBuilder builder;
    builder.MoveTo(0, 0);
    builder.QuadTo(5, 20, 10, 0);
    // The curve itself rises only to y = 10; the height of 20 comes from the control point. The
    // bounds therefore enclose the curve without having to fit it tightly.
    EXPECT_EQ(builder.ToPath().GetBounds(), (Rectangle{0, 0, 10, 20}));
    EXPECT_EQ(builder.ToPath().SubPathCount(), 1u);
}

// The builder writes arcs as CubicTo commands, so this count is the number of pieces an arc was
// split into.
int CubicCount(Path const& path)
{
    int count = 0;
    for (PathCommand const command : path.Commands())
        count += command == PathCommand::CubicTo ? 1 : 0;
    return count;
}

TEST(PathBuilder, ArcsSplitIntoQuarterTurns)
{
    struct Row
    {
        float degrees;
        int cubics;
    };
    // The piece count is the angle divided by 90 and rounded up: 91 degrees already needs two
    // pieces, and 359 needs four.
    Row const rows[] = {{90, 1}, {91, 2}, {180, 2}, {270, 3}, {359, 4}};
    for (Row const& row : rows)
    {
        float const angle = row.degrees * core::kDegToRad;
        PathBuilder builder;
        builder.MoveTo(10, 0);
        // The circle has radius 10 around the origin and starts at (10, 0). Two end points fit two
        // arcs of different length, so the large-arc flag has to be set above 180 degrees to get
        // the longer one.
        Float2 const end{10 * core::Cos(angle), 10 * core::Sin(angle)};
        builder.ArcTo(10, 10, 0, row.degrees > 180, true, end);
        Path const path = builder.ToPath();
        EXPECT_EQ(CubicCount(path), row.cubics) << row.degrees;
        ExpectNear(path.Points()[path.PointCount() - 1], end, 1e-3f);
        // Every cubic stays on the circle, also between its ends.
        PathIterator iterator = path.GetIterator();
        PathSegment segment;
        while (iterator.GetNext(segment))
            if (segment.kind == PathCommand::CubicTo)
            {
                // The middle of a piece is where the check is made, since its ends are on the
                // circle anyway. For a full quarter turn the midpoint lies about 9.98 from the
                // centre, just within the 0.025 allowed.
                Float2 const mid = CurveUtils::CubicPointAt(segment.start, segment.points[0], segment.points[1],
                                                            segment.points[2], 0.5f);
                // The quarter-turn control distance is (sqrt 7 - 1) / 3, a fifth of a percent inside.
                EXPECT_NEAR(testing::Distance(mid, {0, 0}), 10.0f, 0.025f) << row.degrees;
            }
    }
}

TEST(PathBuilder, DegenerateArcsAreNothingOrAStraightCubic)
{
    float const nan = std::nanf("");
    float const inf = INFINITY;
    struct Row
    {
        Float2 start;
        float rx;
        float ry;
        Float2 end;
        int cubics;
    };
    // In the last row 1e20 squared is 1e40, beyond the largest float of about 3.4e38, so finite
    // input can still lead to infinities inside the arc calculation.
    Row const rows[] = {
        {{5, 5}, 10, 10, {5, 5}, 0},                // end on the current point
        {{0, 0}, 0, 10, {10, 0}, 1},                // zero radius
        {{0, 0}, 10, 10, {nan, 0}, 1},              // NaN end
        {{0, 0}, inf, 10, {10, 0}, 1},              // infinite radius
        {{0, 0}, 10, nan, {10, 0}, 1},              // NaN radius
        {{-1e20f, 0}, 1e20f, 1e20f, {1e20f, 0}, 1}, // squares overflow
    };
    for (Row const& row : rows)
    {
        PathBuilder builder;
        builder.MoveTo(row.start);
        builder.ArcTo(row.rx, row.ry, 0, false, true, row.end);
        Path const path = builder.ToPath();
        // This must stop the test on a mismatch, because the points read below exist only if a
        // cubic was added.
        ASSERT_EQ(CubicCount(path), row.cubics) << row.rx << " " << row.end.x;
        EXPECT_EQ(path.CommandCount(), u64(1 + row.cubics));
        if (row.cubics == 1)
        {
            EXPECT_EQ(path.Points()[1], row.start);
            // The second control point is compared only by whether it is NaN, as a NaN is unequal
            // even to itself. The same reason keeps the NaN row out of the current-point check
            // below.
            EXPECT_EQ(std::isnan(path.Points()[2].x), std::isnan(row.end.x));
        }
        if (!std::isnan(row.end.x))
        {
            EXPECT_EQ(builder.CurrentPoint(), row.end);
        }
    }
}

TEST(PathFlattener, FlattensIntoPolylines)
{
    // Built without a builder: the leading line has no sub-path to join.
    Array<PathCommand> commands;
    Array<Float2> points;
    // Commands and points are separate lists, and a path finds its points by counting: one for a
    // move or line, none for a close. Adding both in one step keeps the lists matched.
    auto add = [&](PathCommand command, std::initializer_list<Float2> taken)
    {
        commands.PushBack(command);
        for (Float2 const p : taken)
            points.PushBack(p);
    };
    add(PathCommand::LineTo, {{9, 9}});
    add(PathCommand::MoveTo, {{0, 0}});
    add(PathCommand::LineTo, {{10, 0}});
    add(PathCommand::LineTo, {{10, 0.001f}}); // within the point tolerance of the last
    add(PathCommand::LineTo, {{10, 10}});
    add(PathCommand::LineTo, {{0, 0}});
    add(PathCommand::Close, {});
    add(PathCommand::MoveTo, {{50, 50}}); // a lone move stays with one point
    Path const path(std::move(commands), std::move(points));

    Array<FlattenedSubPath> out;
    // One entry is placed beforehand to show that Flatten appends. The final size of 3 is this
    // entry, the triangle and the lone move; the leading line to (9, 9) yields no sub-path.
    out.EmplaceBack(false);
    PathFlattener::Flatten(path, 0.05f, out);
    ASSERT_EQ(out.Size(), 3u) << "appends without clearing";
    FlattenedSubPath const& triangle = out[1];
    EXPECT_TRUE(triangle.m_closed);
    ASSERT_EQ(triangle.m_points.Size(), 3u) << "the repeated closing point is dropped";
    // Index 2 holds (10, 10) only if the near-duplicate (10, 0.001) was dropped; otherwise that
    // point would sit here.
    EXPECT_EQ(triangle.m_points[2], (Float2{10, 10}));
    EXPECT_FALSE(out[2].m_closed);
    EXPECT_EQ(out[2].m_points.Size(), 1u);
}

TEST(PathFlattener, DrawingAfterACloseStartsANewSubPathAtTheClosedOnesStart)
{
    PathBuilder builder;
    builder.MoveTo(0, 0);
    builder.LineTo(10, 0);
    builder.LineTo(10, 10);
    builder.Close();
    // No MoveTo comes after the Close, so the flattener has to open the second sub-path itself and
    // give it (0, 0), the start of the closed one, as its first point.
    builder.LineTo(0, 10);
    builder.QuadTo(5, 10, 5, 5);
    builder.Close();
    Array<FlattenedSubPath> out;
    PathFlattener::Flatten(builder.ToPath(), 0.05f, out);
    ASSERT_EQ(out.Size(), 2u);
    EXPECT_TRUE(out[0].m_closed);
    EXPECT_EQ(out[0].m_points.Size(), 3u);
    EXPECT_TRUE(out[1].m_closed);
    ASSERT_GE(out[1].m_points.Size(), 3u);
    EXPECT_EQ(out[1].m_points[0], (Float2{0, 0}));
    EXPECT_EQ(out[1].m_points[1], (Float2{0, 10}));
    EXPECT_EQ(out[1].m_points.Back(), (Float2{5, 5}));
}

TEST(PathFlattener, CurvesStayWithinTheTolerance)
{
    // y = 0.4 x (1 - x / 100): shallow enough that vertical and true distances agree within 8%.
    PathBuilder builder;
    builder.MoveTo(0, 0);
    builder.QuadTo(50, 20, 100, 0);
    Path const path = builder.ToPath();
    // The largest value lets the first tolerance pass the comparison below; from then on the count
    // must fall strictly.
    usize previousCount = ~usize(0);
    for (float const tolerance : {0.05f, 0.5f, 2.0f})
    {
        Array<FlattenedSubPath> out;
        PathFlattener::Flatten(path, tolerance, out);
        ASSERT_EQ(out.Size(), 1u);
        Array<Float2> const& polyline = out[0].m_points;
        EXPECT_EQ(polyline[0], (Float2{0, 0}));
        EXPECT_EQ(polyline.Back(), (Float2{100, 0}));
        EXPECT_LT(polyline.Size(), previousCount) << "coarser tolerance, fewer points";
        previousCount = polyline.Size();
        // Written as i + 1 < Size() because Size() - 1 would wrap round to a huge value for an
        // empty polyline.
        for (usize i = 0; i + 1 < polyline.Size(); ++i)
        {
            EXPECT_FALSE(PathFlattener::PointsEqual(polyline[i], polyline[i + 1])) << "deduplicated";
            // On a parabola the vertical gap to a chord is greatest at the chord's middle, so one
            // sample per chord is enough. The factor 1.1 covers the difference between vertical
            // and true distance.
            Float2 const mid = (polyline[i] + polyline[i + 1]) * 0.5f;
            float const curveY = 0.4f * mid.x * (1.0f - mid.x / 100.0f);
            EXPECT_LE(core::Abs(curveY - mid.y), tolerance * 1.1f) << tolerance;
        }
    }
}

TEST(CurveUtils, FlatCubicsAreTheirEnds)
{
    Array<Float2> straight;
    // All four points lie on one line, so nothing needs splitting and only the two ends are
    // written.
    CurveUtils::FlattenCubic({0, 0}, {3, 0}, {7, 0}, {10, 0}, 0.05f, straight);
    EXPECT_EQ(straight.Size(), 2u);

    // Start and end coincide: judged by the control points' distance to the start.
    Array<Float2> loop;
    // The controls lie about 14.1 from the start, far above 0.05, so the loop is split. In the
    // next case they lie 0.01 away and the ends are enough.
    CurveUtils::FlattenCubic({0, 0}, {10, 10}, {-10, 10}, {0, 0}, 0.05f, loop);
    EXPECT_GT(loop.Size(), 4u);
    Array<Float2> dot;
    CurveUtils::FlattenCubic({0, 0}, {0.01f, 0}, {0, 0.01f}, {0, 0}, 0.05f, dot);
    EXPECT_EQ(dot.Size(), 2u);
}

TEST(CurveUtils, NonFiniteControlPointsDoNotSplitToTheDepthLimit)
{
    float const inf = INFINITY;
    float const nan = std::nanf("");
    // Comparisons with NaN are false, so a flatness test may never be met and each split could
    // double the work down to the depth limit. The bound of 16 points demands an early end.
    Float2 const controls[] = {{inf, 0}, {nan, 5}, {-inf, inf}};
    for (Float2 const control : controls)
    {
        Array<Float2> cubic;
        CurveUtils::FlattenCubic({0, 0}, control, {1, 0}, {1, 1}, 0.05f, cubic);
        EXPECT_LE(cubic.Size(), 16u) << control.x;
        Array<Float2> quadratic;
        CurveUtils::FlattenQuadratic({0, 0}, control, {1, 1}, 0.05f, quadratic);
        EXPECT_LE(quadratic.Size(), 16u) << control.x;
    }
}

TEST(CurveUtils, EvaluatesTangentsAndDistances)
{
    ExpectNear(CurveUtils::QuadraticPointAt({0, 0}, {10, 10}, {20, 0}, 0.5f), {10, 5});
    ExpectNear(CurveUtils::CubicPointAt({0, 0}, {0, 10}, {10, 10}, {10, 0}, 0.5f), {5, 7.5f});
    // With all points equal the derivative is zero and has no direction, so the fallback (1, 0) is
    // expected, as for an empty path.
    ExpectNear(CurveUtils::QuadraticTangentAt({0, 0}, {0, 0}, {0, 0}, 0.5f), {1, 0});
    ExpectNear(CurveUtils::CubicTangentAt({0, 0}, {0, 10}, {10, 10}, {10, 0}, 0), {0, 1});
    // The angle is signed: turning from +x to +y is positive, and swapping the two vectors negates
    // it.
    EXPECT_NEAR(CurveUtils::VectorAngle(1, 0, 0, 1), core::kHalfPi, 1e-6f);
    EXPECT_NEAR(CurveUtils::VectorAngle(0, 1, 1, 0), -core::kHalfPi, 1e-6f);
    EXPECT_FLOAT_EQ(CurveUtils::PointToLineDistanceSq({5, 3}, {0, 0}, {10, 0}), 9.0f);
    // The line is so short that it is treated as a point: 9 + 16 = 25 is the squared distance to
    // its start. The distance to the endless line would give 16.
    EXPECT_FLOAT_EQ(CurveUtils::PointToLineDistanceSq({3, 4}, {0, 0}, {0.001f, 0}), 25.0f);
    EXPECT_NEAR(CurveUtils::CubicLength({0, 0}, {1, 0}, {2, 0}, {3, 0}, 16), 3.0f, 1e-5f);
}

} // namespace
} // namespace foundation::vg
