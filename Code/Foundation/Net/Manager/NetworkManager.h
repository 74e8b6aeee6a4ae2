#pragma once
// One network session of a running game: a server on UDP or a client, the
// scene it replicates and that scene's state replication.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Net/Datagram.h"
#include "Foundation/Net/ReliableConfig.h"
#include "Foundation/Net/Replication/StateReplication.h"
#include "Foundation/Tls/TlsTrust.h"

namespace foundation::scene
{
class Scene;
}

namespace foundation::net
{

class ITlsBackend;
class UdpSocket;
struct WebSocketTls;

class NetworkManager
{
public:
    NetworkManager(core::UniquePtr<UdpSocket> socket, ReliableConfig const& config);
    ~NetworkManager();
    NetworkManager(NetworkManager const&) = delete;
    NetworkManager& operator=(NetworkManager const&) = delete;

    // A server on UDP `port` (0 takes any free port); empty when the socket
    // does not open. The manager does not serve WebSocket clients yet: `webSocketPort` and
    // `tls` are not used and WebSocketBoundPort() stays 0.
    static core::UniquePtr<NetworkManager> HostServer(core::IAllocator& allocator, u16 port, bool dedicated,
                                                      ReliableConfig const& config, u16 webSocketPort,
                                                      WebSocketTls const* tls);
    // A client over UDP on an ephemeral port; empty when the socket does not
    // open. This build has no WebSocket transport, so a "ws" or "wss" address
    // gives no manager.
    static core::UniquePtr<NetworkManager> JoinServer(core::IAllocator& allocator,
                                                      core::BasicStringView<char8_t> address, u16 port,
                                                      ReliableConfig const& config, ITlsBackend* tlsBackend,
                                                      TlsTrust trust);

    // The UDP port the socket is bound to.
    u16 BoundPort() const noexcept { return m_boundPort; }
    // The gateway's port; 0 without one.
    u16 WebSocketBoundPort() const noexcept { return m_webSocketPort; }

    // Not owned; null for none.
    void SetReplicatedScene(scene::Scene* scene) noexcept { m_scene = scene; }
    scene::Scene* ReplicatedScene() const noexcept { return m_scene; }
    StateReplication& Replication() noexcept { return m_replication; }

    // The session is ending while a handler may still run: the owner retires
    // the manager and destroys it later.
    void Close() noexcept { m_closed = true; }
    bool IsClosed() const noexcept { return m_closed; }

private:
    u16 m_boundPort = 0;
    u16 m_webSocketPort = 0;
    core::UniquePtr<IDatagramSocket> m_socket;
    bool m_closed = false;
    StateReplication m_replication;
    scene::Scene* m_scene = nullptr;
};

} // namespace foundation::net
