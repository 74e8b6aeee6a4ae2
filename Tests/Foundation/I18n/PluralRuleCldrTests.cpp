// Plural rules written from the common locale data's rules, against the
// categories the Unicode consortium's own library gives for whole counts.
// That library takes n as a double and i from the low 18 digits, so it is
// exact only up to 2^53: counts are drawn up to there, past 2^32 where the
// rules' remainders take another path.
// A rule text here has only whole-number operands, so each reference rule is
// brought down to them first: for a whole count the visible fraction digits
// (v, f, t, w), the compact exponent (e, c) are all 0 and n equals i.

#include "Foundation/I18n/PluralRule.h"
#include "Support/StdText.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

namespace foundation::i18n
{
namespace
{

using foundation::testing::Text;
using foundation::testing::View;

std::vector<std::string> Tokens(std::string const& text)
{
    // "..", "," and ":" stand apart so that the rules split on blanks.
    std::string spaced;
    for (std::size_t index = 0; index < text.size(); ++index)
    {
        if (text.compare(index, 2, "..") == 0)
        {
            spaced += " .. ";
            ++index;
        }
        else if (text[index] == ',' || text[index] == ':' || text[index] == ';')
        {
            spaced += ' ';
            spaced += text[index];
            spaced += ' ';
        }
        else
        {
            spaced += text[index];
        }
    }
    std::istringstream stream(spaced);
    std::vector<std::string> tokens;
    for (std::string token; stream >> token;)
        tokens.push_back(token);
    return tokens;
}

struct Atom
{
    std::string operand;
    std::string modulo;
    bool equal = true;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::string text;
};

// Whether a relation on an operand that is 0 for every whole count holds.
bool HoldsForZero(Atom const& atom)
{
    bool inside = false;
    for (auto const& [low, high] : atom.ranges)
        inside = inside || low == 0;
    return inside == atom.equal;
}

// The reference rule with its fraction and exponent relations decided, in the
// engine's rule text. An and-group whose relations all hold for every whole
// count becomes "n % 1 = 0", which holds for every count too.
std::string WholeCountRule(std::string const& reference)
{
    std::vector<std::string> const tokens = Tokens(reference);
    std::string out;
    std::size_t at = 0;
    while (at < tokens.size())
    {
        std::string const category = tokens[at];
        at += 2; // the keyword and ":"
        std::vector<std::vector<Atom>> groups(1);
        while (at < tokens.size() && tokens[at] != ";")
        {
            if (tokens[at] == "and")
            {
                ++at;
                continue;
            }
            if (tokens[at] == "or")
            {
                groups.emplace_back();
                ++at;
                continue;
            }
            Atom atom;
            atom.operand = tokens[at++];
            if (tokens[at] == "mod" || tokens[at] == "%")
            {
                atom.modulo = tokens[at + 1];
                at += 2;
            }
            if (tokens[at] == "not")
            {
                atom.equal = false;
                ++at;
            }
            if (tokens[at] == "!=")
                atom.equal = false;
            ++at; // "in", "=" or "!="
            for (;;)
            {
                std::uint64_t const low = std::stoull(tokens[at++]);
                std::uint64_t high = low;
                if (at < tokens.size() && tokens[at] == "..")
                {
                    high = std::stoull(tokens[at + 1]);
                    at += 2;
                }
                atom.ranges.emplace_back(low, high);
                if (at < tokens.size() && tokens[at] == ",")
                {
                    ++at;
                    continue;
                }
                break;
            }
            groups.back().push_back(atom);
        }
        ++at; // ";"
        if (category == "other")
            continue;
        std::vector<std::string> alternatives;
        for (std::vector<Atom> const& group : groups)
        {
            bool possible = true;
            std::string relations;
            for (Atom const& atom : group)
            {
                if (atom.operand != "n" && atom.operand != "i")
                {
                    possible = possible && HoldsForZero(atom);
                    continue;
                }
                std::string relation = atom.operand;
                if (!atom.modulo.empty())
                    relation += " % " + atom.modulo;
                relation += atom.equal ? " = " : " != ";
                for (std::size_t index = 0; index < atom.ranges.size(); ++index)
                {
                    if (index != 0)
                        relation += ", ";
                    relation += std::to_string(atom.ranges[index].first);
                    if (atom.ranges[index].second != atom.ranges[index].first)
                        relation += ".." + std::to_string(atom.ranges[index].second);
                }
                relations += (relations.empty() ? "" : " and ") + relation;
            }
            if (possible)
                alternatives.push_back(relations.empty() ? "n % 1 = 0" : relations);
        }
        if (alternatives.empty())
            continue;
        out += category + ":";
        for (std::size_t index = 0; index < alternatives.size(); ++index)
            out += (index == 0 ? " " : " or ") + alternatives[index];
        out += "; ";
    }
    return out;
}

PluralCategory CategoryNamed(std::string const& name)
{
    for (core::usize index = 0; index < kPluralCategoryCount; ++index)
    {
        if (Text(PluralCategoryName(static_cast<PluralCategory>(index))) == name)
            return static_cast<PluralCategory>(index);
    }
    ADD_FAILURE() << "no category " << name;
    return PluralCategory::Other;
}

class ReferenceRules
{
public:
    explicit ReferenceRules(char const* locale)
        : m_locale(locale), m_formatter(icu::number::NumberFormatter::withLocale(icu::Locale(locale)))
    {
        UErrorCode status = U_ZERO_ERROR;
        m_rules.reset(icu::PluralRules::forLocale(icu::Locale(locale), status));
        EXPECT_TRUE(U_SUCCESS(status)) << locale;
    }

    std::string RuleText() const
    {
        std::string text;
        m_rules->getRules().toUTF8String(text);
        return text;
    }

    // Through the formatted number; its plural operands are doubles, exact
    // only up to 2^53.
    PluralCategory CategoryOf(core::i64 count) const
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::number::FormattedNumber const formatted = m_formatter.formatInt(count, status);
        icu::UnicodeString const keyword = m_rules->select(formatted, status);
        EXPECT_TRUE(U_SUCCESS(status)) << m_locale << " " << count;
        std::string name;
        keyword.toUTF8String(name);
        return CategoryNamed(name);
    }

private:
    char const* m_locale;
    icu::number::LocalizedNumberFormatter m_formatter;
    std::unique_ptr<icu::PluralRules> m_rules;
};

// Locales whose rules use every kind of relation: moduli up to a million,
// lists of ranges, "or" of "and" groups, conditions that overlap, and
// fraction relations that decide a group for whole counts.
constexpr char const* kLocales[] = {"en",  "fr", "pt", "ru",  "pl", "cs",  "lt",  "lv", "ar", "he",  "ga",  "gd",
                                    "cy",  "sl", "mt", "ro",  "br", "is",  "mk",  "ja", "da", "gv",  "kw",  "hr",
                                    "si",  "am", "hy", "ksh", "lag", "shi", "tzm", "fil", "it", "dsb", "prg", "be"};

TEST(PluralRuleCldrTests, WholeCountsFallIntoTheReferenceCategoriesOfManyLocales)
{
    std::mt19937_64 random(20261231);
    std::vector<core::i64> counts;
    for (core::i64 count = -200; count <= 5000; ++count)
        counts.push_back(count);
    constexpr core::i64 kExact = core::i64(1) << 53;
    // Round numbers, where the million and thousand moduli of some locales
    // answer.
    for (core::i64 scale = 1000; scale <= kExact / 1000; scale *= 10)
    {
        for (core::i64 multiple : {1, 2, 3, 7, 20, 21, 40, 100})
        {
            counts.push_back(scale * multiple);
            counts.push_back(scale * multiple + 1);
            counts.push_back(scale * multiple - 1);
            counts.push_back(-scale * multiple);
        }
    }
    counts.push_back(kExact);
    counts.push_back(-kExact);
    // Beyond what a double holds, where the reference's operands lose digits
    // (below). The most negative count is 2^63 away from zero.
    constexpr core::i64 kMost = std::numeric_limits<core::i64>::max();
    for (core::i64 below = 0; below < 1002; ++below)
    {
        counts.push_back(kMost - below);
        counts.push_back(-kMost + below);
    }
    counts.push_back(std::numeric_limits<core::i64>::min());
    for (core::i64 value = kExact; value <= kMost / 10; value *= 10)
    {
        counts.push_back(value * 10 + 1);
        counts.push_back(value * 10 + 11);
    }
    for (int index = 0; index < 4000; ++index)
    {
        core::i64 const value = static_cast<core::i64>(random() % (2 * kExact + 1)) - kExact;
        counts.push_back(value);
        counts.push_back(value >> (random() % 53));
    }

    for (char const* locale : kLocales)
    {
        ReferenceRules const reference(locale);
        std::string const text = WholeCountRule(reference.RuleText());
        PluralRule rule;
        PluralRuleError error;
        ASSERT_TRUE(rule.Parse(View(text), &error))
            << locale << ": " << text << ": " << Text(error.message.View()) << " at " << error.position;
        int mismatches = 0;
        for (core::i64 const count : counts)
        {
            // Every modulus of these rules divides a million and every range
            // ends below 10^12, so a count the reference cannot hold exactly
            // has the category of 10^12 plus its last six digits.
            core::u64 const magnitude = count < 0 ? core::u64(0) - core::u64(count) : core::u64(count);
            PluralCategory const expected =
                magnitude <= core::u64(kExact)
                    ? reference.CategoryOf(count)
                    : reference.CategoryOf(core::i64(1000000000000) + core::i64(magnitude % 1000000));
            PluralCategory const actual = rule.CategoryOf(count);
            if (expected != actual && ++mismatches <= 5)
            {
                ADD_FAILURE() << locale << " (" << text << ") with " << count << ": "
                              << Text(PluralCategoryName(actual)) << ", the reference gives "
                              << Text(PluralCategoryName(expected));
            }
        }
        EXPECT_EQ(mismatches, 0) << locale;
    }
}

} // namespace
} // namespace foundation::i18n
