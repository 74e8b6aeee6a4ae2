// libFuzzer target of the reliable transport, sessions and remote calls.
// The input is a list of datagrams, each sent to an accepting server (from
// a joined peer or a stranger) or to a connected client, over a lossless
// simulated network; the connection's header can be patched in so that the
// bytes reach the data parser. Delivered messages then go through session
// control and remote-call dispatch. Beyond "no crash, no sanitizer report",
// delivered messages stay within the configured size and connections within
// the peer limit.

#include "Foundation/Net/Manager/NetRpcPayload.h"
#include "Foundation/Net/NetSession.h"
#include "Foundation/Net/RpcTable.h"
#include "Foundation/Net/SimDatagramNetwork.h"
#include "Foundation/Net/WireStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::net;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::vector<std::byte> Header(ReliableTransport::PacketType type, u32 token, bool cookie, u64 value)
{
    BitWriter writer;
    writer.WriteU16(ReliableConfig{}.protocolId);
    writer.WriteU8(static_cast<u8>(type));
    writer.WriteU32(token);
    if (cookie)
        writer.WriteU64(value);
    core::Span<std::byte const> const data = writer.Data();
    return std::vector<std::byte>(data.Data(), data.Data() + data.Size());
}

bool TakeOne(SimDatagramSocket& socket, std::vector<std::byte>& out)
{
    DatagramEndpoint from;
    core::Array<std::byte> bytes;
    bool got = false;
    while (socket.Receive(from, bytes))
    {
        out.assign(bytes.Data(), bytes.Data() + bytes.Size());
        got = true;
    }
    return got;
}

u32 TokenOf(std::vector<std::byte> const& packet)
{
    BitReader reader({packet.data(), packet.size()});
    (void)reader.ReadU16();
    (void)reader.ReadU8();
    return reader.ReadU32();
}

void PumpRpc(RpcTable& table, NetSession& session, ReliableConfig const& config)
{
    table.Pump(session, [&](NetEvent const& event) { Require(event.data.Size() <= config.maxMessageBytes); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    ReliableConfig const config;
    SimDatagramNetwork network(core::DefaultAllocator(), SimConditions{});
    SimDatagramSocket* serverSocket = network.CreateSocket();
    SimDatagramSocket* joined = network.CreateSocket();
    SimDatagramSocket* stranger = network.CreateSocket();
    SimDatagramSocket* clientSocket = network.CreateSocket();
    SimDatagramSocket* fakeServer = network.CreateSocket();
    NetSession server(*serverSocket, config);
    NetSession client(*clientSocket, config);
    server.StartServer(false);

    // A peer joins the server by hand, so its token is known.
    u32 const joinedToken = 0x5EED;
    std::vector<std::byte> packet = Header(ReliableTransport::PacketType::ConnectRequest, joinedToken, true, 0);
    joined->Send(serverSocket->LocalEndpoint(), {packet.data(), packet.size()});
    network.Advance(0);
    server.Update(1);
    network.Advance(0);
    Require(TakeOne(*joined, packet));
    BitReader challenge({packet.data(), packet.size()});
    (void)challenge.ReadU16();
    (void)challenge.ReadU8();
    (void)challenge.ReadU32();
    u64 const cookie = challenge.ReadU64();
    packet = Header(ReliableTransport::PacketType::ConnectRequestWithCookie, joinedToken, true, cookie);
    joined->Send(serverSocket->LocalEndpoint(), {packet.data(), packet.size()});

    // The client connects to a stand-in server that accepts at once.
    client.Connect(fakeServer->LocalEndpoint());
    network.Advance(0);
    Require(TakeOne(*fakeServer, packet));
    u32 const clientToken = TokenOf(packet);
    packet = Header(ReliableTransport::PacketType::ConnectAccept, clientToken, false, 0);
    fakeServer->Send(clientSocket->LocalEndpoint(), {packet.data(), packet.size()});
    network.Advance(0);
    server.Update(1);
    client.Update(1);

    RpcTable table;
    u32 sum = 0;
    table.On(u8"values", [&](u32 peer, BitReader& reader) {
        u32 const count = reader.ReadByteCount();
        std::vector<std::byte> bytes(count);
        reader.ReadBytes({bytes.data(), bytes.size()});
        float const ranged = reader.ReadFloatRanged(-1.0f, 1.0f, 12);
        if (reader.Ok())
            sum += peer + count + static_cast<u32>(ranged > 0.0f);
    });
    table.On(u8"", [&](u32, BitReader& reader) { sum += reader.ReadVarU32(); });
    // The decoder a script's remote calls go through.
    auto const decode = [&](u32 peer, BitReader& reader)
    {
        core::Variant args[2];
        core::usize count = 0;
        if (!ReadScriptRpcArguments(reader, static_cast<int>(peer), args, count))
            return;
        Require(count == 1 || count == 2);
        Require(args[0].Is<int>());
        if (count == 2 && args[1].Is<core::String>())
            Require(static_cast<core::String const*>(args[1].Data())->Size() <= kNetMaxRpcText);
        sum += static_cast<u32>(count);
    };
    table.On(u8"script", decode);
    {
        BitReader whole({reinterpret_cast<std::byte const*>(data), size});
        decode(7, whole);
    }

    // Each datagram: flags, a length byte, then that many bytes. Flags bits
    // 0-1 pick the sender, bit 2 patches in the connection's header, bits
    // 3-7 are the milliseconds to advance afterwards.
    std::size_t at = 0;
    while (at + 2 <= size)
    {
        std::uint8_t const flags = data[at];
        std::size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        std::vector<std::byte> datagram(reinterpret_cast<std::byte const*>(data + at),
                                        reinterpret_cast<std::byte const*>(data + at + length));
        at += length;
        unsigned const sender = flags & 3u;
        u32 const token = sender == 2 ? clientToken : joinedToken;
        if ((flags & 4u) != 0 && datagram.size() >= 7)
        {
            std::vector<std::byte> const header =
                Header(static_cast<ReliableTransport::PacketType>(static_cast<u8>(datagram[2]) % 6), token, false, 0);
            for (std::size_t i = 0; i < 7; ++i)
                if (i != 2)
                    datagram[i] = header[i];
        }
        core::Span<std::byte const> const view{datagram.data(), datagram.size()};
        if (sender == 0)
            joined->Send(serverSocket->LocalEndpoint(), view);
        else if (sender == 1)
            stranger->Send(serverSocket->LocalEndpoint(), view);
        else
            fakeServer->Send(clientSocket->LocalEndpoint(), view);
        float const dt = static_cast<float>(flags >> 3);
        network.Advance(dt);
        server.Update(dt);
        client.Update(dt);
        PumpRpc(table, server, config);
        PumpRpc(table, client, config);
        Require(server.Transport().LiveConnections() <= config.maxPeers);
        (void)server.NetworkTick();
        (void)client.NetworkTick();
        // Whatever the sessions sent in answer is read and dropped.
        std::vector<std::byte> ignored;
        (void)TakeOne(*joined, ignored);
        (void)TakeOne(*stranger, ignored);
        (void)TakeOne(*fakeServer, ignored);
    }
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
