#pragma once
// The upgrade handshake of RFC 6455: the server's check of the request, its
// two fixed answers and the accept key with the SHA-1 and Base64 it needs.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>

namespace foundation::http
{
class HttpMessageParser;
}

namespace foundation::net
{

// A complete GET asking for version 13 with a key; `key` is written only on success.
bool ValidateWebSocketUpgrade(http::HttpMessageParser const& request, core::BasicString<char8_t>& key);
core::Array<std::byte> BuildWebSocketUpgradeResponse(core::BasicStringView<char8_t> key);
// 400 with an empty body, closing.
core::Array<std::byte> BuildWebSocketRejectResponse();
// 28 characters.
core::BasicString<char8_t> ComputeWebSocketAccept(core::BasicStringView<char8_t> key);

// FIPS 180-4 SHA-1; writes 20 bytes.
void Sha1(core::Span<std::byte const> data, std::byte* digest);
// RFC 4648, standard alphabet, "=" padding.
core::BasicString<char8_t> Base64Encode(core::Span<std::byte const> data);

} // namespace foundation::net
