#pragma once
// One glyph per code point from the font's glyph metrics, pair kerning, no
// script shaping. The shaper the font services make when no other is
// registered, and the fallback of script shapers for fonts without bytes.

#include "Foundation/Fonts/ClusterTextShaper.h"

namespace foundation::fonts
{

class TrueTypeTextShaper final : public ClusterTextShaper
{
public:
    using ClusterTextShaper::Shape;

    core::Result<float, core::ErrorCode> ShapeText(IFont& font, core::BasicStringView<char8_t> text,
                                                   core::Array<GlyphPosition>& glyphs) override;
    // One line, left to right, one font; the value excludes the origin.
    core::Result<float, core::ErrorCode> ShapeText(IFont& font, core::BasicStringView<char8_t> text, float x, float y,
                                                   core::Array<GlyphPosition>& glyphs) override;
    // Lines no wider than maxWidth from (0, 0); each glyph carries its line's
    // top as y.
    core::ErrorCode ShapeTextWrapped(IFont& font, core::BasicStringView<char8_t> text, float maxWidth,
                                     core::Array<GlyphPosition>& glyphs, float& height) override;
    // Nothing: one glyph per code point.
    void CollectReachableGlyphs(IFont const& font, core::Span<int const> codepoints, core::Array<int>& glyphs) override;
    core::Result<float, core::ErrorCode> ShapeRun(ShapeRequest const& request, core::Array<core::u32> const& codepoints,
                                                  core::Array<core::u64> const& offsets, core::u64 start, core::u64 end,
                                                  RunDirection direction, float x, float y,
                                                  core::Array<GlyphPosition>& glyphs) override;
};

} // namespace foundation::fonts
