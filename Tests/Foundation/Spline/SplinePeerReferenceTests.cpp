// Automatic curves against Python with mpmath, which sees only the knots:
// the uniform Catmull-Rom spline through them in its own matrix basis (end
// knots doubled on open curves), arc lengths by mpmath.quad of the speed,
// the parameter at a length by root finding on that integral, and the
// closest point by brute-force sampling.
#include "Foundation/Spline/SplineCurve.h"
#include "Support/PythonPeer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace foundation::spline::testing
{
namespace
{

using core::Float3;

// Command line: "closed" or "open", one "x,y,z" argument per knot, then the path the answer is
// written to. The answer holds one "length" line, then 8 * S + 1 "point", 21 "distance" and 25
// "closest" lines, where S is the segment count. The first word of a line picks the branch in the
// test below, so both sides must change together. The j % 3 / 37 term shifts two of every three
// samples off the eighths: j = 1 asks for t = 0.152 rather than 0.125.
char const* const kSplinePeerScript = R"PY(
import sys, math
import mpmath
from mpmath import mpf
mpmath.mp.dps = 20
closed = sys.argv[1] == 'closed'
knots = [tuple(mpf(v) for v in a.split(',')) for a in sys.argv[2:-1]]
out = open(sys.argv[-1], 'w')
n = len(knots); S = n if closed else n - 1
def knot(i):
    if closed: return knots[i % n]
    return knots[min(max(i, 0), n - 1)]
# C(u) = 1/2 [1 u u^2 u^3] M [P0 P1 P2 P3]
M = [[0, 2, 0, 0], [-1, 0, 1, 0], [2, -5, 4, -1], [-1, 3, -3, 1]]
def locate(t):
    i = min(int(mpmath.floor(t)), S - 1); return i, t - i
def at(t, d=0):
    i, u = locate(t)
    P = [knot(i - 1), knot(i), knot(i + 1), knot(i + 2)]
    if d == 0: w = [1, u, u * u, u ** 3]
    else: w = [0, 1, 2 * u, 3 * u * u]
    coef = [sum(w[r] * M[r][c] for r in range(4)) / 2 for c in range(4)]
    return [sum(coef[c] * P[c][k] for c in range(4)) for k in range(3)]
def speed(t): return mpmath.sqrt(sum(v * v for v in at(t, 1)))
segment_lengths = [mpmath.quad(speed, [s, s + 1]) for s in range(S)]
def length_to(t):
    i, u = locate(t)
    return sum(segment_lengths[:i]) + mpmath.quad(speed, [i, t])
L = length_to(mpf(S))
out.write('length %.17g\n' % L)
for j in range(0, 8 * S + 1):
    t = mpf(j) / 8 + mpf(j % 3) / 37 if j < 8 * S else mpf(S)
    t = min(t, mpf(S))
    p = at(t); d = at(t, 1); m = mpmath.sqrt(sum(v * v for v in d))
    out.write('point %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n' %
              (t, p[0], p[1], p[2], d[0] / m, d[1] / m, d[2] / m, length_to(t)))
for j in range(21):
    target = L * j / 20
    # Newton on the length, whose slope is the speed, from the segment
    # that holds the target.
    i = 0
    while i < S - 1 and sum(segment_lengths[:i + 1]) <= target: i += 1
    t = mpf(i) + mpf('0.5')
    for _ in range(30):
        step = (length_to(t) - target) / speed(t)
        t = min(max(t - step, mpf(i)), mpf(i + 1))
        if abs(step) < mpf('1e-15'): break
    p = at(t)
    out.write('distance %.17g %.17g %.17g %.17g %.17g\n' % (target, t, p[0], p[1], p[2]))
# Brute force in double over 4000 samples a segment.
fk = [tuple(float(v) for v in k) for k in knots]
def fknot(i): return fk[i % n] if closed else fk[min(max(i, 0), n - 1)]
samples = []
for i in range(S):
    P = [fknot(i - 1), fknot(i), fknot(i + 1), fknot(i + 2)]
    for s in range(4001 if i == S - 1 else 4000):
        u = s / 4000; w = [1, u, u * u, u ** 3]
        coef = [sum(w[r] * M[r][c] for r in range(4)) / 2 for c in range(4)]
        samples.append([sum(coef[c] * P[c][k] for c in range(4)) for k in range(3)])
import random
random.seed(34130)
lo_c = [min(p[k] for p in fk) - 5 for k in range(3)]; hi_c = [max(p[k] for p in fk) + 5 for k in range(3)]
for _ in range(25):
    q = [random.uniform(lo_c[k], hi_c[k]) for k in range(3)]
    best = min(math.dist(q, p) for p in samples)
    out.write('closest %.9g %.9g %.9g %.17g\n' % (q[0], q[1], q[2], best))
)PY";

// Passes on positions and the closed flag but no handles, so agreement with the answer depends on
// the curve deriving its own handles correctly.
std::vector<std::string> PeerFor(SplineCurve const& curve)
{
    std::vector<std::string> arguments{curve.IsClosed() ? "closed" : "open"};
    for (SplinePoint const& point : curve.Points())
    {
        // Nine significant digits bring a float back exactly. The longest such number takes 15
        // characters, so three of them with two commas and the terminator need 48 of the 96 bytes.
        char text[96];
        std::snprintf(text, sizeof text, "%.9g,%.9g,%.9g", point.position.x, point.position.y, point.position.z);
        arguments.push_back(text);
    }
    return foundation::testing::PythonPeerLines(kSplinePeerScript, arguments);
}

// The interpreter is looked for first, since && skips the import when there is none. A failed
// import makes Python exit with a nonzero code.
bool HasMpmath()
{
    return foundation::testing::HasPythonPeer() && foundation::testing::RunPythonPeer("import mpmath", {}) == 0;
}

// The peer's values stay in double, so the subtraction is done in double and adds no float
// rounding to the measured error.
double Gap(Float3 a, double x, double y, double z)
{
    return std::sqrt((a.x - x) * (a.x - x) + (a.y - y) * (a.y - y) + (a.z - z) * (a.z - z));
}

TEST(SplinePeerReference, AutomaticCurvesMatchCatmullRomLengthsAndClosestPoints)
{
    if (!HasMpmath())
        GTEST_SKIP() << "python3 with mpmath (python3-mpmath) is not installed";
    std::mt19937 random(34130u);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    for (int trial = 0; trial < 6; ++trial)
    {
        SplineCurve curve;
        // Trials 0 to 5 get 3, 4, 5, 6, 3 and 4 knots. Odd trials are closed, so the open curves
        // have 3, 5 and 3 knots and the closed ones 4, 6 and 4.
        int const n = 3 + trial % 4;
        for (int i = 0; i < n; ++i)
        {
            SplinePoint point;
            // A braced list is evaluated left to right, which keeps the draws in x, y, z order on
            // every compiler.
            point.position = {coordinate(random), coordinate(random) * 0.5f, coordinate(random)};
            curve.Points().PushBack(point);
        }
        // The order matters: whether the ends wrap decides the neighbours of the first and last
        // knot, the handles follow from the neighbours, and the arc length from the finished
        // handles.
        curve.SetClosed(trial % 2 == 1);
        curve.UpdateAutoHandles();
        curve.RebuildArcLength();
        std::vector<std::string> const lines = PeerFor(curve);
        ASSERT_FALSE(lines.empty()) << "trial " << trial;
        // Set by the "length" line, which the script writes first. The point and distance
        // tolerances scale with it, and at zero they would reject everything.
        double length = 0.0;
        int points = 0, distances = 0, closest = 0;
        for (std::string const& line : lines)
        {
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            if (kind == "length")
            {
                in >> length;
                // Chords never exceed the arc; 16 of them a segment fall short
                // by at most a few parts in a thousand on these curves.
                EXPECT_LE(curve.Length(), length * (1.0 + 1e-6)) << "trial " << trial;
                EXPECT_GE(curve.Length(), length * (1.0 - 3e-3)) << "trial " << trial;
            }
            else if (kind == "point")
            {
                double t, x, y, z, tx, ty, tz, along;
                in >> t >> x >> y >> z >> tx >> ty >> tz >> along;
                // The largest t here is 6, where rounding to float moves it by at most about
                // 2.4e-7.
                float const ft = static_cast<float>(t);
                EXPECT_LT(Gap(curve.Evaluate(ft), x, y, z), 2e-4) << "trial " << trial << " t " << t;
                EXPECT_LT(Gap(curve.Tangent(ft), tx, ty, tz), 1e-3) << "trial " << trial << " t " << t;
                // The same three parts in a thousand as the total length gets, because a partial
                // length adds up chords too.
                EXPECT_NEAR(curve.TToDistance(ft), along, 3e-3 * length) << "trial " << trial << " t " << t;
                ++points;
            }
            else if (kind == "distance")
            {
                double target, t, x, y, z;
                in >> target >> t >> x >> y >> z;
                // Places are compared rather than parameters: where the curve is slow, a small
                // error in length shifts t a lot but hardly moves the point.
                float const found = curve.DistanceToT(static_cast<float>(target));
                EXPECT_LT(Gap(curve.Evaluate(found), x, y, z), 3e-3 * length)
                    << "trial " << trial << " distance " << target;
                EXPECT_LT(Gap(curve.EvaluateAtDistance(static_cast<float>(target)), x, y, z), 3e-3 * length)
                    << "trial " << trial << " distance " << target;
                ++distances;
            }
            else if (kind == "closest")
            {
                double x, y, z, best;
                in >> x >> y >> z >> best;
                Float3 const query{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
                SplineClosestPoint const found = curve.ClosestPoint(query);
                double const reached = Gap(found.position, x, y, z);
                // One-sided, because the true closest point may lie between two of the peer's
                // samples and so be nearer than any of them.
                EXPECT_LE(reached, best + 1e-3) << "trial " << trial << " query " << x << " " << y << " " << z;
                // Ties the returned position to the returned t. Without this, a point off the
                // curve but close to the query would pass the check above.
                EXPECT_LT(Gap(curve.Evaluate(found.t), found.position.x, found.position.y, found.position.z), 1e-5);
                ++closest;
            }
        }
        // The number of points varies with the segments (17 for an open curve of 3 knots), while
        // the other two counts are fixed by the script. An answer cut short would otherwise pass
        // with fewer comparisons.
        EXPECT_GT(points, 0);
        EXPECT_EQ(distances, 21);
        EXPECT_EQ(closest, 25);
    }
}

} // namespace
} // namespace foundation::spline::testing
