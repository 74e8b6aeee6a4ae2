#pragma once
// The asynchronous HTTP client: requests run on a worker of the client, and
// their callbacks run on the owner's thread when it pumps.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Http/HttpUrl.h"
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

    // Queues the request; ids start at 1 and are never reused. Every failure
    // reaches `done` as a response with an error.
    virtual core::u64 Send(HttpClientRequest request, core::Function<void(HttpClientResponse const&)> done) = 0;
    // No callback of that request runs afterwards; an unknown id is ignored.
    virtual void Cancel(core::u64 id) = 0;
    // Runs the callbacks of every event queued since the last pump, in order.
    virtual void Pump() = 0;
    // Sent and neither delivered nor cancelled.
    virtual core::u64 Pending() const = 0;
};

// `tls` may be null (https requests then fail); it is not owned.
core::UniquePtr<IHttpClient> CreateHttpClient(core::IAllocator& allocator, net::ITlsBackend* tls, net::TlsTrust trust);
core::UniquePtr<IHttpClient> CreateNativeHttpClient(core::IAllocator& allocator, net::ITlsBackend* tls,
                                                    net::TlsTrust trust);

} // namespace foundation::http
