#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Fonts/Coverage/BakedFont.h"
#include "Foundation/Fonts/Coverage/BakedFontAtlas.h"
#include "Foundation/Fonts/RegionQuads.h"

namespace foundation::fonts
{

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

float BakedFont::MeasureString(core::BasicStringView<char8_t> text) const
{
    float pen = 0.0f;
    core::u32 previous = 0;
    bool first = true;
    for (core::u64 position = 0; position < text.Size();)
    {
        core::u64 length = 1;
        core::u32 const codepoint = DecodeUtf8(text, position, length);
        position += length;
        if (!first)
            pen += GetKerning(static_cast<int>(previous), static_cast<int>(codepoint));
        pen += GetGlyphInfo(static_cast<int>(codepoint)).advanceWidth;
        previous = codepoint;
        first = false;
    }
    return pen;
}

float BakedFont::MeasureString(core::BasicStringView<char8_t> text, core::Array<GlyphPosition>& positions) const
{
    positions.Clear();
    float pen = 0.0f;
    core::u32 previous = 0;
    core::i32 index = 0;
    for (core::u64 position = 0; position < text.Size(); ++index)
    {
        core::u64 length = 1;
        core::u32 const codepoint = DecodeUtf8(text, position, length);
        position += length;
        if (index > 0)
            pen += GetKerning(static_cast<int>(previous), static_cast<int>(codepoint));
        GlyphInfo const info = GetGlyphInfo(static_cast<int>(codepoint));
        GlyphPosition& glyph = positions.EmplaceBack();
        glyph.cluster = index;
        glyph.glyphIndex = info.glyphIndex;
        glyph.x = pen;
        glyph.advance = info.advanceWidth;
        glyph.info = info;
        pen += info.advanceWidth;
        previous = codepoint;
    }
    return pen;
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

int BakedFontAtlas::GlyphFor(int codepoint) const
{
    core::i32 const* glyph = m_glyphs.Find(codepoint);
    return glyph != nullptr ? *glyph : -1;
}

bool BakedFontAtlas::TryGetRegion(int glyphIndex, AtlasRegion& region) const
{
    AtlasRegion const* found = m_regions.Find(glyphIndex);
    if (found == nullptr)
        return false;
    region = *found;
    return true;
}

bool BakedFontAtlas::BuildQuad(AtlasRegion const& region, float x, float y, bool advancePen, float& penX,
                               GlyphQuad& quad) const
{
    bool const drawn = RegionQuad(region, x, y, m_width, m_height, m_oversampleX, m_oversampleY, quad);
    if (advancePen)
        penX = x + region.advanceX;
    return drawn;
}

bool BakedFontAtlas::GetGlyphQuad(int glyphIndex, float& penX, float penY, GlyphQuad& quad) const
{
    quad = GlyphQuad{};
    AtlasRegion const* region = m_regions.Find(glyphIndex);
    if (region == nullptr)
        return false;
    return BuildQuad(*region, penX, penY, true, penX, quad);
}

bool BakedFontAtlas::GetGlyphQuadAt(int glyphIndex, float x, float y, GlyphQuad& quad) const
{
    quad = GlyphQuad{};
    AtlasRegion const* region = m_regions.Find(glyphIndex);
    if (region == nullptr || region->IsEmpty())
        return false;
    float pen = x;
    return BuildQuad(*region, x, y, false, pen, quad);
}

void BakedFontAtlas::ClearForReload()
{
    m_regions.Clear();
    m_glyphs.Clear();
    m_pixels.Clear();
    m_width = 0;
    m_height = 0;
    m_whitePixel = core::Float2();
}

} // namespace foundation::fonts
