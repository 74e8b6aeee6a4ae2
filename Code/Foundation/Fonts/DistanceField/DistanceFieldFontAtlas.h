#pragma once
// A distance-field atlas baked at cook time: four bytes per pixel, read with a
// distance range in atlas pixels; its glyph images stay sharp at any size.

#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Fonts/Interfaces.h"

namespace foundation::fonts
{

class DistanceFieldFontAtlas final : public IFontAtlas
{
public:
    void SetPixels(core::u32 width, core::u32 height, core::Array<core::u8>&& pixels);
    void SetRegion(int glyphIndex, AtlasRegion region) { m_regions.InsertOrAssign(glyphIndex, region); }
    void SetGlyphFor(int codepoint, int glyphIndex) { m_glyphs.InsertOrAssign(codepoint, glyphIndex); }
    void SetWhitePixelUV(float u, float v) { m_whitePixel = core::Float2(u, v); }
    void SetPixelRange(float range) { m_pixelRange = range; }

    core::u32 Width() const override { return m_width; }
    core::u32 Height() const override { return m_height; }
    core::Span<core::u8 const> PixelData() const override { return {m_pixels.Data(), m_pixels.Size()}; }
    int GlyphFor(int codepoint) const override;
    bool TryGetRegion(int glyphIndex, AtlasRegion& region) const override;
    bool GetGlyphQuad(int glyphIndex, float& penX, float penY, GlyphQuad& quad) const override;
    bool GetGlyphQuadAt(int glyphIndex, float x, float y, GlyphQuad& quad) const override;
    bool Contains(int glyphIndex) const override { return m_regions.Find(glyphIndex) != nullptr; }
    core::Float2 WhitePixelUV() const override { return m_whitePixel; }
    AtlasMode Mode() const override { return AtlasMode::DistanceField; }
    float DistanceFieldRange() const override { return m_pixelRange; }

    // Screen size equals atlas size at the baked height.
    bool BuildQuad(AtlasRegion const& region, float x, float y, bool advancePen, float& penX, GlyphQuad& quad) const;
    core::HashMap<core::i32, AtlasRegion> const& Regions() const { return m_regions; }
    core::HashMap<core::i32, core::i32> const& CodepointGlyphs() const { return m_glyphs; }

private:
    core::u32 m_width = 0;
    core::u32 m_height = 0;
    float m_pixelRange = 4.0f;
    core::Array<core::u8> m_pixels;
    core::HashMap<core::i32, AtlasRegion> m_regions;
    core::HashMap<core::i32, core::i32> m_glyphs;
    core::Float2 m_whitePixel;
};

} // namespace foundation::fonts
