/*
 * Presents a font and its atlas at another size by multiplying the base's measures on each call,
 * with no copy of glyph data or pixels. Text measuring runs through the font view's own scaled
 * values, and both quad methods read the base region and share BuildQuad, which applies the scale
 * once.
 */
#include "Foundation/Fonts/MeasureLine.h"
#include "Foundation/Fonts/ScaledViews.h"

namespace foundation::fonts
{

// A base of 32 shown at 24 gives a scale of 0.75.
ScaledFontView::ScaledFontView(IFont const& base, float pixelHeight)
    : m_base(&base), m_pixelHeight(pixelHeight),
      m_scale(base.PixelHeight() > 0.0f ? pixelHeight / base.PixelHeight() : 1.0f)
{
}

FontMetrics ScaledFontView::Metrics() const
{
    FontMetrics const base = m_base->Metrics();
    return FontMetrics(base.ascent * m_scale, base.descent * m_scale, base.lineGap * m_scale, m_pixelHeight,
                       base.scale * m_scale);
}

GlyphInfo ScaledFontView::GetGlyphInfo(int codepoint) const
{
    GlyphInfo info = m_base->GetGlyphInfo(codepoint);
    info.advanceWidth *= m_scale;
    info.leftSideBearing *= m_scale;
    info.boundsX *= m_scale;
    info.boundsY *= m_scale;
    info.boundsWidth *= m_scale;
    info.boundsHeight *= m_scale;
    return info;
}

float ScaledFontView::MeasureString(core::BasicStringView<char8_t> text, core::Array<GlyphPosition>& positions) const
{
    // Passing the view itself makes advances and kerning arrive already scaled, so the result must
    // not be multiplied again.
    return MeasureLine(*this, text, &positions, false);
}

bool ScaledFontAtlasView::TryGetRegion(int glyph, AtlasRegion& region) const
{
    if (!m_base->TryGetRegion(glyph, region))
        return false;
    region.offsetX *= m_scale;
    region.offsetY *= m_scale;
    region.advanceX *= m_scale;
    return true;
}

void ScaledFontAtlasView::BuildQuad(AtlasRegion const& region, float x, float y, GlyphQuad& quad) const
{
    // Takes the base's region: one from this view's TryGetRegion would have its offsets scaled
    // twice. At scale 0.5, offset 4, width 20 and x 100 give 102 to 112.
    quad.x0 = region.offsetX * m_scale + x;
    quad.y0 = region.offsetY * m_scale + y;
    quad.x1 = quad.x0 + static_cast<float>(region.width) * m_scale;
    quad.y1 = quad.y0 + static_cast<float>(region.height) * m_scale;
    region.GetUVs(m_base->Width(), m_base->Height(), quad.s0, quad.t0, quad.s1, quad.t1);
}

bool ScaledFontAtlasView::GetGlyphQuad(int glyph, float& penX, float penY, GlyphQuad& quad) const
{
    quad = GlyphQuad{};
    AtlasRegion region;
    if (!m_base->TryGetRegion(glyph, region))
        return false;
    bool const drawn = !region.IsEmpty();
    if (drawn)
        BuildQuad(region, penX, penY, quad);
    // The pen moves after the quad is placed, and also for an empty region such as a space, where
    // the result is false.
    penX += region.advanceX * m_scale;
    return drawn;
}

bool ScaledFontAtlasView::GetGlyphQuadAt(int glyph, float x, float y, GlyphQuad& quad) const
{
    quad = GlyphQuad{};
    AtlasRegion region;
    if (!m_base->TryGetRegion(glyph, region) || region.IsEmpty())
        return false;
    BuildQuad(region, x, y, quad);
    return true;
}

} // namespace foundation::fonts
