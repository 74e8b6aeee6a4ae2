// Which root takes the shell's input, and what the game's action maps then
// ignore for the frame.
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Input/InputSubsystem.h"
#include "Foundation/Gui/Gamekit/ScreenStack.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/InputMapBuilders.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Run/RunRegistry.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "GuiTestSupport.h"
#include "Support/TestInputDevices.h"

#include <gtest/gtest.h>

namespace engine::gui
{
namespace
{

namespace fgui = foundation::gui;
using foundation::shell::InputEvent;
using foundation::shell::InputEventKind;
using foundation::shell::KeyCode;

// A box that wants text input while focused.
class RoutingField final : public fgui::UIWidget
{
public:
    bool WantsTextInput() const override { return true; }
};

// The devices and the files are declared before the manager, so they are destroyed after it: the
// input subsystem is given a pointer to the devices and the GUI a reference to the files. The two
// subsystem pointers come from the manager, and the rig never deletes them.
struct RoutingRig
{
    foundation::testing::TestInputManager devices;
    std::unique_ptr<foundation::vfs::NativeFileSystem> files = testing::GuiFiles(testing::GuiDataRoot());
    foundation::runtime::SubsystemManager manager{core::DefaultAllocator()};
    engine::input::InputSubsystem* input = manager.AddSubsystem<engine::input::InputSubsystem>(&devices);
    GuiSubsystem* gui = manager.AddSubsystem<GuiSubsystem>(core::DefaultAllocator(), *files);
    core::RefPtr<fgui::UIWidget> box;

    // Leaves a frame open: Frame() runs here so that the box has its layout before a pointer is
    // tested against it, and each test closes that frame with EndFrame() before it starts its own.
    RoutingRig()
    {
        manager.Startup();
        // A 100 × 100 box at the screen root's top left.
        box = core::MakeRef<fgui::UIWidget>(core::DefaultAllocator());
        fgui::LayoutStyle style;
        style.position = fgui::Position::Absolute;
        style.width = fgui::LayoutLength::Points(100.0f);
        style.height = fgui::LayoutLength::Points(100.0f);
        box->SetLayoutStyle(style);
        box->SetTabFocusable(true); // so it takes the pointer
        gui->ScreenRoot()->SetViewportSize({640.0f, 360.0f});
        gui->ScreenRoot()->AddChild(box.Get());
        Frame();
    }
    // The box leaves the tree while the screen root still exists, and the rig's own reference goes
    // before the manager is disposed.
    ~RoutingRig()
    {
        box->RemoveFromParent();
        box.Reset();
        manager.Dispose();
    }

    // Layout runs after BeginFrame, so during BeginFrame the subsystems see the widgets where the
    // previous Frame() put them.
    void Frame()
    {
        manager.BeginFrame(0.016f);
        gui->StyleAndLayOut(*gui->ScreenRoot(), {640.0f, 360.0f});
    }
    // The devices step on only after the manager has ended its frame, so the subsystems still find
    // this frame's device state while they finish.
    void EndFrame()
    {
        manager.EndFrame();
        devices.NextFrame();
    }
    // The mask of the input subsystem's own runtime; a run's runtime carries a separate one.
    foundation::input::ConsumptionMask Mask() { return input->Runtime().GetConsumptionMask(); }
    fgui::EventDispatcher& Dispatcher() { return *gui->ScreenRoot()->GetEventDispatcher(); }
};

TEST(GuiInputRouting, ThePointerOverTheGuiIsConsumedForOneFrame)
{
    RoutingRig rig;
    rig.EndFrame();
    rig.devices.mouse.MoveTo(50.0f, 50.0f);
    rig.Frame();
    EXPECT_EQ(rig.gui->ActiveInputRoot(), rig.gui->ScreenRoot());
    EXPECT_EQ(rig.Dispatcher().GetMousePosition(), (core::Float2{50.0f, 50.0f}));
    EXPECT_TRUE(rig.gui->PointerOverGui());
    EXPECT_TRUE(rig.Mask().pointer);
    // Hovering takes the pointer alone; the keyboard stays with the game until a field wants text.
    EXPECT_FALSE(rig.Mask().keyboard);
    rig.EndFrame();
    // Read between EndFrame() and the next Frame(): the mask has to be empty as soon as the frame
    // ends, not when the next one recomputes it.
    EXPECT_FALSE(rig.Mask().pointer);

    // Still inside the 640 × 360 root but outside the 100 × 100 box, so the screen root alone does
    // not count as GUI under the pointer.
    rig.devices.mouse.MoveTo(400.0f, 300.0f);
    rig.Frame();
    EXPECT_FALSE(rig.gui->PointerOverGui());
    EXPECT_FALSE(rig.Mask().pointer);
    rig.EndFrame();
}

TEST(GuiInputRouting, APressOverTheGuiStaysConsumedUntilReleased)
{
    RoutingRig rig;
    rig.EndFrame();
    rig.devices.mouse.MoveTo(50.0f, 50.0f);
    // Move and press arrive in the same frame, so the press has to be judged at the new point, on
    // the box.
    rig.devices.mouse.Press(foundation::shell::MouseButton::Left);
    rig.Frame();
    EXPECT_TRUE(rig.gui->PointerOverGui());
    rig.EndFrame();
    // Dragged off the box while held: still the GUI's.
    rig.devices.mouse.MoveTo(400.0f, 300.0f);
    rig.Frame();
    EXPECT_TRUE(rig.gui->PointerOverGui());
    rig.EndFrame();
    // The pointer is still at (400, 300) when the button goes up, so the hold ends in the frame of
    // the release and not one later.
    rig.devices.mouse.Release(foundation::shell::MouseButton::Left);
    rig.Frame();
    EXPECT_FALSE(rig.gui->PointerOverGui());
    rig.EndFrame();
}

TEST(GuiInputRouting, TextInputConsumesTheKeyboardForTheFrame)
{
    RoutingRig rig;
    auto field = core::MakeRef<RoutingField>(core::DefaultAllocator());
    field->SetTabFocusable(true);
    rig.box->AddChild(field.Get());
    // Focus is set directly on the dispatcher, so no click is needed and the pointer plays no part
    // in what the mask shows.
    rig.Dispatcher().SetFocusNode(field.Get());
    rig.EndFrame();
    rig.Frame();
    EXPECT_TRUE(rig.gui->WantsTextInput());
    EXPECT_TRUE(rig.Mask().keyboard);
    rig.EndFrame();
    EXPECT_FALSE(rig.Mask().keyboard);
}

TEST(GuiInputRouting, AnUnhandledBackKeyIsReportedOnceUnlessAnActionBindsIt)
{
    RoutingRig rig;
    rig.EndFrame();
    InputEvent back;
    back.kind = InputEventKind::KeyDown;
    back.key = KeyCode::Back;
    rig.devices.events.push_back(back);
    rig.Frame();
    EXPECT_TRUE(rig.gui->BackUnhandled());
    rig.EndFrame();
    // No event is queued for this frame, so the report must have lapsed without the key being
    // handled.
    rig.Frame();
    EXPECT_FALSE(rig.gui->BackUnhandled()) << "one frame only";
    rig.EndFrame();

    using namespace foundation::input::testing;
    // From here a map on the input subsystem binds the key, so the same event as before must no
    // longer be reported as unhandled.
    rig.input->SetMap(MakeMap({MakeSet("ui", 0, {MakeAction("Back", {KeyBinding(KeyCode::Back)})})}));
    rig.devices.events.push_back(back);
    rig.Frame();
    EXPECT_FALSE(rig.gui->BackUnhandled());
    rig.EndFrame();
}

TEST(GuiInputRouting, EveryRunsRuntimeIgnoresWhatTheGuiTookAndAnyOfThemMayBindBack)
{
    RoutingRig rig;
    foundation::run::RunRegistry runs(core::DefaultAllocator());
    foundation::run::RunBase run(core::DefaultAllocator(), u8"level");
    foundation::input::ActionRuntime level;
    // Registered by type on the run, which is how the runtime is reached below: the test never
    // hands it to the GUI.
    run.Register<foundation::input::ActionRuntime>(level);
    runs.Add(run);
    rig.manager.SetRunManager(&runs);
    rig.EndFrame();
    rig.devices.mouse.MoveTo(50.0f, 50.0f);
    rig.Frame();
    EXPECT_TRUE(rig.Mask().pointer);
    EXPECT_TRUE(level.GetConsumptionMask().pointer) << "the run's runtime too";

    using namespace foundation::input::testing;
    level.SetMap(MakeMap({MakeSet("ui", 0, {MakeAction("Back", {KeyBinding(KeyCode::Back)})})}));
    rig.EndFrame();
    // The Back check starts from an empty mask on the run's runtime, whatever the pointer frame
    // left there.
    level.SetConsumptionMask({});
    InputEvent back;
    back.kind = InputEventKind::KeyDown;
    back.key = KeyCode::Back;
    rig.devices.events.push_back(back);
    rig.Frame();
    // The input subsystem has no map in this test, so only the run's binding can keep the key from
    // being reported.
    EXPECT_FALSE(rig.gui->BackUnhandled()) << "the run's map binds it";
    rig.EndFrame();
    // The registry is a local declared after the rig, so it is destroyed first; the manager has to
    // let go of it before the rig's destructor disposes the manager.
    rig.manager.SetRunManager(nullptr);
}

TEST(GuiInputRouting, ADesignResolutionHandsTheBridgeTheConvertedPointAndNoTouch)
{
    RoutingRig rig;
    rig.gui->SetScreenResolution(320, 180, core::FitMode::Letterbox);
    // Nothing draws the tier here, so the target size that the conversion needs is set by hand.
    // Fitting 320 × 180 into 640 × 360 scales by 2, which takes the point (100, 50) to (200, 100).
    rig.gui->DefaultTier().targetSize = {640.0f, 360.0f};
    rig.EndFrame();
    rig.devices.mouse.MoveTo(100.0f, 50.0f);
    rig.Frame();
    core::Float2 const converted = GuiSubsystem::ScreenPointerPoint(rig.gui->DefaultTier(), {100.0f, 50.0f});
    EXPECT_NE(converted, (core::Float2{100.0f, 50.0f}));
    EXPECT_EQ(rig.Dispatcher().GetMousePosition(), converted);

    rig.devices.hasTouch = true;
    foundation::shell::TouchPoint finger;
    finger.id = 1;
    finger.x = 30.0f;
    finger.y = 30.0f;
    // The finger goes down before EndFrame() and is expected to count in the frame after it, so
    // the point has to survive the step between frames.
    rig.devices.touch.points.push_back(finger);
    rig.EndFrame();
    rig.Frame();
    // With a design resolution set, the dispatcher is handed only the converted pointer; the touch
    // shows up in PointerOverGui() alone.
    EXPECT_FALSE(rig.Dispatcher().IsTouchActive());
    EXPECT_TRUE(rig.gui->PointerOverGui()) << "a touch counts as a press";
    rig.EndFrame();
}

} // namespace
} // namespace engine::gui
