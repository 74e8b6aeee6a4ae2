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

class TestKeyboard final : public shell::IKeyboard
{
public:
    void Press(shell::KeyCode key)
    {
        State& state = At(key);
        if (!state.down)
            state.pressed = true;
        state.down = true;
    }
    void Release(shell::KeyCode key)
    {
        State& state = At(key);
        if (state.down)
            state.released = true;
        state.down = false;
    }
    void NextFrame()
    {
        for (State& state : m_keys)
            state.pressed = state.released = false;
    }

    bool IsKeyDown(shell::KeyCode key) const override { return Get(key).down; }
    bool IsKeyPressed(shell::KeyCode key) const override { return Get(key).pressed; }
    bool IsKeyReleased(shell::KeyCode key) const override { return Get(key).released; }
    shell::KeyModifiers Modifiers() const override { return modifiers; }

    shell::KeyModifiers modifiers = shell::KeyModifiers::None;

private:
    struct State
    {
        bool down = false;
        bool pressed = false;
        bool released = false;
    };
    State& At(shell::KeyCode key) { return m_keys[static_cast<core::u32>(key) % shell::kKeyCodeCount]; }
    State Get(shell::KeyCode key) const
    {
        core::u32 const code = static_cast<core::u32>(key);
        return code < shell::kKeyCodeCount ? m_keys[code] : State{};
    }

    std::array<State, shell::kKeyCodeCount> m_keys{};
};

class TestMouse final : public shell::IMouse
{
public:
    // Moves the pointer and adds the motion to this frame's delta.
    void MoveTo(float newX, float newY)
    {
        deltaX += newX - x;
        deltaY += newY - y;
        x = newX;
        y = newY;
    }
    void Press(shell::MouseButton button)
    {
        State& state = m_buttons[Index(button)];
        if (!state.down)
            state.pressed = true;
        state.down = true;
    }
    void Release(shell::MouseButton button)
    {
        State& state = m_buttons[Index(button)];
        if (state.down)
            state.released = true;
        state.down = false;
    }
    // An edge without the level behind it, as when an event went missing.
    void SetPressedOnly(shell::MouseButton button) { m_buttons[Index(button)].pressed = true; }
    void NextFrame()
    {
        deltaX = deltaY = scrollX = scrollY = 0.0f;
        for (State& state : m_buttons)
            state.pressed = state.released = false;
    }

    float X() const override { return x; }
    float Y() const override { return y; }
    float GlobalX() const override { return x + 100.0f; }
    float GlobalY() const override { return y + 200.0f; }
    float DeltaX() const override { return deltaX; }
    float DeltaY() const override { return deltaY; }
    float ScrollX() const override { return scrollX; }
    float ScrollY() const override { return scrollY; }
    bool IsButtonDown(shell::MouseButton button) const override { return m_buttons[Index(button)].down; }
    bool IsButtonPressed(shell::MouseButton button) const override { return m_buttons[Index(button)].pressed; }
    bool IsButtonReleased(shell::MouseButton button) const override { return m_buttons[Index(button)].released; }
    bool RelativeMode() const override { return relativeMode; }
    void SetRelativeMode(bool on) override { relativeMode = on; }
    bool CursorVisible() const override { return cursorVisible; }
    void SetCursorVisible(bool visible) override { cursorVisible = visible; }
    void SetCursor(shell::CursorType type) override { cursor = type; }
    void SetGlobalCapture(bool on) override { globalCapture = on; }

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
    struct State
    {
        bool down = false;
        bool pressed = false;
        bool released = false;
    };
    static core::u32 Index(shell::MouseButton button)
    {
        core::u32 const index = static_cast<core::u32>(button);
        return index < shell::kMouseButtonCount ? index : 0;
    }

    std::array<State, shell::kMouseButtonCount> m_buttons{};
};

struct SentRumble
{
    float low = 0.0f;
    float high = 0.0f;
    core::u32 milliseconds = 0;
};

class TestGamepad final : public shell::IGamepad
{
public:
    explicit TestGamepad(core::i32 index = 0) : m_index(index) {}

    void Press(shell::GamepadButton button)
    {
        State& state = m_buttons[Index(button)];
        if (!state.down)
            state.pressed = true;
        state.down = true;
    }
    void Release(shell::GamepadButton button)
    {
        State& state = m_buttons[Index(button)];
        if (state.down)
            state.released = true;
        state.down = false;
    }
    void SetAxis(shell::GamepadAxis axis, float value) { m_axes[static_cast<core::u32>(axis)] = value; }
    void NextFrame()
    {
        for (State& state : m_buttons)
            state.pressed = state.released = false;
    }

    core::i32 Index() const override { return m_index; }
    core::BasicStringView<char8_t> Name() const override { return core::BasicStringView<char8_t>(u8"Test Pad", 8); }
    bool Connected() const override { return connected; }
    bool IsButtonDown(shell::GamepadButton button) const override { return Get(button).down; }
    bool IsButtonPressed(shell::GamepadButton button) const override { return Get(button).pressed; }
    bool IsButtonReleased(shell::GamepadButton button) const override { return Get(button).released; }
    float Axis(shell::GamepadAxis axis) const override
    {
        core::u32 const index = static_cast<core::u32>(axis);
        return connected && index < shell::kGamepadAxisCount ? m_axes[index] : 0.0f;
    }
    void SetRumble(float low, float high, core::u32 milliseconds) override
    {
        rumble.push_back({low, high, milliseconds});
    }

    bool connected = true;
    std::vector<SentRumble> rumble;

private:
    struct State
    {
        bool down = false;
        bool pressed = false;
        bool released = false;
    };
    static core::u32 Index(shell::GamepadButton button)
    {
        return static_cast<core::u32>(button) % shell::kGamepadButtonCount;
    }
    State Get(shell::GamepadButton button) const
    {
        core::u32 const index = static_cast<core::u32>(button);
        return index < shell::kGamepadButtonCount ? m_buttons[index] : State{};
    }

    core::i32 m_index;
    std::array<State, shell::kGamepadButtonCount> m_buttons{};
    std::array<float, shell::kGamepadAxisCount> m_axes{};
};

class TestTouch final : public shell::ITouch
{
public:
    core::i32 TouchCount() const override { return static_cast<core::i32>(points.size()); }
    bool GetTouchPoint(core::i32 index, shell::TouchPoint& out) const override
    {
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
        pads.push_back(std::make_unique<TestGamepad>(static_cast<core::i32>(pads.size())));
        return *pads.back();
    }
    void NextFrame()
    {
        keyboard.NextFrame();
        mouse.NextFrame();
        for (auto& pad : pads)
            pad->NextFrame();
        events.clear();
    }

    shell::IKeyboard* KeyboardOrNull() { return hasKeyboard ? &keyboard : nullptr; }
    shell::IMouse* MouseOrNull() { return hasMouse ? &mouse : nullptr; }
    shell::ITouch* TouchOrNull() { return hasTouch ? &touch : nullptr; }
    shell::IGamepad* PadOrNull(core::i32 index)
    {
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
    void Update() override { NextFrame(); }

    core::u32 hoverWindow = 1;
    core::u32 focusedWindow = 1;
};

} // namespace foundation::testing
