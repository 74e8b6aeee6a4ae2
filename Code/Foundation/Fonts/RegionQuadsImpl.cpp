/*
 * Turns stored atlas regions into screen rectangles with texture coordinates. The two lookups by
 * glyph index reset the caller's quad, find the region and go through BuildQuad to RegionQuad,
 * which does the arithmetic. Atlas size and oversampling come in with each call, since the table
 * itself holds only its two maps.
 */
#include "Foundation/Fonts/RegionQuads.h"

namespace foundation::fonts
{

bool RegionQuad(AtlasRegion const& region, float x, float y, core::u32 atlasWidth, core::u32 atlasHeight,
                float oversampleX, float oversampleY, GlyphQuad& quad)
{
    if (region.IsEmpty())
        return false;
    // Texture coordinates are fractions of the atlas, so both sides must be nonzero for a
    // non-empty region. A region at x 64, 32 wide, in a 256 wide atlas gives s0 0.25 and s1 0.375;
    // at oversampling 2 it covers 16 pixels on screen.
    float const inverseWidth = 1.0f / static_cast<float>(atlasWidth);
    float const inverseHeight = 1.0f / static_cast<float>(atlasHeight);
    quad.x0 = x + region.offsetX;
    quad.y0 = y + region.offsetY;
    quad.x1 = quad.x0 + static_cast<float>(region.width) / oversampleX;
    quad.y1 = quad.y0 + static_cast<float>(region.height) / oversampleY;
    quad.s0 = static_cast<float>(region.x) * inverseWidth;
    quad.t0 = static_cast<float>(region.y) * inverseHeight;
    quad.s1 = static_cast<float>(region.x + region.width) * inverseWidth;
    quad.t1 = static_cast<float>(region.y + region.height) * inverseHeight;
    return true;
}

} // namespace foundation::fonts

namespace foundation::fonts
{

int RegionTable::GlyphFor(int codepoint) const
{
    core::i32 const* glyph = m_glyphs.Find(codepoint);
    // Testing the pointer keeps a stored index of 0 apart from an unmapped code point.
    return glyph != nullptr ? *glyph : -1;
}

bool RegionTable::TryGet(int glyphIndex, AtlasRegion& region) const
{
    AtlasRegion const* found = Find(glyphIndex);
    if (found == nullptr)
        return false;
    region = *found;
    return true;
}

void RegionTable::Clear()
{
    m_regions.Clear();
    m_glyphs.Clear();
}

bool RegionTable::BuildQuad(AtlasRegion const& region, float x, float y, bool advancePen, float& penX,
                            fonts::GlyphQuad& quad, core::u32 atlasWidth, core::u32 atlasHeight, float oversampleX,
                            float oversampleY) const
{
    bool const drawn = RegionQuad(region, x, y, atlasWidth, atlasHeight, oversampleX, oversampleY, quad);
    // Not tied to drawn, so a glyph without an image, such as a space, still takes its width.
    if (advancePen)
        penX = x + region.advanceX;
    return drawn;
}

bool RegionTable::GlyphQuad(int glyphIndex, float& penX, float penY, fonts::GlyphQuad& quad, core::u32 atlasWidth,
                            core::u32 atlasHeight, float oversampleX, float oversampleY) const
{
    // RegionQuad leaves the quad alone for an empty region, so without this reset a caller would
    // keep the previous glyph's values.
    quad = fonts::GlyphQuad{};
    AtlasRegion const* region = Find(glyphIndex);
    if (region == nullptr)
        return false;
    return BuildQuad(*region, penX, penY, true, penX, quad, atlasWidth, atlasHeight, oversampleX, oversampleY);
}

bool RegionTable::GlyphQuadAt(int glyphIndex, float x, float y, fonts::GlyphQuad& quad, core::u32 atlasWidth,
                              core::u32 atlasHeight, float oversampleX, float oversampleY) const
{
    quad = fonts::GlyphQuad{};
    AtlasRegion const* region = Find(glyphIndex);
    if (region == nullptr || region->IsEmpty())
        return false;
    // Only fills the reference parameter; with advancePen false it is never written.
    float pen = x;
    return BuildQuad(*region, x, y, false, pen, quad, atlasWidth, atlasHeight, oversampleX, oversampleY);
}

} // namespace foundation::fonts
