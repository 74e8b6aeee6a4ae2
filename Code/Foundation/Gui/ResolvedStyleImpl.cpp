/*
 * Looks up a property's table row by name and parses the text by that row's grammar.
 */
#include "Foundation/Gui/ResolvedStyle.h"

namespace foundation::gui
{

StyleValue ResolvedStyle::ParseLonghand(StringView name, StringView text)
{
    StylePropertySpec const* const row = detail::FindStyleProperty(name);
    StyleValue value;
    // Failure returns a fresh value, never a partly parsed one.
    if (row == nullptr || !ParseStyleValue(row->grammar, text, value))
        return StyleValue();
    return value;
}

} // namespace foundation::gui
