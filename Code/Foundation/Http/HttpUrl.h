#pragma once
// The asynchronous client's value types: a parsed URL, the redirect
// resolver, one request and one response. Nothing here does I/O.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Http/HttpMessageParser.h"

#include <cstddef>

namespace foundation::http
{

using core::u16;

struct HttpUrl
{
    bool secure = false;
    // As written: no case folding, no decoding.
    core::BasicString<char8_t> host;
    u16 port = 0;
    // With the query, without the fragment; at least "/".
    core::BasicString<char8_t> path;
};

// On failure `out` is partly filled and must not be used.
bool ParseHttpUrl(core::BasicStringView<char8_t> text, HttpUrl& out, core::BasicString<char8_t>& error);
// The absolute URL a redirect's Location names. No dot segments are removed
// and nothing is decoded.
core::BasicString<char8_t> ResolveHttpLocation(HttpUrl const& base, core::BasicStringView<char8_t> location);

struct HttpClientRequest
{
    core::BasicString<char8_t> method = core::BasicString<char8_t>(u8"GET");
    core::BasicString<char8_t> url;
    core::Array<HttpHeader> headers;
    core::Array<std::byte> body;
    // For the whole exchange, redirects included.
    float timeoutSeconds = 30.0f;
    // 0 turns redirect following off.
    core::u32 maxRedirects = 5;
    core::u64 maxResponseBytes = 16777216;
    // Either one set makes a streaming request; both see the final response
    // only. The body length is -1 when the response declares none.
    core::Function<void(u16 status, core::Array<HttpHeader> const& headers, core::i64 bodyLength)> onHead;
    core::Function<void(core::Span<std::byte const> bytes)> onChunk;

    static HttpClientRequest Get(core::BasicStringView<char8_t> url);
    static HttpClientRequest Post(core::BasicStringView<char8_t> url, core::BasicStringView<char8_t> contentType,
                                  core::BasicStringView<char8_t> body);
};

struct HttpClientResponse
{
    // 0 when no response arrived.
    u16 status = 0;
    core::Array<HttpHeader> headers;
    // Empty for streaming requests.
    core::Array<std::byte> body;
    core::BasicString<char8_t> error;
    // The last URL asked, on success only.
    core::BasicString<char8_t> finalUrl;

    // The status is not looked at: a 404 that arrived whole is Ok.
    bool Ok() const noexcept { return error.IsEmpty(); }
    core::BasicStringView<char8_t> Header(core::BasicStringView<char8_t> name) const
    {
        return FindHeader(headers, name);
    }
    core::BasicStringView<char8_t> BodyText() const noexcept
    {
        return core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(body.Data()), body.Size());
    }
};

} // namespace foundation::http
