/*
 * Runs sessions on a simulated datagram network where time moves only by the steps a test hands
 * out, so round trips and clock values can be checked exactly. A step lets the network deliver,
 * then updates a session, which reads what arrived and queues events for `PollEvent`. Some tests
 * join real sessions to each other, while others put a hand-driven `RawPeer` on one side to choose
 * each packet. Channel 255 carries the sessions' own clock and welcome messages, which set the
 * network time and the client's id and don't come out as events.
 */
#include "Foundation/Net/NetSession.h"
#include "Foundation/Net/SimDatagramNetwork.h"
#include "NetTestPeers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{

using namespace foundation;
using namespace foundation::net;
using namespace foundation::net::testpeers;

// Empties the event queue, so a second call returns only what came in between. `event` is moved
// from and then filled again by the next poll.
std::vector<NetEvent> DrainSession(NetSession& session)
{
    std::vector<NetEvent> events;
    NetEvent event;
    while (session.PollEvent(event))
        events.push_back(std::move(event));
    return events;
}

// Builds a clock message by hand: the kind byte 0, then the 64 bits of the time as a double, nine
// bytes in all.
std::vector<std::byte> ClockMessage(double serverTimeMs)
{
    BitWriter writer;
    writer.WriteU8(0);
    writer.WriteU64(std::bit_cast<u64>(serverTimeMs));
    return ToVector(writer.Data());
}

// Sessions over a lossless simulated network.
class NetSessionTests : public ::testing::Test
{
protected:
    // Delivers before each update, so a session sees what the ones earlier in the list sent in
    // this same step. The last delivery puts the final session's packets in place for the next
    // step or for a raw peer to take. The order of the list therefore decides how many steps an
    // exchange needs.
    void StepAll(float dtMs, std::initializer_list<NetSession*> sessions)
    {
        for (NetSession* session : sessions)
        {
            network.Advance(0);
            session->Update(dtMs);
        }
        network.Advance(0);
    }

    SimDatagramNetwork network{core::DefaultAllocator(), SimConditions{}};
};

TEST_F(NetSessionTests, ControlMessagesStayInsideAndTheRestArriveInOrder)
{
    SimDatagramSocket* serverSocket = network.CreateSocket();
    SimDatagramSocket* clientSocket = network.CreateSocket();
    NetSession server(*serverSocket, ReliableConfig{});
    NetSession client(*clientSocket, ReliableConfig{});
    server.StartServer(true);
    EXPECT_EQ(server.Role(), NetRole::DedicatedServer);
    client.Connect(serverSocket->LocalEndpoint());
    EXPECT_TRUE(client.IsClient());
    for (int i = 0; i < 5; ++i)
        StepAll(1, {&server, &client});
    ASSERT_EQ(server.PeerCount(), 1u);
    u32 const peer = server.Peers()[0].id;
    // The message on channel 255 is sent between the other two to show that swallowing it leaves
    // no gap and doesn't disturb their order.
    for (u8 channel : {u8(5), u8(255), u8(6)})
        server.Send(peer, channel, View(Filled(3, channel)), Reliability::ReliableOrdered);
    for (int i = 0; i < 5; ++i)
        StepAll(1, {&server, &client});
    std::vector<NetEvent> const events = DrainSession(client);
    // One connect and two messages: the application's own use of channel 255 doesn't come out
    // either.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, NetEventKind::Connected);
    EXPECT_EQ(events[1].channel, 5);
    EXPECT_EQ(events[2].channel, 6);
    EXPECT_EQ(DrainSession(server).size(), 1u);
}

TEST_F(NetSessionTests, TheWelcomeGivesAClientTheIdTheServerKnowsItBy)
{
    SimDatagramSocket* serverSocket = network.CreateSocket();
    SimDatagramSocket* firstSocket = network.CreateSocket();
    SimDatagramSocket* secondSocket = network.CreateSocket();
    NetSession server(*serverSocket, ReliableConfig{});
    NetSession first(*firstSocket, ReliableConfig{});
    NetSession second(*secondSocket, ReliableConfig{});
    server.StartServer(false);
    first.Connect(serverSocket->LocalEndpoint());
    // The first client is fully joined before the second starts, which fixes the ids at 1 and 2.
    for (int i = 0; i < 5; ++i)
        StepAll(1, {&server, &first});
    second.Connect(serverSocket->LocalEndpoint());
    EXPECT_EQ(second.LocalPeer(), 0u);
    for (int i = 0; i < 5; ++i)
        StepAll(1, {&server, &first, &second});
    EXPECT_EQ(first.LocalPeer(), 1u);
    EXPECT_EQ(second.LocalPeer(), 2u);
    // Each side numbers its own peers. The second client knows the server as peer 1, although the
    // server knows that client as 2, so the two ids must not be mixed up.
    EXPECT_EQ(second.ServerPeer(), 1u);
    EXPECT_EQ(server.LocalPeer(), 0u);
    EXPECT_EQ(server.ServerPeer(), 0u);
    ASSERT_EQ(second.PeerCount(), 1u);
    EXPECT_EQ(second.Peers()[0].id, second.ServerPeer());
}

TEST_F(NetSessionTests, BroadcastExceptSkipsExactlyThatPeer)
{
    SimDatagramSocket* serverSocket = network.CreateSocket();
    NetSession server(*serverSocket, ReliableConfig{});
    server.StartServer(false);
    // A broadcast without peers must leave nothing behind. If it were kept, the clients would
    // count one message too many at the end.
    server.Broadcast(7, View(Filled(1)), Reliability::ReliableOrdered);
    std::vector<std::unique_ptr<NetSession>> clients;
    for (int i = 0; i < 3; ++i)
    {
        clients.push_back(std::make_unique<NetSession>(*network.CreateSocket(), ReliableConfig{}));
        // The clients connect in this order and get the ids 1, 2 and 3, so leaving out peer 2
        // leaves out the middle one.
        clients.back()->Connect(serverSocket->LocalEndpoint());
    }
    auto stepEveryone = [&] {
        StepAll(1, {&server});
        for (auto& client : clients)
            StepAll(1, {client.get()});
    };
    for (int i = 0; i < 5; ++i)
        stepEveryone();
    ASSERT_EQ(server.PeerCount(), 3u);
    server.BroadcastExcept(2, 7, View(Filled(1)), Reliability::ReliableOrdered);
    for (int i = 0; i < 5; ++i)
        stepEveryone();
    std::vector<int> received;
    for (auto& client : clients)
    {
        int messages = 0;
        // The queue also holds the connect event, so only messages are counted.
        for (NetEvent const& event : DrainSession(*client))
            messages += event.kind == NetEventKind::Message ? 1 : 0;
        received.push_back(messages);
    }
    EXPECT_EQ(received, (std::vector<int>{1, 0, 1}));
}

// The server side seen by a raw client that joins by hand.
TEST_F(NetSessionTests, ClockMessagesStartWithTheFirstPeerAndFollowEvery250Ms)
{
    SimDatagramSocket* serverSocket = network.CreateSocket();
    SimDatagramSocket* rawSocket = network.CreateSocket();
    NetSession server(*serverSocket, ReliableConfig{});
    server.StartServer(false);
    RawPeer peer(*rawSocket, serverSocket->LocalEndpoint());
    // 200 ms pass with nobody joined, and no clock message may go out. The first one later comes
    // straight after the join and doesn't wait for a 250 ms mark.
    for (int i = 0; i < 4; ++i)
        StepAll(50, {&server});
    EXPECT_TRUE(peer.Take().empty());

    // Joining by hand takes two rounds: a request with cookie 0, then a second one that returns
    // the cookie from the server's answer. They bring the server's time to 250 ms and, with the
    // first step of the loop below, to 300 ms.
    peer.Send(CookiePacket(Type::ConnectRequest, peer.token, 0));
    StepAll(50, {&server});
    // `at(0)` throws if the server gave no answer, which ends the test here and not with a
    // confusing result later.
    peer.Send(CookiePacket(Type::ConnectRequestWithCookie, peer.token, peer.Take().at(0).cookie));
    std::vector<double> clocks;
    u32 welcomed = 0;
    for (int i = 0; i < 12; ++i)
    {
        StepAll(50, {&server});
        for (RawPacket const& packet : peer.Take())
        {
            for (RawMessage const& message : packet.messages)
            {
                ASSERT_EQ(message.channel, 255);
                BitReader reader(View(message.bytes));
                u8 const kind = reader.ReadU8();
                // Kind 0 carries a time. The only other kind expected is the welcome, whose four
                // bytes are the peer's id.
                if (kind == 0)
                    clocks.push_back(std::bit_cast<double>(reader.ReadU64()));
                else
                    welcomed = reader.ReadU32();
            }
        }
    }
    EXPECT_EQ(welcomed, 1u);
    // Joined in the update at 300 ms; clocks from the next update on, each
    // stamped with the time of the update whose packet carries it.
    EXPECT_EQ(clocks, (std::vector<double>{350, 600, 850}));
}

// A client session against a raw server that answers by hand, so the round
// trip and the server times are exact.
class NetSessionClockTests : public NetSessionTests
{
protected:
    void SetUp() override
    {
        // Plays the server's side of the handshake. The client's request must be delivered before
        // it can be taken, and its token has to be repeated in the accept.
        client.Connect(rawSocket->LocalEndpoint());
        network.Advance(0);
        std::vector<RawPacket> const request = server.Take();
        ASSERT_EQ(request.size(), 1u);
        server.token = request[0].token;
        server.Send(HeaderPacket(Type::ConnectAccept, server.token));
        // Connected in this update at 1960 ms, which also sends data packet 0.
        StepAll(1960, {&client});
        std::vector<RawPacket> const data = server.Take();
        ASSERT_EQ(data.size(), 1u);
        ASSERT_EQ(data[0].type, Type::Data);
        // The number of the client's first data packet is kept because `ServerSends` acknowledges
        // that packet, and the round trip is measured from its sending at 1960 ms.
        firstData = data[0].sequence;
    }

    // Sends one packet with the next sequence number and lets the client read it `clientStepMs`
    // later. With `ack` set for the first time, that step is also the measured round trip: 40 ms
    // after the send at 1960 ms gives 40. The client's replies are taken and dropped so that they
    // don't collect.
    void ServerSends(std::vector<RawMessage> messages, bool ack, float clientStepMs)
    {
        server.SendData(serverPacket++, messages, ack, firstData, 0);
        StepAll(clientStepMs, {&client});
        (void)server.Take();
    }

    // The order of these members matters. They are built from top to bottom, and the session and
    // the raw peer use both sockets, which in turn come from the network in the base class.
    SimDatagramSocket* clientSocket = network.CreateSocket();
    SimDatagramSocket* rawSocket = network.CreateSocket();
    NetSession client{*clientSocket, ReliableConfig{}};
    RawPeer server{*rawSocket, clientSocket->LocalEndpoint()};
    u16 firstData = 0;
    u16 serverPacket = 0;
};

TEST_F(NetSessionClockTests, ClockSamplesAddHalfTheRoundTripAndSmooth)
{
    EXPECT_FALSE(client.HasClockSync());
    // The ack and the clock come in one packet, so the round trip is already known when the sample
    // is used. At client time 2000 the sample is 10000 + 40 / 2 = 10020, an offset of 8020. The
    // first sample is taken whole.
    ServerSends({Unreliable(ClockMessage(10000), 255), Reliable(0, [] {
                     BitWriter writer;
                     writer.WriteU8(1);
                     writer.WriteU32(42);
                     return ToVector(writer.Data());
                 }(), 255)},
                true, 40);
    EXPECT_FLOAT_EQ(client.Stats(client.ServerPeer()).rttMs, 40.0f);
    EXPECT_TRUE(client.HasClockSync());
    EXPECT_EQ(client.LocalPeer(), 42u);
    EXPECT_DOUBLE_EQ(client.NetworkTimeMs(), 10020.0);
    // 10020 ms in fixed steps of 50 ms is 200.4, rounded down to 200.
    EXPECT_EQ(client.NetworkTick(), 200u);
    ServerSends({Unreliable(ClockMessage(10100), 255)}, false, 0);
    // The second sample gives 10100 + 20 = 10120 at the same client time, an offset of 8120. A
    // tenth of the difference of 100 is added to the old offset: 8020 + 10 = 8030.
    EXPECT_DOUBLE_EQ(client.NetworkTimeMs() - client.ClockMs(), 8030.0);
    // The one event is the connect; the welcome and the clocks stay inside the session.
    EXPECT_TRUE(DrainSession(client).size() == 1u);
}

TEST_F(NetSessionClockTests, ClockSamplesThatAreNotFiniteOrFarOutAreIgnored)
{
    ServerSends({Unreliable(ClockMessage(10000), 255)}, true, 40);
    ASSERT_DOUBLE_EQ(client.NetworkTimeMs(), 10020.0);
    // A single NaN or infinity mixed into the smoothed offset would spoil it for good, since each
    // later offset builds on the one before. 1e300 is finite but would drown the real time just
    // the same.
    for (double const bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e300, -1e300})
    {
        // The step is 0 ms, so the client's own clock stands still and any change in the network
        // time must come from the sample.
        ServerSends({Unreliable(ClockMessage(bad), 255)}, false, 0);
        EXPECT_DOUBLE_EQ(client.NetworkTimeMs(), 10020.0) << bad;
    }
    // Unknown kinds, a cut clock and a cut welcome change nothing either.
    std::vector<std::byte> cutClock = ClockMessage(5);
    // Eight of the nine bytes remain. The welcome in the same packet is cut down to its kind byte
    // and has no id at all.
    cutClock.pop_back();
    ServerSends({Unreliable({std::byte{9}}, 255), Unreliable(cutClock, 255), Unreliable({std::byte{1}}, 255)}, false,
                0);
    EXPECT_DOUBLE_EQ(client.NetworkTimeMs(), 10020.0);
    EXPECT_EQ(client.LocalPeer(), 0u);
}

TEST_F(NetSessionClockTests, ANegativeNetworkTimeIsTickZero)
{
    // The time comes out as -5000 + 20 = -4980 ms. Ticks are unsigned and C++ doesn't define the
    // conversion of a negative double to them, so the tick has to stop at 0.
    ServerSends({Unreliable(ClockMessage(-5000), 255)}, true, 40);
    EXPECT_LT(client.NetworkTimeMs(), 0.0);
    EXPECT_EQ(client.NetworkTick(), 0u);
}

TEST_F(NetSessionTests, TicksFollowTheFixedStepAndServersIgnoreControlMessages)
{
    SimDatagramSocket* serverSocket = network.CreateSocket();
    SimDatagramSocket* rawSocket = network.CreateSocket();
    NetSession server(*serverSocket, ReliableConfig{});
    EXPECT_EQ(server.NetworkTick(), 0u);
    server.StartServer(false);
    RawPeer peer(*rawSocket, serverSocket->LocalEndpoint());
    peer.Send(CookiePacket(Type::ConnectRequest, peer.token, 0));
    StepAll(1, {&server});
    peer.Send(CookiePacket(Type::ConnectRequestWithCookie, peer.token, peer.Take().at(0).cookie));
    StepAll(1, {&server});
    // A complete welcome for id 9. Sent with a well-formed clock message, it shows that a server
    // ignores both for its role and not because they can't be read.
    std::vector<std::byte> welcome{std::byte{1}, std::byte{9}, std::byte{0}, std::byte{0}, std::byte{0}};
    peer.SendData(0, {Unreliable(ClockMessage(99999), 255), Unreliable(welcome, 255)});
    // The two handshake steps of 1 ms and these 1232 ms make 1234. In steps of 50 ms that is
    // 24.68, so tick 24.
    StepAll(1232, {&server});
    EXPECT_DOUBLE_EQ(server.NetworkTimeMs(), 1234.0);
    EXPECT_FALSE(server.HasClockSync());
    EXPECT_EQ(server.LocalPeer(), 0u);
    EXPECT_EQ(server.NetworkTick(), 24u);
    // A step of zero or less counts as 1 ms, so the tick equals the time in whole milliseconds and
    // nothing is divided by zero.
    for (float const step : {0.0f, -5.0f})
    {
        server.SetFixedStepMs(step);
        EXPECT_EQ(server.NetworkTick(), 1234u) << step;
    }
    std::vector<NetEvent> const events = DrainSession(server);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, NetEventKind::Connected);
}

// A server and a client over a link that delays each datagram by 50 ms,
// both updating at one frame rate. The simulation holds the one true time, so
// the client's network time can be read against the server's clock at the
// same moment: once the smoothing has settled they agree within 2 ms. (The
// first sample comes before any round trip is known and starts 50 ms behind,
// which the smoothing takes out over the first seconds; with frames of other
// lengths on the two sides the half round trip also holds a share of each
// side's wait for its next frame.)
TEST(NetSessionClockSyncTests, AClientsNetworkTimeMatchesTheServersClockOverADelayedLink)
{
    // Tries short and long frames. With 33 ms a packet can wait almost a whole frame before it is
    // read.
    for (int const frameMs : {10, 16, 33})
    {
        SimConditions conditions;
        conditions.latencyMs = 50.0f;
        SimDatagramNetwork network{core::DefaultAllocator(), conditions};
        SimDatagramSocket* serverSocket = network.CreateSocket();
        NetSession server(*serverSocket, ReliableConfig{});
        NetSession client(*network.CreateSocket(), ReliableConfig{});
        server.StartServer(false);
        double worst = 0.0;
        // The loop counts true milliseconds. A session is updated at multiples of the frame length
        // and by exactly that length, so the server's clock equals `ms` at each of its updates.
        for (int ms = 1; ms <= 30000; ++ms)
        {
            network.Advance(1.0f);
            bool const step = ms % frameMs == 0;
            if (step)
                server.Update(static_cast<float>(frameMs));
            // The server has run 1.5 s when the client starts its clock.
            if (ms == 1500)
                client.Connect(serverSocket->LocalEndpoint());
            // The client's own clock starts about 1.5 s behind the server's, so the two can agree
            // only through the offset learned from the clock messages.
            if (ms > 1500 && step)
                client.Update(static_cast<float>(frameMs));
            // Only the last 5 s count, when the smoothing has settled. Both sessions have just
            // been updated in this same millisecond, so the two readings belong to the same
            // moment.
            if (ms > 25000 && step)
                worst = std::max(worst, std::fabs(client.NetworkTimeMs() - server.NetworkTimeMs()));
        }
        ASSERT_TRUE(client.HasClockSync()) << frameMs;
        EXPECT_LE(worst, 2.0) << "frames of " << frameMs << " ms";
    }
}

} // namespace

// The same reading over links with jitter, and a link whose one-way delay
// changes half-way: the offset follows the new delay (the round trip moves
// to twice it, the clock samples with it) and settles again. Jitter is
// symmetric, so the error centres on 0; the smoothing keeps a tenth of each
// sample, which leaves the reading a spread of about 0.13 x the jitter.
TEST(NetSessionClockSyncTests, TheNetworkTimeFollowsJitterAndADelayChange)
{
    struct Case
    {
        // `latencyMs` is the one-way delay for the first 25 s and `laterLatencyMs` the one for the
        // rest; the jitter stays the same throughout.
        float latencyMs;
        float jitterMs;
        float laterLatencyMs;
        int frameMs;
    };
    // The first two rows have jitter with a constant delay, the next two a longer and a shorter
    // later delay without jitter, and the last has both.
    for (Case row : {Case{50, 10, 50, 16}, Case{30, 20, 30, 10}, Case{50, 0, 150, 16}, Case{120, 0, 20, 10},
                     Case{40, 8, 90, 16}})
    {
        SimConditions conditions;
        conditions.latencyMs = row.latencyMs;
        conditions.jitterMs = row.jitterMs;
        // The fixed seed makes the jitter the same on each run, so the limits below either hold or
        // fail repeatably.
        conditions.seed = 11;
        SimDatagramNetwork network{core::DefaultAllocator(), conditions};
        SimDatagramSocket* serverSocket = network.CreateSocket();
        NetSession server(*serverSocket, ReliableConfig{});
        NetSession client(*network.CreateSocket(), ReliableConfig{});
        server.StartServer(false);
        // Index 0 is the stretch before the delay changes and index 1 the one long after it.
        double worst[2] = {0.0, 0.0};
        double sum[2] = {0.0, 0.0};
        int count[2] = {0, 0};
        for (int ms = 1; ms <= 50000; ++ms)
        {
            network.Advance(1.0f);
            bool const step = ms % row.frameMs == 0;
            if (step)
                server.Update(static_cast<float>(row.frameMs));
            if (ms == 1500)
                client.Connect(serverSocket->LocalEndpoint());
            if (ms == 25000)
            {
                // Changes one field of the conditions already in use and passes all of them again,
                // so the jitter stays as it was.
                conditions.latencyMs = row.laterLatencyMs;
                network.SetSim(conditions);
            }
            if (ms > 1500 && step)
                client.Update(static_cast<float>(row.frameMs));
            // Measures the 5 s up to the change and the last 5 s of the run. -1 marks the times
            // when the offset is still settling, which gives the client 20 s after the change to
            // adapt.
            int const phase = ms > 20000 && ms <= 25000 ? 0 : ms > 45000 ? 1 : -1;
            if (phase >= 0 && step)
            {
                // The sign is kept for the mean, where jitter in both directions cancels out and a
                // lasting bias remains. `worst` takes the size of the error and so sees the
                // spread.
                double const error = client.NetworkTimeMs() - server.NetworkTimeMs();
                worst[phase] = std::max(worst[phase], std::fabs(error));
                sum[phase] += error;
                ++count[phase];
            }
        }
        ASSERT_TRUE(client.HasClockSync());
        for (int phase = 0; phase < 2; ++phase)
        {
            // Guards the division below, and also makes sure that the stretch was measured at all.
            ASSERT_GT(count[phase], 0);
            // Both limits grow with the jitter. Without any, the mean may be off by 1 ms and a
            // single reading by 2 ms; with 20 ms of jitter, by 7 ms and 14 ms.
            EXPECT_LE(std::fabs(sum[phase] / count[phase]), 1.0 + 0.3 * row.jitterMs)
                << row.latencyMs << " then " << row.laterLatencyMs;
            EXPECT_LE(worst[phase], 2.0 + 0.6 * row.jitterMs) << row.latencyMs << " then " << row.laterLatencyMs;
        }
    }
}
