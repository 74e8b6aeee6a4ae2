// The pointer reaching world panels: the nearest interactive panel under the
// pointer's ray, where on it the pointer lands, and how panels rank against
// the screen GUI, overlays and a press already under way, and the pointer
// leaving the root it was over.
#include "Engine/Gui/GuiComponents.h"
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Input/InputSubsystem.h"
#include "Engine/Render/CameraComponent.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"
#include "GuiTestSupport.h"
#include "Support/TestInputDevices.h"

#include <gtest/gtest.h>

namespace engine::gui
{
namespace
{

namespace fgui = foundation::gui;
namespace fscene = foundation::scene;
using foundation::shell::MouseButton;

// Used for both the screen root and the scene's root, so one pointer position means the same point
// in each.
constexpr core::Float2 kView{640.0f, 360.0f};
// Half of kView on each axis, so the ray through it runs straight down the camera's axis and meets
// the panels' middles.
constexpr core::Float2 kCentre{320.0f, 180.0f};

// A camera at the origin looking down −z over a 640 × 360 view, a screen box
// at the top left, and panels facing the camera.
struct PanelRig
{
    foundation::testing::TestInputManager devices;
    std::unique_ptr<foundation::vfs::NativeFileSystem> files = testing::GuiFiles(testing::GuiDataRoot());
    foundation::runtime::SubsystemManager manager{core::DefaultAllocator()};
    engine::input::InputSubsystem* input = manager.AddSubsystem<engine::input::InputSubsystem>(&devices);
    GuiSubsystem* gui = manager.AddSubsystem<GuiSubsystem>(core::DefaultAllocator(), *files);
    std::unique_ptr<fscene::Scene> scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"panels");
    core::RefPtr<fgui::UIWidget> box;

    // Runs no frame: the box and the panels have no layout until the test calls Frame().
    PanelRig()
    {
        manager.Startup();
        AddGuiSceneManagers(*scene);
        scene->AddSystem<engine::render::CameraComponentManager>();
        scene->GetSystem<engine::render::CameraComponentManager>()->Add(scene->CreateEntity(u8"camera"));
        // The rig makes this scene itself, so it also tells the GUI about it by hand, once the
        // panel and camera managers are in place. The destructor makes the matching OnDestroying
        // call.
        gui->OnSystemsReady(*scene);
        box = core::MakeRef<fgui::UIWidget>(core::DefaultAllocator());
        fgui::LayoutStyle style;
        style.position = fgui::Position::Absolute;
        style.width = fgui::LayoutLength::Points(100.0f);
        style.height = fgui::LayoutLength::Points(100.0f);
        box->SetLayoutStyle(style);
        box->SetTabFocusable(true);
        gui->ScreenRoot()->SetViewportSize(kView);
        gui->ScreenRoot()->AddChild(box.Get());
    }
    // The GUI is told of the scene's end while the scene still exists, and the scene goes before
    // the manager that owns the GUI.
    ~PanelRig()
    {
        box->RemoveFromParent();
        box.Reset();
        gui->OnDestroying(*scene);
        scene.reset();
        manager.Dispose();
    }

    // Adds an entity on the camera's axis at the given depth; a negative z puts it in front. The
    // tests drop the returned reference and use PanelOf once their panels are all added.
    GuiWorldPanelComponent& Panel(float z, char8_t const* name)
    {
        fscene::EntityHandle const entity = scene->CreateEntity(name);
        scene->SetLocalPosition(entity, {0.0f, 0.0f, z});
        GuiWorldPanelComponent& panel = scene->GetSystem<GuiWorldPanelComponentManager>()->Add(entity);
        core::RefPtr<fgui::GuiDocument> document = core::MakeRef<fgui::GuiDocument>(core::DefaultAllocator());
        document->markup = core::BasicString<char8_t>(u8"<Button text=\"press\"/>");
        // The document is handed over in memory, so the panel needs no markup file.
        panel.document.SetDirect(document);
        return panel;
    }
    // Dereferences the lookup without a check, so the name must belong to an entity that has a
    // panel.
    GuiWorldPanelComponent& PanelOf(char8_t const* name)
    {
        return *scene->GetSystem<GuiWorldPanelComponentManager>()->Get(scene->FindEntityByName(name));
    }
    // What drawing the scene view would do: the tier's root at the view size.
    void Draw() { gui->StyleAndLayOut(*gui->SceneRootFor(*scene), kView); }
    // Lays out the screen root only. The scene's root gets its size from Draw(), which a test has
    // to call before a panel can be picked.
    void Frame()
    {
        manager.BeginFrame(0.016f);
        gui->StyleAndLayOut(*gui->ScreenRoot(), kView);
    }
    void EndFrame()
    {
        manager.EndFrame();
        devices.NextFrame();
    }
};

TEST(GuiPanelInput, TheNearestInteractiveShownPanelUnderTheRayIsPicked)
{
    PanelRig rig;
    rig.Panel(-3.0f, u8"near");
    rig.Panel(-5.0f, u8"far");
    rig.Frame();
    EXPECT_EQ(rig.gui->PanelUnderPointer(kCentre, false).root, nullptr) << "no pick before the view is drawn";
    rig.Draw();
    GuiWorldPanelComponent& nearPanel = rig.PanelOf(u8"near");
    GuiWorldPanelComponent& farPanel = rig.PanelOf(u8"far");
    GuiSubsystem::InputPick const centre = rig.gui->PanelUnderPointer(kCentre, false);
    ASSERT_EQ(centre.root, nearPanel.textureRoot.Get());
    EXPECT_TRUE(centre.local && centre.panel);
    // The ray through the view's centre meets the panel's middle at (160, 90), in the pixels of a
    // 320 × 180 panel root.
    EXPECT_NEAR(centre.point.x, 160.0f, 0.01f);
    EXPECT_NEAR(centre.point.y, 90.0f, 0.01f);
    // Right of and above the centre lands right of and above the panel's middle.
    GuiSubsystem::InputPick const offset = rig.gui->PanelUnderPointer({340.0f, 170.0f}, false);
    ASSERT_EQ(offset.root, nearPanel.textureRoot.Get());
    // The pointer moved 20 right and 10 up from the centre, and each axis must move by more than
    // 10 on the panel: past 160 + 10, and above 90 − 10, as y grows downwards. Bounds are used
    // because the exact point depends on the camera's projection.
    EXPECT_GT(offset.point.x, 170.0f);
    EXPECT_LT(offset.point.x, 320.0f);
    EXPECT_LT(offset.point.y, 80.0f);
    EXPECT_GT(offset.point.y, 0.0f);

    // Each case switches off one of the three conditions. The far panel must then be picked, so a
    // panel that takes no input does not block the ray either.
    struct Case
    {
        char const* name;
        bool interactive, visible, active;
    };
    for (Case const c : {Case{"not interactive", false, true, true}, Case{"hidden", true, false, true},
                         Case{"inactive", true, true, false}})
    {
        // All three are written on every pass, which undoes the case before.
        nearPanel.interactive = c.interactive;
        nearPanel.visible = c.visible;
        rig.scene->SetActive(rig.scene->FindEntityByName(u8"near"), c.active);
        EXPECT_EQ(rig.gui->PanelUnderPointer(kCentre, false).root, farPanel.textureRoot.Get()) << c.name;
    }
    // The last case left the near panel inactive. Without this the relative pick below would find
    // the far one.
    rig.scene->SetActive(rig.scene->FindEntityByName(u8"near"), true);
    nearPanel.visible = true;
    EXPECT_EQ(rig.gui->PanelUnderPointer({0.0f, 0.0f}, false).root, nullptr) << "the corner's ray misses";
    // The same corner point that just missed: in relative mode the position is ignored.
    EXPECT_EQ(rig.gui->PanelUnderPointer({0.0f, 0.0f}, true).root, nearPanel.textureRoot.Get())
        << "relative mode aims at the centre";

    // The near panel is still under the centre's ray, so only the policy can empty this pick.
    rig.input->SetUnboundScenePolicy(engine::input::UnboundInputScenePolicy::ReachNone);
    EXPECT_EQ(rig.gui->PanelUnderPointer(kCentre, false).root, nullptr) << "input does not reach the scene";
}

TEST(GuiPanelInput, PanelsRankBehindOverlaysAndAPressStaysWhereItBegan)
{
    PanelRig rig;
    rig.Panel(-3.0f, u8"panel");
    // One whole frame comes first: the panel's textureRoot has to exist and the view has to be
    // drawn before a pointer can reach the panel.
    rig.Frame();
    rig.Draw();
    rig.EndFrame();
    fgui::SceneRoot* const panelRoot = rig.PanelOf(u8"panel").textureRoot.Get();
    ASSERT_NE(panelRoot, nullptr);

    rig.devices.mouse.MoveTo(kCentre.x, kCentre.y);
    rig.Frame();
    EXPECT_EQ(rig.gui->ActiveInputRoot(), panelRoot);
    EXPECT_TRUE(rig.gui->PointerOverGui());
    EXPECT_EQ(panelRoot->GetEventDispatcher()->GetMousePosition(), (core::Float2{160.0f, 90.0f}));
    rig.EndFrame();

    // Pressed on the panel and dragged off it: the panel keeps the last point it saw.
    rig.devices.mouse.Press(MouseButton::Left);
    rig.Frame();
    rig.EndFrame();
    // Off the panel and off the screen box as well, so nothing but the held press can keep the
    // panel active.
    rig.devices.mouse.MoveTo(600.0f, 20.0f);
    rig.Frame();
    EXPECT_EQ(rig.gui->ActiveInputRoot(), panelRoot);
    EXPECT_EQ(panelRoot->GetEventDispatcher()->GetMousePosition(), (core::Float2{160.0f, 90.0f}));
    rig.EndFrame();
    rig.devices.mouse.Release(MouseButton::Left);
    rig.Frame();
    // Nothing lies under the pointer now; the screen root is the answer when no panel is picked.
    EXPECT_EQ(rig.gui->ActiveInputRoot(), rig.gui->ScreenRoot());
    EXPECT_EQ(panelRoot->GetEventDispatcher()->GetMousePosition(), (core::Float2{-1000000.0f, -1000000.0f}))
        << "the root left behind sees the pointer go";
    rig.EndFrame();

    // Pressed on the screen box and dragged over the panel: the screen keeps it.
    rig.devices.mouse.MoveTo(50.0f, 50.0f);
    rig.devices.mouse.Press(MouseButton::Left);
    rig.Frame();
    EXPECT_EQ(rig.gui->ActiveInputRoot(), rig.gui->ScreenRoot());
    rig.EndFrame();
    rig.devices.mouse.MoveTo(kCentre.x, kCentre.y);
    rig.Frame();
    EXPECT_EQ(rig.gui->ActiveInputRoot(), rig.gui->ScreenRoot());
    rig.EndFrame();
    rig.devices.mouse.Release(MouseButton::Left);
    rig.Frame();
    // The pointer is already over the panel when the button goes up, so the panel takes over in
    // the frame of the release.
    EXPECT_EQ(rig.gui->ActiveInputRoot(), panelRoot);
    rig.EndFrame();

    // A shown overlay takes the pointer wherever it is.
    core::RefPtr<fgui::UIWidget> overlay = core::MakeRef<fgui::UIWidget>(core::DefaultAllocator());
    // The pointer still rests on the panel, so the change of root comes from the overlay alone.
    rig.gui->PushOverlay(*overlay);
    rig.Frame();
    EXPECT_EQ(rig.gui->ActiveInputRoot(), rig.gui->ScreenRoot());
    rig.EndFrame();
    // Taken off while the overlay and the GUI both still exist; the local reference goes before
    // the rig.
    rig.gui->RemoveOverlay(*overlay);
}

} // namespace
} // namespace engine::gui
