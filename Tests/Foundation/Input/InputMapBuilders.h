/*
 * Builds input maps from the inside out, so that a test can write a whole map as one nested
 * expression. The binding helpers fill in the fields their source needs and leave the others at
 * the defaults of Binding. MakeAction, MakeSet and MakeMap then gather the parts in the order
 * given, which tests rely on when they index into the result. Every level is copied into the next,
 * so no part has to outlive the call.
 */
#pragma once
// Short ways to write the input maps the tests evaluate.
#include "Foundation/Input/InputMap.h"
#include "Foundation/Shell/KeyCode.h"

#include <initializer_list>

namespace foundation::input::testing
{

inline Binding KeyBinding(shell::KeyCode key, shell::KeyModifiers modifiers = shell::KeyModifiers::None)
{
    Binding binding;
    binding.source = BindingSource::Key;
    binding.code = static_cast<u32>(key);
    binding.modifiers = static_cast<u32>(modifiers);
    return binding;
}

// Sets no modifiers, dead zone or scale. Here -1 is also the value a default Binding has for its
// device.
inline Binding SourceBinding(BindingSource source, u32 code, i32 device = -1)
{
    Binding binding;
    binding.source = source;
    binding.code = code;
    binding.device = device;
    return binding;
}

inline Binding PadButton(shell::GamepadButton button, i32 device = -1)
{
    return SourceBinding(BindingSource::GamepadButton, static_cast<u32>(button), device);
}

// No dead zone, so the axis value is taken as it is.
inline Binding PadAxis(shell::GamepadAxis axis, i32 device = -1)
{
    Binding binding = SourceBinding(BindingSource::GamepadAxis, static_cast<u32>(axis), device);
    binding.deadZone = 0.0f;
    return binding;
}

// Takes the negative key before the positive one for each axis, X first: A, D, S, W for the usual
// layout. The code field is left at its default.
inline Binding FourKeys(shell::KeyCode negX, shell::KeyCode posX, shell::KeyCode negY, shell::KeyCode posY)
{
    Binding binding;
    binding.source = BindingSource::Keys4;
    binding.negX = static_cast<u32>(negX);
    binding.posX = static_cast<u32>(posX);
    binding.negY = static_cast<u32>(negY);
    binding.posY = static_cast<u32>(posY);
    return binding;
}

// Elements of an initializer_list are const, so each binding is copied and not moved.
inline Action MakeAction(char const* name, std::initializer_list<Binding> bindings)
{
    Action action;
    action.name = core::String(reinterpret_cast<char8_t const*>(name));
    for (Binding const& binding : bindings)
        action.bindings.PushBack(binding);
    return action;
}

inline ActionSet MakeSet(char const* name, i32 priority, std::initializer_list<Action> actions)
{
    ActionSet set;
    set.name = core::String(reinterpret_cast<char8_t const*>(name));
    set.priority = priority;
    for (Action const& action : actions)
        set.actions.PushBack(action);
    return set;
}

inline InputMap MakeMap(std::initializer_list<ActionSet> sets)
{
    InputMap map;
    for (ActionSet const& set : sets)
        map.sets.PushBack(set);
    return map;
}

// Counts up to the terminating zero, so text must not be null. The view points at the caller's
// characters and is valid only as long as they are.
inline core::StringView View(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text), __builtin_strlen(text));
}

} // namespace foundation::input::testing
