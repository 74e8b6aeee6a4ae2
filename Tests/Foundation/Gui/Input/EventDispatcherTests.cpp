// The dispatcher of a root: focus with its rules and bookkeeping, tab
// order, pointer capture, and what it forgets when a subtree leaves.
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/NodeTestSupport.h"

namespace foundation::gui::testing
{
namespace
{

struct DispatcherFixture
{
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    EventDispatcher& dispatcher = *root->GetEventDispatcher();
    std::vector<std::string> log;

    core::RefPtr<TestNode> Add(Node& parent, std::string name, bool focusable = true)
    {
        auto node = MakeTestNode(name);
        node->SetTabFocusable(focusable);
        node->AddEventListener(EventType::Focus, [this, name](Event const&) { log.push_back("focus " + name); });
        node->AddEventListener(EventType::Blur, [this, name](Event const&) { log.push_back("blur " + name); });
        parent.AddChild(node.Get());
        return node;
    }
};

TEST(EventDispatcher, FocusMovesWithEventsStatesAndRememberedFocus)
{
    DispatcherFixture f;
    auto panel = f.Add(*f.root, "panel", false);
    panel->SetNavScope(NavScope::Contain);
    auto a = f.Add(*panel, "a");
    auto b = f.Add(*panel, "b");

    a->RequestFocus();
    EXPECT_EQ(f.dispatcher.GetFocusNode(), a.Get());
    EXPECT_TRUE(a->IsFocused());
    EXPECT_TRUE(a->IsFocusVisible()) << "a new dispatcher counts as keyboard use";
    EXPECT_TRUE(panel->IsFocusWithin());
    EXPECT_TRUE(f.root->IsFocusWithin());
    EXPECT_EQ(panel->GetRememberedFocus(), a.Get());
    EXPECT_NE(a->GetChangedStyleStates() & StyleState::Focus, 0u);

    f.dispatcher.SetInputKind(InputKind::Pointer);
    EXPECT_FALSE(a->IsFocusVisible());
    b->RequestFocus();
    EXPECT_EQ(f.log, (std::vector<std::string>{"focus a", "blur a", "focus b"}));
    EXPECT_FALSE(b->IsFocusVisible());
    EXPECT_EQ(panel->GetRememberedFocus(), b.Get());
    EXPECT_TRUE(panel->IsFocusWithin());

    b->ReleaseFocus();
    EXPECT_EQ(f.dispatcher.GetFocusNode(), nullptr);
    EXPECT_FALSE(panel->IsFocusWithin());
    EXPECT_FALSE(f.root->IsFocusWithin());
}

TEST(EventDispatcher, FocusRefusesInertAndForeignNodesAndTheFocusedOne)
{
    DispatcherFixture f;
    auto a = f.Add(*f.root, "a");
    auto inert = f.Add(*f.root, "inert");
    inert->SetInert(true);
    auto outside = MakeTestNode("outside");
    a->RequestFocus();
    f.log.clear();
    f.dispatcher.SetFocusNode(a.Get());
    f.dispatcher.SetFocusNode(inert.Get());
    f.dispatcher.SetFocusNode(outside.Get());
    EXPECT_EQ(f.dispatcher.GetFocusNode(), a.Get());
    EXPECT_TRUE(f.log.empty());
}

TEST(EventDispatcher, AFocusRequestDuringAChangeIsAppliedAfterItAndTheLatestWins)
{
    DispatcherFixture f;
    auto a = f.Add(*f.root, "a");
    auto b = f.Add(*f.root, "b");
    auto c = f.Add(*f.root, "c");
    a->AddEventListener(EventType::Focus,
                        [&](Event const&)
                        {
                            b->RequestFocus();
                            c->RequestFocus();
                            EXPECT_EQ(f.dispatcher.GetFocusNode(), a.Get());
                        });
    a->RequestFocus();
    EXPECT_EQ(f.dispatcher.GetFocusNode(), c.Get());
    EXPECT_EQ(f.log, (std::vector<std::string>{"focus a", "blur a", "focus c"}));
}

TEST(EventDispatcher, RemovingASubtreeDropsItsFocusAndCapture)
{
    DispatcherFixture f;
    auto panel = f.Add(*f.root, "panel", false);
    auto field = f.Add(*panel, "field");
    auto keep = f.Add(*f.root, "keep");
    field->RequestFocus();
    int lost = 0;
    field->AddEventListener(EventType::PointerCaptureLost, [&](Event const&) { ++lost; });
    f.dispatcher.CapturePointer(*field);
    f.dispatcher.CapturePointer(*field);
    EXPECT_EQ(lost, 0) << "capturing again changes nothing";

    f.root->RemoveChild(panel.Get());
    EXPECT_EQ(f.dispatcher.GetFocusNode(), nullptr);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(f.dispatcher.GetPointerCapture(), nullptr);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(f.log.back(), "blur field");

    // A capture outside the removed subtree stays; taking it over tells the
    // old holder once.
    int keepLost = 0;
    keep->AddEventListener(EventType::PointerCaptureLost, [&](Event const&) { ++keepLost; });
    f.dispatcher.CapturePointer(*keep);
    auto other = f.Add(*f.root, "other");
    f.root->RemoveChild(other.Get());
    EXPECT_EQ(f.dispatcher.GetPointerCapture(), keep.Get());
    f.dispatcher.CapturePointer(*f.root);
    EXPECT_EQ(keepLost, 1);
}

TEST(EventDispatcher, AnInertSubtreeLosesFocusAndPendingFocusWaitsForTheStylePass)
{
    DispatcherFixture f;
    auto panel = f.Add(*f.root, "panel", false);
    auto field = f.Add(*panel, "field");
    auto later = f.Add(*f.root, "later");
    field->RequestFocus();
    panel->SetInert(true);
    EXPECT_EQ(f.dispatcher.GetFocusNode(), nullptr);
    field->RequestFocus();
    EXPECT_EQ(f.dispatcher.GetFocusNode(), nullptr) << "an inert node is refused";

    f.dispatcher.RequestFocusAfterStyle(later.Get());
    EXPECT_EQ(f.dispatcher.GetFocusNode(), nullptr);
    f.root->OnStylePassEnded();
    EXPECT_EQ(f.dispatcher.GetFocusNode(), later.Get());
    // A pending node that leaves (and dies) before the pass is forgotten.
    f.dispatcher.RequestFocusAfterStyle(field.Get());
    Node* const leaving = panel.Get();
    field.Reset();
    panel.Reset();
    f.root->RemoveChild(leaving);
    f.root->OnStylePassEnded();
    EXPECT_EQ(f.dispatcher.GetFocusNode(), later.Get());
}

TEST(EventDispatcher, PrunedPathsLoseTheirStateFromTheFirstRemovedEntryOn)
{
    DispatcherFixture f;
    auto a = f.Add(*f.root, "a");
    auto b = f.Add(*a, "b");
    auto c = f.Add(*b, "c");
    Array<Node*> path;
    for (Node* n : {static_cast<Node*>(f.root.Get()), static_cast<Node*>(a.Get()), static_cast<Node*>(b.Get()),
                    static_cast<Node*>(c.Get())})
    {
        n->SetHovered(true);
        path.PushBack(n);
    }
    EventDispatcher::PrunePath(path, *b, true);
    ASSERT_EQ(path.Size(), 2u);
    EXPECT_TRUE(a->IsHovered());
    EXPECT_FALSE(b->IsHovered());
    EXPECT_FALSE(c->IsHovered());
    auto stranger = MakeTestNode();
    EventDispatcher::PrunePath(path, *stranger, true);
    EXPECT_EQ(path.Size(), 2u);
}

TEST(EventDispatcher, TabStopsPutPositiveIndexesFirstAndStayInAContainScope)
{
    DispatcherFixture f;
    auto first = f.Add(*f.root, "first");
    auto late = f.Add(*f.root, "late");
    late->SetTabIndex(2);
    auto early = f.Add(*f.root, "early");
    early->SetTabIndex(1);
    auto skipped = f.Add(*f.root, "skipped");
    skipped->SetTabIndex(-1);
    auto off = f.Add(*f.root, "off");
    off->SetEnabled(false);
    auto hidden = f.Add(*f.root, "hidden-parent", false);
    hidden->SetVisible(false);
    f.Add(*hidden, "under-hidden");
    auto group = f.Add(*f.root, "group", false);
    group->SetNavScope(NavScope::Contain);
    auto inner1 = f.Add(*group, "inner1");
    auto inner2 = f.Add(*group, "inner2");

    auto names = [&]
    {
        std::vector<Node*> out;
        for (Node* n : f.dispatcher.TabStops())
            out.push_back(n);
        return out;
    };
    EXPECT_EQ(names(), (std::vector<Node*>{early.Get(), late.Get(), first.Get(), inner1.Get(), inner2.Get()}));
    inner2->RequestFocus();
    EXPECT_EQ(names(), (std::vector<Node*>{inner1.Get(), inner2.Get()}));
}

TEST(EventDispatcher, HitTestingLaysTheRootOutFirst)
{
    DispatcherFixture f;
    // A root is sized by its viewport; the hit test arranges it at that size.
    f.root->SetViewportSize({100.0f, 100.0f});
    auto box = MakeTestNode();
    LayoutStyle boxStyle;
    boxStyle.width = LayoutLength::Points(40.0f);
    boxStyle.height = LayoutLength::Points(40.0f);
    box->SetLayoutStyle(boxStyle);
    f.root->AddChild(box.Get());
    EXPECT_EQ(f.dispatcher.HitTest({20.0f, 20.0f}), box.Get());
    EXPECT_FALSE(box->IsLayoutDirty());
    EXPECT_EQ(f.dispatcher.HitTest({60.0f, 60.0f}), f.root.Get());
    box->SetInert(true);
    EXPECT_EQ(f.dispatcher.HitTest({20.0f, 20.0f}), f.root.Get());
    EXPECT_FALSE(f.dispatcher.IsLive(box.Get()));
}

TEST(EventDispatcher, TickingDropsFocusFromAHiddenNodeAndAdvancesTheClock)
{
    DispatcherFixture f;
    auto a = f.Add(*f.root, "a");
    a->RequestFocus();
    f.dispatcher.Tick(0.25f);
    EXPECT_EQ(f.dispatcher.GetFocusNode(), a.Get());
    a->SetVisible(false);
    f.dispatcher.Tick(0.25f);
    EXPECT_EQ(f.dispatcher.GetFocusNode(), nullptr);
    EXPECT_FLOAT_EQ(f.dispatcher.GetTime(), 0.5f);
}

TEST(EventDispatcher, AChangedInputKindSendsOneEventToTheRoot)
{
    DispatcherFixture f;
    int events = 0;
    f.root->AddEventListener(EventType::InputKind, [&](Event const&) { ++events; });
    EXPECT_EQ(f.dispatcher.GetInputKind(), InputKind::Keyboard);
    EXPECT_TRUE(f.dispatcher.IsUsingKeyboard());
    f.dispatcher.ApplyInputKind(InputKind::Keyboard);
    EXPECT_EQ(events, 0);
    f.dispatcher.ApplyInputKind(InputKind::Pad);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(f.dispatcher.IsUsingKeyboard());
    f.dispatcher.ApplyInputKind(InputKind::Pointer);
    EXPECT_FALSE(f.dispatcher.IsUsingKeyboard());
}

class NeverSettles : public Node
{
public:
    void OnLayout() override
    {
        ++runs;
        LayoutChildren();
        RequestLayout();
    }
    int runs = 0;
};

TEST(EventDispatcher, HitTestingALayoutThatNeverSettlesStopsAfterEightPasses)
{
    DispatcherRig rig;
    auto restless = core::MakeRef<NeverSettles>(core::DefaultAllocator());
    rig.root->AddChild(restless.Get());
    rig.dispatcher.HitTest({1, 1});
    EXPECT_EQ(restless->runs, 8);
}

TEST(EventDispatcher, RemovingTheHoveredSubtreeMovesTheHoverUpWithoutLeaveEvents)
{
    DispatcherRig rig;
    auto& panel = rig.Box(*rig.root, "panel", 0, 0, 100, 100);
    auto& card = rig.Box(panel, "card", 0, 0, 50, 50);
    auto& label = rig.Box(card, "label", 0, 0, 20, 20);
    rig.dispatcher.InjectMouseMove({5, 5}, 0);
    rig.dispatcher.InjectMouseDown({5, 5}, MouseButton::Left, 0);
    rig.dispatcher.CapturePointer(label);
    rig.Take();
    panel.RemoveChild(&card);
    EXPECT_EQ(rig.Take(), (std::vector<std::string>{"capturelost label"}));
    EXPECT_EQ(rig.dispatcher.GetOverNode(), &panel);
    EXPECT_TRUE(panel.IsHovered());
    EXPECT_FALSE(card.IsHovered() || label.IsHovered() || card.IsPressed() || label.IsPressed());
    EXPECT_FALSE(panel.IsPressed()) << "the press path holds the pressed node first";
    EXPECT_EQ(rig.dispatcher.GetPressNode(), nullptr);
    EXPECT_EQ(rig.dispatcher.GetPointerCapture(), nullptr);
}

TEST(EventDispatcher, TheCursorComesFromTheCaptureThePressOrTheHover)
{
    struct Case
    {
        char const* name;
        InputKind kind;
        bool capture;
        bool press;
        Cursor outer;
        Cursor inner;
        Cursor expected;
    };
    Case const cases[] = {
        {"nothing asks", InputKind::Pointer, false, false, Cursor::Auto, Cursor::Auto, Cursor::Default},
        {"the hovered node", InputKind::Pointer, false, false, Cursor::Auto, Cursor::Text, Cursor::Text},
        {"an ancestor of it", InputKind::Pointer, false, false, Cursor::Pointer, Cursor::Auto, Cursor::Pointer},
        {"the capture wins over the hover", InputKind::Pointer, true, false, Cursor::Auto, Cursor::Text, Cursor::Move},
        {"the press wins over the hover", InputKind::Pointer, false, true, Cursor::Auto, Cursor::Text, Cursor::Grab},
        {"a pad hides it", InputKind::Pad, true, false, Cursor::Pointer, Cursor::Text, Cursor::None},
    };
    for (Case const& c : cases)
    {
        DispatcherRig rig;
        auto& outer = rig.Box(*rig.root, "outer", 0, 0, 100, 100);
        auto& inner = rig.Box(outer, "inner", 0, 0, 20, 20);
        auto& held = rig.Box(*rig.root, "held", 150, 150, 20, 20);
        held.cursorNow = c.capture ? Cursor::Move : Cursor::Grab;
        outer.cursorNow = c.outer;
        inner.cursorNow = c.inner;
        if (c.press)
        {
            rig.dispatcher.InjectMouseDown({155, 155}, MouseButton::Left, 0);
        }
        rig.dispatcher.InjectMouseMove({5, 5}, 0);
        if (c.capture)
            rig.dispatcher.CapturePointer(held);
        rig.dispatcher.ApplyInputKind(c.kind);
        EXPECT_EQ(rig.dispatcher.GetCursor(), c.expected) << c.name;
    }
}

TEST(EventDispatcher, ClipboardAndModalInterceptorAreStored)
{
    struct Board : IClipboard
    {
        bool HasText() const override { return !text.IsEmpty(); }
        core::String GetText() const override { return text; }
        void SetText(core::StringView t) override { text = core::String(t); }
        core::String text;
    };
    DispatcherRig rig;
    Board board;
    EXPECT_EQ(rig.dispatcher.GetClipboard(), nullptr);
    rig.dispatcher.SetClipboard(&board);
    EXPECT_EQ(rig.dispatcher.GetClipboard(), &board);
    EXPECT_TRUE(rig.dispatcher.AllowsModal(*rig.root)) << "no interceptor allows";
    rig.dispatcher.SetModalInterceptor([](Node&) { return false; });
    EXPECT_FALSE(rig.dispatcher.AllowsModal(*rig.root));
    auto taken = rig.dispatcher.TakeModalInterceptor();
    EXPECT_TRUE(rig.dispatcher.AllowsModal(*rig.root));
    EXPECT_FALSE(taken(*rig.root));
}

} // namespace
} // namespace foundation::gui::testing
