/*
 * Measures a line in one pass: the text is decoded step by step, the font supplies metrics and
 * kerning, and a running pen collects both.
 */
#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Fonts/MeasureLine.h"

namespace foundation::fonts
{

float MeasureLine(IFont const& font, core::BasicStringView<char8_t> text, core::Array<GlyphPosition>* positions,
                  bool kernAfterZero)
{
    if (positions != nullptr)
        positions->Clear();
    float pen = 0.0f;
    core::u32 previous = 0;
    core::i32 index = 0;
    for (core::u64 position = 0; position < text.Size(); ++index)
    {
        // The loop moves on by the length left here after decoding, so it must stay above zero for
        // the loop to end.
        core::u64 length = 1;
        core::u32 const codepoint = DecodeUtf8(text, position, length);
        position += length;
        GlyphInfo const info = font.GetGlyphInfo(static_cast<int>(codepoint));
        // A previous of 0 means either the start or a decoded U+0000; index tells them apart. With
        // advances 10 and 8 and kerning -1, x is 0 and 9, and the result is 17.
        if (index > 0 && (previous != 0 || kernAfterZero))
            pen += font.GetKerning(static_cast<int>(previous), static_cast<int>(codepoint));
        if (positions != nullptr)
        {
            GlyphPosition& glyph = positions->EmplaceBack();
            glyph.cluster = index;
            glyph.glyphIndex = info.glyphIndex;
            glyph.info = info;
            glyph.x = pen;
            glyph.advance = info.advanceWidth;
        }
        pen += info.advanceWidth;
        previous = codepoint;
    }
    return pen;
}

} // namespace foundation::fonts
