// Vertex normals and tangents generated from a mesh's triangles.
#include "Foundation/Geometry/Mesh.h"

namespace foundation::geometry
{

namespace
{

constexpr f32 kMinLengthSquared = 1e-4f;

// `corner(i)` gives the vertex index of corner i; triangles naming a vertex
// past the array are left out.
template <class CornerOf>
void AccumulateTangents(core::Span<StaticMeshVertex> vertices, u32 cornerCount, CornerOf&& corner)
{
    if (cornerCount < 3)
        return;
    // Sums per vertex, so that a vertex shared by several triangles gets a blend of their
    // directions.
    usize const count = vertices.Size();
    core::Array<Float3> tangents;
    core::Array<Float3> bitangents;
    tangents.Resize(count);
    bitangents.Resize(count);
    for (u32 triangle = 0; triangle < cornerCount / 3; ++triangle)
    {
        u32 const i0 = corner(triangle * 3);
        u32 const i1 = corner(triangle * 3 + 1);
        u32 const i2 = corner(triangle * 3 + 2);
        if (i0 >= count || i1 >= count || i2 >= count)
            continue;
        StaticMeshVertex const& v0 = vertices[i0];
        StaticMeshVertex const& v1 = vertices[i1];
        StaticMeshVertex const& v2 = vertices[i2];
        Float3 const e1 = v1.position - v0.position;
        Float3 const e2 = v2.position - v0.position;
        f32 const du1 = v1.uv.x - v0.uv.x;
        f32 const dv1 = v1.uv.y - v0.uv.y;
        f32 const du2 = v2.uv.x - v0.uv.x;
        f32 const dv2 = v2.uv.y - v0.uv.y;
        f32 const det = du1 * dv2 - du2 * dv1;
        Float3 t;
        Float3 b;
        // The determinant is twice the triangle's signed UV area, and a value near zero would blow
        // up the division. For UVs (0,0), (1,0), (0,1) it is 1, which makes t equal e1 and b equal
        // e2.
        if (core::Abs(det) > 1e-4f)
        {
            t = (e1 * dv2 - e2 * dv1) / det;
            b = (e2 * du1 - e1 * du2) / det;
        }
        for (u32 index : {i0, i1, i2})
        {
            tangents[index] += t;
            bitangents[index] += b;
        }
    }
    for (usize v = 0; v < count; ++v)
    {
        Float3 const n = vertices[v].normal;
        Float3 const sum = tangents[v];
        // Stands whenever the summed tangents cancel out or run along the normal, so the vertex
        // still gets a usable direction.
        Float3 tangent = StaticMesh::DefaultTangent(n);
        if (core::LengthSquared(sum) > kMinLengthSquared)
        {
            // Removes the part of the sum that lies along the normal. This is only right for a
            // unit normal, so normals have to be final before tangents are generated.
            Float3 const orthogonal = sum - n * core::Dot(n, sum);
            f32 const lengthSquared = core::LengthSquared(orthogonal);
            if (lengthSquared > kMinLengthSquared)
                tangent = orthogonal / core::Sqrt(lengthSquared);
        }
        // The sign records whether the UVs are mirrored, so the bitangent can be rebuilt as
        // cross(n, tangent) * w. A zero bitangent sum gives +1.
        f32 const handedness = core::Dot(core::Cross(n, tangent), bitangents[v]) < 0.0f ? -1.0f : 1.0f;
        vertices[v].tangent = Float4(tangent.x, tangent.y, tangent.z, handedness);
    }
}

} // namespace

Float3 StaticMesh::DefaultTangent(Float3 n)
{
    // Both choices are perpendicular to n. The first shrinks to nothing as n nears the y axis,
    // hence the switch at 0.9: (0,0,1) gives (-1,0,0) and (0,1,0) gives (0,0,-1). A zero normal
    // falls through to the x axis below.
    Float3 const across = core::Abs(n.y) < 0.9f ? Float3(-n.z, 0.0f, n.x) : Float3(0.0f, n.z, -n.y);
    f32 const lengthSquared = core::LengthSquared(across);
    return lengthSquared > kMinLengthSquared ? across / core::Sqrt(lengthSquared) : Float3(1.0f, 0.0f, 0.0f);
}

void StaticMesh::GenerateNormals()
{
    u32 const corners = IndexCount() != 0 ? IndexCount() : VertexCount();
    // Leaves before the normals are cleared, so a mesh without a whole triangle keeps those it
    // has.
    if (corners < 3)
        return;
    u32 const count = VertexCount();
    for (StaticMeshVertex& vertex : vertices)
        vertex.normal = Float3::Zero;
    for (u32 triangle = 0; triangle < corners / 3; ++triangle)
    {
        u32 const i0 = Corner(triangle, 0);
        u32 const i1 = Corner(triangle, 1);
        u32 const i2 = Corner(triangle, 2);
        if (i0 >= count || i1 >= count || i2 >= count)
            continue;
        Float3 const p0 = vertices[i0].position;
        // Left unnormalized on purpose of weighting: its length is twice the triangle's area, so a
        // right triangle with legs of 2 counts four times as much as one with legs of 1.
        Float3 const face = core::Cross(vertices[i1].position - p0, vertices[i2].position - p0);
        vertices[i0].normal += face;
        vertices[i1].normal += face;
        vertices[i2].normal += face;
    }
    for (StaticMeshVertex& vertex : vertices)
    {
        f32 const lengthSquared = core::LengthSquared(vertex.normal);
        // Vertices that no triangle uses, or whose faces cancel out, point up along y instead of
        // being divided by a length near zero.
        vertex.normal = lengthSquared > kMinLengthSquared ? vertex.normal / core::Sqrt(lengthSquared)
                                                          : Float3(0.0f, 1.0f, 0.0f);
    }
}

void StaticMesh::GenerateTangents()
{
    u32 const corners = IndexCount() != 0 ? IndexCount() : VertexCount();
    bool const indexed = IndexCount() != 0;
    AccumulateTangents({vertices.Data(), vertices.Size()}, corners,
                       [&](u32 i) { return indexed ? indices.Get(i) : i; });
}

void StaticMesh::GenerateTangents(core::Span<StaticMeshVertex> vertices, core::Span<u32 const> indices)
{
    // Clamped so that a span longer than u32 can count does not wrap to a small number.
    u32 const corners = indices.Size() < 0xFFFFFFFFu ? u32(indices.Size()) : 0xFFFFFFFFu;
    AccumulateTangents(vertices, corners, [&](u32 i) { return indices[i]; });
}

} // namespace foundation::geometry
