#include "Foundation/Net/TcpSocket.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

using namespace foundation;
using net::TcpListener;
using net::TcpSocket;

// Loopback connects finish at once in practice; the loops only bound the wait.
template <typename Ready>
bool SoonTcp(Ready ready)
{
    for (int attempt = 0; attempt < 2000; ++attempt)
    {
        if (ready())
            return true;
        usleep(1000);
    }
    return false;
}

struct TcpPair
{
    TcpListener listener{0, true};
    TcpSocket client;
    TcpSocket server;

    bool Open()
    {
        if (!listener.IsOpen())
            return false;
        client = TcpSocket::Connect(u8"127.0.0.1", listener.BoundPort());
        return SoonTcp([&] { return client.ConnectStatus() != 0; }) && client.ConnectStatus() == 1 &&
               SoonTcp([&] {
                   server = listener.Accept();
                   return server.IsOpen();
               });
    }
};

TEST(TcpSocketTests, ConnectWithoutAHostIsClosed)
{
    TcpSocket const socket = TcpSocket::Connect(u8"", 80);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.ConnectStatus(), -1);
}

TEST(TcpSocketTests, ConnectToAClosedPortFails)
{
    core::u16 port = 0;
    {
        TcpListener probe(0, true);
        ASSERT_TRUE(probe.IsOpen());
        port = probe.BoundPort();
    }
    TcpSocket const socket = TcpSocket::Connect(u8"127.0.0.1", port);
    ASSERT_TRUE(socket.IsOpen());
    ASSERT_TRUE(SoonTcp([&] { return socket.ConnectStatus() != 0; }));
    EXPECT_EQ(socket.ConnectStatus(), -1);
}

TEST(TcpSocketTests, ListenerOnLoopbackReportsItsAddressAndAcceptsNothingPending)
{
    TcpListener listener(0, true);
    ASSERT_TRUE(listener.IsOpen());
    EXPECT_NE(listener.BoundPort(), 0);
    EXPECT_EQ(listener.BoundIp(), 0x7F000001u);
    EXPECT_FALSE(listener.Accept().IsOpen());
}

TEST(TcpSocketTests, BytesTravelAndAClosedPeerReadsAsMinusOne)
{
    TcpPair pair;
    ASSERT_TRUE(pair.Open());
    std::byte buffer[16] = {};
    EXPECT_EQ(pair.server.Receive({buffer, sizeof(buffer)}), 0);

    std::byte const hello[] = {std::byte{'h'}, std::byte{'i'}};
    EXPECT_EQ(pair.client.Send({hello, 2}), 2);
    core::i64 received = 0;
    ASSERT_TRUE(SoonTcp([&] { return (received = pair.server.Receive({buffer, sizeof(buffer)})) != 0; }));
    EXPECT_EQ(received, 2);
    EXPECT_EQ(buffer[1], std::byte{'i'});

    pair.client.Close();
    EXPECT_FALSE(pair.client.IsOpen());
    ASSERT_TRUE(SoonTcp([&] { return pair.server.Receive({buffer, sizeof(buffer)}) != 0; }));
    EXPECT_EQ(pair.server.Receive({buffer, sizeof(buffer)}), -1);
}

TEST(TcpSocketTests, MovingLeavesTheSourceClosedAndTheConnectionUsable)
{
    TcpPair pair;
    ASSERT_TRUE(pair.Open());
    core::u64 const handle = pair.client.Handle();
    TcpSocket moved(std::move(pair.client));
    EXPECT_FALSE(pair.client.IsOpen());
    EXPECT_EQ(moved.Handle(), handle);
    pair.client.Close();

    TcpSocket assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved.IsOpen());
    std::byte const one[] = {std::byte{1}};
    EXPECT_EQ(assigned.Send({one, 1}), 1);
    std::byte buffer[4] = {};
    EXPECT_TRUE(SoonTcp([&] { return pair.server.Receive({buffer, sizeof(buffer)}) == 1; }));
}

} // namespace
