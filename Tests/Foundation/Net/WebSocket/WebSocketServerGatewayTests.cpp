/*
 * Runs a WebSocket server gateway, and a socket that joins one to UDP, against real peers on the
 * loopback interface. Most gateways bind port 0 and the peer then connects to the port BoundPort
 * reports, so runs do not fight over a fixed number. The gateway is driven by hand: PumpUntil
 * alternates Pump, Poll and the caller's predicate, and that predicate is also where the peer
 * sends and receives. Events are flattened to strings such as "message 1 hi", so a test compares a
 * whole history in one go. The peers are raw TCP sockets with hand-built frames, the library's own
 * client, socat and a Python script.
 */
#include "../SocatPeer.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Net/TcpSocket.h"
#include "Foundation/Net/WebSocket/WebSocketClientSocket.h"
#include "Foundation/Net/WebSocket/WebSocketFrame.h"
#include "Foundation/Net/WebSocket/WebSocketHandshake.h"
#include "Foundation/Net/WebSocket/WebSocketServerGateway.h"
#include "Foundation/Tls/MbedTlsBackend.h"
#include "WebSocketTestBytes.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// Apart from the helpers of the other WebSocket tests built with these.
namespace gateway
{

using namespace foundation;
using net::DatagramEndpoint;
using net::TcpSocket;
using net::WebSocketServerGateway;
using net::WsGatewayEvent;
using net::WsGatewayEventKind;
using net::WsOpcode;

using net::wstest::Bytes;
using net::wstest::Frame;
using net::wstest::Text;

constexpr char kKey[] = "dGhlIHNhbXBsZSBub25jZQ==";
constexpr char kRequest[] = "GET /game HTTP/1.1\r\nHost: h:1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
// The accept value is derived from the Sec-WebSocket-Key in kRequest, so the two constants have to
// change together. The answer is compared byte for byte, header order included.
constexpr char kUpgraded[] = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
// Sent for a request that reads as HTTP but is no upgrade. Input whose first byte cannot start a
// request gets no answer at all, as the cases below show.
constexpr char kRejected[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

std::string Describe(WsGatewayEvent const& event)
{
    // The enum's numeric value is the index, so this array has to keep the order of
    // WsGatewayEventKind and grow with it.
    char const* const kinds[] = {"connected", "disconnected", "message"};
    std::string text = std::string(kinds[static_cast<int>(event.kind)]) + " " + std::to_string(event.client);
    // The space is added even before an empty payload, so an empty binary frame from client 1
    // reads "message 1 " with a trailing blank. Other kinds carry no payload text.
    if (event.kind == WsGatewayEventKind::Message)
        text += " " + Text(event.data);
    return text;
}

// Pumps until `done` or two seconds, collecting events.
void PumpUntil(WebSocketServerGateway& gateway, std::vector<std::string>& events, std::function<bool()> const& done)
{
    auto const start = std::chrono::steady_clock::now();
    // The predicate runs first in each round, before the pump, and may have side effects such as
    // sending. Running out of time is not reported here, so callers have to check the outcome
    // themselves afterwards.
    while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
    {
        gateway.Pump();
        WsGatewayEvent event;
        // Empties the queue after each pump, so the predicate sees every event that pump produced.
        while (gateway.Poll(event))
            events.push_back(Describe(event));
        // Gives the kernel and any child process time to move bytes, instead of spinning on a
        // loopback that has nothing new.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Reads what the gateway sent; `closed` once the connection ended.
void Drain(TcpSocket& socket, std::string& got, bool& closed)
{
    std::byte buffer[4096];
    // Receive has three outcomes here: a positive count is data, zero means nothing is waiting now
    // and ends the loop, and a negative value means the connection is over. Once closed is set,
    // later calls leave the socket alone.
    for (core::i64 n = 0; !closed && (n = socket.Receive({buffer, sizeof(buffer)})) != 0;)
    {
        if (n < 0)
            closed = true;
        else
            got.append(reinterpret_cast<char const*>(buffer), static_cast<std::size_t>(n));
    }
}

// One conversation on a raw socket: the bytes written, the exact bytes expected back, and the
// events the gateway should report for it.
struct RawCase
{
    char const* name;
    std::string sent;
    std::string answer;
    // Also picks how the test knows it is finished, and whether the gateway should still hold the
    // client at the end.
    bool closes;
    std::vector<std::string> events;
};

// Each case goes out in one write, so the frames behind the request may reach the gateway together
// with it and must not be lost in the handshake. A frame that breaks the rules after the upgrade
// ends in "disconnected 1", while a connection refused before the upgrade yields no event.
TEST(WebSocketGatewayTests, AnswersWhatARawConnectionSends)
{
    std::string const upgrade = kRequest;
    RawCase const cases[] = {
        {"frames in the request's write",
         upgrade + Frame(WsOpcode::Binary, "hi", true) + Frame(WsOpcode::Binary, "", true),
         kUpgraded,
         false,
         {"connected 1", "message 1 hi", "message 1 "}},
        {"ping",
         upgrade + Frame(WsOpcode::Ping, "p", true),
         kUpgraded + Frame(WsOpcode::Pong, "p", false),
         false,
         {"connected 1"}},
        {"close",
         upgrade + Frame(WsOpcode::Close, "", true),
         kUpgraded + Frame(WsOpcode::Close, "", false),
         true,
         {"connected 1", "disconnected 1"}},
        {"text frame", upgrade + Frame(WsOpcode::Text, "t", true), kUpgraded, true, {"connected 1", "disconnected 1"}},
        {"continuation frame",
         upgrade + Frame(WsOpcode::Continuation, "c", true),
         kUpgraded,
         true,
         {"connected 1", "disconnected 1"}},
        {"unmasked frame",
         upgrade + Frame(WsOpcode::Binary, "u", false),
         kUpgraded,
         true,
         {"connected 1", "disconnected 1"}},
        {"no upgrade asked", "GET / HTTP/1.1\r\nHost: h\r\n\r\n", kRejected, true, {}},
        {"not HTTP after a capital", "HELLO THERE\r\n\r\n", kRejected, true, {}},
        {"a TLS hello", std::string("\x16\x03\x01\x02\x00\x01", 6), "", true, {}},
        {"a lower-case first byte", "get / HTTP/1.1\r\n\r\n", "", true, {}},
    };
    for (RawCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new gateway for each case, because ids count up from 1 and every expected event names
        // client 1.
        WebSocketServerGateway gateway(core::DefaultAllocator(), 0, nullptr);
        ASSERT_TRUE(gateway.IsOpen());
        EXPECT_FALSE(gateway.IsSecure());
        TcpSocket socket = TcpSocket::Connect(u8"127.0.0.1", gateway.BoundPort());
        bool sent = false;
        std::string got;
        bool closed = false;
        std::vector<std::string> events;
        PumpUntil(gateway, events,
                  [&]
                  {
                      // Connect returns before the connection is up, so sending waits for status
                      // 1. The flag keeps later rounds from sending the request again.
                      if (!sent && socket.ConnectStatus() == 1)
                      {
                          // A short write would leave the gateway waiting for the rest, so the
                          // whole case has to be taken at once.
                          EXPECT_EQ(socket.Send(Bytes(c.sent)), static_cast<core::i64>(c.sent.size()));
                          sent = true;
                      }
                      Drain(socket, got, closed);
                      // A case that closes waits for the end of the connection. One that stays
                      // open has no such end, so it stops once enough bytes and events are in. The
                      // ping case, for example, waits for the 101 answer plus a 3-byte pong: two
                      // header bytes and "p". Using >= lets surplus output reach the exact
                      // comparisons below.
                      return c.closes ? closed : got.size() >= c.answer.size() && events.size() >= c.events.size();
                  });
        EXPECT_EQ(got, c.answer);
        EXPECT_EQ(closed, c.closes);
        EXPECT_EQ(events, c.events);
        // The record has to go with the connection, also for a client that was refused before it
        // was ever announced.
        EXPECT_EQ(gateway.ClientCount(), c.closes ? 0u : 1u);
    }
}

// Two connections test the two limits: one never sends a request, the other upgrades and then says
// nothing more.
TEST(WebSocketGatewayTests, DropsClientsThatTakeTooLongOrFallSilent)
{
    WebSocketServerGateway gateway(core::DefaultAllocator(), 0, nullptr);
    // In seconds. The first limit ends a connection that has not upgraded, the second an upgraded
    // one that stays silent.
    gateway.SetDeadlines(0.05, 0.15);
    auto const start = std::chrono::steady_clock::now();
    // Connected first, so it takes id 1 although no event ever names it. That is why the other
    // client is announced as 2.
    TcpSocket silent = TcpSocket::Connect(u8"127.0.0.1", gateway.BoundPort());
    TcpSocket quiet = TcpSocket::Connect(u8"127.0.0.1", gateway.BoundPort());
    bool sent = false;
    std::vector<std::string> events;
    PumpUntil(gateway, events,
              [&]
              {
                  if (!sent && quiet.ConnectStatus() == 1)
                      sent = quiet.Send(Bytes(kRequest)) > 0;
                  // The count alone would not do, since it is also 1 while just one of the two has
                  // been accepted. Together with the event for the second client it shows that the
                  // first has been dropped.
                  return gateway.ClientCount() == 1 && !events.empty();
              });
    // The silent connection went without an event; the upgraded one is held.
    EXPECT_EQ(events, std::vector<std::string>{"connected 2"});
    PumpUntil(gateway, events, [&] { return gateway.ClientCount() == 0; });
    // Only a lower bound is checked, since a busy machine may be late. The clock started before
    // either connection was made, so a gateway that keeps its limit cannot come in under 150 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(events, (std::vector<std::string>{"connected 2", "disconnected 2"}));
}

// Fills the gateway with connections that never ask for an upgrade, which shows that the limit
// counts these too and not just announced clients.
TEST(WebSocketGatewayTests, HoldsAtMostSixtyFourClientRecords)
{
    WebSocketServerGateway gateway(core::DefaultAllocator(), 0, nullptr);
    // Keeps each socket open until the test ends. Letting one go would close it and free a place.
    std::vector<std::unique_ptr<TcpSocket>> held;
    std::vector<std::string> events;
    // One at a time, within the listener's backlog.
    for (core::u64 i = 0; i < WebSocketServerGateway::kMaxClients; ++i)
    {
        held.push_back(std::make_unique<TcpSocket>(TcpSocket::Connect(u8"127.0.0.1", gateway.BoundPort())));
        // Waits until this connection is counted before making the next, so the ids follow the
        // order of the loop and held[0] is client 1.
        PumpUntil(gateway, events, [&] { return gateway.ClientCount() == i + 1; });
    }
    ASSERT_EQ(gateway.ClientCount(), WebSocketServerGateway::kMaxClients);
    TcpSocket extra = TcpSocket::Connect(u8"127.0.0.1", gateway.BoundPort());
    std::string got;
    bool closed = false;
    // The connection over the limit is expected to end with no bytes at all, not even the 400
    // answer.
    PumpUntil(gateway, events,
              [&]
              {
                  Drain(extra, got, closed);
                  return closed;
              });
    EXPECT_TRUE(closed);
    EXPECT_EQ(got, "");
    EXPECT_EQ(gateway.ClientCount(), WebSocketServerGateway::kMaxClients);
    // The held ones are still served.
    ASSERT_GT(held[0]->Send(Bytes(kRequest)), 0);
    PumpUntil(gateway, events, [&] { return !events.empty(); });
    // Neither the refused connection nor the 63 that are still waiting may appear here.
    EXPECT_EQ(events, std::vector<std::string>{"connected 1"});
}

// Dropping a client from the server's side queues no "disconnected" event, as the caller already
// knows. The loop uses one gateway for three clients in a row to show that a freed id is not
// handed out again.
TEST(WebSocketGatewayTests, DisconnectingAClientTellsNoOneAndIdsKeepRising)
{
    WebSocketServerGateway gateway(core::DefaultAllocator(), 0, nullptr);
    net::WebSocketClientConfig config;
    ASSERT_TRUE(
        net::ParseWebSocketAddress(core::Format(u8"ws://127.0.0.1:{}/", gateway.BoundPort()).View(), 0, config));
    std::vector<std::string> events;
    for (core::u32 id = 1; id <= 3; ++id)
    {
        SCOPED_TRACE(id);
        net::WebSocketClientSocket client(core::DefaultAllocator(), config);
        // Queued before the gateway has been pumped even once, so the upgrade cannot be complete
        // yet. The client has to hold the message and deliver it afterwards.
        client.Send({}, Bytes("hello"));
        DatagramEndpoint from;
        core::Array<std::byte> message;
        std::vector<std::string> received;
        // Starts the history anew, so that the counts and comparisons below concern this client
        // alone.
        events.clear();
        PumpUntil(gateway, events,
                  [&]
                  {
                      while (client.Receive(from, message))
                          received.push_back(Text(message));
                      // Two events are "connected" and "message", so the answer goes out after the
                      // client's greeting has arrived.
                      if (events.size() == 2 && received.empty())
                          gateway.SendBinary(id, Bytes("welcome"));
                      return !received.empty();
                  });
        EXPECT_EQ(events, (std::vector<std::string>{"connected " + std::to_string(id),
                                                    "message " + std::to_string(id) + " hello"}));
        EXPECT_EQ(received, std::vector<std::string>{"welcome"});
        gateway.DisconnectClient(id);
        // The id is no longer known by now. The call must neither raise an event nor change how
        // the client sees the connection end.
        gateway.SendBinary(id, Bytes("after"));
        // Receive is called for its effect on the client's state, since that is how the client
        // gets to notice the close. What it returns does not matter.
        PumpUntil(gateway, events,
                  [&]
                  {
                      (void)client.Receive(from, message);
                      return !client.IsOpen();
                  });
        EXPECT_EQ(Text(client.Failure()), "the server closed the connection");
        // Still the two events from before the disconnect.
        EXPECT_EQ(events.size(), 2u);
        EXPECT_EQ(gateway.ClientCount(), 0u);
    }
}

// One self-signed certificate serves both cases. The client asks for wss each time and only the
// gateway's side changes.
TEST(WebSocketGatewayTests, ServesWssAndRefusesItWhenPlain)
{
    // The settings and the client configurations hold this backend as a plain pointer, so it is
    // declared first and outlives them.
    core::UniquePtr<net::ITlsBackend> const backend = net::CreateMbedTlsBackend(core::DefaultAllocator());
    net::TlsCertificate certificate;
    core::BasicString<char8_t> failure;
    ASSERT_TRUE(net::CreateSelfSignedCertificate(u8"localhost", net::CertificateTime(-1).View(),
                                                 net::CertificateTime(30).View(), certificate, failure));
    net::WebSocketTls tls;
    tls.backend = backend.Get();
    tls.server.certificatePem = certificate.certificatePem;
    tls.server.privateKeyPem = certificate.privateKeyPem;
    // The upgrade is an HTTP/1.1 request, so that is the protocol offered for negotiation inside
    // TLS.
    tls.server.alpn.PushBack(core::BasicString<char8_t>(core::StringView(u8"http/1.1")));

    struct Case
    {
        char const* name;
        bool secureGateway;
        std::vector<std::string> events;
    };
    Case const cases[] = {{"wss to wss", true, {"connected 1", "message 1 over tls"}}, {"wss to plain", false, {}}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A null settings pointer makes a plain gateway, and any other pointer asks for TLS.
        WebSocketServerGateway gateway(core::DefaultAllocator(), 0, c.secureGateway ? &tls : nullptr);
        ASSERT_TRUE(gateway.IsOpen()) << Text(gateway.Failure());
        EXPECT_EQ(gateway.IsSecure(), c.secureGateway);
        net::WebSocketClientConfig config;
        ASSERT_TRUE(
            net::ParseWebSocketAddress(core::Format(u8"wss://localhost:{}", gateway.BoundPort()).View(), 0, config));
        config.tlsBackend = backend.Get();
        // No authority signed the certificate, so the client is given the certificate itself as
        // what it trusts.
        config.trust = net::TlsTrust::FromPem(certificate.certificatePem.View());
        net::WebSocketClientSocket client(core::DefaultAllocator(), config);
        client.Send({}, Bytes("over tls"));
        std::vector<std::string> events;
        PumpUntil(gateway, events,
                  [&]
                  {
                      DatagramEndpoint from;
                      core::Array<std::byte> message;
                      (void)client.Receive(from, message);
                      // The secure case ends on its two events. The plain one ends when the client
                      // gives up: its TLS hello does not look like a request, and the gateway
                      // hangs up without an event.
                      return !client.IsOpen() || events.size() >= 2;
                  });
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(client.IsConnected(), c.secureGateway) << Text(client.Failure());
    }
}

// Covers three ways of failing to open: TLS asked for without a backend, a certificate and key
// that do not parse, and a port already in use.
TEST(WebSocketGatewayTests, RefusesToOpenWithoutWhatItNeeds)
{
    core::UniquePtr<net::ITlsBackend> const backend = net::CreateMbedTlsBackend(core::DefaultAllocator());
    net::WebSocketTls noBackend;
    net::WebSocketTls badKey;
    badKey.backend = backend.Get();
    badKey.server.certificatePem = core::BasicString<char8_t>(core::StringView(u8"not a certificate"));
    badKey.server.privateKeyPem = core::BasicString<char8_t>(core::StringView(u8"not a key"));
    // Stays open for the whole test, so that its port is still occupied when the last gateway
    // tries to bind it.
    WebSocketServerGateway first(core::DefaultAllocator(), 0, nullptr);

    WebSocketServerGateway withoutBackend(core::DefaultAllocator(), 0, &noBackend);
    EXPECT_FALSE(withoutBackend.IsOpen());
    EXPECT_EQ(Text(withoutBackend.Failure()), "wss needs a TLS backend, and none was given");
    WebSocketServerGateway withBadKey(core::DefaultAllocator(), 0, &badKey);
    EXPECT_FALSE(withBadKey.IsOpen());
    EXPECT_FALSE(withBadKey.Failure().IsEmpty());
    WebSocketServerGateway taken(core::DefaultAllocator(), first.BoundPort(), nullptr);
    EXPECT_FALSE(taken.IsOpen());
    // Failure carries a text for TLS trouble but stays empty when the port cannot be bound, so a
    // caller has to look at IsOpen and not at the text.
    EXPECT_TRUE(taken.Failure().IsEmpty());
    // Pumping a gateway that never opened has to do nothing, so owners may pump without asking
    // first.
    taken.Pump();
    withBadKey.Pump();
    EXPECT_EQ(withBadKey.ClientCount(), 0u);
}

// Both kinds of peer talk through one socket interface, and the endpoint value alone tells the
// host which transport an answer takes.
TEST(WebSocketGatewayTests, TheHybridSocketServesUdpAndWebSocketPeersApart)
{
    net::WebSocketHybridSocket host(core::DefaultAllocator(), 0, 0, nullptr);
    ASSERT_TRUE(host.IsOpen());
    ASSERT_NE(host.BoundPort(), 0);
    ASSERT_NE(host.WebSocketBoundPort(), 0);
    ASSERT_NE(host.Gateway(), nullptr);
    net::UdpSocket udpPeer(0);
    net::WebSocketClientConfig config;
    ASSERT_TRUE(
        net::ParseWebSocketAddress(core::Format(u8"ws://127.0.0.1:{}", host.WebSocketBoundPort()).View(), 0, config));
    net::WebSocketClientSocket wsPeer(core::DefaultAllocator(), config);
    udpPeer.Send(host.LocalEndpoint(), Bytes("by udp"));
    wsPeer.Send({}, Bytes("by ws"));

    std::vector<std::pair<core::u64, std::string>> atHost;
    std::vector<std::string> atUdp;
    std::vector<std::string> atWs;
    auto const start = std::chrono::steady_clock::now();
    // Nothing here calls Pump, so the host's own Receive has to move the gateway along as well as
    // read UDP.
    while ((atUdp.empty() || atWs.empty()) && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
    {
        DatagramEndpoint from;
        core::Array<std::byte> data;
        while (host.Receive(from, data))
        {
            atHost.emplace_back(from.value, Text(data));
            host.Send(from, Bytes("back to " + Text(data)));
        }
        while (udpPeer.Receive(from, data))
            atUdp.push_back(Text(data));
        while (wsPeer.Receive(from, data))
            atWs.push_back(Text(data));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(atHost.size(), 2u);
    // The two transports may deliver in either order. Sorting by text puts "by udp" before "by
    // ws", since 'u' comes before 'w'.
    std::sort(atHost.begin(), atHost.end(), [](auto const& a, auto const& b) { return a.second < b.second; });
    EXPECT_EQ(atHost[0], std::make_pair(udpPeer.LocalEndpoint().value, std::string("by udp")));
    EXPECT_EQ(atHost[1], std::make_pair(net::WebSocketClientEndpoint(1).value, std::string("by ws")));
    // The top bit marks a WebSocket client and the id sits below it, so id 1 gives
    // 0x8000000000000001. UDP endpoints use the low 48 bits and cannot collide with these.
    EXPECT_EQ(net::WebSocketClientEndpoint(1).value, 0x8000000000000001ull);
    EXPECT_EQ(atUdp, std::vector<std::string>{"back to by udp"});
    EXPECT_EQ(atWs, std::vector<std::string>{"back to by ws"});

    // UDP has no connection to end, so closing this peer must leave it reachable. The datagram
    // sent next proves it.
    host.CloseRemote(udpPeer.LocalEndpoint());
    host.Send(udpPeer.LocalEndpoint(), Bytes("still here"));
    host.CloseRemote(net::WebSocketClientEndpoint(1));
    std::vector<std::string> stillUdp;
    auto const closing = std::chrono::steady_clock::now();
    while ((wsPeer.IsOpen() || stillUdp.empty()) &&
           std::chrono::steady_clock::now() - closing < std::chrono::seconds(2))
    {
        DatagramEndpoint from;
        core::Array<std::byte> data;
        // Called to keep the gateway moving. Closing a client must not show up as a message from
        // it.
        EXPECT_FALSE(host.Receive(from, data));
        (void)wsPeer.Receive(from, data);
        while (udpPeer.Receive(from, data))
            stillUdp.push_back(Text(data));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(stillUdp, std::vector<std::string>{"still here"});
    EXPECT_EQ(Text(wsPeer.Failure()), "the server closed the connection");
    EXPECT_EQ(host.Gateway()->ClientCount(), 0u);
}

// The same host with a UDP peer that shares none of this library's code. The callback serves the
// host while the exchange is under way.
TEST(WebSocketGatewayTests, TheHybridSocketAnswersAnOutsideUdpPeer)
{
    if (!net::testpeers::HaveSocat())
        GTEST_SKIP() << "socat is not installed";
    net::WebSocketHybridSocket host(core::DefaultAllocator(), 0, 0, nullptr);
    ASSERT_TRUE(host.IsOpen());
    std::vector<core::u64> senders;
    std::string const hello = "from socat";
    net::testpeers::SocatResult const result =
        net::testpeers::SocatExchange(host.BoundPort(), std::vector<unsigned char>(hello.begin(), hello.end()), 64,
                                      [&]
                                      {
                                          DatagramEndpoint from;
                                          core::Array<std::byte> data;
                                          while (host.Receive(from, data))
                                          {
                                              senders.push_back(from.value);
                                              host.Send(from, Bytes("echo " + Text(data)));
                                          }
                                      });
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(std::string(result.answers.begin(), result.answers.end()), "echo from socat");
    ASSERT_EQ(senders.size(), 1u);
    // 127.0.0.1 and a port, packed into the low 48 bits.
    EXPECT_EQ(senders[0] >> 16, 0x7f000001u);
}

// Pumps by hand instead of through PumpUntil, because the amount delivered by each single Pump has
// to be measured.
TEST(WebSocketGatewayTests, AFloodingClientIsReadWithinTheBudgetOfEachPump)
{
    WebSocketServerGateway gateway(core::DefaultAllocator(), 0, nullptr);
    TcpSocket flood = TcpSocket::Connect(u8"127.0.0.1", gateway.BoundPort());
    // Asks for 8 MiB of send buffer. The flood is 512 frames of 4096 bytes plus an 8-byte header
    // each, 2,101,248 bytes in all. The kernel may grant less, so the sending loop still copes
    // with partial writes.
    int const big = 8 << 20;
    setsockopt(static_cast<int>(flood.Handle()), SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
    std::vector<std::string> events;
    bool sent = false;
    PumpUntil(gateway, events,
              [&]
              {
                  if (!sent && flood.ConnectStatus() == 1)
                      sent = flood.Send(Bytes(kRequest)) > 0;
                  return !events.empty();
              });
    ASSERT_EQ(events, std::vector<std::string>{"connected 1"});
    std::string frames;
    // Each payload repeats one letter chosen by its index, with 'a' coming round again at index
    // 26, so a lost or swapped message shows up as the wrong letter.
    for (int i = 0; i < 512; ++i)
        frames += Frame(WsOpcode::Binary, std::string(4096, static_cast<char>('a' + i % 26)), true);
    std::size_t offset = 0;
    std::size_t largestPump = 0;
    std::size_t messages = 0;
    bool inOrder = true;
    auto const start = std::chrono::steady_clock::now();
    while (messages < 512 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    {
        // Hands over as much as the socket takes and resumes at offset in the next round. Zero or
        // a negative result ends the attempt for now.
        while (offset < frames.size())
        {
            core::i64 const took =
                flood.Send({reinterpret_cast<std::byte const*>(frames.data()) + offset, frames.size() - offset});
            if (took <= 0)
                break;
            offset += static_cast<std::size_t>(took);
        }
        // Lets bytes pile up before the pump, so that there is plenty to read at once and the
        // budget comes into play.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        gateway.Pump();
        std::size_t thisPump = 0;
        WsGatewayEvent event;
        while (gateway.Poll(event))
        {
            ASSERT_EQ(event.kind, WsGatewayEventKind::Message);
            // The message counter doubles as the expected index, so it may be raised only after
            // this check.
            inOrder = inOrder && event.data.Size() == 4096 &&
                      static_cast<char>(event.data[0]) == static_cast<char>('a' + messages % 26);
            thisPump += event.data.Size();
            ++messages;
        }
        largestPump = std::max(largestPump, thisPump);
    }
    EXPECT_EQ(messages, 512u);
    EXPECT_TRUE(inOrder);
    // The bound leaves room for one chunk beyond the budget, as when a last read begins just
    // before the budget is used up.
    EXPECT_LE(largestPump, WebSocketServerGateway::kReadBudget + WebSocketServerGateway::kReadChunk);
}

// The python websockets client as the outside peer: it sends one message
// and prints the answer.
constexpr char kClientScript[] = R"(
import asyncio, sys, websockets
async def main():
    async with websockets.connect("ws://127.0.0.1:" + sys.argv[1] + "/play", compression=None) as ws:
        await ws.send(b"from python")
        print((await ws.recv()).decode(), flush=True)
asyncio.run(main())
)";

TEST(WebSocketGatewayTests, ServesAnOutsideClient)
{
    // Asks the interpreter to import the module, since python3 may well be there without it.
    if (access("/usr/bin/python3", X_OK) != 0 ||
        system("/usr/bin/python3 -c 'import websockets' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with the websockets module is not installed";
    WebSocketServerGateway gateway(core::DefaultAllocator(), 0, nullptr);
    // A writable array, because mkstemp replaces the X's in place and the result is needed again
    // for unlink.
    char outPath[] = "/tmp/quoravel-ws-client-XXXXXX";
    int const out = mkstemp(outPath);
    ASSERT_GE(out, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to a file rather than a pipe, so its answer can be read at
    // leisure after it has exited.
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    std::string const port = std::to_string(gateway.BoundPort());
    // With -c, Python makes "-c" its sys.argv[0], so the port arrives as sys.argv[1].
    char const* argv[] = {"python3", "-c", kClientScript, port.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/usr/bin/python3", &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::vector<std::string> events;
    int status = 0;
    bool exited = false;
    PumpUntil(gateway, events,
              [&]
              {
                  if (events.size() == 2 && events[1] == "message 1 from python")
                  {
                      gateway.SendBinary(1, Bytes("from the gateway"));
                      // The marker records when the answer was given and also raises the size to
                      // 3, so the condition above cannot hold again and the answer is sent once.
                      events.push_back("answered");
                  }
                  // WNOHANG keeps the gateway pumped while the child runs. The call that returns
                  // the child's id also reaps it, and the loop stops there.
                  exited = waitpid(child, &status, WNOHANG) == child;
                  return exited;
              });
    // On a timeout the child is ended and waited for, so it is not left behind as a running
    // process or a zombie.
    if (!exited)
    {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    char text[64] = {};
    // Reads from position 0 explicitly, since the child shares this descriptor's file offset and
    // has moved it to the end of its output. One byte is left for the terminating zero.
    EXPECT_GT(pread(out, text, sizeof(text) - 1, 0), 0);
    close(out);
    unlink(outPath);
    EXPECT_EQ(std::string(text), "from the gateway\n");
    // The script leaves its connection block before it exits, which closes the WebSocket, so the
    // disconnect is seen before the child is gone.
    EXPECT_EQ(events, (std::vector<std::string>{"connected 1", "message 1 from python", "answered", "disconnected 1"}));
}

} // namespace gateway
} // namespace
