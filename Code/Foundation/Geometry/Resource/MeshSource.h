#pragma once
// The stored forms of meshes: every byte is inside the record (vertices in
// the 52-byte layout, skinning in the 24-byte layout), with level-0
// submeshes and further levels of detail as parallel arrays.
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Geometry/Mesh.h"

namespace foundation::geometry
{

class StaticMeshSource : public core::ISerializable
{
public:
    // "StaticMeshSource" in "rtti::geometry", based on ISerializable, data version 5.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Serialize(core::ISerializer& serializer) override { SerializeStatic(serializer); }
    // "name", "vertexBlob", "indexData", "subStart", "subCount",
    // "subMaterial", "subPrim", "lodCount", "lodStart", "lodIndexCount",
    // "lodCoverage", in this order, none optional.
    void SerializeStatic(core::ISerializer& serializer);

    // Record to mesh. Whole vertices only; a level-0 range that is negative
    // or leaves the index list is made empty; levels that do not fit are
    // dropped, leaving one level.
    void FillStatic(StaticMesh& mesh) const;
    // Whether every index names one of the record's vertices.
    bool IndicesFitVertices() const noexcept;
    u32 VertexCount() const noexcept { return u32(vertexBlob.Size() / sizeof(StaticMeshVertex)); }

    // Mesh to record.
    static void FromMesh(StaticMesh const& mesh, StaticMeshSource& out);

    core::String name;
    core::Array<u8> vertexBlob;
    core::Array<u32> indexData;
    core::Array<i32> subStart;
    core::Array<i32> subCount;
    core::Array<i32> subMaterial;
    core::Array<u8> subPrim;
    u32 lodCount = 1;
    // Blocks of one entry per level-0 submesh, level 1 first.
    core::Array<i32> lodStart;
    core::Array<i32> lodIndexCount;
    // One per level, level 0 first.
    core::Array<f32> lodCoverage;
};

class SkinnedMeshSource final : public StaticMeshSource
{
public:
    // "SkinnedMeshSource" in "rtti::geometry", based on StaticMeshSource, data version 4.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The static keys, then "skinningBlob" and "skeletonIndex". Reading fails
    // with InvalidArgument unless the skinning covers exactly the vertices.
    void Serialize(core::ISerializer& serializer) override;

    void FillSkinned(SkinnedMesh& mesh) const;
    static void FromMesh(SkinnedMesh const& mesh, SkinnedMeshSource& out);

    core::Array<u8> skinningBlob;
    i32 skeletonIndex = -1;
};

} // namespace foundation::geometry
