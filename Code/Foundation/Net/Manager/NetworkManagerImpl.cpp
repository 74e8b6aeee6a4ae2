/*
 * Runs one end of a networked game over a NetSession: it opens the socket for hosting or joining,
 * routes session events and replicates a scene from the server to clients. Update first pumps the
 * transport, where RPC and replication messages are consumed and other events reach the player
 * callback and the caller, then captures or samples the scene by role. The server can hold back a
 * peer's deltas until it reports ready; a client without a scene stores them until
 * SetReplicatedScene. Both directions use kReadyChannel, so the receiver's role decides what a
 * message there means.
 */
#include "Foundation/Net/Manager/NetworkManager.h"

#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/System/Socket.h"
#include "Foundation/Net/UdpSocket.h"
#include "Foundation/Net/WebSocket/WebSocketClientSocket.h"
#include "Foundation/Net/WebSocket/WebSocketServerGateway.h"
#include "Foundation/Net/WireStream.h"
#include "Foundation/Profiler/ScopedProfile.h"

#include <bit>
#include <utility>

namespace foundation::net
{

namespace
{

template <class T>
core::UniquePtr<IDatagramSocket> AsDatagramSocket(core::UniquePtr<T>&& socket)
{
    return core::UniquePtr<IDatagramSocket>(std::move(socket));
}

u16 UdpPortOf(UdpSocket const* socket)
{
    return socket != nullptr ? socket->BoundPort() : u16(0);
}

// The UDP endpoint of a host name or dotted address; 0 when it does not resolve.
DatagramEndpoint ResolveUdpEndpoint(core::BasicStringView<char8_t> host, u16 port)
{
    core::BasicString<char8_t> const text(host);
    core::u32 address = 0;
    if (!core::sys::ResolveHostIPv4(reinterpret_cast<char const*>(text.CStr()), &address))
        return DatagramEndpoint{};
    // The address sits above the 16 port bits: address value 0x7F000001 with port 7777 (0x1E61)
    // packs to 0x7F0000011E61.
    return DatagramEndpoint{(static_cast<u64>(address) << 16) | port};
}

} // namespace

// Every other constructor delegates here. The session talks through the second parameter, while
// the first is only for ownership: it stays empty when the caller keeps the socket or when the
// delegating constructor fills m_socket afterwards.
NetworkManager::NetworkManager(core::UniquePtr<IDatagramSocket> socket, IDatagramSocket& use, u16 boundPort,
                               u16 webSocketPort, ReliableConfig const& config)
    : m_boundPort(boundPort), m_webSocketPort(webSocketPort), m_socket(std::move(socket)), m_session(use, config)
{
    m_interpolation.SetHistoryMs(1000.0);
}

NetworkManager::NetworkManager(IDatagramSocket& socket, ReliableConfig const& config)
    : NetworkManager(core::UniquePtr<IDatagramSocket>(), socket, 0, 0, config)
{
}

NetworkManager::NetworkManager(core::UniquePtr<UdpSocket> socket, ReliableConfig const& config)
    : NetworkManager(core::UniquePtr<IDatagramSocket>(), *socket, UdpPortOf(socket.Get()), 0, config)
{
    // Ownership moves only after delegation has finished. Handing over the pointer in the same
    // argument list that dereferences it would depend on the order in which arguments are
    // evaluated.
    m_socket = AsDatagramSocket(std::move(socket));
}

NetworkManager::NetworkManager(core::UniquePtr<WebSocketHybridSocket> socket, ReliableConfig const& config)
    : NetworkManager(core::UniquePtr<IDatagramSocket>(), *socket, socket->BoundPort(), socket->WebSocketBoundPort(),
                     config)
{
    m_socket = AsDatagramSocket(std::move(socket));
}

NetworkManager::NetworkManager(core::UniquePtr<WebSocketClientSocket> socket, ReliableConfig const& config)
    : NetworkManager(core::UniquePtr<IDatagramSocket>(), *socket, 0, 0, config)
{
    m_socket = AsDatagramSocket(std::move(socket));
}

NetworkManager::~NetworkManager()
{
    // Members are destroyed after the destructor body, so the session and an owned socket still
    // exist while the peers are disconnected.
    m_session.Transport().DisconnectAll();
}

// The socket is opened first and a failure returns an empty pointer, so a manager that comes back
// already runs as a server. A nonzero webSocketPort selects the hybrid socket; 0 selects plain UDP
// and leaves tls unused.
core::UniquePtr<NetworkManager> NetworkManager::HostServer(core::IAllocator& allocator, u16 port, bool dedicated,
                                                           ReliableConfig const& config, u16 webSocketPort,
                                                           WebSocketTls const* tls)
{
    core::UniquePtr<NetworkManager> manager;
    if (webSocketPort != 0)
    {
        core::UniquePtr<WebSocketHybridSocket> socket =
            core::MakeUnique<WebSocketHybridSocket>(allocator, allocator, port, webSocketPort, tls);
        if (!socket)
            return manager;
        if (!socket->IsOpen())
        {
            core::BasicStringView<char8_t> const failure = socket->Gateway()->Failure();
            if (!failure.IsEmpty())
                core::Logf(core::LogLevel::Error, u8"Net", u8"the wss gateway did not open: {}", failure);
            return manager;
        }
        manager = core::MakeUnique<NetworkManager>(allocator, std::move(socket), config);
    }
    else
    {
        core::UniquePtr<UdpSocket> socket = core::MakeUnique<UdpSocket>(allocator, port);
        if (!socket || !socket->IsOpen())
            return manager;
        manager = core::MakeUnique<NetworkManager>(allocator, std::move(socket), config);
    }
    if (manager)
        manager->StartServer(dedicated);
    return manager;
}

// An address that ParseWebSocketAddress accepts goes through a WebSocket, any other is resolved as
// a UDP host. The manager that comes back has only begun to connect: LocalPeer stays 0 until the
// server's welcome arrives.
core::UniquePtr<NetworkManager> NetworkManager::JoinServer(core::IAllocator& allocator,
                                                           core::BasicStringView<char8_t> address, u16 port,
                                                           ReliableConfig const& config, ITlsBackend* tlsBackend,
                                                           TlsTrust trust)
{
    core::UniquePtr<NetworkManager> manager;
    WebSocketClientConfig webSocket;
    if (ParseWebSocketAddress(address, port, webSocket))
    {
        webSocket.tlsBackend = tlsBackend;
        webSocket.trust = std::move(trust);
        core::UniquePtr<WebSocketClientSocket> socket = core::MakeUnique<WebSocketClientSocket>(allocator, allocator,
                                                                                                  webSocket);
        if (!socket)
            return manager;
        if (!socket->IsOpen())
        {
            core::Logf(core::LogLevel::Error, u8"Net", u8"could not join {}: {}", webSocket.host.View(),
                       socket->Failure());
            return manager;
        }
        manager = core::MakeUnique<NetworkManager>(allocator, std::move(socket), config);
        if (manager)
            manager->ConnectTo(kWebSocketServerEndpoint);
        return manager;
    }
    core::UniquePtr<UdpSocket> socket = core::MakeUnique<UdpSocket>(allocator, u16(0));
    if (!socket || !socket->IsOpen())
        return manager;
    manager = core::MakeUnique<NetworkManager>(allocator, std::move(socket), config);
    if (manager)
        manager->ConnectTo(ResolveUdpEndpoint(address, port));
    return manager;
}

void NetworkManager::SetReplicatedScene(scene::Scene* scene)
{
    m_scene = scene;
    if (scene == nullptr)
        return;
    if (m_session.IsServer())
    {
        m_replication.AssignSceneNetworkIds(*scene);
        return;
    }
    m_replication.RegisterAuthoredEntities(*scene);
    // The list is moved to a local and its counters are reset before the replay, which runs in
    // arrival order. Holding then starts from an empty budget if the scene becomes null again.
    core::Array<core::Array<std::byte>> held = std::move(m_heldReplication);
    m_heldReplication = core::Array<core::Array<std::byte>>();
    m_heldReplicationBytes = 0;
    m_heldReplicationOverflowed = false;
    for (core::Array<std::byte> const& message : held)
        ApplyReplication({message.Data(), message.Size()});
}

void NetworkManager::ApplyReplication(core::Span<std::byte const> message)
{
    BitReader reader(message);
    // The layout mirrors UpdateReplication: the server's time as the 64 raw bits of a double, then
    // the delta. Callers must have checked that m_scene is not null.
    double const time = std::bit_cast<double>(reader.ReadU64());
    m_replication.ApplyDelta(*m_scene, reader, m_interpolation, time);
}

void NetworkManager::HoldReplication(core::Array<std::byte>&& message)
{
    if (m_heldReplicationOverflowed)
        return;
    // A message that lands exactly on the limit is still kept. After the first one that would pass
    // it, the flag refuses even smaller ones, so the held list has no gaps; SetReplicatedScene
    // clears the flag.
    if (m_heldReplicationBytes + message.Size() > kMaxHeldReplicationBytes)
    {
        core::Logf(core::LogLevel::Warning, u8"Net",
                   u8"replication held for a scene passed {} B; later messages are dropped", kMaxHeldReplicationBytes);
        m_heldReplicationOverflowed = true;
        return;
    }
    m_heldReplicationBytes += message.Size();
    m_heldReplication.PushBack(std::move(message));
}

void NetworkManager::SetPlayerEvents(PlayerEvents events)
{
    m_playerEvents = std::move(events);
}

void NetworkManager::SendReady()
{
    if (!m_session.IsClient())
        return;
    // Only the arrival counts: the server releases the peer without reading this byte.
    std::byte const ready[1] = {std::byte{1}};
    for (NetPeer const& peer : m_session.Peers())
        m_session.Send(peer.id, kReadyChannel, core::Span<std::byte const>(ready, 1), Reliability::ReliableOrdered);
}

void NetworkManager::ReleasePeer(u32 peer)
{
    m_heldPeers.Remove(peer);
    m_replication.ForgetPeer(peer);
}

void NetworkManager::Update(float elapsedMs, core::Function<void(NetEvent const&)> const& onEvent)
{
    // The order matters: messages received now are applied before a client samples its scene, and
    // a peer that has just become ready can get a delta in the same update.
    UpdateTransport(elapsedMs, onEvent);
    UpdateReplication();
}

void NetworkManager::UpdateTransport(float elapsedMs, core::Function<void(NetEvent const&)> const& onEvent)
{
    profiler::ScopedProfile const scope("Net.Transport");
    m_session.Update(elapsedMs);
    NetEvent event;
    // m_closed is read again before each event because handlers run in between; once it is set,
    // the remaining events stay queued in the session.
    while (!m_closed && m_session.PollEvent(event))
    {
        HandleEvent(event, onEvent);
        event = NetEvent();
    }
    // A client's own join is reported once, when the welcome has supplied its id. The Connected
    // event does not serve for this, as the id may still be 0 then.
    if (m_session.IsClient() && !m_localJoinReported && m_session.LocalPeer() != 0)
    {
        m_localJoinReported = true;
        if (m_playerEvents)
        {
            // A handler may replace the player events: the report in progress
            // finishes with the function it started with.
            PlayerEvents running = std::move(m_playerEvents);
            running(true, m_session.LocalPeer());
            if (!m_playerEvents)
                m_playerEvents = std::move(running);
        }
    }
}

// RPC and kReadyChannel messages end here and do not reach onEvent. The event is not const so that
// its data can be moved into the held list.
void NetworkManager::HandleEvent(NetEvent& event, core::Function<void(NetEvent const&)> const& onEvent)
{
    bool const server = m_session.IsServer();
    if (event.kind == NetEventKind::Message && RpcTable::IsRpcChannel(event.channel))
    {
        m_rpc.Dispatch(event.peer, {event.data.Data(), event.data.Size()});
        return;
    }
    if (event.kind == NetEventKind::Message && event.channel == kReadyChannel)
    {
        if (server)
        {
            ReleasePeer(event.peer);
        }
        else if (m_scene != nullptr)
        {
            ApplyReplication({event.data.Data(), event.data.Size()});
        }
        else
        {
            HoldReplication(std::move(event.data));
        }
        return;
    }
    if (event.kind == NetEventKind::Connected && server && m_waitForReady)
        m_heldPeers.InsertOrAssign(event.peer, 0);
    if (event.kind == NetEventKind::Disconnected)
    {
        m_replication.ForgetPeer(event.peer);
        m_heldPeers.Remove(event.peer);
    }
    ReportPlayer(event);
    if (onEvent)
        onEvent(event);
}

// A server reports (true, 3) when peer 3 connects and (false, 3) when it leaves; a client that
// loses its connection reports (false, 0). A client's Connected event is passed over, since
// UpdateTransport reports that join.
void NetworkManager::ReportPlayer(NetEvent const& event)
{
    if (!m_playerEvents)
        return;
    bool joined = false;
    u32 player = 0;
    if (m_session.IsServer() && event.kind == NetEventKind::Connected)
    {
        joined = true;
        player = event.peer;
    }
    else if (m_session.IsServer() && event.kind == NetEventKind::Disconnected)
    {
        player = event.peer;
    }
    else if (!m_session.IsClient() || event.kind != NetEventKind::Disconnected)
    {
        return;
    }
    // The function is moved out for the call, so a handler that installs a new one does not
    // destroy the one running.
    PlayerEvents running = std::move(m_playerEvents);
    running(joined, player);
    if (!m_playerEvents)
        m_playerEvents = std::move(running);
}

void NetworkManager::UpdateReplication()
{
    profiler::ScopedProfile const scope("Net.Replication");
    if (m_scene == nullptr)
        return;
    if (m_session.IsServer())
    {
        CaptureEntityTransforms(*m_scene);
        double const time = m_session.NetworkTimeMs();
        bool captured = false;
        for (NetPeer const& peer : m_session.Peers())
        {
            if (IsHeld(peer.id))
                continue;
            // One capture of the scene serves every peer's delta.
            if (!captured)
                m_replication.CaptureStep(*m_scene);
            captured = true;
            BitWriter& writer = m_replicationWriter;
            writer.Reset();
            writer.WriteU64(std::bit_cast<u64>(time));
            if (m_replication.WriteDelta(peer.id, writer) == 0)
                continue;
            m_session.Send(peer.id, kReadyChannel, writer.Data(), Reliability::ReliableOrdered);
        }
    }
    else if (m_session.IsClient())
    {
        // The client shows the scene slightly in the past: at network time 5000 with a delay of
        // 100 it samples 4900, which gives later deltas time to arrive.
        m_replication.SampleInterpolation(*m_scene, m_interpolation,
                                          m_session.NetworkTimeMs() - m_interpolationDelayMs);
        ApplyEntityTransforms(*m_scene);
    }
}

} // namespace foundation::net
