// Generated normals, tangents and bounds against shapes whose answers are
// known in closed form: a cube with one uv square per face (some mirrored),
// planes under skewed uv maps, an open cylinder with its uv seam, and a
// latitude-longitude unit sphere compared with its partial derivatives.
#include "Foundation/Geometry/Mesh.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace foundation::geometry
{
namespace
{

Float3 CrossOf(Float3 a, Float3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double DotD(Float3 a, Float3 b)
{
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

void Fill(StaticMesh& mesh, std::vector<StaticMeshVertex> const& vertices, std::vector<u32> const& indices)
{
    for (StaticMeshVertex const& vertex : vertices)
        mesh.vertices.PushBack(vertex);
    mesh.indices.Resize(u32(indices.size()));
    for (u32 index : indices)
        mesh.indices.Add(index);
}

TEST(AnalyticMesh, CubeFacesGetTheirNormalTheirUAxisAndTheHandednessOfTheirUvs)
{
    // Face corners are n / 2 + (s - 1/2) U + (t - 1/2) V at uv (s, t), so
    // dP/du = U and dP/dv = V; the handedness is the sign of (n x U) . V.
    struct Face
    {
        Float3 n;
        Float3 u;
        Float3 v;
        f32 w;
    };
    Face const faces[] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1.0f},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 1.0f},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 1.0f},
        // Mirrored uvs: V runs against n x U.
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, -1.0f},
        {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}, -1.0f},
    };
    std::vector<StaticMeshVertex> vertices;
    std::vector<u32> indices;
    for (Face const& face : faces)
    {
        // Wound so that (p1 - p0) x (p2 - p0) faces out whichever way V runs.
        bool const outward = DotD(CrossOf(face.u, face.v), face.n) > 0.0;
        u32 const base = u32(vertices.size());
        for (int corner = 0; corner < 4; ++corner)
        {
            f32 const s = f32(corner & 1);
            f32 const t = f32(corner >> 1);
            StaticMeshVertex vertex;
            vertex.position = face.n * 0.5f + face.u * (s - 0.5f) + face.v * (t - 0.5f);
            vertex.uv = {s, t};
            vertices.push_back(vertex);
        }
        u32 const quad[2][3] = {{0, 1, 3}, {0, 3, 2}};
        for (auto const& triangle : quad)
        {
            indices.push_back(base + triangle[0]);
            indices.push_back(base + (outward ? triangle[1] : triangle[2]));
            indices.push_back(base + (outward ? triangle[2] : triangle[1]));
        }
    }
    StaticMesh mesh;
    Fill(mesh, vertices, indices);
    mesh.GenerateNormals();
    mesh.GenerateTangents();
    mesh.CalculateBounds();
    EXPECT_EQ(mesh.bounds.min, Float3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(mesh.bounds.max, Float3(0.5f, 0.5f, 0.5f));
    for (u32 i = 0; i < mesh.VertexCount(); ++i)
    {
        Face const& face = faces[i / 4];
        StaticMeshVertex const& vertex = mesh.vertices[i];
        SCOPED_TRACE(i);
        EXPECT_NEAR(DotD(vertex.normal, face.n), 1.0, 1e-6);
        EXPECT_NEAR(DotD(vertex.tangent.XYZ(), face.u), 1.0, 1e-6);
        EXPECT_EQ(vertex.tangent.w, face.w);
    }
}

TEST(AnalyticMesh, PlanesUnderSkewedUvMapsTakeTheUDerivativeAsTheirTangent)
{
    // P(u, v) = u A + v B on the plane y = 0: dP/du = A whatever B is, so the
    // tangent is A normalised (already in the plane, so Gram-Schmidt leaves
    // it), and the handedness is the sign of (n x A) . B. Every triangle of
    // the grid has the same derivatives, so each vertex sees the same frame.
    struct Case
    {
        Float3 a;
        Float3 b;
        f32 w;
    };
    Case const cases[] = {
        {{1, 0, 0}, {0, 0, -1}, 1.0f},
        {{2, 0, 0.5f}, {0.3f, 0, -1.5f}, 1.0f},
        // B against n x A: mirrored uvs.
        {{2, 0, 0.5f}, {0.3f, 0, 1.5f}, -1.0f},
        {{0, 0, 3}, {-0.5f, 0, 0.25f}, -1.0f},
        {{-0.25f, 0, -0.25f}, {4, 0, -4}, -1.0f},
    };
    Float3 const up{0, 1, 0};
    for (Case const& c : cases)
    {
        constexpr u32 kSide = 3;
        std::vector<StaticMeshVertex> vertices;
        for (u32 j = 0; j <= kSide; ++j)
        {
            for (u32 i = 0; i <= kSide; ++i)
            {
                f32 const u = f32(i) / kSide - 0.4f;
                f32 const v = f32(j) / kSide + 0.2f;
                StaticMeshVertex vertex;
                vertex.position = c.a * u + c.b * v;
                vertex.uv = {u, v};
                vertices.push_back(vertex);
            }
        }
        // Wound so that the face normal is +y whichever way A x B points.
        bool const upward = DotD(CrossOf(c.a, c.b), up) > 0.0;
        std::vector<u32> indices;
        for (u32 j = 0; j < kSide; ++j)
        {
            for (u32 i = 0; i < kSide; ++i)
            {
                u32 const p = j * (kSide + 1) + i;
                u32 const q = p + 1;
                u32 const r = p + kSide + 1;
                u32 const s = r + 1;
                if (upward)
                    indices.insert(indices.end(), {p, q, s, p, s, r});
                else
                    indices.insert(indices.end(), {p, s, q, p, r, s});
            }
        }
        StaticMesh mesh;
        Fill(mesh, vertices, indices);
        mesh.GenerateNormals();
        mesh.GenerateTangents();
        double const length = std::sqrt(DotD(c.a, c.a));
        for (u32 i = 0; i < mesh.VertexCount(); ++i)
        {
            StaticMeshVertex const& vertex = mesh.vertices[i];
            SCOPED_TRACE(testing::Message()
                         << "A (" << c.a.x << ", " << c.a.z << "), B (" << c.b.x << ", " << c.b.z << "), vertex " << i);
            EXPECT_NEAR(DotD(vertex.normal, up), 1.0, 1e-6);
            EXPECT_NEAR(DotD(vertex.tangent.XYZ(), c.a) / length, 1.0, 1e-5);
            EXPECT_EQ(vertex.tangent.w, c.w);
        }
    }
}

TEST(AnalyticMesh, CylinderFramesFollowTheirFacesAndSplitAtTheUvSeam)
{
    // P(u, v) = (cos 2 pi u, 2 v, sin 2 pi u) with the seam column doubled
    // (u = 0 and u = 1 at one place), wound outward. Every face of the column
    // between angles p and p + step is a triangle of one area whose normal
    // points at p + step / 2, so a vertex's area-weighted normal points
    // between its two columns by the count of triangles it has in each: 3 and
    // 3 on inner rows, 1 and 2 on the bottom row and 2 and 1 on the top one,
    // as the quads' diagonals run; a seam vertex has the faces of one column
    // only. Each triangle's dP/du is its column's chord, so the tangent is
    // the normal turned a quarter about +y; dP/dv is +y, so (n x T) . B < 0
    // and the handedness is -1.
    constexpr u32 kSegments = 24;
    constexpr u32 kRows = 3;
    double const pi = std::numbers::pi;
    double const step = 2.0 * pi / kSegments;
    std::vector<StaticMeshVertex> vertices;
    for (u32 row = 0; row <= kRows; ++row)
    {
        for (u32 segment = 0; segment <= kSegments; ++segment)
        {
            double const phi = step * (segment % kSegments);
            StaticMeshVertex vertex;
            vertex.position = {f32(std::cos(phi)), 2.0f * f32(row) / kRows, f32(std::sin(phi))};
            vertex.uv = {f32(segment) / kSegments, f32(row) / kRows};
            vertices.push_back(vertex);
        }
    }
    auto at = [](u32 row, u32 segment) { return row * (kSegments + 1) + segment; };
    std::vector<u32> indices;
    for (u32 row = 0; row < kRows; ++row)
    {
        for (u32 segment = 0; segment < kSegments; ++segment)
        {
            u32 const a = at(row, segment);
            u32 const b = at(row, segment + 1);
            u32 const c = at(row + 1, segment);
            u32 const d = at(row + 1, segment + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    StaticMesh mesh;
    Fill(mesh, vertices, indices);
    mesh.GenerateNormals();
    mesh.GenerateTangents();
    mesh.CalculateBounds();
    EXPECT_EQ(mesh.bounds.min.y, 0.0f);
    EXPECT_EQ(mesh.bounds.max.y, 2.0f);
    EXPECT_EQ(mesh.bounds.max.x, 1.0f);
    EXPECT_NEAR(mesh.bounds.min.x, -1.0f, 1e-6f);

    for (u32 row = 0; row <= kRows; ++row)
    {
        double const right = row == 0 ? 1.0 : row == kRows ? 2.0 : 3.0;
        double const left = row == 0 ? 2.0 : row == kRows ? 1.0 : 3.0;
        for (u32 segment = 0; segment <= kSegments; ++segment)
        {
            double const phi = step * segment;
            double const towardRight = segment < kSegments ? right : 0.0;
            double const towardLeft = segment > 0 ? left : 0.0;
            double const x = towardRight * std::cos(phi + step / 2) + towardLeft * std::cos(phi - step / 2);
            double const z = towardRight * std::sin(phi + step / 2) + towardLeft * std::sin(phi - step / 2);
            double const length = std::hypot(x, z);
            Float3 const normal{f32(x / length), 0.0f, f32(z / length)};
            Float3 const along{-normal.z, 0.0f, normal.x};
            StaticMeshVertex const& vertex = mesh.vertices[at(row, segment)];
            SCOPED_TRACE(testing::Message() << "row " << row << ", segment " << segment);
            EXPECT_NEAR(DotD(vertex.normal, normal), 1.0, 1e-6);
            EXPECT_NEAR(DotD(vertex.tangent.XYZ(), along), 1.0, 1e-6);
            EXPECT_EQ(vertex.tangent.w, -1.0f);
        }
    }
    // The seam is one place with two frames, a step apart.
    StaticMeshVertex const& first = mesh.vertices[at(1, 0)];
    StaticMeshVertex const& last = mesh.vertices[at(1, kSegments)];
    EXPECT_EQ(first.position, last.position);
    EXPECT_NEAR(DotD(first.normal, last.normal), std::cos(step), 1e-6);
}

TEST(AnalyticMesh, SphereNormalsAreRadialAndTangentsFollowTheLongitude)
{
    // P(u, v) = (sin v' cos u', cos v', sin v' sin u') with u' = 2 pi u and
    // v' = pi v: the outward normal is P, dP/du runs along (-sin u', 0, cos u')
    // and dP/dv points to the south pole, so the frame is right-handed.
    constexpr u32 kRings = 16;
    constexpr u32 kSegments = 32;
    double const pi = std::numbers::pi;
    std::vector<StaticMeshVertex> vertices;
    for (u32 ring = 0; ring <= kRings; ++ring)
    {
        for (u32 segment = 0; segment <= kSegments; ++segment)
        {
            double const theta = pi * ring / kRings;
            double const phi = 2.0 * pi * segment / kSegments;
            StaticMeshVertex vertex;
            vertex.position = {f32(std::sin(theta) * std::cos(phi)), f32(std::cos(theta)),
                               f32(std::sin(theta) * std::sin(phi))};
            vertex.uv = {f32(segment) / kSegments, f32(ring) / kRings};
            vertices.push_back(vertex);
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
    Fill(mesh, vertices, indices);
    mesh.GenerateNormals();
    mesh.GenerateTangents();
    mesh.CalculateBounds();
    EXPECT_NEAR(mesh.bounds.min.x, -1.0f, 1e-6f);
    EXPECT_NEAR(mesh.bounds.max.x, 1.0f, 1e-6f);
    EXPECT_EQ(mesh.bounds.min.y, -1.0f);
    EXPECT_EQ(mesh.bounds.max.y, 1.0f);
    EXPECT_NEAR(mesh.bounds.min.z, -1.0f, 1e-6f);
    EXPECT_NEAR(mesh.bounds.max.z, 1.0f, 1e-6f);

    // Away from the poles and the seam, where a vertex sees faces on one
    // side only. Area weights lean a vertex toward the larger faces on the
    // equator's side, most next to the poles (about 2 degrees at 16 rings);
    // an inward, fallen-back or swapped frame is off by far more.
    double const within = std::cos(2.5 * pi / 180.0);
    for (u32 ring = 1; ring < kRings; ++ring)
    {
        for (u32 segment = 1; segment < kSegments; ++segment)
        {
            StaticMeshVertex const& vertex = mesh.vertices[at(ring, segment)];
            double const phi = 2.0 * pi * segment / kSegments;
            Float3 const along{f32(-std::sin(phi)), 0.0f, f32(std::cos(phi))};
            SCOPED_TRACE(testing::Message() << "ring " << ring << ", segment " << segment);
            EXPECT_GT(DotD(vertex.normal, vertex.position), within);
            EXPECT_GT(DotD(vertex.tangent.XYZ(), along), within);
            EXPECT_NEAR(DotD(vertex.tangent.XYZ(), vertex.normal), 0.0, 1e-5);
            EXPECT_EQ(vertex.tangent.w, 1.0f);
        }
    }
}

} // namespace
} // namespace foundation::geometry
