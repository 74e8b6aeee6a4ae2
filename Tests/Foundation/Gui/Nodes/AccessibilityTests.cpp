#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/Accessibility.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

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

} // namespace
