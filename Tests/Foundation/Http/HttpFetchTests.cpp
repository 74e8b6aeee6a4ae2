// The blocking fetch against our server, pumped on a thread of its own, and
// against a raw listener that writes canned answers.
#include "Foundation/Http/HttpFetch.h"
#include "Support/HttpPeers.h"
#include "Support/HttpTestText.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace foundation;
using http_test::Str;
using http_test::U8;

// Runs the blocking fetch over loopback against two kinds of peer and checks the response or the
// exact error text that comes back. In the fixture a real server answers from a handler that logs
// requests into `seen`, while a second thread keeps pumping it until `stop` is set. The canned
// tests use a raw listener instead, so they choose the exact bytes of the answer and whether the
// connection closes after it. `seen` has no lock, so a test has to set `stop` and join `pumping`
// before it reads the log.
class HttpFetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.SetHandler(
            [this](http::HttpRequest const& request) -> core::Optional<http::HttpResponse>
            {
                std::string line = Str(request.method.View()) + " " + Str(request.target.View());
                for (http::HttpHeader const& header : request.headers)
                    line += "|" + Str(header.name.View()) + "=" + Str(header.value.View());
                seen.push_back(line + "|" + Str(request.BodyText()));
                // An empty Optional leaves the request unanswered, which gives the read timeout
                // test its silent peer.
                if (Str(request.target.View()) == "/never")
                    return {};
                if (Str(request.target.View()) == "/huge")
                {
                    http::HttpResponse huge;
                    huge.status = 200;
                    // 17 << 20 is 17825792 bytes, a body larger than the fetch accepts; the test
                    // below expects it to be reported as a malformed response.
                    huge.body.Resize(17u << 20, std::byte{'h'});
                    return huge;
                }
                return http::HttpResponse::Text(200, u8"text/plain", u8"fetched");
            });
        // A failed start leaves SetUp here, before the thread exists, yet GoogleTest still runs
        // TearDown.
        ASSERT_TRUE(server.Start({}));
        pumping = std::thread(
            [this]
            {
                while (!stop)
                {
                    server.Pump();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
    }
    void TearDown() override
    {
        stop = true;
        // Joining a thread that never started or was already joined throws, and a test that reads
        // `seen` has joined it itself.
        if (pumping.joinable())
            pumping.join();
    }
    core::Result<http::HttpResponse, core::BasicString<char8_t>> Fetch(std::string const& method,
                                                                       std::string const& target,
                                                                       core::u32 budget = 5000)
    {
        http::HttpRequest request;
        request.method = U8(method);
        request.target = U8(target);
        return http::HttpFetch(u8"127.0.0.1", server.BoundPort(), request, budget);
    }

    http::HttpServer server{core::DefaultAllocator()};
    std::vector<std::string> seen;
    std::atomic<bool> stop{false};
    std::thread pumping;
};

TEST_F(HttpFetchTest, SendsAPlainRequestAndReadsTheAnswer)
{
    // An empty method and target go out as GET and /, as the log below shows.
    auto const plain = Fetch("", "");
    ASSERT_TRUE(plain.HasValue()) << Str(plain.Error().View());
    EXPECT_EQ(plain.Value().status, 200);
    EXPECT_EQ(Str(plain.Value().BodyText()), "fetched");
    EXPECT_EQ(Str(plain.Value().Header(u8"content-type")), "text/plain");
    EXPECT_FALSE(plain.Value().eventStream);

    http::HttpRequest request;
    request.method = U8("PUT");
    request.target = U8("/put?x");
    request.headers.PushBack(http::HttpHeader{U8("X-A"), U8("1")});
    request.body.Resize(2, std::byte{'z'});
    ASSERT_TRUE(http::HttpFetch(u8"127.0.0.1", server.BoundPort(), request, 5000).HasValue());
    // The join orders the handler's writes to `seen` before the read below; without it both
    // threads could touch the vector at once.
    stop = true;
    pumping.join();
    // Host comes first, the caller's own headers next, then the length and Connection: close. The
    // length is sent even for an empty body, and the text after the last bar is the body.
    EXPECT_EQ(seen, (std::vector<std::string>{"GET /|Host=127.0.0.1|Content-Length=0|Connection=close|",
                                              "PUT /put?x|Host=127.0.0.1|X-A=1|Content-Length=2|Connection=close|zz"}));
}

TEST_F(HttpFetchTest, FailuresComeBackAsText)
{
    // On loopback the connect may finish at the first poll; the answer then
    // has no wait left unless it is there at once.
    auto const quick = Fetch("GET", "/", 0);
    if (!quick.HasValue())
    {
        std::string const error = Str(quick.Error().View());
        EXPECT_TRUE(error == "connect to 127.0.0.1:" + std::to_string(server.BoundPort()) + " timed out" ||
                    error == "response read timed out")
            << error;
    }

    // The server takes the request and stays silent, so the small budget runs out while reading.
    EXPECT_EQ(Str(Fetch("GET", "/never", 50).Error().View()), "response read timed out");
    EXPECT_EQ(Str(Fetch("GET", "/huge").Error().View()), "malformed HTTP response");

    int const closed = http_peers::FreePort();
    http::HttpRequest request;
    auto const refused = http::HttpFetch(u8"127.0.0.1", static_cast<core::u16>(closed), request, 1000);
    ASSERT_FALSE(refused.HasValue());
    EXPECT_EQ(Str(refused.Error().View()), "connect to 127.0.0.1:" + std::to_string(closed) + " failed");
    // The .invalid top-level domain is reserved and does not resolve, so there is no address to
    // connect to and the error has a text of its own.
    auto const unknown = http::HttpFetch(u8"no-such-host.invalid", 80, request, 1000);
    ASSERT_FALSE(unknown.HasValue());
    EXPECT_EQ(Str(unknown.Error().View()), "could not open a socket to no-such-host.invalid:80");
}

// Answers every connection with `answer`, then holds it open for a while
// unless `closeAfter`.
struct CannedServer
{
    net::TcpListener listener{0, true};
    std::thread thread;
    std::atomic<bool> stop{false};

    CannedServer(std::string answer, bool closeAfter)
    {
        // Started in the constructor body, once all members are built: `stop` is declared after
        // `thread`, so a thread started from the initialiser list could read it too early.
        thread = std::thread(
            [this, answer, closeAfter]
            {
                while (!stop)
                {
                    net::TcpSocket socket = listener.Accept();
                    if (!socket.IsOpen())
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        continue;
                    }
                    std::string request;
                    std::byte buffer[1024];
                    // The head may arrive in several parts, so the search covers all bytes so far.
                    // A count of zero is retried after a short sleep; a negative one ends the
                    // reading.
                    while (!stop && request.find("\r\n\r\n") == std::string::npos)
                    {
                        core::i64 const got = socket.Receive(core::Span<std::byte>(buffer, sizeof(buffer)));
                        if (got < 0)
                            break;
                        request.append(reinterpret_cast<char const*>(buffer), static_cast<std::size_t>(got));
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    socket.Send(core::Span<std::byte const>(reinterpret_cast<std::byte const*>(answer.data()),
                                                            answer.size()));
                    // 3000 sleeps of at least 1 ms hold the connection for 3 seconds or more, past
                    // the 2-second bound of the test below, so a fetch that waits for the close is
                    // caught. `stop` cuts the wait short for the destructor.
                    for (int i = 0; !closeAfter && !stop && i < 3000; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
    }
    ~CannedServer()
    {
        stop = true;
        thread.join();
    }
};

TEST(HttpFetchCanned, ABudgetOfZeroEndsAConnectThatDidNotFinishAtOnce)
{
    // A listener that never accepts, its queue filled: a further connect
    // stays pending.
    net::TcpListener full(0, true);
    ASSERT_TRUE(full.IsOpen());
    std::vector<net::TcpSocket> filling;
    // The vector keeps the client sockets alive, so they go on holding their places in the queue.
    for (int i = 0; i < 40; ++i)
        filling.push_back(net::TcpSocket::Connect(u8"127.0.0.1", full.BoundPort()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto const result = http::HttpFetch(u8"127.0.0.1", full.BoundPort(), http::HttpRequest{}, 0);
    ASSERT_FALSE(result.HasValue());
    EXPECT_EQ(Str(result.Error().View()), "connect to 127.0.0.1:" + std::to_string(full.BoundPort()) + " timed out");
}

TEST(HttpFetchCanned, ResponsesEndByLengthCloseOrTheirStatus)
{
    struct CannedCase
    {
        std::string answer;
        bool closeAfter;
        int status;
        std::string body;
        // Empty when the fetch should succeed; otherwise status and body are not compared.
        std::string error;
    };
    // The rows with closeAfter false must finish while the connection is still open. The 304
    // announces 100 bytes and sends none, so waiting for them would use up the budget. In the
    // third row only 5 of 10 announced bytes arrive before the close.
    std::vector<CannedCase> const cases = {
        {"HTTP/1.1 200 OK\r\nX: y\r\n\r\nall of it", true, 200, "all of it", ""},
        {"HTTP/1.1 200 OK\r\nContent-", true, 0, "", "connection closed mid-response"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true, 0, "", "connection closed mid-response"},
        {"HTTP/1.1 204 No Content\r\n\r\n", false, 204, "", ""},
        {"HTTP/1.1 304 Not Modified\r\nContent-Length: 100\r\n\r\n", false, 304, "", ""},
        // RFC 9110 15.2: interim responses are read past.
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\narrived",
         false, 200, "arrived", ""},
    };
    for (CannedCase const& c : cases)
    {
        SCOPED_TRACE(c.answer);
        CannedServer canned(c.answer, c.closeAfter);
        ASSERT_TRUE(canned.listener.IsOpen());
        auto const start = std::chrono::steady_clock::now();
        auto const result = http::HttpFetch(u8"127.0.0.1", canned.listener.BoundPort(), http::HttpRequest{}, 2000);
        if (!c.error.empty())
        {
            ASSERT_FALSE(result.HasValue());
            EXPECT_EQ(Str(result.Error().View()), c.error);
            continue;
        }
        ASSERT_TRUE(result.HasValue()) << Str(result.Error().View());
        EXPECT_EQ(result.Value().status, c.status);
        EXPECT_EQ(Str(result.Value().BodyText()), c.body);
        // Held open by the server: the head alone completed it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

} // namespace
