#pragma once
// The base of the concrete text shapers: everything in shaping that does not
// depend on how one run becomes glyphs. Decoding with byte offsets, levels
// from the installed resolver, visual reordering of a line into runs, one
// ShapeRun per run, itemisation by font with fallbacks, mirroring, and the
// geometric queries over shaped glyphs. Text positions are code point
// indices; byte offsets only cut the text internally.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Fonts/Bidi.h"
#include "Foundation/Fonts/Interfaces.h"

namespace foundation::fonts
{

struct ShapeRequest
{
    core::BasicStringView<char8_t> text;
    // The primary font, then fallbacks in order of preference; null entries
    // are skipped. At most the first 256 take part in fallback.
    core::Span<IFont* const> fonts;
    TextDirection direction = TextDirection::Auto;
    // An ISO 15924 tag, first letter in the most significant byte; 0 detects
    // the script per run.
    core::u32 script = 0;
    core::BasicStringView<char8_t> language;
    // Pen origin; y is copied into every glyph.
    float x = 0.0f;
    float y = 0.0f;
};

// U+FFFD: what a malformed UTF-8 sequence decodes to.
inline constexpr core::u32 kReplacementCharacter = 0xFFFD;

class ClusterTextShaper : public ITextShaper
{
public:
    enum class RunDirection : core::u8
    {
        // The run shaper decides.
        Auto = 0,
        LeftToRight = 1,
        RightToLeft = 2,
    };

    struct FontRun
    {
        // Code point indices, end exclusive.
        core::u64 start = 0;
        core::u64 end = 0;
        core::u64 byteStart = 0;
        core::u64 byteEnd = 0;
        core::u8 fontIndex = 0;
    };

    core::Result<float, core::ErrorCode> Shape(ShapeRequest const& request,
                                               core::Array<GlyphPosition>& glyphs) override;
    HitTestResult HitTest(IFont& font, core::Span<GlyphPosition const> glyphs, float x, float y) override;
    HitTestResult HitTestWrapped(IFont& font, core::Span<GlyphPosition const> glyphs, float x, float y,
                                 float lineHeight) override;
    float GetCursorPosition(IFont& font, core::Span<GlyphPosition const> glyphs, int position) override;
    void GetSelectionRects(IFont& font, core::Span<GlyphPosition const> glyphs, SelectionRange range, float lineHeight,
                           core::Array<Rectangle>& rects) override;

    // Code points [start, end) as one line from pen (x, y), appended; the
    // levels (or null) belong to the paragraph that starts at lineBase.
    core::Result<float, core::ErrorCode> ShapeLine(ShapeRequest const& request,
                                                   core::Array<core::u32> const& codepoints,
                                                   core::Array<core::u64> const& offsets, core::u64 start,
                                                   core::u64 end, BidiLevels const* levels, float x, float y,
                                                   core::Array<GlyphPosition>& glyphs, core::u64 lineBase);
    // One directional run, appended in visual order from pen x.
    virtual core::Result<float, core::ErrorCode> ShapeRun(ShapeRequest const& request,
                                                          core::Array<core::u32> const& codepoints,
                                                          core::Array<core::u64> const& offsets, core::u64 start,
                                                          core::u64 end, RunDirection direction, float x, float y,
                                                          core::Array<GlyphPosition>& glyphs) = 0;

    // `offsets` gets one entry more than `codepoints`: the text's size.
    // Malformed sequences (overlong forms, surrogates and values above
    // U+10FFFF included) give U+FFFD.
    static void DecodeWithOffsets(core::BasicStringView<char8_t> text, core::Array<core::u32>& codepoints,
                                  core::Array<core::u64>& offsets);
    static bool ResolveLevels(TextDirection direction, core::Array<core::u32> const& codepoints, core::u64 start,
                              core::u64 end, BidiLevels& levels);
    static void ItemizeByFont(core::Span<IFont* const> fonts, core::Array<core::u32> const& codepoints,
                              core::Array<core::u64> const& offsets, core::Array<FontRun>& runs);
    // A right-to-left run laid out left to right becomes visual order.
    static void MirrorLine(core::Array<GlyphPosition>& glyphs, core::u64 first, float x, float width);
    static bool TrailingHalf(GlyphPosition const& glyph, float x);
    static float LeadingEdge(GlyphPosition const& glyph);
    static float TrailingEdge(GlyphPosition const& glyph);
};

// One UTF-8 sequence from `position`: the code point and the bytes it takes.
// Shared by the shapers and the fonts that measure text.
core::u32 DecodeUtf8(core::BasicStringView<char8_t> text, core::u64 position, core::u64& length);

// The registered shaper constructors; the one registered last is in force.
class TextShaperFactory
{
public:
    using Constructor = ITextShaper* (*)(core::IAllocator&);

    static void Register(Constructor constructor);
    static void Unregister(Constructor constructor);
    // Owned by the caller; null when nothing is registered.
    static ITextShaper* Create(core::IAllocator& allocator);
    static core::u64 Count() { return Store().Size(); }
    static core::Array<Constructor>& Store();
};

} // namespace foundation::fonts
