/*
 * Finds the nearest triangle along a ray by testing the candidates one after another. RaycastMesh
 * chooses the corner ranges, RayTest maps corners to vertices, and each accepted hit shortens the
 * distance that later triangles have to beat. The caller's hit is written only on success.
 */
#include "Foundation/Geometry/Mesh.h"

namespace foundation::geometry
{

namespace
{

struct RayTest
{
    StaticMesh const& mesh;
    Float3 origin;
    Float3 direction;
    bool indexed;
    u64 total;
    f32 closest;
    MeshRayHit* hit;
    bool any = false;

    u32 VertexOf(u64 corner) const { return indexed ? mesh.indices.Get(u32(corner)) : u32(corner); }

    void Triangle(u32 i0, u32 i1, u32 i2)
    {
        u32 const count = mesh.VertexCount();
        if (i0 >= count || i1 >= count || i2 >= count)
            return;
        Float3 const p0 = mesh.vertices[i0].position;
        Float3 const p1 = mesh.vertices[i1].position;
        Float3 const p2 = mesh.vertices[i2].position;
        Float3 const e1 = p1 - p0;
        Float3 const e2 = p2 - p0;
        Float3 const pv = core::Cross(direction, e2);
        f32 const det = core::Dot(e1, pv);
        // The ray is nearly parallel to the triangle, or the triangle has no area. A negative
        // determinant passes, so back faces are hit too.
        if (core::Abs(det) < 1e-12f)
            return;
        Float3 const tv = origin - p0;
        f32 const u = core::Dot(tv, pv) / det;
        if (u < 0.0f || u > 1.0f)
            return;
        Float3 const qv = core::Cross(tv, e1);
        f32 const v = core::Dot(direction, qv) / det;
        if (v < 0.0f || u + v > 1.0f)
            return;
        f32 const t = core::Dot(e2, qv) / det;
        // The negated tests also reject NaN. Since the comparison is strict, the earlier of two
        // equally distant triangles wins and a hit exactly at maxDistance does not count.
        if (!(t >= 0.0f) || !(t < closest))
            return;
        closest = t;
        any = true;
        Float3 const cross = core::Cross(e1, e2);
        Float3 normal = core::LengthSquared(cross) == 0.0f ? Float3(0.0f, 1.0f, 0.0f) : core::Normalized(cross);
        // Turns the normal against the ray, whichever side was hit.
        if (core::Dot(normal, direction) > 0.0f)
            normal = -normal;
        hit->distance = t;
        hit->point = origin + direction * t;
        hit->normal = normal;
        hit->vertexA = p0;
        hit->vertexB = p1;
        hit->vertexC = p2;
    }

    void Range(u64 start, u64 count)
    {
        // Clamps to the corners that exist: start 6, count 6 and total 10 end at 10, so corners 6
        // to 8 are tested and corner 9 is left over.
        u64 const end = start + count < total ? start + count : total;
        for (u64 corner = start; corner + 2 < end; corner += 3)
            Triangle(VertexOf(corner), VertexOf(corner + 1), VertexOf(corner + 2));
    }
};

} // namespace

bool RaycastMesh(StaticMesh const& mesh, Float3 origin, Float3 direction, f32 maxDistance, MeshRayHit& hit)
{
    bool const indexed = mesh.IndexCount() != 0;
    RayTest test{mesh, origin, direction, indexed, indexed ? mesh.IndexCount() : mesh.VertexCount(), maxDistance,
                 &hit};
    if (mesh.subMeshes.IsEmpty())
    {
        test.Range(0, test.total);
        return test.any;
    }
    for (SubMesh const& sub : mesh.subMeshes)
    {
        // These are the level-0 ranges; sub-meshes with another primitive value are skipped.
        if (sub.primitive == 0 && sub.indexStart >= 0 && sub.indexCount > 0)
            test.Range(u64(sub.indexStart), u64(sub.indexCount));
    }
    return test.any;
}

} // namespace foundation::geometry
