/*
 * Wraps the system socket calls so that a handle and the networking reference taken with it are
 * released together. Connect and Accept each take a reference with InitializeNetworking and pass
 * it to the TcpSocket they return, whose Close gives it back. A listener holds its own reference
 * from constructor to destructor.
 */
#include "Foundation/Net/TcpSocket.h"

#include "Foundation/Core/System/System.h"

namespace foundation::net
{

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : m_handle(other.m_handle), m_ownsNetworking(other.m_ownsNetworking)
{
    // Without this the moved-from object's destructor would close a handle that now belongs to
    // this one.
    other.m_handle = core::sys::kInvalidSocket;
    other.m_ownsNetworking = false;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept
{
    if (this != &other)
    {
        // What this object held goes first, or its handle and reference would be lost when
        // overwritten.
        Close();
        m_handle = other.m_handle;
        m_ownsNetworking = other.m_ownsNetworking;
        other.m_handle = core::sys::kInvalidSocket;
        other.m_ownsNetworking = false;
    }
    return *this;
}

TcpSocket TcpSocket::Connect(core::BasicStringView<char8_t> host, u16 port)
{
    core::sys::InitializeNetworking();
    core::detail::NullTerminated const name(host);
    u32 address = 0;
    if (host.IsEmpty() || !core::sys::ResolveHostIPv4(name.CStr(), &address))
    {
        // Gives back the reference taken above, as the default socket returned owns none.
        core::sys::ShutdownNetworking();
        return TcpSocket();
    }
    return TcpSocket(core::sys::TcpConnect(address, port), true);
}

i32 TcpSocket::ConnectStatus() const
{
    return core::sys::TcpConnectStatus(m_handle);
}

i64 TcpSocket::Send(core::Span<std::byte const> bytes)
{
    return core::sys::TcpSend(m_handle, bytes.Data(), bytes.Size());
}

i64 TcpSocket::Receive(core::Span<std::byte> buffer)
{
    return core::sys::TcpRecv(m_handle, buffer.Data(), buffer.Size());
}

i32 TcpSocket::Wait(bool read, bool write, i32 timeoutMs) const
{
    return core::sys::SocketWait(m_handle, read, write, timeoutMs);
}

void TcpSocket::Close() noexcept
{
    if (IsOpen())
    {
        core::sys::SocketClose(m_handle);
        m_handle = core::sys::kInvalidSocket;
    }
    // Tested apart from the handle, since a failed TcpConnect leaves a reference without a handle.
    if (m_ownsNetworking)
    {
        core::sys::ShutdownNetworking();
        m_ownsNetworking = false;
    }
}

TcpListener::TcpListener(u16 port, bool loopbackOnly)
{
    core::sys::InitializeNetworking();
    u16 boundPort = 0;
    u32 boundIp = 0;
    m_handle = core::sys::TcpListen(port, loopbackOnly, &boundPort, &boundIp);
    if (IsOpen())
    {
        m_boundPort = boundPort;
        m_boundIp = boundIp;
    }
}

TcpListener::~TcpListener()
{
    if (IsOpen())
        core::sys::SocketClose(m_handle);
    // Unconditional, as the constructor takes its reference even when listening fails.
    core::sys::ShutdownNetworking();
}

TcpSocket TcpListener::Accept()
{
    u64 const accepted = core::sys::TcpAccept(m_handle);
    if (accepted == core::sys::kInvalidSocket)
        return TcpSocket();
    // A reference of its own lets the accepted socket outlive the listener.
    core::sys::InitializeNetworking();
    return TcpSocket(accepted, true);
}

} // namespace foundation::net
