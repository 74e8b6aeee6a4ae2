#include "Foundation/Gui/ResolvedStyle.h"

namespace foundation::gui
{

StyleValue ResolvedStyle::ParseLonghand(StringView name, StringView text)
{
    for (StylePropertySpec const& row : AllStyleProperties())
    {
        if (!(name == StringView(row.name)))
            continue;
        StyleValue value;
        if (!ParseStyleValue(row.grammar, text, value))
            return StyleValue();
        return value;
    }
    return StyleValue();
}

} // namespace foundation::gui
