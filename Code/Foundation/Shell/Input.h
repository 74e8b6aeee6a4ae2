#pragma once
// Keyboard, mouse, gamepads and touch, and the input manager that owns them.
// Edges (pressed, released), deltas, scroll and events last one frame: from
// one IShell::ProcessEvents to the next.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Shell/InputEvent.h"

namespace foundation::shell
{

class IKeyboard
{
public:
    virtual ~IKeyboard() = default;

    virtual bool IsKeyDown(KeyCode key) const = 0;
    // Went down during the current frame.
    virtual bool IsKeyPressed(KeyCode key) const = 0;
    // Went up during the current frame.
    virtual bool IsKeyReleased(KeyCode key) const = 0;
    virtual KeyModifiers Modifiers() const = 0;
};

class IMouse
{
public:
    virtual ~IMouse() = default;

    // Last known pointer position in window coordinates.
    virtual float X() const = 0;
    virtual float Y() const = 0;
    // Desktop coordinates, asked of the platform at each call.
    virtual float GlobalX() const = 0;
    virtual float GlobalY() const = 0;
    // Motion summed over the current frame.
    virtual float DeltaX() const = 0;
    virtual float DeltaY() const = 0;
    // Wheel amounts summed over the current frame.
    virtual float ScrollX() const = 0;
    virtual float ScrollY() const = 0;
    virtual bool IsButtonDown(MouseButton button) const = 0;
    virtual bool IsButtonPressed(MouseButton button) const = 0;
    virtual bool IsButtonReleased(MouseButton button) const = 0;
    virtual bool RelativeMode() const = 0;
    // Hidden, confined pointer reporting only motion.
    virtual void SetRelativeMode(bool on) = 0;
    virtual bool CursorVisible() const = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    virtual void SetCursor(CursorType type) = 0;
    // Keep receiving mouse events while a button is held outside the window.
    virtual void SetGlobalCapture(bool on) = 0;
};

class IGamepad
{
public:
    virtual ~IGamepad() = default;

    // Position in the input manager's list; changes when an earlier pad is removed.
    virtual i32 Index() const = 0;
    virtual core::BasicStringView<char8_t> Name() const = 0;
    virtual bool Connected() const = 0;
    virtual bool IsButtonDown(GamepadButton button) const = 0;
    virtual bool IsButtonPressed(GamepadButton button) const = 0;
    virtual bool IsButtonReleased(GamepadButton button) const = 0;
    // 0 when disconnected.
    virtual float Axis(GamepadAxis axis) const = 0;
    // Motor strengths 0..1.
    virtual void SetRumble(float low, float high, u32 milliseconds) = 0;
};

class ITouch
{
public:
    virtual ~ITouch() = default;

    virtual i32 TouchCount() const = 0;
    // False, `out` untouched, when the index is out of range.
    virtual bool GetTouchPoint(i32 index, TouchPoint& out) const = 0;
    // At least one finger down.
    virtual bool HasTouch() const = 0;
};

class IInputManager
{
public:
    virtual ~IInputManager() = default;

    virtual IKeyboard* Keyboard() = 0;
    virtual IMouse* Mouse() = 0;
    virtual ITouch* Touch() = 0;
    virtual i32 GamepadCount() const = 0;
    // Null when the index is negative or not below the count. Pads may go at
    // any frame: do not keep the pointer across frames.
    virtual IGamepad* GetGamepad(i32 index) = 0;
    // The input events of the current frame in arrival order.
    virtual core::Span<InputEvent const> Events() const = 0;
    // The window under the mouse (0 when none).
    virtual u32 HoverWindow() const = 0;
    // The window with keyboard focus (0 when none).
    virtual u32 FocusedWindow() const = 0;
    // Starts a new input frame: clears edges, deltas, scroll and events.
    virtual void Update() = 0;
};

} // namespace foundation::shell
