/*
 * Turns key codes and bindings into the short texts that prompts show. DescribeBinding picks a
 * route by source: keys go through KeyName, which computes letters, digits and function keys and
 * searches a table for the rest, while mouse and pad codes index the name tables through
 * FromTable. A code without a name still gives a text.
 */
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Input/BindingNames.h"

namespace foundation::input
{

namespace
{

struct NamedKey
{
    u32 code;
    char8_t const* name;
};

constexpr NamedKey kNamedKeys[] = {
    {61, u8"Return"},  {62, u8"Escape"}, {63, u8"Backspace"}, {64, u8"Tab"},     {65, u8"Space"},
    {88, u8"Right"},   {89, u8"Left"},   {90, u8"Down"},      {91, u8"Up"},      {108, u8"LCtrl"},
    {109, u8"LShift"}, {110, u8"LAlt"},  {112, u8"RCtrl"},    {113, u8"RShift"}, {114, u8"RAlt"},
};

// The position is the code, so the order matters: 0 gives "Pad South" and 8 gives "DPad Up".
constexpr char8_t const* kGamepadButtonNames[] = {
    u8"Pad South",
    u8"Pad East",
    u8"Pad West",
    u8"Pad North",
    u8"Pad LB",
    u8"Pad RB",
    u8"Pad LS",
    u8"Pad RS",
    u8"DPad Up",
    u8"DPad Down",
    u8"DPad Left",
    u8"DPad Right",
    u8"Pad Back",
    u8"Pad Guide",
    u8"Pad Start",
    u8"Pad Left Paddle 1",
    u8"Pad Left Paddle 2",
    u8"Pad Right Paddle 1",
    u8"Pad Right Paddle 2",
    u8"Pad Touchpad",
    u8"Pad Misc",
};

constexpr char8_t const* kGamepadAxisNames[] = {
    u8"Pad Left X", u8"Pad Left Y", u8"Pad Right X", u8"Pad Right Y", u8"Pad LT", u8"Pad RT",
};

constexpr char8_t const* kMouseButtonNames[] = {u8"Mouse Left", u8"Mouse Middle", u8"Mouse Right"};
constexpr char8_t const* kMouseAxisNames[] = {u8"Mouse dX", u8"Mouse dY", u8"Mouse Wheel"};

// N comes from the table itself, so the bound follows when a name is added. A code of N or more
// gives the fallback text, without its number.
template <core::usize N>
core::String FromTable(char8_t const* const (&names)[N], u32 code, char8_t const* otherwise)
{
    return core::String(code < N ? names[code] : otherwise);
}

} // namespace

core::String KeyName(u32 code)
{
    if (code >= 1 && code <= 26)
    {
        // The second element ends the text, since the string is built from a bare pointer. Code 3
        // gives 'A' + 2, that is "C".
        char8_t const letter[2] = {static_cast<char8_t>(u8'A' + (code - 1)), u8'\0'};
        return core::String(letter);
    }
    // The digits start at "0": 27 gives "0" and 36 gives "9".
    if (code >= 27 && code <= 36)
    {
        char8_t const digit[2] = {static_cast<char8_t>(u8'0' + (code - 27)), u8'\0'};
        return core::String(digit);
    }
    // 37 gives "F1" and 60 gives "F24".
    if (code >= 37 && code <= 60)
        return core::Format(u8"F{}", code - 36);
    for (NamedKey const& key : kNamedKeys)
    {
        if (key.code == code)
            return core::String(key.name);
    }
    return core::Format(u8"Key#{}", code);
}

core::String DescribeBinding(Binding const& binding)
{
    switch (binding.source)
    {
    case BindingSource::Key:
        return KeyName(binding.code);
    case BindingSource::MouseButton:
        return FromTable(kMouseButtonNames, binding.code, u8"Mouse Button");
    case BindingSource::MouseAxis:
        return FromTable(kMouseAxisNames, binding.code, u8"Mouse Axis");
    case BindingSource::MouseDelta:
        return core::String(u8"Mouse Delta (2D)");
    case BindingSource::GamepadButton:
        return FromTable(kGamepadButtonNames, binding.code, u8"Pad Button");
    case BindingSource::GamepadAxis:
        return FromTable(kGamepadAxisNames, binding.code, u8"Pad Axis");
    case BindingSource::GamepadStick:
        return core::String(binding.code == 0 ? u8"Left Stick" : u8"Right Stick");
    case BindingSource::Keys4:
    {
        core::String text = KeyName(binding.posY);
        for (u32 key : {binding.negX, binding.negY, binding.posX})
        {
            text.PushBack(u8' ');
            text.Append(KeyName(key));
        }
        return text;
    }
    case BindingSource::TouchRegion:
        return core::String(u8"Touch Region");
    case BindingSource::TouchStick:
        return core::String(u8"Touch Stick");
    }
    // Reached by a source number outside the enum, which loading a map does not filter out.
    return core::String(u8"?");
}

} // namespace foundation::input
