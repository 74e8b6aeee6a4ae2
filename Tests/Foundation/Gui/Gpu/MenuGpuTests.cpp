// A menu bar with an open menu and submenu, built in code, drawn through the
// root's frame and the vector renderer into a 480 x 320 target: the lit row
// shows the highlight colour and the checked row its check mark.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Windows/MenuBar.h"
#include "GuiGpuScene.h"

namespace foundation::vg::renderer::testing
{
namespace
{

class MenuGpuTest : public VgGpuTest
{
public:
    MenuGpuTest() : VgGpuTest(480, 320) {}
};

TEST_F(MenuGpuTest, AnOpenMenuAndSubmenuShowTheHighlightAndTheCheckMark)
{
    Color const ground{0.30f, 0.30f, 0.30f, 1.0f};
    GuiGpuScene scene;
    if (!scene.Load(480.0f, 320.0f, ground))
        GTEST_SKIP() << "Roboto is not installed";
    fonts::CachedFont* const font = scene.font;
    gui::GUIContext* const context = scene.context.Get();
    core::RefPtr<gui::SceneRoot> const& root = scene.root;
    MakeRenderer(false);
    VGContext vg(&scene.service);
    Configure(vg);

    auto bar = core::MakeRef<gui::MenuBar>(core::DefaultAllocator());
    gui::UINode::TextStyle text = bar->GetTextStyle();
    text.Font = font;
    bar->ChangeTextStyle(text);
    root->AddChild(bar.Get());
    gui::Menu* const file = bar->AddMenu(u8"&File");
    bar->AddMenu(u8"&Edit");
    file->AddItem(u8"&New");
    file->AddCheckItem(u8"&Autosave", true);
    file->AddSeparator();
    gui::Menu* const recent = file->AddSubMenu(u8"Open &Recent");
    recent->AddItem(u8"scene.xml");
    recent->AddItem(u8"level.xml");
    root->UpdateLayout();

    bar->OpenMenu(bar->ButtonAt(0), file);
    ASSERT_TRUE(file->IsOpen());
    auto* const recentRow = static_cast<gui::MenuSubItem*>(file->RowAt(3));
    recentRow->HandleActivate();
    ASSERT_TRUE(recent->IsOpen());
    recent->FocusFirstItem();
    context->Update(16'000'000);
    root->UpdateLayout();

    Frame(
        vg,
        [&](VGContext& c)
        {
            gui::DrawContext dc(c, 1.0f);
            root->DrawFrame(dc);
        },
        "gui-menu-bar");

    // The lit row: the first row of the submenu, away from its text.
    gui::MenuRow* const lit = recent->RowAt(0);
    gui::Rect const litBox = root->InRootSpace(*lit);
    ASSERT_GT(litBox.width, 20.0f);
    auto const lx = static_cast<u32>(litBox.x + litBox.width - 6.0f);
    auto const ly = static_cast<u32>(litBox.y + 3.0f);
    auto* const litItem = static_cast<gui::MenuItem*>(lit);
    ExpectNear(At(lx, ly), GuiGpuColour(litItem->GetHighlightColor()), 4, "the highlight under the lit row");

    // The check mark of the checked row: pixels of its colour near x + 11.
    auto* const checked = static_cast<gui::MenuItem*>(file->RowAt(1));
    gui::Rect const checkBox = root->InRootSpace(*checked);
    Rgba const mark = GuiGpuColour(checked->GetCheckColor());
    int found = 0;
    for (u32 y = static_cast<u32>(checkBox.y); y < static_cast<u32>(checkBox.y + checkBox.height); ++y)
        for (u32 x = static_cast<u32>(checkBox.x + 5.0f); x < static_cast<u32>(checkBox.x + 18.0f); ++x)
        {
            Rgba const p = At(x, y);
            found += std::abs(int(p.r) - int(mark.r)) <= 12 && std::abs(int(p.g) - int(mark.g)) <= 12 &&
                             std::abs(int(p.b) - int(mark.b)) <= 12
                         ? 1
                         : 0;
        }
    EXPECT_GT(found, 3) << "the check mark's colour";
    ExpectNear(At(470, 310), GuiGpuColour(ground), 3, "the root outside the menus");
}

} // namespace
} // namespace foundation::vg::renderer::testing
