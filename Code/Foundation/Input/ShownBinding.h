#pragma once
// Picks the binding of an action that an input prompt shows for the input
// kind the player used last.
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Input/InputKindTracker.h"
#include "Foundation/Input/InputMap.h"

namespace foundation::input
{

class ActionRuntime;

class ShownBinding
{
public:
    // Gamepad for pad sources, Pointer for touch, Keyboard for keys, mouse
    // sources and unknown values.
    static InputKind KindOf(Binding const& binding);

    // The action comes from the named set (enabled or not), or with no set
    // name from the enabled set of highest priority, the earliest among
    // equals. Of its bindings the first of the kind's family (gamepad, or
    // keyboard and mouse for the other kinds), else the first.
    static core::Optional<Binding> For(ActionRuntime const& runtime, core::StringView action, core::StringView set,
                                       InputKind kind);
};

} // namespace foundation::input
