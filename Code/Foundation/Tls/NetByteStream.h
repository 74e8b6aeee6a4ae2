#pragma once
// One polled byte stream over a non-blocking TCP connection, plain or
// through a TLS session. Nothing blocks: the owner pumps, then reads.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Net/TcpSocket.h"

#include <cstddef>

namespace foundation::net
{

using core::i64;
using core::u64;

class ITlsSession;

class INetByteStream
{
public:
    virtual ~INetByteStream() = default;

    // Moves the connect and the buffered bytes along; false once finished.
    virtual bool Pump() = 0;
    // Application bytes flow now.
    virtual bool Ready() const = 0;
    // All bytes taken, or -1.
    virtual i64 Send(core::Span<std::byte const> bytes) = 0;
    // Bytes copied (> 0), 0 when none are there now, -1 once the stream ended.
    virtual i64 Receive(core::Span<std::byte> into) = 0;
    // One best-effort flush, then the socket closes.
    virtual void Close() = 0;
    // Empty when none is known (a peer that closed gives none).
    virtual core::BasicStringView<char8_t> Failure() const = 0;
    // Sleeps until the next Pump may move something (bytes arrived, the
    // connect finished, waiting bytes can go) or `timeoutMs` passed.
    virtual void Wait(core::i32 timeoutMs) = 0;
};

// Bytes waiting for the socket, and how many of them already went.
struct StreamSendBuffer
{
    // More than this waiting finishes the stream: the peer stopped reading.
    static constexpr u64 kMaxUnsent = 8388608;

    core::Array<std::byte> bytes;
    u64 sent = 0;

    u64 Unsent() const noexcept { return bytes.Size() - sent; }
    void Append(core::Span<std::byte const> more);
    // False only on a socket error.
    bool Drain(TcpSocket& socket);
};

class PlainStream final : public INetByteStream
{
public:
    explicit PlainStream(TcpSocket socket) noexcept : m_socket(std::move(socket)) {}

    bool Pump() override;
    bool Ready() const override { return m_connected && !m_finished; }
    i64 Send(core::Span<std::byte const> bytes) override;
    i64 Receive(core::Span<std::byte> into) override;
    void Close() override;
    core::BasicStringView<char8_t> Failure() const override { return m_failure.View(); }
    void Wait(core::i32 timeoutMs) override;

private:
    bool Connect();
    void Finish(core::BasicStringView<char8_t> failure);

    TcpSocket m_socket;
    StreamSendBuffer m_send;
    bool m_connected = false;
    bool m_finished = false;
    core::BasicString<char8_t> m_failure;
};

class TlsStream final : public INetByteStream
{
public:
    static constexpr core::usize kReadChunk = 16384;
    // Read per pump at most, so a peer that keeps sending cannot hold the
    // owner; the rest waits in the socket.
    static constexpr core::usize kReadBudget = 262144;

    TlsStream(TcpSocket socket, core::UniquePtr<ITlsSession> session) noexcept;
    ~TlsStream() override;

    bool Pump() override;
    bool Ready() const override;
    i64 Send(core::Span<std::byte const> bytes) override;
    i64 Receive(core::Span<std::byte> into) override;
    void Close() override;
    core::BasicStringView<char8_t> Failure() const override;
    void Wait(core::i32 timeoutMs) override;

    // Whether the stream is not finished.
    bool Flush();
    ITlsSession* Session() noexcept { return m_session.Get(); }

private:
    bool SessionEnded() const;
    bool Connect();
    void Finish(core::BasicStringView<char8_t> failure);
    void TakeAndDrain();

    TcpSocket m_socket;
    core::UniquePtr<ITlsSession> m_session;
    StreamSendBuffer m_send;
    bool m_connected = false;
    bool m_finished = false;
    core::BasicString<char8_t> m_failure;
};

} // namespace foundation::net
