// The last-used input kind and its listeners.
#include "Foundation/Input/InputKindTracker.h"
#include "Support/TestInputSource.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace foundation::input
{
namespace
{

using foundation::testing::TestInputSource;
using shell::GamepadAxis;
using shell::GamepadButton;
using shell::KeyCode;

// GoogleTest builds a new fixture object for each test, so every test starts with its own source
// and a tracker no input has reached yet.
class InputKinds : public ::testing::Test
{
protected:
    // Runs one frame: the tracker looks at what the test has set up, and only then does the source
    // move on. With the two calls swapped, the source would leave the frame of a new press before
    // the tracker saw it.
    InputKind Step()
    {
        tracker.Update(source);
        source.NextFrame();
        return tracker.Kind();
    }

    TestInputSource source;
    InputKindTracker tracker;
};

// In the second frame A is newly pressed while South is still down, and the held button wins. A
// was pressed during that time, so the last step uses a fresh key, B, to take the kind over once
// the button is up.
TEST_F(InputKinds, AHeldPadButtonKeepsTheGamepadWhileKeysArePressed)
{
    // Pointer is the kind before the first Update.
    EXPECT_EQ(tracker.Kind(), InputKind::Pointer);
    source.AddPad().Press(GamepadButton::South);
    EXPECT_EQ(Step(), InputKind::Gamepad);
    source.keyboard.Press(KeyCode::A);
    EXPECT_EQ(Step(), InputKind::Gamepad);
    source.pads[0]->Release(GamepadButton::South);
    source.keyboard.Press(KeyCode::B);
    EXPECT_EQ(Step(), InputKind::Keyboard);
}

// An axis counts in the frame it rises past the threshold, and the comparison is strict. The pad
// then stays at 0.6, so a tracker that looked at the level instead of the rise would go back to
// Gamepad at once and the key could not win.
TEST_F(InputKinds, AStickPastTheThresholdCountsOnce)
{
    foundation::testing::TestGamepad& pad = source.AddPad();
    pad.SetAxis(GamepadAxis::LeftX, 0.5f);
    EXPECT_EQ(Step(), InputKind::Pointer) << "0.5 is not past 0.5";
    pad.SetAxis(GamepadAxis::LeftX, 0.6f);
    EXPECT_EQ(Step(), InputKind::Gamepad);
    source.keyboard.Press(KeyCode::K);
    EXPECT_EQ(Step(), InputKind::Keyboard) << "held past the threshold does not count again";
    EXPECT_EQ(Step(), InputKind::Keyboard);
    // LeftX is still at 0.6 here, so the rise has to be remembered for each axis and not for the
    // pad as a whole.
    pad.SetAxis(GamepadAxis::RightTrigger, 0.9f);
    EXPECT_EQ(Step(), InputKind::Gamepad) << "another axis rising does";

    // A pad that goes away and comes back counts again.
    source.keyboard.Press(KeyCode::L);
    // The axes keep their 0.6 and 0.9 while the pad is away. Gamepad on its return therefore shows
    // that the tracker dropped what it remembered of them.
    pad.connected = false;
    EXPECT_EQ(Step(), InputKind::Keyboard);
    pad.connected = true;
    EXPECT_EQ(Step(), InputKind::Gamepad);
}

// Each part first presses a key to bring the kind back to Keyboard, because Pointer could not be
// seen as a change otherwise. The earlier keys are not released by the test, so each part takes a
// new one.
TEST_F(InputKinds, PointerNeedsMoreThanThreeUnitsOfMotionOrAnyWheelStep)
{
    source.keyboard.Press(KeyCode::A);
    ASSERT_EQ(Step(), InputKind::Keyboard);
    source.mouse.MoveTo(2.0f, 0.0f);
    EXPECT_EQ(Step(), InputKind::Keyboard);
    // The step from (2, 0) is (1.86, 2.48), which has length 3.1. Neither part is above 3 alone,
    // so this passes only if the length of the motion is compared.
    source.mouse.MoveTo(2.0f + 3.1f * 0.6f, 3.1f * 0.8f);
    EXPECT_EQ(Step(), InputKind::Pointer);

    source.keyboard.Press(KeyCode::B);
    ASSERT_EQ(Step(), InputKind::Keyboard);
    // A negative step must count as well, so the sign of the wheel can't matter.
    source.mouse.scrollY = -1.0f;
    EXPECT_EQ(Step(), InputKind::Pointer);

    source.keyboard.Press(KeyCode::C);
    ASSERT_EQ(Step(), InputKind::Keyboard);
    // The sideways wheel counts too, and a quarter step is enough, as the motion threshold doesn't
    // apply to wheels.
    source.mouse.scrollX = 0.25f;
    EXPECT_EQ(Step(), InputKind::Pointer);

    source.keyboard.Press(KeyCode::D);
    ASSERT_EQ(Step(), InputKind::Keyboard);
    source.mouse.Press(shell::MouseButton::X2);
    EXPECT_EQ(Step(), InputKind::Pointer);
}

TEST_F(InputKinds, AnAddedFingerIsPointerWithOrWithoutAMouse)
{
    source.hasTouch = true;
    source.hasMouse = false;
    source.keyboard.Press(KeyCode::A);
    ASSERT_EQ(Step(), InputKind::Keyboard);
    // The point stays in the list for the remaining steps. Only the first of them may count it,
    // which is why B can take the kind over in the next one.
    source.touch.points.push_back({1, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f});
    EXPECT_EQ(Step(), InputKind::Pointer);
    source.keyboard.Press(KeyCode::B);
    ASSERT_EQ(Step(), InputKind::Keyboard);
    EXPECT_EQ(Step(), InputKind::Keyboard) << "a finger that stays is no new input";
}

// East has to be released first: a held pad button keeps the kind at Gamepad by itself and would
// hide a wrongly counted key.
TEST_F(InputKinds, TheUnknownKeyIsIgnored)
{
    source.AddPad().Press(GamepadButton::East);
    ASSERT_EQ(Step(), InputKind::Gamepad);
    source.pads[0]->Release(GamepadButton::East);
    source.keyboard.Press(KeyCode::Unknown);
    EXPECT_EQ(Step(), InputKind::Gamepad);
}

// Each entry is ten times the listener's number plus the kind, so 21 is the second listener
// hearing Keyboard. The change to Keyboard gives 11, 21 and 31, as the third listener is added
// during that round. The change to Gamepad gives 22 and 32, because the first has removed itself.
// By then the list is longer than two entries, so no fourth listener is added.
TEST_F(InputKinds, ListenersHearChangesAndMayRemoveThemselves)
{
    std::vector<int> heard;
    // Declared before the call because the listener captures it by reference and reads it when it
    // runs, after AddListener has returned the id.
    u32 selfId = 0;
    selfId = tracker.AddListener(
        [&](InputKind kind)
        {
            heard.push_back(10 + int(kind));
            EXPECT_TRUE(tracker.RemoveListener(selfId));
            EXPECT_FALSE(tracker.RemoveListener(selfId)) << "already marked";
        });
    u32 const other = tracker.AddListener(
        [&](InputKind kind)
        {
            heard.push_back(20 + int(kind));
            // Added while notifying: called in the same round.
            if (heard.size() == 2)
                tracker.AddListener([&](InputKind k) { heard.push_back(30 + int(k)); });
        });
    EXPECT_EQ(selfId, 1u);
    EXPECT_EQ(other, 2u);

    tracker.SetKind(InputKind::Pointer);
    EXPECT_TRUE(heard.empty()) << "no change, no call";
    tracker.SetKind(InputKind::Keyboard);
    tracker.SetKind(InputKind::Gamepad);
    EXPECT_EQ(heard, (std::vector<int>{11, 21, 31, 22, 32}));
    // An id stays unknown once its listener is gone, and one that was never handed out gives the
    // same answer.
    EXPECT_FALSE(tracker.RemoveListener(selfId));
    EXPECT_FALSE(tracker.RemoveListener(99));
    EXPECT_TRUE(tracker.RemoveListener(other));
}

// A listener that sets another kind while being told of one: the listeners
// after it hear the newer kind once and are not then told the older one, so
// what each last heard is the tracker's kind.
TEST_F(InputKinds, AKindSetByAListenerIsTheLastEveryLaterListenerHears)
{
    std::vector<std::pair<int, InputKind>> heard;
    // Listener 1 calls SetKind from inside the round for Gamepad. It isn't called again for the
    // kind it set itself, so it has one entry, while 2 and 3 go straight to Keyboard.
    tracker.AddListener(
        [&](InputKind kind)
        {
            heard.push_back({1, kind});
            if (kind == InputKind::Gamepad)
                tracker.SetKind(InputKind::Keyboard);
        });
    tracker.AddListener([&](InputKind kind) { heard.push_back({2, kind}); });
    tracker.AddListener([&](InputKind kind) { heard.push_back({3, kind}); });

    tracker.SetKind(InputKind::Gamepad);
    EXPECT_EQ(tracker.Kind(), InputKind::Keyboard);
    std::vector<std::pair<int, InputKind>> const expected = {
        {1, InputKind::Gamepad}, {2, InputKind::Keyboard}, {3, InputKind::Keyboard}};
    EXPECT_EQ(heard, expected);

    // The walk left nothing behind: the next change reaches everyone once.
    heard.clear();
    // Pointer doesn't set off the nested call in listener 1, so this is a plain round in the order
    // the listeners were added.
    tracker.SetKind(InputKind::Pointer);
    std::vector<std::pair<int, InputKind>> const next = {
        {1, InputKind::Pointer}, {2, InputKind::Pointer}, {3, InputKind::Pointer}};
    EXPECT_EQ(heard, next);
}

// The stick threshold is held to 0 to 1, so 1.5 becomes 1 and -1 becomes 0. The pointer threshold
// is raised to 0 when negative, but 8 is kept, well above the stick's upper limit.
TEST_F(InputKinds, ThresholdsAreKeptInRange)
{
    tracker.SetStickThreshold(1.5f);
    EXPECT_EQ(tracker.GetStickThreshold(), 1.0f);
    tracker.SetStickThreshold(-1.0f);
    EXPECT_EQ(tracker.GetStickThreshold(), 0.0f);
    tracker.SetPointerThreshold(-4.0f);
    EXPECT_EQ(tracker.GetPointerThreshold(), 0.0f);
    tracker.SetPointerThreshold(8.0f);
    EXPECT_EQ(tracker.GetPointerThreshold(), 8.0f);
}

} // namespace
} // namespace foundation::input
