/*
 * Makes and checks the pieces of the WebSocket upgrade. On the server side
 * ValidateWebSocketUpgrade takes the key out of a finished request, and
 * BuildWebSocketUpgradeResponse turns a key into the 101 answer through ComputeWebSocketAccept. A
 * client passes the key it sent to ComputeWebSocketAccept and compares the result with the
 * server's header. Sha1 and Base64Encode beneath it work on whole inputs in memory and keep no
 * state between calls.
 */
#include "Foundation/Net/WebSocket/WebSocketHandshake.h"

#include "Foundation/Http/HttpMessageParser.h"

#include <cstring>

namespace foundation::net
{

namespace
{

using core::u32;
using core::u64;
using core::usize;
using View = core::BasicStringView<char8_t>;

constexpr char8_t kTable[] = u8"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Fixed by RFC 6455 and shared by both ends; with any other text the accept values would not
// match.
constexpr char8_t kAcceptGuid[] = u8"258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Finds the word anywhere in the text, in either letter case, so a list such as "keep-alive,
// Upgrade" matches too.
bool ContainsFolded(View text, View word) noexcept
{
    auto lower = [](char8_t unit) { return unit >= u8'A' && unit <= u8'Z' ? char8_t(unit + 32) : unit; };
    for (usize start = 0; start + word.Size() <= text.Size(); ++start)
    {
        usize i = 0;
        while (i < word.Size() && lower(text[start + i]) == lower(word[i]))
            ++i;
        if (i == word.Size())
            return true;
    }
    return false;
}

core::Array<std::byte> BytesOf(View text)
{
    core::Array<std::byte> bytes;
    bytes.Resize(text.Size());
    if (!text.IsEmpty())
        std::memcpy(bytes.Data(), text.Data(), text.Size());
    return bytes;
}

u32 Rotate(u32 value, int bits) noexcept
{
    // `bits` has to be 1 to 31, since a shift by 32 is undefined; the hash uses 1, 5 and 30.
    return (value << bits) | (value >> (32 - bits));
}

} // namespace

bool ValidateWebSocketUpgrade(http::HttpMessageParser const& request, core::BasicString<char8_t>& key)
{
    if (request.State() != http::HttpMessageParser::ParseState::Complete)
        return false;
    if (request.Method().View() != View(u8"GET"))
        return false;
    core::Array<http::HttpHeader> const& headers = request.Headers();
    View const upgrade = http::FindHeader(headers, u8"Upgrade");
    if (upgrade.Size() < 9 || !ContainsFolded(upgrade, u8"websocket"))
        return false;
    if (!ContainsFolded(http::FindHeader(headers, u8"Connection"), u8"upgrade"))
        return false;
    if (http::FindHeader(headers, u8"Sec-WebSocket-Version") != View(u8"13"))
        return false;
    View const requestKey = http::FindHeader(headers, u8"Sec-WebSocket-Key");
    if (requestKey.IsEmpty())
        return false;
    key = core::BasicString<char8_t>(requestKey);
    return true;
}

core::Array<std::byte> BuildWebSocketUpgradeResponse(View key)
{
    core::BasicString<char8_t> text(View(u8"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                         u8"Connection: Upgrade\r\nSec-WebSocket-Accept: "));
    text.Append(ComputeWebSocketAccept(key).View());
    text.Append(View(u8"\r\n\r\n"));
    return BytesOf(text.View());
}

core::Array<std::byte> BuildWebSocketRejectResponse()
{
    // The zero length ends the answer at the blank line, so the client waits for no body.
    return BytesOf(u8"HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

core::BasicString<char8_t> ComputeWebSocketAccept(View key)
{
    // The key is hashed as the characters sent, not decoded first. A 24-character key and the 36
    // of the constant make 60 bytes, which hash to 20 and encode to 28 characters.
    core::BasicString<char8_t> text(key);
    text.Append(View(kAcceptGuid));
    std::byte digest[20];
    Sha1({reinterpret_cast<std::byte const*>(text.Data()), text.Size()}, digest);
    return Base64Encode({digest, sizeof(digest)});
}

void Sha1(core::Span<std::byte const> data, std::byte* digest)
{
    u32 h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    u64 const bitLength = static_cast<u64>(data.Size()) * 8;
    // Leaves room for the 0x80 byte and the 8-byte length, rounded up to whole blocks: 55 bytes
    // fit in 64, while 60 need (60 + 72) / 64 * 64 = 128.
    usize const padded = (data.Size() + 9 + 63) / 64 * 64;
    std::byte block[64];
    for (usize offset = 0; offset < padded; offset += 64)
    {
        // Padding is made block by block, so the input needs no padded copy. The bit length goes
        // in high byte first: the shift is 56 at `padded - 8` and 0 at `padded - 1`.
        for (usize i = 0; i < 64; ++i)
        {
            usize const at = offset + i;
            if (at < data.Size())
                block[i] = data[at];
            else if (at == data.Size())
                block[i] = std::byte{0x80};
            else if (at >= padded - 8)
                block[i] = static_cast<std::byte>((bitLength >> (8 * (padded - 1 - at))) & 0xFF);
            else
                block[i] = std::byte{0};
        }
        // The block is read as 16 big-endian words, whatever the byte order of the machine, and
        // stretched to 80.
        u32 w[80];
        for (usize i = 0; i < 16; ++i)
            w[i] = (u32(static_cast<core::u8>(block[4 * i])) << 24) | (u32(static_cast<core::u8>(block[4 * i + 1])) << 16) |
                   (u32(static_cast<core::u8>(block[4 * i + 2])) << 8) | u32(static_cast<core::u8>(block[4 * i + 3]));
        for (usize i = 16; i < 80; ++i)
            w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        // 80 rounds in four groups of 20, where the group picks the mixing function and the
        // constant. The sums rely on unsigned wrapping at 32 bits.
        for (usize i = 0; i < 80; ++i)
        {
            u32 f = 0;
            u32 k = 0;
            if (i < 20)
            {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            }
            else if (i < 40)
            {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            }
            else if (i < 60)
            {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            }
            else
            {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            u32 const t = Rotate(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = Rotate(b, 30);
            b = a;
            a = t;
        }
        // Added to, not replaced, so a block's result depends on the blocks before it.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    for (usize i = 0; i < 5; ++i)
        for (usize j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::byte>((h[i] >> (24 - 8 * j)) & 0xFF);
}

core::BasicString<char8_t> Base64Encode(core::Span<std::byte const> data)
{
    core::BasicString<char8_t> out;
    char8_t quad[4];
    for (usize i = 0; i < data.Size(); i += 3)
    {
        // Missing bytes of the last group count as zero bits and show as "=". A single byte 0x4D
        // gives the group 0x4D0000, so indexes 19 and 16, and the output is "TQ==".
        usize const left = data.Size() - i;
        u32 group = u32(static_cast<core::u8>(data[i])) << 16;
        if (left > 1)
            group |= u32(static_cast<core::u8>(data[i + 1])) << 8;
        if (left > 2)
            group |= u32(static_cast<core::u8>(data[i + 2]));
        quad[0] = kTable[(group >> 18) & 63];
        quad[1] = kTable[(group >> 12) & 63];
        quad[2] = left > 1 ? kTable[(group >> 6) & 63] : u8'=';
        quad[3] = left > 2 ? kTable[group & 63] : u8'=';
        out.Append(quad, 4);
    }
    return out;
}

} // namespace foundation::net
