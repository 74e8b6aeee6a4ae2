#pragma once
// An 8-bit coverage atlas baked at cook time, possibly with oversampling:
// regions by glyph index, the glyph of each code point, a white texel.

#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Fonts/Interfaces.h"

namespace foundation::fonts
{

class BakedFontAtlas final : public IFontAtlas
{
public:
    // No check of the byte count: the texture expansion refuses too few.
    void SetPixels(core::u32 width, core::u32 height, core::Array<core::u8>&& pixels);
    void SetRegion(int glyphIndex, AtlasRegion region) { m_regions.InsertOrAssign(glyphIndex, region); }
    void SetGlyphFor(int codepoint, int glyphIndex) { m_glyphs.InsertOrAssign(codepoint, glyphIndex); }
    void SetWhitePixelUV(float u, float v) { m_whitePixel = core::Float2(u, v); }
    // A factor that is not above 0 (NaN included) is 1.
    void SetOversample(float x, float y);
    float OversampleX() const { return m_oversampleX; }
    float OversampleY() const { return m_oversampleY; }

    core::u32 Width() const override { return m_width; }
    core::u32 Height() const override { return m_height; }
    core::Span<core::u8 const> PixelData() const override { return {m_pixels.Data(), m_pixels.Size()}; }
    int GlyphFor(int codepoint) const override;
    // Whenever a region is stored, empty or not.
    bool TryGetRegion(int glyphIndex, AtlasRegion& region) const override;
    bool GetGlyphQuad(int glyphIndex, float& penX, float penY, GlyphQuad& quad) const override;
    bool GetGlyphQuadAt(int glyphIndex, float x, float y, GlyphQuad& quad) const override;
    bool Contains(int glyphIndex) const override { return m_regions.Find(glyphIndex) != nullptr; }
    core::Float2 WhitePixelUV() const override { return m_whitePixel; }

    // The quad at (x, y) unless the region is empty; the pen moves to x plus
    // the advance when asked, empty or not.
    bool BuildQuad(AtlasRegion const& region, float x, float y, bool advancePen, float& penX, GlyphQuad& quad) const;
    core::HashMap<core::i32, AtlasRegion> const& Regions() const { return m_regions; }
    core::HashMap<core::i32, core::i32> const& CodepointGlyphs() const { return m_glyphs; }
    // Back to empty; the pixel buffer's capacity and the oversampling stay.
    void ClearForReload();

private:
    core::u32 m_width = 0;
    core::u32 m_height = 0;
    float m_oversampleX = 1.0f;
    float m_oversampleY = 1.0f;
    core::Array<core::u8> m_pixels;
    core::HashMap<core::i32, AtlasRegion> m_regions;
    core::HashMap<core::i32, core::i32> m_glyphs;
    core::Float2 m_whitePixel;
};

} // namespace foundation::fonts
