#pragma once
// An input source for a game drawn into part of the window (a fixed render
// resolution fitted into it, a safe area, a screen turned by quarter turns):
// keyboard, gamepads and events pass through, while pointer and touch
// positions and movements are mapped into the game's content coordinates.
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Input/InputSource.h"

namespace engine::input
{

namespace core = foundation::core;
namespace shell = foundation::shell;

class FittedInputSource;

// Asks the source for the inner mouse at every call, so it never holds a
// stale device.
class FittedMouse final : public shell::IMouse
{
public:
    explicit FittedMouse(FittedInputSource& source) : m_source(&source) {}

    float X() const override;
    float Y() const override;
    float GlobalX() const override;
    float GlobalY() const override;
    float DeltaX() const override;
    float DeltaY() const override;
    float ScrollX() const override;
    float ScrollY() const override;
    bool IsButtonDown(shell::MouseButton button) const override;
    bool IsButtonPressed(shell::MouseButton button) const override;
    bool IsButtonReleased(shell::MouseButton button) const override;
    bool RelativeMode() const override;
    void SetRelativeMode(bool on) override;
    bool CursorVisible() const override;
    void SetCursorVisible(bool visible) override;
    void SetCursor(shell::CursorType type) override;
    void SetGlobalCapture(bool on) override;

private:
    shell::IMouse* Inner() const;

    FittedInputSource* m_source;
};

// Window positions become content positions; normalised positions are
// relative to the visible part of the content.
class FittedTouch final : public shell::ITouch
{
public:
    explicit FittedTouch(FittedInputSource& source) : m_source(&source) {}

    core::i32 TouchCount() const override;
    bool GetTouchPoint(core::i32 index, shell::TouchPoint& point) const override;
    bool HasTouch() const override { return TouchCount() > 0; }

private:
    shell::ITouch* Inner() const;

    FittedInputSource* m_source;
};

class FittedInputSource final : public foundation::input::IInputSourceProvider
{
public:
    // Zero fit: positions pass through and movements are 0 until the owner
    // writes the fit.
    explicit FittedInputSource(foundation::input::IInputSourceProvider& inner);
    // The views point back at the source.
    FittedInputSource(FittedInputSource const&) = delete;
    FittedInputSource& operator=(FittedInputSource const&) = delete;

    // The local rectangle in the inner source's pointer coordinates, the
    // content size, the mode and the turn; the owner rewrites it each frame.
    core::ContentFit& Fit() { return m_fit; }
    core::ContentFit const& Fit() const { return m_fit; }
    foundation::input::IInputSourceProvider& Inner() const { return *m_inner; }
    // Not clamped: a pointer in a margin maps outside the content.
    core::Float2 ToContent(core::Float2 point) const { return m_fit.ToContentUnclamped(point); }

    shell::IKeyboard* Keyboard() override { return m_inner->Keyboard(); }
    // Null when the inner source has no mouse.
    shell::IMouse* Mouse() override;
    core::i32 GamepadCount() const override { return m_inner->GamepadCount(); }
    shell::IGamepad* Gamepad(core::i32 index) override { return m_inner->Gamepad(index); }
    // Null when the inner source has no touch.
    shell::ITouch* Touch() override;
    core::Span<shell::InputEvent const> Events() override { return m_inner->Events(); }

private:
    core::ContentFit m_fit;
    foundation::input::IInputSourceProvider* m_inner;
    FittedMouse m_mouse;
    FittedTouch m_touch;
};

} // namespace engine::input
