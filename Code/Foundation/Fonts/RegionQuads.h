#pragma once
// The glyph regions of an atlas baked at cook time, by glyph index, with the
// glyph of each code point, and the quads drawn from them. The coverage and
// distance-field atlases hold one each.

#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Fonts/Types.h"

namespace foundation::fonts
{

// The region's atlas size over the oversampling is its screen size; no
// rounding and no half-texel inset. Writes nothing for an empty region.
bool RegionQuad(AtlasRegion const& region, float x, float y, core::u32 atlasWidth, core::u32 atlasHeight,
                float oversampleX, float oversampleY, GlyphQuad& quad);

class RegionTable
{
public:
    void SetRegion(int glyphIndex, AtlasRegion region) { m_regions.InsertOrAssign(glyphIndex, region); }
    void SetGlyphFor(int codepoint, int glyphIndex) { m_glyphs.InsertOrAssign(codepoint, glyphIndex); }
    // -1 for an unmapped code point.
    int GlyphFor(int codepoint) const;
    AtlasRegion const* Find(int glyphIndex) const { return m_regions.Find(glyphIndex); }
    // A copy of any stored region, empty or not; `region` is untouched
    // without one.
    bool TryGet(int glyphIndex, AtlasRegion& region) const;
    void Clear();

    // The quad at (x, y) unless the region is empty; the pen moves to x plus
    // the advance when asked, empty or not.
    bool BuildQuad(AtlasRegion const& region, float x, float y, bool advancePen, float& penX, GlyphQuad& quad,
                   core::u32 atlasWidth, core::u32 atlasHeight, float oversampleX, float oversampleY) const;
    // An absent glyph gives false and leaves the pen; an empty region moves
    // it without a quad.
    bool GlyphQuad(int glyphIndex, float& penX, float penY, fonts::GlyphQuad& quad, core::u32 atlasWidth,
                   core::u32 atlasHeight, float oversampleX, float oversampleY) const;
    bool GlyphQuadAt(int glyphIndex, float x, float y, fonts::GlyphQuad& quad, core::u32 atlasWidth,
                     core::u32 atlasHeight, float oversampleX, float oversampleY) const;

    core::HashMap<core::i32, AtlasRegion> const& Regions() const { return m_regions; }
    core::HashMap<core::i32, core::i32> const& CodepointGlyphs() const { return m_glyphs; }

private:
    core::HashMap<core::i32, AtlasRegion> m_regions;
    core::HashMap<core::i32, core::i32> m_glyphs;
};

} // namespace foundation::fonts
