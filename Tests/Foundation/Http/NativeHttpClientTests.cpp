// The threaded client's queue, cancellation and streaming, against our own
// server (pumped here, so requests can be held) and the python fixture.
#include "Foundation/Http/HttpServer.h"
#include "Foundation/Http/NativeHttpClient.h"
#include "Support/HttpPeers.h"
#include "Support/HttpTestText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using http_test::Str;
using http_test::U8;

// The client exchanges data on its own worker thread, while the server handles requests only when
// the test thread pumps it. A test can therefore hold an exchange open at a known point and look
// at the client's state meanwhile.
class NativeClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.SetHandler(
            [this](http::HttpRequest const& request) -> core::Optional<http::HttpResponse>
            {
                std::string const target = Str(request.target.View());
                // The handler is asked again about a request it has not answered yet, so a held
                // target turns up many times and is recorded once.
                if (std::find(arrived.begin(), arrived.end(), target) == arrived.end())
                    arrived.push_back(target);
                // An empty result means "no answer yet": the request stays open until a later pump
                // finds release set.
                if (target.rfind("/held", 0) == 0 && !release)
                    return {};
                return http::HttpResponse::Text(200, u8"text/plain", U8("answer to " + target).View());
            });
        ASSERT_TRUE(server.Start({}));
    }

    std::string Url(std::string const& path) const
    {
        // The port is read from the running server, so this is valid only after SetUp has started
        // it.
        return "http://127.0.0.1:" + std::to_string(server.BoundPort()) + path;
    }
    // Returns the request's id for Cancel. The name is captured by value because the callback runs
    // in a later Pump, long after the argument has gone.
    core::u64 Send(std::string const& path, std::string const& name)
    {
        return client->Send(http::HttpClientRequest::Get(U8(Url(path)).View()),
                            [this, name](http::HttpClientResponse const& response)
                            {
                                done.push_back(name + ":" + Str(response.body));
                                // Records the count as seen from inside the callback, which shows
                                // whether the request has already left the queue by then.
                                pendingInDone.push_back(client->Pending());
                            });
    }
    bool Arrived(std::string const& target) const
    {
        return std::find(arrived.begin(), arrived.end(), target) != arrived.end();
    }
    // Pumps the server (not the client) until `condition` or 10 s.
    template <class Condition>
    bool ServeUntil(Condition const& condition)
    {
        auto const start = std::chrono::steady_clock::now();
        // The condition is tested before each pump, so nothing more is served once it holds. The
        // short sleep lets the worker thread get on with its side.
        while (!condition())
        {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
                return false;
            server.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Serves for the full time whatever happens. It is meant for showing that something does not
    // arrive, where there is no condition to wait for.
    void ServeFor(int milliseconds)
    {
        auto const start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(milliseconds))
        {
            server.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    http::HttpServer server{core::DefaultAllocator()};
    // Declared after the server and so destroyed before it: an exchange still running at the end
    // of a test is wound up while the server exists.
    core::UniquePtr<http::IHttpClient> client = http::CreateHttpClient(core::DefaultAllocator(), nullptr, {});
    std::vector<std::string> arrived;
    std::vector<std::string> done;
    std::vector<core::u64> pendingInDone;
    bool release = false;
};

TEST_F(NativeClient, RequestsRunOneAfterAnotherAndPendingFallsWhenPumpTakesTheResult)
{
    // Ids count up from 1, and the request is counted as pending from the moment it is sent.
    EXPECT_EQ(Send("/held/a", "a"), 1u);
    EXPECT_EQ(Send("/b", "b"), 2u);
    EXPECT_EQ(client->Pending(), 2u);
    ASSERT_TRUE(ServeUntil([&] { return Arrived("/held/a"); }));
    // Gives a wrongly started second exchange time to show itself. Without serving here "/b" could
    // never arrive and the next check would prove nothing.
    ServeFor(100);
    EXPECT_FALSE(Arrived("/b")) << "the second exchange started before the first had ended";
    client->Pump();
    EXPECT_TRUE(done.empty());
    release = true;
    ASSERT_TRUE(ServeUntil([&] { return Arrived("/b"); }));
    // Both sides have to be pumped: the server so that it answers b, the client so that the
    // finished results reach their callbacks.
    ASSERT_TRUE(ServeUntil(
        [&]
        {
            client->Pump();
            return done.size() == 2;
        }));
    EXPECT_EQ(done, (std::vector<std::string>{"a:answer to /held/a", "b:answer to /b"}));
    // Taken out of the queue before the done ran: 1 left while a's ran, then 0.
    EXPECT_EQ(pendingInDone.back(), 0u);
    EXPECT_EQ(client->Pending(), 0u);
}

TEST_F(NativeClient, CancelWithdrawsARequestAtEveryStage)
{
    // a runs (held), b waits in the queue.
    core::u64 const a = Send("/held/a", "a");
    core::u64 const b = Send("/b", "b");
    ASSERT_TRUE(ServeUntil([&] { return Arrived("/held/a"); }));
    // A request that has not started is dropped at once, so the count falls without any serving or
    // pumping.
    client->Cancel(b);
    EXPECT_EQ(client->Pending(), 1u);
    client->Cancel(a);
    // The running exchange notices at its next read pass.
    ASSERT_TRUE(ServeUntil([&] { return client->Pending() == 0; }));
    // Ids that were never given out, 0 among them, must be ignored.
    client->Cancel(12345);
    client->Cancel(0);
    // Leaves time for "/b" to arrive if cancelling had failed to take it out of the queue.
    ServeFor(50);
    client->Pump();
    EXPECT_TRUE(done.empty());
    EXPECT_FALSE(Arrived("/b"));

    // c's result is filed once d's request arrives, since one runs at a time.
    release = true;
    core::u64 const c = Send("/c", "c");
    Send("/held/d", "d");
    release = false;
    ASSERT_TRUE(ServeUntil([&] { return Arrived("/held/d"); }));
    EXPECT_EQ(client->Pending(), 2u);
    // c has finished but its callback has not run. Cancelling at this stage discards the stored
    // result: the count goes from 2 to 1 at once, and the next Pump has nothing to deliver.
    client->Cancel(c);
    EXPECT_EQ(client->Pending(), 1u);
    client->Pump();
    EXPECT_TRUE(done.empty());
}

// Records the thread that destroys it, as a script delegate held by a done
// callback must go on the owner's thread.
struct ThreadWitness
{
    // Null marks a moved-from witness, which must not report its own destruction.
    std::thread::id* destroyedOn;
    explicit ThreadWitness(std::thread::id* where) : destroyedOn(where) {}
    // Clearing the source matters, as storing the callback moves it and destroys the emptied
    // temporaries. Without this they would write the sending thread's id and hide where the real
    // one died.
    ThreadWitness(ThreadWitness&& other) noexcept : destroyedOn(other.destroyedOn) { other.destroyedOn = nullptr; }
    // With copying ruled out there is one live witness at a time. It also means Send must accept
    // callbacks that can only be moved.
    ThreadWitness(ThreadWitness const&) = delete;
    ~ThreadWitness()
    {
        if (destroyedOn != nullptr)
            *destroyedOn = std::this_thread::get_id();
    }
};

TEST_F(NativeClient, TheDoneOfACancelledRunningRequestIsDestroyedOnTheOwnersThread)
{
    // A default id equals that of no running thread, so the final check also fails if the callback
    // has not been destroyed by then.
    std::thread::id destroyedOn;
    core::u64 const id = client->Send(http::HttpClientRequest::Get(U8(Url("/held/a")).View()),
                                      [witness = ThreadWitness(&destroyedOn)](http::HttpClientResponse const&)
                                      { ADD_FAILURE() << "a cancelled request answered"; });
    ASSERT_TRUE(ServeUntil([&] { return Arrived("/held/a"); }));
    client->Cancel(id);
    ASSERT_TRUE(ServeUntil([&] { return client->Pending() == 0; }));
    // The count reaches 0 when the worker leaves the exchange. The callback may still be waiting
    // for this Pump, which has to release it on the calling thread.
    client->Pump();
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

TEST_F(NativeClient, ADoneThatCancelsALaterResultOfTheSamePumpStopsItsCallback)
{
    // Captured by reference because the second id does not exist yet when the first callback is
    // made. It is set in time, since callbacks run only inside Pump.
    core::u64 later = 0;
    client->Send(http::HttpClientRequest::Get(U8(Url("/first")).View()),
                 [&](http::HttpClientResponse const&)
                 {
                     done.push_back("first");
                     client->Cancel(later);
                 });
    later = Send("/second", "second");
    Send("/held/third", "third");
    // One exchange runs at a time, so the third request's arrival proves that the first two
    // results are both waiting for the same Pump.
    ASSERT_TRUE(ServeUntil([&] { return Arrived("/held/third"); }));
    client->Pump();
    EXPECT_EQ(done, (std::vector<std::string>{"first"}));
    // The held third request is the one left.
    EXPECT_EQ(client->Pending(), 1u);
}

TEST_F(NativeClient, DestructionCallsNothingAndWaitsForTheRunningExchange)
{
    release = true;
    Send("/finished", "finished");
    Send("/held/running", "running");
    Send("/queued", "queued");
    release = false;
    // Now each stage is present at once: one result waiting to be delivered, one exchange held
    // open and one request still queued.
    ASSERT_TRUE(ServeUntil([&] { return Arrived("/held/running"); }));
    // Nothing pumps the server during this call, so the held request gets no answer. The
    // destructor has to break off the exchange itself, or it would wait on it while blocking the
    // only thread that serves.
    client.Reset();
    EXPECT_TRUE(done.empty());
    EXPECT_FALSE(Arrived("/queued"));
}

TEST(NativeClientWorker, AWorkerThatDidNotStartFailsEachRequestAtTheNextPump)
{
    // Stands in for a thread that failed to start, so no exchange takes place and the address is
    // never contacted.
    http::NativeHttpClient client(core::DefaultAllocator(), nullptr, {}, http::NativeHttpClient::Worker::Missing);
    std::vector<std::string> errors;
    auto const record = [&](http::HttpClientResponse const& response)
    { errors.push_back(Str(response.error.View())); };
    EXPECT_EQ(client.Send(http::HttpClientRequest::Get(u8"http://127.0.0.1:1/"), record), 1u);
    EXPECT_EQ(client.Send(http::HttpClientRequest::Get(u8"http://127.0.0.1:1/"), record), 2u);
    // Send still hands out ids and does not call back from within itself. The failure comes
    // through Pump like any other result, so callers need no second path for it.
    EXPECT_EQ(client.Pending(), 2u);
    client.Pump();
    EXPECT_EQ(errors, (std::vector<std::string>(2, "the HTTP client's worker thread did not start")));
    EXPECT_EQ(client.Pending(), 0u);
}

class NativeClientStreaming : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 means the fixture server is not running. A skip in SetUp also keeps the test body
        // from running.
        if (fixture.port == 0)
            GTEST_SKIP() << "python3 is not installed, so the fixture server cannot run";
    }

    http_peers::FixtureServer fixture;
    core::UniquePtr<http::IHttpClient> client = http::CreateHttpClient(core::DefaultAllocator(), nullptr, {});
};

TEST_F(NativeClientStreaming, HeadAndPiecesOfTheFinalResponseOnly)
{
    // "/streamhop" is redirected to "/chunked", so both paths must end with the same head, bytes
    // and final URL.
    for (std::string const path : {"/chunked", "/streamhop"})
    {
        SCOPED_TRACE(path);
        std::vector<int> heads;
        std::string joined;
        int pieces = 0;
        std::vector<core::u64> pendingSeen;
        http::HttpClientResponse result;
        bool finished = false;
        http::HttpClientRequest request = http::HttpClientRequest::Get(U8(fixture.Url(path)).View());
        request.onHead = [&](core::u16 status, core::Array<http::HttpHeader> const&, core::i64 length)
        {
            heads.push_back(status);
            // A chunked response declares no length, which is reported as -1.
            EXPECT_EQ(length, -1);
            pendingSeen.push_back(client->Pending());
        };
        request.onChunk = [&](core::Span<std::byte const> bytes)
        {
            joined.append(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
            ++pieces;
            pendingSeen.push_back(client->Pending());
        };
        client->Send(std::move(request),
                     [&](http::HttpClientResponse const& response)
                     {
                         result = response;
                         finished = true;
                     });
        ASSERT_TRUE(http_test::PumpUntil(*client, [&] { return finished; }));
        // Exactly one head: the redirect's own response must not reach the callback.
        EXPECT_EQ(heads, std::vector<int>{200});
        EXPECT_EQ(joined, "first second third");
        EXPECT_GE(pieces, 2) << "the pieces came in one event";
        // The request still counts as pending during its head and chunk callbacks, unlike in its
        // done callback. The expected list takes its size from the recorded one, as the number of
        // pieces may vary.
        EXPECT_EQ(pendingSeen, std::vector<core::u64>(pendingSeen.size(), 1u));
        EXPECT_EQ(result.status, 200);
        // Bytes handed to onChunk are not collected in the body as well.
        EXPECT_TRUE(result.body.IsEmpty());
        EXPECT_EQ(Str(result.finalUrl.View()), fixture.Url("/chunked"));
    }
}

TEST_F(NativeClientStreaming, CallbacksThatSendAndCancelRunToTheirEnd)
{
    std::string const url = fixture.Url("/chunked");
    core::u64 own = 0;
    int heads = 0;
    int chunks = 0;
    int finishedOthers = 0;
    std::vector<core::u64> others;
    // The id is taken by reference because the chunk callback needs it, and it is assigned only
    // when Send returns. No callback runs before the next Pump, so it is set by then.
    auto streamed = [&](core::u64& id)
    {
        http::HttpClientRequest request = http::HttpClientRequest::Get(U8(url).View());
        // Enough sends from inside the callback to move the records elsewhere.
        std::string const captured = url;
        request.onHead = [&, captured](core::u16, core::Array<http::HttpHeader> const&, core::i64)
        {
            ++heads;
            for (int i = 0; i < 20; ++i)
            {
                http::HttpClientRequest more = http::HttpClientRequest::Get(U8(captured).View());
                more.onChunk = [](core::Span<std::byte const>) {};
                others.push_back(client->Send(std::move(more), [&](http::HttpClientResponse const&)
                                              { ++finishedOthers; }));
            }
            // Reads the callback's own capture after the twenty sends. If the record holding the
            // callback had been moved or freed meanwhile, this text would be gone.
            EXPECT_EQ(captured, url);
        };
        request.onChunk = [&, captured](core::Span<std::byte const>)
        {
            ++chunks;
            // Cancels the request whose callback is running. The callback must stay alive until it
            // returns, hence the look at its capture afterwards, and no further chunk or done may
            // follow.
            client->Cancel(id);
            EXPECT_EQ(captured, url);
        };
        id = client->Send(std::move(request), [&](http::HttpClientResponse const&) { ADD_FAILURE(); });
    };
    streamed(own);
    ASSERT_TRUE(http_test::PumpUntil(*client, [&] { return chunks > 0; }));
    EXPECT_EQ(heads, 1);
    // The response comes in several pieces, so a count of 1 shows that the cancel stopped those
    // after the first.
    EXPECT_EQ(chunks, 1);
    ASSERT_EQ(others.size(), 20u);
    for (core::u64 const other : others)
        client->Cancel(other);
    // One of them may be running: it leaves the count when its exchange returns.
    EXPECT_TRUE(http_test::PumpUntil(*client, [&] { return client->Pending() == 0; }));
    // All twenty were cancelled before any could be delivered, so none of their callbacks may have
    // run.
    EXPECT_EQ(finishedOthers, 0);
}

} // namespace
