#pragma once
// Builds StaticMesh and SkinnedMesh products from mesh records. The decode
// stage builds the whole CPU mesh on a task-pool worker; the finalize stage
// only hands it over (the GPU upload happens on first draw). The geometry
// resource module.
#include "Foundation/Geometry/Resource/MeshSource.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::geometry
{

// What both mesh factories share: the whole mesh is built wherever it is
// asked for (on the worker when asynchronous), and the finalize stage hands
// the decoded mesh over as it is.
class MeshFactoryBase : public resource::IResourceFactory
{
public:
    core::RefPtr<core::Object> Create(resource::ResourceManager&, content::Instance& instance) override
    {
        return BuildMesh(instance);
    }
    bool SupportsAsync() const override { return true; }
    core::RefPtr<core::Object> DecodeStage(content::Instance& instance) override { return BuildMesh(instance); }
    core::RefPtr<core::Object> FinalizeStage(resource::ResourceManager&, core::RefPtr<core::Object> decoded) override
    {
        return decoded;
    }

    // Empty without a record the factory reads, or when the record has an
    // index past its vertices.
    virtual core::RefPtr<core::Object> BuildMesh(content::Instance& instance) = 0;

protected:
    explicit MeshFactoryBase(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::IAllocator& m_allocator;
};

class StaticMeshFactory final : public MeshFactoryBase
{
public:
    explicit StaticMeshFactory(core::IAllocator& allocator) : MeshFactoryBase(allocator) {}

    core::TypeInfo const& ProductType() const override { return StaticMesh::StaticType(); }
    core::TypeInfo const& CookedType() const override { return StaticMeshSource::StaticType(); }
    // A skinned record gives a SkinnedMesh, which is also a StaticMesh.
    core::RefPtr<core::Object> BuildMesh(content::Instance& instance) override;
};

class SkinnedMeshFactory final : public MeshFactoryBase
{
public:
    explicit SkinnedMeshFactory(core::IAllocator& allocator) : MeshFactoryBase(allocator) {}

    core::TypeInfo const& ProductType() const override { return SkinnedMesh::StaticType(); }
    core::TypeInfo const& CookedType() const override { return SkinnedMeshSource::StaticType(); }
    // Only a skinned record gives a product.
    core::RefPtr<core::Object> BuildMesh(content::Instance& instance) override;
};

// StaticMeshSource (serializable), StaticMesh, SkinnedMeshSource
// (serializable) and SkinnedMesh in the global registries.
void RegisterGeometryResourceTypes();

// StaticMeshFactory, then SkinnedMeshFactory, each made with the allocator.
extern resource::ResourceFactoryDesc const kGeometryResourceFactories[2];
// "geometry", registering with RegisterGeometryResourceTypes.
extern resource::ResourceModule const kGeometryResourceModule;

} // namespace foundation::geometry
