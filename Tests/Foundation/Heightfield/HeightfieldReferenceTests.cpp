// Heights, normals and ray hits of heightfields sampled from known surfaces,
// measured against the analytic surface and against a double-precision
// march of fine steps over the same samples.
#include "Foundation/Heightfield/Heightfield.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace foundation::heightfield
{
namespace
{

using core::Float3;

struct Grid
{
    int size;
    float width;
    float depth;
    float minY;
    float maxY;
};

double Quantum(Grid const& g)
{
    return (double(g.maxY) - g.minY) / 65535.0;
}

Heightfield Sampled(Grid const& g, std::function<double(double, double)> const& surface)
{
    Heightfield field(g.size, {g.width, g.depth}, g.minY, g.maxY);
    for (int z = 0; z < g.size; ++z)
        for (int x = 0; x < g.size; ++x)
        {
            double const wx = (double(x) / (g.size - 1) - 0.5) * g.width;
            double const wz = (double(z) / (g.size - 1) - 0.5) * g.depth;
            double const s = std::lround((surface(wx, wz) - g.minY) / (double(g.maxY) - g.minY) * 65535.0);
            field.SetSample(x, z, u16(std::clamp(s, 0.0, 65535.0)));
        }
    return field;
}

// Bilinear over the stored samples in double, positions clamped to the grid.
double ReferenceHeight(Heightfield const& field, Grid const& g, double x, double z)
{
    double const n = g.size - 1;
    double const gx = std::clamp((x / g.width + 0.5) * n, 0.0, n);
    double const gz = std::clamp((z / g.depth + 0.5) * n, 0.0, n);
    int const ix = std::min(int(std::floor(gx)), g.size - 2);
    int const iz = std::min(int(std::floor(gz)), g.size - 2);
    double const fx = gx - ix, fz = gz - iz;
    auto h = [&](int sx, int sz) { return double(field.GetSample(sx, sz)); };
    double const s = (h(ix, iz) * (1 - fx) + h(ix + 1, iz) * fx) * (1 - fz) +
                     (h(ix, iz + 1) * (1 - fx) + h(ix + 1, iz + 1) * fx) * fz;
    return g.minY + (double(g.maxY) - g.minY) * s / 65535.0;
}

TEST(HeightfieldReference, HeightsAndNormalsFollowAPlane)
{
    // Rectangular extent, so that X and Z spacings differ.
    Grid const g{33, 64.0f, 40.0f, -20.0f, 30.0f};
    double const a = 0.3, b = -0.2, c = 2.0;
    auto const plane = [&](double x, double z) { return a * x + b * z + c; };
    Heightfield const field = Sampled(g, plane);
    double const nx = -a, nz = -b, length = std::sqrt(nx * nx + 1.0 + nz * nz);
    double const spacingX = g.width / (g.size - 1.0), spacingZ = g.depth / (g.size - 1.0);

    std::mt19937 random(33u);
    std::uniform_real_distribution<float> across(-0.5f, 0.5f);
    for (int trial = 0; trial < 2000; ++trial)
    {
        float const x = across(random) * g.width, z = across(random) * g.depth;
        // Bilinear reproduces a plane; what is left is half a quantum per
        // sample and the float rounding of heights up to ~40.
        EXPECT_NEAR(field.GetHeightAt(x, z), plane(x, z), 0.5 * Quantum(g) + 4e-5) << x << ", " << z;

        // One spacing in from the edges the central difference sees the plane.
        if (std::fabs(x) > g.width * 0.5 - spacingX * 1.01 || std::fabs(z) > g.depth * 0.5 - spacingZ * 1.01)
            continue;
        Float3 const normal = field.GetNormalAt(x, z);
        // A slope from two heights each half a quantum off, over 2 spacings.
        double const slopeError = Quantum(g) / (2.0 * std::min(spacingX, spacingZ)) + 1e-5;
        EXPECT_NEAR(normal.x, nx / length, slopeError) << x << ", " << z;
        EXPECT_NEAR(normal.y, 1.0 / length, slopeError) << x << ", " << z;
        EXPECT_NEAR(normal.z, nz / length, slopeError) << x << ", " << z;
    }
}

// Grid and local positions of a rectangular field of non-unit cells, worked
// out in double from its geometry: sample (i, j) at (i W / n - W / 2,
// j D / n - D / 2); the cell of a point is the one whose low corner is at or
// below it, the last cell holding the far edges, the edge cells what lies
// beyond. At each sample the height is the sample's, and half-way along a
// cell edge the mean of its two ends.
TEST(HeightfieldReference, GridMappingCellsAndEdgeHeightsOfARectangularField)
{
    Grid const g{17, 37.5f, 11.25f, -3.0f, 9.0f};
    Heightfield const field = Sampled(g, [](double x, double z) { return 2.0 + std::sin(0.3 * x) * std::cos(0.5 * z); });
    double const n = g.size - 1;
    double const cellX = g.width / n, cellZ = g.depth / n;
    for (int j = 0; j < g.size; ++j)
        for (int i = 0; i < g.size; ++i)
        {
            double const x = i * cellX - g.width * 0.5, z = j * cellZ - g.depth * 0.5;
            core::Float2 const local = field.GridToWorld(float(i), float(j));
            EXPECT_NEAR(local.x, x, 1e-5) << i << ", " << j;
            EXPECT_NEAR(local.y, z, 1e-5) << i << ", " << j;
            core::Float2 const grid = field.WorldToGrid(float(x), float(z));
            EXPECT_NEAR(grid.x, i, 1e-5) << i << ", " << j;
            EXPECT_NEAR(grid.y, j, 1e-5) << i << ", " << j;
            EXPECT_NEAR(field.GetHeightAt(float(x), float(z)), field.GetHeightAtGrid(i, j), 1e-5) << i << ", " << j;
            if (i + 1 < g.size)
            {
                double const mid = 0.5 * (double(field.GetHeightAtGrid(i, j)) + field.GetHeightAtGrid(i + 1, j));
                EXPECT_NEAR(field.GetHeightAt(float(x + 0.5 * cellX), float(z)), mid, 1e-5) << i << ", " << j;
            }
            if (j + 1 < g.size)
            {
                double const mid = 0.5 * (double(field.GetHeightAtGrid(i, j)) + field.GetHeightAtGrid(i, j + 1));
                EXPECT_NEAR(field.GetHeightAt(float(x), float(z + 0.5 * cellZ)), mid, 1e-5) << i << ", " << j;
            }
        }
    struct Probe
    {
        double gx, gz;
        int cx, cz;
    };
    Probe const probes[] = {{0.5, 0.5, 0, 0},     {3.25, 7.75, 3, 7},     {15.5, 15.5, 15, 15}, {16, 16, 15, 15},
                            {0, 16, 0, 15},       {16, 0, 15, 0},         {-4, 8.5, 0, 8},      {30, -2, 15, 0},
                            {7.999, 8.001, 7, 8}, {12.001, 3.999, 12, 3}, {1.001, 0.001, 1, 0}};
    for (Probe const& p : probes)
    {
        int cx = -1, cz = -1;
        field.CellOfLocal(float(p.gx * cellX - g.width * 0.5), float(p.gz * cellZ - g.depth * 0.5), cx, cz);
        EXPECT_EQ(cx, p.cx) << p.gx << ", " << p.gz;
        EXPECT_EQ(cz, p.cz) << p.gx << ", " << p.gz;
    }
}

TEST(HeightfieldReference, HeightsStayOnAParaboloidWithinTheBilinearError)
{
    Grid const g{65, 100.0f, 100.0f, 0.0f, 50.0f};
    double const k = 0.004;
    auto const bowl = [&](double x, double z) { return 5.0 + k * (x * x + z * z); };
    Heightfield const field = Sampled(g, bowl);
    double const spacing = g.width / (g.size - 1.0);
    // Bilinear interpolation of k x^2 over a cell of side s is off by at most
    // k s^2 / 4 per axis.
    double const tolerance = 2.0 * k * spacing * spacing / 4.0 + 0.5 * Quantum(g) + 4e-5;
    std::mt19937 random(65u);
    std::uniform_real_distribution<float> across(-50.0f, 50.0f);
    for (int trial = 0; trial < 2000; ++trial)
    {
        float const x = across(random), z = across(random);
        float const height = field.GetHeightAt(x, z);
        EXPECT_GE(height, bowl(x, z) - 0.5 * Quantum(g) - 4e-5) << "bilinear of a convex surface lies above it";
        EXPECT_NEAR(height, bowl(x, z), tolerance) << x << ", " << z;
    }
    // Off the grid the nearest edge's height, also for positions no float can reach.
    float const inf = std::numeric_limits<float>::infinity();
    struct Outside
    {
        float x, z, edgeX, edgeZ;
    };
    Outside const outside[] = {{80.0f, 10.0f, 50.0f, 10.0f},   {-1e30f, -20.0f, -50.0f, -20.0f},
                               {inf, inf, 50.0f, 50.0f},       {-inf, 3.0f, -50.0f, 3.0f},
                               {10.0f, -70.0f, 10.0f, -50.0f}, {1e38f, -1e38f, 50.0f, -50.0f}};
    for (Outside const& o : outside)
    {
        EXPECT_NEAR(field.GetHeightAt(o.x, o.z), ReferenceHeight(field, g, o.edgeX, o.edgeZ), 4e-5)
            << o.x << ", " << o.z;
        Float3 const n = field.GetNormalAt(o.x, o.z);
        EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << o.x << ", " << o.z;
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0, 1e-5);
    }
}

// The first crossing from above of the ray with the sampled surface, by a
// double-precision march of steps far finer than the field's and bisection;
// also the rate at which the gap closes there.
struct Crossing
{
    bool found = false;
    double t = 0.0;
    double rate = 0.0;
};

Crossing ReferenceRay(Heightfield const& field, Grid const& g, Float3 of, Float3 df)
{
    double const length = std::sqrt(double(df.x) * df.x + double(df.y) * df.y + double(df.z) * df.z);
    double const o[3] = {of.x, of.y, of.z};
    double const d[3] = {df.x / length, df.y / length, df.z / length};
    double const lo[3] = {-g.width * 0.5, g.minY, -g.depth * 0.5};
    double const hi[3] = {g.width * 0.5, g.maxY, g.depth * 0.5};
    double nearT = 0.0, farT = 1e30;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (d[axis] == 0.0)
        {
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return {};
            continue;
        }
        double const t1 = (lo[axis] - o[axis]) / d[axis], t2 = (hi[axis] - o[axis]) / d[axis];
        nearT = std::max(nearT, std::min(t1, t2));
        farT = std::min(farT, std::max(t1, t2));
    }
    if (nearT > farT)
        return {};
    auto gap = [&](double t) { return o[1] + d[1] * t - ReferenceHeight(field, g, o[0] + d[0] * t, o[2] + d[2] * t); };
    Crossing crossing;
    if (gap(nearT) <= 0.0)
        return {true, nearT, 0.0};
    double const step = 1e-3;
    double previous = nearT;
    for (double t = nearT + step;; t += step)
    {
        double const at = std::min(t, farT);
        if (gap(at) <= 0.0)
        {
            double a = previous, b = at;
            for (int i = 0; i < 60; ++i)
            {
                double const mid = (a + b) * 0.5;
                (gap(mid) > 0.0 ? a : b) = mid;
            }
            crossing.found = true;
            crossing.t = (a + b) * 0.5;
            crossing.rate = (gap(crossing.t - 1e-3) - gap(crossing.t + 1e-3)) / 2e-3;
            return crossing;
        }
        if (at >= farT)
            return crossing;
        previous = at;
    }
}

TEST(HeightfieldReference, RayHitsAgreeWithAFineMarchOverTheSamples)
{
    // Rectangular, so that a mix-up of the X and Z extents shows.
    Grid const g{33, 64.0f, 48.0f, 0.0f, 40.0f};
    // A bowl: along any ray the gap is concave, so a crossing from above is
    // never a dip shorter than the field's step, and a ray that went through
    // a hole stays below the surface.
    auto const bowl = [](double x, double z) { return 4.0 + 0.01 * (x * x + z * z); };
    Heightfield const field = Sampled(g, bowl);
    Heightfield holed = field;
    for (int z = 6; z < 20; ++z)
        for (int x = 12; x < 27; ++x)
            holed.SetHole(x, z, true);
    // A cell is a hole when one of its corners is; grid coordinates of the
    // point mapped as the grid maps them, in double.
    auto const overHole = [&](Float3 o, Float3 d, double t)
    {
        double const length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        double const gx = ((o.x + d.x / length * t) / g.width + 0.5) * (g.size - 1);
        double const gz = ((o.z + d.z / length * t) / g.depth + 0.5) * (g.size - 1);
        double const nearEdge = std::min(std::fabs(gx - std::round(gx)), std::fabs(gz - std::round(gz)));
        int const cx = std::clamp(int(std::floor(gx)), 0, g.size - 2);
        int const cz = std::clamp(int(std::floor(gz)), 0, g.size - 2);
        bool const hole = holed.IsHole(cx, cz) || holed.IsHole(cx + 1, cz) || holed.IsHole(cx, cz + 1) ||
                          holed.IsHole(cx + 1, cz + 1);
        return std::pair<bool, double>{hole, nearEdge};
    };
    std::mt19937 random(1231u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int hits = 0;
    int misses = 0;
    int throughHoles = 0;
    for (int trial = 0; trial < 600; ++trial)
    {
        Float3 const origin(unit(random) * 50.0f, 20.0f + unit(random) * 30.0f, unit(random) * 50.0f);
        Float3 direction(unit(random), unit(random) - 0.3f, unit(random));
        if (trial % 3 == 0)
            direction = Float3(unit(random) * 0.2f, -1.0f, unit(random) * 0.2f);
        Crossing const expected = ReferenceRay(field, g, origin, direction);
        // A grazing crossing moves far for a small change of height.
        if (expected.found && expected.t > 0.0 && expected.rate < 0.05)
            continue;
        float t = -1.0f;
        bool const got = field.QueryRay(origin, direction, t);
        ASSERT_EQ(got, expected.found) << "trial " << trial;
        if (got)
        {
            ++hits;
            // Twelve halvings of a half-spacing step, and heights that differ
            // from the double ones by float rounding, divided by the closing rate.
            double const step = g.width / (g.size - 1.0) * 0.5 * std::sqrt(2.0);
            double const tolerance = step / 4096.0 + (1e-5 + 1e-6 * expected.t) / std::max(expected.rate, 0.05);
            EXPECT_NEAR(t, expected.t, tolerance + 1e-5 * expected.t) << "trial " << trial;
        }
        else
            ++misses;

        if (!expected.found)
            continue;
        auto const [hole, nearEdge] = overHole(origin, direction, expected.t);
        if (nearEdge < 1e-3)
            continue;
        float holedT = -1.0f;
        bool const holedGot = holed.QueryRay(origin, direction, holedT);
        EXPECT_EQ(holedGot, !hole) << "trial " << trial;
        if (hole)
        {
            ++throughHoles;
        }
        else if (holedGot)
        {
            EXPECT_EQ(holedT, t) << "trial " << trial;
        }
        float ignoringT = -1.0f;
        ASSERT_TRUE(holed.QueryRayIgnoringHoles(origin, direction, ignoringT)) << "trial " << trial;
        EXPECT_EQ(ignoringT, t) << "trial " << trial;
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 50);
    EXPECT_GT(throughHoles, 10);
}

} // namespace
} // namespace foundation::heightfield
