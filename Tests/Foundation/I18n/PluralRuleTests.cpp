// Plural rule texts: what they parse into, the category of counts under them,
// and where and why bad texts fail.

#include "Foundation/I18n/PluralRule.h"
#include "Support/StdText.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace foundation::i18n
{
namespace
{

using foundation::testing::Text;
using foundation::testing::View;

// Turns rule texts into PluralRule objects and compares what they answer with tables of expected
// values. Texts meant to parse go through Parsed, which reports an unexpected failure with its
// message and position and still returns the rule. Texts meant to fail go to Parse directly, where
// message and offset are compared. The last test skips the text and builds conditions by hand for
// Holds. Each test makes its own rules, so their order does not matter.
PluralRule Parsed(std::string const& text)
{
    PluralRule rule;
    PluralRuleError error;
    // GoogleTest evaluates the streamed part only after the check has failed, so error is filled
    // by then.
    EXPECT_TRUE(rule.Parse(View(text), &error))
        << text << ": " << Text(error.message.View()) << " at " << error.position;
    return rule;
}

struct CountCase
{
    char const* rule;
    std::vector<std::pair<core::i64, PluralCategory>> counts;
};

TEST(PluralRuleTests, CountsFallIntoTheLowestCategoryWhoseConditionHolds)
{
    using enum PluralCategory;
    // The sign of a count is dropped: -1 is one under n = 1. For 12, n % 10 is 2, but n % 100 lies
    // in 12..14, so few fails and many takes it. In the last two rows 9223372036854775808 is 2^63,
    // the size of INT64_MIN and one more than INT64_MAX, while 18446744073709551615 is what -1
    // becomes when cast to unsigned, which must not match.
    CountCase const cases[] = {
        {"", {{0, Other}, {1, Other}, {7, Other}}},
        {" \t\r\n ", {{1, Other}}},
        {"one: n = 1", {{1, One}, {-1, One}, {0, Other}, {2, Other}, {11, Other}}},
        {"one: n % 10 = 1 and n % 100 != 11; few: n % 10 = 2..4 and n % 100 != 12..14; many: n != 0",
         {{21, One}, {11, Many}, {23, Few}, {12, Many}, {0, Other}, {101, One}, {114, Many}}},
        {"zero: n = 0; one: n = 0..1", {{0, Zero}, {1, One}, {2, Other}}},
        // The order in the text does not matter.
        {"one: n = 0..1; zero: n = 0", {{0, Zero}, {1, One}}},
        {"one: i = 1, 5, 7..9", {{1, One}, {5, One}, {8, One}, {9, One}, {6, Other}, {10, Other}}},
        {"two: n = 2 or n = 20; few: n = 3", {{2, Two}, {20, Two}, {3, Few}, {4, Other}}},
        {"other: anything at all; one: n = 1", {{1, One}, {2, Other}}},
        {"other: x; other: y ; one:n=1;", {{1, One}, {3, Other}}},
        {"one:n=1;", {{1, One}}},
        {"many: n = 9223372036854775808", {{INT64_MIN, Many}, {INT64_MAX, Other}}},
        {"one: n = 18446744073709551615", {{-1, Other}}},
    };
    for (CountCase const& entry : cases)
    {
        PluralRule const rule = Parsed(entry.rule);
        for (auto const& [count, category] : entry.counts)
            EXPECT_EQ(rule.CategoryOf(count), category) << entry.rule << " with " << count;
    }
}

// Counts far above a rule's numbers, near and past 2^32 and negative, fall
// where the rule's remainders put them, whether the rule repeats soon (a
// table) or not (a modulo of a million).
TEST(PluralRuleTests, CountsFarAboveTheRulesNumbersFollowTheirRemainders)
{
    using enum PluralCategory;
    struct Rule
    {
        char const* text;
        // Works out the category in plain C++ without the parser, so a parsing fault cannot hide
        // on both sides of the comparison. A lambda without captures converts to this pointer.
        PluralCategory (*expected)(std::uint64_t n);
    };
    Rule const rules[] = {
        {"one: n % 10 = 1 and n % 100 != 11; few: n % 10 = 2..4 and n % 100 != 12..14; many: n != 0",
         [](std::uint64_t n)
         {
             if (n % 10 == 1 && n % 100 != 11)
                 return One;
             if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14))
                 return Few;
             return n != 0 ? Many : Other;
         }},
        {"one: n = 1; two: n = 2; few: n % 100 = 3..10; many: n % 100 = 11..99",
         [](std::uint64_t n)
         {
             if (n == 1)
                 return One;
             if (n == 2)
                 return Two;
             if (n % 100 >= 3 && n % 100 <= 10)
                 return Few;
             // 1 and 2 are matched by the count itself, not its remainder, so 101 and 102 get here
             // and become Other, as does 100.
             return n % 100 >= 11 ? Many : Other;
         }},
        {"zero: n = 0; one: n % 7 = 3 or n = 40..45",
         [](std::uint64_t n) { return n == 0                                 ? Zero
                                      : (n % 7 == 3 || (n >= 40 && n <= 45)) ? One
                                                                             : Other; }},
        {"one: n % 1000000 = 0 and n != 0", [](std::uint64_t n) { return n % 1000000 == 0 && n != 0 ? One : Other; }},
    };
    std::vector<std::uint64_t> counts;
    for (std::uint64_t n = 0; n < 3000; ++n)
        counts.push_back(n);
    // The second base starts 201 below 2^32 and its 300 counts run across it. The last one ends at
    // 2^63 - 300 + 299 = 2^63 - 1, the largest value that still fits a signed count and can be
    // negated.
    for (std::uint64_t base : {std::uint64_t{1000000}, std::uint64_t{4294967295u} - 200, std::uint64_t{1} << 32,
                               std::uint64_t{1000000000000}, (std::uint64_t{1} << 63) - 300})
        for (std::uint64_t k = 0; k < 300; ++k)
            counts.push_back(base + k);
    for (Rule const& entry : rules)
    {
        PluralRule const rule = Parsed(entry.text);
        for (std::uint64_t n : counts)
        {
            auto const count = static_cast<core::i64>(n);
            // ASSERT stops at the first wrong count; 3000 + 5 x 300 = 4500 counts per rule could
            // otherwise fail one by one.
            ASSERT_EQ(rule.CategoryOf(count), entry.expected(n)) << entry.text << " with " << n;
            ASSERT_EQ(rule.CategoryOf(-count), entry.expected(n)) << entry.text << " with -" << n;
        }
        // INT64_MIN has no positive counterpart, so the loop cannot reach it by negation; its
        // size, 2^63, exists only as an unsigned number.
        EXPECT_EQ(rule.CategoryOf(INT64_MIN), entry.expected(std::uint64_t{1} << 63)) << entry.text;
    }
}

TEST(PluralRuleTests, UsesTheGivenCategoriesAndOtherAndKeepsTheSourceAsWritten)
{
    std::string const text = "  few: n = 3 ;other: whatever ; one: n = 1  ";
    PluralRule const rule = Parsed(text);
    EXPECT_EQ(Text(rule.Source()), text);
    EXPECT_FALSE(rule.Uses(PluralCategory::Zero));
    EXPECT_TRUE(rule.Uses(PluralCategory::One));
    EXPECT_FALSE(rule.Uses(PluralCategory::Two));
    EXPECT_TRUE(rule.Uses(PluralCategory::Few));
    EXPECT_FALSE(rule.Uses(PluralCategory::Many));
    EXPECT_TRUE(rule.Uses(PluralCategory::Other));

    PluralRule const empty = Parsed("");
    // Other counts as used even when the text does not give it, since counts that match nothing
    // fall into it.
    EXPECT_TRUE(empty.Uses(PluralCategory::Other));
    EXPECT_FALSE(empty.Uses(PluralCategory::One));
}

struct ErrorCase
{
    char const* rule;
    // Zero-based offset into the rule. A wrong or missing word is reported where it should start:
    // in "one: n = 1;;" the second semicolon is at 11. A range or modulo with a bad value is
    // reported behind it: "one: n = 5..2" gives 13, the length of the text.
    core::u64 position;
    char const* message;
};

TEST(PluralRuleTests, BadTextFailsAtTheFirstFaultWithWhatWasExpected)
{
    ErrorCase const cases[] = {
        {"one: n = 1;;", 11, "expected a category name (zero, one, two, few, many, other)"},
        {"One: n = 1", 0, "expected a category name (zero, one, two, few, many, other)"},
        {"  : n = 1", 2, "expected a category name (zero, one, two, few, many, other)"},
        {"one n = 1", 4, "expected :"},
        {"one: x = 1", 5, "expected the operand n or i"},
        {"one: n == 1", 8, "expected a number"},
        {"one: n =", 8, "expected a number"},
        {"one: n = 1,", 11, "expected a number"},
        {"one: n % = 1", 9, "expected a number"},
        {"many: n % 0 = 1", 11, "expected a modulo above zero"},
        {"one: n 1", 7, "expected = or !="},
        {"one: n", 6, "expected = or !="},
        {"one: n = 5..2", 13, "expected a range from low to high"},
        {"one: n = 1; one: n = 2", 12, "expected a category given once"},
        {"one: n = 1 x", 11, "expected and, or, ; or the end"},
        {"one: n = 1 AND n = 2", 11, "expected and, or, ; or the end"},
        {"one: n = 1 and", 14, "expected the operand n or i"},
        // A number that does not fit 64 bits is no number at all, not the
        // count it would wrap to.
        {"one: n = 18446744073709551617", 9, "expected a number"},
        {"one: n % 18446744073709551616 = 0", 9, "expected a number"},
    };
    for (ErrorCase const& entry : cases)
    {
        PluralRule rule;
        PluralRuleError error;
        EXPECT_FALSE(rule.Parse(View(entry.rule), &error)) << entry.rule;
        EXPECT_EQ(Text(error.message.View()), entry.message) << entry.rule;
        EXPECT_EQ(error.position, entry.position) << entry.rule;
    }
}

TEST(PluralRuleTests, AFailedParseLeavesTheRuleAsItWas)
{
    std::string const good = "one: n = 1; few: n = 2..4";
    PluralRule rule = Parsed(good);
    // The second text fails only in its third part. Had the parts before it been taken over, 5
    // would be One and 0 would be Zero, and the checks below would notice.
    for (char const* bad : {"one: n = 1;;", "one: n = 5; zero: n = 0; few: x", "many: n % 0 = 1"})
    {
        EXPECT_FALSE(rule.Parse(View(bad), nullptr)) << bad;
        EXPECT_EQ(Text(rule.Source()), good);
        EXPECT_EQ(rule.CategoryOf(1), PluralCategory::One);
        EXPECT_EQ(rule.CategoryOf(3), PluralCategory::Few);
        EXPECT_EQ(rule.CategoryOf(5), PluralCategory::Other);
        EXPECT_EQ(rule.CategoryOf(0), PluralCategory::Other);
        EXPECT_TRUE(rule.Uses(PluralCategory::Few));
        EXPECT_FALSE(rule.Uses(PluralCategory::Zero));
        EXPECT_FALSE(rule.Uses(PluralCategory::Many));
    }

    // A successful parse leaves the caller's error record alone.
    PluralRuleError error{core::BasicString<char8_t>(u8"untouched"), 42};
    EXPECT_TRUE(rule.Parse(View(std::string("zero: n = 0")), &error));
    EXPECT_EQ(Text(error.message.View()), "untouched");
    EXPECT_EQ(error.position, 42u);
    EXPECT_EQ(rule.CategoryOf(1), PluralCategory::Other);
}

TEST(PluralRuleTests, HoldsNeedsOneAndGroupWhoseRelationsAllHold)
{
    using Relation = PluralRule::Relation;
    PluralRule::Condition none;
    EXPECT_FALSE(PluralRule::Holds(none, 0));

    // Groups are joined by or, relations in a group by and. No group at all gives false, but a
    // group with no relations has nothing that could fail and gives true.
    PluralRule::Condition emptyGroup;
    emptyGroup.EmplaceBack();
    EXPECT_TRUE(PluralRule::Holds(emptyGroup, 5));

    // n % 10 != 1..2 and n = 0..100, or n = 1000
    PluralRule::Condition condition;
    // Neither reference is used after its array gets another element: notLow is done before first
    // grows, and first before condition grows. Elements moved by growth therefore do no harm.
    core::Array<Relation>& first = condition.EmplaceBack();
    Relation& notLow = first.EmplaceBack();
    notLow.modulo = 10;
    notLow.equal = false;
    notLow.ranges.PushBack({1, 2});
    first.EmplaceBack().ranges.PushBack({0, 100});
    condition.EmplaceBack().EmplaceBack().ranges.PushBack({1000, 1000});
    EXPECT_TRUE(PluralRule::Holds(condition, 13));
    // 12 % 10 = 2 lies in 1..2, which the negated relation rejects. 105 % 10 = 5 passes it, but
    // 105 is above 100. 1000 fails the first group too and holds through the second.
    EXPECT_FALSE(PluralRule::Holds(condition, 12));
    EXPECT_FALSE(PluralRule::Holds(condition, 105));
    EXPECT_TRUE(PluralRule::Holds(condition, 1000));

    // A relation without ranges has nothing to lie inside.
    PluralRule::Condition rangeless;
    rangeless.EmplaceBack().EmplaceBack();
    EXPECT_FALSE(PluralRule::Holds(rangeless, 0));
}

} // namespace
} // namespace foundation::i18n
