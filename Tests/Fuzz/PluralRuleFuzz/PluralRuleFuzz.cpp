// libFuzzer target of plural rule texts. Beyond "no crash", it checks what
// the parser promises: a failure names what was expected at an offset inside
// the text and leaves the rule as it was; a success keeps the text as the
// source, and every count falls into a category the rule uses.

#include "Foundation/I18n/PluralRule.h"

#include <cstddef>
#include <cstdint>

namespace
{

using namespace foundation;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

constexpr core::i64 kCounts[] = {0, 1, 2, 3, 5, 11, 12, 21, 100, 101, 1000000, -1, -22, INT64_MIN, INT64_MAX};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    core::BasicStringView<char8_t> const text(reinterpret_cast<char8_t const*>(data), size);

    // A rule with something in it, so that a failed parse has a state to
    // keep.
    i18n::PluralRule rule;
    Require(rule.Parse(core::BasicStringView<char8_t>(u8"one: n = 1; few: n % 10 = 2..4"), nullptr));
    i18n::PluralRuleError error;
    if (!rule.Parse(text, &error))
    {
        core::BasicStringView<char8_t> const expected(u8"expected ");
        Require(error.message.Size() > expected.Size());
        Require(error.message.View().SubStr(0, expected.Size()) == expected);
        Require(error.position <= size);
        Require(rule.Source() == core::BasicStringView<char8_t>(u8"one: n = 1; few: n % 10 = 2..4"));
        Require(rule.CategoryOf(1) == i18n::PluralCategory::One);
        Require(rule.CategoryOf(22) == i18n::PluralCategory::Few);
        return 0;
    }
    Require(rule.Source() == text);
    Require(rule.Uses(i18n::PluralCategory::Other));

    // The source parses again into the same rule.
    i18n::PluralRule again;
    Require(again.Parse(rule.Source(), nullptr));
    for (core::i64 count : kCounts)
    {
        i18n::PluralCategory const category = rule.CategoryOf(count);
        Require(rule.Uses(category));
        Require(again.CategoryOf(count) == category);
        // Counts are taken by their absolute value.
        if (count != INT64_MIN)
            Require(rule.CategoryOf(-count) == category);
    }
    return 0;
}
