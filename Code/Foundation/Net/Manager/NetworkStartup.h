#pragma once
// What an application asks its primary game instance to start on the
// network when it is configured: nothing, a hosted session or a join.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::net
{

struct NetworkStartup
{
    enum Mode : core::u32
    {
        None = 0,
        Host = 1,
        Join = 2,
    };

    core::u32 mode = None;
    core::u16 listenPort = 0;
    core::String address{core::StringView(u8"127.0.0.1")};
    core::u16 connectPort = 0;
    // Handed to the host start: a server without a local player.
    bool dedicated = false;
};

} // namespace foundation::net
