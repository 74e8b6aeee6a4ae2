// The input source over the shell's input manager.
#include "Foundation/Input/InputSource.h"
#include "Support/TestInputDevices.h"

#include <gtest/gtest.h>

namespace foundation::input
{
namespace
{

// With an input manager the source hands out that manager's own devices, which is why addresses
// are compared. A pad index equal to the count gives null.
TEST(ShellInputSource, ForwardsToTheInputManagerAndHasNothingWithoutOne)
{
    foundation::testing::TestInputManager manager;
    manager.hasTouch = true;
    manager.AddPad();
    manager.events.push_back(shell::InputEvent{});
    ShellInputSource source(&manager);
    EXPECT_EQ(source.Keyboard(), &manager.keyboard);
    EXPECT_EQ(source.Mouse(), &manager.mouse);
    EXPECT_EQ(source.Touch(), &manager.touch);
    EXPECT_EQ(source.GamepadCount(), 1);
    EXPECT_EQ(source.Gamepad(0), manager.pads[0].get());
    EXPECT_EQ(source.Gamepad(1), nullptr);
    EXPECT_EQ(source.Events().Size(), 1u);

    // Taking the manager away at run time must leave no device pointer behind. Counts and events
    // become empty, so callers need no check of their own for a missing manager.
    source.SetInput(nullptr);
    EXPECT_EQ(source.Keyboard(), nullptr);
    EXPECT_EQ(source.Mouse(), nullptr);
    EXPECT_EQ(source.Touch(), nullptr);
    EXPECT_EQ(source.GamepadCount(), 0);
    EXPECT_EQ(source.Gamepad(0), nullptr);
    EXPECT_EQ(source.Events().Size(), 0u);
}

} // namespace
} // namespace foundation::input
