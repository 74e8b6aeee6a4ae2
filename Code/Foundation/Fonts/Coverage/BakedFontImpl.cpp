/*
 * Answers glyph, kerning and measuring queries from tables filled beforehand, and implements the
 * setters that give the coverage atlas its pixels and oversampling. Kerning sits under one 64-bit
 * key per ordered pair, and both MeasureString overloads hand this font to MeasureLine. Both
 * classes can be emptied in place and filled again.
 */
#include "Foundation/Fonts/Coverage/BakedFont.h"
#include "Foundation/Fonts/Coverage/BakedFontAtlas.h"
#include "Foundation/Fonts/MeasureLine.h"

namespace foundation::fonts
{

// The first value fills the upper 32 bits and the second the lower, so (65, 86) gives
// 0x0000004100000056 and the reversed pair gives another key. Going through u32 before widening
// keeps a negative second value from setting the upper half.
core::i64 BakedFont::PackKey(int first, int second)
{
    core::u64 const high = static_cast<core::u64>(static_cast<core::u32>(first)) << 32;
    return static_cast<core::i64>(high | static_cast<core::u32>(second));
}

GlyphInfo BakedFont::GetGlyphInfo(int codepoint) const
{
    GlyphInfo const* info = m_glyphs.Find(codepoint);
    return info != nullptr ? *info : GlyphInfo{};
}

float BakedFont::GetKerning(int first, int second) const
{
    float const* amount = m_kerning.Find(PackKey(first, second));
    return amount != nullptr ? *amount : 0.0f;
}

// Kerning between every two code points, U+0000 included.
float BakedFont::MeasureString(core::BasicStringView<char8_t> text) const
{
    return MeasureLine(*this, text, nullptr, true);
}

float BakedFont::MeasureString(core::BasicStringView<char8_t> text, core::Array<GlyphPosition>& positions) const
{
    return MeasureLine(*this, text, &positions, true);
}

void BakedFont::ClearForReload()
{
    m_glyphs.Clear();
    m_kerning.Clear();
    m_familyName.Clear();
    m_pixelHeight = 0.0f;
    m_metrics = FontMetrics::Default();
}

void BakedFontAtlas::SetPixels(core::u32 width, core::u32 height, core::Array<core::u8>&& pixels)
{
    m_width = width;
    m_height = height;
    m_pixels = std::move(pixels);
}

void BakedFontAtlas::SetOversample(float x, float y)
{
    m_oversampleX = x > 0.0f ? x : 1.0f;
    m_oversampleY = y > 0.0f ? y : 1.0f;
}

void BakedFontAtlas::ClearForReload()
{
    m_regions.Clear();
    m_pixels.Clear();
    m_width = 0;
    m_height = 0;
    m_whitePixel = core::Float2();
}

} // namespace foundation::fonts
