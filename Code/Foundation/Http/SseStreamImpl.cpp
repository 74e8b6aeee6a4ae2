/*
 * Frames events and comments as server-sent-events text and pushes them through a socket whose
 * sends may take part of the bytes or none. A write builds its whole frame first and sends it
 * under a single lock, so frames from different threads do not mix. A failed send or receive
 * closes the socket, and later writes and polls then return false.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Http/HttpRequestText.h"
#include "Foundation/Http/SseStream.h"

#include <cstring>

namespace foundation::http
{

namespace
{

using View = core::BasicStringView<char8_t>;


bool HoldsLineBreak(View text) noexcept
{
    for (char8_t const unit : text)
        if (unit == u8'\r' || unit == u8'\n')
            return true;
    return false;
}

} // namespace

bool SendWithWaits(net::TcpSocket& socket, core::Span<std::byte const> bytes)
{
    core::usize sent = 0;
    int waits = 0;
    while (sent < bytes.Size())
    {
        core::i64 const took = socket.Send(core::Span<std::byte const>(bytes.Data() + sent, bytes.Size() - sent));
        if (took < 0)
            return false;
        // `waits` is not reset when bytes go through, so the allowance covers the whole call: the
        // 2000th empty send fails, after 1999 sleeps.
        if (took == 0)
        {
            if (++waits >= 2000)
                return false;
            core::sys::SleepMilliseconds(1);
            continue;
        }
        sent += static_cast<core::usize>(took);
    }
    return true;
}

bool SseStream::WriteEvent(View event, View data)
{
    if (HoldsLineBreak(event))
        return false;
    core::Array<std::byte> frame;
    // 16 is the fixed text of a named event with one data line: 7 for "event: ", 6 for "data: "
    // and three line feeds.
    frame.Reserve(event.Size() + data.Size() + 16);
    if (!event.IsEmpty())
    {
        AppendHttpText(frame, u8"event: ");
        AppendHttpText(frame, event);
        AppendHttpText(frame, u8"\n");
    }
    // Runs at least once, so empty data still gives one "data: " line, and "a\n" gives two, the
    // second empty.
    core::usize start = 0;
    for (;;)
    {
        core::usize end = start;
        while (end < data.Size() && data[end] != u8'\r' && data[end] != u8'\n')
            ++end;
        AppendHttpText(frame, u8"data: ");
        AppendHttpText(frame, data.SubStr(start, end - start));
        AppendHttpText(frame, u8"\n");
        if (end == data.Size())
            break;
        start = end + 1;
        // CR LF counts as one break: in "a\r\nb" the CR is at 1, so `start` moves from 2 to 3 and
        // no empty line appears between them.
        if (data[end] == u8'\r' && start < data.Size() && data[start] == u8'\n')
            ++start;
    }
    // The blank line ends the event; without it a reader would go on collecting fields.
    AppendHttpText(frame, u8"\n");
    return SendAll(core::Span<std::byte const>(frame.Data(), frame.Size()));
}

bool SseStream::WriteComment(View text)
{
    if (HoldsLineBreak(text))
        return false;
    core::Array<std::byte> frame;
    // Readers ignore a line that starts with a colon.
    AppendHttpText(frame, u8": ");
    AppendHttpText(frame, text);
    AppendHttpText(frame, u8"\n\n");
    return SendAll(core::Span<std::byte const>(frame.Data(), frame.Size()));
}

bool SseStream::SendAll(core::Span<std::byte const> bytes)
{
    core::MutexLock lock(m_mutex);
    return SendAllLocked(bytes);
}

// The caller holds the mutex, and other calls on this stream block while the send waits.
bool SseStream::SendAllLocked(core::Span<std::byte const> bytes)
{
    if (!m_socket.IsOpen())
        return false;
    if (SendWithWaits(m_socket, bytes))
        return true;
    // Part of the frame may already have gone, and anything written after it would be read as its
    // continuation.
    m_socket.Close();
    return false;
}

bool SseStream::IsOpen() const
{
    core::MutexLock lock(m_mutex);
    return m_socket.IsOpen();
}

void SseStream::Close()
{
    core::MutexLock lock(m_mutex);
    m_socket.Close();
}

bool SseStream::PollLive()
{
    core::MutexLock lock(m_mutex);
    return PollLiveLocked();
}

bool SseStream::PollLiveLocked()
{
    if (!m_socket.IsOpen())
        return false;
    std::byte scratch[256];
    // Reads until nothing is waiting, which means the client is still there. 600 waiting bytes
    // take at least three reads of up to 256.
    for (;;)
    {
        core::i64 const got = m_socket.Receive(core::Span<std::byte>(scratch, sizeof(scratch)));
        if (got == 0)
            return true;
        if (got < 0)
        {
            m_socket.Close();
            return false;
        }
    }
}

} // namespace foundation::http
