#pragma once
// An 8-bit coverage atlas baked at cook time, possibly with oversampling:
// regions by glyph index, the glyph of each code point, a white texel.

#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Fonts/RegionQuads.h"

namespace foundation::fonts
{

class BakedFontAtlas final : public IFontAtlas
{
public:
    // No check of the byte count: the texture expansion refuses too few.
    void SetPixels(core::u32 width, core::u32 height, core::Array<core::u8>&& pixels);
    void SetRegion(int glyphIndex, AtlasRegion region) { m_regions.SetRegion(glyphIndex, region); }
    void SetGlyphFor(int codepoint, int glyphIndex) { m_regions.SetGlyphFor(codepoint, glyphIndex); }
    void SetWhitePixelUV(float u, float v) { m_whitePixel = core::Float2(u, v); }
    // A factor that is not above 0 (NaN included) is 1.
    void SetOversample(float x, float y);
    float OversampleX() const { return m_oversampleX; }
    float OversampleY() const { return m_oversampleY; }

    core::u32 Width() const override { return m_width; }
    core::u32 Height() const override { return m_height; }
    core::Span<core::u8 const> PixelData() const override { return {m_pixels.Data(), m_pixels.Size()}; }
    int GlyphFor(int codepoint) const override { return m_regions.GlyphFor(codepoint); }
    // Whenever a region is stored, empty or not.
    bool TryGetRegion(int glyphIndex, AtlasRegion& region) const override
    {
        return m_regions.TryGet(glyphIndex, region);
    }
    bool GetGlyphQuad(int glyphIndex, float& penX, float penY, GlyphQuad& quad) const override
    {
        return m_regions.GlyphQuad(glyphIndex, penX, penY, quad, m_width, m_height, m_oversampleX, m_oversampleY);
    }
    bool GetGlyphQuadAt(int glyphIndex, float x, float y, GlyphQuad& quad) const override
    {
        return m_regions.GlyphQuadAt(glyphIndex, x, y, quad, m_width, m_height, m_oversampleX, m_oversampleY);
    }
    bool Contains(int glyphIndex) const override { return m_regions.Find(glyphIndex) != nullptr; }
    core::Float2 WhitePixelUV() const override { return m_whitePixel; }

    // The quad at (x, y) unless the region is empty; the pen moves to x plus
    // the advance when asked, empty or not.
    bool BuildQuad(AtlasRegion const& region, float x, float y, bool advancePen, float& penX, GlyphQuad& quad) const
    {
        return m_regions.BuildQuad(region, x, y, advancePen, penX, quad, m_width, m_height, m_oversampleX,
                                   m_oversampleY);
    }
    core::HashMap<core::i32, AtlasRegion> const& Regions() const { return m_regions.Regions(); }
    core::HashMap<core::i32, core::i32> const& CodepointGlyphs() const { return m_regions.CodepointGlyphs(); }
    // Back to empty; the pixel buffer's capacity and the oversampling stay.
    void ClearForReload();

private:
    core::u32 m_width = 0;
    core::u32 m_height = 0;
    float m_oversampleX = 1.0f;
    float m_oversampleY = 1.0f;
    core::Array<core::u8> m_pixels;
    RegionTable m_regions;
    core::Float2 m_whitePixel;
};

} // namespace foundation::fonts
