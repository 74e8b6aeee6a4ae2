#pragma once
// What a WebSocket client connects to: the settings parsed from a "ws" or
// "wss" address.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Tls/TlsTrust.h"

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

} // namespace foundation::net
