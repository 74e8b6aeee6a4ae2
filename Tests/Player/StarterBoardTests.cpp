// The Starter sample's world panel in-process: the Board entity's script
// listens to the panel's button once the GUI has built it, and a click on
// the button's place on screen, carried by the pointer's ray onto the panel,
// reaches that listener while the game's action maps ignore the pointer.
#include "Engine/Gui/GuiComponents.h"
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Input/InputSubsystem.h"
#include "Engine/Render/Extract.h"
#include "Foundation/Gui/Nodes/MutationQueue.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Render/Api/ViewCamera.h"
#include "Foundation/Scene/Scene.h"
#include "Player/PlayerApplication.h"
#include "Player/Support/PlayerTestSupport.h"

#include <gtest/gtest.h>

namespace engine::player
{
namespace
{

namespace fgui = foundation::gui;
using foundation::core::LogLevel;
using foundation::testing::View;

class StarterBoardTest : public testing::ApplicationRunTest
{
};

// Where a point of the panel's document shows in the scene's view: on the
// panel's plane (its middle at the entity, +y up), through the camera.
bool StarterBoardOnScreen(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                          engine::gui::GuiWorldPanelComponent const& panel, core::Float2 documentPoint,
                          core::Float2 viewport, core::Float2& out)
{
    foundation::render::ViewCamera camera;
    // The aspect ratio comes from the same viewport that scales the result below, since a
    // different ratio would shift the point sideways. The height must not be zero. Without a
    // primary camera there is nothing to project through, and out is left as it was.
    if (!engine::render::ExtractPrimaryCamera(scene, camera, nullptr, viewport.x / viewport.y))
        return false;
    core::Float2 const pixels = engine::gui::WorldPanelPixels(panel);
    // Document points count pixels from the top left with y down, while the panel's plane counts
    // metres from its middle with y up, hence the swapped subtraction for y. On a panel of 400 by
    // 200 pixels and 2 by 1 metres, the point (300, 50) becomes (0.75 - 0.5) * 2 = 0.5 and (0.5 -
    // 0.25) * 1 = 0.25.
    core::Float3 const local{(documentPoint.x / pixels.x - 0.5f) * panel.sizeMeters.x,
                             (0.5f - documentPoint.y / pixels.y) * panel.sizeMeters.y, 0.0f};
    core::Float3 const world = core::TransformPoint(local, scene.GetWorldMatrix(entity));
    core::Float4x4 const viewProjection = camera.ViewProjection();
    float const* const e = viewProjection.m;
    // The point is multiplied as a row vector, so the translation sits in elements 12 to 15. The
    // depth is not computed because only the place on screen is wanted.
    float const qx = world.x * e[0] + world.y * e[4] + world.z * e[8] + e[12];
    float const qy = world.x * e[1] + world.y * e[5] + world.z * e[9] + e[13];
    float const qw = world.x * e[3] + world.y * e[7] + world.z * e[11] + e[15];
    // A point at or behind the camera has no place on screen, and dividing by its w would mirror
    // it or divide by zero. Written as a negation, the test also turns away a NaN.
    if (!(qw > 0.0f))
        return false;
    // Maps the range -1 to 1 onto pixels and turns y downwards. In a view of 800 by 600, a
    // projected (0.5, 0.5) lands at 0.75 * 800 = 600 and 0.25 * 600 = 150.
    out = {(qx / qw * 0.5f + 0.5f) * viewport.x, (0.5f - qy / qw * 0.5f) * viewport.y};
    return true;
}

TEST_F(StarterBoardTest, AClickOnThePanelsButtonReachesTheBoardsScriptWhileTheGameIgnoresThePointer)
{
    PlayerOptions options;
    options.projectDir = core::String(View(testing::SourceDir() + "/Samples/Starter"));
    PlayerApplication app(std::move(options));
    app.SetDataRoot(View(DataRoot()));

    // The callback does at most one step per pump, so the move, the press and the release each get
    // a frame in which the application can react to them.
    enum class Step
    {
        WaitForBoard,
        Press,
        Release,
        Check,
        Done
    };
    Step step = Step::WaitForBoard;
    core::RefPtr<fgui::UIWidget> button;
    // Both root pointers are kept only to be compared after the run, when the roots themselves may
    // be gone. They must not be dereferenced there.
    fgui::SceneRoot* panelRoot = nullptr;
    fgui::SceneRoot* pickedAtPress = nullptr;
    // A list instead of a flag, so that the final comparison with {true} also demands that the
    // listener ran exactly once.
    std::vector<bool> pointerIgnoredAtClick;
    int waited = 0;
    EXPECT_EQ(Run(app, kBootPumps,
                  [&](int)
                  {
                      engine::gui::GuiSubsystem* const gui = app.GUI();
                      foundation::scene::Scene* const scene = app.RunningScene();
                      switch (step)
                      {
                      case Step::WaitForBoard:
                      {
                          // The script's line is awaited as well as the scene, so that the click
                          // is not sent before the script has reported itself ready.
                          if (gui == nullptr || scene == nullptr ||
                              testing::LinesEqualTo(log.Messages(LogLevel::Info, "Script"), "board ready") == 0)
                              return;
                          foundation::scene::EntityHandle const board = scene->FindEntityByName(u8"Board");
                          auto* const panels = scene->GetSystem<engine::gui::GuiWorldPanelComponentManager>();
                          ASSERT_NE(panels, nullptr);
                          engine::gui::GuiWorldPanelComponent* const panel = panels->Get(board);
                          ASSERT_NE(panel, nullptr);
                          fgui::SceneRoot* const view = gui->SceneRootFor(*scene);
                          ASSERT_NE(view, nullptr);
                          // The null device draws no scene view: lay the scene's GUI out
                          // at the window's size as its first draw would.
                          foundation::shell::IWindow* const main = shell.MainWindow();
                          ASSERT_NE(main, nullptr);
                          core::Float2 const window{float(main->Width()), float(main->Height())};
                          // The count covers only pumps in which the board is ready but its root
                          // or the window's size is missing, so a slow boot does not use up the
                          // 200.
                          if (!panel->textureRoot || !(window.x > 0.0f))
                          {
                              ASSERT_LT(++waited, 200) << "the panel never got its root";
                              return;
                          }
                          // Done only while the view has no size, so a layout it already has is
                          // left alone. The size read next is the one the projection must use, as
                          // the pointer is placed in that view.
                          if (!(view->GetViewportSize().x > 0.0f))
                              gui->StyleAndLayOut(*view, window);
                          core::Float2 const viewport = view->GetViewportSize();
                          fgui::UIWidget* const found = fgui::FindWidgetById(*panel->textureRoot, u8"board-button");
                          ASSERT_NE(found, nullptr);
                          // Nothing has been stored or registered up to here, so the next pump can
                          // simply try again. The listener is added after the last of these waits
                          // and therefore only once.
                          if (found->GetWidth() <= 0.0f)
                              return; // not laid out yet
                          button = core::RefPtr<fgui::UIWidget>(found);
                          panelRoot = panel->textureRoot.Get();
                          // Run by the GUI after its input pump, in the frame of the click.
                          button->AddEventListener(fgui::EventType::Click,
                                                   [&](fgui::Event const&)
                                                   {
                                                       // The mask is read from the queue and not in the
                                                       // listener, because the listener runs while the
                                                       // input is still being handled. The references
                                                       // captured here lead to locals of the test body,
                                                       // which outlive the listener's call.
                                                       button->GetMutationQueue()->Enqueue(
                                                           [&]
                                                           {
                                                               pointerIgnoredAtClick.push_back(
                                                                   app.Input()->Runtime().GetConsumptionMask().pointer);
                                                           });
                                                   });
                          core::Float2 const centre =
                              button->ConvertToWorldSpace({button->GetWidth() / 2.0f, button->GetHeight() / 2.0f});
                          core::Float2 onScreen;
                          ASSERT_TRUE(StarterBoardOnScreen(*scene, board, *panel, centre, viewport, onScreen));
                          // The pointer moves one pump before the press, so the GUI can find the
                          // panel under it first.
                          input.mouse.MoveTo(onScreen.x, onScreen.y);
                          step = Step::Press;
                          return;
                      }
                      case Step::Press:
                          input.mouse.Press(foundation::shell::MouseButton::Left);
                          step = Step::Release;
                          return;
                      case Step::Release:
                          // Read one pump after the press and before the release, while the root
                          // that took the press is still the active one.
                          pickedAtPress = gui->ActiveInputRoot();
                          input.mouse.Release(foundation::shell::MouseButton::Left);
                          step = Step::Check;
                          return;
                      case Step::Check:
                          // The reference is dropped before the exit is requested, so the test
                          // holds no widget while the application closes.
                          button.Reset();
                          step = Step::Done;
                          shell.RequestExit();
                          return;
                      case Step::Done: return;
                      }
                  }),
              0);
    // A failed ASSERT inside the callback leaves only that one call, and the pumps go on. Checking
    // the step here stops the test before it judges results that were never gathered.
    ASSERT_EQ(step, Step::Done) << "the board never came up";
    EXPECT_EQ(pickedAtPress, panelRoot) << "the pointer's ray reached the panel";
    EXPECT_EQ(testing::LinesEqualTo(log.Messages(LogLevel::Info, "Script"), "board ready"), 1);
    EXPECT_EQ(testing::LinesEqualTo(log.Messages(LogLevel::Info, "Script"), "board pressed"), 1)
        << "the board's script heard the click";
    EXPECT_EQ(pointerIgnoredAtClick, std::vector<bool>{true});
}

} // namespace
} // namespace engine::player
