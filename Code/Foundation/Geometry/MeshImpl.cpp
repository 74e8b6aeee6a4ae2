/*
 * Implements the parts of StaticMesh that are independent of loading and shading: identity, reset,
 * level lookup, triangle corners, bounds and colour packing. A mesh without indices is read as a
 * plain triangle list, so corner numbers double as vertex numbers in TriangleCount and Corner.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Geometry/Mesh.h"

#include <atomic>

namespace foundation::geometry
{

namespace
{

std::atomic<u64> g_nextUid{1};

u32 PackChannel(f32 value) noexcept
{
    // Written as a negation so that NaN also gives 0; converting NaN to an integer is undefined.
    if (!(value >= 0.0f))
        return 0;
    // Truncates rather than rounds: 0.5 gives 127.
    return u32((value < 1.0f ? value : 1.0f) * 255.0f);
}

} // namespace

core::TypeInfo const& StaticMesh::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<StaticMesh>("StaticMesh", "rtti::geometry", &core::Object::StaticType(), 0);
    return info;
}

u64 StaticMesh::NextUid() noexcept
{
    // Relaxed order is enough, as only uniqueness matters.
    return g_nextUid.fetch_add(1, std::memory_order_relaxed);
}

bool StaticMesh::PosedBounds(core::Span<Float4x4 const>, AABB&) const
{
    return false;
}

void StaticMesh::ClearForReload()
{
    name.Clear();
    vertices.Clear();
    subMeshes.Clear();
    lodSubMeshes.Clear();
    lodCoverage.Clear();
    indices.Clear();
    bounds = AABB::Empty();
    lodCount = 1;
}

core::Span<SubMesh const> StaticMesh::SubMeshesForLod(u32 lod) const noexcept
{
    core::Span<SubMesh const> const base(subMeshes.Data(), subMeshes.Size());
    if (lod == 0 || lodCount <= 1 || subMeshes.IsEmpty())
        return base;
    usize const perLevel = subMeshes.Size();
    u32 const level = lod < lodCount - 1 ? lod : lodCount - 1;
    // With 3 sub-meshes and lodCount 3, lod 5 clamps to level 2, which needs 6 entries and starts
    // at entry 3.
    if (lodSubMeshes.Size() < perLevel * level)
        return base;
    return {lodSubMeshes.Data() + perLevel * (level - 1), perLevel};
}

u32 StaticMesh::TriangleCount() const noexcept
{
    return IndexCount() != 0 ? IndexCount() / 3 : VertexCount() / 3;
}

u32 StaticMesh::Corner(u32 triangle, u32 k) const noexcept
{
    u32 const i = triangle * 3 + k;
    return IndexCount() != 0 ? indices.Get(i) : i;
}

void StaticMesh::CalculateBounds()
{
    if (vertices.IsEmpty())
    {
        bounds = AABB(Float3::Zero, Float3::Zero);
        return;
    }
    bounds = AABB::Empty();
    for (StaticMeshVertex const& vertex : vertices)
        bounds.Expand(vertex.position);
}

u32 StaticMesh::PackColor(Float4 c)
{
    // The x channel lands in the low byte: (1, 0, 0, 1) packs to 0xFF0000FF.
    return PackChannel(c.x) | PackChannel(c.y) << 8 | PackChannel(c.z) << 16 | PackChannel(c.w) << 24;
}

} // namespace foundation::geometry
