#pragma once
// A font of one pixel height over a glyph table and a kerning table computed
// at cook time; it rasterises nothing.

#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Fonts/Interfaces.h"

namespace foundation::fonts
{

class BakedFont final : public IFont
{
public:
    void SetFamilyName(core::BasicStringView<char8_t> family) { m_familyName = core::BasicString<char8_t>(family); }
    // Kept as a span: the bytes belong to the cooked font.
    void SetSourceData(core::Span<core::u8 const> data) { m_sourceData = data; }
    void SetMetrics(FontMetrics metrics) { m_metrics = metrics; }
    void SetPixelHeight(float pixelHeight) { m_pixelHeight = pixelHeight; }
    void SetGlyph(int codepoint, GlyphInfo info) { m_glyphs.InsertOrAssign(codepoint, info); }
    void SetKerning(int first, int second, float amount) { m_kerning.InsertOrAssign(PackKey(first, second), amount); }
    // The first code point's bits above the second's; a negative second
    // stays in the lower half.
    static core::i64 PackKey(int first, int second);

    core::BasicStringView<char8_t> FamilyName() const override { return m_familyName.View(); }
    core::Span<core::u8 const> SourceData() const override { return m_sourceData; }
    FontMetrics Metrics() const override { return m_metrics; }
    float PixelHeight() const override { return m_pixelHeight; }
    // All zero for an absent code point.
    GlyphInfo GetGlyphInfo(int codepoint) const override;
    float GetKerning(int first, int second) const override;
    bool HasGlyph(int codepoint) const override { return m_glyphs.Find(codepoint) != nullptr; }
    float MeasureString(core::BasicStringView<char8_t> text) const override;
    float MeasureString(core::BasicStringView<char8_t> text, core::Array<GlyphPosition>& positions) const override;

    core::HashMap<core::i32, GlyphInfo> const& Glyphs() const { return m_glyphs; }
    core::HashMap<core::i64, float> const& Kerning() const { return m_kerning; }
    // Back to the empty state; the source span stays.
    void ClearForReload();

private:
    core::Span<core::u8 const> m_sourceData;
    core::BasicString<char8_t> m_familyName;
    float m_pixelHeight = 0.0f;
    FontMetrics m_metrics = FontMetrics::Default();
    core::HashMap<core::i32, GlyphInfo> m_glyphs;
    core::HashMap<core::i64, float> m_kerning;
};

} // namespace foundation::fonts
