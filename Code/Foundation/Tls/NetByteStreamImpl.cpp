/*
 * Moves bytes between a non-blocking socket and its owner, either as they are or through a TLS
 * session. Each pump first finishes the connect, then sends what waits; the TLS stream also reads
 * the socket and feeds the session, while the plain one reads only when asked. Both keep unsent
 * bytes in a send buffer with a fixed limit. Once finished, a stream stays finished.
 */
#include "Foundation/Tls/NetByteStream.h"

#include "Foundation/Core/Text/Format.h"
#include "Foundation/Tls/TlsBackend.h"

#include <cstring>

namespace foundation::net
{

namespace
{

// Below this many sent bytes the buffer is left alone, as moving the rest would gain little.
constexpr u64 kStreamCompactAt = 65536;
constexpr char8_t kCouldNotConnect[] = u8"the connection could not be made";
constexpr char8_t kClosedWhileSending[] = u8"the connection closed while sending";

core::BasicString<char8_t> StoppedReading(u64 unsent)
{
    return core::Format(u8"the peer stopped reading ({} bytes unsent)", unsent);
}

} // namespace

void StreamSendBuffer::Append(core::Span<std::byte const> more)
{
    if (more.IsEmpty())
        return;
    core::usize const start = bytes.Size();
    bytes.Resize(start + more.Size());
    std::memcpy(bytes.Data() + start, more.Data(), more.Size());
}

// Sends until the buffer is empty or the socket takes nothing more; what is left waits for the
// next call.
bool StreamSendBuffer::Drain(TcpSocket& socket)
{
    while (sent < bytes.Size())
    {
        i64 const taken = socket.Send({bytes.Data() + sent, static_cast<core::usize>(bytes.Size() - sent)});
        if (taken < 0)
            return false;
        if (taken == 0)
            break;
        sent += static_cast<u64>(taken);
    }
    if (sent == bytes.Size())
    {
        bytes.Clear();
        sent = 0;
    }
    else if (sent >= kStreamCompactAt && sent * 2 >= bytes.Size())
    {
        // With 70000 of 100000 bytes sent, the last 30000 move to the front and `sent` restarts at
        // 0. With 70000 of 200000 they stay until half is gone.
        core::usize const rest = static_cast<core::usize>(bytes.Size() - sent);
        std::memmove(bytes.Data(), bytes.Data() + sent, rest);
        bytes.Resize(rest);
        sent = 0;
    }
    return true;
}

// False only when the connect failed. A connect still under way also gives true, so callers have
// to check m_connected as well.
bool PlainStream::Connect()
{
    if (m_connected)
        return true;
    core::i32 const status = m_socket.IsOpen() ? m_socket.ConnectStatus() : -1;
    if (status < 0)
    {
        Finish(kCouldNotConnect);
        return false;
    }
    m_connected = status > 0;
    return true;
}

void PlainStream::Finish(core::BasicStringView<char8_t> failure)
{
    m_finished = true;
    // The first reason stays, even if closing down causes further ones.
    if (m_failure.Size() == 0)
        m_failure = core::BasicString<char8_t>(failure);
}

bool PlainStream::Pump()
{
    if (m_finished)
        return false;
    if (!Connect())
        return false;
    if (!m_connected)
        return true;
    if (!m_send.Drain(m_socket))
    {
        Finish(kClosedWhileSending);
        return false;
    }
    return true;
}

i64 PlainStream::Send(core::Span<std::byte const> bytes)
{
    if (m_finished)
        return -1;
    u64 const waiting = m_send.Unsent();
    // Checked before anything is added, so the buffer never passes the limit: 8000000 waiting plus
    // 500000 new bytes exceed 8388608 and finish the stream.
    if (waiting + bytes.Size() > StreamSendBuffer::kMaxUnsent)
    {
        Finish(StoppedReading(waiting).View());
        return -1;
    }
    m_send.Append(bytes);
    // Before the connect is done the bytes only queue, and Pump sends them later. Either way the
    // full size is returned, since the buffer has taken them all.
    if (m_connected && !m_send.Drain(m_socket))
    {
        Finish(kClosedWhileSending);
        return -1;
    }
    return static_cast<i64>(bytes.Size());
}

i64 PlainStream::Receive(core::Span<std::byte> into)
{
    if (m_finished)
        return -1;
    if (!m_connected)
        return 0;
    i64 const got = m_socket.Receive(into);
    if (got < 0)
    {
        // The peer ended the stream: no failure of ours to tell.
        m_finished = true;
        return -1;
    }
    return got;
}

// Draining has to come before the socket closes; what the socket does not take now is lost.
void PlainStream::Close()
{
    if (m_connected && !m_finished)
        (void)m_send.Drain(m_socket);
    m_socket.Close();
    m_finished = true;
}

void PlainStream::Wait(core::i32 timeoutMs)
{
    // Waits for room to write only during the connect or with bytes left over. Asking for it on an
    // idle connection would wake the owner at once, time after time.
    if (m_finished)
        return;
    (void)m_socket.Wait(m_connected, !m_connected || m_send.Unsent() != 0, timeoutMs);
}

// The session must not be null: every method uses it without a check.
TlsStream::TlsStream(TcpSocket socket, core::UniquePtr<ITlsSession> session) noexcept
    : m_socket(std::move(socket)), m_session(std::move(session))
{
}

// Defined here because the header only declares ITlsSession, and destroying the pointer needs the
// full type.
TlsStream::~TlsStream() = default;

bool TlsStream::SessionEnded() const
{
    TlsState const state = m_session->State();
    return state == TlsState::Closed || state == TlsState::Failed;
}

bool TlsStream::Connect()
{
    if (m_connected)
        return true;
    core::i32 const status = m_socket.IsOpen() ? m_socket.ConnectStatus() : -1;
    if (status < 0)
    {
        Finish(kCouldNotConnect);
        return false;
    }
    m_connected = status > 0;
    return true;
}

void TlsStream::Finish(core::BasicStringView<char8_t> failure)
{
    m_finished = true;
    // An empty text finishes the stream without a reason of its own, so Failure can still report
    // the session's.
    if (m_failure.Size() == 0 && !failure.IsEmpty())
        m_failure = core::BasicString<char8_t>(failure);
}

// The session appends its encrypted bytes directly behind the unsent ones, which keeps records in
// order. Until the socket is connected they only collect.
void TlsStream::TakeAndDrain()
{
    m_session->TakeOutgoing(m_send.bytes);
    if (m_connected && !m_send.Drain(m_socket))
        Finish({});
}

// Sends first, then reads, then sends again, because incoming handshake messages may call for an
// answer in the same pump.
bool TlsStream::Pump()
{
    if (m_finished || m_session->State() == TlsState::Failed)
        return false;
    if (!Connect())
        return false;
    if (!m_connected)
        return true;
    TakeAndDrain();
    if (!m_finished)
    {
        std::byte chunk[kReadChunk];
        for (core::usize read = 0; read < kReadBudget;)
        {
            // Short reads can leave less than a chunk of the budget: after 260000 bytes only 2144
            // more are asked for. Full chunks use it up in 16 rounds.
            core::usize const room = kReadBudget - read < sizeof(chunk) ? kReadBudget - read : sizeof(chunk);
            i64 const got = m_socket.Receive({chunk, room});
            if (got == 0)
                break;
            if (got < 0)
            {
                Finish({});
                break;
            }
            read += static_cast<core::usize>(got);
            (void)m_session->Receive({chunk, static_cast<core::usize>(got)});
            // The result of Receive was ignored because the session's state tells the same, and
            // further bytes would be of no use to an ended session.
            if (SessionEnded())
                break;
        }
    }
    if (!m_finished)
        TakeAndDrain();
    if (SessionEnded())
        return false;
    return !m_finished;
}

void TlsStream::Wait(core::i32 timeoutMs)
{
    if (m_finished)
        return;
    (void)m_socket.Wait(m_connected, !m_connected || m_send.Unsent() != 0, timeoutMs);
}

bool TlsStream::Ready() const
{
    return m_connected && !m_finished && m_session->State() == TlsState::Open;
}

// Text sent during the handshake waits inside the session. The limit is checked after encryption,
// on what the socket left behind.
i64 TlsStream::Send(core::Span<std::byte const> bytes)
{
    if (m_finished || SessionEnded())
        return -1;
    if (m_session->Write(bytes) != core::ErrorCode::Ok)
        return -1;
    TakeAndDrain();
    if (m_send.Unsent() > StreamSendBuffer::kMaxUnsent)
    {
        Finish(StoppedReading(m_send.Unsent()).View());
        return -1;
    }
    return static_cast<i64>(bytes.Size());
}

i64 TlsStream::Receive(core::Span<std::byte> into)
{
    // The session is read before the end is checked, so data that arrived ahead of the peer's
    // close can still be fetched after the stream finished.
    u64 const got = m_session->Read(into);
    if (got > 0)
        return static_cast<i64>(got);
    if (m_finished || SessionEnded())
        return -1;
    return 0;
}

void TlsStream::Close()
{
    // The order is needed: closing the session produces its last message, which must be taken and
    // sent while the socket is still open.
    m_session->Close();
    m_session->TakeOutgoing(m_send.bytes);
    if (m_connected)
        (void)m_send.Drain(m_socket);
    m_socket.Close();
    m_finished = true;
}

bool TlsStream::Flush()
{
    TakeAndDrain();
    return !m_finished;
}

core::BasicStringView<char8_t> TlsStream::Failure() const
{
    // The stream's own reason goes first; otherwise the session may know one, such as a refused
    // certificate.
    if (m_failure.Size() != 0)
        return m_failure.View();
    return m_session->Failure();
}

} // namespace foundation::net
