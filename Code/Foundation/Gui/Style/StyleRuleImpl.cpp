/*
 * Keeps a rule's declarations unique by name and derives from them a shared set of the custom
 * ones. Both setters search the list linearly, overwrite a match in place or append, and first
 * discard the derived set. The next request for that set rebuilds it from the list, so it reflects
 * the current declarations.
 */
#include "Foundation/Gui/Style/StyleRule.h"

namespace foundation::gui
{

// With color: red !important, width: 1px, then color: blue, the list stays at two entries: color
// is blue and no longer important, still at index 0.
void StyleRule::SetProperty(StringView name, StringView value, bool important)
{
    // Callers of CustomSet hold a reference to this member, so they see null from here on unless
    // they copied the RefPtr.
    m_customSetKnown = false;
    m_customSet = core::RefPtr<CustomProperties>();
    for (StyleProperty& property : m_properties)
    {
        if (!(property.name.View() == name))
            continue;
        // The value may be a view of this very property's text.
        String replacement(value);
        property.value = std::move(replacement);
        property.important = important;
        property.expansionTried = false;
        property.expansionValid = false;
        property.substitutedValid = false;
        property.longhands.Clear();
        property.substitutedLonghands.Clear();
        return;
    }
    m_properties.PushBack(StyleProperty(name, value, important));
}

void StyleRule::SetProperty(StyleProperty&& declaration)
{
    m_customSetKnown = false;
    m_customSet = core::RefPtr<CustomProperties>();
    for (StyleProperty& property : m_properties)
    {
        if (!(property.name.View() == declaration.name.View()))
            continue;
        property.value = std::move(declaration.value);
        property.important = declaration.important;
        property.expansionTried = false;
        property.expansionValid = false;
        property.substitutedValid = false;
        property.longhands.Clear();
        property.substitutedLonghands.Clear();
        return;
    }
    // The declaration may arrive with caches already filled, so an appended one starts as blank as
    // an overwritten one.
    declaration.expansionTried = false;
    declaration.expansionValid = false;
    declaration.substitutedValid = false;
    declaration.longhands.Clear();
    declaration.substitutedLonghands.Clear();
    m_properties.PushBack(std::move(declaration));
}

core::RefPtr<CustomProperties> const& StyleRule::CustomSet() const
{
    if (m_customSetKnown)
        return m_customSet;
    // Set before the scan so that a null outcome is remembered too, and later calls skip the loop.
    m_customSetKnown = true;
    core::RefPtr<CustomProperties> set;
    for (StyleProperty const& property : m_properties)
    {
        StringView const name = property.name.View();
        if (name.Size() < 2 || name[0] != u8'-' || name[1] != u8'-')
            continue;
        // Put sends these elsewhere than the custom set: the cascade puts them one by one.
        if (name == StringView(ResolvedStyle::kCurrentColorName) || !ResolvedStyle::IsCustomProperty(name))
            return m_customSet;
        if (!set)
            set = core::MakeRef<CustomProperties>(core::DefaultAllocator(), core::DefaultAllocator());
        set->Put(name, property.value.View(), property.important);
    }
    m_customSet = std::move(set);
    return m_customSet;
}

void StyleRule::SetSource(StringView selectorText, u32 line)
{
    m_selectorText = String(selectorText);
    m_line = line;
}

} // namespace foundation::gui
