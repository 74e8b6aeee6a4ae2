#pragma once
// Message connections over a datagram socket: a connect handshake guarded by
// a stateless challenge cookie, acknowledged packets, reliable ordered,
// sequenced and unreliable messages with fragmentation, keep-alive, time-out
// and an event queue the owner polls. Time only advances in Update.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Net/Datagram.h"
#include "Foundation/Net/ReliableConfig.h"
#include "Foundation/Net/WireStream.h"

#include <cstddef>

namespace foundation::net
{

using core::u16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;


// Any other value is taken as Unreliable.
enum class Reliability : u8
{
    Unreliable = 0,
    // Unreliable, and older than the newest delivered on its channel is dropped.
    Sequenced = 1,
    ReliableOrdered = 2,
};

enum class NetEventKind : u8
{
    Connected = 0,
    Disconnected = 1,
    Message = 2,
};

// Owns its bytes; moved, never copied.
struct NetEvent
{
    NetEventKind kind = NetEventKind::Message;
    u32 peer = 0;
    u8 channel = 0;
    core::Array<std::byte> data;
};

// Events handed out oldest first; emptied once the last one is taken.
class NetEventQueue
{
public:
    NetEvent& Push() { return m_events.EmplaceBack(); }
    bool Poll(NetEvent& out)
    {
        if (m_next >= m_events.Size())
            return false;
        out = std::move(m_events[m_next]);
        ++m_next;
        if (m_next == m_events.Size())
        {
            m_events.Clear();
            m_next = 0;
        }
        return true;
    }

private:
    core::Array<NetEvent> m_events;
    usize m_next = 0;
};

struct ConnectionStats
{
    float rttMs = 0.0f;
    u32 bytesSent = 0;
    u32 bytesReceived = 0;
};

enum class ConnectionState : u8
{
    Connecting = 0,
    Connected = 1,
    Disconnected = 2,
};

class ReliableTransport
{
public:
    enum class PacketType : u8
    {
        ConnectRequest = 0,
        ConnectAccept = 1,
        Data = 2,
        Disconnect = 3,
        Challenge = 4,
        ConnectRequestWithCookie = 5,
    };

    // The most unacknowledged reliable messages a connection may hold; a
    // larger maxQueuedReliable is lowered to it.
    static constexpr u32 kMaxQueuedReliableLimit = 32768;

    struct OutMessage
    {
        u8 channel = 0;
        bool reliable = false;
        // The reliable sequence, or the channel sequence of a sequenced message.
        u16 sequence = 0;
        bool sequenced = false;
        bool fragment = false;
        // Acknowledged but not yet out of the queue.
        bool acked = false;
        u32 fragmentGroup = 0;
        u32 fragmentIndex = 0;
        u32 fragmentCount = 1;
        double lastSentMs = -1e9;
        u32 sendCount = 0;
        core::Array<std::byte> bytes;
    };

    struct SentPacket
    {
        bool used = false;
        bool acked = false;
        u16 sequence = 0;
        double sentMs = 0.0;
        core::Array<u16> reliableSequences;
    };

    struct BufferedIn
    {
        u16 sequence = 0;
        u8 channel = 0;
        bool fragment = false;
        u32 group = 0;
        u32 index = 0;
        u32 count = 1;
        core::Array<std::byte> bytes;
    };

    struct Reassembly
    {
        bool active = false;
        u32 group = 0;
        u32 received = 0;
        u32 count = 0;
        u8 channel = 0;
        core::Array<std::byte> bytes;
    };

    static constexpr usize kSentRing = 256;

    struct Connection
    {
        u32 id = 0;
        DatagramEndpoint remote;
        ConnectionState state = ConnectionState::Connecting;
        u32 token = 0;

        u16 nextPacketSequence = 0;
        u16 latestReceived = 0;
        u32 receivedBits = 0;
        bool receivedAny = false;
        SentPacket sent[kSentRing];

        u16 nextReliableSequence = 0;
        u32 nextFragmentGroup = 0;
        // Acknowledged entries leave from the front at once; ones further in
        // are flagged and dropped in batches, so acknowledging stays cheap
        // with thousands queued.
        core::Array<OutMessage> reliableQueue;
        usize reliableHead = 0;
        usize reliableLive = 0;
        core::Array<OutMessage> unreliableQueue;
        u16 nextExpected = 0;
        core::Array<BufferedIn> buffered;
        Reassembly reassembly;
        core::HashMap<u8, u16> sendSequences;
        core::HashMap<u8, u16> receivedSequences;

        double rttMs = 0.0;
        bool hasRtt = false;
        double lastReceiveMs = 0.0;
        double lastSendMs = -1000.0;
        double lastConnectRequestMs = -1000.0;
        u64 cookie = 0;
        bool hasCookie = false;
        bool ackPending = false;
        u32 bytesSent = 0;
        u32 bytesReceived = 0;
    };

    ReliableTransport(IDatagramSocket& socket, ReliableConfig const& config);
    virtual ~ReliableTransport();
    ReliableTransport(ReliableTransport const&) = delete;
    ReliableTransport& operator=(ReliableTransport const&) = delete;

    // Reuses a live connection to `remote` with its id and a new token.
    u32 Connect(DatagramEndpoint const& remote);
    void SetAccepting(bool accepting) noexcept { m_accepting = accepting; }
    bool IsAccepting() const noexcept { return m_accepting; }

    // Queued; nothing leaves before the next Update. False when the message
    // was refused: no live connection, too large, or over the queue limit.
    virtual bool Send(u32 peer, u8 channel, core::Span<std::byte const> bytes, Reliability reliability);
    // Tells the peer; no event for this side.
    virtual void Disconnect(u32 peer);
    void DisconnectAll();
    virtual bool Poll(NetEvent& out);
    virtual void Update(float dtMs);
    // All 0 for an unknown peer.
    virtual ConnectionStats Stats(u32 peer) const;

    double Now() const noexcept { return m_now; }
    ReliableConfig const& Config() const noexcept { return m_config; }
    // Peers whose connection is not Disconnected, in creation order.
    usize LiveConnections() const noexcept;
    // Datagrams one Update takes from the socket at most; the rest wait there.
    u32 ReceiveBudget() const noexcept;

    // a is newer than b in 16-bit sequence space.
    static bool SeqGreater(u16 a, u16 b) noexcept;

private:
    Connection& OpenConnection(DatagramEndpoint const& remote);
    u32 NewToken();
    void SendConnectRequest(Connection& connection);
    void SendControl(Connection& connection, PacketType type);
    void SendStateless(DatagramEndpoint const& to, PacketType type, u32 token, u64 const* cookie);
    void RawSend(Connection& connection, core::Span<std::byte const> bytes);
    void PushEvent(NetEventKind kind, u32 peer, u8 channel, core::Array<std::byte> data);
    void ReceiveAll();
    void HandlePacket(DatagramEndpoint const& from, core::Span<std::byte const> bytes);
    void UpdateConnection(Connection& connection);
    void RemoveDisconnected();
    Connection* FindByPeer(u32 peer) noexcept;
    Connection const* FindByPeer(u32 peer) const noexcept;
    Connection* FindByRemote(DatagramEndpoint const& remote) noexcept;
    void Forget(Connection& connection);
    u64 Cookie(DatagramEndpoint const& remote, u32 token, u64 window) const;
    u64 CookieWindow() const noexcept;
    bool CookieValid(DatagramEndpoint const& remote, u32 token, u64 cookie) const;
    void WriteHeader(BitWriter& writer, PacketType type, u32 token) const;
    void MarkDisconnected(Connection& connection, bool queueEvent);

    u32 FragPayloadLimit() const noexcept;
    double ResendTimeout(Connection const& connection, OutMessage const& message) const;
    bool InSendWindow(Connection const& connection, OutMessage const& message) const;
    bool AnyReliableDue(Connection const& connection) const;
    // True when a due reliable message did not fit; `scanFrom` carries the
    // walk over the queue from one packet of an update to the next.
    bool SendDataPacket(Connection& connection, usize& scanFrom);
    void RecordSent(Connection& connection, u16 sequence);
    void ReceiveData(Connection& connection, BitReader& reader);
    void ProcessAcks(Connection& connection, u16 ack, u32 bits);
    void AckOne(Connection& connection, u16 sequence);
    void AckReliableMessage(Connection& connection, u16 sequence);
    void CompactReliableQueue(Connection& connection);
    void UpdateReceivedhistory(Connection& connection, u16 sequence);
    void DeliverReliable(Connection& connection, BufferedIn message);
    void ReleaseMessage(Connection& connection, BufferedIn message);
    bool TakeSequenced(Connection& connection, u8 channel, u16 sequence);
    void LogOversizedMessage(u32 peer);

    IDatagramSocket& m_socket;
    ReliableConfig m_config;
    bool m_accepting = false;
    double m_now = 0.0;
    u32 m_nextPeerId = 1;
    core::Array<Connection> m_connections;
    core::HashMap<u64, u64> m_byRemote;
    core::HashMap<u32, u64> m_byPeer;
    bool m_warnedOversized = false;
    core::Random m_random;
    u64 m_cookieSecret = 0;
    NetEventQueue m_events;
    core::Array<std::byte> m_receiveBuffer;
    core::Array<usize> m_takenScratch;
    BitWriter m_packetWriter;
};

} // namespace foundation::net
