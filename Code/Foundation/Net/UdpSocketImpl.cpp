/*
 * Sends and receives IPv4 datagrams over one system handle, packing a peer's address and port into
 * a single endpoint value. The constructor takes a networking reference and the destructor gives
 * it back, whether or not the port opened. Without a handle, Send drops its bytes and Receive
 * returns false.
 */
#include "Foundation/Net/UdpSocket.h"

namespace foundation::net
{

namespace
{

constexpr core::usize kReceiveBytes = 2048;

constexpr DatagramEndpoint EndpointOf(core::u32 address, u16 port) noexcept
{
    // Address in bits 16 to 47, port in the low 16: 0x7F000001 and port 80 give 0x7F0000010050.
    // Send undoes this.
    return DatagramEndpoint{(static_cast<u64>(address) << 16) | port};
}

} // namespace

UdpSocket::UdpSocket(u16 port)
{
    core::sys::InitializeNetworking();
    u16 bound = 0;
    m_handle = core::sys::UdpOpen(port, &bound);
    if (IsOpen())
        m_boundPort = bound;
}

UdpSocket::~UdpSocket()
{
    if (IsOpen())
        core::sys::SocketClose(m_handle);
    core::sys::ShutdownNetworking();
}

void UdpSocket::Send(DatagramEndpoint const& to, core::Span<std::byte const> bytes)
{
    if (!IsOpen())
        return;
    (void)core::sys::UdpSendTo(m_handle, static_cast<core::u32>(to.value >> 16), static_cast<u16>(to.value & 0xFFFF),
                               bytes.Data(), bytes.Size());
}

bool UdpSocket::Receive(DatagramEndpoint& from, core::Array<std::byte>& out)
{
    if (!IsOpen())
        return false;
    out.Resize(kReceiveBytes);
    core::u32 address = 0;
    u16 port = 0;
    core::i64 const received = core::sys::UdpRecvFrom(m_handle, out.Data(), out.Size(), &address, &port);
    // Only a negative result means no datagram; 0 is an empty one and still returns true.
    if (received < 0)
    {
        out.Clear();
        return false;
    }
    out.Resize(static_cast<core::usize>(received));
    from = EndpointOf(address, port);
    return true;
}

DatagramEndpoint UdpSocket::LocalEndpoint() const
{
    core::u32 loopback = 0;
    (void)core::sys::ParseIPv4("127.0.0.1", &loopback);
    return EndpointOf(loopback, m_boundPort);
}

} // namespace foundation::net
