#pragma once
// Input surfaces: the input view of one pane of a window (a game view, a GUI
// pane, an editor viewport) placed by a ContentFit, with device views that
// report only what belongs to the pane, in the pane's content coordinates.
// The router decides each frame which surface is hovered, captures the
// mouse, has keyboard focus and holds the pointer lock.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Shell/Input.h"

namespace foundation::shell
{

class InputSurface;

// Positions and motion in content coordinates; scroll and buttons only
// while the surface is hovered or captured; cursor calls go to the raw mouse.
class SurfaceMouse final : public IMouse
{
public:
    explicit SurfaceMouse(InputSurface& surface) : m_surface(&surface) {}

    float X() const override;
    float Y() const override;
    float GlobalX() const override;
    float GlobalY() const override;
    float DeltaX() const override;
    float DeltaY() const override;
    float ScrollX() const override;
    float ScrollY() const override;
    bool IsButtonDown(MouseButton button) const override;
    bool IsButtonPressed(MouseButton button) const override;
    bool IsButtonReleased(MouseButton button) const override;
    bool RelativeMode() const override;
    void SetRelativeMode(bool on) override;
    bool CursorVisible() const override;
    void SetCursorVisible(bool visible) override;
    void SetCursor(CursorType type) override;
    void SetGlobalCapture(bool on) override;

private:
    IMouse* Raw() const;
    // The raw mouse while the surface is hovered or captured.
    IMouse* Gated() const;

    InputSurface* m_surface;
};

// The raw keyboard while the surface has focus; nothing otherwise.
class SurfaceKeyboard final : public IKeyboard
{
public:
    explicit SurfaceKeyboard(InputSurface& surface) : m_surface(&surface) {}

    bool IsKeyDown(KeyCode key) const override;
    bool IsKeyPressed(KeyCode key) const override;
    bool IsKeyReleased(KeyCode key) const override;
    KeyModifiers Modifiers() const override;

private:
    IKeyboard* Gated() const;

    InputSurface* m_surface;
};

// One pad index: buttons and axes only while the surface has focus; name,
// connection and rumble always.
class SurfaceGamepad final : public IGamepad
{
public:
    SurfaceGamepad(InputSurface& surface, i32 index) : m_surface(&surface), m_index(index) {}

    i32 Index() const override { return m_index; }
    core::BasicStringView<char8_t> Name() const override;
    bool Connected() const override;
    bool IsButtonDown(GamepadButton button) const override;
    bool IsButtonPressed(GamepadButton button) const override;
    bool IsButtonReleased(GamepadButton button) const override;
    float Axis(GamepadAxis axis) const override;
    void SetRumble(float low, float high, u32 milliseconds) override;

private:
    IGamepad* Raw() const;
    IGamepad* Gated() const;

    InputSurface* m_surface;
    i32 m_index;
};

// The raw touch points that fall on the pane, positioned in its content.
class SurfaceTouch final : public ITouch
{
public:
    explicit SurfaceTouch(InputSurface& surface) : m_surface(&surface) {}

    i32 TouchCount() const override;
    bool GetTouchPoint(i32 index, TouchPoint& out) const override;
    bool HasTouch() const override { return TouchCount() > 0; }

private:
    // The content position of a raw point, when it falls on the pane.
    bool OnPane(TouchPoint const& raw, core::Float2& content) const;

    InputSurface* m_surface;
};

class InputSurface
{
public:
    static constexpr i32 kGamepadViewCount = 8;

    InputSurface(IInputManager* input, u32 window, core::ContentFit const& fit);
    // The views point back at the surface.
    InputSurface(InputSurface const&) = delete;
    InputSurface& operator=(InputSurface const&) = delete;

    void SetFit(core::ContentFit const& fit) { m_fit = fit; }
    // Window coordinates.
    void SetRegion(core::Rectangle region);
    void SetContentSize(core::Float2 size) { m_fit.contentSize = size; }
    void SetFitMode(core::FitMode mode) { m_fit.mode = mode; }
    void SetRotation(core::ContentRotation rotation) { m_fit.rotation = rotation; }
    core::ContentFit const& Fit() const { return m_fit; }
    // Kept up to date by the owner; touch points are placed with it.
    void SetWindowSize(core::Float2 size) { m_windowSize = size; }
    core::Float2 WindowSize() const { return m_windowSize; }
    void SetWindow(u32 window) { m_window = window; }
    u32 Window() const { return m_window; }

    bool Hovered() const { return m_hovered; }
    bool Focused() const { return m_focused; }
    bool Captured() const { return m_captured; }
    bool MouseActive() const { return m_hovered || m_captured; }
    // Wanted while the surface holds the capture.
    void SetPointerLock(bool on) { m_pointerLock = on; }
    bool WantsPointerLock() const { return m_pointerLock; }
    core::Float2 ContentMouse() const { return m_contentMouse; }
    // Zero unless the surface is the router's motion target this frame.
    core::Float2 ContentDelta() const { return m_contentDelta; }
    IInputManager* Raw() const { return m_input; }

    IMouse* Mouse() { return &m_mouse; }
    IKeyboard* Keyboard() { return &m_keyboard; }
    ITouch* Touch() { return &m_touch; }
    // Null outside 0 to 7.
    IGamepad* Gamepad(i32 index);

    // For owners that route input themselves.
    void ApplyGate(bool hovered, bool focused, bool captured, core::Float2 contentMouse, core::Float2 contentDelta);

private:
    IInputManager* m_input;
    u32 m_window;
    core::ContentFit m_fit;
    core::Float2 m_windowSize;
    bool m_hovered = false;
    bool m_focused = false;
    bool m_captured = false;
    core::Float2 m_contentMouse;
    core::Float2 m_contentDelta;
    bool m_pointerLock = false;
    SurfaceMouse m_mouse;
    SurfaceKeyboard m_keyboard;
    SurfaceTouch m_touch;
    SurfaceGamepad m_gamepads[kGamepadViewCount];
};

// Surfaces are owned by their panes; a pane removes its surface before
// destroying it.
class InputRouter
{
public:
    explicit InputRouter(IInputManager* input) : m_input(input) {}
    // Releases a pointer lock still held.
    ~InputRouter();
    InputRouter(InputRouter const&) = delete;
    InputRouter& operator=(InputRouter const&) = delete;

    // Later surfaces win the hover where they overlap earlier ones.
    void AddSurface(InputSurface* surface);
    void RemoveSurface(InputSurface* surface);

    InputSurface* Hovered() const { return m_hovered; }
    InputSurface* Focused() const { return m_focused; }
    InputSurface* PointerLockedBy() const { return m_lockedBy; }

    // Otherwise focus moves only on a mouse press over a surface.
    void SetFocusFollowsHover(bool on) { m_focusFollowsHover = on; }
    // Something outside the router (a GUI drag, a text field) owns the
    // pointer or the keyboard: no surface is hovered, newly captured or
    // focused for it.
    void SetExternalCapture(bool pointer, bool focus);
    void Unlock();

    // Once per frame after the shell pumped its events.
    void Update();

private:
    void Lock(InputSurface* surface);

    IInputManager* m_input;
    core::Array<InputSurface*> m_surfaces;
    InputSurface* m_hovered = nullptr;
    InputSurface* m_focused = nullptr;
    InputSurface* m_captured = nullptr;
    InputSurface* m_lockedBy = nullptr;
    bool m_focusFollowsHover = false;
    bool m_externalPointerCapture = false;
    bool m_externalFocus = false;
    u32 m_stuckFrames = 0;
    bool m_stuckReported = false;
};

} // namespace foundation::shell
