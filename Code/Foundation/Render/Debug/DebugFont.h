#pragma once
// The debug pass's built-in 8 x 8 bitmap font for the printable ASCII
// characters 32 to 126, laid out as 16 columns x 6 rows of cells in a
// 128 x 48 single-channel atlas; cell 95 (no character) is solid and serves
// rectangles and lines.
#include "Foundation/Core/Base.h"

namespace foundation::render
{

using core::f32;
using core::u32;
using core::u8;

inline constexpr u32 kFontAtlasWidth = 128;
inline constexpr u32 kFontAtlasHeight = 48;
inline constexpr u32 kFontGlyphCount = 95;
inline constexpr u32 kFontSolidCell = 95;

// One byte per glyph row, top row first, bit 7 the leftmost pixel.
extern u8 const kFontData[kFontGlyphCount * 8];

// 6144 bytes: 255 where a glyph bit is set and over all of the solid cell, else 0.
void GenerateFontAtlas(u8 (&texels)[kFontAtlasWidth * kFontAtlasHeight]) noexcept;

struct GlyphRect
{
    f32 u0 = 0.0f;
    f32 v0 = 0.0f;
    f32 u1 = 0.0f;
    f32 v1 = 0.0f;
};

// Texture coordinates of a printable character's cell (32 <= c <= 126).
GlyphRect GlyphCell(u8 character) noexcept;

} // namespace foundation::render
