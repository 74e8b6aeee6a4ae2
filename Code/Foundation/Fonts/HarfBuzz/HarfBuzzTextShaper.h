#pragma once
// Shapes runs with HarfBuzz over a font's source bytes: script items,
// ligatures, marks and glyph offsets. Fonts without bytes go through the
// TrueType shaper it holds. Made only through HarfBuzzShaping.

#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Fonts/TrueType/TrueTypeTextShaper.h"

struct hb_buffer_t;
struct hb_font_t;

namespace foundation::fonts
{

class HarfBuzzTextShaper final : public ClusterTextShaper
{
public:
    using ClusterTextShaper::Shape;

    HarfBuzzTextShaper() = default;
    ~HarfBuzzTextShaper() override;
    HarfBuzzTextShaper(HarfBuzzTextShaper const&) = delete;
    HarfBuzzTextShaper& operator=(HarfBuzzTextShaper const&) = delete;

    // Shape over one font with bidi resolution and reordering.
    core::Result<float, core::ErrorCode> ShapeText(IFont& font, core::BasicStringView<char8_t> text,
                                                   core::Array<GlyphPosition>& glyphs) override;
    core::Result<float, core::ErrorCode> ShapeText(IFont& font, core::BasicStringView<char8_t> text, float x, float y,
                                                   core::Array<GlyphPosition>& glyphs) override;
    core::ErrorCode ShapeTextWrapped(IFont& font, core::BasicStringView<char8_t> text, float maxWidth,
                                     core::Array<GlyphPosition>& glyphs, float& height) override;
    // The glyphs the font's substitutions can make from the code points,
    // besides their own glyphs.
    void CollectReachableGlyphs(IFont const& font, core::Span<int const> codepoints, core::Array<int>& glyphs) override;
    core::Result<float, core::ErrorCode> ShapeRun(ShapeRequest const& request, core::Array<core::u32> const& codepoints,
                                                  core::Array<core::u64> const& offsets, core::u64 start, core::u64 end,
                                                  RunDirection direction, float x, float y,
                                                  core::Array<GlyphPosition>& glyphs) override;

    // One HarfBuzz font per source byte block, made on first use; null for a
    // font without bytes.
    hb_font_t* FontFor(IFont const& font);

private:
    struct CachedHarfBuzzFont
    {
        hb_font_t* font = nullptr;
        core::u8 const* data = nullptr;
        core::u64 size = 0;
    };

    TrueTypeTextShaper m_fallback;
    core::Array<CachedHarfBuzzFont> m_fontCache;
    hb_buffer_t* m_buffer = nullptr;
};

} // namespace foundation::fonts
