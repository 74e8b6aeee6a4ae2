/*
 * Parses rule text into conditions and prepares them for fast answers. Parse reads everything into
 * locals and replaces the members only when the whole text was accepted. Then Flatten lays the
 * conditions out in flat arrays, and Tabulate, which needs those arrays, runs Interpret over a
 * stretch of small counts to fill a table. CategoryOf reads that table, or calls Interpret when
 * there is none. Holds works on the nested conditions instead and needs no parsed rule.
 */
#include "Foundation/I18n/PluralRule.h"

#include <utility>

namespace foundation::i18n
{

namespace
{

using core::u64;
using core::usize;
using StringView = core::BasicStringView<char8_t>;
// The type is a compiler extension; the keyword keeps pedantic warnings quiet. It holds the full
// product of two 64-bit numbers, whose upper half is the remainder wanted below.
__extension__ using u128 = unsigned __int128;

// The order must follow the values of PluralCategory, as names are found by index and Parse turns
// an index back into a category.
constexpr char8_t const* kCategoryNames[kPluralCategoryCount] = {u8"zero", u8"one",  u8"two",
                                                                 u8"few",  u8"many", u8"other"};

bool IsBlank(char8_t byte)
{
    return byte == 32 || byte == 9 || byte == 10 || byte == 13;
}

bool IsLetter(char8_t byte)
{
    return (byte >= u8'A' && byte <= u8'Z') || (byte >= u8'a' && byte <= u8'z');
}

bool IsRuleDigit(char8_t byte)
{
    return byte >= u8'0' && byte <= u8'9';
}

bool Equals(StringView text, char8_t const* word)
{
    return text == StringView(word);
}

} // namespace

// A value outside the enum gives the empty text.
StringView PluralCategoryName(PluralCategory category)
{
    auto const index = static_cast<usize>(category);
    return index < kPluralCategoryCount ? StringView(kCategoryNames[index]) : StringView();
}

class PluralRule::Parser
{
public:
    // The parser moves one cursor, m_pos, through the text. Failures do not unwind: Fail sets
    // m_failed, and callers test it before they use a result or loop again.
    explicit Parser(StringView text) : m_text(text) {}

    void SkipSpace()
    {
        while (m_pos < m_text.Size() && IsBlank(m_text.Data()[m_pos]))
            ++m_pos;
    }

    bool AtEnd() const { return m_pos >= m_text.Size(); }

    // The 0 at the end is neither a digit nor a separator, so a loop over digits stops there
    // without a test of its own.
    char8_t Peek() const { return AtEnd() ? char8_t(0) : m_text.Data()[m_pos]; }

    // Gives the empty text when no letter follows; the cursor has then passed only blanks.
    StringView Word()
    {
        SkipSpace();
        u64 const start = m_pos;
        while (m_pos < m_text.Size() && IsLetter(m_text.Data()[m_pos]))
            ++m_pos;
        return StringView(m_text.Data() + start, m_pos - start);
    }

    // Compares a whole word, so "order" is not taken for "or". On a mismatch the cursor goes back
    // to the start of the word, and another keyword can be tried there.
    bool TryWord(char8_t const* word)
    {
        SkipSpace();
        u64 const start = m_pos;
        if (Equals(Word(), word))
            return true;
        m_pos = start;
        return false;
    }

    // A number too large for 64 bits is no number: reading it modulo 2^64
    // would make the rule mean another count than the one written.
    u64 Number()
    {
        SkipSpace();
        if (!IsRuleDigit(Peek()))
        {
            Fail(u8"a number", m_pos);
            return 0;
        }
        u64 const first = m_pos;
        u64 value = 0;
        bool overflow = false;
        while (IsRuleDigit(Peek()))
        {
            u64 const digit = static_cast<u64>(Peek() - u8'0');
            // Tests before multiplying whether value * 10 + digit still fits. With value
            // 1844674407370955161, a 5 gives exactly the largest 64-bit number and passes, while a
            // 6 is an overflow. The remaining digits are still consumed, and the error points at
            // the first one.
            if (value > (~u64(0) - digit) / 10)
                overflow = true;
            value = value * 10 + digit;
            ++m_pos;
        }
        if (overflow)
        {
            Fail(u8"a number", first);
            return 0;
        }
        return value;
    }

    void Expect(char8_t c)
    {
        SkipSpace();
        if (!AtEnd() && Peek() == c)
        {
            ++m_pos;
            return;
        }
        char8_t const what[2] = {c, char8_t(0)};
        Fail(what, m_pos);
    }

    void Fail(char8_t const* what, u64 at)
    {
        // The first failure is the one reported. Parse relies on this when it calls Expect after
        // an unknown category name.
        if (m_failed)
            return;
        m_failed = true;
        m_message = core::BasicString<char8_t>(u8"expected ");
        m_message.Append(StringView(what));
        m_errorPos = at;
    }

    bool TwoBytes(char8_t first, char8_t second) const
    {
        return m_pos + 1 < m_text.Size() && m_text.Data()[m_pos] == first && m_text.Data()[m_pos + 1] == second;
    }

    // Reads an operand, an optional modulo, "=" or "!=", and a list of numbers and ranges. "n % 10
    // = 2..4, 7" gives modulo 10 and the ranges 2 to 4 and 7 to 7. After a failure the relation is
    // incomplete and must not be used. Counts are whole, so n and i mean the same.
    Relation ParseRelation()
    {
        Relation relation;
        SkipSpace();
        u64 const start = m_pos;
        StringView const operand = Word();
        if (!Equals(operand, u8"n") && !Equals(operand, u8"i"))
        {
            Fail(u8"the operand n or i", start);
            return relation;
        }
        SkipSpace();
        if (Peek() == u8'%')
        {
            ++m_pos;
            relation.modulo = Number();
            // A stored modulo of 0 means that there is none, so a written "% 0" has to be refused
            // here. Number also returns 0 when it fails, and that failure is already recorded.
            if (relation.modulo == 0 && !m_failed)
                Fail(u8"a modulo above zero", m_pos);
        }
        SkipSpace();
        if (TwoBytes(u8'!', u8'='))
        {
            relation.equal = false;
            m_pos += 2;
        }
        else if (!AtEnd() && Peek() == u8'=')
        {
            m_pos += 1;
        }
        else
        {
            Fail(u8"= or !=", m_pos);
            return relation;
        }
        u64 low = Number();
        u64 high = low;
        SkipSpace();
        if (m_failed)
            return relation;
        for (;;)
        {
            if (TwoBytes(u8'.', u8'.'))
            {
                m_pos += 2;
                high = Number();
                // Equal ends are accepted: "3..3" is the same as "3".
                if (!m_failed && high < low)
                    Fail(u8"a range from low to high", m_pos);
                if (m_failed)
                    return relation;
            }
            relation.ranges.PushBack(Range{low, high});
            SkipSpace();
            // Whatever follows the list is left to ParseCondition, which knows the keywords and
            // the ";".
            if (AtEnd() || Peek() != u8',')
                return relation;
            ++m_pos;
            low = Number();
            high = low;
            SkipSpace();
            if (m_failed)
                return relation;
        }
    }

    // "and" binds tighter than "or": "n = 1 and n % 10 = 1 or n = 5" becomes two groups, the first
    // with two relations. On success the cursor stands at a ";" or at the end.
    Condition ParseCondition()
    {
        Condition condition;
        for (;;)
        {
            core::Array<Relation> group;
            group.PushBack(ParseRelation());
            if (m_failed)
                return condition;
            while (TryWord(u8"and"))
            {
                group.PushBack(ParseRelation());
                if (m_failed)
                    return condition;
            }
            condition.PushBack(std::move(group));
            if (!TryWord(u8"or"))
                break;
        }
        SkipSpace();
        if (!m_failed && !AtEnd() && Peek() != u8';')
            Fail(u8"and, or, ; or the end", m_pos);
        return condition;
    }

    StringView m_text;
    u64 m_pos = 0;
    core::BasicString<char8_t> m_message;
    u64 m_errorPos = 0;
    bool m_failed = false;
};

// An empty or blank text is a valid rule without conditions, under which every count is Other.
bool PluralRule::Parse(StringView text, PluralRuleError* error)
{
    Parser parser(text);
    Condition conditions[kConditionCount];
    bool given[kConditionCount] = {};
    parser.SkipSpace();
    while (!parser.AtEnd() && !parser.m_failed)
    {
        u64 const start = parser.m_pos;
        StringView const word = parser.Word();
        // The count of categories serves as "no name matched".
        usize category = kPluralCategoryCount;
        for (usize index = 0; index < kPluralCategoryCount; ++index)
        {
            if (Equals(word, kCategoryNames[index]))
                category = index;
        }
        if (category == kPluralCategoryCount)
            parser.Fail(u8"a category name (zero, one, two, few, many, other)", start);
        else if (category < kConditionCount && given[category])
            parser.Fail(u8"a category given once", start);
        parser.Expect(u8':');
        if (parser.m_failed)
            break;
        if (category == static_cast<usize>(PluralCategory::Other))
        {
            // Other has no condition: whatever stands there is not read.
            parser.SkipSpace();
            while (!parser.AtEnd() && parser.Peek() != u8';')
                ++parser.m_pos;
        }
        else
        {
            conditions[category] = parser.ParseCondition();
            given[category] = true;
        }
        parser.SkipSpace();
        if (!parser.AtEnd() && !parser.m_failed)
        {
            // Without a failure the byte here can only be ";". One at the very end of the text is
            // accepted, but a second one in a row fails as a missing category name.
            ++parser.m_pos; // the ";" that ended the rule
            parser.SkipSpace();
        }
    }
    if (parser.m_failed)
    {
        if (error != nullptr)
        {
            error->message = std::move(parser.m_message);
            error->position = parser.m_errorPos;
        }
        return false;
    }
    for (usize index = 0; index < kConditionCount; ++index)
    {
        // Categories the new text leaves out are overwritten as well, with empty conditions, so
        // nothing of an earlier rule survives.
        m_conditions[index] = std::move(conditions[index]);
        m_given[index] = given[index];
    }
    m_source = core::BasicString<char8_t>(text);
    Flatten();
    Tabulate();
    return true;
}

// For "one: n % 10 = 1 and n % 100 != 11; few: n % 10 = 2..4" there are three relations. The first
// two have groupEnd 2, the third has 3, and m_firstRelation is 0, 0, 2, 2, 3, 3.
void PluralRule::Flatten()
{
    m_flatRelations.Clear();
    m_flatRanges.Clear();
    for (usize index = 0; index < kConditionCount; ++index)
    {
        // Set for categories without a condition too: their start equals the next start, which
        // makes an empty run.
        m_firstRelation[index] = static_cast<core::u32>(m_flatRelations.Size());
        if (!m_given[index])
            continue;
        for (core::Array<Relation> const& group : m_conditions[index])
        {
            usize const first = m_flatRelations.Size();
            if (group.Size() == 0)
            {
                // An empty "and" list holds: "not in no range" stands for it.
                FlatRelation always;
                always.equal = false;
                always.firstRange = always.rangeEnd = static_cast<core::u32>(m_flatRanges.Size());
                m_flatRelations.PushBack(always);
            }
            for (Relation const& relation : group)
            {
                FlatRelation flat;
                flat.modulo = relation.modulo;
                // For 10 this is 1844674407370955162. For 1 the sum wraps to 0, which still gives
                // the right remainder, 0.
                flat.reciprocal = relation.modulo != 0 ? ~u64(0) / relation.modulo + 1 : 0;
                flat.firstRange = static_cast<core::u32>(m_flatRanges.Size());
                for (Range const& range : relation.ranges)
                    m_flatRanges.PushBack(range);
                flat.rangeEnd = static_cast<core::u32>(m_flatRanges.Size());
                flat.equal = relation.equal;
                m_flatRelations.PushBack(flat);
            }
            // The end is known only after the whole group has been appended, so it is filled in
            // afterwards.
            for (usize i = first; i < m_flatRelations.Size(); ++i)
                m_flatRelations[i].groupEnd = static_cast<core::u32>(m_flatRelations.Size());
        }
    }
    m_firstRelation[kConditionCount] = static_cast<core::u32>(m_flatRelations.Size());
}

namespace
{

// The remainders a rule asks for repeat ("n % 10" and "n % 100" in several
// categories), and a division costs more than the rest of a relation: each
// is taken once per count.
class Remainders
{
public:
    explicit Remainders(u64 value) : m_value(value) {}

    u64 Of(u64 modulo)
    {
        // A count below the modulo is its own remainder. A modulo of 0 also returns here, so the
        // zeros that mark unused slots never match a request.
        if (modulo == 0 || m_value < modulo)
            return m_value;
        for (usize slot = 0; slot < kSlots; ++slot)
        {
            if (m_modulo[slot] == modulo)
                return m_remainder[slot];
        }
        // Counts below 2^32 take the cheaper 32-bit division (the modulo is
        // then below 2^32 too, as it is not above the count).
        u64 const remainder = (m_value >> 32) == 0
                                  ? u64(static_cast<core::u32>(m_value) % static_cast<core::u32>(modulo))
                                  : m_value % modulo;
        m_modulo[m_next] = modulo;
        m_remainder[m_next] = remainder;
        // The slots are overwritten in turn, so a third modulo replaces the oldest.
        m_next = (m_next + 1) % kSlots;
        return remainder;
    }

private:
    static constexpr usize kSlots = 2;

    u64 m_value;
    u64 m_modulo[kSlots] = {};
    u64 m_remainder[kSlots] = {};
    usize m_next = 0;
};

// True when all relations of at least one group hold. A condition without groups is therefore
// false, and an empty group is true.
bool ConditionHolds(PluralRule::Condition const& condition, Remainders& remainders)
{
    for (core::Array<PluralRule::Relation> const& group : condition)
    {
        bool all = true;
        for (PluralRule::Relation const& relation : group)
        {
            u64 const x = remainders.Of(relation.modulo);
            bool inside = false;
            for (PluralRule::Range const& range : relation.ranges)
            {
                if (range.low <= x && x <= range.high)
                {
                    inside = true;
                    break;
                }
            }
            // One comparison serves both operators: for "n % 100 != 11" a remainder of 11 is
            // inside while equal is false, so the relation fails; 12 is outside and it holds.
            if (inside != relation.equal)
            {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return false;
}

} // namespace

// Negative counts take the category of their magnitude, so -1 is treated like 1.
PluralCategory PluralRule::CategoryOf(core::i64 count) const
{
    // In unsigned arithmetic, so that the most negative count is 2^63.
    u64 const value = count < 0 ? u64(0) - static_cast<u64>(count) : static_cast<u64>(count);
    if (m_table.IsEmpty())
        return Interpret(value);
    u64 const size = m_table.Size();
    if (value < size)
        return static_cast<PluralCategory>(m_table[value]);
    // Folds a large count into the last period of the table. With moduli 10 and 100, bound and
    // period are both 100: a count of 1234 is 1134 above the bound, has phase 34 and reads entry
    // 134, which has the same remainders.
    u64 const above = value - m_bound;
    // The wrapped product with the reciprocal keeps the fraction of above / m_period, scaled to 64
    // bits; multiplied by the period, its upper half is the remainder. For 23 and a period of 10
    // the fraction is about 0.3, which gives 3. This is exact for 32-bit values, and larger ones
    // are divided.
    u64 const phase =
        (above >> 32) == 0 ? static_cast<u64>((u128(m_periodReciprocal * above) * m_period) >> 64) : above % m_period;
    return static_cast<PluralCategory>(m_table[m_bound + phase]);
}

// Categories are tried in enum order and the first that holds wins, so a count that fits both One
// and Many is One. Without any relations the answer is Other.
PluralCategory PluralRule::Interpret(u64 value) const
{
    bool const narrow = (value >> 32) == 0;
    FlatRelation const* const relations = m_flatRelations.Data();
    Range const* const ranges = m_flatRanges.Data();
    for (usize index = 0; index < kConditionCount; ++index)
    {
        core::u32 const end = m_firstRelation[index + 1];
        for (core::u32 at = m_firstRelation[index]; at < end;)
        {
            FlatRelation const& relation = relations[at];
            u64 x = value;
            if (relation.modulo != 0 && value >= relation.modulo)
            {
                // Below 2^32 the count and the modulo (not above it) take the
                // remainder by two multiplications, exactly.
                x = narrow ? static_cast<u64>((u128(relation.reciprocal * value) * relation.modulo) >> 64)
                           : value % relation.modulo;
            }
            bool inside = false;
            for (core::u32 r = relation.firstRange; r < relation.rangeEnd && !inside; ++r)
                inside = ranges[r].low <= x && x <= ranges[r].high;
            // A failed relation skips the rest of its "and" group and goes on with the next
            // alternative. Reaching groupEnd by single steps means that every relation of the
            // group held.
            if (inside != relation.equal)
                at = relation.groupEnd;
            else if (++at == relation.groupEnd)
                return static_cast<PluralCategory>(index);
        }
    }
    return PluralCategory::Other;
}

// Each early return leaves m_table empty, which sends CategoryOf to Interpret. Bound and period
// may then hold partial values, but they are not read without a table.
void PluralRule::Tabulate()
{
    m_table.Clear();
    m_bound = 0;
    m_period = 1;
    m_periodReciprocal = 0;
    // From the bound up every relation with a modulo compares the remainder
    // (the count is not below the modulo) and every one without compares a
    // count above all its ranges; the remainders repeat with the period.
    for (FlatRelation const& relation : m_flatRelations)
    {
        if (relation.modulo != 0)
        {
            if (relation.modulo > kMostTabled)
                return;
            m_bound = m_bound > relation.modulo ? m_bound : relation.modulo;
            u64 a = m_period;
            u64 b = relation.modulo;
            // Euclid's algorithm leaves the greatest common divisor in a. For a period of 10 and a
            // modulo of 100 it is 10, and the new period is 10 / 10 * 100 = 100. Neither factor
            // exceeds kMostTabled, so the product cannot overflow.
            while (b != 0)
            {
                u64 const t = a % b;
                a = b;
                b = t;
            }
            m_period = m_period / a * relation.modulo;
            if (m_period > kMostTabled)
                return;
            continue;
        }
        for (core::u32 r = relation.firstRange; r < relation.rangeEnd; ++r)
        {
            // Tested before 1 is added, because a range up to the largest 64-bit number would wrap
            // to 0.
            if (m_flatRanges[r].high >= kMostTabled)
                return;
            m_bound = m_bound > m_flatRanges[r].high + 1 ? m_bound : m_flatRanges[r].high + 1;
        }
    }
    // "n = 1" alone has bound 2 and period 1, so its table has three entries: Other, One, Other.
    // The last one answers for every count from 2 up.
    if (m_bound + m_period > kMostTabled)
        return;
    m_periodReciprocal = ~u64(0) / m_period + 1;
    m_table.Reserve(static_cast<core::usize>(m_bound + m_period));
    // Interpret has to be called directly: CategoryOf would already read the half-filled table.
    for (u64 value = 0; value < m_bound + m_period; ++value)
        m_table.PushBack(static_cast<core::u8>(Interpret(value)));
}

// The value is unsigned, so the caller passes the magnitude of a negative count.
bool PluralRule::Holds(Condition const& condition, u64 value)
{
    Remainders remainders(value);
    return ConditionHolds(condition, remainders);
}

// Tells whether a condition was written, not whether a count can ever meet it. Values outside the
// enum give false.
bool PluralRule::Uses(PluralCategory category) const
{
    auto const index = static_cast<usize>(category);
    if (category == PluralCategory::Other)
        return true;
    return index < kConditionCount && m_given[index];
}

} // namespace foundation::i18n
