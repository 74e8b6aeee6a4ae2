/*
 * Exercises the streams that queue bytes over a non-blocking loopback socket, first plain and then
 * with a TLS session in between. A StreamPeer plays the far end with a raw socket, and SoonStream
 * repeats a pump or read until its condition holds or the wait runs out. The TLS tests replace
 * encryption with a session that passes bytes through and treats two byte values as signals. The
 * stream owns that session, while the fixture keeps a plain pointer to it to count what arrived.
 */
#include "Foundation/Tls/NetByteStream.h"
#include "Foundation/Tls/TlsBackend.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::net;

// Loopback connects and deliveries happen at once in practice; the loops
// only bound the wait.
template <typename Ready>
bool SoonStream(Ready ready)
{
    // 2000 tries with 500 microsecond sleeps wait for about a second. The condition is called
    // afresh each time and may have side effects, as the reads below do.
    for (int attempt = 0; attempt < 2000; ++attempt)
    {
        if (ready())
            return true;
        usleep(500);
    }
    return false;
}

core::Span<std::byte const> Text(std::string const& text)
{
    return {reinterpret_cast<std::byte const*>(text.data()), text.size()};
}

// Returns what has arrived once at least want bytes are in, possibly more, or less if the wait
// runs out. An error or a closed peer also just uses up the wait, so callers compare the text.
std::string ReadAll(TcpSocket& socket, std::size_t want)
{
    std::string got;
    std::byte buffer[4096];
    SoonStream([&] {
        core::i64 const n = socket.Receive({buffer, sizeof(buffer)});
        if (n > 0)
            got.append(reinterpret_cast<char const*>(buffer), static_cast<std::size_t>(n));
        return got.size() >= want;
    });
    return got;
}

struct StreamPeer
{
    // Port 0 takes any free port, which Dial reads back. A dialled connection waits in the
    // listener's queue, so Accept can follow later.
    TcpListener listener{0, true};
    TcpSocket accepted;

    TcpSocket Dial() { return TcpSocket::Connect(u8"127.0.0.1", listener.BoundPort()); }
    bool Accept()
    {
        return SoonStream([&] {
            accepted = listener.Accept();
            return accepted.IsOpen();
        });
    }
};

TEST(PlainStreamTests, BytesSentBeforeTheConnectLeaveAfterIt)
{
    StreamPeer peer;
    PlainStream stream(peer.Dial());
    std::byte buffer[8];
    // Receive gives 0 for \"nothing yet\" and -1 for \"over\". Before the first Pump the stream is
    // not ready, yet Send already takes all five bytes.
    EXPECT_EQ(stream.Receive({buffer, sizeof(buffer)}), 0);
    EXPECT_FALSE(stream.Ready());
    EXPECT_EQ(stream.Send(Text("early")), 5);
    ASSERT_TRUE(SoonStream([&] { return stream.Pump() && stream.Ready(); }));
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(ReadAll(peer.accepted, 5), "early");

    EXPECT_EQ(peer.accepted.Send(Text("back")), 4);
    core::i64 got = 0;
    // Waiting for anything but 0 also stops on -1, so a broken stream fails the next check at once
    // instead of using up the wait.
    ASSERT_TRUE(SoonStream([&] { return (got = stream.Receive({buffer, sizeof(buffer)})) != 0; }));
    EXPECT_EQ(got, 4);

    peer.accepted.Close();
    ASSERT_TRUE(SoonStream([&] { return stream.Receive({buffer, sizeof(buffer)}) != 0; }));
    EXPECT_EQ(stream.Receive({buffer, sizeof(buffer)}), -1);
    EXPECT_FALSE(stream.Pump());
    // A peer that closes in an orderly way ends the stream without a failure text.
    EXPECT_TRUE(stream.Failure().IsEmpty());
}

TEST(PlainStreamTests, EightMebibytesWaitAndOneMoreByteFinishesTheStream)
{
    StreamPeer peer;
    PlainStream stream(peer.Dial());
    std::vector<std::byte> const big(8388608, std::byte{1});
    // No Pump runs in between, so all 8 x 1024 x 1024 bytes stay queued. Exactly the limit is
    // accepted; the next byte ends the stream, and the message counts only what was queued before
    // it.
    EXPECT_EQ(stream.Send({big.data(), big.size()}), 8388608);
    std::byte const one[1] = {};
    EXPECT_EQ(stream.Send({one, 1}), -1);
    EXPECT_EQ(stream.Failure(), core::StringView(u8"the peer stopped reading (8388608 bytes unsent)"));
    EXPECT_FALSE(stream.Pump());
}

TEST(PlainStreamTests, AConnectThatFailsNamesIt)
{
    core::u16 port = 0;
    {
        // The port is freed again when the scope ends, so the connect meets nobody listening.
        TcpListener probe(0, true);
        port = probe.BoundPort();
    }
    // The second round uses a socket that was never opened, which must end with the same text as a
    // refused connect.
    for (bool const opened : {true, false})
    {
        PlainStream stream(opened ? TcpSocket::Connect(u8"127.0.0.1", port) : TcpSocket());
        ASSERT_TRUE(SoonStream([&] { return !stream.Pump(); }));
        EXPECT_EQ(stream.Failure(), core::StringView(u8"the connection could not be made")) << opened;
        EXPECT_EQ(stream.Send(Text("x")), -1);
    }
}

// What the TLS stream does around its session, with a session that passes
// bytes through: no TLS library is needed for the stream's own behaviour.
class PassThroughSession final : public ITlsSession
{
public:
    core::ErrorCode Receive(core::Span<std::byte const> bytes) override
    {
        // Counts every byte handed over, signals included, so a test can measure how much one Pump
        // has read.
        received += bytes.Size();
        for (std::byte const byte : bytes)
        {
            // 0xFF stands for the peer's close_notify, 0xFE for a bad record.
            if (byte == std::byte{0xFF})
                state = TlsState::Closed;
            else if (byte == std::byte{0xFE})
                state = TlsState::Failed;
            else if (state == TlsState::Open)
                readable.push_back(byte);
        }
        return state == TlsState::Failed ? core::ErrorCode::Internal : core::ErrorCode::Ok;
    }
    void TakeOutgoing(core::Array<std::byte>& out) override
    {
        for (std::byte const byte : outgoing)
            out.PushBack(byte);
        outgoing.clear();
    }
    // Does not look at the state: bytes that came before the closing signal can still be read
    // after it.
    u64 Read(core::Span<std::byte> into) override
    {
        std::size_t const n = std::min(into.Size(), readable.size());
        for (std::size_t i = 0; i < n; ++i)
            into[i] = readable[i];
        readable.erase(readable.begin(), readable.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    core::ErrorCode Write(core::Span<std::byte const> bytes) override
    {
        if (state != TlsState::Open)
            return core::ErrorCode::Internal;
        outgoing.insert(outgoing.end(), bytes.begin(), bytes.end());
        return core::ErrorCode::Ok;
    }
    void Close() override
    {
        // The closing signal is queued only from Open, so a second Close sends nothing more, and a
        // failed session stays failed.
        if (state == TlsState::Open)
            outgoing.push_back(std::byte{0xFF});
        if (state != TlsState::Failed)
            state = TlsState::Closed;
    }
    TlsState State() const override { return state; }
    core::BasicStringView<char8_t> Failure() const override
    {
        return state == TlsState::Failed ? core::BasicStringView<char8_t>(u8"a bad record") : core::BasicStringView<char8_t>();
    }
    core::BasicStringView<char8_t> AlpnChosen() const override { return {}; }
    TlsVersion Version() const override { return TlsVersion::Tls13; }

    // Starts open, without a handshake, so the stream's readiness depends on the socket alone.
    TlsState state = TlsState::Open;
    std::vector<std::byte> readable;
    std::vector<std::byte> outgoing;
    std::size_t received = 0;
};

struct TlsStreamFixture
{
    StreamPeer peer;
    PassThroughSession* session = nullptr;
    std::unique_ptr<TlsStream> stream;

    bool Open()
    {
        core::UniquePtr<ITlsSession> owned = core::MakeUnique<PassThroughSession>(core::DefaultAllocator());
        // Taken before the move, because the stream owns the session afterwards. The pointer is
        // valid only as long as the stream.
        session = static_cast<PassThroughSession*>(owned.Get());
        stream = std::make_unique<TlsStream>(peer.Dial(), std::move(owned));
        return SoonStream([&] { return stream->Pump() && stream->Ready(); }) && peer.Accept();
    }
};

TEST(TlsStreamTests, AfterTheClosingAlertReceiveEndsWhileTheSocketIsStillOpen)
{
    TlsStreamFixture f;
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.stream->Send(Text("hi")), 2);
    EXPECT_EQ(ReadAll(f.peer.accepted, 2), "hi");
    std::string const data = "data\xFF";
    EXPECT_EQ(f.peer.accepted.Send(Text(data)), 5);
    // Pump turns false on the closing signal, but the four bytes before it must still be
    // delivered. Only then does Receive give -1, although the peer's socket is open.
    ASSERT_TRUE(SoonStream([&] { return !f.stream->Pump(); }));
    std::byte buffer[16];
    EXPECT_EQ(f.stream->Receive({buffer, sizeof(buffer)}), 4);
    EXPECT_EQ(f.stream->Receive({buffer, sizeof(buffer)}), -1);
    EXPECT_FALSE(f.stream->Pump());
    EXPECT_EQ(f.stream->Send(Text("late")), -1);
    EXPECT_TRUE(f.stream->Failure().IsEmpty());
}

TEST(TlsStreamTests, TheSessionsFailureIsTheStreamsWhenItHasNoneOfItsOwn)
{
    TlsStreamFixture f;
    ASSERT_TRUE(f.Open());
    std::string const bad = "\xFE";
    EXPECT_EQ(f.peer.accepted.Send(Text(bad)), 1);
    ASSERT_TRUE(SoonStream([&] { return !f.stream->Pump(); }));
    EXPECT_EQ(f.stream->Failure(), core::StringView(u8"a bad record"));
    std::byte buffer[4];
    EXPECT_EQ(f.stream->Receive({buffer, sizeof(buffer)}), -1);
}

TEST(TlsStreamTests, OnePumpReadsAtMostItsBudgetFromAFloodingPeer)
{
    TlsStreamFixture f;
    ASSERT_TRUE(f.Open());
    std::vector<std::byte> const flood(1 << 20, std::byte{7});
    std::size_t sent = 0;
    SoonStream([&] {
        // Nobody reads meanwhile, so the sockets' own buffers have to take the bytes, and a send
        // may accept only part of what is left.
        core::i64 const n = f.peer.accepted.Send({flood.data() + sent, flood.size() - sent});
        sent += n > 0 ? static_cast<std::size_t>(n) : 0;
        return sent >= 600000;
    });
    // Gives the sent bytes time to reach the receiving side, so that the first Pump finds more
    // than its budget waiting.
    usleep(20000);
    ASSERT_TRUE(f.stream->Pump());
    EXPECT_GT(f.session->received, 0u);
    EXPECT_LE(f.session->received, TlsStream::kReadBudget);
    // What the first Pump left stays in the socket, and the second takes the total past one
    // budget.
    ASSERT_TRUE(f.stream->Pump());
    EXPECT_GT(f.session->received, TlsStream::kReadBudget);
    f.stream->Close();
    EXPECT_FALSE(f.stream->Pump());
}

} // namespace
