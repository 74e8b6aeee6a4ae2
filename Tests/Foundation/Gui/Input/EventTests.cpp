// Routing through capture, target and bubble; listener bookkeeping while
// events are delivered; hover, activation, named events and drop queries.
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Nodes/Node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{

class EventNode : public Node
{
public:
    EventNode(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}

    void OnMouseClick(MouseEvent const& event) override
    {
        m_log->push_back(m_name + " handler");
        lastClick = event.m_position;
        lastCount = event.m_clickCount;
        lastButton = event.m_button;
        if (stopInHandler)
            event.m_stopped = true;
    }
    void OnPointerStateChange() override
    {
        ++pointerChanges;
        Node::OnPointerStateChange();
    }

    // A listener that logs under this node's name and may stop the event.
    u32 Listen(char const* what, bool capture, bool stop = false)
    {
        std::string const text = m_name + " " + what;
        std::vector<std::string>* log = m_log;
        return AddEventListener(
            EventType::Click,
            [text, log, stop](Event const& event) {
                log->push_back(text);
                if (stop)
                    event.m_stopped = true;
            },
            capture);
    }

    std::string m_name;
    std::vector<std::string>* m_log;
    core::Float2 lastClick{-1.0f, -1.0f};
    i32 lastCount = 0;
    MouseButton lastButton = MouseButton::X2;
    bool stopInHandler = false;
    int pointerChanges = 0;
};

struct EventTree
{
    EventTree()
    {
        grand->AddChild(parent.Get());
        parent->AddChild(target.Get());
    }
    bool Click()
    {
        MouseEvent click(EventType::Click, target.Get(), {1.0f, 2.0f}, MouseButton::Left, 0);
        return target->RouteEvent(click);
    }

    std::vector<std::string> log;
    core::RefPtr<EventNode> grand = core::MakeRef<EventNode>(core::DefaultAllocator(), "grand", &log);
    core::RefPtr<EventNode> parent = core::MakeRef<EventNode>(core::DefaultAllocator(), "parent", &log);
    core::RefPtr<EventNode> target = core::MakeRef<EventNode>(core::DefaultAllocator(), "target", &log);
};

using Log = std::vector<std::string>;

core::Function<void(Event const&)> LogAs(EventTree& t, char const* text)
{
    return [log = &t.log, text](Event const&) { log->push_back(text); };
}

TEST(EventRouting, ClickVisitsCaptureTargetAndBubbleInOrder)
{
    EventTree t;
    t.parent->Listen("capture", true);
    t.target->Listen("capture", true);
    t.target->Listen("bubble", false);
    t.parent->Listen("bubble", false);
    t.grand->Listen("bubble", false);
    EXPECT_FALSE(t.Click());
    Log const expected = {"parent capture", "target capture", "target handler", "target bubble",
                          "parent handler", "parent bubble",  "grand handler",  "grand bubble"};
    EXPECT_EQ(t.log, expected);
}

TEST(EventRouting, StopsEndTheRouteWhereTheRulesSay)
{
    struct Row
    {
        char const* what;
        int stopAt; // 0 grand capture, 1 target capture, 2 target handler, 3 parent bubble
        bool stopped;
        Log expected;
    };
    std::vector<Row> const rows = {
        {"capture stop on an ancestor", 0, true, {"grand capture"}},
        {"capture stop on the target", 1, true, {"grand capture", "target capture", "target handler", "target bubble"}},
        {"handler stop", 2, true, {"grand capture", "target capture", "target handler", "target bubble"}},
        {"bubble stop", 3, true,
         {"grand capture", "target capture", "target handler", "target bubble", "parent handler", "parent bubble"}},
    };
    for (Row const& row : rows)
    {
        EventTree t;
        t.grand->Listen("capture", true, row.stopAt == 0);
        t.target->Listen("capture", true, row.stopAt == 1);
        t.target->stopInHandler = row.stopAt == 2;
        t.target->Listen("bubble", false);
        t.parent->Listen("bubble", false, row.stopAt == 3);
        t.grand->Listen("bubble", false);
        EXPECT_EQ(t.Click(), row.stopped) << row.what;
        EXPECT_EQ(t.log, row.expected) << row.what;
    }
}

TEST(EventRouting, TopLayerSkipsHandlersAboveAndRouteStopEndsThePath)
{
    {
        EventTree t;
        t.parent->SetInTopLayer(true);
        t.grand->Listen("bubble", false);
        t.Click();
        Log const expected = {"target handler", "parent handler", "grand bubble"};
        EXPECT_EQ(t.log, expected);
    }
    {
        EventTree t;
        t.parent->SetRouteStop(true);
        t.grand->Listen("capture", true);
        t.grand->Listen("bubble", false);
        t.parent->Listen("capture", true);
        t.Click();
        Log const expected = {"parent capture", "target handler", "parent handler"};
        EXPECT_EQ(t.log, expected);
    }
}

// Paths of every length around the stack's room, ended by the root or by a
// route stop below or above that room, against the order the routing rules
// give: capture from the path's top down, the target, then bubble back up.
TEST(EventRouting, LongPathsAndRouteStopsDeliverInPathOrder)
{
    struct Row
    {
        int depth;
        int stopAbove; // the route stop's distance above the target; -1 for none
    };
    Row const rows[] = {{1, -1},  {2, 1},   {31, -1}, {32, -1}, {33, -1}, {33, 32}, {33, 31},
                        {64, -1}, {64, 40}, {64, 5},  {80, 33}, {80, 79}, {100, -1}};
    for (Row const& row : rows)
    {
        std::vector<std::string> log;
        std::vector<core::RefPtr<EventNode>> chain; // chain[0] is the root
        for (int i = 0; i < row.depth; ++i)
        {
            int const above = row.depth - 1 - i;
            chain.push_back(core::MakeRef<EventNode>(core::DefaultAllocator(), std::to_string(above), &log));
            if (i != 0)
                chain[static_cast<size_t>(i - 1)]->AddChild(chain.back().Get());
            chain.back()->Listen("capture", true);
            chain.back()->Listen("bubble", false);
            if (above == row.stopAbove)
                chain.back()->SetRouteStop(true);
        }
        int const top = row.stopAbove >= 0 ? row.stopAbove : row.depth - 1;
        Log expected;
        for (int above = top; above >= 1; --above)
            expected.push_back(std::to_string(above) + " capture");
        expected.insert(expected.end(), {"0 capture", "0 handler", "0 bubble"});
        for (int above = 1; above <= top; ++above)
        {
            expected.push_back(std::to_string(above) + " handler");
            expected.push_back(std::to_string(above) + " bubble");
        }
        EventNode* const target = chain.back().Get();
        for (int round = 0; round < 2; ++round)
        {
            log.clear();
            MouseEvent click(EventType::Click, target, {1.0f, 2.0f}, MouseButton::Left, 0);
            EXPECT_FALSE(target->RouteEvent(click));
            EXPECT_EQ(log, expected) << "depth " << row.depth << ", stop " << row.stopAbove << ", round " << round;
        }
        // Once routed, every node of the chain still leaves its parent and
        // is freed whole.
        for (size_t i = chain.size(); i-- > 1;)
            chain[i]->RemoveFromParent();
    }
}

// Top-layer nodes, route stops and stops by listeners or handlers anywhere
// on a six-deep chain, against a plain router written out here: capture from
// the path's top down, the target whole, then bubble, where a node above the
// first top-layer node gets no handler call and a stop ends the route after
// the node that set it.
TEST(EventRouting, TopLayersRouteStopsAndStopsMatchAPlainRouter)
{
    constexpr int kDepth = 6;
    struct Row
    {
        char const* what;
        std::vector<int> topLayer;  // distances above the target
        int routeStop;              // -1 for none
        int stopAt;                 // -1 for none
        int stopHow;                // 0 capture listener, 1 handler, 2 bubble listener
    };
    std::vector<Row> const rows = {
        {"plain", {}, -1, -1, 0},
        {"the target in the top layer", {0}, -1, -1, 0},
        {"one ancestor in the top layer", {2}, -1, -1, 0},
        {"two apart in the top layer", {1, 4}, -1, -1, 0},
        {"the top in the top layer", {5}, -1, -1, 0},
        {"top layer above a route stop", {4}, 2, -1, 0},
        {"top layer at the route stop", {3}, 3, -1, 0},
        {"a handler stop above the top layer's first node", {1}, -1, 3, 1},
        {"a handler stop on a top-layer node", {2}, -1, 2, 1},
        {"a bubble stop above the top layer", {1}, -1, 4, 2},
        {"a capture stop above the top layer", {1}, -1, 3, 0},
        {"a capture stop on the target", {0}, -1, 0, 0},
        {"a handler stop on the target", {}, -1, 0, 1},
    };
    for (Row const& row : rows)
    {
        Log log;
        std::vector<core::RefPtr<EventNode>> chain; // chain[0] is the target
        for (int above = 0; above < kDepth; ++above)
        {
            chain.push_back(core::MakeRef<EventNode>(core::DefaultAllocator(), std::to_string(above), &log));
            if (above != 0)
                chain.back()->AddChild(chain[static_cast<size_t>(above - 1)].Get());
        }
        auto has = [](std::vector<int> const& set, int value) {
            return std::find(set.begin(), set.end(), value) != set.end();
        };
        for (int above = 0; above < kDepth; ++above)
        {
            EventNode& node = *chain[static_cast<size_t>(above)];
            bool const stopsHere = above == row.stopAt;
            node.Listen("capture", true, stopsHere && row.stopHow == 0);
            node.Listen("bubble", false, stopsHere && row.stopHow == 2);
            node.stopInHandler = stopsHere && row.stopHow == 1;
            node.SetInTopLayer(has(row.topLayer, above));
            node.SetRouteStop(above == row.routeStop);
        }

        // The plain router.
        Log expected;
        int top = 0;
        while (top + 1 < kDepth && top != row.routeStop)
            ++top;
        bool stopped = false;
        auto mark = [&](int above, int how) { stopped = stopped || (above == row.stopAt && how == row.stopHow); };
        auto name = [](int above) { return std::to_string(above); };
        for (int above = top; above >= 1 && !stopped; --above)
        {
            expected.push_back(name(above) + " capture");
            mark(above, 0);
        }
        if (!stopped)
        {
            expected.push_back("0 capture");
            expected.push_back("0 handler");
            expected.push_back("0 bubble");
            mark(0, 0);
            mark(0, 1);
            mark(0, 2);
            bool aboveTop = has(row.topLayer, 0);
            for (int above = 1; above <= top && !stopped; ++above)
            {
                if (!aboveTop)
                {
                    expected.push_back(name(above) + " handler");
                    mark(above, 1);
                }
                expected.push_back(name(above) + " bubble");
                mark(above, 2);
                aboveTop = aboveTop || has(row.topLayer, above);
            }
        }

        for (int round = 0; round < 2; ++round)
        {
            log.clear();
            MouseEvent click(EventType::Click, chain[0].Get(), {1.0f, 2.0f}, MouseButton::Left, 0);
            EXPECT_EQ(chain[0]->RouteEvent(click), stopped) << row.what;
            EXPECT_EQ(log, expected) << row.what << ", round " << round;
        }
    }
}

// A delivery on a node inside another delivery on the same node settles
// nothing when it ends: a listener it adds waits for the outer delivery to
// end, then runs from the next phase on.
TEST(EventListeners, NestedDeliveryOnOneNodeSettlesOnlyAtTheOutermostEnd)
{
    struct Row
    {
        char const* what;
        bool addCapture; // the added listener's phase
        Log expected;
    };
    std::vector<Row> const rows = {
        {"a capture listener added in a nested route waits for the next route",
         true,
         {"parent capture", "nested", "parent handler", "grand handler", "target handler", "parent handler",
          "grand handler"}},
        {"a bubble listener added in a nested route runs in this route's bubble",
         false,
         {"parent capture", "nested", "parent handler", "grand handler", "target handler", "parent handler",
          "parent late", "grand handler"}},
    };
    for (Row const& row : rows)
    {
        EventTree t;
        EventNode* parent = t.parent.Get();
        bool nested = false;
        t.parent->AddEventListener(
            EventType::Click,
            [&, parent](Event const&) {
                if (nested)
                {
                    t.log.push_back("nested");
                    parent->AddEventListener(EventType::Click, LogAs(t, "parent late"), row.addCapture);
                    return;
                }
                t.log.push_back("parent capture");
                nested = true;
                // Routed from the parent: this listener runs again as the
                // inner route's target phase, inside its own delivery.
                MouseEvent inner(EventType::Click, parent, {1.0f, 2.0f}, MouseButton::Left, 0);
                parent->RouteEvent(inner);
            },
            true);
        EXPECT_FALSE(t.Click()) << row.what;
        EXPECT_EQ(t.log, row.expected) << row.what;
    }
}

TEST(EventRouting, NodeDetachedDuringRoutingGetsNothingMore)
{
    EventTree t;
    EventNode* parent = t.parent.Get();
    t.grand->AddEventListener(
        EventType::Click, [parent](Event const&) { parent->RemoveFromParent(); }, true);
    t.parent->Listen("capture", true);
    t.target->Listen("bubble", false);
    t.grand->Listen("bubble", false);
    EXPECT_FALSE(t.Click());
    // The parent and the target now hang under another root; the grandparent
    // still gets its bubble share.
    Log const expected = {"grand handler", "grand bubble"};
    EXPECT_EQ(t.log, expected);
}

// A node that writes its name down when it is freed.
struct Counted : Node
{
    explicit Counted(std::vector<std::string>* freed, char const* name) : m_freed(freed), m_name(name) {}
    ~Counted() override { m_freed->push_back(m_name); }
    std::vector<std::string>* m_freed;
    char const* m_name;
};

// Nodes a listener lets go of live until the route ends, whoever held them:
// a parent that drops its child, or the caller that drops the root.
TEST(EventRouting, NodesFreedByAListenerLiveUntilTheRouteEnds)
{
    struct Row
    {
        char const* what;
        int dropper; // the node whose capture listener lets go: 0 root, 1 middle, 2 leaf
        int dropped; // 0 the caller's root reference, 1 the middle node, 2 the leaf
        Log heard;
        Log freed;
    };
    std::vector<Row> const rows = {
        {"the root lets its child go", 0, 1, {"root capture", "root bubble"}, {"middle", "leaf"}},
        {"the middle node lets the leaf go", 1, 2, {"root capture", "middle capture", "middle bubble", "root bubble"},
         {"leaf"}},
        {"the leaf's listener drops the caller's root", 2, 0,
         {"root capture", "middle capture", "leaf capture", "leaf bubble", "middle bubble", "root bubble"},
         {"root", "middle", "leaf"}},
    };
    for (Row const& row : rows)
    {
        Log freed;
        Log heard;
        core::RefPtr<Node> root = core::MakeRef<Counted>(core::DefaultAllocator(), &freed, "root");
        Node* chain[3] = {root.Get(), nullptr, nullptr};
        char const* names[3] = {"root", "middle", "leaf"};
        for (int i = 1; i < 3; ++i)
        {
            core::RefPtr<Node> node = core::MakeRef<Counted>(core::DefaultAllocator(), &freed, names[i]);
            chain[i - 1]->AddChild(node.Get());
            chain[i] = node.Get();
        }
        for (int i = 0; i < 3; ++i)
        {
            std::string const name = names[i];
            chain[i]->AddEventListener(
                EventType::Click,
                [&, i, name](Event const&) {
                    heard.push_back(name + " capture");
                    if (i != row.dropper)
                        return;
                    if (row.dropped == 0)
                        root.Reset();
                    else
                        chain[row.dropped]->RemoveFromParent();
                    // Let go of, not yet freed.
                    EXPECT_TRUE(freed.empty()) << row.what;
                },
                true);
            chain[i]->AddEventListener(EventType::Click, [&heard, name](Event const&) { heard.push_back(name + " bubble"); });
        }
        MouseEvent click(EventType::Click, chain[2], {1.0f, 1.0f}, MouseButton::Left, 0);
        EXPECT_FALSE(chain[2]->RouteEvent(click)) << row.what;
        EXPECT_EQ(heard, row.heard) << row.what;
        EXPECT_EQ(freed, row.freed) << row.what;
        root.Reset();
    }
}

// A route started from a listener of another: the node let go inside the
// inner route is held by the outer one, which started before the move and
// so is the one to free it, once it ends.
TEST(EventRouting, NodeLetGoInANestedRouteLivesUntilTheOuterRouteEnds)
{
    struct Row
    {
        char const* what;
        bool innerOnTheSamePath; // else the inner route runs on a side branch
        Log heard;
    };
    // The outer route's leaf has left the root by then: it hears nothing more.
    std::vector<Row> const rows = {
        {"inner route on the same path", true, {"root capture", "inner leaf", "root bubble"}},
        {"inner route on a side branch", false, {"root capture", "inner side", "root bubble"}},
    };
    for (Row const& row : rows)
    {
        Log freed;
        Log heard;
        core::RefPtr<Node> root = core::MakeRef<Counted>(core::DefaultAllocator(), &freed, "root");
        core::RefPtr<Node> middle = core::MakeRef<Counted>(core::DefaultAllocator(), &freed, "middle");
        core::RefPtr<Node> leaf = core::MakeRef<Counted>(core::DefaultAllocator(), &freed, "leaf");
        core::RefPtr<Node> side = core::MakeRef<Counted>(core::DefaultAllocator(), &freed, "side");
        root->AddChild(middle.Get());
        middle->AddChild(leaf.Get());
        root->AddChild(side.Get());
        Node* const middleNode = middle.Get();
        Node* const leafNode = leaf.Get();
        Node* const inner = row.innerOnTheSamePath ? leaf.Get() : side.Get();
        // Only the tree holds the nodes from here on.
        middle.Reset();
        leaf.Reset();
        side.Reset();
        bool nested = false;
        root->AddEventListener(
            EventType::Click,
            [&, inner](Event const&) {
                if (nested)
                    return;
                heard.push_back("root capture");
                nested = true;
                MouseEvent again(EventType::Click, inner, {1.0f, 1.0f}, MouseButton::Left, 0);
                inner->RouteEvent(again);
                nested = false;
                // Let go of inside the inner route, not yet freed.
                EXPECT_TRUE(freed.empty()) << row.what;
            },
            true);
        root->AddEventListener(EventType::Click, [&](Event const&) { heard.push_back("root bubble"); });
        inner->AddEventListener(EventType::Click, [&, middleNode](Event const& e) {
            if (!nested || e.m_phase != EventPhase::Target)
                return;
            heard.push_back(inner == leafNode ? "inner leaf" : "inner side");
            e.m_stopped = true;
            middleNode->RemoveFromParent();
        });
        leafNode->AddEventListener(
            EventType::Click,
            [&](Event const& e) {
                if (!nested)
                    heard.push_back(e.m_phase == EventPhase::Target ? "outer leaf capture" : "outer leaf elsewhere");
            },
            true);
        leafNode->AddEventListener(EventType::Click, [&](Event const& e) {
            if (!nested && e.m_phase == EventPhase::Target)
                heard.push_back("outer leaf bubble");
        });
        MouseEvent click(EventType::Click, leafNode, {1.0f, 1.0f}, MouseButton::Left, 0);
        leafNode->RouteEvent(click);
        // The middle node and its leaf, freed as the outer route ended.
        EXPECT_EQ(freed, (Log{"middle", "leaf"})) << row.what;
        EXPECT_EQ(heard, row.heard) << row.what;
        root.Reset();
    }
}

TEST(EventRouting, TargetOnlyDeliveryStaysAtTheNode)
{
    // How the dispatcher sends "mouseleave" and "mouseenter": one target
    // share, capture and bubble listeners of that node only.
    EventTree t;
    std::vector<std::string> seen;
    t.parent->AddEventListener(EventType::MouseLeave, [&](Event const&) { seen.push_back("parent"); });
    t.target->AddEventListener(EventType::MouseLeave, [&](Event const& e) {
        seen.push_back(e.m_phase == EventPhase::Target ? "target at target" : "target elsewhere");
    }, true);
    t.target->AddEventListener(EventType::MouseLeave, [&](Event const&) { seen.push_back("target bubble"); });
    MouseEvent leave(EventType::MouseLeave, t.target.Get(), {0.0f, 0.0f}, MouseButton::Left, 0);
    t.target->DeliverRouted(leave, true);
    EXPECT_EQ(seen, (std::vector<std::string>{"target at target", "target bubble"}));
    EXPECT_EQ(leave.m_current, t.target.Get());
}

// Logs every input handler it is given, under its name.
class HandlerNode : public Node
{
public:
    HandlerNode(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    void OnMouseDown(MouseEvent const&) override { Log("down"); }
    void OnMouseUp(MouseEvent const&) override { Log("up"); }
    void OnMouseMove(MouseEvent const&) override { Log("move"); }
    void OnMouseEnter(MouseEvent const&) override { Log("enter"); }
    void OnMouseLeave(MouseEvent const&) override { Log("leave"); }
    void OnMouseClick(MouseEvent const&) override { Log("click"); }
    void OnMouseWheel(WheelEvent const&) override { Log("wheel"); }
    void OnKeyDown(KeyEvent const&) override { Log("keydown"); }
    void OnKeyUp(KeyEvent const&) override { Log("keyup"); }
    void OnTextInput(TextInputEvent const&) override { Log("text"); }
    void OnComposition(CompositionEvent const&) override { Log("composition"); }
    void OnContextMenu(MouseEvent const&) override { Log("contextmenu"); }
    void OnPointerCaptureLost() override { Log("capturelost"); }
    void OnPointerCancel(MouseEvent const&) override { Log("cancel"); }

private:
    void Log(char const* what) { m_log->push_back(m_name + " " + what); }
    std::string m_name;
    std::vector<std::string>* m_log;
};

// Routing picks each type's handler once per route; against a plain router
// that gives every node on the way up InvokeInputHandler (the handler switch
// and the scroll default action), under the top-layer rule. The parent
// scrolls and contains overscroll, so a wheel stops there whichever way it
// turns.
TEST(EventRouting, EachTypeReachesTheHandlersInvokeInputHandlerGives)
{
    // Each event as the dispatcher would make it.
    auto make = [](EventType type, Node* t) -> std::unique_ptr<Event> {
        switch (type)
        {
        case EventType::Wheel:
            return std::make_unique<WheelEvent>(t, core::Float2{1.0f, 1.0f}, core::Float2{0.0f, 1.0f}, 0u);
        case EventType::KeyDown:
        case EventType::KeyUp:
            return std::make_unique<KeyEvent>(type, t, 11u, 0u);
        case EventType::TextInput:
            return std::make_unique<TextInputEvent>(t, core::StringView(u8"a"));
        case EventType::Composition:
            return std::make_unique<CompositionEvent>(t, core::StringView(u8"a"), 1);
        case EventType::PointerCaptureLost:
        case EventType::Focus:
        case EventType::Change:
            return std::make_unique<Event>(type, t);
        default:
            return std::make_unique<MouseEvent>(type, t, core::Float2{1.0f, 1.0f}, MouseButton::Left, 0u);
        }
    };
    EventType const types[] = {EventType::MouseDown,   EventType::MouseUp,    EventType::MouseMove,
                               EventType::MouseEnter,  EventType::MouseLeave, EventType::Click,
                               EventType::ContextMenu, EventType::PointerCancel, EventType::PointerCaptureLost,
                               EventType::Wheel,       EventType::KeyDown,    EventType::KeyUp,
                               EventType::TextInput,   EventType::Composition, EventType::Focus,
                               EventType::Change};
    // Which path node (0 the target) sits in the top layer; -1 none.
    for (int topLayer : {-1, 1})
    {
        for (EventType const type : types)
        {
            // Twin trees: one routed, one walked by the reference.
            struct Tree
            {
                explicit Tree(int topLayer)
                {
                    for (int i = 0; i < 4; ++i)
                    {
                        nodes.push_back(core::MakeRef<HandlerNode>(core::DefaultAllocator(), "n" + std::to_string(i), &log));
                        if (i != 0)
                            nodes[i]->AddChild(nodes[i - 1].Get());
                        if (i == topLayer)
                            nodes[i]->SetInTopLayer(true);
                    }
                    LayoutStyle style = nodes[2]->GetLayoutStyle();
                    style.overflowY = Overflow::Scroll;
                    style.overscrollBehavior = OverscrollBehavior::Contain;
                    nodes[2]->SetLayoutStyle(style);
                }
                std::vector<std::string> log;
                // [0] the target, up to the root.
                std::vector<core::RefPtr<HandlerNode>> nodes;
            };
            Tree routed(topLayer);
            Tree reference(topLayer);
            std::unique_ptr<Event> event = make(type, routed.nodes[0].Get());
            bool const stopped = routed.nodes[0]->RouteEvent(*event);

            std::unique_ptr<Event> plain = make(type, reference.nodes[0].Get());
            bool aboveTopLayer = false;
            for (core::RefPtr<HandlerNode> const& node : reference.nodes)
            {
                plain->m_current = node.Get();
                plain->m_phase = node == reference.nodes[0] ? EventPhase::Target : EventPhase::Bubble;
                if (!aboveTopLayer)
                    node->InvokeInputHandler(*plain);
                aboveTopLayer = aboveTopLayer || node->IsInTopLayer();
                if (plain->m_stopped)
                    break;
            }
            std::string const what = "type " + std::to_string(static_cast<int>(type)) + (topLayer < 0 ? "" : ", top layer");
            EXPECT_EQ(routed.log, reference.log) << what;
            EXPECT_EQ(stopped, plain->m_stopped) << what;
        }
    }
}

TEST(EventListeners, AddedDuringDeliveryRunNextTimeRemovedNeverAgain)
{
    EventTree t;
    EventNode* target = t.target.Get();
    u32 second = 0;
    u32 first = 0;
    int added = 0;
    first = target->AddEventListener(EventType::Click, [&](Event const&) {
        t.log.push_back("first");
        target->RemoveEventListener(first);
        target->RemoveEventListener(second);
        target->AddEventListener(EventType::Click, [&](Event const&) { ++added; }, false);
    });
    second = target->AddEventListener(EventType::Click, [&](Event const&) { t.log.push_back("second"); });
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    t.Click();
    Log const once = {"target handler", "first", "parent handler", "grand handler"};
    EXPECT_EQ(t.log, once);
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(target->HasListener(EventType::Click));
    t.log.clear();
    t.Click();
    EXPECT_EQ(added, 1);
    Log const later = {"target handler", "parent handler", "grand handler"};
    EXPECT_EQ(t.log, later);
    EXPECT_FALSE(target->RemoveEventListener(first));
    EXPECT_FALSE(target->RemoveEventListener(second));
    EXPECT_FALSE(target->RemoveEventListener(99));
}

// Routing skips nodes with no listener of the event's type in the phase;
// every change to a node's listeners, in or out of a delivery, must leave
// what runs as if each node's whole list were scanned.
TEST(EventListeners, ChangesInAndOutOfDeliveryRunTheListenersTheRulesSay)
{
    struct Row
    {
        char const* what;
        void (*setup)(EventTree& t);
        Log first;
        Log second;
    };
    std::vector<Row> const rows = {
        {"a type with listeners only on an ancestor",
         [](EventTree& t) {
             t.grand->Listen("capture", true);
             t.grand->Listen("bubble", false);
             t.target->AddEventListener(EventType::MouseDown, LogAs(t, "target mousedown"), false);
         },
         {"grand capture", "target handler", "parent handler", "grand handler", "grand bubble"},
         {"grand capture", "target handler", "parent handler", "grand handler", "grand bubble"}},
        {"capture and bubble on one node keep their phases",
         [](EventTree& t) {
             t.parent->Listen("bubble", false);
             t.parent->Listen("capture", true);
         },
         {"parent capture", "target handler", "parent handler", "parent bubble", "grand handler"},
         {"parent capture", "target handler", "parent handler", "parent bubble", "grand handler"}},
        {"added to a node the route has yet to reach runs in this route",
         [](EventTree& t) {
             t.grand->AddEventListener(
                 EventType::Click,
                 [&t, added = false](Event const&) mutable {
                     t.log.push_back("grand capture");
                     if (!added)
                         t.parent->AddEventListener(EventType::Click, LogAs(t, "parent late"), false);
                     added = true;
                 },
                 true);
         },
         {"grand capture", "target handler", "parent handler", "parent late", "grand handler"},
         {"grand capture", "target handler", "parent handler", "parent late", "grand handler"}},
        {"added to an ancestor with no listener of the type runs in its bubble",
         [](EventTree& t) {
             t.target->AddEventListener(
                 EventType::Click,
                 [&t, added = false](Event const&) mutable {
                     t.log.push_back("target capture");
                     if (!added)
                         t.grand->AddEventListener(EventType::Click, LogAs(t, "grand late"), false);
                     added = true;
                 },
                 true);
         },
         {"target capture", "target handler", "parent handler", "grand handler", "grand late"},
         {"target capture", "target handler", "parent handler", "grand handler", "grand late"}},
        {"added by the target's capture listener runs in its bubble",
         [](EventTree& t) {
             t.target->AddEventListener(
                 EventType::Click,
                 [&t, added = false](Event const&) mutable {
                     t.log.push_back("target capture");
                     if (!added)
                         t.target->AddEventListener(EventType::Click, LogAs(t, "target late"), false);
                     added = true;
                 },
                 true);
         },
         {"target capture", "target handler", "target late", "parent handler", "grand handler"},
         {"target capture", "target handler", "target late", "parent handler", "grand handler"}},
        {"added to the node in delivery in the same phase waits for the next route",
         [](EventTree& t) {
             t.grand->AddEventListener(EventType::Click, [&t, added = false](Event const&) mutable {
                 t.log.push_back("grand first");
                 if (!added)
                     t.grand->AddEventListener(EventType::Click, LogAs(t, "grand late"), false);
                 added = true;
             });
         },
         {"target handler", "parent handler", "grand handler", "grand first"},
         {"target handler", "parent handler", "grand handler", "grand first", "grand late"}},
        {"removed before its node is reached never runs",
         [](EventTree& t) {
             u32 const doomed = t.parent->Listen("bubble", false);
             t.grand->AddEventListener(
                 EventType::Click,
                 [&t, doomed](Event const&) {
                     t.log.push_back("grand capture");
                     t.parent->RemoveEventListener(doomed);
                 },
                 true);
         },
         {"grand capture", "target handler", "parent handler", "grand handler"},
         {"grand capture", "target handler", "parent handler", "grand handler"}},
        {"removed by an earlier listener of the same node never runs",
         [](EventTree& t) {
             auto doomed = std::make_shared<u32>(0);
             t.target->AddEventListener(EventType::Click, [&t, doomed](Event const&) {
                 t.log.push_back("target first");
                 t.target->RemoveEventListener(*doomed);
             });
             *doomed = t.target->Listen("second", false);
         },
         {"target handler", "target first", "parent handler", "grand handler"},
         {"target handler", "target first", "parent handler", "grand handler"}},
        {"a listener that removes itself runs once",
         [](EventTree& t) {
             auto once = std::make_shared<u32>(0);
             t.parent->Listen("before", false);
             *once = t.parent->AddEventListener(EventType::Click, [&t, once](Event const&) {
                 t.log.push_back("parent once");
                 t.parent->RemoveEventListener(*once);
             });
             t.parent->Listen("after", false);
         },
         {"target handler", "parent handler", "parent before", "parent once", "parent after", "grand handler"},
         {"target handler", "parent handler", "parent before", "parent after", "grand handler"}},
        {"the last listener of a type removed outside delivery",
         [](EventTree& t) {
             u32 const gone = t.target->Listen("bubble", false);
             t.target->RemoveEventListener(gone);
             t.target->AddEventListener(EventType::MouseDown, LogAs(t, "target mousedown"), false);
             t.grand->Listen("capture", true);
         },
         {"grand capture", "target handler", "parent handler", "grand handler"},
         {"grand capture", "target handler", "parent handler", "grand handler"}},
    };
    for (Row const& row : rows)
    {
        EventTree t;
        row.setup(t);
        EXPECT_FALSE(t.Click()) << row.what;
        EXPECT_EQ(t.log, row.first) << row.what;
        t.log.clear();
        EXPECT_FALSE(t.Click()) << row.what;
        EXPECT_EQ(t.log, row.second) << row.what;
    }
}

// Sending and running listeners outside a route keep insertion order across
// phases and skip other types.
TEST(EventListeners, OutsideRoutingListenersRunInTheOrderAdded)
{
    EventTree t;
    EventNode* parent = t.parent.Get();
    auto add = [&](char const* text, EventType type, bool capture) {
        return parent->AddEventListener(type, [&t, text](Event const&) { t.log.push_back(text); }, capture);
    };
    add("bubble 1", EventType::Click, false);
    add("capture 1", EventType::Click, true);
    add("change", EventType::Change, false);
    add("bubble 2", EventType::Click, false);
    parent->AddEventListener(EventType::Click, [&](Event const&) {
        t.log.push_back("adder");
        add("late", EventType::Click, true);
    });
    parent->SendEvent(Event(EventType::Click, parent));
    Log const sent = {"bubble 1", "capture 1", "bubble 2", "adder"};
    EXPECT_EQ(t.log, sent);
    t.log.clear();
    parent->RunListeners(Event(EventType::Click, parent), true);
    Log const captured = {"capture 1", "late"};
    EXPECT_EQ(t.log, captured);
    t.log.clear();
    parent->SendEvent(Event(EventType::Focus, parent));
    EXPECT_TRUE(t.log.empty());
    parent->SendEvent(Event(EventType::Change, parent));
    Log const changed = {"change"};
    EXPECT_EQ(t.log, changed);
}

TEST(EventListeners, NamedListenersMatchTheWholeName)
{
    auto node = core::MakeRef<Node>(core::DefaultAllocator());
    int runs = 0;
    node->AddNamedListener(u8"open", [&](Event const&) { ++runs; });
    node->SendNamedEvent(u8"opened", u8"");
    EXPECT_EQ(runs, 0);
    node->SendNamedEvent(u8"open", u8"any detail");
    EXPECT_EQ(runs, 1);
    node->SendNamedEvent(u8"Open", u8"");
    EXPECT_EQ(runs, 1);
}

TEST(EventListeners, StateChangesSendLocalEvents)
{
    auto parent = core::MakeRef<Node>(core::DefaultAllocator());
    auto node = core::MakeRef<Node>(core::DefaultAllocator());
    std::vector<EventType> seen;
    for (u32 type = 0; type <= 4; ++type)
        node->AddEventListener(static_cast<EventType>(type), [&](Event const& e) { seen.push_back(e.m_type); }, type == 2);
    node->SetPosition({3.0f, 4.0f});
    node->SetPosition({3.0f, 4.0f});
    node->SetSize({10.0f, 10.0f});
    node->SetVisible(false);
    node->SetEnabled(false);
    parent->AddChild(node.Get());
    std::vector<EventType> const expected = {EventType::PositionChange, EventType::SizeChange, EventType::VisibilityChange,
                                             EventType::EnabledChange, EventType::ParentChange};
    EXPECT_EQ(seen, expected);
}

TEST(EventNames, TableIsExactAndCaseSensitive)
{
    EXPECT_EQ(detail::EventTypeNamed(u8"click"), EventType::Click);
    EXPECT_EQ(detail::EventTypeNamed(u8"entered"), EventType::Entered);
    EXPECT_EQ(detail::EventTypeNamed(u8"Click"), EventType::Named);
    EXPECT_EQ(detail::EventTypeNamed(u8"clic"), EventType::Named);
    EXPECT_EQ(detail::EventTypeNamed(u8""), EventType::Named);
    // Every value with a text appears once; 0-4, 28 and 44 have none.
    std::vector<int> count(46, 0);
    for (detail::EventTypeName const& entry : detail::kEventTypeNames)
        ++count[static_cast<u32>(entry.value)];
    for (u32 v = 0; v < 46; ++v)
        EXPECT_EQ(count[v], (v <= 4 || v == 28 || v == 44) ? 0 : 1) << v;
}

TEST(EventPointer, HoverPressAndActivateAsClick)
{
    std::vector<std::string> log;
    auto node = core::MakeRef<EventNode>(core::DefaultAllocator(), "n", &log);
    node->SetHovered(true);
    node->SetHovered(true);
    EXPECT_EQ(node->pointerChanges, 1);
    EXPECT_TRUE(node->IsHovered());
    EXPECT_NE(node->GetChangedStyleStates() & StyleState::Hover, 0u);
    node->SetPressed(true);
    node->SetPressed(false);
    EXPECT_EQ(node->pointerChanges, 3);

    node->SetSize({100.0f, 40.0f});
    EXPECT_TRUE(node->ActivateAsClick());
    EXPECT_FLOAT_EQ(node->lastClick.x, 50.0f);
    EXPECT_FLOAT_EQ(node->lastClick.y, 20.0f);
    EXPECT_EQ(node->lastCount, 1);
    EXPECT_EQ(node->lastButton, MouseButton::Left);
}

TEST(DropQueries, AcceptRecordsOnlyAllowedEffectsOrTheProposal)
{
    struct Row
    {
        u8 allowed;
        DropEffect proposed;
        DropEffect accepted;
        DropEffect expected;
    };
    Row const rows[] = {
        {kDragAllowCopy | kDragAllowMove, DropEffect::Move, DropEffect::Copy, DropEffect::Copy},
        {kDragAllowCopy, DropEffect::Copy, DropEffect::Link, DropEffect::Copy},
        {kDragAllowMove, DropEffect::None, DropEffect::Copy, DropEffect::None},
        {7, DropEffect::Link, DropEffect::None, DropEffect::Link},
        {0, DropEffect::Move, DropEffect::Move, DropEffect::Move},
    };
    for (Row const& row : rows)
    {
        DragPayload payload;
        payload.allowedEffects = row.allowed;
        DropQuery query;
        query.m_payload = &payload;
        query.m_proposed = row.proposed;
        query.Accept(row.accepted);
        EXPECT_EQ(query.m_effect, row.expected) << int(row.allowed) << " " << int(row.accepted);
    }
    DropQuery query;
    query.m_effect = DropEffect::Copy;
    query.Refuse(u8"full");
    EXPECT_EQ(query.m_effect, DropEffect::None);
    EXPECT_TRUE(query.m_refused);
    EXPECT_EQ(query.m_hint, core::String(u8"full"));
}

} // namespace
} // namespace foundation::gui
