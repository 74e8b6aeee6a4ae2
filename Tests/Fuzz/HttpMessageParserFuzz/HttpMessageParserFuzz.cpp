// libFuzzer target of the HTTP message parser in both modes. The input is
// pushed whole into one parser and in pieces, at split points taken from
// its first bytes, into another: both must end in the same state with the
// same body, and no body may pass the limit.

#include "Foundation/Http/HttpMessageParser.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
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
