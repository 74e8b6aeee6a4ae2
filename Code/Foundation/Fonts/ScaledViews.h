#pragma once
// One size of a font or atlas presented at another: every measure scaled by
// the ratio of the pixel heights, the atlas image and its texture coordinates
// shared. Neither view owns its base, which must outlive it.

#include "Foundation/Fonts/Interfaces.h"

namespace foundation::fonts
{

class ScaledFontView final : public IFont
{
public:
    // The scale is 1 for a base without a positive pixel height.
    ScaledFontView(IFont const& base, float pixelHeight);

    float Scale() const { return m_scale; }

    // BackendTypeId stays 0: a view never passes for its base's kind.
    core::BasicStringView<char8_t> FamilyName() const override { return m_base->FamilyName(); }
    core::Span<core::u8 const> SourceData() const override { return m_base->SourceData(); }
    // Line height and decoration computed afresh from the scaled values.
    FontMetrics Metrics() const override;
    float PixelHeight() const override { return m_pixelHeight; }
    GlyphInfo GetGlyphInfo(int codepoint) const override;
    float GetKerning(int first, int second) const override { return m_base->GetKerning(first, second) * m_scale; }
    bool HasGlyph(int codepoint) const override { return m_base->HasGlyph(codepoint); }
    float MeasureString(core::BasicStringView<char8_t> text) const override
    {
        return m_base->MeasureString(text) * m_scale;
    }
    float MeasureString(core::BasicStringView<char8_t> text, core::Array<GlyphPosition>& positions) const override;

private:
    IFont const* m_base;
    float m_pixelHeight;
    float m_scale;
};

class ScaledFontAtlasView final : public IFontAtlas
{
public:
    // The Scale() of the font view made for the same size.
    ScaledFontAtlasView(IFontAtlas const& base, float scale) : m_base(&base), m_scale(scale) {}

    core::u32 Width() const override { return m_base->Width(); }
    core::u32 Height() const override { return m_base->Height(); }
    core::Span<core::u8 const> PixelData() const override { return m_base->PixelData(); }
    int GlyphFor(int codepoint) const override { return m_base->GlyphFor(codepoint); }
    // Offsets and advance scaled; the rectangle stays in atlas pixels.
    bool TryGetRegion(int glyph, AtlasRegion& region) const override;
    bool GetGlyphQuad(int glyph, float& penX, float penY, GlyphQuad& quad) const override;
    bool GetGlyphQuadAt(int glyph, float x, float y, GlyphQuad& quad) const override;
    bool Contains(int glyph) const override { return m_base->Contains(glyph); }
    core::Float2 WhitePixelUV() const override { return m_base->WhitePixelUV(); }
    AtlasMode Mode() const override { return m_base->Mode(); }
    // In atlas pixels: not scaled.
    float DistanceFieldRange() const override { return m_base->DistanceFieldRange(); }

    // The quad of an unscaled base region at (x, y). The region's atlas size
    // stands for its screen size at the base's height, which holds for
    // atlases without oversampling.
    void BuildQuad(AtlasRegion const& region, float x, float y, GlyphQuad& quad) const;

private:
    IFontAtlas const* m_base;
    float m_scale;
};

} // namespace foundation::fonts
