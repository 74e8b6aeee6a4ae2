// Element tags: registration rules, aliases, allow-lists and creation.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

// The plain valid case: derived from Node, with a creator and without an "element" attribute, so
// its tag is its type name.
class PanelElement : public Node
{
public:
    static core::TypeInfo const& StaticType()
    {
        // The data is built once, on the first call, and then stays at one address. The tests rely
        // on that when they compare types by the address of their info.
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
            // The name matches PanelElement's and so claims the same tag, while the second
            // argument differs, which keeps the two types distinct.
            core::TypeBuilder<RivalElement> builder("ElementTestPanel", "rtti::test2", &Node::StaticType());
            builder.creator = core::TypeBuilder<RivalElement>::Creator();
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

// Has a creator but derives from core::Object, so the missing Node base is the only reason to
// refuse it.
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

// Claims the tag "Label" through its "element" attribute.
class LabelImpostor : public Node
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<LabelImpostor> builder("ElementTestImpostor", "rtti::test", &Node::StaticType());
            builder.creator = core::TypeBuilder<LabelImpostor>::Creator();
            // The type's own name is free; the clash with Label comes from this attribute alone.
            builder.Attribute("element", core::String(u8"Label"));
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

// Derives from Node but sets no creator, the other half of the rule that NotAnElement tests.
class CreatorlessNode : public Node
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<CreatorlessNode> builder("ElementTestBare", "rtti::test", &Node::StaticType());
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

// Tagged "Screens" by attribute; an attribute that is no string is ignored.
class AttributedElement : public Node
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<AttributedElement> builder("ElementTestStack", "rtti::test", &Node::StaticType());
            builder.creator = core::TypeBuilder<AttributedElement>::Creator();
            builder.Attribute("element", core::String(u8"ElementTestScreens"));
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

class NumberAttributed : public Node
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<NumberAttributed> builder("ElementTestNumbered", "rtti::test", &Node::StaticType());
            builder.creator = core::TypeBuilder<NumberAttributed>::Creator();
            // An integer where a string is expected: the attribute is passed over and the type
            // name serves as the tag.
            builder.Attribute("element", 7);
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

// Distinct element types, enough to make the registry grow.
template <int N>
class NumberedElement : public Node
{
public:
    static core::TypeInfo const& StaticType()
    {
        // Indexed by N, so N must be 0 to 7; a larger set of elements needs more names here.
        static char const* const kNames[] = {"ElementTestN0", "ElementTestN1", "ElementTestN2", "ElementTestN3",
                                             "ElementTestN4", "ElementTestN5", "ElementTestN6", "ElementTestN7"};
        // Each instantiation has its own static data and so its own TypeInfo, which makes every N
        // a separate type to the registry.
        static core::TypeData const data = [] {
            core::TypeBuilder<NumberedElement> builder(kNames[N], "rtti::test", &Node::StaticType());
            builder.creator = core::TypeBuilder<NumberedElement>::Creator();
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

// Calls fn for each number in the sequence, in ascending order. It takes a plain function pointer,
// so the lambdas passed in cannot capture.
template <int... N>
void ForNumberedElements(std::integer_sequence<int, N...>, void (*fn)(core::TypeInfo const&))
{
    (fn(NumberedElement<N>::StaticType()), ...);
}

// Counts by walking the registry, since Find returns a single type and could not reveal a tag that
// was entered twice.
usize CountTag(core::StringView wanted)
{
    usize count = 0;
    ElementTypes::ForEach([&](core::StringView tag, core::TypeInfo const&) {
        if (tag == wanted)
            ++count;
    });
    return count;
}

// Keeps PanelElement registered for the length of a scope. The registry is shared by the tests of
// the process, so an entry left behind would break those that expect the tag to be free.
struct RegisteredPanel
{
    RegisteredPanel() { EXPECT_TRUE(ElementTypes::Register(PanelElement::StaticType())); }
    ~RegisteredPanel() { ElementTypes::Unregister(PanelElement::StaticType()); }
};

TEST(ElementTypeRegistry, RegistersNodeTypesOnceAndFindsExactTags)
{
    // Also shows that no earlier test has left the panel registered.
    EXPECT_EQ(ElementTypes::Find(u8"ElementTestPanel"), nullptr);
    RegisteredPanel panel;
    // Registering the same type again succeeds without a second entry, as the count of 1 at the
    // end shows. RivalElement has the same tag but is another type, so it is refused.
    EXPECT_TRUE(ElementTypes::Register(PanelElement::StaticType()));
    EXPECT_FALSE(ElementTypes::Register(RivalElement::StaticType()));
    EXPECT_FALSE(ElementTypes::Register(NotAnElement::StaticType()));
    EXPECT_EQ(ElementTypes::Find(u8"ElementTestPanel"), &PanelElement::StaticType());
    // Tags are matched with their exact case.
    EXPECT_EQ(ElementTypes::Find(u8"elementtestpanel"), nullptr);
    EXPECT_EQ(ElementTypes::Find(u8"ElementTestThing"), nullptr);
    int seen = 0;
    ElementTypes::ForEach([&](core::StringView tag, core::TypeInfo const&) {
        if (tag == core::StringView(u8"ElementTestPanel"))
            ++seen;
    });
    EXPECT_EQ(seen, 1);
}

TEST(ElementTypeRegistry, RefusalsLogOneErrorAndKeepTheHolder)
{
    RegisterGuiElements();
    // The second call must change nothing: Label is still counted once.
    RegisterGuiElements();
    EXPECT_EQ(CountTag(u8"Label"), 1u);
    EXPECT_TRUE(ElementTypes::Register(Label::StaticType()));
    EXPECT_EQ(CountTag(u8"Label"), 1u);
    // The type of a registered element can also be found by its id in the global type registry.
    EXPECT_NE(core::GlobalTypeRegistry().FindById(Label::StaticType().id), nullptr);
    EXPECT_EQ(ElementTypes::Find(u8"label"), nullptr);

    struct Case
    {
        core::TypeInfo const* type;
        char const* message;
    };
    Case const cases[] = {
        {&LabelImpostor::StaticType(), "the element tag 'Label' is taken by another type (Label); not registered"},
        {&NotAnElement::StaticType(), "'ElementTestThing' is not an element type: a reflected Node type with a creator"},
        {&CreatorlessNode::StaticType(), "'ElementTestBare' is not an element type: a reflected Node type with a creator"},
    };
    for (Case const& c : cases)
    {
        // A new capture for every case, so the comparison below demands exactly one error per
        // refusal and none carried over from the case before.
        foundation::testing::LogCapture log;
        EXPECT_FALSE(ElementTypes::Register(*c.type)) << c.message;
        EXPECT_EQ(log.Messages(core::LogLevel::Error, "GUI"), std::vector<std::string>{c.message});
    }
    // The refused impostor neither replaced Label nor added a second entry for the tag.
    EXPECT_EQ(ElementTypes::Find(u8"Label"), &Label::StaticType());
    EXPECT_EQ(CountTag(u8"Label"), 1u);
}

TEST(ElementTypeRegistry, OnlyAStringAttributeTagsAType)
{
    EXPECT_EQ(ElementTypes::TagOf(AttributedElement::StaticType()), core::StringView(u8"ElementTestScreens"));
    EXPECT_EQ(ElementTypes::TagOf(NumberAttributed::StaticType()), core::StringView(u8"ElementTestNumbered"));
    ASSERT_TRUE(ElementTypes::Register(AttributedElement::StaticType()));
    EXPECT_EQ(ElementTypes::Find(u8"ElementTestScreens"), &AttributedElement::StaticType());
    // With a string attribute the type's own name is no tag at all, not even a second one.
    EXPECT_EQ(ElementTypes::Find(u8"ElementTestStack"), nullptr);
    ElementTypes::Unregister(AttributedElement::StaticType());
}

TEST(ElementTypeRegistry, UnregisterKeepsOrderAndAllowsAgain)
{
    // Returns the three test types in registry order and skips the rest, because other tests may
    // have registered the GUI elements for good.
    auto order = [] {
        std::vector<core::TypeInfo const*> seen;
        ElementTypes::ForEach([&](core::StringView, core::TypeInfo const& type) {
            if (&type == &PanelElement::StaticType() || &type == &AttributedElement::StaticType() ||
                &type == &NumberAttributed::StaticType())
                seen.push_back(&type);
        });
        return seen;
    };
    ASSERT_TRUE(ElementTypes::Register(PanelElement::StaticType()));
    ASSERT_TRUE(ElementTypes::Register(AttributedElement::StaticType()));
    ASSERT_TRUE(ElementTypes::Register(NumberAttributed::StaticType()));
    ElementTypes::Unregister(AttributedElement::StaticType());
    // Removing a type that is no longer registered does nothing.
    ElementTypes::Unregister(AttributedElement::StaticType());
    // The neighbours keep their relative order when the entry between them goes.
    EXPECT_EQ(order(), (std::vector<core::TypeInfo const*>{&PanelElement::StaticType(), &NumberAttributed::StaticType()}));
    EXPECT_EQ(ElementTypes::Find(u8"ElementTestScreens"), nullptr);
    EXPECT_TRUE(ElementTypes::Register(AttributedElement::StaticType()));
    // A type registered again joins at the end and does not get its old place back.
    EXPECT_EQ(order().back(), &AttributedElement::StaticType());
    // The loop runs over the vector that order() returned, so removing entries does not disturb
    // it.
    for (core::TypeInfo const* type : order())
        ElementTypes::Unregister(*type);
}

// The walk covers the entries there were when it began, whatever fn changes.
TEST(ElementTypeRegistry, ForEachSurvivesCallbacksThatRegisterAndUnregister)
{
    ASSERT_TRUE(ElementTypes::Register(PanelElement::StaticType()));
    ASSERT_TRUE(ElementTypes::Register(NumberAttributed::StaticType()));
    std::vector<core::TypeInfo const*> before;
    // Taken from the registry itself, so the test holds whether or not the GUI elements are
    // registered.
    ElementTypes::ForEach([&](core::StringView, core::TypeInfo const& type) { before.push_back(&type); });
    std::vector<core::TypeInfo const*> seen;
    // The first call grows the table past its first block and shifts it.
    ElementTypes::ForEach([&](core::StringView, core::TypeInfo const& type) {
        seen.push_back(&type);
        // Only the first call changes the registry: nine types are added and the panel is removed
        // while the walk is under way.
        if (seen.size() == 1)
        {
            ForNumberedElements(std::make_integer_sequence<int, 8>(),
                                [](core::TypeInfo const& added) { ElementTypes::Register(added); });
            ElementTypes::Register(AttributedElement::StaticType());
            ElementTypes::Unregister(PanelElement::StaticType());
        }
    });
    // The walk still reports the panel, although it was removed, and none of the nine added types.
    EXPECT_EQ(seen, before);
    // The changes made inside the callback did take effect; they were only kept out of the running
    // walk.
    EXPECT_EQ(ElementTypes::Find(u8"ElementTestPanel"), nullptr);
    EXPECT_EQ(ElementTypes::Find(u8"ElementTestN7"), &NumberedElement<7>::StaticType());
    // Removes what this test added. The panel is already gone through the callback.
    ElementTypes::Unregister(AttributedElement::StaticType());
    ElementTypes::Unregister(NumberAttributed::StaticType());
    ForNumberedElements(std::make_integer_sequence<int, 8>(),
                        [](core::TypeInfo const& type) { ElementTypes::Unregister(type); });
}

TEST(ElementSets, AliasesChainOnlyInTheOrderAdded)
{
    RegisteredPanel panel;
    // Aliases apply as if in one pass in the order added: "a" becomes "b", and the later entry
    // turns "b" into the panel's tag.
    ElementSet forward = ElementSet::All();
    forward.Alias(u8"a", u8"b");
    forward.Alias(u8"b", u8"ElementTestPanel");
    EXPECT_EQ(forward.Resolve(u8"a"), &PanelElement::StaticType());

    // Here the entry for "b" has already been passed when "a" becomes "b". The name stays "b",
    // which is no registered tag, so the result is null; asking for "b" itself still works.
    ElementSet backward = ElementSet::All();
    backward.Alias(u8"b", u8"ElementTestPanel");
    backward.Alias(u8"a", u8"b");
    EXPECT_EQ(backward.Resolve(u8"a"), nullptr);
    EXPECT_EQ(backward.Resolve(u8"b"), &PanelElement::StaticType());
}

TEST(ElementSets, AllowListsAndCreation)
{
    RegisteredPanel panel;
    // Starts with nothing allowed, so even a registered tag is unknown until Allow names it.
    ElementSet none = ElementSet::None();
    EXPECT_EQ(none.Resolve(u8"ElementTestPanel"), nullptr);
    none.Allow(u8"ElementTestPanel");
    EXPECT_EQ(none.Resolve(u8"ElementTestPanel"), &PanelElement::StaticType());
    // An alias grants nothing by itself: its target "Other" is neither allowed nor registered, so
    // "box" resolves to null.
    none.Alias(u8"box", u8"Other");
    EXPECT_EQ(none.Resolve(u8"box"), nullptr);

    ElementSet all = ElementSet::All();
    core::RefPtr<Node> made = all.Create(u8"ElementTestPanel", core::DefaultAllocator());
    ASSERT_TRUE(made);
    // Checks the type of the object made, so a plain Node from a wrong creator would not pass.
    EXPECT_EQ(&made->GetType(), &PanelElement::StaticType());
    // Create gives an empty pointer for a tag that does not resolve, so callers have to test the
    // result.
    EXPECT_FALSE(all.Create(u8"ElementTestThing", core::DefaultAllocator()));
    EXPECT_FALSE(all.Create(u8"Missing", core::DefaultAllocator()));
    EXPECT_FALSE(none.Create(u8"box", core::DefaultAllocator()));
}

} // namespace
} // namespace foundation::gui
