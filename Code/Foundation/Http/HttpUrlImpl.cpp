/*
 * Splits an absolute http or https address into the parts needed to connect and ask, and turns a
 * redirect target back into such an address. ResolveHttpLocation just joins text, so it is
 * ParseHttpUrl that checks the result and drops its fragment. The two search helpers report a miss
 * as the size of the text, and the slicing after them relies on that.
 */
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Http/HttpUrl.h"

#include <cstring>

namespace foundation::http
{

namespace
{

using View = core::BasicStringView<char8_t>;
using Text = core::BasicString<char8_t>;

char8_t FoldAscii(char8_t unit) noexcept
{
    return unit >= u8'A' && unit <= u8'Z' ? static_cast<char8_t>(unit + 32) : unit;
}

// `prefix` is lower case.
bool StartsWithFolded(View text, View prefix) noexcept
{
    if (text.Size() < prefix.Size())
        return false;
    for (core::usize i = 0; i < prefix.Size(); ++i)
        if (FoldAscii(text[i]) != prefix[i])
            return false;
    return true;
}

// Index of the first unit at or after `from` that occurs in `units`. A miss gives the size, so
// SubStr(0, result) then keeps the whole text.
core::usize FindFirst(View text, View units, core::usize from = 0) noexcept
{
    for (core::usize i = from; i < text.Size(); ++i)
        for (char8_t const unit : units)
            if (text[i] == unit)
                return i;
    return text.Size();
}

core::usize FindLast(View text, char8_t unit) noexcept
{
    // `i` stays one past the unit looked at, because an unsigned index counted down below 0 would
    // wrap.
    for (core::usize i = text.Size(); i > 0; --i)
        if (text[i - 1] == unit)
            return i - 1;
    return text.Size();
}

// `from` may equal the size, which gives an empty view, but must not exceed it, or the length
// wraps.
View Tail(View text, core::usize from) noexcept
{
    return text.SubStr(from, text.Size() - from);
}

u16 DefaultPort(bool secure) noexcept
{
    return secure ? 443 : 80;
}

} // namespace

bool ParseHttpUrl(View text, HttpUrl& out, Text& error)
{
    // Drops what an earlier parse left in `out`; `secure`, for one, is assigned for https alone.
    out = HttpUrl{};
    View rest;
    if (StartsWithFolded(text, u8"https://"))
    {
        out.secure = true;
        rest = Tail(text, 8);
    }
    else if (StartsWithFolded(text, u8"http://"))
    {
        rest = Tail(text, 7);
    }
    else
    {
        error = core::Format(u8"'{}' is not an http:// or https:// URL", text);
        return false;
    }
    core::usize const authorityEnd = FindFirst(rest, u8"/?#");
    View const authority = rest.SubStr(0, authorityEnd);
    View remainder = Tail(rest, authorityEnd);
    remainder = remainder.SubStr(0, FindFirst(remainder, u8"#"));

    // User information up to the last '@' is dropped. An '@' in the path or query cannot match, as
    // the authority is already cut off.
    core::usize const at = FindLast(authority, u8'@');
    View const hostPart = at == authority.Size() ? authority : Tail(authority, at + 1);
    if (hostPart.IsEmpty())
    {
        error = core::Format(u8"'{}' names no host", text);
        return false;
    }
    // Tested before the colon search, which would split "[::1]" inside the address.
    if (hostPart[0] == u8'[')
    {
        error = Text(u8"an IPv6 address is not supported (the sockets are IPv4)");
        return false;
    }
    core::usize const colon = FindLast(hostPart, u8':');
    View const host = hostPart.SubStr(0, colon);
    if (host.IsEmpty())
    {
        error = core::Format(u8"'{}' names no host", text);
        return false;
    }
    out.host = Text(host);
    out.port = DefaultPort(out.secure);
    if (colon != hostPart.Size())
    {
        View const digits = Tail(hostPart, colon + 1);
        core::u32 value = 0;
        bool good = !digits.IsEmpty();
        for (char8_t const unit : digits)
        {
            good = good && unit >= u8'0' && unit <= u8'9';
            // Held at 65536 so that long runs of digits cannot wrap.
            value = value * 10 + static_cast<core::u32>(unit - u8'0');
            value = value > 65535 ? 65536 : value;
        }
        // No digits, "80a", "0" and "65536" fail here; "65535" passes. After a non-digit `value`
        // means nothing and `good` decides.
        if (!good || value == 0 || value > 65535)
        {
            error = core::Format(u8"'{}' has a bad port", text);
            return false;
        }
        out.port = static_cast<u16>(value);
    }
    if (remainder.IsEmpty())
    {
        out.path = Text(u8"/");
    }
    else if (remainder[0] == u8'?')
    {
        out.path = Text(u8"/");
        out.path.Append(remainder);
    }
    else
    {
        out.path = Text(remainder);
    }
    return true;
}

Text ResolveHttpLocation(HttpUrl const& base, View location)
{
    if (StartsWithFolded(location, u8"http://") || StartsWithFolded(location, u8"https://"))
        return Text(location);
    Text out(base.secure ? u8"https:" : u8"http:");
    // "//other/x" brings its own host and takes just the scheme from the base.
    if (location.Size() >= 2 && location[0] == u8'/' && location[1] == u8'/')
    {
        out.Append(location);
        return out;
    }
    out.Append(u8"//");
    out.Append(base.host.View());
    if (base.port != DefaultPort(base.secure))
        out.Append(core::Format(u8":{}", base.port).View());
    if (!location.IsEmpty() && location[0] == u8'/')
    {
        out.Append(location);
        return out;
    }
    View const path = base.path.View();
    // The query is cut first because it may hold slashes: base path "/a/b?r=/c" with location "d"
    // gives "/a/d".
    View const directory = path.SubStr(0, FindFirst(path, u8"?"));
    core::usize const slash = FindLast(directory, u8'/');
    if (slash != directory.Size())
        out.Append(directory.SubStr(0, slash + 1));
    out.Append(location);
    return out;
}

HttpClientRequest HttpClientRequest::Get(View url)
{
    HttpClientRequest request;
    request.url = Text(url);
    return request;
}

HttpClientRequest HttpClientRequest::Post(View url, View contentType, View body)
{
    HttpClientRequest request;
    request.method = Text(u8"POST");
    request.url = Text(url);
    request.headers.PushBack(HttpHeader{Text(u8"Content-Type"), Text(contentType)});
    request.body.Resize(body.Size());
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!body.IsEmpty())
        std::memcpy(request.body.Data(), body.Data(), body.Size());
    return request;
}

} // namespace foundation::http
