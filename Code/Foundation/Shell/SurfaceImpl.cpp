/*
 * Narrows the raw input devices to what concerns one pane. The surface keeps the placement and the
 * gate values, and the device views read both back through it whenever they are asked, fetching
 * the raw device anew. Mouse buttons, scroll, keys and pad controls pass through a Gated() lookup
 * that gives null while the gate is shut, which turns into a neutral answer. Touch ignores the
 * gate and goes by position, so it depends on the fit and the window size being current. ApplyGate
 * has to run before the views are read in a frame, or they answer with the previous state.
 */
#include "Foundation/Shell/Surface.h"

namespace foundation::shell
{

using core::Float2;

// InputSurface -------------------------------------------------------------------------------

InputSurface::InputSurface(IInputManager* input, u32 window, core::ContentFit const& fit)
    : m_input(input), m_window(window), m_fit(fit), m_mouse(*this), m_keyboard(*this),
      m_touch(*this), m_gamepads{{*this, 0}, {*this, 1}, {*this, 2}, {*this, 3},
                                 {*this, 4}, {*this, 5}, {*this, 6}, {*this, 7}}
{
}

// Content size, fit mode and rotation stay as they were, so a pane can be moved or resized without
// setting them again.
void InputSurface::SetRegion(core::Rectangle region)
{
    m_fit.origin = region.Min();
    m_fit.targetSize = Float2{region.width, region.height};
}

// The view exists whether or not a pad is connected; ask Connected() for that. It is a member of
// the surface and must not be used after the surface is gone.
IGamepad* InputSurface::Gamepad(i32 index)
{
    return index >= 0 && index < kGamepadViewCount ? &m_gamepads[index] : nullptr;
}

// The values stay in force until the next call. Nothing here clears the motion, so an owner must
// pass a zero delta for a frame without motion, or the old one is reported again. The pointer lock
// wish is left alone.
void InputSurface::ApplyGate(bool hovered, bool focused, bool captured, Float2 contentMouse, Float2 contentDelta)
{
    m_hovered = hovered;
    m_focused = focused;
    m_captured = captured;
    m_contentMouse = contentMouse;
    m_contentDelta = contentDelta;
}

// SurfaceMouse -------------------------------------------------------------------------------

IMouse* SurfaceMouse::Raw() const
{
    IInputManager* input = m_surface->Raw();
    return input != nullptr ? input->Mouse() : nullptr;
}

IMouse* SurfaceMouse::Gated() const
{
    // Capture counts as well as hover, so a drag that leaves the pane still sees its button
    // release. Once both are false a held button reads as up, without IsButtonReleased having
    // reported it.
    return m_surface->MouseActive() ? Raw() : nullptr;
}

float SurfaceMouse::X() const
{
    // Not gated: the last position given to ApplyGate stays readable after the pointer has left.
    return m_surface->ContentMouse().x;
}

float SurfaceMouse::Y() const
{
    return m_surface->ContentMouse().y;
}

float SurfaceMouse::GlobalX() const
{
    IMouse* raw = Raw();
    return raw != nullptr ? raw->GlobalX() : 0.0f;
}

float SurfaceMouse::GlobalY() const
{
    IMouse* raw = Raw();
    return raw != nullptr ? raw->GlobalY() : 0.0f;
}

float SurfaceMouse::DeltaX() const
{
    return m_surface->ContentDelta().x;
}

float SurfaceMouse::DeltaY() const
{
    return m_surface->ContentDelta().y;
}

float SurfaceMouse::ScrollX() const
{
    IMouse* mouse = Gated();
    return mouse != nullptr ? mouse->ScrollX() : 0.0f;
}

float SurfaceMouse::ScrollY() const
{
    IMouse* mouse = Gated();
    return mouse != nullptr ? mouse->ScrollY() : 0.0f;
}

bool SurfaceMouse::IsButtonDown(MouseButton button) const
{
    IMouse* mouse = Gated();
    return mouse != nullptr && mouse->IsButtonDown(button);
}

bool SurfaceMouse::IsButtonPressed(MouseButton button) const
{
    IMouse* mouse = Gated();
    return mouse != nullptr && mouse->IsButtonPressed(button);
}

bool SurfaceMouse::IsButtonReleased(MouseButton button) const
{
    IMouse* mouse = Gated();
    return mouse != nullptr && mouse->IsButtonReleased(button);
}

bool SurfaceMouse::RelativeMode() const
{
    IMouse* raw = Raw();
    return raw != nullptr && raw->RelativeMode();
}

void SurfaceMouse::SetRelativeMode(bool on)
{
    // Not gated, and the mode belongs to the raw mouse, so surfaces sharing an input manager see
    // the same one.
    if (IMouse* raw = Raw())
        raw->SetRelativeMode(on);
}

bool SurfaceMouse::CursorVisible() const
{
    IMouse* raw = Raw();
    return raw != nullptr && raw->CursorVisible();
}

void SurfaceMouse::SetCursorVisible(bool visible)
{
    if (IMouse* raw = Raw())
        raw->SetCursorVisible(visible);
}

void SurfaceMouse::SetCursor(CursorType type)
{
    if (IMouse* raw = Raw())
        raw->SetCursor(type);
}

void SurfaceMouse::SetGlobalCapture(bool on)
{
    if (IMouse* raw = Raw())
        raw->SetGlobalCapture(on);
}

// SurfaceKeyboard ----------------------------------------------------------------------------

IKeyboard* SurfaceKeyboard::Gated() const
{
    IInputManager* input = m_surface->Raw();
    // Losing focus with a key held makes IsKeyDown false while IsKeyReleased stays false, so code
    // that waits for the release must watch Focused() too.
    return input != nullptr && m_surface->Focused() ? input->Keyboard() : nullptr;
}

bool SurfaceKeyboard::IsKeyDown(KeyCode key) const
{
    IKeyboard* keyboard = Gated();
    return keyboard != nullptr && keyboard->IsKeyDown(key);
}

bool SurfaceKeyboard::IsKeyPressed(KeyCode key) const
{
    IKeyboard* keyboard = Gated();
    return keyboard != nullptr && keyboard->IsKeyPressed(key);
}

bool SurfaceKeyboard::IsKeyReleased(KeyCode key) const
{
    IKeyboard* keyboard = Gated();
    return keyboard != nullptr && keyboard->IsKeyReleased(key);
}

KeyModifiers SurfaceKeyboard::Modifiers() const
{
    IKeyboard* keyboard = Gated();
    return keyboard != nullptr ? keyboard->Modifiers() : KeyModifiers::None;
}

// SurfaceGamepad -----------------------------------------------------------------------------

IGamepad* SurfaceGamepad::Raw() const
{
    IInputManager* input = m_surface->Raw();
    return input != nullptr ? input->GetGamepad(m_index) : nullptr;
}

IGamepad* SurfaceGamepad::Gated() const
{
    return m_surface->Focused() ? Raw() : nullptr;
}

core::BasicStringView<char8_t> SurfaceGamepad::Name() const
{
    IGamepad* pad = Raw();
    return pad != nullptr ? pad->Name() : core::BasicStringView<char8_t>();
}

bool SurfaceGamepad::Connected() const
{
    IGamepad* pad = Raw();
    return pad != nullptr && pad->Connected();
}

bool SurfaceGamepad::IsButtonDown(GamepadButton button) const
{
    IGamepad* pad = Gated();
    return pad != nullptr && pad->IsButtonDown(button);
}

bool SurfaceGamepad::IsButtonPressed(GamepadButton button) const
{
    IGamepad* pad = Gated();
    return pad != nullptr && pad->IsButtonPressed(button);
}

bool SurfaceGamepad::IsButtonReleased(GamepadButton button) const
{
    IGamepad* pad = Gated();
    return pad != nullptr && pad->IsButtonReleased(button);
}

float SurfaceGamepad::Axis(GamepadAxis axis) const
{
    // A stick held while focus leaves reads as 0, the same as a missing pad.
    IGamepad* pad = Gated();
    return pad != nullptr ? pad->Axis(axis) : 0.0f;
}

void SurfaceGamepad::SetRumble(float low, float high, u32 milliseconds)
{
    // Not tied to focus, so a pane that has just lost it can still send zeros to end a rumble.
    if (IGamepad* pad = Raw())
        pad->SetRumble(low, high, milliseconds);
}

// SurfaceTouch -------------------------------------------------------------------------------

bool SurfaceTouch::OnPane(TouchPoint const& raw, Float2& content) const
{
    // Raw positions are fractions of the window: 0.5, 0.25 in a 1280 x 720 window is 640, 180,
    // which the fit then maps into the content. Rejecting empty content here also keeps
    // GetTouchPoint from dividing by zero.
    Float2 const windowSize = m_surface->WindowSize();
    Float2 const contentSize = m_surface->Fit().contentSize;
    if (windowSize.x <= 0.0f || windowSize.y <= 0.0f || contentSize.x <= 0.0f || contentSize.y <= 0.0f)
        return false;
    return m_surface->Fit().ToContent(Float2{raw.x * windowSize.x, raw.y * windowSize.y}, content);
}

i32 SurfaceTouch::TouchCount() const
{
    IInputManager* input = m_surface->Raw();
    ITouch* touch = input != nullptr ? input->Touch() : nullptr;
    if (touch == nullptr)
        return 0;
    i32 count = 0;
    i32 const rawCount = touch->TouchCount();
    for (i32 index = 0; index < rawCount; ++index)
    {
        TouchPoint raw;
        Float2 content;
        // The same test as in GetTouchPoint, so indices from 0 up to this count find a point as
        // long as the raw touches and the fit do not change in between.
        if (touch->GetTouchPoint(index, raw) && OnPane(raw, content))
            ++count;
    }
    return count;
}

// The index counts points on the pane, not raw ones. With raw points 0 and 2 on the pane, index 1
// gives raw point 2. Indices shift when an earlier finger leaves, so follow a finger by its id.
// `out` is untouched on false.
bool SurfaceTouch::GetTouchPoint(i32 index, TouchPoint& out) const
{
    IInputManager* input = m_surface->Raw();
    ITouch* touch = input != nullptr ? input->Touch() : nullptr;
    if (touch == nullptr || index < 0)
        return false;
    Float2 const contentSize = m_surface->Fit().contentSize;
    i32 seen = 0;
    i32 const rawCount = touch->TouchCount();
    for (i32 rawIndex = 0; rawIndex < rawCount; ++rawIndex)
    {
        TouchPoint raw;
        Float2 content;
        if (!touch->GetTouchPoint(rawIndex, raw) || !OnPane(raw, content))
            continue;
        if (seen++ != index)
            continue;
        out.id = raw.id;
        // Fractions of the content, as raw points are of the window: 320 across content 640 wide
        // gives 0.5. The windowX and windowY below hold the content position, not the window's.
        out.x = content.x / contentSize.x;
        out.y = content.y / contentSize.y;
        out.pressure = raw.pressure;
        out.windowX = content.x;
        out.windowY = content.y;
        return true;
    }
    return false;
}

} // namespace foundation::shell
