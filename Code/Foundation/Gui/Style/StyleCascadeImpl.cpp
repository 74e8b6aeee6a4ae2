// The rule index of a sheet, the rules that match a widget, their order,
// and the cascade of their declarations into the widget's resolved style.
#include "Foundation/Gui/Style/StyleSheet.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

namespace
{
bool IsCustomName(StringView name)
{
    return name.Size() >= 2 && name[0] == u8'-' && name[1] == u8'-';
}

bool ContainsVarReference(StringView text)
{
    for (usize i = 0; i + 4 <= text.Size(); ++i)
    {
        if (text[i] == u8'v' && text[i + 1] == u8'a' && text[i + 2] == u8'r' && text[i + 3] == u8'(')
            return true;
    }
    return false;
}

void AddToBucket(core::HashMap<u64, Array<u32>>& map, StringView name, u32 position)
{
    u64 const key = detail::StyleNameHash(name);
    if (Array<u32>* bucket = map.Find(key))
    {
        bucket->PushBack(position);
        return;
    }
    Array<u32> bucket;
    bucket.Reserve(8);
    bucket.PushBack(position);
    map.InsertOrAssign(key, std::move(bucket));
}

Array<u32> const* BucketOf(core::HashMap<u64, Array<u32>> const& map, StringView name)
{
    return name.IsEmpty() ? nullptr : map.Find(detail::StyleNameHash(name));
}
} // namespace

StyleSheet::RuleIndex const& StyleSheet::Index() const
{
    if (m_indexBuilt)
        return m_index;
    m_index.byId.Clear();
    m_index.byClass.Clear();
    m_index.byTag.Clear();
    m_index.others.Clear();
    for (usize i = 0; i < m_rules.Size(); ++i)
    {
        StyleSelector const& selector = m_rules[i].Selector();
        if (selector.IsEmpty())
            continue;
        StyleSelectorRule const& subject = selector.RuleAt(selector.RuleCount() - 1);
        if (subject.IsNever())
            continue;
        u32 const position = static_cast<u32>(i);
        if (!subject.GetId().IsEmpty())
            AddToBucket(m_index.byId, subject.GetId(), position);
        else if (!subject.GetClasses().IsEmpty())
            AddToBucket(m_index.byClass, subject.GetClasses()[0], position);
        else if (!subject.GetTag().IsEmpty())
            AddToBucket(m_index.byTag, subject.GetTag(), position);
        else
            m_index.others.PushBack(position);
    }
    m_indexBuilt = true;
    return m_index;
}

void StyleSheet::CollectMatches(UIWidget const& widget, MediaContext const& media, bool includeStates,
                                StringView pseudoElement, u32 sheetOrder, Array<StyleRuleMatch>& matches,
                                u32 partStates, AncestorFilter const* filter) const
{
    RuleIndex const& index = Index();
    auto const visit = [&](Array<u32> const* bucket) {
        if (bucket == nullptr)
            return;
        for (u32 const position : *bucket)
        {
            StyleRule const& rule = m_rules[position];
            StyleSelector const& selector = rule.Selector();
            if (selector.PseudoElement() != pseudoElement)
                continue;
            if (includeStates && (selector.PartPseudoClasses() & ~partStates) != 0)
                continue;
            if (filter != nullptr && !filter->MayMatch(selector))
                continue;
            if (!rule.Media().IsEmpty() && !rule.Media().Evaluate(media))
                continue;
            if (!selector.Select(widget, includeStates))
                continue;
            matches.PushBack(StyleRuleMatch{&rule, sheetOrder, rule.Specificity(), position});
        }
    };
    visit(BucketOf(index.byId, widget.GetId()));
    for (String const& name : widget.Classes())
        visit(BucketOf(index.byClass, name));
    visit(BucketOf(index.byTag, widget.GetTag()));
    visit(&index.others);
}

ResolvedStyle StyleSheet::Resolve(UIWidget const& widget, MediaContext const& media, bool includeStates,
                                  StringView pseudoElement, ResolvedStyle const* parent) const
{
    Array<StyleRuleMatch> matches;
    CollectMatches(widget, media, includeStates, pseudoElement, 0, matches, 0, nullptr);
    return Cascade(matches, parent, core::Span<InlineStyleDeclaration const>());
}

bool StyleSheet::Before(StyleRuleMatch const& a, StyleRuleMatch const& b)
{
    if (a.sheetOrder != b.sheetOrder)
        return a.sheetOrder < b.sheetOrder;
    if (a.specificity != b.specificity)
        return a.specificity < b.specificity;
    return a.ruleIndex < b.ruleIndex;
}

void StyleSheet::SortMatches(Array<StyleRuleMatch>& matches)
{
    // Small and nearly ordered lists: insertion sort, strict comparison so
    // equal entries keep their order.
    for (usize i = 1; i < matches.Size(); ++i)
    {
        StyleRuleMatch const moving = matches[i];
        usize j = i;
        while (j > 0 && Before(moving, matches[j - 1]))
        {
            matches[j] = matches[j - 1];
            --j;
        }
        matches[j] = moving;
    }
}

void StyleSheet::Expand(StyleProperty const& property, StringView resolved)
{
    property.substitutedLonghands.Clear();
    property.substitutedText = String(resolved);
    property.substitutedValid = true;
    Array<StyleLonghand> longhands;
    if (!ExpandStyleShorthand(property.name, resolved, longhands))
        return;
    property.substitutedLonghands.Reserve(longhands.Size());
    for (StyleLonghand& longhand : longhands)
    {
        StyleValue parsed = ResolvedStyle::ParseLonghand(longhand.name, longhand.value);
        property.substitutedLonghands.PushBack(
            StyleLonghandValue{std::move(longhand.name), std::move(longhand.value), std::move(parsed)});
    }
}

void StyleSheet::Cache(StyleProperty const& property)
{
    property.expansionTried = true;
    StringView const value(property.value);
    if (ContainsVarReference(value) || ResolvedStyle::HasCurrentColor(value))
        return;
    Array<StyleLonghand> longhands;
    if (ExpandStyleShorthand(property.name, value, longhands))
    {
        property.longhands.Reserve(longhands.Size());
        for (StyleLonghand& longhand : longhands)
        {
            StyleValue parsed = ResolvedStyle::ParseLonghand(longhand.name, longhand.value);
            property.longhands.PushBack(
                StyleLonghandValue{std::move(longhand.name), std::move(longhand.value), std::move(parsed)});
        }
    }
    property.expansionValid = true;
}

ResolvedStyle StyleSheet::Cascade(Array<StyleRuleMatch>& matches, ResolvedStyle const* parent,
                                  core::Span<InlineStyleDeclaration const> inlineDeclarations)
{
    SortMatches(matches);
    ResolvedStyle style;

    for (StyleRuleMatch const& match : matches)
    {
        // The first rule with custom properties gives its own set, made once.
        if (!style.Customs() || style.Customs()->Size() == 0)
        {
            if (core::RefPtr<CustomProperties> const& set = match.rule->CustomSet())
            {
                style.AdoptCustoms(set);
                continue;
            }
        }
        for (StyleProperty const& property : match.rule->Properties())
        {
            if (IsCustomName(property.name))
                style.Put(property.name, property.value, StyleValue(), property.important);
        }
    }
    for (InlineStyleDeclaration const& declaration : inlineDeclarations)
    {
        if (IsCustomName(declaration.Name))
            style.Put(declaration.Name, declaration.Value, StyleValue(), false);
    }
    if (parent != nullptr)
        style.InheritCustomProperties(*parent);

    // The current colour first, so "currentcolor" in every other property
    // sees the colour that wins.
    StyleProperty const* chosen = nullptr;
    for (StyleRuleMatch const& match : matches)
    {
        for (StyleProperty const& property : match.rule->Properties())
        {
            if (StringView(property.name) != StringView(u8"color"))
                continue;
            if (chosen == nullptr || property.important || !chosen->important)
                chosen = &property;
        }
    }
    InlineStyleDeclaration const* inlineColor = nullptr;
    if (chosen == nullptr || !chosen->important)
    {
        for (InlineStyleDeclaration const& declaration : inlineDeclarations)
        {
            if (StringView(declaration.Name) == StringView(u8"color"))
                inlineColor = &declaration;
        }
    }
    if (inlineColor != nullptr && !inlineColor->Value.IsEmpty())
        style.SetCurrentColor(inlineColor->Value, parent);
    else if (chosen != nullptr)
        style.SetCurrentColor(chosen->value, parent);

    String resolved;
    for (StyleRuleMatch const& match : matches)
    {
        for (StyleProperty const& property : match.rule->Properties())
        {
            if (IsCustomName(property.name))
                continue;
            if (!property.expansionTried)
                Cache(property);
            if (property.expansionValid)
            {
                for (StyleLonghandValue const& longhand : property.longhands)
                    style.Put(longhand.name, longhand.text, longhand.value, property.important);
                continue;
            }
            if (!style.ResolveText(property.name, property.value, parent, resolved))
                continue;
            // Siblings mostly resolve to the same text: expand it once.
            if (!property.substitutedValid || StringView(property.substitutedText) != StringView(resolved))
                Expand(property, resolved);
            for (StyleLonghandValue const& longhand : property.substitutedLonghands)
                style.Put(longhand.name, longhand.text, longhand.value, property.important);
        }
    }
    for (InlineStyleDeclaration const& declaration : inlineDeclarations)
    {
        if (IsCustomName(declaration.Name))
            continue;
        if (style.ResolveText(declaration.Name, declaration.Value, parent, resolved))
            style.SetDeclaration(declaration.Name, resolved, false);
    }
    return style;
}

Array<LonghandTrace> StyleSheet::Trace(Array<StyleRuleMatch>& matches,
                                       core::Span<InlineStyleDeclaration const> inlineDeclarations)
{
    SortMatches(matches);
    struct Record
    {
        usize entry;
        DeclarationTrace trace;
    };
    Array<LonghandTrace> result;
    Array<Record> records;
    auto const entryFor = [&result](StringView name) -> usize {
        for (usize i = 0; i < result.Size(); ++i)
        {
            if (StringView(result[i].property) == name)
                return i;
        }
        LonghandTrace& created = result.EmplaceBack();
        created.property = String(name);
        return result.Size() - 1;
    };
    Array<StyleLonghand> longhands;
    auto const record = [&](StringView name, DeclarationTrace const& trace) {
        if (IsCustomName(name))
        {
            records.PushBack(Record{entryFor(name), trace});
            return;
        }
        longhands.Clear();
        if (!ExpandStyleShorthand(name, trace.value, longhands))
            return;
        for (StyleLonghand const& longhand : longhands)
        {
            DeclarationTrace copy = trace;
            copy.value = longhand.value;
            records.PushBack(Record{entryFor(longhand.name), std::move(copy)});
        }
    };
    for (StyleRuleMatch const& match : matches)
    {
        for (StyleProperty const& property : match.rule->Properties())
            record(property.name, DeclarationTrace{match.rule, match.sheetOrder, property.value, property.important});
    }
    for (InlineStyleDeclaration const& declaration : inlineDeclarations)
        record(declaration.Name, DeclarationTrace{nullptr, 0, declaration.Value, false});
    for (int pass = 0; pass < 2; ++pass)
    {
        bool const important = pass == 0;
        for (usize i = records.Size(); i > 0; --i)
        {
            Record const& r = records[i - 1];
            if (r.trace.important == important)
                result[r.entry].declarations.PushBack(r.trace);
        }
    }
    return result;
}

} // namespace foundation::gui
