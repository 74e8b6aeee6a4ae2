#pragma once
// Fonts shared by the text test files: the real faces in one service for
// the whole program (loading them under the sanitizers is the slow part),
// and a face of exact numbers, shaped one glyph per code point.
#include "Foundation/Fonts/Bidi/BidiAlgorithm.h"
#include "Foundation/Fonts/HarfBuzz/HarfBuzzShaping.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Fonts/TrueType/TrueTypeTextShaper.h"
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Text/TextLayout.h"

#include <fstream>

namespace foundation::gui::testing
{

inline fonts::TrueTypeFontService* TextTestFonts()
{
    static fonts::TrueTypeFontService* service = [] {
        fonts::HarfBuzzShaping::Install();
        fonts::BidiAlgorithm::Install();
        auto* made = new fonts::TrueTypeFontService(core::DefaultAllocator(), nullptr);
        struct Source
        {
            char const* family;
            char const* path;
        };
        Source const sources[] = {
            {"Roboto", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"},
            {"Body", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"},
            {"Body Bold", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf"},
            {"Body Italic", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Italic.ttf"},
            {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
            {"Droid", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"}};
        fonts::FontLoadOptions options = fonts::FontLoadOptions::Default();
        options.pixelHeight = 16.0f;
        for (Source const& source : sources)
        {
            if (!std::ifstream(source.path).good() ||
                made->LoadFont(View(source.family), View(source.path), options) != core::ErrorCode::Ok)
            {
                delete made;
                return static_cast<fonts::TrueTypeFontService*>(nullptr);
            }
        }
        return made;
    }();
    return service;
}

// Ten pixels a code point, ascent 12, descent 4, underline 2 below the
// baseline and 1 thick; every code point has a glyph unless the face is
// Latin only (then none from U+3000 on).
class BlockFont final : public fonts::IFont
{
public:
    explicit BlockFont(bool latinOnly = false) : m_latinOnly(latinOnly) {}

    core::StringView FamilyName() const override { return u8"Block"; }
    core::Span<core::u8 const> SourceData() const override { return {}; }
    fonts::FontMetrics Metrics() const override
    {
        fonts::TextDecorationMetrics decoration;
        decoration.underlineOffset = 2.0f;
        decoration.underlineThickness = 1.0f;
        return fonts::FontMetrics(12.0f, -4.0f, 0.0f, 16.0f, 1.0f, decoration);
    }
    float PixelHeight() const override { return 16.0f; }
    fonts::GlyphInfo GetGlyphInfo(int codepoint) const override
    {
        fonts::GlyphInfo info;
        info.codepoint = codepoint;
        info.glyphIndex = 1;
        info.advanceWidth = 10.0f;
        return info;
    }
    float GetKerning(int, int) const override { return 0.0f; }
    bool HasGlyph(int codepoint) const override { return !m_latinOnly || codepoint < 0x3000; }
    float MeasureString(core::StringView text) const override
    {
        float width = 0.0f;
        for (char8_t unit : text)
            width += (unit & 0xC0) != 0x80 ? 10.0f : 0.0f;
        return width;
    }
    float MeasureString(core::StringView text, core::Array<fonts::GlyphPosition>&) const override
    {
        return MeasureString(text);
    }

private:
    bool m_latinOnly;
};

// The block face with the one-glyph-per-code-point shaper, or without a
// shaper (its runs are then unshaped).
struct BlockFace
{
    BlockFont font;
    fonts::TrueTypeTextShaper shaper;
    fonts::CachedFont cached{core::DefaultAllocator(), nullptr, nullptr, nullptr};

    explicit BlockFace(bool shaped = true)
    {
        // Mixed-direction cases need the resolver whichever test runs first.
        fonts::BidiAlgorithm::Install();
        cached.font = &font;
        cached.shaper = shaped ? &shaper : nullptr;
    }
    ~BlockFace()
    {
        cached.font = nullptr;
        cached.shaper = nullptr;
        cached.atlas = nullptr;
    }

    TextLayoutStyle Style()
    {
        TextLayoutStyle style;
        style.font = &cached;
        return style;
    }
};

} // namespace foundation::gui::testing
