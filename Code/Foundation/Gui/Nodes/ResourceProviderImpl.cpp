/*
 * Serves SVG documents by name: a data URL is decoded, parsed and kept in a list keyed by its full
 * text, while any other name goes straight to the host's loader and is not kept here. Decoding
 * cuts the URL at its first comma, undoes percent escapes and then, if the header asks for it,
 * base64. Parsed documents come from the provider's allocator and go back to it on destruction.
 */
#include "Foundation/Gui/Nodes/ResourceProvider.h"

#include "Foundation/Gui/Style/CssValues.h"
#include "Foundation/Gui/Text/TextRuns.h"
#include "Foundation/Vg/Svg/Loader.h"

#include <utility>

namespace foundation::gui
{

using core::u64;

namespace
{

void PercentDecode(core::StringView text, core::String& out)
{
    for (u64 i = 0; i < text.Size(); ++i)
    {
        // An escape needs two hex digits after the percent sign, so "%3C" gives 3 * 16 + 12 = 60,
        // '<'. A cut-off or malformed one is copied through unchanged.
        int const high = text[i] == u8'%' && i + 2 < text.Size() ? detail::HexDigit(text[i + 1]) : -1;
        int const low = high >= 0 ? detail::HexDigit(text[i + 2]) : -1;
        if (low >= 0)
        {
            out.PushBack(static_cast<char8_t>(high * 16 + low));
            i += 2;
            continue;
        }
        out.PushBack(text[i]);
    }
}

int Base64Value(char8_t unit)
{
    if (unit >= u8'A' && unit <= u8'Z')
        return unit - u8'A';
    if (unit >= u8'a' && unit <= u8'z')
        return unit - u8'a' + 26;
    if (unit >= u8'0' && unit <= u8'9')
        return unit - u8'0' + 52;
    // Both the standard and the URL-safe alphabet are accepted, even mixed in one payload.
    if (unit == u8'+' || unit == u8'-')
        return 62;
    if (unit == u8'/' || unit == u8'_')
        return 63;
    return -1;
}

bool EndsWithBase64(core::StringView header)
{
    constexpr char const* kTag = ";base64";
    if (header.Size() < 7)
        return false;
    for (u64 i = 0; i < 7; ++i)
    {
        // ASCII capitals are folded, so ";BASE64" matches too.
        char8_t unit = header[header.Size() - 7 + i];
        if (unit >= u8'A' && unit <= u8'Z')
            unit = static_cast<char8_t>(unit - u8'A' + u8'a');
        if (unit != static_cast<char8_t>(kTag[i]))
            return false;
    }
    return true;
}

} // namespace

IResourceProvider::IResourceProvider(core::IAllocator& allocator) : m_allocator(&allocator), m_inlineSvgs(allocator) {}

core::String IResourceProvider::NameOf(core::StringView name)
{
    core::String quoted(u8"'");
    quoted.Append(name);
    quoted.Append(u8"'");
    return quoted;
}

IResourceProvider::~IResourceProvider()
{
    for (InlineSvg& entry : m_inlineSvgs)
        if (entry.document != nullptr)
            m_allocator->Delete(entry.document);
}

void IResourceProvider::operator delete(void*)
{
    __builtin_trap();
}

vg::svg::SVGDocument const* IResourceProvider::Svg(core::StringView name)
{
    if (!IsSvgDataUrl(name))
        return LoadSvg(name);
    for (InlineSvg const& entry : m_inlineSvgs)
        if (entry.url.View() == name)
            return entry.document;
    // Added before decoding, so a bad URL keeps its null document and is not tried again. Growing
    // the list may move entries, but not the separately allocated documents handed out.
    InlineSvg& entry = m_inlineSvgs.EmplaceBack();
    entry.url = core::String(name);
    core::String text;
    if (DecodeSvgDataUrl(name, text))
    {
        core::Result<vg::svg::SVGDocument, core::ErrorCode> loaded = vg::svg::SVGLoader::Load(text.View());
        if (loaded.HasValue())
            entry.document = m_allocator->New<vg::svg::SVGDocument>(std::move(loaded.Value()));
    }
    return entry.document;
}

bool DecodeSvgDataUrl(core::StringView url, core::String& out)
{
    out.Clear();
    if (url.IsEmpty() || !IsSvgDataUrl(url))
        return false;
    u64 comma = 0;
    while (comma < url.Size() && url[comma] != u8',')
        ++comma;
    if (comma == url.Size())
        return false;
    core::StringView const header = url.SubStr(0, comma);
    core::StringView const payload = url.SubStr(comma + 1, url.Size() - comma - 1);
    if (!EndsWithBase64(header))
    {
        PercentDecode(payload, out);
        return true;
    }
    core::String encoded;
    // Percent escapes go first, since base64 characters may themselves be escaped, as "%2B" for
    // '+'.
    PercentDecode(payload, encoded);
    core::u32 bits = 0;
    int pending = 0;
    for (char8_t unit : encoded)
    {
        if (unit == u8'\t' || unit == u8'\n' || unit == u8'\r' || unit == u8' ' || unit == u8'=')
            continue;
        int const value = Base64Value(unit);
        if (value < 0)
            return false;
        // Old bits fall off the top harmlessly, as fewer than 8 are ever waiting. For "PH", 15 and
        // 7 make 967 with 12 bits pending; shifted right by 4 that gives 60, '<'. Bits left at the
        // end are dropped.
        bits = (bits << 6) | static_cast<core::u32>(value);
        pending += 6;
        if (pending >= 8)
        {
            pending -= 8;
            out.PushBack(static_cast<char8_t>((bits >> pending) & 0xFF));
        }
    }
    return true;
}

} // namespace foundation::gui
