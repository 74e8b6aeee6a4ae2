#pragma once
// The TLS back end over mbedTLS.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Tls/TlsBackend.h"

namespace foundation::net
{

// Empty while this build has no TLS library: callers then run without TLS
// (secure connections and https requests fail as they would without a back
// end) and ask again the next time they need one.
core::UniquePtr<ITlsBackend> CreateMbedTlsBackend(core::IAllocator& allocator);

} // namespace foundation::net
