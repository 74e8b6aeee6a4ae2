#pragma once
// The reliable transport's settings. The defaults are what every creator in
// the engine uses: hosting, joining and the application's start-up record.
#include "Foundation/Core/Base.h"

namespace foundation::net
{

using core::u16;
using core::u32;

struct ReliableConfig
{
    // The first field of every packet; packets with another value are ignored.
    u16 protocolId = 56552;
    float keepAliveMs = 100.0f;
    float connectRetryMs = 100.0f;
    float timeoutMs = 5000.0f;
    float minResendMs = 20.0f;
    float maxResendMs = 1000.0f;
    float initialResendMs = 200.0f;
    u32 maxMessageBytes = 262144;
    u32 maxPayloadBytes = 1200;
    u32 maxPacketsPerUpdate = 64;
    u32 maxPeers = 64;
    u32 maxQueuedReliable = 16384;
};

} // namespace foundation::net
