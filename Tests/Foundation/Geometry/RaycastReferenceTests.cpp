// Ray tests against meshes measured against a double-precision ray-plane
// intersection with barycentric coordinates, over seeded random rays and
// over the cases that sit on a boundary: edges, corners, parallel rays,
// origins inside a closed mesh and directions that do not move.
#include "Foundation/Geometry/Mesh.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace foundation::geometry
{
namespace
{

struct Vec
{
    double x, y, z;
};

Vec ToVec(Float3 v)
{
    return {v.x, v.y, v.z};
}
Vec Sub(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Norm(Vec a)
{
    return std::sqrt(Dot(a, a));
}

// The reference: where the ray meets the triangle's plane, and how far inside
// the triangle that point lies (the smallest barycentric coordinate, scaled to
// a distance), so that cases on a boundary can be told apart.
struct Reference
{
    bool crosses = false;
    double t = 0.0;
    double margin = 0.0;
    // |cos| of the angle between ray and plane normal.
    double incidence = 0.0;
};

Reference Intersect(Float3 p0f, Float3 p1f, Float3 p2f, Float3 of, Float3 df)
{
    Vec const p0 = ToVec(p0f), p1 = ToVec(p1f), p2 = ToVec(p2f), o = ToVec(of), d = ToVec(df);
    Vec const n = Cross(Sub(p1, p0), Sub(p2, p0));
    double const denom = Dot(n, d);
    Reference r;
    if (Norm(n) == 0.0 || Norm(d) == 0.0 || denom == 0.0)
        return r;
    r.incidence = std::fabs(denom) / (Norm(n) * Norm(d));
    r.t = Dot(n, Sub(p0, o)) / denom;
    Vec const q{o.x + d.x * r.t, o.y + d.y * r.t, o.z + d.z * r.t};
    double const area = Dot(n, n);
    double const b1 = Dot(Cross(Sub(q, p0), Sub(p2, p0)), n) / area;
    double const b2 = Dot(Cross(Sub(p1, p0), Sub(q, p0)), n) / area;
    double const b0 = 1.0 - b1 - b2;
    double const height = std::sqrt(area) / std::max({Norm(Sub(p1, p0)), Norm(Sub(p2, p0)), Norm(Sub(p2, p1))});
    r.margin = std::min({b0, b1, b2}) * height;
    r.crosses = true;
    return r;
}

void AddTriangle(StaticMesh& mesh, Float3 a, Float3 b, Float3 c)
{
    for (Float3 corner : {a, b, c})
    {
        StaticMeshVertex vertex;
        vertex.position = corner;
        mesh.vertices.PushBack(vertex);
    }
}

Float3 Draw(std::mt19937& random, float extent)
{
    std::uniform_real_distribution<float> coordinate(-extent, extent);
    return {coordinate(random), coordinate(random), coordinate(random)};
}

TEST(RaycastMeshReference, RandomRaysAgreeWithTheDoublePrecisionIntersection)
{
    std::mt19937 random(20261231u);
    int hits = 0;
    int misses = 0;
    for (int trial = 0; trial < 4000; ++trial)
    {
        StaticMesh mesh;
        Float3 const a = Draw(random, 4.0f), b = Draw(random, 4.0f), c = Draw(random, 4.0f);
        AddTriangle(mesh, a, b, c);
        // Aim near the triangle half of the time so that both answers occur.
        Float3 const origin = Draw(random, 10.0f);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        float const u = unit(random), v = unit(random);
        Float3 const aim = a + (b - a) * u + (c - a) * v;
        Float3 const direction = trial % 2 == 0 ? (aim - origin) * (0.5f + unit(random)) : Draw(random, 1.0f);
        float const maxDistance = 0.5f + 3.0f * unit(random);

        Reference const expected = Intersect(a, b, c, origin, direction);
        // Within float rounding of an edge, of the plane's grazing angle, of
        // the start or of the limit the answer may go either way.
        if (!expected.crosses || expected.incidence < 0.05 || std::fabs(expected.margin) < 1e-3 ||
            std::fabs(expected.t) < 1e-3 || std::fabs(expected.t - maxDistance) < 1e-3)
            continue;
        bool const shouldHit = expected.margin > 0.0 && expected.t >= 0.0 && expected.t < maxDistance;

        MeshRayHit hit;
        bool const got = RaycastMesh(mesh, origin, direction, maxDistance, hit);
        ASSERT_EQ(got, shouldHit) << "trial " << trial << " t " << expected.t << " margin " << expected.margin;
        if (!got)
        {
            ++misses;
            continue;
        }
        ++hits;
        // Moeller-Trumbore in float: a few roundings of products of
        // coordinates up to ~15, divided by the incidence.
        double const scale = Norm(ToVec(origin)) + Norm(ToVec(direction)) * expected.t + 8.0;
        double const tolerance = 64.0 * 6e-8 * scale / (expected.incidence * Norm(ToVec(direction)));
        EXPECT_NEAR(hit.distance, expected.t, tolerance) << "trial " << trial;
        Vec const n = Cross(Sub(ToVec(b), ToVec(a)), Sub(ToVec(c), ToVec(a)));
        double const facing = Dot(n, ToVec(direction)) > 0.0 ? -1.0 : 1.0;
        EXPECT_NEAR(hit.normal.x, facing * n.x / Norm(n), 1e-5);
        EXPECT_NEAR(hit.normal.y, facing * n.y / Norm(n), 1e-5);
        EXPECT_NEAR(hit.normal.z, facing * n.z / Norm(n), 1e-5);
    }
    // The draw gives both answers in numbers; a broken draw would test nothing.
    EXPECT_GT(hits, 500);
    EXPECT_GT(misses, 500);
}

// A unit cube of twelve outward triangles around the origin.
StaticMesh& Cube(StaticMesh& mesh)
{
    Float3 const corners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                               {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    u32 const faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (Float3 corner : corners)
    {
        StaticMeshVertex vertex;
        vertex.position = corner;
        mesh.vertices.PushBack(vertex);
    }
    mesh.indices.Resize(36);
    u32 at = 0;
    for (auto const& face : faces)
        for (u32 k : {0u, 1u, 2u, 0u, 2u, 3u})
            mesh.indices.Set(at++, face[k]);
    return mesh;
}

TEST(RaycastMeshReference, BoundaryRaysFollowTheClosedIntervals)
{
    StaticMesh cube;
    Cube(cube);
    struct Case
    {
        char const* name;
        Float3 origin;
        Float3 direction;
        bool hits;
        float distance;
    };
    Case const cases[] = {
        // Exactly through a corner, an edge and a face diagonal (two triangles meet there).
        {"through a corner", {1, 1, 5}, {0, 0, -1}, true, 4.0f},
        {"through an edge", {0.25f, 1, 5}, {0, 0, -1}, true, 4.0f},
        {"along the face diagonal", {0.5f, 0.5f, 5}, {0, 0, -1}, true, 4.0f},
        {"from the centre", {0, 0, 0}, {0, 0, 1}, true, 1.0f},
        {"from inside, slanted", {0.5f, -0.25f, 0.0f}, {1, 0, 0}, true, 0.5f},
        {"starting on a face", {0.5f, 0.5f, 1}, {0, 0, 1}, true, 0.0f},
        // Skimming a face in its own plane: every determinant there is 0.
        {"in the plane of a face", {-5, 2, 1}, {1, 0, 0}, false, 0.0f},
        {"parallel just outside", {-5, 1.5f, 0}, {1, 0, 0}, false, 0.0f},
        {"zero direction inside", {0, 0, 0}, {0, 0, 0}, false, 0.0f},
        {"zero direction outside", {0, 0, 5}, {0, 0, 0}, false, 0.0f},
        {"pointing away", {0, 0, 5}, {0, 0, 1}, false, 0.0f},
        {"NaN direction", {0, 0, 5}, {0, std::nanf(""), -1}, false, 0.0f},
        {"NaN origin", {std::nanf(""), 0, 5}, {0, 0, -1}, false, 0.0f},
    };
    for (Case const& c : cases)
    {
        MeshRayHit hit;
        hit.distance = -7.0f;
        bool const got = RaycastMesh(cube, c.origin, c.direction, 100.0f, hit);
        EXPECT_EQ(got, c.hits) << c.name;
        if (c.hits && got)
        {
            EXPECT_FLOAT_EQ(hit.distance, c.distance) << c.name;
            EXPECT_TRUE(std::isfinite(hit.normal.x) && std::isfinite(hit.normal.y) && std::isfinite(hit.normal.z))
                << c.name;
        }
        if (!c.hits)
        {
            EXPECT_EQ(hit.distance, -7.0f) << c.name;
        }
    }
}

} // namespace
} // namespace foundation::geometry
