/*
 * Routes client creation to the native implementation, so callers need only the IHttpClient
 * interface.
 */
#include "Foundation/Http/HttpClient.h"

#include <utility>

namespace foundation::http
{

core::UniquePtr<IHttpClient> CreateHttpClient(core::IAllocator& allocator, net::ITlsBackend* tls, net::TlsTrust trust)
{
    return CreateNativeHttpClient(allocator, tls, std::move(trust));
}

} // namespace foundation::http
