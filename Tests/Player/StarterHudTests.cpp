// The Starter sample's HUD in-process: its game script pushes UI/Hud onto the
// screen GUI's stack; a pad press turns the jump prompt into the pad's button
// and a click on the HUD's button reaches the script's listener while the
// game's action maps ignore the pointer.
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Input/InputSubsystem.h"
#include "Foundation/Gui/Gamekit/Prompt.h"
#include "Foundation/Gui/Gamekit/ScreenStack.h"
#include "Foundation/Gui/Nodes/MutationQueue.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Player/PlayerApplication.h"
#include "Player/Support/PlayerTestSupport.h"

#include <gtest/gtest.h>

namespace engine::player
{
namespace
{

namespace fgui = foundation::gui;
using foundation::core::LogLevel;
using foundation::testing::Text;
using foundation::testing::View;

class StarterHudTest : public testing::ApplicationRunTest
{
};

TEST_F(StarterHudTest, APadPressShowsThePadsButtonAndAClickReachesTheScriptWhileTheGameIgnoresThePointer)
{
    PlayerOptions options;
    options.projectDir = core::String(View(testing::SourceDir() + "/Samples/Starter"));
    PlayerApplication app(std::move(options));
    app.SetDataRoot(View(DataRoot()));
    // The pad is connected before the boot, yet the prompt is expected to start with the
    // keyboard's binding: a pad that is merely present must not switch it, only its use.
    foundation::testing::TestGamepad& pad = input.AddPad();

    // One step per pump, with the waiting step repeated until the HUD is laid out. The click comes
    // before the pad so that both the first prompt and the click are seen while the pad is still
    // untouched.
    enum class Step
    {
        WaitForHud,
        Press,
        Release,
        PadPress,
        PadRelease,
        Check,
        Done
    };
    Step step = Step::WaitForHud;
    core::RefPtr<fgui::Prompt> prompt;
    core::RefPtr<fgui::UIWidget> button;
    std::string shownFirst;
    std::string kindFirst;
    // Starts at -1 so that a run that never reached the count can be told from one that counted no
    // clicks.
    int clicks = -1;
    std::vector<bool> pointerIgnoredAtClick;
    std::string shownAfterPad;
    EXPECT_EQ(Run(app, kBootPumps,
                  [&](int)
                  {
                      engine::gui::GuiSubsystem* const gui = app.GUI();
                      switch (step)
                      {
                      case Step::WaitForHud:
                      {
                          // The HUD is pushed at launch, under the loading screen's overlay,
                          // which takes the pointer until the scene runs.
                          if (app.Booting() || app.Splash() != nullptr)
                              return;
                          // Both the GUI and its stack may still be absent, and either case ends
                          // in a null widget and another try on the next pump. The search covers
                          // the whole stack, so the HUD is found even though it is not the top
                          // screen.
                          fgui::ScreenStack* const screens = gui != nullptr ? gui->Screens() : nullptr;
                          // The script pushes its menus page over the HUD.
                          fgui::UIWidget* const top =
                              screens != nullptr ? fgui::FindWidgetById(*screens, u8"hud") : nullptr;
                          if (top == nullptr)
                              return;
                          fgui::UIWidget* const jump = fgui::FindWidgetById(*top, u8"hud-jump");
                          fgui::UIWidget* const wave = fgui::FindWidgetById(*top, u8"hud-wave");
                          ASSERT_NE(jump, nullptr);
                          ASSERT_NE(wave, nullptr);
                          // This is the last wait. References, texts and the listener are taken
                          // only after it, so they are taken once.
                          if (wave->GetWidth() <= 0.0f)
                              return; // not laid out yet
                          // The cast is unchecked and relies on the HUD's document declaring
                          // "hud-jump" as a Prompt. Changing the element's type there means
                          // changing this line too.
                          prompt = core::RefPtr<fgui::Prompt>(static_cast<fgui::Prompt*>(jump));
                          button = core::RefPtr<fgui::UIWidget>(wave);
                          // Taken before the test sends any input, as the baseline against which
                          // the text after the pad press is compared.
                          shownFirst = Text(prompt->GetText());
                          kindFirst = Text(prompt->GetBindingKind());
                          // Run by the GUI after its input pump, in the frame of the click.
                          button->AddEventListener(fgui::EventType::Click,
                                                   [&](fgui::Event const&)
                                                   {
                                                       fgui::MutationQueue* const queue =
                                                           button->GetMutationQueue();
                                                       // Inside the listener a failed ASSERT leaves only
                                                       // the listener. The list then stays empty, and the
                                                       // comparison after the run fails as well.
                                                       ASSERT_NE(queue, nullptr);
                                                       // Deferred to the queue because the mask is wanted
                                                       // as it stands once the frame's input has been
                                                       // handled. Since each click adds one entry, the
                                                       // final {true} also means exactly one click arrived.
                                                       queue->Enqueue(
                                                           [&]
                                                           {
                                                               pointerIgnoredAtClick.push_back(
                                                                   app.Input()->Runtime().GetConsumptionMask().pointer);
                                                           });
                                                   });
                          core::Float2 const centre =
                              button->ConvertToWorldSpace({button->GetWidth() / 2.0f, button->GetHeight() / 2.0f});
                          // A widget of the screen GUI needs no projection: its world position is
                          // used directly as the pointer's position in the window.
                          input.mouse.MoveTo(centre.x, centre.y);
                          step = Step::Press;
                          return;
                      }
                      case Step::Press:
                          input.mouse.Press(foundation::shell::MouseButton::Left);
                          step = Step::Release;
                          return;
                      case Step::Release:
                          input.mouse.Release(foundation::shell::MouseButton::Left);
                          step = Step::PadPress;
                          return;
                      case Step::PadPress:
                          // Counted one pump after the release, since the click comes about only
                          // when the application handles that release. Counting before the pad is
                          // used also keeps the pad's press out of the result.
                          clicks = testing::LinesEqualTo(log.Messages(LogLevel::Info, "Script"), "hud wave clicked");
                          pad.Press(foundation::shell::GamepadButton::South);
                          step = Step::PadRelease;
                          return;
                      case Step::PadRelease:
                          // The next frame has run: the prompt follows the pad.
                          pad.Release(foundation::shell::GamepadButton::South);
                          step = Step::Check;
                          return;
                      case Step::Check:
                          // By now the pad's button is up again, so the text must have stayed with
                          // the pad after its release and not only while the button was held.
                          shownAfterPad = Text(prompt->GetText());
                          // Both references go before the exit is requested, so no widget is held
                          // by the test while the application closes.
                          prompt.Reset();
                          button.Reset();
                          step = Step::Done;
                          shell.RequestExit();
                          return;
                      case Step::Done: return;
                      }
                  }),
              0);
    // Guards the checks below: if the HUD never appeared, the texts are still empty and their
    // failures would only hide the real cause.
    ASSERT_EQ(step, Step::Done) << "the HUD never came up";
    EXPECT_EQ(testing::LinesEqualTo(log.Messages(LogLevel::Info, "Script"), "hud shown"), 1);
    EXPECT_EQ(shownFirst, "Space") << "the pointer shows the keyboard's binding";
    EXPECT_EQ(kindFirst, "keyboard");
    EXPECT_EQ(clicks, 1) << "the script's listener heard the click";
    EXPECT_EQ(pointerIgnoredAtClick, std::vector<bool>{true});
    EXPECT_EQ(shownAfterPad, "Pad South");
}

} // namespace
} // namespace engine::player
