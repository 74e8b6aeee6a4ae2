#pragma once
// The input events of one frame and the touch points that follow them.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Shell/KeyCode.h"

namespace foundation::shell
{

using core::i32;
using core::u64;

enum class InputEventKind : u8
{
    KeyDown = 0,
    KeyUp = 1,
    TextInput = 2,
    MouseMove = 3,
    MouseDown = 4,
    MouseUp = 5,
    MouseWheel = 6,
    GamepadButtonDown = 7,
    GamepadButtonUp = 8,
    GamepadAxisMotion = 9,
    TouchDown = 10,
    TouchMove = 11,
    TouchUp = 12,
    TextEditing = 13,
    TouchCancel = 14,
    PinchBegin = 15,
    PinchUpdate = 16,
    PinchEnd = 17,
};

inline constexpr core::usize kInputEventTextCapacity = 64;

// Copied by value; every field the kind does not use is zero.
struct InputEvent
{
    InputEventKind kind = InputEventKind::KeyDown;
    // 0 when the event belongs to no window.
    u32 window = 0;
    KeyCode key = KeyCode::Unknown;
    KeyModifiers modifiers = KeyModifiers::None;
    // 5 means a button other than the five a mouse keeps state for.
    MouseButton button = MouseButton::Left;
    GamepadButton padButton = GamepadButton::South;
    GamepadAxis axis = GamepadAxis::LeftX;
    // The pad's current index.
    i32 gamepad = 0;
    // Mouse: pointer in window coordinates. Wheel: the wheel amounts (x, y).
    // Touch: the finger normalised to 0..1 of the window.
    core::Float2 position;
    // Mouse motion since the last motion event.
    core::Float2 delta;
    // Axis value, touch pressure, or pinch scale.
    float value = 0.0f;
    u64 fingerId = 0;
    // NUL-terminated UTF-8, at most 63 bytes, never cut inside a character.
    char8_t text[kInputEventTextCapacity] = {};
    // Text editing: cursor position and selection length in the composition.
    i32 editStart = 0;
    i32 editLength = 0;
};

struct TouchPoint
{
    u64 id = 0;
    // Normalised 0..1 across the window.
    float x = 0.0f;
    float y = 0.0f;
    float pressure = 0.0f;
    // The normalised position times the window size at the time of the event.
    float windowX = 0.0f;
    float windowY = 0.0f;
};

} // namespace foundation::shell
