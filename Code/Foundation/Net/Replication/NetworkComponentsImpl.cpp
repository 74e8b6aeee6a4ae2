/*
 * Describes the two networked components to the rest of the engine: how they go through a
 * serializer, how their managers find a record and what reflection and scripts see of them. Each
 * type builder does its work once, inside a function-local static, so manager constructors and the
 * explicit registration functions can call it in whatever order they run. The "net.replicated"
 * marks set here on the transform's properties are what the replication code looks for when it
 * picks the fields to send.
 */
#include "Foundation/Net/Replication/NetworkComponents.h"

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Script.Facades/ComponentAccess.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"

namespace foundation::net
{

namespace
{

core::String NetComponentText(char const* value)
{
    // The bytes pass through unchanged, so the literals handed in have to be valid UTF-8 already,
    // which plain ASCII is.
    return core::String(reinterpret_cast<char8_t const*>(value));
}

} // namespace

void Serialize(core::ISerializer& serializer, NetworkComponent& component)
{
    using namespace core::fields;
    ScalarField(serializer, "id", component.id.value);
    EnumField<core::u8>(serializer, "authority", component.authority);
    // Key names the value that comes next, so it has to stay directly ahead of GuidValue.
    serializer.Key("prefab");
    serializer.GuidValue(component.prefab);
}

void Serialize(core::ISerializer& serializer, NetworkedTransform& component)
{
    using namespace core::fields;
    ObjectField(serializer, "position", component.position);
    ObjectField(serializer, "rotation", component.rotation);
    ObjectField(serializer, "scale", component.scale);
}

NetworkComponentManager::NetworkComponentManager() : SerializableComponentManager(u8"net.Network")
{
    // Fills the type record from here too, so that a manager has it even where
    // RegisterReplicationComponents has not run.
    RttiRegisterValue_NetworkComponent();
}

NetworkedTransformComponentManager::NetworkedTransformComponentManager() : SerializableComponentManager(u8"net.Transform")
{
    RttiRegisterValue_NetworkedTransform();
}

core::Instance NetworkedTransformComponentManager::GetComponentInstance(scene::EntityHandle entity)
{
    // Finding the record at index 4 stores 5, so a walk in insertion order tries slot 5 for the
    // next entity. The number is only a hint, handed to GetAt together with the entity, and guards
    // no other data, so relaxed ordering is enough.
    core::u32 const next = m_next.load(std::memory_order_relaxed);
    NetworkedTransform* record = GetAt(next, entity);
    if (record == nullptr)
    {
        record = Get(entity);
        if (record == nullptr)
            return {};
    }
    // After the last record the hint equals the number of records, so GetAt has to cope with an
    // index one past the end.
    m_next.store(static_cast<core::u32>(record - Components().Data()) + 1, std::memory_order_relaxed);
    return core::Instance(record, &core::TypeOf<NetworkedTransform>());
}

void RttiRegisterEnum_NetworkAuthority()
{
    static bool const once = []
    {
        // The numbers repeat the enumerators of NetworkAuthority by hand, so the two must change
        // together.
        core::EnumBuilder<NetworkAuthority>("NetworkAuthority", kReplicationReflectionNamespace)
            .Value("Server", 0)
            .Value("Client", 1)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_NetworkComponent()
{
    // A local static is initialised once even when several threads arrive together; the others
    // wait, so none goes on with a half-built type.
    static bool const once = []
    {
        using Self = NetworkComponent;
        core::RegisterCoreTypes();
        RttiRegisterEnum_NetworkAuthority();
        core::TypeBuilder<Self> builder("NetworkComponent", kReplicationReflectionNamespace);
        builder.dataVersion = 1;
        builder.Attribute("displayName", NetComponentText("Network Identity"))
            .Attribute("category", NetComponentText("Networking"))
            .Attribute("description", NetComponentText("Marks the entity as networked, giving it a network id and an "
                                                       "owner, server or client."));
        foundation::script::AddComponentAccess(builder);
        // Reflection shows these but may not set them. None carries the "net.replicated" mark, so
        // the state functions write nothing for this component. The prefab gets no property,
        // although Serialize stores it.
        builder.Property<&Self::id>("id", core::PropertyFlags::ReadOnly)
            .Property<&Self::authority>("authority", core::PropertyFlags::ReadOnly)
            .Property<&Self::owner>("owner", core::PropertyFlags::ReadOnly);
        // Static storage keeps the built data alive after the lambda returns, for as long as the
        // interned record is in use.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_NetworkedTransform()
{
    static bool const once = []
    {
        using Self = NetworkedTransform;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("NetworkedTransform", kReplicationReflectionNamespace);
        builder.dataVersion = 1;
        builder.Attribute("displayName", NetComponentText("Networked Transform"))
            .Attribute("category", NetComponentText("Networking"))
            .Attribute("description", NetComponentText("Sends the entity's position, rotation and scale over the "
                                                       "network, smoothed on clients."));
        // The order of these calls is the order on the wire: 12 bytes of position, 16 of rotation,
        // 12 of scale, 40 in all. Reordering them, or dropping a mark, changes the blob for both
        // sender and receiver.
        builder.Property<&Self::position>("position")
            .PropAttribute("net.replicated", true)
            .Property<&Self::rotation>("rotation")
            .PropAttribute("net.replicated", true)
            .Property<&Self::scale>("scale")
            .PropAttribute("net.replicated", true);
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RegisterReplicationComponents()
{
    static bool const once = []
    {
        RttiRegisterEnum_NetworkAuthority();
        RttiRegisterValue_NetworkComponent();
        // The builder above has filled this record by now; a type is built before it is
        // registered.
        core::GlobalTypeRegistry().Register(core::TypeOf<NetworkComponent>(), core::kRuntimeTypeDomain);
        RttiRegisterValue_NetworkedTransform();
        core::GlobalTypeRegistry().Register(core::TypeOf<NetworkedTransform>(), core::kRuntimeTypeDomain);
        return true;
    }();
    (void)once;
}

void RegisterNetworkComponentScriptFacade()
{
    // Runs first so that the records used below are filled. The enum was built there but not
    // registered, which happens here. This function has no once guard of its own, so each call
    // repeats the registrations below.
    RegisterReplicationComponents();
    core::GlobalTypeRegistry().Register(core::TypeOf<NetworkAuthority>(), core::kRuntimeTypeDomain);
    core::GlobalTypeRegistry().Register(core::TypeOf<NetworkComponent>(), core::kRuntimeTypeDomain);
    foundation::script::RegisterExtraScriptRootType(&core::TypeOf<NetworkComponent>());
    foundation::script::RegisterExtraFacadeName(core::StringView(u8"NetworkComponent"));
}

} // namespace foundation::net
