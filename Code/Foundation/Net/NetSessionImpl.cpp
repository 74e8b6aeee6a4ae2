/*
 * Puts a role, a peer list and a shared clock on top of the reliable transport. Update advances
 * the local clock, queues the server's clock message, runs the transport and sorts its events:
 * control messages are consumed here, the others wait in a queue for PollEvent. A server answers
 * each new peer with a welcome carrying its id, and clients turn clock messages into a smoothed
 * offset that NetworkTimeMs adds to their own clock.
 */
#include "Foundation/Net/NetSession.h"

#include "Foundation/Net/WireStream.h"

#include <bit>
#include <cmath>

namespace foundation::net
{

namespace
{

constexpr u8 kClockMessage = 0;
constexpr u8 kWelcomeMessage = 1;

} // namespace

NetSession::NetSession(IDatagramSocket& socket, ReliableConfig const& config) : m_transport(socket, config) {}

void NetSession::StartServer(bool dedicated)
{
    m_role = dedicated ? NetRole::DedicatedServer : NetRole::ListenServer;
    m_transport.SetAccepting(true);
}

void NetSession::Connect(DatagramEndpoint const& server)
{
    m_role = NetRole::Client;
    m_serverPeer = m_transport.Connect(server);
}

bool NetSession::Send(u32 peer, u8 channel, core::Span<std::byte const> bytes, Reliability reliability)
{
    return m_transport.Send(peer, channel, bytes, reliability);
}

bool NetSession::Broadcast(u8 channel, core::Span<std::byte const> bytes, Reliability reliability)
{
    bool every = true;
    // The send stands to the left of the && so that one refusal does not skip the remaining peers.
    // A send may disconnect its peer, but m_peers changes only in Update, so the loop stays valid.
    for (NetPeer const& peer : m_peers)
        every = m_transport.Send(peer.id, channel, bytes, reliability) && every;
    return every;
}

bool NetSession::BroadcastExcept(u32 except, u8 channel, core::Span<std::byte const> bytes, Reliability reliability)
{
    bool every = true;
    for (NetPeer const& peer : m_peers)
        if (peer.id != except)
            every = m_transport.Send(peer.id, channel, bytes, reliability) && every;
    return every;
}

void NetSession::Disconnect(u32 peer)
{
    m_transport.Disconnect(peer);
}

void NetSession::Update(float dtMs)
{
    m_clockMs += dtMs;
    // The clock message leaves with this update's packets, so it carries the
    // time it is sent at; queued after them it waited a whole frame and
    // clients ran that much behind.
    if (IsServer() && !m_peers.IsEmpty() && m_clockMs - m_lastClockSendMs >= m_clockIntervalMs)
    {
        m_lastClockSendMs = m_clockMs;
        SendClock();
    }
    m_transport.Update(dtMs);
    NetEvent event;
    while (m_transport.Poll(event))
    {
        switch (event.kind)
        {
        case NetEventKind::Connected:
            AddPeer(event.peer);
            m_events.Push() = std::move(event);
            break;
        case NetEventKind::Disconnected:
            // The list changes before the event is polled, so a peer can be gone from Peers()
            // while its last messages still wait in m_events.
            RemovePeer(event.peer);
            m_events.Push() = std::move(event);
            break;
        case NetEventKind::Message:
            if (event.channel == kControlChannel)
                HandleControl(event);
            else
                m_events.Push() = std::move(event);
            break;
        }
        event = NetEvent();
    }
}

void NetSession::SendClock()
{
    BitWriter writer;
    writer.WriteU8(kClockMessage);
    writer.WriteU64(std::bit_cast<u64>(m_clockMs));
    Broadcast(kControlChannel, writer.Data(), Reliability::Unreliable);
}

bool NetSession::PollEvent(NetEvent& out)
{
    return m_events.Poll(out);
}

double NetSession::NetworkTimeMs() const noexcept
{
    return IsServer() ? m_clockMs : m_clockMs + m_offsetMs;
}

u64 NetSession::NetworkTick() const noexcept
{
    double const t = NetworkTimeMs();
    // The negated test also catches NaN. With a 50 ms step, a time of 1234 gives 24.68 and so tick
    // 24.
    if (!(t > 0.0))
        return 0;
    double const ticks = std::floor(t / static_cast<double>(m_tickMs));
    // Past 2^64 the conversion is undefined: saturate.
    if (!(ticks < 18446744073709551616.0))
        return ~u64(0);
    return static_cast<u64>(ticks);
}

void NetSession::AddPeer(u32 peer)
{
    for (NetPeer const& listed : m_peers)
        if (listed.id == peer)
            return;
    // The join time is on this side's own clock, without the offset. A peer that is already listed
    // keeps its first time and gets no second welcome.
    m_peers.PushBack(NetPeer{peer, m_clockMs});
    if (!IsServer())
        return;
    BitWriter writer;
    writer.WriteU8(kWelcomeMessage);
    writer.WriteU32(peer);
    m_transport.Send(peer, kControlChannel, writer.Data(), Reliability::ReliableOrdered);
}

void NetSession::RemovePeer(u32 peer)
{
    for (usize i = 0; i < m_peers.Size(); ++i)
    {
        if (m_peers[i].id == peer)
        {
            m_peers.RemoveAt(i);
            return;
        }
    }
}

void NetSession::HandleControl(NetEvent const& event)
{
    BitReader reader({event.data.Data(), event.data.Size()});
    u8 const kind = reader.ReadU8();
    if (!reader.Ok() || IsServer())
        return;
    if (kind == kWelcomeMessage)
    {
        u32 const id = reader.ReadU32();
        if (reader.Ok())
            m_localPeer = id;
        return;
    }
    if (kind != kClockMessage)
        return;
    u64 const bits = reader.ReadU64();
    if (!reader.Ok())
        return;
    double const serverTime = std::bit_cast<double>(bits);
    double const rtt = m_transport.Stats(event.peer).rttMs;
    // Half the round trip stands for the message's travel time. A server time of 10000 with an rtt
    // of 80 and a local clock of 2000 gives an offset of 8040.
    double const sample = serverTime + 0.5 * rtt - m_clockMs;
    // The peer's bits are outside input: a NaN, an infinity or a value far
    // past any clock would poison the offset for good.
    if (!std::isfinite(sample) || std::fabs(serverTime) > 1e15)
        return;
    // The first sample is taken whole; later ones move the offset by a tenth, so 8040 followed by
    // a sample of 8060 becomes 8042.
    m_offsetMs = m_synced ? 0.1 * sample + 0.9 * m_offsetMs : sample;
    m_synced = true;
}

} // namespace foundation::net
