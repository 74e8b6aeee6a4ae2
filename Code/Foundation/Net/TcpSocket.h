#pragma once
// Non-blocking IPv4 stream sockets: a connection and a listener. The TLS
// streams, the WebSocket transport and the HTTP code are built on them.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/System/Socket.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>

namespace foundation::net
{

using core::i32;
using core::i64;
using core::u16;
using core::u32;
using core::u64;

class TcpSocket
{
public:
    TcpSocket() noexcept = default;
    // `ownsNetworking`: this object took a platform networking reference and
    // releases it on close.
    TcpSocket(u64 handle, bool ownsNetworking) noexcept : m_handle(handle), m_ownsNetworking(ownsNetworking) {}
    ~TcpSocket() { Close(); }
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(TcpSocket const&) = delete;
    TcpSocket& operator=(TcpSocket const&) = delete;

    // The connect is started, not finished: poll ConnectStatus until it is
    // not 0. A host that does not resolve gives a closed socket.
    static TcpSocket Connect(core::BasicStringView<char8_t> host, u16 port);

    bool IsOpen() const noexcept { return m_handle != core::sys::kInvalidSocket; }
    // -1 failed or no handle, 0 still connecting, 1 connected.
    i32 ConnectStatus() const;
    // Bytes taken (maybe fewer than given), 0 when it would block, -1 on error.
    i64 Send(core::Span<std::byte const> bytes);
    // Bytes read, 0 when nothing is waiting, -1 when the peer closed or on error.
    i64 Receive(core::Span<std::byte> buffer);
    // Waits at most `timeoutMs` for the socket to be readable (`read`) or
    // writable (`write`); 1 ready, 0 timed out, -1 without a socket.
    i32 Wait(bool read, bool write, i32 timeoutMs) const;
    u64 Handle() const noexcept { return m_handle; }
    void Close() noexcept;

private:
    u64 m_handle = core::sys::kInvalidSocket;
    bool m_ownsNetworking = false;
};

class TcpListener
{
public:
    // Backlog 16; bound to 127.0.0.1 when `loopbackOnly`, else to every address.
    TcpListener(u16 port, bool loopbackOnly);
    ~TcpListener();
    TcpListener(TcpListener const&) = delete;
    TcpListener& operator=(TcpListener const&) = delete;

    bool IsOpen() const noexcept { return m_handle != core::sys::kInvalidSocket; }
    u16 BoundPort() const noexcept { return m_boundPort; }
    // Host order; 0 when bound to every address.
    u32 BoundIp() const noexcept { return m_boundIp; }
    // A closed socket when nothing is pending.
    TcpSocket Accept();

private:
    u64 m_handle = core::sys::kInvalidSocket;
    u16 m_boundPort = 0;
    u32 m_boundIp = 0;
};

} // namespace foundation::net
