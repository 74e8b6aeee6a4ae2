#pragma once
// The plural rule of one language: short rule text such as
// "one: n % 10 = 1 and n % 100 != 11; few: n % 10 = 2..4" parsed once into
// conditions, then asked for the category of any whole count.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::i18n
{

// The rule keywords, the stored keys of plural forms and the index of a form
// in a string table cell. Other has no condition: it is what a count falls
// into when no other category holds.
enum class PluralCategory : core::u8
{
    Zero = 0,
    One = 1,
    Two = 2,
    Few = 3,
    Many = 4,
    Other = 5,
};

inline constexpr core::usize kPluralCategoryCount = 6;

// "zero" ... "other".
core::BasicStringView<char8_t> PluralCategoryName(PluralCategory category);

struct PluralRuleError
{
    // "expected " and what the parser wanted.
    core::BasicString<char8_t> message;
    // Byte offset into the rule text.
    core::u64 position = 0;
};

class PluralRule
{
public:
    struct Range
    {
        core::u64 low = 0;
        core::u64 high = 0;
    };

    struct Relation
    {
        // 0: no modulo.
        core::u64 modulo = 0;
        // "=" when true, "!=" when false.
        bool equal = true;
        core::Array<Range> ranges;
    };

    // Alternatives joined by "or", each a list of relations joined by "and".
    using Condition = core::Array<core::Array<Relation>>;

    // On failure the rule is left exactly as it was and `error`, when given,
    // receives the first failure; on success `error` is not touched.
    bool Parse(core::BasicStringView<char8_t> text, PluralRuleError* error);

    // Allocates nothing: it runs for every plural text shown.
    PluralCategory CategoryOf(core::i64 count) const;
    static bool Holds(Condition const& condition, core::u64 value);
    // True for Other; for the others, whether the text gave the category.
    bool Uses(PluralCategory category) const;
    // The text of the last successful Parse, byte for byte.
    core::BasicStringView<char8_t> Source() const { return m_source.View(); }

private:
    class Parser;

    // The parsed conditions laid out in one run for CategoryOf: relations in
    // category order, each knowing where its "and" group ends, ranges in a
    // run of their own, and the divisor's reciprocal taken once.
    struct FlatRelation
    {
        core::u64 modulo = 0;
        // 2^64 / modulo rounded up, for the remainder of a 32-bit count by a
        // multiplication.
        core::u64 reciprocal = 0;
        core::u32 firstRange = 0;
        core::u32 rangeEnd = 0;
        // The index after the group's last relation.
        core::u32 groupEnd = 0;
        bool equal = true;
    };

    static constexpr core::usize kConditionCount = 5;
    // Most rules ask only for remainders by 10 and 100 and name small
    // counts: from a bound up, their category repeats with the least common
    // multiple of the moduli. Such rules keep a table of categories for the
    // counts below the bound and one period above it.
    static constexpr core::u64 kMostTabled = 2048;

    void Flatten();
    void Tabulate();
    PluralCategory Interpret(core::u64 value) const;

    Condition m_conditions[kConditionCount];
    bool m_given[kConditionCount] = {};
    core::BasicString<char8_t> m_source;
    core::Array<FlatRelation> m_flatRelations;
    core::Array<Range> m_flatRanges;
    // Category i's relations are [m_firstRelation[i], m_firstRelation[i + 1]).
    core::u32 m_firstRelation[kConditionCount + 1] = {};
    // Empty when the rule does not repeat soon enough; otherwise the
    // categories of the counts below m_bound + m_period.
    core::Array<core::u8> m_table;
    core::u64 m_bound = 0;
    core::u64 m_period = 1;
    core::u64 m_periodReciprocal = 0;
};

} // namespace foundation::i18n
