#pragma once
// The event dispatcher of a GUI root. So far only the kind of input the user
// drove the root with last, which media queries read.
#include "Foundation/Core/Base.h"

namespace foundation::gui
{

// Numbered as the player's own input kinds (input::InputKind).
enum class InputKind : core::u8
{
    Pointer = 0,
    Keyboard = 1,
    Pad = 2,
};

} // namespace foundation::gui
