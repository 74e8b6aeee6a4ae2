// The profiler views over a fixed capture, drawn through the root's frame
// and the vector renderer into a 400 x 600 target: the overlay's panel over
// the ground with its plot and graph, and a frame strip with a budget whose
// bars take the on-time, over, far-over and chosen colours, a style part
// overriding one fallback.
#include "../../Profiler/Fixtures/FixedSource.h"
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "GuiGpuScene.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/NodeBox.h"
#include "Foundation/Profiler/Gui/FrameStrip.h"
#include "Foundation/Profiler/Gui/ProfilerOverlay.h"
#include "Foundation/Profiler/Gui/ProfileTimeline.h"
#include "Foundation/Profiler/Gui/ScopeTable.h"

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

// A view at the root's left edge, `top` down, in the scene's font.
void ProfilerViewsPlace(GuiGpuScene& scene, gui::UINode& node, float top, float width, float height)
{
    gui::LayoutStyle style;
    style.position = gui::Position::Absolute;
    style.top = gui::LayoutLength::Points(top);
    style.width = gui::LayoutLength::Points(width);
    style.height = gui::LayoutLength::Points(height);
    node.SetLayoutStyle(style);
    scene.root->AddChild(&node);
    gui::UINode::TextStyle text = node.GetTextStyle();
    text.Font = scene.font;
    node.ChangeTextStyle(text);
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
    ProfilerViewsPlace(scene, *overlay, 0.0f, 400.0f, 400.0f);
    // 128 px of labels and a 200 px plot: 20 px a frame.
    ProfilerViewsPlace(scene, *strip, 420.0f, 328.0f, 64.0f);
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

class ProfilerTimelineGpuTest : public VgGpuTest
{
public:
    ProfilerTimelineGpuTest() : VgGpuTest(800, 400) {}
};

Rgba ProfilerViewsOverPixel(Color c, Rgba under)
{
    Color const below{static_cast<float>(under.r) / 255.0f, static_cast<float>(under.g) / 255.0f, static_cast<float>(under.b) / 255.0f, 1.0f};
    return ProfilerViewsOver(c, below);
}

// A timeline 800 x 250 over a scope table 800 x 140: one 10 ms frame at
// 1 MHz, "Update" chosen and a span marked over most of it; Main holds
// Update over 100 tiny scopes, Worker is folded.
TEST_F(ProfilerTimelineGpuTest, BarsHatchingFoldedLanesTheSpanAndTheChosenRow)
{
    Color const ground{0.30f, 0.30f, 0.30f, 1.0f};
    GuiGpuScene scene;
    if (!scene.Load(800.0f, 400.0f, ground))
        GTEST_SKIP() << "Roboto is not installed";
    MakeRenderer(false);
    VGContext vg(&scene.service);
    Configure(vg);

    profiler::testing::FixedSource source;
    source.frequency = 1000000;
    source.AddThreadInfo("Main");
    source.AddThreadInfo("Worker");
    u32 const update = source.Name("Update");
    u32 const tiny = source.Name("Tiny");
    profiler::FrameRecord& frame = source.AddFrame(0, 0, 10000);
    profiler::ThreadFrame& main = profiler::testing::FixedSource::AddThread(frame, 0);
    for (u64 i = 0; i < 100; ++i)
        main.events.PushBack(profiler::testing::Scope(tiny, 1, 6500 + 20 * i, 6510 + 20 * i));
    main.events.PushBack(profiler::testing::Scope(update, 0, 1000, 6000));
    main.events.PushBack(profiler::testing::Scope(source.Name("Idle"), 0, 6500, 9000));
    profiler::testing::FixedSource::AddThread(frame, 1).events.PushBack(profiler::testing::Scope(update, 0, 2000, 5000));

    namespace pgui = profiler::gui;
    auto focus = core::MakeRef<pgui::ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    auto timeline = core::MakeRef<pgui::ProfileTimeline>(core::DefaultAllocator());
    auto table = core::MakeRef<pgui::ScopeTable>(core::DefaultAllocator());
    ProfilerViewsPlace(scene, *timeline, 0.0f, 800.0f, 250.0f);
    ProfilerViewsPlace(scene, *table, 260.0f, 800.0f, 140.0f);
    timeline->SetProfileFocus(focus);
    table->SetProfileFocus(focus);
    focus->SetSource(&source);
    focus->SetFrames(profiler::FrameRange{0, 0, false});
    focus->ChooseName(update, false);
    focus->SetSpan(500, 9500);
    timeline->SetFolded(1, true);
    scene.root->UpdateLayout();

    Frame(vg,
          [&](VGContext& c)
          {
              gui::DrawContext dc(c, 1.0f);
              scene.root->DrawFrame(dc);
          },
          "profiler-timeline");

    gui::Rect const area = scene.root->InRootSpace(*timeline);
    ASSERT_NEAR(area.width, 800.0f, 0.5f);
    auto at = [&](float x, float y) { return At(static_cast<u32>(area.x + x), static_cast<u32>(area.y + y)); };
    Color const span{0.18f, 0.43f, 0.87f, 0.12f};
    Color const hue{0.55f, 0.65f, 0.80f, 1.0f};
    Rgba const groundPixel{ToByte(ground.r), ToByte(ground.g), ToByte(ground.b), 255};
    Rgba const hueUnderSpan = ProfilerViewsOver(span, hue);

    // Main's lane: Update at depth 0 in its hue's fallback under the span band.
    ASSERT_EQ(timeline->Lanes().Size(), 2u);
    float const mainTop = timeline->Lanes()[0].y;
    float const updateX = timeline->XAt(1000.0) + 12.0f;
    ExpectNear(at(updateX, mainTop + 9.0f), hueUnderSpan, 4, "the chosen bar under the span");
    // Another name while one is chosen: its hue at 0.45 of its alpha.
    ExpectNear(at(timeline->XAt(6500.0) + 12.0f, mainTop + 9.0f),
               ProfilerViewsOverPixel(span, ProfilerViewsOver(Color{hue.r, hue.g, hue.b, 0.45f}, ground)), 4,
               "a bar of another name, dimmed");
    // Worker's folded lane: the activity fill over the ground, under the span.
    float const workerTop = timeline->Lanes()[1].y;
    EXPECT_EQ(timeline->Lanes()[1].height, 18.0f);
    Rgba const activity = ProfilerViewsOverPixel(span, ProfilerViewsOver(Color{0.44f, 0.53f, 0.72f, 0.40f}, ground));
    ExpectNear(at(timeline->XAt(2000.0) + 12.0f, workerTop + 9.0f), activity, 4, "the folded lane's activity fill");

    // The merged scopes: hatch fill with darker-alpha lines across it.
    pgui::ProfileTimeline::Bar const* merged = nullptr;
    for (pgui::ProfileTimeline::Bar const& bar : timeline->Bars())
        if (bar.merged != 0)
            merged = &bar;
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->merged, 100u);
    Color const hatch{0.55f, 0.57f, 0.62f, 0.35f};
    Rgba const fillOnly = ProfilerViewsOverPixel(span, ProfilerViewsOver(hatch, ground));
    Rgba const line = ProfilerViewsOverPixel(span, ProfilerViewsOver(Color{hatch.r, hatch.g, hatch.b, 0.70f}, ground));
    bool sawFill = false;
    bool sawLine = false;
    for (float x = merged->rect.x + 40.0f; x < merged->rect.x + 50.0f; x += 1.0f)
    {
        Rgba const p = at(x, merged->rect.y + 3.0f);
        sawFill = sawFill || (std::abs(p.r - fillOnly.r) <= 3 && std::abs(p.b - fillOnly.b) <= 3);
        sawLine = sawLine || (std::abs(p.r - line.r) <= 12 && std::abs(p.b - line.b) <= 12);
    }
    EXPECT_TRUE(sawFill) << "the hatch fill between lines";
    EXPECT_TRUE(sawLine) << "a hatch line";

    // Below the span head the ruler band lies over the span band; beyond
    // the span only the ruler over the ground.
    Color const ruler{0.0f, 0.0f, 0.0f, 0.15f};
    ExpectNear(at(timeline->XAt(8000.0), 30.0f), ProfilerViewsOverPixel(ruler, ProfilerViewsOver(span, ground)), 4,
               "the ruler over the span band");
    ExpectNear(at(timeline->XAt(9900.0), 30.0f), ProfilerViewsOver(ruler, ground), 4, "the ruler beyond the span");
    ExpectNear(at(timeline->XAt(9900.0), 150.0f), groundPixel, 2, "below the lanes beyond the span");

    // The table's chosen row: the thread row, then Update.
    gui::Rect const rows = scene.root->InRootSpace(*table);
    ASSERT_GE(table->Rows().Size(), 2u);
    EXPECT_EQ(table->Rows()[1].name, update);
    ExpectNear(At(static_cast<u32>(rows.x + 362.0f), static_cast<u32>(rows.y + 24.0f + 22.0f + 11.0f)),
               ProfilerViewsOver(Color{0.18f, 0.43f, 0.87f, 0.35f}, ground), 4, "the chosen row");
}

} // namespace
} // namespace foundation::vg::renderer::testing
