#pragma once
// The network feature's domain record: the two network component managers
// and the network scene system in every scene, the replication reflection,
// and the Net and NetworkComponent script facades.
#include "Engine/Domain/DomainModule.h"

namespace foundation::scene
{
class Scene;
}

namespace engine::net
{

// "net": every call the same record.
DomainModule const* NetDomain();
void AddNetworkSceneManagers(foundation::scene::Scene& scene);
// Net first, then NetworkComponent; each registers once.
void RegisterNetworkScriptFacades();

} // namespace engine::net
