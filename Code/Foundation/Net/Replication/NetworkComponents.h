#pragma once
// The two scene components of a networked game: the network identity of an
// entity ("net.Network") and the transform that travels to clients
// ("net.Transform"), with their managers.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Net/Replication/NetworkId.h"
#include "Foundation/Scene/ComponentManager.h"

#include <atomic>

namespace foundation::net
{

inline constexpr char const* kReplicationReflectionNamespace = "rtti::net";

enum class NetworkAuthority : core::u8
{
    Server = 0,
    Client = 1,
};

struct NetworkComponent
{
    NetworkId id;
    NetworkAuthority authority = NetworkAuthority::Server;
    // The prefab clients make the entity from; nil for authored entities.
    core::Guid prefab;
    // Peer id of the owning connection; 0 is the server. Never stored.
    core::u32 owner = 0;
};

struct NetworkedTransform
{
    core::Float3 position{0.0f, 0.0f, 0.0f};
    core::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    core::Float3 scale{1.0f, 1.0f, 1.0f};
};

// "id", "authority", "prefab"; the owner stays out of scene files.
void Serialize(core::ISerializer& serializer, NetworkComponent& component);
// "position", "rotation", "scale" as objects of f32.
void Serialize(core::ISerializer& serializer, NetworkedTransform& component);

class NetworkComponentManager final : public scene::SerializableComponentManager<NetworkComponent>
{
public:
    NetworkComponentManager();
};

class NetworkedTransformComponentManager final : public scene::SerializableComponentManager<NetworkedTransform>
{
public:
    NetworkedTransformComponentManager();

    // Replication asks for the records entity by entity in the order they
    // were added: the one after the last found is tried before the map.
    core::Instance GetComponentInstance(scene::EntityHandle entity) override;

private:
    std::atomic<core::u32> m_next{0};
};

void RttiRegisterEnum_NetworkAuthority();
void RttiRegisterValue_NetworkComponent();
void RttiRegisterValue_NetworkedTransform();
// Builds the three types and registers the two components, once per process.
void RegisterReplicationComponents();
// Makes NetworkComponent reachable from scripts ("NetworkComponent").
void RegisterNetworkComponentScriptFacade();

} // namespace foundation::net
