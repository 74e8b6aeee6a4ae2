#pragma once
// The coverage atlas of a TrueType font at its pixel height: every glyph the
// font may need packed in rows into one 8-bit image, a white block in the
// bottom-right corner for solid drawing, and the records that place each
// glyph and give the quad to draw it.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Fonts/Interfaces.h"

namespace foundation::fonts
{

class TrueTypeFont;

// One glyph's place, laid out as stb_truetype's packing record: the rectangle
// in the atlas (x1 and y1 exclusive), the pen advance and the quad's corners
// from the pen and baseline, in pixels. Empty when x0 >= x1 or y0 >= y1.
struct PackedGlyph
{
    core::u16 x0 = 0;
    core::u16 y0 = 0;
    core::u16 x1 = 0;
    core::u16 y1 = 0;
    float xoff = 0.0f;
    float yoff = 0.0f;
    float xadvance = 0.0f;
    float xoff2 = 0.0f;
    float yoff2 = 0.0f;

    bool IsEmpty() const { return x0 >= x1 || y0 >= y1; }
};

class TrueTypeFontAtlas final : public IFontAtlas
{
public:
    // Fills an empty atlas. InvalidArgument for a side below 2 (the white
    // block would lie outside), OutOfMemory when the font does not open,
    // AlreadyExists when the glyphs do not fit.
    core::ErrorCode Create(TrueTypeFont const& font, FontLoadOptions options, core::Span<int const> extraGlyphs);
    // Packs nothing: a later Create packs it with the others.
    void AddGlyph(int glyph);
    PackedGlyph const* Packed(int glyph) const;
    core::Span<int const> Glyphs() const { return {m_glyphs.Data(), m_glyphs.Size()}; }
    core::HashMap<int, int> const& CodepointGlyphs() const { return m_codepointGlyphs; }

    core::u32 Width() const override { return static_cast<core::u32>(m_width); }
    core::u32 Height() const override { return static_cast<core::u32>(m_height); }
    core::Span<core::u8 const> PixelData() const override { return {m_pixels.Data(), m_pixels.Size()}; }
    int GlyphFor(int codepoint) const override;
    bool TryGetRegion(int glyph, AtlasRegion& region) const override;
    // True for every glyph with a record, an empty one included (its quad
    // has no area but the pen moves).
    bool GetGlyphQuad(int glyph, float& penX, float penY, GlyphQuad& quad) const override;
    bool GetGlyphQuadAt(int glyph, float x, float y, GlyphQuad& quad) const override;
    bool Contains(int glyph) const override;
    core::Float2 WhitePixelUV() const override { return m_whitePixelUV; }

private:
    core::i32 m_width = 0;
    core::i32 m_height = 0;
    core::Array<core::u8> m_pixels;
    core::Array<int> m_glyphs;
    core::Array<PackedGlyph> m_packed;
    core::HashMap<int, core::u64> m_glyphSlots;
    core::HashMap<int, int> m_codepointGlyphs;
    core::Float2 m_whitePixelUV;
};

// The glyphs that shaping the options' code point range can produce beyond the
// direct mapping, from the installed shaper; empty without one.
core::Array<int> ReachableGlyphs(IFont const& font, FontLoadOptions const& options, core::IAllocator& allocator);

// Offered TrueType fonts by the baker registry; coverage atlases only.
class TrueTypeFontAtlasBaker final : public IFontAtlasBaker
{
public:
    core::Span<core::BasicStringView<char8_t> const> SupportedExtensions() const override;
    bool SupportsExtension(core::BasicStringView<char8_t> extension) const override;
    bool CanBake(IFont const& font) const override;
    // Not for distance fields.
    bool CanBake(IFont const& font, FontLoadOptions const& options) const override;
    core::Result<IFontAtlas*, core::ErrorCode> Bake(IFont& font, FontLoadOptions options,
                                                    core::IAllocator& allocator) override;
};

} // namespace foundation::fonts
