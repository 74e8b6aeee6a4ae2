// The curve against outside references: cubic Bezier segments evaluated in
// double from their control points, tangents from central differences,
// arc lengths from dense numeric integration, and closest points from dense
// sampling, over seeded random open and closed curves.
#include "Foundation/Spline/SplineCurve.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace foundation::spline::testing
{
namespace
{

using core::Float3;
using core::usize;

struct Point
{
    double x, y, z;
};

Point Add(Point a, Point b, double s)
{
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}
double Distance(Point a, Point b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
Point FromFloat(Float3 v)
{
    return {v.x, v.y, v.z};
}

// The curve's segments as control points in double, read from the knots
// alone: segment i runs from knot i to knot i + 1 (the first again when closed).
struct ReferenceCurve
{
    std::vector<Point> controls; // four per segment
    int segments = 0;

    explicit ReferenceCurve(SplineCurve const& curve)
    {
        auto const& points = curve.Points();
        int const n = int(points.Size());
        segments = n < 2 ? 0 : (curve.IsClosed() ? n : n - 1);
        for (int i = 0; i < segments; ++i)
        {
            SplinePoint const& a = points[usize(i)];
            SplinePoint const& b = points[usize((i + 1) % n)];
            Point const p0 = FromFloat(a.position), p3 = FromFloat(b.position);
            controls.push_back(p0);
            controls.push_back(Add(p0, FromFloat(a.out), 1.0));
            controls.push_back(Add(p3, FromFloat(b.in), 1.0));
            controls.push_back(p3);
        }
    }

    // t in [0, segments].
    Point At(double t) const
    {
        int const i = std::min(int(std::floor(t)), segments - 1);
        double const u = t - i, s = 1.0 - u;
        Point const* p = &controls[usize(i) * 4];
        double const w[4] = {s * s * s, 3 * s * s * u, 3 * s * u * u, u * u * u};
        return {w[0] * p[0].x + w[1] * p[1].x + w[2] * p[2].x + w[3] * p[3].x,
                w[0] * p[0].y + w[1] * p[1].y + w[2] * p[2].y + w[3] * p[3].y,
                w[0] * p[0].z + w[1] * p[1].z + w[2] * p[2].z + w[3] * p[3].z};
    }

    // The largest |B''| over the curve, from second differences.
    double MaxSecondDerivative() const
    {
        double largest = 0.0;
        double const h = 1e-3;
        for (int i = 0; i < segments; ++i)
            for (int k = 1; k < 1000; ++k)
            {
                double const t = i + k * 1e-3;
                Point const a = At(t - h), b = At(t), c = At(t + h);
                Point const second{(a.x - 2 * b.x + c.x) / (h * h), (a.y - 2 * b.y + c.y) / (h * h),
                                   (a.z - 2 * b.z + c.z) / (h * h)};
                largest = std::max(largest, Distance(second, {0, 0, 0}));
            }
        return largest;
    }

    // Arc length from 0 to t by a polyline of `perSegment` equal parameter steps per segment.
    double LengthTo(double t, int perSegment) const
    {
        int const steps = std::max(1, int(std::ceil(t * perSegment)));
        double length = 0.0;
        Point previous = At(0.0);
        for (int k = 1; k <= steps; ++k)
        {
            Point const p = At(t * k / steps);
            length += Distance(p, previous);
            previous = p;
        }
        return length;
    }
};

SplineCurve RandomCurve(std::mt19937& random, bool closed)
{
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    std::uniform_int_distribution<int> count(2, 7);
    SplineCurve curve;
    int const n = count(random);
    for (int i = 0; i < n; ++i)
    {
        SplinePoint point;
        point.position = {coordinate(random), coordinate(random) * 0.3f, coordinate(random)};
        // Every third knot keeps hand-set handles.
        if (i % 3 == 2)
        {
            point.mode = 1;
            point.out = Float3(coordinate(random), coordinate(random), coordinate(random)) * 0.2f;
            point.in = Float3(coordinate(random), coordinate(random), coordinate(random)) * 0.2f;
        }
        curve.Points().PushBack(point);
    }
    curve.SetClosed(closed);
    curve.UpdateAutoHandles();
    curve.RebuildArcLength();
    return curve;
}

TEST(SplineReference, PositionsAndTangentsMatchTheBezierSegments)
{
    std::mt19937 random(3401u);
    for (int trial = 0; trial < 60; ++trial)
    {
        SplineCurve const curve = RandomCurve(random, trial % 2 == 1);
        ReferenceCurve const reference(curve);
        double const maxT = reference.segments;
        std::uniform_real_distribution<double> along(0.0, maxT);
        for (int k = 0; k < 50; ++k)
        {
            double const t = k == 0 ? 0.0 : (k == 1 ? maxT : along(random));
            Point const expected = reference.At(t);
            Point const got = FromFloat(curve.Evaluate(float(t)));
            // Coordinates up to ~30 through a handful of float products, and
            // t itself rounded to float (speeds up to ~100 per unit of t).
            EXPECT_LT(Distance(got, expected), 1e-4 * 30.0 + 100.0 * 6e-8 * maxT) << trial << " t " << t;

            // The unit tangent against a central difference of the segment.
            double const h = 1e-5;
            int const segment = std::min(int(std::floor(t)), reference.segments - 1);
            double const lo = std::max(double(segment), t - h), hi = std::min(double(segment + 1), t + h);
            Point const a = reference.At(lo), b = reference.At(hi);
            double const speed = Distance(a, b) / (hi - lo);
            if (speed < 1e-2)
                continue;
            Float3 const tangent = curve.Tangent(float(t));
            Point const direction{(b.x - a.x) / (hi - lo) / speed, (b.y - a.y) / (hi - lo) / speed,
                                  (b.z - a.z) / (hi - lo) / speed};
            EXPECT_LT(Distance(FromFloat(tangent), direction), 2e-3) << trial << " t " << t;
        }
    }
}

TEST(SplineReference, ArcLengthsFollowNumericIntegration)
{
    std::mt19937 random(77u);
    for (int trial = 0; trial < 60; ++trial)
    {
        SplineCurve const curve = RandomCurve(random, trial % 2 == 1);
        ReferenceCurve const reference(curve);
        double const maxT = reference.segments;
        double const exact = reference.LengthTo(maxT, 4000);
        // A chord polyline of 16 steps a segment falls short of the arc by
        // about four times what doubling its steps gains (error ~ 1/N^2).
        double const coarse = reference.LengthTo(maxT, 16);
        double const shortfall = 4.0 / 3.0 * (reference.LengthTo(maxT, 32) - coarse);
        double const rounding = 1e-6 * exact * 16.0 * maxT;
        EXPECT_NEAR(curve.Length(), exact, 1.5 * shortfall + rounding + 1e-4) << trial;
        EXPECT_LE(curve.Length(), exact + rounding + 1e-4) << trial << ": a polyline is never longer than its arc";

        // Between table entries the length is taken as linear in t: off by at
        // most h^2 / 8 times the largest change of speed, |B''|, with h = 1/16.
        double const interpolation = reference.MaxSecondDerivative() / (8.0 * 16.0 * 16.0);
        std::uniform_real_distribution<double> along(0.0, maxT);
        for (int k = 0; k < 20; ++k)
        {
            double const t = along(random);
            double const truth = reference.LengthTo(t, 4000);
            double const slack = 1.5 * shortfall + interpolation + rounding + 1e-3 + 100.0 * 6e-8 * maxT * 16.0;
            EXPECT_NEAR(curve.TToDistance(float(t)), truth, slack) << trial << " t " << t;

            // The parameter at that arc length lands where the arc is that long.
            float const back = curve.DistanceToT(float(truth));
            EXPECT_NEAR(reference.LengthTo(back, 4000), truth, slack) << trial << " s " << truth;
            EXPECT_LT(Distance(FromFloat(curve.EvaluateAtDistance(float(truth))), reference.At(back)), 1e-3);
        }
    }
}

TEST(SplineReference, ClosestPointsAreNoFartherThanDenseSampling)
{
    std::mt19937 random(4242u);
    // Near the curve: farther away the coarse pass may pick another basin
    // (and on a closed curve its bracket does not wrap past the start).
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    for (int trial = 0; trial < 30; ++trial)
    {
        // Knots around a ring with automatic handles, so that no hairpin
        // brings two stretches of the curve within the query's reach; there
        // the sixteen coarse samples of a segment may pick the other stretch.
        SplineCurve curve;
        std::uniform_real_distribution<float> jitter(-2.0f, 2.0f);
        int const knots = 3 + trial % 6;
        for (int i = 0; i < knots; ++i)
        {
            float const angle = 6.2831853f * float(i) / float(knots);
            curve.Points().PushBack(SplinePoint{
                {15.0f * std::cos(angle) + jitter(random), jitter(random), 15.0f * std::sin(angle) + jitter(random)},
                {},
                {},
                0});
        }
        curve.SetClosed(trial % 2 == 1);
        curve.UpdateAutoHandles();
        curve.RebuildArcLength();
        ReferenceCurve const reference(curve);
        double const maxT = reference.segments;
        // On a closed curve the bracket around a best sample at the start
        // stays after it, as designed, so queries keep clear of the join.
        double const clear = curve.IsClosed() ? 0.25 : 0.0;
        std::uniform_real_distribution<double> along(clear, maxT - clear);
        for (int k = 0; k < 10; ++k)
        {
            Point const near = reference.At(along(random));
            Float3 const query(float(near.x) + offset(random), float(near.y) + offset(random),
                               float(near.z) + offset(random));
            double best = 1e30;
            int const samples = 4000 * reference.segments;
            for (int s = 0; s <= samples; ++s)
                best = std::min(best, Distance(reference.At(maxT * s / samples), FromFloat(query)));
            SplineClosestPoint const closest = curve.ClosestPoint(query);
            ASSERT_GE(closest.t, 0.0f);
            ASSERT_LE(closest.t, float(maxT));
            // The answer lies on the curve at its own parameter ...
            EXPECT_LT(Distance(FromFloat(closest.position), reference.At(closest.t)), 1e-3) << trial;
            // ... and no farther than the densest sample, less the spacing of
            // those samples (speeds below ~100 a unit of t).
            double const got = Distance(FromFloat(closest.position), FromFloat(query));
            EXPECT_LE(got, best + 1e-3) << trial << " query " << query.x << ", " << query.y << ", " << query.z;
        }
    }
}

} // namespace
} // namespace foundation::spline::testing
