/*
 * Bounds a skinned mesh in a given pose without visiting its vertices. CalculateJointBounds
 * gathers a box per joint around the vertices it influences, and PosedBounds moves those boxes by
 * the joint matrices and merges them. The boxes must be recalculated when vertices or skinning
 * change.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Geometry/Mesh.h"

namespace foundation::geometry
{

namespace
{

Float3 Row(Float4x4 const& m, int row)
{
    return {m(row, 0), m(row, 1), m(row, 2)};
}

Float3 Absolute(Float3 v)
{
    return {core::Abs(v.x), core::Abs(v.y), core::Abs(v.z)};
}

} // namespace

core::TypeInfo const& SkinnedMesh::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<SkinnedMesh>("SkinnedMesh", "rtti::geometry", &StaticMesh::StaticType(), 0);
    return info;
}

void SkinnedMesh::ClearForReload()
{
    StaticMesh::ClearForReload();
    skinning.Clear();
    jointBounds.Clear();
    skeletonIndex = -1;
}

void SkinnedMesh::CalculateJointBounds()
{
    jointBounds.Clear();
    if (vertices.IsEmpty() || skinning.Size() != vertices.Size())
        return;
    for (usize v = 0; v < vertices.Size(); ++v)
    {
        VertexSkinning const& influences = skinning[v];
        for (int i = 0; i < 4; ++i)
        {
            if (!(influences.weights[i] > 0.0f))
                continue;
            usize const joint = influences.joints[i];
            // Grows on demand: if joint 5 comes first, six boxes exist and the unused ones stay
            // empty, which PosedBounds skips.
            if (jointBounds.Size() <= joint)
                jointBounds.Resize(joint + 1, AABB::Empty());
            jointBounds[joint].Expand(vertices[v].position);
        }
    }
}

bool SkinnedMesh::PosedBounds(core::Span<Float4x4 const> joints, AABB& out) const
{
    if (jointBounds.IsEmpty() || joints.Size() < jointBounds.Size())
        return false;
    out = AABB::Empty();
    for (usize j = 0; j < jointBounds.Size(); ++j)
    {
        AABB const& box = jointBounds[j];
        if (!box.IsValid())
            continue;
        Float4x4 const& m = joints[j];
        Float3 const c = box.Center();
        Float3 const e = box.Extents();
        // Vectors multiply from the left, so row 3 holds the translation.
        Float3 const centre = Row(m, 0) * c.x + Row(m, 1) * c.y + Row(m, 2) * c.z + Row(m, 3);
        // Absolute values keep the box enclosing under rotation: a quarter turn about z takes
        // extents (2,1,0) to (1,2,0).
        Float3 const extent = Absolute(Row(m, 0)) * e.x + Absolute(Row(m, 1)) * e.y + Absolute(Row(m, 2)) * e.z;
        out.Expand(centre - extent);
        out.Expand(centre + extent);
    }
    return out.IsValid();
}

} // namespace foundation::geometry
