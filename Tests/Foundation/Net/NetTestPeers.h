/*
 * Builds, sends and parses transport packets field by field. The builders turn RawMessage values
 * into bytes through a BitWriter, and ParsePacket turns received bytes back into a RawPacket, so
 * both must agree on field order and width. RawPeer joins them to a socket, CountingSocket wraps
 * another socket, and Drain empties a transport's event queue. Time and delivery stay with the
 * caller: nothing here advances a network or updates a transport.
 */
#pragma once
// Test peers for the reliable transport: packets built and parsed by hand,
// so tests can send what a well-behaved transport never would and look at
// exactly what came back.
#include "Foundation/Net/Datagram.h"
#include "Foundation/Net/ReliableTransport.h"
#include "Foundation/Net/WireStream.h"

#include <cstddef>
#include <vector>

namespace foundation::net::testpeers
{

using Type = ReliableTransport::PacketType;

// One message as it stands in a data packet. The flags decide what reaches the wire: group, index
// and count need reliable and fragment, sequence needs reliable or sequenced. Fields that were not
// read keep these defaults, so an unfragmented message parses as index 0 of count 1.
struct RawMessage
{
    u8 channel = 0;
    bool reliable = false;
    u16 sequence = 0;
    bool fragment = false;
    u32 group = 0;
    u32 index = 0;
    u32 count = 1;
    bool sequenced = false;
    std::vector<std::byte> bytes;
};

// Fields the packet's type does not carry keep their defaults, so check type before using cookie,
// sequence or messages, and hasAcks before ack and ackBits.
struct RawPacket
{
    bool ok = false;
    std::size_t size = 0;
    u16 protocol = 0;
    Type type = Type::ConnectRequest;
    u32 token = 0;
    u64 cookie = 0;
    u16 sequence = 0;
    bool hasAcks = false;
    u16 ack = 0;
    u32 ackBits = 0;
    std::vector<RawMessage> messages;
};

inline std::vector<std::byte> ToVector(core::Span<std::byte const> bytes)
{
    return std::vector<std::byte>(bytes.Data(), bytes.Data() + bytes.Size());
}

// Byte i is (i * 31 + seed) mod 256: Filled(3, 1) is 1, 32, 63, and Filled(1, n) is the single
// byte n, which lets tests name a message by its seed. Seeds 256 apart give equal bytes.
inline std::vector<std::byte> Filled(std::size_t size, unsigned seed = 0)
{
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::byte>((i * 31 + seed) & 0xFF);
    return bytes;
}

// Borrows the vector's storage, so the vector must outlive the span. View(Filled(n)) as a call
// argument holds until that call returns.
inline core::Span<std::byte const> View(std::vector<std::byte> const& bytes)
{
    return {bytes.data(), bytes.size()};
}

inline std::vector<std::byte> HeaderPacket(Type type, u32 token, u16 protocol = 56552)
{
    BitWriter writer;
    writer.WriteU16(protocol);
    writer.WriteU8(static_cast<u8>(type));
    writer.WriteU32(token);
    return ToVector(writer.Data());
}

inline std::vector<std::byte> CookiePacket(Type type, u32 token, u64 cookie)
{
    BitWriter writer;
    writer.WriteU16(56552);
    writer.WriteU8(static_cast<u8>(type));
    writer.WriteU32(token);
    writer.WriteU64(cookie);
    return ToVector(writer.Data());
}

// Mirrors the Data branch of ParsePacket; a field added or moved here has to change there too.
// Sequences and fragment numbers are written as given, so repeats, gaps and impossible counts go
// out unaltered.
inline std::vector<std::byte> DataPacket(u32 token, u16 sequence, std::vector<RawMessage> const& messages,
                                         bool hasAcks = false, u16 ack = 0, u32 ackBits = 0)
{
    BitWriter writer;
    writer.WriteU16(56552);
    writer.WriteU8(static_cast<u8>(Type::Data));
    writer.WriteU32(token);
    writer.WriteU16(sequence);
    writer.WriteBool(hasAcks);
    if (hasAcks)
    {
        writer.WriteU16(ack);
        writer.WriteU32(ackBits);
    }
    writer.WriteVarU32(static_cast<u32>(messages.size()));
    for (RawMessage const& message : messages)
    {
        writer.WriteU8(message.channel);
        writer.WriteBool(message.reliable);
        if (message.reliable)
        {
            writer.WriteU16(message.sequence);
            writer.WriteBool(message.fragment);
            if (message.fragment)
            {
                writer.WriteVarU32(message.group);
                writer.WriteVarU32(message.index);
                writer.WriteVarU32(message.count);
            }
        }
        else
        {
            // Without sequenced no number is written, so a sequence set on a plain unreliable
            // message does not reach the receiver.
            writer.WriteBool(message.sequenced);
            if (message.sequenced)
                writer.WriteU16(message.sequence);
        }
        writer.WriteVarU32(static_cast<u32>(message.bytes.size()));
        writer.WriteBytes(View(message.bytes));
    }
    return ToVector(writer.Data());
}

inline RawMessage Reliable(u16 sequence, std::vector<std::byte> bytes, u8 channel = 1)
{
    RawMessage message;
    message.channel = channel;
    message.reliable = true;
    message.sequence = sequence;
    message.bytes = std::move(bytes);
    return message;
}

// Goes out on channel 1, Reliable's default. A fragment is a reliable message with its own
// sequence, so the pieces of one group take successive sequences.
inline RawMessage Fragment(u16 sequence, u32 group, u32 index, u32 count, std::vector<std::byte> bytes)
{
    RawMessage message = Reliable(sequence, std::move(bytes));
    message.fragment = true;
    message.group = group;
    message.index = index;
    message.count = count;
    return message;
}

inline RawMessage Unreliable(std::vector<std::byte> bytes, u8 channel = 1, bool sequenced = false, u16 sequence = 0)
{
    RawMessage message;
    message.channel = channel;
    message.sequenced = sequenced;
    message.sequence = sequence;
    message.bytes = std::move(bytes);
    return message;
}

// Reads in the order CookiePacket and DataPacket write. A type value with no branch here yields
// the header alone.
inline RawPacket ParsePacket(core::Span<std::byte const> bytes)
{
    RawPacket packet;
    packet.size = bytes.Size();
    BitReader reader(bytes);
    packet.protocol = reader.ReadU16();
    packet.type = static_cast<Type>(reader.ReadU8());
    packet.token = reader.ReadU32();
    if (packet.type == Type::Challenge || packet.type == Type::ConnectRequest ||
        packet.type == Type::ConnectRequestWithCookie)
        packet.cookie = reader.ReadU64();
    if (packet.type == Type::Data)
    {
        packet.sequence = reader.ReadU16();
        packet.hasAcks = reader.ReadBool();
        if (packet.hasAcks)
        {
            packet.ack = reader.ReadU16();
            packet.ackBits = reader.ReadU32();
        }
        u32 const count = reader.ReadVarU32();
        // A count larger than the data stops at the first failed read instead of running on. The
        // message being read at that moment is still pushed, so look at ok before using the last
        // one.
        for (u32 i = 0; i < count && reader.Ok(); ++i)
        {
            RawMessage message;
            message.channel = reader.ReadU8();
            message.reliable = reader.ReadBool();
            if (message.reliable)
            {
                message.sequence = reader.ReadU16();
                message.fragment = reader.ReadBool();
                if (message.fragment)
                {
                    message.group = reader.ReadVarU32();
                    message.index = reader.ReadVarU32();
                    message.count = reader.ReadVarU32();
                }
            }
            else
            {
                message.sequenced = reader.ReadBool();
                if (message.sequenced)
                    message.sequence = reader.ReadU16();
            }
            message.bytes.resize(reader.ReadByteCount());
            reader.ReadBytes({message.bytes.data(), message.bytes.size()});
            packet.messages.push_back(std::move(message));
        }
    }
    packet.ok = reader.Ok();
    return packet;
}

// A hand-driven peer on any datagram socket, talking to one remote endpoint.
class RawPeer
{
public:
    RawPeer(IDatagramSocket& socket, DatagramEndpoint remote) : m_socket(socket), m_remote(remote) {}

    void Send(std::vector<std::byte> const& bytes) { m_socket.Send(m_remote, View(bytes)); }
    void SendData(u16 sequence, std::vector<RawMessage> const& messages, bool hasAcks = false, u16 ack = 0,
                  u32 ackBits = 0)
    {
        Send(DataPacket(token, sequence, messages, hasAcks, ack, ackBits));
    }

    // Everything waiting, parsed.
    std::vector<RawPacket> Take()
    {
        std::vector<RawPacket> packets;
        DatagramEndpoint from;
        core::Array<std::byte> bytes;
        // Runs until the socket has nothing left; packets from endpoints other than the remote are
        // taken off the queue too and discarded.
        while (m_socket.Receive(from, bytes))
            if (from == m_remote)
                packets.push_back(ParsePacket({bytes.Data(), bytes.Size()}));
        return packets;
    }

    DatagramEndpoint Endpoint() const { return m_socket.LocalEndpoint(); }

    // SendData writes this into its packets; Send does not add it. It is public so that tests can
    // put it in handshake packets they build themselves.
    u32 token = 0x1234567;

private:
    IDatagramSocket& m_socket;
    DatagramEndpoint m_remote;
};

// Counts and forwards; CloseRemote calls are recorded.
class CountingSocket final : public IDatagramSocket
{
public:
    explicit CountingSocket(IDatagramSocket& inner) : m_inner(inner) {}
    void Send(DatagramEndpoint const& to, core::Span<std::byte const> bytes) override { m_inner.Send(to, bytes); }
    bool Receive(DatagramEndpoint& from, core::Array<std::byte>& out) override
    {
        bool const got = m_inner.Receive(from, out);
        received += got ? 1 : 0;
        return got;
    }
    DatagramEndpoint LocalEndpoint() const override { return m_inner.LocalEndpoint(); }
    // Not passed on to the inner socket, so the recorded list is the sole trace of the call.
    void CloseRemote(DatagramEndpoint const& peer) override { closed.push_back(peer.value); }

    std::size_t received = 0;
    std::vector<u64> closed;

private:
    IDatagramSocket& m_inner;
};

// Takes the events out of the transport, so a later call returns just what came after.
inline std::vector<NetEvent> Drain(ReliableTransport& transport)
{
    std::vector<NetEvent> events;
    NetEvent event;
    while (transport.Poll(event))
        events.push_back(std::move(event));
    return events;
}

} // namespace foundation::net::testpeers
