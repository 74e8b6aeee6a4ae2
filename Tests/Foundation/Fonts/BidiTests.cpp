// Embedding levels from the installed resolver, and the visual order of one
// line's runs.

#include "Foundation/Fonts/Bidi.h"
#include "Foundation/Fonts/Bidi/BidiAlgorithm.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace foundation::fonts
{
namespace
{

using Runs = std::vector<std::pair<core::u64, core::u64>>;

BidiLevels Levels(std::vector<core::u8> const& values, core::u8 base)
{
    BidiLevels levels;
    for (core::u8 value : values)
        levels.levels.PushBack(value);
    levels.baseLevel = base;
    return levels;
}

// The pairs come back from left to right as displayed. Their indices are code points of the whole
// paragraph, with the end exclusive.
Runs Reordered(BidiLevels const& levels, std::vector<core::u32> const& codepoints, core::u64 start, core::u64 end)
{
    core::Array<BidiRun> runs;
    ReorderLine(levels, core::Span<core::u32 const>(codepoints.data(), codepoints.size()), start, end, runs);
    Runs result;
    for (BidiRun const& run : runs)
        result.emplace_back(run.start, run.end);
    return result;
}

std::vector<core::u8> Resolved(std::vector<core::u32> const& codepoints, TextDirection direction, core::u8& base)
{
    BidiLevels levels;
    // 7 is neither of the base levels the tests expect, so a resolver that left the base unwritten
    // would show up.
    levels.baseLevel = 7;
    BidiAlgorithm::Resolver()->Resolve(core::Span<core::u32 const>(codepoints.data(), codepoints.size()), direction,
                                       levels);
    base = levels.baseLevel;
    return std::vector<core::u8>(levels.levels.begin(), levels.levels.end());
}

TEST(BidiTests, ReorderLinePutsRunsInVisualOrder)
{
    std::vector<core::u32> const letters = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(Reordered(Levels({0, 0, 1, 1, 0}, 0), letters, 0, 5), (Runs{{0, 2}, {2, 4}, {4, 5}}));
    // Reversing the level 2 run changes nothing in the order of the runs; reversing everything
    // from level 1 up then turns {0, 2}, {2, 4}, {4, 5} around.
    EXPECT_EQ(Reordered(Levels({1, 1, 2, 2, 1}, 1), letters, 0, 5), (Runs{{4, 5}, {2, 4}, {0, 2}}));
    // A line inside the paragraph keeps the paragraph's indices.
    EXPECT_EQ(Reordered(Levels({0, 0, 1, 1, 0}, 0), letters, 1, 4), (Runs{{1, 2}, {2, 4}}));
    EXPECT_EQ(Reordered(Levels({1, 1, 1, 1, 1}, 1), letters, 0, 5), (Runs{{0, 5}}));
    // Out of range or empty: no runs.
    EXPECT_TRUE(Reordered(Levels({0, 0}, 0), letters, 0, 3).empty());
    EXPECT_TRUE(Reordered(Levels({0, 0}, 0), letters, 1, 1).empty());
}

TEST(BidiTests, TrailingSpacesOfALineTakeTheParagraphLevel)
{
    // The last two characters, a space and an ideographic space, are both white space. They come
    // in at level 1 and are put back to the paragraph's 0, which splits the line at index 4. Left
    // at level 1, they would be displayed to the left of the word instead of after it on the
    // right.
    std::vector<core::u32> const word = {0x05E9, 0x05DC, 0x05D5, 0x05DD, 0x0020, 0x3000};
    core::Array<BidiRun> runs;
    BidiLevels const levels = Levels({1, 1, 1, 1, 1, 1}, 0);
    ReorderLine(levels, core::Span<core::u32 const>(word.data(), word.size()), 0, 6, runs);
    ASSERT_EQ(runs.Size(), 2u);
    EXPECT_EQ(runs[0].start, 0u);
    EXPECT_EQ(runs[0].end, 4u);
    EXPECT_TRUE(runs[0].RightToLeft());
    EXPECT_EQ(runs[1].start, 4u);
    EXPECT_EQ(runs[1].level, 0);
}

TEST(BidiTests, TheSlotHoldsOneResolverWithoutOwningIt)
{
    // The slot is shared by the whole process, so this test needs it to be empty on entry and
    // empties it again at the end. The algorithm's resolver can be used directly without being
    // installed.
    EXPECT_EQ(BidiResolverFactory::Resolver(), nullptr);
    EXPECT_FALSE(BidiAlgorithm::IsInstalled());
    EXPECT_NE(BidiAlgorithm::Resolver(), nullptr);

    BidiAlgorithm::Install();
    EXPECT_TRUE(BidiAlgorithm::IsInstalled());
    EXPECT_EQ(BidiResolverFactory::Resolver(), BidiAlgorithm::Resolver());

    struct Other final : IBidiResolver
    {
        void Resolve(core::Span<core::u32 const>, TextDirection, BidiLevels&) override {}
    } other;
    // Installing replaces the resolver in the slot. Uninstall then finds a resolver that is not
    // its own and leaves it there. As the slot holds a bare pointer to a local object, it has to
    // be removed before the test returns.
    BidiResolverFactory::Install(&other);
    BidiAlgorithm::Uninstall();
    EXPECT_EQ(BidiResolverFactory::Resolver(), &other);
    BidiResolverFactory::Remove(&other);
    EXPECT_EQ(BidiResolverFactory::Resolver(), nullptr);
}

TEST(BidiTests, TheResolverGivesLevelsByTheFirstStrongCharacterOrTheDirection)
{
    core::u8 base = 0;
    std::vector<core::u32> const hebrew = {0x05E9, 0x05DC, 0x05D5, 0x05DD};
    EXPECT_EQ(Resolved(hebrew, TextDirection::Auto, base), (std::vector<core::u8>{1, 1, 1, 1}));
    EXPECT_EQ(base, 1);

    std::vector<core::u32> const mixed = {'a', ' ', 0x05E9, 0x05DC, ' ', 'b'};
    EXPECT_EQ(Resolved(mixed, TextDirection::LeftToRight, base), (std::vector<core::u8>{0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(base, 0);
    // The paragraph direction wins over the first strong character.
    EXPECT_EQ(Resolved(mixed, TextDirection::RightToLeft, base)[0], 2);
    EXPECT_EQ(base, 1);

    // Digits are not strong characters, so Auto finds no direction in them and falls back to left
    // to right.
    std::vector<core::u32> const digits = {'1', '2', ' ', '3'};
    Resolved(digits, TextDirection::Auto, base);
    EXPECT_EQ(base, 0);

    // The second paragraph takes the first one's base level, whatever it
    // holds.
    std::vector<core::u32> const paragraphs = {'a', 'b', 0x000A, 0x05E9, 0x05DC};
    EXPECT_EQ(Resolved(paragraphs, TextDirection::Auto, base), (std::vector<core::u8>{0, 0, 0, 0, 0}));

    // An empty text gives no levels but still sets the base: 1 for an explicit right to left, 0
    // for Auto.
    EXPECT_TRUE(Resolved({}, TextDirection::RightToLeft, base).empty());
    EXPECT_EQ(base, 1);
    EXPECT_TRUE(Resolved({}, TextDirection::Auto, base).empty());
    EXPECT_EQ(base, 0);
}

} // namespace
} // namespace foundation::fonts
