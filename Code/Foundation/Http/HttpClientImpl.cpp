#include "Foundation/Http/HttpClient.h"

namespace foundation::http
{

core::UniquePtr<IHttpClient> CreateHttpClient(core::IAllocator& allocator, net::ITlsBackend* tls, net::TlsTrust trust)
{
    (void)allocator, (void)tls, (void)trust;
    return core::UniquePtr<IHttpClient>();
}

} // namespace foundation::http
