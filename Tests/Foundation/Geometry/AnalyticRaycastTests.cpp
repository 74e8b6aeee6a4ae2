// Ray tests against closed shapes whose answers are known in closed form: a
// box, met where the slab intersection says with the normal of that face, and
// a latitude-longitude unit sphere (zero-area triangles at its poles), met
// between the sphere and the sphere inscribed in its faces with a normal
// within the faces' angular size of the radius.
#include "Foundation/Geometry/Mesh.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

namespace foundation::geometry::analytic_ray
{
namespace
{

struct Vec
{
    double x, y, z;
};

Vec Of(Float3 v)
{
    return {v.x, v.y, v.z};
}
double Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Norm(Vec a)
{
    return std::sqrt(Dot(a, a));
}

void Fill(StaticMesh& mesh, std::vector<Float3> const& positions, std::vector<u32> const& indices)
{
    for (Float3 position : positions)
    {
        StaticMeshVertex vertex;
        vertex.position = position;
        mesh.vertices.PushBack(vertex);
    }
    mesh.indices.Resize(u32(indices.size()));
    for (u32 index : indices)
        mesh.indices.Add(index);
}

// The box [-1, 1]^3, two triangles per face, with zero-area triangles mixed
// in: a corner named twice, three corners on one edge, and a point.
void Box(StaticMesh& mesh)
{
    std::vector<Float3> positions;
    for (int i = 0; i < 8; ++i)
        positions.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    positions.push_back({0.0f, 1.0f, -1.0f}); // on the edge from corner 2 to corner 3
    std::vector<u32> const indices = {
        0, 2, 3, 0, 3, 1, // z = -1
        4, 5, 7, 4, 7, 6, // z = +1
        0, 1, 5, 0, 5, 4, // y = -1
        2, 6, 7, 2, 7, 3, // y = +1
        0, 4, 6, 0, 6, 2, // x = -1
        1, 3, 7, 1, 7, 5, // x = +1
        0, 0, 7,          // two corners the same
        2, 8, 3,          // three on one edge
        5, 5, 5,          // one point
    };
    Fill(mesh, positions, indices);
}

// The slab intersection of the ray with the box [-1, 1]^3: the entry
// distance and the outward normal of the face entered; false when it misses
// or starts inside.
bool SlabEntry(Vec o, Vec d, double& t, Vec& normal)
{
    double const origin[3] = {o.x, o.y, o.z};
    double const direction[3] = {d.x, d.y, d.z};
    double enter = -1e300;
    double leave = 1e300;
    int axis = -1;
    for (int a = 0; a < 3; ++a)
    {
        double const t0 = (-1.0 - origin[a]) / direction[a];
        double const t1 = (1.0 - origin[a]) / direction[a];
        double const near = std::min(t0, t1);
        if (near > enter)
        {
            enter = near;
            axis = a;
        }
        leave = std::min(leave, std::max(t0, t1));
    }
    if (!(enter <= leave) || enter < 0.0)
        return false;
    t = enter;
    double n[3] = {0.0, 0.0, 0.0};
    n[axis] = direction[axis] > 0.0 ? -1.0 : 1.0;
    normal = {n[0], n[1], n[2]};
    return true;
}

TEST(AnalyticRaycast, RaysIntoABoxMeetTheFaceTheSlabsSayWithThatFacesNormal)
{
    StaticMesh mesh;
    Box(mesh);
    std::mt19937 random(11u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int hits = 0;
    for (int i = 0; i < 2000; ++i)
    {
        // From a shell around the box toward a point inside it, at any speed.
        Vec from{unit(random), unit(random), unit(random)};
        if (Norm(from) < 1e-3)
            from = {1.0, 0.0, 0.0};
        double const away = (2.5 + 2.0 * (unit(random) + 1.0)) / Norm(from);
        Vec const origin{from.x * away, from.y * away, from.z * away};
        Vec const target{0.9 * unit(random), 0.9 * unit(random), 0.9 * unit(random)};
        double const speed = 0.25 + 2.0 * (unit(random) + 1.0);
        Vec const d{(target.x - origin.x) * speed, (target.y - origin.y) * speed, (target.z - origin.z) * speed};
        double t = 0.0;
        Vec normal{};
        ASSERT_TRUE(SlabEntry(origin, d, t, normal));
        MeshRayHit hit;
        Float3 const o{f32(origin.x), f32(origin.y), f32(origin.z)};
        Float3 const direction{f32(d.x), f32(d.y), f32(d.z)};
        ASSERT_TRUE(RaycastMesh(mesh, o, direction, 1e30f, hit)) << "ray " << i;
        ++hits;
        SCOPED_TRACE(testing::Message() << "ray " << i);
        EXPECT_NEAR(hit.distance, t, 1e-5 * (1.0 + t));
        Vec const point{origin.x + d.x * t, origin.y + d.y * t, origin.z + d.z * t};
        EXPECT_NEAR(hit.point.x, point.x, 1e-4);
        EXPECT_NEAR(hit.point.y, point.y, 1e-4);
        EXPECT_NEAR(hit.point.z, point.z, 1e-4);
        EXPECT_NEAR(hit.normal.x, normal.x, 1e-6);
        EXPECT_NEAR(hit.normal.y, normal.y, 1e-6);
        EXPECT_NEAR(hit.normal.z, normal.z, 1e-6);

        // The same ray from the box's centre leaves through a face; the normal
        // is turned back toward the centre.
        MeshRayHit inside;
        ASSERT_TRUE(RaycastMesh(mesh, Float3::Zero, direction, 1e30f, inside));
        double const largest = std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)});
        EXPECT_NEAR(inside.distance, 1.0 / largest, 1e-5 / largest);
        EXPECT_LT(Dot(Of(inside.normal), d), 0.0);
        EXPECT_NEAR(Norm(Of(inside.normal)), 1.0, 1e-6);
    }
    EXPECT_EQ(hits, 2000);
}

TEST(AnalyticRaycast, RaysIntoAUnitSphereMeshLandBetweenTheSphereAndItsInscribedSphere)
{
    constexpr u32 kRings = 24;
    constexpr u32 kSegments = 48;
    double const pi = std::numbers::pi;
    std::vector<Float3> positions;
    for (u32 ring = 0; ring <= kRings; ++ring)
    {
        for (u32 segment = 0; segment <= kSegments; ++segment)
        {
            double const theta = pi * ring / kRings;
            double const phi = 2.0 * pi * segment / kSegments;
            positions.push_back({f32(std::sin(theta) * std::cos(phi)), f32(std::cos(theta)),
                                 f32(std::sin(theta) * std::sin(phi))});
        }
    }
    std::vector<u32> indices;
    auto at = [](u32 ring, u32 segment) { return ring * (kSegments + 1) + segment; };
    for (u32 ring = 0; ring < kRings; ++ring)
    {
        for (u32 segment = 0; segment < kSegments; ++segment)
        {
            u32 const a = at(ring, segment);
            u32 const b = at(ring, segment + 1);
            u32 const c = at(ring + 1, segment);
            u32 const d = at(ring + 1, segment + 1);
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    }
    StaticMesh mesh;
    Fill(mesh, positions, indices);

    // Every face lies within one grid cell: its points are at least cos of
    // the cell's half diagonal from the centre, and its normal is within
    // that diagonal of the radius through any of its points.
    double const cell = std::hypot(pi / kRings, 2.0 * pi / kSegments);
    double const inscribed = std::cos(cell / 2.0);
    std::mt19937 random(5u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 2000; ++i)
    {
        Vec from{unit(random), unit(random), unit(random)};
        double const length = Norm(from);
        if (length < 1e-3)
            continue;
        double const away = (1.5 + (unit(random) + 1.0)) / length;
        Vec const o{from.x * away, from.y * away, from.z * away};
        // Aimed inside the inscribed sphere, so that the ray must hit.
        double const reach = 0.9 * inscribed;
        Vec const target{reach * unit(random) / std::sqrt(3.0), reach * unit(random) / std::sqrt(3.0),
                         reach * unit(random) / std::sqrt(3.0)};
        Vec d{target.x - o.x, target.y - o.y, target.z - o.z};
        double const dl = Norm(d);
        d = {d.x / dl, d.y / dl, d.z / dl};
        // Entry into the sphere of radius r: t = -b - sqrt(b^2 - (|o|^2 - r^2)).
        double const b = Dot(o, d);
        auto entry = [&](double r) { return -b - std::sqrt(b * b - (Dot(o, o) - r * r)); };
        MeshRayHit hit;
        ASSERT_TRUE(RaycastMesh(mesh, {f32(o.x), f32(o.y), f32(o.z)}, {f32(d.x), f32(d.y), f32(d.z)}, 100.0f, hit))
            << "ray " << i;
        SCOPED_TRACE(testing::Message() << "ray " << i);
        EXPECT_GE(hit.distance, entry(1.0) - 1e-5);
        EXPECT_LE(hit.distance, entry(inscribed) + 1e-5);
        Vec const p = Of(hit.point);
        double const radius = Norm(p);
        EXPECT_LE(radius, 1.0 + 1e-5);
        EXPECT_GE(radius, inscribed - 1e-5);
        EXPECT_GT(Dot(Of(hit.normal), p) / radius, std::cos(cell) - 1e-6);
        EXPECT_LT(Dot(Of(hit.normal), d), 0.0);
        // The reported corners are on the sphere and around the point.
        for (Float3 corner : {hit.vertexA, hit.vertexB, hit.vertexC})
        {
            EXPECT_NEAR(Norm(Of(corner)), 1.0, 1e-6);
            EXPECT_LT(Norm({corner.x - p.x, corner.y - p.y, corner.z - p.z}), 2.0 * cell);
        }
    }
}

} // namespace
} // namespace foundation::geometry::analytic_ray
