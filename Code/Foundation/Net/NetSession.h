#pragma once
// One transport with a role, the list of connected peers, the control
// channel (the server's welcome and its clock) and a network clock that
// clients align with the server's.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Net/ReliableTransport.h"

namespace foundation::net
{

enum class NetRole : u8
{
    None = 0,
    Client = 1,
    // A server that also plays.
    ListenServer = 2,
    DedicatedServer = 3,
};

struct NetPeer
{
    u32 id = 0;
    double joinTimeMs = 0.0;
};

class NetSession
{
public:
    static constexpr u8 kControlChannel = 255;

    NetSession(IDatagramSocket& socket, ReliableConfig const& config);

    void StartServer(bool dedicated);
    void Connect(DatagramEndpoint const& server);

    // False when the transport refused the message (for a broadcast: for
    // any peer; the others still get it).
    bool Send(u32 peer, u8 channel, core::Span<std::byte const> bytes, Reliability reliability);
    bool Broadcast(u8 channel, core::Span<std::byte const> bytes, Reliability reliability);
    bool BroadcastExcept(u32 except, u8 channel, core::Span<std::byte const> bytes, Reliability reliability);
    void Disconnect(u32 peer);

    void Update(float dtMs);
    // Control messages never come out here.
    bool PollEvent(NetEvent& out);

    NetRole Role() const noexcept { return m_role; }
    bool IsServer() const noexcept { return m_role == NetRole::ListenServer || m_role == NetRole::DedicatedServer; }
    bool IsClient() const noexcept { return m_role == NetRole::Client; }
    core::Span<NetPeer const> Peers() const noexcept { return {m_peers.Data(), m_peers.Size()}; }
    usize PeerCount() const noexcept { return m_peers.Size(); }
    // On a client, this side's id for the server connection.
    u32 ServerPeer() const noexcept { return m_serverPeer; }
    // On a client, the id the server's welcome gave it; 0 before that.
    u32 LocalPeer() const noexcept { return m_localPeer; }
    ConnectionStats Stats(u32 peer) const { return m_transport.Stats(peer); }
    ReliableTransport& Transport() noexcept { return m_transport; }

    // Not above 0 becomes 1.
    void SetFixedStepMs(float ms) noexcept { m_tickMs = ms > 0.0f ? ms : 1.0f; }
    void SetTimeSyncIntervalMs(float ms) noexcept { m_clockIntervalMs = ms; }
    double NetworkTimeMs() const noexcept;
    u64 NetworkTick() const noexcept;
    bool HasClockSync() const noexcept { return m_synced; }
    double ClockMs() const noexcept { return m_clockMs; }

private:
    void AddPeer(u32 peer);
    void RemovePeer(u32 peer);
    void HandleControl(NetEvent const& event);
    void SendClock();

    ReliableTransport m_transport;
    NetRole m_role = NetRole::None;
    u32 m_serverPeer = 0;
    u32 m_localPeer = 0;
    double m_clockMs = 0.0;
    core::Array<NetPeer> m_peers;
    NetEventQueue m_events;
    float m_tickMs = 50.0f;
    float m_clockIntervalMs = 250.0f;
    double m_lastClockSendMs = -1e9;
    double m_offsetMs = 0.0;
    bool m_synced = false;
};

} // namespace foundation::net
