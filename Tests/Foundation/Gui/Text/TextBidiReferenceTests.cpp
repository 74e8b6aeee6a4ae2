// Laid-out mixed-direction lines read in the visual order that the Unicode
// consortium's own library gives the same text: seeded random words of Latin
// and Hebrew letters, numbers and punctuation, in all three paragraph modes,
// laid out by the real shaper and resolver on one unbounded line.

#include "Foundation/Gui/Text/TextLayout.h"
#include "Foundation/Gui/Text/TextTestFonts.h"
#include "TextBreakReference.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>
#include <utility>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Described;

constexpr char const* kWords[] = {"one", "Two", "\xD7\x90\xD7\x91\xD7\x92", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
                                  "\xD7\x93", "42", "3.5", "7-9", "(x)", "[\xD7\x94\xD7\x95]", "!", "?", "+1",
                                  "\xD7\x96\xD7\x97 12", "a,b", "$5"};

std::string RandomLine(std::mt19937& random)
{
    std::string text;
    std::size_t const count = 1 + random() % 7;
    for (std::size_t index = 0; index < count; ++index)
    {
        if (index != 0)
            text += ' ';
        text += kWords[random() % std::size(kWords)];
    }
    return text;
}

// The byte offsets of the text's code points, left to right on screen, as
// the reference orders a line of it.
std::vector<core::u64> ReferenceVisualOrder(std::string const& text, UBiDiLevel paragraphLevel)
{
    icu::UnicodeString const units = icu::UnicodeString::fromUTF8(text);
    std::vector<core::u64> byteOf;
    core::u64 bytes = 0;
    for (int32_t index = 0; index < units.length(); ++index)
    {
        // Every code point of these texts is one UTF-16 unit.
        UChar const unit = units[index];
        byteOf.push_back(bytes);
        bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* const paragraph = ubidi_open();
    ubidi_setPara(paragraph, units.getBuffer(), units.length(), paragraphLevel, nullptr, &status);
    std::vector<int32_t> visual(units.length());
    ubidi_getVisualMap(paragraph, visual.data(), &status);
    ubidi_close(paragraph);
    EXPECT_TRUE(U_SUCCESS(status));
    std::vector<core::u64> order;
    for (int32_t logical : visual)
        order.push_back(byteOf[logical]);
    return order;
}

TEST(TextBidiReference, LaidOutLinesReadInTheReferenceVisualOrder)
{
    if (foundation::gui::testing::TextTestFonts() == nullptr)
        GTEST_SKIP() << "the test fonts (fonts-roboto-unhinted, fonts-dejavu-core, fonts-droid-fallback) are missing";
    fonts::CachedFont* face = foundation::gui::testing::TextTestFonts()->GetFont(u8"DejaVu Sans", 16.0f);
    ASSERT_NE(face, nullptr);
    std::mt19937 random(9);
    int mismatches = 0;
    for (int round = 0; round < 600 && mismatches < 5; ++round)
    {
        std::string const text = RandomLine(random);
        core::u8 const mode = static_cast<core::u8>(round % 3);
        TextLayoutStyle style;
        style.font = face;
        style.direction.mode = mode;
        TextLayout const layout = LayOutText(TextDocument::Plain(foundation::gui::testing::View(text)), style);
        ASSERT_EQ(layout.lines.Size(), 1u) << text;

        // Every glyph's cluster, by the glyph's middle on screen.
        std::vector<std::pair<float, core::u64>> placed;
        std::vector<std::pair<core::u64, core::u64>> clusters;
        for (LaidOutGlyphs const& run : layout.glyphRuns)
        {
            for (core::u64 g = 0; g < run.glyphs.Size(); ++g)
            {
                placed.emplace_back(run.glyphs[g].x + run.glyphs[g].advance * 0.5f, run.clusterStarts[g]);
                clusters.emplace_back(run.clusterStarts[g], run.clusterEnds[g]);
            }
        }
        std::stable_sort(placed.begin(), placed.end(),
                         [](auto const& a, auto const& b) { return a.first < b.first; });
        std::vector<core::u64> shown;
        for (auto const& [x, cluster] : placed)
            if (shown.empty() || shown.back() != cluster)
                shown.push_back(cluster);

        // The reference's code points, each named by its glyph's cluster.
        UBiDiLevel const paragraphLevel = mode == 0 ? UBIDI_DEFAULT_LTR : mode == 1 ? 0 : 1;
        std::vector<core::u64> expected;
        for (core::u64 offset : ReferenceVisualOrder(text, paragraphLevel))
        {
            core::u64 named = offset;
            for (auto const& [start, end] : clusters)
                if (start <= offset && offset < end)
                    named = start;
            if (expected.empty() || expected.back() != named)
                expected.push_back(named);
        }
        if (shown != expected && ++mismatches <= 5)
            ADD_FAILURE() << "text \"" << text << "\" mode " << int(mode) << ": shown " << Described(shown)
                          << "; the reference shows " << Described(expected);
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
