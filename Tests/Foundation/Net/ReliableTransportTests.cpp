/*
 * Checks how a reliable datagram transport opens, keeps and closes connections. Packets reach a
 * server over real loopback sockets, through socat or over a simulated network, and the tests
 * compare the answers that come back with the events the transports queue. A join takes two round
 * trips: a request earns a challenge holding a cookie, and returning that cookie earns the accept
 * and a Connected event. Transport time moves by the milliseconds passed to Update, so the sleeps
 * between updates give sockets real time to deliver without bringing a timeout or cookie expiry
 * closer.
 */
#include "Foundation/Net/ReliableTransport.h"
#include "Foundation/Net/SimDatagramNetwork.h"
#include "Foundation/Net/UdpSocket.h"
#include "NetTestPeers.h"
#include "SocatPeer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include <unistd.h>

namespace
{

using namespace foundation;
using namespace foundation::net;
using namespace foundation::net::testpeers;

// Packets are built as std::byte while the socat helper takes unsigned char. The two do not
// convert implicitly, so each byte is cast.
std::vector<unsigned char> Unsigned(std::vector<std::byte> const& bytes)
{
    std::vector<unsigned char> out;
    for (std::byte const byte : bytes)
        out.push_back(static_cast<unsigned char>(byte));
    return out;
}

// A server transport on a real UDP socket and raw peers on their own sockets.
class ReliableHandshakeTests : public ::testing::Test
{
protected:
    // Port 0 lets the system pick a free port, which tests read back through BoundPort or
    // LocalEndpoint. The socket is declared before the transport that uses it, so it is built
    // first and destroyed last.
    UdpSocket serverSocket{0};
    ReliableTransport server{serverSocket, ReliableConfig{}};

    // Packets from the server reach the raw peer's socket at once on
    // loopback; the loop only bounds the wait.
    std::vector<RawPacket> Exchange(RawPeer& peer, std::vector<std::byte> const& bytes, float dtMs = 0.0f)
    {
        peer.Send(bytes);
        std::vector<RawPacket> answers;
        for (int attempt = 0; attempt < 200 && answers.empty(); ++attempt)
        {
            // Only the first update moves transport time. Retries pass 0, so up to 200 waits of
            // 500 microseconds, about 100 ms, do not age cookies or connections. A packet that
            // gets no answer costs that whole wait and yields an empty list.
            server.Update(attempt == 0 ? dtMs : 0.0f);
            answers = peer.Take();
            if (answers.empty())
                usleep(500);
        }
        return answers;
    }

    // Full handshake; the cookie answer's packets.
    std::vector<RawPacket> Join(RawPeer& peer)
    {
        // The first request carries cookie 0, since the peer has not been given one yet.
        std::vector<RawPacket> challenge = Exchange(peer, CookiePacket(Type::ConnectRequest, peer.token, 0));
        // Anything but a single challenge ends the join with an empty list, which callers assert
        // against. The size is tested first so that challenge[0] is not read from an empty vector.
        if (challenge.size() != 1 || challenge[0].type != Type::Challenge)
            return {};
        return Exchange(peer, CookiePacket(Type::ConnectRequestWithCookie, peer.token, challenge[0].cookie));
    }
};

TEST_F(ReliableHandshakeTests, SocatRequestsOfFourteenBytesGetNothingAndOfFifteenAChallenge)
{
    if (!HaveSocat())
        GTEST_SKIP() << "socat is not installed";
    ASSERT_TRUE(serverSocket.IsOpen());
    server.SetAccepting(true);
    auto pump = [&] { server.Update(1.0f); };

    std::vector<std::byte> full = CookiePacket(Type::ConnectRequest, 0xA1B2C3D4, 0);
    // Dropping the last byte turns the valid 15-byte request into one of 14 bytes, so length is
    // the one difference between the two exchanges.
    std::vector<std::byte> shortRequest(full.begin(), full.end() - 1);
    SocatResult const cut = SocatExchange(serverSocket.BoundPort(), Unsigned(shortRequest), 2048, pump);
    ASSERT_TRUE(cut.ran);
    EXPECT_TRUE(cut.answers.empty());

    SocatResult const whole = SocatExchange(serverSocket.BoundPort(), Unsigned(full), 2048, pump);
    ASSERT_TRUE(whole.ran);
    // The challenge is as long as the request that caused it, 15 bytes for 15, so a request with a
    // forged sender address cannot be used to send a larger answer elsewhere.
    ASSERT_EQ(whole.answers.size(), 15u);
    std::vector<std::byte> answer;
    for (unsigned char byte : whole.answers)
        answer.push_back(std::byte{byte});
    RawPacket const challenge = ParsePacket(View(answer));
    EXPECT_TRUE(challenge.ok);
    EXPECT_EQ(challenge.type, Type::Challenge);
    EXPECT_EQ(challenge.token, 0xA1B2C3D4u);
    // A challenge alone is not a connection: no event may be queued until the cookie comes back.
    EXPECT_TRUE(Drain(server).empty());
}

TEST_F(ReliableHandshakeTests, SocatGetsNoAnswerWhileAcceptingIsOff)
{
    if (!HaveSocat())
        GTEST_SKIP() << "socat is not installed";
    auto pump = [&] { server.Update(1.0f); };
    // SetAccepting has not been called here, and both kinds of request must then meet silence, not
    // a refusal packet.
    for (Type const type : {Type::ConnectRequest, Type::ConnectRequestWithCookie})
    {
        SocatResult const result =
            SocatExchange(serverSocket.BoundPort(), Unsigned(CookiePacket(type, 7, 0)), 2048, pump);
        ASSERT_TRUE(result.ran);
        EXPECT_TRUE(result.answers.empty()) << static_cast<int>(type);
    }
}

TEST_F(ReliableHandshakeTests, AFloodFromSocatLeavesEachUpdateWithinItsDatagramBudget)
{
    if (!HaveSocat())
        GTEST_SKIP() << "socat is not installed";
    // The wrapper counts datagrams taken from the fixture's socket. The fixture's own server
    // shares that socket but is not updated in this test, so it takes none of the flood away from
    // the transport being measured.
    CountingSocket counting(serverSocket);
    ReliableTransport flooded(counting, ReliableConfig{});
    flooded.SetAccepting(true);
    std::vector<unsigned char> flood;
    std::vector<unsigned char> const request = Unsigned(CookiePacket(Type::ConnectRequest, 9, 0));
    // 100000 requests of 15 bytes make a buffer of 1,500,000 bytes, far more datagrams than one
    // update may take.
    for (int i = 0; i < 100000; ++i)
        flood.insert(flood.end(), request.begin(), request.end());
    std::size_t most = 0;
    SocatResult const result = SocatExchange(serverSocket.BoundPort(), flood, request.size(), [&] {
        // The counter runs over the whole test, so the difference around one Update is what that
        // update took. The largest difference is kept, because a single update over budget must
        // fail the test even if the average is low.
        std::size_t const before = counting.received;
        flooded.Update(1.0f);
        most = std::max(most, counting.received - before);
    });
    ASSERT_TRUE(result.ran);
    // Without this check the budget test below would also pass if no datagram had arrived at all.
    EXPECT_GT(counting.received, 0u);
    EXPECT_LE(most, flooded.ReceiveBudget());
    EXPECT_EQ(flooded.ReceiveBudget(), 4096u);
}

TEST(ReliableBudgetTests, OneUpdateTakesAtMostItsBudgetAndTheRestWaits)
{
    SimDatagramNetwork network(core::DefaultAllocator(), SimConditions{});
    SimDatagramSocket* serverSocket = network.CreateSocket();
    SimDatagramSocket* flooder = network.CreateSocket();
    ReliableTransport server(*serverSocket, ReliableConfig{});
    server.SetAccepting(true);
    std::vector<std::byte> const request = CookiePacket(Type::ConnectRequest, 3, 0);
    for (int i = 0; i < 100000; ++i)
        flooder->Send(serverSocket->LocalEndpoint(), View(request));
    // Advancing by 0 delivers what was sent without letting simulated time pass, so all 100000
    // requests are waiting before the first update.
    network.Advance(0);
    server.Update(1);
    // The simulated queue makes the count exact: 95904 datagrams remain after one update and 91808
    // after two. Those over budget stay queued in the socket and are not thrown away.
    EXPECT_EQ(serverSocket->Waiting(), 100000u - 4096u);
    server.Update(1);
    EXPECT_EQ(serverSocket->Waiting(), 100000u - 2 * 4096u);
}

TEST_F(ReliableHandshakeTests, CookiesHoldForTheirWindowAndTheNextOnly)
{
    server.SetAccepting(true);
    struct Case
    {
        float laterMs;
        bool accepted;
    };
    // Minted in the last millisecond of window 0.
    for (Case const c : {Case{0, true}, Case{10000, true}, Case{10001, false}, Case{20000, false}})
    {
        UdpSocket rawSocket(0);
        RawPeer peer(rawSocket, serverSocket.LocalEndpoint());
        // Each case needs a transport whose clock starts at 0. It borrows the fixture's socket,
        // which works because the fixture's server is not updated here and so does not read the
        // packets first.
        ReliableTransport fresh(serverSocket, ReliableConfig{});
        fresh.SetAccepting(true);
        fresh.Update(9999);
        peer.Send(CookiePacket(Type::ConnectRequest, peer.token, 0));
        std::vector<RawPacket> challenge;
        for (int i = 0; i < 200 && challenge.empty(); ++i, usleep(500))
        {
            // Waiting with 0 keeps the clock at 9999, so the cookie is made in window 0 however
            // long delivery takes.
            fresh.Update(0);
            challenge = peer.Take();
        }
        ASSERT_EQ(challenge.size(), 1u);
        // The clock moves before the cookie is sent back, so the cookie is judged at the later
        // time.
        fresh.Update(c.laterMs);
        peer.Send(CookiePacket(Type::ConnectRequestWithCookie, peer.token, challenge[0].cookie));
        std::vector<RawPacket> answer;
        for (int i = 0; i < 50 && answer.empty(); ++i, usleep(500))
        {
            fresh.Update(0);
            answer = peer.Take();
        }
        // A refusal may show as silence or as some packet other than an accept; both count as not
        // accepted. The event count below must agree with the answer.
        EXPECT_EQ(!answer.empty() && answer[0].type == Type::ConnectAccept, c.accepted) << c.laterMs;
        EXPECT_EQ(Drain(fresh).size(), c.accepted ? 1u : 0u) << c.laterMs;
    }
}

TEST_F(ReliableHandshakeTests, ACookieOfAnotherTokenOrEndpointIsRefused)
{
    server.SetAccepting(true);
    UdpSocket firstSocket(0);
    UdpSocket secondSocket(0);
    RawPeer first(firstSocket, serverSocket.LocalEndpoint());
    RawPeer second(secondSocket, serverSocket.LocalEndpoint());
    std::vector<RawPacket> const challenge = Exchange(first, CookiePacket(Type::ConnectRequest, first.token, 0));
    ASSERT_EQ(challenge.size(), 1u);
    u64 const cookie = challenge[0].cookie;
    // With the tokens made equal, the sender's endpoint is the only thing that differs in the next
    // exchange. The one after it keeps the endpoint and changes the token.
    second.token = first.token;
    EXPECT_TRUE(Exchange(second, CookiePacket(Type::ConnectRequestWithCookie, first.token, cookie)).empty());
    EXPECT_TRUE(Exchange(first, CookiePacket(Type::ConnectRequestWithCookie, first.token + 1, cookie)).empty());
    EXPECT_TRUE(Drain(server).empty());
    // The same cookie from its rightful owner still works. This shows that the two refusals came
    // from the wrong endpoint and token, not from an expired cookie, and that they did not use it
    // up.
    std::vector<RawPacket> const accepted =
        Exchange(first, CookiePacket(Type::ConnectRequestWithCookie, first.token, cookie));
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].type, Type::ConnectAccept);
    EXPECT_EQ(accepted[0].size, 7u);
}

TEST_F(ReliableHandshakeTests, ARepeatedCookieRequestIsAcceptedAgainWithoutASecondConnectedEvent)
{
    server.SetAccepting(true);
    UdpSocket rawSocket(0);
    RawPeer peer(rawSocket, serverSocket.LocalEndpoint());
    std::vector<RawPacket> challenge = Exchange(peer, CookiePacket(Type::ConnectRequest, peer.token, 0));
    ASSERT_EQ(challenge.size(), 1u);
    std::vector<std::byte> const request = CookiePacket(Type::ConnectRequestWithCookie, peer.token, challenge[0].cookie);
    // at(0) throws when no answer came, so a missing accept fails the test instead of reading past
    // the end of an empty vector.
    ASSERT_EQ(Exchange(peer, request).at(0).type, Type::ConnectAccept);
    // An accept can be lost on the way, and the client then repeats its request. The server must
    // answer again, or that client could not finish joining, yet report the connection just once.
    std::vector<RawPacket> const again = Exchange(peer, request);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0].type, Type::ConnectAccept);
    std::vector<NetEvent> const events = Drain(server);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, NetEventKind::Connected);
}

TEST_F(ReliableHandshakeTests, AClientRestartingWithANewTokenReplacesItsOldConnection)
{
    server.SetAccepting(true);
    UdpSocket rawSocket(0);
    RawPeer peer(rawSocket, serverSocket.LocalEndpoint());
    ASSERT_FALSE(Join(peer).empty());
    // Same endpoint, new token: this is what the server sees when a client program restarts on the
    // same port.
    peer.token += 1;
    ASSERT_FALSE(Join(peer).empty());
    std::vector<NetEvent> const events = Drain(server);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, NetEventKind::Connected);
    // The old connection must be reported gone before the new one appears, and the new one gets a
    // higher peer id instead of reusing the old, so late uses of the old id cannot hit the new
    // connection.
    EXPECT_EQ(events[1].kind, NetEventKind::Disconnected);
    EXPECT_EQ(events[1].peer, events[0].peer);
    EXPECT_EQ(events[2].kind, NetEventKind::Connected);
    EXPECT_GT(events[2].peer, events[0].peer);
    EXPECT_EQ(server.LiveConnections(), 1u);
}

TEST_F(ReliableHandshakeTests, ConnectedPeersGetAKeepAliveEvery100MsAndStayWhileTheyAnswer)
{
    server.SetAccepting(true);
    UdpSocket rawSocket(0);
    RawPeer peer(rawSocket, serverSocket.LocalEndpoint());
    ASSERT_FALSE(Join(peer).empty());
    ASSERT_EQ(Drain(server).size(), 1u);
    int dataPackets = 0;
    u16 sequence = 0;
    for (int step = 1; step <= 120; ++step)
    {
        server.Update(50);
        usleep(200);
        for (RawPacket const& packet : peer.Take())
            dataPackets += packet.type == Type::Data ? 1 : 0;
        // Every 20th step, each 1000 ms of transport time, the peer sends an empty data packet.
        // The run lasts 6000 ms, longer than the 5000 ms after which the timeout test sees a
        // silent peer dropped, so these answers are what keep the connection.
        if (step % 20 == 0)
            peer.SendData(sequence++, {});
    }
    // 6000 ms of transport time: one packet per 100 ms, a few of them early
    // to acknowledge the peer's answers.
    EXPECT_GE(dataPackets, 58);
    // 6000 ms at one packet per 100 ms is 60; the range allows two either way.
    EXPECT_LE(dataPackets, 62);
    EXPECT_EQ(server.LiveConnections(), 1u);
    EXPECT_TRUE(Drain(server).empty());
}

TEST(ReliableTimeoutTests, AClientOfASilentServerIsDisconnectedJustAfterTheTimeout)
{
    UdpSocket silent(0);
    UdpSocket clientSocket(0);
    ReliableTransport client(clientSocket, ReliableConfig{});
    u32 const peer = client.Connect(silent.LocalEndpoint());
    EXPECT_EQ(peer, 1u);
    // 50 updates of 100 ms reach exactly 5000 ms, which is still within the limit. The extra half
    // millisecond crosses it and brings the event.
    for (int i = 0; i < 50; ++i)
        client.Update(100);
    EXPECT_TRUE(Drain(client).empty());
    client.Update(0.5f);
    std::vector<NetEvent> const events = Drain(client);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, NetEventKind::Disconnected);
    EXPECT_EQ(events[0].peer, peer);
    // Requests went out every 100 ms while connecting.
    DatagramEndpoint from;
    core::Array<std::byte> bytes;
    int requests = 0;
    // The silent socket was not read until now, so the requests have been piling up in it. About
    // 50 are expected, and the lower bound of 45 leaves room for a few lost datagrams.
    while (silent.Receive(from, bytes))
        ++requests;
    EXPECT_GE(requests, 45);
}

// Two transports over real UDP sockets on loopback.
class ReliablePairTests : public ::testing::Test
{
protected:
    UdpSocket serverSocket{0};
    UdpSocket clientSocket{0};
    ReliableTransport server{serverSocket, ReliableConfig{}};
    ReliableTransport client{clientSocket, ReliableConfig{}};
    // Events pile up here over all Pump calls, so a test that wants only later ones must clear
    // both lists first.
    std::vector<NetEvent> serverEvents;
    std::vector<NetEvent> clientEvents;

    void Pump(int rounds, float dtMs = 1.0f)
    {
        for (int i = 0; i < rounds; ++i)
        {
            server.Update(dtMs);
            client.Update(dtMs);
            for (NetEvent& e : Drain(server))
                serverEvents.push_back(std::move(e));
            for (NetEvent& e : Drain(client))
                clientEvents.push_back(std::move(e));
            usleep(100);
        }
    }

    // Returns the client's id for the server. It pumps until both sides have an event or 200
    // rounds have passed, and does not itself report a failed connection, so callers check the
    // event lists.
    u32 ConnectPair()
    {
        server.SetAccepting(true);
        u32 const peer = client.Connect(serverSocket.LocalEndpoint());
        for (int i = 0; i < 200 && (clientEvents.empty() || serverEvents.empty()); ++i)
            Pump(1);
        return peer;
    }
};

TEST_F(ReliablePairTests, ALocalDisconnectQueuesNothingHereAndTheRemoteSeesDisconnected)
{
    u32 const peer = ConnectPair();
    ASSERT_EQ(clientEvents.size(), 1u);
    ASSERT_EQ(serverEvents.size(), 1u);
    EXPECT_EQ(clientEvents[0].kind, NetEventKind::Connected);
    clientEvents.clear();
    serverEvents.clear();
    client.Disconnect(peer);
    // Drained at once, before any update: the caller already knows it disconnected, so no event is
    // queued for it. Only the remote side learns of it through one.
    EXPECT_TRUE(Drain(client).empty());
    for (int i = 0; i < 200 && serverEvents.empty(); ++i)
        Pump(1);
    EXPECT_TRUE(clientEvents.empty());
    ASSERT_EQ(serverEvents.size(), 1u);
    EXPECT_EQ(serverEvents[0].kind, NetEventKind::Disconnected);
    EXPECT_EQ(client.LiveConnections(), 0u);
    // Asking for the stats of a peer that is gone is allowed and gives zeros, although the
    // handshake did send bytes.
    EXPECT_EQ(client.Stats(peer).bytesSent, 0u);
}

TEST_F(ReliablePairTests, TheSixtyFifthClientIsRefused)
{
    server.SetAccepting(true);
    // Transports refer to their sockets, so sockets come first and are destroyed last. Holding
    // them by pointer keeps their addresses fixed while the vectors grow.
    std::vector<std::unique_ptr<UdpSocket>> sockets;
    std::vector<std::unique_ptr<ReliableTransport>> clients;
    for (int i = 0; i < 65; ++i)
    {
        sockets.push_back(std::make_unique<UdpSocket>(0));
        clients.push_back(std::make_unique<ReliableTransport>(*sockets.back(), ReliableConfig{}));
        clients.back()->Connect(serverSocket.LocalEndpoint());
    }
    std::vector<std::vector<NetEvent>> events(65);
    // Until every client has heard back (a loaded machine delivers late),
    // then 100 rounds more in which none may hear anything else.
    auto const everyoneHeard = [&] { return std::all_of(events.begin(), events.end(), [](auto const& l) { return !l.empty(); }); };
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int extra = 0; extra < 100 && std::chrono::steady_clock::now() < deadline;)
    {
        server.Update(1);
        for (int i = 0; i < 65; ++i)
        {
            clients[i]->Update(1);
            for (NetEvent& e : Drain(*clients[i]))
                events[i].push_back(std::move(e));
        }
        usleep(200);
        // Rounds count toward the 100 only once all 65 clients have an event. If one hears
        // nothing, the 20-second deadline ends the loop and its empty list fails the size check
        // below.
        if (everyoneHeard())
            ++extra;
    }
    int connected = 0;
    int refused = 0;
    for (auto const& list : events)
    {
        ASSERT_EQ(list.size(), 1u);
        connected += list[0].kind == NetEventKind::Connected ? 1 : 0;
        refused += list[0].kind == NetEventKind::Disconnected ? 1 : 0;
    }
    // Which client is turned away depends on arrival order, so only the totals are checked: 64
    // accepted and one refused, which it sees as Disconnected.
    EXPECT_EQ(connected, 64);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(server.LiveConnections(), 64u);
}

TEST(ReliableCloseRemoteTests, CloseRemoteIsCalledOnceWhenAnEndpointsLastConnectionGoes)
{
    SimDatagramNetwork network(core::DefaultAllocator(), SimConditions{});
    SimDatagramSocket* serverSim = network.CreateSocket();
    SimDatagramSocket* rawSim = network.CreateSocket();
    CountingSocket serverSocket(*serverSim);
    ReliableTransport server(serverSocket, ReliableConfig{});
    server.SetAccepting(true);
    RawPeer peer(*rawSim, serverSim->LocalEndpoint());
    // One full handshake on the simulated network. Each Advance(0) delivers what was just sent, so
    // every send needs one before the other side can read it.
    auto join = [&] {
        peer.Send(CookiePacket(Type::ConnectRequest, peer.token, 0));
        network.Advance(0);
        server.Update(1);
        network.Advance(0);
        std::vector<RawPacket> const challenge = peer.Take();
        ASSERT_EQ(challenge.size(), 1u);
        peer.Send(CookiePacket(Type::ConnectRequestWithCookie, peer.token, challenge[0].cookie));
        network.Advance(0);
        server.Update(1);
        network.Advance(0);
        (void)peer.Take();
    };
    join();
    // A new token from the same endpoint replaces the old connection. The endpoint still has a
    // live one afterwards, so the socket must not be told to close it.
    peer.token += 5;
    join();
    server.Update(1);
    EXPECT_TRUE(serverSocket.closed.empty());
    std::vector<NetEvent> const events = Drain(server);
    ASSERT_EQ(events.size(), 3u);
    // events[2] is the second Connected, the endpoint's last connection. Once it is gone, the next
    // update closes the endpoint, and the update after that must not close it again.
    server.Disconnect(events[2].peer);
    server.Update(1);
    ASSERT_EQ(serverSocket.closed.size(), 1u);
    EXPECT_EQ(serverSocket.closed[0], rawSim->LocalEndpoint().value);
    server.Update(1);
    EXPECT_EQ(serverSocket.closed.size(), 1u);
    EXPECT_FALSE(server.Poll(*std::make_unique<NetEvent>()));
}

} // namespace
