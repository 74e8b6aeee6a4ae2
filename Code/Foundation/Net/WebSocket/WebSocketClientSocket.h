#pragma once
// A datagram socket over one WebSocket client connection, "ws" or "wss":
// every datagram goes as one binary message, every binary message received
// is one datagram from the server. Also the settings parsed from an address.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Net/Datagram.h"
#include "Foundation/Tls/TlsTrust.h"

#include <cstddef>

namespace foundation::net
{

using core::u16;

class ITlsBackend;

struct WebSocketClientConfig
{
    // A host name or a dotted IPv4 address.
    core::BasicString<char8_t> host;
    u16 port = 0;
    bool secure = false;
    // The request target.
    core::BasicString<char8_t> path{u8"/"};
    // Not owned; "wss" needs one.
    ITlsBackend* tlsBackend = nullptr;
    TlsTrust trust;
    float upgradeTimeout = 10.0f;
};

// True for a "ws://" or "wss://" address (scheme in any letter case) with a
// host and, when it names one, a port of 1 to 65535. Without a port,
// `defaultPort`, or 443 / 80 when that is 0. Fields of `out` may have been
// written even when the result is false.
bool ParseWebSocketAddress(core::BasicStringView<char8_t> address, u16 defaultPort, WebSocketClientConfig& out);

// The one peer: every message received comes from here. Both values have the
// top bit set, so they never equal an IPv4 endpoint.
inline constexpr DatagramEndpoint kWebSocketServerEndpoint{0x8000000000000001ull};
inline constexpr DatagramEndpoint kWebSocketLocalEndpoint{0x8000000000000002ull};

// Starts connecting at once; the owner checks IsOpen, then calls Receive
// every update, which does all the network work. Any failure is final.
class WebSocketClientSocket final : public IDatagramSocket
{
public:
    // Bytes read from the connection in one pump at most; the rest waits.
    static constexpr core::usize kReadBudget = 262144;

    WebSocketClientSocket(core::IAllocator& allocator, WebSocketClientConfig const& config);
    ~WebSocketClientSocket() override;
    WebSocketClientSocket(WebSocketClientSocket const&) = delete;
    WebSocketClientSocket& operator=(WebSocketClientSocket const&) = delete;

    // A connection was started and nothing has failed.
    bool IsOpen() const noexcept;
    // Upgraded and nothing has failed.
    bool IsConnected() const noexcept;
    // The first failure; empty while none.
    core::BasicStringView<char8_t> Failure() const noexcept;

    // The endpoint is ignored. Queued until the upgrade; dropped once failed.
    void Send(DatagramEndpoint const& to, core::Span<std::byte const> bytes) override;
    bool Receive(DatagramEndpoint& from, core::Array<std::byte>& out) override;
    DatagramEndpoint LocalEndpoint() const override { return kWebSocketLocalEndpoint; }

    struct Impl;

private:
    core::UniquePtr<Impl> m_impl;
};

} // namespace foundation::net
