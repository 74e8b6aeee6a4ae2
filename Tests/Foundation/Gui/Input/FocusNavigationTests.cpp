// Focus movement: scoring of directional candidates, navigation scopes and
// overrides, tab order with indexes and focus groups, held directions.
#include "Foundation/Gui/DispatcherTestSupport.h"

namespace foundation::gui::testing
{
namespace
{

TEST(FocusNavigation, ScoresPreferOverlapThenDistance)
{
    Rect const from(0, 0, 100, 20);
    struct Case
    {
        char const* name;
        Rect to;
        NavDirection direction;
        float score;
    };
    Case const cases[] = {
        {"below, overlapping, 10 away", {20, 30, 40, 20}, NavDirection::Down, 10.0f + 0.01f * 10.0f},
        {"below, not overlapping, touching", {150, 20, 40, 20}, NavDirection::Down, 1000000.0f + 2.0f * 50.0f},
        {"a quarter of the smaller height behind still counts", {0, 15, 100, 20}, NavDirection::Down, 0.0f},
        {"more than that does not", {0, 14, 100, 20}, NavDirection::Down, -1.0f},
        {"above is not below", {0, -30, 100, 20}, NavDirection::Down, -1.0f},
        {"above", {0, -30, 100, 20}, NavDirection::Up, 10.0f},
        {"right, overlapping vertically", {120, 0, 10, 20}, NavDirection::Right, 20.0f + 0.01f * 0.0f},
        {"left of it is not right", {-20, 0, 10, 20}, NavDirection::Right, -1.0f},
        {"left", {-20, 5, 10, 10}, NavDirection::Left, 10.0f},
    };
    for (Case const& c : cases)
        EXPECT_NEAR(detail::Score(from, c.to, c.direction), c.score, 1e-3f) << c.name;
}

struct NavRig : DispatcherRig
{
    NavRig() : DispatcherRig(400, 400) {}

    std::string Move(NavDirection direction)
    {
        dispatcher.MoveFocus(direction);
        return FocusName();
    }
};

TEST(FocusNavigation, AnOverlappingCandidateBeatsANearerOneAndTheTraceRecordsVerdicts)
{
    NavRig rig;
    auto& from = rig.Box(*rig.root, "from", 100, 0, 100, 20, true);
    rig.Box(*rig.root, "near", 210, 25, 40, 20, true);
    rig.Box(*rig.root, "overlapping", 150, 100, 40, 20, true);
    rig.Box(*rig.root, "above", 100, 200, 10, 10, true).SetVisible(false);
    auto& clip = rig.Box(*rig.root, "clip", 0, 300, 50, 50);
    clip.SetClipChildren(true);
    rig.Box(clip, "clipped", 0, 60, 20, 20, true);
    from.RequestFocus();
    EXPECT_EQ(rig.Move(NavDirection::Down), "overlapping");
    NavTrace const& trace = rig.dispatcher.GetLastNavigation();
    EXPECT_TRUE(trace.valid);
    EXPECT_EQ(trace.direction, NavDirection::Down);
    EXPECT_FLOAT_EQ(trace.from.width, 100.0f);
    std::vector<std::pair<std::string, int>> verdicts;
    for (NavCandidate const& c : trace.candidates)
        verdicts.emplace_back(Text(c.name), c.verdict);
    EXPECT_EQ(verdicts, (std::vector<std::pair<std::string, int>>{{"UIWidget #near", 1}, {"UIWidget #overlapping", 0},
                                                                  {"UIWidget #clipped", 3}}));
    EXPECT_EQ(rig.Move(NavDirection::Down), "overlapping") << "nothing further down: focus stays";
    EXPECT_FALSE(rig.dispatcher.MoveFocus(NavDirection::Down));
}

// Each layout places the deciding candidate where only its ancestors'
// transforms, scroll or clipping put it; the winners are worked out by hand
// from the screen rectangles noted beside each case.
TEST(FocusNavigation, CandidatesAreJudgedWhereTheirAncestorsPutThemOnScreen)
{
    enum class Layout
    {
        ScaledParent,
        ScrolledParent,
        ClipAboveTheScope,
    };
    struct Case
    {
        char const* name;
        Layout layout;
        NavDirection direction;
        char const* expected;
    };
    Case const cases[] = {
        // from x 0..40; "a" scaled twice from (120, 0) is x 140..180, 100 away;
        // "b" is x 130..150, 90 away. Unscaled, "a" would be 80 away.
        {"a scaled parent pushes its child behind a sibling", Layout::ScaledParent, NavDirection::Right, "b"},
        // from x 0..40; "far" at 100 + 160 - 50 = 210, 170 away; "b" at 250,
        // 210 away. Unscrolled, "far" would be 220 away.
        {"a scrolled parent pulls its child ahead of a sibling", Layout::ScrolledParent, NavDirection::Right, "far"},
        // from y 100..120 inside a clip of y 100..140; "gone" at y 145..165 is
        // cut off (25 away, overlapping); "aside" at y 122..132 is in view but
        // does not overlap across, so scores a million and more.
        {"a clip above the search scope hides a candidate", Layout::ClipAboveTheScope, NavDirection::Down, "aside"},
        {"nothing above inside the clip", Layout::ClipAboveTheScope, NavDirection::Up, "from"},
    };
    for (Case const& c : cases)
    {
        NavRig rig;
        switch (c.layout)
        {
        case Layout::ScaledParent:
        {
            auto& from = rig.Box(*rig.root, "from", 0, 0, 40, 20, true);
            auto& group = rig.Box(*rig.root, "group", 100, 0, 100, 100);
            group.SetScale(2.0f, 2.0f);
            rig.Box(group, "a", 20, 0, 20, 20, true);
            rig.Box(*rig.root, "b", 130, 0, 20, 20, true);
            from.RequestFocus();
            break;
        }
        case Layout::ScrolledParent:
        {
            auto& from = rig.Box(*rig.root, "from", 0, 0, 40, 20, true);
            auto& list = rig.Box(*rig.root, "list", 100, 0, 100, 100);
            LayoutStyle style = list.GetLayoutStyle();
            style.overflowX = Overflow::Scroll;
            list.SetLayoutStyle(style);
            rig.Box(list, "content", 0, 50, 300, 10);
            rig.Box(list, "far", 160, 0, 20, 20, true);
            rig.Box(*rig.root, "b", 250, 0, 20, 20, true);
            rig.dispatcher.HitTest({0.0f, 0.0f});
            list.SetScrollOffset({50.0f, 0.0f});
            ASSERT_FLOAT_EQ(list.GetScrollOffset().x, 50.0f) << c.name;
            from.RequestFocus();
            break;
        }
        case Layout::ClipAboveTheScope:
        {
            auto& clip = rig.Box(*rig.root, "clip", 0, 100, 100, 40);
            clip.SetClipChildren(true);
            auto& panel = rig.Box(clip, "panel", 0, 0, 100, 200);
            panel.SetNavScope(NavScope::Contain);
            auto& from = rig.Box(panel, "from", 0, 0, 30, 20, true);
            rig.Box(panel, "aside", 40, 22, 30, 10, true);
            rig.Box(panel, "gone", 0, 45, 30, 20, true);
            rig.Box(*rig.root, "outside", 0, 0, 30, 20, true);
            from.RequestFocus();
            break;
        }
        }
        EXPECT_EQ(rig.Move(c.direction), c.expected) << c.name;
    }
}

TEST(FocusNavigation, ScopesWrapContainOrPassTheSearchOn)
{
    struct Case
    {
        char const* name;
        NavScope scope;
        char const* afterDown;
    };
    Case const cases[] = {
        {"wrap restarts above the scope's top edge", NavScope::Wrap, "top"},
        {"contain stays", NavScope::Contain, "bottom"},
        {"pass continues outside", NavScope::Pass, "outside"},
    };
    for (Case const& c : cases)
    {
        NavRig rig;
        auto& panel = rig.Box(*rig.root, "panel", 0, 0, 100, 100);
        panel.SetNavScope(c.scope);
        rig.Box(panel, "top", 0, 0, 100, 20, true);
        auto& bottom = rig.Box(panel, "bottom", 0, 60, 100, 20, true);
        rig.Box(*rig.root, "outside", 0, 200, 100, 20, true);
        bottom.RequestFocus();
        EXPECT_EQ(rig.Move(NavDirection::Down), c.afterDown) << c.name;
        EXPECT_EQ(rig.dispatcher.GetLastNavigation().wrapped, c.scope == NavScope::Wrap) << c.name;
    }
}

TEST(FocusNavigation, OverridesBlockOrRedirectAndAMissingIdFallsBack)
{
    NavRig rig;
    auto& a = rig.Box(*rig.root, "a", 0, 0, 40, 40, true);
    rig.Box(*rig.root, "b", 50, 0, 40, 40, true);
    rig.Box(*rig.root, "far", 300, 300, 40, 40, true);
    a.RequestFocus();
    a.SetNavRight(u8"none");
    EXPECT_EQ(rig.Move(NavDirection::Right), "a");
    a.SetNavRight(u8"far");
    EXPECT_EQ(rig.Move(NavDirection::Right), "far");
    EXPECT_TRUE(rig.dispatcher.GetLastNavigation().usedOverride);
    a.RequestFocus();
    a.SetNavRight(u8"missing");
    EXPECT_EQ(rig.Move(NavDirection::Right), "b");
    EXPECT_EQ(Text(a.GetNavOverride(Node::NavOverride::Right)), "missing");
}

TEST(FocusNavigation, EnteringAScopeTakesItsRememberedFocusThenItsDefault)
{
    NavRig rig;
    auto& left = rig.Box(*rig.root, "left", 0, 0, 40, 100, true);
    auto& panel = rig.Box(*rig.root, "panel", 100, 0, 100, 100);
    panel.SetNavScope(NavScope::Contain);
    rig.Box(panel, "first", 0, 0, 40, 20, true);
    auto& second = rig.Box(panel, "second", 0, 50, 40, 20, true);
    panel.SetDefaultFocusId(u8"second");
    left.RequestFocus();
    EXPECT_EQ(rig.Move(NavDirection::Right), "second") << "the default focus id";
    EXPECT_EQ(EntryInto(panel, nullptr), &second);
    EXPECT_EQ(FocusTargetOf(left), &left);
    EXPECT_EQ(FocusTargetOf(panel), &second);
    left.SetVisible(false);
    EXPECT_EQ(FindWidgetById(*rig.root, u8"left"), &left) << "found whatever its state";
}

TEST(FocusNavigation, TabOrderVisitsPositiveIndexesFirstAndWraps)
{
    DispatcherRig rig;
    int const indexes[] = {2, 0, 1, 0, -1};
    char const* names[] = {"two", "zeroA", "one", "zeroB", "never"};
    for (int i = 0; i < 5; ++i)
        rig.Box(*rig.root, names[i], 0, 30.0f * i, 20, 20, true).SetTabIndex(indexes[i]);
    std::vector<std::string> visited;
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(rig.dispatcher.FocusNext());
        visited.push_back(rig.FocusName());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"one", "two", "zeroA", "zeroB", "one"}));
    EXPECT_TRUE(rig.dispatcher.FocusPrevious());
    EXPECT_EQ(rig.FocusName(), "zeroB");
    EXPECT_TRUE(rig.dispatcher.IsUsingKeyboard());
    rig.dispatcher.GetFocusNode()->SetNavNext(u8"none");
    EXPECT_FALSE(rig.dispatcher.FocusNext());
}

TEST(FocusNavigation, TabPassesOverAnInertSubtree)
{
    DispatcherRig rig;
    auto& a = rig.Box(*rig.root, "a", 0, 0, 20, 20, true);
    auto& panel = rig.Box(*rig.root, "panel", 0, 30, 100, 50);
    rig.Box(panel, "inside", 0, 0, 20, 20, true);
    rig.Box(*rig.root, "b", 0, 100, 20, 20, true);
    panel.SetInert(true);
    a.RequestFocus();
    EXPECT_TRUE(rig.dispatcher.FocusNext());
    EXPECT_EQ(rig.FocusName(), "b") << "the inert stop would keep focus on a for ever";
    EXPECT_TRUE(rig.dispatcher.FocusNext());
    EXPECT_EQ(rig.FocusName(), "a");
}

TEST(FocusNavigation, AFocusGroupIsOneStopEnteredAtItsCurrentItem)
{
    DispatcherRig rig;
    auto& before = rig.Box(*rig.root, "before", 0, 0, 20, 20, true);
    auto& group = rig.Box(*rig.root, "group", 0, 30, 100, 30);
    group.SetFocusGroup(true);
    rig.Box(group, "r1", 0, 0, 20, 20, true);
    auto& r2 = rig.Box(group, "r2", 30, 0, 20, 20, true);
    rig.Box(group, "r3", 60, 0, 20, 20, true);
    rig.Box(*rig.root, "after", 0, 100, 20, 20, true);
    EXPECT_EQ(group.GetNavScope(), NavScope::Wrap);
    EXPECT_EQ(Text(group.GetNavScopeName()), "none");

    before.RequestFocus();
    rig.dispatcher.FocusNext();
    EXPECT_EQ(rig.FocusName(), "r1") << "none current: its first stop";
    rig.dispatcher.FocusNext();
    EXPECT_EQ(rig.FocusName(), "after");
    rig.dispatcher.FocusPrevious();
    EXPECT_EQ(rig.FocusName(), "r1") << "remembered";
    // A fresh group with a current item.
    DispatcherRig fresh;
    auto& start = fresh.Box(*fresh.root, "start", 0, 0, 20, 20, true);
    auto& radios = fresh.Box(*fresh.root, "radios", 0, 30, 100, 30);
    radios.SetFocusGroup(true);
    fresh.Box(radios, "x", 0, 0, 20, 20, true);
    fresh.Box(radios, "y", 30, 0, 20, 20, true).current = true;
    start.RequestFocus();
    fresh.dispatcher.FocusNext();
    EXPECT_EQ(fresh.FocusName(), "y");
    EXPECT_EQ(fresh.dispatcher.TabStops().Size(), 2u);
    (void)r2;
}

TEST(FocusNavigation, EightFollowUpRequestsRunAndTheNinthIsDropped)
{
    DispatcherRig rig;
    std::vector<RecordingNode*> chain;
    for (int i = 0; i < 11; ++i)
        chain.push_back(&rig.Box(*rig.root, "n" + std::to_string(i), 0, 0, 10, 10, true));
    for (int i = 0; i + 1 < 11; ++i)
    {
        RecordingNode* next = chain[static_cast<size_t>(i) + 1];
        chain[static_cast<size_t>(i)]->AddEventListener(EventType::Focus, [next](Event const&) { next->RequestFocus(); });
    }
    chain[0]->RequestFocus();
    EXPECT_EQ(rig.FocusName(), "n8") << "n0 and eight follow-ups; n8's own request is dropped";
}

TEST(FocusNavigation, AHeldDirectionRepeatsAfterAPauseAndSpeedsUp)
{
    NavRig rig;
    std::vector<float> steps;
    rig.root->AddEventListener(EventType::KeyDown, [&](Event const& e)
                               {
                                   if (static_cast<KeyEvent const&>(e).m_key == 13)
                                       steps.push_back(rig.dispatcher.GetTime());
                               });
    rig.dispatcher.PressDirection(NavDirection::Right);
    EXPECT_EQ(rig.dispatcher.GetInputKind(), InputKind::Pad);
    EXPECT_TRUE(rig.dispatcher.IsHoldingDirection());
    for (int frame = 0; frame < 250; ++frame)
        rig.dispatcher.Tick(0.01f);
    ASSERT_GE(steps.size(), 10u);
    EXPECT_FLOAT_EQ(steps[0], 0.0f);
    EXPECT_NEAR(steps[1], 0.4f, 0.011f);
    EXPECT_NEAR(steps[2] - steps[1], 0.16f, 0.011f);
    for (size_t i = 3; i < steps.size(); ++i)
        EXPECT_LE(steps[i] - steps[i - 1], steps[i - 1] - steps[i - 2] + 0.011f) << i;
    for (size_t i = 1; i < steps.size(); ++i)
        if (steps[i - 1] >= 1.65f)
        {
            EXPECT_NEAR(steps[i] - steps[i - 1], 0.05f, 0.011f) << i;
        }
    rig.dispatcher.ReleaseDirection(NavDirection::Left);
    EXPECT_TRUE(rig.dispatcher.IsHoldingDirection()) << "another direction does not end the hold";
    rig.dispatcher.ReleaseDirection(NavDirection::Right);
    EXPECT_FALSE(rig.dispatcher.IsHoldingDirection());

    // A huge frame takes at most 8 steps.
    steps.clear();
    rig.dispatcher.PressDirection(NavDirection::Right);
    rig.dispatcher.Tick(100.0f);
    EXPECT_EQ(steps.size(), 9u);
}

TEST(FocusNavigation, AHandledArrowKeyStopsTheStepAndCapturingAllKeysIgnoresDirections)
{
    NavRig rig;
    auto& a = rig.Box(*rig.root, "a", 0, 0, 40, 40, true);
    rig.Box(*rig.root, "b", 50, 0, 40, 40, true);
    a.RequestFocus();
    a.stopAll = true;
    rig.dispatcher.StepDirection(NavDirection::Right);
    EXPECT_EQ(rig.FocusName(), "a");
    a.stopAll = false;
    rig.dispatcher.StepDirection(NavDirection::Right);
    EXPECT_EQ(rig.FocusName(), "b");
    rig.dispatcher.GetFocusNode()->SetCapturesAllKeys(true);
    rig.dispatcher.PressDirection(NavDirection::Left);
    EXPECT_FALSE(rig.dispatcher.IsHoldingDirection());
    EXPECT_EQ(rig.FocusName(), "b");
}

} // namespace
} // namespace foundation::gui::testing
