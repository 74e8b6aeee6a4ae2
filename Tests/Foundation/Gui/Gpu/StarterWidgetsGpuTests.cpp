// The Starter sample's widget page (Samples/Starter/Gui/Widgets.xml), loaded
// through the element registry, laid out at the sample's 1280 x 720 window and
// drawn on the GPU: the checked box's tick and the progress bar's fill show
// the accent where the layout put them.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "../GuiTestSupport.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace foundation::vg::renderer::testing
{
namespace
{

// Reads a markup page from the source tree, builds its widgets and compares the drawn pixels with
// the bounds the widgets report. The page is attached to a plain root and updated once, which has
// to happen before bounds are read. The tick's rectangle comes from the check box's indicator
// part; the bar is split at the value its widget reports, so the page may change that value
// without the test being edited. Both checks count accent pixels through one helper.
constexpr u32 kStarterWidth = 1280;
constexpr u32 kStarterHeight = 720;

class StarterWidgetsGpuTest : public VgGpuTest
{
public:
    StarterWidgetsGpuTest() : VgGpuTest(kStarterWidth, kStarterHeight) {}
};

std::string StarterWidgetsDocument()
{
    // Without the variable the path starts at the working directory. A file that cannot be opened
    // gives an empty string, which the test turns into a failure naming the path.
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    std::ifstream file(std::string(root != nullptr ? root : ".") + "/Samples/Starter/Gui/Widgets.xml", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Pixels within 6 of the accent (0.31, 0.63, 0.85) inside a screen rectangle.
template <class F>
usize StarterAccentIn(F const& at, gui::Rect const& rect)
{
    usize count = 0;
    // The rectangle is clipped to the target. One that lies wholly past the right or bottom edge
    // gives a start beyond its end, so the loops do not run and the count is 0.
    u32 const x0 = u32(std::max(rect.x, 0.0f));
    u32 const y0 = u32(std::max(rect.y, 0.0f));
    u32 const x1 = std::min(u32(rect.x + rect.width), kStarterWidth);
    u32 const y1 = std::min(u32(rect.y + rect.height), kStarterHeight);
    for (u32 y = y0; y < y1; ++y)
        for (u32 x = x0; x < x1; ++x)
        {
            Rgba const p = at(x, y);
            // The accent in bytes: 0.31 * 255 = 79, 0.63 * 255 = 161 and 0.85 * 255 = 217,
            // rounded. All three channels must be close; red, for one, passes from 73 to 85.
            count += std::abs(p.r - 79) <= 6 && std::abs(p.g - 161) <= 6 && std::abs(p.b - 217) <= 6 ? 1 : 0;
        }
    return count;
}

TEST_F(StarterWidgetsGpuTest, TheWidgetPageLoadsCleanlyAndShowsTheTickAndTheFill)
{
    std::string const markup = StarterWidgetsDocument();
    ASSERT_FALSE(markup.empty()) << "Samples/Starter/Gui/Widgets.xml";
    gui::RegisterGuiElements();
    gui::ElementSet const elements = gui::ElementSet::All();
    gui::MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr,
                             gui::LengthContext{16.0f, 16.0f, float(kStarterWidth), float(kStarterHeight)});
    core::Array<gui::GuiDiagnostic> diagnostics;
    loader.SetDiagnostics(&diagnostics);
    core::RefPtr<gui::Node> page =
        loader.LoadFromString(core::StringView(reinterpret_cast<char8_t const*>(markup.data()), markup.size()));
    ASSERT_TRUE(page);
    for (gui::GuiDiagnostic const& diagnostic : diagnostics)
        ADD_FAILURE() << "line " << diagnostic.line << ": " << gui::testing::Text(diagnostic.message.View());

    MakeRenderer(false);
    // No font service is given; the checks look only at the tick and the fill, not at text.
    VGContext vg(nullptr);
    Configure(vg);
    auto context = core::MakeRef<gui::GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<gui::SceneRoot>(core::DefaultAllocator(), context);
    root->SetViewportSize({float(kStarterWidth), float(kStarterHeight)});
    gui::LayoutStyle rootStyle;
    rootStyle.width = gui::LayoutLength::Points(float(kStarterWidth));
    rootStyle.height = gui::LayoutLength::Points(float(kStarterHeight));
    root->SetLayoutStyle(rootStyle);
    root->AddChild(page.Get());
    // Lays the page out, so the bounds read below are those that get drawn.
    context->Update(0);

    gui::UIWidget* const sound = gui::FindWidgetById(*root, u8"sound");
    gui::UIWidget* const progress = gui::FindWidgetById(*root, u8"progress");
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(progress, nullptr);
    gui::CheckBox const& box = static_cast<gui::CheckBox const&>(*sound);
    // The page itself must declare the box checked, as the test sends no input that would tick it.
    ASSERT_TRUE(box.IsChecked());
    ASSERT_NE(box.GetIndicatorPart(), nullptr);
    gui::Rect const tick = box.GetIndicatorPart()->GetScreenBounds();
    gui::Rect const bar = progress->GetScreenBounds();
    ASSERT_GT(tick.width, 4.0f);
    ASSERT_GT(bar.width, 100.0f);
    // Used below as a fraction of the bar's width, so it has to lie between 0 and 1, far enough
    // from both ends to leave each part some width.
    double const shown = static_cast<gui::ProgressBar const&>(*progress).GetValue();

    Frame(
        vg,
        [&](VGContext& v) {
            gui::DrawContext dc(v, 1.0f);
            root->DrawFrame(dc);
        },
        "gui-starter-widgets");
    auto at = [this](u32 x, u32 y) { return At(x, y); };

    EXPECT_GT(StarterAccentIn(at, tick), 12u) << "the checked box's tick at " << tick.x << ", " << tick.y;
    // The fill covers the bar up to its value and stops there.
    gui::Rect const filled(bar.x + 2.0f, bar.y + 2.0f, bar.width * float(shown) - 4.0f, bar.height - 4.0f);
    // The two areas keep off the outer edges and the boundary. For a bar at x = 100, 200 wide,
    // with value 0.5, the filled part spans 102 to 198 and the empty part 204 to 298.
    gui::Rect const empty(bar.x + bar.width * float(shown) + 4.0f, bar.y + 2.0f,
                          bar.width * (1.0f - float(shown)) - 6.0f, bar.height - 4.0f);
    // A tenth of the area may miss the accent: 96 x 16 = 1536 pixels need more than 1382.
    EXPECT_GT(StarterAccentIn(at, filled), usize(filled.width * filled.height * 0.9f)) << "the bar's fill";
    EXPECT_EQ(StarterAccentIn(at, empty), 0u) << "no fill past the value";
}

} // namespace
} // namespace foundation::vg::renderer::testing
