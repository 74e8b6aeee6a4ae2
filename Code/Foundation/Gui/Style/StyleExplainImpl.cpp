// Where each of a widget's style values came from, the way a style inspector
// shows it, and in-place edits of declarations for editors.
#include "Foundation/Gui/Style/StyleAnimation.h"
#include "Foundation/Gui/Style/StyleManager.h"

namespace foundation::gui
{

namespace
{

bool ExplainedAlready(Array<StyleExplanation> const& list, StringView property)
{
    for (StyleExplanation const& entry : list)
    {
        if (entry.property.View() == property)
            return true;
    }
    return false;
}

} // namespace

Array<StyleExplanation> StyleManager::ExplainStyle(UIWidget const& widget) const
{
    Array<StyleSheet const*> const sheets = SubtreeSheetsOver(widget);
    Array<StyleRuleMatch> matches;
    Collect(widget, sheets, StringView(), 0, nullptr, matches);
    Array<LonghandTrace> const traces = StyleSheet::Trace(matches, widget.GetInlineStyle());
    Array<StyleExplanation> list;
    for (LonghandTrace const& trace : traces)
        list.PushBack(Explain(widget, trace.property.View(), &trace, sheets));
    for (StyleSlot slot = 0; slot < kStyleSlotCount; ++slot)
    {
        StringView const name(StyleSlotName(slot));
        if (widget.IsStylePinned(slot) && !ExplainedAlready(list, name))
            list.PushBack(Explain(widget, name, nullptr, sheets));
    }
    for (StylePropertySpec const& row : AllStyleProperties())
    {
        StringView const name(row.name);
        if (row.inherited && !ExplainedAlready(list, name) && InheritedFrom(widget, name) != nullptr)
            list.PushBack(Explain(widget, name, nullptr, sheets));
    }
    return list;
}

StyleExplanation StyleManager::ExplainProperty(UIWidget const& widget, StringView property) const
{
    Array<StyleExplanation> list = ExplainStyle(widget);
    for (StyleExplanation& entry : list)
    {
        if (entry.property.View() == property)
            return std::move(entry);
    }
    StyleExplanation empty;
    empty.property = String(property);
    return empty;
}

StyleExplanation StyleManager::Explain(UIWidget const& widget, StringView property, LonghandTrace const* trace,
                                       Array<StyleSheet const*> const& sheets) const
{
    StyleExplanation explanation;
    explanation.property = String(property);
    if (trace != nullptr)
    {
        for (DeclarationTrace const& declaration : trace->declarations)
        {
            StyleDeclarationSource source;
            source.value = declaration.value;
            source.important = declaration.important;
            if (declaration.rule != nullptr)
            {
                // Origins past the sheets given name no sheet.
                bool const known = declaration.sheetOrder < 2 + sheets.Size();
                StyleSheet const* sheet = known ? SheetAt(declaration.sheetOrder, sheets) : nullptr;
                source.sheet = sheet != nullptr ? String(sheet->Name()) : String();
                source.line = declaration.rule->Line();
                source.selector = String(declaration.rule->SelectorText());
                source.rule = declaration.rule;
            }
            else
            {
                source.sheet = String(u8"inline");
                source.inlined = true;
            }
            explanation.declarations.PushBack(std::move(source));
        }
    }
    ResolvedStyle const* const cached = m_resolved.Find(const_cast<UIWidget*>(&widget));
    Optional<StyleSlot> const slot = StyleSlotNamed(property);
    StylePropertySpec const* const row = detail::FindStyleProperty(property);
    if (slot && widget.IsStylePinned(*slot))
        explanation.origin = 3;
    else if (!explanation.declarations.IsEmpty())
    {
        explanation.origin = explanation.declarations[0].inlined ? 1 : 0;
        explanation.value = cached != nullptr && cached->Has(property) ? String(cached->Get(property, StringView()))
                                                                       : explanation.declarations[0].value;
    }
    else if (row != nullptr && row->inherited)
    {
        if (UIWidget const* ancestor = InheritedFrom(widget, property))
        {
            explanation.origin = 2;
            explanation.inheritedFrom = ancestor;
            if (ResolvedStyle const* theirs = m_resolved.Find(const_cast<UIWidget*>(ancestor)))
                explanation.value = String(theirs->Get(property, StringView()));
        }
    }
    if (core::RefPtr<StyleAnimation> const* animation = m_styleAnimations.Find(const_cast<UIWidget*>(&widget)))
    {
        StyleValue scratch;
        explanation.animated = (*animation)->TrackValue(property, scratch);
    }
    return explanation;
}

UIWidget const* StyleManager::InheritedFrom(UIWidget const& widget, StringView property) const
{
    for (Node* up = widget.GetParent(); up != nullptr; up = up->GetParent())
    {
        ResolvedStyle const* cached = m_resolved.Find(up);
        if (cached == nullptr || !cached->Has(property))
            continue;
        return StyleSelector::AsWidget(up);
    }
    return nullptr;
}

bool StyleManager::EditDeclaration(StyleRule const* rule, StringView property, StringView value)
{
    StyleRule* owned = m_userAgentSheet.MutableRule(rule);
    if (owned == nullptr)
        owned = m_styleSheet.MutableRule(rule);
    for (usize i = 0; owned == nullptr && i < m_subtreeSheets.Size(); ++i)
        owned = m_subtreeSheets[i].sheet.MutableRule(rule);
    if (owned == nullptr)
        return false;
    owned->SetProperty(property, value, false);
    m_allDirty = true;
    return true;
}

} // namespace foundation::gui
