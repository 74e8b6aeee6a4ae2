// The heightfield collider against surfaces known in closed form: rays down
// onto a tilted plane and slanted rays into it, on a rectangular grid of
// non-unit cells under a moved and turned body, at sample corners, edges,
// cell centres and just outside; and the surface over cells whose corners do
// not lie in one plane, which must be the one the terrain draws and hands to
// navigation (each cell split along the diagonal from its low corner to its
// high one).
#include "Foundation/Physics/PhysicsWorld.h"
#include "PhysicsTestWorld.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace foundation::physics
{
namespace
{

using core::Float3;
using testing::BodyOf;
using testing::MakeWorld;

struct Field
{
    u32 samples;
    float width;
    float depth;
    Float3 position;
    float yaw;
};

float SampleX(Field const& f, double i)
{
    return float(-0.5 * f.width + i * f.width / (f.samples - 1));
}

float SampleZ(Field const& f, double j)
{
    return float(-0.5 * f.depth + j * f.depth / (f.samples - 1));
}

std::vector<float> Heights(Field const& f, std::function<double(double, double)> const& surface)
{
    std::vector<float> heights(usize(f.samples) * f.samples);
    for (u32 j = 0; j < f.samples; ++j)
        for (u32 i = 0; i < f.samples; ++i)
            heights[usize(j) * f.samples + i] = float(surface(SampleX(f, i), SampleZ(f, j)));
    return heights;
}

BodyDesc FieldBody(Field const& f, std::vector<float> const& heights)
{
    ShapeDesc shape;
    shape.kind = ShapeKind::Heightfield;
    shape.heights = {heights.data(), heights.size()};
    shape.sampleCount = f.samples;
    shape.size = {f.width, f.depth};
    BodyDesc body = BodyOf(MotionKind::Static, shape, f.position);
    body.rotation = core::Quaternion::FromAxisAngle({0, 1, 0}, f.yaw);
    return body;
}

// A turn by yaw about +Y takes local +X to (cos, 0, -sin).
Float3 ToWorld(Field const& f, double x, double y, double z)
{
    double const c = std::cos(f.yaw), s = std::sin(f.yaw);
    return {float(f.position.x + c * x + s * z), float(f.position.y + y), float(f.position.z - s * x + c * z)};
}

Float3 DirectionToWorld(Field const& f, Float3 d)
{
    double const c = std::cos(f.yaw), s = std::sin(f.yaw);
    return {float(c * d.x + s * d.z), d.y, float(-s * d.x + c * d.z)};
}

void RaysMeetATiltedPlane(Field const& f, double inset)
{
    double const a = 0.25, b = -0.4, c = 1.5;
    auto const plane = [&](double x, double z) { return a * x + b * z + c; };
    std::vector<float> const heights = Heights(f, plane);
    auto world = MakeWorld();
    ASSERT_TRUE(world->CreateBody(FieldBody(f, heights)).IsValid());

    // Grid positions (in samples) of every probe; the last sample is 8.
    struct Probe
    {
        double i, j;
        bool hits;
    };
    Probe const probes[] = {
        {0, 0, true},      {8, 8, true},      {0, 8, true},         {8, 0, true},         // corners
        {4, 0, true},      {4, 8, true},      {0, 4, true},         {8, 4, true},         // edge samples
        {2.5, 0, true},    {8, 5.5, true},    {3.5, 8, true},       {0, 6.5, true},       // edge mid-cells
        {3, 5, true},      {0.5, 0.5, true},  {7.5, 7.5, true},     {4.5, 2.5, true},     // inside
        {2.25, 6.75, true}, {6.9, 1.1, true}, {8.02, 4, false},     {4, -0.02, false},    // and beyond
        {-0.02, 3, false}, {5, 8.02, false},  {8.02, 8.02, false},  {-0.02, -0.02, false}};
    for (Probe const& probe : probes)
    {
        // A turned body's edge lies within a rounding of the probe, on
        // either side: there the probes on the edges move in by the inset.
        auto const in = [&](double g) { return probe.hits ? std::clamp(g, inset, 8.0 - inset) : g; };
        double const x = SampleX(f, in(probe.i)), z = SampleZ(f, in(probe.j));
        SCOPED_TRACE(::testing::Message() << "grid " << probe.i << ", " << probe.j);
        Float3 const above = ToWorld(f, x, 40.0, z);
        RayHit hit;
        bool const got = world->RayCast(above, {0, -1, 0}, 100.0f, hit, ~0u, true);
        ASSERT_EQ(got, probe.hits);
        if (!got)
            continue;
        Float3 const expected = ToWorld(f, x, plane(x, z), z);
        EXPECT_NEAR(hit.position.x, expected.x, 2e-4);
        EXPECT_NEAR(hit.position.y, expected.y, 2e-4);
        EXPECT_NEAR(hit.position.z, expected.z, 2e-4);
        double const length = std::sqrt(a * a + 1.0 + b * b);
        Float3 const normal = DirectionToWorld(f, {float(-a / length), float(1.0 / length), float(-b / length)});
        EXPECT_NEAR(hit.normal.x, normal.x, 1e-4);
        EXPECT_NEAR(hit.normal.y, normal.y, 1e-4);
        EXPECT_NEAR(hit.normal.z, normal.z, 1e-4);
    }

    // Slanted rays: the closed-form meeting of the line with the plane.
    struct Slant
    {
        double x, z;
        Float3 direction;
    };
    Slant const slants[] = {{-6, 2, {0.6f, -0.8f, 0.0f}},  {5, -3, {-0.48f, -0.8f, 0.36f}},
                            {0, 0, {0.0f, -0.6f, -0.8f}},  {-9, -4, {0.48f, -0.6f, 0.64f}},
                            {10, 5, {-0.8f, -0.36f, -0.48f}}};
    for (Slant const& slant : slants)
    {
        SCOPED_TRACE(::testing::Message() << "slant from " << slant.x << ", " << slant.z);
        double const y0 = plane(slant.x, slant.z) + 3.0;
        Float3 const d = slant.direction;
        // y0 + t dy = a (x + t dx) + b (z + t dz) + c
        double const t = (plane(slant.x, slant.z) - y0) / (d.y - a * d.x - b * d.z);
        RayHit hit;
        ASSERT_TRUE(world->RayCast(ToWorld(f, slant.x, y0, slant.z), DirectionToWorld(f, d), 100.0f, hit, ~0u, true));
        Float3 const expected = ToWorld(f, slant.x + t * d.x, y0 + t * d.y, slant.z + t * d.z);
        EXPECT_NEAR(hit.position.x, expected.x, 2e-4);
        EXPECT_NEAR(hit.position.y, expected.y, 2e-4);
        EXPECT_NEAR(hit.position.z, expected.z, 2e-4);
    }
}

TEST(HeightfieldCollider, RaysMeetATiltedPlaneAtCornersEdgesCentresAndNotBeyond)
{
    {
        SCOPED_TRACE("moved");
        RaysMeetATiltedPlane({9, 24.0f, 12.0f, {3.0f, -2.0f, 5.0f}, 0.0f}, 0.0);
    }
    {
        SCOPED_TRACE("moved and turned");
        RaysMeetATiltedPlane({9, 24.0f, 12.0f, {3.0f, -2.0f, 5.0f}, 0.5235988f}, 1e-3);
    }
}

// The drawn surface over one cell: the triangle (low, low + z, high) on the
// low-x side of the diagonal from the low corner to the high one, (low, high,
// low + x) on the other, each the plane through its three samples.
double DrawnHeight(Field const& f, std::vector<float> const& heights, double x, double z)
{
    double const cellX = double(f.width) / (f.samples - 1), cellZ = double(f.depth) / (f.samples - 1);
    double const gx = (x + 0.5 * f.width) / cellX, gz = (z + 0.5 * f.depth) / cellZ;
    int const i = std::min(int(std::floor(gx)), int(f.samples) - 2);
    int const j = std::min(int(std::floor(gz)), int(f.samples) - 2);
    double const u = gx - i, v = gz - j;
    auto h = [&](int di, int dj) { return double(heights[usize(j + dj) * f.samples + usize(i + di)]); };
    if (v >= u)
        return h(0, 0) + u * (h(1, 1) - h(0, 1)) + v * (h(0, 1) - h(0, 0));
    return h(0, 0) + u * (h(1, 0) - h(0, 0)) + v * (h(1, 1) - h(1, 0));
}

TEST(HeightfieldCollider, CellsThatAreNotFlatAreSplitAsTheTerrainDrawsThem)
{
    struct Case
    {
        char const* name;
        Field field;
        std::function<double(double, double)> surface;
    };
    Case const cases[] = {
        {"saddle", {9, 16.0f, 16.0f, {0, 0, 0}, 0.0f}, [](double x, double z) { return 0.05 * x * z; }},
        {"ridges", {17, 32.0f, 20.0f, {-4, 1, 2}, 1.2f},
         [](double x, double z) { return 2.0 * std::sin(0.7 * x) * std::cos(0.9 * z); }},
        {"trough", {12, 22.0f, 11.0f, {1, -3, 0}, -0.4f},
         [](double x, double z) { return 0.03 * (x + 0.5 * z) * (x + 0.5 * z); }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Field const& f = c.field;
        std::vector<float> const heights = Heights(f, c.surface);
        auto world = MakeWorld();
        ASSERT_TRUE(world->CreateBody(FieldBody(f, heights)).IsValid());
        int differing = 0;
        for (u32 j = 0; j + 1 < f.samples; ++j)
            for (u32 i = 0; i + 1 < f.samples; ++i)
                for (Float3 const at : {Float3{0.5f, 0, 0.5f}, Float3{0.25f, 0, 0.7f}, Float3{0.8f, 0, 0.3f}})
                {
                    double const x = SampleX(f, i + at.x), z = SampleZ(f, j + at.z);
                    RayHit hit;
                    ASSERT_TRUE(world->RayCast(ToWorld(f, x, 60.0, z), {0, -1, 0}, 200.0f, hit, ~0u, true))
                        << i << ", " << j;
                    double const drawn = DrawnHeight(f, heights, x, z);
                    EXPECT_NEAR(hit.position.y, f.position.y + drawn, 2e-4) << "cell " << i << ", " << j;
                    // The other diagonal would put the centre at the mean of
                    // the other two corners.
                    auto h = [&](u32 di, u32 dj) { return double(heights[(j + dj) * f.samples + i + di]); };
                    differing += std::fabs((h(0, 0) + h(1, 1)) - (h(1, 0) + h(0, 1))) > 1e-2 ? 1 : 0;
                }
        EXPECT_GT(differing, 0) << "some cells are not flat";
    }
}

} // namespace
} // namespace foundation::physics
