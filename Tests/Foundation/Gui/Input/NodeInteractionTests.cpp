// The node attributes the dispatcher reads (navigation scopes, overrides,
// drop types, pointer taking), the drag hooks, focus-within bookkeeping,
// entering and leaving with style motion, and their reflected names.
#include "Foundation/Gui/DispatcherTestSupport.h"

namespace foundation::gui::testing
{
namespace
{

// Exercises the interaction state of nodes: navigation scopes, drop queries, focus-within, pointer
// taking, entering and leaving, property names and part styles. Tests of plain attributes use a
// lone node, while those on focus and motion use a rig with a root, a dispatcher and a context.
// Entering and leaving move in steps: the tree is marked as styled, the state changes, the node's
// style is cleared, its motion settles, and the next context update carries the step out. Calls
// made out of that order have no effect or take a shorter path, which several tests check on
// purpose.
TEST(NodeInteraction, NavigationScopeNamesAreExact)
{
    auto node = core::MakeRef<Node>(core::DefaultAllocator());
    node->SetFocusGroup(true);
    EXPECT_EQ(node->GetNavScope(), NavScope::Wrap) << "a focus group without a scope wraps";
    EXPECT_EQ(Text(node->GetNavScopeName()), "none");
    struct Case
    {
        char const* name;
        NavScope scope;
    };
    Case const cases[] = {{"wrap", NavScope::Wrap},       {"pass", NavScope::Pass}, {"contain", NavScope::Contain},
                          {"wrap ", NavScope::None},      {"Wrap", NavScope::None}, {"wraps", NavScope::None},
                          {"", NavScope::None},           {"none", NavScope::None}};
    // With the focus group on, a node without a scope reads as Wrap, which would hide the None
    // results below.
    node->SetFocusGroup(false);
    for (Case const& c : cases)
    {
        node->SetNavScopeName(View(c.name));
        // The same node runs through the cases, so "wrap " following "contain" also shows that an
        // unknown name resets the scope to None and does not keep the previous one.
        EXPECT_EQ(node->GetNavScope(), c.scope) << '"' << c.name << '"';
    }
}

TEST(NodeInteraction, DropTypesMatchWholeWords)
{
    struct Case
    {
        char const* types;
        char const* type;
        bool takes;
    };
    // The list is split at blanks and whole words are compared with case, so "text" does not match
    // "text/plain" and "files" does not match "file". An empty type is not taken even when the
    // list is blank.
    Case const cases[] = {
        {" files   text/plain ", "files", true}, {" files   text/plain ", "text/plain", true},
        {" files   text/plain ", "text", false}, {" files   text/plain ", "Files", false},
        {"files", "file", false},                {"files", "files2", false},
        {"files", "files", true},                {"", "files", false},
        {"   ", "", false},
    };
    auto node = core::MakeRef<Node>(core::DefaultAllocator());
    for (Case const& c : cases)
    {
        node->SetDropTypes(core::String(View(c.types)));
        EXPECT_EQ(node->TakesDropType(View(c.type)), c.takes) << '"' << c.types << "\" takes \"" << c.type << '"';
    }
}

// Stands in for a node whose own handler can turn a drop down. The switch lets one node play both
// the refusing and the consenting part.
class RefusingNode : public Node
{
public:
    void OnDragQuery(DropQuery& query) override
    {
        if (refuse)
            query.Refuse(u8"read-only");
    }
    bool refuse = true;
};

TEST(NodeInteraction, DropQueriesAskTheHandlerListenersCallbackAndTypesInTurn)
{
    // The queries hold a pointer to this payload, so it has to stay alive until the last of them
    // has been handled.
    DragPayload payload;
    payload.type = core::String(u8"files");
    payload.allowedEffects = kDragAllowCopy;
    auto target = core::MakeRef<RefusingNode>(core::DefaultAllocator());
    target->SetDropTypes(core::String(u8"files"));
    int listened = 0;
    int called = 0;
    // Together the two counters show how far a query travels. After a refusal by the handler both
    // must still be 0, although the node's drop types would have matched.
    target->AddEventListener(EventType::DragQuery, [&](Event const&) { ++listened; });
    target->SetOnDragQuery([&](DropQuery&) { ++called; });
    DropQuery refused;
    refused.m_payload = &payload;
    refused.m_proposed = DropEffect::Copy;
    target->HandleDragQuery(refused);
    EXPECT_TRUE(refused.m_refused);
    EXPECT_EQ(listened + called, 0) << "a refusal ends the query";

    // A stopping listener on a copy-only payload with Shift held: the
    // proposal already fell back to copy, and that is what is recorded.
    target->refuse = false;
    u32 seenModifiers = 0;
    DropEffect seenEffect = DropEffect::None;
    target->AddEventListener(EventType::DragQuery,
                             [&](Event const& e)
                             {
                                 // The cast relies on DragQuery events being sent as DragEvent
                                 // objects.
                                 auto const& drag = static_cast<DragEvent const&>(e);
                                 seenModifiers = drag.m_modifiers;
                                 seenEffect = drag.m_effect;
                                 // The listener receives the event as const, so m_stopped has to
                                 // be a mutable member for this to compile. Stopping counts as
                                 // acceptance: the query takes the proposed effect and the
                                 // callback is not asked.
                                 e.m_stopped = true;
                             });
    DropQuery query;
    query.m_payload = &payload;
    query.m_proposed = DropEffect::Copy;
    query.m_modifiers = 1;
    target->HandleDragQuery(query);
    EXPECT_EQ(query.m_effect, DropEffect::Copy);
    EXPECT_EQ(seenModifiers, 1u);
    EXPECT_EQ(seenEffect, DropEffect::Copy);
    EXPECT_EQ(called, 0) << "accepted by the listener";

    // Without listeners the callback, then the drop types.
    auto plain = core::MakeRef<Node>(core::DefaultAllocator());
    plain->SetDropTypes(core::String(u8"files"));
    DropQuery typed;
    typed.m_payload = &payload;
    typed.m_proposed = DropEffect::Copy;
    plain->HandleDragQuery(typed);
    EXPECT_EQ(typed.m_effect, DropEffect::Copy);
    plain->SetDropTypes(core::String(u8"text"));
    DropQuery untyped;
    untyped.m_payload = &payload;
    untyped.m_proposed = DropEffect::Copy;
    plain->HandleDragQuery(untyped);
    EXPECT_EQ(untyped.m_effect, DropEffect::None);
}

TEST(NodeInteraction, FocusMovingInsideAPanelKeepsItsFocusWithinAcrossTheMove)
{
    DispatcherRig rig;
    auto& panel = rig.Box(*rig.root, "panel", 0, 0, 100, 100);
    auto& a = rig.Box(panel, "a", 0, 0, 20, 20, true);
    auto& b = rig.Box(panel, "b", 30, 0, 20, 20, true);
    std::vector<bool> within;
    // The three listeners record the panel's flag at the moment of their event, not after the move
    // is over.
    a.AddEventListener(EventType::Focus, [&](Event const&) { within.push_back(panel.IsFocusWithin()); });
    a.AddEventListener(EventType::Blur, [&](Event const&) { within.push_back(panel.IsFocusWithin()); });
    b.AddEventListener(EventType::Focus, [&](Event const&) { within.push_back(panel.IsFocusWithin()); });
    a.RequestFocus();
    // Clears the changes left by the first focus, so that the bit found below comes from the move
    // from a to b.
    panel.ClearStyleDirty();
    b.RequestFocus();
    // The flag is true when a gains focus, false while a's Blur runs, and true again when b gains
    // focus. The panel ends with the value it had before the move, yet FocusWithin is still marked
    // as changed.
    EXPECT_EQ(within, (std::vector<bool>{true, false, true}));
    EXPECT_NE(panel.GetChangedStyleStates() & StyleState::FocusWithin, 0u);
    EXPECT_TRUE(panel.IsFocusWithin());
}

TEST(NodeInteraction, PointerTakingNeedsAFillFocusOrAPressListener)
{
    auto node = core::MakeRef<Node>(core::DefaultAllocator());
    // A move listener does not make a node take the pointer, while a click listener does. Both are
    // removed by the ids they were added with, so the last check rests on tab focus alone.
    u32 const move = node->AddEventListener(EventType::MouseMove, [](Event const&) {});
    EXPECT_FALSE(node->TakesPointer());
    u32 const click = node->AddEventListener(EventType::Click, [](Event const&) {});
    EXPECT_TRUE(node->TakesPointer());
    node->RemoveEventListener(click);
    node->RemoveEventListener(move);
    EXPECT_FALSE(node->TakesPointer());
    node->SetTabFocusable(true);
    EXPECT_TRUE(node->TakesPointer());
}

struct EntranceRig : DispatcherRig
{
    // The base rig is built before this member is initialized, so root already exists when the box
    // is added to it.
    RecordingNode& widget = Box(*root, "w", 0, 0, 10, 10);
    // Keeps the log entries that begin with "entered"; rfind with position 0 tests for a prefix
    // and does not search further along the text.
    std::vector<std::string> Entered()
    {
        std::vector<std::string> out;
        for (std::string const& entry : Take())
            if (entry.rfind("entered", 0) == 0)
                out.push_back(entry);
        return out;
    }
};

TEST(NodeInteraction, EnteringSendsEnteredAtOnceOutsideAStyledTree)
{
    auto plain = core::MakeRef<Node>(core::DefaultAllocator());
    int entered = 0;
    plain->AddEventListener(EventType::Entered, [&](Event const&) { ++entered; });
    // Enter on a node without a parent sends nothing and is not remembered: after AddChild it has
    // to be called again, and the count is then 1, not 2.
    plain->Enter();
    EXPECT_EQ(entered, 0) << "without a parent nothing happens";
    EntranceRig rig;
    rig.root->AddChild(plain.Get());
    plain->Enter();
    EXPECT_EQ(entered, 1) << "a plain node is no widget";
    EXPECT_FALSE(plain->IsArriving());
    // This one is a widget, but no style pass has been noted on the tree, so there is no motion to
    // wait for and the event is sent at once.
    rig.widget.Enter();
    EXPECT_EQ(rig.Entered(), (std::vector<std::string>{"entered w"})) << "the tree has not been styled";
}

TEST(NodeInteraction, AWidgetEntersThroughEnteringAndArrivingWithOneEnteredEvent)
{
    EntranceRig rig;
    // Marks the tree as styled. Without this the widget would skip the entering state and send its
    // event straight away, as in the test before.
    rig.root->NoteStylePass();
    rig.widget.Enter();
    EXPECT_TRUE(rig.widget.IsEntering());
    // The start of the entrance can be taken once; the second call answers false.
    EXPECT_TRUE(rig.widget.TakeEntranceStart());
    EXPECT_FALSE(rig.widget.TakeEntranceStart());
    EXPECT_NE(rig.widget.GetChangedStyleStates() & StyleState::Entering, 0u);
    // Settling counts for nothing while the style is still dirty, so the update that follows
    // leaves the widget in its entering state.
    rig.widget.MotionSettled();
    rig.context->Update(0);
    EXPECT_TRUE(rig.widget.IsEntering()) << "a node whose style is dirty waits for its styling";
    rig.widget.ClearStyleDirty();
    // Two settles before one update still make one step: the widget goes from entering to arriving
    // and does not run on to the end.
    rig.widget.MotionSettled();
    rig.widget.MotionSettled();
    EXPECT_TRUE(rig.widget.IsEntering()) << "steps land at the next drain";
    rig.context->Update(0);
    EXPECT_FALSE(rig.widget.IsEntering());
    EXPECT_TRUE(rig.widget.IsArriving());
    // Arriving needs its own round of clean style, settled motion and update before it ends.
    rig.widget.ClearStyleDirty();
    rig.widget.MotionSettled();
    rig.context->Update(0);
    EXPECT_FALSE(rig.widget.IsArriving());
    // The whole passage through both states logs one event, not one for each state.
    EXPECT_EQ(rig.Entered(), (std::vector<std::string>{"entered w"}));
}

TEST(NodeInteraction, AWidgetLeavesAfterItsMotionSettlesAtTheNextDrain)
{
    EntranceRig rig;
    rig.root->NoteStylePass();
    rig.widget.Enter();
    rig.widget.RequestFocus();
    // Leaving takes effect on the state at once: the entrance is cut off, focus is dropped and the
    // subtree becomes inert. Removal from the parent comes later.
    rig.widget.Leave();
    EXPECT_TRUE(rig.widget.IsLeaving());
    EXPECT_FALSE(rig.widget.IsArriving()) << "leaving ends the entrance";
    EXPECT_EQ(rig.dispatcher.GetFocusNode(), nullptr) << "a leaving subtree keeps no focus";
    EXPECT_TRUE(rig.widget.IsTreeInert());
    // A second Leave does not speed things up. The widget stays attached through this update,
    // because its motion has not settled.
    rig.widget.Leave();
    rig.context->Update(0);
    EXPECT_EQ(rig.widget.GetParent(), rig.root.Get()) << "waits for the motion";
    rig.widget.ClearStyleDirty();
    // Settling alone does not detach the widget; the next update does, just as an entrance step
    // waits for its update.
    rig.widget.MotionSettled();
    EXPECT_EQ(rig.widget.GetParent(), rig.root.Get());
    rig.context->Update(0);
    EXPECT_EQ(rig.widget.GetParent(), nullptr);
    EXPECT_FALSE(rig.widget.IsLeaving()) << "removal clears the state, so it may enter again";
    // The entrance was interrupted, so no entered event was sent, neither when leaving began nor
    // at removal.
    EXPECT_EQ(rig.Entered(), (std::vector<std::string>{}));
    // A plain node in the same tree leaves at the drain without waiting.
    auto plain = core::MakeRef<Node>(core::DefaultAllocator());
    rig.root->AddChild(plain.Get());
    plain->Leave();
    rig.context->Update(0);
    EXPECT_EQ(plain->GetParent(), nullptr);
}

TEST(NodeInteraction, TheAttributesAreReflectedWithTheirStyleNames)
{
    auto node = core::MakeRef<Node>(core::DefaultAllocator());
    // Binding evaluates the function right away, as the getter on the next line already returns
    // the value. The result says whether the name is known.
    EXPECT_TRUE(node->BindProperty(u8"tab-index", [] { return core::Variant::From<core::i32>(3); }));
    EXPECT_EQ(node->GetTabIndex(), 3);
    EXPECT_TRUE(node->BindProperty(u8"nav-scope", [] { return core::Variant::From(core::String(u8"contain")); }));
    EXPECT_EQ(node->GetNavScope(), NavScope::Contain);
    // The camel-case form is accepted beside the dashed one, but "tabindex", with neither a dash
    // nor a capital, is refused at the end of the test. The short "nav-prev" sets what
    // GetNavPrevious returns.
    EXPECT_TRUE(node->BindProperty(u8"navUp", [] { return core::Variant::From(core::String(u8"top")); }));
    EXPECT_EQ(Text(node->GetNavUp()), "top");
    EXPECT_TRUE(node->BindProperty(u8"drop-types", [] { return core::Variant::From(core::String(u8"files")); }));
    EXPECT_TRUE(node->TakesDropType(u8"files"));
    EXPECT_TRUE(node->BindProperty(u8"focus-group", [] { return core::Variant::From(true); }));
    EXPECT_TRUE(node->IsFocusGroup());
    EXPECT_TRUE(node->BindProperty(u8"key-context", [] { return core::Variant::From(core::String(u8"editor")); }));
    EXPECT_EQ(Text(node->GetKeyContext()), "editor");
    EXPECT_TRUE(node->BindProperty(u8"nav-prev", [] { return core::Variant::From(core::String(u8"back")); }));
    EXPECT_EQ(Text(node->GetNavPrevious()), "back");
    EXPECT_FALSE(node->BindProperty(u8"tabindex", [] { return core::Variant::From<core::i32>(1); }));
}

TEST(NodeInteraction, APartWithoutAStyleReadsTheSharedDefault)
{
    UIWidget widget;
    // Width has a flag beside its value that says whether it was set, so both are filled in here.
    PartStyle thumb;
    thumb.opacity = 0.5f;
    thumb.widthSet = true;
    thumb.width = 7.0f;
    widget.SetPartStyle(u8"scrollbar-thumb", thumb);
    EXPECT_EQ(widget.GetPartStyle(u8"scrollbar-thumb").opacity, 0.5f);
    EXPECT_EQ(widget.GetPartStyle(u8"scrollbar-thumb").width, 7.0f);
    // Byte for byte: a near name is another part.
    PartStyle const& near = widget.GetPartStyle(u8"scrollbar-Thumb");
    EXPECT_EQ(&near, &widget.GetPartStyle(u8"scrollbar"));
    // The temporary widget is gone after this statement. The comparison can succeed because the
    // default record belongs to no single widget, and it holds for different part names as well.
    EXPECT_EQ(&near, &UIWidget().GetPartStyle(u8"handle")) << "one record shared by every node";
    // The defaults are full opacity and no set flags, so the thumb's style has not leaked into the
    // shared record.
    EXPECT_EQ(near.opacity, 1.0f);
    EXPECT_FALSE(near.widthSet);
    EXPECT_FALSE(near.backgroundSet);
}

} // namespace
} // namespace foundation::gui::testing
