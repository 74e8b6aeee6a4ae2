/*
 * Gives the engine one constant record of the network feature and drives network transport after
 * each frame's update. NetworkSubsystem visits the run manager's runs, looks up each one's network
 * controller and updates its endpoint, if it has one, flushing the run's mutations afterwards.
 */
#include "Engine/Network/NetDomain.h"
#include "Engine/Network/NetworkSceneSystem.h"
#include "Engine/Network/NetworkSubsystem.h"

#include "Foundation/Net/Manager/Net.h"
#include "Foundation/Net/Manager/NetworkController.h"
#include "Foundation/Net/Manager/NetworkManager.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Run/Run.h"
#include "Foundation/Run/RunManager.h"
#include "Foundation/Run/RunMutations.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"

namespace engine::net
{

namespace core = foundation::core;
namespace fnet = foundation::net;

namespace
{

// The name's length is written out and must match the text.
DomainModule const kNetDomain{
    .name = core::BasicStringView<char8_t>(u8"net", 3),
    .dependsOn = {},
    .addSceneManagers = &AddNetworkSceneManagers,
    .registerComponentReflection = &fnet::RegisterReplicationComponents,
    .registerScriptFacades = &RegisterNetworkScriptFacades,
    .resources = {},
};

} // namespace

DomainModule const* NetDomain()
{
    return &kNetDomain;
}

void AddNetworkSceneManagers(foundation::scene::Scene& scene)
{
    scene.AddSystem<fnet::NetworkComponentManager>();
    scene.AddSystem<fnet::NetworkedTransformComponentManager>();
    scene.AddSystem<NetworkSceneSystem>();
}

void RegisterNetworkScriptFacades()
{
    fnet::RegisterNetScriptFacade();
    fnet::RegisterNetworkComponentScriptFacade();
}

void NetworkSubsystem::OnInit()
{
    fnet::RegisterReplicationComponents();
}

void NetworkSubsystem::PostUpdate(float deltaSeconds)
{
    foundation::runtime::SubsystemManager* manager = Manager();
    foundation::run::IRunManager* runs = manager != nullptr ? manager->RunManager() : nullptr;
    if (runs == nullptr)
        return;
    // Transport takes milliseconds: a frame of 0.02 seconds passes 20.
    float const elapsedMs = deltaSeconds * 1000.0f;
    runs->ForEachRun(
        [elapsedMs](foundation::run::IRun& run)
        {
            // The service is found by type id, and the cast relies on whatever is registered under
            // that id being an INetworkController.
            auto* controller = static_cast<fnet::INetworkController*>(
                run.FindService(core::TypeOf<fnet::INetworkController>().id));
            fnet::NetworkManager* endpoint = controller != nullptr ? controller->NetEndpoint() : nullptr;
            if (endpoint == nullptr)
                return;
            {
                // The inner block ends this scope before Flush() is called below.
                foundation::run::RunMutations::Scope const scope(run.Mutations());
                endpoint->UpdateTransport(elapsedMs, {});
            }
            // Flushed inside the loop, so one run's changes are dealt with before the next run is
            // visited.
            run.Mutations().Flush();
        });
}

} // namespace engine::net
