// Element tags: registration rules, aliases, allow-lists and creation.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/ElementTypes.h"
#include "Foundation/Gui/Node.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

// A node type with a creator, so it can be registered and also made by tag. The tag is the first
// name given to the builder.
class PanelElement : public Node
{
public:
    static core::TypeInfo const& StaticType()
    {
        // Built once, on the first call, and kept at one address, which is why the tests can
        // compare type infos by pointer.
        static core::TypeData const data = [] {
            core::TypeBuilder<PanelElement> builder("ElementTestPanel", "rtti::test", &Node::StaticType());
            builder.creator = core::TypeBuilder<PanelElement>::Creator();
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

// Same name as the panel, another type.
class RivalElement : public Node
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<RivalElement> builder("ElementTestPanel", "rtti::test2", &Node::StaticType());
            builder.creator = core::TypeBuilder<RivalElement>::Creator();
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

// It has a creator like the others, so what sets it apart is its base: it derives from the core
// object and not from Node.
class NotAnElement : public core::Object
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<NotAnElement> builder("ElementTestThing", "rtti::test", &core::Object::StaticType());
            builder.creator = core::TypeBuilder<NotAnElement>::Creator();
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

// Keeps the panel registered for one scope. The registry is shared by the whole process, so a tag
// left behind would break the check in the first test that it isn't there yet.
struct RegisteredPanel
{
    RegisteredPanel() { EXPECT_TRUE(ElementTypes::Register(PanelElement::StaticType())); }
    ~RegisteredPanel() { ElementTypes::Unregister(PanelElement::StaticType()); }
};

TEST(ElementTypeRegistry, RegistersNodeTypesOnceAndFindsExactTags)
{
    // Has to come before the guard below, which adds the tag.
    EXPECT_EQ(ElementTypes::Find(u8"ElementTestPanel"), nullptr);
    RegisteredPanel panel;
    // The same type again counts as success but adds no second entry, as the count of one at the
    // end shows. Another type under a taken tag is refused.
    EXPECT_TRUE(ElementTypes::Register(PanelElement::StaticType()));
    EXPECT_FALSE(ElementTypes::Register(RivalElement::StaticType()));
    EXPECT_FALSE(ElementTypes::Register(NotAnElement::StaticType()));
    EXPECT_EQ(ElementTypes::Find(u8"ElementTestPanel"), &PanelElement::StaticType());
    EXPECT_EQ(ElementTypes::Find(u8"elementtestpanel"), nullptr);
    EXPECT_EQ(ElementTypes::Find(u8"ElementTestThing"), nullptr);
    int seen = 0;
    ElementTypes::ForEach([&](core::StringView tag, core::TypeInfo const&) {
        if (tag == core::StringView(u8"ElementTestPanel"))
            ++seen;
    });
    EXPECT_EQ(seen, 1);
}

// The results match one pass over the aliases in the order added. Forward, "a" becomes "b" and
// then the panel's tag. Backward, the alias for "b" has gone by when "a" turns into "b", and no
// type has that tag.
TEST(ElementSets, AliasesChainOnlyInTheOrderAdded)
{
    RegisteredPanel panel;
    ElementSet forward = ElementSet::All();
    forward.Alias(u8"a", u8"b");
    forward.Alias(u8"b", u8"ElementTestPanel");
    EXPECT_EQ(forward.Resolve(u8"a"), &PanelElement::StaticType());

    ElementSet backward = ElementSet::All();
    backward.Alias(u8"b", u8"ElementTestPanel");
    backward.Alias(u8"a", u8"b");
    EXPECT_EQ(backward.Resolve(u8"a"), nullptr);
    EXPECT_EQ(backward.Resolve(u8"b"), &PanelElement::StaticType());
}

TEST(ElementSets, AllowListsAndCreation)
{
    RegisteredPanel panel;
    ElementSet none = ElementSet::None();
    EXPECT_EQ(none.Resolve(u8"ElementTestPanel"), nullptr);
    // The panel was registered all along, so it is the allow-list alone that kept the tag from
    // resolving.
    none.Allow(u8"ElementTestPanel");
    EXPECT_EQ(none.Resolve(u8"ElementTestPanel"), &PanelElement::StaticType());
    // An alias doesn't open the list: its target is neither allowed nor registered.
    none.Alias(u8"box", u8"Other");
    EXPECT_EQ(none.Resolve(u8"box"), nullptr);

    ElementSet all = ElementSet::All();
    core::RefPtr<Node> made = all.Create(u8"ElementTestPanel", core::DefaultAllocator());
    ASSERT_TRUE(made);
    EXPECT_EQ(&made->GetType(), &PanelElement::StaticType());
    // Creation gives an empty pointer for a type that isn't registered, an unknown tag and an
    // alias that leads nowhere.
    EXPECT_FALSE(all.Create(u8"ElementTestThing", core::DefaultAllocator()));
    EXPECT_FALSE(all.Create(u8"Missing", core::DefaultAllocator()));
    EXPECT_FALSE(none.Create(u8"box", core::DefaultAllocator()));
}

} // namespace
} // namespace foundation::gui
