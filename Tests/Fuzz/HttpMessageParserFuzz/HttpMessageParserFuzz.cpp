// libFuzzer target of the HTTP message parser in both modes. The input is
// pushed whole into one parser and in pieces, at split points taken from
// its first bytes, into another: both must end in the same state with the
// same body, and no body may pass the limit. With the top bit of the first
// byte set, the rest is text for the client's URL parser, its redirect
// resolver and the header-text parser of scripts instead.

#include "Foundation/Http/HttpMessageParser.h"
#include "Foundation/Http/HttpRequestText.h"
#include "Foundation/Http/HttpUrl.h"

#include <cstddef>
#include <cstdint>

namespace
{

using namespace foundation;
using http::HttpMessageParser;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool SameBytes(core::Array<std::byte> const& a, core::Array<std::byte> const& b)
{
    if (a.Size() != b.Size())
        return false;
    for (core::usize i = 0; i < a.Size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

using View = core::BasicStringView<char8_t>;

bool Holds(View text, char8_t unit)
{
    for (char8_t const at : text)
        if (at == unit)
            return true;
    return false;
}

// The text up to the first NUL is a URL, the rest a redirect's Location and
// a header text.
void FuzzRequestTexts(View text)
{
    core::usize cut = 0;
    while (cut < text.Size() && text[cut] != 0)
        ++cut;
    View const urlText = text.SubStr(0, cut);
    View const rest = cut < text.Size() ? text.SubStr(cut + 1, text.Size() - cut - 1) : View();

    http::HttpUrl url;
    core::BasicString<char8_t> error;
    if (http::ParseHttpUrl(urlText, url, error))
    {
        Require(!url.host.IsEmpty() && url.port != 0);
        Require(!url.path.IsEmpty() && url.path[0] == u8'/' && !Holds(url.path.View(), u8'#'));
        core::BasicString<char8_t> const resolved = http::ResolveHttpLocation(url, rest);
        http::HttpUrl next;
        if (http::ParseHttpUrl(resolved.View(), next, error))
            Require(next.port != 0 && !next.path.IsEmpty());
    }
    else
    {
        Require(!error.IsEmpty());
    }

    core::Array<http::HttpHeader> headers;
    http::ParseHttpHeaderText(rest, headers);
    for (http::HttpHeader const& header : headers)
    {
        Require(!Holds(header.name.View(), u8':') && !Holds(header.name.View(), u8'\n'));
        Require(!Holds(header.value.View(), u8'\n'));
        Require(header.value.IsEmpty() || header.value[0] != u8' ');
    }
    (void)http::RequestTextAllowed(urlText, url.host.View(), url.path.View(), headers);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size >= 1 && (data[0] & 0x80) != 0)
    {
        FuzzRequestTexts(View(reinterpret_cast<char8_t const*>(data + 1), size - 1));
        return 0;
    }
    if (size < 3)
        return 0;
    // Byte 0: mode, no-body and whether the peer closes at the end; byte 1:
    // the body limit; byte 2: the piece size of the split push.
    HttpMessageParser::Mode const mode =
        (data[0] & 1) != 0 ? HttpMessageParser::Mode::Response : HttpMessageParser::Mode::Request;
    core::u64 const maxBody = static_cast<core::u64>(data[1]) * 64;
    std::size_t const piece = static_cast<std::size_t>(data[2]) + 1;
    auto const* bytes = reinterpret_cast<std::byte const*>(data + 3);
    std::size_t const count = size - 3;

    HttpMessageParser whole(mode, maxBody);
    HttpMessageParser split(mode, maxBody);
    if ((data[0] & 2) != 0)
    {
        whole.SetNoBody();
        split.SetNoBody();
    }
    whole.Push({bytes, count});
    for (std::size_t at = 0; at < count; at += piece)
        split.Push({bytes + at, count - at < piece ? count - at : piece});
    if ((data[0] & 4) != 0)
    {
        whole.OnPeerClosed();
        split.OnPeerClosed();
        Require(whole.State() != HttpMessageParser::ParseState::Incomplete);
    }
    for (HttpMessageParser* parser : {&whole, &split})
        if (parser->State() != HttpMessageParser::ParseState::Failed)
            Require(parser->BodySoFar() <= maxBody);
    // The head limit counts body bytes that came in the same piece, and long
    // undecoded chunk lines fail between pieces: past it, the two may differ.
    if (count > HttpMessageParser::kHeadLimit)
        return 0;
    Require(whole.State() == split.State());
    Require(whole.TooLarge() == split.TooLarge());
    Require(whole.BodyLength() == split.BodyLength());
    if (whole.State() != HttpMessageParser::ParseState::Failed)
    {
        Require(SameBytes(whole.Body(), split.Body()));
        (void)http::FindHeader(whole.Headers(), u8"content-length");
    }
    return 0;
}
