// Widgets on the GPU, read back: the pieces of a loading screen (a "Loading"
// label in Roboto, a progress bar at one half, a PNG picture from a folder);
// a checked box's tick, checked switches' knobs, a slider's fill and an open
// expander's triangle.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "../Widgets/WidgetTestResources.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Expander.h"
#include "Foundation/Gui/Widgets/Image.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"
#include "Foundation/Gui/Widgets/Slider.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace foundation::vg::renderer::testing
{
namespace
{

// Draws real widgets into a 128 x 128 target and judges the result by the pixels read back. Each
// test pins its widgets to fixed rectangles with WidgetGpuPlace, runs one context update, draws
// the root inside Frame and then samples with At. The widgets must be in the tree before the
// update, and the frame must be drawn before a pixel is read. The draw scale is 1, so the points
// given in layout are the pixel coordinates used in the checks. WidgetGpuNear judges one pixel,
// while WidgetGpuFind counts a colour over an area where the exact shape is not fixed.
constexpr u32 kWidgetPixels = 128;

class WidgetGpuTest : public VgGpuTest
{
public:
    WidgetGpuTest() : VgGpuTest(kWidgetPixels) {}
};

// Allows 3 steps of 255 per channel for rounding and blending, so an expected 79 accepts 76 to 82.
// Alpha is not compared.
bool WidgetGpuNear(Rgba p, int r, int g, int b)
{
    return std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3;
}

// Absolute position takes the widget out of its siblings' flow, so adding another one cannot move
// the coordinates the checks rely on. The style is a fresh one with five values set, not the
// node's own style amended.
template <class T>
T& WidgetGpuPlace(gui::Node& parent, core::RefPtr<T> const& node, float x, float y, float w, float h)
{
    gui::LayoutStyle style;
    style.position = gui::Position::Absolute;
    style.left = gui::LayoutLength::Points(x);
    style.top = gui::LayoutLength::Points(y);
    style.width = gui::LayoutLength::Points(w);
    style.height = gui::LayoutLength::Points(h);
    node->SetLayoutStyle(style);
    parent.AddChild(node.Get());
    return *node;
}

TEST_F(WidgetGpuTest, LoadingLabelBarAndPicture)
{
    char const* const regular = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
    if (!std::ifstream(regular).good())
        GTEST_SKIP() << "Roboto is not installed (fonts-roboto-unhinted)";
    // Declared before the drawing and GUI contexts, which are given its address, so it is
    // destroyed after them.
    fonts::TrueTypeFontService service{core::DefaultAllocator(), nullptr};
    fonts::FontLoadOptions options = fonts::FontLoadOptions::Default();
    options.pixelHeight = 20.0f;
    ASSERT_EQ(service.LoadFont(u8"Roboto", core::StringView(reinterpret_cast<char8_t const*>(regular)), options),
              core::ErrorCode::Ok);
    // Name and height repeat those passed to LoadFont, so this asks for the face just loaded.
    fonts::CachedFont* const font = service.GetFont(u8"Roboto", 20.0f);
    ASSERT_NE(font, nullptr);

    // A 16 x 16 picture: red left half, green right half.
    std::filesystem::path const folder = std::filesystem::temp_directory_path() / "quoravel-widget-gpu";
    // Succeeds as well when the folder already exists, for example after a run that stopped before
    // removing it.
    std::filesystem::create_directories(folder);
    {
        std::vector<u8> rgba(16 * 16 * 4);
        for (u32 y = 0; y < 16; ++y)
            for (u32 x = 0; x < 16; ++x)
            {
                // Rows are packed at 4 bytes a pixel: x = 8, y = 1 starts at byte (16 + 8) * 4 =
                // 96, the first green pixel of the second row.
                u8* const p = rgba.data() + (y * 16 + x) * 4;
                p[0] = x < 8 ? 220 : 20;
                p[1] = x < 8 ? 30 : 200;
                p[2] = 40;
                p[3] = 255;
            }
        image::Image const picture(16, 16, image::PixelFormat::RGBA8, {rgba.data(), rgba.size()});
        std::string const path = (folder / "logo.png").string();
        ASSERT_EQ(image::io::SaveImage(picture, gui::testing::View(path), image::io::ImageFileFormat::PNG, 90),
                  core::ErrorCode::Ok);
    }
    gui::testing::FolderResources resources(folder);

    MakeRenderer(false);
    VGContext vg(&service);
    Configure(vg);
    auto context = core::MakeRef<gui::GUIContext>(core::DefaultAllocator());
    context->SetFontService(&service);
    context->SetResourceProvider(&resources);
    auto root = core::MakeRef<gui::SceneRoot>(core::DefaultAllocator(), context);
    float const side = float(kWidgetPixels);
    root->SetViewportSize({side, side});
    gui::LayoutStyle rootStyle;
    rootStyle.width = gui::LayoutLength::Points(side);
    rootStyle.height = gui::LayoutLength::Points(side);
    root->SetLayoutStyle(rootStyle);

    auto label = core::MakeRef<gui::Label>(core::DefaultAllocator());
    label->SetFont(font);
    label->SetText(u8"Loading");
    WidgetGpuPlace(*root, label, 8.0f, 4.0f, 112.0f, 28.0f);
    auto bar = core::MakeRef<gui::ProgressBar>(core::DefaultAllocator());
    bar->SetValue(0.5);
    WidgetGpuPlace(*root, bar, 8.0f, 48.0f, 100.0f, 10.0f);
    auto picture = core::MakeRef<gui::Image>(core::DefaultAllocator());
    picture->SetSource(core::String(u8"logo.png"));
    WidgetGpuPlace(*root, picture, 8.0f, 80.0f, 32.0f, 32.0f);
    // One update once the whole tree is built; the frame below draws the state it leaves.
    context->Update(0);

    Frame(
        vg,
        [&](VGContext& v) {
            gui::DrawContext dc(v, 1.0f);
            root->DrawFrame(dc);
        },
        "gui-loading-widgets");
    // Removed after the frame, so the picture's file exists for as long as loading or drawing
    // could want it.
    std::filesystem::remove_all(folder);

    usize lit = 0;
    // Scans the label's own rectangle, 8 to 120 by 4 to 32. A pixel must pass 180 in the three
    // channels, which leaves out the dim edges of antialiased strokes.
    for (u32 y = 4; y < 32; ++y)
        for (u32 x = 8; x < 120; ++x)
            lit += At(x, y).r > 180 && At(x, y).g > 180 && At(x, y).b > 180 ? 1 : 0;
    EXPECT_GT(lit, 40u) << "the white \"Loading\" glyphs";
    usize outside = 0;
    // Row 40 lies between the label's bottom at 32 and the bar's top at 48, so it shows bare
    // background.
    for (u32 x = 0; x < kWidgetPixels; ++x)
        outside += At(x, 40).r > 40 ? 1 : 0;
    EXPECT_EQ(outside, 0u) << "nothing between the label and the bar";

    // The bar spans x 8 to 108, so one half ends at 58. The samples stop at 52 and start again at
    // 62 to stay off that edge; row 53 is the middle of 48 to 58.
    for (u32 x : {20u, 40u, 52u})
        EXPECT_TRUE(WidgetGpuNear(At(x, 53), 79, 161, 217)) << "fill at " << x;
    for (u32 x : {62u, 80u, 95u})
        EXPECT_TRUE(WidgetGpuNear(At(x, 53), 61, 66, 77)) << "track at " << x;

    // The 16 pixel picture is drawn 32 wide from x = 8, so its colours meet at x = 24. Both
    // samples are 8 pixels from there, where scaling does not mix them.
    Rgba const left = At(16, 96);
    Rgba const right = At(32, 96);
    EXPECT_TRUE(WidgetGpuNear(left, 220, 30, 40)) << left.r << " " << left.g << " " << left.b;
    EXPECT_TRUE(WidgetGpuNear(right, 20, 200, 40)) << right.r << " " << right.g << " " << right.b;
}

// Counts pixels near a colour inside [x0, x1) x [y0, y1) and their mean x.
struct WidgetGpuCount
{
    usize count = 0;
    // Stays 0 when nothing matched, which would pass a "left of" check, so the tests look at the
    // count first.
    double meanX = 0.0;
};

// Takes the pixel reader as a callable because At belongs to the fixture. The upper bounds are
// exclusive, so a widget at 4 with width 20 is searched as 4 to 24. Columns count by index:
// matches at 10 and 11 give a mean of 10.5.
template <class F>
WidgetGpuCount WidgetGpuFind(F const& at, u32 x0, u32 y0, u32 x1, u32 y1, int r, int g, int b, int tolerance)
{
    WidgetGpuCount found;
    double sum = 0.0;
    for (u32 y = y0; y < y1; ++y)
        for (u32 x = x0; x < x1; ++x)
        {
            Rgba const p = at(x, y);
            if (std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance)
            {
                ++found.count;
                sum += x;
            }
        }
    found.meanX = found.count > 0 ? sum / double(found.count) : 0.0;
    return found;
}

TEST_F(WidgetGpuTest, CheckBoxSwitchSliderAndExpander)
{
    MakeRenderer(false);
    // These widgets are given no text, so the context needs no font service.
    VGContext vg(nullptr);
    Configure(vg);
    auto context = core::MakeRef<gui::GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<gui::SceneRoot>(core::DefaultAllocator(), context);
    float const side = float(kWidgetPixels);
    root->SetViewportSize({side, side});
    gui::LayoutStyle rootStyle;
    rootStyle.width = gui::LayoutLength::Points(side);
    rootStyle.height = gui::LayoutLength::Points(side);
    root->SetLayoutStyle(rootStyle);

    auto box = core::MakeRef<gui::CheckBox>(core::DefaultAllocator());
    box->SetChecked(true);
    WidgetGpuPlace(*root, box, 4.0f, 4.0f, 20.0f, 20.0f);
    auto on = core::MakeRef<gui::ToggleSwitch>(core::DefaultAllocator());
    on->SetChecked(true);
    WidgetGpuPlace(*root, on, 4.0f, 32.0f, 36.0f, 20.0f);
    auto rtl = core::MakeRef<gui::ToggleSwitch>(core::DefaultAllocator());
    rtl->SetChecked(true);
    rtl->SetDirectionName(u8"rtl");
    WidgetGpuPlace(*root, rtl, 64.0f, 32.0f, 36.0f, 20.0f);
    auto slider = core::MakeRef<gui::Slider>(core::DefaultAllocator());
    slider->SetValue(0.5);
    WidgetGpuPlace(*root, slider, 4.0f, 60.0f, 120.0f, 24.0f);
    auto expander = core::MakeRef<gui::Expander>(core::DefaultAllocator());
    expander->SetOpen(true);
    WidgetGpuPlace(*root, expander, 4.0f, 96.0f, 60.0f, 24.0f);
    context->Update(0);

    Frame(
        vg,
        [&](VGContext& v) {
            gui::DrawContext dc(v, 1.0f);
            root->DrawFrame(dc);
        },
        "gui-toggle-widgets");
    auto at = [this](u32 x, u32 y) { return At(x, y); };

    WidgetGpuCount const tick = WidgetGpuFind(at, 4, 4, 24, 24, 79, 161, 217, 6);
    EXPECT_GT(tick.count, 12u) << "the checked box's tick";

    // The checked track is the accent; the light knob sits at its right end,
    // or at its left under right to left.
    EXPECT_GT(WidgetGpuFind(at, 4, 32, 40, 52, 79, 161, 217, 6).count, 60u) << "the checked track";
    WidgetGpuCount const knob = WidgetGpuFind(at, 4, 32, 40, 52, 240, 245, 250, 8);
    ASSERT_GT(knob.count, 20u);
    // The switch spans 4 to 40, so its centre is 22; the extra 4 pixels reject a knob resting in
    // the middle. The right-to-left switch spans 64 to 100 and uses its centre 82 in the same way.
    EXPECT_GT(knob.meanX, 22.0 + 4.0) << "knob right of the switch's centre";
    WidgetGpuCount const knobRtl = WidgetGpuFind(at, 64, 32, 100, 52, 240, 245, 250, 8);
    ASSERT_GT(knobRtl.count, 20u);
    EXPECT_LT(knobRtl.meanX, 82.0 - 4.0) << "knob left of the centre under right to left";

    // The slider's fill runs from its start to the thumb at the middle.
    WidgetGpuCount const fill = WidgetGpuFind(at, 4, 60, 124, 84, 79, 161, 217, 6);
    ASSERT_GT(fill.count, 40u);
    // The slider spans 4 to 124 with its middle at 64. A fill from the start to there averages
    // near 34, whereas a full-width one would average about 64.
    EXPECT_LT(fill.meanX, 64.0) << "the fill lies before the middle";
    EXPECT_TRUE(WidgetGpuNear(At(30, 72), 79, 161, 217)) << "fill at 30";
    EXPECT_FALSE(WidgetGpuNear(At(100, 72), 79, 161, 217)) << "no fill past the thumb";

    // The open triangle in the header's 12 x 12 indicator points down: wider
    // than tall, in the default chevron colour.
    u32 minX = 999, maxX = 0, minY = 999, maxY = 0;
    for (u32 y = 96; y < 120; ++y)
        for (u32 x = 4; x < 30; ++x)
        {
            Rgba const p = At(x, y);
            if (std::abs(p.r - 204) <= 12 && std::abs(p.g - 214) <= 12 && std::abs(p.b - 230) <= 12)
            {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    // With no match minX stays 999 and maxX 0, so this stops the test before the unsigned
    // subtractions below could wrap round.
    ASSERT_LE(minX, maxX) << "the disclosure triangle";
    EXPECT_GE(maxX - minX + 1, 6u);
    EXPECT_LE(maxY - minY + 1, 5u);
    EXPECT_GT(maxX - minX, maxY - minY) << "open: pointing down";
}

} // namespace
} // namespace foundation::vg::renderer::testing
