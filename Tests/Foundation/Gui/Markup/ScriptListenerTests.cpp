// Script listeners on nodes (the GuiEvent they receive, named events,
// stopping) and bindings that follow which scene a node is in.
#include "Foundation/Gui/Markup/GuiEvent.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::gui::testing
{
namespace
{

// Checks what a script handler gets when a node event reaches it, and when a binding that reads
// the scene root runs again. A recording delegate is attached with On, events are raised on nodes,
// and the GuiEvent copies it kept are compared with the expected fields. Other tests skip the
// listeners and convert an event directly with ScriptEventOf. The last one moves a subtree into
// and out of a scene and watches whether the binding runs at once or waits for the scheduler.
class RecordingDelegate final : public script::IScriptDelegate
{
public:
    core::Result<core::Variant, core::ErrorCode> Invoke(core::Span<core::Variant> args) override
    {
        EXPECT_EQ(args.Size(), 1u);
        // The size is tested again because EXPECT_EQ does not stop the function, and args[0] must
        // not be read from an empty span. The event is copied, so the record does not depend on
        // the argument's lifetime.
        if (args.Size() == 1 && args[0].Is<GuiEvent>())
            received.push_back(*static_cast<GuiEvent const*>(args[0].ValuePointer()));
        return answer;
    }
    std::vector<GuiEvent> received;
    // Returned from each Invoke. It starts as an empty Variant, which does not stop the route, and
    // a test can change it between events.
    core::Variant answer;
};

core::RefPtr<RecordingDelegate> NewRecorder()
{
    return core::MakeRef<RecordingDelegate>(core::DefaultAllocator());
}

TEST(ScriptListeners, AClickReachesTheHandlerAsAGuiEventInRootAndLocalSpace)
{
    auto root = MakeTestNode();
    root->SetSize({200.0f, 200.0f});
    auto button = MakeTestNode();
    button->SetPosition({50.0f, 20.0f});
    button->SetSize({100.0f, 40.0f});
    root->AddChild(button.Get());
    auto onButton = NewRecorder();
    auto onRoot = NewRecorder();
    // A successful On returns an id of at least 1, which leaves 0 free to mean that nothing was
    // attached.
    i32 const id = button->On(View("click"), onButton);
    EXPECT_GE(id, 1);
    root->On(View("click"), onRoot);

    button->ActivateAsClick();
    ASSERT_EQ(onButton->received.size(), 1u);
    // This reference points into the vector, so it is read only before the next click, which may
    // make the vector grow and move its elements.
    GuiEvent const& e = onButton->received[0];
    EXPECT_EQ(Text(e.type.View()), "click");
    EXPECT_EQ(Text(e.phase.View()), "target");
    EXPECT_EQ(Text(e.pointer.View()), "mouse");
    // The click lands at the button's centre. In root space that is 50 + 100 / 2 = 100 and 20 + 40
    // / 2 = 40; in the button's own space it is 50 and 20.
    EXPECT_FLOAT_EQ(e.x, 100.0f);
    EXPECT_FLOAT_EQ(e.y, 40.0f);
    EXPECT_FLOAT_EQ(e.localX, 50.0f);
    EXPECT_FLOAT_EQ(e.localY, 20.0f);
    EXPECT_EQ(e.clickCount, 1);
    EXPECT_EQ(e.index, -1);
    ASSERT_EQ(onRoot->received.size(), 1u);
    EXPECT_EQ(Text(onRoot->received[0].phase.View()), "bubble");

    // A true answer stops the route; anything else leaves it alone.
    onButton->answer = core::Variant::From(1);
    button->ActivateAsClick();
    EXPECT_EQ(onRoot->received.size(), 2u);
    onButton->answer = core::Variant::From(true);
    button->ActivateAsClick();
    EXPECT_EQ(onRoot->received.size(), 2u);

    // An id works once; removing it again, or passing 0, reports false.
    EXPECT_TRUE(button->Off(id));
    EXPECT_FALSE(button->Off(id));
    EXPECT_FALSE(button->Off(0));
    button->ActivateAsClick();
    // Three clicks were heard before Off, and the fourth adds nothing.
    EXPECT_EQ(onButton->received.size(), 3u);
}

TEST(ScriptListeners, OtherNamesListenForNamedEventsOfExactlyThatName)
{
    auto node = MakeTestNode();
    auto recorder = NewRecorder();
    // An empty name or a null delegate is refused with 0 and attaches nothing.
    EXPECT_EQ(node->On(View(""), recorder), 0);
    EXPECT_EQ(node->On(View("open"), nullptr), 0);
    node->On(View("open"), recorder);
    // Matching is case-sensitive, so "Click" is an ordinary named event here and not the built-in
    // "click".
    node->On(View("Click"), recorder);
    node->SendNamedEvent(View("opened"), View("no"));
    node->SendNamedEvent(View("open"), View("the detail"));
    node->SendNamedEvent(View("Click"), View("named"));
    // Of the three events sent, "opened" finds no listener, because "open" is not matched as a
    // prefix.
    ASSERT_EQ(recorder->received.size(), 2u);
    EXPECT_EQ(Text(recorder->received[0].type.View()), "open");
    EXPECT_EQ(Text(recorder->received[0].text.View()), "the detail");
    EXPECT_EQ(Text(recorder->received[1].type.View()), "Click");
}

TEST(ScriptListeners, EventKindsFillTheirFields)
{
    auto node = MakeTestNode();
    node->SetSize({10.0f, 10.0f});
    struct Case
    {
        // Points at the event locals declared below, which stay alive until the loop has run.
        Event const* event;
        std::function<void(GuiEvent const&)> check;
    };
    KeyEvent const key(EventType::KeyDown, node.Get(), 36, 2);
    // The node has no parent and no position set, so local and root coordinates agree: the point
    // (3, 4) gives localX 3 and y 4.
    WheelEvent const wheel(node.Get(), {3.0f, 4.0f}, {0.0f, -120.0f}, 0);
    ToggleEvent const closed(node.Get(), false, PopupCloseReason::Outside);
    // For an opening toggle the reason is ignored and the text is "open".
    ToggleEvent const opened(node.Get(), true, PopupCloseReason::Explicit);
    TabEvent const tab(EventType::TabClose, node.Get(), 3);
    DragPayload payload;
    payload.type = core::String(u8"text");
    payload.label = core::String(u8"label");
    DragEvent drop(EventType::Drop, node.Get(), payload);
    drop.m_effect = DropEffect::Copy;
    // The drop place arrives in the index field, the same field a tab event uses for its tab.
    drop.m_place = 2;
    MotionEndEvent const motion(EventType::TransitionEnd, node.Get(), View("opacity"), 0.25f);
    Case const cases[] = {
        {&key, [](GuiEvent const& e) { EXPECT_TRUE(e.key == 36 && e.modifiers == 2); }},
        {&wheel, [](GuiEvent const& e) { EXPECT_TRUE(e.deltaY == -120.0f && e.localX == 3.0f && e.y == 4.0f); }},
        {&closed, [](GuiEvent const& e) { EXPECT_EQ(Text(e.text.View()), "outside-press"); }},
        {&opened, [](GuiEvent const& e) { EXPECT_EQ(Text(e.text.View()), "open"); }},
        {&tab, [](GuiEvent const& e) { EXPECT_EQ(e.index, 3); }},
        {&drop,
         [](GuiEvent const& e)
         {
             EXPECT_EQ(Text(e.dragType.View()), "text");
             EXPECT_EQ(Text(e.text.View()), "label");
             EXPECT_EQ(Text(e.effect.View()), "copy");
             EXPECT_EQ(e.index, 2);
         }},
        {&motion, [](GuiEvent const& e) { EXPECT_TRUE(Text(e.text.View()) == "opacity" && e.elapsed == 0.25f); }},
    };
    for (Case const& c : cases)
        c.check(ScriptEventOf(*c.event, View("x"), *node));
    // Fields a kind does not fill keep their defaults.
    GuiEvent const plain = ScriptEventOf(key, View("keydown"), *node);
    EXPECT_EQ(plain.scale, 1.0f);
    EXPECT_EQ(plain.scaleDelta, 1.0f);
    EXPECT_EQ(plain.index, -1);
    EXPECT_TRUE(plain.text.IsEmpty());
}

TEST(ScriptListeners, TheTargetsWidgetIdComesAlong)
{
    auto widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
    widget->SetId(View("ok"));
    auto plain = MakeTestNode();
    widget->AddChild(plain.Get());
    Event const onWidget(EventType::Submit, widget.Get());
    Event const onPlain(EventType::Submit, plain.Get());
    EXPECT_EQ(Text(ScriptEventOf(onWidget, View("submit"), *widget).id.View()), "ok");
    // The id is taken from the event's target. The plain child has none, and neither its parent's
    // "ok" nor the widget passed as the current node fills in for it.
    EXPECT_TRUE(ScriptEventOf(onPlain, View("submit"), *widget).id.IsEmpty());
}

TEST(ScriptListeners, AGuiEventInAVariantCarriesItsReflectedProperties)
{
    RttiRegisterValue_GuiEvent();
    core::Variant const value = core::Variant::From(GuiEvent{});
    core::TypeInfo const* type = value.Type();
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->name, "GuiEvent");
    // Index 24 below is therefore the last entry. The positions are pinned as well as the names,
    // so a new or moved property shows up here.
    ASSERT_EQ(type->propertyCount, 25u);
    // Registered in their own order, not the fields'.
    EXPECT_STREQ(type->properties[0].name, "type");
    EXPECT_STREQ(type->properties[2].name, "pointer");
    EXPECT_STREQ(type->properties[21].name, "id");
    EXPECT_STREQ(type->properties[24].name, "elapsed");
}

TEST(SceneRootObservation, BindingsReadingTheSceneRootFollowMoves)
{
    auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    auto panel = MakeTestNode();
    auto leaf = MakeTestNode();
    panel->AddChild(leaf.Get());
    std::vector<SceneRoot*> seen;
    // Outside a scene the binding re-runs at once.
    leaf->Bind([&] { seen.push_back(leaf->ObserveSceneRoot()); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], nullptr);
    // Moving the panel into the scene reaches the leaf below it, whose
    // binding now queues on the scene's scheduler.
    root->AddChild(panel.Get());
    EXPECT_EQ(seen.size(), 1u);
    // Nothing ran during AddChild; draining the scheduler runs exactly one queued binding, and
    // only then does the leaf report the new root.
    EXPECT_EQ(context->GetEffectScheduler().Drain(), 1u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], root.Get());
    // Leaving it, the binding no longer finds a scheduler and re-runs at once.
    root->RemoveChild(panel.Get());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], nullptr);
}

} // namespace
} // namespace foundation::gui::testing
