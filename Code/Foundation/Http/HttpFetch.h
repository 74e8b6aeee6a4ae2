#pragma once
// One plain-HTTP request on the calling thread, waiting for the whole
// answer: for tools and tests talking to a local server. No TLS, no
// redirects, no URL parsing.
#include "Foundation/Core/Result.h"
#include "Foundation/Http/HttpServer.h"

namespace foundation::http
{

// An empty method is GET, an empty target "/". `timeoutMs` counts the 1 ms
// waits while the socket had nothing to do, shared by connect, send and read.
core::Result<HttpResponse, core::BasicString<char8_t>> HttpFetch(core::BasicStringView<char8_t> host, core::u16 port,
                                                                 HttpRequest const& request, core::u32 timeoutMs);

} // namespace foundation::http
