/*
 * Carries datagrams over one WebSocket connection by polling. The constructor starts the TCP
 * connect, wraps it in a plain or TLS stream and hands over the upgrade request. After that,
 * Receive calls Impl::Pump, which feeds the answer to an HTTP parser and, once the upgrade is
 * accepted, the remaining bytes to the frame parser. Datagrams sent before that point wait in
 * `queued`, and messages that arrive wait in `received`. The first failure sets `failed`, which
 * stops reading and sending but leaves messages already received to be collected.
 */
#include "Foundation/Net/WebSocket/WebSocketClientSocket.h"

#include "Foundation/Core/Math/Random.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Core/Time/Time.h"
#include "Foundation/Http/HttpMessageParser.h"
#include "Foundation/Net/TcpSocket.h"
#include "Foundation/Net/WebSocket/WebSocketFrame.h"
#include "Foundation/Net/WebSocket/WebSocketHandshake.h"
#include "Foundation/Tls/NetByteStream.h"
#include "Foundation/Tls/TlsBackend.h"

#include <atomic>
#include <cstring>

namespace foundation::net
{

namespace
{

constexpr char8_t kServerClosed[] = u8"the server closed the connection";
constexpr char8_t kFrameNotTaken[] = u8"the server sent a frame this client does not take";
constexpr core::usize kReadChunk = 4096;
constexpr u64 kMaxResponseBody = 4096;

// Counts the sockets made in this process, on whatever thread, to vary their random seeds.
std::atomic<u64> g_socketCount{0};

} // namespace

struct WebSocketClientSocket::Impl
{
    // The count is multiplied by an odd constant and mixed into the tick value, so two sockets
    // made in the same tick still get different seeds.
    explicit Impl(core::IAllocator& allocator_, WebSocketClientConfig const& config) noexcept
        : allocator(&allocator_), clock(core::Stopwatch::StartNew()),
          deadline(static_cast<double>(config.upgradeTimeout)),
          random(core::sys::GetTicks() ^ (g_socketCount.fetch_add(1) + 1) * 0x9e3779b97f4a7c15ull)
    {
    }

    void Fail(core::BasicStringView<char8_t> text)
    {
        if (failed)
            return;
        failed = true;
        failure = core::BasicString<char8_t>(text);
    }
    void FailWithStream()
    {
        // An empty text means the stream reports no error of its own, which is taken as a plain
        // close by the server.
        core::BasicStringView<char8_t> const text = stream->Failure();
        Fail(text.IsEmpty() ? core::BasicStringView<char8_t>(kServerClosed) : text);
    }

    // Masks with a newly drawn key each time, as RFC 6455 demands masking of a client. Only a
    // negative result from the stream ends the connection.
    void SendFrame(WsOpcode opcode, core::Span<std::byte const> payload)
    {
        core::Array<std::byte> frame;
        EncodeWebSocketFrame(opcode, payload, true, random.NextU32(), frame);
        if (stream->Send(core::Span<std::byte const>(frame.Data(), frame.Size())) < 0)
            Fail(u8"the connection closed");
    }

    // Runs once, when the response is complete. Status 101 and the accept value computed from our
    // own key are both needed before any frame is sent.
    void CheckUpgrade()
    {
        if (response->Status() != 101)
        {
            Fail(core::Format(u8"the server answered {} instead of upgrading to a WebSocket", response->Status())
                     .View());
            return;
        }
        core::BasicString<char8_t> const expected = ComputeWebSocketAccept(key.View());
        if (http::FindHeader(response->Headers(), u8"Sec-WebSocket-Accept") != expected.View())
        {
            Fail(u8"the server's upgrade does not answer this client's key");
            return;
        }
        upgraded = true;
        // The parser is done with; Pump tests `upgraded` before it would use it again.
        response.Reset();
        // Goes out in the order Send queued it, ahead of anything sent later. After a failure the
        // rest is dropped.
        for (core::Array<std::byte> const& datagram : queued)
        {
            SendFrame(WsOpcode::Binary, core::Span<std::byte const>(datagram.Data(), datagram.Size()));
            if (failed)
                break;
        }
        queued.Clear();
    }

    void TakeFrames(core::Span<std::byte const> bytes)
    {
        frames.Push(bytes);
        frames.Parse();
        // Tested before any frame is taken, so good frames parsed in the same batch as a bad one
        // are not delivered.
        if (frames.Failed())
        {
            Fail(kFrameNotTaken);
            return;
        }
        WsFrame frame;
        while (!failed && frames.Next(frame))
        {
            switch (frame.opcode)
            {
            case WsOpcode::Binary:
                received.PushBack(std::move(frame.payload));
                frame.payload = core::Array<std::byte>();
                break;
            case WsOpcode::Close:
                // The close is answered before Fail, as the destructor sends no Close frame once
                // `failed` is set.
                SendFrame(WsOpcode::Close, {});
                Fail(kServerClosed);
                break;
            case WsOpcode::Ping:
                SendFrame(WsOpcode::Pong, core::Span<std::byte const>(frame.payload.Data(), frame.payload.Size()));
                break;
            case WsOpcode::Pong:
                break;
            default:
                Fail(kFrameNotTaken);
                break;
            }
        }
    }

    void Pump()
    {
        if (failed || stream.Get() == nullptr)
            return;
        // Acted on only when the reads run dry, so bytes that came in before the connection died
        // are still handled.
        bool const alive = stream->Pump();
        std::byte chunk[kReadChunk];
        // The budget of 262144 bytes is 64 full chunks; it keeps a fast server from holding the
        // caller in this loop.
        for (core::usize read = 0; read < WebSocketClientSocket::kReadBudget;)
        {
            i64 const got = stream->Receive({chunk, sizeof(chunk)});
            if (got < 0)
            {
                FailWithStream();
                return;
            }
            if (got == 0)
            {
                // The deadline is looked at only when no bytes are waiting. The clock counts
                // nanoseconds, so 1e9 turns them into seconds.
                if (!alive)
                    FailWithStream();
                else if (!upgraded && !failed && static_cast<double>(clock.Elapsed()) / 1e9 > deadline)
                    Fail(u8"the server did not upgrade the connection in time (is it a WebSocket host, and ws or "
                         u8"wss as asked?)");
                return;
            }
            read += static_cast<core::usize>(got);
            core::usize used = 0;
            core::usize const size = static_cast<core::usize>(got);
            // One byte at a time, so the response ends exactly where the
            // frames begin.
            while (!upgraded && !failed && used < size)
            {
                http::HttpMessageParser::ParseState const state = response->Push({chunk + used, 1});
                ++used;
                if (state == http::HttpMessageParser::ParseState::Complete)
                    CheckUpgrade();
                else if (state == http::HttpMessageParser::ParseState::Failed)
                    Fail(u8"the server's answer is not HTTP");
            }
            if (failed)
                return;
            // One read can hold the end of the response and the first frames: with 200 bytes read
            // and 150 used, the last 50 go to the frame parser.
            if (upgraded && used < size)
                TakeFrames({chunk + used, size - used});
            if (failed)
                return;
        }
    }

    core::IAllocator* allocator;
    core::UniquePtr<INetByteStream> stream;
    core::BasicString<char8_t> key;
    core::UniquePtr<http::HttpMessageParser> response;
    // Frames from a server come unmasked; with `false`, a masked one fails the parser.
    WebSocketFrameParser frames{false};
    bool upgraded = false;
    bool failed = false;
    core::BasicString<char8_t> failure;
    core::Array<core::Array<std::byte>> queued;
    core::Array<core::Array<std::byte>> received;
    u64 nextReceived = 0;
    core::Stopwatch clock;
    double deadline;
    core::Random random;
};

// The early returns leave `stream` null, which is how IsOpen, Pump, Send and the destructor know
// that there is no connection to work on.
WebSocketClientSocket::WebSocketClientSocket(core::IAllocator& allocator, WebSocketClientConfig const& config)
    : m_impl(core::MakeUnique<Impl>(allocator, allocator, config))
{
    Impl& impl = *m_impl;
    if (config.secure && config.tlsBackend == nullptr)
    {
        impl.Fail(u8"wss needs a TLS backend, and none was given");
        return;
    }
    TcpSocket socket = TcpSocket::Connect(config.host.View(), config.port);
    if (!socket.IsOpen())
    {
        impl.Fail(core::Format(u8"'{}' could not be found", config.host.View()).View());
        return;
    }
    if (config.secure)
    {
        TlsClientConfig tls;
        tls.hostname = config.host;
        tls.trust = config.trust;
        // Only HTTP/1.1 is offered, because the upgrade request below is written in it.
        tls.alpn.PushBack(core::BasicString<char8_t>(u8"http/1.1"));
        tls.minVersion = TlsVersion::Tls12;
        tls.maxVersion = TlsVersion::Tls13;
        impl.stream = core::MakeUnique<TlsStream>(allocator, std::move(socket), config.tlsBackend->CreateClient(tls));
    }
    else
        impl.stream = core::MakeUnique<PlainStream>(allocator, std::move(socket));

    std::byte nonce[16];
    // Four random words fill the 16 bytes, low byte first; Base64 turns them into a 24-character
    // key.
    for (core::usize word = 0; word < 4; ++word)
    {
        u32 const value = impl.random.NextU32();
        for (core::usize b = 0; b < 4; ++b)
            nonce[word * 4 + b] = static_cast<std::byte>(value >> (8 * b));
    }
    impl.key = Base64Encode({nonce, sizeof(nonce)});
    impl.response =
        core::MakeUnique<http::HttpMessageParser>(allocator, http::HttpMessageParser::Mode::Response, kMaxResponseBody);

    core::BasicString<char8_t> const request = core::Format(
        u8"GET {} HTTP/1.1\r\nHost: {}:{}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
        u8"{}\r\nSec-WebSocket-Version: 13\r\n\r\n",
        config.path.IsEmpty() ? core::BasicStringView<char8_t>(u8"/") : config.path.View(), config.host.View(),
        config.port, impl.key.View());
    core::Span<std::byte const> const bytes{reinterpret_cast<std::byte const*>(request.Data()), request.Size()};
    // Handed over while the connect may still be in progress; only a negative result counts as a
    // failure.
    if (impl.stream->Send(bytes) < 0)
        impl.Fail(u8"the connection closed before the upgrade went");
}

WebSocketClientSocket::~WebSocketClientSocket()
{
    Impl& impl = *m_impl;
    if (impl.stream.Get() == nullptr)
        return;
    // A Close frame has meaning only on an upgraded connection; before that the server still
    // expects HTTP.
    if (impl.upgraded && !impl.failed)
        impl.SendFrame(WsOpcode::Close, {});
    impl.stream->Close();
}

bool WebSocketClientSocket::IsOpen() const noexcept
{
    return m_impl->stream.Get() != nullptr && !m_impl->failed;
}

bool WebSocketClientSocket::IsConnected() const noexcept
{
    return m_impl->upgraded && !m_impl->failed;
}

core::BasicStringView<char8_t> WebSocketClientSocket::Failure() const noexcept
{
    return m_impl->failure.View();
}

void WebSocketClientSocket::Send(DatagramEndpoint const& to, core::Span<std::byte const> bytes)
{
    (void)to;
    Impl& impl = *m_impl;
    if (impl.failed || impl.stream.Get() == nullptr)
        return;
    if (impl.upgraded)
    {
        impl.SendFrame(WsOpcode::Binary, bytes);
        return;
    }
    core::Array<std::byte> copy;
    copy.Resize(bytes.Size());
    if (bytes.Size() != 0)
        std::memcpy(copy.Data(), bytes.Data(), bytes.Size());
    impl.queued.PushBack(std::move(copy));
}

bool WebSocketClientSocket::Receive(DatagramEndpoint& from, core::Array<std::byte>& out)
{
    Impl& impl = *m_impl;
    // Pumps only when the last batch is used up, so one pump can serve many calls and `received`
    // is never cleared while messages are left in it.
    if (impl.nextReceived >= impl.received.Size() && impl.stream.Get() != nullptr)
    {
        impl.received.Clear();
        impl.nextReceived = 0;
        impl.Pump();
    }
    // After a failure this still lets through the messages that were received before it.
    if (impl.nextReceived >= impl.received.Size())
        return false;
    from = kWebSocketServerEndpoint;
    out = std::move(impl.received[impl.nextReceived]);
    impl.received[impl.nextReceived] = core::Array<std::byte>();
    ++impl.nextReceived;
    return true;
}

} // namespace foundation::net
