/*
 * Creates managers through the two factory calls and reads back their ports and state. No manager
 * is updated here, so the results come from creation and `Close` alone, and no server needs to
 * listen at the joined addresses.
 */
#include "Foundation/Net/Manager/NetworkManager.h"

#include "Support/BusyUdpPort.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{

using namespace foundation;
using net::NetworkManager;
using net::ReliableConfig;

TEST(NetworkManagerTests, HostingOnPortZeroBindsAFreePortWithoutAGateway)
{
    core::UniquePtr<NetworkManager> server =
        NetworkManager::HostServer(core::DefaultAllocator(), 0, false, ReliableConfig{}, 0, nullptr);
    ASSERT_TRUE(server);
    EXPECT_NE(server->BoundPort(), 0);
    // 0 means that there is no gateway.
    EXPECT_EQ(server->WebSocketBoundPort(), 0);
    EXPECT_FALSE(server->IsClosed());
    server->Close();
    EXPECT_TRUE(server->IsClosed());
}

TEST(NetworkManagerTests, HostingOnATakenPortGivesNothingAndLogsNothing)
{
    // Keeps its UDP port occupied until the test ends, so the bind must fail. The caller learns of
    // it from the empty pointer alone.
    foundation::testing::BusyUdpPort busy;
    ASSERT_NE(busy.Port(), 0);
    foundation::testing::LogCapture log;
    EXPECT_FALSE(NetworkManager::HostServer(core::DefaultAllocator(), busy.Port(), false, ReliableConfig{}, 0, nullptr));
    EXPECT_TRUE(log.lines.empty());
}

TEST(NetworkManagerTests, JoiningOverUdpBindsAnEphemeralPort)
{
    core::UniquePtr<NetworkManager> client = NetworkManager::JoinServer(
        core::DefaultAllocator(), u8"127.0.0.1", 7777, ReliableConfig{}, nullptr, net::TlsTrust::System());
    ASSERT_TRUE(client);
    EXPECT_NE(client->BoundPort(), 0);
}

TEST(NetworkManagerTests, AWebSocketAddressMakesAClientOverTheWebSocketTransport)
{
    core::UniquePtr<NetworkManager> client = NetworkManager::JoinServer(
        core::DefaultAllocator(), u8"ws://127.0.0.1:7778", 7778, ReliableConfig{}, nullptr, net::TlsTrust::System());
    ASSERT_TRUE(client);
    // Unlike the UDP client above, this one has no UDP port of its own to report.
    EXPECT_EQ(client->BoundPort(), 0);
    EXPECT_TRUE(client->Session().IsClient());
}

} // namespace
