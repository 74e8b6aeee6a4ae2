// The action runtime frame by frame over a test source.
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/InputMapBuilders.h"
#include "Support/TestInputSource.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace foundation::input
{
namespace
{

using namespace input::testing;
using core::Float2;
using foundation::testing::TestInputSource;
using shell::GamepadAxis;
using shell::GamepadButton;
using shell::KeyCode;
using shell::KeyModifiers;

class ActionRuntimeFrames : public ::testing::Test
{
protected:
    void Load(InputMap const& map) { runtime.SetMap(map); }
    // One frame: the runtime reads what the devices hold, then the edges end.
    void Step(float seconds = 1.0f / 60.0f)
    {
        runtime.Update(source, seconds);
        source.NextFrame();
    }
    ActionRef Ref(char const* name) { return runtime.Resolve(View(name)); }

    TestInputSource source;
    ActionRuntime runtime;
};

TEST_F(ActionRuntimeFrames, AxisPressesOnlyAboveOneHalf)
{
    Load(MakeMap({MakeSet("Set", 0, {MakeAction("Throttle", {PadAxis(GamepadAxis::RightTrigger)})})}));
    shell::IGamepad& pad = source.AddPad();
    ActionRef const throttle = Ref("Throttle");
    for (auto [value, down] : {std::pair{0.5f, false}, std::pair{0.5001f, true}, std::pair{0.2f, false}})
    {
        static_cast<foundation::testing::TestGamepad&>(pad).SetAxis(GamepadAxis::RightTrigger, value);
        Step();
        EXPECT_EQ(runtime.IsDown(throttle), down) << value;
        EXPECT_FLOAT_EQ(runtime.Value(throttle), value);
    }
}

TEST_F(ActionRuntimeFrames, AnyPadTakesTheLargerDeflectionAndADeviceOnlyItsOwn)
{
    Load(MakeMap({MakeSet("Set", 0,
                          {MakeAction("Any", {PadAxis(GamepadAxis::LeftX)}),
                           MakeAction("First", {PadAxis(GamepadAxis::LeftX, 0)}),
                           MakeAction("Stick", {SourceBinding(BindingSource::GamepadStick, 0)})})}));
    source.AddPad().SetAxis(GamepadAxis::LeftX, 0.3f);
    source.AddPad().SetAxis(GamepadAxis::LeftX, -0.8f);
    Step();
    EXPECT_FLOAT_EQ(runtime.Value(Ref("Any")), -0.8f);
    EXPECT_FLOAT_EQ(runtime.Value(Ref("First")), 0.3f);
    // The second pad's stick is pushed further; the dead zone 0.15 rescales it.
    EXPECT_NEAR(runtime.Value(Ref("Stick")), -(0.8f - 0.15f) / 0.85f, 1e-5f);

    // A disconnected pad is not read.
    source.pads[1]->connected = false;
    Step();
    EXPECT_FLOAT_EQ(runtime.Value(Ref("Any")), 0.3f);
}

TEST_F(ActionRuntimeFrames, FourKeysCancelAndShortenDiagonals)
{
    Load(
        MakeMap({MakeSet("Set", 0, {MakeAction("Move", {FourKeys(KeyCode::A, KeyCode::D, KeyCode::S, KeyCode::W)})})}));
    ActionRef const move = Ref("Move");
    source.keyboard.Press(KeyCode::W);
    source.keyboard.Press(KeyCode::S);
    Step();
    EXPECT_EQ(runtime.Value2D(move), Float2(0.0f, 0.0f));
    EXPECT_FALSE(runtime.IsDown(move));

    source.keyboard.Release(KeyCode::S);
    source.keyboard.Press(KeyCode::D);
    Step();
    Float2 const diagonal = runtime.Value2D(move);
    EXPECT_NEAR(diagonal.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(diagonal.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_TRUE(runtime.IsDown(move));
}

TEST_F(ActionRuntimeFrames, ExclusiveSetReleasesAHeldActionUntilItIsPressedAgain)
{
    Load(MakeMap({MakeSet("Gameplay", 0, {MakeAction("Jump", {KeyBinding(KeyCode::Space)})}),
                  MakeSet("Menu", 0, {MakeAction("Confirm", {KeyBinding(KeyCode::Return)})})}));
    ActionRef const jump = Ref("Jump");
    source.keyboard.Press(KeyCode::Space);
    Step();
    ASSERT_TRUE(runtime.WasPressed(jump));

    runtime.PushExclusiveSet(View("Menu"));
    EXPECT_EQ(runtime.ExclusiveTopSet(), 1);
    Step();
    EXPECT_FALSE(runtime.IsDown(jump));
    EXPECT_TRUE(runtime.WasReleased(jump));
    EXPECT_EQ(runtime.Value(jump), 0.0f);

    runtime.PopExclusiveSet();
    Step();
    Step();
    EXPECT_FALSE(runtime.IsDown(jump)) << "still held since the push";

    source.keyboard.Release(KeyCode::Space);
    Step();
    source.keyboard.Press(KeyCode::Space);
    Step();
    EXPECT_TRUE(runtime.IsDown(jump));
    EXPECT_TRUE(runtime.WasPressed(jump));
}

TEST_F(ActionRuntimeFrames, DisabledSetsAndTheExclusiveSetDecideWhoAnswers)
{
    Load(MakeMap({MakeSet("Low", 1, {MakeAction("Fire", {KeyBinding(KeyCode::F)})}),
                  MakeSet("High", 5, {MakeAction("Fire", {KeyBinding(KeyCode::G)})})}));
    ActionRef const fire = Ref("Fire");
    source.keyboard.Press(KeyCode::F);
    Step();
    EXPECT_FALSE(runtime.IsDown(fire)) << "the higher priority set answers";

    u64 const version = runtime.BindingsVersion();
    runtime.DisableSet(View("High"));
    runtime.DisableSet(View("High"));
    EXPECT_EQ(runtime.BindingsVersion(), version + 1);
    EXPECT_FALSE(runtime.IsSetEnabled(View("High")));
    Step();
    EXPECT_TRUE(runtime.IsDown(fire)) << "Low answers once High is disabled";

    runtime.EnableSet(View("High"), true);
    runtime.PushExclusiveSet(View("Low"));
    Step();
    EXPECT_FALSE(runtime.IsDown(fire)) << "held across the push";
    source.keyboard.Release(KeyCode::F);
    Step();
    source.keyboard.Press(KeyCode::F);
    Step();
    EXPECT_TRUE(runtime.IsDown(fire)) << "the exclusive set answers before priority";

    runtime.DisableSet(View("Low"));
    runtime.DisableSet(View("High"));
    EXPECT_EQ(runtime.StateFor(fire), nullptr);
}

TEST_F(ActionRuntimeFrames, TapIsDownForTheReleaseFrameOfAShortPress)
{
    struct Case
    {
        int heldFrames;
        bool fires;
    };
    for (Case const c : {Case{2, true}, Case{4, false}})
    {
        Action tap = MakeAction("Tap", {KeyBinding(KeyCode::T)});
        tap.interaction = static_cast<u8>(ActionInteraction::Tap);
        Load(MakeMap({MakeSet("Set", 0, {tap})}));
        ActionRef const ref = Ref("Tap");
        source.keyboard.Press(KeyCode::T);
        int downFrames = 0;
        for (int frame = 0; frame < c.heldFrames; ++frame)
        {
            Step(0.1f);
            downFrames += runtime.IsDown(ref) ? 1 : 0;
        }
        EXPECT_EQ(downFrames, 0);
        source.keyboard.Release(KeyCode::T);
        Step(0.1f);
        EXPECT_EQ(runtime.IsDown(ref), c.fires) << c.heldFrames;
        EXPECT_EQ(runtime.WasPressed(ref), c.fires);
        Step(0.1f);
        EXPECT_FALSE(runtime.IsDown(ref));
    }
}

TEST_F(ActionRuntimeFrames, HoldFiresAfterItsTimeAndStaysDown)
{
    Action hold = MakeAction("Charge", {KeyBinding(KeyCode::C)});
    hold.interaction = static_cast<u8>(ActionInteraction::Hold);
    hold.interactionSeconds = 0.25f;
    Load(MakeMap({MakeSet("Set", 0, {hold})}));
    ActionRef const charge = Ref("Charge");
    source.keyboard.Press(KeyCode::C);
    Step(0.125f);
    EXPECT_FALSE(runtime.IsDown(charge));
    Step(0.125f);
    EXPECT_TRUE(runtime.WasPressed(charge));
    Step(0.125f);
    EXPECT_TRUE(runtime.IsDown(charge));
    source.keyboard.Release(KeyCode::C);
    Step(0.125f);
    EXPECT_TRUE(runtime.WasReleased(charge));
}

// Against exact arithmetic: the frame steps summed in long double reach a
// hold's time on one frame, and that frame presses it; a press ends as a tap
// when its frames' sum is within the tap's time, at any frame rate.
TEST_F(ActionRuntimeFrames, HoldAndTapFollowTheExactHeldTimeAtEveryFrameRate)
{
    Action hold = MakeAction("Charge", {KeyBinding(KeyCode::C)});
    hold.interaction = static_cast<u8>(ActionInteraction::Hold);
    Action tap = MakeAction("Poke", {KeyBinding(KeyCode::P)});
    tap.interaction = static_cast<u8>(ActionInteraction::Tap);
    struct Case
    {
        float seconds;
        int hz;
    };
    Case const cases[] = {{1.0f, 30}, {1.0f, 60}, {1.0f, 144}, {1.0f, 240}, {0.5f, 120}, {0.5f, 240}, {0.25f, 60}};
    for (Case const& c : cases)
    {
        hold.interactionSeconds = c.seconds;
        tap.interactionSeconds = c.seconds;
        Load(MakeMap({MakeSet("Set", 0, {hold, tap})}));
        ActionRef const charge = Ref("Charge");
        ActionRef const poke = Ref("Poke");
        float const dt = 1.0f / float(c.hz);
        source.keyboard.Press(KeyCode::C);
        long double held = 0;
        for (int frame = 1; held < c.seconds + 0.5L; ++frame)
        {
            Step(dt);
            held += dt;
            ASSERT_EQ(runtime.WasPressed(charge), held >= c.seconds && held - dt < c.seconds)
                << c.seconds << " s hold at " << c.hz << " Hz, frame " << frame;
        }
        source.keyboard.Release(KeyCode::C);
        Step(dt);
        int const frames = int(c.seconds * float(c.hz));
        for (int pressed = frames - 1; pressed <= frames + 1; ++pressed)
        {
            source.keyboard.Press(KeyCode::P);
            long double on = 0;
            for (int frame = 0; frame < pressed; ++frame)
            {
                Step(dt);
                on += dt;
            }
            source.keyboard.Release(KeyCode::P);
            Step(dt);
            EXPECT_EQ(runtime.WasPressed(poke), on <= c.seconds)
                << c.seconds << " s tap held " << pressed << " frames at " << c.hz << " Hz";
        }
    }
}

TEST_F(ActionRuntimeFrames, DoubleTapFiresOnceAtTheSecondPress)
{
    Action dash = MakeAction("Dash", {KeyBinding(KeyCode::Q)});
    dash.interaction = static_cast<u8>(ActionInteraction::DoubleTap);
    Load(MakeMap({MakeSet("Set", 0, {dash})}));
    ActionRef const ref = Ref("Dash");
    std::string downAt;
    // Presses at 0, 0.25 and 0.5 s, each held for one frame of 0.125 s.
    for (int frame = 0; frame < 6; ++frame)
    {
        if (frame % 2 == 0)
            source.keyboard.Press(KeyCode::Q);
        else
            source.keyboard.Release(KeyCode::Q);
        Step(0.125f);
        downAt += runtime.IsDown(ref) ? '1' : '0';
    }
    EXPECT_EQ(downAt, "001000");
}

TEST_F(ActionRuntimeFrames, RumbleIsClampedRoundedAndReplacedWithinAFrame)
{
    foundation::testing::TestGamepad& first = source.AddPad();
    foundation::testing::TestGamepad& second = source.AddPad();
    runtime.Rumble(0, 1.5f, -0.2f, 0.5f);
    runtime.Rumble(-1, 1.0f, 1.0f, 1.0f);
    runtime.Rumble(1, 0.2f, 0.3f, 0.1f);
    runtime.Rumble(1, 0.4f, 0.6f, 0.0014f);
    Step();
    ASSERT_EQ(first.rumble.size(), 1u);
    EXPECT_EQ(first.rumble[0].low, 1.0f);
    EXPECT_EQ(first.rumble[0].high, 0.0f);
    EXPECT_EQ(first.rumble[0].milliseconds, 500u);
    ASSERT_EQ(second.rumble.size(), 1u);
    EXPECT_EQ(second.rumble[0].low, 0.4f);
    EXPECT_EQ(second.rumble[0].milliseconds, 1u);
    Step();
    EXPECT_EQ(first.rumble.size(), 1u) << "requests are sent once";

    runtime.Rumble(0, 1.0f, 1.0f, 3.0f);
    runtime.StopRumble();
    Step();
    ASSERT_EQ(first.rumble.size(), 2u);
    EXPECT_EQ(first.rumble[1].low, 0.0f);
    EXPECT_EQ(first.rumble[1].milliseconds, 0u);
    EXPECT_EQ(second.rumble.size(), 2u);
}

TEST_F(ActionRuntimeFrames, RumbleDurationsFromScriptsStayWithinTheirRange)
{
    foundation::testing::TestGamepad& pad = source.AddPad();
    struct Case
    {
        float seconds;
        core::u32 milliseconds;
    };
    Case const cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-3.0f, 0},
        {1.0e10f, 0xFFFFFFFFu},
        {std::numeric_limits<float>::infinity(), 0xFFFFFFFFu},
        {4294967.0f, 4294967040u},
    };
    for (Case const& c : cases)
    {
        runtime.Rumble(0, 0.5f, 0.5f, c.seconds);
        Step();
        ASSERT_FALSE(pad.rumble.empty());
        EXPECT_EQ(pad.rumble.back().milliseconds, c.milliseconds) << c.seconds;
    }
}

TEST_F(ActionRuntimeFrames, UnknownNamesGiveValidRefsThatNeverPress)
{
    Load(MakeMap({MakeSet("Set", 0, {MakeAction("Jump", {KeyBinding(KeyCode::Space)})})}));
    ActionRef const missing = Ref("Fly");
    EXPECT_TRUE(missing.IsValid());
    EXPECT_EQ(Ref("Fly").index, missing.index);
    EXPECT_FALSE(ActionRef{}.IsValid());
    source.keyboard.Press(KeyCode::Space);
    Step();
    EXPECT_FALSE(runtime.IsDown(missing));
    EXPECT_FALSE(runtime.WasPressed(missing));
    EXPECT_EQ(runtime.Value2D(missing), Float2());
    EXPECT_FALSE(runtime.IsDown(ActionRef{}));
}

TEST_F(ActionRuntimeFrames, NothingIsPressedOrReleasedBeforeTheFirstUpdate)
{
    Load(MakeMap({MakeSet("Set", 0, {MakeAction("Jump", {KeyBinding(KeyCode::Space)})})}));
    EXPECT_FALSE(runtime.WasPressed(Ref("Jump")));
    EXPECT_FALSE(runtime.WasReleased(Ref("Jump")));
}

TEST_F(ActionRuntimeFrames, SmoothingMovesBySensitivityReturnsByGravityAndSnaps)
{
    for (bool snap : {false, true})
    {
        Action steer = MakeAction("Steer", {KeyBinding(KeyCode::D), KeyBinding(KeyCode::A)});
        steer.bindings[1].scale = -1.0f;
        steer.kind = 1;
        steer.sensitivity = 2.0f;
        steer.gravity = 4.0f;
        steer.snap = snap;
        Load(MakeMap({MakeSet("Set", 0, {steer})}));
        ActionRef const ref = Ref("Steer");
        source.keyboard.Press(KeyCode::D);
        for (float expected : {0.2f, 0.4f, 0.6f})
        {
            Step(0.1f);
            EXPECT_NEAR(runtime.Value(ref), expected, 1e-5f);
        }
        source.keyboard.Release(KeyCode::D);
        Step(0.1f);
        EXPECT_NEAR(runtime.Value(ref), 0.2f, 1e-5f) << "gravity brings it back";
        source.keyboard.Press(KeyCode::A);
        Step(0.1f);
        EXPECT_NEAR(runtime.Value(ref), snap ? -0.2f : 0.0f, 1e-5f);
        source.keyboard.Release(KeyCode::A);
        Step(0.1f);
    }

    // A button is never smoothed.
    Action button = MakeAction("Button", {KeyBinding(KeyCode::B)});
    button.sensitivity = 2.0f;
    Load(MakeMap({MakeSet("Set", 0, {button})}));
    source.keyboard.Press(KeyCode::B);
    Step(0.1f);
    EXPECT_EQ(runtime.Value(Ref("Button")), 1.0f);
}

TEST_F(ActionRuntimeFrames, ResponseAndTimeScaleShapeTheValueAfterThePressDecision)
{
    Action look = MakeAction("Look", {PadAxis(GamepadAxis::RightX)});
    look.responseExponent = 2.0f;
    look.timeScale = true;
    Load(MakeMap({MakeSet("Set", 0, {look})}));
    source.AddPad().SetAxis(GamepadAxis::RightX, -0.8f);
    runtime.SetTimeScale(0.5f);
    Step();
    EXPECT_NEAR(runtime.Value(Ref("Look")), -0.64f * 0.5f, 1e-6f);
    EXPECT_TRUE(runtime.IsDown(Ref("Look")));
    runtime.SetTimeScale(-2.0f);
    EXPECT_EQ(runtime.TimeScale(), 0.0f);
}

TEST_F(ActionRuntimeFrames, ConsumedFamiliesAreSkipped)
{
    Load(MakeMap({MakeSet("Set", 0,
                          {MakeAction("Fire", {KeyBinding(KeyCode::F), SourceBinding(BindingSource::MouseButton, 0),
                                               PadButton(GamepadButton::South)})})}));
    ActionRef const fire = Ref("Fire");
    source.keyboard.Press(KeyCode::F);
    source.mouse.Press(shell::MouseButton::Left);
    source.AddPad();
    runtime.SetConsumptionMask({true, true});
    Step();
    EXPECT_FALSE(runtime.IsDown(fire));
    source.pads[0]->Press(GamepadButton::South);
    Step();
    EXPECT_TRUE(runtime.IsDown(fire)) << "pads are never consumed";
}

TEST(ActionRuntimeSources, EachSourceBelongsToItsFamilyAndEachMaskSkipsOnlyItsOwn)
{
    using S = BindingSource;
    struct Case
    {
        S source;
        bool pointer;
        bool keyboard;
    };
    Case const cases[] = {
        {S::Key, false, true},
        {S::MouseButton, true, false},
        {S::MouseAxis, true, false},
        {S::MouseDelta, true, false},
        {S::GamepadButton, false, false},
        {S::GamepadAxis, false, false},
        {S::GamepadStick, false, false},
        {S::Keys4, false, true},
        {S::TouchRegion, true, false},
        {S::TouchStick, true, false},
        {static_cast<S>(10), false, false},
        {static_cast<S>(31), false, false},
        {static_cast<S>(32), false, false},
        {static_cast<S>(200), false, false},
    };
    ActionRuntime runtime;
    for (Case const& c : cases)
    {
        u32 const code = u32(c.source);
        EXPECT_EQ(ActionRuntime::IsPointerSource(c.source), c.pointer) << code;
        EXPECT_EQ(ActionRuntime::IsKeyboardSource(c.source), c.keyboard) << code;
        for (bool pointer : {false, true})
            for (bool keyboard : {false, true})
            {
                runtime.SetConsumptionMask({pointer, keyboard});
                EXPECT_EQ(runtime.IsConsumed(c.source), (pointer && c.pointer) || (keyboard && c.keyboard))
                    << code << " " << pointer << keyboard;
            }
    }
}

TEST_F(ActionRuntimeFrames, KeyModifiersNeedOneNamedKeyPerGroupAndEveryLock)
{
    using M = KeyModifiers;
    struct Case
    {
        M wanted;
        M held;
        bool down;
    };
    Case const cases[] = {
        {M::None, M::LeftCtrl | M::CapsLock, true},
        {M::LeftShift | M::RightShift, M::RightShift, true},
        {M::LeftShift, M::RightShift, false},
        {M::LeftCtrl | M::LeftAlt, M::LeftCtrl, false},
        {M::LeftCtrl | M::LeftAlt, M::LeftCtrl | M::LeftAlt | M::LeftGui, true},
        {M::NumLock | M::CapsLock, M::NumLock, false},
        {M::NumLock | M::CapsLock, M::NumLock | M::CapsLock, true},
    };
    source.keyboard.Press(KeyCode::S);
    for (Case const& c : cases)
    {
        source.keyboard.modifiers = c.held;
        EXPECT_EQ(ActionRuntime::KeyDown(&source.keyboard, u32(KeyCode::S), u32(c.wanted)), c.down)
            << u32(c.wanted) << " " << u32(c.held);
    }
    EXPECT_FALSE(ActionRuntime::KeyDown(nullptr, u32(KeyCode::S), 0));
}

TEST_F(ActionRuntimeFrames, KeyActionsSharingKeysAnswerAsEachBindingAlone)
{
    // Keys shared between actions with and without modifiers, values of
    // every kind, and actions that also read other sources: each action's
    // value and down flag are what its own bindings give, one by one.
    using M = KeyModifiers;
    auto scaled = [](KeyCode key, float scale, bool invert = false, M modifiers = M::None)
    {
        Binding binding = KeyBinding(key, modifiers);
        binding.scale = scale;
        binding.invert = invert;
        return binding;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Action> const actions = {
        MakeAction("S", {KeyBinding(KeyCode::S)}),
        MakeAction("ShiftS", {KeyBinding(KeyCode::S, M::LeftShift | M::RightShift)}),
        MakeAction("CtrlS", {KeyBinding(KeyCode::S, M::LeftCtrl)}),
        MakeAction("SOrD", {KeyBinding(KeyCode::S), KeyBinding(KeyCode::D)}),
        MakeAction("Larger", {scaled(KeyCode::S, 2.0f), scaled(KeyCode::D, 3.0f, true)}),
        MakeAction("FirstOfEqual", {scaled(KeyCode::S, 2.0f, true), scaled(KeyCode::D, 2.0f)}),
        MakeAction("Zero", {scaled(KeyCode::S, 0.0f)}),
        MakeAction("NotANumber", {scaled(KeyCode::D, nan)}),
        MakeAction("Three", {KeyBinding(KeyCode::A), KeyBinding(KeyCode::S, M::LeftShift), scaled(KeyCode::D, 0.25f)}),
        MakeAction("WithPad", {PadButton(GamepadButton::South), scaled(KeyCode::D, -1.0f)}),
    };
    ActionSet set = MakeSet("Set", 0, {});
    for (Action const& action : actions)
        set.actions.PushBack(action);
    Load(MakeMap({set}));

    struct Frame
    {
        std::vector<KeyCode> held;
        M modifiers;
        bool keyboardConsumed;
    };
    Frame const frames[] = {
        {{}, M::None, false},
        {{KeyCode::S}, M::None, false},
        {{KeyCode::S}, M::RightShift, false},
        {{KeyCode::S, KeyCode::D}, M::LeftCtrl | M::LeftShift, false},
        {{KeyCode::D}, M::None, false},
        {{KeyCode::A, KeyCode::D}, M::None, false},
        {{KeyCode::S, KeyCode::D}, M::LeftShift, true},
        {{KeyCode::S}, M::LeftShift, false},
    };
    std::vector<KeyCode> held;
    for (Frame const& frame : frames)
    {
        for (KeyCode key : held)
            source.keyboard.Release(key);
        for (KeyCode key : frame.held)
            source.keyboard.Press(key);
        held = frame.held;
        source.keyboard.modifiers = frame.modifiers;
        runtime.SetConsumptionMask({false, frame.keyboardConsumed});
        Step();
        for (Action const& action : actions)
        {
            float x = 0.0f;
            bool active = false;
            for (Binding const& binding : action.bindings)
            {
                if (runtime.IsConsumed(binding.source))
                    continue;
                BindingValue const value = ActionRuntime::EvaluateBinding(binding, source);
                if (std::fabs(value.value.x) > std::fabs(x))
                    x = value.value.x;
                active = active || value.active;
            }
            std::string const name(reinterpret_cast<char const*>(action.name.Data()), action.name.Size());
            ActionRef const ref = runtime.Resolve(action.name.View());
            EXPECT_EQ(runtime.Value(ref), x) << name;
            EXPECT_EQ(runtime.Value2D(ref).y, 0.0f) << name;
            EXPECT_EQ(runtime.IsDown(ref), active || std::fabs(x) > 0.5f) << name;
        }
    }
}

TEST(ActionRuntimeHelpers, DeadZonesRescaleAndCoverEverythingFromOne)
{
    EXPECT_EQ(ActionRuntime::ApplyDeadZone(0.15f, 0.15f), 0.0f);
    EXPECT_NEAR(ActionRuntime::ApplyDeadZone(-0.575f, 0.15f), -0.5f, 1e-6f);
    EXPECT_EQ(ActionRuntime::ApplyDeadZone(-1.00003f, 1.0f), 0.0f);

    Float2 const corner{1.0f, 1.0f};
    Float2 const shaped = ActionRuntime::ApplyCircularDeadZone(corner, 0.15f);
    EXPECT_NEAR(shaped.x, std::sqrt(0.5f), 1e-6f) << "clamped to length 1";
    EXPECT_NEAR(ActionRuntime::ApplyCircularDeadZone({0.0f, 0.575f}, 0.15f).y, 0.5f, 1e-6f);
    // Past 1 the factor (L - dz) / (1 - dz) would turn the stick around.
    for (float deadZone : {1.0f, 1.2f, 5.0f})
    {
        EXPECT_EQ(ActionRuntime::ApplyCircularDeadZone(corner, deadZone), Float2()) << deadZone;
        EXPECT_EQ(ActionRuntime::ApplyCircularDeadZone({1.2f, 1.2f}, deadZone), Float2()) << deadZone;
    }
}

TEST_F(ActionRuntimeFrames, StickWithADeadZoneAboveOneStaysAtRest)
{
    Binding stick = SourceBinding(BindingSource::GamepadStick, 1);
    stick.deadZone = 1.2f;
    Load(MakeMap({MakeSet("Set", 0, {MakeAction("Aim", {stick})})}));
    foundation::testing::TestGamepad& pad = source.AddPad();
    pad.SetAxis(GamepadAxis::RightX, 1.0f);
    pad.SetAxis(GamepadAxis::RightY, 1.0f);
    Step();
    EXPECT_EQ(runtime.Value2D(Ref("Aim")), Float2());
    EXPECT_FALSE(runtime.IsDown(Ref("Aim")));
}

// A zone narrower than nothing is no zone: the pad reads through unchanged,
// 0 at rest and continuous across 0, never NaN.
TEST_F(ActionRuntimeFrames, DeadZoneBelowZeroPassesThePadThrough)
{
    Binding axis = PadAxis(GamepadAxis::LeftX);
    Binding stick = SourceBinding(BindingSource::GamepadStick, 1);
    for (Binding* binding : {&axis, &stick})
        binding->deadZone = -0.1f;
    Load(MakeMap({MakeSet("Set", 0, {MakeAction("Steer", {axis}), MakeAction("Aim", {stick})})}));
    foundation::testing::TestGamepad& pad = source.AddPad();
    for (float v : {0.0f, 1e-4f, -1e-4f, -0.6f, 1.0f})
    {
        pad.SetAxis(GamepadAxis::LeftX, v);
        pad.SetAxis(GamepadAxis::RightX, v);
        Step();
        EXPECT_NEAR(runtime.Value(Ref("Steer")), v, 1e-6f) << v;
        EXPECT_NEAR(runtime.Value2D(Ref("Aim")).x, v, 1e-6f) << v;
        EXPECT_EQ(runtime.Value2D(Ref("Aim")).y, 0.0f) << v;
    }
    // A stick at rest: the combination would hide a NaN, the helper shows it.
    EXPECT_EQ(ActionRuntime::ApplyCircularDeadZone(Float2(), -0.1f), Float2());
}

TEST_F(ActionRuntimeFrames, TouchRegionAndTouchStickFollowFingers)
{
    Binding region = SourceBinding(BindingSource::TouchRegion, 0);
    region.regionX = 0.5f;
    region.regionW = 0.5f;
    Binding stick = SourceBinding(BindingSource::TouchStick, 0);
    stick.regionW = 0.5f;
    stick.deadZone = 0.0f;
    stick.stickRadius = 0.1f;
    Load(MakeMap({MakeSet("Set", 0, {MakeAction("Button", {region}), MakeAction("Stick", {stick})})}));
    source.hasTouch = true;
    source.touch.points = {{7, 0.75f, 0.5f, 1.0f, 0.0f, 0.0f}, {9, 0.2f, 0.5f, 1.0f, 0.0f, 0.0f}};
    Step();
    EXPECT_TRUE(runtime.IsDown(Ref("Button")));
    EXPECT_EQ(runtime.Value2D(Ref("Stick")), Float2()) << "the finger went down this frame";

    source.touch.points[1].x = 0.25f;
    source.touch.points[1].y = 0.55f;
    Step();
    Float2 const moved = runtime.Value2D(Ref("Stick"));
    EXPECT_NEAR(moved.x, 0.5f, 1e-5f);
    EXPECT_NEAR(moved.y, 0.5f, 1e-5f);

    // Tracked out of the region and beyond the radius: clamped to length 1.
    source.touch.points[1].x = 0.9f;
    source.touch.points[1].y = 0.5f;
    Step();
    EXPECT_NEAR(runtime.Value(Ref("Stick")), 1.0f, 1e-5f);
    EXPECT_TRUE(runtime.IsDown(Ref("Stick")));

    source.touch.points.clear();
    Step();
    EXPECT_FALSE(runtime.IsDown(Ref("Button")));
    EXPECT_FALSE(runtime.IsDown(Ref("Stick")));
}

TEST_F(ActionRuntimeFrames, IsKeyBoundLooksAtEnabledSetsAndTheExclusiveOne)
{
    Load(MakeMap({MakeSet("Walk", 0, {MakeAction("Move", {FourKeys(KeyCode::A, KeyCode::D, KeyCode::S, KeyCode::W)})}),
                  MakeSet("Menu", 0, {MakeAction("Back", {KeyBinding(KeyCode::Escape)})})}));
    EXPECT_TRUE(runtime.IsKeyBound(KeyCode::S));
    EXPECT_TRUE(runtime.IsKeyBound(KeyCode::Escape));
    EXPECT_FALSE(runtime.IsKeyBound(KeyCode::Space));
    runtime.PushExclusiveSet(View("Menu"));
    EXPECT_FALSE(runtime.IsKeyBound(KeyCode::S));
    EXPECT_TRUE(runtime.IsKeyBound(KeyCode::Escape));
    runtime.PopExclusiveSet();
    runtime.DisableSet(View("Walk"));
    EXPECT_FALSE(runtime.IsKeyBound(KeyCode::W));
}

TEST_F(ActionRuntimeFrames, StateSummaryNamesEveryActionWithItsValue)
{
    Load(MakeMap({MakeSet("A", 0, {MakeAction("Jump", {KeyBinding(KeyCode::Space)})}),
                  MakeSet("B", 0, {MakeAction("Steer", {PadAxis(GamepadAxis::LeftX)})})}));
    source.AddPad().SetAxis(GamepadAxis::LeftX, -0.25f);
    source.keyboard.Press(KeyCode::Space);
    Step();
    core::String summary;
    runtime.AppendStateSummary(summary);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(summary.Data()), summary.Size()),
              "Jump=(1,0) down Steer=(-0.25,0)");
}

TEST_F(ActionRuntimeFrames, SetMapStartsOverAndDropsResolvedNames)
{
    InputMap const map = MakeMap({MakeSet("Set", 0, {MakeAction("Jump", {KeyBinding(KeyCode::Space)})})});
    Load(map);
    ActionRef const jump = Ref("Jump");
    runtime.PushExclusiveSet(View("Set"));
    runtime.DisableSet(View("Set"));
    u64 const version = runtime.BindingsVersion();
    runtime.SetMap(runtime.Map());
    EXPECT_EQ(runtime.Map().sets.Size(), 1u);
    EXPECT_EQ(runtime.BindingsVersion(), version + 1);
    EXPECT_EQ(runtime.ExclusiveDepth(), 0u);
    EXPECT_TRUE(runtime.IsSetEnabled(View("Set")));
    EXPECT_EQ(runtime.StateFor(jump), nullptr) << "the old ref is past the emptied cache";
    Step();
    source.keyboard.Press(KeyCode::Space);
    Step();
    EXPECT_TRUE(runtime.IsDown(Ref("Jump")));
}

TEST_F(ActionRuntimeFrames, AxisAndVectorCombineActions)
{
    Load(
        MakeMap({MakeSet("Set", 0,
                         {MakeAction("Left", {KeyBinding(KeyCode::A)}), MakeAction("Right", {KeyBinding(KeyCode::D)}),
                          MakeAction("Down", {KeyBinding(KeyCode::S)}), MakeAction("Up", {KeyBinding(KeyCode::W)})})}));
    source.keyboard.Press(KeyCode::D);
    source.keyboard.Press(KeyCode::W);
    Step();
    EXPECT_EQ(runtime.Axis(Ref("Left"), Ref("Right")), 1.0f);
    Float2 const v = runtime.Vector2(Ref("Left"), Ref("Right"), Ref("Down"), Ref("Up"));
    EXPECT_NEAR(v.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(v.y, std::sqrt(0.5f), 1e-6f);
}

} // namespace
} // namespace foundation::input
