// What a reflected GUI type's properties and methods accept and answer.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Widgets/Label.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

// Registers a small Node subtype with reflection and drives it through the resulting tables, to
// pin which argument types are taken, which error a refusal gives and what a call returns. The
// tests find a property or method entry by name, pair it with an Instance made from the object and
// its type info, and pass values in and out as Variants. The counter on the node shows whether an
// invocation reached the method body, which the returned result alone cannot prove.
class PatternNode : public Node
{
public:
    static core::TypeInfo const& StaticType()
    {
        // A function-local static runs the builder once, on the first call. Later calls hand out
        // the same info object, so pointers into its property and method tables stay usable across
        // a test.
        static core::TypeData const data = [] {
            core::TypeBuilder<PatternNode> builder("PatternNode", "rtti::test", &Node::StaticType());
            builder.AccessorProperty<&PatternNode::GetLevel, &PatternNode::SetLevel>("level");
            builder.AccessorProperty<&PatternNode::GetName, &PatternNode::SetName>("name");
            builder.AccessorProperty<&PatternNode::GetTitle, &PatternNode::SetTitle>("title");
            builder.Method<&PatternNode::Add>("add");
            // Echo takes and returns bare Variants, so its signature names no concrete types; the
            // two Node arguments declare them instead. The declaration does not block a call: an
            // i32 argument still reaches the body.
            builder.Method<&PatternNode::Echo, Node, Node>("echo");
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }

    f32 GetLevel() const { return level; }
    void SetLevel(f32 value) { level = value; }
    // View accessors: registered with the owned string type.
    core::StringView GetName() const { return name; }
    void SetName(core::StringView value) { name = core::String(value); }
    core::String GetTitle() const { return title; }
    void SetTitle(core::String const& value) { title = value; }
    // The cast drops the fraction of b, so Add(1, 2.0f) gives 3. Counting comes first, so each
    // entry into the body is recorded.
    i32 Add(i32 a, f32 b)
    {
        ++calls;
        return a + static_cast<i32>(b);
    }
    // Hands back whatever came in, which lets a test produce a result that contradicts the
    // declared Node type.
    core::Variant Echo(core::Variant const& value)
    {
        ++calls;
        return value;
    }

    f32 level = 0.5f;
    core::String name;
    core::String title;
    int calls = 0;
};

// Returns a pointer into the type's own table, or null when no entry has that name, so callers
// assert before they dereference it. The casts are there because reflected names are plain char
// while StringView reads char8_t.
core::PropertyInfo const* PatternProperty(core::TypeInfo const& type, char const* name)
{
    for (u32 i = 0; i < type.propertyCount; ++i)
        if (core::StringView(reinterpret_cast<char8_t const*>(type.properties[i].name)) ==
            core::StringView(reinterpret_cast<char8_t const*>(name)))
            return &type.properties[i];
    return nullptr;
}

core::MethodInfo const* PatternMethod(core::TypeInfo const& type, char const* name)
{
    for (u32 i = 0; i < type.methodCount; ++i)
        if (core::StringView(reinterpret_cast<char8_t const*>(type.methods[i].name)) ==
            core::StringView(reinterpret_cast<char8_t const*>(name)))
            return &type.methods[i];
    return nullptr;
}

TEST(GuiReflectionPattern, SettersTakeOnlyTheirExactTypes)
{
    PatternNode node;
    core::Instance const self(&node, &PatternNode::StaticType());
    core::TypeInfo const& type = PatternNode::StaticType();
    ASSERT_NE(PatternProperty(type, "name"), nullptr);
    // The getter returns a view, yet the property reports the owned String, the type it was
    // registered with.
    EXPECT_EQ(PatternProperty(type, "name")->type, &core::TypeOf<core::String>());

    struct Case
    {
        char const* property;
        core::Variant value;
        bool accepted;
    };
    // The rows run in order on one node, so an accepted row overwrites what earlier rows left.
    // Numbers are not converted: i32 2 and f64 2.0 are refused for an f32. A view is taken where
    // the setter takes a view, as for name, but not for title, whose setter wants a String.
    Case const cases[] = {
        {"level", core::Variant::From<i32>(2), false},
        {"level", core::Variant::From<f64>(2.0), false},
        {"level", core::Variant::From<f32>(2.0f), true},
        {"name", core::Variant::From(core::String(u8"owned")), true},
        {"name", core::Variant::From(core::StringView(u8"view")), true},
        {"name", core::Variant::From<i32>(1), false},
        {"title", core::Variant::From(core::StringView(u8"view")), false},
        {"title", core::Variant::From(core::String(u8"owned")), true},
    };
    for (Case const& c : cases)
    {
        core::PropertyInfo const* property = PatternProperty(type, c.property);
        ASSERT_NE(property, nullptr);
        core::Variant const before = property->get(self);
        core::Status const status = property->set(self, c.value);
        EXPECT_EQ(status == core::detail::kStatusOk, c.accepted) << c.property;
        if (!c.accepted)
        {
            EXPECT_EQ(status, core::detail::ToStatus(core::ErrorCode::InvalidArgument));
            // Only the type of the value is compared here; the contents are checked once after the
            // loop.
            core::Variant const after = property->get(self);
            EXPECT_EQ(after.Type(), before.Type());
        }
    }
    EXPECT_EQ(node.level, 2.0f);
    // "view" was the last accepted name, and the refused i32 that followed it left it in place.
    EXPECT_EQ(node.name, core::StringView(u8"view"));
    EXPECT_EQ(node.title, core::StringView(u8"owned"));
}

TEST(GuiReflectionPattern, TextReadsAreOwnedCopies)
{
    Label label;
    label.SetText(u8"first");
    core::PropertyInfo const* text = PatternProperty(Label::StaticType(), "text");
    ASSERT_NE(text, nullptr);
    core::Variant const read = text->get(core::Instance(&label, &Label::StaticType()));
    // Changing the label after the read is the point: a Variant that merely viewed the label's
    // text could not still answer "first".
    label.SetText(u8"second");
    ASSERT_TRUE(read.Is<core::String>());
    EXPECT_EQ(*static_cast<core::String const*>(read.Data()), core::StringView(u8"first"));
}

TEST(GuiReflectionPattern, MethodsCheckArgumentsBeforeRunning)
{
    PatternNode node;
    core::Instance const self(&node, &PatternNode::StaticType());
    core::MethodInfo const* add = PatternMethod(PatternNode::StaticType(), "add");
    ASSERT_NE(add, nullptr);
    core::Variant one[] = {core::Variant::From<i32>(1)};
    core::Variant three[] = {core::Variant::From<i32>(1), core::Variant::From<f32>(2.0f), core::Variant::From<i32>(3)};
    core::Variant wrongType[] = {core::Variant::From<i32>(1), core::Variant::From<f64>(2.0)};
    // One argument too few, one too many, then the right count with an f64 where Add takes an f32.
    // Each must give the same error.
    for (core::Span<core::Variant> args : {core::Span<core::Variant>(one, 1), core::Span<core::Variant>(three, 3),
                                           core::Span<core::Variant>(wrongType, 2)})
    {
        auto const result = add->invoke(self, args);
        ASSERT_FALSE(result.HasValue());
        EXPECT_EQ(result.Error(), core::ErrorCode::InvalidArgument);
    }
    // The counter is still zero, so the arguments were checked before the body could run.
    EXPECT_EQ(node.calls, 0);
    core::Variant good[] = {core::Variant::From<i32>(1), core::Variant::From<f32>(2.0f)};
    auto const sum = add->invoke(self, core::Span<core::Variant>(good, 2));
    ASSERT_TRUE(sum.HasValue());
    EXPECT_EQ(*static_cast<i32 const*>(sum.Value().Data()), 3);
    EXPECT_EQ(node.calls, 1);
}

TEST(GuiReflectionPattern, ADeclaredResultOfAnotherTypeIsAnEmptySuccess)
{
    PatternNode node;
    core::Instance const self(&node, &PatternNode::StaticType());
    core::MethodInfo const* echo = PatternMethod(PatternNode::StaticType(), "echo");
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->params[0].type(), &Node::StaticType());
    core::RefPtr<Node> other = core::MakeRef<Node>(core::DefaultAllocator());
    core::Variant number[] = {core::Variant::From<i32>(4)};
    core::Variant object[] = {core::Variant::From(other)};
    // The i32 goes through Echo and comes back, but it is no Node, so the caller gets a success
    // holding an empty Variant rather than an error.
    auto const refused = echo->invoke(self, core::Span<core::Variant>(number, 1));
    ASSERT_TRUE(refused.HasValue());
    EXPECT_TRUE(refused.Value().IsEmpty());
    auto const passed = echo->invoke(self, core::Span<core::Variant>(object, 1));
    ASSERT_TRUE(passed.HasValue());
    EXPECT_EQ(passed.Value().AsObject(), other.Get());
    // Both calls ran the body, including the one whose result was dropped.
    EXPECT_EQ(node.calls, 2);
}

} // namespace
} // namespace foundation::gui
