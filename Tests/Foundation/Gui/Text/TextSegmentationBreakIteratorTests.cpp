// Grapheme boundaries, word starts and line-break opportunities of a table
// of texts against ICU's break iterators (through Python). The rules here
// are simpler than the Unicode ones on purpose: where a row's answer differs
// from ICU it is the one those rules give, spelled out in the row.

#include "Foundation/Gui/Text/TextBreakReference.h"
#include "Foundation/Gui/Text/TextLayout.h"
#include "Foundation/Gui/Text/TextSegmentation.h"
#include "Foundation/Gui/Text/TextTestFonts.h"

#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Described;
using foundation::gui::testing::View;

using Offsets = std::optional<std::vector<core::u64>>;

struct SegmentationRow
{
    char const* name;
    std::string text;
    // Empty where ICU's answer holds.
    Offsets graphemes;
    Offsets wordStarts;
    Offsets lineStarts;
};

std::vector<SegmentationRow> const& SegmentationRows()
{
    static std::vector<SegmentationRow> const rows = {
        {"a combining acute", "e\xCC\x81x y", {}, {}, {}},
        {"two marks on one letter",
         "a\xCC\x88\xCC\xA3"
         "b",
         {},
         {},
         {}},
        // Emoji are word characters here; ICU's words skip them.
        {"a woman, a joiner and a laptop", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB!", {}, {{0}}, {}},
        // Lines break only after spaces: neither between flags nor between
        // Hangul or ideographic syllables.
        {"two flags and a half",
         "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xAF",
         {},
         {{0}},
         {{0, 20}}},
        {"a skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok", {}, {{0, 9}}, {}},
        {"a variation selector", "\xE2\x9D\xA4\xEF\xB8\x8F a", {}, {{0, 7}}, {}},
        {"Hangul syllables", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xA7\x90", {}, {}, {{0, 10, 13}}},
        // No Hangul rule: conjoining jamo are graphemes of their own.
        {"conjoining jamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", {{0, 3, 6, 9}}, {}, {}},
        // Thai sara am is not one of the marks that extend.
        {"Thai", "\xE0\xB8\x81\xE0\xB8\xB3\xE0\xB8\x81\xE0\xB8\xB4 \xE0\xB8\x81", {{0, 3, 6, 12, 13, 16}}, {}, {}},
        {"ideographs and a full stop",
         "\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x82"
         "ab",
         {},
         {},
         {{0, 11}}},
        {"words and punctuation", "foo, bar  (baz).", {}, {}, {}},
        // A full stop, a comma or an apostrophe ends a word here; lines break
        // only after spaces, not after hyphens and slashes.
        {"a web address", "see http://a.b/c?d=1", {}, {{0, 4, 11, 13, 15, 17, 19}}, {{0, 4, 20}}},
        {"numbers with separators", "3,141.59 and 1.000,5", {}, {{0, 2, 6, 9, 13, 15, 19}}, {}},
        {"an apostrophe", "can't stop", {}, {{0, 4, 6}}, {}},
        {"hyphens", "e-mail well-known", {}, {}, {{0, 7, 17}}},
        {"an underscore", "snake_case x2", {}, {}, {}},
        {"carriage return and line feed", "ab\r\ncd", {}, {}, {}},
        {"Arabic with a vowel mark", "\xD9\x85\xD9\x8E\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD9\x84", {}, {}, {}},
    };
    return rows;
}

std::vector<core::u64> Graphemes(std::string const& text)
{
    std::vector<core::u64> out{0};
    while (out.back() < text.size())
        out.push_back(NextGrapheme(View(text), out.back()));
    return out;
}

// Where word moves to the right stop at the start of a word.
std::vector<core::u64> WordStarts(std::string const& text)
{
    std::vector<core::u64> out;
    for (core::u64 at = 0; at < text.size(); at = NextWordBoundary(View(text), at))
        if (detail::ClassAt(View(text), at) == detail::WordClass::Word)
            out.push_back(at);
    return out;
}

// At a width narrower than anything every break opportunity starts a line.
std::vector<core::u64> LineStarts(std::string const& text)
{
    foundation::gui::testing::BlockFace block;
    TextLayoutStyle style = block.Style();
    style.maxWidth = 0.5f;
    TextLayout const layout = LayOutText(TextDocument::Plain(View(text)), style);
    std::vector<core::u64> out;
    for (LaidOutLine const& line : layout.lines)
        out.push_back(line.start);
    out.push_back(text.size());
    return out;
}

TEST(TextSegmentationBreakIterator, GraphemesWordsAndLineBreaksAgreeWithTheReferenceWhereTheRulesDo)
{
    if (!foundation::testing::HasPythonPeer())
        GTEST_SKIP() << "python3 is missing";
    std::vector<std::string> texts;
    for (SegmentationRow const& row : SegmentationRows())
        texts.push_back(row.text);
    std::vector<std::vector<core::u64>> const graphemes = foundation::gui::testing::ReferenceBreaks("grapheme", texts);
    std::vector<std::vector<core::u64>> const words = foundation::gui::testing::ReferenceBreaks("wordstart", texts);
    std::vector<std::vector<core::u64>> const lines = foundation::gui::testing::ReferenceBreaks("line", texts);
    ASSERT_EQ(graphemes.size(), texts.size()) << "python3-icu is missing";
    ASSERT_EQ(words.size(), texts.size());
    ASSERT_EQ(lines.size(), texts.size());
    for (std::size_t index = 0; index < texts.size(); ++index)
    {
        SegmentationRow const& row = SegmentationRows()[index];
        SCOPED_TRACE(row.name);
        // A stated difference must really differ, or the row says too much.
        for (auto const& [stated, reference] :
             {std::pair{&row.graphemes, &graphemes[index]}, std::pair{&row.wordStarts, &words[index]},
              std::pair{&row.lineStarts, &lines[index]}})
            if (stated->has_value())
            {
                EXPECT_NE(Described(**stated), Described(*reference));
            }
        EXPECT_EQ(Described(Graphemes(row.text)), Described(row.graphemes.value_or(graphemes[index])))
            << "grapheme boundaries";
        EXPECT_EQ(Described(WordStarts(row.text)), Described(row.wordStarts.value_or(words[index]))) << "word starts";
        EXPECT_EQ(Described(LineStarts(row.text)), Described(row.lineStarts.value_or(lines[index]))) << "line starts";
    }
}

} // namespace
