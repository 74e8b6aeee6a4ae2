// Embedding levels and the visual order of a line against the Unicode
// consortium's own library, on seeded random texts of the implicit
// bidirectional classes: strong letters of both directions, numbers and their
// separators, neutrals, brackets and segment separators. Explicit embeddings
// and isolates and combining marks after brackets are left out of the random
// texts: FriBidi still resolves some of those its own way (the text that ends
// an isolate, a mark after an unpaired bracket). First-strong isolates, which
// it took the wrong direction for, are resolved before it sees them; their
// cases are tabled below.

#include "Foundation/Fonts/Bidi.h"
#include "Foundation/Fonts/Bidi/BidiAlgorithm.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

namespace foundation::fonts
{
namespace
{

// One or two code points of each class whose class has not changed between
// the versions of the character data the two libraries carry.
constexpr core::u32 kAlphabet[] = {
    'a', 'Z', 0x05D0, 0x05E9, 0x0627, 0x0644, '1', '7', 0x0661, 0x0663, 0x06F1, ' ', ' ', '+', '-',
    '#', '$', ',',    '.',    ':',    0x00A0, '!', '"', '(',    ')',    '[',    ']', '\t',
};

std::string Listed(std::vector<core::u32> const& codepoints)
{
    std::ostringstream out;
    out << std::hex;
    for (core::u32 codepoint : codepoints)
        out << codepoint << ' ';
    return out.str();
}

std::vector<core::u32> RandomText(std::mt19937& random, std::size_t most, std::vector<core::u32> const& extra)
{
    std::vector<core::u32> text(1 + random() % most);
    std::size_t const choices = std::size(kAlphabet) + extra.size();
    for (core::u32& codepoint : text)
    {
        std::size_t const pick = random() % choices;
        codepoint = pick < std::size(kAlphabet) ? kAlphabet[pick] : extra[pick - std::size(kAlphabet)];
    }
    return text;
}

// Seeded random paragraphs of the alphabet and `extra`, resolved in all
// three directions, against the reference's levels; the number of texts that
// differ.
int DifferingParagraphs(unsigned seed, std::vector<core::u32> const& extra)
{
    std::mt19937 random(seed);
    UBiDi* const reference = ubidi_open();
    EXPECT_NE(reference, nullptr);
    struct Mode
    {
        TextDirection direction;
        UBiDiLevel paragraphLevel;
    };
    Mode const modes[] = {{TextDirection::LeftToRight, 0},
                          {TextDirection::RightToLeft, 1},
                          {TextDirection::Auto, UBIDI_DEFAULT_LTR}};
    int mismatches = 0;
    for (int round = 0; round < 6000 && mismatches < 5; ++round)
    {
        std::vector<core::u32> const text = RandomText(random, 24, extra);
        Mode const mode = modes[round % 3];

        std::vector<UChar> units;
        for (core::u32 codepoint : text)
            units.push_back(static_cast<UChar>(codepoint));
        UErrorCode status = U_ZERO_ERROR;
        ubidi_setPara(reference, units.data(), static_cast<int32_t>(units.size()), mode.paragraphLevel, nullptr,
                      &status);
        UBiDiLevel const* const expected = ubidi_getLevels(reference, &status);
        EXPECT_TRUE(U_SUCCESS(status));
        if (!U_SUCCESS(status))
            break;

        BidiLevels levels;
        BidiAlgorithm::Resolver()->Resolve(core::Span<core::u32 const>(text.data(), text.size()), mode.direction,
                                           levels);
        EXPECT_EQ(levels.levels.Size(), text.size());
        if (levels.levels.Size() != text.size())
            break;
        // The reference takes a text without characters of the other
        // direction as all of the paragraph's and gives it the paragraph
        // level; the levels of such a text (numbers and embeddings can raise
        // them) must then have the paragraph level's parity, so that it shows
        // the same.
        UBiDiDirection const whole = ubidi_getDirection(reference);
        bool same = levels.baseLevel == ubidi_getParaLevel(reference);
        for (std::size_t index = 0; index < text.size(); ++index)
        {
            if (whole == UBIDI_MIXED)
                same = same && levels.levels[index] == expected[index];
            else
                same = same && levels.levels[index] % 2 == (whole == UBIDI_RTL ? 1 : 0);
        }
        if (!same && ++mismatches <= 5)
        {
            std::string got;
            std::string wanted;
            for (std::size_t index = 0; index < text.size(); ++index)
            {
                got += std::to_string(levels.levels[index]) + ' ';
                wanted += std::to_string(expected[index]) + ' ';
            }
            ADD_FAILURE() << "text " << Listed(text) << "direction " << int(mode.direction) << ": base "
                          << int(levels.baseLevel) << " levels " << got << "; the reference gives base "
                          << int(ubidi_getParaLevel(reference)) << " levels " << wanted;
        }
    }
    ubidi_close(reference);
    return mismatches;
}

TEST(BidiReferenceTests, ResolvedLevelsMatchTheReferenceOnRandomParagraphs)
{
    EXPECT_EQ(DifferingParagraphs(1231, {}), 0);
}

// A first-strong isolate takes the direction of the first strong character
// before its matching pop, isolates inside it skipped (rule X5c), whatever
// follows the pop: of two isolated values in a row, as message formatting
// writes them, the first keeps its own direction when the second is of the
// other.
TEST(BidiReferenceTests, FirstStrongIsolatesTakeTheDirectionOfTheirOwnText)
{
    constexpr core::u32 kFsi = 0x2068;
    constexpr core::u32 kRli = 0x2067;
    constexpr core::u32 kPdi = 0x2069;
    struct Case
    {
        TextDirection direction;
        std::vector<core::u32> text;
    };
    Case const cases[] = {
        {TextDirection::LeftToRight, {kFsi, '.', kPdi, kRli, 0x05E9, kPdi}},
        {TextDirection::LeftToRight, {kFsi, '4', '2', '%', kPdi, ' ', kFsi, 0x05E9, 0x05DC, kPdi}},
        {TextDirection::LeftToRight, {kFsi, '.', kPdi, 'x', kFsi, 0x05E9, kPdi}},
        {TextDirection::RightToLeft, {kFsi, '.', kPdi, kFsi, 0x05E9, kPdi}},
        {TextDirection::Auto, {'a', ' ', kFsi, '(', '1', ')', kPdi, ' ', kFsi, 0x0627, kPdi}},
        {TextDirection::LeftToRight, {kFsi, '!', kPdi, 0x05D0}},
        {TextDirection::RightToLeft, {kFsi, '.', '.', kPdi, ' ', 0x05D0}},
        {TextDirection::Auto, {'a', ' ', kFsi, '(', '1', ')', kPdi, ' ', 0x0627}},
        {TextDirection::LeftToRight, {kFsi, kRli, 'a', kPdi, '!', kPdi, ' ', 0x05D0}},
        {TextDirection::LeftToRight, {kFsi, 0x05D0, '!', kPdi, ' ', 'a'}},
        {TextDirection::RightToLeft, {kFsi, 'a', '!', kPdi, ' ', 0x05D0}},
    };
    UBiDi* const reference = ubidi_open();
    for (Case const& entry : cases)
    {
        std::vector<UChar> const units(entry.text.begin(), entry.text.end());
        UErrorCode status = U_ZERO_ERROR;
        UBiDiLevel const paragraphLevel = entry.direction == TextDirection::LeftToRight   ? 0
                                          : entry.direction == TextDirection::RightToLeft ? 1
                                                                                          : UBIDI_DEFAULT_LTR;
        ubidi_setPara(reference, units.data(), static_cast<int32_t>(units.size()), paragraphLevel, nullptr, &status);
        UBiDiLevel const* const expected = ubidi_getLevels(reference, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        ASSERT_EQ(ubidi_getDirection(reference), UBIDI_MIXED) << Listed(entry.text);
        BidiLevels levels;
        BidiAlgorithm::Resolver()->Resolve(core::Span<core::u32 const>(entry.text.data(), entry.text.size()),
                                           entry.direction, levels);
        ASSERT_EQ(levels.levels.Size(), entry.text.size());
        EXPECT_EQ(std::vector<core::u8>(levels.levels.begin(), levels.levels.end()),
                  std::vector<core::u8>(expected, expected + entry.text.size()))
            << Listed(entry.text);
    }
    ubidi_close(reference);
}

TEST(BidiReferenceTests, ReorderedRunsGiveTheReferenceVisualOrderOfAnyLevels)
{
    std::mt19937 random(77);
    int mismatches = 0;
    for (int round = 0; round < 20000 && mismatches < 5; ++round)
    {
        std::size_t const count = 1 + random() % 16;
        core::u8 const base = static_cast<core::u8>(random() % 2);
        // Levels from the paragraph's up, as resolving gives them; now and
        // then far above it.
        core::u8 const highest = static_cast<core::u8>(base + 1 + random() % (round % 10 == 0 ? 124 - base : 4));
        std::vector<UBiDiLevel> levels(count);
        BidiLevels given;
        given.baseLevel = base;
        for (UBiDiLevel& level : levels)
        {
            level = static_cast<UBiDiLevel>(base + random() % (highest - base + 1));
            given.levels.PushBack(level);
        }
        std::vector<core::u32> const letters(count, 'a');
        core::Array<BidiRun> runs;
        ReorderLine(given, core::Span<core::u32 const>(letters.data(), letters.size()), 0, count, runs);

        // A right-to-left run is laid out by the shaper with its characters
        // reversed.
        std::vector<int32_t> visual;
        for (BidiRun const& run : runs)
        {
            if (run.RightToLeft())
                for (core::u64 index = run.end; index-- > run.start;)
                    visual.push_back(static_cast<int32_t>(index));
            else
                for (core::u64 index = run.start; index < run.end; ++index)
                    visual.push_back(static_cast<int32_t>(index));
        }
        std::vector<int32_t> expected(count);
        ubidi_reorderVisual(levels.data(), static_cast<int32_t>(count), expected.data());
        if (visual != expected && ++mismatches <= 5)
        {
            std::string text;
            for (UBiDiLevel level : levels)
                text += std::to_string(level) + ' ';
            ADD_FAILURE() << "levels " << text << "base " << int(base);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace foundation::fonts
