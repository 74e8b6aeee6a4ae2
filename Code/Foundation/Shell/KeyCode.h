#pragma once
// Key, button, axis and cursor numbering. The numbers are stored in input map
// files and compared by the action runtime, so they never change.
#include "Foundation/Core/Base.h"

namespace foundation::shell
{

using core::u32;
using core::u8;

// Values of 118 or more read as Unknown in keyboard state queries.
enum class KeyCode : u32
{
    Unknown = 0,
    A = 1, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0 = 27, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    F1 = 37, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    Return = 61,
    Escape = 62,
    Backspace = 63,
    Tab = 64,
    Space = 65,
    Minus = 66,
    Equals = 67,
    LeftBracket = 68,
    RightBracket = 69,
    Backslash = 70,
    Semicolon = 71,
    Apostrophe = 72,
    Grave = 73,
    Comma = 74,
    Period = 75,
    Slash = 76,
    CapsLock = 77,
    ScrollLock = 78,
    NumLock = 79,
    PrintScreen = 80,
    Pause = 81,
    Insert = 82,
    Home = 83,
    PageUp = 84,
    Delete = 85,
    End = 86,
    PageDown = 87,
    Right = 88,
    Left = 89,
    Down = 90,
    Up = 91,
    Keypad0 = 92, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadDivide = 102,
    KeypadMultiply = 103,
    KeypadMinus = 104,
    KeypadPlus = 105,
    KeypadEnter = 106,
    KeypadPeriod = 107,
    LeftCtrl = 108,
    LeftShift = 109,
    LeftAlt = 110,
    LeftGui = 111,
    RightCtrl = 112,
    RightShift = 113,
    RightAlt = 114,
    RightGui = 115,
    Application = 116,
    // The platform's "back" key (the application-control back key of a phone or a browser keyboard).
    Back = 117,
};

inline constexpr u32 kKeyCodeCount = 118;

// Bit set; no bit besides these is ever set.
enum class KeyModifiers : u32
{
    None = 0,
    LeftShift = 0x001,
    RightShift = 0x002,
    LeftCtrl = 0x004,
    RightCtrl = 0x008,
    LeftAlt = 0x010,
    RightAlt = 0x020,
    LeftGui = 0x040,
    RightGui = 0x080,
    NumLock = 0x100,
    CapsLock = 0x200,
    ScrollLock = 0x400,
};

constexpr KeyModifiers operator|(KeyModifiers a, KeyModifiers b) noexcept
{
    return KeyModifiers(u32(a) | u32(b));
}
constexpr KeyModifiers operator&(KeyModifiers a, KeyModifiers b) noexcept
{
    return KeyModifiers(u32(a) & u32(b));
}
constexpr KeyModifiers& operator|=(KeyModifiers& a, KeyModifiers b) noexcept
{
    return a = a | b;
}
// True when any bit of `bits` is set in `set`.
constexpr bool HasAny(KeyModifiers set, KeyModifiers bits) noexcept
{
    return (u32(set) & u32(bits)) != 0;
}

// Mice keep state for these five; an input event may carry 5 for any other
// button. Values of 5 or more read as Left in mouse state queries.
enum class MouseButton : u32
{
    Left = 0,
    Middle = 1,
    Right = 2,
    X1 = 3,
    X2 = 4,
};

inline constexpr u32 kMouseButtonCount = 5;

// Values above 20 read as South in gamepad state queries.
enum class GamepadButton : u32
{
    South = 0,
    East = 1,
    West = 2,
    North = 3,
    LeftShoulder = 4,
    RightShoulder = 5,
    LeftStick = 6,
    RightStick = 7,
    DPadUp = 8,
    DPadDown = 9,
    DPadLeft = 10,
    DPadRight = 11,
    Back = 12,
    Guide = 13,
    Start = 14,
    LeftPaddle1 = 15,
    LeftPaddle2 = 16,
    RightPaddle1 = 17,
    RightPaddle2 = 18,
    Touchpad = 19,
    Misc1 = 20,
};

inline constexpr u32 kGamepadButtonCount = 21;

// Sticks read -1..1 (raw / 32767, so the most negative raw value is slightly
// below -1), triggers 0..1; positive Y is down, as the platform reports it.
enum class GamepadAxis : u32
{
    LeftX = 0,
    LeftY = 1,
    RightX = 2,
    RightY = 3,
    LeftTrigger = 4,
    RightTrigger = 5,
};

inline constexpr u32 kGamepadAxisCount = 6;

// Values above 19 are ignored by SetCursor.
enum class CursorType : u32
{
    Arrow = 0,
    Text = 1,
    Wait = 2,
    Crosshair = 3,
    Progress = 4,
    ResizeNWSE = 5,
    ResizeNESW = 6,
    ResizeEW = 7,
    ResizeNS = 8,
    ResizeNW = 9,
    ResizeN = 10,
    ResizeNE = 11,
    ResizeE = 12,
    ResizeSE = 13,
    ResizeS = 14,
    ResizeSW = 15,
    ResizeW = 16,
    Move = 17,
    NotAllowed = 18,
    Pointer = 19,
};

inline constexpr u32 kCursorTypeCount = 20;

enum class TextInputKind : u8
{
    Text = 0,
    // A password: the platform's on-screen keyboard hides what is typed.
    Secret = 1,
};

} // namespace foundation::shell
