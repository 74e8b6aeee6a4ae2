// The expander: snapping and animated reveals, the accordion, the content
// factory, the child host, the "checked" state; the disclosure triangle;
// and the drag preview's effect badge.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Input/DragPreview.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/ActionManager.h"
#include "Foundation/Gui/Widgets/Expander.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using Log = std::vector<std::string>;

// Makes each toggle append two entries: the callback's, such as "a opened", then the Toggle
// event's, such as "a toggle open". Tests compare whole logs, which fixes that order and the order
// between expanders sharing a log. The name is copied into the lambdas but the log is held by
// reference, so it has to be alive whenever the expander toggles.
void ExpanderRecord(Expander& expander, std::string name, Log& log)
{
    expander.SetOnToggled([&log, name](bool open) { log.push_back(name + (open ? " opened" : " closed")); });
    expander.AddEventListener(EventType::Toggle, [&log, name](Event const& event) {
        // The cast is unchecked and relies on this listener being registered for Toggle events
        // alone.
        log.push_back(name + (static_cast<ToggleEvent const&>(event).m_open ? " toggle open" : " toggle closed"));
    });
}

TEST(ExpanderState, SnapsOutsideATreeAndRunsTheFactoryOnce)
{
    auto expander = core::MakeRef<Expander>(core::DefaultAllocator());
    EXPECT_EQ(expander->GetTag(), core::StringView(u8"expander"));
    ASSERT_EQ(expander->ChildCount(), 2u);
    EXPECT_EQ(expander->GetChildAt(0), expander->GetHeader());
    Node* wrapper = expander->GetRevealWrapper();
    EXPECT_FALSE(wrapper->IsDisplayed());
    // The content sits one level down, inside the wrapper. A reveal can then change the wrapper's
    // height and visibility and leave the content's own style alone.
    EXPECT_EQ(expander->GetContent()->GetParent(), wrapper);
    EXPECT_EQ(expander->GetChildHost(), expander->GetContent());
    EXPECT_EQ(expander->GetHeader()->IndicatorSize(), core::Float2(12.0f, 12.0f));
    ASSERT_NE(expander->GetHeader()->GetIndicatorPart(), nullptr);
    EXPECT_EQ(expander->GetHeader()->GetChildAt(0), expander->GetHeader()->GetIndicatorPart());
    expander->SetTitle(u8"&Details");
    // The ampersand is taken out of the title, so "&Details" reads back as "Details".
    EXPECT_EQ(expander->GetTitle(), core::StringView(u8"Details"));

    Log log;
    ExpanderRecord(*expander, "a", log);
    int built = 0;
    expander->SetContentFactory([&built](Node& content) {
        ++built;
        content.AddChild(core::MakeRef<Panel>(core::DefaultAllocator()).Get());
    });
    // The expander is closed already, so this changes nothing: no report is made and the factory
    // does not run.
    expander->SetOpen(false);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(built, 0);

    // Animation is on, but the expander is in no tree and has no action manager to tick it.
    // Opening therefore goes straight to the end: reveal 1 and an automatic height.
    expander->SetAnimated(true);
    expander->SetOpen(true);
    EXPECT_EQ(log, (Log{"a opened", "a toggle open"}));
    EXPECT_TRUE(wrapper->IsDisplayed());
    EXPECT_EQ(expander->GetReveal(), 1.0f);
    EXPECT_EQ(wrapper->GetLayoutStyle().height.unit, LayoutUnit::Auto);
    EXPECT_EQ(expander->GetWidgetStates(), WidgetState::Checked);
    EXPECT_TRUE(expander->GetHeader()->IsOpenShown());
    EXPECT_EQ(built, 1);
    EXPECT_EQ(expander->GetContent()->ChildCount(), 1u);
    // Closes and opens again. The child built the first time stays, so the count remains 1.
    expander->Toggle();
    expander->Toggle();
    EXPECT_EQ(built, 1) << "the factory runs at the first opening only";
    EXPECT_EQ(expander->GetWidgetStates(), WidgetState::Checked);
}

TEST(ExpanderState, HeaderClicksAndDragHoverOpen)
{
    auto expander = core::MakeRef<Expander>(core::DefaultAllocator());
    ExpanderHeader& header = *expander->GetHeader();
    header.Activate();
    EXPECT_TRUE(expander->IsOpen());
    header.Activate();
    EXPECT_FALSE(expander->IsOpen());
    EXPECT_TRUE(header.OnDragHoverOpen(core::Float2(0.0f, 0.0f)));
    EXPECT_TRUE(expander->IsOpen());
    // Activate toggles, but hovering during a drag can only open: on an open header it returns
    // false and does not close it.
    EXPECT_FALSE(header.OnDragHoverOpen(core::Float2(0.0f, 0.0f))) << "an open header lets the search go on";
    EXPECT_TRUE(expander->IsOpen());
}

TEST(ExpanderAccordion, SameNamesCloseOthersAnywhereInTheTree)
{
    testing::DispatcherRig rig;
    Log log;
    auto a = core::MakeRef<Expander>(core::DefaultAllocator());
    auto b = core::MakeRef<Expander>(core::DefaultAllocator());
    auto c = core::MakeRef<Expander>(core::DefaultAllocator());
    auto other = core::MakeRef<Expander>(core::DefaultAllocator());
    auto unnamed = core::MakeRef<Expander>(core::DefaultAllocator());
    auto unnamed2 = core::MakeRef<Expander>(core::DefaultAllocator());
    a->SetName(core::String(u8"group"));
    b->SetName(core::String(u8"group"));
    c->SetName(core::String(u8"group"));
    other->SetName(core::String(u8"Group"));
    rig.root->AddChild(a.Get());
    rig.root->AddChild(b.Get());
    // c lies inside b, a closed member of the same group, so closing a from c takes a search of
    // the whole tree, not just of the siblings.
    b->GetContent()->AddChild(c.Get());
    rig.root->AddChild(other.Get());
    rig.root->AddChild(unnamed.Get());
    rig.root->AddChild(unnamed2.Get());
    ExpanderRecord(*a, "a", log);
    ExpanderRecord(*c, "c", log);
    other->SetOpen(true);
    unnamed->SetOpen(true);
    a->SetOpen(true);
    // Drops the entry pairs logged while setting up, so the next comparison holds just what
    // opening c causes.
    log.clear();
    c->SetOpen(true);
    // The other member is closed, with both of its reports, before the newly opened one reports
    // anything.
    EXPECT_EQ(log, (Log{"a closed", "a toggle closed", "c opened", "c toggle open"}));
    EXPECT_TRUE(other->IsOpen()) << "names compare case for case";
    unnamed2->SetOpen(true);
    EXPECT_TRUE(unnamed->IsOpen()) << "empty names never close others";
}

TEST(ExpanderAnimation, SmoothstepRevealReversesInOneAction)
{
    testing::DispatcherRig rig;
    auto expander = core::MakeRef<Expander>(core::DefaultAllocator());
    rig.root->AddChild(expander.Get());
    auto block = core::MakeRef<Panel>(core::DefaultAllocator());
    LayoutStyle style = block->GetLayoutStyle();
    // A known height of 100 points lets the wrapper's height be worked out from the reveal below.
    style.height = LayoutLength::Points(100.0f);
    block->SetLayoutStyle(style);
    expander->GetContent()->AddChild(block.Get());
    expander->SetAnimated(true);
    Log log;
    ExpanderRecord(*expander, "x", log);
    ActionManager& actions = rig.context->GetActionManager();
    // One second in nanoseconds over 60 frames; the integer division gives 16666666.
    core::Duration const frame = 1000000000 / 60;

    expander->SetOpen(true);
    EXPECT_EQ(log, (Log{"x opened", "x toggle open"})) << "reported when the animation starts";
    EXPECT_TRUE(expander->IsOpen());
    EXPECT_TRUE(expander->IsAnimating());
    Node* wrapper = expander->GetRevealWrapper();
    EXPECT_TRUE(wrapper->IsDisplayed());
    int steps = 0;
    // The cap of 100 turns an animation that does not end into a failed step count rather than a
    // hang.
    while (expander->IsAnimating() && steps < 100)
    {
        // Layout comes before each tick, so the content has a measured height for the tick to
        // scale.
        rig.root->UpdateLayout();
        actions.Update(frame, {});
        ++steps;
        if (steps == 5)
        {
            f32 const r = expander->GetReveal();
            // GetReveal is the progress before easing; the height follows r * r * (3 - 2r). At r =
            // 0.25 that is 0.0625 * 2.5 = 0.15625, so 15.625 of the 100 points.
            EXPECT_NEAR(wrapper->GetLayoutStyle().height.value, 100.0f * r * r * (3.0f - 2.0f * r), 1e-3);
        }
    }
    // The animation still runs after ten ticks, about 167 ms of fed time, and is over with the
    // eleventh, at about 183 ms.
    EXPECT_EQ(steps, 11);
    EXPECT_EQ(wrapper->GetLayoutStyle().height.unit, LayoutUnit::Auto) << "ends as auto";

    expander->SetOpen(false);
    // Three ticks are too few to finish closing, so the reversal below starts partway.
    for (int i = 0; i < 3; ++i)
    {
        rig.root->UpdateLayout();
        actions.Update(frame, {});
    }
    f32 const halfway = expander->GetReveal();
    EXPECT_LT(halfway, 1.0f);
    expander->SetOpen(true);
    // Counted while an animation is running. The flips that follow must turn that one action
    // around instead of adding more.
    usize const running = actions.Count();
    expander->SetOpen(false);
    expander->SetOpen(true);
    // The last flip leaves the expander closing, so the loop below runs until the wrapper is
    // hidden.
    expander->SetOpen(false);
    EXPECT_EQ(actions.Count(), running) << "one tick action throughout";
    steps = 0;
    while (expander->IsAnimating() && steps < 100)
    {
        rig.root->UpdateLayout();
        actions.Update(frame, {});
        ++steps;
    }
    EXPECT_FALSE(wrapper->IsDisplayed());
    EXPECT_EQ(wrapper->GetLayoutStyle().height.unit, LayoutUnit::Points);
    // Closed, the wrapper rests at 0 points instead of auto, so it takes no height from the
    // content still inside it.
    EXPECT_EQ(wrapper->GetLayoutStyle().height.value, 0.0f);
    expander->SetAnimated(false);
    // Opening without animation has to bring the height back from 0 points to auto in one go.
    expander->SetOpen(true);
    EXPECT_EQ(wrapper->GetLayoutStyle().height.unit, LayoutUnit::Auto);
}

TEST(ExpanderAnimation, DestroyedMidAnimationDropsItsAction)
{
    testing::DispatcherRig rig;
    auto expander = core::MakeRef<Expander>(core::DefaultAllocator());
    rig.root->AddChild(expander.Get());
    expander->SetAnimated(true);
    expander->SetOpen(true);
    ActionManager& actions = rig.context->GetActionManager();
    actions.Update(1000000000 / 60, {});
    EXPECT_TRUE(expander->IsAnimating());
    rig.root->RemoveChild(expander.Get());
    // With the tree's reference gone as well, this releases the expander while its action is still
    // registered.
    expander = nullptr;
    // These ticks run after the expander is gone: its action must not reach for it and has to
    // leave the manager.
    actions.Update(1000000000 / 60, {});
    actions.Update(1000000000 / 60, {});
    EXPECT_EQ(actions.Count(), 0u);
}

TEST(DragPreviewBadge, EffectChangesAndDefaults)
{
    auto preview = core::MakeRef<DragPreview>(core::DefaultAllocator());
    EXPECT_EQ(preview->GetTag(), core::StringView(u8"dragpreview"));
    EXPECT_EQ(preview->GetEffect(), DropEffect::Move);
    EXPECT_EQ(preview->GetPaddingLengths().right, 24.0f);
    EXPECT_EQ(preview->GetPaddingLengths().left, 8.0f);
    EXPECT_EQ(preview->GetTextAlignH(), TextHAlign::Start);
    core::Array<core::String> parts;
    preview->CollectStyleParts(parts);
    ASSERT_EQ(parts.Size(), 1u);
    EXPECT_EQ(parts[0], core::String(u8"effect"));
    preview->OnDragPreviewEffect(DropEffect::Copy);
    EXPECT_EQ(preview->GetEffect(), DropEffect::Copy);
    // The effect is stored as given: 9 reads back as 9 instead of being replaced by a default.
    preview->OnDragPreviewEffect(static_cast<DropEffect>(9));
    EXPECT_EQ(static_cast<u8>(preview->GetEffect()), 9u);
}

} // namespace
} // namespace foundation::gui
