// What the four node types put into their reflected records, and how the
// records answer scripts, style names and bindings.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Nodes/ActionManager.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Style/Tween.h"
#include "Foundation/Gui/Style/TweenGroup.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Script/ScriptDelegate.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation::gui
{
namespace
{

// Reads the registered records of Node, UIWidget, SceneRoot and UINode and drives live nodes
// through them. The tests find a property, method or attribute by its registered name, call it
// through the type-erased set, get or invoke with core::Variant values, and then compare the
// outcome with the ordinary C++ accessors. The lookup helpers return pointers into the type's own
// arrays, or null when no name matches, and treat a null name as empty text. Later tests carry the
// same names into translation bindings, style lookup and tweens, the last of which need a node
// inside a scene.
std::string NodeReflectionName(char const* name)
{
    return name != nullptr ? std::string(name) : std::string();
}

// Searches only the records of the type it is given, not those of its bases. A property registered
// on Node is therefore not found through UIWidget, and callers that accept either must ask twice.
core::PropertyInfo const* NodeReflectionProperty(core::TypeInfo const& type, char const* name)
{
    for (u32 i = 0; i < type.propertyCount; ++i)
        if (NodeReflectionName(type.properties[i].name) == name)
            return &type.properties[i];
    return nullptr;
}

// The type passed in decides which record comes back when several types register the same name, as
// all four do with "of".
core::MethodInfo const* NodeReflectionMethod(core::TypeInfo const& type, char const* name)
{
    for (u32 i = 0; i < type.methodCount; ++i)
        if (NodeReflectionName(type.methods[i].name) == name)
            return &type.methods[i];
    return nullptr;
}

// Callers here use the result as a yes or no: a null pointer means the property does not carry the
// attribute.
core::Attribute const* NodeReflectionAttribute(core::PropertyInfo const& property, char const* name)
{
    for (u32 i = 0; i < property.attributeCount; ++i)
        if (NodeReflectionName(property.attributes[i].name) == name)
            return &property.attributes[i];
    return nullptr;
}

TEST(NodeReflection, WhatEachTypeRegisters)
{
    struct Case
    {
        core::TypeInfo const* type;
        u32 properties;
        u32 withCss;
        u32 methods;
    };
    // The numbers are exact and cover a type's own records only, so registering one more property,
    // style name or method on these types means changing the row. Methods include "of": the single
    // method of SceneRoot and UINode is that cast, while UIWidget has four others beside it.
    Case const cases[] = {
        {&Node::StaticType(), 30, 21, 24},
        {&UIWidget::StaticType(), 15, 14, 5},
        {&SceneRoot::StaticType(), 0, 0, 1},
        {&UINode::StaticType(), 0, 0, 1},
    };
    for (Case const& c : cases)
    {
        core::TypeInfo const& type = *c.type;
        SCOPED_TRACE(NodeReflectionName(type.name));
        EXPECT_EQ(NodeReflectionName(type.typeNamespace), "rtti::gui");
        EXPECT_EQ(type.propertyCount, c.properties);
        u32 css = 0;
        for (u32 i = 0; i < type.propertyCount; ++i)
        {
            core::PropertyInfo const& property = type.properties[i];
            EXPECT_NE(property.set, nullptr) << property.name;
            if (NodeReflectionAttribute(property, "css") != nullptr)
                ++css;
            bool const translatable = NodeReflectionAttribute(property, "translatable") != nullptr;
            std::string const name = NodeReflectionName(property.name);
            // Comparing the two booleans checks both directions: a missing attribute on "tooltip"
            // fails, and so does a stray one on any other property.
            EXPECT_EQ(translatable, name == "tooltip" || name == "ariaLabel") << name;
        }
        EXPECT_EQ(css, c.withCss);
        // Must stop the test on a mismatch, because the next step indexes with methodCount - 1,
        // which would wrap to a huge number if the unsigned count were zero.
        ASSERT_EQ(type.methodCount, c.methods);
        // "of" is last and the only static: one parameter declared Node, the type itself as result.
        core::MethodInfo const& of = type.methods[type.methodCount - 1];
        EXPECT_EQ(NodeReflectionName(of.name), "of");
        EXPECT_TRUE(of.isStatic);
        ASSERT_EQ(of.paramCount, 1u);
        EXPECT_EQ(of.params[0].type(), &Node::StaticType());
        EXPECT_EQ(of.returnType(), &type);
        // Written as i + 1 < count so that the last entry, "of", is left out without subtracting
        // from an unsigned count.
        for (u32 i = 0; i + 1 < type.methodCount; ++i)
            EXPECT_FALSE(type.methods[i].isStatic) << type.methods[i].name;
    }
    for (char const* name : {"childCount", "isLeaving", "isEntering"})
        EXPECT_TRUE(NodeReflectionMethod(Node::StaticType(), name)->isConst) << name;
    EXPECT_TRUE(NodeReflectionMethod(UIWidget::StaticType(), "hasClass")->isConst);
    EXPECT_FALSE(NodeReflectionMethod(Node::StaticType(), "add")->isConst);

    // The base chain reads UINode, Node, Object.
    std::string chain;
    // Starts at the base, so UIWidget itself is not in the text, and ends at the type whose base
    // is null. Each name adds a space after it, hence the trailing one in the expected string.
    for (core::TypeInfo const* t = UIWidget::StaticType().base; t != nullptr; t = t->base)
        chain += NodeReflectionName(t->name) + " ";
    EXPECT_EQ(chain, "UINode Node Object ");
}

// A reflected setter does not convert numbers: opacity takes an f32 and refuses both an i32 and an
// f64. Text setters differ among themselves, since navUp, navDown and tooltip accept a StringView
// while cursor and role insist on an owned String.
TEST(NodeReflection, SettersTakeTheirAccessorsTypes)
{
    auto widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
    // The instance is typed UIWidget even for records found on Node, so a base type's setter and
    // getter have to work on a derived instance.
    core::Instance const self(widget.Get(), &UIWidget::StaticType());
    struct Case
    {
        char const* property;
        core::Variant value;
        bool accepted;
    };
    // All rows act on one widget in this order. For a property with several rows the refused
    // values come first and the accepted one last, so the reads after the loop see the accepted
    // value, such as 0.5 for opacity.
    Case const cases[] = {
        {"opacity", core::Variant::From<i32>(0), false},
        {"opacity", core::Variant::From<f64>(0.25), false},
        {"opacity", core::Variant::From<f32>(0.5f), true},
        {"navUp", core::Variant::From(core::String(u8"a")), true},
        {"navDown", core::Variant::From(core::StringView(u8"b")), true},
        {"cursor", core::Variant::From(core::StringView(u8"pointer")), false},
        {"role", core::Variant::From(core::StringView(u8"button")), false},
        {"cursor", core::Variant::From(core::String(u8"pointer")), true},
        {"role", core::Variant::From(core::String(u8"button")), true},
        {"tabIndex", core::Variant::From<i32>(3), true},
        {"direction", core::Variant::From(core::String(u8"rtl")), true},
        {"autoTranslate", core::Variant::From(core::String(u8"off")), true},
        {"drag", core::Variant::From(core::String(u8"  block ")), true},
        {"tooltip", core::Variant::From(core::StringView(u8"tip")), true},
    };
    for (Case const& c : cases)
    {
        core::PropertyInfo const* property = NodeReflectionProperty(UIWidget::StaticType(), c.property);
        if (property == nullptr)
            property = NodeReflectionProperty(Node::StaticType(), c.property);
        ASSERT_NE(property, nullptr) << c.property;
        core::Status const status = property->set(self, c.value);
        EXPECT_EQ(status == core::detail::kStatusOk, c.accepted) << c.property;
    }
    EXPECT_EQ(widget->GetAlpha(), 0.5f);
    EXPECT_EQ(testing::Text(widget->GetNavUp()), "a");
    EXPECT_EQ(testing::Text(widget->GetNavDown()), "b");
    EXPECT_EQ(testing::Text(widget->GetCursorName()), "pointer");
    EXPECT_EQ(testing::Text(widget->GetAccessRoleName()), "button");
    EXPECT_EQ(widget->GetTabIndex(), 3);
    EXPECT_EQ(widget->GetLayoutDirection(), LayoutDirection::Rtl);
    EXPECT_EQ(widget->GetAutoTranslate(), Node::AutoTranslate::Off);
    // The row passed "  block " with spaces around it, and the mode reads back without them.
    EXPECT_EQ(testing::Text(widget->GetDragModeName()), "block");
    EXPECT_EQ(testing::Text(widget->GetTooltipText()), "tip");

    // Reads are owned copies.
    core::Variant const read = NodeReflectionProperty(Node::StaticType(), "navUp")->get(self);
    // Changes the source after the read. A Variant that merely viewed the widget's text would now
    // show "changed" or point at freed memory instead of still holding "a".
    widget->SetNavUp(u8"changed");
    // Guards the cast below, because Data() gives an untyped pointer that is only valid as a
    // String if the Variant holds one.
    ASSERT_TRUE(read.Is<core::String>());
    EXPECT_EQ(*static_cast<core::String const*>(read.Data()), core::StringView(u8"a"));
}

// Feeds each word to both setters, so a word known to one is unknown to the other. "rtl" gives
// direction rtl and translation inherit; "off" gives the reverse. Matching is case-sensitive, as
// "RTL" shows. Because one node goes through all the rows, "always" following "auto" also proves
// that an unknown word resets the direction to inherit rather than keeping the previous value.
TEST(NodeReflection, NamedTextFallsBackToTheDefault)
{
    Node node;
    struct Case
    {
        char const* set;
        char const* direction;
        char const* autoTranslate;
    };
    Case const cases[] = {
        {"ltr", "ltr", "inherit"}, {"rtl", "rtl", "inherit"},  {"auto", "auto", "inherit"},
        {"always", "inherit", "always"}, {"off", "inherit", "off"}, {"RTL", "inherit", "inherit"},
        {"", "inherit", "inherit"},
    };
    for (Case const& c : cases)
    {
        node.SetDirectionName(core::String(testing::View(c.set)));
        node.SetAutoTranslateName(core::String(testing::View(c.set)));
        EXPECT_EQ(testing::Text(node.GetDirectionName()), c.direction) << c.set;
        EXPECT_EQ(testing::Text(node.GetAutoTranslateName()), c.autoTranslate) << c.set;
    }
    UIWidget widget;
    // " block" loses its leading space and is accepted. "Block" comes right after it, so reading
    // "auto" means the unknown word replaced the stored mode.
    for (auto [set, mode] : {std::pair{"none", "none"}, {" block", "block"}, {"Block", "auto"}, {"", "auto"}})
    {
        widget.SetDragModeName(core::String(testing::View(set)));
        EXPECT_EQ(testing::Text(widget.GetDragModeName()), mode) << set;
    }
}

// A bad call through invoke comes back as a result holding InvalidArgument. The refused rows fail
// on the number of arguments: childCount takes none and gets one, "on" takes two and gets one, and
// "of" takes one and gets none or two.
TEST(NodeReflection, MethodsCheckTheirArguments)
{
    auto widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
    core::Instance const self(widget.Get(), &UIWidget::StaticType());
    core::TypeInfo const& node = Node::StaticType();
    core::Variant one[] = {core::Variant::From<i32>(1)};
    core::Variant two[] = {core::Variant(), core::Variant()};
    struct Case
    {
        core::MethodInfo const* method;
        core::Span<core::Variant> args;
    };
    Case const refused[] = {
        {NodeReflectionMethod(node, "childCount"), core::Span<core::Variant>(one, 1)},
        {NodeReflectionMethod(node, "on"), core::Span<core::Variant>(one, 1)},
        {NodeReflectionMethod(node, "of"), core::Span<core::Variant>()},
        {NodeReflectionMethod(node, "of"), core::Span<core::Variant>(two, 2)},
        {NodeReflectionMethod(UIWidget::StaticType(), "of"), core::Span<core::Variant>(two, 2)},
    };
    for (Case const& c : refused)
    {
        ASSERT_NE(c.method, nullptr);
        auto const result = c.method->invoke(self, c.args);
        ASSERT_FALSE(result.HasValue()) << c.method->name;
        EXPECT_EQ(result.Error(), core::ErrorCode::InvalidArgument) << c.method->name;
    }

    core::MethodInfo const* on = NodeReflectionMethod(node, "on");
    // A null delegate of the right reference type passes the argument check and reaches the
    // method, which itself declines by answering listener id 0. The call therefore succeeds with a
    // value, unlike the wrongly typed argument below, which is an error.
    core::Variant nullDelegate[] = {core::Variant::From(core::String(u8"click")),
                                    core::Variant::From(core::RefPtr<script::IScriptDelegate>())};
    auto const passed = on->invoke(self, core::Span<core::Variant>(nullDelegate, 2));
    ASSERT_TRUE(passed.HasValue());
    EXPECT_EQ(*static_cast<i32 const*>(passed.Value().Data()), 0);
    core::Variant notADelegate[] = {core::Variant::From(core::String(u8"click")),
                                    core::Variant::From(core::MakeRef<Node>(core::DefaultAllocator()))};
    auto const wrong = on->invoke(self, core::Span<core::Variant>(notADelegate, 2));
    ASSERT_FALSE(wrong.HasValue());
    EXPECT_EQ(wrong.Error(), core::ErrorCode::InvalidArgument);

    // Finding nothing is not an error: the result has a value, and that value is an empty Variant.
    core::Variant id[] = {core::Variant::From(core::String(u8"nobody"))};
    auto const found = NodeReflectionMethod(node, "find")->invoke(self, core::Span<core::Variant>(id, 1));
    ASSERT_TRUE(found.HasValue());
    EXPECT_TRUE(found.Value().IsEmpty());

    // The widget starts without the class, so one toggle adds it.
    core::Variant cls[] = {core::Variant::From(core::String(u8"warm"))};
    ASSERT_TRUE(NodeReflectionMethod(UIWidget::StaticType(), "toggleClass")
                    ->invoke(self, core::Span<core::Variant>(cls, 1))
                    .HasValue());
    EXPECT_TRUE(widget->HasClass(u8"warm"));
}

// Goes through the property records of both types instead of a fixed list, so a newly registered
// property is covered as well. BindTranslation must accept exactly the two translatable names, and
// BindPropertyBack must refuse them all.
TEST(NodeReflection, OnlyTooltipAndAriaLabelTranslateAndNothingBindsBack)
{
    auto widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    for (core::TypeInfo const* type : {&Node::StaticType(), &UIWidget::StaticType()})
    {
        for (u32 i = 0; i < type->propertyCount; ++i)
        {
            std::string const name = NodeReflectionName(type->properties[i].name);
            bool const bound = widget->BindTranslation(testing::View(name), u8"key", model, {}, {}, u8"fallback");
            EXPECT_EQ(bound, name == "tooltip" || name == "ariaLabel") << name;
            EXPECT_FALSE(widget->BindPropertyBack(testing::View(name), [](core::Variant const&) {})) << name;
        }
    }
    // The widget is in no scene and so has no localization. Both accepted bindings wrote their
    // fallback at once, with nothing to drain.
    EXPECT_EQ(testing::Text(widget->GetTooltipText()), "fallback");
    EXPECT_EQ(testing::Text(widget->GetAccessLabel()), "fallback");
}

// Style lookup goes by the "css" attribute and returns the record itself, so "nav-prev" leads to
// the property named "navPrev" while "navPrev" finds nothing. A registered property can lack a
// style name too: opacity and direction have setters, yet the lookup answers null.
TEST(NodeReflection, StyleNamesReachTheirSetters)
{
    auto widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
    core::PropertyInfo const* navPrev = detail::FindCssProperty(*widget, u8"nav-prev");
    ASSERT_NE(navPrev, nullptr);
    EXPECT_EQ(NodeReflectionName(navPrev->name), "navPrev");
    ASSERT_EQ(navPrev->set(core::Instance(widget.Get(), &UIWidget::StaticType()),
                           core::Variant::From(core::String(u8"back"))),
              core::detail::kStatusOk);
    EXPECT_EQ(testing::Text(widget->GetNavPrevious()), "back");
    for (char8_t const* name : {u8"opacity", u8"x", u8"width", u8"direction", u8"navPrev", u8"id"})
        EXPECT_EQ(detail::FindCssProperty(*widget, name), nullptr) << testing::Text(name);
    EXPECT_NE(detail::FindCssProperty(*widget, u8"aria-labelledby"), nullptr);
}

TEST(NodeReflection, TweensStartReplaceAndStop)
{
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    auto node = core::MakeRef<UIWidget>(core::DefaultAllocator());
    root->AddChild(node.Get());
    ActionManager* actions = node->GetActionManager();
    ASSERT_NE(actions, nullptr);
    // Later counts are compared with this baseline, so the test does not depend on what the scene
    // already runs.
    usize const before = actions->Count();

    // CreateTween only builds the tween; the action count stays the same until something starts
    // it. An easing text that cannot be read gives the default easing.
    core::RefPtr<Tween> made = node->CreateTween(u8"opacity", u8"0.5", 2.0f, u8"not an easing");
    ASSERT_TRUE(made);
    EXPECT_EQ(actions->Count(), before);
    EXPECT_EQ(made->GetTarget(), node.Get());
    EXPECT_EQ(made->GetEasing().m_kind, Easing().m_kind);
    EXPECT_EQ(made->GetEasing().m_x1, 0.25f);

    // The tween made above was not started, so there is nothing to stop on opacity.
    EXPECT_FALSE(node->StopAnimation(u8"opacity"));
    // SpringTo starts at once, which raises the count by one. Values out of range are clamped: a
    // stiffness of -1 becomes 0, and a mass of 0 becomes 0.0001.
    core::RefPtr<Tween> spring = node->SpringTo(u8"opacity", u8"0.2", -1.0f, 10.0f, 0.0f);
    ASSERT_TRUE(spring);
    EXPECT_TRUE(spring->IsSpring());
    EXPECT_EQ(spring->GetStiffness(), 0.0f);
    EXPECT_EQ(spring->GetMass(), 0.0001f);
    EXPECT_EQ(actions->Count(), before + 1);
    // A second spring on the property retargets the running one.
    core::RefPtr<Tween> again = node->SpringTo(u8"opacity", u8"0.9", 100.0f, 10.0f, 1.0f);
    EXPECT_EQ(again.Get(), spring.Get());
    EXPECT_EQ(testing::Text(again->GetTargetText()), "0.9");
    // Stopping goes by property, so asking for x leaves the opacity spring running. Stopping
    // opacity then marks the spring done and forgets it, which is why the second request answers
    // false.
    EXPECT_FALSE(node->StopAnimation(u8"x"));
    EXPECT_TRUE(node->StopAnimation(u8"opacity"));
    EXPECT_TRUE(spring->IsDone());
    EXPECT_FALSE(node->StopAnimation(u8"opacity"));
    // Playing null has no expectation attached; the call just has to return.
    node->Play(nullptr);
}

} // namespace
} // namespace foundation::gui
