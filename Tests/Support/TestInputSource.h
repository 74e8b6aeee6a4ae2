#pragma once
// An input source over test devices, standing in for the game input
// subsystem's sources.
#include "Foundation/Input/InputSource.h"
#include "Support/TestInputDevices.h"

namespace foundation::testing
{

class TestInputSource final : public input::IInputSourceProvider, public TestDevices
{
public:
    shell::IKeyboard* Keyboard() override { return KeyboardOrNull(); }
    shell::IMouse* Mouse() override { return MouseOrNull(); }
    core::i32 GamepadCount() const override { return static_cast<core::i32>(pads.size()); }
    shell::IGamepad* Gamepad(core::i32 index) override { return PadOrNull(index); }
    shell::ITouch* Touch() override { return TouchOrNull(); }
    core::Span<shell::InputEvent const> Events() override { return EventSpan(); }
};

} // namespace foundation::testing
