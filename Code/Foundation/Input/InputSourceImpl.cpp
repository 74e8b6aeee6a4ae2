/*
 * Forwards each request to the shell's input manager, held as a bare pointer that must stay valid
 * while it is set. While it is null, the device getters give null, GamepadCount gives 0 and Events
 * gives an empty span.
 */
#include "Foundation/Input/InputSource.h"

namespace foundation::input
{

shell::IKeyboard* ShellInputSource::Keyboard()
{
    return m_input != nullptr ? m_input->Keyboard() : nullptr;
}

shell::IMouse* ShellInputSource::Mouse()
{
    return m_input != nullptr ? m_input->Mouse() : nullptr;
}

i32 ShellInputSource::GamepadCount() const
{
    return m_input != nullptr ? m_input->GamepadCount() : 0;
}

shell::IGamepad* ShellInputSource::Gamepad(i32 index)
{
    return m_input != nullptr ? m_input->GetGamepad(index) : nullptr;
}

shell::ITouch* ShellInputSource::Touch()
{
    return m_input != nullptr ? m_input->Touch() : nullptr;
}

core::Span<shell::InputEvent const> ShellInputSource::Events()
{
    return m_input != nullptr ? m_input->Events() : core::Span<shell::InputEvent const>();
}

} // namespace foundation::input
