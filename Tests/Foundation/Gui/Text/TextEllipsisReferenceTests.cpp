// Ellipsized lines of text shaped by HarfBuzz in a real face, held against
// ICU's grapheme boundaries (through Python): at every cut width and on each
// side the line fits its width and shows each grapheme whole or not at all,
// where flags, joined emoji, skin tones, variation selectors and combining
// marks are drawn as several glyphs.

#include "Foundation/Gui/Text/TextBreakReference.h"
#include "Foundation/Gui/Text/TextLayout.h"
#include "Foundation/Gui/Text/TextTestFonts.h"

#include <map>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::View;

// Glyphs of the text's own runs per grapheme (named by its first byte).
std::map<core::u64, core::u64> GlyphsPerGrapheme(TextLayout const& layout, std::vector<core::u64> const& boundaries)
{
    std::map<core::u64, core::u64> counts;
    for (LaidOutGlyphs const& run : layout.glyphRuns)
    {
        if (run.run < 0)
            continue;
        for (core::u64 g = 0; g < run.glyphs.Size(); ++g)
        {
            core::u64 grapheme = 0;
            for (core::u64 boundary : boundaries)
                if (boundary <= run.clusterStarts[g])
                    grapheme = boundary;
            ++counts[grapheme];
        }
    }
    return counts;
}

TEST(TextEllipsisReference, EllipsizedLinesFitAndKeepWholeGraphemes)
{
    fonts::TrueTypeFontService* const service = foundation::gui::testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts (fonts-roboto-unhinted, fonts-dejavu-core, fonts-droid-fallback) are missing";
    if (!foundation::testing::HasPythonPeer())
        GTEST_SKIP() << "python3 is missing";
    std::vector<std::string> const texts = {
        // Flags, the face lacking regional indicators: one glyph each.
        "ab\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"
        "cd",
        // A woman, a joiner and a laptop; a thumb with a skin tone.
        "x\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBBy\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDz\xF0\x9F\x91\xA9\xE2\x80\x8D"
        "\xF0\x9F\x92\xBB",
        // Hearts with variation selectors, an a with two marks.
        "\xE2\x9D\xA4\xEF\xB8\x8F"
        "a\xCC\x88\xCC\xA3\xE2\x9D\xA4\xEF\xB8\x8F"
        "b\xE2\x9D\xA4\xEF\xB8\x8F",
        // Hebrew letters with points, drawn right to left with the points
        // standing before their letters in the glyph order.
        "\xD7\xA9\xD7\x81\xD6\xB8\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D \xD7\x91\xD6\xBC\xD6\xB0\xD7\xA8\xD6\xB5"
        "\xD7\x90\xD7\xA9\xD7\x81\xD6\xB4\xD7\x99\xD7\xAA",
    };
    std::vector<std::vector<core::u64>> const graphemes = foundation::gui::testing::ReferenceBreaks("grapheme", texts);
    ASSERT_EQ(graphemes.size(), texts.size()) << "python3-icu is missing";

    TextLayoutStyle style;
    style.font = service->GetFont(u8"DejaVu Sans", 16.0f);
    ASSERT_NE(style.font, nullptr);
    style.wrap = false;
    for (std::size_t index = 0; index < texts.size(); ++index)
    {
        TextDocument const document = TextDocument::Plain(View(texts[index]));
        TextLayout const whole = LayOutText(document, style);
        std::map<core::u64, core::u64> const full = GlyphsPerGrapheme(whole, graphemes[index]);
        float const natural = whole.lines[0].width;
        // Below the ellipsis's own width only the ellipsis is left.
        float const ellipsis = style.font->font->MeasureString(u8"\u2026");
        for (TextOverflow side : {TextOverflow::Ellipsis, TextOverflow::EllipsisStart, TextOverflow::EllipsisMiddle})
        {
            for (float width = ellipsis; width < natural; width += 1.5f)
            {
                SCOPED_TRACE(::testing::Message() << "text " << index << ", side " << int(side) << ", width " << width);
                TextLayoutStyle cut = style;
                cut.overflow = side;
                cut.maxWidth = width;
                TextLayout const layout = LayOutText(document, cut);
                ASSERT_EQ(layout.lines.Size(), 1u);
                EXPECT_TRUE(layout.lines[0].ellipsized);
                EXPECT_LE(layout.lines[0].width, width + 0.01f);
                for (auto const& [grapheme, kept] : GlyphsPerGrapheme(layout, graphemes[index]))
                    EXPECT_EQ(kept, full.at(grapheme)) << "the grapheme at byte " << grapheme << " is cut";
            }
        }
    }
}

} // namespace
