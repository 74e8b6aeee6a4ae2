#include "Foundation/Geometry/Resource/MeshFactory.h"

#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"

namespace foundation::geometry
{

namespace
{

core::RefPtr<core::Object> BuildSkinned(core::IAllocator& allocator, SkinnedMeshSource const& source)
{
    core::RefPtr<SkinnedMesh> mesh = core::MakeRef<SkinnedMesh>(allocator);
    source.FillSkinned(*mesh);
    return core::RefPtr<core::Object>(mesh);
}

// The record when it is of `type` and its indices name its vertices; the
// GPU would read past the vertex buffer otherwise, so such a mesh is
// dropped, with a Warning naming the asset.
StaticMeshSource const* UsableRecord(core::ISerializable const* record, core::TypeInfo const& type,
                                     content::Instance& instance)
{
    if (record == nullptr || !core::IsSameOrDerivedFrom(&record->GetType(), type))
        return nullptr;
    auto const* source = static_cast<StaticMeshSource const*>(record);
    if (source->IndicesFitVertices())
        return source;
    core::Logf(core::LogLevel::Warning, u8"Mesh", u8"mesh '{}' is not made: an index runs past its {} vertices",
               instance.Path(), source->VertexCount());
    return nullptr;
}

} // namespace

core::RefPtr<core::Object> StaticMeshFactory::BuildMesh(content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    StaticMeshSource const* const source = UsableRecord(record.Get(), StaticMeshSource::StaticType(), instance);
    if (source == nullptr)
        return core::RefPtr<core::Object>();
    if (core::IsSameOrDerivedFrom(&record->GetType(), SkinnedMeshSource::StaticType()))
        return BuildSkinned(m_allocator, static_cast<SkinnedMeshSource const&>(*source));
    core::RefPtr<StaticMesh> mesh = core::MakeRef<StaticMesh>(m_allocator);
    source->FillStatic(*mesh);
    return core::RefPtr<core::Object>(mesh);
}

core::RefPtr<core::Object> SkinnedMeshFactory::BuildMesh(content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    StaticMeshSource const* const source = UsableRecord(record.Get(), SkinnedMeshSource::StaticType(), instance);
    if (source == nullptr)
        return core::RefPtr<core::Object>();
    return BuildSkinned(m_allocator, static_cast<SkinnedMeshSource const&>(*source));
}

void RegisterGeometryResourceTypes()
{
    core::TypeRegistry& types = core::GlobalTypeRegistry();
    core::SerializableRegistry& serializables = core::GlobalSerializableRegistry();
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

resource::ResourceModule const kGeometryResourceModule{
    core::StringView(u8"geometry", 8), &RegisterGeometryResourceTypes, {kGeometryResourceFactories, 2}};

} // namespace foundation::geometry
