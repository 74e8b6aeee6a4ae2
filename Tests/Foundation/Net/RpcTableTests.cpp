#include "Foundation/Net/NetSession.h"
#include "Foundation/Net/RpcTable.h"
#include "Foundation/Net/SimDatagramNetwork.h"
#include "NetTestPeers.h"

#include <gtest/gtest.h>

namespace
{

using namespace foundation;
using namespace foundation::net;
using namespace foundation::net::testpeers;

TEST(RpcTableTests, NamesHashWithFnv1a)
{
    EXPECT_EQ(RpcTable::Hash(u8"a"), 3826002220u);
    EXPECT_EQ(RpcTable::Hash(u8""), 2166136261u);
    EXPECT_EQ(RpcTable::Hash(u8"a"), ((2166136261u ^ 97u) * 16777619u));
    EXPECT_TRUE(RpcTable::IsRpcChannel(254));
    EXPECT_FALSE(RpcTable::IsRpcChannel(253));
}

// A server and a client session joined over a lossless simulated network.
class RpcSessionTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.StartServer(false);
        client.Connect(serverSocket->LocalEndpoint());
        Steps(5);
        ASSERT_EQ(server.PeerCount(), 1u);
        peer = server.Peers()[0].id;
    }

    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            network.Advance(0);
            server.Update(1);
            network.Advance(0);
            client.Update(1);
        }
    }

    SimDatagramNetwork network{core::DefaultAllocator(), SimConditions{}};
    SimDatagramSocket* serverSocket = network.CreateSocket();
    SimDatagramSocket* clientSocket = network.CreateSocket();
    NetSession server{*serverSocket, ReliableConfig{}};
    NetSession client{*clientSocket, ReliableConfig{}};
    RpcTable table;
    u32 peer = 0;
};

TEST_F(RpcSessionTests, ACallWithoutArgumentsSendsTheFourHashBytes)
{
    NetEvent skip;
    while (client.PollEvent(skip))
    {
    }
    RpcTable::Call(server, peer, u8"a", {}, Reliability::ReliableOrdered);
    Steps(3);
    NetEvent event;
    ASSERT_TRUE(client.PollEvent(event));
    EXPECT_EQ(event.channel, 254);
    EXPECT_EQ(ToVector({event.data.Data(), event.data.Size()}),
              (std::vector<std::byte>{std::byte{0x2C}, std::byte{0x29}, std::byte{0x0C}, std::byte{0xE4}}));
}

TEST_F(RpcSessionTests, HandlersGetTheCallerAndTheArgumentsAndOthersGoToOnOther)
{
    std::vector<std::pair<u32, u32>> calls;
    table.On(u8"move", [&](u32 from, BitReader& reader) {
        u32 const value = reader.ReadU32();
        if (reader.Ok())
            calls.emplace_back(from, value);
    });
    RpcTable::CallAll(client, u8"move", [](BitWriter& writer) { writer.WriteU32(77); }, Reliability::ReliableOrdered);
    RpcTable::Call(client, client.ServerPeer(), u8"unknown", {}, Reliability::Unreliable);
    client.Send(client.ServerPeer(), 9, View(Filled(2)), Reliability::ReliableOrdered);
    Steps(3);
    std::vector<NetEventKind> others;
    table.Pump(server, [&](NetEvent const& event) { others.push_back(event.kind); });
    EXPECT_EQ(calls, (std::vector<std::pair<u32, u32>>{{peer, 77u}}));
    EXPECT_EQ(others, (std::vector<NetEventKind>{NetEventKind::Connected, NetEventKind::Message}));
}

TEST_F(RpcSessionTests, PumpWithoutOnOtherDropsTheRestAndLateHandlersMissEarlierCalls)
{
    RpcTable::Call(client, client.ServerPeer(), u8"late", {}, Reliability::ReliableOrdered);
    Steps(3);
    table.Pump(server, {});
    NetEvent event;
    EXPECT_FALSE(server.PollEvent(event));
    int called = 0;
    table.On(u8"late", [&](u32, BitReader&) { ++called; });
    table.Pump(server, {});
    EXPECT_EQ(called, 0);
}

TEST(RpcDispatchTests, ShortMessagesCallNothingAndALaterOnReplaces)
{
    RpcTable table;
    std::vector<int> calls;
    table.On(u8"x", [&](u32, BitReader&) { calls.push_back(1); });
    table.On(u8"x", [&](u32, BitReader&) { calls.push_back(2); });
    BitWriter writer;
    writer.WriteU32(RpcTable::Hash(u8"x"));
    core::Span<std::byte const> const message = writer.Data();
    table.Dispatch(3, {message.Data(), 2});
    EXPECT_TRUE(calls.empty());
    table.Dispatch(3, message);
    EXPECT_EQ(calls, (std::vector<int>{2}));
}

} // namespace
