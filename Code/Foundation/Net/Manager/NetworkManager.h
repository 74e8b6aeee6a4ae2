#pragma once
// One network session of a running game: the socket, the session with its
// reliable transport, the named remote calls, the replication of one scene
// and the client's interpolation history. Hosted on UDP (with a WebSocket
// gateway beside it when asked) or joined over UDP, ws or wss.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Net/Datagram.h"
#include "Foundation/Net/NetSession.h"
#include "Foundation/Net/ReliableConfig.h"
#include "Foundation/Net/Replication/InterpolationBuffer.h"
#include "Foundation/Net/Replication/StateReplication.h"
#include "Foundation/Net/RpcTable.h"
#include "Foundation/Tls/TlsTrust.h"

namespace foundation::scene
{
class Scene;
}

namespace foundation::net
{

class ITlsBackend;
class UdpSocket;
class WebSocketClientSocket;
class WebSocketHybridSocket;
struct WebSocketTls;

class NetworkManager
{
public:
    using PlayerEvents = core::Function<void(bool joined, u32 player)>;

    // Borrows the socket: both ports 0.
    NetworkManager(IDatagramSocket& socket, ReliableConfig const& config);
    NetworkManager(core::UniquePtr<UdpSocket> socket, ReliableConfig const& config);
    NetworkManager(core::UniquePtr<WebSocketHybridSocket> socket, ReliableConfig const& config);
    NetworkManager(core::UniquePtr<WebSocketClientSocket> socket, ReliableConfig const& config);
    // Tells every connection goodbye before the socket goes.
    ~NetworkManager();
    NetworkManager(NetworkManager const&) = delete;
    NetworkManager& operator=(NetworkManager const&) = delete;

    // A server on UDP `port` (0 takes any free port), with a WebSocket
    // gateway on `webSocketPort` unless it is 0 (wss when `tls` is given).
    // Empty when a socket does not open.
    static core::UniquePtr<NetworkManager> HostServer(core::IAllocator& allocator, u16 port, bool dedicated,
                                                      ReliableConfig const& config, u16 webSocketPort,
                                                      WebSocketTls const* tls);
    // A client: a "ws://" or "wss://" address joins through a WebSocket,
    // anything else is a UDP host on `port`. A UDP name that does not resolve
    // still gives a manager, whose connection then times out.
    static core::UniquePtr<NetworkManager> JoinServer(core::IAllocator& allocator,
                                                      core::BasicStringView<char8_t> address, u16 port,
                                                      ReliableConfig const& config, ITlsBackend* tlsBackend,
                                                      TlsTrust trust);

    // The UDP port the socket is bound to; 0 for a WebSocket client.
    u16 BoundPort() const noexcept { return m_boundPort; }
    // The gateway's port; 0 without one.
    u16 WebSocketBoundPort() const noexcept { return m_webSocketPort; }

    void StartServer(bool dedicated) { m_session.StartServer(dedicated); }
    void ConnectTo(DatagramEndpoint const& endpoint) { m_session.Connect(endpoint); }

    // Advances the session and handles its events: remote calls, the ready
    // handshake, replication messages on clients, player reports. Everything
    // else goes to `onEvent` (which may be empty).
    void UpdateTransport(float elapsedMs, core::Function<void(NetEvent const&)> const& onEvent);
    // One replication step: deltas to every ready client on a server, the
    // interpolated state applied to the scene on a client.
    void UpdateReplication();
    void Update(float elapsedMs, core::Function<void(NetEvent const&)> const& onEvent);

    // Not owned; null for none. A server assigns the scene's network ids, a
    // client records the ids its entities carry and then applies what
    // replication sent while it had no scene.
    void SetReplicatedScene(scene::Scene* scene);
    scene::Scene* ReplicatedScene() const noexcept { return m_scene; }

    void SetPlayerEvents(PlayerEvents events);
    // Only clients that connect while it is set are held back from replication.
    void SetWaitForReady(bool wait) noexcept { m_waitForReady = wait; }
    bool WaitsForReady() const noexcept { return m_waitForReady; }
    bool IsHeld(u32 peer) const noexcept { return m_heldPeers.Find(peer) != nullptr; }
    // A client's ready byte to the server; nothing on a server or before the
    // connection is up.
    void SendReady();
    void ReleasePeer(u32 peer);

    // The session is ending while a handler may still run: the owner retires
    // the manager and destroys it later. No more events are taken.
    void Close() noexcept { m_closed = true; }
    bool IsClosed() const noexcept { return m_closed; }

    void SetInterpolationDelayMs(double delayMs) noexcept { m_interpolationDelayMs = delayMs; }

    NetSession& Session() noexcept { return m_session; }
    RpcTable& Rpc() noexcept { return m_rpc; }
    StateReplication& Replication() noexcept { return m_replication; }

    static constexpr u8 kReadyChannel = 253;
    // Most bytes of replication a client keeps while it has no scene.
    static constexpr usize kMaxHeldReplicationBytes = usize(16) << 20;
    usize HeldReplicationBytes() const noexcept { return m_heldReplicationBytes; }

private:
    NetworkManager(core::UniquePtr<IDatagramSocket> socket, IDatagramSocket& use, u16 boundPort, u16 webSocketPort,
                   ReliableConfig const& config);
    void HandleEvent(NetEvent& event, core::Function<void(NetEvent const&)> const& onEvent);
    void ReportPlayer(NetEvent const& event);
    void ApplyReplication(core::Span<std::byte const> message);
    void HoldReplication(core::Array<std::byte>&& message);

    u16 m_boundPort = 0;
    u16 m_webSocketPort = 0;
    core::UniquePtr<IDatagramSocket> m_socket;
    NetSession m_session;
    RpcTable m_rpc;
    PlayerEvents m_playerEvents;
    bool m_localJoinReported = false;
    bool m_waitForReady = false;
    bool m_closed = false;
    core::HashMap<u32, u8> m_heldPeers;
    StateReplication m_replication;
    InterpolationBuffer m_interpolation;
    // Each peer's delta of a step, one after another.
    BitWriter m_replicationWriter;
    scene::Scene* m_scene = nullptr;
    double m_interpolationDelayMs = 100.0;
    // A client's replication messages that came before its scene: the server
    // counts them as sent, so they are applied once the scene is set.
    core::Array<core::Array<std::byte>> m_heldReplication;
    usize m_heldReplicationBytes = 0;
    bool m_heldReplicationOverflowed = false;
};

} // namespace foundation::net
