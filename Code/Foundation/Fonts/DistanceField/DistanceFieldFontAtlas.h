/*
 * Holds the pixels, size, white texel and distance range of the atlas, and answers the IFontAtlas
 * queries from them. Glyph regions and the code point map sit in a RegionTable, to which lookups
 * and quad building are forwarded together with the current atlas size. Quads therefore depend on
 * SetPixels as well as on SetRegion, and both have to be called before quads are asked for.
 */
#pragma once
// A distance-field atlas baked at cook time: four bytes per pixel, read with a
// distance range in atlas pixels; its glyph images stay sharp at any size.

#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Fonts/RegionQuads.h"

namespace foundation::fonts
{

class DistanceFieldFontAtlas final : public IFontAtlas
{
public:
    // Takes over the buffer as given. At four bytes per pixel, a 256 by 256 atlas comes with
    // 262144 bytes.
    void SetPixels(core::u32 width, core::u32 height, core::Array<core::u8>&& pixels);
    void SetRegion(int glyphIndex, AtlasRegion region) { m_regions.SetRegion(glyphIndex, region); }
    void SetGlyphFor(int codepoint, int glyphIndex) { m_regions.SetGlyphFor(codepoint, glyphIndex); }
    void SetWhitePixelUV(float u, float v) { m_whitePixel = core::Float2(u, v); }
    void SetPixelRange(float range) { m_pixelRange = range; }

    core::u32 Width() const override { return m_width; }
    core::u32 Height() const override { return m_height; }
    core::Span<core::u8 const> PixelData() const override { return {m_pixels.Data(), m_pixels.Size()}; }
    int GlyphFor(int codepoint) const override { return m_regions.GlyphFor(codepoint); }
    bool TryGetRegion(int glyphIndex, AtlasRegion& region) const override
    {
        return m_regions.TryGet(glyphIndex, region);
    }
    // Both factors are 1 because this atlas carries no oversampling; the pen goes by reference so
    // that the table can move it.
    bool GetGlyphQuad(int glyphIndex, float& penX, float penY, GlyphQuad& quad) const override
    {
        return m_regions.GlyphQuad(glyphIndex, penX, penY, quad, m_width, m_height, 1.0f, 1.0f);
    }
    // The position is taken by value, so no pen of the caller moves.
    bool GetGlyphQuadAt(int glyphIndex, float x, float y, GlyphQuad& quad) const override
    {
        return m_regions.GlyphQuadAt(glyphIndex, x, y, quad, m_width, m_height, 1.0f, 1.0f);
    }
    // An empty region counts too, so true does not promise a quad.
    bool Contains(int glyphIndex) const override { return m_regions.Find(glyphIndex) != nullptr; }
    core::Float2 WhitePixelUV() const override { return m_whitePixel; }
    AtlasMode Mode() const override { return AtlasMode::DistanceField; }
    float DistanceFieldRange() const override { return m_pixelRange; }

    // Screen size equals atlas size at the baked height.
    bool BuildQuad(AtlasRegion const& region, float x, float y, bool advancePen, float& penX, GlyphQuad& quad) const
    {
        return m_regions.BuildQuad(region, x, y, advancePen, penX, quad, m_width, m_height, 1.0f, 1.0f);
    }
    core::HashMap<core::i32, AtlasRegion> const& Regions() const { return m_regions.Regions(); }
    core::HashMap<core::i32, core::i32> const& CodepointGlyphs() const { return m_regions.CodepointGlyphs(); }

private:
    core::u32 m_width = 0;
    core::u32 m_height = 0;
    // In atlas pixels; holds until SetPixelRange replaces it.
    float m_pixelRange = 4.0f;
    core::Array<core::u8> m_pixels;
    RegionTable m_regions;
    core::Float2 m_whitePixel;
};

} // namespace foundation::fonts
