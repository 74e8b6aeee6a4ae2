#include "Foundation/Fonts/DistanceField/DistanceFieldFontAtlas.h"
#include "Foundation/Fonts/RegionQuads.h"

namespace foundation::fonts
{

void DistanceFieldFontAtlas::SetPixels(core::u32 width, core::u32 height, core::Array<core::u8>&& pixels)
{
    m_width = width;
    m_height = height;
    m_pixels = std::move(pixels);
}

int DistanceFieldFontAtlas::GlyphFor(int codepoint) const
{
    core::i32 const* glyph = m_glyphs.Find(codepoint);
    return glyph != nullptr ? *glyph : -1;
}

bool DistanceFieldFontAtlas::TryGetRegion(int glyphIndex, AtlasRegion& region) const
{
    AtlasRegion const* found = m_regions.Find(glyphIndex);
    if (found == nullptr)
        return false;
    region = *found;
    return true;
}

bool DistanceFieldFontAtlas::BuildQuad(AtlasRegion const& region, float x, float y, bool advancePen, float& penX,
                                       GlyphQuad& quad) const
{
    bool const drawn = RegionQuad(region, x, y, m_width, m_height, 1.0f, 1.0f, quad);
    if (advancePen)
        penX = x + region.advanceX;
    return drawn;
}

bool DistanceFieldFontAtlas::GetGlyphQuad(int glyphIndex, float& penX, float penY, GlyphQuad& quad) const
{
    quad = GlyphQuad{};
    AtlasRegion const* region = m_regions.Find(glyphIndex);
    if (region == nullptr)
        return false;
    return BuildQuad(*region, penX, penY, true, penX, quad);
}

bool DistanceFieldFontAtlas::GetGlyphQuadAt(int glyphIndex, float x, float y, GlyphQuad& quad) const
{
    quad = GlyphQuad{};
    AtlasRegion const* region = m_regions.Find(glyphIndex);
    if (region == nullptr || region->IsEmpty())
        return false;
    float pen = x;
    return BuildQuad(*region, x, y, false, pen, quad);
}

} // namespace foundation::fonts
