#pragma once
// The computed declaration set of one widget. So far only the reading of one
// longhand by the property table; the declarations, custom properties and
// current colour come with the cascade.
#include "Foundation/Gui/CssValues.h"

namespace foundation::gui
{

class ResolvedStyle
{
public:
    // The value of `text` by the grammar of the property `name`; an empty
    // value (kind None) when the name is not in the table or the text does
    // not parse.
    static StyleValue ParseLonghand(StringView name, StringView text);
};

} // namespace foundation::gui
