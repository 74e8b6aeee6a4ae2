/*
 * Converts meshes to and from flat records made of byte blobs and parallel arrays. The Serialize
 * methods pass a record's fields through a serializer, the Fill methods build a mesh from a
 * record, and the FromMesh methods go the other way. Filling repairs bad sub-mesh ranges and drops
 * level tables that do not fit, but it copies indices as they are, so IndicesFitVertices should be
 * asked beforehand. The skinned variants run the static step first and then add their own data.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Geometry/Resource/MeshSource.h"

#include <cstring>

namespace foundation::geometry
{

namespace
{

// Count is in elements, and from must hold at least count * sizeof(T) bytes. T has to be trivially
// copyable, as its bytes are copied raw.
template <class T>
void Bytes(core::Array<T>& to, core::Array<u8> const& from, usize count)
{
    to.Resize(count);
    // The size is checked again after Resize, so nothing is copied into an array that did not
    // reach the wanted length.
    if (count != 0 && to.Size() == count)
        std::memcpy(static_cast<void*>(to.Data()), from.Data(), count * sizeof(T));
}

template <class T>
void ToBytes(core::Array<u8>& to, core::Array<T> const& from)
{
    to.Resize(from.Size() * sizeof(T));
    if (!to.IsEmpty())
        std::memcpy(to.Data(), static_cast<void const*>(from.Data()), to.Size());
}

template <class T>
T EntryOr(core::Array<T> const& values, usize index, T fallback)
{
    return index < values.Size() ? values[index] : fallback;
}

// Level entries are taken over only as a whole and only when every range
// lies in the index list.
bool LevelsFit(StaticMeshSource const& source, usize subMeshCount)
{
    if (source.lodCount <= 1 || subMeshCount == 0)
        return false;
    // Level 0 is not stored here, hence the minus one: 2 sub-meshes and lodCount 4 need 6 starts
    // and 6 counts, but 4 coverage values. The product is taken in 64 bits so that a large
    // lodCount cannot wrap it into a match.
    u64 const entries = u64(subMeshCount) * (source.lodCount - 1);
    if (source.lodStart.Size() != entries || source.lodIndexCount.Size() != source.lodStart.Size() ||
        source.lodCoverage.Size() != source.lodCount)
        return false;
    for (usize i = 0; i < source.lodStart.Size(); ++i)
    {
        // Widened so that the sum of two large i32 values cannot overflow and slip under the
        // limit.
        i64 const start = source.lodStart[i];
        i64 const count = source.lodIndexCount[i];
        if (start < 0 || count < 0 || start + count > i64(source.indexData.Size()))
            return false;
    }
    return true;
}

} // namespace

core::TypeInfo const& StaticMeshSource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<StaticMeshSource>("StaticMeshSource", "rtti::geometry",
                                                                            &core::ISerializable::StaticType(), 5);
    return info;
}

core::TypeInfo const& SkinnedMeshSource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<SkinnedMeshSource>("SkinnedMeshSource", "rtti::geometry",
                                                                             &StaticMeshSource::StaticType(), 4);
    return info;
}

void StaticMeshSource::SerializeStatic(core::ISerializer& serializer)
{
    core::SerializeKeyed(serializer, "name", name);
    core::SerializeKeyed(serializer, "vertexBlob", vertexBlob);
    core::SerializeKeyed(serializer, "indexData", indexData);
    core::SerializeKeyed(serializer, "subStart", subStart);
    core::SerializeKeyed(serializer, "subCount", subCount);
    core::SerializeKeyed(serializer, "subMaterial", subMaterial);
    core::SerializeKeyed(serializer, "subPrim", subPrim);
    core::SerializeKeyed(serializer, "lodCount", lodCount);
    core::SerializeKeyed(serializer, "lodStart", lodStart);
    core::SerializeKeyed(serializer, "lodIndexCount", lodIndexCount);
    core::SerializeKeyed(serializer, "lodCoverage", lodCoverage);
}

void SkinnedMeshSource::Serialize(core::ISerializer& serializer)
{
    SerializeStatic(serializer);
    core::SerializeKeyed(serializer, "skinningBlob", skinningBlob);
    core::SerializeKeyed(serializer, "skeletonIndex", skeletonIndex);
    // Runs after vertexBlob has been read, because VertexCount is derived from it. An earlier
    // failure is kept rather than replaced, and writing is not checked. With 24 bytes per entry,
    // 100 vertices need exactly 2400 bytes.
    if (serializer.Mode() == core::SerializeMode::Read && serializer.IsPayloadOk() &&
        skinningBlob.Size() != usize(VertexCount()) * sizeof(VertexSkinning))
        serializer.FailPayload(core::ErrorCode::InvalidArgument);
}

bool StaticMeshSource::IndicesFitVertices() const noexcept
{
    // A record without indices passes; one with indices but no vertices fails at the first index.
    u32 const vertices = VertexCount();
    for (u32 index : indexData)
    {
        if (index >= vertices)
            return false;
    }
    return true;
}

void StaticMeshSource::FillStatic(StaticMesh& mesh) const
{
    mesh.name = name;
    // One pass copies the vertices and takes their bounds, rather than
    // constructing defaults, copying over them and reading them again.
    u32 const vertexCount = VertexCount();
    mesh.vertices.Clear();
    mesh.vertices.Reserve(vertexCount);
    AABB bounds = AABB::Empty();
    for (u32 i = 0; i < vertexCount; ++i)
    {
        StaticMeshVertex vertex;
        // The blob has no alignment guarantee, so each vertex is copied out. VertexCount rounds
        // down: a blob of 110 bytes holds two 52-byte vertices, and the last 6 bytes are ignored.
        std::memcpy(static_cast<void*>(&vertex), vertexBlob.Data() + usize(i) * sizeof(StaticMeshVertex),
                    sizeof(StaticMeshVertex));
        bounds.Expand(vertex.position);
        mesh.vertices.PushBack(vertex);
    }
    u32 const indexCount = u32(indexData.Size());
    mesh.indices.Resize(indexCount);
    mesh.indices.SetRange(0, {indexData.Data(), indexData.Size()});

    mesh.subMeshes.Clear();
    mesh.subMeshes.Reserve(subStart.Size());
    for (usize i = 0; i < subStart.Size(); ++i)
    {
        SubMesh sub;
        sub.indexStart = subStart[i];
        // The number of sub-meshes follows subStart alone; where a parallel array is shorter, the
        // missing entries read as 0.
        sub.indexCount = EntryOr(subCount, i, 0);
        sub.materialIndex = EntryOr(subMaterial, i, 0);
        sub.primitive = EntryOr(subPrim, i, u8(0));
        // The GPU would read past the index buffer.
        if (sub.indexStart < 0 || sub.indexCount < 0 || i64(sub.indexStart) + sub.indexCount > i64(indexCount))
        {
            // The sub-mesh is emptied but kept, because level entries find their level-0
            // counterpart by position and removing one would shift all that follow.
            sub.indexStart = 0;
            sub.indexCount = 0;
        }
        mesh.subMeshes.PushBack(sub);
    }

    // Reset before the check, so that a mesh being refilled does not keep levels from its previous
    // contents.
    mesh.lodCount = 1;
    mesh.lodSubMeshes.Clear();
    mesh.lodCoverage.Clear();
    usize const perLevel = mesh.subMeshes.Size();
    if (LevelsFit(*this, perLevel))
    {
        mesh.lodCount = lodCount;
        mesh.lodCoverage = lodCoverage;
        mesh.lodSubMeshes.Reserve(lodStart.Size());
        for (usize i = 0; i < lodStart.Size(); ++i)
        {
            // Levels store only ranges and borrow material and primitive from level 0. With 3
            // sub-meshes, entry 4 is the second one of level 2, and 4 % 3 picks sub-mesh 1.
            SubMesh const& base = mesh.subMeshes[i % perLevel];
            mesh.lodSubMeshes.PushBack(SubMesh{lodStart[i], lodIndexCount[i], base.materialIndex, base.primitive});
        }
    }
    // Without vertices the gathered box is still the empty one, so CalculateBounds puts a
    // zero-sized box at the origin instead.
    if (vertexCount != 0)
        mesh.bounds = bounds;
    else
        mesh.CalculateBounds();
}

void SkinnedMeshSource::FillSkinned(SkinnedMesh& mesh) const
{
    FillStatic(mesh);
    Bytes(mesh.skinning, skinningBlob, skinningBlob.Size() / sizeof(VertexSkinning));
    // Needs the vertices and the skinning in place, so it comes after both. If their counts
    // differ, the joint bounds stay empty and PosedBounds returns false.
    mesh.CalculateJointBounds();
    mesh.skeletonIndex = skeletonIndex;
}

void StaticMeshSource::FromMesh(StaticMesh const& mesh, StaticMeshSource& out)
{
    out.name = mesh.name;
    ToBytes(out.vertexBlob, mesh.vertices);
    out.indexData.Resize(mesh.IndexCount());
    for (u32 i = 0; i < mesh.IndexCount(); ++i)
        out.indexData[i] = mesh.indices.Get(i);
    // The record may have been used before, so its arrays are cleared before entries are appended.
    out.subStart.Clear();
    out.subCount.Clear();
    out.subMaterial.Clear();
    out.subPrim.Clear();
    for (SubMesh const& sub : mesh.subMeshes)
    {
        out.subStart.PushBack(sub.indexStart);
        out.subCount.PushBack(sub.indexCount);
        out.subMaterial.PushBack(sub.materialIndex);
        out.subPrim.PushBack(sub.primitive);
    }
    // Level 0 always exists, so a count of 0 is stored as 1.
    out.lodCount = mesh.lodCount == 0 ? 1 : mesh.lodCount;
    out.lodStart.Clear();
    out.lodIndexCount.Clear();
    // Only the ranges are written. A level sub-mesh whose material or primitive differs from level
    // 0 comes back from FillStatic with the level-0 values.
    for (SubMesh const& sub : mesh.lodSubMeshes)
    {
        out.lodStart.PushBack(sub.indexStart);
        out.lodIndexCount.PushBack(sub.indexCount);
    }
    out.lodCoverage = mesh.lodCoverage;
}

void SkinnedMeshSource::FromMesh(SkinnedMesh const& mesh, SkinnedMeshSource& out)
{
    // Qualified on purpose: a plain FromMesh would call this same method again without end.
    StaticMeshSource::FromMesh(mesh, out);
    ToBytes(out.skinningBlob, mesh.skinning);
    out.skeletonIndex = mesh.skeletonIndex;
}

} // namespace foundation::geometry
