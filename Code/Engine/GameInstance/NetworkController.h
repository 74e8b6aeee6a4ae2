#pragma once
// Starts and stops the networking of one game instance: owns at most one
// endpoint, connects it to the instance's current scene, hands it what the
// script registered before it existed, and releases it safely even while a
// script call inside the endpoint is on the stack.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Net/Manager/NetScriptBinding.h"
#include "Foundation/Net/Manager/NetworkController.h"
#include "Foundation/Net/Replication/NetworkId.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Scene/SceneTable.h"

namespace foundation::net
{
class ITlsBackend;
class NetworkManager;
} // namespace foundation::net

namespace foundation::run
{
class RunMutations;
}

namespace foundation::scene
{
class Scene;
}

namespace engine::runtime
{

using foundation::core::u16;

// The port of a hosted session's WebSocket gateway, and the port a client
// that names a WebSocket address joins instead of the one it named: the next
// port, or none (0) for ports 0 and 65535.
u16 WebSocketGatewayPort(u16 port) noexcept;

class NetworkController final : public foundation::net::INetworkController
{
public:
    using SpawnResolver = foundation::core::Function<foundation::scene::EntityHandle(
        foundation::scene::Scene&, foundation::core::Guid const&, foundation::net::NetworkId)>;

    NetworkController();
    // Detaches the replicated scene's network system before any endpoint goes,
    // so that no scene system is left pointing at a destroyed endpoint.
    ~NetworkController() override;
    NetworkController(NetworkController const&) = delete;
    NetworkController& operator=(NetworkController const&) = delete;

    bool StartServer(u16 port, bool dedicated) override;
    bool Connect(foundation::core::BasicStringView<char8_t> host, u16 port) override;
    void StopNetworking() override;
    foundation::net::NetworkManager* NetEndpoint() const override { return m_endpoint.Get(); }

    // While the run defers its mutations the endpoint is closed at once and
    // destroyed at the next flush; NetEndpoint() answers null at once either way.
    void ReleaseEndpoint();
    void SetReplicatedScene(foundation::scene::Scene* scene);
    foundation::scene::Scene* ReplicatedScene() const noexcept { return m_replicatedScene.Get(); }
    void WireSceneSystem(foundation::net::NetworkManager* endpoint);

    // Takes effect for the next endpoint made; each endpoint gets a resolver of its own.
    void SetSpawnResolverFactory(foundation::core::Function<SpawnResolver()> factory);
    void SetTlsBackendSource(foundation::core::Function<foundation::net::ITlsBackend*()> source);
    void SetMutations(foundation::run::RunMutations* mutations) noexcept { m_mutations = mutations; }
    // Forgets the script's remote-call, join and leave handlers; endpoints
    // made later get none of them.
    void ClearScriptHandlers();
    foundation::net::NetScriptBinding& ScriptBinding() noexcept;

private:
    void PrepareEndpoint(foundation::net::NetworkManager& endpoint);

    foundation::core::UniquePtr<foundation::net::NetworkManager> m_endpoint;
    foundation::net::NetScriptBinding m_scriptBinding;
    foundation::core::Function<SpawnResolver()> m_spawnResolverFactory;
    // Weak: the application clears the scene manager itself at shutdown and
    // when it releases an instance, so the scene may go without a word.
    foundation::scene::WeakSceneRef m_replicatedScene;
    foundation::core::Function<foundation::net::ITlsBackend*()> m_tlsBackendSource;
    foundation::run::RunMutations* m_mutations = nullptr;
    foundation::core::Array<foundation::core::UniquePtr<foundation::net::NetworkManager>> m_retiredEndpoints;
};

} // namespace engine::runtime
