#include "Foundation/Net/ReliableTransport.h"
#include "Foundation/Net/SimDatagramNetwork.h"
#include "NetTestPeers.h"

#include <gtest/gtest.h>

namespace
{

using namespace foundation;
using namespace foundation::net;
using namespace foundation::net::testpeers;

struct Arrival
{
    double atMs;
    u64 from;
    std::vector<std::byte> bytes;
    bool operator==(Arrival const&) const = default;
};

std::vector<Arrival> TakeArrivals(SimDatagramNetwork& network, SimDatagramSocket& socket)
{
    std::vector<Arrival> arrivals;
    DatagramEndpoint from;
    core::Array<std::byte> bytes;
    while (socket.Receive(from, bytes))
        arrivals.push_back({network.ClockMs(), from.value, ToVector({bytes.Data(), bytes.Size()})});
    return arrivals;
}

TEST(SimDatagramNetworkTests, SocketsAreNumberedAndUnknownEndpointsSwallowDatagrams)
{
    SimDatagramNetwork network(core::DefaultAllocator(), SimConditions{});
    SimDatagramSocket* a = network.CreateSocket();
    SimDatagramSocket* b = network.CreateSocket();
    SimDatagramSocket* c = network.CreateSocket();
    EXPECT_EQ(a->LocalEndpoint().value, 1u);
    EXPECT_EQ(b->LocalEndpoint().value, 2u);
    EXPECT_EQ(c->LocalEndpoint().value, 3u);
    EXPECT_EQ(network.Find(DatagramEndpoint{2}), b);
    EXPECT_EQ(network.Find(DatagramEndpoint{99}), nullptr);
    a->Send(DatagramEndpoint{99}, View(Filled(3)));
    a->Send(b->LocalEndpoint(), View(Filled(3, 1)));
    a->Send(b->LocalEndpoint(), View(Filled(3, 2)));
    EXPECT_EQ(network.InFlightCount(), 3u);
    network.Advance(0);
    EXPECT_EQ(network.InFlightCount(), 0u);
    std::vector<Arrival> const arrivals = TakeArrivals(network, *b);
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[0].bytes, Filled(3, 1));
    EXPECT_EQ(arrivals[1].bytes, Filled(3, 2));
    EXPECT_EQ(arrivals[0].from, 1u);
    EXPECT_TRUE(TakeArrivals(network, *c).empty());
}

TEST(SimDatagramNetworkTests, ConditionsDelayDropAndDuplicate)
{
    struct Case
    {
        char const* name;
        SimConditions conditions;
        float firstAdvance;
        std::size_t afterFirst;
        std::size_t afterSecond;
    };
    std::vector<Case> const cases = {
        {"latency not yet", {50, 0, 0, 0, 0, 1}, 49, 0, 1},
        {"all lost", {0, 0, 1, 0, 0, 1}, 0, 0, 0},
        {"duplicated", {0, 0, 0, 1, 0, 1}, 1, 2, 2},
    };
    for (Case const& c : cases)
    {
        SimDatagramNetwork network(core::DefaultAllocator(), c.conditions);
        SimDatagramSocket* a = network.CreateSocket();
        SimDatagramSocket* b = network.CreateSocket();
        a->Send(b->LocalEndpoint(), View(Filled(2)));
        network.Advance(c.firstAdvance);
        std::size_t const first = TakeArrivals(network, *b).size();
        network.Advance(1);
        EXPECT_EQ(first, c.afterFirst) << c.name;
        EXPECT_EQ(first + TakeArrivals(network, *b).size(), c.afterSecond) << c.name;
    }
}

TEST(SimDatagramNetworkTests, JitterBeyondTheLatencyDeliversAtOnceRatherThanInThePast)
{
    SimDatagramNetwork network(core::DefaultAllocator(), SimConditions{1, 100, 0, 0, 0, 1});
    SimDatagramSocket* a = network.CreateSocket();
    SimDatagramSocket* b = network.CreateSocket();
    for (int i = 0; i < 40; ++i)
        a->Send(b->LocalEndpoint(), View(Filled(1, i)));
    network.Advance(0);
    std::size_t const atOnce = TakeArrivals(network, *b).size();
    EXPECT_GT(atOnce, 5u);
    EXPECT_LT(atOnce, 35u);
    network.Advance(101);
    EXPECT_EQ(atOnce + TakeArrivals(network, *b).size(), 40u);
}

TEST(SimDatagramNetworkTests, ZeroChancesDrawNothingSoTheSeedStreamIsUntouched)
{
    SimConditions lossy{10, 5, 0.5f, 0, 0, 7};
    SimConditions plain = lossy;
    plain.lossChance = 0;
    plain.jitterMs = 0;
    SimDatagramNetwork network(core::DefaultAllocator(), plain);
    SimDatagramSocket* a = network.CreateSocket();
    SimDatagramSocket* b = network.CreateSocket();
    for (int i = 0; i < 10; ++i)
        a->Send(b->LocalEndpoint(), View(Filled(2)));
    network.SetSim(lossy);
    SimDatagramNetwork fresh(core::DefaultAllocator(), lossy);
    SimDatagramSocket* fa = fresh.CreateSocket();
    SimDatagramSocket* fb = fresh.CreateSocket();
    for (int i = 0; i < 50; ++i)
    {
        a->Send(b->LocalEndpoint(), View(Filled(1, i)));
        fa->Send(fb->LocalEndpoint(), View(Filled(1, i)));
    }
    network.Advance(100);
    fresh.Advance(100);
    std::vector<Arrival> got = TakeArrivals(network, *b);
    std::erase_if(got, [](Arrival const& arrival) { return arrival.bytes.size() == 2; });
    ASSERT_EQ(got.size() > 10, true);
    EXPECT_EQ(got, TakeArrivals(fresh, *fb));
}

// Two transports over a hostile network: every reliable message once and
// in order, and the same seed gives the same run.
std::vector<Arrival> ReliableRun(u64 seed)
{
    SimConditions const conditions{50, 20, 0.2f, 0.1f, 0.1f, seed};
    SimDatagramNetwork network(core::DefaultAllocator(), conditions);
    SimDatagramSocket* serverSocket = network.CreateSocket();
    SimDatagramSocket* clientSocket = network.CreateSocket();
    ReliableTransport server(*serverSocket, ReliableConfig{});
    ReliableTransport client(*clientSocket, ReliableConfig{});
    server.SetAccepting(true);
    u32 const toServer = client.Connect(serverSocket->LocalEndpoint());
    for (u32 i = 0; i < 1000; ++i)
    {
        BitWriter writer;
        writer.WriteU32(i);
        client.Send(toServer, 1, writer.Data(), Reliability::ReliableOrdered);
    }
    std::vector<Arrival> arrivals;
    for (int step = 0; step < 3000 && arrivals.size() < 1000; ++step)
    {
        network.Advance(5);
        server.Update(5);
        client.Update(5);
        NetEvent event;
        while (server.Poll(event))
            if (event.kind == NetEventKind::Message)
                arrivals.push_back({network.ClockMs(), event.peer, ToVector({event.data.Data(), event.data.Size()})});
        while (client.Poll(event))
        {
        }
    }
    return arrivals;
}

TEST(SimDatagramNetworkTests, ReliableMessagesSurviveLossLatencyDuplicationAndReorderingDeterministically)
{
    std::vector<Arrival> const run = ReliableRun(12345);
    ASSERT_EQ(run.size(), 1000u);
    for (u32 i = 0; i < 1000; ++i)
    {
        BitReader reader(View(run[i].bytes));
        ASSERT_EQ(reader.ReadU32(), i);
    }
    EXPECT_EQ(ReliableRun(12345), run);
    EXPECT_NE(ReliableRun(54321), run);
}

} // namespace
