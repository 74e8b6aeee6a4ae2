#pragma once
// A datagram socket over IPv4 UDP, bound to every local address.
#include "Foundation/Core/System/Socket.h"
#include "Foundation/Net/Datagram.h"

namespace foundation::net
{

using core::u16;

class UdpSocket final : public IDatagramSocket
{
public:
    // Port 0 lets the system choose. On failure the socket stays closed.
    explicit UdpSocket(u16 port);
    ~UdpSocket() override;
    UdpSocket(UdpSocket const&) = delete;
    UdpSocket& operator=(UdpSocket const&) = delete;

    bool IsOpen() const noexcept { return m_handle != core::sys::kInvalidSocket; }
    // The port actually bound; 0 while closed.
    u16 BoundPort() const noexcept { return m_boundPort; }

    void Send(DatagramEndpoint const& to, core::Span<std::byte const> bytes) override;
    // Keeps at most the first 2048 bytes of a datagram.
    bool Receive(DatagramEndpoint& from, core::Array<std::byte>& out) override;
    // 127.0.0.1 with the bound port, whatever address the socket is bound to.
    DatagramEndpoint LocalEndpoint() const override;

private:
    core::sys::SocketHandle m_handle = core::sys::kInvalidSocket;
    u16 m_boundPort = 0;
};

} // namespace foundation::net
