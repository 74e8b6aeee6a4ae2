// The packet header, the handshake, connections and the update cycle.
#include "Foundation/Net/ReliableTransport.h"

#include "Foundation/Core/Crypto/Sha256.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Net/WireStream.h"

#include <cmath>

namespace foundation::net
{

namespace
{

// Header of 2 + 1 + 4 bytes plus an 8-byte cookie. A Challenge has the same 15 bytes, so the
// answer to an unproven sender is never larger than its request.
constexpr usize kCookieRequestBytes = 15;
// A cookie is accepted in its own window and the next one, so it lives between 10 and 20 seconds
// of transport time.
constexpr double kCookieWindowMs = 10000.0;

// The fixed byte order makes the hashed input the same on every platform. `bytes` must not exceed
// 8, or the shift would pass the width of `value`.
void PutLittleEndian(std::byte* out, u64 value, usize bytes) noexcept
{
    for (usize i = 0; i < bytes; ++i)
        out[i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

} // namespace

// The configuration is copied, but the socket is held by reference and must outlive the transport.
ReliableTransport::ReliableTransport(IDatagramSocket& socket, ReliableConfig const& config)
    : m_socket(socket), m_config(config), m_random(core::Random::FromSystemEntropy())
{
    // Two 32-bit draws fill the 64-bit secret. It belongs to this object, so cookies issued by
    // another transport do not verify here.
    u64 const high = m_random.NextU32();
    u64 const low = m_random.NextU32();
    m_cookieSecret = (high << 32) | low;
    // Sixteen-bit reliable sequences are ordered only within half their
    // space: more unacknowledged messages than that would alias.
    if (m_config.maxQueuedReliable > kMaxQueuedReliableLimit)
    {
        core::Logf(core::LogLevel::Warning, u8"Net", u8"maxQueuedReliable {} is over {}, using {}",
                   m_config.maxQueuedReliable, kMaxQueuedReliableLimit, kMaxQueuedReliableLimit);
        m_config.maxQueuedReliable = kMaxQueuedReliableLimit;
    }
}

ReliableTransport::~ReliableTransport() = default;

// The first request leaves at once rather than in the next Update; retries come from
// UpdateConnection.
u32 ReliableTransport::Connect(DatagramEndpoint const& remote)
{
    Connection& connection = OpenConnection(remote);
    connection.state = ConnectionState::Connecting;
    connection.token = NewToken();
    // A cookie is bound to the token it was issued for, so one left from an earlier attempt would
    // be refused with the new token.
    connection.hasCookie = false;
    connection.cookie = 0;
    connection.lastReceiveMs = m_now;
    SendConnectRequest(connection);
    return connection.id;
}

// The packet is sent once and not repeated; if it is lost, the peer finds out by its own time-out.
// The entry stays in the array until the next Update removes it.
void ReliableTransport::Disconnect(u32 peer)
{
    Connection* connection = FindByPeer(peer);
    if (connection == nullptr || connection->state == ConnectionState::Disconnected)
        return;
    SendControl(*connection, PacketType::Disconnect);
    connection->state = ConnectionState::Disconnected;
}

void ReliableTransport::DisconnectAll()
{
    for (Connection& connection : m_connections)
    {
        if (connection.state == ConnectionState::Disconnected)
            continue;
        SendControl(connection, PacketType::Disconnect);
        connection.state = ConnectionState::Disconnected;
    }
}

bool ReliableTransport::Poll(NetEvent& out)
{
    return m_events.Poll(out);
}

// Receiving comes first so that acknowledgements and replies go out in the same update. Removal
// comes last because it shifts the indices the loop and both maps rely on.
void ReliableTransport::Update(float dtMs)
{
    m_now += dtMs;
    ReceiveAll();
    for (usize i = 0; i < m_connections.Size(); ++i)
        UpdateConnection(m_connections[i]);
    RemoveDisconnected();
}

// `bytesSent` covers handshake and control packets of the connection, while `bytesReceived` counts
// Data packets only.
ConnectionStats ReliableTransport::Stats(u32 peer) const
{
    Connection const* connection = FindByPeer(peer);
    if (connection == nullptr)
        return {};
    return {static_cast<float>(connection->rttMs), connection->bytesSent, connection->bytesReceived};
}

// Counted by state, because disconnected entries remain in the array until the end of an Update.
usize ReliableTransport::LiveConnections() const noexcept
{
    usize live = 0;
    for (Connection const& connection : m_connections)
        live += connection.state != ConnectionState::Disconnected ? 1 : 0;
    return live;
}

// Multiplied in 64 bits and clamped: 70000 peers with 70000 packets give 4900000000, which becomes
// 4294967295. A zero product still allows one datagram, so the socket keeps draining.
u32 ReliableTransport::ReceiveBudget() const noexcept
{
    u64 const budget = u64(m_config.maxPeers) * m_config.maxPacketsPerUpdate;
    if (budget == 0)
        return 1;
    return budget > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(budget);
}

// Returns a live entry untouched, otherwise appends a new one. Appending can move the array, so
// pointers to connections taken before the call must not be used after it.
ReliableTransport::Connection& ReliableTransport::OpenConnection(DatagramEndpoint const& remote)
{
    if (u64 const* index = m_byRemote.Find(remote.value))
    {
        Connection& existing = m_connections[static_cast<usize>(*index)];
        if (existing.state != ConnectionState::Disconnected)
            return existing;
        // The dead entry stays in the array until RemoveDisconnected, but its id and endpoint stop
        // resolving to it now, before the new entry is registered.
        Forget(existing);
    }
    Connection& connection = m_connections.EmplaceBack();
    connection.id = m_nextPeerId++;
    connection.remote = remote;
    connection.state = ConnectionState::Connecting;
    connection.lastReceiveMs = m_now;
    u64 const index = m_connections.Size() - 1;
    m_byRemote.InsertOrAssign(remote.value, index);
    m_byPeer.InsertOrAssign(connection.id, index);
    return connection;
}

// A drawn 0 becomes 1, which keeps real tokens apart from the 0 a Connection starts with.
u32 ReliableTransport::NewToken()
{
    u32 const token = m_random.NextU32();
    return token == 0 ? 1 : token;
}

// HandlePacket reads these fields in the same order; both must change together.
void ReliableTransport::WriteHeader(BitWriter& writer, PacketType type, u32 token) const
{
    writer.WriteU16(m_config.protocolId);
    writer.WriteU8(static_cast<u8>(type));
    writer.WriteU32(token);
}

void ReliableTransport::SendConnectRequest(Connection& connection)
{
    BitWriter writer;
    WriteHeader(writer, connection.hasCookie ? PacketType::ConnectRequestWithCookie : PacketType::ConnectRequest,
                connection.token);
    // Without a cookie the eight bytes are zero padding: the receiver drops a plain request
    // shorter than kCookieRequestBytes.
    writer.WriteU64(connection.hasCookie ? connection.cookie : 0);
    RawSend(connection, writer.Data());
    connection.lastConnectRequestMs = m_now;
}

void ReliableTransport::SendControl(Connection& connection, PacketType type)
{
    BitWriter writer;
    WriteHeader(writer, type, connection.token);
    RawSend(connection, writer.Data());
}

// Works without a Connection, so answering a stranger stores nothing, and the bytes appear in no
// statistics.
void ReliableTransport::SendStateless(DatagramEndpoint const& to, PacketType type, u32 token, u64 const* cookie)
{
    BitWriter writer;
    WriteHeader(writer, type, token);
    if (cookie != nullptr)
        writer.WriteU64(*cookie);
    m_socket.Send(to, writer.Data());
}

void ReliableTransport::RawSend(Connection& connection, core::Span<std::byte const> bytes)
{
    connection.bytesSent += static_cast<u32>(bytes.Size());
    m_socket.Send(connection.remote, bytes);
    // Any packet postpones the keep-alive, since UpdateConnection measures its interval from here.
    connection.lastSendMs = m_now;
}

void ReliableTransport::PushEvent(NetEventKind kind, u32 peer, u8 channel, core::Array<std::byte> data)
{
    NetEvent& event = m_events.Push();
    event.kind = kind;
    event.peer = peer;
    event.channel = channel;
    event.data = std::move(data);
}

// Only flags the entry. Removing it here would shift indices while packets are still being handled
// or connections walked.
void ReliableTransport::MarkDisconnected(Connection& connection, bool queueEvent)
{
    connection.state = ConnectionState::Disconnected;
    if (queueEvent)
        PushEvent(NetEventKind::Disconnected, connection.id, 0, {});
}

void ReliableTransport::ReceiveAll()
{
    // A peer that keeps sending must not hold the caller in one update: the
    // rest waits in the socket for the next one.
    u32 const budget = ReceiveBudget();
    DatagramEndpoint from;
    for (u32 taken = 0; taken < budget; ++taken)
    {
        if (!m_socket.Receive(from, m_receiveBuffer))
            break;
        // The view covers the shared receive buffer and is good only until the next Receive.
        HandlePacket(from, {m_receiveBuffer.Data(), m_receiveBuffer.Size()});
    }
}

void ReliableTransport::HandlePacket(DatagramEndpoint const& from, core::Span<std::byte const> bytes)
{
    BitReader reader(bytes);
    u16 const protocol = reader.ReadU16();
    u8 const typeValue = reader.ReadU8();
    // The upper bound keeps the cast below within the enumerators; a new PacketType has to raise
    // it.
    if (!reader.Ok() || typeValue > 5 || protocol != m_config.protocolId)
        return;
    PacketType const type = static_cast<PacketType>(typeValue);
    Connection* connection = FindByRemote(from);
    u32 const token = reader.ReadU32();
    if (!reader.Ok())
        return;
    // The token must match as well as the address, so late packets of an earlier connection from
    // the same endpoint do not touch the current one.
    bool const sameLive =
        connection != nullptr && connection->token == token && connection->state != ConnectionState::Disconnected;

    switch (type)
    {
    case PacketType::ConnectRequest:
    {
        if (bytes.Size() < kCookieRequestBytes || !m_accepting)
            return;
        // The client repeats its request when the accept was lost. It is answered again without a
        // second connection or event.
        if (sameLive)
        {
            connection->lastReceiveMs = m_now;
            SendControl(*connection, PacketType::ConnectAccept);
            return;
        }
        // Nothing is remembered about the sender: the cookie is computed again when it comes back.
        u64 const cookie = Cookie(from, token, CookieWindow());
        SendStateless(from, PacketType::Challenge, token, &cookie);
        return;
    }
    case PacketType::ConnectRequestWithCookie:
    {
        u64 const cookie = reader.ReadU64();
        if (!m_accepting || !reader.Ok() || !CookieValid(from, token, cookie))
            return;
        if (sameLive)
        {
            connection->lastReceiveMs = m_now;
            SendControl(*connection, PacketType::ConnectAccept);
            return;
        }
        // Marking the old entry first makes OpenConnection create a fresh one, so the owner sees
        // Disconnected for the old id, then Connected for a new id.
        if (connection != nullptr && connection->state != ConnectionState::Disconnected)
        {
            // The client restarted on the same address: its old connection is
            // no longer live, so no peer limit applies to the new one.
            MarkDisconnected(*connection, true);
        }
        else if (LiveConnections() >= m_config.maxPeers)
        {
            // The refusal carries the client's own token, so it passes the client's token check
            // and ends the attempt there.
            SendStateless(from, PacketType::Disconnect, token, nullptr);
            return;
        }
        Connection& created = OpenConnection(from);
        created.state = ConnectionState::Connected;
        created.token = token;
        created.lastReceiveMs = m_now;
        SendControl(created, PacketType::ConnectAccept);
        PushEvent(NetEventKind::Connected, created.id, 0, {});
        return;
    }
    case PacketType::ConnectAccept:
        if (connection == nullptr || connection->token != token)
            return;
        connection->lastReceiveMs = m_now;
        // A repeated accept only refreshes the time-out; Connected is queued once.
        if (connection->state == ConnectionState::Connecting)
        {
            connection->state = ConnectionState::Connected;
            PushEvent(NetEventKind::Connected, connection->id, 0, {});
        }
        return;
    case PacketType::Disconnect:
        if (sameLive)
            MarkDisconnected(*connection, true);
        return;
    case PacketType::Challenge:
    {
        u64 const cookie = reader.ReadU64();
        if (!reader.Ok() || connection == nullptr || connection->token != token ||
            connection->state != ConnectionState::Connecting)
            return;
        // The reply goes out immediately instead of waiting for the retry interval, and later
        // retries carry the cookie too. A challenge does not refresh `lastReceiveMs`, so the
        // time-out keeps running.
        connection->cookie = cookie;
        connection->hasCookie = true;
        SendConnectRequest(*connection);
        return;
    }
    case PacketType::Data:
        if (!sameLive)
            return;
        connection->bytesReceived += static_cast<u32>(bytes.Size());
        connection->lastReceiveMs = m_now;
        connection->ackPending = true;
        ReceiveData(*connection, reader);
        return;
    }
}

void ReliableTransport::UpdateConnection(Connection& connection)
{
    if (connection.state == ConnectionState::Disconnected)
        return;
    // Also covers Connecting, so an unanswered Connect ends in a Disconnected event.
    if (m_now - connection.lastReceiveMs > m_config.timeoutMs)
    {
        MarkDisconnected(connection, true);
        return;
    }
    if (connection.state == ConnectionState::Connecting)
    {
        if (m_now - connection.lastConnectRequestMs >= m_config.connectRetryMs)
            SendConnectRequest(connection);
        return;
    }
    // One packet serves every reason to send: a pending acknowledgement, queued messages, a due
    // resend or the keep-alive.
    bool const first = connection.ackPending || !connection.unreliableQueue.IsEmpty() ||
                       m_now - connection.lastSendMs >= m_config.keepAliveMs || AnyReliableDue(connection);
    if (!first)
        return;
    connection.ackPending = false;
    usize scanFrom = 0;
    bool moreDue = SendDataPacket(connection, scanFrom);
    u32 sent = 1;
    // Further packets go out only for messages still waiting. The first was sent before this test,
    // so even a limit of 0 lets one through.
    while (sent < m_config.maxPacketsPerUpdate && (moreDue || !connection.unreliableQueue.IsEmpty()))
    {
        moreDue = SendDataPacket(connection, scanFrom);
        ++sent;
    }
}

void ReliableTransport::RemoveDisconnected()
{
    core::Array<DatagramEndpoint> removed;
    // Walking backwards keeps the unvisited indices valid while entries are removed.
    for (usize i = m_connections.Size(); i-- > 0;)
    {
        if (m_connections[i].state != ConnectionState::Disconnected)
            continue;
        removed.PushBack(m_connections[i].remote);
        m_connections.RemoveAt(i);
    }
    if (removed.IsEmpty())
        return;
    // Removal shifts later entries: with three connections, dropping index 1 moves index 2 to 1.
    // Both maps are therefore rebuilt.
    m_byRemote.Clear();
    m_byPeer.Clear();
    for (usize i = 0; i < m_connections.Size(); ++i)
    {
        m_byRemote.InsertOrAssign(m_connections[i].remote.value, i);
        m_byPeer.InsertOrAssign(m_connections[i].id, i);
    }
    for (usize i = 0; i < removed.Size(); ++i)
    {
        DatagramEndpoint const endpoint = removed[i];
        bool seenBefore = false;
        for (usize j = 0; j < i && !seenBefore; ++j)
            seenBefore = removed[j] == endpoint;
        // An endpoint is closed once, and not while a remaining connection uses it, as after a
        // client restarted on the same address.
        if (!seenBefore && m_byRemote.Find(endpoint.value) == nullptr)
            m_socket.CloseRemote(endpoint);
    }
}

// The result can be a disconnected entry, so callers check the state. It holds only until the
// array changes.
ReliableTransport::Connection* ReliableTransport::FindByPeer(u32 peer) noexcept
{
    u64 const* index = m_byPeer.Find(peer);
    return index == nullptr ? nullptr : &m_connections[static_cast<usize>(*index)];
}

ReliableTransport::Connection const* ReliableTransport::FindByPeer(u32 peer) const noexcept
{
    u64 const* index = m_byPeer.Find(peer);
    return index == nullptr ? nullptr : &m_connections[static_cast<usize>(*index)];
}

ReliableTransport::Connection* ReliableTransport::FindByRemote(DatagramEndpoint const& remote) noexcept
{
    u64 const* index = m_byRemote.Find(remote.value);
    return index == nullptr ? nullptr : &m_connections[static_cast<usize>(*index)];
}

// `connection` must be an element of m_connections, since its index comes from its address. The
// comparison spares a mapping that already points to another entry.
void ReliableTransport::Forget(Connection& connection)
{
    u64 const index = static_cast<u64>(&connection - m_connections.Data());
    if (u64 const* mapped = m_byRemote.Find(connection.remote.value); mapped != nullptr && *mapped == index)
        m_byRemote.Remove(connection.remote.value);
    if (u64 const* mapped = m_byPeer.Find(connection.id); mapped != nullptr && *mapped == index)
        m_byPeer.Remove(connection.id);
}

// Hashes 8 + 8 + 4 + 8 = 28 bytes and keeps the first eight of the digest. A change of endpoint,
// token or window gives a different cookie.
u64 ReliableTransport::Cookie(DatagramEndpoint const& remote, u32 token, u64 window) const
{
    std::byte input[28];
    PutLittleEndian(input, m_cookieSecret, 8);
    PutLittleEndian(input + 8, remote.value, 8);
    PutLittleEndian(input + 16, token, 4);
    PutLittleEndian(input + 20, window, 8);
    core::Sha256Digest const digest = core::Sha256::Of({input, sizeof(input)});
    u64 cookie = 0;
    for (usize i = 0; i < 8; ++i)
        cookie |= static_cast<u64>(digest.bytes[i]) << (8 * i);
    return cookie;
}

u64 ReliableTransport::CookieWindow() const noexcept
{
    // Written as a negation so that NaN also yields 0; converting it to an unsigned integer would
    // be undefined. At 25000 ms the window is 2.
    if (!(m_now > 0.0))
        return 0;
    return static_cast<u64>(std::floor(m_now / kCookieWindowMs));
}

bool ReliableTransport::CookieValid(DatagramEndpoint const& remote, u32 token, u64 cookie) const
{
    u64 const window = CookieWindow();
    if (cookie == Cookie(remote, token, window))
        return true;
    // A cookie issued at 9990 ms and returned at 10050 ms belongs to window 0 while the current
    // one is 1. The check for 0 stops the subtraction from wrapping.
    return window > 0 && cookie == Cookie(remote, token, window - 1);
}

} // namespace foundation::net
