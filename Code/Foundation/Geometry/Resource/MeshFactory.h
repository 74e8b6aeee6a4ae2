#pragma once
// Builds StaticMesh and SkinnedMesh products from mesh records. The decode
// stage builds the whole CPU mesh on a task-pool worker; the finalize stage
// only hands it over (the GPU upload happens on first draw). The geometry
// resource module.
#include "Foundation/Geometry/Resource/MeshSource.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::geometry
{

class StaticMeshFactory final : public resource::IResourceFactory
{
public:
    explicit StaticMeshFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return StaticMesh::StaticType(); }
    core::TypeInfo const& CookedType() const override { return StaticMeshSource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
    bool SupportsAsync() const override { return true; }
    core::RefPtr<core::Object> DecodeStage(content::Instance& instance) override { return BuildMesh(instance); }
    core::RefPtr<core::Object> FinalizeStage(resource::ResourceManager& manager,
                                             core::RefPtr<core::Object> decoded) override;

    // A skinned record gives a SkinnedMesh (which is also a StaticMesh); a
    // record with an index past its vertices gives nothing.
    core::RefPtr<core::Object> BuildMesh(content::Instance& instance);

private:
    core::IAllocator& m_allocator;
};

class SkinnedMeshFactory final : public resource::IResourceFactory
{
public:
    explicit SkinnedMeshFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return SkinnedMesh::StaticType(); }
    core::TypeInfo const& CookedType() const override { return SkinnedMeshSource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
    bool SupportsAsync() const override { return true; }
    core::RefPtr<core::Object> DecodeStage(content::Instance& instance) override { return BuildMesh(instance); }
    core::RefPtr<core::Object> FinalizeStage(resource::ResourceManager& manager,
                                             core::RefPtr<core::Object> decoded) override;

    // Only a skinned record gives a product.
    core::RefPtr<core::Object> BuildMesh(content::Instance& instance);

private:
    core::IAllocator& m_allocator;
};

// StaticMeshSource (serializable), StaticMesh, SkinnedMeshSource
// (serializable) and SkinnedMesh in the global registries.
void RegisterGeometryResourceTypes();

// StaticMeshFactory, then SkinnedMeshFactory, each made with the allocator.
extern resource::ResourceFactoryDesc const kGeometryResourceFactories[2];
// "geometry", registering with RegisterGeometryResourceTypes.
extern resource::ResourceModule const kGeometryResourceModule;

} // namespace foundation::geometry
