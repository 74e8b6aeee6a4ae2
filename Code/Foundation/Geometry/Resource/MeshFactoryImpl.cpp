/*
 * Turns stored mesh records into mesh objects and describes the factories that do so to the
 * resource system. Each BuildMesh reads the record from the content instance, has UsableRecord
 * check its type and indices, and then fills a new mesh from it. An empty reference is the result
 * when the record cannot be used. RegisterGeometryResourceTypes enters the record and mesh types
 * in the global registries.
 */
#include "Foundation/Geometry/Resource/MeshFactory.h"

#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"

#include <cmath>
#include <cstring>

namespace foundation::geometry
{

namespace
{

// Expects a record that has passed UsableRecord, since filling copies the indices without checking
// them.
core::RefPtr<core::Object> BuildSkinned(core::IAllocator& allocator, SkinnedMeshSource const& source)
{
    core::RefPtr<SkinnedMesh> mesh = core::MakeRef<SkinnedMesh>(allocator);
    source.FillSkinned(*mesh);
    return core::RefPtr<core::Object>(mesh);
}

// What the mesh is built with regardless: vertices at positions that are
// not numbers, and sub-meshes reaching past the indices, which draw nothing.
void WarnOfDamage(StaticMeshSource const& source, content::Instance& instance)
{
    u32 const vertices = source.VertexCount();
    u32 badVertices = 0;
    u32 firstBadVertex = 0;
    for (u32 i = 0; i < vertices; ++i)
    {
        Float3 position;
        // Copied out because a byte blob promises no alignment for floats. Reading at the start of
        // each vertex relies on position being the first member of StaticMeshVertex.
        std::memcpy(static_cast<void*>(&position), source.vertexBlob.Data() + usize(i) * sizeof(StaticMeshVertex),
                    sizeof(Float3));
        if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z))
            continue;
        // Counts the bad vertices and remembers the first, so that a badly damaged mesh gives one
        // log line instead of thousands.
        if (badVertices++ == 0)
            firstBadVertex = i;
    }
    if (badVertices != 0)
        core::Logf(core::LogLevel::Warning, u8"Mesh",
                   u8"mesh '{}': {} of its {} vertices (the first is vertex {}) have a position that is not a finite "
                   u8"number",
                   instance.Path(), badVertices, vertices, firstBadVertex);

    // 64-bit and signed, so that start + count below cannot overflow as two i32 values could, and
    // negative values compare correctly.
    i64 const indices = i64(source.indexData.Size());
    usize badRanges = 0;
    usize firstBadRange = 0;
    for (usize i = 0; i < source.subStart.Size(); ++i)
    {
        i64 const start = source.subStart[i];
        // A missing count is taken as 0, as FillStatic does, so the warning and the built mesh
        // agree.
        i64 const count = i < source.subCount.Size() ? source.subCount[i] : 0;
        // With 300 indices, start 290 and count 12 end at 302 and are reported, while start 300
        // and count 0 pass. FillStatic applies the same test and empties the ranges that fail it.
        if (start >= 0 && count >= 0 && start + count <= indices)
            continue;
        if (badRanges++ == 0)
            firstBadRange = i;
    }
    if (badRanges != 0)
    {
        usize const i = firstBadRange;
        core::Logf(core::LogLevel::Warning, u8"Mesh",
                   u8"mesh '{}': {} of its {} sub-meshes lie outside its {} indices (the first, sub-mesh {}, starts "
                   u8"at {} and counts {}); they draw nothing",
                   instance.Path(), badRanges, source.subStart.Size(), indices, i, source.subStart[i],
                   i < source.subCount.Size() ? source.subCount[i] : 0);
    }
}

// The record when it is of `type` and its indices name its vertices; the
// GPU would read past the vertex buffer otherwise, so such a mesh is
// dropped, with a Warning naming the asset.
StaticMeshSource const* UsableRecord(core::ISerializable const* record, core::TypeInfo const& type,
                                     content::Instance& instance)
{
    // Makes the cast below valid, provided that type is StaticMeshSource or derived from it. A
    // record that is absent or of another type is turned down without a log line.
    if (record == nullptr || !core::IsSameOrDerivedFrom(&record->GetType(), type))
        return nullptr;
    auto const* source = static_cast<StaticMeshSource const*>(record);
    // The index check comes first, so a mesh that is dropped logs that one reason and no lesser
    // damage.
    if (source->IndicesFitVertices())
    {
        WarnOfDamage(*source, instance);
        return source;
    }
    core::Logf(core::LogLevel::Warning, u8"Mesh", u8"mesh '{}' is not made: an index runs past its {} vertices",
               instance.Path(), source->VertexCount());
    return nullptr;
}

} // namespace

core::RefPtr<core::Object> StaticMeshFactory::BuildMesh(content::Instance& instance)
{
    // This reference keeps the record alive while the raw source pointer is in use. The mesh gets
    // copies of the data, so the record can go when the method returns.
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    StaticMeshSource const* const source = UsableRecord(record.Get(), StaticMeshSource::StaticType(), instance);
    if (source == nullptr)
        return core::RefPtr<core::Object>();
    // Asks for the record's actual type. Without this branch a skinned record would still load,
    // but would lose its skinning and skeleton index.
    if (core::IsSameOrDerivedFrom(&record->GetType(), SkinnedMeshSource::StaticType()))
        return BuildSkinned(m_allocator, static_cast<SkinnedMeshSource const&>(*source));
    core::RefPtr<StaticMesh> mesh = core::MakeRef<StaticMesh>(m_allocator);
    source->FillStatic(*mesh);
    return core::RefPtr<core::Object>(mesh);
}

core::RefPtr<core::Object> SkinnedMeshFactory::BuildMesh(content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    // Asking for the skinned type here is what makes the downcast below valid; a plain static
    // record gives null.
    StaticMeshSource const* const source = UsableRecord(record.Get(), SkinnedMeshSource::StaticType(), instance);
    if (source == nullptr)
        return core::RefPtr<core::Object>();
    return BuildSkinned(m_allocator, static_cast<SkinnedMeshSource const&>(*source));
}

void RegisterGeometryResourceTypes()
{
    core::TypeRegistry& types = core::GlobalTypeRegistry();
    core::SerializableRegistry& serializables = core::GlobalSerializableRegistry();
    // The records are registered as types and as serializables, the meshes only as types, because
    // it is the records that are read from storage.
    types.Register(StaticMeshSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<StaticMeshSource>(serializables);
    types.Register(StaticMesh::StaticType(), core::kRuntimeTypeDomain);
    types.Register(SkinnedMeshSource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<SkinnedMeshSource>(serializables);
    types.Register(SkinnedMesh::StaticType(), core::kRuntimeTypeDomain);
}

resource::ResourceFactoryDesc const kGeometryResourceFactories[2] = {
    resource::FactoryWithAllocator<StaticMesh, StaticMeshSource, StaticMeshFactory>(),
    resource::FactoryWithAllocator<SkinnedMesh, SkinnedMeshSource, SkinnedMeshFactory>(),
};

// The 8 is the length of the name and the 2 that of the table above; both are written by hand and
// have to follow any change.
resource::ResourceModule const kGeometryResourceModule{
    core::StringView(u8"geometry", 8), &RegisterGeometryResourceTypes, {kGeometryResourceFactories, 2}};

} // namespace foundation::geometry
