/*
 * Exercises the socket functions on Linux against real loopback sockets: address parsing, handles
 * that name no socket, UDP datagrams and TCP connections. The calls do not block, so a test
 * repeats one through WaitFor until its result changes or five seconds pass. ScopedSocket owns the
 * handles, which closes them even when an assertion leaves a test early. TcpPairTest builds on
 * both: its SetUp listens, connects and accepts in that order, and its tests start from the
 * connected pair. Return values carry the state: -2 is no datagram, 0 is nothing yet on TCP, and
 * -1 is a failure or a closed peer.
 */
#include "Foundation/Core/System/Socket.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <set>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace sys = foundation::core::sys;

namespace
{

// 127.0.0.1: every test stays on loopback.
constexpr uint32_t kLoopback = 0x7F000001u;
// An upper bound for a failing wait; a passing test goes on as soon as its condition holds.
constexpr auto kPatience = std::chrono::seconds(5);

// Polls until the condition holds or the patience runs out.
bool WaitFor(std::function<bool()> const& condition)
{
    auto const deadline = std::chrono::steady_clock::now() + kPatience;
    // The condition is tried before the clock is looked at, so it runs at least once and one that
    // already holds costs no sleep. It may run many times, so a condition that receives or accepts
    // must keep what it got.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Closes the socket at the end of the test, whatever happens.
class ScopedSocket
{
public:
    // Takes ownership of the handle. Without one it holds kInvalidSocket, which the destructor
    // hands to SocketClose like any other value.
    explicit ScopedSocket(sys::SocketHandle handle = sys::kInvalidSocket) : m_handle(handle) {}
    ~ScopedSocket() { sys::SocketClose(m_handle); }
    // A copy would close the same descriptor twice, and by the second time its number could belong
    // to another socket. This also rules out moves, so containers hold these through a pointer.
    ScopedSocket(ScopedSocket const&) = delete;
    ScopedSocket& operator=(ScopedSocket const&) = delete;

    // Closes the held socket and takes over the new one; kInvalidSocket just closes. The argument
    // is evaluated before the old socket is closed, so reopening the same port needs a separate
    // Reset first.
    void Reset(sys::SocketHandle handle)
    {
        sys::SocketClose(m_handle);
        m_handle = handle;
    }
    sys::SocketHandle Get() const { return m_handle; }
    bool IsOpen() const { return m_handle != sys::kInvalidSocket; }

private:
    sys::SocketHandle m_handle;
};

bool IsOpenDescriptor(sys::SocketHandle handle)
{
    // F_GETFD only reads the descriptor's flags, and fails with -1 when the number is not open.
    return fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

// Addresses and names ---------------------------------------------------------

TEST(SocketAddressTests, ParsesStrictDottedDecimalWithTheFirstNumberMostSignificant)
{
    struct Case
    {
        char const* text;
        uint32_t address;
    };
    Case const accepted[] = {
        {"127.0.0.1", 0x7F000001u},       {"10.1.2.3", 0x0A010203u},      {"0.0.0.0", 0u},
        {"255.255.255.255", 0xFFFFFFFFu}, {"192.168.254.1", 0xC0A8FE01u},
    };
    for (Case const& entry : accepted)
    {
        // A marker value no accepted case uses, so an output that was not written shows.
        uint32_t address = 0xDEADBEEFu;
        EXPECT_TRUE(sys::ParseIPv4(entry.text, &address)) << entry.text;
        EXPECT_EQ(address, entry.address) << entry.text;
        // The output is optional: null only checks the text.
        EXPECT_TRUE(sys::ParseIPv4(entry.text, nullptr)) << entry.text;
    }

    char const* const rejected[] = {"localhost", "",           "1.2.3",    "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ",
                                    " 1.2.3.4",  "0x7f.0.0.1", "1.2.3.-4", "1..2.3",    "::1"};
    for (char const* text : rejected)
    {
        uint32_t address = 0xDEADBEEFu;
        EXPECT_FALSE(sys::ParseIPv4(text, &address)) << text;
        // A rejected text must leave the output alone, even when valid numbers came before the bad
        // part, as in "1.2.3.4.5".
        EXPECT_EQ(address, 0xDEADBEEFu) << text;
    }
    EXPECT_FALSE(sys::ParseIPv4(nullptr, nullptr));
}

TEST(SocketAddressTests, ResolvesLocalhostAndTakesDottedTextAsItStands)
{
    uint32_t address = 0;
    ASSERT_TRUE(sys::ResolveHostIPv4("localhost", &address));
    EXPECT_EQ(address >> 24, 127u);
    EXPECT_TRUE(sys::ResolveHostIPv4("localhost", nullptr));

    address = 0;
    EXPECT_TRUE(sys::ResolveHostIPv4("10.20.30.40", &address));
    // 10, 20, 30 and 40 are 0x0A, 0x14, 0x1E and 0x28, the first number in the top byte.
    EXPECT_EQ(address, 0x0A141E28u);
}

TEST(SocketAddressTests, NullOrEmptyHostFailsAndLeavesTheAddress)
{
    uint32_t address = 0xDEADBEEFu;
    EXPECT_FALSE(sys::ResolveHostIPv4(nullptr, &address));
    EXPECT_FALSE(sys::ResolveHostIPv4("", &address));
    EXPECT_EQ(address, 0xDEADBEEFu);
}

TEST(SocketAddressTests, NetworkingNeedsNoStartUp)
{
    EXPECT_TRUE(sys::InitializeNetworking());
    sys::ShutdownNetworking();
}

// Handles that are no socket ---------------------------------------------------

TEST(SocketHandleTests, NoSocketGivesEveryFailureValue)
{
    // The all-ones handle, and one whose low half names a real descriptor.
    ScopedSocket real(sys::UdpOpen(0));
    ASSERT_TRUE(real.IsOpen());
    // If the real descriptor is 5, the second handle is 0x100000005. Cast to int without a range
    // check it would become 5 and act on the real socket.
    sys::SocketHandle const handles[] = {sys::kInvalidSocket, (uint64_t(1) << 32) | real.Get()};
    char buffer[8] = {};
    for (sys::SocketHandle const handle : handles)
    {
        uint32_t address = 0xDEADBEEFu;
        uint16_t port = 0xBEEF;
        EXPECT_EQ(sys::UdpSendTo(handle, kLoopback, 9, "x", 1), -1);
        EXPECT_EQ(sys::UdpRecvFrom(handle, buffer, sizeof(buffer), &address, &port), -1);
        EXPECT_EQ(sys::TcpAccept(handle, &address, &port), sys::kInvalidSocket);
        EXPECT_EQ(sys::TcpConnectStatus(handle), -1);
        EXPECT_EQ(sys::TcpSend(handle, "x", 1), -1);
        EXPECT_EQ(sys::TcpRecv(handle, buffer, sizeof(buffer)), -1);
        // The outputs keep their markers through each failed call.
        EXPECT_EQ(address, 0xDEADBEEFu);
        EXPECT_EQ(port, 0xBEEF);
        sys::SocketClose(handle);
    }
    // Closing the wide handle must not have closed the real descriptor.
    EXPECT_TRUE(IsOpenDescriptor(real.Get()));
}

// UDP ---------------------------------------------------------------------------

TEST(UdpSocketTests, PortZeroBindsAFreePortAndReportsIt)
{
    uint16_t port = 0;
    ScopedSocket socket(sys::UdpOpen(0, &port));
    ASSERT_TRUE(socket.IsOpen());
    EXPECT_NE(port, 0);
    // Non-blocking mode is what lets a receive report "nothing waiting" instead of stopping the
    // test.
    EXPECT_EQ(fcntl(static_cast<int>(socket.Get()), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    // Close-on-exec keeps a program started by this process from inheriting the socket and holding
    // its port.
    EXPECT_EQ(fcntl(static_cast<int>(socket.Get()), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

TEST(UdpSocketTests, PortZeroNeverGivesAPortThatIsAlreadyBound)
{
    // Enough sockets that a shared port would show up almost every run.
    constexpr int kSockets = 800;
    // The sockets stay open until the test ends. Closed inside the loop, their ports would be free
    // again and could rightly be handed out twice.
    std::vector<std::unique_ptr<ScopedSocket>> sockets;
    std::set<uint16_t> ports;
    for (int i = 0; i < kSockets; ++i)
    {
        uint16_t port = 0;
        sockets.push_back(std::make_unique<ScopedSocket>(sys::UdpOpen(0, &port)));
        ASSERT_TRUE(sockets.back()->IsOpen());
        EXPECT_TRUE(ports.insert(port).second) << "port " << port << " was handed out twice";
    }
}

TEST(UdpSocketTests, ARestartedHostBindsItsPortAgainAtOnce)
{
    uint16_t port = 0;
    ScopedSocket first(sys::UdpOpen(0, &port));
    ASSERT_TRUE(first.IsOpen());
    // The first socket must be closed before the port is opened again, or the two would compete
    // for it.
    first.Reset(sys::kInvalidSocket);
    ScopedSocket again(sys::UdpOpen(port, nullptr));
    EXPECT_TRUE(again.IsOpen());
}

TEST(UdpSocketTests, NothingWaitingIsMinusTwoAndAnEmptyDatagramIsZeroWithItsSender)
{
    uint16_t receiverPort = 0;
    uint16_t senderPort = 0;
    ScopedSocket receiver(sys::UdpOpen(0, &receiverPort));
    ScopedSocket sender(sys::UdpOpen(0, &senderPort));
    ASSERT_TRUE(receiver.IsOpen() && sender.IsOpen());

    char buffer[16];
    uint32_t address = 0;
    uint16_t port = 0;
    // -2 keeps "nothing waiting" apart from 0, which is a real datagram without content. The
    // sender's address is not written.
    EXPECT_EQ(sys::UdpRecvFrom(receiver.Get(), buffer, sizeof(buffer), &address, &port), -2);
    EXPECT_EQ(address, 0u);

    EXPECT_EQ(sys::UdpSendTo(sender.Get(), kLoopback, receiverPort, buffer, 0), 0);
    int64_t received = -2;
    // The wait ends on any result but -2, so an error ends it too and is caught by the comparison
    // with 0 below.
    ASSERT_TRUE(WaitFor(
        [&] { return (received = sys::UdpRecvFrom(receiver.Get(), buffer, sizeof(buffer), &address, &port)) != -2; }));
    EXPECT_EQ(received, 0);
    EXPECT_EQ(address, kLoopback);
    EXPECT_EQ(port, senderPort);
}

TEST(UdpSocketTests, DatagramsArriveWholeAndALongerOneIsCutToTheBuffer)
{
    uint16_t receiverPort = 0;
    ScopedSocket receiver(sys::UdpOpen(0, &receiverPort));
    ScopedSocket sender(sys::UdpOpen(0));
    ASSERT_TRUE(receiver.IsOpen() && sender.IsOpen());

    std::string const message = "hello, datagram";
    EXPECT_EQ(sys::UdpSendTo(sender.Get(), kLoopback, receiverPort, message.data(), message.size()),
              static_cast<int64_t>(message.size()));
    char buffer[64] = {};
    int64_t received = -2;
    ASSERT_TRUE(WaitFor([&] { return (received = sys::UdpRecvFrom(receiver.Get(), buffer, sizeof(buffer))) != -2; }));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(received)), message);

    EXPECT_EQ(sys::UdpSendTo(sender.Get(), kLoopback, receiverPort, message.data(), message.size()),
              static_cast<int64_t>(message.size()));
    char small[5] = {};
    ASSERT_TRUE(WaitFor([&] { return (received = sys::UdpRecvFrom(receiver.Get(), small, sizeof(small))) != -2; }));
    // The message has 15 bytes and the buffer 5: the result counts the bytes stored, not the
    // length sent.
    EXPECT_EQ(received, 5);
    EXPECT_EQ(std::string(small, 5), "hello");
    // The rest of the cut datagram is gone, not waiting as another one.
    EXPECT_EQ(sys::UdpRecvFrom(receiver.Get(), buffer, sizeof(buffer)), -2);
}

// TCP ---------------------------------------------------------------------------

// A loopback listener with one client connected and accepted.
class TcpPairTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on three
    // open sockets.
    void SetUp() override
    {
        uint32_t boundAddress = 0;
        m_listener.Reset(sys::TcpListen(0, true, &m_port, &boundAddress));
        ASSERT_TRUE(m_listener.IsOpen());
        ASSERT_NE(m_port, 0);
        ASSERT_EQ(boundAddress, kLoopback);
        m_client.Reset(sys::TcpConnect(kLoopback, m_port));
        ASSERT_TRUE(m_client.IsOpen());
        // The connect only starts the connection; status 1 reports that it is established.
        ASSERT_TRUE(WaitFor([&] { return sys::TcpConnectStatus(m_client.Get()) == 1; }));
        sys::SocketHandle accepted = sys::kInvalidSocket;
        // Accept is polled as well, since kInvalidSocket also means that no connection is waiting
        // yet.
        ASSERT_TRUE(WaitFor(
            [&] {
                return (accepted = sys::TcpAccept(m_listener.Get(), &m_peerAddress, &m_peerPort)) !=
                       sys::kInvalidSocket;
            }));
        m_server.Reset(accepted);
    }

    // Everything the peer sends until `count` bytes arrived or the patience ran out.
    static std::string ReceiveAll(sys::SocketHandle socket, size_t count)
    {
        std::string text;
        char buffer[256];
        // TCP may deliver the bytes in pieces, so they are gathered over several receives. The
        // wait's result is not needed: after an error or a timeout the text is short and the
        // caller's comparison fails.
        WaitFor(
            [&]
            {
                int64_t const received = sys::TcpRecv(socket, buffer, sizeof(buffer));
                if (received > 0)
                    text.append(buffer, static_cast<size_t>(received));
                return text.size() >= count || received < 0;
            });
        return text;
    }

    ScopedSocket m_listener;
    ScopedSocket m_client;
    ScopedSocket m_server;
    uint16_t m_port = 0;
    // The client's address and port as accept reported them to the server side.
    uint32_t m_peerAddress = 0;
    uint16_t m_peerPort = 0;
};

TEST_F(TcpPairTest, ConnectedPeersExchangeBytesBothWays)
{
    // The accepted socket is checked for its own flags, because on Linux accept does not pass on
    // the listener's O_NONBLOCK.
    EXPECT_EQ(m_peerAddress, kLoopback);
    EXPECT_NE(m_peerPort, 0);
    EXPECT_EQ(fcntl(static_cast<int>(m_server.Get()), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    EXPECT_EQ(fcntl(static_cast<int>(m_server.Get()), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    EXPECT_EQ(sys::TcpSend(m_client.Get(), "ping", 4), 4);
    EXPECT_EQ(ReceiveAll(m_server.Get(), 4), "ping");
    EXPECT_EQ(sys::TcpSend(m_server.Get(), "pong!", 5), 5);
    EXPECT_EQ(ReceiveAll(m_client.Get(), 5), "pong!");
}

TEST_F(TcpPairTest, SilentPeerGivesZeroAndAClosedOneMinusOne)
{
    char buffer[16];
    // Unlike plain recv, where 0 is the end of the stream, 0 here means an open connection with
    // nothing to read.
    EXPECT_EQ(sys::TcpRecv(m_server.Get(), buffer, sizeof(buffer)), 0);
    // An empty buffer receives nothing; it must not read as a closed peer.
    EXPECT_EQ(sys::TcpRecv(m_server.Get(), buffer, 0), 0);
    // SetUp took the only connection, so the queue is empty.
    EXPECT_EQ(sys::TcpAccept(m_listener.Get()), sys::kInvalidSocket);

    m_client.Reset(sys::kInvalidSocket);
    int64_t received = 0;
    // The close travels through the network stack, so the server may still read 0 for a moment.
    ASSERT_TRUE(WaitFor([&] { return (received = sys::TcpRecv(m_server.Get(), buffer, sizeof(buffer))) != 0; }));
    EXPECT_EQ(received, -1);
}

TEST_F(TcpPairTest, SendingToAClosedPeerIsMinusOneAndRaisesNoSignal)
{
    // The default action of SIGPIPE ends the process: this test would die.
    auto const previous = std::signal(SIGPIPE, SIG_DFL);
    m_server.Reset(sys::kInvalidSocket);
    int64_t sent = 0;
    // The first send can succeed, since the local buffer takes the bytes before the peer's reset
    // comes back. The send is repeated until the reset shows.
    EXPECT_TRUE(WaitFor([&] { return (sent = sys::TcpSend(m_client.Get(), "data", 4)) == -1; }));
    // After the reset the connection is broken for good (EPIPE from here on).
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(sys::TcpSend(m_client.Get(), "data", 4), -1);
    // The disposition belongs to the whole process, so later tests get the former one back.
    std::signal(SIGPIPE, previous);
}

TEST_F(TcpPairTest, AcceptedConnectionOutlivesItsListener)
{
    m_listener.Reset(sys::kInvalidSocket);
    EXPECT_EQ(sys::TcpSend(m_client.Get(), "still", 5), 5);
    EXPECT_EQ(ReceiveAll(m_server.Get(), 5), "still");
}

TEST_F(TcpPairTest, WouldBlockSendGivesZeroOnceThePeerStopsReading)
{
    // The buffers are finite: a send that cannot proceed reports 0 at once.
    static char chunk[64 * 1024];
    int64_t last = 1;
    uint64_t total = 0;
    auto const deadline = std::chrono::steady_clock::now() + kPatience;
    // The loop ends on a result of 0 or less, at the deadline or after 4 GiB. Only the first is a
    // pass, as the check for 0 below tells them apart.
    while (last > 0 && std::chrono::steady_clock::now() < deadline && total < (uint64_t(1) << 32))
    {
        last = sys::TcpSend(m_client.Get(), chunk, sizeof(chunk));
        if (last > 0)
            total += static_cast<uint64_t>(last);
    }
    EXPECT_EQ(last, 0);
    EXPECT_GT(total, 0u);
}

TEST(TcpSocketTests, RefusedConnectionBecomesMinusOne)
{
    uint16_t port = 0;
    ScopedSocket listener(sys::TcpListen(0, true, &port));
    ASSERT_TRUE(listener.IsOpen());
    listener.Reset(sys::kInvalidSocket); // nobody listens there now

    ScopedSocket client(sys::TcpConnect(kLoopback, port));
    if (!client.IsOpen())
        return; // refused at once, which is a failure as well
    int32_t status = 0;
    // Status 0 means still connecting, so the wait ends on success or failure alike.
    ASSERT_TRUE(WaitFor([&] { return (status = sys::TcpConnectStatus(client.Get())) != 0; }));
    EXPECT_EQ(status, -1);
}

TEST(TcpSocketTests, SecondListenerOnABusyPortFails)
{
    uint16_t port = 0;
    ScopedSocket first(sys::TcpListen(0, true, &port));
    ASSERT_TRUE(first.IsOpen());
    uint16_t secondPort = 0xBEEF;
    ScopedSocket second(sys::TcpListen(port, true, &secondPort));
    EXPECT_FALSE(second.IsOpen());
    // A failed listen leaves the port output as it was.
    EXPECT_EQ(secondPort, 0xBEEF);
}

TEST_F(TcpPairTest, RestartedListenerBindsItsPortAgainAtOnce)
{
    // The server side closing first leaves its end in TIME_WAIT, which
    // address reuse lets a new listener pass.
    m_server.Reset(sys::kInvalidSocket);
    char buffer[4];
    // The client waits until it sees the close before closing its own end, which makes the server
    // the side that closed first.
    EXPECT_TRUE(WaitFor([&] { return sys::TcpRecv(m_client.Get(), buffer, sizeof(buffer)) == -1; }));
    m_client.Reset(sys::kInvalidSocket);
    // Closed in a step of its own: inside the next Reset the new listener would be opened while
    // the old one still held the port.
    m_listener.Reset(sys::kInvalidSocket);
    uint16_t again = 0;
    m_listener.Reset(sys::TcpListen(m_port, true, &again));
    EXPECT_TRUE(m_listener.IsOpen());
    EXPECT_EQ(again, m_port);
}

} // namespace
