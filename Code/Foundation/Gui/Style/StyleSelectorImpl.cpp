/*
 * Turns selector text into compounds ready for matching and works out their specificity and
 * ancestor keys. StyleSelector::Parse cuts the text at top-level blanks and combinators and hands
 * each piece to StyleSelectorRule::Parse, which reads names, attribute tests and pseudo-classes. A
 * functional pseudo-class such as :is() leads through ReadSelectorList back to StyleSelector, so
 * the two classes recurse into each other. Trouble is recorded in m_never while reading goes on to
 * the end of the text. Specificity is summed last, because it takes in that of the nested
 * selectors.
 */
#include "Foundation/Gui/Style/StyleSelector.h"

#include "Foundation/Gui/Nodes/Node.h"

#include <bit>

namespace foundation::gui
{

namespace
{

// ASCII only. Any other byte ends a name, and in a compound it then reaches the branch that sets
// m_never. A digit or "-" may also begin a name.
bool IsIdentifierByte(char8_t unit)
{
    return (unit >= u8'a' && unit <= u8'z') || (unit >= u8'A' && unit <= u8'Z') || (unit >= u8'0' && unit <= u8'9') ||
           unit == u8'_' || unit == u8'-';
}

struct PseudoName
{
    char8_t const* name;
    u32 bit;
};

// Lookups scan in this order.
constexpr PseudoName kNames[] = {
    {u8"hover", StyleState::Hover},
    {u8"focus", StyleState::Focus},
    {u8"focus-visible", StyleState::FocusVisible},
    {u8"focus-within", StyleState::FocusWithin},
    {u8"active", StyleState::Active},
    {u8"disabled", StyleState::Disabled},
    {u8"enabled", StyleState::Enabled},
    {u8"checked", StyleState::Checked},
    {u8"indeterminate", StyleState::Indeterminate},
    {u8"read-only", StyleState::ReadOnly},
    {u8"read-write", StyleState::ReadWrite},
    {u8"placeholder-shown", StyleState::PlaceholderShown},
    {u8"selected", StyleState::Selected},
    {u8"drop-target", StyleState::DropTarget},
    {u8"drag-source", StyleState::DragSource},
    {u8"leaving", StyleState::Leaving},
    {u8"entering", StyleState::Entering},
    {u8"empty", StyleState::Empty},
    {u8"root", StyleState::Root},
    {u8"first-child", StyleState::FirstChild},
    {u8"last-child", StyleState::LastChild},
    {u8"only-child", StyleState::OnlyChild},
    {u8"first-of-type", StyleState::FirstOfType},
    {u8"last-of-type", StyleState::LastOfType},
};

// Depth as the selector list counts it: "(" and "[" raise it, ")" and "]"
// lower it, quoted runs (no escapes) count for nothing.
struct ListScanner
{
    // Falls below zero on a stray closing bracket, which is why callers test for <= 0: the text
    // after it can still be split.
    int depth = 0;
    char8_t quote = 0;

    // True when `unit` stands outside quotes (after updating the state).
    bool Step(char8_t unit)
    {
        if (quote != 0)
        {
            if (unit == quote)
                quote = 0;
            return false;
        }
        if (unit == u8'"' || unit == u8'\'')
        {
            // Only the same byte closes the run, so the other kind of quote inside it is plain
            // text.
            quote = unit;
            return false;
        }
        if (unit == u8'(' || unit == u8'[')
            ++depth;
        else if (unit == u8')' || unit == u8']')
            --depth;
        return true;
    }
};

// Returns the end of the name starting at `position`, or `position` itself when there is none;
// callers then get an empty name.
usize Identifier(StringView text, usize position)
{
    while (position < text.Size() && IsIdentifierByte(text[position]))
        ++position;
    return position;
}

// The text between `text[open]` and the closing byte that brings the depth
// back to zero; `next` is just past that byte. False when the text ends
// first: the argument is then the rest after the opening byte.
bool BalancedArgument(StringView text, usize open, char8_t closing, StringView& argument, usize& next)
{
    char8_t const opening = text[open];
    // The loop starts at the opening byte, which raises this to 1. For "(a(b))" it goes 1, 2, 1, 0
    // and the argument is "a(b)". Brackets of another kind are not counted.
    int depth = 0;
    char8_t quote = 0;
    for (usize i = open; i < text.Size(); ++i)
    {
        char8_t const unit = text[i];
        if (quote != 0)
        {
            if (unit == quote)
                quote = 0;
            continue;
        }
        if (unit == u8'"' || unit == u8'\'')
            quote = unit;
        else if (unit == opening)
            ++depth;
        else if (unit == closing && --depth == 0)
        {
            argument = text.SubStr(open + 1, i - open - 1);
            next = i + 1;
            return true;
        }
    }
    argument = text.SubStr(open + 1, text.Size() - open - 1);
    next = text.Size();
    return false;
}

// Gives 2 for "a:not(b:is(c))". A ")" at depth zero is ignored, since the unsigned depth would
// wrap.
u32 DeepestParenthesis(StringView text)
{
    u32 depth = 0;
    u32 deepest = 0;
    for (char8_t unit : text)
    {
        if (unit == u8'(')
        {
            ++depth;
            if (depth > deepest)
                deepest = depth;
        }
        else if (unit == u8')' && depth > 0)
        {
            --depth;
        }
    }
    return deepest;
}

String Copy(StringView text)
{
    return String(text);
}

// An optional sign and at least one digit; false for anything else or a
// value past the 32-bit range the patterns keep to.
bool ReadInteger(StringView text, bool signAllowed, i32& out)
{
    // `out` is written only on success.
    usize i = 0;
    i64 sign = 1;
    if (signAllowed && i < text.Size() && (text[i] == u8'+' || text[i] == u8'-'))
    {
        sign = text[i] == u8'-' ? -1 : 1;
        ++i;
    }
    if (i == text.Size())
        return false;
    i64 value = 0;
    for (; i < text.Size(); ++i)
    {
        // The limit is tested before the digit is added, so the largest value let through is
        // 1000000009, which fits in an i32 with either sign.
        if (!detail::IsDigitByte(text[i]) || value > 100000000)
            return false;
        value = value * 10 + (text[i] - u8'0');
    }
    out = static_cast<i32>(sign * value);
    return true;
}

// Zero for an empty list, so a compound without :is() or :not() gains nothing from it.
i64 LargestSpecificity(Array<StyleSelector> const& selectors)
{
    i64 largest = 0;
    for (StyleSelector const& selector : selectors)
        if (selector.Specificity() > largest)
            largest = selector.Specificity();
    return largest;
}

} // namespace

// ---- NthPattern, attribute tests --------------------------------------------

bool NthPattern::Matches(int position) const
{
    // 64 bits keep the subtraction from overflowing when b is a large negative number.
    i64 const offset = static_cast<i64>(position) - b;
    // Also guards the division below: a plain number such as 3 has a = 0 and names that one
    // position.
    if (a == 0)
        return offset == 0;
    // The quotient is k and may not be negative. With "-n+3", position 2 gives offset -1 and k =
    // 1, a match; position 4 gives offset 1 and k = -1, none.
    return offset % a == 0 && offset / a >= 0;
}

namespace detail
{

// Hashes the bytes with no mark for id, class or tag, so an id and a class of the same name share
// one key. Names differing in case get separate keys.
u64 StyleNameHash(StringView name)
{
    return core::Fnv1a64(name.Data(), name.Size());
}

// Takes the text between the square brackets. For data-kind^="big" the name is data-kind, the
// operator BeginsWith and the value big.
AttributeTest ParseAttribute(StringView text)
{
    AttributeTest test;
    usize i = 0;
    while (i < text.Size() && detail::IsBlankByte(text[i]))
        ++i;
    usize const nameEnd = Identifier(text, i);
    test.name = Copy(text.SubStr(i, nameEnd - i));
    i = nameEnd;
    while (i < text.Size() && detail::IsBlankByte(text[i]))
        ++i;
    // A name alone keeps the default operator, Exists.
    if (i >= text.Size())
        return test;
    if (text[i] == u8'=')
    {
        test.op = AttributeOperator::Equals;
        ++i;
    }
    else if (i + 1 < text.Size() && text[i + 1] == u8'=')
    {
        switch (text[i])
        {
        case u8'^':
            test.op = AttributeOperator::BeginsWith;
            break;
        case u8'$':
            test.op = AttributeOperator::EndsWith;
            break;
        case u8'*':
            test.op = AttributeOperator::Contains;
            break;
        case u8'~':
            test.op = AttributeOperator::HasWord;
            break;
        default:
            test.op = AttributeOperator::DashPrefix;
            break;
        }
        i += 2;
    }
    // Trimming comes before the quotes are taken off, so blanks inside them stay part of the
    // value.
    StringView value = core::Trim(text.SubStr(i, text.Size() - i));
    // The size test keeps a lone quote from counting as both ends, where Size() - 2 would wrap.
    if (value.Size() >= 2 && (value[0] == u8'"' || value[0] == u8'\'') && value[value.Size() - 1] == value[0])
        value = value.SubStr(1, value.Size() - 2);
    test.value = Copy(value);
    return test;
}

// An empty result makes the caller's compound never. ofType and fromEnd are left for ApplyPseudo
// to fill in.
Optional<NthPattern> ParseNth(StringView text)
{
    // Blanks are dropped first, so "2n + 1" reads as "2n+1". `nth` is a view into this string,
    // which has to live as long.
    String compact;
    for (char8_t unit : text)
        if (!detail::IsBlankByte(unit))
            compact.PushBack(unit);
    StringView const nth = compact.View();
    if (nth.IsEmpty())
        return Optional<NthPattern>();
    NthPattern pattern;
    // Both words are compared before the search for n, because "even" contains one.
    if (nth == StringView(u8"odd"))
    {
        pattern.a = 2;
        pattern.b = 1;
        return Optional<NthPattern>(pattern);
    }
    if (nth == StringView(u8"even"))
    {
        pattern.a = 2;
        return Optional<NthPattern>(pattern);
    }
    // Keeps the size as the sign that no n was found.
    usize n = nth.Size();
    for (usize i = nth.Size(); i > 0; --i)
        if (nth[i - 1] == u8'n' || nth[i - 1] == u8'N')
        {
            n = i - 1;
            break;
        }
    // Without an n the text is one fixed position, and a stays 0.
    if (n == nth.Size())
    {
        if (!ReadInteger(nth, true, pattern.b))
            return Optional<NthPattern>();
        return Optional<NthPattern>(pattern);
    }
    StringView const before = nth.SubStr(0, n);
    StringView const after = nth.SubStr(n + 1, nth.Size() - n - 1);
    // A missing number stands for 1: "n+2" gives a = 1 and "-n+3" gives a = -1. ReadInteger would
    // refuse both for lack of a digit.
    if (before.IsEmpty() || before == StringView(u8"+"))
        pattern.a = 1;
    else if (before == StringView(u8"-"))
        pattern.a = -1;
    else if (!ReadInteger(before, true, pattern.a))
        return Optional<NthPattern>();
    // "2n+1" leaves "+1" here, so b becomes 1; with nothing after the n, b stays 0.
    if (!after.IsEmpty() && !ReadInteger(after, true, pattern.b))
        return Optional<NthPattern>();
    return Optional<NthPattern>(pattern);
}

} // namespace detail

// ---- StyleSelectorRule ------------------------------------------------------

StyleSelectorRule::StyleSelectorRule() = default;
// Defined here because the class holds arrays of StyleSelector, which is still incomplete where
// the header declares these members.
StyleSelectorRule::~StyleSelectorRule() = default;
StyleSelectorRule::StyleSelectorRule(StyleSelectorRule&&) noexcept = default;
StyleSelectorRule& StyleSelectorRule::operator=(StyleSelectorRule&&) noexcept = default;

// Looks at this compound alone, not at the selectors nested in it.
bool StyleSelectorRule::ReadsPosition() const
{
    return (m_pseudoClasses & StyleState::PositionMask) != 0 || !m_nth.IsEmpty();
}

// Every branch moves i forward by at least one byte, so the loop ends on any input.
// "button.primary:hover" gives the tag button, one class and the Hover bit.
void StyleSelectorRule::Parse(StringView text)
{
    usize i = 0;
    while (i < text.Size())
    {
        char8_t const unit = text[i];
        if (unit == u8'#')
        {
            usize const end = Identifier(text, i + 1);
            m_id = Copy(text.SubStr(i + 1, end - i - 1));
            i = end;
        }
        else if (unit == u8'.')
        {
            usize const end = Identifier(text, i + 1);
            m_classes.PushBack(Copy(text.SubStr(i + 1, end - i - 1)));
            i = end;
        }
        else if (unit == u8':' && i + 1 < text.Size() && text[i + 1] == u8':')
        {
            // This branch has to come before the single colon, which would read an empty name here
            // and make the compound never.
            usize const end = Identifier(text, i + 2);
            m_pseudoElement = Copy(text.SubStr(i + 2, end - i - 2));
            i = end;
        }
        else if (unit == u8':')
        {
            usize const end = Identifier(text, i + 1);
            StringView const name = text.SubStr(i + 1, end - i - 1);
            i = end;
            // After a pseudo-element a state belongs to the part and not to the widget, so it goes
            // into a mask of its own, which takes only these two.
            if (!m_pseudoElement.IsEmpty())
            {
                if (name == StringView(u8"hover"))
                    m_partPseudoClasses |= StyleState::Hover;
                else if (name == StringView(u8"active"))
                    m_partPseudoClasses |= StyleState::Active;
                else
                    m_never = true;
            }
            else if (i < text.Size() && text[i] == u8'(')
            {
                StringView argument;
                // i goes in by value as the opening position and comes back as `next`: past the
                // closing byte, or at the end of the text when the argument is not closed.
                if (!BalancedArgument(text, i, u8')', argument, i))
                    m_never = true;
                ApplyPseudo(name, argument, true);
            }
            else
            {
                ApplyPseudo(name, StringView(), false);
            }
        }
        else if (unit == u8'[')
        {
            StringView argument;
            if (!BalancedArgument(text, i, u8']', argument, i))
                m_never = true;
            m_attributes.PushBack(detail::ParseAttribute(argument));
        }
        else if (unit == u8'*')
        {
            // The universal selector adds neither a test nor specificity.
            ++i;
        }
        else if (IsIdentifierByte(unit))
        {
            usize const end = Identifier(text, i);
            m_tag = Copy(text.SubStr(i, end - i));
            i = end;
        }
        else
        {
            m_never = true;
            ++i;
        }
    }
    ComputeSpecificity();
}

// Plain and functional names do not mix: "hover(x)" and a bare ":not" both make the compound
// never.
void StyleSelectorRule::ApplyPseudo(StringView name, StringView argument, bool hasArgument)
{
    if (!hasArgument)
    {
        for (PseudoName const& entry : kNames)
            if (name == StringView(entry.name))
            {
                m_pseudoClasses |= entry.bit;
                return;
            }
        m_never = true;
        return;
    }
    if (name == StringView(u8"is") || name == StringView(u8"matches"))
    {
        ReadSelectorList(argument, m_alternatives);
        return;
    }
    if (name == StringView(u8"where"))
    {
        // Kept apart from the alternatives because ComputeSpecificity leaves this list out.
        ReadSelectorList(argument, m_weightless);
        return;
    }
    if (name == StringView(u8"not"))
    {
        ReadSelectorList(argument, m_negations);
        return;
    }
    struct NthForm
    {
        char8_t const* name;
        bool ofType;
        bool fromEnd;
    };
    static constexpr NthForm kNthForms[] = {
        {u8"nth-child", false, false},
        {u8"nth-last-child", false, true},
        {u8"nth-of-type", true, false},
        {u8"nth-last-of-type", true, true},
    };
    for (NthForm const& form : kNthForms)
        if (name == StringView(form.name))
        {
            Optional<NthPattern> pattern = detail::ParseNth(argument);
            if (!pattern)
            {
                m_never = true;
                return;
            }
            // ParseNth reads only the numbers; the name decides which siblings count and from
            // which end. nth-last-child(2) becomes b = 2 with fromEnd set.
            pattern->ofType = form.ofType;
            pattern->fromEnd = form.fromEnd;
            m_nth.PushBack(*pattern);
            return;
        }
    if (name == StringView(u8"lang"))
    {
        for (StringView const range : StyleSelector::SplitList(argument))
            m_languages.PushBack(Copy(range));
        if (m_languages.IsEmpty())
            m_never = true;
        return;
    }
    m_never = true;
}

void StyleSelectorRule::ReadSelectorList(StringView argument, Array<StyleSelector>& target)
{
    // Bounds the recursion: every nested list sits inside another "(".
    if (DeepestParenthesis(argument) > detail::kMaxSelectorNesting)
    {
        m_never = true;
        return;
    }
    // The constructor parses the whole piece and may come back here for lists inside it.
    for (StringView const piece : StyleSelector::SplitList(argument))
        target.PushBack(StyleSelector(piece));
    if (target.IsEmpty())
        m_never = true;
}

void StyleSelectorRule::ComputeSpecificity()
{
    // Repeating :hover sets the same bit and adds nothing, while .a.a counts twice. All languages
    // together count once.
    i64 classLevel = static_cast<i64>(m_classes.Size() + m_attributes.Size() + m_nth.Size()) +
                     std::popcount(m_pseudoClasses) + std::popcount(m_partPseudoClasses) +
                     (m_languages.IsEmpty() ? 0 : 1);
    // The steps of 1, 1024 and 1048576 let the levels compare as one number, as long as a lower
    // level stays below 1024 entries. "button.primary:hover" weighs 1 + 2 * 1024 = 2049, "#ok"
    // 1048576.
    m_specificity = (m_id.IsEmpty() ? 0 : 1048576) + 1024 * classLevel + (m_tag.IsEmpty() ? 0 : 1) +
                    (m_pseudoElement.IsEmpty() ? 0 : 1) + LargestSpecificity(m_negations) +
                    LargestSpecificity(m_alternatives);
}

// ---- StyleSelector ----------------------------------------------------------

StyleSelector::StyleSelector() = default;
StyleSelector::~StyleSelector() = default;
StyleSelector::StyleSelector(StyleSelector&&) noexcept = default;
StyleSelector& StyleSelector::operator=(StyleSelector&&) noexcept = default;

StyleSelector::StyleSelector(StringView text)
{
    Parse(text);
}

// The views point into `text`, which must outlive them. ":is(a, b), c" gives ":is(a, b)" and "c",
// since the first comma stands at depth 1.
Array<StringView> StyleSelector::SplitList(StringView text)
{
    Array<StringView> pieces;
    ListScanner scanner;
    usize start = 0;
    // Runs one step past the last byte so that the final piece is added too.
    for (usize i = 0; i <= text.Size(); ++i)
    {
        bool const end = i == text.Size();
        // Step stands first in the condition because it has to see every byte to keep depth and
        // quote right.
        if (!end && !(scanner.Step(text[i]) && text[i] == u8',' && scanner.depth <= 0))
            continue;
        StringView const piece = core::Trim(text.SubStr(start, i - start));
        if (!piece.IsEmpty())
            pieces.PushBack(piece);
        start = i + 1;
    }
    return pieces;
}

// Adds to the compounds and the specificity already held, so it expects a fresh selector. "ul > li
// a" gives ul, li with Child and a with Descendant.
void StyleSelector::Parse(StringView text)
{
    Combinator pending = Combinator::Descendant;
    usize i = 0;
    while (i < text.Size())
    {
        char8_t const unit = text[i];
        if (detail::IsBlankByte(unit))
        {
            ++i;
            continue;
        }
        if (unit == u8'>' || unit == u8'+' || unit == u8'~')
        {
            // Held until the next compound, which stores it as its relation to the compound on its
            // left.
            pending = unit == u8'>' ? Combinator::Child
                                    : (unit == u8'+' ? Combinator::NextSibling : Combinator::SubsequentSibling);
            ++i;
            continue;
        }
        ListScanner scanner;
        usize end = i;
        for (; end < text.Size(); ++end)
        {
            char8_t const byte = text[end];
            bool const outside = scanner.Step(byte);
            // Inside brackets these bytes are no combinators, so "li:nth-child(2n + 1)" and
            // "[name~=x]" stay whole. The byte at i is none of them, so the piece is never empty.
            if (outside && scanner.depth <= 0 &&
                (detail::IsBlankByte(byte) || byte == u8'+' || byte == u8'>' || byte == u8'~'))
                break;
        }
        StyleSelectorRule compound;
        compound.Parse(text.SubStr(i, end - i));
        compound.SetCombinator(pending);
        m_specificity += compound.Specificity();
        m_compounds.PushBack(std::move(compound));
        pending = Combinator::Descendant;
        i = end;
    }
    CollectAncestorKeys();
}

// Gathers names that ancestors of the subject must hold, nearest compound first. "#menu .row >
// label" gives the keys of row and menu.
void StyleSelector::CollectAncestorKeys()
{
    m_ancestorKeyCount = 0;
    auto const add = [&](StringView name) {
        // Names past the fourth are dropped. Fewer keys make the filter less selective but lose no
        // match.
        if (!name.IsEmpty() && m_ancestorKeyCount < kMaxAncestorKeys)
            m_ancestorKeys[m_ancestorKeyCount++] = detail::StyleNameHash(name);
    };
    for (usize i = m_compounds.Size(); i > 1; --i)
    {
        // A sibling is no ancestor, yet the walk goes on: in "nav a + b", nav is an ancestor of b
        // too, since siblings share their parent.
        Combinator const relation = m_compounds[i - 1].GetCombinator();
        if (relation != Combinator::Descendant && relation != Combinator::Child)
            continue;
        StyleSelectorRule const& ancestor = m_compounds[i - 2];
        add(ancestor.GetId());
        for (String const& name : ancestor.GetClasses())
            add(name);
        add(ancestor.GetTag());
    }
}

// One such compound is enough, since all have to match. Nested selectors are not asked, as another
// alternative of the same list may still match.
bool StyleSelector::IsNever() const
{
    for (StyleSelectorRule const& compound : m_compounds)
        if (compound.IsNever())
            return true;
    return false;
}

// Reads the subject alone, so a pseudo-element on an earlier compound is not reported.
StringView StyleSelector::PseudoElement() const
{
    return m_compounds.IsEmpty() ? StringView() : m_compounds[m_compounds.Size() - 1].GetPseudoElement();
}

u32 StyleSelector::PartPseudoClasses() const
{
    return m_compounds.IsEmpty() ? 0u : m_compounds[m_compounds.Size() - 1].GetPartPseudoClasses();
}

} // namespace foundation::gui
