// The Starter sample's menus page (Samples/Starter/Gui/Menus.xml), loaded
// through the element registry without diagnostics, with the "Welcome" toast
// posted to its host as the game script does, laid out at 1280 x 720 and
// drawn on the GPU: the menu bar, the selected tab and the toast card show
// where the layout puts them.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "../GuiTestSupport.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Windows/ComboBox.h"
#include "Foundation/Gui/Windows/Menu.h"
#include "Foundation/Gui/Windows/MenuBar.h"
#include "Foundation/Gui/Windows/MessageBox.h"
#include "Foundation/Gui/Windows/TabView.h"
#include "Foundation/Gui/Windows/Toast.h"
#include "GuiGpuScene.h"

#include <algorithm>
#include <cstdlib>

namespace foundation::vg::renderer::testing
{
namespace
{

// Checks a markup page in two stages, first as a widget tree and then as pixels. The markup is
// parsed into nodes, hung under the scene's root, styled by a small sheet and found again by
// widget ids; a toast is then posted, and the tree is styled and laid out once more. The
// rectangles taken from that layout decide where the rendered frame is sampled. Style, update and
// layout therefore have to be finished before a rectangle is read or the frame is drawn.
constexpr u32 kMenusWidth = 1280;
constexpr u32 kMenusHeight = 720;

class StarterMenusGpuTest : public VgGpuTest
{
public:
    StarterMenusGpuTest() : VgGpuTest(kMenusWidth, kMenusHeight) {}
};

// Pixels of a screen rectangle that differ from a colour by more than 8.
template <class F>
usize StarterMenusInkIn(F const& at, gui::Rect const& rect, Rgba ground)
{
    // One channel is enough to count a pixel, and a difference of exactly 8 does not count. Edges
    // are truncated and the far edge is left out: x = 10.6 with width 20 covers columns 10 to 29.
    // Parts of the rectangle beyond the target are clipped, so the reader is not asked for pixels
    // outside it.
    usize count = 0;
    for (u32 y = u32(std::max(rect.y, 0.0f)); y < std::min(u32(rect.y + rect.height), kMenusHeight); ++y)
        for (u32 x = u32(std::max(rect.x, 0.0f)); x < std::min(u32(rect.x + rect.width), kMenusWidth); ++x)
        {
            Rgba const p = at(x, y);
            count += std::abs(p.r - ground.r) > 8 || std::abs(p.g - ground.g) > 8 || std::abs(p.b - ground.b) > 8;
        }
    return count;
}

TEST_F(StarterMenusGpuTest, TheMenusPageLoadsCleanlyAndShowsItsBarTabAndToast)
{
    std::string const markup = GuiGpuSourceFile("Samples/Starter/Gui/Menus.xml");
    ASSERT_FALSE(markup.empty()) << "Samples/Starter/Gui/Menus.xml";
    Color const ground{0.30f, 0.30f, 0.30f, 1.0f};
    GuiGpuScene scene;
    if (!scene.Load(float(kMenusWidth), float(kMenusHeight), ground))
        GTEST_SKIP() << "Roboto is not installed";
    gui::RegisterGuiElements();
    gui::ElementSet const elements = gui::ElementSet::All();
    // The last two lengths are the size of the target, the same size the scene was loaded with.
    gui::MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr,
                             gui::LengthContext{16.0f, 16.0f, float(kMenusWidth), float(kMenusHeight)});
    core::Array<gui::GuiDiagnostic> diagnostics;
    loader.SetDiagnostics(&diagnostics);
    core::RefPtr<gui::Node> page =
        loader.LoadFromString(core::StringView(reinterpret_cast<char8_t const*>(markup.data()), markup.size()));
    ASSERT_TRUE(page);
    // Each diagnostic is a non-fatal failure, so one run lists them all with their lines, and a
    // page that loads with complaints still fails the test.
    for (gui::GuiDiagnostic const& diagnostic : diagnostics)
        ADD_FAILURE() << "line " << diagnostic.line << ": " << gui::testing::Text(diagnostic.message.View());
    scene.root->AddChild(page.Get());
    // The sheet the game GUI would bring: Roboto everywhere, the selected tab
    // in the accent, toast cards on a panel colour.
    gui::StyleManager styles(gui::CSSParser::Parse(
        u8"* { font-family: Roboto; font-size: 14px; color: #ebedf2; } tab:checked { background-color: #4fa1d9; } "
        u8"toast { background-color: #2b2f38; }",
        u8"menus", nullptr));
    styles.SetFontService(&scene.service);
    styles.ApplyTree(*scene.root);

    // static_cast checks nothing at run time, so each id must belong to an element of the type
    // named here. A missing id stays null through the cast and is stopped by the assertions below,
    // before the first use.
    auto* const bar = static_cast<gui::MenuBar*>(gui::FindWidgetById(*scene.root, u8"menu-bar"));
    auto* const tabs = static_cast<gui::TabView*>(gui::FindWidgetById(*scene.root, u8"tabs"));
    auto* const box = static_cast<gui::MessageBox*>(gui::FindWidgetById(*scene.root, u8"quit-box"));
    auto* const quality = static_cast<gui::ComboBox*>(gui::FindWidgetById(*scene.root, u8"quality"));
    auto* const host = static_cast<gui::ToastHost*>(gui::FindWidgetById(*scene.root, u8"toasts"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(quality, nullptr);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(tabs->GetPageCount(), 2);
    EXPECT_EQ(tabs->GetSelectedIndex(), 0);
    EXPECT_EQ(gui::testing::Text(quality->GetItemsText().View()), "Low|Medium|High");
    EXPECT_EQ(gui::testing::Text(quality->GetPlaceholder().View()), "Quality");
    EXPECT_EQ(gui::testing::Text(box->GetMessage()), "Quit the game?");
    // Fatal, unlike its neighbours, because the next line reads the buttons at 0 and 1.
    ASSERT_EQ(box->ButtonCount(), 2u);
    EXPECT_EQ(gui::testing::Text(box->ButtonNameAt(0)) + " " + gui::testing::Text(box->ButtonNameAt(1)), "no yes");

    gui::ToastRequest welcome;
    welcome.Title = core::String(u8"Welcome");
    // The return value matters later: GetCard(1) asks for the card by this number. With a single
    // card shown, it is not a position counted from zero.
    EXPECT_EQ(host->Post(welcome), 1u);
    // The sheet was applied before the toast was posted, so the tree is styled again for the card
    // to get its font and panel colour. The update and the layout follow, as both depend on the
    // styled tree.
    styles.ApplyTree(*scene.root);
    scene.context->Update(16'000'000);
    scene.root->UpdateLayout();
    ASSERT_EQ(host->ShownCount(), 1u);
    gui::ToastCard* const card = host->GetCard(1);
    ASSERT_NE(card, nullptr);

    // Root space serves as pixel space below, because the root has the size of the target and is
    // drawn at scale 1.
    gui::Rect const barBox = scene.root->InRootSpace(*bar);
    gui::Tab* const selected = tabs->GetBar()->GetTab(0);
    gui::Rect const tabBox = scene.root->InRootSpace(*selected);
    gui::Rect const cardBox = scene.root->InRootSpace(*card);
    EXPECT_NEAR(barBox.y, 0.0f, 0.5f);
    ASSERT_GT(barBox.width, 20.0f) << "the File menu's button";
    EXPECT_GT(tabBox.width, 20.0f);
    EXPECT_GT(tabBox.y, barBox.y + barBox.height) << "the tabs sit below the menu bar";
    ASSERT_GT(cardBox.width, 20.0f);
    ASSERT_GT(cardBox.height, 10.0f);
    EXPECT_TRUE(tabs->GetPage(0)->IsDisplayed());
    EXPECT_FALSE(tabs->GetPage(1)->IsDisplayed());

    MakeRenderer(false);
    VGContext vg(&scene.service);
    Configure(vg);
    Frame(
        vg,
        [&](VGContext& v)
        {
            gui::DrawContext dc(v, 1.0f);
            scene.root->DrawFrame(dc);
        },
        "gui-starter-menus");
    auto at = [this](u32 x, u32 y) { return At(x, y); };
    Rgba const plain = GuiGpuColour(ground);
    // Two pixels in from the bottom right corner, away from the title. The sheet above gives the
    // bar no background, so this colour does not come from there.
    ExpectNear(At(u32(barBox.x + barBox.width - 2.0f), u32(barBox.y + barBox.height - 2.0f)),
               GuiGpuColour(Color{0.13f, 0.15f, 0.18f, 1.0f}), 4, "the menu bar where the layout put it");
    // Measured against the bar's own colour, so what counts is the title's glyphs and not the bar
    // itself.
    EXPECT_GT(StarterMenusInkIn(at, barBox, GuiGpuColour(Color{0.13f, 0.15f, 0.18f, 1.0f})), 20u) << "its File title";
    // These bytes are the sheet's #4fa1d9, so the two must be changed together. One pixel in from
    // the corner keeps clear of the tab's label.
    ExpectNear(At(u32(tabBox.x + 1.0f), u32(tabBox.y + 1.0f)), Rgba{0x4f, 0xa1, 0xd9, 255}, 4,
               "the selected tab in the accent where the layout put it");
    // Half of the card's area has to differ from the ground: a card of 200 x 50 would need more
    // than 5000 such pixels.
    EXPECT_GT(StarterMenusInkIn(at, cardBox, plain), usize(cardBox.width * cardBox.height * 0.5f))
        << "the toast card at " << cardBox.x << ", " << cardBox.y;
    ExpectNear(At(kMenusWidth - 300, kMenusHeight / 2), plain, 3, "the root away from the widgets");
}

} // namespace
} // namespace foundation::vg::renderer::testing
