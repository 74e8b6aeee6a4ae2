// 10,000 reliable and 10,000 unreliable 100-byte messages between two
// endpoints on loopback UDP, the reliable transport beside ENet; and the bit
// streams over a million mixed fields beside copying the same bytes.
// Both ends run on the measuring thread, so its CPU time (system calls
// included) is what each side costs.

#include "Foundation/Net/ReliableTransport.h"
#include "Foundation/Net/UdpSocket.h"
#include "Foundation/Net/WireStream.h"
#include "PeerRatio.h"

#include <cstring>
#include <enet/enet.h>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::net;

constexpr int kMessages = 10000;
constexpr std::size_t kMessageBytes = 100;
// Unreliable datagrams may be lost on a busy machine: a run ends when the
// receiver has seen nothing new for this many rounds.
constexpr int kIdleRounds = 200;

// Built once on first use and alive until the program ends, so the views and pointers taken from
// it stay valid. Both libraries send these same bytes.
std::vector<std::byte> const& Payload()
{
    static std::vector<std::byte> const bytes(kMessageBytes, std::byte{0x5A});
    return bytes;
}

// The sockets are declared before the transports because each transport is constructed on its
// socket; reversing them would hand over a socket that does not exist yet. Port 0 leaves the
// choice of port to the system, and the client learns it through LocalEndpoint().
struct TransportPair
{
    UdpSocket serverSocket{0};
    UdpSocket clientSocket{0};
    ReliableTransport server{serverSocket, ReliableConfig{}};
    ReliableTransport client{clientSocket, ReliableConfig{}};
    u32 toServer = 0;

    // Accepting is switched on before the client dials. The loop then gives both ends 1 ms of
    // transport time per round, for at most 10,000 rounds, and succeeds when both have reported
    // Connected.
    bool Connect()
    {
        server.SetAccepting(true);
        toServer = client.Connect(serverSocket.LocalEndpoint());
        bool clientUp = false;
        bool serverUp = false;
        for (int i = 0; i < 10000 && !(clientUp && serverUp); ++i)
        {
            server.Update(1);
            client.Update(1);
            NetEvent event;
            // Polling until empty drops any event of another kind, which is harmless before the
            // first message has been sent.
            while (server.Poll(event))
                serverUp |= event.kind == NetEventKind::Connected;
            while (client.Poll(event))
                clientUp |= event.kind == NetEventKind::Connected;
        }
        return clientUp && serverUp;
    }
};

// Each iteration sends 10,000 messages from client to server and counts those that come out.
// Transfer_Enet has the same slices, stop conditions and settling rounds, so a change to this loop
// belongs there too.
void Transfer_Quoravel(benchmark::State& state, Reliability reliability)
{
    TransportPair pair;
    if (!pair.Connect())
    {
        state.SkipWithError("the transports did not connect on loopback");
        return;
    }
    core::Span<std::byte const> const payload{Payload().data(), Payload().size()};
    std::int64_t received = 0;
    for (auto _ : state)
    {
        int got = 0;
        int sent = 0;
        int idle = 0;
        // A round queues at most 640 messages, so 15 full slices make 9,600 and the sixteenth
        // queues the last 400. The loop ends when all have arrived, or after 200 idle rounds if
        // some were lost.
        while (got < kMessages && idle < kIdleRounds)
        {
            // Queued in slices, as a game would over its frames.
            for (int i = 0; i < 640 && sent < kMessages; ++i, ++sent)
                pair.client.Send(pair.toServer, 1, payload, reliability);
            // The client goes first, so that what it sends over loopback can be picked up by the
            // server in the same round.
            pair.client.Update(1);
            pair.server.Update(1);
            int const before = got;
            NetEvent event;
            while (pair.server.Poll(event))
                got += event.kind == NetEventKind::Message ? 1 : 0;
            // Idle rounds count only once everything has been queued, and any new arrival sets the
            // count back to zero. If 10 of the 10,000 are lost, got stays at 9,990 and the loop
            // stops after 200 rounds instead of spinning forever.
            idle = got == before && sent == kMessages ? idle + 1 : 0;
        }
        received += got;
        // Acknowledgements settle before the next round.
        for (int i = 0; i < 5; ++i)
        {
            // The server goes first here: its acknowledgements have to be sent before the client
            // can take them in. These rounds are inside the timed loop, so their cost is included.
            pair.server.Update(1);
            pair.client.Update(1);
        }
    }
    // Average per iteration, which makes loss visible: 10,000, 10,000 and 9,970 received in three
    // iterations show as 9,990. A faster time with a lower count is not a fair win.
    state.counters["delivered"] = benchmark::Counter(static_cast<double>(received) / state.iterations());
}

// The null defaults let the destructor clean up after Connect() has stopped halfway, with one host
// made and the other not. toServer belongs to the client host.
struct EnetPair
{
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;

    bool Connect()
    {
        if (enet_initialize() != 0)
            return false;
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = 0;
        // Two channels on both hosts, because the messages travel on channel 1, and a host with a
        // single channel would have channel 0 alone.
        server = enet_host_create(&address, 4, 2, 0, 0);
        client = enet_host_create(nullptr, 1, 2, 0, 0);
        if (server == nullptr || client == nullptr)
            return false;
        ENetAddress target{};
        enet_address_set_host(&target, "127.0.0.1");
        target.port = server->address.port;
        toServer = enet_host_connect(client, &target, 2, 0);
        bool up = false;
        // Both hosts are polled without blocking, but just the client's CONNECT event ends the
        // loop, since the client is the only side that sends messages. The server's events are
        // read to keep its half of the handshake moving.
        for (int i = 0; i < 10000 && !up; ++i)
        {
            ENetEvent event;
            while (enet_host_service(server, &event, 0) > 0)
            {
            }
            while (enet_host_service(client, &event, 0) > 0)
                up |= event.type == ENET_EVENT_TYPE_CONNECT;
        }
        return up;
    }

    ~EnetPair()
    {
        if (client != nullptr)
            enet_host_destroy(client);
        if (server != nullptr)
            enet_host_destroy(server);
        enet_deinitialize();
    }
};

void Transfer_Enet(benchmark::State& state, bool reliable)
{
    EnetPair pair;
    if (!pair.Connect())
    {
        state.SkipWithError("ENet did not connect on loopback");
        return;
    }
    std::int64_t received = 0;
    for (auto _ : state)
    {
        int got = 0;
        int sent = 0;
        int idle = 0;
        while (got < kMessages && idle < kIdleRounds)
        {
            for (int i = 0; i < 640 && sent < kMessages; ++i, ++sent)
            {
                // The payload is copied into each new packet. Flag 0 means unreliable but
                // sequenced in ENet: a packet that arrives after a newer one is dropped, so
                // delivered can fall short from reordering as well as from loss.
                ENetPacket* packet = enet_packet_create(Payload().data(), kMessageBytes,
                                                        reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
                enet_peer_send(pair.toServer, 1, packet);
            }
            int const before = got;
            ENetEvent event;
            // Servicing the client is what puts the queued packets on the wire, so it comes before
            // the server's turn.
            while (enet_host_service(pair.client, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            while (enet_host_service(pair.server, &event, 0) > 0)
            {
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    // Counted first, then destroyed, because the receiver owns the packet. The
                    // server must free thousands per iteration to keep memory level.
                    ++got;
                    enet_packet_destroy(event.packet);
                }
            }
            idle = got == before && sent == kMessages ? idle + 1 : 0;
        }
        received += got;
        for (int i = 0; i < 5; ++i)
        {
            // Server first again, so that the acknowledgements it still owes reach the client
            // before the next iteration starts queueing.
            ENetEvent event;
            while (enet_host_service(pair.server, &event, 0) > 0)
            {
            }
            while (enet_host_service(pair.client, &event, 0) > 0)
            {
            }
        }
    }
    state.counters["delivered"] = benchmark::Counter(static_cast<double>(received) / state.iterations());
}

// Google Benchmark registers functions that take just the state, so these four wrappers fix the
// delivery mode for the two transfer loops.
void ReliableMessages_Quoravel(benchmark::State& state)
{
    Transfer_Quoravel(state, Reliability::ReliableOrdered);
}
void ReliableMessages_Enet(benchmark::State& state)
{
    Transfer_Enet(state, true);
}
void UnreliableMessages_Quoravel(benchmark::State& state)
{
    Transfer_Quoravel(state, Reliability::Unreliable);
}
void UnreliableMessages_Enet(benchmark::State& state)
{
    Transfer_Enet(state, false);
}

constexpr int kFields = 1000000;

// A bool, a 5-bit value, a u16, a VarU32 and a ranged float, over and over.
void WriteFields(BitWriter& writer)
{
    // One pass writes five fields, so 1,000,000 fields take 200,000 passes. The readers in
    // BitStreams_Quoravel rely on this count, this field order and these widths.
    for (int i = 0; i < kFields / 5; ++i)
    {
        writer.WriteBool((i & 1) != 0);
        // The mask keeps the value within its 5 bits: i = 37 writes 5.
        writer.WriteBits(static_cast<u32>(i) & 31u, 5);
        // The cast wraps above 65,535, so i = 70,000 writes 4,464.
        writer.WriteU16(static_cast<u16>(i));
        // Values run from 0 to 199,999 * 7 = 1,399,993, which makes the variable-length encoding
        // work at different lengths.
        writer.WriteVarU32(static_cast<u32>(i) * 7u);
        // Runs through 1,024 values from 0 to 1 with both ends included, so the input stays inside
        // the declared range.
        writer.WriteFloatRanged(static_cast<float>(i & 1023) / 1023.0f, 0.0f, 1.0f, 12);
    }
}

void BitStreams_Quoravel(benchmark::State& state)
{
    BitWriter writer;
    for (auto _ : state)
    {
        // The writer lives outside the loop and is emptied here; without this, each iteration
        // would append to the stream of the last.
        writer.Reset();
        WriteFields(writer);
        core::Span<std::byte const> const bytes = writer.Data();
        BitReader reader(bytes);
        u64 sum = 0;
        for (int i = 0; i < kFields / 5; ++i)
        {
            // The reads must follow WriteFields exactly. The stream carries no field markers here,
            // so one wrong width would shift everything after it.
            sum += reader.ReadBool() ? 1 : 0;
            sum += reader.ReadBits(5);
            sum += reader.ReadU16();
            sum += reader.ReadVarU32();
            // Scaled by 8 before the cast, because a value below 1 would otherwise be cut to 0 and
            // add nothing to the sum.
            sum += static_cast<u64>(reader.ReadFloatRanged(0.0f, 1.0f, 12) * 8.0f);
        }
        benchmark::DoNotOptimize(sum);
    }
}

// The floor: the same bytes written and read back as whole copies.
void BitStreams_Copy(benchmark::State& state)
{
    BitWriter writer;
    WriteFields(writer);
    // A view into the writer, which therefore must stay alive and unchanged while the loop copies
    // from it. Encoding happens once, outside the timing.
    core::Span<std::byte const> const bytes = writer.Data();
    std::vector<std::byte> written(bytes.Size());
    std::vector<std::byte> read(bytes.Size());
    for (auto _ : state)
    {
        std::memcpy(written.data(), bytes.Data(), bytes.Size());
        // Stands between the two copies so that the compiler has to treat the first as finished in
        // memory rather than merge it with the second.
        benchmark::ClobberMemory();
        std::memcpy(read.data(), written.data(), written.size());
        benchmark::DoNotOptimize(read.data());
    }
}

} // namespace

BENCHMARK(ReliableMessages_Quoravel)->Name("ReliableMessages/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(ReliableMessages_Enet)->Name("ReliableMessages/ENet")->Unit(benchmark::kMillisecond);
BENCHMARK(UnreliableMessages_Quoravel)->Name("UnreliableMessages/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(UnreliableMessages_Enet)->Name("UnreliableMessages/ENet")->Unit(benchmark::kMillisecond);
BENCHMARK(BitStreams_Quoravel)->Name("BitStreams/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(BitStreams_Copy)->Name("BitStreams/Copy")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
