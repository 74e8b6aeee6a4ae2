#pragma once
// One open server-sent-events stream. Every operation takes the stream's
// mutex, so it may be written from any thread.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Net/TcpSocket.h"

#include <cstddef>

namespace foundation::http
{

class SseStream : public core::RefCounted
{
public:
    explicit SseStream(net::TcpSocket socket) noexcept : m_socket(std::move(socket)) {}

    // False when closed, when the send failed (which closes it), or when the
    // name holds a line break, which would inject fields. Data is split into
    // lines at CR LF, CR and LF, as readers split it.
    bool WriteEvent(core::BasicStringView<char8_t> event, core::BasicStringView<char8_t> data);
    // False also when the text holds a line break.
    bool WriteComment(core::BasicStringView<char8_t> text);
    bool SendAll(core::Span<std::byte const> bytes);
    bool IsOpen() const;
    void Close();
    // Reads and drops what the client sent; false once it has gone.
    bool PollLive();

private:
    bool SendAllLocked(core::Span<std::byte const> bytes);
    bool PollLiveLocked();

    mutable core::Mutex m_mutex;
    net::TcpSocket m_socket;

    friend class HttpServer;
};

// Send in a loop: a negative send ends it, an empty one waits 1 ms, at most
// 2000 waits. Whether every byte went.
bool SendWithWaits(net::TcpSocket& socket, core::Span<std::byte const> bytes);

} // namespace foundation::http
