#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Items/ListView.h"
#include "Foundation/Gui/Items/TableModel.h"
#include "Foundation/Gui/Items/TableView.h"
#include "Foundation/Gui/Items/TreeModel.h"
#include "Foundation/Gui/Items/TreeView.h"
#include "Foundation/Gui/Nodes/Accessibility.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/GuiTestSupport.h"

#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;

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
    bool active = true;
    std::vector<Published> published;
    std::vector<std::string> announced;
};

// A numeric value with its range, reflected for accessibility.
class AccessSlider : public UIWidget
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<AccessSlider> builder("AccessSlider", "rtti::test", &UIWidget::StaticType());
            builder.Attribute("accessRole", core::String(u8"slider"));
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
    static core::TypeInfo& Record()
    {
        static core::TypeInfo record = AsSlider().info;
        return record;
    }
    core::TypeInfo const& GetType() const override { return Record(); }

    f64 m_first = 7.0;
    f64 m_second = 2.0;
};

struct AccessScene
{
    AccessScene()
    {
        context->SetAccessibilityBridge(&bridge);
        panel = Add(*root, "group", "panel");
        button = Add(*panel, "button", "ok");
        button->SetAccessLabel(core::String(u8"OK"));
    }

    core::RefPtr<UIWidget> Add(Node& parent, char const* role, char const* id)
    {
        auto widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
        widget->SetAccessRoleName(core::String(gui::testing::View(role)));
        widget->SetId(gui::testing::View(id));
        parent.AddChild(widget.Get());
        return widget;
    }

    void Frame() { context->Update(0); }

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
    EXPECT_EQ(first.focusId, AccessIdOfTest(*scene.root));
    // Nothing changed: nothing goes out.
    scene.Frame();
    EXPECT_EQ(scene.bridge.published.size(), 1u);
}

TEST(Accessibility, RoleNoneIsTransparentAndNamesFollowTwoLinks)
{
    AccessScene scene;
    core::RefPtr<UIWidget> plain = scene.Add(*scene.panel, "", "plain");
    core::RefPtr<UIWidget> inner = scene.Add(*plain, "button", "inner");
    core::RefPtr<UIWidget> first = scene.Add(*scene.root, "label", "first");
    core::RefPtr<UIWidget> second = scene.Add(*scene.root, "label", "second");
    core::RefPtr<UIWidget> third = scene.Add(*scene.root, "label", "third");
    first->SetAccessLabelledBy(core::String(u8"second"));
    second->SetAccessLabelledBy(core::String(u8"third missing"));
    second->SetAccessLabel(core::String(u8"Second"));
    third->SetAccessLabel(core::String(u8"Third"));
    third->SetAccessLabelledBy(core::String(u8"ok"));
    AccessTreeUpdate const tree = scene.context->BuildAccessTree(*scene.root);
    AccessNode const* group = tree.Find(AccessIdOfTest(*scene.panel));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->children.Size(), 2u);
    EXPECT_EQ(group->children[1], AccessIdOfTest(*inner));
    EXPECT_EQ(tree.Find(AccessIdOfTest(*plain)), nullptr);
    AccessNode const* labelled = tree.Find(AccessIdOfTest(*first));
    ASSERT_NE(labelled, nullptr);
    EXPECT_EQ(Text(labelled->name.View()), "Third") << "two steps, and the second gives its own label";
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
    request.id = AccessIdOfTest(*meter);
    EXPECT_FALSE(scene.context->RunAccessAction(request));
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
        f64 max;
    };
    // Back to the first registration last: what was read of it must not be
    // taken for the record as it is now.
    Case const cases[] = {{&AccessRetyped::AsSlider(), AccessRole::Slider, "7", 0.0},
                          {&AccessRetyped::AsProgress(), AccessRole::Progress, "2", 7.0},
                          {&AccessRetyped::AsSlider(), AccessRole::Slider, "7", 0.0}};
    for (Case const& c : cases)
    {
        AccessRetyped::Record() = c.data->info;
        AccessNode record;
        ASSERT_TRUE(scene.context->DescribeAccess(*widget, record));
        EXPECT_EQ(record.role, c.role);
        EXPECT_EQ(Text(record.value.View()), c.value);
        EXPECT_TRUE(record.hasNumber);
        EXPECT_EQ(record.max, c.max);
    }
    AccessRetyped::Record() = AccessRetyped::AsSlider().info;
}

TEST(Accessibility, OnlyChangedRecordsGoOutAndALeafReportsItsInside)
{
    AccessScene scene;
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
    ASSERT_EQ(scene.bridge.published[1].records.size(), 1u);
    EXPECT_EQ(scene.bridge.published[1].records[0].name, "Cancel");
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
    scene.Frame();
    ASSERT_EQ(scene.bridge.published.size(), 2u);
    EXPECT_TRUE(scene.bridge.published[1].full);
    scene.context->Announce(u8"saved", AnnouncePriority::Urgent);
    EXPECT_EQ(scene.bridge.announced, std::vector<std::string>{"saved"});

    scene.button->SetTabFocusable(true);
    AccessActionRequest request;
    request.id = AccessIdOfTest(*scene.button);
    request.action = AccessAction::Focus;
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
    auto const role = [](Node& node, char const* name) -> Node& {
        static_cast<UIWidget&>(node).SetAccessRoleName(core::String(gui::testing::View(name)));
        return node;
    };
    Node& panel = role(rig.Box(*rig.root, "panel", 10, 20, 200, 200), "group");
    Node& plain = rig.Box(panel, "plain", 5, 5, 100, 100);
    role(rig.Box(plain, "ok", 1, 2, 30, 10), "button");
    Node& turned = role(rig.Box(panel, "turned", 50, 50, 40, 40), "group");
    turned.SetRotation(0.5f);
    turned.SetScale(2.0f, 1.0f);
    role(rig.Box(turned, "inner", 3, 4, 10, 10), "button");
    Node& locked = role(rig.Box(panel, "locked", 0, 120, 60, 60), "group");
    locked.SetEnabled(false);
    Node& wrapper = rig.Box(locked, "wrapper", 0, 0, 60, 60);
    role(rig.Box(wrapper, "nope", 0, 0, 20, 20, true), "button");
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
    static_cast<UIWidget&>(*rig.nodes.back()).SetAccessHidden(true);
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
    EXPECT_EQ(order, (std::vector<std::string>{"root", "panel", "ok", "turned", "inner", "locked", "nope", "floating",
                                               "list", "row"}));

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
        EXPECT_EQ(detail::AccessHashOf(*found), detail::AccessHashOf(alone)) << name;
        EXPECT_EQ(std::vector<u64>(found->children.begin(), found->children.end()),
                  std::vector<u64>(alone.children.begin(), alone.children.end()))
            << name;
        Rect const screen = node->GetScreenBounds();
        EXPECT_EQ(found->bounds.x, screen.x) << name;
        EXPECT_EQ(found->bounds.y, screen.y) << name;
        EXPECT_EQ(found->bounds.width, screen.width) << name;
        EXPECT_EQ(found->bounds.height, screen.height) << name;
    }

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
        style.flexShrink = 0.0f;
        view->SetLayoutStyle(style);
        root->AddChild(view.Get());
        return view;
    }
    // The id an assistive client sees for an item of a view.
    u64 ItemId(ItemView& view, int item)
    {
        return (u64(1) << 63) | (u64(context->AccessViewKey(view)) << 32) | view.GetAccessKeyOfItem(item);
    }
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
    EXPECT_EQ(fig->positionInSet, 4);
    EXPECT_EQ(fig->setSize, 5);
    EXPECT_TRUE(fig->Has(AccessState::Selected));
    EXPECT_TRUE(fig->Has(AccessState::Focused));
    EXPECT_FALSE(fig->Has(AccessState::Offscreen));
    EXPECT_TRUE(fig->Takes(AccessAction::Activate));
    Rect const row = list->RowForItem(3)->GetScreenBounds();
    EXPECT_EQ(fig->bounds.y, row.y);
    EXPECT_EQ(fig->bounds.height, row.height);

    EXPECT_TRUE(scene.Run(rows[1], AccessAction::Activate));
    EXPECT_EQ(activated, 1);
    EXPECT_TRUE(scene.Run(rows[4], AccessAction::Focus));
    EXPECT_EQ(list->GetSelectedItem(), 4);
    EXPECT_FALSE(scene.Run(rows[4], AccessAction::Expand)) << "a list row does not expand";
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
    EXPECT_EQ(top->level, 1);
    EXPECT_EQ(top->setSize, 2);
    EXPECT_TRUE(top->Has(AccessState::Collapsed));
    EXPECT_TRUE(top->Takes(AccessAction::Expand));
    EXPECT_TRUE(scene.Run(top->id, AccessAction::Expand));
    scene.Frame();
    tree = scene.context->BuildAccessTree(*scene.root);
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
    EXPECT_EQ(last->rowIndex, 3);
    EXPECT_EQ(last->positionInSet, 3);
    treeView->SetModel(nullptr);
    table->SetModel(nullptr);
}

} // namespace
