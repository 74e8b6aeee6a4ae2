#include "Foundation/Http/HttpRequestText.h"

namespace foundation::http
{

namespace
{

using View = core::BasicStringView<char8_t>;

bool IsTokenByte(char8_t unit) noexcept
{
    if ((unit >= u8'a' && unit <= u8'z') || (unit >= u8'A' && unit <= u8'Z') || (unit >= u8'0' && unit <= u8'9'))
        return true;
    for (char8_t const allowed : View(u8"!#$%&'*+-.^_`|~"))
        if (unit == allowed)
            return true;
    return false;
}

bool FreeOfBreaks(View text) noexcept
{
    for (char8_t const unit : text)
        if (unit == u8'\r' || unit == u8'\n' || unit == 0)
            return false;
    return true;
}

bool NameAllowed(View name) noexcept
{
    for (char8_t const unit : name)
        if (unit == u8':' || unit == u8' ' || unit == u8'\t')
            return false;
    return FreeOfBreaks(name);
}

} // namespace

bool RequestTextAllowed(View method, View host, View path, core::Array<HttpHeader> const& headers)
{
    for (char8_t const unit : method)
        if (!IsTokenByte(unit))
            return false;
    if (!FreeOfBreaks(host) || !FreeOfBreaks(path))
        return false;
    for (HttpHeader const& header : headers)
        if (!NameAllowed(header.name.View()) || !FreeOfBreaks(header.value.View()))
            return false;
    return true;
}

void ParseHttpHeaderText(View text, core::Array<HttpHeader>& out)
{
    core::usize start = 0;
    while (start < text.Size())
    {
        core::usize end = start;
        while (end < text.Size() && text[end] != u8'\n')
            ++end;
        View line = text.SubStr(start, end - start);
        start = end + 1;
        if (!line.IsEmpty() && line[line.Size() - 1] == u8'\r')
            line = line.SubStr(0, line.Size() - 1);
        core::usize colon = 0;
        while (colon < line.Size() && line[colon] != u8':')
            ++colon;
        if (colon == line.Size())
            continue;
        core::usize valueStart = colon + 1;
        while (valueStart < line.Size() && line[valueStart] == u8' ')
            ++valueStart;
        out.PushBack(HttpHeader{core::BasicString<char8_t>(line.SubStr(0, colon)),
                                core::BasicString<char8_t>(line.SubStr(valueStart, line.Size() - valueStart))});
    }
}

} // namespace foundation::http
