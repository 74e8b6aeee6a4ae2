/*
 * Finds an action in the runtime's map and picks the binding a prompt shows. For settles the
 * action first, then compares KindOf of its bindings with the wanted family; an unnamed, unknown
 * or unbound action gives an empty result.
 */
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/ShownBinding.h"

namespace foundation::input
{

InputKind ShownBinding::KindOf(Binding const& binding)
{
    switch (binding.source)
    {
    case BindingSource::GamepadButton:
    case BindingSource::GamepadAxis:
    case BindingSource::GamepadStick:
        return InputKind::Gamepad;
    case BindingSource::TouchRegion:
    case BindingSource::TouchStick:
        return InputKind::Pointer;
    default:
        return InputKind::Keyboard;
    }
}

core::Optional<Binding> ShownBinding::For(ActionRuntime const& runtime, core::StringView action, core::StringView set,
                                          InputKind kind)
{
    if (action.IsEmpty())
        return {};
    Action const* chosen = nullptr;
    i32 chosenPriority = 0;
    for (ActionSet const& candidate : runtime.Map().sets)
    {
        bool const looked = set.IsEmpty() ? runtime.IsSetEnabled(candidate.name) : candidate.name == set;
        // Only a set that has the action becomes the choice, so a higher one without it hides
        // nothing. The <= keeps the earlier of equals: priorities 5, 10, 10 give the second set.
        if (!looked || (chosen != nullptr && candidate.priority <= chosenPriority))
            continue;
        for (Action const& named : candidate.actions)
        {
            if (named.name == action)
            {
                chosen = &named;
                chosenPriority = candidate.priority;
                break;
            }
        }
    }
    if (chosen == nullptr || chosen->bindings.IsEmpty())
        return {};
    // KindOf gives Pointer to touch alone, so a touch binding is returned only when it is the
    // first and no other fits.
    InputKind const family = kind == InputKind::Gamepad ? InputKind::Gamepad : InputKind::Keyboard;
    for (Binding const& binding : chosen->bindings)
    {
        if (KindOf(binding) == family)
            return binding;
    }
    return chosen->bindings[0];
}

} // namespace foundation::input
