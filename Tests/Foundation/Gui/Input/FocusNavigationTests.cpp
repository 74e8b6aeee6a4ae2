// Focus movement: scoring of directional candidates, navigation scopes and
// overrides, tab order with indexes and focus groups, held directions.
#include "Foundation/Gui/DispatcherTestSupport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace foundation::gui::testing
{
namespace
{

// Score returns -1 for a candidate that does not lie in the direction, otherwise a cost where
// lower wins. With edges overlapping across the direction the cost is the gap plus a hundredth of
// the distance between centres: a gap of 10 with centres at 50 and 40 gives 10.1. Without overlap
// it is a million plus the gap plus twice the sideways separation.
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

    // Returns the name of whatever has focus afterwards, so a refused move gives the old name
    // back. A test that must tell a refusal from a move checks the result of MoveFocus itself.
    std::string Move(NavDirection direction)
    {
        dispatcher.MoveFocus(direction);
        return FocusName();
    }
};

// Worked scores: "near" starts 5 below but 10 to the side, so it costs 1000000 + 5 + 20.
// "overlapping" is 80 below with centres 20 apart, so it costs 80.2 and wins despite the longer
// way.
TEST(FocusNavigation, AnOverlappingCandidateBeatsANearerOneAndTheTraceRecordsVerdicts)
{
    NavRig rig;
    auto& from = rig.Box(*rig.root, "from", 100, 0, 100, 20, true);
    rig.Box(*rig.root, "near", 210, 25, 40, 20, true);
    rig.Box(*rig.root, "overlapping", 150, 100, 40, 20, true);
    // Hidden, so it must be missing from the trace altogether. "clipped" below differs: it is
    // visible by its own state but lies at y 360..380, under a clip that ends at y 350, and is
    // listed with verdict 3.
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
    // Verdict 0 marks the winner, 1 a possible target that was beaten and 3 one cut off by a clip.
    // The list is in tree order, not score order, and leaves out the node the move started from.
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
            // The scale works from the group's top left corner: "a" at local x 20 lands at 100 + 2
            // * 20 = 140. A search that used unscaled positions would pick "a" and fail the case.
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
            // Wider than the 100-wide list, so there is something to scroll and an offset of 50 is
            // in range. It is not made focusable, so it does not compete with "far".
            rig.Box(list, "content", 0, 50, 300, 10);
            rig.Box(list, "far", 160, 0, 20, 20, true);
            rig.Box(*rig.root, "b", 250, 0, 20, 20, true);
            rig.dispatcher.HitTest({0.0f, 0.0f});
            list.SetScrollOffset({50.0f, 0.0f});
            // Checked before the move because an offset that did not take would leave "far" 220
            // away, and the case would then fail by naming "b" without showing the cause.
            ASSERT_FLOAT_EQ(list.GetScrollOffset().x, 50.0f) << c.name;
            from.RequestFocus();
            break;
        }
        case Layout::ClipAboveTheScope:
        {
            auto& clip = rig.Box(*rig.root, "clip", 0, 100, 100, 40);
            clip.SetClipChildren(true);
            auto& panel = rig.Box(clip, "panel", 0, 0, 100, 200);
            // The scope sits inside the clip, so a clip test that stopped climbing at the scope
            // would miss it, and "gone" would win with a score of 25 against 1000022 for "aside".
            // Contain also keeps the upward case from reaching "outside", which lies straight
            // above "from".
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

// Each case moves down from the lowest box of the panel, so nothing inside lies further down and
// the scope alone decides. "outside" is present in all three cases: Wrap must prefer going round
// to leaving, and Contain must refuse although a target exists. The wrapped flag of the trace may
// be set for Wrap alone.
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

// The plain search the moves must agree with: every node of the tree in
// document order, each question answered by climbing to the root.
struct ReferenceCandidate
{
    Node const* node = nullptr;
    Rect bounds;
    float score = -1.0f;
    // Same codes as the trace: 0 the winner, 1 possible but beaten, 2 not in the direction, 3
    // clipped out. Entries with 2 or 3 carry the score -1.
    int verdict = 1;
};

// Applied to the starting node as well as to candidates. A focused node that has just been hidden,
// disabled, made inert or made unfocusable is no longer a valid origin, and ReferenceMove then
// falls back to the first navigable node.
bool ReferenceNavigable(Node const& n)
{
    return n.IsTabFocusable() && n.IsTreeEnabled() && n.IsTreeVisible() && !n.IsTreeInert();
}

// Parent first, then its children by index. This order settles both the sequence in which the
// trace must list candidates and which of two equal scores wins.
void ReferenceDocumentOrder(Node& n, std::vector<Node*>& out)
{
    out.push_back(&n);
    for (u64 i = 0; i < n.ChildCount(); ++i)
        ReferenceDocumentOrder(*n.GetChildAt(i), out);
}

// Edge by edge for each direction: near edge within a quarter of the
// smaller extent, centre strictly beyond, then gap plus the cross offset.
float ReferenceScore(Rect const& f, Rect const& t, NavDirection d)
{
    float const fTop = f.y, fBottom = f.y + f.height, fLeft = f.x, fRight = f.x + f.width;
    float const tTop = t.y, tBottom = t.y + t.height, tLeft = t.x, tRight = t.x + t.width;
    float gap = 0.0f;
    float overlap = 0.0f;
    float cross = 0.0f;
    switch (d)
    {
    case NavDirection::Down:
    case NavDirection::Up:
    {
        // The allowed intrusion follows the smaller box: for two heights of 20 it is 5, so a
        // candidate below may begin up to 5 above the bottom edge of the origin.
        float const slack = 0.25f * std::min(f.height, t.height);
        bool const down = d == NavDirection::Down;
        // Equal centres are refused. For boxes with any height the edge test that follows is the
        // stricter one; this test matters for two boxes of zero height on the same line, which
        // would otherwise count as both above and below each other.
        if (down ? !(t.y + t.height * 0.5f > f.y + f.height * 0.5f) : !(t.y + t.height * 0.5f < f.y + f.height * 0.5f))
            return -1.0f;
        if (down ? tTop < fBottom - slack : tBottom > fTop + slack)
            return -1.0f;
        gap = down ? tTop - fBottom : fTop - tBottom;
        overlap = std::min(fRight, tRight) - std::max(fLeft, tLeft);
        cross = std::fabs((f.x + f.width * 0.5f) - (t.x + t.width * 0.5f));
        break;
    }
    case NavDirection::Right:
    case NavDirection::Left:
    {
        float const slack = 0.25f * std::min(f.width, t.width);
        bool const right = d == NavDirection::Right;
        if (right ? !(t.x + t.width * 0.5f > f.x + f.width * 0.5f) : !(t.x + t.width * 0.5f < f.x + f.width * 0.5f))
            return -1.0f;
        if (right ? tLeft < fRight - slack : tRight > fLeft + slack)
            return -1.0f;
        gap = right ? tLeft - fRight : fLeft - tRight;
        overlap = std::min(fBottom, tBottom) - std::max(fTop, tTop);
        cross = std::fabs((f.y + f.height * 0.5f) - (t.y + t.height * 0.5f));
        break;
    }
    }
    // The slack lets the gap go slightly negative, and a negative gap could make the score
    // negative, which means "not a candidate". A box starting 5 behind the edge therefore scores
    // as if it touched.
    gap = std::max(gap, 0.0f);
    // Overlap must be above zero, so boxes that merely share an edge line across the direction
    // take the million as well. A negative overlap is the sideways separation: -50 adds 100. Near
    // a million a float moves in steps of 0.0625, so smaller differences between such candidates
    // can vanish and become ties.
    return overlap > 0.0f ? gap + 0.01f * cross : gap + 1000000.0f + 2.0f * -overlap;
}

// True if at least one clipping ancestor shows no part of the bounds. Ancestors that scroll their
// descendants into view do not count, nor does a clipping node directly inside one, since a
// candidate there can be brought into view. Each clip is compared with the whole bounds on its
// own; the clips are not intersected with one another.
bool ReferenceClippedOut(Node const& c, Rect const& b)
{
    for (Node const* a = c.GetParent(); a != nullptr; a = a->GetParent())
    {
        bool const clips = a->ClipsChildren() && !a->ScrollsDescendantsIntoView() &&
                           !(a->GetParent() != nullptr && a->GetParent()->ScrollsDescendantsIntoView());
        if (!clips)
            continue;
        Rect const r = a->GetScreenBounds();
        // The comparisons are strict, so a box that only touches the clip's edge is out: with a
        // clip ending at y 140, a candidate starting at y 140 is hidden.
        if (!(b.x < r.x + r.width && r.x < b.x + b.width && b.y < r.y + r.height && r.y < b.y + b.height))
            return true;
    }
    return false;
}

// The target of a move inside a tree without navigation scopes, with the
// candidates a trace must list.
Node* ReferenceMove(Node& root, Node* from, NavDirection d, std::vector<ReferenceCandidate>& candidates)
{
    // Must come before the early returns below: without a usable origin nothing is scored, and the
    // trace is then expected to list no candidates.
    candidates.clear();
    std::vector<Node*> order;
    ReferenceDocumentOrder(root, order);
    // No origin to measure from, so the direction is ignored and the first navigable node in
    // document order is the answer, or null if there is none.
    if (from == nullptr || !ReferenceNavigable(*from))
    {
        for (Node* n : order)
            if (ReferenceNavigable(*n))
                return n;
        return nullptr;
    }
    Rect const origin = from->GetScreenBounds();
    Node* best = nullptr;
    float bestScore = 0.0f;
    usize bestIndex = 0;
    for (Node* c : order)
    {
        if (!ReferenceNavigable(*c) || c->IsAncestorOrSelf(*from))
            continue;
        ReferenceCandidate entry;
        entry.node = c;
        entry.bounds = c->GetScreenBounds();
        // A hidden candidate still gets an entry, because the trace must list it too. It is never
        // scored, so it cannot win however near it is.
        bool const hidden = ReferenceClippedOut(*c, entry.bounds);
        entry.score = hidden ? -1.0f : ReferenceScore(origin, entry.bounds, d);
        entry.verdict = hidden ? 3 : entry.score < 0.0f ? 2 : 1;
        candidates.push_back(entry);
        // The strict comparison keeps the earlier node on a tie, which the 10-point grid makes
        // frequent. The null test is needed because bestScore starts at 0, which no first
        // candidate could undercut.
        if (entry.score >= 0.0f && (best == nullptr || entry.score < bestScore))
        {
            best = c;
            bestScore = entry.score;
            bestIndex = candidates.size() - 1;
        }
    }
    // The winner is marked only after the loop, since a leader found on the way can still be
    // beaten and must then keep verdict 1.
    if (best != nullptr)
        candidates[bestIndex].verdict = 0;
    return best;
}

// Random layouts on a 10-point grid (so that ties are common) of plain,
// clipping, scrolling and scaled panels with nested boxes; between moves the
// tree, visibility, focusability, layout, scroll, order, top layer or ids
// change, so that candidates kept from before a change give wrong answers.
TEST(FocusNavigation, MovesAgreeWithAPlainSearchAcrossRandomLayoutsAndChanges)
{
    std::mt19937 random(20261229u);
    // n must be above zero. Every choice draws from the one seeded generator, so adding or
    // dropping a single call changes all layouts and steps that follow.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto grid = [&pick](int cells) { return 10.0f * static_cast<float>(pick(cells)); };
    int compared = 0;
    // Counts the steps where focus really moved. A full run compares 12 * 60 = 720 steps, so more
    // than 240 of them must move for the last check to hold.
    int changedTarget = 0;
    for (int layout = 0; layout < 12; ++layout)
    {
        NavRig rig;
        // Only these boxes are picked for changes. Panels are kept in parents instead and are not
        // removed, so they remain usable as parents for boxes added later.
        std::vector<RecordingNode*> boxes;
        std::vector<RecordingNode*> scrollers;
        std::vector<Node*> parents{rig.root.Get()};
        std::map<Node const*, std::string> ids;
        int made = 0;
        auto addBox = [&](Node& parent, float x, float y)
        {
            std::string const name = "n" + std::to_string(made++);
            float const w = 10.0f * static_cast<float>(1 + pick(3));
            float const h = 10.0f * static_cast<float>(1 + pick(3));
            RecordingNode& box = rig.Box(parent, name, x, y, w, h, pick(5) != 0);
            boxes.push_back(&box);
            ids[&box] = name;
            return &box;
        };
        for (int p = 0; p < 4; ++p)
        {
            RecordingNode& panel = rig.Box(*rig.root, "panel" + std::to_string(p), grid(30), grid(30), 100, 100);
            ids[&panel] = "panel" + std::to_string(p);
            // A draw of 0 takes the default branch and leaves the panel plain.
            switch (pick(4))
            {
            case 1:
                panel.SetClipChildren(true);
                break;
            case 2:
            {
                LayoutStyle style = panel.GetLayoutStyle();
                style.overflowY = Overflow::Auto;
                panel.SetLayoutStyle(style);
                scrollers.push_back(&panel);
                break;
            }
            case 3:
                panel.SetScale(2.0f, 2.0f);
                break;
            default:
                break;
            }
            parents.push_back(&panel);
            // Three to seven boxes, placed as far as 110 across and 190 down in a panel of 100 by
            // 100, so a good share of them fall outside a clip or need scrolling.
            for (int b = 3 + pick(5); b > 0; --b)
            {
                RecordingNode* box = addBox(panel, grid(12), grid(20));
                if (pick(4) == 0)
                    addBox(*box, grid(2), grid(2));
            }
        }
        for (int b = 0; b < 6; ++b)
            addBox(*rig.root, grid(36), grid(36));
        rig.dispatcher.HitTest({0.0f, 0.0f});
        // When the draw is 0 no focus is requested here, so the first move of that layout can test
        // the search without an origin.
        if (pick(3) != 0)
            boxes[static_cast<usize>(pick(static_cast<int>(boxes.size())))]->RequestFocus();

        for (int step = 0; step < 60; ++step)
        {
            RecordingNode& some = *boxes[static_cast<usize>(pick(static_cast<int>(boxes.size())))];
            std::string change;
            // Draws 11 and 12 change nothing, so a move also follows an untouched tree, where
            // candidates kept from the previous step should still be right.
            switch (pick(13))
            {
            case 0:
                some.SetVisible(!some.IsVisible());
                change = "visible";
                break;
            case 1:
                some.SetEnabled(!some.IsEnabled());
                change = "enabled";
                break;
            case 2:
                some.SetInert(!some.IsInert());
                change = "inert";
                break;
            case 3:
                some.SetTabFocusable(!some.IsTabFocusable());
                change = "focusable";
                break;
            case 4:
            {
                LayoutStyle style = some.GetLayoutStyle();
                style.left = LayoutLength::Points(grid(30));
                style.top = LayoutLength::Points(grid(30));
                some.SetLayoutStyle(style);
                change = "moved";
                break;
            }
            case 5:
                if (!scrollers.empty())
                {
                    rig.dispatcher.HitTest({0.0f, 0.0f});
                    scrollers[static_cast<usize>(pick(static_cast<int>(scrollers.size())))]->SetScrollOffset(
                        {0.0f, grid(10)});
                }
                change = "scrolled";
                break;
            case 6:
                some.ToFront();
                change = "to front";
                break;
            case 7:
                addBox(*parents[static_cast<usize>(pick(static_cast<int>(parents.size())))], grid(20), grid(20));
                change = "added";
                break;
            case 8:
                // Keeps at least four boxes, so the picks from this list always have something to
                // choose from.
                if (some.GetParent() != nullptr && boxes.size() > 4)
                {
                    some.RemoveFromParent();
                    boxes.erase(std::find(boxes.begin(), boxes.end(), &some));
                }
                change = "removed";
                break;
            case 9:
            {
                std::string const name = "renamed" + std::to_string(step);
                some.SetId(View(name));
                // The map has to follow the rename, as the trace is compared by name and must show
                // the new id straight away.
                ids[&some] = name;
                change = "renamed";
                break;
            }
            case 10:
                some.SetInTopLayer(!some.IsInTopLayer());
                change = "top layer";
                break;
            default:
                change = "none";
                break;
            }
            rig.dispatcher.HitTest({0.0f, 0.0f});
            // The cast relies on the four directions having the values 0 to 3.
            NavDirection const direction = static_cast<NavDirection>(pick(4));
            Node* const from = rig.dispatcher.GetFocusNode();
            std::vector<ReferenceCandidate> expected;
            // The reference must run before MoveFocus, which changes the focus that serves as
            // origin.
            Node* const target = ReferenceMove(*rig.root, from, direction, expected);
            bool const moved = rig.dispatcher.MoveFocus(direction);
            std::string const where = "layout " + std::to_string(layout) + " step " + std::to_string(step) +
                                      " after " + change;
            bool const moves = target != nullptr && target != from;
            EXPECT_EQ(moved, moves) << where;
            // Fatal on purpose: once the focus differs, every later step would start from the
            // wrong node. The size check below is fatal too, as the loop indexes the trace by the
            // length of the expected list.
            ASSERT_EQ(rig.dispatcher.GetFocusNode(), moves ? target : from) << where;
            NavTrace const& trace = rig.dispatcher.GetLastNavigation();
            ASSERT_EQ(trace.candidates.Size(), expected.size()) << where;
            for (usize i = 0; i < expected.size(); ++i)
            {
                NavCandidate const& got = trace.candidates[i];
                ReferenceCandidate const& want = expected[i];
                EXPECT_EQ(Text(got.name), "UIWidget #" + ids[want.node]) << where << " candidate " << i;
                EXPECT_EQ(static_cast<int>(got.verdict), want.verdict) << where << " candidate " << i;
                EXPECT_FLOAT_EQ(got.score, want.score) << where << " candidate " << i;
                EXPECT_FLOAT_EQ(got.bounds.x, want.bounds.x) << where << " candidate " << i;
                EXPECT_FLOAT_EQ(got.bounds.y, want.bounds.y) << where << " candidate " << i;
                EXPECT_FLOAT_EQ(got.bounds.width, want.bounds.width) << where << " candidate " << i;
                EXPECT_FLOAT_EQ(got.bounds.height, want.bounds.height) << where << " candidate " << i;
            }
            ++compared;
            changedTarget += moves ? 1 : 0;
        }
    }
    // The layouts must give real moves, not only refusals.
    EXPECT_GT(changedTarget, compared / 3);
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
    // By geometry "b" would win with a gap of 10, while "far" has no vertical overlap and scores
    // over a million, so only the override can explain this target.
    a.SetNavRight(u8"far");
    EXPECT_EQ(rig.Move(NavDirection::Right), "far");
    EXPECT_TRUE(rig.dispatcher.GetLastNavigation().usedOverride);
    a.RequestFocus();
    a.SetNavRight(u8"missing");
    EXPECT_EQ(rig.Move(NavDirection::Right), "b");
    // An id that matches nothing is passed over during the move but stays stored as it was set.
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
    // A focusable widget is its own target, while the panel stands for the stop inside it that
    // entering would choose.
    EXPECT_EQ(FocusTargetOf(left), &left);
    EXPECT_EQ(FocusTargetOf(panel), &second);
    left.SetVisible(false);
    EXPECT_EQ(FindWidgetById(*rig.root, u8"left"), &left) << "found whatever its state";
}

TEST(FocusNavigation, TabOrderVisitsPositiveIndexesFirstAndWraps)
{
    DispatcherRig rig;
    // Positive indexes come first in rising order, then the zeros in tree order; -1 is left out.
    // From no focus this gives one, two, zeroA, zeroB, and the fifth step wraps to one.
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
    // The word "none" blocks Tab just as it blocks a direction: focus is on zeroB, from where the
    // next step would otherwise wrap to "one".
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
    // "inside" keeps its own focusable state; the panel above it is what takes it out of the
    // order.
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
    // Being a focus group makes the scope in effect Wrap, while the name of the scope setting
    // still reads "none".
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
    // Three focusable boxes but two stops: "start", and the whole group as one.
    EXPECT_EQ(fresh.dispatcher.TabStops().Size(), 2u);
    (void)r2;
}

TEST(FocusNavigation, EightFollowUpRequestsRunAndTheNinthIsDropped)
{
    DispatcherRig rig;
    std::vector<RecordingNode*> chain;
    // Eleven boxes, so the chain is longer than the limit: if every request ran, focus would end
    // on n10.
    for (int i = 0; i < 11; ++i)
        chain.push_back(&rig.Box(*rig.root, "n" + std::to_string(i), 0, 0, 10, 10, true));
    for (int i = 0; i + 1 < 11; ++i)
    {
        // Held in a local and captured by value, because the listener runs after this loop has
        // ended.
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
    // There is nothing focusable in this rig, so steps are counted by the key events they send to
    // the root rather than by focus changes.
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
    // Steps can only fall on a Tick, so times are allowed to be off by just over one frame of
    // 0.01. The expected course is one step on the press, a pause of 0.4, then intervals shrinking
    // from 0.16 to 0.05.
    EXPECT_NEAR(steps[1], 0.4f, 0.011f);
    EXPECT_NEAR(steps[2] - steps[1], 0.16f, 0.011f);
    for (size_t i = 3; i < steps.size(); ++i)
        EXPECT_LE(steps[i] - steps[i - 1], steps[i - 1] - steps[i - 2] + 0.011f) << i;
    // From 1.65 on the speeding up must be over, so each later interval is held to the final 0.05.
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
    // One step from the press and eight from the single Tick. At 0.05 per step, 100 seconds would
    // otherwise bring nearly two thousand.
    EXPECT_EQ(steps.size(), 9u);
}

// Against exact arithmetic: the first repeat of a held direction comes on the
// frame whose steps, summed in long double, reach the pause, at any frame rate.
TEST(FocusNavigation, AHeldDirectionFirstRepeatsOnTheFrameThatReachesThePauseAtEveryFrameRate)
{
    for (int const hz : {30, 60, 120, 144, 240})
    {
        NavRig rig;
        int steps = 0;
        rig.root->AddEventListener(EventType::KeyDown, [&](Event const& e)
                                   {
                                       if (static_cast<KeyEvent const&>(e).m_key == 13)
                                           ++steps;
                                   });
        rig.dispatcher.PressDirection(NavDirection::Right);
        ASSERT_EQ(steps, 1);
        float const dt = 1.0f / float(hz);
        long double held = 0;
        // Stops soon after 0.5, before the second repeat is due at about 0.4 + 0.16 = 0.56. Even
        // at 30 Hz the last Tick ends near 0.53, so the count stays at 2.
        for (int frame = 1; held < 0.5L; ++frame)
        {
            rig.dispatcher.Tick(dt);
            held += dt;
            // Compared with the float 0.4f, not the decimal 0.4. At 30, 60, 120 and 240 Hz the
            // pause is nominally a whole number of frames (12, 24, 48 and 96), so rounding alone
            // decides whether the repeat comes on that frame or the next.
            ASSERT_EQ(steps, held >= 0.4f ? 2 : 1) << hz << " Hz, frame " << frame;
        }
    }
}

TEST(FocusNavigation, AHandledArrowKeyStopsTheStepAndCapturingAllKeysIgnoresDirections)
{
    NavRig rig;
    auto& a = rig.Box(*rig.root, "a", 0, 0, 40, 40, true);
    rig.Box(*rig.root, "b", 50, 0, 40, 40, true);
    a.RequestFocus();
    a.stopAll = true;
    // The step offers the arrow key to the focused node first and moves focus only if the key was
    // not handled. With stopAll set on "a" the focus stays, although "b" lies 10 to the right.
    rig.dispatcher.StepDirection(NavDirection::Right);
    EXPECT_EQ(rig.FocusName(), "a");
    a.stopAll = false;
    rig.dispatcher.StepDirection(NavDirection::Right);
    EXPECT_EQ(rig.FocusName(), "b");
    rig.dispatcher.GetFocusNode()->SetCapturesAllKeys(true);
    // "a" lies to the left and would take the focus, so both the missing hold and the unchanged
    // focus show that the press was ignored as a whole.
    rig.dispatcher.PressDirection(NavDirection::Left);
    EXPECT_FALSE(rig.dispatcher.IsHoldingDirection());
    EXPECT_EQ(rig.FocusName(), "b");
}

} // namespace
} // namespace foundation::gui::testing
