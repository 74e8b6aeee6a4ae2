#pragma once
// The asynchronous HTTP client: requests run on a worker of the client, and
// their callbacks run on the owner's thread when it pumps.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Tls/TlsTrust.h"

namespace foundation::net
{
class ITlsBackend;
}

namespace foundation::http
{

class IHttpClient
{
public:
    virtual ~IHttpClient() = default;

    // No callback of that request runs afterwards; an unknown id is ignored.
    virtual void Cancel(core::u64 id) = 0;
    // Runs the callbacks of every finished request on the calling thread.
    virtual void Pump() = 0;
    virtual core::u64 Pending() const = 0;
};

// Empty while this build has no HTTP client: script requests then send
// nothing, and the next request asks again.
core::UniquePtr<IHttpClient> CreateHttpClient(core::IAllocator& allocator, net::ITlsBackend* tls, net::TlsTrust trust);

} // namespace foundation::http
