// The type-ahead prefix test of item views.
#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Gui/ItemView.h"

namespace foundation::gui
{

char32_t FoldSimpleCase(char32_t c)
{
    // These ranges have their lower case 0x20 higher, as 0x41 becomes 0x61. U+00D7 is the
    // multiplication sign and U+03A2 is unassigned, so both are left out.
    if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    // Here capitals are even and the small letter follows, as 0x100 becomes 0x101. U+0130 does not
    // pair that way.
    if (c >= 0x100 && c <= 0x137 && c != 0x130 && c % 2 == 0)
        return c + 1;
    if (c >= 0x14A && c <= 0x177 && c % 2 == 0)
        return c + 1;
    // In these two runs the parity flips: capitals are odd, so 0x139 becomes 0x13A.
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 1)
        return c + 1;
    if (c == 0x178)
        return 0xFF;
    return c;
}

bool StartsWithIgnoringCase(core::StringView text, core::StringView prefix)
{
    core::u64 t = 0;
    core::u64 p = 0;
    while (p < prefix.Size())
    {
        if (t >= text.Size())
            return false;
        core::u64 tl = 0;
        core::u64 pl = 0;
        char32_t const a = fonts::DecodeUtf8(text, t, tl);
        char32_t const b = fonts::DecodeUtf8(prefix, p, pl);
        if (FoldSimpleCase(a) != FoldSimpleCase(b))
            return false;
        // Advancing by at least one byte keeps the loop moving even if a decode reports length
        // zero.
        t += tl > 0 ? tl : 1;
        p += pl > 0 ? pl : 1;
    }
    return true;
}

} // namespace foundation::gui
