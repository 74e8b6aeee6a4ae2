/*
 * Defines the type records of the baked navigation zone and its runtime resource, and the factory
 * step from one to the other. Create reads the stored record from the content instance, checks its
 * type and loads its blob into the mesh of a new resource. The module at the end ties the
 * registration function and the factory table together.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Navigation/Resource/NavigationZone.h"

namespace foundation::navigation
{

core::TypeInfo const& NavigationZoneSource::StaticType()
{
    // Built on the first call and then kept for the life of the process, so the returned reference
    // stays valid.
    static core::TypeInfo const info = core::MakeTypeInfo<NavigationZoneSource>(
        "NavigationZoneSource", "rtti::navigation", &core::ISerializable::StaticType(), 2);
    return info;
}

void NavigationZoneSource::Serialize(core::ISerializer& serializer)
{
    // Stored under this key, so renaming it would leave existing records without a match.
    core::SerializeKeyed(serializer, "navMeshBlob", navMeshBlob);
}

core::TypeInfo const& NavigationZoneResource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<NavigationZoneResource>(
        "NavigationZoneResource", "rtti::navigation", &core::Object::StaticType(), 0);
    return info;
}

// Gives null when there is no usable record or no memory for the resource. An empty blob still
// gives a resource, so callers check IsValid() as well as null.
core::RefPtr<core::Object> NavigationZoneFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    // Null is tested first because the type check dereferences the record; the type check in turn
    // makes the static_cast below valid.
    if (record == nullptr || !core::IsSameOrDerivedFrom(&record->GetType(), NavigationZoneSource::StaticType()))
        return {};
    auto const& source = static_cast<NavigationZoneSource const&>(*record);
    // The first allocator holds the resource object itself, the second is passed to its
    // constructor for the mesh.
    core::RefPtr<NavigationZoneResource> zone = core::MakeRef<NavigationZoneResource>(m_allocator, m_allocator);
    if (zone == nullptr)
        return {};
    // A blob that does not load leaves the mesh empty; the scene system says so.
    if (!source.navMeshBlob.IsEmpty())
        zone->mesh.Load({source.navMeshBlob.Data(), source.navMeshBlob.Size()});
    return core::RefPtr<core::Object>(zone);
}

void RegisterNavigationResource()
{
    core::TypeRegistry& types = core::GlobalTypeRegistry();
    types.Register(NavigationZoneSource::StaticType(), core::kRuntimeTypeDomain);
    // Only the source is read from storage; the resource is made by the factory and needs no entry
    // here.
    core::RegisterSerializable<NavigationZoneSource>(core::GlobalSerializableRegistry());
    types.Register(NavigationZoneResource::StaticType(), core::kRuntimeTypeDomain);
}

resource::ResourceFactoryDesc const kNavigationResourceFactories[1] = {
    resource::FactoryWithAllocator<NavigationZoneResource, NavigationZoneSource, NavigationZoneFactory>(),
};

// 10 is the length of "navigation" and 1 the number of factories; both must change along with what
// they count.
resource::ResourceModule const kNavigationResourceModule{
    core::StringView(u8"navigation", 10), &RegisterNavigationResource, {kNavigationResourceFactories, 1}};

} // namespace foundation::navigation
