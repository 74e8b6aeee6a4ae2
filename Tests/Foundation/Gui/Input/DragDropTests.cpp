// Drag and drop: the threshold, effects by modifiers, the drop query walk
// with refusals and hints, enter/over/leave, drops and ends, drags across two
// roots side by side, auto-scroll, hover-open, file drops, keyboard drags,
// touch drags after a long press and the drag's life when roots and
// subtrees go away.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Input/DragLayer.h"

namespace foundation::gui::testing
{
namespace
{

// Adds to the shared event log what the log alone cannot show: the hint texts asked for, the
// results handed to the drag's source, and how often a resting drag asked this node to open.
class DragTestNode : public RecordingNode
{
public:
    using RecordingNode::RecordingNode;

    // Records the request and still lets the base build the node, because the refusal test goes on
    // to inspect the classes and hit testing of the real hint. A refused "full" is stored as "full
    // refused".
    core::RefPtr<Node> CreateDropHint(core::StringView text, bool refused) override
    {
        hints.push_back(Text(text) + (refused ? " refused" : ""));
        return RecordingNode::CreateDropHint(text, refused);
    }
    // Counts before answering, so a call answered with false is counted too. Returning false
    // passes the question on to the parent; true stops it here.
    bool OnDragHoverOpen(core::Float2) override
    {
        ++hoverOpens;
        return opens;
    }
    // Keeps results in a list rather than just the last one, so that a second, unwanted end shows
    // up as a size other than 1.
    void OnDragEnd(DragResult const& result) override { ends.push_back(result); }

    std::vector<std::string> hints;
    std::vector<DragResult> ends;
    int hoverOpens = 0;
    bool opens = false;
};

// A source at (0, 0) 40 × 40 dragging "item", a target at (100, 0) taking
// "item" inside a panel, and a 100 × 100 list at (0, 100) scrolling 400.
struct DragRig : DispatcherRig
{
    DragTestNode* source = nullptr;
    DragTestNode* panel = nullptr;
    DragTestNode* target = nullptr;
    DragTestNode* list = nullptr;
    // Mask of permitted effects. The source's callback reads it when a drag begins, so a test must
    // set it before StartAt. With 7, Copy, Move and Link can each be reached through the
    // modifiers.
    u8 allowed = 7;

    // The height is fixed at 200. SideBySide relies on the default width of 200 as well, since it
    // maps screen x 200 to the right root's x 0.
    explicit DragRig(float width = 200.0f) : DispatcherRig(width, 200.0f)
    {
        source = &Add(*root, "source", 0, 0, 40, 40);
        // Source and target are both tab stops, so the keyboard test can pick at the source and
        // reach the target with one FocusNext.
        source->SetTabFocusable(true);
        // The callback captures this and reads the rig later, so a rig must stay at its address
        // while it is in use. Tests that destroy one early hold it by unique_ptr instead of moving
        // it.
        source->SetDragSource(
            [this](DragRequest& request)
            {
                request.payload.type = core::String(u8"item");
                request.payload.allowedEffects = allowed;
                return true;
            });
        // The panel is given no drop types, so it takes nothing until a test sets some. That lets
        // a test choose whether the walk up from the target finds a second taker.
        panel = &Add(*root, "panel", 100, 0, 100, 100);
        target = &Add(*panel, "target", 0, 0, 50, 50);
        // The string is a list of words separated by spaces: "item" matches the rig's own drags
        // and "files" matches file drops.
        target->SetDropTypes(core::String(u8"item files"));
        target->SetTabFocusable(true);
        list = &Add(*root, "list", 0, 100, 100, 100);
        // The style is read, changed and written back whole, so that the position and size Add has
        // just given the list survive the new overflow.
        LayoutStyle style = list->GetLayoutStyle();
        style.overflowY = Overflow::Auto;
        list->SetLayoutStyle(style);
        list->SetDropTypes(core::String(u8"item files"));
        auto& content = Box(*list, "content", 0, 0, 100, 400);
        LayoutStyle flow;
        flow.width = LayoutLength::Points(100);
        flow.height = LayoutLength::Points(400);
        // Without this, flex layout could shrink the 400 high content to fit the 100 high list,
        // leaving nothing to scroll. As set, the list can scroll by 300.
        flow.flexShrink = 0.0f;
        content.SetLayoutStyle(flow);
        dispatcher.HitTest({0, 0});
    }

    // Nodes made here write to the same log, so one list shows the order of events across them.
    // Coordinates are relative to the parent: the target at (0, 0) in the panel lies at (100, 0)
    // in the root.
    DragTestNode& Add(Node& parent, std::string name, float x, float y, float w, float h)
    {
        return Place(parent, core::MakeRef<DragTestNode>(core::DefaultAllocator(), std::move(name), log), x, y, w, h);
    }

    // Only the drag's own events, without the node side's queries.
    std::vector<std::string> Drags()
    {
        std::vector<std::string> taken;
        // rfind with position 0 is a prefix test. "dragquery" starts with "drag" too, hence its
        // own exclusion. Take empties the log, so entries filtered out here are gone as well, and
        // a second call returns just what happened since.
        for (std::string const& entry : Take())
            if ((entry.rfind("drag", 0) == 0 || entry.rfind("drop", 0) == 0) && entry.rfind("dragquery", 0) != 0)
                taken.push_back(entry);
        return taken;
    }

    // One move both starts the drag and looks for a target at its end point, so tests can check
    // the drop target straight after this call. The distance has to exceed the drag threshold;
    // (10, 10) to (20, 20) does.
    void StartAt(core::Float2 press, core::Float2 to, u32 modifiers = 0)
    {
        dispatcher.InjectMouseDown(press, MouseButton::Left, modifiers);
        dispatcher.InjectMouseMove(to, modifiers);
    }
};

// Root `left` at screen x 0..200, root `right` at 200..400.
struct SideBySide : IRootPlaces
{
    // Either pointer may be null, and that half of the screen then has no root. A test that
    // destroys a root during a drag must clear its pointer first, or DispatcherAt would hand out a
    // dead dispatcher.
    EventDispatcher* left = nullptr;
    EventDispatcher* right = nullptr;

    // The ranges are half open, so x 200 belongs to the right root as its x 0, and x 315 becomes
    // 115. Outside the 400 × 200 screen the result is null and local is left untouched.
    EventDispatcher* DispatcherAt(core::Float2 screen, core::Float2& local) override
    {
        if (screen.y < 0.0f || screen.y >= 200.0f || screen.x < 0.0f || screen.x >= 400.0f)
            return nullptr;
        local = screen.x < 200.0f ? screen : core::Float2(screen.x - 200.0f, screen.y);
        return screen.x < 200.0f ? left : right;
    }
    // The inverse of DispatcherAt: 115 in the right root gives 315 on screen. It does no range
    // check, so a point below a root still converts, which is how a release at y 250 gets a screen
    // point.
    bool ToScreen(EventDispatcher const& dispatcher, core::Float2 point, core::Float2& screen) override
    {
        if (&dispatcher == left)
            screen = point;
        else if (&dispatcher == right)
            screen = core::Float2(point.x + 200.0f, point.y);
        else
            return false;
        return true;
    }
};

// Looks through the popups of one root for a DragLayer. With two roots this tells which of them
// shows the layer, whichever dispatcher runs the drag.
bool DragDropLayerOpenIn(EventDispatcher const& dispatcher)
{
    for (u64 i = 0; i < dispatcher.PopupCount(); ++i)
        if (core::IsSameOrDerivedFrom(&dispatcher.PopupAt(i)->GetType(), DragLayer::StaticType()))
            return true;
    return false;
}

TEST(DragDrop, AMoveBeyondTheThresholdByManhattanDistanceStartsADrag)
{
    struct Case
    {
        char const* name;
        MouseButton button;
        core::Float2 to;
        bool drags;
    };
    // Presses are at (10, 10) and the threshold is 6. The move by (4, 3) is just 5 in a straight
    // line but 7 by Manhattan distance, so it tells the two measures apart. The move by (3, 3)
    // hits 6 exactly, and equality does not start a drag.
    Case const cases[] = {
        {"4 + 3 = 7 > 6", MouseButton::Left, {14, 13}, true},
        {"3 + 3 = 6", MouseButton::Left, {13, 13}, false},
        {"secondary button", MouseButton::Right, {30, 30}, false},
    };
    for (Case const& c : cases)
    {
        // A new rig for each case, so that a drag or a held button from one case cannot leak into
        // the next.
        DragRig rig;
        rig.dispatcher.InjectMouseDown({10, 10}, c.button, 0);
        rig.dispatcher.InjectMouseMove(c.to, 0);
        EXPECT_EQ(rig.dispatcher.IsDragging(), c.drags) << c.name;
        if (c.drags)
        {
            EXPECT_EQ(rig.dispatcher.GetDragSource(), rig.source) << c.name;
            EXPECT_TRUE(rig.source->IsDragSource()) << c.name;
        }
    }
    DragRig threshold;
    // A negative threshold is clamped to 0 rather than stored.
    threshold.dispatcher.SetDragThreshold(-3.0f);
    EXPECT_FLOAT_EQ(threshold.dispatcher.GetDragThreshold(), 0.0f);
}

TEST(DragDrop, ModifiersAskForAnEffectThePayloadMustAllow)
{
    struct Case
    {
        u32 modifiers;
        u8 allowed;
        DropEffect effect;
    };
    // The modifiers state a wish and the mask has the last word. Ctrl+Shift asks for Link, but
    // with Copy alone allowed it falls back to Copy; no modifier with Link alone allowed gives
    // Link. An empty mask gives None whatever is held.
    Case const cases[] = {
        {0, 7, DropEffect::Move},
        {KeyModifier::Ctrl, 7, DropEffect::Copy},
        {KeyModifier::Shift, 7, DropEffect::Move},
        {KeyModifier::Ctrl | KeyModifier::Shift, 7, DropEffect::Link},
        {KeyModifier::Ctrl | KeyModifier::Shift, kDragAllowCopy, DropEffect::Copy},
        {0, kDragAllowLink, DropEffect::Link},
        {KeyModifier::Ctrl, 0, DropEffect::None},
    };
    for (Case const& c : cases)
        EXPECT_EQ(EventDispatcher::PreferredEffectFor(c.modifiers, c.allowed), c.effect)
            << c.modifiers << " " << int(c.allowed);

    // A target takes the suggestion and the cursor follows the effect.
    struct Over
    {
        u32 modifiers;
        u8 allowed;
        DropEffect effect;
        Cursor cursor;
    };
    Over const overs[] = {
        {0, 7, DropEffect::Move, Cursor::Move},
        {KeyModifier::Ctrl, 7, DropEffect::Copy, Cursor::Copy},
        {KeyModifier::Ctrl | KeyModifier::Shift, 7, DropEffect::Link, Cursor::Alias},
        {0, 0, DropEffect::None, Cursor::NoDrop},
    };
    for (Over const& o : overs)
    {
        DragRig rig;
        // Must come before StartAt, since the payload is filled in when the drag begins.
        rig.allowed = o.allowed;
        rig.StartAt({10, 10}, {110, 10}, o.modifiers);
        EXPECT_EQ(rig.dispatcher.GetDropEffect(), o.effect);
        EXPECT_EQ(rig.dispatcher.GetCursor(), o.cursor);
        // With an empty mask the target does not become the drop target at all, even though its
        // types match the payload.
        EXPECT_EQ(rig.dispatcher.GetDropTarget(), o.allowed != 0 ? rig.target : nullptr);
        // Nothing allowed: a drop is impossible.
        rig.dispatcher.InjectMouseUp({110, 10}, MouseButton::Left, o.modifiers);
        // The source hears one end even when no drop was possible; its result then carries effect
        // None and no target.
        ASSERT_EQ(rig.source->ends.size(), 1u);
        EXPECT_EQ(rig.source->ends[0].effect, o.effect);
        EXPECT_EQ(rig.source->ends[0].target, o.allowed != 0 ? rig.target : nullptr);
    }
}

TEST(DragDrop, EnterOverLeaveDropAndExactlyOneEnd)
{
    DragRig rig;
    // Collects the DragOver positions to show which space they are in. The second move gives x
    // 120, a root coordinate; measured from the target's own corner it would be 20.
    std::vector<core::Float2> points;
    rig.target->AddEventListener(EventType::DragOver, [&](Event const& event)
                                 { points.push_back(static_cast<DragEvent const&>(event).m_position); });
    rig.StartAt({10, 10}, {20, 20});
    // At (20, 20) the pointer is still over the source, which takes no drops, so nothing but the
    // start is logged.
    EXPECT_EQ(rig.Drags(), std::vector<std::string>{"dragstart source"});
    rig.dispatcher.InjectMouseMove({110, 10}, 0);
    rig.dispatcher.InjectMouseMove({120, 20}, 0);
    // Entering a node sends enter and then over in the same move. A further move inside the same
    // node sends over alone.
    std::vector<std::string> const entered = {"dragenter target", "dragover target", "dragover target"};
    EXPECT_EQ(rig.Drags(), entered);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FLOAT_EQ(points[1].x, 120.0f);
    // Moves during a drag send no mouse events and change no hover.
    rig.dispatcher.InjectMouseMove({20, 150}, 0);
    // The old target hears its leave before the new one hears its enter, so two nodes are not
    // marked as target at once.
    std::vector<std::string> const left = {"dragleave target", "dragenter list", "dragover list"};
    EXPECT_EQ(rig.Drags(), left);
    EXPECT_FALSE(rig.target->IsDropTarget());
    EXPECT_TRUE(rig.list->IsDropTarget());
    rig.dispatcher.InjectMouseUp({20, 150}, MouseButton::Left, 0);
    // The release queries once more before dropping, hence the extra dragover ahead of the drop.
    // The source's dragend comes last, when the drop handlers have already run.
    std::vector<std::string> const dropped = {"dragover list", "drop list", "dragend source"};
    EXPECT_EQ(rig.Drags(), dropped);
    ASSERT_EQ(rig.source->ends.size(), 1u);
    DragResult const& result = rig.source->ends[0];
    EXPECT_EQ(result.target, rig.list);
    EXPECT_EQ(result.effect, DropEffect::Move);
    EXPECT_FALSE(result.cancelled);
    EXPECT_FALSE(result.outside);
    EXPECT_FALSE(rig.dispatcher.IsDragging());
    EXPECT_FALSE(rig.list->IsDropTarget());
    EXPECT_FALSE(rig.source->IsDragSource());
    EXPECT_FALSE(DragDropLayerOpenIn(rig.dispatcher));
    // The payload is reset when the drag ends, so whoever needs it must read it during the drop.
    EXPECT_EQ(rig.dispatcher.GetDragPayload().type, core::String());
}

TEST(DragDrop, ARefusalEndsTheWalkAndBecomesARefusedHint)
{
    DragRig rig;
    // The panel would accept "item", so a walk that went on past the refusing target would end
    // there. The null drop target below shows that it did not.
    rig.panel->SetDropTypes(core::String(u8"item"));
    rig.target->SetDropTypes(core::String());
    // The target has no drop types here, so its answer comes from this query callback alone.
    rig.target->SetOnDragQuery([](DropQuery& query) { query.Refuse(u8"full"); });
    rig.StartAt({10, 10}, {110, 10});
    EXPECT_EQ(rig.dispatcher.GetDropTarget(), nullptr);
    EXPECT_EQ(rig.dispatcher.GetDropEffect(), DropEffect::None);
    EXPECT_EQ(Text(rig.dispatcher.GetDropReason()), "full");
    // The dragging source is asked to make the hint, not the node that refused.
    EXPECT_EQ(rig.source->hints, std::vector<std::string>{"full refused"});
    Node* const hint = rig.dispatcher.GetDropHint();
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(core::IsSameOrDerivedFrom(&hint->GetType(), UIWidget::StaticType()));
    EXPECT_TRUE(static_cast<UIWidget*>(hint)->HasClass(u8"drophint"));
    EXPECT_TRUE(static_cast<UIWidget*>(hint)->HasClass(u8"refused"));
    // A hint that could be hit would lie in the way of the search for the node under the pointer.
    EXPECT_FALSE(hint->IsHitTestVisible());
    // The same refusal keeps its hint; moving past the target's edge into
    // the panel drops the hint and finds the panel.
    rig.dispatcher.InjectMouseMove({112, 12}, 0);
    EXPECT_EQ(rig.dispatcher.GetDropHint(), hint);
    // (160, 60) lies outside the target, which ends at (150, 50), but inside the panel.
    rig.dispatcher.InjectMouseMove({160, 60}, 0);
    EXPECT_EQ(rig.dispatcher.GetDropTarget(), rig.panel);
    EXPECT_EQ(rig.dispatcher.GetDropHint(), nullptr);
    // The panel accepts without a text, so the source was not asked for another hint.
    EXPECT_EQ(rig.source->hints.size(), 1u);
}

TEST(DragDrop, ThePreviewFollowsThePointerAndTheHintSitsBelowIt)
{
    DragRig rig;
    // An accepting query may carry a hint too. That gives the layer two placed nodes, the preview
    // first and the hint second.
    rig.target->SetOnDragQuery([](DropQuery& query)
                               {
                                   query.Accept(DropEffect::None);
                                   query.m_hint = core::String(u8"move here");
                               });
    rig.StartAt({10, 10}, {110, 10});
    Node* const preview = rig.dispatcher.GetDragPreview();
    ASSERT_NE(preview, nullptr);
    // The rig sets no label, so the label falls back to the payload's type.
    EXPECT_EQ(static_cast<std::string>(Text(rig.dispatcher.GetDragPayload().label)), "item");
    EXPECT_TRUE(DragDropLayerOpenIn(rig.dispatcher));
    DragLayer* const layer = rig.dispatcher.GetDragLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_FLOAT_EQ(layer->GetWidth(), 200.0f);
    // The layer spans the root's full width of 200, yet a hit test at the pointer goes through it
    // to the target. Otherwise the layer would hide the nodes it is dragged over.
    EXPECT_EQ(rig.dispatcher.HitTest({110, 10}), rig.target);
    ASSERT_EQ(layer->GetPlaced().Size(), 2u);
    // The preview sits at an offset of (14, 12) from the pointer: (110, 10) gives (124, 22).
    EXPECT_FLOAT_EQ(layer->GetPlaced()[0].position.x, 124.0f);
    EXPECT_FLOAT_EQ(layer->GetPlaced()[0].position.y, 22.0f);
    // The preview's height is measured, not assumed, because it depends on its content. The hint
    // goes 4 below it: a height of 20 would put the hint at 22 + 20 + 4 = 46.
    f32 const height = preview->Measure(LayoutConstraints()).y;
    EXPECT_FLOAT_EQ(layer->GetPlaced()[1].position.x, 124.0f);
    EXPECT_FLOAT_EQ(layer->GetPlaced()[1].position.y, 22.0f + height + 4.0f);
}

TEST(DragDrop, OutsideEveryRootIsReportedWithTheScreenPointButACancelNever)
{
    struct Case
    {
        char const* name;
        bool places;
        bool cancel;
        bool outside;
        bool screen;
    };
    // Without places there is no way to turn a point into screen space, so hasScreenPoint is
    // false, though y 250 is still outside the 200 high root. A cancel at the same spot has a
    // screen point but does not count as outside.
    Case const cases[] = {
        {"released outside, no places", false, false, true, false},
        {"released outside every root", true, false, true, true},
        {"cancelled by a press", true, true, false, true},
    };
    for (Case const& c : cases)
    {
        DragRig rig;
        SideBySide places;
        places.left = &rig.dispatcher;
        if (c.places)
            rig.dispatcher.SetRootPlaces(&places);
        rig.StartAt({10, 10}, {20, 20});
        rig.dispatcher.InjectMouseMove({150, 250}, 0);
        EXPECT_EQ(rig.dispatcher.GetDragOver(), nullptr) << c.name;
        // A mouse press while a drag is running cancels it.
        if (c.cancel)
            rig.dispatcher.InjectMouseDown({150, 250}, MouseButton::Left, 0);
        else
            rig.dispatcher.InjectMouseUp({150, 250}, MouseButton::Left, 0);
        ASSERT_EQ(rig.source->ends.size(), 1u) << c.name;
        DragResult const& result = rig.source->ends[0];
        EXPECT_EQ(result.cancelled, c.cancel) << c.name;
        EXPECT_EQ(result.outside, c.outside) << c.name;
        EXPECT_EQ(result.hasScreenPoint, c.screen) << c.name;
        if (c.screen)
        {
            EXPECT_FLOAT_EQ(result.screenPoint.y, 250.0f) << c.name;
        }
        EXPECT_EQ(result.target, nullptr) << c.name;
    }
}

TEST(DragDrop, TheDragFollowsThePointerIntoASecondRoot)
{
    // Each rig has a log of its own, so Drags tells which root an event went to.
    DragRig left;
    DragRig right;
    SideBySide places;
    places.left = &left.dispatcher;
    places.right = &right.dispatcher;
    left.dispatcher.SetRootPlaces(&places);
    std::vector<core::Float2> points;
    right.target->AddEventListener(EventType::DragEnter, [&](Event const& event)
                                   { points.push_back(static_cast<DragEvent const&>(event).m_position); });
    left.StartAt({10, 10}, {20, 20});
    EXPECT_TRUE(DragDropLayerOpenIn(left.dispatcher));
    // Screen x 315 is x 115 in the right root, over its target.
    left.dispatcher.InjectMouseMove({315, 15}, 0);
    EXPECT_EQ(left.dispatcher.GetDragOver(), &right.dispatcher);
    EXPECT_FALSE(DragDropLayerOpenIn(left.dispatcher));
    EXPECT_TRUE(DragDropLayerOpenIn(right.dispatcher));
    EXPECT_EQ(left.dispatcher.GetDropTarget(), right.target);
    ASSERT_EQ(points.size(), 1u);
    // Events sent into the second root carry that root's coordinates: 315 - 200 = 115.
    EXPECT_FLOAT_EQ(points[0].x, 115.0f);
    std::vector<std::string> const entered = {"dragenter target", "dragover target"};
    EXPECT_EQ(right.Drags(), entered);
    left.dispatcher.InjectMouseMove({110, 15}, 0);
    EXPECT_EQ(right.Drags(), std::vector<std::string>{"dragleave target"});
    EXPECT_EQ(left.dispatcher.GetDropTarget(), left.target);
    EXPECT_TRUE(DragDropLayerOpenIn(left.dispatcher));
    EXPECT_FALSE(DragDropLayerOpenIn(right.dispatcher));
    left.dispatcher.InjectMouseMove({315, 15}, 0);
    left.dispatcher.InjectMouseUp({315, 15}, MouseButton::Left, 0);
    // The move gives enter and over, the release another over and the drop. There is no dragend
    // here, because it goes to the source and so into the left rig's log.
    EXPECT_EQ(right.Drags(), (std::vector<std::string>{"dragenter target", "dragover target", "dragover target",
                                                       "drop target"}));
    ASSERT_EQ(left.source->ends.size(), 1u);
    EXPECT_EQ(left.source->ends[0].target, right.target);
    EXPECT_FALSE(DragDropLayerOpenIn(right.dispatcher));
}

TEST(DragDrop, RemovingTheRootThatRunsTheDragClosesItsLayerInTheOtherRoot)
{
    // Held by pointer so that the root running the drag can be destroyed halfway while the other
    // lives on.
    auto left = std::make_unique<DragRig>();
    DragRig right;
    SideBySide places;
    places.left = &left->dispatcher;
    places.right = &right.dispatcher;
    left->dispatcher.SetRootPlaces(&places);
    left->StartAt({10, 10}, {20, 20});
    left->dispatcher.InjectMouseMove({315, 15}, 0);
    ASSERT_TRUE(DragDropLayerOpenIn(right.dispatcher));
    // Counted beforehand so that the test shows exactly one popup closing, and no other popup
    // along with it.
    u64 const popups = right.dispatcher.PopupCount();
    left.reset();
    EXPECT_EQ(right.dispatcher.PopupCount(), popups - 1);
    EXPECT_FALSE(DragDropLayerOpenIn(right.dispatcher));
    // Its subtree leaving later reaches nobody.
    right.target->RemoveFromParent();
    right.dispatcher.Tick(0.1f);
}

TEST(DragDrop, ARootGoingAwayUnderTheDragLeavesItOutside)
{
    DragRig left;
    auto right = std::make_unique<DragRig>();
    SideBySide places;
    places.left = &left.dispatcher;
    places.right = &right->dispatcher;
    left.dispatcher.SetRootPlaces(&places);
    left.StartAt({10, 10}, {20, 20});
    left.dispatcher.InjectMouseMove({315, 15}, 0);
    ASSERT_EQ(left.dispatcher.GetDropTarget(), right->target);
    // A subtree of the other root leaving drops the target it holds.
    right->panel->RemoveFromParent();
    EXPECT_EQ(left.dispatcher.GetDropTarget(), nullptr);
    // With the panel gone, (115, 150) in the right root is over no taker, as the list ends at x
    // 100. The drag is still over that root when it is destroyed next.
    left.dispatcher.InjectMouseMove({315, 150}, 0);
    // Cleared before the reset, so that DispatcherAt gives null for this half and the release
    // below counts as outside.
    places.right = nullptr;
    right.reset();
    EXPECT_EQ(left.dispatcher.GetDragOver(), nullptr);
    EXPECT_EQ(left.dispatcher.GetDropTarget(), nullptr);
    left.dispatcher.Tick(0.1f);
    left.dispatcher.InjectMouseUp({315, 150}, MouseButton::Left, 0);
    ASSERT_EQ(left.source->ends.size(), 1u);
    EXPECT_TRUE(left.source->ends[0].outside);
}

TEST(DragDrop, SubtreeRemovalEndsADragWhoseSourceLeaves)
{
    DragRig rig;
    rig.StartAt({10, 10}, {110, 10});
    ASSERT_EQ(rig.dispatcher.GetDropTarget(), rig.target);
    // Throws away the events logged so far, leaving just what the removal itself causes.
    rig.Take();
    rig.source->RemoveFromParent();
    EXPECT_FALSE(rig.dispatcher.IsDragging());
    // A source that has left the tree is not told of the end, while the target still hears its
    // leave and can undo its marking.
    EXPECT_TRUE(rig.source->ends.empty());
    EXPECT_EQ(rig.Drags(), std::vector<std::string>{"dragleave target"});
    EXPECT_FALSE(DragDropLayerOpenIn(rig.dispatcher));

    DragRig other;
    other.StartAt({10, 10}, {110, 10});
    // Losing the target's subtree clears the target but not the drag, which runs on until the
    // release and then ends with no target.
    other.panel->RemoveFromParent();
    EXPECT_TRUE(other.dispatcher.IsDragging());
    EXPECT_EQ(other.dispatcher.GetDropTarget(), nullptr);
    other.dispatcher.InjectMouseUp({110, 10}, MouseButton::Left, 0);
    ASSERT_EQ(other.source->ends.size(), 1u);
    EXPECT_EQ(other.source->ends[0].target, nullptr);

    // A drop handler that moves the source elsewhere in the tree (a tab into
    // another bar) keeps the drag: the source hears its end with the effect.
    DragRig moved;
    // The handler reparents the source between the drop and the source's dragend. This must not be
    // taken for the source leaving the tree, as in the first part, or the end would be lost.
    moved.target->AddEventListener(EventType::Drop, [&](Event const&) { moved.panel->AddChild(moved.source); });
    moved.StartAt({10, 10}, {110, 10});
    moved.dispatcher.InjectMouseUp({110, 10}, MouseButton::Left, 0);
    EXPECT_FALSE(moved.dispatcher.IsDragging());
    EXPECT_EQ(moved.source->GetParent(), moved.panel);
    ASSERT_EQ(moved.source->ends.size(), 1u);
    EXPECT_EQ(moved.source->ends[0].target, moved.target);
    EXPECT_EQ(moved.source->ends[0].effect, DropEffect::Move);
}

TEST(DragDrop, AutoScrollNearAnEdgeAndHoverOpenAfterRest)
{
    struct Case
    {
        char const* name;
        core::Float2 at;
        f32 scrolled;
    };
    // The list spans y 100..200; band 24, speed 900, 0.1 s.
    Case const cases[] = {
        {"12 from the bottom: 450 per second", {50, 188}, 45.0f},
        {"at the very edge: 900", {50, 199.999f}, 90.0f},
        {"outside the band", {50, 170}, 0.0f},
        {"top band but already at the top", {50, 105}, 0.0f},
    };
    for (Case const& c : cases)
    {
        DragRig rig;
        rig.StartAt({10, 10}, c.at);
        ASSERT_EQ(rig.dispatcher.GetDropTarget(), rig.list) << c.name;
        rig.dispatcher.Tick(0.1f);
        EXPECT_NEAR(rig.list->GetScrollOffset().y, c.scrolled, 0.01f) << c.name;
        EXPECT_EQ(rig.list->hoverOpens, 0) << c.name;
    }

    DragRig rig;
    rig.StartAt({10, 10}, {110, 10});
    // 0.3 s is too short a rest and 0.6 s is enough, so the wait adds up over ticks. The target
    // answers false, so the panel above it is asked as well.
    rig.dispatcher.Tick(0.3f);
    EXPECT_EQ(rig.target->hoverOpens, 0);
    rig.dispatcher.Tick(0.3f);
    EXPECT_EQ(rig.target->hoverOpens, 1);
    EXPECT_EQ(rig.panel->hoverOpens, 1);
    // The question is asked once for each rest; staying on the same node for longer does not
    // repeat it.
    rig.dispatcher.Tick(1.0f);
    EXPECT_EQ(rig.target->hoverOpens, 1);
    // Another node restarts the wait; an answer stops the walk up.
    rig.panel->opens = true;
    // (170, 70) is inside the panel but past the target, so the panel is now asked first. After
    // 0.5 s nothing has happened; counting on from the earlier rest would have opened it at once.
    rig.dispatcher.InjectMouseMove({170, 70}, 0);
    rig.dispatcher.Tick(0.5f);
    EXPECT_EQ(rig.panel->hoverOpens, 1);
    rig.dispatcher.Tick(0.1f);
    EXPECT_EQ(rig.panel->hoverOpens, 2);
    rig.dispatcher.SetDragHoverOpenDelay(-1.0f);
}

TEST(DragDrop, FilesDroppedOnTheWindowRunAsOneShotDrag)
{
    DragRig rig;
    DropEffect effect = DropEffect::None;
    std::string label;
    rig.list->AddEventListener(EventType::Drop,
                               [&](Event const& event)
                               {
                                   auto const& drop = static_cast<DragEvent const&>(event);
                                   effect = drop.m_effect;
                                   // The label is copied out inside the handler, because the
                                   // payload belongs to a drag that is over by the time
                                   // InjectFileDrop returns.
                                   label = Text(drop.m_payload->label);
                               });
    Array<core::String> two;
    two.PushBack(core::String(u8"/a.png"));
    two.PushBack(core::String(u8"/b.png"));
    EXPECT_TRUE(rig.dispatcher.InjectFileDrop({50, 150}, two));
    EXPECT_EQ(label, "2 files");
    // Files arrive as Copy, unlike an item dragged without modifiers, which moves.
    EXPECT_EQ(effect, DropEffect::Copy);
    EXPECT_FALSE(rig.dispatcher.IsDragging());
    EXPECT_EQ(rig.dispatcher.GetDragLayer(), nullptr);

    Array<core::String> one;
    one.PushBack(core::String(u8"/c.txt"));
    EXPECT_TRUE(rig.dispatcher.InjectFileDrop({110, 10}, one));
    // This drop went to the target, while the listener sits on the list, so the label is still the
    // one from the first drop.
    EXPECT_EQ(label, "2 files");

    // Onto nothing the callable decides, with the point in root space.
    EXPECT_FALSE(rig.dispatcher.InjectFileDrop({60, 60}, one));
    core::Float2 seen(-1.0f, -1.0f);
    // The callable's return value becomes the result of InjectFileDrop.
    rig.dispatcher.SetOnFileDrop([&](Array<core::String> const& paths, core::Float2 point)
                                 {
                                     seen = point;
                                     return paths.Size() == 1;
                                 });
    EXPECT_TRUE(rig.dispatcher.InjectFileDrop({60, 60}, one));
    EXPECT_FLOAT_EQ(seen.x, 60.0f);
    EXPECT_FALSE(rig.dispatcher.InjectFileDrop({60, 60}, Array<core::String>()));
    // A file drop during a drag cancels it first.
    rig.StartAt({10, 10}, {20, 20});
    EXPECT_TRUE(rig.dispatcher.InjectFileDrop({50, 150}, two));
    ASSERT_EQ(rig.source->ends.size(), 1u);
    EXPECT_TRUE(rig.source->ends[0].cancelled);
}

TEST(DragDrop, AKeyboardDragFollowsTheFocusAndDropsThere)
{
    DragRig rig;
    bool keyboardQuery = false;
    // The callback just records the flag and gives no answer, so the target's drop types still
    // decide and it becomes the drop target.
    rig.target->SetOnDragQuery([&](DropQuery& query) { keyboardQuery = query.m_keyboard; });
    rig.dispatcher.SetFocusNode(rig.source);
    // Set to Pointer first, so that the Keyboard kind checked below must come from the pick
    // itself.
    rig.dispatcher.SetInputKind(InputKind::Pointer);
    EXPECT_TRUE(rig.root->RunCommand(u8"drag.pick"));
    EXPECT_TRUE(rig.dispatcher.IsKeyboardDrag());
    EXPECT_EQ(rig.dispatcher.GetInputKind(), InputKind::Keyboard);
    EXPECT_TRUE(rig.dispatcher.IsKeyboardCueShown());
    EXPECT_EQ(rig.dispatcher.GetDropTarget(), nullptr);
    // Moving the focus is to a keyboard drag what a mouse move is to a pointer drag: the newly
    // focused node is queried at once.
    rig.dispatcher.FocusNext();
    EXPECT_EQ(rig.dispatcher.GetFocusNode(), rig.target);
    EXPECT_EQ(rig.dispatcher.GetDropTarget(), rig.target);
    EXPECT_TRUE(keyboardQuery);
    rig.Take();
    // The query accounts for the dragover in the expected log; the drop itself adds none for a
    // keyboard drag.
    rig.dispatcher.QueryAtFocus();
    rig.dispatcher.Drop();
    std::vector<std::string> const dropped = {"dragover target", "drop target", "dragend source"};
    EXPECT_EQ(rig.Drags(), dropped);
    ASSERT_EQ(rig.source->ends.size(), 1u);
    EXPECT_EQ(rig.source->ends[0].target, rig.target);

    // Picking again during a drag cancels the first one.
    rig.dispatcher.SetFocusNode(rig.source);
    EXPECT_TRUE(rig.dispatcher.PickDrag());
    // The second pick ends the first drag as cancelled and still starts a new one. CancelDrag then
    // ends that one, which brings the count to 3.
    EXPECT_TRUE(rig.dispatcher.PickDrag());
    ASSERT_EQ(rig.source->ends.size(), 2u);
    EXPECT_TRUE(rig.source->ends[1].cancelled);
    rig.dispatcher.CancelDrag();
    EXPECT_EQ(rig.source->ends.size(), 3u);
    // The panel has no drag source set, so there is nothing to pick there.
    rig.dispatcher.SetFocusNode(rig.panel);
    EXPECT_FALSE(rig.dispatcher.PickDrag());
}

TEST(DragDrop, ALongPressOnADragSourceArmsATouchDrag)
{
    DragRig rig;
    rig.dispatcher.InjectTouchDown(3, {10, 10});
    // The finger moves before the long press has elapsed, so the same distance that starts a mouse
    // drag starts none here.
    rig.dispatcher.InjectTouchMove(3, {20, 20});
    EXPECT_FALSE(rig.dispatcher.IsDragging());
    rig.dispatcher.InjectTouchUp(3, {20, 20});
    rig.Take();

    rig.dispatcher.InjectTouchDown(3, {10, 10});
    // Holding still for 0.5 s arms the drag; it begins with the next move. The tick has to come
    // before the move.
    rig.dispatcher.Tick(0.5f);
    rig.dispatcher.InjectTouchMove(3, {110, 10});
    EXPECT_TRUE(rig.dispatcher.IsDragging());
    EXPECT_EQ(rig.dispatcher.GetDropTarget(), rig.target);
    rig.dispatcher.InjectTouchUp(3, {110, 10});
    // Reads the whole log instead of Drags, which would filter out the very entries that must not
    // appear: a long press that became a drag opens no context menu and ends in no click.
    std::vector<std::string> const log = rig.Take();
    for (std::string const& entry : log)
    {
        EXPECT_NE(entry, "contextmenu source");
        EXPECT_NE(entry, "click source 1");
    }
    ASSERT_EQ(rig.source->ends.size(), 1u);
    EXPECT_EQ(rig.source->ends[0].target, rig.target);

    // Armed but lifted without moving: no click.
    rig.dispatcher.InjectTouchDown(4, {10, 10});
    rig.dispatcher.Tick(0.5f);
    rig.dispatcher.InjectTouchUp(4, {10, 10});
    for (std::string const& entry : rig.Take())
        EXPECT_NE(entry, "click source 1");
}

} // namespace
} // namespace foundation::gui::testing
