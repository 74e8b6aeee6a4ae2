#include "Foundation/Net/Manager/NetworkManager.h"

#include "Foundation/Net/UdpSocket.h"
#include "Foundation/Net/WebSocket/WebSocketClientSocket.h"

#include <utility>

namespace foundation::net
{

NetworkManager::NetworkManager(core::UniquePtr<UdpSocket> socket, ReliableConfig const& config)
    : m_boundPort(socket ? socket->BoundPort() : u16(0)), m_socket(std::move(socket))
{
    // The transport that runs over the socket with these settings comes with
    // the session.
    (void)config;
}

NetworkManager::~NetworkManager() = default;

core::UniquePtr<NetworkManager> NetworkManager::HostServer(core::IAllocator& allocator, u16 port, bool dedicated,
                                                           ReliableConfig const& config, u16 webSocketPort,
                                                           WebSocketTls const* tls)
{
    (void)dedicated, (void)webSocketPort, (void)tls;
    core::UniquePtr<UdpSocket> socket = core::MakeUnique<UdpSocket>(allocator, port);
    if (!socket || !socket->IsOpen())
        return core::UniquePtr<NetworkManager>();
    return core::MakeUnique<NetworkManager>(allocator, std::move(socket), config);
}

core::UniquePtr<NetworkManager> NetworkManager::JoinServer(core::IAllocator& allocator,
                                                           core::BasicStringView<char8_t> address, u16 port,
                                                           ReliableConfig const& config, ITlsBackend* tlsBackend,
                                                           TlsTrust trust)
{
    (void)tlsBackend, (void)trust;
    WebSocketClientConfig webSocket;
    if (ParseWebSocketAddress(address, port, webSocket))
        return core::UniquePtr<NetworkManager>();
    core::UniquePtr<UdpSocket> socket = core::MakeUnique<UdpSocket>(allocator, u16(0));
    if (!socket || !socket->IsOpen())
        return core::UniquePtr<NetworkManager>();
    return core::MakeUnique<NetworkManager>(allocator, std::move(socket), config);
}

} // namespace foundation::net
