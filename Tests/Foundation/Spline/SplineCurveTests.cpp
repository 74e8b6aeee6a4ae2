// The curve's answers on degenerate and out-of-range input, as one table of
// vector results and one of scalar results, then the handles and the
// segment each integer parameter picks.
#include "Foundation/Spline/SplineCurve.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <vector>

namespace foundation::spline::testing
{
namespace
{

using core::Float3;

// The order matters: the closed flag decides which neighbours the end knots have, the automatic
// handles follow from the neighbours, and the arc length table measures the curve those handles
// shape. Each knot gets mode 0, which UpdateAutoHandles fills in.
SplineCurve CurveThrough(std::initializer_list<Float3> knots, bool closed)
{
    SplineCurve curve;
    for (Float3 const& knot : knots)
        curve.Points().PushBack(SplinePoint{knot, {}, {}, 0});
    curve.SetClosed(closed);
    curve.UpdateAutoHandles();
    curve.RebuildArcLength();
    return curve;
}

// Compares each component on its own. A tolerance of 0 demands equal values, and a NaN in the
// result fails whatever the tolerance.
void ExpectNear(Float3 actual, Float3 expected, float tolerance, char const* name)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << name;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << name;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << name;
}

float const kNaN = std::numeric_limits<float>::quiet_NaN();
float const kInfinity = std::numeric_limits<float>::infinity();

// The answers are computed while the tables are built, and the loops below them do the comparing,
// so one wrong row does not hide the others. S in the row names is the curve's last parameter,
// MaxT().
TEST(SplineCurve, DegenerateAndOutOfRangeInputHaveDefinedAnswers)
{
    SplineCurve const empty = CurveThrough({}, false);
    SplineCurve const single = CurveThrough({{2.0f, 3.0f, 4.0f}}, false);
    // An automatic handle is a sixth of the way from the previous knot to the next. An open end
    // has no outer neighbour, so the knot stands in for it: the first handle out is (3 - 0) / 6 =
    // 0.5, and the outward-facing handles stay zero.
    SplineCurve const open = CurveThrough({{0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}}, false);
    // In a loop of two knots the previous and the next knot are the same one, so their difference
    // and both handles are zero. The curve runs straight out and straight back, 2 + 2 = 4 long.
    SplineCurve const loop = CurveThrough({{0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}}, true);
    SplineCurve const wavy = CurveThrough({{0, 0, 0}, {2, 1, 0}, {4, -1, 1}, {6, 0, 0}}, false);
    SplineCurve const ring = CurveThrough({{0, 0, 0}, {2, 0, 1}, {3, 1, 3}, {-1, 0, 2}}, true);
    // Whole numbers of the parameter fall on knots, so four knots give 3 on the open curve and 4
    // on the closed one, whose last segment returns to the first knot.
    float const wavyEnd = wavy.MaxT();
    float const ringEnd = ring.MaxT();

    // The name is printed on failure, since the line number of the shared loop would not tell the
    // rows apart.
    struct VectorRow
    {
        char const* name;
        Float3 actual;
        Float3 expected;
    };
    // Outside its range an open curve clamps and a loop wraps: with S = 4, 4.5 reads as 0.5 and
    // -0.5 as 3.5. NaN gives the start on both, while infinity gives the end of an open curve and
    // the start of a loop. The two-knot loop has zero handles, hence no derivative at t 0, and its
    // tangent is taken a little further along. Its t 1.5 is halfway back from (2, 0, 0), so (1, 0,
    // 0).
    VectorRow const vectors[] = {
        {"no knots: Evaluate", empty.Evaluate(0.5f), {}},
        {"no knots: Tangent", empty.Tangent(0.5f), {}},
        {"no knots: ClosestPoint", empty.ClosestPoint({1, 2, 3}).position, {}},
        {"one knot: Evaluate below", single.Evaluate(-1.0f), {2, 3, 4}},
        {"one knot: Evaluate above", single.Evaluate(7.0f), {2, 3, 4}},
        {"one knot: ClosestPoint", single.ClosestPoint({9, 9, 9}).position, {2, 3, 4}},
        {"one knot: Tangent", single.Tangent(0.0f), {}},
        {"open two knots: first out", open.Points()[0].out, {0.5f, 0, 0}},
        {"open two knots: first in", open.Points()[0].in, {}},
        {"open two knots: last in", open.Points()[1].in, {-0.5f, 0, 0}},
        {"open two knots: last out", open.Points()[1].out, {}},
        {"closed two knots: first out", loop.Points()[0].out, {}},
        {"closed two knots: last in", loop.Points()[1].in, {}},
        {"closed two knots: nudged tangent", loop.Tangent(0.0f), {1, 0, 0}},
        {"closed two knots: back half", loop.Evaluate(1.5f), {1, 0, 0}},
        {"open -1 is 0", wavy.Evaluate(-1.0f), wavy.Evaluate(0.0f)},
        {"open S + 1 is S", wavy.Evaluate(wavyEnd + 1.0f), wavy.Evaluate(wavyEnd)},
        {"closed S + 0.5 wraps", ring.Evaluate(ringEnd + 0.5f), ring.Evaluate(0.5f)},
        {"closed -0.5 wraps", ring.Evaluate(-0.5f), ring.Evaluate(ringEnd - 0.5f)},
        {"NaN parameter is the start", wavy.Evaluate(kNaN), wavy.Evaluate(0.0f)},
        {"NaN tangent is the start's", wavy.Tangent(kNaN), wavy.Tangent(0.0f)},
        {"NaN on a loop is the start", ring.Evaluate(kNaN), ring.Evaluate(0.0f)},
        {"infinite parameter on a loop", ring.Evaluate(kInfinity), ring.Evaluate(0.0f)},
        {"infinite parameter open", wavy.Evaluate(kInfinity), wavy.Evaluate(wavyEnd)},
        {"distance below 0", wavy.EvaluateAtDistance(-5.0f), wavy.Evaluate(0.0f)},
        {"distance past the end", wavy.EvaluateAtDistance(1e30f), wavy.Evaluate(wavyEnd)},
    };
    for (VectorRow const& row : vectors)
        ExpectNear(row.actual, row.expected, 1e-4f, row.name);

    // Carries a tolerance per row, because counts and clamped ends must match exactly while
    // measured lengths may round.
    struct ScalarRow
    {
        char const* name;
        float actual;
        float expected;
        float tolerance;
    };
    // Distances clamp at both ends even on a loop: TToDistance(4.5) gives the full length,
    // although Evaluate(4.5) wraps to 0.5. The table holds 16 steps per segment plus the start, so
    // 17 entries for one segment and 33 for two. The point (1, 5, 0) is equally near the loop at t
    // 0.5 and 1.5, and the smaller t is returned. The last row compares a result with itself,
    // which fails for NaN.
    ScalarRow const scalars[] = {
        {"no knots: segments", static_cast<float>(empty.SegmentCount()), 0, 0},
        {"no knots: MaxT", empty.MaxT(), 0, 0},
        {"no knots: Length", empty.Length(), 0, 0},
        {"no knots: TToDistance", empty.TToDistance(0.5f), 0, 0},
        {"no knots: DistanceToT", empty.DistanceToT(0.5f), 0, 0},
        {"no knots: closest t", empty.ClosestPoint({1, 2, 3}).t, 0, 0},
        {"no knots: table", static_cast<float>(empty.ArcLengths().Size()), 0, 0},
        {"one knot: segments", static_cast<float>(single.SegmentCount()), 0, 0},
        {"one knot: closest t", single.ClosestPoint({9, 9, 9}).t, 0, 0},
        {"open two knots: length", open.Length(), 3.0f, 1e-5f},
        {"open two knots: table", static_cast<float>(open.ArcLengths().Size()), 17, 0},
        {"closed two knots: length", loop.Length(), 4.0f, 1e-5f},
        {"closed two knots: table", static_cast<float>(loop.ArcLengths().Size()), 33, 0},
        {"closed S + 0.5: distance clamps", ring.TToDistance(ringEnd + 0.5f), ring.Length(), 0},
        {"open distance below 0", wavy.DistanceToT(-1.0f), 0, 0},
        {"open distance past the end", wavy.DistanceToT(wavy.Length() + 1.0f), wavyEnd, 0},
        {"closed distance below 0", ring.DistanceToT(-1.0f), 0, 0},
        {"closed distance past the end", ring.DistanceToT(ring.Length() + 1.0f), ringEnd, 0},
        {"the length maps to S", ring.DistanceToT(ring.Length()), ringEnd, 0},
        {"NaN parameter has no distance", wavy.TToDistance(kNaN), 0, 0},
        {"NaN distance is the start", wavy.DistanceToT(kNaN), 0, 0},
        {"distance round trip", wavy.TToDistance(wavy.DistanceToT(3.0f)), 3.0f, 1e-4f},
        {"equidistant samples: earlier wins", loop.ClosestPoint({1, 5, 0}).t, 0.5f, 1e-3f},
        {"NaN point gives a finite t", loop.ClosestPoint({kNaN, 0, 0}).t == loop.ClosestPoint({kNaN, 0, 0}).t ? 1.0f : 0.0f, 1, 0},
    };
    for (ScalarRow const& row : scalars)
        EXPECT_NEAR(row.actual, row.expected, row.tolerance) << row.name;
}

// Distance lookups search this table, which relies on its entries never falling.
TEST(SplineCurve, TheArcLengthTableRisesToTheLength)
{
    SplineCurve const ring = CurveThrough({{0, 0, 0}, {2, 0, 1}, {3, 1, 3}, {-1, 0, 2}}, true);
    core::Span<float const> const table = ring.ArcLengths();
    // Four knots in a loop make four segments; at 16 steps each, plus the leading zero, that is 65
    // entries.
    ASSERT_EQ(table.Size(), 16u * 4u + 1u);
    EXPECT_EQ(table[0], 0.0f);
    // Equal neighbours are allowed, because a stretch of no length adds nothing to the sum.
    for (core::usize i = 1; i < table.Size(); ++i)
        EXPECT_GE(table[i], table[i - 1]) << i;
    // Exact, so a lookup of Length() lands on the last entry and not just beside it.
    EXPECT_EQ(table[table.Size() - 1], ring.Length());
    // The polyline closes on the first knot.
    ExpectNear(ring.Evaluate(ring.MaxT()), {0, 0, 0}, 1e-6f, "loop end");
}

// Modes 1 and 2 both mark handles that UpdateAutoHandles must leave alone. The end knots carry
// values on their outer sides too, where an automatic knot of an open curve would get zero.
TEST(SplineCurve, ManualKnotsKeepTheirHandlesEvenAtTheEnds)
{
    SplineCurve curve;
    curve.Points().PushBack(SplinePoint{{0, 0, 0}, {0, 0, 7}, {0, 2, 0}, 1});
    curve.Points().PushBack(SplinePoint{{3, 0, 0}, {}, {}, 0});
    curve.Points().PushBack(SplinePoint{{6, 0, 0}, {0, -1, 0}, {5, 5, 5}, 2});
    curve.UpdateAutoHandles();
    ExpectNear(curve.Points()[0].in, {0, 0, 7}, 0, "first in");
    ExpectNear(curve.Points()[0].out, {0, 2, 0}, 0, "first out");
    ExpectNear(curve.Points()[2].in, {0, -1, 0}, 0, "last in");
    ExpectNear(curve.Points()[2].out, {5, 5, 5}, 0, "last out");
    // The middle knot's neighbours lie at 0 and 6, so its handle out is (6 - 0) / 6 = 1 and its
    // handle in is the negative of that. The neighbours' own handles play no part.
    ExpectNear(curve.Points()[1].out, {1, 0, 0}, 1e-6f, "automatic middle out");
    ExpectNear(curve.Points()[1].in, {-1, 0, 0}, 1e-6f, "automatic middle in");
}

// An inner whole number belongs to two segments that meet there, and the later one is used. The
// last parameter has no later segment, so it stays on the end of the final one.
TEST(SplineCurve, IntegerParametersStartTheFollowingSegment)
{
    // Knots 1 and 3 turn sharply, so the segment before and after them
    // leave in different directions.
    SplineCurve curve;
    curve.Points().PushBack(SplinePoint{{0, 0, 0}, {}, {1, 0, 0}, 1});
    curve.Points().PushBack(SplinePoint{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1});
    curve.Points().PushBack(SplinePoint{{2, 0, 2}, {0, 0, -1}, {1, 0, 0}, 1});
    curve.Points().PushBack(SplinePoint{{4, 0, 2}, {0, 0, 1}, {}, 1});
    curve.RebuildArcLength();
    ASSERT_EQ(curve.SegmentCount(), 3u);
    // Segment 1 at u 0 leaves along knot 1's out handle; segment 0 at u 1
    // would arrive against its in handle, (0, -1, 0).
    ExpectNear(curve.Tangent(1.0f), {0, 0, 1}, 1e-6f, "t 1");
    // Both segments share this knot, so the position would be the same from either side; the
    // tangent above is what tells which one was picked.
    ExpectNear(curve.Evaluate(1.0f), {2, 0, 0}, 1e-6f, "t 1 position");
    // t 3 is segment 2 at u 1: arriving against knot 3's in handle.
    ExpectNear(curve.Tangent(3.0f), {0, 0, -1}, 1e-6f, "t 3");
    ExpectNear(curve.Evaluate(3.0f), {4, 0, 2}, 1e-6f, "t 3 position");
}

// Handles are offsets from their knot, so a segment's inner controls are knot plus handle. Neither
// the automatic handles nor the arc length table are needed for this, which is why no update is
// called.
TEST(SplineCurve, SegmentControlsWrapAndAreZeroWithoutKnots)
{
    SplineCurve curve;
    // Filled with a value that no expected result contains, so an output left unwritten is
    // noticed.
    Float3 p0{9, 9, 9}, p1{9, 9, 9}, p2{9, 9, 9}, p3{9, 9, 9};
    curve.SegmentControls(3, p0, p1, p2, p3);
    for (Float3 const& p : {p0, p1, p2, p3})
        ExpectNear(p, {}, 0, "empty");
    curve.Points().PushBack(SplinePoint{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1});
    curve.Points().PushBack(SplinePoint{{5, 0, 0}, {0, 2, 0}, {0, 0, 2}, 1});
    // Segment 1 starts at the last knot and wraps to knot 0, even though the curve is not marked
    // closed. p1 is (5, 0, 0) + (0, 0, 2), with the out handle of knot 1, and p2 is (1, 0, 0) +
    // (0, 1, 0), with the in handle of knot 0.
    curve.SegmentControls(1, p0, p1, p2, p3);
    ExpectNear(p0, {5, 0, 0}, 0, "p0");
    ExpectNear(p1, {5, 0, 2}, 0, "p1");
    ExpectNear(p2, {1, 1, 0}, 0, "p2");
    ExpectNear(p3, {1, 0, 0}, 0, "p3");
}

// The combined calls against the two they stand for, bit for bit, on the
// degenerate curves, zero handles at knots (the nudged tangent) and
// parameters outside the curve.
TEST(SplineCurve, EvaluateWithTangentGivesEvaluateAndTangent)
{
    // Manual knots with zero handles: the derivative vanishes at both ends, so the tangent there
    // has to come from the nudged path.
    SplineCurve stopped;
    stopped.Points().PushBack(SplinePoint{{0, 0, 0}, {}, {}, 1});
    stopped.Points().PushBack(SplinePoint{{4, 0, 2}, {}, {}, 1});
    stopped.RebuildArcLength();
    // Closed on three segments with a corner at the seam: parameters that
    // wrap onto either side of it land on different tangents.
    SplineCurve cornered;
    // The curve arrives here against the in handle, along (-1, -1, 0), and leaves along (1, 0, 0).
    // A parameter wrapped to the wrong side of the seam therefore shows up in the tangent.
    cornered.Points().PushBack(SplinePoint{{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 0, 0}, 1});
    cornered.Points().PushBack(SplinePoint{{3, 1, 0}, {-1, 0, 0}, {0, 1, 1}, 1});
    cornered.Points().PushBack(SplinePoint{{1, 3, -1}, {0, 1, 0}, {-1, -1, 0}, 1});
    cornered.SetClosed(true);
    cornered.RebuildArcLength();
    SplineCurve const curves[] = {
        CurveThrough({}, false),
        CurveThrough({{2.0f, 3.0f, 4.0f}}, false),
        CurveThrough({{0, 0, 0}, {2, 1, 0}, {4, -1, 1}, {6, 0, 0}}, false),
        CurveThrough({{0, 0, 0}, {2, 0, 1}, {3, 1, 3}, {-1, 0, 2}}, true),
        cornered,
        stopped,
    };
    float const parameters[] = {0.0f,  0.25f, 1.0f,   1.5f,  2.999f, 3.0f,      4.5f,      -0.75f,
                                -0.0f, 3.5f,  -3.25f, 1e9f,  -1e9f,  12582913.0f, 1e10f, -1e10f, kNaN, kInfinity, -kInfinity};
    // Compares bytes and not values: a NaN equals the same NaN, while 0 and -0 count as different.
    // The combined calls must therefore round exactly as the separate ones do, not just come
    // close.
    auto const same = [](Float3 a, Float3 b)
    { return std::memcmp(&a, &b, sizeof(Float3)) == 0; };
    for (core::usize c = 0; c < std::size(curves); ++c)
        for (float t : parameters)
        {
            // Preset so that an output the call does not write differs from the expected result.
            Float3 position{9, 9, 9};
            Float3 tangent{9, 9, 9};
            curves[c].EvaluateWithTangent(t, position, tangent);
            EXPECT_TRUE(same(position, curves[c].Evaluate(t))) << "curve " << c << ", t " << t;
            EXPECT_TRUE(same(tangent, curves[c].Tangent(t))) << "curve " << c << ", t " << t;
        }
    // Four at once: every parameter in every lane, beside different ones.
    core::usize const count = std::size(parameters);
    // The first index runs over the whole list while the lanes keep fixed offsets from it, so each
    // parameter passes through each of the four lanes.
    for (core::usize c = 0; c < std::size(curves); ++c)
        for (core::usize first = 0; first < count; ++first)
        {
            float t[4];
            // The lanes lie 3 entries apart and wrap at the end: with 19 parameters, a first index
            // of 18 picks entries 18, 2, 5 and 8. Ordinary values thus share a call with NaN,
            // infinite and wrapping ones, and one lane must not disturb another.
            for (core::usize lane = 0; lane < 4; ++lane)
                t[lane] = parameters[(first + 3 * lane) % count];
            Float3 positions[4];
            Float3 tangents[4];
            curves[c].EvaluateWithTangent4(t, positions, tangents);
            for (core::usize lane = 0; lane < 4; ++lane)
            {
                EXPECT_TRUE(same(positions[lane], curves[c].Evaluate(t[lane]))) << "curve " << c << ", lane " << lane;
                EXPECT_TRUE(same(tangents[lane], curves[c].Tangent(t[lane]))) << "curve " << c << ", lane " << lane;
            }
        }
}

// The lookup that starts from the follower's last table entry against the
// plain search, bit for bit and in the entry it leaves: hints right, one
// short, stale in either direction and past the table, on curves open and
// closed, one with a knot repeated (spans of no length) and degenerate
// ones, at table entries, the ends and outside the curve.
TEST(SplineCurve, HintedDistanceLookupsGiveThePlainSearchsAnswer)
{
    // Knots 1 and 2 coincide and have zero handles, so the middle segment has no length and its
    // table entries are all equal. Several entries then match one distance, and the hinted lookup
    // must settle on the same one as the plain search.
    SplineCurve repeated;
    for (Float3 const knot : {Float3{0, 0, 0}, Float3{2, 0, 0}, Float3{2, 0, 0}, Float3{4, 1, 0}})
        repeated.Points().PushBack(SplinePoint{knot, {}, {}, 1});
    repeated.RebuildArcLength();
    SplineCurve const curves[] = {
        CurveThrough({}, false),
        CurveThrough({{2.0f, 3.0f, 4.0f}}, false),
        CurveThrough({{0, 0, 0}, {2, 1, 0}, {4, -1, 1}, {6, 0, 0}}, false),
        CurveThrough({{0, 0, 0}, {2, 0, 1}, {3, 1, 3}, {-1, 0, 2}}, true),
        CurveThrough({{1, 1, 1}, {1, 1, 1}}, false),
        repeated,
    };
    auto const same = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };
    for (core::usize c = 0; c < std::size(curves); ++c)
    {
        SplineCurve const& curve = curves[c];
        core::Span<float const> const table = curve.ArcLengths();
        // Takes in both ends, the middle, values outside the curve and the non-finite ones; the
        // loop below adds the table's own entries.
        std::vector<float> distances = {-1.0f, 0.0f, curve.Length(), curve.Length() * 0.5f, curve.Length() + 1.0f,
                                        kNaN, kInfinity, -kInfinity};
        for (float const entry : table)
        {
            // The lookup moves to another span at an entry, so the entry is tried together with
            // the nearest float on either side of it.
            distances.push_back(entry);
            distances.push_back(std::nextafter(entry, -kInfinity));
            distances.push_back(std::nextafter(entry, kInfinity));
        }
        // Zero for the curve without knots, which is why the hints below guard their subtractions:
        // the type is unsigned, and 0 - 1 would wrap to a huge index.
        core::u32 const entries = static_cast<core::u32>(table.Size());
        // Without a table to search the hint is left as it was.
        bool const searched = curve.SegmentCount() > 0 && entries >= 2 && curve.Length() > 0.0f;
        for (float const distance : distances)
        {
            // The overload without a hint is the reference that all the hinted calls are held to.
            float const expected = curve.DistanceToT(distance);
            // Where the plain search starts from: the entry found from nothing.
            core::u32 found = 0;
            // The second argument works both ways: it brings in the entry to start from and takes
            // away the entry that was found. Starting at 0 gives the reference entry for this
            // distance.
            float const first = curve.DistanceToT(distance, found);
            EXPECT_TRUE(same(first, expected)) << "curve " << c << ", distance " << distance;
            // For the ring's 65 entries, the fixed hints are 0, 32, 64, 65 and 72; the last two
            // lie past the table and must be accepted without reading there.
            for (core::u32 hint : {found, found > 0 ? found - 1 : 0u, found + 1, found + 2, 0u, entries / 2,
                                   entries > 0 ? entries - 1 : 0u, entries, entries + 7})
            {
                // A fresh copy for each call, because the call overwrites it and the original hint
                // is needed for the check below.
                core::u32 sample = hint;
                float const t = curve.DistanceToT(distance, sample);
                EXPECT_TRUE(same(t, expected)) << "curve " << c << ", distance " << distance << ", hint " << hint;
                // A follower passes this entry to its next lookup, so it must not depend on the
                // hint that came in. When the curve has nothing to search, the hint has to come
                // back unchanged, even one past the table.
                EXPECT_EQ(sample, searched ? found : hint)
                    << "curve " << c << ", distance " << distance << ", hint " << hint;
            }
        }
    }
}

} // namespace
} // namespace foundation::spline::testing
