#pragma once
// The plain value types that pass through the font interfaces. Pixels, y
// growing downwards, the baseline of a line at y = 0; code points in int;
// glyph 0 is a font's missing glyph and -1 means none.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::fonts
{

struct FontLoadOptions
{
    // The distance from the highest ascender to the lowest descender is
    // scaled to this many pixels.
    float pixelHeight = 32.0f;
    core::i32 firstCodepoint = 32;
    // Inclusive.
    core::i32 lastCodepoint = 126;
    core::i32 atlasWidth = 512;
    core::i32 atlasHeight = 512;
    core::u8 oversampleX = 2;
    core::u8 oversampleY = 2;
    core::u8 padding = 2;
    bool distanceField = false;
    float distanceFieldRange = 4.0f;

    // 32-bit arithmetic: a range that runs backwards gives 0 or less.
    core::i32 CharacterCount() const { return lastCodepoint - firstCodepoint + 1; }

    static FontLoadOptions Default();
    static FontLoadOptions ExtendedLatin();
    static FontLoadOptions Small();
    static FontLoadOptions Large();
    static FontLoadOptions DistanceField();
};

// Relative to the baseline; the underline below it, the strikethrough above.
struct TextDecorationMetrics
{
    float underlineOffset = 0.0f;
    float underlineThickness = 1.0f;
    float strikethroughOffset = 0.0f;
    float strikethroughThickness = 1.0f;

    static TextDecorationMetrics FromFontMetrics(float ascent, float pixelHeight);
};

struct FontMetrics
{
    float ascent = 0.0f;
    // As the font gives it: negative for descenders.
    float descent = 0.0f;
    float lineGap = 0.0f;
    float lineHeight = 0.0f;
    float pixelHeight = 0.0f;
    // Font design units to pixels.
    float scale = 1.0f;
    TextDecorationMetrics decoration;

    FontMetrics() = default;
    FontMetrics(float ascent, float descent, float lineGap, float pixelHeight, float scale);
    FontMetrics(float ascent, float descent, float lineGap, float pixelHeight, float scale,
                TextDecorationMetrics decoration);

    static FontMetrics Default() { return FontMetrics(0.0f, 0.0f, 0.0f, 0.0f, 1.0f); }
};

// A missing glyph has every metric 0 and no bitmap.
struct GlyphInfo
{
    core::i32 codepoint = 0;
    // 0 or less: the font has no glyph for the code point.
    core::i32 glyphIndex = 0;
    float advanceWidth = 0.0f;
    float leftSideBearing = 0.0f;
    // The bitmap box: left edge from the pen, top edge from the baseline
    // (negative above it).
    float boundsX = 0.0f;
    float boundsY = 0.0f;
    float boundsWidth = 0.0f;
    float boundsHeight = 0.0f;
    bool hasBitmap = false;
};

struct GlyphPosition
{
    // Code points, not bytes, into the shaped text.
    core::i32 cluster = 0;
    core::i32 glyphIndex = 0;
    float x = 0.0f;
    // The caller's y, or the line's top for wrapped text; drawing adds the
    // ascent to reach the baseline.
    float y = 0.0f;
    float advance = 0.0f;
    GlyphInfo info;
    core::i32 clusterLength = 1;
    float offsetX = 0.0f;
    // Positive downwards.
    float offsetY = 0.0f;
    // Into the shaping request's font list.
    core::u8 fontIndex = 0;
    bool rightToLeft = false;
};

// Screen rectangle and atlas coordinates (t grows downwards); all zero when
// not produced.
struct GlyphQuad
{
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float s0 = 0.0f;
    float t0 = 0.0f;
    float s1 = 0.0f;
    float t1 = 0.0f;
};

struct AtlasRegion
{
    core::u16 x = 0;
    core::u16 y = 0;
    core::u16 width = 0;
    core::u16 height = 0;
    // Screen pixels from the pen position and the baseline.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float advanceX = 0.0f;

    bool IsEmpty() const { return width == 0 || height == 0; }
    // No rounding and no half-texel inset.
    void GetUVs(core::u32 atlasWidth, core::u32 atlasHeight, float& s0, float& t0, float& s1, float& t1) const;
};

// Code point indices; start is never above end.
struct SelectionRange
{
    core::i32 start = 0;
    core::i32 end = 0;

    SelectionRange() = default;
    SelectionRange(core::i32 a, core::i32 b) : start(a < b ? a : b), end(a < b ? b : a) {}

    static SelectionRange FromAnchorActive(core::i32 anchor, core::i32 active)
    {
        return SelectionRange(anchor, active);
    }
    bool IsEmpty() const { return start == end; }
    core::i32 Length() const { return end - start; }
    bool Contains(core::i32 index) const { return start <= index && index < end; }
};

struct HitTestResult
{
    // The cluster of the glyph hit.
    core::i32 position = 0;
    // On the trailing half of that glyph, or past the end of the text.
    bool trailing = false;
    // Within a glyph's advance.
    bool inside = false;
    // In wrapped text; else 0.
    core::i32 line = 0;
    // position plus the cluster's length.
    core::i32 after = 0;

    core::i32 InsertionIndex() const { return trailing ? after : position; }
};

// Selection highlights; not the core's rectangle.
struct Rectangle
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct FontCacheKey
{
    core::BasicString<char8_t> family;
    float size = 0.0f;

    FontCacheKey() = default;
    FontCacheKey(core::BasicStringView<char8_t> familyName, float pixelSize) : family(familyName), size(pixelSize) {}

    // Families byte for byte, sizes within 0.001.
    bool Equals(FontCacheKey const& other) const;
};

enum class AtlasMode : core::u8
{
    Coverage = 0,
    DistanceField = 1,
};

// Horizontal placement of a line in its box.
enum class TextAlignment : core::u32
{
    Left = 0,
    Center = 1,
    Right = 2,
};

// Vertical placement of a line's baseline in its box; any other value puts
// the baseline on the box's top edge.
enum class VerticalAlignment : core::u32
{
    Top = 0,
    Middle = 1,
    Bottom = 2,
};

} // namespace foundation::fonts

namespace foundation::core
{

// The family's FNV-1a hash times 31, plus size x 100 truncated; a size whose
// product is NaN or out of the 64-bit range adds 0 or saturates rather than
// reaching an undefined conversion.
template <>
struct Hash<fonts::FontCacheKey>
{
    u64 operator()(fonts::FontCacheKey const& key) const noexcept;
};

} // namespace foundation::core
