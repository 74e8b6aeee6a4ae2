#pragma once
// The host side of WebSocket peers: a TCP listener that upgrades HTTP
// connections and turns their binary messages into events, and the socket
// that serves them beside UDP peers through one datagram interface.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Net/Datagram.h"
#include "Foundation/Net/UdpSocket.h"
#include "Foundation/Tls/TlsBackend.h"

#include <cstddef>

namespace foundation::net
{

using core::u32;
using core::u64;
using core::u8;

// Present: the gateway serves "wss" with this certificate and key.
struct WebSocketTls
{
    // Not owned.
    ITlsBackend* backend = nullptr;
    TlsServerConfig server;
};

enum class WsGatewayEventKind : u8
{
    // A client completed its upgrade.
    Connected = 0,
    // An upgraded client was dropped.
    Disconnected = 1,
    // A binary message arrived.
    Message = 2,
};

struct WsGatewayEvent
{
    WsGatewayEventKind kind = WsGatewayEventKind::Message;
    u32 client = 0;
    // The payload of a Message, else empty.
    core::Array<std::byte> data;
};

// Never blocks: each Pump accepts, reads and writes only what the sockets
// allow. Client ids start at 1 and are never reused.
class WebSocketServerGateway
{
public:
    // Client records held at most, dropped ones included until removed.
    static constexpr u64 kMaxClients = 64;
    static constexpr core::usize kReadChunk = 4096;
    // Bytes read from one client in one pump at most; the rest waits.
    static constexpr core::usize kReadBudget = 262144;
    static constexpr u64 kMaxRequestBody = 4096;

    // Listens on every local address; port 0 lets the system choose. A null
    // `tls` serves plain "ws".
    WebSocketServerGateway(core::IAllocator& allocator, u16 port, WebSocketTls const* tls);
    ~WebSocketServerGateway();
    WebSocketServerGateway(WebSocketServerGateway const&) = delete;
    WebSocketServerGateway& operator=(WebSocketServerGateway const&) = delete;

    // The listener is open and construction did not fail.
    bool IsOpen() const noexcept;
    bool IsSecure() const noexcept;
    core::BasicStringView<char8_t> Failure() const noexcept;
    u16 BoundPort() const noexcept;
    u64 ClientCount() const noexcept;

    void Pump();
    // Defaults 10 s to complete the upgrade, 30 s of silence once upgraded.
    void SetDeadlines(double upgradeSeconds, double idleSeconds) noexcept;
    bool Poll(WsGatewayEvent& out);
    // One binary frame; ignored for ids that are unknown, not upgraded or dropped.
    void SendBinary(u32 client, core::Span<std::byte const> bytes);
    // Sends a close frame; the record goes at the next Pump, without a
    // Disconnected event.
    void DisconnectClient(u32 client);

    struct Impl;

private:
    core::UniquePtr<Impl> m_impl;
};

// WebSocket client c is the endpoint with the top bit set and c in the low
// 32 bits; UDP endpoints never set the top bit.
constexpr DatagramEndpoint WebSocketClientEndpoint(u32 client) noexcept
{
    return DatagramEndpoint{0x8000000000000000ull + client};
}

// UDP peers and WebSocket clients behind one datagram socket.
class WebSocketHybridSocket final : public IDatagramSocket
{
public:
    WebSocketHybridSocket(core::IAllocator& allocator, u16 udpPort, u16 webSocketPort, WebSocketTls const* tls);

    // Both the UDP socket and the gateway are open.
    bool IsOpen() const noexcept { return m_udp.IsOpen() && m_gateway.IsOpen(); }
    u16 BoundPort() const noexcept { return m_udp.BoundPort(); }
    u16 WebSocketBoundPort() const noexcept { return m_gateway.BoundPort(); }
    WebSocketServerGateway* Gateway() noexcept { return &m_gateway; }

    void Send(DatagramEndpoint const& to, core::Span<std::byte const> bytes) override;
    // A UDP datagram first, then a queued gateway message; the gateway is
    // pumped only when none is queued.
    bool Receive(DatagramEndpoint& from, core::Array<std::byte>& out) override;
    DatagramEndpoint LocalEndpoint() const override { return m_udp.LocalEndpoint(); }
    // Disconnects a WebSocket client; nothing for UDP peers.
    void CloseRemote(DatagramEndpoint const& peer) override;

private:
    // Destroyed in reverse: the gateway first.
    UdpSocket m_udp;
    WebSocketServerGateway m_gateway;
};

} // namespace foundation::net
