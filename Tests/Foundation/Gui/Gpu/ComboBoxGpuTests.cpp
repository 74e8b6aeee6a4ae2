// A combo box with its list open, built in code, drawn through the root's
// frame and the vector renderer into a 480 x 320 target: the box shows its
// background and the open list lies right below it, as wide as the box. A
// tab view whose tabs overflow its bar shows the list button, the selected
// tab and its page beside an open combo box.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/ListBox.h"
#include "Foundation/Gui/Windows/ComboBox.h"
#include "Foundation/Gui/Windows/TabView.h"
#include "GuiGpuScene.h"

namespace foundation::vg::renderer::testing
{
namespace
{

class ComboBoxGpuTest : public VgGpuTest
{
public:
    // The same size is passed to each scene, so a point in the layout is also a pixel of the
    // target and can be sampled directly.
    ComboBoxGpuTest() : VgGpuTest(480, 320) {}
};

// Places a widget at (x, 20), w x h, in Roboto and a light text colour.
void ComboGpuPlace(GuiGpuScene& scene, gui::UIWidget& widget, f32 x, f32 w, f32 h)
{
    // Starts from the widget's own text style, so everything but the font and the colour stays as
    // it was.
    gui::UINode::TextStyle text = widget.GetTextStyle();
    text.Font = scene.font;
    text.Color = Color{0.92f, 0.93f, 0.95f, 1.0f};
    widget.ChangeTextStyle(text);
    gui::LayoutStyle layout;
    layout.position = gui::Position::Absolute;
    layout.left = gui::LayoutLength::Points(x);
    layout.top = gui::LayoutLength::Points(20.0f);
    layout.width = gui::LayoutLength::Points(w);
    layout.height = gui::LayoutLength::Points(h);
    widget.SetLayoutStyle(layout);
    // The scene holds the widget as a child, while the test keeps its own reference for the checks
    // after drawing.
    scene.root->AddChild(&widget);
}

TEST_F(ComboBoxGpuTest, AnOpenComboBoxShowsItsBoxAndList)
{
    Color const ground{0.30f, 0.30f, 0.30f, 1.0f};
    GuiGpuScene scene;
    // A machine without the font skips the test and doesn't fail it.
    if (!scene.Load(480.0f, 320.0f, ground))
        GTEST_SKIP() << "Roboto is not installed";
    MakeRenderer(false);
    VGContext vg(&scene.service);
    Configure(vg);

    auto box = core::MakeRef<gui::ComboBox>(core::DefaultAllocator());
    ComboGpuPlace(scene, *box, 20.0f, 160.0f, 24.0f);
    box->SetItemsText(core::String(u8"Low|Medium|High"));
    box->SetPlaceholder(core::String(u8"Quality"));
    box->SetSelectedIndex(1);
    // Laid out before the list opens, so the box already has its place and width. The update and
    // second layout after opening do the same for the list.
    scene.root->UpdateLayout();
    box->OpenDropdown();
    ASSERT_TRUE(box->IsOpen());
    scene.context->Update(16'000'000);
    scene.root->UpdateLayout();

    // Draws the root at scale 1; the samples below are read from the finished frame.
    Frame(
        vg,
        [&](VGContext& c)
        {
            gui::DrawContext dc(c, 1.0f);
            scene.root->DrawFrame(dc);
        },
        "gui-combo-box");

    // The box's background left of the arrow, away from the text.
    ExpectNear(At(20 + 130, 20 + 3), GuiGpuColour(box->GetBackgroundColor()), 4, "the combo box's background");
    // The list right below, exactly the box's width.
    gui::ListBox* const list = box->GetDropdown();
    // Stops here if there is no list, since its rectangle is read next.
    ASSERT_NE(list, nullptr);
    gui::Rect const listBox = scene.root->InRootSpace(*list);
    EXPECT_NEAR(listBox.x, 20.0f, 0.5f);
    // The box starts at 20 and is 24 high, so the list starts at 44.
    EXPECT_NEAR(listBox.y, 44.0f, 0.5f);
    EXPECT_NEAR(listBox.width, 160.0f, 0.5f);
    EXPECT_LE(listBox.height, 160.0f);
    // Three rows come to 72, so 60 leaves some room for rounding yet fails if a row is missing.
    EXPECT_GT(listBox.height, 60.0f) << "three rows of 24";
    // Four points in from the lower right corner, at about x = 20 + 160 - 4 = 176, away from the
    // left-aligned start of the rows.
    Rgba const inList =
        At(static_cast<u32>(listBox.x + listBox.width - 4.0f), static_cast<u32>(listBox.y + listBox.height - 4.0f));
    Rgba const plain = GuiGpuColour(ground);
    // Fails only if all three channels equal the ground, so the test doesn't depend on the list's
    // exact colour.
    EXPECT_FALSE(inList.r == plain.r && inList.g == plain.g && inList.b == plain.b) << "the list is drawn";
    // Far to the right of the box and list, which end at x = 180.
    ExpectNear(At(470, 310), plain, 3, "the root outside the box and list");
}

TEST_F(ComboBoxGpuTest, ATabViewWithAnOverflowingBarBesideAnOpenComboBox)
{
    Color const ground{0.30f, 0.30f, 0.30f, 1.0f};
    Color const accent{0.31f, 0.61f, 1.0f, 1.0f};
    Color const pageColour{0.16f, 0.17f, 0.21f, 1.0f};
    GuiGpuScene scene;
    if (!scene.Load(480.0f, 320.0f, ground))
        GTEST_SKIP() << "Roboto is not installed";
    MakeRenderer(false);
    VGContext vg(&scene.service);
    Configure(vg);

    auto view = core::MakeRef<gui::TabView>(core::DefaultAllocator());
    ComboGpuPlace(scene, *view, 20.0f, 180.0f, 200.0f);
    for (char8_t const* title : {u8"Graphics", u8"Audio", u8"Controls", u8"Network", u8"Advanced"})
    {
        gui::TabPage* const page = view->AddPage(title);
        gui::NodeBox box;
        // Each page gets the same flat background, a colour used nowhere else in the scene, so one
        // sample can tell a page from the ground.
        box.background = pageColour;
        page->SetBox(box, false);
    }
    view->SetSelectedIndex(1);
    // The bar's tabs and the view's pages share their indices: 1 is the "Audio" tab here and its
    // page further down.
    gui::Tab* const selected = view->GetBar()->GetTab(1);
    gui::NodeBox accentBox;
    accentBox.background = accent;
    // Only the selected tab gets the accent colour, so finding it in the picture shows which tab
    // was drawn there.
    selected->SetBox(accentBox, false);

    auto box = core::MakeRef<gui::ComboBox>(core::DefaultAllocator());
    // The view ends at x = 200 and this box starts at 300, so neither hides the other.
    ComboGpuPlace(scene, *box, 300.0f, 140.0f, 24.0f);
    box->SetItemsText(core::String(u8"Low|Medium|High"));
    box->SetPlaceholder(core::String(u8"Quality"));
    scene.root->UpdateLayout();
    box->OpenDropdown();
    ASSERT_TRUE(box->IsOpen());
    scene.context->Update(16'000'000);
    scene.root->UpdateLayout();

    // The test is about an overflowing bar, so it stops if the five titles happen to fit and the
    // button isn't shown.
    ASSERT_TRUE(view->GetBar()->GetListButton()->IsDisplayed()) << "five tabs overflow 180 px";
    EXPECT_EQ(view->GetSelectedPage(), view->GetPage(1));

    Frame(
        vg,
        [&](VGContext& c)
        {
            gui::DrawContext dc(c, 1.0f);
            scene.root->DrawFrame(dc);
        },
        "gui-tab-view");

    gui::Rect const tab = scene.root->InRootSpace(*selected);
    // Makes sure the tab has a real width, so that the sample 2 points in from its corner falls on
    // it.
    ASSERT_GT(tab.width, 10.0f);
    ExpectNear(At(static_cast<u32>(tab.x + 2.0f), static_cast<u32>(tab.y + 2.0f)), GuiGpuColour(accent), 4,
               "the selected tab where the layout put it");
    gui::Rect const page = scene.root->InRootSpace(*view->GetPage(1));
    // The page has to start where the tab ends, within half a point.
    EXPECT_NEAR(page.y, tab.y + tab.height, 0.5f) << "the page right below the bar";
    // Sampled near the lower right corner of the page, as far as possible from the bar above it.
    ExpectNear(At(static_cast<u32>(page.x + page.width - 4.0f), static_cast<u32>(page.y + page.height - 4.0f)),
               GuiGpuColour(pageColour), 4, "the selected tab's page");
    gui::Rect const list = scene.root->InRootSpace(*box->GetDropdown());
    EXPECT_NEAR(list.x, 300.0f, 0.5f);
    EXPECT_NEAR(list.width, 140.0f, 0.5f);
    // Near the upper right corner this time, at x = 300 + 140 - 4 = 436, within the list's first
    // row.
    Rgba const inList = At(static_cast<u32>(list.x + list.width - 4.0f), static_cast<u32>(list.y + 4.0f));
    Rgba const plain = GuiGpuColour(ground);
    EXPECT_FALSE(inList.r == plain.r && inList.g == plain.g && inList.b == plain.b) << "the open list is drawn";
    // Right of the combo box, which ends at 440, and below the view, which ends at 220.
    ExpectNear(At(470, 310), plain, 3, "the root outside the view and the box");
}

} // namespace
} // namespace foundation::vg::renderer::testing
