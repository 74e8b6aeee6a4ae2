#pragma once
// The devices as action maps and the input-kind tracker see them, and the
// source over the shell's input manager. Every pointer may be null: readers
// treat a null device as absent.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Shell/Input.h"

namespace foundation::input
{

using core::i32;

class IInputSourceProvider
{
public:
    virtual ~IInputSourceProvider() = default;

    virtual shell::IKeyboard* Keyboard() = 0;
    virtual shell::IMouse* Mouse() = 0;
    virtual i32 GamepadCount() const = 0;
    virtual shell::IGamepad* Gamepad(i32 index) = 0;
    virtual shell::ITouch* Touch() { return nullptr; }
    virtual core::Span<shell::InputEvent const> Events() { return {}; }
};

// Forwards to the input manager; without one it has no devices.
class ShellInputSource final : public IInputSourceProvider
{
public:
    explicit ShellInputSource(shell::IInputManager* input = nullptr) : m_input(input) {}

    void SetInput(shell::IInputManager* input) { m_input = input; }

    shell::IKeyboard* Keyboard() override;
    shell::IMouse* Mouse() override;
    i32 GamepadCount() const override;
    shell::IGamepad* Gamepad(i32 index) override;
    shell::ITouch* Touch() override;
    core::Span<shell::InputEvent const> Events() override;

private:
    shell::IInputManager* m_input;
};

} // namespace foundation::input
