// libFuzzer target of font files. Whatever the bytes, opening them either
// fails with an error or gives a font whose names, metrics, glyphs, bitmaps
// and kerning can all be asked for, and which HarfBuzz shapes; nothing reads
// outside the file.

#include "Foundation/Fonts/HarfBuzz/HarfBuzzTextShaper.h"
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"

#include <cstddef>
#include <cstdint>

namespace
{

using namespace foundation;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Includes 0 and characters that many fonts lack; the last value needs more than 16 bits.
constexpr int kCodepoints[] = {0, ' ', 'A', 'V', 'f', 'i', 0xE9, 0x0627, 0x0644, 0x05D0, 0x4E00, 0xFFFD, 0x1F600};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    core::Array<core::u8> bytes;
    bytes.Resize(size);
    // The fuzzer's buffer is const, while Initialize is handed an array to take over, so the bytes
    // are copied first.
    for (std::size_t index = 0; index < size; ++index)
        bytes[index] = data[index];
    fonts::TrueTypeFont font;
    if (font.Initialize(static_cast<core::Array<core::u8>&&>(bytes), 24.0f) != core::ErrorCode::Ok)
        return 0;

    Require(!font.FamilyName().IsEmpty());
    fonts::FontMetrics const metrics = font.Metrics();
    // Only NaN differs from itself, so this rejects a NaN line height but lets infinity through.
    Require(metrics.lineHeight == metrics.lineHeight);
    core::Array<core::u8> pixels;
    for (int codepoint : kCodepoints)
    {
        fonts::GlyphInfo const info = font.GetGlyphInfo(codepoint);
        Require(info.codepoint == codepoint);
        int width = 0, height = 0, x = 0, y = 0;
        // A glyph that can't be rasterized is accepted. One that can must fill width times height
        // bytes, multiplied in 64 bits so that large sizes don't overflow int.
        if (font.RasterizeGlyph(codepoint, pixels, width, height, x, y))
            Require(pixels.Size() == static_cast<core::u64>(width) * static_cast<core::u64>(height));
        for (int other : {int('V'), int('A'), 0x0627})
            (void)font.GetKerning(codepoint, other);
    }
    core::Array<fonts::GlyphPosition> positions;
    font.MeasureString(u8"AVfi \u00E9\u0644\u0627", positions);
    // One position per code point, not per byte or ligature: the text has 8 code points but takes
    // 11 bytes in UTF-8.
    Require(positions.Size() == 8);

    fonts::HarfBuzzTextShaper shaper;
    core::Array<fonts::GlyphPosition> glyphs;
    Require(shaper.ShapeText(font, u8"Hello fi \u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD", glyphs)
                .HasValue());
    float height = 0.0f;
    // Unlike the shaping above, wrapping has no required result; the call is there to run the code
    // on this font.
    shaper.ShapeTextWrapped(font, u8"wrap these words\nplease", 40.0f, glyphs, height);
    int const reach[] = {'f', 'i', 0x0644, 0x0627};
    core::Array<int> reachable;
    shaper.CollectReachableGlyphs(font, core::Span<int const>(reach, 4), reachable);
    return 0;
}
