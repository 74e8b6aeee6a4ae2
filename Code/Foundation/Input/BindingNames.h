#pragma once
// The texts that input prompts show for keys and bindings.
#include "Foundation/Core/Text/String.h"
#include "Foundation/Input/InputMap.h"

namespace foundation::input
{

// "A" to "Z", "0" to "9", "F1" to "F24", the named keys, "Key#" and the
// number for every other code.
core::String KeyName(u32 code);

// "Space", "Mouse Left", "Pad South", "Left Stick", "W A S D" (a four-key
// binding by its posY, negX, negY and posX keys), "?" for unknown sources.
core::String DescribeBinding(Binding const& binding);

} // namespace foundation::input
