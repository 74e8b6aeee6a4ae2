/*
 * Checks the tree of records that GUI nodes hand to an accessibility bridge, and the actions that
 * come back from it. A test builds nodes in an AccessScene, changes them, lets a frame or a flush
 * run and then inspects what its bridge stored. The later tests hold whole trees against a second,
 * plain reading of nodes and reflection, made of the functions whose names begin with Ref. The
 * type record of AccessRetyped and the armed pointer of AccessRetyper are statics shared between
 * tests, so a test that alters them puts them back at its end.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Items/ListView.h"
#include "Foundation/Gui/Items/TableModel.h"
#include "Foundation/Gui/Items/TableView.h"
#include "Foundation/Gui/Items/TreeModel.h"
#include "Foundation/Gui/Items/TreeView.h"
#include "Foundation/Gui/Nodes/Accessibility.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/CssValues.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Expander.h"
#include "Foundation/Gui/Widgets/NumberField.h"
#include "Foundation/Gui/Widgets/Slider.h"
#include "Foundation/Gui/Widgets/TextField.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/GuiTestSupport.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;

// Flattens each update into standard strings and vectors that the expectations can compare and
// print. Ids, role names and texts are copied during Publish, so nothing stored here refers back
// to the update. Fields such as bounds and states are not kept; a test that needs them builds or
// describes records directly.
class RecordingBridge final : public IAccessibilityBridge
{
public:
    bool IsActive() override { return active; }
    void Publish(AccessTreeUpdate const& update) override
    {
        Published entry;
        entry.full = update.full;
        entry.focusId = update.focusId;
        for (AccessNode const& node : update.nodes)
            entry.records.push_back({node.id, std::string(Text(AccessRoleName(node.role))), Text(node.name.View()),
                                     std::vector<u64>(node.children.begin(), node.children.end())});
        published.push_back(entry);
    }
    void Announce(core::StringView text, AnnouncePriority) override { announced.push_back(Text(text)); }

    struct Record
    {
        u64 id;
        std::string role;
        std::string name;
        std::vector<u64> children;
    };
    struct Published
    {
        bool full = false;
        u64 focusId = 0;
        std::vector<Record> records;
    };
    // Tests switch this off to play a client that goes away while the bridge stays set on the
    // context.
    bool active = true;
    // Holds one entry for each Publish call in order, so its size tells how many updates went out
    // since a test last cleared it.
    std::vector<Published> published;
    std::vector<std::string> announced;
};

// A numeric value with its range, reflected for accessibility.
class AccessSlider : public UIWidget
{
public:
    // The "access" attribute, not the property's own name, ties a property to a field of the
    // access record; "accessRole" on the type gives the role when a widget has no role name of its
    // own. No property is marked "min", so the lower end of the range reads as 0.
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<AccessSlider> builder("AccessSlider", "rtti::test", &UIWidget::StaticType());
            builder.Attribute("accessRole", core::String(u8"slider"));
            // The value goes through its getter and setter, so a write by way of reflection also
            // marks the node as changed. The maximum and the step are bound as plain fields, and
            // writing those marks nothing.
            builder.AccessorProperty<&AccessSlider::GetValue, &AccessSlider::SetValue>("value")
                .PropAttribute("access", core::String(u8"value"));
            builder.Property<&AccessSlider::m_max>("max").PropAttribute("access", core::String(u8"max"));
            builder.Property<&AccessSlider::m_step>("step").PropAttribute("access", core::String(u8"step"));
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    f64 GetValue() const { return m_value; }
    void SetValue(f64 value)
    {
        m_value = value;
        MarkAccessDirty();
    }

    f64 m_value = 10.0;
    f64 m_max = 50.0;
    // With a step of 0 an increment still moves the value: the numeric test expects 10 to become
    // 10.5, and 0.5 is a hundredth of the range from 0 to 50.
    f64 m_step = 0.0;
};

// A value scripts may read but not write.
class AccessReadOnly : public UIWidget
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<AccessReadOnly> builder("AccessReadOnly", "rtti::test", &UIWidget::StaticType());
            builder.Attribute("accessRole", core::String(u8"progress"));
            // A computed property has a getter and no setter, which is what makes the value refuse
            // SetValue and Increment.
            builder.ComputedProperty<&AccessReadOnly::GetLevel>("level").PropAttribute("access", core::String(u8"value"));
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    f64 GetLevel() const { return 3.0; }
};

// A widget whose type record is filled anew while nodes of it live, as a
// script back-end registering a type does.
class AccessRetyped : public UIWidget
{
public:
    // One of two descriptions of the same class under the same type name. Here m_first is the
    // value and nothing is marked as the maximum, so a node reads as a slider with value 7 and max
    // 0.
    static core::TypeData const& AsSlider()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<AccessRetyped> builder("AccessRetyped", "rtti::test", &UIWidget::StaticType());
            builder.Attribute("accessRole", core::String(u8"slider"));
            builder.Property<&AccessRetyped::m_first>("first").PropAttribute("access", core::String(u8"value"));
            return builder.Build();
        }();
        return data;
    }
    // The second description differs in role, value and maximum at once: m_second becomes the
    // value, and m_first moves from value to max. A node then reads as progress with value 2 and
    // max 7, so anything left over from the slider description shows.
    static core::TypeData const& AsProgress()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<AccessRetyped> builder("AccessRetyped", "rtti::test", &UIWidget::StaticType());
            builder.Attribute("accessRole", core::String(u8"progress"));
            builder.Property<&AccessRetyped::m_second>("second").PropAttribute("access", core::String(u8"value"));
            builder.Property<&AccessRetyped::m_first>("first").PropAttribute("access", core::String(u8"max"));
            return builder.Build();
        }();
        return data;
    }
    // The record that nodes of this class report as their type. Tests assign to it in place, so
    // its address stays the same while its content changes, and code that remembers a type by
    // address alone would go on using the old content. Both sources are statics, so they outlive
    // the nodes. The record is shared by all nodes of the class.
    static core::TypeInfo& Record()
    {
        static core::TypeInfo record = AsSlider().info;
        return record;
    }
    core::TypeInfo const& GetType() const override { return Record(); }

    f64 m_first = 7.0;
    f64 m_second = 2.0;
};

// The smallest useful tree: a root, a group with the id "panel" in it, and a button named "OK" in
// the group. With the root that makes three records, the count that the first test relies on.
struct AccessScene
{
    AccessScene()
    {
        context->SetAccessibilityBridge(&bridge);
        panel = Add(*root, "group", "panel");
        button = Add(*panel, "button", "ok");
        button->SetAccessLabel(core::String(u8"OK"));
    }

    // An empty role text leaves the widget without a role: it gets no record, and its children are
    // listed under the nearest ancestor that has one. The id is what SetAccessLabelledBy refers
    // to.
    core::RefPtr<UIWidget> Add(Node& parent, char const* role, char const* id)
    {
        auto widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
        widget->SetAccessRoleName(core::String(gui::testing::View(role)));
        widget->SetId(gui::testing::View(id));
        parent.AddChild(widget.Get());
        return widget;
    }

    // Changes to nodes reach the bridge when a frame runs or FlushAccessibility is called, so a
    // test makes its changes first, calls this, and then looks at what was published.
    void Frame() { context->Update(0); }

    // Members are destroyed in reverse order, so the bridge, declared first, outlives the context
    // that was given its address. The root is built from the context and therefore has to follow
    // it.
    RecordingBridge bridge;
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    core::RefPtr<UIWidget> panel;
    core::RefPtr<UIWidget> button;
};

u64 AccessIdOfTest(Node& node)
{
    return detail::AccessIdOf(node);
}

TEST(Accessibility, AWholeTreeListsParentsBeforeChildren)
{
    AccessScene scene;
    scene.Frame();
    ASSERT_EQ(scene.bridge.published.size(), 1u);
    RecordingBridge::Published const& first = scene.bridge.published[0];
    EXPECT_TRUE(first.full);
    ASSERT_EQ(first.records.size(), 3u);
    EXPECT_EQ(first.records[0].role, "window");
    EXPECT_EQ(first.records[1].role, "group");
    EXPECT_EQ(first.records[1].children, std::vector<u64>{AccessIdOfTest(*scene.button)});
    EXPECT_EQ(first.records[2].role, "button");
    EXPECT_EQ(first.records[2].name, "OK");
    EXPECT_TRUE(first.records[2].children.empty());
    // With no node focused, the focus id is that of the root and not 0.
    EXPECT_EQ(first.focusId, AccessIdOfTest(*scene.root));
    // Nothing changed: nothing goes out.
    scene.Frame();
    EXPECT_EQ(scene.bridge.published.size(), 1u);
}

TEST(Accessibility, RoleNoneIsTransparentAndNamesFollowTwoLinks)
{
    AccessScene scene;
    // This widget has no role, so the button inside it is expected as the second child of the
    // panel, while the widget itself must not be found in the tree.
    core::RefPtr<UIWidget> plain = scene.Add(*scene.panel, "", "plain");
    core::RefPtr<UIWidget> inner = scene.Add(*plain, "button", "inner");
    core::RefPtr<UIWidget> first = scene.Add(*scene.root, "label", "first");
    core::RefPtr<UIWidget> second = scene.Add(*scene.root, "label", "second");
    core::RefPtr<UIWidget> third = scene.Add(*scene.root, "label", "third");
    // The name is sought along the links. The first label points to the second, whose own link
    // outranks its label "Second" and leads on to the third. After these two steps the third gives
    // its own label, "Third", and its link to "ok" is not followed. The id "missing" matches no
    // widget and adds nothing to the name.
    first->SetAccessLabelledBy(core::String(u8"second"));
    second->SetAccessLabelledBy(core::String(u8"third missing"));
    second->SetAccessLabel(core::String(u8"Second"));
    third->SetAccessLabel(core::String(u8"Third"));
    third->SetAccessLabelledBy(core::String(u8"ok"));
    // Builds the tree directly, without a bridge. The pointers that Find returns below lead into
    // this object, so it has to stay alive and unchanged while they are used.
    AccessTreeUpdate const tree = scene.context->BuildAccessTree(*scene.root);
    AccessNode const* group = tree.Find(AccessIdOfTest(*scene.panel));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->children.Size(), 2u);
    EXPECT_EQ(group->children[1], AccessIdOfTest(*inner));
    EXPECT_EQ(tree.Find(AccessIdOfTest(*plain)), nullptr);
    AccessNode const* labelled = tree.Find(AccessIdOfTest(*first));
    ASSERT_NE(labelled, nullptr);
    EXPECT_EQ(Text(labelled->name.View()), "Third") << "two steps, and the second gives its own label";
    // One entry, the direct link; the second step of the chain adds to the name but not to this
    // list.
    ASSERT_EQ(labelled->labelledBy.Size(), 1u);
}

TEST(Accessibility, NumericValuesStepAndReadOnlyOnesRefuse)
{
    AccessScene scene;
    auto slider = core::MakeRef<AccessSlider>(core::DefaultAllocator());
    scene.root->AddChild(slider.Get());
    auto meter = core::MakeRef<AccessReadOnly>(core::DefaultAllocator());
    scene.root->AddChild(meter.Get());
    AccessNode record;
    ASSERT_TRUE(scene.context->DescribeAccess(*slider, record));
    EXPECT_EQ(record.role, AccessRole::Slider);
    EXPECT_TRUE(record.hasNumber);
    EXPECT_EQ(record.max, 50.0);
    EXPECT_TRUE(record.Takes(AccessAction::Increment));
    AccessActionRequest request;
    request.id = AccessIdOfTest(*slider);
    request.action = AccessAction::Increment;
    EXPECT_TRUE(scene.context->RunAccessAction(request));
    // The value was 10, the step is 0 and the range runs to 50, so one increment adds 0.5.
    EXPECT_DOUBLE_EQ(slider->m_value, 10.5);
    request.action = AccessAction::SetValue;
    request.hasNumber = true;
    request.number = 42.0;
    EXPECT_TRUE(scene.context->RunAccessAction(request));
    EXPECT_DOUBLE_EQ(slider->m_value, 42.0);

    AccessNode readOnly;
    ASSERT_TRUE(scene.context->DescribeAccess(*meter, readOnly));
    EXPECT_EQ(Text(readOnly.value.View()), "3");
    EXPECT_FALSE(readOnly.Takes(AccessAction::SetValue));
    EXPECT_FALSE(readOnly.Takes(AccessAction::Increment));
    // The request still carries SetValue and the number 42 from above. Just the target changes, so
    // the refusal comes from the property having no setter.
    request.id = AccessIdOfTest(*meter);
    EXPECT_FALSE(scene.context->RunAccessAction(request));
    // No node in this scene has this id, and the request is refused rather than run on something
    // else.
    request.id = 0x12345678u;
    EXPECT_FALSE(scene.context->RunAccessAction(request));
}

TEST(Accessibility, ARecordFilledAnewIsReadAnew)
{
    AccessScene scene;
    auto widget = core::MakeRef<AccessRetyped>(core::DefaultAllocator());
    scene.root->AddChild(widget.Get());
    struct Case
    {
        core::TypeData const* data;
        AccessRole role;
        char const* value;
        // A description without a "max" property gives 0, which is why the slider rows expect 0
        // and the progress row expects 7, the content of m_first.
        f64 max;
    };
    // Back to the first registration last: what was read of it must not be
    // taken for the record as it is now.
    Case const cases[] = {{&AccessRetyped::AsSlider(), AccessRole::Slider, "7", 0.0},
                          {&AccessRetyped::AsProgress(), AccessRole::Progress, "2", 7.0},
                          {&AccessRetyped::AsSlider(), AccessRole::Slider, "7", 0.0}};
    for (Case const& c : cases)
    {
        // The widget stays the same and so does the address its GetType returns; what lies at that
        // address is replaced.
        AccessRetyped::Record() = c.data->info;
        AccessNode record;
        ASSERT_TRUE(scene.context->DescribeAccess(*widget, record));
        EXPECT_EQ(record.role, c.role);
        EXPECT_EQ(Text(record.value.View()), c.value);
        EXPECT_TRUE(record.hasNumber);
        EXPECT_EQ(record.max, c.max);
    }
    // The record is static, so a later test would otherwise start with whatever description was
    // assigned last.
    AccessRetyped::Record() = AccessRetyped::AsSlider().info;
}

TEST(Accessibility, OnlyChangedRecordsGoOutAndALeafReportsItsInside)
{
    AccessScene scene;
    // A button is a leaf in the access tree, so this icon gets no record of its own although it
    // has a role.
    core::RefPtr<UIWidget> inside = scene.Add(*scene.button, "image", "icon");
    scene.Frame();
    ASSERT_EQ(scene.bridge.published.size(), 1u);
    scene.button->MarkAccessDirty();
    scene.Frame();
    EXPECT_EQ(scene.bridge.published.size(), 1u) << "an invalidation without a visible change sends nothing";
    scene.button->SetAccessLabel(core::String(u8"Cancel"));
    scene.Frame();
    ASSERT_EQ(scene.bridge.published.size(), 2u);
    EXPECT_FALSE(scene.bridge.published[1].full);
    // The group is not sent again: it refers to the button by id, and that id is unchanged when
    // the label changes.
    ASSERT_EQ(scene.bridge.published[1].records.size(), 1u);
    EXPECT_EQ(scene.bridge.published[1].records[0].name, "Cancel");
    // Several changes before one frame arrive as a single record, that of the button, because the
    // icon lies inside a leaf. Clearing the label lets the tooltip supply the name, in the order
    // that RefDescribe also follows: label, then name property, then tooltip.
    inside->SetAccessLabel(core::String(u8"x"));
    scene.button->SetTooltip(u8"");
    scene.button->SetAccessLabel(core::String());
    scene.button->SetTooltip(u8"tip");
    scene.Frame();
    ASSERT_EQ(scene.bridge.published.size(), 3u);
    ASSERT_EQ(scene.bridge.published[2].records.size(), 1u);
    EXPECT_EQ(scene.bridge.published[2].records[0].id, AccessIdOfTest(*scene.button));
}

TEST(Accessibility, AReturningBridgeGetsWholeTreesAndRequestsRunNextFrame)
{
    AccessScene scene;
    scene.Frame();
    scene.bridge.active = false;
    scene.Frame();
    scene.context->Announce(u8"hidden", AnnouncePriority::Normal);
    scene.bridge.active = true;
    // Nothing in the tree has changed, yet a whole tree goes out, since the bridge was inactive
    // during the frame before and may not hold what was sent earlier.
    scene.Frame();
    ASSERT_EQ(scene.bridge.published.size(), 2u);
    EXPECT_TRUE(scene.bridge.published[1].full);
    scene.context->Announce(u8"saved", AnnouncePriority::Urgent);
    // The announcement arrives without a frame in between. The one made while the bridge was
    // inactive is dropped, not held back, or "hidden" would come first here.
    EXPECT_EQ(scene.bridge.announced, std::vector<std::string>{"saved"});

    scene.button->SetTabFocusable(true);
    AccessActionRequest request;
    request.id = AccessIdOfTest(*scene.button);
    request.action = AccessAction::Focus;
    // A request made from another thread waits for the next frame of the context, which is why the
    // button is still unfocused right after the join. Joining first makes sure that the request
    // has been handed over, and keeps the captured locals alive while the thread reads them.
    std::thread other([&] { scene.context->RequestAccessAction(request); });
    other.join();
    EXPECT_FALSE(scene.button->IsFocused());
    scene.Frame();
    EXPECT_TRUE(scene.button->IsFocused());
    EXPECT_EQ(scene.bridge.published.back().focusId, AccessIdOfTest(*scene.button));
}

TEST(Accessibility, RecordHashesCoverEveryFieldButTheId)
{
    AccessNode a;
    AccessNode b;
    // Two records that differ in id alone hash alike. The hash speaks for content, so whoever
    // compares hashes has to pair the records by id first.
    b.id = 99;
    EXPECT_EQ(detail::AccessHashOf(a), detail::AccessHashOf(b));
    b.children.PushBack(1);
    EXPECT_NE(detail::AccessHashOf(a), detail::AccessHashOf(b));
    AccessNode c;
    c.bounds.width = 1.0f;
    EXPECT_NE(detail::AccessHashOf(a), detail::AccessHashOf(c));
    EXPECT_NE(detail::AccessHashOf(a), 0u);
}

// The whole tree is one walk; each record must be what describing its node
// alone gives (screen bounds, states, children), whatever the ancestors do to
// it: transforms, scrolling, the top layer, disabling, hiding, role-less
// wrappers. A few bounds and the order are also checked against hand-worked
// values.
TEST(Accessibility, AWholeTreeAgreesWithEachRecordDescribedAlone)
{
    gui::testing::DispatcherRig rig(400, 400);
    AccessTreeUpdate tree;
    // Box returns a plain Node reference, so the role is set through a cast to UIWidget. Returning
    // the node lets a box be created, given its role and bound to a name in one expression.
    auto const role = [](Node& node, char const* name) -> Node& {
        static_cast<UIWidget&>(node).SetAccessRoleName(core::String(gui::testing::View(name)));
        return node;
    };
    Node& panel = role(rig.Box(*rig.root, "panel", 10, 20, 200, 200), "group");
    Node& plain = rig.Box(panel, "plain", 5, 5, 100, 100);
    role(rig.Box(plain, "ok", 1, 2, 30, 10), "button");
    Node& turned = role(rig.Box(panel, "turned", 50, 50, 40, 40), "group");
    // Turning and stretching this group makes the bounds of its child more than a sum of offsets,
    // so a walk that merely adds up positions would disagree with the child described alone.
    turned.SetRotation(0.5f);
    turned.SetScale(2.0f, 1.0f);
    role(rig.Box(turned, "inner", 3, 4, 10, 10), "button");
    Node& locked = role(rig.Box(panel, "locked", 0, 120, 60, 60), "group");
    locked.SetEnabled(false);
    Node& wrapper = rig.Box(locked, "wrapper", 0, 0, 60, 60);
    role(rig.Box(wrapper, "nope", 0, 0, 20, 20, true), "button");
    // Being in the top layer may change how the box is placed and drawn, but not where it is
    // listed: the order and the children of the panel below still have it last in its parent.
    role(rig.Box(panel, "floating", 7, 8, 20, 20), "button").SetInTopLayer(true);
    Node& list = role(rig.Box(*rig.root, "list", 220, 0, 100, 100), "list");
    LayoutStyle style = list.GetLayoutStyle();
    style.overflowY = Overflow::Scroll;
    list.SetLayoutStyle(style);
    rig.Box(list, "content", 0, 0, 10, 400);
    role(rig.Box(list, "row", 0, 150, 50, 20), "listitem");
    Node& hidden = role(rig.Box(*rig.root, "hidden", 0, 300, 50, 50), "group");
    hidden.SetVisible(false);
    role(rig.Box(hidden, "under", 0, 0, 10, 10), "button");
    role(rig.Box(*rig.root, "quiet", 60, 300, 10, 10), "button");
    // The last entry of the rig's nodes is meant to be the "quiet" box made just above, so no
    // other box may be created between these two lines.
    static_cast<UIWidget&>(*rig.nodes.back()).SetAccessHidden(true);
    // The answer of the hit test is not used, but the offset is set after it. The content is 400
    // high in a list 100 high, which leaves 300 to scroll; the assertion confirms that the full
    // 100 was taken before any bounds are compared.
    rig.dispatcher.HitTest({0.0f, 0.0f});
    list.SetScrollOffset({0.0f, 100.0f});
    ASSERT_FLOAT_EQ(list.GetScrollOffset().y, 100.0f);
    tree = rig.context->BuildAccessTree(*rig.root);

    std::vector<std::string> order;
    for (AccessNode const& record : tree.nodes)
    {
        Node* const node = rig.context->ResolveAccessId(record.id);
        ASSERT_NE(node, nullptr);
        order.push_back(node == rig.root.Get() ? "root" : static_cast<gui::testing::RecordingNode*>(node)->Name());
    }
    // Absent are the role-less "plain", "wrapper" and "content", the invisible "hidden" together
    // with its child "under", and the access-hidden "quiet". The children of the role-less boxes
    // keep their place in document order.
    EXPECT_EQ(order, (std::vector<std::string>{"root", "panel", "ok", "turned", "inner", "locked", "nope", "floating",
                                               "list", "row"}));

    // Takes in the nodes that must not appear as well, so the loop also proves that the tree omits
    // exactly what DescribeAccess refuses.
    std::vector<Node*> all{rig.root.Get()};
    for (auto const& node : rig.nodes)
        all.push_back(node.Get());
    for (Node* node : all)
    {
        std::string const name = node == rig.root.Get() ? "root" : static_cast<gui::testing::RecordingNode*>(node)->Name();
        AccessNode alone;
        bool const exposed = rig.context->DescribeAccess(*node, alone);
        AccessNode const* found = tree.Find(AccessIdOfTest(*node));
        ASSERT_EQ(found != nullptr, exposed) << name;
        if (!exposed)
            continue;
        // The hash leaves out the id, which Find has already matched. The children are part of the
        // hash, but comparing them again prints the ids when they differ.
        EXPECT_EQ(detail::AccessHashOf(*found), detail::AccessHashOf(alone)) << name;
        EXPECT_EQ(std::vector<u64>(found->children.begin(), found->children.end()),
                  std::vector<u64>(alone.children.begin(), alone.children.end()))
            << name;
        Rect const screen = node->GetScreenBounds();
        // Exact equality is asked for: bounds worked out during the walk must come to the same
        // floats as those the node computes by climbing its own ancestors.
        EXPECT_EQ(found->bounds.x, screen.x) << name;
        EXPECT_EQ(found->bounds.y, screen.y) << name;
        EXPECT_EQ(found->bounds.width, screen.width) << name;
        EXPECT_EQ(found->bounds.height, screen.height) << name;
    }

    // Gives null both for an unknown name and for a box that has no record, so callers assert on
    // the result before they read it. The pointer leads into the tree built above.
    auto const find = [&](char const* name) -> AccessNode const* {
        for (auto const& node : rig.nodes)
            if (node->Name() == name)
                return tree.Find(AccessIdOfTest(*node));
        return nullptr;
    };
    // 10 + 5 + 1 and 20 + 5 + 2; the row 150 down a list at 0 scrolled 100.
    ASSERT_NE(find("ok"), nullptr);
    EXPECT_FLOAT_EQ(find("ok")->bounds.x, 16.0f);
    EXPECT_FLOAT_EQ(find("ok")->bounds.y, 27.0f);
    ASSERT_NE(find("row"), nullptr);
    EXPECT_FLOAT_EQ(find("row")->bounds.x, 220.0f);
    EXPECT_FLOAT_EQ(find("row")->bounds.y, 50.0f);
    ASSERT_NE(find("nope"), nullptr);
    EXPECT_TRUE(find("nope")->Has(AccessState::Disabled)) << "disabled through a role-less wrapper";
    EXPECT_TRUE(find("nope")->Has(AccessState::Focusable));
    EXPECT_FALSE(find("ok")->Has(AccessState::Disabled));
    // Rotated half a radian and stretched twice across: wider than the box.
    ASSERT_NE(find("inner"), nullptr);
    // Stretched to 20 by 10 and then turned by 0.5, the box spans about 20 * 0.88 + 10 * 0.48 =
    // 22.4 across, well clear of the limit of 10.
    EXPECT_GT(find("inner")->bounds.width, 10.0f);
    AccessNode const* group = find("panel");
    ASSERT_NE(group, nullptr);
    std::vector<u64> expected;
    for (char const* name : {"ok", "turned", "locked", "floating"})
        expected.push_back(find(name)->id);
    EXPECT_EQ(std::vector<u64>(group->children.begin(), group->children.end()), expected)
        << "through the role-less wrapper, in document order";
}

// Item views in a sized root: each view 200 x 240 points, one above the other.
struct AccessItemScene : AccessScene
{
    // The root gets a fixed size so that item views have real room to lay out rows: three views of
    // 240 take 720 of the 800 points.
    AccessItemScene()
    {
        root->SetViewportSize({200.0f, 800.0f});
        LayoutStyle style;
        style.width = LayoutLength::Points(200.0f);
        style.height = LayoutLength::Points(800.0f);
        root->SetLayoutStyle(style);
    }
    template <class View>
    core::RefPtr<View> AddView()
    {
        auto view = core::MakeRef<View>(core::DefaultAllocator());
        LayoutStyle style = view->GetLayoutStyle();
        style.width = LayoutLength::Points(200.0f);
        style.height = LayoutLength::Points(240.0f);
        // Without this, a flex layout short of room could press the views below 240 points, and
        // the number of rows in sight would depend on how many views a test adds.
        style.flexShrink = 0.0f;
        view->SetLayoutStyle(style);
        root->AddChild(view.Get());
        return view;
    }
    // The id an assistive client sees for an item of a view.
    u64 ItemId(ItemView& view, int item)
    {
        // Bit 63 marks an item, the key of the view follows from bit 32 up, and the low half holds
        // the item's access key, which is asked of the view and need not be its index. View key 1
        // with item key 5 gives 0x8000000100000005.
        return (u64(1) << 63) | (u64(context->AccessViewKey(view)) << 32) | view.GetAccessKeyOfItem(item);
    }
    // Runs the action at once, unlike RequestAccessAction, which waits for a frame. The result
    // tells whether the action was taken.
    bool Run(u64 id, AccessAction action)
    {
        AccessActionRequest request;
        request.id = id;
        request.action = action;
        return context->RunAccessAction(request);
    }
};

// A list's rows are its children in the tree, named by their text; the
// focus is the current row; a client focuses and activates rows by id, and
// afterwards only the rows that changed go out again.
TEST(AccessibilityItems, AListShowsItsRowsAndTakesActionsOnThem)
{
    AccessItemScene scene;
    auto list = scene.AddView<ListView>();
    list->SetItemsText(core::String(u8"apple | pear | plum | fig | kiwi"));
    list->SetTabFocusable(true);
    int activated = -1;
    list->SetOnActivated([&](ModelIndex index) { activated = index.row; });
    scene.Frame();
    list->RequestFocus();
    list->SetSelectedItem(3);
    // Dropping the earlier updates and setting the bridge anew makes the next frame send a whole
    // tree, so the entry at index 0 shows the list with its focus and selection in place.
    scene.bridge.published.clear();
    scene.context->SetAccessibilityBridge(&scene.bridge);
    scene.Frame();
    ASSERT_EQ(scene.bridge.published.size(), 1u);
    RecordingBridge::Published const& whole = scene.bridge.published[0];
    EXPECT_TRUE(whole.full);
    EXPECT_EQ(whole.focusId, scene.ItemId(*list, 3)) << "the current row, not the list";
    std::vector<u64> rows;
    for (int item = 0; item < 5; ++item)
        rows.push_back(scene.ItemId(*list, item));
    std::vector<std::string> names;
    std::vector<u64> ids;
    std::vector<u64> children;
    // The window, the group and the button of the base scene are published too, so the records are
    // picked out by role.
    for (RecordingBridge::Record const& record : whole.records)
    {
        if (record.role == "list")
            children = record.children;
        if (record.role == "listitem")
        {
            names.push_back(record.name);
            ids.push_back(record.id);
        }
    }
    EXPECT_EQ(children, rows);
    EXPECT_EQ(ids, rows);
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "pear", "plum", "fig", "kiwi"}));

    AccessTreeUpdate const tree = scene.context->BuildAccessTree(*scene.root);
    AccessNode const* fig = tree.Find(rows[3]);
    ASSERT_NE(fig, nullptr);
    // Positions count from 1, so item 3 is the fourth of five.
    EXPECT_EQ(fig->positionInSet, 4);
    EXPECT_EQ(fig->setSize, 5);
    EXPECT_TRUE(fig->Has(AccessState::Selected));
    EXPECT_TRUE(fig->Has(AccessState::Focused));
    EXPECT_FALSE(fig->Has(AccessState::Offscreen));
    EXPECT_TRUE(fig->Takes(AccessAction::Activate));
    // The bounds of an item record are held against the row widget that the list made for it.
    Rect const row = list->RowForItem(3)->GetScreenBounds();
    EXPECT_EQ(fig->bounds.y, row.y);
    EXPECT_EQ(fig->bounds.height, row.height);

    EXPECT_TRUE(scene.Run(rows[1], AccessAction::Activate));
    EXPECT_EQ(activated, 1);
    EXPECT_TRUE(scene.Run(rows[4], AccessAction::Focus));
    // Focusing a row by its id also makes it the selected one.
    EXPECT_EQ(list->GetSelectedItem(), 4);
    EXPECT_FALSE(scene.Run(rows[4], AccessAction::Expand)) << "a list row does not expand";
    // Adding 1000 changes the item key in the low half of the id and leaves the view's key as it
    // was, so the list itself is still found and the refusal concerns the row.
    EXPECT_FALSE(scene.Run(rows[4] + 1000, AccessAction::Focus)) << "no row has that key";
    scene.Frame();
    ASSERT_EQ(scene.bridge.published.size(), 2u);
    RecordingBridge::Published const& changed = scene.bridge.published[1];
    EXPECT_FALSE(changed.full);
    EXPECT_EQ(changed.focusId, rows[4]);
    std::vector<u64> sent;
    for (RecordingBridge::Record const& record : changed.records)
        if (record.role == "listitem")
            sent.push_back(record.id);
    // Item 3 lost focus and selection and item 4 gained them. Activating item 1 called the handler
    // but changed nothing in its record, so it is not sent again.
    EXPECT_EQ(sent, (std::vector<u64>{rows[3], rows[4]})) << "only the rows whose state changed";
    list->SetEnabled(false);
    EXPECT_FALSE(scene.Run(rows[0], AccessAction::Activate)) << "a disabled list takes no activation";
}

// Tree rows tell their level, place among their siblings and whether they
// are open, and expand on request; table rows tell their row; the table its
// size.
TEST(AccessibilityItems, TreeAndTableRowsDescribeTheirPlace)
{
    AccessItemScene scene;
    auto treeView = scene.AddView<TreeView>();
    TreeModel model;
    int const fruit = model.AddNode(-1, u8"fruit");
    model.AddNode(fruit, u8"apple");
    model.AddNode(fruit, u8"pear");
    model.AddNode(-1, u8"bread");
    treeView->SetModel(&model);
    auto table = scene.AddView<TableView>();
    TableModel cells;
    core::Array<core::String> columns;
    columns.PushBack(core::String(u8"name"));
    columns.PushBack(core::String(u8"count"));
    cells.SetColumns(std::move(columns));
    for (int r = 0; r < 3; ++r)
    {
        core::Array<Variant> row;
        row.PushBack(Variant(u8"x"));
        row.PushBack(Variant(r));
        cells.AddRow(std::move(row));
    }
    table->SetModel(&cells);
    scene.Frame();

    AccessTreeUpdate tree = scene.context->BuildAccessTree(*scene.root);
    AccessNode const* top = tree.Find(scene.ItemId(*treeView, 0));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->role, AccessRole::TreeItem);
    EXPECT_EQ(Text(top->name.View()), "fruit");
    // Levels count from 1 at the top. The set size of 2 is "fruit" and "bread"; the two children
    // of "fruit" are not counted in.
    EXPECT_EQ(top->level, 1);
    EXPECT_EQ(top->setSize, 2);
    EXPECT_TRUE(top->Has(AccessState::Collapsed));
    EXPECT_TRUE(top->Takes(AccessAction::Expand));
    EXPECT_TRUE(scene.Run(top->id, AccessAction::Expand));
    scene.Frame();
    // This replaces the tree that `top` points into, so from here on rows have to be looked up
    // again.
    tree = scene.context->BuildAccessTree(*scene.root);
    // Items are numbered by the rows now open: 0 fruit, 1 apple, 2 pear, 3 bread. Before the
    // expansion, item 1 was "bread" and there was no item 2.
    AccessNode const* pear = tree.Find(scene.ItemId(*treeView, 2));
    ASSERT_NE(pear, nullptr);
    EXPECT_EQ(Text(pear->name.View()), "pear");
    EXPECT_EQ(pear->level, 2);
    EXPECT_EQ(pear->positionInSet, 2);
    EXPECT_EQ(pear->setSize, 2);
    EXPECT_FALSE(pear->Has(AccessState::Collapsed) || pear->Has(AccessState::Expanded)) << "a leaf";
    EXPECT_TRUE(tree.Find(scene.ItemId(*treeView, 0))->Has(AccessState::Expanded));

    AccessNode const* grid = tree.Find(AccessIdOfTest(*table));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowCount, 3);
    EXPECT_EQ(grid->columnCount, 2);
    EXPECT_EQ(grid->children.Size(), 3u);
    AccessNode const* last = tree.Find(scene.ItemId(*table, 2));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->role, AccessRole::Row);
    // Row indices and positions both count from 1, so item 2 of three is 3 in each, and a header
    // row is not counted.
    EXPECT_EQ(last->rowIndex, 3);
    EXPECT_EQ(last->positionInSet, 3);
    // The models are locals declared after the scene, so they are destroyed before it. Detaching
    // them here keeps the views from holding pointers to models that are gone.
    treeView->SetModel(nullptr);
    table->SetModel(nullptr);
}

// ---- Whole trees against a plain reference ----
//
// Each record of a whole tree, as the bridge receives it, is compared field
// by field with one read afresh from its node and its type's reflection by
// the plain code below, and the records' order with a plain walk of the tree.

core::Attribute const* RefTypeAttribute(core::TypeInfo const* type, char const* name)
{
    // Climbs from the type itself to its bases, so an attribute on a derived type hides one of the
    // same name further up. Attributes without a name are passed over, as strcmp must not be given
    // null.
    for (; type != nullptr; type = type->base)
    {
        for (u32 a = 0; a < type->attributeCount; ++a)
        {
            if (type->attributes[a].name != nullptr && std::strcmp(type->attributes[a].name, name) == 0)
                return &type->attributes[a];
        }
    }
    return nullptr;
}

// The first property of the chain, most derived type first, whose "access"
// text is `purpose`.
core::PropertyInfo const* RefPurpose(Node const& node, char const* purpose)
{
    for (core::TypeInfo const* type = &node.GetType(); type != nullptr; type = type->base)
    {
        for (u32 p = 0; p < type->propertyCount; ++p)
        {
            core::PropertyInfo const& property = type->properties[p];
            for (u32 a = 0; a < property.attributeCount; ++a)
            {
                core::Attribute const& attribute = property.attributes[a];
                // The type of the attribute's value is checked before its data is cast; an
                // "access" attribute that holds something other than text is ignored.
                if (attribute.name != nullptr && std::strcmp(attribute.name, "access") == 0 &&
                    attribute.value.Is<core::String>() &&
                    Text(static_cast<core::String const*>(attribute.value.Data())->View()) == purpose)
                    return &property;
            }
        }
    }
    return nullptr;
}

UIWidget* RefWidget(Node& node)
{
    return core::IsSameOrDerivedFrom(&node.GetType(), UIWidget::StaticType()) ? static_cast<UIWidget*>(&node) : nullptr;
}

// Tries the role numbers 0 to 30, a bound that EveryRoleNameAndNoNearOne repeats; both have to
// grow with the roles. The match is exact, case included. The text of AccessRole::None is found
// like the others, which callers can tell from nullopt, the answer for unknown or empty text.
std::optional<AccessRole> RefRoleNamed(core::StringView text)
{
    for (int i = 0; i < 31; ++i)
    {
        if (!text.IsEmpty() && text == AccessRoleName(static_cast<AccessRole>(i)))
            return static_cast<AccessRole>(i);
    }
    return std::nullopt;
}

// The order decides: a scene root is a window whatever else it says, then comes the widget's own
// role name, then the type's attribute. An unknown name such as "nonsense" falls through to the
// type, but "none" is a known name and ends the search, so a widget can give up the role of its
// type.
AccessRole RefRole(Node& node)
{
    if (core::IsSameOrDerivedFrom(&node.GetType(), SceneRoot::StaticType()))
        return AccessRole::Window;
    UIWidget* const widget = RefWidget(node);
    if (widget == nullptr)
        return AccessRole::None;
    if (std::optional<AccessRole> const own = RefRoleNamed(widget->GetAccessRoleName().View()))
        return *own;
    core::Attribute const* const attribute = RefTypeAttribute(&node.GetType(), "accessRole");
    if (attribute != nullptr && attribute->value.Is<core::String>())
    {
        if (std::optional<AccessRole> const typed =
                RefRoleNamed(static_cast<core::String const*>(attribute->value.Data())->View()))
            return *typed;
    }
    return AccessRole::None;
}

// Looks at this node alone. Hidden ancestors need no check, because RefChildren and RefOrder do
// not go down into a child that fails this.
bool RefShown(Node& node)
{
    UIWidget* const widget = RefWidget(node);
    return node.IsDisplayed() && node.IsVisible() && (widget == nullptr || !widget->IsAccessHidden());
}

bool RefIsView(Node& node)
{
    return core::IsSameOrDerivedFrom(&node.GetType(), ItemView::StaticType());
}

// A property that is absent or has no getter reads as an empty variant, which RefText turns into
// an empty string and RefNumber into nullopt. RefDescribe can therefore ask for optional purposes
// without checking first.
core::Variant RefRead(Node& node, core::PropertyInfo const* property)
{
    if (property == nullptr || property->get == nullptr)
        return core::Variant();
    return property->get(core::Instance(static_cast<void*>(&node), &node.GetType()));
}

std::string RefText(core::Variant const& value)
{
    core::Variant const text = ConvertVariant(value, core::TypeOf<core::String>());
    return text.Is<core::String>() ? Text(static_cast<core::String const*>(text.Data())->View()) : std::string();
}

std::optional<f64> RefNumber(core::Variant const& value)
{
    core::Variant const number = ConvertVariant(value, core::TypeOf<f64>());
    return number.Is<f64>() ? std::optional<f64>(*static_cast<f64 const*>(number.Data())) : std::nullopt;
}

// A setter alone is not enough: the property may also be flagged as read-only.
bool RefWritable(core::PropertyInfo const& property)
{
    return property.set != nullptr && !core::HasFlag(property.flags, core::PropertyFlags::ReadOnly);
}

// Composes the same id as AccessItemScene::ItemId. The view's key is cut to 31 bits to fill bits
// 32 to 62, below the item mark in bit 63.
u64 RefItemId(GUIContext& context, ItemView& view, int item)
{
    return (u64(1) << 63) | (u64(context.AccessViewKey(view) & 0x7fffffffu) << 32) | view.GetAccessKeyOfItem(item);
}

// A child without a role is replaced, at its place, by its own exposed descendants. For a panel
// that holds a role-less widget with a button inside, the button's id is listed and the widget's
// is not. A hidden child drops out with everything below it.
void RefChildren(Node& node, std::vector<u64>& out)
{
    for (u64 i = 0; i < node.ChildCount(); ++i)
    {
        Node* const child = node.GetChildAt(i);
        if (child == nullptr || !RefShown(*child))
            continue;
        if (RefRole(*child) != AccessRole::None)
            out.push_back(AccessIdOfTest(*child));
        else
            RefChildren(*child, out);
    }
}

// The expected content of one record, in types that compare and print easily. The defaults are
// what a record holds when its node has nothing to say on a field, and states and actions are bit
// sets.
struct RefRecord
{
    u64 id = 0;
    AccessRole role = AccessRole::None;
    std::string name;
    std::string description;
    std::string value;
    bool hasNumber = false;
    f64 number = 0.0;
    f64 min = 0.0;
    f64 max = 0.0;
    f64 step = 0.0;
    Rect bounds;
    i32 rowCount = 0;
    i32 columnCount = 0;
    u32 states = 0;
    u32 actions = 0;
    std::vector<u64> children;
};

// Ids lists are not read: the cases here set none.
RefRecord RefDescribe(GUIContext& context, Node& node)
{
    // An action's number is the position of its bit in the mask, whereas the state constants are
    // already bits.
    auto const take = [](RefRecord& record, AccessAction action) { record.actions |= 1u << static_cast<u32>(action); };
    RefRecord out;
    out.id = AccessIdOfTest(node);
    out.role = RefRole(node);
    out.bounds = node.GetScreenBounds();
    // Takes the ancestors into account, so a button in a disabled group counts as disabled. Focus
    // does not depend on this, while activation, value changes and expanding do.
    bool const enabled = node.IsTreeEnabled();
    if (node.IsTabFocusable())
    {
        out.states |= AccessState::Focusable;
        take(out, AccessAction::Focus);
    }
    if (node.IsFocused())
        out.states |= AccessState::Focused;
    if (!enabled)
        out.states |= AccessState::Disabled;
    take(out, AccessAction::ScrollIntoView);
    if (UIWidget* const widget = RefWidget(node))
    {
        // Three sources are tried in turn, and the first that is not empty wins: the explicit
        // label, the property marked as "name", the tooltip.
        out.name = Text(widget->GetAccessLabel().View());
        if (out.name.empty())
            out.name = RefText(RefRead(node, RefPurpose(node, "name")));
        if (out.name.empty())
            out.name = Text(widget->GetTooltipText());
        u32 const states = widget->GetWidgetStates();
        // Mixed hides Checked, so a record does not carry both.
        if ((states & WidgetState::Mixed) != 0)
            out.states |= AccessState::Mixed;
        else if ((states & WidgetState::Checked) != 0)
            out.states |= AccessState::Checked;
        if ((states & WidgetState::Selected) != 0)
            out.states |= AccessState::Selected;
        if ((states & WidgetState::Editable) != 0)
            out.states |= AccessState::Editable;
        if (RefPurpose(node, "description") != nullptr)
            out.description = RefText(RefRead(node, RefPurpose(node, "description")));
    }
    core::Attribute const* const activate = RefTypeAttribute(&node.GetType(), "accessActivate");
    if (activate != nullptr && activate->value.Is<bool>() && *static_cast<bool const*>(activate->value.Data()) &&
        enabled)
        take(out, AccessAction::Activate);
    if (core::PropertyInfo const* const property = RefPurpose(node, "value"))
    {
        core::Variant const value = RefRead(node, property);
        // A "secret" property that reads as other than zero withholds the text of the value, as
        // for a password field. The type of the value and its actions are still worked out below.
        std::optional<f64> const secret =
            RefPurpose(node, "secret") != nullptr ? RefNumber(RefRead(node, RefPurpose(node, "secret"))) : std::nullopt;
        if (!(secret && *secret != 0.0))
            out.value = RefText(value);
        core::TypeInfo const* const type = property->type;
        // Goes by the declared type of the property, not by what the getter returned. Neither bool
        // nor u64 is in the list, so values of those types appear as text alone.
        bool const numeric = type == &core::TypeOf<f64>() || type == &core::TypeOf<f32>() ||
                             type == &core::TypeOf<i32>() || type == &core::TypeOf<u32>() ||
                             type == &core::TypeOf<core::i64>();
        if (numeric)
        {
            out.hasNumber = true;
            out.number = RefNumber(value).value_or(0.0);
            out.min = RefNumber(RefRead(node, RefPurpose(node, "min"))).value_or(0.0);
            out.max = RefNumber(RefRead(node, RefPurpose(node, "max"))).value_or(0.0);
            out.step = RefNumber(RefRead(node, RefPurpose(node, "step"))).value_or(0.0);
        }
        // A number can be set and stepped when its property is writable. Any other value can be
        // set just when the widget also reports itself as editable.
        if (enabled && RefWritable(*property))
        {
            if (numeric)
            {
                take(out, AccessAction::SetValue);
                take(out, AccessAction::Increment);
                take(out, AccessAction::Decrement);
            }
            else if ((out.states & AccessState::Editable) != 0)
                take(out, AccessAction::SetValue);
        }
    }
    // A node without an "expanded" property carries neither state. With one, the state is reported
    // even if it cannot be changed, but the action, the opposite of the present state, needs a
    // writable property and an enabled tree.
    if (core::PropertyInfo const* const property = RefPurpose(node, "expanded"))
    {
        std::optional<f64> const expanded = RefNumber(RefRead(node, property));
        bool const open = expanded && *expanded != 0.0;
        out.states |= open ? AccessState::Expanded : AccessState::Collapsed;
        if (enabled && RefWritable(*property))
            take(out, open ? AccessAction::Collapse : AccessAction::Expand);
    }
    // The children of an item view are its items under composed ids; the nodes inside the view,
    // such as row widgets, are not listed.
    if (RefIsView(node))
    {
        auto& view = static_cast<ItemView&>(node);
        core::Array<int> items;
        view.GetAccessItems(items);
        for (int const item : items)
            out.children.push_back(RefItemId(context, view, item));
        if (core::IsSameOrDerivedFrom(&node.GetType(), TableView::StaticType()))
        {
            out.rowCount = view.ItemCount();
            out.columnCount = view.GetModel() != nullptr ? static_cast<i32>(view.GetModel()->ColumnCount()) : 0;
        }
    }
    else if (!IsLeafAccessRole(out.role))
        RefChildren(node, out.children);
    return out;
}

// The ids of a whole tree in the order it lists them: each record, then the
// items of a view, or else each exposed child's records in turn.
void RefOrder(GUIContext& context, Node& node, std::vector<u64>& out)
{
    // Goes depth first and writes a node's id before those below it. A leaf ends its branch, and a
    // view lists its items and nothing further. A node without a role adds no id, but the walk
    // continues through its children.
    AccessRole const role = RefRole(node);
    if (role != AccessRole::None)
    {
        out.push_back(AccessIdOfTest(node));
        if (IsLeafAccessRole(role))
            return;
        if (RefIsView(node))
        {
            core::Array<int> items;
            static_cast<ItemView&>(node).GetAccessItems(items);
            for (int const item : items)
                out.push_back(RefItemId(context, static_cast<ItemView&>(node), item));
            return;
        }
    }
    for (u64 i = 0; i < node.ChildCount(); ++i)
    {
        Node* const child = node.GetChildAt(i);
        if (child != nullptr && RefShown(*child))
            RefOrder(context, *child, out);
    }
}

// Keeps whole copies of every record it is given.
class CopyingBridge final : public IAccessibilityBridge
{
public:
    bool IsActive() override { return true; }
    void Publish(AccessTreeUpdate const& update) override
    {
        // The nodes are copied whole because they are compared after the flush has returned, and
        // the comparison needs their bounds, states and actions as well.
        updates.push_back({update.full, std::vector<AccessNode>(update.nodes.begin(), update.nodes.end())});
    }
    void Announce(core::StringView, AnnouncePriority) override {}

    struct Update
    {
        bool full = false;
        std::vector<AccessNode> records;
    };
    std::vector<Update> updates;
};

// The numbers and bounds are compared exactly, since both sides are meant to read the same
// getters. The three relation lists must be empty: RefRecord has no place for them, so a case that
// set such a link would fail here.
void ExpectRecord(AccessNode const& got, RefRecord const& want, std::string const& what)
{
    EXPECT_EQ(got.id, want.id) << what;
    EXPECT_EQ(AccessRoleName(got.role), AccessRoleName(want.role)) << what;
    EXPECT_EQ(Text(got.name.View()), want.name) << what;
    EXPECT_EQ(Text(got.description.View()), want.description) << what;
    EXPECT_EQ(Text(got.value.View()), want.value) << what;
    EXPECT_EQ(got.hasNumber, want.hasNumber) << what;
    EXPECT_EQ(got.number, want.number) << what;
    EXPECT_EQ(got.min, want.min) << what;
    EXPECT_EQ(got.max, want.max) << what;
    EXPECT_EQ(got.step, want.step) << what;
    EXPECT_EQ(got.bounds.x, want.bounds.x) << what;
    EXPECT_EQ(got.bounds.y, want.bounds.y) << what;
    EXPECT_EQ(got.bounds.width, want.bounds.width) << what;
    EXPECT_EQ(got.bounds.height, want.bounds.height) << what;
    EXPECT_EQ(got.rowCount, want.rowCount) << what;
    EXPECT_EQ(got.columnCount, want.columnCount) << what;
    EXPECT_EQ(got.states, want.states) << what;
    EXPECT_EQ(got.actions, want.actions) << what;
    EXPECT_EQ(std::vector<u64>(got.children.begin(), got.children.end()), want.children) << what;
    EXPECT_TRUE(got.labelledBy.IsEmpty() && got.describedBy.IsEmpty() && got.controls.IsEmpty()) << what;
}

std::string RefName(Node& node)
{
    UIWidget* const widget = RefWidget(node);
    std::string const id = widget != nullptr ? Text(widget->GetId()) : std::string();
    return std::string(node.GetType().name) + (id.empty() ? "" : " #" + id);
}

// Compares a whole tree published to `bridge` with the reference, record by
// record; `references` are taken before the flush where a getter changes
// types while it runs.
void ExpectWholeTree(CopyingBridge::Update const& update, AccessScene& scene,
                     std::vector<std::pair<Node*, RefRecord>> const& before = {})
{
    ASSERT_TRUE(update.full);
    std::vector<u64> order;
    RefOrder(*scene.context, *scene.root, order);
    ASSERT_GT(order.size(), 2u) << "the case builds records beside the root";
    std::vector<u64> got;
    for (AccessNode const& record : update.records)
        got.push_back(record.id);
    EXPECT_EQ(got, order);
    for (AccessNode const& record : update.records)
    {
        // For an item id this returns the view that owns the item, which is what allows the cast
        // to ItemView below.
        Node* const node = scene.context->ResolveAccessId(record.id);
        ASSERT_NE(node, nullptr);
        // Bit 63 tells item ids from node ids, as RefItemId composes them.
        if ((record.id >> 63) != 0)
        {
            // An item: its role and text; the rest is covered by the item tests.
            auto& view = static_cast<ItemView&>(*node);
            bool const tree = core::IsSameOrDerivedFrom(&view.GetType(), TreeView::StaticType());
            bool const table = core::IsSameOrDerivedFrom(&view.GetType(), TableView::StaticType());
            EXPECT_EQ(record.role, tree ? AccessRole::TreeItem : table ? AccessRole::Row : AccessRole::ListItem);
            bool found = false;
            core::Array<int> items;
            view.GetAccessItems(items);
            for (int const item : items)
            {
                if (RefItemId(*scene.context, view, item) == record.id)
                {
                    found = true;
                    EXPECT_EQ(Text(record.name.View()), Text(view.GetItemText(item).View()));
                }
            }
            EXPECT_TRUE(found) << RefName(view);
            continue;
        }
        // Normally the reference is read now, after the flush. That is wrong for a node whose type
        // was replaced later in the same walk, so a reference taken beforehand takes its place.
        RefRecord want = RefDescribe(*scene.context, *node);
        for (auto const& [earlier, reference] : before)
        {
            if (earlier == node)
                want = reference;
        }
        ExpectRecord(record, want, RefName(*node));
    }
}

// A widget whose value getter, once armed, fills AccessRetyped's record anew
// while a whole tree is described, as a script may.
class AccessRetyper : public UIWidget
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<AccessRetyper> builder("AccessRetyper", "rtti::test", &UIWidget::StaticType());
            builder.Attribute("accessRole", core::String(u8"progress"));
            builder.ComputedProperty<&AccessRetyper::GetLevel>("level").PropAttribute("access", core::String(u8"value"));
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    f64 GetLevel() const
    {
        // Fires once and disarms itself, so that reading the value again, as RefDescribe does
        // afterwards, does not swap the record a second time. The getter is const but may write to
        // both, as they are statics.
        if (armed != nullptr)
        {
            AccessRetyped::Record() = armed->info;
            armed = nullptr;
        }
        return 4.0;
    }

    // What to put into AccessRetyped's record at the next read, or null for nothing. It is not
    // owned; the tests point it at descriptions with static lifetime.
    static inline core::TypeData const* armed = nullptr;
};

struct TreeCase
{
    char const* name;
    // Nodes are appended to the vector in the order they are made, and the change step finds them
    // by index. Adding a node in the middle of a build step therefore shifts the indices its
    // change step uses.
    std::function<void(AccessItemScene&, std::vector<core::RefPtr<Node>>&)> build;
    // Applied before a second whole tree; may be empty.
    std::function<void(std::vector<core::RefPtr<Node>>&)> change;
};

template <class T>
T& AddTo(Node& parent, std::vector<core::RefPtr<Node>>& keep, char const* id = "")
{
    auto node = core::MakeRef<T>(core::DefaultAllocator());
    // A plain Node may be asked for as well, and the id is set just for types derived from
    // UIWidget.
    if constexpr (std::is_base_of_v<UIWidget, T>)
        node->SetId(gui::testing::View(id));
    parent.AddChild(node.Get());
    keep.push_back(node);
    return *node;
}

UIWidget& Named(UIWidget& widget, char const* role, char const* label = "")
{
    widget.SetAccessRoleName(core::String(gui::testing::View(role)));
    widget.SetAccessLabel(core::String(gui::testing::View(label)));
    return widget;
}

TEST(AccessibilityWholeTree, EveryRecordIsWhatItsNodeAndTypeSay)
{
    // Static, so the models outlive the scenes and the views need not be detached from them. The
    // row check fills them once even if the test runs again in the same process.
    static TreeModel treeModel;
    static TableModel tableModel;
    if (treeModel.RowCount(ModelIndex()) == 0)
    {
        int const fruit = treeModel.AddNode(-1, u8"fruit");
        treeModel.AddNode(fruit, u8"apple");
        treeModel.AddNode(-1, u8"bread");
        core::Array<core::String> columns;
        columns.PushBack(core::String(u8"name"));
        columns.PushBack(core::String(u8"count"));
        tableModel.SetColumns(std::move(columns));
        for (int r = 0; r < 2; ++r)
        {
            core::Array<Variant> row;
            row.PushBack(Variant(u8"x"));
            row.PushBack(Variant(r));
            tableModel.AddRow(std::move(row));
        }
    }
    auto const view = [](Node& node) -> Node& {
        LayoutStyle style = node.GetLayoutStyle();
        style.width = LayoutLength::Points(200.0f);
        style.height = LayoutLength::Points(120.0f);
        style.flexShrink = 0.0f;
        node.SetLayoutStyle(style);
        return node;
    };
    using Keep = std::vector<core::RefPtr<Node>>;
    TreeCase const cases[] = {
        {"roles by name over plain nodes",
         [](AccessItemScene& scene, Keep& keep) {
             // The kept nodes are 0 the plain one, 1 "a", 2 the deeper plain one, 3 "b", and then
             // "c", "d" and "e". Neither an empty role nor the unknown "nonsense" gives a bare
             // UIWidget a record.
             Node& plain = AddTo<Node>(*scene.root, keep);
             Named(AddTo<UIWidget>(plain, keep, "a"), "button", "A");
             Node& deeper = AddTo<Node>(plain, keep);
             Named(AddTo<UIWidget>(deeper, keep, "b"), "group", "B");
             Named(AddTo<UIWidget>(*scene.panel, keep, "c"), "", "role-less");
             Named(AddTo<UIWidget>(*scene.panel, keep, "d"), "nonsense", "unknown name");
             Named(AddTo<UIWidget>(*scene.panel, keep, "e"), "scrollbar").SetTooltip(u8"tip");
         },
         [](Keep& keep) {
             Named(static_cast<UIWidget&>(*keep[1]), "checkbox", "A2");
             // Without a role "b" loses its record, so the second whole tree is also checked for
             // leaving one out.
             Named(static_cast<UIWidget&>(*keep[3]), "", "");
         }},
        {"buttons, check boxes and switches",
         [](AccessItemScene& scene, Keep& keep) {
             AddTo<Button>(*scene.root, keep, "plain").SetText(u8"Press");
             AddTo<CheckBox>(*scene.root, keep, "check").SetChecked(true);
             AddTo<ToggleSwitch>(*scene.root, keep, "toggle").SetText(u8"Sound");
             // A role name set on the widget outranks the one that the Button type declares.
             Named(AddTo<Button>(*scene.root, keep, "renamed"), "menuitem", "Renamed");
             AddTo<Button>(*scene.panel, keep, "off").SetEnabled(false);
         },
         [](Keep& keep) {
             static_cast<CheckBox&>(*keep[1]).SetChecked(false);
             keep[3]->SetEnabled(false);
         }},
        {"sliders, number fields and access properties",
         [](AccessItemScene& scene, Keep& keep) {
             Slider& slider = AddTo<Slider>(*scene.root, keep, "slider");
             slider.SetMax(80.0);
             slider.SetValue(30.0);
             NumberField& number = AddTo<NumberField>(*scene.root, keep, "number");
             number.SetMin(-5.0);
             number.SetValue(2.5);
             AddTo<AccessSlider>(*scene.root, keep, "custom");
             AddTo<AccessReadOnly>(*scene.panel, keep, "meter");
             TextField& secret = AddTo<TextField>(*scene.root, keep, "secret");
             secret.SetPassword(true);
             secret.SetText(u8"hunter2");
             AddTo<TextField>(*scene.root, keep, "open").SetText(u8"visible");
             Expander& expander = AddTo<Expander>(*scene.root, keep, "more");
             expander.SetTitle(u8"More");
             Named(AddTo<UIWidget>(expander, keep, "inside"), "button", "Inside");
         },
         [](Keep& keep) {
             // The indices follow the build order: 0 slider, 2 custom, 4 secret, 6 expander.
             // Turning the password mode off has to bring the text back into the record, and
             // opening the expander changes both its state and the action it offers.
             static_cast<Slider&>(*keep[0]).SetValue(55.0);
             static_cast<TextField&>(*keep[4]).SetPassword(false);
             static_cast<Expander&>(*keep[6]).SetOpen(true);
             keep[2]->SetEnabled(false);
         }},
        {"item views, tables and trees",
         [view](AccessItemScene& scene, Keep& keep) {
             view(AddTo<ListView>(*scene.root, keep, "list"));
             static_cast<ListView&>(*keep.back()).SetItemsText(core::String(u8"one | two | three"));
             view(AddTo<TableView>(*scene.root, keep, "table"));
             static_cast<TableView&>(*keep.back()).SetModel(&tableModel);
             view(AddTo<TreeView>(*scene.root, keep, "tree"));
             static_cast<TreeView&>(*keep.back()).SetModel(&treeModel);
         },
         [](Keep& keep) {
             static_cast<ListView&>(*keep[0]).SetItemsText(core::String(u8"four | five"));
             // Opens "fruit", so "apple" joins the items between the two top rows.
             static_cast<TreeView&>(*keep[2]).SetExpanded(0, true);
         }},
        {"hidden, undisplayed and access-hidden nodes",
         [](AccessItemScene& scene, Keep& keep) {
             // Three ways of being left out are covered: not visible, not displayed and hidden
             // from accessibility. The child of the invisible group has a role and a label of its
             // own and still must not appear.
             UIWidget& hidden = Named(AddTo<UIWidget>(*scene.root, keep, "hidden"), "group", "Hidden");
             hidden.SetVisible(false);
             Named(AddTo<UIWidget>(hidden, keep, "under"), "button", "Under");
             Named(AddTo<UIWidget>(*scene.root, keep, "gone"), "button", "Gone").SetDisplayed(false);
             Named(AddTo<UIWidget>(*scene.root, keep, "quiet"), "button", "Quiet").SetAccessHidden(true);
             Node& plain = AddTo<Node>(*scene.panel, keep);
             Named(AddTo<UIWidget>(plain, keep, "through"), "label", "Through");
         },
         [](Keep& keep) {
             keep[0]->SetVisible(true);
             keep[2]->SetDisplayed(true);
             static_cast<UIWidget&>(*keep[3]).SetAccessHidden(false);
             // Hiding the role-less node has to take "through" away from the children of the
             // panel, although the hidden node had no record itself.
             keep[4]->SetVisible(false);
         }},
    };
    for (TreeCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        AccessItemScene scene;
        CopyingBridge bridge;
        std::vector<core::RefPtr<Node>> keep;
        c.build(scene, keep);
        // The frame runs while the scene's own bridge is still set. Giving the context another
        // bridge then makes the flush send a whole tree, which ExpectWholeTree insists on.
        scene.Frame();
        scene.context->SetAccessibilityBridge(&bridge);
        scene.context->FlushAccessibility();
        ASSERT_EQ(bridge.updates.size(), 1u);
        ExpectWholeTree(bridge.updates[0], scene);
        c.change(keep);
        scene.Frame();
        // Setting the same bridge again asks for a whole tree instead of the changes alone. The
        // frame before may already have sent those changes to this bridge, which is why the count
        // is checked as at least two and the last update is the one compared.
        scene.context->SetAccessibilityBridge(&bridge);
        scene.context->FlushAccessibility();
        ASSERT_GE(bridge.updates.size(), 2u);
        ExpectWholeTree(bridge.updates.back(), scene);
    }
    AccessRetyped::Record() = AccessRetyped::AsSlider().info;
}

// Every role text names its role; a text one unit off any of them names
// none, and the widget keeps its type's role.
TEST(AccessibilityWholeTree, EveryRoleNameAndNoNearOne)
{
    AccessScene scene;
    auto slider = core::MakeRef<AccessSlider>(core::DefaultAllocator());
    scene.root->AddChild(slider.Get());
    // Sets the text as the widget's role name and returns the role it ends up with. The type
    // declares "slider", so a text that is not recognised comes back as Slider.
    auto const roleOf = [&](std::string const& text) {
        slider->SetAccessRoleName(core::String(gui::testing::View(text.c_str())));
        AccessNode record;
        EXPECT_TRUE(scene.context->DescribeAccess(*slider, record)) << text;
        return record.role;
    };
    // Role 0 is left out because a widget named so has no record to describe; the end of the test
    // covers that case.
    for (int i = 1; i < 31; ++i)
    {
        std::string const name = Text(AccessRoleName(static_cast<AccessRole>(i)));
        EXPECT_EQ(roleOf(name), static_cast<AccessRole>(i)) << name;
        std::string swapped = name;
        // Exchanges the second and the last letter, which keeps length and first letter: "button"
        // becomes "bnttou".
        std::swap(swapped[1], swapped.back());
        std::vector<std::string> near{name + "s", name.substr(0, name.size() - 1), "x" + name.substr(1), swapped};
        for (usize unit = 0; unit < name.size(); ++unit)
        {
            std::string changed = name;
            // For an ASCII letter this flips the case, so "button" also yields "Button", and a
            // match that ignored case would be caught.
            changed[unit] = static_cast<char>(changed[unit] ^ 0x20);
            near.push_back(changed);
        }
        for (std::string const& text : near)
        {
            // An altered text may still be a valid role name, for instance when the two exchanged
            // letters are the same; such texts are skipped.
            if (!RefRoleNamed(gui::testing::View(text.c_str())))
            {
                EXPECT_EQ(roleOf(text), AccessRole::Slider) << text;
            }
        }
    }
    EXPECT_EQ(roleOf(""), AccessRole::Slider);
    slider->SetAccessRoleName(core::String(u8"none"));
    AccessNode record;
    EXPECT_FALSE(scene.context->DescribeAccess(*slider, record)) << "named as no role, so not exposed";
}

// A type's record filled anew between whole trees, between incremental
// flushes, and by a getter while a whole tree is described: each record is
// what the type is when that record is described.
TEST(AccessibilityWholeTree, ATypeFilledAnewIsReadAnew)
{
    // `between` is the description in place when the flush begins. `duringWalk`, where it is not
    // null, is the one the getter swaps in halfway through the walk.
    struct Step
    {
        char const* name;
        core::TypeData const* between;
        core::TypeData const* duringWalk;
    };
    Step const steps[] = {
        {"as registered", &AccessRetyped::AsSlider(), nullptr},
        {"filled anew between flushes", &AccessRetyped::AsProgress(), nullptr},
        {"and back", &AccessRetyped::AsSlider(), nullptr},
        {"filled anew by a getter while described", &AccessRetyped::AsSlider(), &AccessRetyped::AsProgress()},
        {"and back by a getter", &AccessRetyped::AsProgress(), &AccessRetyped::AsSlider()},
    };
    AccessScene scene;
    CopyingBridge bridge;
    // One node of the type before the getter and one after it, under a
    // group, so that the walk meets the type on both sides of the getter.
    auto first = core::MakeRef<AccessRetyped>(core::DefaultAllocator());
    scene.root->AddChild(first.Get());
    auto retyper = core::MakeRef<AccessRetyper>(core::DefaultAllocator());
    scene.root->AddChild(retyper.Get());
    core::RefPtr<UIWidget> group = scene.Add(*scene.root, "group", "late");
    auto second = core::MakeRef<AccessRetyped>(core::DefaultAllocator());
    group->AddChild(second.Get());
    for (Step const& step : steps)
    {
        SCOPED_TRACE(step.name);
        AccessRetyped::Record() = step.between->info;
        std::vector<std::pair<Node*, RefRecord>> before;
        if (step.duringWalk != nullptr)
        {
            // The walk reaches this node before the getter, so it is published under the old
            // description. After the flush the record already holds the new one, and a reference
            // read then would expect the wrong role. The node under the group comes after the
            // getter and needs no such copy.
            before.emplace_back(first.Get(), RefDescribe(*scene.context, *first));
            AccessRetyper::armed = step.duringWalk;
        }
        // Setting the bridge again makes the flush describe the whole tree, so the armed getter is
        // certain to be met.
        scene.context->SetAccessibilityBridge(&bridge);
        scene.context->FlushAccessibility();
        EXPECT_EQ(AccessRetyper::armed, nullptr) << "the getter ran";
        ExpectWholeTree(bridge.updates.back(), scene, before);

        // The incremental path describes a changed node with its type as it is.
        AccessRetyped::Record() = step.between->info;
        second->MarkAccessDirty();
        first->MarkAccessDirty();
        usize const published = bridge.updates.size();
        scene.context->FlushAccessibility();
        // In the steps without a swap, both nodes were just sent under this same description, so
        // marking them sends nothing. After a swap the second node was sent under the other
        // description, and returning to the first one changes its record, which makes one more
        // update.
        bool const changed = step.duringWalk != nullptr;
        ASSERT_EQ(bridge.updates.size(), published + (changed ? 1u : 0u));
        if (changed)
        {
            for (AccessNode const& record : bridge.updates.back().records)
            {
                Node* const node = scene.context->ResolveAccessId(record.id);
                ASSERT_NE(node, nullptr);
                ExpectRecord(record, RefDescribe(*scene.context, *node), RefName(*node));
            }
        }
    }
    // Both statics are put back, so no later read of a level swaps the record and the class is a
    // slider again.
    AccessRetyper::armed = nullptr;
    AccessRetyped::Record() = AccessRetyped::AsSlider().info;
}

} // namespace
