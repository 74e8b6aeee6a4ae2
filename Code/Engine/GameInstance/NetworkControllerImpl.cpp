/*
 * Opens, replaces and closes the single network endpoint of a game instance, as server or as
 * client. StartServer and Connect both release the old endpoint, create a new one and hand it to
 * PrepareEndpoint, which reapplies the replicated scene, the script handlers and the spawn
 * resolver. Those are stored in the controller, so they outlast any one endpoint. The scene's
 * network system points at the live endpoint, so it is detached before that endpoint is let go.
 */
#include "Engine/GameInstance/NetworkController.h"

#include "Engine/Network/NetworkSceneSystem.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Net/Manager/Net.h"
#include "Foundation/Net/Manager/NetRpcPayload.h"
#include "Foundation/Net/Manager/NetworkManager.h"
#include "Foundation/Net/ReliableConfig.h"
#include "Foundation/Net/WebSocket/WebSocketClientSocket.h"
#include "Foundation/Run/RunMutations.h"
#include "Foundation/Scene/Scene.h"

#include <utility>

namespace engine::runtime
{

namespace core = foundation::core;
namespace net = foundation::net;

namespace
{

// Accepts null so that callers can pass a scene that was never set; they test the result before
// using it.
engine::net::NetworkSceneSystem* SceneSystemOf(foundation::scene::Scene* scene)
{
    return scene != nullptr ? scene->GetSystem<engine::net::NetworkSceneSystem>() : nullptr;
}

// The transport's defaults, except that a message may be as large as the
// largest remote call a script can make, so the longest text arrives.
net::ReliableConfig SessionConfig()
{
    net::ReliableConfig config;
    config.maxMessageBytes = net::kNetLargestRpcBytes;
    return config;
}

} // namespace

// The gateway sits one port above the game port: 7777 gives 7778. Port 65535 has no port above it
// and port 0 names none, so both give 0, which Connect reads as no gateway port.
u16 WebSocketGatewayPort(u16 port) noexcept
{
    return port >= 1 && port <= 65534 ? static_cast<u16>(port + 1) : u16(0);
}

NetworkController::NetworkController() = default;

NetworkController::~NetworkController()
{
    // The scene may outlive the controller, so its system must drop the endpoint pointer first.
    WireSceneSystem(nullptr);
    // The cleanup queued by ReleaseEndpoint captures this, so it is cancelled before the object
    // goes away. The retired endpoints it would have cleared are then cleared here.
    if (m_mutations != nullptr)
        m_mutations->Cancel(this);
    m_retiredEndpoints.Clear();
}

bool NetworkController::StartServer(u16 port, bool dedicated)
{
    // The old endpoint goes first, so a restart on the same port does not compete with it. A
    // failed start therefore leaves no endpoint at all.
    ReleaseEndpoint();
    m_endpoint = net::NetworkManager::HostServer(core::DefaultAllocator(), port, dedicated, SessionConfig(),
                                                 WebSocketGatewayPort(port), nullptr);
    if (!m_endpoint)
    {
        core::Logf(core::LogLevel::Error, u8"App", u8"failed to open a server socket on port {}", port);
        return false;
    }
    PrepareEndpoint(*m_endpoint);
    // Logs the ports the endpoint reports, not the one asked for; a zero WebSocket port leaves the
    // gateway out of the message.
    if (m_endpoint->WebSocketBoundPort() != 0)
        core::Logf(core::LogLevel::Info, u8"App", u8"server listening on port {} (browser gateway ws://:{})",
                   m_endpoint->BoundPort(), m_endpoint->WebSocketBoundPort());
    else
        core::Logf(core::LogLevel::Info, u8"App", u8"server listening on port {}", m_endpoint->BoundPort());
    return true;
}

bool NetworkController::Connect(core::BasicStringView<char8_t> host, u16 port)
{
    // A client that names the server's UDP port reaches its gateway.
    net::WebSocketClientConfig parsed;
    // Parsing serves only as a test of whether the host is a WebSocket address. With such a host,
    // port 7777 becomes 7778; port 65535 has no gateway port and stays as given.
    if (net::ParseWebSocketAddress(host, 0, parsed) && WebSocketGatewayPort(port) != 0)
        port = WebSocketGatewayPort(port);
    ReleaseEndpoint();
    // The source is asked at each connect, so a backend set between two connections serves the
    // second.
    net::ITlsBackend* const tls = m_tlsBackendSource ? m_tlsBackendSource() : nullptr;
    m_endpoint = net::NetworkManager::JoinServer(core::DefaultAllocator(), host, port, SessionConfig(), tls,
                                                 net::TlsTrust::System());
    if (!m_endpoint)
    {
        core::Logf(core::LogLevel::Error, u8"App", u8"failed to open a client socket");
        return false;
    }
    PrepareEndpoint(*m_endpoint);
    core::Logf(core::LogLevel::Info, u8"App", u8"connecting to {}:{}", host, port);
    return true;
}

void NetworkController::StopNetworking()
{
    if (m_endpoint)
        core::Logf(core::LogLevel::Info, u8"App", u8"networking stopped");
    ReleaseEndpoint();
}

void NetworkController::ReleaseEndpoint()
{
    WireSceneSystem(nullptr);
    if (!m_endpoint)
        return;
    // While mutations are deferred the endpoint is closed at once but destroyed later; otherwise
    // it is destroyed right here.
    if (m_mutations != nullptr && m_mutations->IsDeferring())
    {
        // The call that released it may run inside the endpoint.
        m_endpoint->Close();
        m_retiredEndpoints.PushBack(std::move(m_endpoint));
        // Only the first retired endpoint queues a cleanup, which clears the whole list. Two
        // releases in one deferral give sizes 1 and 2, hence one cleanup for both.
        if (m_retiredEndpoints.Size() == 1)
            m_mutations->Enqueue(this, [this] { m_retiredEndpoints.Clear(); });
        return;
    }
    m_endpoint.Reset();
}

void NetworkController::SetReplicatedScene(foundation::scene::Scene* scene)
{
    if (scene == m_replicatedScene.Get())
        return;
    // The previous scene's system is detached before the reference moves on, since WireSceneSystem
    // reaches only the current scene.
    if (engine::net::NetworkSceneSystem* previous = SceneSystemOf(m_replicatedScene))
        previous->SetEndpoint(nullptr);
    m_replicatedScene = foundation::scene::WeakSceneRef(scene);
    // Without an endpoint the scene is just remembered, and PrepareEndpoint passes it on later.
    if (m_endpoint)
        m_endpoint->SetReplicatedScene(scene);
    if (engine::net::NetworkSceneSystem* system = SceneSystemOf(scene))
        system->SetEndpoint(m_endpoint.Get());
}

void NetworkController::WireSceneSystem(net::NetworkManager* endpoint)
{
    if (engine::net::NetworkSceneSystem* system = SceneSystemOf(m_replicatedScene))
        system->SetEndpoint(endpoint);
}

// Stored only: PrepareEndpoint calls the factory once for each new endpoint, so a factory set
// while one is open takes effect with the next.
void NetworkController::SetSpawnResolverFactory(core::Function<SpawnResolver()> factory)
{
    m_spawnResolverFactory = std::move(factory);
}

void NetworkController::SetTlsBackendSource(core::Function<net::ITlsBackend*()> source)
{
    m_tlsBackendSource = std::move(source);
}

net::NetScriptBinding& NetworkController::ScriptBinding() noexcept
{
    // The back pointer is set on each access, so whoever receives the binding finds its controller
    // filled in.
    m_scriptBinding.controller = this;
    return m_scriptBinding;
}

// Empties the stored handlers, so an endpoint prepared afterwards does not receive those of
// earlier scripts.
void NetworkController::ClearScriptHandlers()
{
    m_scriptBinding.rpcHandlers.Clear();
    m_scriptBinding.joinHandler.Reset();
    m_scriptBinding.leaveHandler.Reset();
}

void NetworkController::PrepareEndpoint(net::NetworkManager& endpoint)
{
    endpoint.SetReplicatedScene(m_replicatedScene.Get());
    WireSceneSystem(&endpoint);
    // Scripts may have registered handlers before this endpoint existed, so the stored ones are
    // replayed onto it.
    for (net::NetScriptBinding::ScriptRpcHandler const& rpc : m_scriptBinding.rpcHandlers)
        net::Net::InstallScriptRpcHandler(endpoint, rpc.name.View(), rpc.handler);
    net::Net::InstallPlayerHandlers(endpoint, m_scriptBinding);
    if (m_spawnResolverFactory)
        endpoint.Replication().SetSpawnHandler(m_spawnResolverFactory());
}

} // namespace engine::runtime
