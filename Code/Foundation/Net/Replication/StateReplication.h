#pragma once
// The replicated state of one scene: network identities, baselines and
// deltas, and how a client makes the entities of replicated prefabs.
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Net/Replication/NetworkId.h"
#include "Foundation/Scene/Entity.h"

namespace foundation::scene
{
class Scene;
}

namespace foundation::net
{

class StateReplication
{
public:
    using SpawnHandler = core::Function<scene::EntityHandle(scene::Scene&, core::Guid const&, NetworkId)>;

    // An empty function clears the handler.
    void SetSpawnHandler(SpawnHandler handler);
    bool HasSpawnHandler() const noexcept;

private:
    SpawnHandler m_spawnHandler;
};

} // namespace foundation::net
