/*
 * Checks UDP sockets with real datagrams on loopback, using ports the system picks so that runs do
 * not collide. One test reads from a socket nobody has written to; the other sends between two
 * sockets and polls Receive until the datagram shows up.
 */
#include "Foundation/Net/UdpSocket.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

using namespace foundation;
using net::DatagramEndpoint;
using net::UdpSocket;

core::Span<std::byte const> Bytes(std::vector<std::byte> const& bytes)
{
    return {bytes.data(), bytes.size()};
}

// Datagrams on loopback arrive at once in practice; the loop only bounds the wait.
bool ReceiveSoon(UdpSocket& socket, DatagramEndpoint& from, core::Array<std::byte>& out)
{
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        if (socket.Receive(from, out))
            return true;
        usleep(1000);
    }
    return false;
}

TEST(UdpSocketTests, PortZeroBindsAFreePortAndTheLocalEndpointIsLoopback)
{
    UdpSocket socket(0);
    ASSERT_TRUE(socket.IsOpen());
    EXPECT_NE(socket.BoundPort(), 0);
    EXPECT_EQ(socket.LocalEndpoint().value, (core::u64(0x7F000001) << 16) | socket.BoundPort());

    DatagramEndpoint from;
    core::Array<std::byte> out;
    // Starts non-empty, so the check below shows that a failed receive clears old contents.
    out.Resize(5);
    EXPECT_FALSE(socket.Receive(from, out));
    EXPECT_TRUE(out.IsEmpty());
}

TEST(UdpSocketTests, ADatagramArrivesWithItsSenderAndALongOneIsCut)
{
    UdpSocket receiver(0);
    UdpSocket sender(0);
    ASSERT_TRUE(receiver.IsOpen() && sender.IsOpen());

    std::vector<std::byte> small{std::byte{1}, std::byte{2}, std::byte{3}};
    sender.Send(receiver.LocalEndpoint(), Bytes(small));
    DatagramEndpoint from;
    core::Array<std::byte> out;
    ASSERT_TRUE(ReceiveSoon(receiver, from, out));
    EXPECT_EQ(from, sender.LocalEndpoint());
    ASSERT_EQ(out.Size(), 3u);
    EXPECT_EQ(out[2], std::byte{3});

    std::vector<std::byte> large(3000, std::byte{7});
    sender.Send(receiver.LocalEndpoint(), Bytes(large));
    ASSERT_TRUE(ReceiveSoon(receiver, from, out));
    // Of 3000 bytes sent, 2048 arrive; the cut still counts as a successful receive.
    EXPECT_EQ(out.Size(), 2048u);
}

} // namespace
