// The polled server and its event streams, against curl and raw sockets
// (which show the exact bytes).
#include "Foundation/Http/HttpServer.h"
#include "Support/HttpPeers.h"
#include "Support/HttpTestText.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using http_test::Str;
using http_test::U8;

// A raw client socket of the server tests.
struct RawClient
{
    net::TcpSocket socket;
    std::string received;
    // Stays true once set, so Read keeps returning true after the server has gone.
    bool closed = false;

    explicit RawClient(core::u16 port) : socket(net::TcpSocket::Connect(u8"127.0.0.1", port)) {}
    void Write(std::string const& text)
    {
        // The connect may still be under way, shown by status 0, and is given about one second.
        // Write with an empty text does this wait and nothing more.
        for (int i = 0; i < 1000 && socket.ConnectStatus() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::size_t sent = 0;
        // Send may take part of the text, or nothing while the buffer is full, so the loop goes on
        // from the bytes already taken. A negative result fails the test and leaves Write alone,
        // not the calling test.
        while (sent < text.size())
        {
            core::i64 const took = socket.Send(core::Span<std::byte const>(
                reinterpret_cast<std::byte const*>(text.data()) + sent, text.size() - sent));
            ASSERT_GE(took, 0);
            sent += static_cast<std::size_t>(took);
        }
    }
    // Reads what is there; true once the server has closed.
    bool Read()
    {
        std::byte buffer[4096];
        for (;;)
        {
            // Three outcomes: a positive count is data and the loop asks again, 0 means nothing is
            // there right now, and a negative value is taken as the end of the connection.
            core::i64 const got = socket.Receive(core::Span<std::byte>(buffer, sizeof(buffer)));
            if (got < 0)
                closed = true;
            if (got <= 0)
                return closed;
            received.append(reinterpret_cast<char const*>(buffer), static_cast<std::size_t>(got));
        }
    }
};

// Server and test share one thread: the server takes connections and calls handlers while it is
// pumped. A client must therefore not block this thread, which is why the tests use polled sockets
// or a curl process.
class HttpServerTest : public ::testing::Test
{
protected:
    // Each test begins with a server on the default settings. Its port is read back from BoundPort
    // instead of being fixed in advance.
    void SetUp() override { ASSERT_TRUE(server.Start({})); }

    // Pumps until `done` holds or 5 s pass.
    template <class Done>
    bool PumpUntil(Done const& done)
    {
        // The condition is tested before the first pump and again after each one, so one that
        // already holds pumps nothing. Conditions may have side effects, such as reading from a
        // client.
        auto const start = std::chrono::steady_clock::now();
        while (!done())
        {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5))
                return false;
            server.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The end of an answer is recognised by the server closing the connection. That makes this
    // unfit for event streams and for requests the handler leaves waiting, where it would run into
    // the time limit.
    std::string Answer(std::string const& request)
    {
        RawClient client(server.BoundPort());
        client.Write(request);
        EXPECT_TRUE(PumpUntil([&] { return client.Read(); }));
        return client.received;
    }
    // curl's output (headers included) while the server is pumped here.
    std::string Curl(std::vector<std::string> args)
    {
        // The returned text makes the caller's comparison fail with the cause in plain sight.
        if (access("/usr/bin/curl", X_OK) != 0)
            return "(curl is not installed)";
        args.insert(args.begin(), {"/usr/bin/curl", "-s", "-i", "--max-time", "5"});
        http_peers::Child curl;
        EXPECT_TRUE(curl.Spawn(args));
        // curl waits for its answer in its own process while this thread keeps the server going.
        EXPECT_TRUE(PumpUntil([&] { return !curl.Running(); }));
        return curl.Output();
    }
    std::string Url(std::string const& path) const
    {
        return "http://127.0.0.1:" + std::to_string(server.BoundPort()) + path;
    }

    http::HttpServer server{core::DefaultAllocator()};
};

TEST_F(HttpServerTest, ReportsItsPortAndAnswersWithoutAHandler)
{
    EXPECT_TRUE(server.IsRunning());
    EXPECT_NE(server.BoundPort(), 0);
    // The loopback address as one integer with the first octet in the top byte: 0x7F is 127.
    EXPECT_EQ(server.BoundIp(), 0x7F000001u);
    // The length 21 counts the bytes of "no handler registered".
    EXPECT_EQ(Curl({Url("/anything")}), "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n"
                                         "Content-Length: 21\r\nConnection: close\r\n\r\nno handler registered");
    server.Stop();
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(server.BoundPort(), 0);
    // Pumping a stopped server is allowed and answers nothing.
    EXPECT_EQ(server.Pump(), 0u);
}

TEST_F(HttpServerTest, HandlersSeeTheRequestAndAnswerNowOrLater)
{
    std::vector<std::string> seen;
    int asked = 0;
    server.SetHandler(
        [&](http::HttpRequest const& request) -> core::Optional<http::HttpResponse>
        {
            // Five fields joined by single blanks, so an empty field shows as two blanks in a row:
            // the teapot request has no body and the later one has no X-Test. The header is asked
            // for in lower case although the client writes X-Test, so the lookup has to ignore
            // case.
            seen.push_back(Str(request.method.View()) + " " + Str(request.target.View()) + " " +
                           Str(request.Header(u8"x-test")) + " " + Str(request.BodyText()) + " " +
                           std::to_string(request.id));
            if (Str(request.target.View()) == "/teapot")
            {
                http::HttpResponse response;
                // A status other than the usual ones shows the fallback: the status line then says
                // "Status". With no body set, the length is 0 and no content type is sent.
                response.status = 418;
                return response;
            }
            // An empty result means "not yet": the server keeps the request and asks again on the
            // next pump. The first two questions get that, and the third gets the answer.
            if (++asked < 3)
                return {};
            return http::HttpResponse::Json(200, u8"{\"ok\":true}");
        });
    EXPECT_EQ(Answer("GET /teapot HTTP/1.1\r\nX-Test: t\r\n\r\n"),
              "HTTP/1.1 418 Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

    RawClient client(server.BoundPort());
    client.Write("POST /later?x=1 HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody");
    std::vector<core::u64> answered;
    std::vector<core::u64> pending;
    // Pumped by hand instead of through PumpUntil, because the result of each pump and the pending
    // count after it are what is checked.
    for (int i = 0; i < 5000 && asked < 3; ++i)
    {
        answered.push_back(server.Pump());
        pending.push_back(server.PendingRequestCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The first pumps may not have had the request yet.
    ASSERT_GE(answered.size(), 3u);
    // The loop stops at the third question, so the last three entries belong to the three
    // questions: answered 0, 0, 1 and pending 1, 1, 0. The size check above keeps end() - 3 inside
    // the vectors.
    EXPECT_EQ(std::vector<core::u64>(answered.end() - 3, answered.end()), (std::vector<core::u64>{0, 0, 1}));
    EXPECT_EQ(std::vector<core::u64>(pending.end() - 3, pending.end()), (std::vector<core::u64>{1, 1, 0}));
    ASSERT_TRUE(PumpUntil([&] { return client.Read(); }));
    EXPECT_EQ(client.received, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                               "Connection: close\r\n\r\n{\"ok\":true}");
    // The id stays 2 through all three questions, so a handler can use it to recognise a request
    // it has already seen.
    EXPECT_EQ(seen, (std::vector<std::string>{"GET /teapot t  1", "POST /later?x=1  body 2",
                                              "POST /later?x=1  body 2", "POST /later?x=1  body 2"}));
}

TEST_F(HttpServerTest, AClientLeavingAWaitingRequestIsReportedOnce)
{
    // Leaves every request waiting, so what ends them is the client or the server going away.
    server.SetHandler([](http::HttpRequest const&) -> core::Optional<http::HttpResponse> { return {}; });
    std::vector<std::string> abandoned;
    server.SetAbandonHandler([&](http::HttpRequest const& request)
                             { abandoned.push_back(Str(request.target.View())); });
    {
        // The block's end destroys the client and with it the connection, while the request is
        // still unanswered.
        RawClient leaving(server.BoundPort());
        leaving.Write("GET /gone HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(PumpUntil([&] { return server.PendingRequestCount() == 1; }));
    }
    ASSERT_TRUE(PumpUntil([&] { return server.PendingRequestCount() == 0; }));
    // Further pumps give a second report the chance to appear before the list is compared.
    for (int i = 0; i < 10; ++i)
        server.Pump();
    EXPECT_EQ(abandoned, std::vector<std::string>{"/gone"});

    RawClient staying(server.BoundPort());
    staying.Write("GET /stopped HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(PumpUntil([&] { return server.PendingRequestCount() == 1; }));
    server.Stop();
    // Read straight after Stop, with no pump between: the report is made inside Stop itself.
    EXPECT_EQ(abandoned, (std::vector<std::string>{"/gone", "/stopped"}));
}

// A handler that stops the server, or starts it anew, while answering: Stop
// tells the waiting request it is abandoned and drops its connection, so the
// client gets no answer, and a restarted server answers the next request.
TEST_F(HttpServerTest, AHandlerMayStopOrRestartTheServerWhileAnswering)
{
    for (bool const restart : {false, true})
    {
        SCOPED_TRACE(restart ? "restart" : "stop");
        // Start is called on a server that SetUp already started in the first round and on a
        // stopped one in the second; both must succeed.
        ASSERT_TRUE(server.Start({}));
        int handled = 0;
        std::vector<std::string> abandoned;
        server.SetHandler(
            [&](http::HttpRequest const& request) -> core::Optional<http::HttpResponse>
            {
                ++handled;
                // Tied to the target, so that the later /again request gets its answer without
                // another restart.
                if (Str(request.target.View()) == "/quit")
                {
                    if (restart)
                        EXPECT_TRUE(server.Start({}));
                    else
                        server.Stop();
                }
                // Also reached after the stop or restart. The connection is gone by then, so this
                // answer has to be dropped and not sent or counted.
                return http::HttpResponse::Text(200, u8"text/plain", u8"bye");
            });
        server.SetAbandonHandler([&](http::HttpRequest const& request)
                                 { abandoned.push_back(Str(request.target.View())); });
        RawClient client(server.BoundPort());
        client.Write("GET /quit HTTP/1.1\r\n\r\n");
        std::vector<core::u64> answered;
        // The loop ends with the pump that ran the handler, so the last entry of answered is that
        // pump's result.
        for (int i = 0; i < 5000 && handled == 0; ++i)
        {
            answered.push_back(server.Pump());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(handled, 1);
        EXPECT_EQ(answered.back(), 0u) << "the stop dropped the request before it was answered";
        EXPECT_EQ(server.IsRunning(), restart);
        EXPECT_EQ(abandoned, std::vector<std::string>{"/quit"});
        // Reads without pumping: the connection was closed during the stop, and the client has to
        // see that without further help from the server.
        for (int i = 0; i < 5000 && !client.Read(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(client.closed);
        EXPECT_EQ(client.received, "");
        if (restart)
        {
            // Answer asks for the port anew, since the restarted server may be bound to a
            // different one.
            EXPECT_EQ(Answer("GET /again HTTP/1.1\r\n\r\n"), "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                                                "Content-Length: 3\r\nConnection: close\r\n\r\nbye");
        }
    }
}

// A handler that installs another while it runs finishes as itself, with
// everything it holds; the next request goes to the new one.
TEST_F(HttpServerTest, AHandlerReplacedWhileItRunsFinishesAsItself)
{
    // 64 characters are more than the usual std::string implementations keep inside the object, so
    // the captured text sits on the heap. If the closure were destroyed while running, the read
    // after the replacement would touch freed memory.
    std::string const first(64, 'a');
    server.SetHandler(
        [this, first](http::HttpRequest const&) -> core::Optional<http::HttpResponse>
        {
            // The replacement happens while this closure runs and before it reads its capture, so
            // the server has to keep the old handler alive until it returns.
            server.SetHandler([](http::HttpRequest const&) -> core::Optional<http::HttpResponse>
                              { return http::HttpResponse::Text(200, u8"text/plain", u8"second"); });
            return http::HttpResponse::Text(200, u8"text/plain", U8(first).View());
        });
    std::string const head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: ";
    EXPECT_EQ(Answer("GET / HTTP/1.1\r\n\r\n"), head + "64\r\nConnection: close\r\n\r\n" + first);
    EXPECT_EQ(Answer("GET / HTTP/1.1\r\n\r\n"), head + "6\r\nConnection: close\r\n\r\nsecond");
}

// An abandon handler that stops the server from inside Stop: every waiting
// request is told once.
TEST_F(HttpServerTest, AnAbandonHandlerThatStopsTheServerTellsEachRequestOnce)
{
    server.SetHandler([](http::HttpRequest const&) -> core::Optional<http::HttpResponse> { return {}; });
    std::vector<std::string> abandoned;
    server.SetAbandonHandler(
        [&](http::HttpRequest const& request)
        {
            abandoned.push_back(Str(request.target.View()));
            // Enters Stop again while the outer Stop is still telling requests. A request that
            // still counted as waiting while being told would be told a second time by the inner
            // call.
            server.Stop();
        });
    RawClient a(server.BoundPort());
    a.Write("GET /a HTTP/1.1\r\n\r\n");
    // Waiting for /a to be pending before b connects fixes the order in which the two are
    // reported.
    ASSERT_TRUE(PumpUntil([&] { return server.PendingRequestCount() == 1; }));
    RawClient b(server.BoundPort());
    b.Write("GET /b HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(PumpUntil([&] { return server.PendingRequestCount() == 2; }));
    server.Stop();
    // Each target stands in the list once, although Stop ran again inside both reports.
    EXPECT_EQ(abandoned, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_FALSE(server.IsRunning());

    // The same handler told by a pump that a client left, with another
    // request waiting.
    abandoned.clear();
    // No handler is set again here, so the ones from above have to survive the stop and the new
    // start.
    ASSERT_TRUE(server.Start({}));
    RawClient staying(server.BoundPort());
    staying.Write("GET /staying HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(PumpUntil([&] { return server.PendingRequestCount() == 1; }));
    {
        // Closed at the end of the block. The next pumps find it gone and report /gone; the Stop
        // inside that report then reports /staying, which gives the order checked below.
        RawClient leaving(server.BoundPort());
        leaving.Write("GET /gone HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(PumpUntil([&] { return server.PendingRequestCount() == 2; }));
    }
    for (int i = 0; i < 5000 && server.IsRunning(); ++i)
    {
        server.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(abandoned, (std::vector<std::string>{"/gone", "/staying"}));
}

TEST_F(HttpServerTest, RefusesMalformedAndOversizedRequestsAndExtraConnections)
{
    std::string const malformed = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 22\r\n"
                                  "Connection: close\r\n\r\nmalformed HTTP request";
    // The text has no valid request line. The length 22 counts the bytes of "malformed HTTP
    // request".
    EXPECT_EQ(Answer("NOT HTTP AT ALL\r\n\r\n"), malformed);
    http::HttpServerConfig small;
    // The request below announces 11 bytes, one above this limit, and sends none of them, so the
    // refusal has to rest on the announced length.
    small.maxBodyBytes = 10;
    ASSERT_TRUE(server.Start(small));
    EXPECT_EQ(Answer("POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n"), malformed);

    ASSERT_TRUE(server.Start({}));
    // The clients stay in this list so that their connections remain open and keep their places
    // until the end of the test.
    std::vector<std::unique_ptr<RawClient>> clients;
    // The listener's backlog is 16: connect in rounds the pumps take in.
    for (int round = 0; round < 3; ++round)
    {
        // 16 + 16 + 1 gives 33 connections, one more than the 32 that the last loop expects to be
        // still open.
        for (int i = 0; i < (round < 2 ? 16 : 1); ++i)
        {
            clients.push_back(std::make_unique<RawClient>(server.BoundPort()));
            // Sends nothing; it waits until the connection has been made.
            clients.back()->Write("");
        }
        // Lets the server accept this round, so the next one finds the backlog empty.
        for (int i = 0; i < 20; ++i)
        {
            server.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(clients.size(), 33u);
    auto const start = std::chrono::steady_clock::now();
    // No pumps here: the one connection too many was already turned away during the rounds above.
    while (!clients.back()->Read() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(clients.back()->closed);
    // The extra client gets a bare close, without any HTTP answer.
    EXPECT_TRUE(clients.back()->received.empty());
    // Read returning false means the connection is still open, so refusing the last one cost none
    // of the others.
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_FALSE(clients[i]->Read()) << "connection " << i + 1;
}

TEST_F(HttpServerTest, EventStreamsFrameEventsAndCloseWhenTheClientGoes)
{
    core::RefPtr<http::SseStream> stream;
    // This kind of response keeps the connection open: the server sends the head and passes the
    // stream to the stream handler.
    server.SetHandler([](http::HttpRequest const&) -> core::Optional<http::HttpResponse>
                      { return http::HttpResponse::EventStream(); });
    // Keeping the reference lets the test write events outside the handler, between pumps.
    server.SetStreamHandler([&](http::HttpRequest const&, core::RefPtr<http::SseStream> opened) { stream = opened; });
    RawClient client(server.BoundPort());
    client.Write("GET /events HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(PumpUntil([&] { return static_cast<bool>(stream); }));
    std::string const head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                             "Connection: close\r\n\r\n";
    // Guards the literal against slips: 17 + 33 + 25 + 19 bytes for the four lines and 2 for the
    // blank one.
    EXPECT_EQ(head.size(), 96u);

    struct EventCase
    {
        std::string event;
        std::string data;
        std::string bytes;
    };
    // Each line of the data gets its own data field. "a\rb\r\nc" makes three, as CR LF counts as
    // one break, and "end\n" makes two, the second empty. An empty name leaves out the event
    // field, while empty data still writes one data field, without which a browser would dispatch
    // nothing.
    std::vector<EventCase> const cases = {
        {"tick", "one\ntwo", "event: tick\ndata: one\ndata: two\n\n"},
        {"", "", "data: \n\n"},
        {"", "end\n", "data: end\ndata: \n\n"},
        {"", "a\rb\r\nc", "data: a\ndata: b\ndata: c\n\n"},
        {"", "\r", "data: \ndata: \n\n"},
    };
    std::string expected = head;
    for (EventCase const& c : cases)
    {
        EXPECT_TRUE(stream->WriteEvent(U8(c.event).View(), U8(c.data).View()));
        expected += c.bytes;
    }
    EXPECT_TRUE(stream->WriteComment(u8"keep-alive"));
    expected += ": keep-alive\n\n";
    // A line break in a name or a comment would start a field of its own.
    EXPECT_FALSE(stream->WriteEvent(u8"tick\ndata: forged", u8"x"));
    EXPECT_FALSE(stream->WriteEvent(u8"tick\r", u8"x"));
    EXPECT_FALSE(stream->WriteComment(u8"note\nevent: forged"));
    // A refused event or comment leaves the stream usable. That it also wrote nothing is shown by
    // the exact comparison of the bytes below.
    EXPECT_TRUE(stream->IsOpen());
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            // The result is ignored because the stream stays open; the wait goes by the number of
            // bytes instead of the close.
            client.Read();
            return client.received.size() >= expected.size();
        }));
    // The wait accepts more bytes than expected, so this comparison is what would catch extra
    // ones.
    EXPECT_EQ(client.received, expected);

    client.socket.Close();
    // The server notices the closed client while pumping, which is when the stream held here turns
    // closed.
    ASSERT_TRUE(PumpUntil([&] { return !stream->IsOpen(); }));
    // The reference stays valid after the close, and writing to it reports false. A writer can
    // take that as the sign to let go of the stream.
    EXPECT_FALSE(stream->WriteEvent(u8"", u8"late"));
    EXPECT_FALSE(stream->PollLive());
}

TEST_F(HttpServerTest, CurlReadsAnEventStreamAndStopClosesIt)
{
    if (access("/usr/bin/curl", X_OK) != 0)
        GTEST_SKIP() << "curl is not installed";
    core::RefPtr<http::SseStream> stream;
    server.SetHandler([](http::HttpRequest const&) -> core::Optional<http::HttpResponse>
                      { return http::HttpResponse::EventStream(); });
    server.SetStreamHandler([&](http::HttpRequest const&, core::RefPtr<http::SseStream> opened) { stream = opened; });
    http_peers::Child curl;
    // -N turns off curl's output buffering, so the events can be seen while the stream is still
    // open.
    ASSERT_TRUE(curl.Spawn({"/usr/bin/curl", "-s", "-N", "--max-time", "5", Url("/events")}));
    ASSERT_TRUE(PumpUntil([&] { return static_cast<bool>(stream); }));
    EXPECT_TRUE(stream->WriteEvent(u8"hello", u8"world"));
    EXPECT_TRUE(stream->WriteComment(u8"still here"));
    // The two writes make 40 bytes: 26 for the event with its blank line and 14 for the comment.
    // Waiting for them before Stop makes sure the close cuts nothing off.
    ASSERT_TRUE(PumpUntil([&] { return curl.Output().size() >= 40u; }));
    server.Stop();
    // Checked right after Stop, without a pump: stopping closes open streams itself.
    EXPECT_FALSE(stream->IsOpen());
    // The server is stopped, so the pumps do nothing here; the loop just waits for curl to see the
    // end and exit.
    ASSERT_TRUE(PumpUntil([&] { return !curl.Running(); }));
    EXPECT_EQ(curl.Output(), "event: hello\ndata: world\n\n: still here\n\n");
}

// An event-stream reader as browsers read one: lines end at CR LF, LF or
// CR, a first BOM is skipped, "data" lines join with LF and lose one last
// LF, one blank after the colon goes, comments and unknown fields are
// skipped, and a blank line dispatches (nothing when no data came).
struct BrowserEvent
{
    std::string type;
    std::string data;
    bool operator==(BrowserEvent const&) const = default;
};

// Gathers type and data line by line until a blank line turns them into an event. Since an
// unfinished last line is ignored, it can be run again and again on a stream that is still
// arriving.
std::vector<BrowserEvent> ReadAsBrowsersDo(std::string stream)
{
    // Applies to the very start alone; the same three bytes further on are ordinary content.
    if (stream.rfind("\xEF\xBB\xBF", 0) == 0)
        stream.erase(0, 3);
    std::vector<BrowserEvent> events;
    std::string type;
    std::string data;
    std::size_t at = 0;
    while (at < stream.size())
    {
        std::size_t end = at;
        while (end < stream.size() && stream[end] != '\r' && stream[end] != '\n')
            ++end;
        if (end == stream.size())
            break; // an unfinished line is not read
        std::string const line = stream.substr(at, end - at);
        // Steps over the line end: 2 bytes for CR LF, 1 for a lone CR or LF.
        at = end + (stream[end] == '\r' && end + 1 < stream.size() && stream[end + 1] == '\n' ? 2 : 1);
        if (line.empty())
        {
            // Each data field adds an LF, so "data: " alone leaves "\n" here and gives an event
            // with empty text. An empty buffer means that no data field came at all.
            if (!data.empty())
            {
                data.pop_back();
                events.push_back({type.empty() ? "message" : type, data});
            }
            // The type is cleared even when nothing was dispatched, so a name without data does
            // not pass to the next event.
            type.clear();
            data.clear();
            continue;
        }
        if (line[0] == ':')
            continue;
        std::size_t const colon = line.find(':');
        // Without a colon the position is npos, and substr then takes the whole line as the field
        // name with an empty value.
        std::string const field = line.substr(0, colon);
        std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
        // One blank goes and no more, so text that begins with a blank itself survives: "data:  x"
        // reads as " x".
        if (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
        // A later event field replaces an earlier one, while data fields add up.
        if (field == "event")
            type = value;
        else if (field == "data")
            data += value + "\n";
    }
    return events;
}

TEST_F(HttpServerTest, BrowsersReadBackTheEventsAsWritten)
{
    core::RefPtr<http::SseStream> stream;
    server.SetHandler([](http::HttpRequest const&) -> core::Optional<http::HttpResponse>
                      { return http::HttpResponse::EventStream(); });
    server.SetStreamHandler([&](http::HttpRequest const&, core::RefPtr<http::SseStream> opened) { stream = opened; });
    RawClient client(server.BoundPort());
    client.Write("GET /events HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(PumpUntil([&] { return static_cast<bool>(stream); }));

    // The fixed seed makes the engine give the same numbers in every run, so a failure can be
    // repeated.
    std::mt19937 random(20261231);
    // Draws a length from 0 to most, both included, and then each character evenly from letters;
    // one listed twice comes twice as often.
    auto text = [&random](std::string const& letters, int most)
    {
        std::string out;
        for (int i = std::uniform_int_distribution<int>(0, most)(random); i > 0; --i)
            out += letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(random)];
        return out;
    };
    using namespace std::string_literals;
    std::vector<BrowserEvent> expected;
    for (int i = 0; i < 300; ++i)
    {
        // Names free of line breaks (others are refused); data of anything,
        // line breaks of all three kinds among it.
        std::string const name = text("name: \t\xEF\xBB\xBF\0"s, 6);
        // The s suffix keeps the zero byte in the alphabet, where a plain literal would end before
        // it. CR and LF are listed twice, so line breaks are frequent. The three BOM bytes are
        // drawn one by one, so the text need not be valid UTF-8 and has to pass as plain bytes.
        std::string const data = text("ab :\r\n\r\n\t\xEF\xBB\xBF\0"s, 12);
        ASSERT_TRUE(stream->WriteEvent(U8(name).View(), U8(data).View()));
        // Comments go between the events but add nothing to the expected list, as the reader has
        // to skip them.
        if (i % 7 == 0)
        {
            ASSERT_TRUE(stream->WriteComment(U8(text("note: x"s, 8)).View()));
        }
        // The data as a browser gives it back, with each kind of break turned into LF. The CR of a
        // CR LF pair is skipped and its LF kept, so "a\r\nb\rc" becomes "a\nb\nc".
        std::string joined;
        for (std::size_t k = 0; k < data.size(); ++k)
        {
            if (data[k] == '\r' && k + 1 < data.size() && data[k + 1] == '\n')
                continue;
            joined += data[k] == '\r' ? '\n' : data[k];
        }
        // An event without a name arrives under the default type "message".
        expected.push_back({name.empty() ? "message" : name, joined});
    }
    std::string const head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                             "Connection: close\r\n\r\n";
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            client.Read();
            // substr throws when its start lies past the end, so the start is limited to what has
            // arrived while the head is still incomplete.
            return ReadAsBrowsersDo(client.received.substr(std::min(head.size(), client.received.size()))).size() >=
                   expected.size();
        }));
    // Must hold before the head is cut off below; the cut is by length and would hide a wrong
    // head.
    ASSERT_EQ(client.received.substr(0, head.size()), head);
    std::vector<BrowserEvent> const read = ReadAsBrowsersDo(client.received.substr(head.size()));
    // Fatal, because the loop below indexes both lists with one counter.
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i], expected[i]) << "event " << i;
}

} // namespace
