// The dispatcher's tooltip: delay, placement against the pointer or the
// focused box, chaining, suppression after a press, text changes,
// interactive grace.
#include "Foundation/Gui/DispatcherTestSupport.h"

namespace foundation::gui::testing
{
namespace
{

// A recording node with tooltip text; counts the contents it made.
class TipNode : public RecordingNode
{
public:
    using RecordingNode::RecordingNode;
    // Reads `tip` on every call, so a test changes what the dispatcher sees just by assigning the
    // string, with no event or notification.
    core::StringView GetTooltipText() const override { return View(tip); }
    bool IsTooltipInteractive() const override { return interactive; }
    // Counts the request before it looks at `refuse`, so `made` includes the refused ones, while
    // `lastText` keeps the text of the last request that was granted. The text is copied because a
    // StringView does not own its bytes.
    core::RefPtr<Node> CreateTooltipContent(core::StringView text) override
    {
        ++made;
        if (refuse)
            return {};
        lastText.assign(reinterpret_cast<char const*>(text.Data()), text.Size());
        return RecordingNode::CreateTooltipContent(text);
    }

    std::string tip;
    std::string lastText;
    bool interactive = false;
    bool refuse = false;
    int made = 0;
};

// Adds TipNodes under the root and shortens the injected input. Move passes no time; only Wait,
// which ticks the dispatcher, does.
struct TooltipRig : DispatcherRig
{
    TipNode& Tip(std::string name, float x, float y, float w, float h, std::string text, bool focusable = false)
    {
        auto node = core::MakeRef<TipNode>(core::DefaultAllocator(), std::move(name), log);
        node->tip = std::move(text);
        return Place(*root, node, x, y, w, h, focusable);
    }

    void Move(float x, float y) { dispatcher.InjectMouseMove({x, y}, 0); }
    void Wait(float seconds) { dispatcher.Tick(seconds); }
    // Goes from the shown node to its popup index and from there to the options. Null means that
    // no tooltip is shown, so callers assert on the pointer before they read through it.
    PopupOptions const* Shown() const
    {
        Node* const shown = dispatcher.GetShownTooltip();
        if (shown == nullptr)
            return nullptr;
        return dispatcher.PopupOptionsAt(static_cast<u64>(dispatcher.FindPopup(*shown)));
    }
};

TEST(Tooltips, OpensAfterTheDelayBesideThePointerOrBelowTheFocusedBox)
{
    struct Case
    {
        char const* name;
        bool rtl;
        bool keyboard;
        float wait;
        bool shown;
        Rect anchor;
        float gap;
    };
    // With the pointer at (30, 30) the anchor is an empty rectangle 12 units to the side: x is 30
    // + 12 = 42 left-to-right and 30 - 12 = 18 right-to-left. Keyboard focus uses the node's own
    // box instead, with a gap of 4 rather than 18.
    Case const cases[] = {
        {"0.49 s shows nothing", false, false, 0.49f, false, {}, 0},
        {"0.5 s opens right of the pointer", false, false, 0.5f, true, {42, 30, 0, 0}, 18},
        {"right-to-left opens left of it", true, false, 0.5f, true, {18, 30, 0, 0}, 18},
        {"keyboard focus anchors to the box", false, true, 0.5f, true, {20, 20, 40, 30}, 4},
    };
    for (Case const& c : cases)
    {
        TooltipRig rig;
        auto& tip = rig.Tip("tip", 20, 20, 40, 30, "hello", true);
        if (c.rtl)
            tip.SetLayoutDirection(LayoutDirection::Rtl);
        if (c.keyboard)
        {
            // Parks the pointer outside the box, which spans 20 to 60 across and 20 to 50 down, so
            // that only the focus can bring up the tooltip.
            rig.Move(150, 150);
            rig.dispatcher.UseKeyboard();
            rig.dispatcher.SetFocusNode(&tip);
        }
        else
        {
            rig.Move(30, 30);
        }
        // Two ticks make the dispatcher add up time across frames: 0.25 + 0.24 falls short of the
        // 0.5 s delay, 0.25 + 0.25 meets it exactly.
        rig.Wait(0.25f);
        rig.Wait(c.wait - 0.25f);
        PopupOptions const* options = rig.Shown();
        // Fatal on a mismatch, since the checks below dereference `options`; the `continue` covers
        // the case where null is the expected result.
        ASSERT_EQ(options != nullptr, c.shown) << c.name;
        if (!c.shown)
            continue;
        EXPECT_EQ(options->kind, PopupKind::Tooltip) << c.name;
        EXPECT_TRUE(options->useAnchorRect) << c.name;
        EXPECT_EQ(options->placement.side, PopupSide::Below) << c.name;
        EXPECT_FALSE(options->placement.fitToSpace) << c.name;
        EXPECT_TRUE(options->sizeToContent) << c.name;
        EXPECT_FLOAT_EQ(options->anchorRect.x, c.anchor.x) << c.name;
        EXPECT_FLOAT_EQ(options->anchorRect.y, c.anchor.y) << c.name;
        EXPECT_FLOAT_EQ(options->anchorRect.width, c.anchor.width) << c.name;
        EXPECT_FLOAT_EQ(options->anchorRect.height, c.anchor.height) << c.name;
        EXPECT_FLOAT_EQ(options->placement.gap, c.gap) << c.name;
        EXPECT_EQ(rig.dispatcher.GetShownTooltip()->IsRightToLeft(), c.rtl) << c.name;
        EXPECT_EQ(tip.lastText, "hello") << c.name;
    }
}

// Against exact arithmetic: the frame steps summed in long double reach the
// delay on one frame, and that frame opens the tooltip, at any frame rate.
TEST(Tooltips, OpensOnTheFrameThatReachesTheDelayAtEveryFrameRate)
{
    struct Case
    {
        float delay;
        int hz;
    };
    Case const cases[] = {{0.5f, 60}, {0.5f, 120}, {0.5f, 240}, {1.0f, 60}, {1.0f, 144}, {1.0f, 240}};
    for (Case const& c : cases)
    {
        TooltipRig rig;
        rig.dispatcher.SetTooltipDelay(c.delay);
        rig.Tip("tip", 20, 20, 40, 30, "hello");
        rig.Move(30, 30);
        float const dt = 1.0f / float(c.hz);
        // The reference clock. Adding a float step many times in float rounds at each addition and
        // can drift to the wrong side of the delay, so the expected frame comes from a wider sum
        // of the same float steps.
        long double waited = 0;
        // Runs 0.1 s past the delay, so the frames after the opening are checked too. At 60 Hz
        // with a 0.5 s delay the tooltip must be absent through frame 29, open on frame 30 and
        // stay open to frame 36.
        for (int frame = 1; waited < c.delay + 0.1L; ++frame)
        {
            rig.Wait(dt);
            waited += dt;
            ASSERT_EQ(rig.Shown() != nullptr, waited >= c.delay) << c.delay << " s at " << c.hz << " Hz, frame " << frame;
        }
    }
}

TEST(Tooltips, TheNextTargetWithinTheChainWindowShowsAtOnce)
{
    struct Case
    {
        char const* name;
        float away;
        bool atOnce;
    };
    // The tick after the return adds 0.01 s, so the last two cases reach the second box 0.51 s and
    // 0.71 s after the first tooltip closed.
    Case const cases[] = {
        {"straight across", 0.0f, true},
        {"0.5 s over nothing", 0.5f, true},
        {"0.7 s over nothing", 0.7f, false},
    };
    for (Case const& c : cases)
    {
        TooltipRig rig;
        rig.Tip("a", 0, 0, 50, 50, "first");
        auto& b = rig.Tip("b", 100, 0, 50, 50, "second");
        rig.Move(10, 10);
        rig.Wait(0.5f);
        ASSERT_NE(rig.dispatcher.GetShownTooltip(), nullptr) << c.name;
        if (c.away > 0.0f)
        {
            // This point is over neither box, so the first tooltip loses its target without
            // another one taking over.
            rig.Move(70, 150);
            // A tick of zero length lets the dispatcher close the tooltip without using up any of
            // the chain window.
            rig.Wait(0.0f);
            EXPECT_EQ(rig.dispatcher.GetShownTooltip(), nullptr) << c.name;
            rig.Wait(c.away);
        }
        rig.Move(110, 10);
        // Far shorter than the 0.5 s delay, so a tooltip that is open after this tick can only
        // come from chaining.
        rig.Wait(0.01f);
        EXPECT_EQ(rig.dispatcher.GetShownTooltip() != nullptr, c.atOnce) << c.name;
        // Shows that the open tooltip belongs to the second box. In the late case its content was
        // never asked for, so the text is still empty.
        EXPECT_EQ(b.lastText, c.atOnce ? "second" : "") << c.name;
    }
}

TEST(Tooltips, APressSuppressesTheTargetUntilTheCandidateChanges)
{
    TooltipRig rig;
    auto& tip = rig.Tip("tip", 0, 0, 50, 50, "hello");
    rig.Move(10, 10);
    rig.Wait(0.5f);
    ASSERT_NE(rig.dispatcher.GetShownTooltip(), nullptr);
    rig.dispatcher.InjectMouseDown({10, 10}, MouseButton::Left, 0);
    rig.dispatcher.InjectMouseUp({10, 10}, MouseButton::Left, 0);
    EXPECT_EQ(rig.dispatcher.GetShownTooltip(), nullptr);
    // Four times the delay with the pointer at rest: waiting alone does not lift the suppression.
    rig.Wait(2.0f);
    EXPECT_EQ(rig.dispatcher.GetShownTooltip(), nullptr) << "stays closed over the pressed node";
    // Still the one content from before the press, so the dispatcher did not even ask for another
    // while suppressed.
    EXPECT_EQ(tip.made, 1);

    // Off and back within 0.6 s of the close: at once.
    TooltipRig quick;
    quick.Tip("tip", 0, 0, 50, 50, "hello");
    quick.Move(10, 10);
    quick.Wait(0.5f);
    quick.dispatcher.InjectMouseDown({10, 10}, MouseButton::Left, 0);
    // Moving to empty space changes the candidate, which lifts the suppression. The return then
    // comes 0.1 s later, and the 0.01 s tick is too short for the delay.
    quick.Move(150, 150);
    quick.Wait(0.1f);
    quick.Move(10, 10);
    quick.Wait(0.01f);
    EXPECT_NE(quick.dispatcher.GetShownTooltip(), nullptr);

    // Off and back later: after the delay again.
    rig.Move(150, 150);
    // The tooltip of this rig closed more than 2 s ago, so the chain window is over and leaving
    // the node only lifts the suppression.
    rig.Wait(0.1f);
    rig.Move(10, 10);
    // Half of the delay shows nothing and the second half opens it, so the wait starts from zero
    // on the return.
    rig.Wait(0.25f);
    EXPECT_EQ(rig.dispatcher.GetShownTooltip(), nullptr);
    rig.Wait(0.25f);
    EXPECT_NE(rig.dispatcher.GetShownTooltip(), nullptr);
}

TEST(Tooltips, ATextChangeReopensInTheSameFrame)
{
    TooltipRig rig;
    auto& tip = rig.Tip("tip", 0, 0, 50, 50, "one");
    rig.Move(10, 10);
    rig.Wait(0.5f);
    Node* const first = rig.dispatcher.GetShownTooltip();
    ASSERT_NE(first, nullptr);
    // No input goes with the change, so the tick itself has to compare the current text with the
    // shown one.
    tip.tip = "two";
    rig.Wait(0.01f);
    Node* const second = rig.dispatcher.GetShownTooltip();
    ASSERT_NE(second, nullptr);
    // The content is made anew instead of being edited in place. `first` is only compared here, as
    // its popup has been replaced.
    EXPECT_NE(second, first);
    EXPECT_EQ(tip.lastText, "two");
    EXPECT_EQ(rig.dispatcher.PopupCount(), 1u);
}

TEST(Tooltips, AnInteractiveTooltipSurvivesTheGraceAway)
{
    struct Case
    {
        char const* name;
        float away;
        bool stays;
    };
    Case const cases[] = {
        {"0.29 s away", 0.29f, true},
        {"0.3 s away", 0.3f, false},
    };
    for (Case const& c : cases)
    {
        TooltipRig rig;
        auto& tip = rig.Tip("tip", 0, 0, 50, 50, "hello");
        tip.interactive = true;
        rig.Move(10, 10);
        rig.Wait(0.5f);
        PopupOptions const* options = rig.Shown();
        ASSERT_NE(options, nullptr) << c.name;
        // An interactive tooltip opens as an Auto popup that takes hits, so the pointer can move
        // onto it; a plain one has the kind Tooltip.
        EXPECT_EQ(options->kind, PopupKind::Auto) << c.name;
        EXPECT_TRUE(rig.dispatcher.GetShownTooltip()->IsHitTestVisible()) << c.name;
        rig.Move(150, 150);
        // One tick covers the whole absence. The grace ends at 0.3 s inclusive: 0.29 s keeps the
        // tooltip, 0.3 s closes it.
        rig.Wait(c.away);
        EXPECT_EQ(rig.dispatcher.GetShownTooltip() != nullptr, c.stays) << c.name;
    }
}

TEST(Tooltips, DelaysRefusalsAndHiding)
{
    TooltipRig rig;
    // A negative delay is stored as zero. The usual 0.5 s is then put back for the steps below.
    rig.dispatcher.SetTooltipDelay(-1.0f);
    EXPECT_FLOAT_EQ(rig.dispatcher.GetTooltipDelay(), 0.0f);
    rig.dispatcher.SetTooltipDelay(0.5f);

    // No content: nothing shown, asked again every frame past the delay.
    auto& refusing = rig.Tip("refusing", 0, 0, 50, 50, "hello");
    refusing.refuse = true;
    rig.Move(10, 10);
    rig.Wait(0.5f);
    rig.Wait(0.1f);
    EXPECT_EQ(rig.dispatcher.GetShownTooltip(), nullptr);
    // The first tick reaches the delay and asks once, the 0.1 s tick asks again.
    EXPECT_EQ(refusing.made, 2);

    // A nested node without text shows its ancestor's tooltip.
    EXPECT_EQ(EventDispatcher::TooltipProvider(&rig.Box(refusing, "inner", 0, 0, 10, 10)), &refusing);

    // HideTooltip closes with Explicit, which does not suppress.
    refusing.refuse = false;
    // The refusals did not reset the wait, so the first tick after content becomes available opens
    // the tooltip.
    rig.Wait(0.1f);
    ASSERT_NE(rig.dispatcher.GetShownTooltip(), nullptr);
    rig.dispatcher.HideTooltip();
    EXPECT_EQ(rig.dispatcher.GetShownTooltip(), nullptr);
    // The pointer has not moved, yet 0.01 s is enough to reopen; after a press the same node would
    // stay closed.
    rig.Wait(0.01f);
    EXPECT_NE(rig.dispatcher.GetShownTooltip(), nullptr);
}

TEST(Tooltips, ATouchWaitsForTheLongPressUnlessTheContextMenuIsHandled)
{
    struct Case
    {
        char const* name;
        bool menuHandled;
        bool shown;
    };
    Case const cases[] = {
        {"an unhandled context menu shows the tooltip", false, true},
        {"a handled context menu does not", true, false},
    };
    for (Case const& c : cases)
    {
        TooltipRig rig;
        auto& tip = rig.Tip("tip", 0, 0, 50, 50, "hello");
        // Stopping the event is how a listener tells the dispatcher that it has handled the
        // context menu.
        if (c.menuHandled)
            tip.AddEventListener(EventType::ContextMenu, [](Event const& event) { event.m_stopped = true; });
        rig.dispatcher.InjectTouchDown(1, {10, 10});
        rig.Wait(0.25f);
        // The finger has now been down for 0.45 s, and the 0.05 s tick below completes the half
        // second of a long press. Until then a touch shows no tooltip.
        rig.Wait(0.2f);
        EXPECT_EQ(rig.dispatcher.GetShownTooltip(), nullptr) << c.name;
        rig.Wait(0.05f);
        EXPECT_EQ(rig.dispatcher.GetShownTooltip() != nullptr, c.shown) << c.name;
    }
}

} // namespace
} // namespace foundation::gui::testing
