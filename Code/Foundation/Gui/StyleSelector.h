#pragma once
// Selectors of the style sheets: a complex selector of compound selectors
// joined by combinators, with pseudo-classes as state bits, attribute tests,
// nth patterns, the functional pseudo-classes, pseudo-elements, specificity
// and the ancestor keys of the ancestor filter. Parsing never fails: what the
// dialect does not accept makes its compound one that matches nothing.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Gui/Easing.h"

namespace foundation::gui
{

enum class Combinator : u8
{
    Descendant = 0,
    Child = 1,
    NextSibling = 2,
    SubsequentSibling = 3,
};

enum class AttributeOperator : u8
{
    Exists = 0,
    Equals = 1,
    BeginsWith = 2,
    EndsWith = 3,
    Contains = 4,
    HasWord = 5,
    DashPrefix = 6,
};

struct AttributeTest
{
    String name;
    AttributeOperator op = AttributeOperator::Exists;
    String value;
};

// The positions a·k + b for k = 0, 1, 2 ..., counted from 1.
struct NthPattern
{
    i32 a = 0;
    i32 b = 0;
    bool ofType = false;
    bool fromEnd = false;

    bool Matches(int position) const;
};

class StyleSelector;

// One compound selector.
class StyleSelectorRule
{
public:
    StyleSelectorRule();
    ~StyleSelectorRule();
    StyleSelectorRule(StyleSelectorRule&&) noexcept;
    StyleSelectorRule& operator=(StyleSelectorRule&&) noexcept;

    // Reads one compound into this fresh rule and computes its specificity.
    void Parse(StringView text);
    void ApplyPseudo(StringView name, StringView argument, bool hasArgument);

    StringView GetTag() const { return m_tag; }
    StringView GetId() const { return m_id; }
    StringView GetPseudoElement() const { return m_pseudoElement; }
    Array<String> const& GetClasses() const { return m_classes; }
    Array<AttributeTest> const& GetAttributes() const { return m_attributes; }
    Array<NthPattern> const& GetNthPatterns() const { return m_nth; }
    Array<String> const& GetLanguages() const { return m_languages; }
    Array<StyleSelector> const& GetNegations() const { return m_negations; }
    Array<StyleSelector> const& GetAlternatives() const { return m_alternatives; }
    Array<StyleSelector> const& GetWeightlessAlternatives() const { return m_weightless; }
    u32 GetPseudoClasses() const { return m_pseudoClasses; }
    u32 GetPartPseudoClasses() const { return m_partPseudoClasses; }
    bool IsNever() const { return m_never; }
    Combinator GetCombinator() const { return m_combinator; }
    void SetCombinator(Combinator combinator) { m_combinator = combinator; }
    i64 Specificity() const { return m_specificity; }
    bool ReadsPosition() const;

private:
    void ReadSelectorList(StringView argument, Array<StyleSelector>& target);
    void ComputeSpecificity();

    String m_tag;
    String m_id;
    String m_pseudoElement;
    u32 m_partPseudoClasses = 0;
    Array<String> m_classes;
    Array<AttributeTest> m_attributes;
    Array<NthPattern> m_nth;
    Array<String> m_languages;
    Array<StyleSelector> m_negations;
    Array<StyleSelector> m_alternatives;
    Array<StyleSelector> m_weightless;
    u32 m_pseudoClasses = 0;
    bool m_never = false;
    Combinator m_combinator = Combinator::Descendant;
    i64 m_specificity = 0;
};

// One complex selector; the last compound is the subject.
class StyleSelector
{
public:
    static constexpr usize kMaxAncestorKeys = 4;

    StyleSelector();
    explicit StyleSelector(StringView text);
    ~StyleSelector();
    StyleSelector(StyleSelector&&) noexcept;
    StyleSelector& operator=(StyleSelector&&) noexcept;

    void Parse(StringView text);
    // Splits a selector list at top-level commas; pieces trimmed, empty ones
    // dropped.
    static Array<StringView> SplitList(StringView text);

    i64 Specificity() const { return m_specificity; }
    bool IsEmpty() const { return m_compounds.IsEmpty(); }
    usize RuleCount() const { return m_compounds.Size(); }
    StyleSelectorRule const& RuleAt(usize index) const { return m_compounds[index]; }
    bool IsNever() const;
    StringView PseudoElement() const;
    u32 PartPseudoClasses() const;
    core::Span<u64 const> AncestorKeys() const { return core::Span<u64 const>(m_ancestorKeys, m_ancestorKeyCount); }

private:
    void CollectAncestorKeys();

    Array<StyleSelectorRule> m_compounds;
    i64 m_specificity = 0;
    u64 m_ancestorKeys[kMaxAncestorKeys] = {};
    u8 m_ancestorKeyCount = 0;
};

namespace detail
{

// Selector-list arguments nested deeper than this make their compound never.
inline constexpr u32 kMaxSelectorNesting = 32;

AttributeTest ParseAttribute(StringView text);
Optional<NthPattern> ParseNth(StringView text);
// The key of a name in the ancestor filter and the rule index.
u64 StyleNameHash(StringView name);

} // namespace detail

} // namespace foundation::gui
