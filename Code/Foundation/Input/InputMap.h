#pragma once
// The input map records: named action sets of named actions, each bound to
// device inputs, and their stored form. The numbers of BindingSource and
// ActionInteraction are stored in input map files and never change.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{
class ISerializer;
}

namespace foundation::input
{

using core::f32;
using core::i32;
using core::u32;
using core::u64;
using core::u8;
using core::usize;

// The format version written; any other stored version is refused.
inline constexpr u32 kInputMapVersion = 2;

// Sources above TouchStick are shown as "?" and contribute nothing.
enum class BindingSource : u8
{
    Key = 0,
    MouseButton = 1,
    // code 0 delta x, 1 delta y, 2 vertical wheel.
    MouseAxis = 2,
    MouseDelta = 3,
    GamepadButton = 4,
    GamepadAxis = 5,
    // code 0 the left stick, any other value the right stick.
    GamepadStick = 6,
    // Four keys (negX, posX, negY, posY) as one two-axis value.
    Keys4 = 7,
    TouchRegion = 8,
    TouchStick = 9,
};

// Values above DoubleTap act as Press.
enum class ActionInteraction : u8
{
    Press = 0,
    Hold = 1,
    Tap = 2,
    DoubleTap = 3,
};

struct Binding
{
    BindingSource source = BindingSource::Key;
    // The key, button, axis or stick, by source.
    u32 code = 0;
    // KeyModifiers that must be held for a Key binding.
    u32 modifiers = 0;
    // Gamepad index for gamepad sources; -1 is any pad.
    i32 device = -1;
    f32 deadZone = 0.15f;
    f32 scale = 1.0f;
    // Negates one-dimensional values and the y of two-dimensional ones.
    bool invert = false;
    // Keys4: a diagonal is shortened to length 1.
    bool normalize = true;
    u32 negX = 0;
    u32 posX = 0;
    u32 negY = 0;
    u32 posY = 0;
    // Touch sources: the region in normalised window units.
    f32 regionX = 0.0f;
    f32 regionY = 0.0f;
    f32 regionW = 1.0f;
    f32 regionH = 1.0f;
    // TouchStick: finger travel for full deflection; 0 or less means 0.15.
    f32 stickRadius = 0.15f;
};

struct Action
{
    core::String name;
    // 0 is a button; every other value is an axis whose value is smoothed.
    u8 kind = 0;
    core::Array<Binding> bindings;
    // Value units per second toward the input; 0 or less is no smoothing.
    f32 sensitivity = 0.0f;
    // Rate back toward 0 when the input is 0; 0 or less uses sensitivity.
    f32 gravity = 0.0f;
    // A smoothed value that reverses direction jumps to 0 first.
    bool snap = false;
    f32 responseExponent = 1.0f;
    // The value is multiplied by the runtime's time scale.
    bool timeScale = false;
    // An ActionInteraction number.
    u8 interaction = 0;
    f32 interactionSeconds = 0.3f;
};

struct ActionSet
{
    // Sets are found by exact, case-sensitive name.
    core::String name;
    // The higher priority answers first for actions of the same name.
    i32 priority = 0;
    core::Array<Action> actions;
};

struct InputMap
{
    core::Array<ActionSet> sets;
};

// Reads or writes the whole map by the serializer's mode. A stored version
// other than kInputMapVersion fails the serializer with NotSupported and
// leaves the map untouched.
void SerializeInputMap(core::ISerializer& serializer, InputMap& map);
void SerializeBinding(core::ISerializer& serializer, Binding& binding);

} // namespace foundation::input
