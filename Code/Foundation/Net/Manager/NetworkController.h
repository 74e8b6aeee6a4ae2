#pragma once
// The host-and-join service of a running game, as the script class Net and
// the network subsystem reach it.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::net
{

class NetworkManager;

class INetworkController
{
public:
    virtual ~INetworkController() = default;

    // Each first ends the current session, also when it then fails.
    virtual bool StartServer(core::u16 port, bool dedicated) = 0;
    virtual bool Connect(core::BasicStringView<char8_t> address, core::u16 port) = 0;
    virtual void StopNetworking() = 0;
    // Null when not networking.
    virtual NetworkManager* NetEndpoint() const = 0;
};

} // namespace foundation::net
