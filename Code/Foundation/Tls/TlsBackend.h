#pragma once
// TLS behind two interfaces: a back end that makes sessions, and sessions
// that only convert bytes (ciphertext in and out, plaintext in and out) and
// never touch a socket. The stream that owns the socket moves the bytes.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Tls/TlsTrust.h"

#include <cstddef>

namespace foundation::net
{

using core::u64;
using core::u8;

enum class TlsVersion : u8
{
    Tls12 = 0,
    Tls13 = 1,
};

enum class TlsState : u8
{
    // Plaintext written now is kept for later.
    Handshaking = 0,
    Open = 1,
    // close_notify from the peer, or Close().
    Closed = 2,
    // Failure() says which.
    Failed = 3,
};

struct TlsClientConfig
{
    // Sent as the server name and checked against its certificate.
    core::BasicString<char8_t> hostname;
    TlsTrust trust;
    // Offered in order of preference.
    core::Array<core::BasicString<char8_t>> alpn;
    TlsVersion minVersion = TlsVersion::Tls12;
    TlsVersion maxVersion = TlsVersion::Tls13;
};

struct TlsServerConfig
{
    core::BasicString<char8_t> certificatePem;
    // Without a pass phrase. Held in memory only: never logged or stored.
    core::BasicString<char8_t> privateKeyPem;
    core::Array<core::BasicString<char8_t>> alpn;
    TlsVersion minVersion = TlsVersion::Tls12;
    TlsVersion maxVersion = TlsVersion::Tls13;
};

// Fits the same-named fields of a TlsServerConfig.
struct TlsCertificate
{
    core::BasicString<char8_t> certificatePem;
    core::BasicString<char8_t> privateKeyPem;
};

class ITlsSession
{
public:
    virtual ~ITlsSession() = default;

    // Ciphertext from the peer; Internal when the session is Failed before or after.
    virtual core::ErrorCode Receive(core::Span<std::byte const> bytes) = 0;
    // Appends the ciphertext made for the peer and empties the session's own buffer.
    virtual void TakeOutgoing(core::Array<std::byte>& out) = 0;
    // Decrypted bytes; 0 when none are ready or the session is not Open.
    virtual u64 Read(core::Span<std::byte> into) = 0;
    // Kept while Handshaking; Internal once Closed or Failed.
    virtual core::ErrorCode Write(core::Span<std::byte const> bytes) = 0;
    // close_notify when Open; a Failed session stays Failed.
    virtual void Close() = 0;
    virtual TlsState State() const = 0;
    virtual core::BasicStringView<char8_t> Failure() const = 0;
    // Empty when none was agreed or the session is not Open.
    virtual core::BasicStringView<char8_t> AlpnChosen() const = 0;
    virtual TlsVersion Version() const = 0;
};

class ITlsBackend
{
public:
    virtual ~ITlsBackend() = default;

    // Always a session: a configuration error gives a Failed one. A client
    // starts its handshake at once; a server waits for the client.
    virtual core::UniquePtr<ITlsSession> CreateClient(TlsClientConfig const& config) = 0;
    virtual core::UniquePtr<ITlsSession> CreateServer(TlsServerConfig const& config) = 0;
    virtual core::BasicStringView<char8_t> Name() const = 0;
};

} // namespace foundation::net
