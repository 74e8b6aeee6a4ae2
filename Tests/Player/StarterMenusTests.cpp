// The Starter sample's menus page in-process, driven by the pointer as a
// player uses it: File > Items shows the item views page below the menu bar
// with the rows of its list, table and tree (and hides it when chosen
// again), and File > Quit > "Yes" ends the game through the script with
// exit code 0.
#include "Engine/Gui/GuiSubsystem.h"
#include "Foundation/Gui/Gamekit/ScreenStack.h"
#include "Foundation/Gui/Items/ListView.h"
#include "Foundation/Gui/Items/TableView.h"
#include "Foundation/Gui/Items/TreeView.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Gui/Windows/Menu.h"
#include "Foundation/Gui/Windows/MenuBar.h"
#include "Foundation/Gui/Windows/MessageBox.h"
#include "Player/PlayerApplication.h"
#include "Player/Support/PlayerTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::player
{
namespace
{

namespace fgui = foundation::gui;
using foundation::core::LogLevel;
using foundation::testing::View;

class StarterMenusTest : public testing::ApplicationRunTest
{
};

// A widget of the screen GUI by id, laid out (null until then).
fgui::UIWidget* StarterShown(engine::gui::GuiSubsystem* gui, char8_t const* id)
{
    // A missing GUI, a missing root, an unknown id, a hidden widget and one without a width all
    // give null. Callers can therefore treat null as "not yet" and ask again on the next pump.
    fgui::SceneRoot* const root = gui != nullptr ? gui->ScreenRoot() : nullptr;
    fgui::UIWidget* const found = root != nullptr ? fgui::FindWidgetById(*root, id) : nullptr;
    return found != nullptr && found->IsDisplayed() && found->GetWidth() > 0.0f ? found : nullptr;
}

TEST_F(StarterMenusTest, FileItemsShowsTheItemViewsAndFileQuitYesEndsTheGame)
{
    PlayerOptions options;
    options.projectDir = core::String(View(testing::SourceDir() + "/Samples/Starter"));
    PlayerApplication app(std::move(options));
    app.SetDataRoot(View(DataRoot()));

    // Each step waits for what it needs, then clicks: moves there, presses and
    // releases on the next two frames.
    struct Step
    {
        // Used only to say in the failure message where the run stopped.
        std::string name;
        // Asked once per pump until it returns a node, which is then clicked. A null means wait,
        // so a step that also records results does so only after its own checks have passed.
        std::function<fgui::Node*()> target;
    };
    std::vector<std::string> listRows;
    // Both counts start at -1, which no real count can match, so a step that never ran is not
    // mistaken for an empty view.
    int tableRows = -1;
    int treeRows = -1;
    float itemsTop = -1.0f;
    bool hiddenBetween = false;
    auto fileButton = [&]() -> fgui::Node*
    {
        if (app.Booting() || app.Splash() != nullptr)
            return nullptr;
        // The casts from StarterShown are unchecked and rely on each id belonging to the widget
        // type named in the cast. The loading screen is waited out first because the clicks would
        // not reach the menu bar beneath it.
        auto* const bar = static_cast<fgui::MenuBar*>(StarterShown(app.GUI(), u8"menu-bar"));
        return bar != nullptr && bar->MenuCount() == 1 ? bar->ButtonAt(0) : nullptr;
    };
    auto menuRow = [&](char8_t const* id) -> std::function<fgui::Node*()>
    {
        // The id is captured by value because this function outlives the call to menuRow that
        // makes it. The pointer stays good since the callers pass string literals.
        return [&app, id]() -> fgui::Node*
        {
            auto* const bar = static_cast<fgui::MenuBar*>(StarterShown(app.GUI(), u8"menu-bar"));
            fgui::Menu* const menu = bar != nullptr ? bar->MenuAt(0) : nullptr;
            // The row counts only while its menu is open, so the step waits until the click on
            // File has taken effect.
            return menu != nullptr && menu->IsOpen() ? StarterShown(app.GUI(), id) : nullptr;
        };
    };
    std::vector<Step> const steps = {
        {"File", fileButton},
        {"Items", menuRow(u8"menu-items")},
        {"File again",
         [&]() -> fgui::Node*
         {
             auto* const list = static_cast<fgui::ListView*>(StarterShown(app.GUI(), u8"objects"));
             auto* const table = static_cast<fgui::TableView*>(StarterShown(app.GUI(), u8"object-table"));
             auto* const tree = static_cast<fgui::TreeView*>(StarterShown(app.GUI(), u8"scene-tree"));
             // All three views must be laid out and the list must have built rows before anything
             // is read, as the views may appear before they are filled.
             if (list == nullptr || table == nullptr || tree == nullptr || list->LiveRows().IsEmpty())
                 return nullptr;
             for (int item = 0; item < list->ItemCount(); ++item)
                 listRows.push_back(foundation::testing::Text(list->GetItemText(item)));
             // Table and tree are counted by the rows that exist on screen, while the list's texts
             // above come from its items.
             tableRows = static_cast<int>(table->LiveRows().Size());
             treeRows = static_cast<int>(tree->LiveRows().Size());
             itemsTop = list->GetScreenBounds().y;
             return fileButton();
         }},
        // Items again hides the page, and once more shows it.
        {"Items again", menuRow(u8"menu-items")},
        {"File, items hidden",
         [&]() -> fgui::Node*
         {
             // Set anew on each try, and the step goes on only when it is true. If the page never
             // hides, the run stops here with the flag false.
             hiddenBetween = StarterShown(app.GUI(), u8"objects") == nullptr;
             return hiddenBetween ? fileButton() : nullptr;
         }},
        {"Items once more", menuRow(u8"menu-items")},
        {"File, items shown", [&]() { return StarterShown(app.GUI(), u8"objects") != nullptr ? fileButton() : nullptr; }},
        {"Quit", menuRow(u8"menu-quit")},
        {"Yes",
         [&]() -> fgui::Node*
         {
             auto* const box = static_cast<fgui::MessageBox*>(StarterShown(app.GUI(), u8"quit-box"));
             if (box == nullptr || !box->IsOpen())
                 return nullptr;
             // The button is found by its name, so the order of the buttons in the box does not
             // matter. One without a width has no centre to click yet.
             for (std::size_t i = 0; i < box->ButtonCount(); ++i)
                 if (box->ButtonNameAt(i) == core::StringView(u8"yes") && box->ButtonAt(i)->GetWidth() > 0.0f)
                     return box->ButtonAt(i);
             return nullptr;
         }},
    };
    std::size_t next = 0;
    // Phase 0 looks for the target and moves the pointer, phase 1 presses and phase 2 releases.
    // Each takes a pump of its own, so a step needs at least three.
    int phase = 0;
    int const exitCode = Run(app, kBootPumps,
                             [&](int)
                             {
                                 // After the last click there is no step left to index, but pumps
                                 // may still come until the script has ended the game.
                                 if (next == steps.size())
                                     return;
                                 if (phase == 1)
                                 {
                                     input.mouse.Press(foundation::shell::MouseButton::Left);
                                     phase = 2;
                                     return;
                                 }
                                 if (phase == 2)
                                 {
                                     input.mouse.Release(foundation::shell::MouseButton::Left);
                                     phase = 0;
                                     // Advances only with the release, so the next target is first
                                     // looked for one pump later, when the application has had a
                                     // chance to handle the click.
                                     ++next;
                                     return;
                                 }
                                 fgui::Node* const target = steps[next].target();
                                 if (target == nullptr)
                                     return;
                                 core::Float2 const centre = target->ConvertToWorldSpace(
                                     {target->GetWidth() / 2.0f, target->GetHeight() / 2.0f});
                                 input.mouse.MoveTo(centre.x, centre.y);
                                 phase = 1;
                             });
    // The condition in the message keeps the index in range, because next may equal the number of
    // steps.
    ASSERT_EQ(next, steps.size()) << "stopped before clicking " << (next < steps.size() ? steps[next].name : "");
    EXPECT_LT(shell.pumps, kBootPumps) << "the game ended by itself, not by running out of frames";
    EXPECT_EQ(exitCode, 0);
    std::vector<std::string> const said = log.Messages(LogLevel::Info, "Script");
    // Items is chosen three times, which shows, hides and shows the page: two lines for shown and
    // one for hidden.
    EXPECT_EQ(testing::LinesEqualTo(said, "items shown"), 2);
    EXPECT_EQ(testing::LinesEqualTo(said, "items hidden"), 1);
    EXPECT_TRUE(hiddenBetween);
    EXPECT_EQ(testing::LinesEqualTo(said, "quit chosen"), 1);
    EXPECT_EQ(listRows, (std::vector<std::string>{"Cube", "Ground", "Sprite", "Light", "Camera"}));
    EXPECT_EQ(tableRows, 5);
    EXPECT_EQ(treeRows, 7) << "Start, its four children and the two under Props, all open";
    EXPECT_GE(itemsTop, 28.0f) << "below the menu bar";
}

} // namespace
} // namespace engine::player
