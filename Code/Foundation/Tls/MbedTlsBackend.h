#pragma once
// The TLS back end over mbedTLS: TLS 1.2 and 1.3 client and server sessions
// on memory buffers, and self-signed certificates for a server's settings.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Tls/TlsBackend.h"

namespace foundation::net
{

// Returned even when the crypto library did not start; its sessions then fail.
core::UniquePtr<ITlsBackend> CreateMbedTlsBackend(core::IAllocator& allocator);

// Now plus `days`, in UTC, as the fourteen digits YYYYMMDDhhmmss.
core::BasicString<char8_t> CertificateTime(int days);

// A P-256 key and a certificate signed by it for `commonName` (also its one
// DNS name), valid between two CertificateTime texts. Key texts stay in memory.
bool CreateSelfSignedCertificate(core::BasicStringView<char8_t> commonName, core::BasicStringView<char8_t> notBefore,
                                 core::BasicStringView<char8_t> notAfter, TlsCertificate& out,
                                 core::BasicString<char8_t>& failure);

} // namespace foundation::net
