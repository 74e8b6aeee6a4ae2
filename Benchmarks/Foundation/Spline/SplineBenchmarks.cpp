// Evaluate and Tangent per call on a 100-knot curve beside glm::hermite over
// the same segments (tangents 3(P1 - P0) and 3(P3 - P2) make the Hermite
// segment the Bezier one), both locating the segment of each parameter.
// glm has no Hermite derivative: the tangent is measured beside the same
// Hermite point, the nearest peer work. ClosestPoint per call is measured
// alone beside a plain loop over the same coarse samples and refinement.
#define GLM_ENABLE_EXPERIMENTAL
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Spline/SplineCurve.h"
#include "PeerRatio.h"

#include <glm/gtx/spline.hpp>
#include <glm/vec3.hpp>
#include <vector>

namespace
{

using namespace foundation;
using core::Float3;

constexpr int kKnots = 100;
constexpr int kQueries = 1024;

// The curve is built on the first call and shared by every case below, so the engine and glm work
// on the same knots. The cases call this before their timed loop, which keeps the build out of the
// measurement.
spline::SplineCurve const& Curve()
{
    static spline::SplineCurve const curve = []
    {
        spline::SplineCurve made;
        for (int i = 0; i < kKnots; ++i)
        {
            float const x = static_cast<float>(i);
            made.Points().PushBack(spline::SplinePoint{{x, core::Sin(x * 0.7f) * 3.0f, core::Cos(x * 0.3f) * 2.0f}, {}, {}, 0});
        }
        // The points go in with empty handles, so the handles have to be worked out before the arc
        // length is taken over the curve they shape.
        made.UpdateAutoHandles();
        made.RebuildArcLength();
        return made;
    }();
    return curve;
}

// The fixed seed makes the list repeatable, and both the engine's cases and glm's walk this one
// list. Its length is kQueries, which those cases also use as their item count, so the two must
// stay equal.
std::vector<float> const& Parameters()
{
    static std::vector<float> const parameters = []
    {
        std::vector<float> made;
        core::Random random(7);
        for (int i = 0; i < kQueries; ++i)
            made.push_back(random.NextFloat() * Curve().MaxT());
        return made;
    }();
    return parameters;
}

// One segment in the order glm::hermite takes its arguments: start point, start tangent, end
// point, end tangent.
struct HermiteSegment
{
    glm::vec3 p0, t0, p3, t3;
};

std::vector<HermiteSegment> const& HermiteSegments()
{
    static std::vector<HermiteSegment> const segments = []
    {
        std::vector<HermiteSegment> made;
        for (core::u32 i = 0; i < Curve().SegmentCount(); ++i)
        {
            Float3 p0, p1, p2, p3;
            Curve().SegmentControls(i, p0, p1, p2, p3);
            auto v = [](Float3 p) { return glm::vec3(p.x, p.y, p.z); };
            made.push_back({v(p0), 3.0f * (v(p1) - v(p0)), v(p3), 3.0f * (v(p3) - v(p2))});
        }
        return made;
    }();
    return segments;
}

void Evaluate_Quoravel(benchmark::State& state)
{
    spline::SplineCurve const& curve = Curve();
    for (auto _ : state)
        for (float t : Parameters())
            benchmark::DoNotOptimize(curve.Evaluate(t));
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(Evaluate_Quoravel)->Name("Evaluate/Quoravel");

void Hermite_Glm(benchmark::State& state)
{
    std::vector<HermiteSegment> const& segments = HermiteSegments();
    float const maxT = Curve().MaxT();
    // This needs at least one segment, since the unsigned subtraction would wrap on an empty list
    // and the cap on the index would stop nothing.
    core::u32 const last = static_cast<core::u32>(segments.size() - 1);
    for (auto _ : state)
        for (float t : Parameters())
        {
            float const clamped = t < 0.0f ? 0.0f : (t > maxT ? maxT : t);
            // The whole part of the parameter picks the segment and the rest is the position
            // inside it: 12.25 is segment 12 at 0.25.
            core::u32 i = static_cast<core::u32>(clamped);
            // The far end of the curve would index one past the last segment. With 99 segments,
            // 99.0 becomes segment 98 at 1.0.
            i = i > last ? last : i;
            HermiteSegment const& s = segments[i];
            benchmark::DoNotOptimize(glm::hermite(s.p0, s.t0, s.p3, s.t3, clamped - static_cast<float>(i)));
        }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(Hermite_Glm)->Name("Evaluate/Glm");

void Tangent_Quoravel(benchmark::State& state)
{
    spline::SplineCurve const& curve = Curve();
    for (auto _ : state)
        for (float t : Parameters())
            benchmark::DoNotOptimize(curve.Tangent(t));
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(Tangent_Quoravel)->Name("Tangent/Quoravel");
BENCHMARK(Hermite_Glm)->Name("Tangent/Glm");

// The targets are spread over the box the knots fill, where y swings by 3 and z by 2 about zero,
// so the searches end all along the curve and not just at its ends.
std::vector<Float3> const& Points()
{
    static std::vector<Float3> const points = []
    {
        std::vector<Float3> made;
        core::Random random(11);
        for (int i = 0; i < 64; ++i)
            made.push_back({random.NextFloat() * 100.0f, random.NextFloat() * 6.0f - 3.0f, random.NextFloat() * 4.0f - 2.0f});
        return made;
    }();
    return points;
}

void Closest_Quoravel(benchmark::State& state)
{
    spline::SplineCurve const& curve = Curve();
    for (auto _ : state)
        for (Float3 const& point : Points())
            benchmark::DoNotOptimize(curve.ClosestPoint(point));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Points().size()));
}
BENCHMARK(Closest_Quoravel)->Name("ClosestPoint/Quoravel");

// The same search over glm's Hermite segments: coarse samples, then 24
// ternary steps around the best.
void Closest_Glm(benchmark::State& state)
{
    std::vector<HermiteSegment> const& segments = HermiteSegments();
    float const maxT = Curve().MaxT();
    core::u32 const last = static_cast<core::u32>(segments.size() - 1);
    // There is no clamp here, so callers must pass a parameter from 0 to maxT; a negative one
    // could not be converted to the unsigned index.
    auto at = [&](float t)
    {
        core::u32 i = static_cast<core::u32>(t);
        i = i > last ? last : i;
        HermiteSegment const& s = segments[i];
        return glm::hermite(s.p0, s.t0, s.p3, s.t3, t - static_cast<float>(i));
    };
    // Sixteen steps a segment: 99 segments give 1,584 steps and, as the loop below includes both
    // ends, 1,585 samples.
    core::u32 const samples = 16 * static_cast<core::u32>(segments.size());
    for (auto _ : state)
        for (Float3 const& target : Points())
        {
            glm::vec3 const point(target.x, target.y, target.z);
            // The start value is close to the largest float, so the first sample replaces it.
            float best = 3.4e38f, bestT = 0.0f;
            for (core::u32 k = 0; k <= samples; ++k)
            {
                float const t = static_cast<float>(k) * maxT / static_cast<float>(samples);
                glm::vec3 const d = at(t) - point;
                float const squared = d.x * d.x + d.y * d.y + d.z * d.z;
                if (squared < best)
                    best = squared, bestT = t;
            }
            // The bracket reaches one coarse step to each side of the best sample and is cut at
            // the ends of the curve. A best sample at 0 leaves 0 to 0.0625.
            float lo = bestT - 1.0f / 16.0f > 0.0f ? bestT - 1.0f / 16.0f : 0.0f;
            float hi = bestT + 1.0f / 16.0f < maxT ? bestT + 1.0f / 16.0f : maxT;
            // Each step drops the third beyond the worse probe and keeps two thirds. A full
            // bracket of 0.125 shrinks to about 0.0000074 after 24 steps, provided the distance
            // has a single low inside it.
            for (int step = 0; step < 24; ++step)
            {
                float const third = (hi - lo) / 3.0f;
                glm::vec3 const a = at(lo + third) - point;
                glm::vec3 const b = at(hi - third) - point;
                if (a.x * a.x + a.y * a.y + a.z * a.z < b.x * b.x + b.y * b.y + b.z * b.z)
                    hi -= third;
                else
                    lo += third;
            }
            benchmark::DoNotOptimize(at((lo + hi) * 0.5f));
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Points().size()));
}
BENCHMARK(Closest_Glm)->Name("ClosestPoint/Glm");

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
