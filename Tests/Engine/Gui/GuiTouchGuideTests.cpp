// The touch guide: which touch bindings it shows, from every runtime, and the
// size of their circles.
#include "Engine/Gui/GuiTouchGuide.h"
#include "Engine/Input/InputSubsystem.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/InputMapBuilders.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Run/RunRegistry.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Vg/Context.h"
#include "Support/TestInputSource.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::gui
{
namespace
{

namespace core = foundation::core;
namespace fgui = foundation::gui;
namespace finput = foundation::input;
using namespace finput::testing;

// A binding over a region given in fractions of the screen: a corner of 0.7, 0.6 with the fixed
// size of 0.2 covers 70 to 90 percent across and 60 to 80 percent down. A stick radius of zero
// counts as not set, and the guide then uses 0.15.
finput::Binding TouchGuideBinding(finput::BindingSource source, float x, float y)
{
    finput::Binding binding = SourceBinding(source, 0);
    binding.regionX = x;
    binding.regionY = y;
    binding.regionW = 0.2f;
    binding.regionH = 0.2f;
    binding.stickRadius = 0.0f;
    return binding;
}

// Four bindings, three of them touch: the Space key on Jump must not get a control. The tests rely
// on the order Jump, Move, Close for the indices 0, 1 and 2.
finput::InputMap TouchGuideMap()
{
    return MakeMap({MakeSet("game", 0,
                            {MakeAction("Jump", {KeyBinding(foundation::shell::KeyCode::Space),
                                                 TouchGuideBinding(finput::BindingSource::TouchRegion, 0.7f, 0.6f)}),
                             MakeAction("Move", {TouchGuideBinding(finput::BindingSource::TouchStick, 0.0f, 0.6f)})}),
                    MakeSet("menu", 0,
                            {MakeAction("Close", {TouchGuideBinding(finput::BindingSource::TouchRegion, 0.8f, 0.0f)})})});
}

TEST(GuiTouchGuide, CirclesFollowTheirRegions)
{
    GuiTouchGuide::Shown button;
    button.region = core::Rectangle(0.1f, 0.2f, 0.2f, 0.2f);
    // On this screen the region is 200 by 100 with its corner at (100, 100). The button's radius
    // is half the shorter side less 3, 50 - 3 = 47, and its centre is the middle of the region,
    // (200, 150).
    EXPECT_FLOAT_EQ(GuiTouchGuide::GuideRadius(button, 1000.0f, 500.0f), 47.0f);
    EXPECT_EQ(GuiTouchGuide::GuideCentre(button, 1000.0f, 500.0f), (core::Float2{200.0f, 150.0f}));
    GuiTouchGuide::Shown stick = button;
    stick.stick = true;
    // A stick's circle is smaller and sits low and left in the same region: 17.5 is 0.35 of the
    // half side of 50, x = 160 lies 0.3 of the way across and y = 175 lies 0.75 of the way down.
    EXPECT_FLOAT_EQ(GuiTouchGuide::GuideRadius(stick, 1000.0f, 500.0f), 17.5f);
    core::Float2 const low = GuiTouchGuide::GuideCentre(stick, 1000.0f, 500.0f);
    EXPECT_FLOAT_EQ(low.x, 160.0f);
    EXPECT_FLOAT_EQ(low.y, 175.0f);
    GuiTouchGuide::Shown tiny;
    tiny.region = core::Rectangle(0.0f, 0.0f, 0.004f, 0.004f);
    // The region is 4 by 4, so taking 3 from the half side of 2 would give a negative radius; the
    // plain half is expected instead.
    EXPECT_FLOAT_EQ(GuiTouchGuide::GuideRadius(tiny, 1000.0f, 1000.0f), 2.0f) << "too small to inset";
}

TEST(GuiTouchGuide, ShowsTheEligibleTouchBindingsOnceTouchWasSeen)
{
    engine::input::InputSubsystem input(nullptr);
    input.SetMap(TouchGuideMap());
    auto guide = core::MakeRef<GuiTouchGuide>(core::DefaultAllocator());

    guide->Update(input, false);
    EXPECT_EQ(guide->ControlCount(), 0u) << "a mouse alone never shows it";
    EXPECT_FALSE(guide->IsVisible());

    guide->Update(input, true);
    ASSERT_EQ(guide->ControlCount(), 3u);
    EXPECT_TRUE(guide->IsVisible());
    EXPECT_FALSE(guide->Controls()[0].stick);
    EXPECT_TRUE(guide->Controls()[1].stick);
    EXPECT_FLOAT_EQ(guide->Controls()[1].stickRadius, 0.15f) << "no radius set";
    ASSERT_EQ(guide->LabelCount(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(guide->LabelAt(0)->GetText().Data()),
                          guide->LabelAt(0)->GetText().Size()),
              "Jump");

    // An exclusive set shows only its own; surplus labels are hidden, not dropped.
    input.Runtime().PushExclusiveSet(u8"menu");
    // The guide picks up the pushed set at its next Update. Labels are reused by index: Close goes
    // into the label that read Jump, and the other two are hidden.
    guide->Update(input, true);
    ASSERT_EQ(guide->ControlCount(), 1u);
    EXPECT_EQ(guide->LabelCount(), 3u);
    EXPECT_TRUE(guide->LabelAt(0)->IsVisible());
    EXPECT_FALSE(guide->LabelAt(1)->IsVisible());
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(guide->LabelAt(0)->GetText().Data()),
                          guide->LabelAt(0)->GetText().Size()),
              "Close");

    input.Runtime().DisableSet(u8"menu");
    input.Runtime().PopExclusiveSet();
    input.Runtime().DisableSet(u8"game");
    // With the exclusive set popped and both sets disabled nothing is eligible, so the guide hides
    // although touch was seen.
    guide->Update(input, true);
    EXPECT_EQ(guide->ControlCount(), 0u);
    EXPECT_FALSE(guide->IsVisible());
}

TEST(GuiTouchGuide, AHeldStickHidesItsLabelAndFollowsTheFinger)
{
    engine::input::InputSubsystem input(nullptr);
    input.SetMap(TouchGuideMap());
    foundation::testing::TestInputSource touch;
    touch.hasTouch = true;
    foundation::shell::TouchPoint finger;
    finger.id = 7;
    finger.x = 0.1f;
    finger.y = 0.7f;
    touch.touch.points.push_back(finger);
    // The first update sees the finger land at (0.1, 0.7), inside Move's region of 0 to 0.2 by 0.6
    // to 0.8, and starts the stick there. The move needs a second update: a finger first seen at x
    // = 0.9 would be outside that region.
    input.Runtime().Update(touch, 0.016f);
    touch.touch.points[0].x = 0.9f;
    input.Runtime().Update(touch, 0.016f);
    // Created after the finger has moved, so the origin and the current point must come from the
    // runtime and not from anything the guide tracked itself.
    auto guide = core::MakeRef<GuiTouchGuide>(core::DefaultAllocator());
    guide->Update(input, true);
    ASSERT_EQ(guide->ControlCount(), 3u);
    GuiTouchGuide::Shown const& stick = guide->Controls()[1];
    ASSERT_TRUE(stick.stick);
    EXPECT_TRUE(stick.engaged);
    EXPECT_EQ(stick.stickOrigin, (core::Float2{0.1f, 0.7f})) << "where the finger went down";
    EXPECT_EQ(stick.stickPoint, (core::Float2{0.9f, 0.7f})) << "where it is now, off the ring";
    EXPECT_TRUE(guide->LabelAt(0)->IsVisible());
    EXPECT_FALSE(guide->LabelAt(1)->IsVisible()) << "the held stick's label";
    // On 1000 x 500 the ring (radius 0.15 x 1000) sits at (100, 350); the knob
    // (radius 60) is pulled back onto it, its right edge at 250 + 60.
    foundation::vg::VGContext vg;
    fgui::DrawContext draw(vg, 1.0f);
    guide->OnDraw(draw, fgui::Rect(0.0f, 0.0f, 1000.0f, 500.0f));
    // Starts left of the screen, so that the lower bound below fails if no vertex matches.
    float knobRight = -1.0f;
    // The knob's vertices are picked out of the shared batch by their alpha of about 0.7; the
    // largest x among them is its right edge.
    for (foundation::vg::VGVertex const& vertex : vg.GetBatch().GetVertexData())
        if (std::fabs(vertex.color.a - 0.7f) < 0.01f)
            knobRight = std::fmax(knobRight, vertex.position.x);
    // The bounds leave some slack around the expected 310. Without the pull back, the knob would
    // be centred at 900 and reach 960.
    EXPECT_GT(knobRight, 300.0f) << "the knob is drawn";
    EXPECT_LT(knobRight, 315.0f) << "and never leaves the ring";

    touch.touch.points.clear();
    // The runtime has to see the empty touch list before the guide is updated, since the guide
    // shows the state the runtime holds.
    input.Runtime().Update(touch, 0.016f);
    guide->Update(input, true);
    EXPECT_FALSE(guide->Controls()[1].engaged);
    EXPECT_TRUE(guide->LabelAt(1)->IsVisible()) << "released";
}

TEST(GuiTouchGuide, TwoRuntimesShowAllTheirControlsInCollectionOrder)
{
    foundation::runtime::SubsystemManager manager(core::DefaultAllocator());
    engine::input::InputSubsystem* input = manager.AddSubsystem<engine::input::InputSubsystem>(nullptr);
    input->SetMap(TouchGuideMap());
    foundation::run::RunRegistry runs(core::DefaultAllocator());
    foundation::run::RunBase run(core::DefaultAllocator(), u8"level");
    finput::ActionRuntime level;
    level.SetMap(MakeMap({MakeSet("level", 0,
                                  {MakeAction("Fire", {TouchGuideBinding(finput::BindingSource::TouchRegion, 0.1f, 0.1f)})})}));
    run.Register<finput::ActionRuntime>(level);
    runs.Add(run);
    // This link is how the guide finds the second runtime: Update is given just the input
    // subsystem, and level is reached through the manager's runs.
    manager.SetRunManager(&runs);
    auto guide = core::MakeRef<GuiTouchGuide>(core::DefaultAllocator());
    guide->Update(*input, true);
    ASSERT_EQ(guide->ControlCount(), 4u) << "the subsystem's three controls, then the run's";
    // An x of 0.1 belongs to Fire alone; the other three regions start at 0.7, 0.0 and 0.8.
    EXPECT_FLOAT_EQ(guide->Controls()[3].region.x, 0.1f);
    ASSERT_EQ(guide->LabelCount(), 4u);
    std::vector<std::string> labels;
    for (core::usize i = 0; i < guide->LabelCount(); ++i)
        labels.emplace_back(reinterpret_cast<char const*>(guide->LabelAt(i)->GetText().Data()),
                            guide->LabelAt(i)->GetText().Size());
    EXPECT_EQ(labels, (std::vector<std::string>{"Jump", "Move", "Close", "Fire"}));
    // The registry is declared after the manager and so is destroyed before it. Unhooking it here
    // keeps the manager from holding a dangling pointer.
    manager.SetRunManager(nullptr);
}

} // namespace
} // namespace engine::gui
