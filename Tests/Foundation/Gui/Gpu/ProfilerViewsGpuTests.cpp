// The profiler views over a fixed capture, drawn through the root's frame
// and the vector renderer into a 400 x 600 target: the overlay's panel over
// the ground with its plot and graph, and a frame strip with a budget whose
// bars take the on-time, over, far-over and chosen colours, a style part
// overriding one fallback.
#include "../../Profiler/Fixtures/FixedSource.h"
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "GuiGpuScene.h"
#include "Foundation/Gui/DrawContext.h"
#include "Foundation/Gui/NodeBox.h"
#include "Foundation/Profiler/Gui/FrameStrip.h"
#include "Foundation/Profiler/Gui/ProfilerOverlay.h"

namespace foundation::vg::renderer::testing
{
namespace
{

class ProfilerViewsGpuTest : public VgGpuTest
{
public:
    ProfilerViewsGpuTest() : VgGpuTest(400, 600) {}
};

Rgba ProfilerViewsOver(Color c, Color ground)
{
    return {LinearBlendByte(c.r, c.a, ground.r), LinearBlendByte(c.g, c.a, ground.g), LinearBlendByte(c.b, c.a, ground.b), 255};
}

TEST_F(ProfilerViewsGpuTest, TheOverlayPanelAndTheStripBarsShowTheirColours)
{
    Color const ground{0.30f, 0.30f, 0.30f, 1.0f};
    GuiGpuScene scene;
    if (!scene.Load(400.0f, 600.0f, ground))
        GTEST_SKIP() << "Roboto is not installed";
    MakeRenderer(false);
    VGContext vg(&scene.service);
    Configure(vg);

    // Ten frames at 1 MHz: 16, 17, 40 ms and so on; frame 5 is chosen.
    profiler::testing::FixedSource source;
    source.frequency = 1000000;
    u64 const lengths[10] = {16000, 17000, 40000, 16000, 16000, 16000, 16000, 16000, 16000, 16000};
    for (u64 f = 0; f < 10; ++f)
        source.AddFrame(f, f * 50000, f * 50000 + lengths[f]);
    namespace pgui = profiler::gui;
    auto focus = core::MakeRef<pgui::ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    auto overlay = core::MakeRef<pgui::ProfilerOverlay>(core::DefaultAllocator());
    auto axis = core::MakeRef<pgui::FrameAxis>(core::DefaultAllocator(), core::DefaultAllocator());
    auto strip = core::MakeRef<pgui::FrameStrip>(core::DefaultAllocator());
    gui::LayoutStyle fill;
    fill.position = gui::Position::Absolute;
    fill.width = gui::LayoutLength::Points(400.0f);
    fill.height = gui::LayoutLength::Points(400.0f);
    overlay->SetLayoutStyle(fill);
    gui::LayoutStyle below = fill;
    below.height = gui::LayoutLength::Points(64.0f);
    below.top = gui::LayoutLength::Points(420.0f);
    // 128 px of labels and a 200 px plot: 20 px a frame.
    below.width = gui::LayoutLength::Points(328.0f);
    strip->SetLayoutStyle(below);
    scene.root->AddChild(overlay.Get());
    scene.root->AddChild(strip.Get());
    for (gui::UINode* node : {static_cast<gui::UINode*>(overlay.Get()), static_cast<gui::UINode*>(strip.Get())})
    {
        gui::UINode::TextStyle text = node->GetTextStyle();
        text.Font = scene.font;
        node->ChangeTextStyle(text);
    }
    overlay->SetProfileFocus(focus);
    strip->SetProfileFocus(focus);
    strip->SetFrameAxis(axis);
    strip->SetBudgetMs(16.7f);
    focus->SetSource(&source);
    focus->SetFrame(5);
    gui::PartStyle onTime;
    onTime.backgroundSet = true;
    onTime.box.background = Color{0.9f, 0.9f, 0.1f, 1.0f};
    strip->SetPartStyle(u8"on-time", onTime);
    scene.root->UpdateLayout();
    overlay->Refresh();

    Frame(vg,
          [&](VGContext& c)
          {
              gui::DrawContext dc(c, 1.0f);
              scene.root->DrawFrame(dc);
          },
          "profiler-views");

    gui::Rect const panel = scene.root->InRootSpace(*overlay);
    ASSERT_NEAR(panel.width, 400.0f, 0.5f);
    // The panel: 360 wide from x 32, y 8, 359 high; its lower part has no text.
    ExpectNear(At(40, 355), ProfilerViewsOver(Color{0.05f, 0.06f, 0.08f, 0.82f}, ground), 6, "the panel");
    ExpectNear(At(20, 200), Rgba{ToByte(ground.r), ToByte(ground.g), ToByte(ground.b), 255}, 2, "beside the panel");
    // The plot under the graph's lowest point: the CPU fill over the plot over the panel.
    Rgba const panelOnly = At(40, 355);
    Rgba const plot = At(42, 16 + 62);
    EXPECT_NE(plot.b, panelOnly.b) << "the plot and the graph's fill";

    gui::Rect const bars = scene.root->InRootSpace(*strip);
    auto bar = [&](u32 frame) { return At(static_cast<u32>(bars.x + 128.0f + 20.0f * frame + 10.0f), static_cast<u32>(bars.y + 62.0f)); };
    ExpectNear(bar(0), Rgba{ToByte(0.9f), ToByte(0.9f), ToByte(0.1f), 255}, 4, "an on-time bar, styled");
    ExpectNear(bar(1), Rgba{ToByte(0.79f), ToByte(0.60f), ToByte(0.18f), 255}, 4, "an over bar");
    ExpectNear(bar(2), Rgba{ToByte(0.78f), ToByte(0.31f), ToByte(0.25f), 255}, 4, "a far-over bar");
    ExpectNear(bar(5), Rgba{ToByte(0.18f), ToByte(0.43f), ToByte(0.87f), 255}, 8, "the chosen bar under the box's fill");
}

} // namespace
} // namespace foundation::vg::renderer::testing
