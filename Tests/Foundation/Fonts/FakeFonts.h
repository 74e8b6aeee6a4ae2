#pragma once
// Fonts and atlases of the tests' own making: a fixed advance per code point
// and a chosen set of glyphs, so that shaping and itemisation show their rules
// without a font file.
#include "Foundation/Fonts/Interfaces.h"

#include <set>
#include <vector>

namespace foundation::fonts::testing
{

class FakeFont final : public IFont
{
public:
    explicit FakeFont(std::set<int> glyphs = {}, float advance = 10.0f)
        : m_glyphs(std::move(glyphs)), m_advance(advance)
    {
    }

    core::BasicStringView<char8_t> FamilyName() const override { return u8"Fake"; }
    core::Span<core::u8 const> SourceData() const override { return {}; }
    FontMetrics Metrics() const override { return FontMetrics(8.0f, -2.0f, 0.0f, 10.0f, 1.0f); }
    float PixelHeight() const override { return 10.0f; }
    GlyphInfo GetGlyphInfo(int codepoint) const override
    {
        GlyphInfo info;
        info.codepoint = codepoint;
        info.glyphIndex = HasGlyph(codepoint) ? codepoint : 0;
        info.advanceWidth = m_advance;
        return info;
    }
    float GetKerning(int, int) const override { return 0.0f; }
    // Without a chosen set, every code point has a glyph.
    bool HasGlyph(int codepoint) const override { return m_glyphs.empty() || m_glyphs.count(codepoint) != 0; }
    float MeasureString(core::BasicStringView<char8_t>) const override { return 0.0f; }
    float MeasureString(core::BasicStringView<char8_t>, core::Array<GlyphPosition>& positions) const override
    {
        positions.Clear();
        return 0.0f;
    }

private:
    std::set<int> m_glyphs;
    float m_advance;
};

// An atlas that only holds pixels.
class FakeAtlas final : public IFontAtlas
{
public:
    FakeAtlas(core::u32 width, core::u32 height, std::vector<core::u8> bytes)
        : m_width(width), m_height(height), m_bytes(std::move(bytes))
    {
    }
    core::u32 Width() const override { return m_width; }
    core::u32 Height() const override { return m_height; }
    core::Span<core::u8 const> PixelData() const override { return {m_bytes.data(), m_bytes.size()}; }
    int GlyphFor(int) const override { return -1; }
    bool TryGetRegion(int, AtlasRegion&) const override { return false; }
    bool GetGlyphQuad(int, float&, float, GlyphQuad&) const override { return false; }
    bool GetGlyphQuadAt(int, float, float, GlyphQuad&) const override { return false; }
    bool Contains(int) const override { return false; }
    core::Float2 WhitePixelUV() const override { return {}; }

private:
    core::u32 m_width;
    core::u32 m_height;
    std::vector<core::u8> m_bytes;
};

} // namespace foundation::fonts::testing
