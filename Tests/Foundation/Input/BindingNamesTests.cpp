// The texts prompts show for keys and bindings.
#include "Foundation/Input/BindingNames.h"
#include "Foundation/Input/InputMapBuilders.h"

#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::input
{
namespace
{

using namespace input::testing;
using shell::KeyCode;

using foundation::testing::Text;

// Codes 1 to 26 are the letters, 27 to 36 the digits from "0", and 37 to 60 F1 to F24. The table
// checks both ends of each run, since an offset wrong by one shows there first: 48 is 37 + 11 and
// must read "F12". Codes between the named runs, such as 66 and 111, must give "Key#" and the
// number, as must 0. The 4000000000 row doesn't fit a signed 32-bit integer, so formatting the
// code as signed would fail it.
TEST(KeyName, NamesEveryRangeAndFallsBackToTheNumber)
{
    struct Case
    {
        u32 code;
        char const* name;
    };
    Case const cases[] = {
        {1, "A"},         {26, "Z"},         {27, "0"},        {36, "9"},
        {37, "F1"},       {48, "F12"},       {60, "F24"},      {61, "Return"},
        {62, "Escape"},   {63, "Backspace"}, {64, "Tab"},      {65, "Space"},
        {88, "Right"},    {89, "Left"},      {90, "Down"},     {91, "Up"},
        {108, "LCtrl"},   {109, "LShift"},   {110, "LAlt"},    {112, "RCtrl"},
        {113, "RShift"},  {114, "RAlt"},     {0, "Key#0"},     {66, "Key#66"},
        {111, "Key#111"}, {115, "Key#115"},  {117, "Key#117"}, {4000000000u, "Key#4000000000"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Text(KeyName(c.code)), c.name) << c.code;
}

// For sources that name single inputs, the table goes one past the last named code and expects a
// general text: MouseButton 2 is "Mouse Right" and 3 is plain "Mouse Button". GamepadStick has no
// such text, so 7 reads the same as 1. MouseDelta gives its one text even with code 9. Source
// values 10 and 255 must give "?".
TEST(DescribeBinding, NamesEachSourceAndItsCodes)
{
    struct Case
    {
        BindingSource source;
        u32 code;
        char const* text;
    };
    Case const cases[] = {
        {BindingSource::Key, 65, "Space"},
        {BindingSource::MouseButton, 0, "Mouse Left"},
        {BindingSource::MouseButton, 1, "Mouse Middle"},
        {BindingSource::MouseButton, 2, "Mouse Right"},
        {BindingSource::MouseButton, 3, "Mouse Button"},
        {BindingSource::MouseAxis, 0, "Mouse dX"},
        {BindingSource::MouseAxis, 1, "Mouse dY"},
        {BindingSource::MouseAxis, 2, "Mouse Wheel"},
        {BindingSource::MouseAxis, 3, "Mouse Axis"},
        {BindingSource::MouseDelta, 9, "Mouse Delta (2D)"},
        {BindingSource::GamepadButton, 0, "Pad South"},
        {BindingSource::GamepadButton, 4, "Pad LB"},
        {BindingSource::GamepadButton, 8, "DPad Up"},
        {BindingSource::GamepadButton, 14, "Pad Start"},
        {BindingSource::GamepadButton, 17, "Pad Right Paddle 1"},
        {BindingSource::GamepadButton, 20, "Pad Misc"},
        {BindingSource::GamepadButton, 21, "Pad Button"},
        {BindingSource::GamepadAxis, 0, "Pad Left X"},
        {BindingSource::GamepadAxis, 3, "Pad Right Y"},
        {BindingSource::GamepadAxis, 5, "Pad RT"},
        {BindingSource::GamepadAxis, 6, "Pad Axis"},
        {BindingSource::GamepadStick, 0, "Left Stick"},
        {BindingSource::GamepadStick, 1, "Right Stick"},
        {BindingSource::GamepadStick, 7, "Right Stick"},
        {BindingSource::TouchRegion, 0, "Touch Region"},
        {BindingSource::TouchStick, 0, "Touch Stick"},
        {static_cast<BindingSource>(10), 0, "?"},
        {static_cast<BindingSource>(255), 0, "?"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Text(DescribeBinding(SourceBinding(c.source, c.code))), c.text) << int(c.source) << " " << c.code;
}

// The text follows the layout of the keys, not the order of the fields: posY, negX, negY, posX.
// FourKeys takes negX, posX, negY, posY, so A, D, S, W goes in and "W A S D" comes out.
TEST(DescribeBinding, FourKeysReadUpLeftDownRight)
{
    Binding const wasd = FourKeys(KeyCode::A, KeyCode::D, KeyCode::S, KeyCode::W);
    EXPECT_EQ(Text(DescribeBinding(wasd)), "W A S D");
    Binding const arrows = FourKeys(KeyCode::Left, KeyCode::Right, KeyCode::Down, KeyCode::Up);
    EXPECT_EQ(Text(DescribeBinding(arrows)), "Up Left Down Right");
}

} // namespace
} // namespace foundation::input
