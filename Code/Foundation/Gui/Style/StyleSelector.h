#pragma once
// Selectors of the style sheets: a complex selector of compound selectors
// joined by combinators, with pseudo-classes as state bits, attribute tests,
// nth patterns, the functional pseudo-classes, pseudo-elements, specificity
// and the ancestor keys of the ancestor filter. Parsing never fails: what the
// dialect does not accept makes its compound one that matches nothing.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Gui/Style/Easing.h"

namespace foundation::gui
{

class Node;
class UIWidget;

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
    // Calls f with each nested selector: negations, alternatives, then the
    // weightless alternatives.
    template <class F>
    void ForEachNestedSelector(F&& f) const;
    u32 GetPseudoClasses() const { return m_pseudoClasses; }
    u32 GetPartPseudoClasses() const { return m_partPseudoClasses; }
    bool IsNever() const { return m_never; }
    Combinator GetCombinator() const { return m_combinator; }
    void SetCombinator(Combinator combinator) { m_combinator = combinator; }
    i64 Specificity() const { return m_specificity; }
    bool ReadsPosition() const;

    // ---- Matching ----
    // The compound on its own, cheap tests first.
    bool Matches(UIWidget const& widget, bool includeStates) const;
    // Without states only the structural pseudo-classes are tested.
    bool MatchesPseudo(UIWidget const& widget, bool includeStates) const;
    // Tag, id, classes and attributes alone.
    bool MatchesIdentity(UIWidget const& widget) const;
    // A compound holding only what MatchesIdentity reads.
    StyleSelectorRule IdentityCopy() const;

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

    // ---- Matching, right to left; only widgets take part ----
    bool Select(UIWidget const& widget, bool includeStates) const;
    // Whether compounds 0 to `index` match with compound `index` on `widget`.
    bool MatchAt(usize index, UIWidget const& widget, bool includeStates) const;
    // The dynamic states this selector reads on ancestors and on earlier
    // siblings of the subject.
    void CollectRelationStates(u32& ancestorStates, u32& siblingStates, bool includeSubject,
                               bool subjectIsSibling) const;
    // The dynamic states of the selectors nested in a compound, to any depth.
    static u32 AllDynamic(StyleSelectorRule const& compound);
    bool ReadsSiblings() const;
    static UIWidget const* AsWidget(Node const* node);
    static UIWidget const* PreviousSibling(UIWidget const& widget);

private:
    void CollectAncestorKeys();

    Array<StyleSelectorRule> m_compounds;
    i64 m_specificity = 0;
    u64 m_ancestorKeys[kMaxAncestorKeys] = {};
    u8 m_ancestorKeyCount = 0;
};

// Defined here, where StyleSelector is complete.
template <class F>
void StyleSelectorRule::ForEachNestedSelector(F&& f) const
{
    for (StyleSelector const& nested : m_negations)
        f(nested);
    for (StyleSelector const& nested : m_alternatives)
        f(nested);
    for (StyleSelector const& nested : m_weightless)
        f(nested);
}

// A counting Bloom filter over the ids, classes and tags of the widget
// ancestors of the widget being styled: a rule whose ancestor compounds name
// a key no ancestor holds is skipped before any matching. A counter stuck
// at 255 stays there until Clear, so the filter may say "maybe" wrongly but
// never "no" wrongly.
class AncestorFilter
{
public:
    static constexpr u32 kCounterCount = 4096;

    // A frame, then the keys of the id, each class and the tag.
    void Push(UIWidget const& widget);
    void Add(StringView name);
    void Pop();
    void Count(u64 key, int delta);
    static u32 Slot(u64 key, u32 i) { return static_cast<u32>(key >> (32 * i)) & (kCounterCount - 1); }
    void Clear();
    bool MayMatch(StyleSelector const& selector) const;
    u8 CounterAt(u32 index) const { return m_counters[index]; }
    usize FrameCount() const { return m_frames.Size(); }

private:
    u8 m_counters[kCounterCount] = {};
    Array<u64> m_keys;
    Array<u32> m_frames;
};

namespace detail
{

// What an attribute test reads: "id", "class", or the reflected property
// whose "css" attribute is the name, as text.
Optional<String> AttributeText(UIWidget const& widget, StringView name);
bool AttributeMatches(AttributeTest const& test, UIWidget const& widget);
// Language ranges by prefix, ASCII case and "_" against "-" ignored.
bool LanguageMatches(StringView language, Array<String> const& ranges);
// 1-based; of-type counts only siblings of the same tag.
i32 PositionAmongSiblings(UIWidget const& widget, bool ofType, bool fromEnd);

// Selector-list arguments nested deeper than this make their compound never.
inline constexpr u32 kMaxSelectorNesting = 32;

AttributeTest ParseAttribute(StringView text);
Optional<NthPattern> ParseNth(StringView text);
// The key of a name in the ancestor filter and the rule index.
u64 StyleNameHash(StringView name);

// Counts the changes of what matching reads of a widget: its tag, id,
// classes, states and children. A restyle pass keeps what it matched only
// while the count stays.
void NoteMatchInputChange();
u64 MatchInputChanges();

} // namespace detail

} // namespace foundation::gui
