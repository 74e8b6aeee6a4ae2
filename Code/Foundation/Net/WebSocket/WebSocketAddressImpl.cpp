/*
 * Splits a WebSocket address into scheme, path, host and port, writing each part into the config
 * as it is found. A missing path becomes "/", and a missing port comes from the caller's default
 * or from the scheme. Since fields are written before later parts are checked, the config is
 * complete only after a true result.
 */
#include "Foundation/Net/WebSocket/WebSocketClientSocket.h"

namespace foundation::net
{

namespace
{

char8_t Lower(char8_t unit) noexcept
{
    return unit >= u8'A' && unit <= u8'Z' ? static_cast<char8_t>(unit - u8'A' + u8'a') : unit;
}

// Only `text` is folded, so `prefix` has to be given in lower case.
bool StartsWithNoCase(core::BasicStringView<char8_t> text, core::BasicStringView<char8_t> prefix) noexcept
{
    if (text.Size() < prefix.Size())
        return false;
    for (core::usize i = 0; i < prefix.Size(); ++i)
        if (Lower(text[i]) != prefix[i])
            return false;
    return true;
}

} // namespace

bool ParseWebSocketAddress(core::BasicStringView<char8_t> address, u16 defaultPort, WebSocketClientConfig& out)
{
    core::usize schemeLength = 0;
    if (address.Size() > 5 && StartsWithNoCase(address, u8"wss://"))
    {
        out.secure = true;
        schemeLength = 6;
    }
    else if (StartsWithNoCase(address, u8"ws://"))
    {
        out.secure = false;
        schemeLength = 5;
    }
    else
        return false;

    core::BasicStringView<char8_t> const rest = address.SubStr(schemeLength, address.Size() - schemeLength);
    // The full length stands for "no slash", so the host part then runs to the end; `colon` below
    // works the same way.
    core::usize slash = rest.Size();
    for (core::usize i = 0; i < rest.Size(); ++i)
        if (rest[i] == u8'/')
        {
            slash = i;
            break;
        }
    core::BasicStringView<char8_t> const hostPart = rest.SubStr(0, slash);
    out.path.Clear();
    if (slash < rest.Size())
        out.path.Append(rest.SubStr(slash, rest.Size() - slash));
    else
        out.path.PushBack(u8'/');

    core::usize colon = hostPart.Size();
    // Searched from the end, so the last colon splits: "localhost:8080" gives colon 9 and digits
    // "8080".
    for (core::usize i = hostPart.Size(); i > 0; --i)
        if (hostPart[i - 1] == u8':')
        {
            colon = i - 1;
            break;
        }
    out.host.Clear();
    out.host.Append(hostPart.SubStr(0, colon));
    if (colon == hostPart.Size())
        out.port = defaultPort != 0 ? defaultPort : (out.secure ? u16(443) : u16(80));
    else
    {
        core::BasicStringView<char8_t> const digits = hostPart.SubStr(colon + 1, hostPart.Size() - colon - 1);
        if (digits.IsEmpty())
            return false;
        core::u32 port = 0;
        for (char8_t digit : digits)
        {
            if (digit < u8'0' || digit > u8'9')
                return false;
            port = port * 10 + static_cast<core::u32>(digit - u8'0');
            // Tested after each digit, so `port` never passes 655359 and cannot wrap, however many
            // digits follow.
            if (port > 65535)
                return false;
        }
        if (port == 0)
            return false;
        out.port = static_cast<u16>(port);
    }
    return !out.host.IsEmpty();
}

} // namespace foundation::net
