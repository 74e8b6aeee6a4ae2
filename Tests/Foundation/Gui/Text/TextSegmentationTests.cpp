/*
 * Holds the grapheme and word functions and the input filter to answers written out by hand. Texts
 * are raw UTF-8 and offsets count bytes, so a row's numbers follow from the lengths of its
 * sequences. Graphemes are walked forwards and then backwards, and both walks must meet the same
 * boundaries. Word moves are asked at single offsets, past the end too. The filter is tried on
 * chosen characters, then on the whole code point range.
 */
#include "Foundation/Gui/Text/InputFilter.h"
#include "Foundation/Gui/Text/TextSegmentation.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::View;

// Every grapheme boundary of the text, NextGrapheme walked from 0.
std::vector<core::u64> SegmentationGraphemes(std::string const& text)
{
    std::vector<core::u64> ends;
    core::u64 position = 0;
    // The start is not recorded, so an empty text gives an empty list. The loop ends because
    // NextGrapheme moves on from each offset inside the text.
    while (position < text.size())
    {
        position = NextGrapheme(View(text), position);
        ends.push_back(position);
    }
    return ends;
}

TEST(TextSegmentation, GraphemesKeepClustersWhole)
{
    struct Case
    {
        char const* name;
        std::string text;
        std::vector<core::u64> ends;
    };
    // In the first row e takes one byte and the acute two, so the cluster ends at 3 and x at 4. A
    // regional indicator takes four: three of them give a flag up to 8 and a single one up to 12.
    // Some literals are split because a hex escape swallows the hex digits after it, and a or b
    // would join the number.
    Case const cases[] = {
        {"e + combining acute", "e\xCC\x81x", {3, 4}},
        {"one flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", {8}},
        {"four regional indicators pair up from the left",
         "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", {8, 16}},
        {"three regional indicators", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", {8, 12}},
        {"skin tone joins", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", {8, 9}},
        {"non-ASCII after a joiner joins", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", {11}},
        {"ASCII letter after a joiner does not", "\xE2\x80\x8D" "a", {3, 4}},
        {"joiner itself joins the previous", "a\xE2\x80\x8D" "b", {4, 5}},
        {"CR LF is one", "a\r\nb", {1, 3, 4}},
        {"LF CR is two", "\n\r", {1, 2}},
        {"boundary after LF even before a mark", "\n\xCC\x81", {1, 3}},
        {"a lone lead byte at the end", "ab\xE2", {1, 2, 3}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(SegmentationGraphemes(c.text), c.ends) << c.name;

    // PrevGrapheme retraces the same boundaries from the end.
    for (Case const& c : cases)
    {
        std::vector<core::u64> back;
        core::u64 position = c.text.size();
        while (position > 0)
        {
            // Stored before the step, so the text's end is listed and 0 is not, as in ends. With
            // CR LF the walk records 4, 3 and 1 and stops on reaching 0.
            back.insert(back.begin(), position);
            position = PrevGrapheme(View(c.text), position);
        }
        EXPECT_EQ(back, c.ends) << c.name;
    }

    // A stray continuation byte reads as its own U+FFFD going forwards, while
    // stepping back runs over it to the lead before it.
    EXPECT_EQ(SegmentationGraphemes("\xE2" "a\xBF"), (std::vector<core::u64>{1, 2, 3}));
    // The forward boundary at 2 is passed over here, so this text cannot be a row of the table,
    // where both walks must agree.
    EXPECT_EQ(PrevGrapheme(View("\xE2" "a\xBF"), 3), 1u);
}

TEST(TextSegmentation, GraphemeQueriesClampAndHandleEnds)
{
    std::string const text = "e\xCC\x81";
    EXPECT_TRUE(IsGraphemeBoundary(View(text), 0));
    EXPECT_FALSE(IsGraphemeBoundary(View(text), 1));
    EXPECT_TRUE(IsGraphemeBoundary(View(text), 3));
    EXPECT_TRUE(IsGraphemeBoundary(View(text), 99));
    EXPECT_EQ(NextGrapheme(View(text), 99), 3u);
    EXPECT_EQ(PrevGrapheme(View(text), 99), 0u);
    EXPECT_EQ(PrevGrapheme(View(""), 5), 0u);
    EXPECT_EQ(NextGrapheme(View(""), 0), 0u);
    // Edges of the extending ranges: the first skin tone and the last variation selector are in,
    // the code point right after the combining diacritical marks is out.
    EXPECT_TRUE(detail::IsExtend(0x1F3FB));
    EXPECT_TRUE(detail::IsExtend(0xE01EF));
    EXPECT_FALSE(detail::IsExtend(0x0370));
    EXPECT_FALSE(detail::IsExtend(0x09BD));
}

TEST(TextSegmentation, WordMovesAndRanges)
{
    struct Case
    {
        char const* text;
        core::u64 offset;
        core::u64 next;
        core::u64 prev;
        TextRange range;
    };
    // From 0 the move right passes the word, the comma and the space and lands on 5. A line feed
    // stops a move and is then crossed by itself: with two spaces before it, 2 goes to 4 and 4 to
    // 5. A range asked at the line feed is the run before it, {2, 4}, or empty where none
    // precedes.
    Case const cases[] = {
        {"foo, bar", 0, 5, 0, {0, 3}},
        {"foo, bar", 3, 5, 0, {3, 4}},
        {"foo, bar", 4, 5, 0, {4, 5}},
        {"foo, bar", 5, 8, 0, {5, 8}},
        {"foo, bar", 8, 8, 5, {5, 8}},
        {"foo, bar", 42, 8, 5, {5, 8}},
        {"ab\r\ncd", 2, 4, 0, {0, 2}},
        {"ab\r\ncd", 4, 6, 2, {4, 6}},
        {"ab\n", 3, 3, 2, {3, 3}},
        {"ab  \ncd", 2, 4, 0, {2, 4}},
        {"ab  \ncd", 4, 5, 0, {2, 4}},
        {"ab  \ncd", 5, 7, 4, {5, 7}},
        {"\nx", 0, 1, 0, {0, 0}},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", 0, 6, 0, {0, 5}},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", 12, 12, 6, {6, 12}},
        {"x\xC2\xBFy", 1, 3, 0, {1, 3}},
        {"ab\xE2", 0, 3, 0, {0, 3}},
        {"", 0, 0, 0, {0, 0}},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(NextWordBoundary(View(c.text), c.offset), c.next) << c.text << " @" << c.offset;
        EXPECT_EQ(PrevWordBoundary(View(c.text), c.offset), c.prev) << c.text << " @" << c.offset;
        TextRange const range = WordRangeAt(View(c.text), c.offset);
        EXPECT_EQ(range.begin, c.range.begin) << c.text << " @" << c.offset;
        EXPECT_EQ(range.end, c.range.end) << c.text << " @" << c.offset;
    }
}

TEST(TextSegmentation, WordClasses)
{
    struct Case
    {
        char32_t codePoint;
        detail::WordClass kind;
    };
    // Neighbours can differ in class: 0xAA is a word character, 0xAB punctuation. The joiner is a
    // word character, which keeps joined emoji in one word.
    Case const cases[] = {
        {U'\t', detail::WordClass::Space},      {0xA0, detail::WordClass::Space},
        {0x200B, detail::WordClass::Space},     {0x3000, detail::WordClass::Space},
        {U'\r', detail::WordClass::Newline},    {U'_', detail::WordClass::Word},
        {0x01, detail::WordClass::Punctuation}, {0xFF0C, detail::WordClass::Punctuation},
        {0x2014, detail::WordClass::Punctuation}, {0x3002, detail::WordClass::Punctuation},
        {0xD7, detail::WordClass::Punctuation}, {0xAB, detail::WordClass::Punctuation},
        {0xAA, detail::WordClass::Word},        {0xB5, detail::WordClass::Word},
        {0x200D, detail::WordClass::Word},      {0xFFFD, detail::WordClass::Word},
        {0x65E5, detail::WordClass::Word},
    };
    for (Case const& c : cases)
        EXPECT_EQ(detail::ClassOf(c.codePoint), c.kind) << std::hex << static_cast<unsigned>(c.codePoint);
}

TEST(InputFilter, ModesAcceptTheirCharacters)
{
    InputFilter none;
    EXPECT_EQ(none.Mode(), InputFilterMode::None);
    EXPECT_TRUE(none.Accept(U'x'));
    InputFilter const digits = InputFilter::Digits();
    EXPECT_TRUE(digits.Accept(U'7'));
    EXPECT_FALSE(digits.Accept(U'a'));
    EXPECT_FALSE(digits.Accept(0x0663)); // an Arabic-Indic digit
    InputFilter const hex = InputFilter::HexDigits();
    EXPECT_TRUE(hex.Accept(U'F'));
    EXPECT_TRUE(hex.Accept(U'a'));
    EXPECT_FALSE(hex.Accept(U'g'));

    InputFilter custom;
    custom.SetMode(InputFilterMode::Custom);
    EXPECT_TRUE(custom.Accept(U'!')); // no predicate: everything
    custom.SetCustomFilter([](char32_t c) { return c == U'x'; });
    EXPECT_EQ(custom.Mode(), InputFilterMode::Custom);
    // Without its predicate the filter would accept y, so the refusal below shows that the
    // predicate moved along.
    InputFilter const copy = std::move(custom);
    EXPECT_TRUE(copy.Accept(U'x'));
    EXPECT_FALSE(copy.Accept(U'y'));

    InputFilter unknown;
    // The digit and hex modes refuse y, so accepting it shows that this mode value filters
    // nothing.
    unknown.SetMode(static_cast<InputFilterMode>(9));
    EXPECT_TRUE(unknown.Accept(U'y'));
}

// Over every code point the stated classes hold exactly: ASCII digits, and
// ASCII digits with the letters a to f either case; nothing of other scripts
// (fullwidth, Arabic-Indic, superscript digits).
TEST(InputFilter, ClassesHoldOverEveryCodePoint)
{
    InputFilter const digits = InputFilter::Digits();
    InputFilter const hex = InputFilter::HexDigits();
    InputFilter custom;
    // SetMode is not called: setting a predicate has to switch the mode by itself. The remainder
    // picks 3, 10, 17 and so on, so a stretch where the predicate is not asked shows up.
    custom.SetCustomFilter([](char32_t c) { return c % 7 == 3; });
    std::u32string acceptedDigits;
    std::u32string acceptedHex;
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
    {
        if (digits.Accept(c))
            acceptedDigits += c;
        if (hex.Accept(c))
            acceptedHex += c;
        if (custom.Accept(c) != (c % 7 == 3))
            ADD_FAILURE() << "the predicate is not asked for " << std::hex << static_cast<unsigned>(c);
    }
    // Collected in ascending order, hence capitals before small letters.
    EXPECT_TRUE(acceptedDigits == U"0123456789");
    EXPECT_TRUE(acceptedHex == U"0123456789ABCDEFabcdef");
}

} // namespace
