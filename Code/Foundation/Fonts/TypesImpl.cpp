/*
 * Supplies the arithmetic behind the font value types: load presets, metrics derived from a font's
 * ascent and descent, atlas coordinates, and the comparison and hash of cache keys. Both
 * FontMetrics constructors end in the one that computes the line height; the shorter one derives
 * the decoration first. The destructor of CachedFont is also defined here.
 */
#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Fonts/Types.h"

#include <cmath>

namespace foundation::fonts
{

namespace
{

FontLoadOptions Preset(float pixelHeight, core::i32 last, core::i32 side, core::u8 oversample, core::u8 padding,
                       bool distanceField)
{
    FontLoadOptions options;
    options.pixelHeight = pixelHeight;
    options.firstCodepoint = 32;
    options.lastCodepoint = last;
    options.atlasWidth = side;
    options.atlasHeight = side;
    options.oversampleX = oversample;
    options.oversampleY = oversample;
    options.padding = padding;
    options.distanceField = distanceField;
    options.distanceFieldRange = 4.0f;
    return options;
}

} // namespace

FontLoadOptions FontLoadOptions::Default()
{
    return Preset(32.0f, 126, 512, 2, 2, false);
}

FontLoadOptions FontLoadOptions::ExtendedLatin()
{
    // 32 to 255 is 224 characters against the 95 of the default range, on an atlas with twice the
    // side.
    return Preset(32.0f, 255, 1024, 2, 2, false);
}

FontLoadOptions FontLoadOptions::Small()
{
    return Preset(16.0f, 126, 256, 2, 2, false);
}

FontLoadOptions FontLoadOptions::Large()
{
    return Preset(64.0f, 126, 1024, 2, 2, false);
}

FontLoadOptions FontLoadOptions::DistanceField()
{
    return Preset(32.0f, 126, 512, 1, 4, true);
}

TextDecorationMetrics TextDecorationMetrics::FromFontMetrics(float ascent, float pixelHeight)
{
    TextDecorationMetrics decoration;
    decoration.underlineOffset = 0.12f * pixelHeight;
    float const thickness = 0.05f * pixelHeight;
    // At least one pixel: a height of 32 gives 1.6, while 16 would give 0.8 and is raised to 1.
    decoration.underlineThickness = thickness > 1.0f ? thickness : 1.0f;
    // Negative because y grows downwards and the line sits above the baseline.
    decoration.strikethroughOffset = -0.35f * ascent;
    decoration.strikethroughThickness = decoration.underlineThickness;
    return decoration;
}

FontMetrics::FontMetrics(float ascent, float descent, float lineGap, float pixelHeight, float scale)
    : FontMetrics(ascent, descent, lineGap, pixelHeight, scale,
                  TextDecorationMetrics::FromFontMetrics(ascent, pixelHeight))
{
}

FontMetrics::FontMetrics(float ascent, float descent, float lineGap, float pixelHeight, float scale,
                         TextDecorationMetrics decoration)
    : ascent(ascent), descent(descent), lineGap(lineGap), lineHeight(ascent - descent + lineGap),
      pixelHeight(pixelHeight), scale(scale), decoration(decoration)
{
}

void AtlasRegion::GetUVs(core::u32 atlasWidth, core::u32 atlasHeight, float& s0, float& t0, float& s1, float& t1) const
{
    float const w = static_cast<float>(atlasWidth);
    float const h = static_cast<float>(atlasHeight);
    s0 = static_cast<float>(x) / w;
    t0 = static_cast<float>(y) / h;
    // The sum is made in int, so it cannot wrap at 16 bits. In a 512-wide atlas, x = 128 and width
    // 64 give s0 = 0.25 and s1 = 0.375.
    s1 = static_cast<float>(x + width) / w;
    t1 = static_cast<float>(y + height) / h;
}

bool FontCacheKey::Equals(FontCacheKey const& other) const
{
    return family.View() == other.family.View() && std::fabs(size - other.size) < 0.001f;
}

CachedFont::~CachedFont()
{
    // The entry owns all three objects, which must have come from this allocator; the font goes
    // last.
    allocator->Delete(shaper);
    allocator->Delete(atlas);
    allocator->Delete(font);
}

} // namespace foundation::fonts

namespace foundation::core
{

u64 Hash<fonts::FontCacheKey>::operator()(fonts::FontCacheKey const& key) const noexcept
{
    u64 const family = Fnv1a64(key.family.Data(), key.family.Size());
    double const scaled = static_cast<double>(key.size) * 100.0;
    // Truncation toward zero only where it is defined.
    i64 size = 0;
    // As a double this limit rounds up to 2^63, one past the largest i64, so equality must
    // saturate too.
    if (scaled >= 9223372036854775807.0)
        size = INT64_MAX;
    else if (scaled <= -9223372036854775808.0)
        size = INT64_MIN;
    else if (scaled == scaled)
        size = static_cast<i64>(scaled);
    return family * 31u + static_cast<u64>(size);
}

} // namespace foundation::core
