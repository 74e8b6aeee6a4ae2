// One request of the threaded client, run on its worker: connect, write,
// read through a response parser, follow redirects.
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Core/Time/Time.h"
#include "Foundation/Http/HttpRequestText.h"
#include "Foundation/Http/HttpResponseReader.h"
#include "Foundation/Http/NativeHttpClient.h"
#include "Foundation/Net/TcpSocket.h"
#include "Foundation/Tls/NetByteStream.h"
#include "Foundation/Tls/TlsBackend.h"

#include <cstring>
#include <utility>

namespace foundation::http
{

namespace
{

using View = core::BasicStringView<char8_t>;
using Text = core::BasicString<char8_t>;

// Limits how late a cancel or time-out is noticed on a quiet socket. A larger value delays both, a
// smaller one wakes the worker more often.
constexpr core::i32 kWaitSliceMs = 10;

// Folds ASCII capitals only, independent of locale: 'A' (65) becomes 'a' (97), and every other
// byte must match exactly.
bool EqualsFolded(View a, View b) noexcept
{
    if (a.Size() != b.Size())
        return false;
    for (core::usize i = 0; i < a.Size(); ++i)
    {
        char8_t x = a[i];
        char8_t y = b[i];
        x = x >= u8'A' && x <= u8'Z' ? static_cast<char8_t>(x + 32) : x;
        y = y >= u8'A' && y <= u8'Z' ? static_cast<char8_t>(y + 32) : y;
        if (x != y)
            return false;
    }
    return true;
}


// Builds the head and body in one buffer. Method, host, path and headers are appended as they are,
// so Run passes them through RequestTextAllowed first.
core::Array<std::byte> RequestBytes(View method, HttpUrl const& url, core::Array<HttpHeader> const& headers,
                                    core::Array<std::byte> const& body)
{
    core::Array<std::byte> out;
    out.Reserve(256 + body.Size());
    AppendHttpText(out, method);
    AppendHttpText(out, u8" ");
    AppendHttpText(out, url.path.View());
    AppendHttpText(out, u8" HTTP/1.1\r\nHost: ");
    AppendHttpText(out, url.host.View());
    // The port is named only when it differs from the scheme's default: https on 443 sends the
    // bare host, https on 8443 adds ":8443".
    if (url.port != (url.secure ? 443 : 80))
        AppendHttpText(out, core::Format(u8":{}", url.port).View());
    AppendHttpText(out, u8"\r\n");
    // Null data means the caller gave no such header; one given by the caller is written in the
    // loop below instead.
    if (FindHeader(headers, u8"user-agent").Data() == nullptr)
        AppendHttpText(out, u8"User-Agent: QuoravelEngine/0.1.0-beta.4\r\n");
    // Asks for an unencoded body, as nothing here decompresses one, and for a close after the
    // answer, as each hop opens its own connection.
    AppendHttpText(out, u8"Accept-Encoding: identity\r\nConnection: close\r\n");
    // A put, post or patch without a body still states a length of 0, while a bodyless GET sends
    // no length.
    if (!body.IsEmpty())
        AppendHttpText(out, core::Format(u8"Content-Length: {}\r\n", body.Size()).View());
    else if (EqualsFolded(method, u8"put") || EqualsFolded(method, u8"post") || EqualsFolded(method, u8"patch"))
        AppendHttpText(out, u8"Content-Length: 0\r\n");
    for (HttpHeader const& header : headers)
    {
        View const name = header.name.View();
        // These three were already written from the URL, the body and the connection policy; a
        // caller's copy would repeat or contradict them.
        if (EqualsFolded(name, u8"host") || EqualsFolded(name, u8"content-length") ||
            EqualsFolded(name, u8"connection"))
            continue;
        AppendHttpText(out, name);
        AppendHttpText(out, u8": ");
        AppendHttpText(out, header.value.View());
        AppendHttpText(out, u8"\r\n");
    }
    AppendHttpText(out, u8"\r\n");
    core::usize const at = out.Size();
    out.Resize(at + body.Size());
    if (!body.IsEmpty())
        std::memcpy(out.Data() + at, body.Data(), body.Size());
    return out;
}

// Other 3xx codes, such as 304, are not followed and reach the caller as ordinary answers.
bool IsRedirectStatus(core::u32 status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// Each pass of the outer loop is one hop with its own socket, stream and parser; the URL, method,
// headers and body carry over and may be rewritten by a redirect. It returns either the last hop's
// answer or a response with nothing but an error.
HttpClientResponse NativeHttpClient::Run(core::u64 id, bool streaming, HttpClientRequest const& request)
{
    HttpClientResponse result;
    auto const fail = [&result](View text) -> HttpClientResponse&
    {
        result = HttpClientResponse{};
        result.error = Text(text);
        return result;
    };
    // Started once for the whole chain, so redirects share one time-out instead of renewing it.
    core::Stopwatch const clock = core::Stopwatch::StartNew();
    Text currentUrl = request.url;
    Text method = request.method;
    core::Array<std::byte> body = request.body;
    core::Array<HttpHeader> headers = request.headers;
    core::u32 redirects = 0;
    Progress progress{id, streaming, false};
    core::Array<std::byte> buffer;
    buffer.Resize(kReceiveBuffer);

    for (;;)
    {
        HttpUrl url;
        Text error;
        if (!ParseHttpUrl(currentUrl.View(), url, error))
            return fail(error.View());
        // Checked again on every hop, because after a redirect the host and path come from the
        // server's Location.
        if (!RequestTextAllowed(method.View(), url.host.View(), url.path.View(), headers))
            return fail(kRequestTextRefused);
        // An answer to HEAD may declare a length yet carry no body, so the reader must know not to
        // wait for one. A parser serves one message, hence a new reader per hop.
        HttpResponseReader reader(request.maxResponseBytes, EqualsFolded(method.View(), u8"HEAD"));
        HttpMessageParser& parser = reader.Parser();
        if (url.secure && m_tls == nullptr)
            return fail(u8"https needs a TLS backend, and this client has none");
        net::TcpSocket socket = net::TcpSocket::Connect(url.host.View(), url.port);
        if (!socket.IsOpen())
            return fail(core::Format(u8"'{}' could not be found", url.host.View()).View());
        core::UniquePtr<net::INetByteStream> stream;
        if (url.secure)
        {
            net::TlsClientConfig config;
            config.hostname = url.host;
            config.trust = m_trust;
            // Only HTTP/1.1 is offered, since the parser cannot read HTTP/2 frames.
            config.alpn.PushBack(Text(u8"http/1.1"));
            config.minVersion = net::TlsVersion::Tls12;
            config.maxVersion = net::TlsVersion::Tls13;
            stream = core::MakeUnique<net::TlsStream>(m_allocator, std::move(socket), m_tls->CreateClient(config));
        }
        else
        {
            stream = core::MakeUnique<net::PlainStream>(m_allocator, std::move(socket));
        }
        if (!stream)
            return fail(u8"the connection closed before the request went");
        core::Array<std::byte> const bytes = RequestBytes(method.View(), url, headers, body);
        if (stream->Send(core::Span<std::byte const>(bytes.Data(), bytes.Size())) < 0)
            return fail(u8"the connection closed before the request went");

        for (;;)
        {
            if (Abandoned())
                return fail(u8"cancelled");
            // Elapsed time is in nanoseconds: 2500000000 becomes 2.5 s before the comparison.
            if (static_cast<double>(clock.Elapsed()) / 1e9 > static_cast<double>(request.timeoutSeconds))
                return fail(core::Format(u8"timed out after {} s", request.timeoutSeconds).View());
            // The result is kept and acted on only after the reads below, so that an answer whose
            // sender has already closed is still read to its end.
            bool const alive = stream->Pump();
            bool received = false;
            for (;;)
            {
                core::i64 const got = stream->Receive(core::Span<std::byte>(buffer.Data(), buffer.Size()));
                if (got < 0)
                {
                    // A close is the normal end of a body sent without a length, so the parser
                    // decides whether the message is complete.
                    reader.OnPeerClosed();
                    break;
                }
                if (got == 0)
                    break;
                received = true;
                reader.Push(core::Span<std::byte const>(buffer.Data(), static_cast<core::usize>(got)),
                            [&] { OnProgress(progress, parser, request); });
                if (parser.State() != HttpMessageParser::ParseState::Incomplete)
                    break;
            }
            if (parser.State() == HttpMessageParser::ParseState::Complete)
                break;
            if (parser.State() == HttpMessageParser::ParseState::Failed)
            {
                if (parser.TooLarge())
                    return fail(core::Format(u8"the response is larger than {} bytes", request.maxResponseBytes).View());
                return fail(u8"the response could not be read (it ended early, or is not HTTP)");
            }
            // Reached only while the message is still incomplete, so a closed connection is an
            // error here; the stream's own reason is preferred if it has one.
            if (!alive)
            {
                View const failure = stream->Failure();
                return fail(failure.IsEmpty() ? View(u8"the connection closed before a response") : failure);
            }
            // Nothing came: sleep on the socket, waking for the cancel and
            // the time-out checks at least every kWaitSliceMs.
            if (!received)
                stream->Wait(kWaitSliceMs);
        }
        stream.Reset();
        OnProgress(progress, parser, request);

        View const location = FindHeader(parser.Headers(), u8"Location");
        // With maxRedirects at 0 the redirect itself is handed back with its status and headers
        // instead of failing; so is one without a Location.
        if (!IsRedirectStatus(parser.Status()) || request.maxRedirects == 0 || location.IsEmpty())
        {
            result.status = static_cast<u16>(parser.Status());
            result.headers = parser.Headers();
            result.body = std::move(parser.Body());
            result.finalUrl = currentUrl;
            return result;
        }
        // With a limit of 3, three redirects are followed and the fourth fails.
        if (redirects >= request.maxRedirects)
            return fail(core::Format(u8"too many redirects (more than {})", request.maxRedirects).View());
        Text next = ResolveHttpLocation(url, location);
        HttpUrl nextUrl;
        Text nextError;
        // A target that does not parse is not refused here: the next pass parses it again and
        // fails with that error.
        bool const parsed = ParseHttpUrl(next.View(), nextUrl, nextError);
        if (parsed && url.secure && !nextUrl.secure)
            return fail(core::Format(u8"an https request was redirected to http ({}): refused", next.View()).View());
        // Another scheme, port or host counts as a different origin, so the same host on another
        // port does too. Credentials meant for the first origin are removed, and stay removed even
        // if a later hop leads back.
        if (parsed && (nextUrl.secure != url.secure || nextUrl.port != url.port ||
                       !EqualsFolded(nextUrl.host.View(), url.host.View())))
        {
            // Runs from the end, so removing an entry does not shift those still to be visited.
            for (core::usize i = headers.Size(); i > 0; --i)
            {
                View const name = headers[i - 1].name.View();
                if (EqualsFolded(name, u8"cookie") || EqualsFolded(name, u8"authorization") ||
                    EqualsFolded(name, u8"proxy-authorization"))
                    headers.RemoveAt(i - 1);
            }
        }
        core::u32 const status = parser.Status();
        // A 302 after POST continues as GET without a body, and a 302 after PUT repeats the PUT
        // with its body. 307 and 308 always keep both.
        if (status == 303 || ((status == 301 || status == 302) && EqualsFolded(method.View(), u8"POST")))
        {
            method = Text(u8"GET");
            body.Clear();
        }
        currentUrl = std::move(next);
        ++redirects;
    }
}

} // namespace foundation::http
