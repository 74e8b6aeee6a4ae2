/*
 * Tests feed input through Press, Release, MoveTo and SetAxis or by writing public fields, and the
 * code under test reads it back through the shell's interfaces. Keyboard, mouse and pads share one
 * template that turns changes of a held state into press and release edges. TestDevices owns the
 * devices, hands out pointers to them and ends the frame for those that have edges or motion.
 * TestInputManager puts that set behind the shell's manager interface, where Update is what ends
 * the frame. Input for a frame is therefore set after one Update and read before the next.
 */
#pragma once
// Devices and an input manager that tests drive by hand, standing in for the
// shell's. Edges, motion and scroll last until NextFrame, as the shell's last
// one pumped frame.
#include "Foundation/Shell/Input.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace foundation::testing
{

// Held, pressed and released of N keys or buttons; numbers past N read as
// neither and are not changed.
template <core::u32 N>
class TestButtonStates
{
public:
    struct State
    {
        bool down = false;
        bool pressed = false;
        bool released = false;
    };

    // Pressing an index that is already down raises no second edge. Press then Release within one
    // frame leaves `pressed` and `released` both set and `down` false, so a quick tap is still
    // seen.
    void Press(core::u32 index)
    {
        if (index >= N)
            return;
        // Tested before `down` is set below; in the other order no press would ever raise an edge.
        if (!m_states[index].down)
            m_states[index].pressed = true;
        m_states[index].down = true;
    }
    void Release(core::u32 index)
    {
        if (index >= N)
            return;
        // Releasing something that is not down raises no edge.
        if (m_states[index].down)
            m_states[index].released = true;
        m_states[index].down = false;
    }
    // An edge without the level behind it, as when an event went missing.
    void SetPressedOnly(core::u32 index)
    {
        // `down` stays false, so a Release after this gives no released edge.
        if (index < N)
            m_states[index].pressed = true;
    }
    void NextFrame()
    {
        // Only the edges go; `down` stays, so a held key reads as down in later frames without a
        // new press.
        for (State& state : m_states)
            state.pressed = state.released = false;
    }
    // Returned by value: a State taken before NextFrame keeps its old edges.
    State Get(core::u32 index) const { return index < N ? m_states[index] : State{}; }

private:
    std::array<State, N> m_states{};
};

class TestKeyboard final : public shell::IKeyboard
{
public:
    void Press(shell::KeyCode key) { m_keys.Press(static_cast<core::u32>(key)); }
    void Release(shell::KeyCode key) { m_keys.Release(static_cast<core::u32>(key)); }
    void NextFrame() { m_keys.NextFrame(); }

    bool IsKeyDown(shell::KeyCode key) const override { return m_keys.Get(static_cast<core::u32>(key)).down; }
    bool IsKeyPressed(shell::KeyCode key) const override { return m_keys.Get(static_cast<core::u32>(key)).pressed; }
    bool IsKeyReleased(shell::KeyCode key) const override { return m_keys.Get(static_cast<core::u32>(key)).released; }
    shell::KeyModifiers Modifiers() const override { return modifiers; }

    // Set by the test directly. Pressing a modifier key does not change it, and NextFrame does not
    // clear it.
    shell::KeyModifiers modifiers = shell::KeyModifiers::None;

private:
    TestButtonStates<shell::kKeyCodeCount> m_keys;
};

class TestMouse final : public shell::IMouse
{
public:
    // Moves the pointer and adds the motion to this frame's delta.
    void MoveTo(float newX, float newY)
    {
        // Taken from the old position, so it must come before `x` and `y` are overwritten. Moves
        // in one frame add up: from 0 to 10 and then to 4 gives 10 - 6 = 4.
        deltaX += newX - x;
        deltaY += newY - y;
        x = newX;
        y = newY;
    }
    void Press(shell::MouseButton button) { m_buttons.Press(static_cast<core::u32>(button)); }
    void Release(shell::MouseButton button) { m_buttons.Release(static_cast<core::u32>(button)); }
    void SetPressedOnly(shell::MouseButton button) { m_buttons.SetPressedOnly(static_cast<core::u32>(button)); }
    void NextFrame()
    {
        // The position stays where it is; only what happened during the frame is zeroed.
        deltaX = deltaY = scrollX = scrollY = 0.0f;
        m_buttons.NextFrame();
    }

    float X() const override { return x; }
    float Y() const override { return y; }
    // A fixed offset from the window position: x = 5 reads as 105 here, so code that mixes up the
    // two gets a different number.
    float GlobalX() const override { return x + 100.0f; }
    float GlobalY() const override { return y + 200.0f; }
    float DeltaX() const override { return deltaX; }
    float DeltaY() const override { return deltaY; }
    float ScrollX() const override { return scrollX; }
    float ScrollY() const override { return scrollY; }
    bool IsButtonDown(shell::MouseButton button) const override { return Get(button).down; }
    bool IsButtonPressed(shell::MouseButton button) const override { return Get(button).pressed; }
    bool IsButtonReleased(shell::MouseButton button) const override { return Get(button).released; }
    bool RelativeMode() const override { return relativeMode; }
    // Only records the request; position and motion are reported the same way in either mode.
    void SetRelativeMode(bool on) override { relativeMode = on; }
    bool CursorVisible() const override { return cursorVisible; }
    void SetCursorVisible(bool visible) override { cursorVisible = visible; }
    void SetCursor(shell::CursorType type) override { cursor = type; }
    void SetGlobalCapture(bool on) override { globalCapture = on; }

    // Writing `x` or `y` directly places the pointer without any motion; MoveTo is the way to get
    // a delta as well.
    float x = 0.0f;
    float y = 0.0f;
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    float scrollX = 0.0f;
    float scrollY = 0.0f;
    bool relativeMode = false;
    bool cursorVisible = true;
    shell::CursorType cursor = shell::CursorType::Arrow;
    bool globalCapture = false;

private:
    // Like the shell's mice, other buttons read as Left.
    TestButtonStates<shell::kMouseButtonCount>::State Get(shell::MouseButton button) const
    {
        // This mapping is for reads only. Pressing a button past the count changes nothing, while
        // reading it gives the state of index 0.
        core::u32 const index = static_cast<core::u32>(button);
        return m_buttons.Get(index < shell::kMouseButtonCount ? index : 0);
    }

    TestButtonStates<shell::kMouseButtonCount> m_buttons;
};

struct SentRumble
{
    float low = 0.0f;
    float high = 0.0f;
    core::u32 milliseconds = 0;
};

// `connected` is a plain flag for the test to flip. It silences the axes but not the buttons,
// which go on reading their stored state.
class TestGamepad final : public shell::IGamepad
{
public:
    explicit TestGamepad(core::i32 index = 0) : m_index(index) {}

    void Press(shell::GamepadButton button) { m_buttons.Press(static_cast<core::u32>(button)); }
    void Release(shell::GamepadButton button) { m_buttons.Release(static_cast<core::u32>(button)); }
    // Stored as given, without clamping, and kept across frames until it is set again.
    void SetAxis(shell::GamepadAxis axis, float value) { m_axes[static_cast<core::u32>(axis)] = value; }
    void NextFrame() { m_buttons.NextFrame(); }

    core::i32 Index() const override { return m_index; }
    // The 8 is the length of the literal and has to change with it.
    core::BasicStringView<char8_t> Name() const override { return core::BasicStringView<char8_t>(u8"Test Pad", 8); }
    bool Connected() const override { return connected; }
    bool IsButtonDown(shell::GamepadButton button) const override
    {
        return m_buttons.Get(static_cast<core::u32>(button)).down;
    }
    bool IsButtonPressed(shell::GamepadButton button) const override
    {
        return m_buttons.Get(static_cast<core::u32>(button)).pressed;
    }
    bool IsButtonReleased(shell::GamepadButton button) const override
    {
        return m_buttons.Get(static_cast<core::u32>(button)).released;
    }
    float Axis(shell::GamepadAxis axis) const override
    {
        core::u32 const index = static_cast<core::u32>(axis);
        // The stored value survives a disconnect and reads again once `connected` is back to true.
        return connected && index < shell::kGamepadAxisCount ? m_axes[index] : 0.0f;
    }
    void SetRumble(float low, float high, core::u32 milliseconds) override
    {
        // Calls pile up in order and NextFrame leaves them, so a test can check the rumble of
        // several frames at once.
        rumble.push_back({low, high, milliseconds});
    }

    bool connected = true;
    std::vector<SentRumble> rumble;

private:
    core::i32 m_index;
    TestButtonStates<shell::kGamepadButtonCount> m_buttons;
    std::array<float, shell::kGamepadAxisCount> m_axes{};
};

// The test fills `points` itself. They last until the test changes them, since no frame step
// touches them.
class TestTouch final : public shell::ITouch
{
public:
    core::i32 TouchCount() const override { return static_cast<core::i32>(points.size()); }
    bool GetTouchPoint(core::i32 index, shell::TouchPoint& out) const override
    {
        // The negative check has to come before the cast to an unsigned index. On false, `out` is
        // left as it was.
        if (index < 0 || index >= TouchCount())
            return false;
        out = points[static_cast<std::size_t>(index)];
        return true;
    }
    bool HasTouch() const override { return !points.empty(); }

    std::vector<shell::TouchPoint> points;
};

// Every device of a test, each of which a test may take away by clearing
// its `has...` flag.
struct TestDevices
{
    TestGamepad& AddPad()
    {
        // The size before the push is the new pad's index, so the first pad gets 0 and the second
        // 1, matching their places in `pads`. Each pad has its own allocation, so references
        // returned earlier stay valid as the vector grows.
        pads.push_back(std::make_unique<TestGamepad>(static_cast<core::i32>(pads.size())));
        return *pads.back();
    }
    void NextFrame()
    {
        keyboard.NextFrame();
        mouse.NextFrame();
        for (auto& pad : pads)
            pad->NextFrame();
        // Spans from EventSpan point into this vector, so they must not be used after the frame
        // ends or after an event is added.
        events.clear();
    }

    // The flag is looked at on each call, so a device can vanish in the middle of a test. Its
    // state is kept for when the flag is set again.
    shell::IKeyboard* KeyboardOrNull() { return hasKeyboard ? &keyboard : nullptr; }
    shell::IMouse* MouseOrNull() { return hasMouse ? &mouse : nullptr; }
    shell::ITouch* TouchOrNull() { return hasTouch ? &touch : nullptr; }
    shell::IGamepad* PadOrNull(core::i32 index)
    {
        // A disconnected pad is still returned, so callers have to ask Connected themselves.
        return index >= 0 && index < static_cast<core::i32>(pads.size()) ? pads[static_cast<std::size_t>(index)].get()
                                                                         : nullptr;
    }
    core::Span<shell::InputEvent const> EventSpan() const { return {events.data(), events.size()}; }

    TestKeyboard keyboard;
    TestMouse mouse;
    TestTouch touch;
    std::vector<std::unique_ptr<TestGamepad>> pads;
    std::vector<shell::InputEvent> events;
    bool hasKeyboard = true;
    bool hasMouse = true;
    bool hasTouch = false;
};

class TestInputManager final : public shell::IInputManager, public TestDevices
{
public:
    shell::IKeyboard* Keyboard() override { return KeyboardOrNull(); }
    shell::IMouse* Mouse() override { return MouseOrNull(); }
    shell::ITouch* Touch() override { return TouchOrNull(); }
    core::i32 GamepadCount() const override { return static_cast<core::i32>(pads.size()); }
    shell::IGamepad* GetGamepad(core::i32 index) override { return PadOrNull(index); }
    core::Span<shell::InputEvent const> Events() const override { return EventSpan(); }
    core::u32 HoverWindow() const override { return hoverWindow; }
    core::u32 FocusedWindow() const override { return focusedWindow; }
    // An edge set before this call is gone after it, so a test presses after Update and not
    // before.
    void Update() override { NextFrame(); }

    // Pointer and focus start in the same window; a test sets them apart to try hover without
    // focus.
    core::u32 hoverWindow = 1;
    core::u32 focusedWindow = 1;
};

} // namespace foundation::testing
