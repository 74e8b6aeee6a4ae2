// Selector matching against widgets, right to left, and the ancestor filter
// that lets the rule index skip rules before matching.
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Gui/Style/StyleSelector.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

#include <atomic>

namespace foundation::gui
{

namespace
{
// Every dynamic state treated as satisfied: only these are tested then.
constexpr u32 kStructuralStates = 0xFF23F000u;

char8_t FoldLanguageByte(char8_t c)
{
    // Folds ASCII letters to lower case and the underscore to a dash, so "en_US" and "EN-us"
    // compare equal byte by byte. Other bytes pass unchanged.
    if (c >= u8'A' && c <= u8'Z')
        return static_cast<char8_t>(c + 32);
    return c == u8'_' ? u8'-' : c;
}

bool EachMatches(Array<StyleSelector> const& selectors, UIWidget const& widget, bool includeStates)
{
    for (StyleSelector const& selector : selectors)
    {
        // One matching selector is enough. Empty ones are skipped because RuleCount() - 1 would
        // wrap around at zero and index far outside the compounds.
        if (!selector.IsEmpty() && selector.MatchAt(selector.RuleCount() - 1, widget, includeStates))
            return true;
    }
    return false;
}

} // namespace

// ---- Widgets and positions ----

UIWidget const* StyleSelector::AsWidget(Node const* node)
{
    // Takes null, so callers can hand in the result of GetParent or GetChildAt directly. The type
    // test is what makes the cast below valid.
    if (node == nullptr || !core::IsSameOrDerivedFrom(&node->GetType(), UIWidget::StaticType()))
        return nullptr;
    return static_cast<UIWidget const*>(node);
}

UIWidget const* StyleSelector::PreviousSibling(UIWidget const& widget)
{
    Node const* const parent = widget.GetParent();
    if (parent == nullptr)
        return nullptr;
    u64 const index = parent->GetChildIndex(&widget);
    // Walks down from the index and passes over nodes that aren't widgets: at index 3 it tries 2,
    // 1 and 0. An index of u64(-1), or of 0, leaves the loop unentered and gives null.
    for (u64 i = index; i != u64(-1) && i > 0; --i)
    {
        if (UIWidget const* sibling = AsWidget(parent->GetChildAt(i - 1)))
            return sibling;
    }
    return nullptr;
}

namespace detail
{

namespace
{
// Any thread's change counts: a pass only learns that its matches may be stale.
std::atomic<u64> g_matchInputChanges{0};
} // namespace

void NoteMatchInputChange()
{
    // Relaxed order keeps the count exact across threads but orders no other memory: seeing a new
    // number doesn't mean that the change behind it is visible too.
    g_matchInputChanges.fetch_add(1, std::memory_order_relaxed);
}

u64 MatchInputChanges()
{
    return g_matchInputChanges.load(std::memory_order_relaxed);
}

i32 PositionAmongSiblings(UIWidget const& widget, bool ofType, bool fromEnd)
{
    // Positions start at 1. From the end the second of five widgets is 5 - 2 + 1 = 4.
    if (!ofType)
    {
        int position = 1;
        int count = 1;
        widget.PositionAmongWidgets(position, count);
        return fromEnd ? count - position + 1 : position;
    }
    Node const* const parent = widget.GetParent();
    if (parent == nullptr)
        return 1;
    StringView const tag = widget.GetTag();
    u64 const n = parent->ChildCount();
    i32 counted = 0;
    for (u64 k = 0; k < n; ++k)
    {
        // Counts widgets with the same tag from the chosen end until it meets the widget itself.
        // For the children label, button, label, label the last one is 3 from the start and 1 from
        // the end.
        Node const* const child = parent->GetChildAt(fromEnd ? n - 1 - k : k);
        UIWidget const* const sibling = StyleSelector::AsWidget(child);
        if (sibling == nullptr || sibling->GetTag() != tag)
            continue;
        ++counted;
        if (sibling == &widget)
            return counted;
    }
    return counted;
}

Optional<String> AttributeText(UIWidget const& widget, StringView name)
{
    // An empty id is reported as no attribute at all, so a test for mere existence fails on it;
    // the class list below is treated the same way when it has no entries.
    if (name == StringView(u8"id"))
        return widget.GetId().IsEmpty() ? Optional<String>() : Optional<String>(String(widget.GetId()));
    if (name == StringView(u8"class"))
    {
        if (widget.ClassCount() == 0)
            return Optional<String>();
        String joined;
        for (usize i = 0; i < widget.ClassCount(); ++i)
        {
            if (i != 0)
                joined.PushBack(u8' ');
            // Joined with single spaces, so the HasWord test can split the text back into the
            // class names.
            joined.Append(widget.Classes()[i].Data(), widget.Classes()[i].Size());
        }
        return joined;
    }
    core::TypeInfo const& dynamicType = widget.GetType();
    // Starts at the widget's actual type and climbs to its bases, so when two properties carry the
    // same name the one of the most derived type is used.
    for (core::TypeInfo const* type = &dynamicType; type != nullptr; type = type->base)
    {
        for (u32 p = 0; p < type->propertyCount; ++p)
        {
            core::PropertyInfo const& property = type->properties[p];
            core::Attribute const* css = nullptr;
            for (u32 a = 0; a < property.attributeCount && css == nullptr; ++a)
            {
                char const* const attributeName = property.attributes[a].name;
                if (attributeName != nullptr && StringView(reinterpret_cast<char8_t const*>(attributeName)) ==
                                                    StringView(u8"css"))
                    css = &property.attributes[a];
            }
            // A property takes part only if its first "css" attribute holds a string equal to the
            // name asked for. The property's own name plays no role.
            if (css == nullptr || !css->value.Is<String>() ||
                StringView(*static_cast<String const*>(css->value.Data())) != name)
                continue;
            // The first property with the right name decides: if it can't be read, the attribute
            // counts as absent and the base types aren't searched further.
            if (property.get == nullptr)
                return Optional<String>();
            core::Variant const value =
                property.get(core::Instance(const_cast<void*>(static_cast<void const*>(&widget)), &dynamicType));
            // Only what has a text of its own: a colour or a record would
            // show as an empty text and match [x] wrongly.
            f64 number = 0.0;
            if (!(value.Is<String>() || value.Is<StringView>() || NumberOf(value, number)))
                return Optional<String>();
            core::Variant const text = ConvertVariant(value, core::TypeOf<String>());
            if (!text.Is<String>())
                return Optional<String>();
            return *static_cast<String const*>(text.Data());
        }
    }
    return Optional<String>();
}

bool AttributeMatches(AttributeTest const& test, UIWidget const& widget)
{
    Optional<String> const found = AttributeText(widget, test.name);
    // A missing attribute fails every operator, Exists included; from here on there is a text,
    // though it may be empty.
    if (!found)
        return false;
    StringView const text(*found);
    StringView const value(test.value);
    switch (test.op)
    {
    case AttributeOperator::Exists:
        return true;
    case AttributeOperator::Equals:
        return text == value;
    case AttributeOperator::BeginsWith:
        // An empty value would be a prefix of every text, so it is refused here, and likewise for
        // EndsWith and Contains. The size check keeps SubStr within the text.
        return !value.IsEmpty() && value.Size() <= text.Size() && text.SubStr(0, value.Size()) == value;
    case AttributeOperator::EndsWith:
        return !value.IsEmpty() && value.Size() <= text.Size() &&
               text.SubStr(text.Size() - value.Size(), value.Size()) == value;
    case AttributeOperator::Contains:
        if (value.IsEmpty() || value.Size() > text.Size())
            return false;
        for (usize i = 0; i + value.Size() <= text.Size(); ++i)
        {
            if (text.SubStr(i, value.Size()) == value)
                return true;
        }
        return false;
    case AttributeOperator::HasWord:
        for (StringView const word : SplitTopLevel(text, u8' '))
        {
            if (word == value)
                return true;
        }
        return false;
    case AttributeOperator::DashPrefix:
        // The value "en" matches "en" and "en-GB" but not "english", where the byte after the
        // prefix is a g. The text must be longer than the value before that byte is read.
        return text == value ||
               (text.Size() > value.Size() && text.SubStr(0, value.Size()) == value && text[value.Size()] == u8'-');
    }
    return false;
}

bool LanguageMatches(StringView language, Array<String> const& ranges)
{
    if (language.IsEmpty())
        return false;
    for (String const& range : ranges)
    {
        if (range.Size() > language.Size())
            continue;
        bool same = true;
        for (usize i = 0; i < range.Size() && same; ++i)
            same = FoldLanguageByte(range[i]) == FoldLanguageByte(language[i]);
        // A range covers a language if it is a whole leading part of it: "en" takes "en", "EN" and
        // "en_GB", but not "eng". Longer ranges were skipped above, so when the sizes differ there
        // is a byte at this index to read.
        if (same && (range.Size() == language.Size() || language[range.Size()] == u8'-' ||
                     language[range.Size()] == u8'_'))
            return true;
    }
    return false;
}

} // namespace detail

// ---- Compounds ----

bool StyleSelectorRule::MatchesIdentity(UIWidget const& widget) const
{
    // Tests only the tag, id, classes and attributes, which lets the style manager ask whether a
    // compound could concern a widget while its states are changing. A compound that names none of
    // them fits every widget unless m_never is set.
    if (m_never)
        return false;
    if (!m_tag.IsEmpty() && StringView(m_tag) != widget.GetTag())
        return false;
    if (!m_id.IsEmpty() && StringView(m_id) != widget.GetId())
        return false;
    for (String const& name : m_classes)
    {
        if (!widget.HasClass(name))
            return false;
    }
    for (AttributeTest const& test : m_attributes)
    {
        if (!detail::AttributeMatches(test, widget))
            return false;
    }
    return true;
}

StyleSelectorRule StyleSelectorRule::IdentityCopy() const
{
    // Copies just the members MatchesIdentity reads. Whatever that method starts to test must be
    // copied here too, or the copies would accept more widgets than the compound they came from.
    StyleSelectorRule copy;
    copy.m_tag = m_tag;
    copy.m_id = m_id;
    copy.m_classes = m_classes;
    copy.m_attributes = m_attributes;
    copy.m_never = m_never;
    return copy;
}

bool StyleSelectorRule::MatchesPseudo(UIWidget const& widget, bool includeStates) const
{
    // All requested bits must hold, and the first that doesn't ends the test. Without
    // includeStates the dynamic bits are masked out here, so they can't fail.
    u32 const bits = includeStates ? m_pseudoClasses : (m_pseudoClasses & kStructuralStates);
    if (bits == 0)
        return true;
    u32 const own = widget.GetWidgetStates();
    u32 const forced = widget.GetForcedStyleStates();
    // One value answers both Disabled and Enabled, so exactly one of the two holds, and a forced
    // Disabled overrides the widget's own answer.
    bool const enabled = widget.IsEnabled() && (forced & StyleState::Disabled) == 0;
    auto const wants = [bits](u32 bit) { return (bits & bit) != 0; };
    if (wants(StyleState::Hover) && (forced & 0x1) == 0 && !widget.IsHovered())
        return false;
    if (wants(StyleState::Active) && (forced & 0x4) == 0 && !widget.IsPressed())
        return false;
    if (wants(StyleState::FocusVisible) && (forced & 0x10) == 0 && !widget.IsFocusVisible())
        return false;
    // Either of two forced bits is enough. One of them, 0x10, is also the bit the FocusVisible
    // test accepts, so forcing that state satisfies Focus as well.
    if (wants(StyleState::Focus) && (forced & 0x12) == 0 && !widget.IsFocused())
        return false;
    if (wants(StyleState::FocusWithin) && (forced & 0x40) == 0 && !widget.IsFocusWithin())
        return false;
    if (wants(StyleState::Disabled) && enabled)
        return false;
    if (wants(StyleState::Enabled) && !enabled)
        return false;
    if (wants(StyleState::Checked) && (forced & 0x80) == 0 && (own & WidgetState::Checked) == 0)
        return false;
    // From here on only the widget's real condition counts; forced bits are no longer consulted.
    if (wants(StyleState::Indeterminate) && (own & WidgetState::Mixed) == 0)
        return false;
    // Read-only means nothing more than not editable, so a widget that takes no input at all
    // matches it too.
    if (wants(StyleState::ReadOnly) && (own & WidgetState::Editable) != 0)
        return false;
    if (wants(StyleState::ReadWrite) && (own & WidgetState::Editable) == 0)
        return false;
    if (wants(StyleState::PlaceholderShown) && (own & WidgetState::PlaceholderShown) == 0)
        return false;
    if (wants(StyleState::Selected) && (own & WidgetState::Selected) == 0)
        return false;
    if (wants(StyleState::DropTarget) && !widget.IsDropTarget())
        return false;
    if (wants(StyleState::DragSource) && !widget.IsDragSource())
        return false;
    if (wants(StyleState::Leaving) && !widget.IsLeaving())
        return false;
    if (wants(StyleState::Entering) && !widget.IsEntering())
        return false;
    // Any child node counts, even one that isn't a widget, whereas the position tests further down
    // look at widgets.
    if (wants(StyleState::Empty) && widget.ChildCount() != 0)
        return false;
    // A widget is a root if its parent isn't a widget, which includes having no parent.
    if (wants(StyleState::Root) && StyleSelector::AsWidget(widget.GetParent()) != nullptr)
        return false;
    // The position is worked out once for all three bits, and only if one of them is requested. An
    // only child is the first and the last at once, position 1 of 1.
    if ((bits & (StyleState::FirstChild | StyleState::LastChild | StyleState::OnlyChild)) != 0)
    {
        int position = 1;
        int count = 1;
        widget.PositionAmongWidgets(position, count);
        bool const first = position == 1;
        bool const last = position == count;
        if (wants(StyleState::FirstChild) && !first)
            return false;
        if (wants(StyleState::LastChild) && !last)
            return false;
        if (wants(StyleState::OnlyChild) && !(first && last))
            return false;
    }
    // Left to the end because each call may walk through all the siblings.
    if (wants(StyleState::FirstOfType) && detail::PositionAmongSiblings(widget, true, false) != 1)
        return false;
    if (wants(StyleState::LastOfType) && detail::PositionAmongSiblings(widget, true, true) != 1)
        return false;
    return true;
}

bool StyleSelectorRule::Matches(UIWidget const& widget, bool includeStates) const
{
    // The cheap tests come first; the positions and nested selectors below can walk siblings and
    // ancestors.
    if (!MatchesIdentity(widget) || !MatchesPseudo(widget, includeStates))
        return false;
    if (!m_languages.IsEmpty() && !detail::LanguageMatches(widget.Language(), m_languages))
        return false;
    // Every pattern must accept the widget's position, each counted in its own direction and among
    // its own kind of siblings.
    for (NthPattern const& pattern : m_nth)
    {
        if (!pattern.Matches(detail::PositionAmongSiblings(widget, pattern.ofType, pattern.fromEnd)))
            return false;
    }
    // A single matching negation rejects the widget, while of the two lists below each needs one
    // match.
    for (StyleSelector const& negation : m_negations)
    {
        if (!negation.IsEmpty() && negation.MatchAt(negation.RuleCount() - 1, widget, includeStates))
            return false;
    }
    // An empty list sets no condition. A list whose selectors are all empty can't be met, because
    // EachMatches skips them and ends with false.
    if (!m_alternatives.IsEmpty() && !EachMatches(m_alternatives, widget, includeStates))
        return false;
    if (!m_weightless.IsEmpty() && !EachMatches(m_weightless, widget, includeStates))
        return false;
    return true;
}

// ---- Complex selectors ----

bool StyleSelector::Select(UIWidget const& widget, bool includeStates) const
{
    // The last compound is the one the widget itself has to match. The test for emptiness guards
    // the subtraction.
    return !m_compounds.IsEmpty() && MatchAt(m_compounds.Size() - 1, widget, includeStates);
}

bool StyleSelector::MatchAt(usize index, UIWidget const& widget, bool includeStates) const
{
    // Requires a valid index. Compounds 0 to index are matched from right to left, and each
    // compound's combinator says how it relates to the one before it, so index 0 has none to
    // follow.
    StyleSelectorRule const& compound = m_compounds[index];
    if (!compound.Matches(widget, includeStates))
        return false;
    if (index == 0)
        return true;
    switch (compound.GetCombinator())
    {
    case Combinator::Descendant:
        for (Node const* node = widget.GetParent(); node != nullptr; node = node->GetParent())
        {
            if (UIWidget const* ancestor = AsWidget(node))
            {
                // A failure further left only moves on to the next ancestor. For ".a > .b .c" the
                // nearest .b may not be a child of .a while one higher up is, so stopping at the
                // first .b would miss the match.
                if (MatchAt(index - 1, *ancestor, includeStates))
                    return true;
            }
        }
        return false;
    case Combinator::Child:
    {
        // Only the direct parent is asked, so a node between that isn't a widget breaks the child
        // relation, while the descendant walk above steps over it.
        UIWidget const* const parent = AsWidget(widget.GetParent());
        return parent != nullptr && MatchAt(index - 1, *parent, includeStates);
    }
    case Combinator::NextSibling:
    {
        UIWidget const* const sibling = PreviousSibling(widget);
        return sibling != nullptr && MatchAt(index - 1, *sibling, includeStates);
    }
    case Combinator::SubsequentSibling:
        // Tries each earlier widget in turn, for the same reason as with ancestors: the nearest
        // one that fits this compound may fail further left.
        for (UIWidget const* sibling = PreviousSibling(widget); sibling != nullptr; sibling = PreviousSibling(*sibling))
        {
            if (MatchAt(index - 1, *sibling, includeStates))
                return true;
        }
        return false;
    }
    return false;
}

u32 StyleSelector::AllDynamic(StyleSelectorRule const& compound)
{
    u32 bits = 0;
    // Gathers the dynamic states of the nested selectors at any depth but not the compound's own:
    // ".x:focus:not(.y:hover)" yields hover alone. Callers add the own bits themselves.
    compound.ForEachNestedSelector([&bits](StyleSelector const& nested) {
        for (StyleSelectorRule const& inner : nested.m_compounds)
            bits |= (inner.GetPseudoClasses() & StyleState::DynamicMask) | AllDynamic(inner);
    });
    return bits;
}

void StyleSelector::CollectRelationStates(u32& ancestorStates, u32& siblingStates, bool includeSubject,
                                          bool subjectIsSibling) const
{
    usize const count = m_compounds.Size();
    for (usize k = 0; k < count; ++k)
    {
        StyleSelectorRule const& compound = m_compounds[k];
        u32 const own = compound.GetPseudoClasses() & StyleState::DynamicMask;
        if (k + 1 < count)
        {
            // The combinator to the right decides how a state reaches the subject. In ".a:hover +
            // .b:active .c:focus" hover goes to the sibling states, active to the ancestor states,
            // and focus is recorded only if includeSubject is set.
            Combinator const relation = m_compounds[k + 1].GetCombinator();
            bool const sibling = relation == Combinator::NextSibling || relation == Combinator::SubsequentSibling;
            u32& target = sibling ? siblingStates : ancestorStates;
            target |= own | AllDynamic(compound);
            compound.ForEachNestedSelector([&target, sibling](StyleSelector const& nested) {
                u32 a = 0;
                u32 s = 0;
                nested.CollectRelationStates(a, s, true, sibling);
                // Both results go into the one target: whatever the nested selector reads takes
                // effect through the outer compound's relation to the subject.
                target |= a | s;
            });
            continue;
        }
        if (includeSubject)
            (subjectIsSibling ? siblingStates : ancestorStates) |= own;
        compound.ForEachNestedSelector([&](StyleSelector const& nested) {
            // Relations inside a nested selector of the subject count even without includeSubject:
            // ":is(.a:hover .b)" adds hover to the ancestor states.
            nested.CollectRelationStates(ancestorStates, siblingStates, includeSubject, subjectIsSibling);
        });
    }
}

bool StyleSelector::ReadsSiblings() const
{
    for (usize k = 0; k < m_compounds.Size(); ++k)
    {
        StyleSelectorRule const& compound = m_compounds[k];
        if (compound.ReadsPosition())
            return true;
        Combinator const relation = compound.GetCombinator();
        // The combinator of the first compound has nothing to its left to refer to, so it is
        // ignored.
        if (k > 0 && (relation == Combinator::NextSibling || relation == Combinator::SubsequentSibling))
            return true;
        bool nested = false;
        compound.ForEachNestedSelector([&nested](StyleSelector const& inner) { nested = nested || inner.ReadsSiblings(); });
        if (nested)
            return true;
    }
    return false;
}

// ---- Ancestor filter ----

void AncestorFilter::Count(u64 key, int delta)
{
    for (u32 i = 0; i < 2; ++i)
    {
        u8& counter = m_counters[Slot(key, i)];
        // A counter that has reached 255 stays there, since its true count is lost. Counting it
        // down could bring it to zero while a name is still pushed, and MayMatch would then refuse
        // a selector that matches; a stuck one only lets more rules through.
        if (counter == 255)
            continue;
        int const next = int(counter) + delta;
        counter = static_cast<u8>(next < 0 ? 0 : (next > 255 ? 255 : next));
    }
}

void AncestorFilter::Add(StringView name)
{
    if (name.IsEmpty())
        return;
    u64 const key = detail::StyleNameHash(name);
    // The key list remembers what was counted, so Pop takes off exactly that, even if the widget's
    // id or classes have changed in the meantime.
    m_keys.PushBack(key);
    Count(key, 1);
}

void AncestorFilter::Push(UIWidget const& widget)
{
    // The frame holds the key count before this widget's names are added. Ids, classes and tags
    // are hashed alike, so an id and a class of the same name share a key, which can only make
    // MayMatch more generous.
    m_frames.PushBack(static_cast<u32>(m_keys.Size()));
    Add(widget.GetId());
    for (String const& name : widget.Classes())
        Add(name);
    Add(widget.GetTag());
}

void AncestorFilter::Pop()
{
    FOUNDATION_ASSERT_MSG(!m_frames.IsEmpty(), "Pop without a pushed widget");
    // Widgets leave in the reverse order of pushing. With frames 0 and 3 and five keys, Pop
    // uncounts keys 3 and 4 and cuts the list back to three.
    u32 const start = m_frames.Back();
    m_frames.PopBack();
    for (usize i = start; i < m_keys.Size(); ++i)
        Count(m_keys[i], -1);
    m_keys.Resize(start);
}

void AncestorFilter::Clear()
{
    // This is also what frees counters stuck at 255, which Pop leaves alone.
    for (u8& counter : m_counters)
        counter = 0;
    m_keys.Clear();
    m_frames.Clear();
}

bool AncestorFilter::MayMatch(StyleSelector const& selector) const
{
    for (u64 const key : selector.AncestorKeys())
    {
        // A zero in either slot proves that no pushed name has this key, so a required ancestor is
        // absent. True means only maybe, because different names can share slots; the full match
        // still has to decide. A selector without ancestor keys passes.
        if (m_counters[Slot(key, 0)] == 0 || m_counters[Slot(key, 1)] == 0)
            return false;
    }
    return true;
}

} // namespace foundation::gui
