/*
 * Performs one blocking HTTP exchange over a plain socket: connect, send the request, then feed
 * received bytes to a response parser until it completes or fails. The socket calls return at once
 * when they cannot proceed, and each phase then sleeps through Wait, drawing on one shared budget.
 * Every failure comes back as a text in the result, and a received answer of any status counts as
 * success.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Http/HttpRequestText.h"
#include "Foundation/Http/HttpFetch.h"
#include "Foundation/Http/HttpResponseReader.h"

#include <cstring>

namespace foundation::http
{

namespace
{

using View = core::BasicStringView<char8_t>;
using Text = core::BasicString<char8_t>;
using FetchResult = core::Result<HttpResponse, Text>;


// Takes one wait from the budget; false when none is left.
bool Wait(core::u32& budget)
{
    // Tested before sleeping, so a time-out of 0 still permits any step that needs no waiting.
    if (budget == 0)
        return false;
    core::sys::SleepMilliseconds(1);
    --budget;
    return true;
}

} // namespace

FetchResult HttpFetch(View host, core::u16 port, HttpRequest const& request, core::u32 timeoutMs)
{
    core::u32 budget = timeoutMs;
    net::TcpSocket socket = net::TcpSocket::Connect(host, port);
    if (!socket.IsOpen())
        return FetchResult(core::Format(u8"could not open a socket to {}:{}", host, port));
    // A positive status means connected, a negative one failed, and zero still in progress, which
    // costs one wait.
    for (;;)
    {
        core::i32 const status = socket.ConnectStatus();
        if (status > 0)
            break;
        if (status < 0)
            return FetchResult(core::Format(u8"connect to {}:{} failed", host, port));
        if (!Wait(budget))
            return FetchResult(core::Format(u8"connect to {}:{} timed out", host, port));
    }

    core::Array<std::byte> bytes;
    bytes.Reserve(256 + request.body.Size());
    AppendHttpText(bytes, request.method.IsEmpty() ? View(u8"GET") : request.method.View());
    AppendHttpText(bytes, u8" ");
    AppendHttpText(bytes, request.target.IsEmpty() ? View(u8"/") : request.target.View());
    AppendHttpText(bytes, u8" HTTP/1.1\r\nHost: ");
    AppendHttpText(bytes, host);
    AppendHttpText(bytes, u8"\r\n");
    for (HttpHeader const& header : request.headers)
    {
        AppendHttpText(bytes, header.name.View());
        AppendHttpText(bytes, u8": ");
        AppendHttpText(bytes, header.value.View());
        AppendHttpText(bytes, u8"\r\n");
    }
    // The length is always stated, as 0 for an empty body, and the blank line ends the head.
    AppendHttpText(bytes, core::Format(u8"Content-Length: {}\r\nConnection: close\r\n\r\n", request.body.Size()).View());
    core::usize const at = bytes.Size();
    bytes.Resize(at + request.body.Size());
    if (!request.body.IsEmpty())
        std::memcpy(bytes.Data() + at, request.body.Data(), request.body.Size());

    core::usize sent = 0;
    while (sent < bytes.Size())
    {
        // The socket may take only part: if 200 of 300 bytes go, the next call offers the 100 from
        // offset 200.
        core::i64 const took = socket.Send(core::Span<std::byte const>(bytes.Data() + sent, bytes.Size() - sent));
        // Must come before the cast below, which would turn a negative result into a huge offset.
        if (took < 0)
            return FetchResult(Text(u8"connection closed while sending the request"));
        if (took == 0 && !Wait(budget))
            return FetchResult(Text(u8"request send timed out"));
        sent += static_cast<core::usize>(took);
    }

    // The first argument caps the body at 16777216 bytes (16 MiB), which keeps an endless answer
    // from filling memory.
    HttpResponseReader reader(16777216, false);
    HttpMessageParser& parser = reader.Parser();
    std::byte buffer[4096];
    for (;;)
    {
        core::i64 const got = socket.Receive(core::Span<std::byte>(buffer, sizeof(buffer)));
        if (got > 0)
        {
            reader.Push(core::Span<std::byte const>(buffer, static_cast<core::usize>(got)));
            if (parser.State() == HttpMessageParser::ParseState::Complete)
                break;
            if (parser.State() == HttpMessageParser::ParseState::Failed)
                return FetchResult(Text(u8"malformed HTTP response"));
            // Received data costs no budget, so a long answer that keeps flowing does not time
            // out.
            continue;
        }
        if (got == 0)
        {
            if (!Wait(budget))
                return FetchResult(Text(u8"response read timed out"));
            continue;
        }
        // The peer has closed. That completes a body sent without a length, but cuts short one
        // whose declared length or last chunk has not arrived.
        reader.OnPeerClosed();
        if (parser.State() == HttpMessageParser::ParseState::Complete)
            break;
        return FetchResult(Text(u8"connection closed mid-response"));
    }
    HttpResponse response;
    response.status = static_cast<int>(parser.Status());
    response.headers = parser.Headers();
    // The body is moved out rather than copied, as the parser is not used again.
    response.body = std::move(parser.Body());
    return FetchResult(std::move(response));
}

} // namespace foundation::http
