// The pieces of a loading screen on the GPU: a "Loading" label in Roboto, a
// progress bar at one half and a PNG picture from a folder, read back.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "../WidgetTestResources.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/DrawContext.h"
#include "Foundation/Gui/Image.h"
#include "Foundation/Gui/Label.h"
#include "Foundation/Gui/ProgressBar.h"
#include "Foundation/Gui/SceneRoot.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace foundation::vg::renderer::testing
{
namespace
{

constexpr u32 kWidgetPixels = 128;

class WidgetGpuTest : public VgGpuTest
{
public:
    WidgetGpuTest() : VgGpuTest(kWidgetPixels) {}
};

bool WidgetGpuNear(Rgba p, int r, int g, int b)
{
    return std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3;
}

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
    fonts::TrueTypeFontService service{core::DefaultAllocator(), nullptr};
    fonts::FontLoadOptions options = fonts::FontLoadOptions::Default();
    options.pixelHeight = 20.0f;
    ASSERT_EQ(service.LoadFont(u8"Roboto", core::StringView(reinterpret_cast<char8_t const*>(regular)), options),
              core::ErrorCode::Ok);
    fonts::CachedFont* const font = service.GetFont(u8"Roboto", 20.0f);
    ASSERT_NE(font, nullptr);

    // A 16 x 16 picture: red left half, green right half.
    std::filesystem::path const folder = std::filesystem::temp_directory_path() / "quoravel-widget-gpu";
    std::filesystem::create_directories(folder);
    {
        std::vector<u8> rgba(16 * 16 * 4);
        for (u32 y = 0; y < 16; ++y)
            for (u32 x = 0; x < 16; ++x)
            {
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
    context->Update(0);

    Frame(
        vg,
        [&](VGContext& v) {
            gui::DrawContext dc(v, 1.0f);
            root->DrawFrame(dc);
        },
        "gui-loading-widgets");
    std::filesystem::remove_all(folder);

    usize lit = 0;
    for (u32 y = 4; y < 32; ++y)
        for (u32 x = 8; x < 120; ++x)
            lit += At(x, y).r > 180 && At(x, y).g > 180 && At(x, y).b > 180 ? 1 : 0;
    EXPECT_GT(lit, 40u) << "the white \"Loading\" glyphs";
    usize outside = 0;
    for (u32 x = 0; x < kWidgetPixels; ++x)
        outside += At(x, 40).r > 40 ? 1 : 0;
    EXPECT_EQ(outside, 0u) << "nothing between the label and the bar";

    for (u32 x : {20u, 40u, 52u})
        EXPECT_TRUE(WidgetGpuNear(At(x, 53), 79, 161, 217)) << "fill at " << x;
    for (u32 x : {62u, 80u, 95u})
        EXPECT_TRUE(WidgetGpuNear(At(x, 53), 61, 66, 77)) << "track at " << x;

    Rgba const left = At(16, 96);
    Rgba const right = At(32, 96);
    EXPECT_TRUE(WidgetGpuNear(left, 220, 30, 40)) << left.r << " " << left.g << " " << left.b;
    EXPECT_TRUE(WidgetGpuNear(right, 20, 200, 40)) << right.r << " " << right.g << " " << right.b;
}

} // namespace
} // namespace foundation::vg::renderer::testing
