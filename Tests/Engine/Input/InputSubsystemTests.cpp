// The game input subsystem: which source is active, the services it
// publishes, every action runtime it visits and the order of its frame.
#include "Engine/Input/InputSubsystem.h"
#include "Foundation/Input/InputMapBuilders.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Run/RunRegistry.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Support/TestInputDevices.h"
#include "Support/TestInputSource.h"

#include <gtest/gtest.h>
#include <vector>

namespace engine::input
{
namespace
{

using foundation::input::ActionRuntime;
using foundation::input::InputKind;
using foundation::input::InputKindTracker;
using namespace foundation::input::testing;
using foundation::shell::GamepadButton;
using foundation::shell::KeyCode;

// The active source is either the shell's own or one set from outside. The scene key belongs to
// the outside source and comes and goes with it.
TEST(InputSubsystemTest, TheOutsideSourceStandsInFrontOfTheShellsUntilItsOwnerTakesItAway)
{
    foundation::testing::TestInputManager manager;
    InputSubsystem input(&manager);
    foundation::input::IInputSourceProvider* const shellSource = &input.ShellSource();
    EXPECT_EQ(&input.ActiveSource(), shellSource);
    EXPECT_EQ(input.BoundSceneKey(), nullptr);
    EXPECT_EQ(input.UnboundScenePolicy(), UnboundInputScenePolicy::ReachAll);

    foundation::testing::TestInputSource fitted;
    foundation::testing::TestInputSource other;
    // The key is only compared by address, so any object can stand for a scene.
    int scene = 0;
    input.SetSourceProvider(&fitted, &scene);
    EXPECT_EQ(&input.ActiveSource(), &fitted);
    EXPECT_EQ(input.BoundSceneKey(), &scene);

    // Clearing is conditional on the caller's source being the active one. An owner that goes away
    // late therefore cannot remove a source that has replaced its own.
    input.ClearSourceProviderIf(&other);
    EXPECT_EQ(&input.ActiveSource(), &fitted) << "another owner cannot take the source away";
    EXPECT_EQ(input.BoundSceneKey(), &scene);
    input.ClearSourceProviderIf(&fitted);
    EXPECT_EQ(&input.ActiveSource(), shellSource);
    EXPECT_EQ(input.BoundSceneKey(), nullptr);

    // A null source means the shell's source, and the key passed along with it is dropped.
    input.SetSourceProvider(nullptr, &scene);
    EXPECT_EQ(&input.ActiveSource(), shellSource);
    EXPECT_EQ(input.BoundSceneKey(), nullptr) << "no scene is bound without a source";
}

TEST(InputSubsystemTest, WithoutAnInputManagerTheShellSourceHasNoDevices)
{
    InputSubsystem input(nullptr);
    EXPECT_EQ(input.ShellSource().Keyboard(), nullptr);
    EXPECT_EQ(input.ShellSource().Mouse(), nullptr);
    EXPECT_EQ(input.ShellSource().GamepadCount(), 0);
    // A frame without any device still counts: the runtime goes from frame 0 to 1.
    input.Update(0.016f);
    EXPECT_EQ(input.Runtime().Frame(), 1u);
}

// The services appear when the manager takes the subsystem in and vanish when it is removed, so a
// lookup never yields the runtime of a removed subsystem.
TEST(InputSubsystemTest, TheRuntimeAndTrackerAreServicesExactlyWhileRegistered)
{
    foundation::runtime::SubsystemManager manager(foundation::core::DefaultAllocator());
    InputSubsystem* input = manager.AddSubsystem<InputSubsystem>(nullptr);
    EXPECT_EQ(manager.FindService(foundation::core::TypeOf<ActionRuntime>().id), &input->Runtime());
    EXPECT_EQ(manager.FindService(foundation::core::TypeOf<InputKindTracker>().id), &input->InputKinds());

    // The scale is set on the manager only; the runtime has it after the next update.
    manager.SetTimeScale(0.5f);
    input->Update(0.016f);
    EXPECT_EQ(input->Runtime().TimeScale(), 0.5f) << "the manager's time scale reaches the runtime";

    // From here on only the manager is asked, since `input` refers to the removed subsystem.
    manager.RemoveByType(&foundation::core::TypeOf<InputSubsystem>());
    EXPECT_EQ(manager.FindService(foundation::core::TypeOf<ActionRuntime>().id), nullptr);
    EXPECT_EQ(manager.FindService(foundation::core::TypeOf<InputKindTracker>().id), nullptr);
}

TEST(InputSubsystemTest, EveryActionRuntimeIsVisitedTheSubsystemsFirst)
{
    foundation::runtime::SubsystemManager manager(foundation::core::DefaultAllocator());
    // Outside a manager there are no runs to look through, so only its own runtime is visited.
    InputSubsystem unregistered(nullptr);
    std::vector<ActionRuntime*> visited;
    auto const visit = [&](ActionRuntime& runtime) { visited.push_back(&runtime); };
    unregistered.ForEachActionRuntime(visit);
    EXPECT_EQ(visited, std::vector<ActionRuntime*>{&unregistered.Runtime()});

    InputSubsystem* input = manager.AddSubsystem<InputSubsystem>(nullptr);
    foundation::run::RunRegistry runs(foundation::core::DefaultAllocator());
    foundation::run::RunBase withInput(foundation::core::DefaultAllocator(), u8"with input");
    foundation::run::RunBase without(foundation::core::DefaultAllocator(), u8"without");
    ActionRuntime runtime;
    // The runtime is registered with one run only. The other run is added first and has none, so
    // it has to be skipped without ending the visit.
    withInput.Register<ActionRuntime>(runtime);
    runs.Add(without);
    runs.Add(withInput);
    manager.SetRunManager(&runs);
    // `visit` appends to the same vector, so the earlier result has to go first.
    visited.clear();
    input->ForEachActionRuntime(visit);
    EXPECT_EQ(visited, (std::vector<ActionRuntime*>{&input->Runtime(), &runtime}));
    // `runs` is declared after the manager and so destroyed before it; the manager must not keep
    // its address.
    manager.SetRunManager(nullptr);
}

TEST(InputSubsystemTest, TheInputKindIsKnownBeforeTheFramesActionsAreEvaluated)
{
    foundation::testing::TestInputManager manager;
    foundation::testing::TestGamepad& pad = manager.AddPad();
    InputSubsystem input(&manager);
    input.SetMap(MakeMap({MakeSet("Gameplay", 0, {MakeAction("Jump", {KeyBinding(KeyCode::Space),
                                                                      PadButton(GamepadButton::South)})})}));
    // Starts from the other kind, so that the pad press is a change the listener gets told about.
    input.InputKinds().SetKind(InputKind::Keyboard);
    // What the runtime had evaluated when the tracker saw the gamepad.
    foundation::core::u64 frameWhenSeen = 99;
    // Both start values differ from the expected ones, so the test also fails if the listener is
    // never called.
    bool pressedWhenSeen = true;
    foundation::input::ActionRef const jump = input.Runtime().Resolve(u8"Jump");
    // Runs inside `Update`, at the moment the tracker notices the gamepad, and records how far the
    // runtime has come by then.
    input.InputKinds().AddListener(
        [&](InputKind kind)
        {
            if (kind != InputKind::Gamepad)
                return;
            frameWhenSeen = input.Runtime().Frame();
            pressedWhenSeen = input.Runtime().WasPressed(jump);
        });

    pad.Press(GamepadButton::South);
    input.Update(0.016f);
    EXPECT_EQ(input.InputKinds().Kind(), InputKind::Gamepad);
    // Frame 0 means that the runtime had not evaluated anything yet. After the same update the
    // press is there, so tracking comes before evaluation within one call.
    EXPECT_EQ(frameWhenSeen, 0u);
    EXPECT_FALSE(pressedWhenSeen);
    EXPECT_TRUE(input.Runtime().WasPressed(jump));
}

TEST(InputSubsystemTest, TheOutsideSourceIsWhatTheTrackerAndTheRuntimeRead)
{
    foundation::testing::TestInputManager manager;
    InputSubsystem input(&manager);
    input.SetMap(MakeMap({MakeSet("Gameplay", 0, {MakeAction("Jump", {KeyBinding(KeyCode::Space)})})}));
    foundation::testing::TestInputSource fitted;
    input.SetSourceProvider(&fitted, nullptr);
    // The key is pressed on the shell's keyboard only. If the subsystem mixed both sources, Jump
    // would be down after this update.
    manager.keyboard.Press(KeyCode::Space);
    input.Update(0.016f);
    EXPECT_FALSE(input.Runtime().IsDown(input.Runtime().Resolve(u8"Jump"))) << "the shell is not read";
    // The same key on the outside source reaches both the runtime and the tracker in one update.
    fitted.keyboard.Press(KeyCode::Space);
    input.Update(0.016f);
    EXPECT_TRUE(input.Runtime().IsDown(input.Runtime().Resolve(u8"Jump")));
    EXPECT_EQ(input.InputKinds().Kind(), InputKind::Keyboard);
}

} // namespace
} // namespace engine::input
