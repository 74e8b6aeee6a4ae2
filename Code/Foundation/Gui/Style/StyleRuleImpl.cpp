#include "Foundation/Gui/Style/StyleRule.h"

namespace foundation::gui
{

void StyleRule::SetProperty(StringView name, StringView value, bool important)
{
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
    declaration.expansionTried = false;
    declaration.expansionValid = false;
    declaration.substitutedValid = false;
    declaration.longhands.Clear();
    declaration.substitutedLonghands.Clear();
    m_properties.PushBack(std::move(declaration));
}

void StyleRule::SetSource(StringView selectorText, u32 line)
{
    m_selectorText = String(selectorText);
    m_line = line;
}

} // namespace foundation::gui
