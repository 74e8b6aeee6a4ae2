/*
 * Drives the WebSocket client from address parsing to the closing handshake, against peers on
 * loopback. Several tests run client and server in one thread: a loop turn gives the server a step
 * and then polls the client's Receive, the call these loops rely on to move the connection
 * forward, so neither side may block. Scripted answers cover refusals and protocol errors, while a
 * Python child process and an in-process TLS session hold whole conversations. The polling loops
 * are bounded by time or by turns, so a stuck peer ends in a failed expectation and not in a hang.
 */
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Http/HttpMessageParser.h"
#include "Foundation/Net/TcpSocket.h"
#include "Foundation/Net/WebSocket/WebSocketClientSocket.h"
#include "Foundation/Net/WebSocket/WebSocketFrame.h"
#include "Foundation/Net/WebSocket/WebSocketHandshake.h"
#include "Foundation/Tls/MbedTlsBackend.h"
#include "Foundation/Tls/NetByteStream.h"
#include "Foundation/Tls/TlsBackend.h"
#include "WebSocketTestBytes.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// POSIX leaves this declaration to the program. The Python child is started with the same
// environment as the test.
extern char** environ;

namespace
{

using namespace foundation;
using net::WebSocketClientConfig;

std::string Text(core::BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// One address and what parsing it must give. The fields after parses are compared only when the
// address is accepted.
struct AddressCase
{
    char const* address;
    core::u16 defaultPort;
    bool parses;
    char const* host;
    core::u16 port;
    bool secure;
    char const* path;
};

TEST(WebSocketAddressTests, ParsesSchemeHostPortAndPath)
{
    AddressCase const cases[] = {
        {"ws://h:99/game", 0, true, "h", 99, false, "/game"},
        {"WSS://h", 0, true, "h", 443, true, "/"},
        {"ws://h", 0, true, "h", 80, false, "/"},
        {"Ws://h", 7778, true, "h", 7778, false, "/"},
        {"wss://example.org:8443/a?b=c", 0, true, "example.org", 8443, true, "/a?b=c"},
        {"ws://a:b:7/", 0, true, "a:b", 7, false, "/"},
        {"ws://h:65535", 0, true, "h", 65535, false, "/"},
        {"ws://h:", 0, false, "", 0, false, ""},
        {"ws://h:0", 0, false, "", 0, false, ""},
        {"ws://h:65536", 0, false, "", 0, false, ""},
        {"ws://h:9x", 0, false, "", 0, false, ""},
        {"ws:///x", 0, false, "", 0, false, ""},
        {"wss:/", 0, false, "", 0, false, ""},
        {"ws:/", 0, false, "", 0, false, ""},
        {"http://h", 0, false, "", 0, false, ""},
        {"127.0.0.1", 0, false, "", 0, false, ""},
        {"", 0, false, "", 0, false, ""},
    };
    for (AddressCase const& c : cases)
    {
        WebSocketClientConfig config;
        bool const parsed =
            net::ParseWebSocketAddress(reinterpret_cast<char8_t const*>(c.address), c.defaultPort, config);
        EXPECT_EQ(parsed, c.parses) << c.address;
        // What a refused address leaves in config is not checked. Testing c.parses too means that
        // an address wrongly accepted reports one failure, not one more for each field.
        if (!parsed || !c.parses)
            continue;
        EXPECT_EQ(Text(config.host.View()), c.host) << c.address;
        EXPECT_EQ(config.port, c.port) << c.address;
        EXPECT_EQ(config.secure, c.secure) << c.address;
        EXPECT_EQ(Text(config.path.View()), c.path) << c.address;
    }
}

} // namespace

namespace
{
// Apart from the helpers of the frame tests built with these.
namespace client_socket
{

using net::DatagramEndpoint;
using net::TcpListener;
using net::TcpSocket;
using net::WebSocketClientSocket;
using net::WsFrame;
using net::WsOpcode;

using net::wstest::Bytes;
using net::wstest::Frame;
using net::wstest::Text;

// Builds the answer a client accepts: the accept value is computed from the key that client sent.
// The blank line ends the headers, so a case can append frames directly behind it.
std::string Upgrade(std::string const& key)
{
    core::BasicString<char8_t> const accept =
        net::ComputeWebSocketAccept({reinterpret_cast<char8_t const*>(key.data()), key.size()});
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           Text(accept.View()) + "\r\n\r\n";
}

// Gives a plain ws config for a listener on this machine. Cases that need TLS or another host
// change the returned copy.
WebSocketClientConfig Local(core::u16 port, float timeout)
{
    WebSocketClientConfig config;
    config.host = core::BasicString<char8_t>(core::StringView(u8"127.0.0.1"));
    config.port = port;
    config.path = core::BasicString<char8_t>(core::StringView(u8"/game"));
    config.upgradeTimeout = timeout;
    return config;
}

// One accepted connection answered by a script: the request is read to its
// end and checked, the reply is made from its key, and every frame the
// client sends afterwards is recorded.
struct ScriptedServer
{
    TcpSocket connection;
    http::HttpMessageParser request{http::HttpMessageParser::Mode::Request, 0};
    bool answered = false;
    // Hang up once the request has been read and checked, without calling reply.
    bool closeAfterRequest = false;
    std::string target;
    // true makes the parser demand masked frames, which is how a client has to send them.
    net::WebSocketFrameParser frames{true};
    // Kept in arrival order with control frames included, because the tests compare the whole
    // list.
    std::vector<std::pair<WsOpcode, std::string>> received;

    // Takes one turn without waiting: accepts a connection if none is open, then drains the bytes
    // that have arrived. Bytes go to the HTTP parser until the request is complete and to the
    // frame parser afterwards; both keep partial input, so a request or frame may span several
    // calls. A failing ASSERT returns from Step only, and the caller's loop carries on.
    void Step(TcpListener& listener, std::function<std::string(std::string const&)> const& reply)
    {
        if (!connection.IsOpen())
        {
            connection = listener.Accept();
            if (!connection.IsOpen())
                return;
        }
        std::byte buffer[4096];
        // A result of zero or less ends the turn, whether nothing is waiting or the peer has gone.
        for (core::i64 got = 0; (got = connection.Receive({buffer, sizeof(buffer)})) > 0;)
        {
            core::usize used = 0;
            if (!answered)
            {
                // Pushing single bytes stops exactly at the end of the request. If 206 bytes were
                // read and the request takes 200, used ends at 200 and the other 6 go to the frame
                // parser below.
                while (used < static_cast<core::usize>(got) &&
                       request.State() == http::HttpMessageParser::ParseState::Incomplete)
                    request.Push({buffer + used++, 1});
                // The request continues in a later chunk; the whole of this one has been consumed.
                if (request.State() != http::HttpMessageParser::ParseState::Complete)
                    continue;
                core::BasicString<char8_t> key;
                ASSERT_TRUE(net::ValidateWebSocketUpgrade(request, key));
                target = Text(request.Target().View());
                answered = true;
                if (closeAfterRequest)
                {
                    connection.Close();
                    return;
                }
                std::string const answer = reply(Text(key.View()));
                // An empty reply stands for silence. The connection stays open, so the client has
                // to run into its own time limit.
                if (!answer.empty())
                {
                    ASSERT_EQ(connection.Send(Bytes(answer)), static_cast<core::i64>(answer.size()));
                }
            }
            frames.Push({buffer + used, static_cast<core::usize>(got) - used});
            frames.Parse();
            WsFrame frame;
            while (frames.Next(frame))
                received.emplace_back(frame.opcode, Text(frame.payload));
        }
    }
};

// One scripted answer and its outcome. failure also selects what is expected: empty means the
// client must stay open and connected, other text means it must have closed with exactly that
// reason. The two lists must match in full and in order.
struct ServerCase
{
    char const* name;
    // Makes the answer from the client's key. It may be null only together with closeAfterRequest,
    // where Step returns before calling it.
    std::function<std::string(std::string const&)> reply;
    char const* failure;
    std::vector<std::string> messages;
    std::vector<std::pair<WsOpcode, std::string>> serverReceives;
    bool closeAfterRequest = false;
    float timeout = 10.0f;
};

TEST(WebSocketClientSocketTests, FollowsTheServersAnswer)
{
    // after is captured by value because the returned function is called long after the temporary
    // string passed in here is gone.
    auto const with = [](std::string const& after)
    { return [after](std::string const& key) { return Upgrade(key) + after; }; };
    // The two datagrams sent before the connection exists. They go out once the upgrade is
    // accepted, so even the cases whose first frame makes the client fail expect them at the
    // server.
    std::vector<std::pair<WsOpcode, std::string>> const queued = {{WsOpcode::Binary, "a"}, {WsOpcode::Binary, "b"}};
    // The client's reply to a ping or close must come behind the queued datagrams.
    auto queuedThen = [&](WsOpcode opcode, std::string const& payload)
    {
        auto frames = queued;
        frames.emplace_back(opcode, payload);
        return frames;
    };
    // The upgrade and the frames after it leave in one Send, so the client has to keep bytes that
    // follow the header end. In the first case the pong produces no message but the empty binary
    // frame does, which gives "one" and "". Masked, text and continuation frames each end the
    // connection with the same reason.
    ServerCase const cases[] = {
        {"frames in the chunk of the answer",
         with(Frame(WsOpcode::Binary, "one", false) + Frame(WsOpcode::Pong, "x", false) +
              Frame(WsOpcode::Binary, "", false)),
         "",
         {"one", ""},
         queued},
        {"ping answered",
         with(Frame(WsOpcode::Ping, "are you there", false)),
         "",
         {},
         queuedThen(WsOpcode::Pong, "are you there")},
        {"close answered",
         with(Frame(WsOpcode::Close, "", false)),
         "the server closed the connection",
         {},
         queuedThen(WsOpcode::Close, "")},
        {"a masked frame",
         with(Frame(WsOpcode::Binary, "m", true)),
         "the server sent a frame this client does not take",
         {},
         queued},
        {"a text frame",
         with(Frame(WsOpcode::Text, "t", false)),
         "the server sent a frame this client does not take",
         {},
         queued},
        {"a continuation frame",
         with(Frame(WsOpcode::Continuation, "c", false)),
         "the server sent a frame this client does not take",
         {},
         queued},
        {"200",
         [](std::string const&) { return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi"); },
         "the server answered 200 instead of upgrading to a WebSocket",
         {},
         {}},
        {"wrong accept",
         [](std::string const&)
         {
             // A well-formed accept value that belongs to another key, the sample key used in
             // WebSocketHandshakeTests.
             return std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
         },
         "the server's upgrade does not answer this client's key",
         {},
         {}},
        {"no accept",
         [](std::string const&) { return std::string("HTTP/1.1 101 Switching Protocols\r\n\r\n"); },
         "the server's upgrade does not answer this client's key",
         {},
         {}},
        {"not HTTP",
         [](std::string const&) { return std::string("SSH-2.0-OpenSSH_9.2\r\n\r\n"); },
         "the server's answer is not HTTP",
         {},
         {}},
        {"closed after the request", nullptr, "the server closed the connection", {}, {}, true},
        {"silence",
         [](std::string const&) { return std::string(); },
         "the server did not upgrade the connection in time (is it a WebSocket host, and ws or wss as asked?)",
         {},
         {},
         false,
         1.0f},
    };
    for (ServerCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TcpListener listener(0, true);
        ASSERT_TRUE(listener.IsOpen());
        ScriptedServer server;
        server.closeAfterRequest = c.closeAfterRequest;
        WebSocketClientSocket client(core::DefaultAllocator(), Local(listener.BoundPort(), c.timeout));
        ASSERT_TRUE(client.IsOpen());
        // One send names the server's endpoint and the next an empty one. Both must reach the
        // server.
        client.Send(net::kWebSocketServerEndpoint, Bytes("a"));
        client.Send({}, Bytes("b"));
        std::vector<std::string> messages;
        auto const start = std::chrono::steady_clock::now();
        // The silence case sets its timeout to 1, which has to fire within these 3 seconds. The
        // other cases use 10, so a timeout cannot end them first and hide the reason they expect.
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        {
            server.Step(listener, c.reply);
            DatagramEndpoint from;
            core::Array<std::byte> message;
            while (client.Receive(from, message))
            {
                EXPECT_EQ(from, net::kWebSocketServerEndpoint);
                messages.push_back(Text(message));
            }
            // Only the count matters here; the contents are compared after the loop.
            bool const serverDone = server.received.size() >= c.serverReceives.size();
            // A failing case runs until the client closes, a succeeding one until its messages are
            // in. Both also wait for the server's list: the ping case expects no messages, so
            // without serverDone it would stop on the first turn, before the pong arrived.
            if ((!client.IsOpen() || (*c.failure == 0 && messages.size() >= c.messages.size())) && serverDone)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(Text(client.Failure()), c.failure);
        EXPECT_EQ(client.IsOpen(), *c.failure == 0);
        EXPECT_EQ(client.IsConnected(), *c.failure == 0);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(server.received, c.serverReceives);
        EXPECT_EQ(server.target, "/game");
        // Nothing more goes once failed.
        client.Send({}, Bytes("late"));
    }
}

// The client sits in an inner scope so that its destructor runs while the server still holds the
// connection. The message sent just before must arrive first, followed by an empty Close frame.
TEST(WebSocketClientSocketTests, SaysGoodbyeWhenDestroyedAfterTheUpgrade)
{
    TcpListener listener(0, true);
    ScriptedServer server;
    auto const reply = [](std::string const& key) { return Upgrade(key); };
    {
        WebSocketClientSocket client(core::DefaultAllocator(), Local(listener.BoundPort(), 10.0f));
        auto const start = std::chrono::steady_clock::now();
        // Neither side waits for the other, so both are polled in turn. IsOpen ends the loop early
        // if the upgrade fails, and the assertion after it then prints the reason.
        while (!client.IsConnected() && client.IsOpen() &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        {
            server.Step(listener, reply);
            DatagramEndpoint from;
            core::Array<std::byte> message;
            (void)client.Receive(from, message);
        }
        ASSERT_TRUE(client.IsConnected()) << Text(client.Failure());
        client.Send({}, Bytes("last"));
    }
    // The client is gone, but its last bytes may still be waiting in the server's socket. The loop
    // stops at the two expected frames or after 100 turns.
    for (int i = 0; i < 100 && server.received.size() < 2; ++i)
    {
        server.Step(listener, reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::pair<WsOpcode, std::string>> const expected = {{WsOpcode::Binary, "last"}, {WsOpcode::Close, ""}};
    EXPECT_EQ(server.received, expected);
}

// The first three cases fail inside the constructor and are never open. The refused connect opens
// and fails only while it is polled. By the end the four look alike: closed, not connected and
// with a fixed reason.
TEST(WebSocketClientSocketTests, FailsBeforeAnyConnectionWhenItCannot)
{
    core::u16 closedPort = 0;
    {
        // Binding a port and releasing it at the end of this scope gives a number that most likely
        // has no listener, so a connect to it is refused.
        TcpListener probe(0, true);
        closedPort = probe.BoundPort();
    }
    // Starts like a PEM certificate but has no valid body, so a TLS session cannot be set up with
    // it. The client reports this as a connection that closed before the upgrade went.
    net::TlsTrust const brokenTrust = net::TlsTrust::FromPem(u8"-----BEGIN CERTIFICATE-----\nnot base64\n");
    // The configs hold only the pointer from Get, so backend has to outlive the clients made from
    // them.
    core::UniquePtr<net::ITlsBackend> const backend = net::CreateMbedTlsBackend(core::DefaultAllocator());
    struct Case
    {
        char const* name;
        WebSocketClientConfig config;
        bool opens;
        char const* failure;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"wss without a backend", Local(closedPort, 10.0f), false, "wss needs a TLS backend, and none was given"});
    // Local gives a plain ws config, so the case just pushed is turned into wss here, with
    // tlsBackend left unset.
    cases.back().config.secure = true;
    cases.push_back(
        {"a name that does not resolve", Local(closedPort, 10.0f), false, "'no-such-host.invalid' could not be found"});
    // The .invalid domain is reserved for names that do not exist, so the lookup should fail on
    // any network.
    cases.back().config.host = core::BasicString<char8_t>(core::StringView(u8"no-such-host.invalid"));
    cases.push_back({"a TLS session that cannot start", Local(closedPort, 10.0f), false,
                     "the connection closed before the upgrade went"});
    cases.back().config.secure = true;
    cases.back().config.tlsBackend = backend.Get();
    cases.back().config.trust = brokenTrust;
    cases.push_back({"a refused connect", Local(closedPort, 10.0f), true, "the connection could not be made"});
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        WebSocketClientSocket client(core::DefaultAllocator(), c.config);
        EXPECT_EQ(client.IsOpen(), c.opens);
        // Allowed in either state: three of the clients have already failed, the fourth is still
        // connecting.
        client.Send({}, Bytes("dropped or queued"));
        DatagramEndpoint from;
        core::Array<std::byte> message;
        // Does nothing for the cases that failed in the constructor. The refused connect gets up
        // to 1000 turns to notice.
        for (int i = 0; i < 1000 && client.IsOpen(); ++i)
        {
            EXPECT_FALSE(client.Receive(from, message));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(client.IsOpen());
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(Text(client.Failure()), c.failure);
        // The local endpoint is a fixed constant, given even when no connection was ever made.
        EXPECT_EQ(client.LocalEndpoint(), net::kWebSocketLocalEndpoint);
    }
}

} // namespace client_socket
} // namespace

namespace
{
namespace outside_server
{

using client_socket::Bytes;
using net::DatagramEndpoint;
using net::WebSocketClientSocket;

// The python websockets server as the outside peer: it pings first and
// waits for the matching pong, then answers every binary message with its
// bytes reversed and closes on "bye". It prints its port once listening.
// Given certificate and key files, it serves TLS through Python's ssl.
constexpr char kServerScript[] = R"(
import asyncio, sys, websockets
async def handler(ws):
    waiter = await ws.ping(b"are you there")
    await asyncio.wait_for(waiter, 5)
    await ws.send(b"pong seen " + ws.path.encode())
    async for message in ws:
        if message == b"bye":
            await ws.close()
            return
        await ws.send(message[::-1])
async def main():
    tls = None
    if len(sys.argv) > 2:
        import ssl
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(sys.argv[1], sys.argv[2])
    async with websockets.serve(handler, "127.0.0.1", 0, compression=None, ssl=tls) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.sleep(30)
asyncio.run(main())
)";

// Runs the script above as a child process for as long as the object lives. Failures are not
// reported from here: port stays 0 if the child cannot start or does not print its port in time,
// and the test skips on that.
struct PythonServer
{
    pid_t child = 0;
    core::u16 port = 0;

    explicit PythonServer(std::string const& certificatePath = {}, std::string const& keyPath = {})
    {
        if (access("/usr/bin/python3", X_OK) != 0)
            return;
        // mkstemp replaces the X's in place, so this must be a writable array. A file instead of a
        // pipe lets the parent look for output without blocking.
        char outPath[] = "/tmp/quoravel-ws-server-XXXXXX";
        int const out = mkstemp(outPath);
        if (out < 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output goes to the file, which is where the printed port ends up.
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        // The two slots after the script are for the certificate and key. Left null, they end the
        // list early and the script sees one argument, its own name; filled, it sees three, and
        // its test for more than two turns TLS on. The last null ends the full list.
        char const* argv[] = {"python3", "-c", kServerScript, nullptr, nullptr, nullptr};
        if (!certificatePath.empty())
        {
            argv[3] = certificatePath.c_str();
            argv[4] = keyPath.c_str();
        }
        // After a failed spawn the value in child cannot be relied on, so it is put back to 0,
        // which means no child here.
        if (posix_spawn(&child, "/usr/bin/python3", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            child = 0;
        posix_spawn_file_actions_destroy(&actions);
        // Polls up to 500 times 10 ms, about 5 seconds, and stops early on a port or on the
        // child's exit.
        for (int i = 0; child != 0 && i < 500 && port == 0; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Zeroed and read one byte short, so strchr and atoi find a terminator.
            char text[16] = {};
            // The newline shows that the number is complete; without that test a partly written
            // 45123 could be read as 451. pread also leaves the file offset alone, which matters
            // because the child writes through a copy of the same descriptor and shares its
            // offset.
            if (pread(out, text, sizeof(text) - 1, 0) > 0 && std::strchr(text, '\n') != nullptr)
                port = static_cast<core::u16>(std::atoi(text));
            int status = 0;
            // WNOHANG only looks. An exited child is reaped by this call, and clearing child keeps
            // the destructor from signalling a process id that the system may have given away
            // again.
            if (waitpid(child, &status, WNOHANG) == child)
                child = 0; // no websockets module
        }
        // The child has its own descriptor, so closing and unlinking here does not disturb its
        // output and the file vanishes once the child ends.
        close(out);
        unlink(outPath);
    }
    ~PythonServer()
    {
        if (child == 0)
            return;
        // The wait after the signal reaps the child, so it does not remain as a zombie.
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
    }
};

// Queued datagrams, the ping, echoes and the server's close.
void Converse(WebSocketClientConfig const& config)
{
    WebSocketClientSocket client(core::DefaultAllocator(), config);
    ASSERT_TRUE(client.IsOpen());
    client.Send({}, Bytes("one"));
    client.Send({}, Bytes("two"));
    std::vector<std::string> messages;
    bool saidBye = false;
    auto const start = std::chrono::steady_clock::now();
    // Normally ends through the server's close, which makes IsOpen false; the 5 seconds are only
    // the bound.
    while (client.IsOpen() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    {
        DatagramEndpoint from;
        core::Array<std::byte> message;
        while (client.Receive(from, message))
            messages.push_back(client_socket::Text(message));
        // The greeting and two echoes make three. saidBye keeps later turns from sending "bye"
        // again while the close is on its way.
        if (messages.size() == 3 && !saidBye)
        {
            client.Send({}, Bytes("bye"));
            saidBye = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The greeting comes first although "one" and "two" were sent earlier, because the handler
    // reads messages only after its ping was answered. It repeats the request path with the query,
    // and the echoes are the reversed bytes: "one" comes back as "eno".
    std::vector<std::string> const expected = {"pong seen /lobby?x=1", "eno", "owt"};
    EXPECT_EQ(messages, expected);
    // The close was asked for with "bye", yet the client still records it as its failure reason.
    EXPECT_EQ(Text(client.Failure()), "the server closed the connection");
}

// Writes the text by its length, in binary mode so the PEM stays as it is. A failed open returns
// from this helper only; the calling test goes on.
void WriteFile(std::string const& path, core::BasicStringView<char8_t> text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fwrite(text.Data(), 1, text.Size(), file), text.Size());
    std::fclose(file);
}

// Holds the same conversation over ws and then wss. The certificate is made for "localhost", so
// the wss address uses that name, and the client trusts this one self-signed certificate directly.
TEST(WebSocketClientSocketTests, TalksToAnOutsideServer)
{
    core::UniquePtr<net::ITlsBackend> const backend = net::CreateMbedTlsBackend(core::DefaultAllocator());
    net::TlsCertificate certificate;
    core::BasicString<char8_t> failure;
    ASSERT_TRUE(net::CreateSelfSignedCertificate(u8"localhost", net::CertificateTime(-1).View(),
                                                 net::CertificateTime(30).View(), certificate, failure));
    // The process id keeps test runs at the same time from writing to each other's files.
    std::string const prefix = "/tmp/quoravel-ws-tls-" + std::to_string(getpid());
    std::string const certificatePath = prefix + "-cert.pem";
    std::string const keyPath = prefix + "-key.pem";
    WriteFile(certificatePath, certificate.certificatePem.View());
    WriteFile(keyPath, certificate.privateKeyPem.View());
    for (bool const secure : {false, true})
    {
        SCOPED_TRACE(secure ? "wss" : "ws");
        // Empty paths keep the script's TLS branch off in the ws round.
        PythonServer server(secure ? certificatePath : std::string(), secure ? keyPath : std::string());
        if (server.port == 0)
            GTEST_SKIP() << "python3 with the websockets module is not installed";
        WebSocketClientConfig config;
        ASSERT_TRUE(net::ParseWebSocketAddress(
            core::Format(secure ? u8"wss://localhost:{}/lobby?x=1" : u8"ws://127.0.0.1:{}/lobby?x=1", server.port)
                .View(),
            0, config));
        config.tlsBackend = backend.Get();
        config.trust = net::TlsTrust::FromPem(certificate.certificatePem.View());
        Converse(config);
    }
    unlink(certificatePath.c_str());
    unlink(keyPath.c_str());
}

// Our own TLS server session on the accepted connection, answering the
// upgrade and one message.
TEST(WebSocketClientSocketTests, UpgradesThroughTls)
{
    core::UniquePtr<net::ITlsBackend> const backend = net::CreateMbedTlsBackend(core::DefaultAllocator());
    net::TlsCertificate certificate;
    core::BasicString<char8_t> failure;
    ASSERT_TRUE(net::CreateSelfSignedCertificate(u8"localhost", net::CertificateTime(-1).View(),
                                                 net::CertificateTime(30).View(), certificate, failure))
        << Text(failure.View());
    net::TcpListener listener(0, true);
    WebSocketClientConfig config;
    ASSERT_TRUE(
        net::ParseWebSocketAddress(core::Format(u8"wss://localhost:{}", listener.BoundPort()).View(), 0, config));
    config.tlsBackend = backend.Get();
    config.trust = net::TlsTrust::FromPem(certificate.certificatePem.View());
    WebSocketClientSocket client(core::DefaultAllocator(), config);
    ASSERT_TRUE(client.IsOpen());
    // Sent before the server has even accepted, so the message must wait in the client through the
    // TLS handshake and the upgrade.
    client.Send({}, Bytes("early"));

    net::TlsServerConfig serverConfig;
    serverConfig.certificatePem = certificate.certificatePem;
    serverConfig.privateKeyPem = certificate.privateKeyPem;
    // The WebSocket upgrade is an HTTP/1.1 exchange, so that is the protocol the server names in
    // ALPN.
    serverConfig.alpn.PushBack(core::BasicString<char8_t>(core::StringView(u8"http/1.1")));
    std::unique_ptr<net::TlsStream> stream;
    http::HttpMessageParser request(http::HttpMessageParser::Mode::Request, 0);
    net::WebSocketFrameParser frames(true);
    std::vector<std::string> serverGot;
    std::vector<std::string> clientGot;
    auto const start = std::chrono::steady_clock::now();
    // The server gets "early" only after the client took the upgrade, and "secure" travels in the
    // same Send as that answer. Once serverGot fills, the rest of the turn still polls the client,
    // so both lists can be compared after the loop.
    while (client.IsOpen() && serverGot.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    {
        if (!stream)
        {
            net::TcpSocket accepted = listener.Accept();
            // Accept is polled until the client's connection is there. The stream then takes the
            // socket over, and accepted must not be used again.
            if (accepted.IsOpen())
                stream = std::make_unique<net::TlsStream>(std::move(accepted), backend->CreateServer(serverConfig));
        }
        if (stream)
        {
            // Moves the TLS session on, handshake included, before decrypted bytes are asked for.
            ASSERT_TRUE(stream->Pump()) << Text(stream->Failure());
            std::byte buffer[4096];
            for (core::i64 got = 0; (got = stream->Receive({buffer, sizeof(buffer)})) > 0;)
            {
                if (request.State() == http::HttpMessageParser::ParseState::Incomplete)
                {
                    // Unlike ScriptedServer, this test requires the whole request to arrive in a
                    // single Receive.
                    ASSERT_EQ(request.Push({buffer, static_cast<core::usize>(got)}),
                              http::HttpMessageParser::ParseState::Complete);
                    core::BasicString<char8_t> key;
                    ASSERT_TRUE(net::ValidateWebSocketUpgrade(request, key));
                    core::Array<std::byte> answer = net::BuildWebSocketUpgradeResponse(key.View());
                    // The encoder appends, so the first frame lands directly behind the response.
                    // It is unmasked because it comes from the server.
                    net::EncodeWebSocketFrame(net::WsOpcode::Binary, Bytes("secure"), false, 0, answer);
                    ASSERT_GT(stream->Send({answer.Data(), answer.Size()}), 0);
                    continue;
                }
                frames.Push({buffer, static_cast<core::usize>(got)});
                frames.Parse();
                net::WsFrame frame;
                while (frames.Next(frame))
                    serverGot.push_back(client_socket::Text(frame.payload));
            }
        }
        DatagramEndpoint from;
        core::Array<std::byte> message;
        while (client.Receive(from, message))
            clientGot.push_back(client_socket::Text(message));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(client.IsConnected()) << Text(client.Failure());
    EXPECT_EQ(clientGot, std::vector<std::string>{"secure"});
    EXPECT_EQ(serverGot, std::vector<std::string>{"early"});
}

} // namespace outside_server
} // namespace
