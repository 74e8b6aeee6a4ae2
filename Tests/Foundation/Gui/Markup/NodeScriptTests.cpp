// What scripts do with nodes: handles that go stale, casts, adding and
// finding elements, listeners, bindings to callables and translations,
// popups and focus, and the base tooltip, preview and drop hint.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/DragPreview.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Input/Tooltip.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/I18n/Localization.h"
#include "Foundation/Script/ScriptDelegate.h"

#include <limits>

namespace foundation::gui::testing
{
namespace
{

// Exercises the node functions meant for scripts, using a delegate that counts its calls and
// returns a preset answer in place of a real script callable. Nodes cross this interface as
// core::Variant handles, made by HandleAs and turned back into pointers by Node::FromHandle.
// ScriptScene supplies the context and root that handles, focus, popups and scene data depend on.
// A binding inside a scene writes its first value when made, but after a later change to its
// source the test must call Settle before it reads the result.
class AnsweringDelegate final : public script::IScriptDelegate
{
public:
    core::Result<core::Variant, core::ErrorCode> Invoke(core::Span<core::Variant>) override
    {
        ++calls;
        return answer;
    }
    int calls = 0;
    core::Variant answer;
};

// Registers an integer under "navUp", a name Node already uses for a text property. Binding by
// that name must reach this type's record before the base's, and the integer makes conversions
// visible.
class ScriptedNode : public Node
{
public:
    static core::TypeInfo const& StaticType()
    {
        // Built on the first call and kept for the life of the program, so the returned reference
        // stays valid. There must be just one, since types are compared by the address of their
        // TypeInfo.
        static core::TypeData const data = [] {
            core::TypeBuilder<ScriptedNode> builder("ScriptedNode", "rtti::test", &Node::StaticType());
            builder.AccessorProperty<&ScriptedNode::GetLevel, &ScriptedNode::SetLevel>("navUp")
                .PropAttribute("css", core::String(u8"nav-up"));
            // Has a getter but no setter, which makes it the case of a property that exists and
            // still cannot be bound.
            builder.ComputedProperty<&ScriptedNode::GetLevel>("levelNow");
            return builder.Build();
        }();
        return data.info;
    }
    // Lets a lookup that begins with a node's actual type find ScriptedNode's records; without the
    // override the node would report Node's.
    core::TypeInfo const& GetType() const override { return StaticType(); }
    i32 GetLevel() const { return level; }
    void SetLevel(i32 value) { level = value; }
    i32 level = 0;
};

struct ScriptScene
{
    // The members below are initialised before this body runs, so root can already be sized.
    // Registration is repeated for each scene a test creates, so it has to tolerate being called
    // again.
    ScriptScene()
    {
        RegisterGuiElements();
        root->SetSize({200.0f, 200.0f});
    }
    // Declared before root because members are initialised in declaration order and root is
    // constructed from the context. Destruction runs the other way, so root lets go first.
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    // Bindings inside a scene re-run when the context drains its effects.
    void Settle() { context->GetEffectScheduler().Drain(); }
};

// The caller's reference keeps the node alive after it is removed from its parent. The handle test
// relies on this when it takes a node out and puts it back.
template <class T>
core::RefPtr<T> AddTo(Node& parent)
{
    core::RefPtr<T> node = core::MakeRef<T>(core::DefaultAllocator());
    parent.AddChild(node.Get());
    return node;
}

// A handle follows the life of the node and not its place in the tree. It fails once the node is
// destroyed, keeps failing when another node reuses the slot, and survives removal followed by
// re-adding.
TEST(ScriptHandles, StaleAfterDestructionAndAfterTheContextGoes)
{
    // Declared outside the block so that both handles outlive the scene, its context and the
    // nodes.
    core::Variant stale;
    core::Variant kept;
    {
        ScriptScene scene;
        auto first = AddTo<Node>(*scene.root);
        stale = first->HandleAs(Node::StaticType());
        ASSERT_EQ(Node::FromHandle(stale), first.Get());
        u32 const slot = first->TakeElementRef().slot;
        // Two references keep the node alive, the parent's and the local one. Both have to go
        // before it is destroyed and the handle turns stale.
        scene.root->RemoveChild(first.Get());
        first = nullptr;
        EXPECT_EQ(Node::FromHandle(stale), nullptr);
        auto second = AddTo<Node>(*scene.root);
        kept = second->HandleAs(Node::StaticType());
        // The new node received the very slot the old handle names. The old handle must still
        // resolve to null, so a slot number alone does not identify a node.
        EXPECT_EQ(second->TakeElementRef().slot, slot);
        EXPECT_EQ(Node::FromHandle(stale), nullptr);
        EXPECT_EQ(Node::FromHandle(kept), second.Get());
        scene.root->RemoveChild(second.Get());
        scene.root->AddChild(second.Get());
        core::Variant const copy = kept;
        EXPECT_EQ(Node::FromHandle(copy), second.Get());
    }
    // The handles hold the closed table; nothing resolves.
    ASSERT_NE(kept.ResolveAnchor(), nullptr);
    // The scene and its node are gone by now, so resolving can rely only on what the handle itself
    // keeps alive.
    EXPECT_EQ(Node::FromHandle(kept), nullptr);
    EXPECT_EQ(Node::FromHandle(stale), nullptr);

    auto loose = core::MakeRef<Node>(core::DefaultAllocator());
    // A node that has not been in a scene gets an empty handle and slot 0.
    EXPECT_TRUE(loose->HandleAs(Node::StaticType()).IsEmpty());
    EXPECT_EQ(loose->TakeElementRef().slot, 0u);
    EXPECT_EQ(Node::FromHandle(core::Variant::From<i32>(3)), nullptr);
    // A Variant holding a real reference to a node is still not a handle, so it resolves to null
    // just as a plain number does.
    EXPECT_EQ(Node::FromHandle(core::Variant::From(core::RefPtr<Node>(loose))), nullptr);
}

// Casts look at the node's real type, not at the type the handle was declared with. The handle
// says Node, yet casting it to Tooltip or UIWidget works, while Label answers empty because a
// Tooltip is not one. A successful cast changes the declared type and still resolves to the same
// node.
TEST(ScriptHandles, CastsFollowTheNodesType)
{
    ScriptScene scene;
    auto tooltip = AddTo<Tooltip>(*scene.root);
    core::Variant handle = tooltip->HandleAs(Node::StaticType());
    struct Case
    {
        core::Result<core::Variant, core::ErrorCode> (*cast)(core::Span<core::Variant>);
        core::TypeInfo const* declared;
    };
    // A null declared type marks the row in which the cast has to answer an empty Variant.
    Case const cases[] = {
        {&ElementOf<Label>, nullptr},
        {&ElementOf<UIWidget>, &UIWidget::StaticType()},
        {&ElementOf<Node>, &Node::StaticType()},
        {&ElementOf<Tooltip>, &Tooltip::StaticType()},
    };
    for (Case const& c : cases)
    {
        auto result = c.cast(core::Span<core::Variant>(&handle, 1));
        ASSERT_TRUE(result.HasValue());
        if (c.declared == nullptr)
        {
            EXPECT_TRUE(result.Value().IsEmpty());
            continue;
        }
        EXPECT_EQ(result.Value().Type(), c.declared);
        EXPECT_EQ(Node::FromHandle(result.Value()), tooltip.Get());
    }
    core::Variant two[] = {handle, handle};
    // The wrong number of arguments is an error. One argument that is not a handle, like the
    // number further down, is a successful call with an empty answer.
    EXPECT_EQ(ElementOf<Node>(core::Span<core::Variant>(two, 2)).Error(), core::ErrorCode::InvalidArgument);
    EXPECT_EQ(ElementOf<Node>(core::Span<core::Variant>()).Error(), core::ErrorCode::InvalidArgument);
    core::Variant number = core::Variant::From<i32>(1);
    EXPECT_TRUE(ElementOf<Node>(core::Span<core::Variant>(&number, 1)).Value().IsEmpty());
}

// Covers making a child by type name and walking the tree by handles. A step that leads nowhere,
// such as an unknown type or a position outside the children, answers an empty Variant.
TEST(ScriptElements, AddFindWalk)
{
    ScriptScene scene;
    auto panel = AddTo<UIWidget>(*scene.root);
    panel->SetId(u8"panel");
    auto plain = AddTo<Node>(*panel);
    core::Variant const added = panel->AddElement(u8"Label");
    Node* label = Node::FromHandle(added);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(&label->GetType(), &Label::StaticType());
    // The handle is declared as Node although the element made is a Label, so a script that wants
    // the Label has to cast it.
    EXPECT_EQ(added.Type(), &Node::StaticType());
    EXPECT_EQ(label->GetParent(), panel.Get());
    static_cast<Label*>(label)->SetId(u8"name");
    // Type names are case-sensitive. Neither refused name leaves a child behind: the count of 2 is
    // plain and the one Label.
    EXPECT_TRUE(panel->AddElement(u8"label").IsEmpty());
    EXPECT_TRUE(panel->AddElement(u8"Missing").IsEmpty());
    EXPECT_EQ(panel->ChildCount(), 2u);

    // The search includes the node it starts from, and from the root it also reaches deeper
    // levels.
    EXPECT_EQ(Node::FromHandle(panel->FindElement(u8"panel")), panel.Get());
    EXPECT_EQ(Node::FromHandle(scene.root->FindElement(u8"name")), label);
    EXPECT_TRUE(plain->FindElement(u8"").IsEmpty());
    EXPECT_TRUE(scene.root->FindElement(u8"nobody").IsEmpty());

    // Positions start at zero and follow the order of adding. With two children, both 2 and -1 are
    // outside the range.
    EXPECT_EQ(Node::FromHandle(panel->ChildElement(0)), plain.Get());
    EXPECT_EQ(Node::FromHandle(panel->ChildElement(1)), label);
    EXPECT_TRUE(panel->ChildElement(2).IsEmpty());
    EXPECT_TRUE(panel->ChildElement(-1).IsEmpty());
    EXPECT_EQ(Node::FromHandle(plain->ParentElement()), panel.Get());
    EXPECT_EQ(Node::FromHandle(panel->ParentElement()), scene.root.Get());
    EXPECT_TRUE(scene.root->ParentElement().IsEmpty());
}

// On and OnCommandScript draw ids from one counter on the node, and 0 is kept for a refusal. A
// refused call uses up no number: after the null command handler the next id is still 3, and the
// following On gets 4.
TEST(ScriptListenersApi, RefusalsAndIdsCountFromOne)
{
    auto node = MakeTestNode();
    auto handler = core::MakeRef<AnsweringDelegate>(core::DefaultAllocator());
    EXPECT_EQ(node->On(u8"click", nullptr), 0);
    EXPECT_EQ(node->On(u8"", handler), 0);
    EXPECT_EQ(node->On(u8"click", handler), 1);
    EXPECT_EQ(node->On(u8"my-event", handler), 2);
    EXPECT_EQ(node->OnCommandScript(u8"app.save", nullptr), 0);
    EXPECT_EQ(node->OnCommandScript(u8"app.save", handler), 3);
    EXPECT_EQ(node->On(u8"keyup", handler), 4);
}

// The reverse reading of On's answer: true passes the command on.
TEST(ScriptListenersApi, TrueFromACommandHandlerPassesTheCommandOn)
{
    ScriptScene scene;
    auto outer = AddTo<UIWidget>(*scene.root);
    auto inner = AddTo<UIWidget>(*outer);
    // The size and the focusable flag are set before inner is made the focus node, which is where
    // RunCommand starts on its way up to outer.
    inner->SetSize({10.0f, 10.0f});
    inner->SetTabFocusable(true);
    scene.root->GetEventDispatcher()->SetFocusNode(inner.Get());
    auto onInner = core::MakeRef<AnsweringDelegate>(core::DefaultAllocator());
    auto onOuter = core::MakeRef<AnsweringDelegate>(core::DefaultAllocator());
    ASSERT_GE(inner->OnCommandScript(u8"app.save", onInner), 1);
    ASSERT_GE(outer->OnCommandScript(u8"app.save", onOuter), 1);
    struct Case
    {
        core::Variant answer;
        int outerCalls;
    };
    // Only a bool holding true lets outer see the command. No answer at all counts as handled, and
    // so does the integer 1, which is not taken as true.
    Case const cases[] = {
        {core::Variant::From(true), 1},
        {core::Variant::From(false), 0},
        {core::Variant(), 0},
        {core::Variant::From<i32>(1), 0},
    };
    for (Case const& c : cases)
    {
        onInner->answer = c.answer;
        // The delegates are shared by all the rows, so their counts start again for each one.
        onInner->calls = 0;
        onOuter->calls = 0;
        // True in every row, because the command is handled by inner or else by outer, whose
        // answer stays empty.
        EXPECT_TRUE(scene.root->RunCommand(u8"app.save"));
        EXPECT_EQ(onInner->calls, 1);
        EXPECT_EQ(onOuter->calls, c.outerCalls);
    }
}

// For events the meaning of true is the opposite of that for commands: it stops the click at the
// child, and anything else lets it reach the parent. The integer 1 is again not true, so the
// parent is called.
TEST(ScriptListenersApi, TrueFromAHandlerStopsBubbling)
{
    auto parent = MakeTestNode();
    auto child = MakeTestNode();
    parent->AddChild(child.Get());
    auto onChild = core::MakeRef<AnsweringDelegate>(core::DefaultAllocator());
    auto onParent = core::MakeRef<AnsweringDelegate>(core::DefaultAllocator());
    child->SetSize({10.0f, 10.0f});
    child->On(u8"click", onChild);
    parent->On(u8"click", onParent);
    struct Case
    {
        core::Variant answer;
        int parentCalls;
    };
    Case const cases[] = {
        {core::Variant(), 1},
        {core::Variant::From(false), 1},
        {core::Variant::From<i32>(1), 1},
        {core::Variant::From(true), 0},
    };
    for (Case const& c : cases)
    {
        onChild->answer = c.answer;
        onParent->calls = 0;
        child->ActivateAsClick();
        EXPECT_EQ(onParent->calls, c.parentCalls);
    }
}

// BindProperty accepts either the registered name or the style name and converts what the callable
// returns to the property's type. This is more lenient than a reflected setter, which refuses a
// value of the wrong number type.
TEST(ScriptBindings, PropertiesByNameOrStyleNameAndConverted)
{
    auto node = core::MakeRef<ScriptedNode>(core::DefaultAllocator());
    // A property without a setter and an unknown name are both refused, and neither leaves a
    // binding on the node.
    EXPECT_FALSE(node->BindProperty(u8"levelNow", [] { return core::Variant::From<i32>(1); }));
    EXPECT_FALSE(node->BindProperty(u8"missing", [] { return core::Variant::From<i32>(1); }));
    EXPECT_EQ(node->BindingCount(), 0u);
    Property<core::String> source;
    source.Set(core::String(u8" 12 "));
    ASSERT_TRUE(node->BindProperty(u8"nav-up", [&] { return core::Variant::From(source.Get()); }));
    // The binding ran once as it was made: the text " 12 " lost its spaces and became the integer
    // 12.
    EXPECT_EQ(node->level, 12);
    source.Set(core::String(u8"not a number"));
    // Text that cannot be converted leaves the last good value in place instead of writing 0.
    EXPECT_EQ(node->level, 12);
    EXPECT_FALSE(node->BindPropertyBack(u8"navUp", [](core::Variant const&) {}));

    auto handler = core::MakeRef<AnsweringDelegate>(core::DefaultAllocator());
    handler->answer = core::Variant::From<f64>(7.0);
    EXPECT_FALSE(node->BindScript(u8"navUp", nullptr));
    // BindScript calls the delegate once straight away, and its f64 answer 7.0 is converted to the
    // integer 7.
    ASSERT_TRUE(node->BindScript(u8"navUp", handler));
    EXPECT_EQ(node->level, 7);
    EXPECT_EQ(handler->calls, 1);
    // The script binding replaced the earlier one of the same property.
    source.Set(core::String(u8"30"));
    // Had the first binding still been listening, level would be 30 now.
    EXPECT_EQ(node->level, 7);
}

// Scene data lives in the context, so a label outside any scene has nothing to bind to and is
// refused. Inside one, the existing value appears at once, while a later change waits for Settle.
// The i32 5 is shown as the text "5".
TEST(ScriptBindings, SceneDataNeedsAScene)
{
    ScriptScene scene;
    auto label = AddTo<Label>(*scene.root);
    auto loose = core::MakeRef<Label>(core::DefaultAllocator());
    EXPECT_FALSE(loose->BindSceneData(u8"text", u8"title"));
    scene.context->GetData()->Set(u8"title", core::Variant::From(core::String(u8"Hello")));
    ASSERT_TRUE(label->BindSceneData(u8"text", u8"title"));
    EXPECT_EQ(Text(label->GetText()), "Hello");
    scene.context->GetData()->Set(u8"title", core::Variant::From<i32>(5));
    scene.Settle();
    EXPECT_EQ(Text(label->GetText()), "5");
}

TEST(ScriptTranslations, TextsFromCountsFallbacksAndKeys)
{
    ScriptScene scene;
    auto label = AddTo<Label>(*scene.root);
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    // Names the model entry "n", from which the count is read; setting that entry later changes
    // the text.
    Node::TranslationArgument const countEntry{core::String(u8"n"), true};
    // Each call binds the same property again and replaces the earlier translation, which is why
    // two calls leave a single record in TranslatedProperties.
    auto bind = [&](char8_t const* key, char8_t const* fallback, bool counted) {
        core::Optional<Node::TranslationArgument> count;
        if (counted)
            count = countEntry;
        return label->BindTranslation(u8"text", key, model, count, {}, fallback);
    };
    EXPECT_FALSE(label->BindTranslation(u8"rich", u8"k", model, {}, {}, u8""));
    // No localization: the fallback, else the key.
    ASSERT_TRUE(bind(u8"files", u8"", true));
    EXPECT_EQ(Text(label->GetText()), "files");
    ASSERT_TRUE(bind(u8"files", u8"Some files", true));
    EXPECT_EQ(Text(label->GetText()), "Some files");
    ASSERT_EQ(label->TranslatedProperties().Size(), 1u);
    EXPECT_EQ(Text(label->TranslatedProperties()[0].key.View()), "files");

    i18n::StringTable table;
    table.SetPlural(u8"files", u8"en", i18n::PluralCategory::One, u8"{0} file");
    table.SetPlural(u8"files", u8"en", i18n::PluralCategory::Other, u8"{0} files");
    // The rule selects One when n is 1, and other numbers take the Other form. The {0} in each
    // form is replaced by the count.
    ASSERT_TRUE(table.SetPluralRule(u8"en", u8"one: n = 1", nullptr));
    i18n::Localization localization;
    localization.AddTable(&table);
    localization.SetLanguage(u8"en");
    scene.context->SetLocalization(&localization);
    // The label was bound before any localization existed; draining the effects makes it look its
    // key up again.
    scene.Settle();
    struct Case
    {
        core::Variant count;
        char const* text;
    };
    // The count is turned into a 64-bit integer before the plural form is chosen. The text "1"
    // reads as 1 and gives "1 file". NaN, both infinities and unreadable text count as 0, while
    // finite values beyond the range stop at its ends, so 1e300 becomes 9223372036854775807.
    Case const cases[] = {
        {core::Variant::From<i32>(1), "1 file"},
        {core::Variant::From<i32>(3), "3 files"},
        {core::Variant::From(core::String(u8"1")), "1 file"},
        {core::Variant::From<f64>(std::numeric_limits<f64>::quiet_NaN()), "0 files"},
        {core::Variant::From<f64>(std::numeric_limits<f64>::infinity()), "0 files"},
        {core::Variant::From<f64>(-std::numeric_limits<f64>::infinity()), "0 files"},
        {core::Variant::From<f64>(1e300), "9223372036854775807 files"},
        {core::Variant::From<f64>(-1e300), "-9223372036854775808 files"},
        {core::Variant::From(core::String(u8"many")), "0 files"},
    };
    for (Case const& c : cases)
    {
        model->Set(u8"n", c.count);
        scene.Settle();
        EXPECT_EQ(Text(label->GetText()), c.text);
    }
    // A key the localization lacks shows the fallback; turned off, the fallback too.
    ASSERT_TRUE(bind(u8"absent", u8"Plain", false));
    EXPECT_EQ(Text(label->GetText()), "Plain");
    ASSERT_TRUE(bind(u8"files", u8"", true));
    model->Set(u8"n", core::Variant::From<i32>(2));
    scene.Settle();
    EXPECT_EQ(Text(label->GetText()), "2 files");
    scene.root->SetAutoTranslate(Node::AutoTranslate::Off);
    scene.Settle();
    // The label still inherits, so Off on the root reaches it and the key takes the place of the
    // translated text.
    EXPECT_EQ(Text(label->GetText()), "files");
    // The node's own setting wins over the inherited one, so the label translates again below a
    // root that is turned off.
    label->SetAutoTranslate(Node::AutoTranslate::Always);
    scene.Settle();
    EXPECT_EQ(Text(label->GetText()), "2 files");
    // A plain binding supersedes the translation record.
    ASSERT_TRUE(label->BindProperty(u8"text", [] { return core::Variant::From(core::String(u8"own")); }));
    EXPECT_TRUE(label->TranslatedProperties().IsEmpty());
    // The context was given the address of a local object that is destroyed before the scene,
    // since it was declared later. It has to be detached while it still exists.
    scene.context->SetLocalization(nullptr);
}

// A popup may not be the opener itself or one of its ancestors, here inner, owner and the root.
// The menu is a sibling of owner, so owner can open it.
TEST(ScriptPopups, RefusesItselfAndAncestorsAndOpensOthers)
{
    ScriptScene scene;
    auto owner = AddTo<UIWidget>(*scene.root);
    owner->SetSize({40.0f, 20.0f});
    auto inner = AddTo<UIWidget>(*owner);
    auto menu = AddTo<UIWidget>(*scene.root);
    menu->SetSize({30.0f, 30.0f});
    // Tests for a bool before reading the data, so an empty or differently typed answer counts as
    // a refusal and is not read through the wrong type.
    auto isTrue = [](core::Variant const& v) { return v.Is<bool>() && *static_cast<bool const*>(v.Data()); };
    EXPECT_FALSE(isTrue(inner->OpenPopupScript(inner->HandleAs(Node::StaticType()))));
    EXPECT_FALSE(isTrue(inner->OpenPopupScript(owner->HandleAs(Node::StaticType()))));
    EXPECT_FALSE(isTrue(inner->OpenPopupScript(scene.root->HandleAs(Node::StaticType()))));
    EXPECT_FALSE(isTrue(inner->OpenPopupScript(core::Variant())));
    EXPECT_FALSE(scene.root->GetEventDispatcher()->IsPopupOpen(*owner));
    // Closing something that is not open answers false; the same call answers true once the menu
    // is open.
    EXPECT_FALSE(menu->ClosePopupScript());
    EXPECT_TRUE(isTrue(owner->OpenPopupScript(menu->HandleAs(Node::StaticType()))));
    EXPECT_TRUE(scene.root->GetEventDispatcher()->IsPopupOpen(*menu));
    EXPECT_TRUE(menu->ClosePopupScript());
    EXPECT_FALSE(scene.root->GetEventDispatcher()->IsPopupOpen(*menu));

    auto loose = core::MakeRef<UIWidget>(core::DefaultAllocator());
    // Outside a scene there is no dispatcher to ask, so focus and popups are both refused, even
    // though the handle to menu is valid.
    EXPECT_FALSE(loose->FocusElement());
    EXPECT_FALSE(isTrue(loose->OpenPopupScript(menu->HandleAs(Node::StaticType()))));
}

// The answer tells whether focus moved now. The sized, focusable field gets it at once, while the
// bare node gets false and is remembered as the pending focus.
TEST(ScriptPopups, FocusGoesToTheTargetOrWaitsForStyles)
{
    ScriptScene scene;
    auto field = AddTo<UIWidget>(*scene.root);
    field->SetSize({10.0f, 10.0f});
    field->SetTabFocusable(true);
    EventDispatcher& dispatcher = *scene.root->GetEventDispatcher();
    EXPECT_TRUE(field->FocusElement());
    EXPECT_EQ(dispatcher.GetFocusNode(), field.Get());
    auto bare = AddTo<Node>(*scene.root);
    EXPECT_FALSE(bare->FocusElement());
    EXPECT_EQ(dispatcher.GetPendingFocus(), bare.Get());
}

TEST(ScriptPopups, BaseTooltipPreviewAndDropHint)
{
    auto node = MakeTestNode();
    core::RefPtr<Node> tip = node->CreateTooltipContent(u8"Saves the file");
    ASSERT_TRUE(tip);
    // Checked with ASSERT because the next line casts to Tooltip without testing the type again.
    ASSERT_EQ(&tip->GetType(), &Tooltip::StaticType());
    EXPECT_EQ(Text(static_cast<Tooltip&>(*tip).GetText()), "Saves the file");
    DragPayload payload;
    payload.type = core::String(u8"text");
    payload.value = core::Variant::From(core::String(u8"value"));
    // This label, not the value, becomes the text of the preview.
    payload.label = core::String(u8"Two items");
    core::RefPtr<Node> preview = node->CreateDragPreview(payload);
    ASSERT_EQ(&preview->GetType(), &DragPreview::StaticType());
    EXPECT_EQ(Text(static_cast<DragPreview&>(*preview).GetText()), "Two items");
    // A styled source hands its font, not its colour, to what it makes.
    auto source = core::MakeRef<UIWidget>(core::DefaultAllocator());
    UINode::TextStyle style;
    style.Family = core::String(u8"Serif");
    style.Size = 18.0f;
    style.Color = core::Color(1.0f, 0.0f, 0.0f, 1.0f);
    source->ChangeTextStyle(style);
    // The preview and the hint have different types but share UINode, so one set of checks covers
    // both.
    for (core::RefPtr<Node> const& made : {source->CreateDragPreview(payload), source->CreateDropHint(u8"x", false)})
    {
        auto const& styled = static_cast<UINode const&>(*made);
        EXPECT_EQ(styled.GetTextStyle().Size, 18.0f);
        EXPECT_EQ(Text(styled.GetTextStyle().Family.View()), "Serif");
        // Red and blue are both compared with an unstyled TextStyle because the source is pure
        // red. A white default would match its red and a black one its blue, so one channel alone
        // might not reveal a colour that was passed on.
        EXPECT_EQ(styled.GetTextStyle().Color.r, UINode::TextStyle().Color.r);
        EXPECT_EQ(styled.GetTextStyle().Color.b, UINode::TextStyle().Color.b);
    }
    for (bool refused : {false, true})
    {
        core::RefPtr<Node> hint = node->CreateDropHint(u8"Drop here", refused);
        ASSERT_EQ(&hint->GetType(), &Tooltip::StaticType());
        auto& widget = static_cast<Tooltip&>(*hint);
        EXPECT_EQ(Text(widget.GetText()), "Drop here");
        EXPECT_TRUE(widget.HasClass(u8"drophint"));
        // The "refused" class has to follow the flag in both directions, whereas "drophint" is
        // there either way.
        EXPECT_EQ(widget.HasClass(u8"refused"), refused);
    }
}

} // namespace
} // namespace foundation::gui::testing
