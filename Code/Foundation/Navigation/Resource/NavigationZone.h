#pragma once
// A navigation zone asset: the stored record with the zone's baked blob, the
// resource holding the loaded mesh, its factory and the "navigation" module.
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Navigation/NavigationMesh.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::navigation
{

// "NavigationZoneSource" in "rtti::navigation", based on ISerializable, data version 2.
class NavigationZoneSource : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override;

    // Empty while the zone has not been baked.
    core::Array<u8> navMeshBlob;
};

// "NavigationZoneResource" in "rtti::navigation", based on Object. Immutable
// once made; a blob that did not load leaves the mesh empty.
class NavigationZoneResource final : public core::Object
{
public:
    explicit NavigationZoneResource(core::IAllocator& allocator) : mesh(allocator) {}

    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    bool IsValid() const { return mesh.IsValid(); }

    NavigationMesh mesh;
};

// Synchronous, and silent: the scene system reports zones without a mesh.
class NavigationZoneFactory final : public resource::IResourceFactory
{
public:
    explicit NavigationZoneFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return NavigationZoneResource::StaticType(); }
    core::TypeInfo const& CookedType() const override { return NavigationZoneSource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

// Both types in the global type registry (runtime domain), the source also in
// the serializable registry.
void RegisterNavigationResource();
extern resource::ResourceFactoryDesc const kNavigationResourceFactories[1];
// "navigation", registering with RegisterNavigationResource.
extern resource::ResourceModule const kNavigationResourceModule;

} // namespace foundation::navigation
