#pragma once
// Peer addresses and the non-blocking datagram socket the reliable transport
// runs over.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"

#include <cstddef>

namespace foundation::net
{

using core::u64;

// For UDP peers the IPv4 address shifted left by 16, OR the port; other
// sockets number their peers their own way. Users only compare, hash and
// hand the value back.
struct DatagramEndpoint
{
    u64 value = 0;

    constexpr bool IsValid() const noexcept { return value != 0; }
    friend constexpr bool operator==(DatagramEndpoint a, DatagramEndpoint b) noexcept { return a.value == b.value; }
};

class IDatagramSocket
{
public:
    virtual ~IDatagramSocket() = default;

    // Best effort: nothing tells whether the datagram left.
    virtual void Send(DatagramEndpoint const& to, core::Span<std::byte const> bytes) = 0;
    // False when nothing is waiting.
    virtual bool Receive(DatagramEndpoint& from, core::Array<std::byte>& out) = 0;
    virtual DatagramEndpoint LocalEndpoint() const = 0;
    // The transport dropped its last connection to that peer.
    virtual void CloseRemote(DatagramEndpoint const& peer) { (void)peer; }
};

} // namespace foundation::net
