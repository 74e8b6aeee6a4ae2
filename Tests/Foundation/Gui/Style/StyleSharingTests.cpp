// A pass shares one cascade among widgets that cannot tell it apart; every
// widget's computed style must still be the one it resolves to on its own.
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Label.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// Tree root used by the screens in these tests. It holds an element table of its own and hands
// that out through GetElementTable, so two screens built one after the other do not work on the
// same table.
class SharingRoot : public UIWidget
{
public:
    // No sheet below selects the tag "root", so the root takes no rule by its tag.
    SharingRoot() : table(core::MakeRef<ElementTable>(core::DefaultAllocator())) { SetTag(u8"root"); }
    ElementTable* GetElementTable() override { return table.Get(); }

    core::RefPtr<ElementTable> table;
};

// Builds a container under the parent. Its tag is what selectors such as "group .item" match, and
// classes is a space-separated list that may be empty. The returned reference lets the caller keep
// hold of the widget besides its place in the tree.
core::RefPtr<UIWidget> SharingGroup(Node& parent, char const* classes)
{
    core::RefPtr<UIWidget> widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
    widget->SetTag(u8"group");
    widget->AddClasses(View(classes));
    parent.AddChild(widget.Get());
    return widget;
}

// Builds a button with the class "item", which nearly every rule in these tests selects. Cases
// make an item differ by changing it after this returns, so two items start out alike in
// everything but their text and place.
core::RefPtr<Button> SharingItem(Node& parent, char const* text)
{
    core::RefPtr<Button> button = core::MakeRef<Button>(core::DefaultAllocator());
    button->AddClasses(u8"item");
    button->SetText(View(text));
    parent.AddChild(button.Get());
    return button;
}

// The style resolved for the widget alone, under its parent's cached one.
ResolvedStyle ResolvedAlone(StyleManager const& manager, UIWidget const& widget)
{
    // Looks for the nearest ancestor that has a cached style, stepping over nodes that have none.
    // The ancestors must have been styled by this manager first; otherwise parent stays null and
    // nothing is inherited.
    ResolvedStyle const* parent = nullptr;
    for (Node const* up = widget.GetParent(); up != nullptr && parent == nullptr; up = up->GetParent())
        parent = manager.CachedStyle(*up);
    // Resolves from the widget's own inputs and the subtree sheets over it. Keywords such as
    // inherit are then settled against that same parent, so that the result can be compared with
    // what a pass put in the cache.
    ResolvedStyle style = manager.ResolveFor(widget, manager.SubtreeSheetsOver(widget), StringView(), parent, 0);
    style.SettleKeywords(parent);
    return style;
}

// Spells a resolved style as text, so that two styles can be compared and a failure shows both.
// Properties are written in stored order, so the same declarations in another order count as a
// difference. The importance of ordinary properties is written out, that of custom ones is not;
// DescribeCustoms covers that.
std::string DescribeShared(ResolvedStyle const& style)
{
    std::string out;
    for (ResolvedProperty const& property : style.Properties())
    {
        out += Text(property.name.View()) + ": " + Text(property.text.View());
        out += property.important ? " !important; " : "; ";
    }
    if (style.Customs())
    {
        for (CustomProperties::Entry const& entry : style.Customs()->Entries())
            out += Text(entry.property.name.View()) + ": " + Text(entry.property.text.View()) + "; ";
    }
    return out;
}

// The tree one case works on. It holds references to its groups and items, so they stay alive
// while a test changes and restyles them. The root is a plain member declared first, so it is
// destroyed after all the references.
struct SharingScreen
{
    SharingRoot root;
    // The two widgets the case tells apart, and a twin of the first resolved
    // after the second, so a kept cascade is looked up for both.
    core::RefPtr<Button> first;
    core::RefPtr<Button> second;
    core::RefPtr<Button> twin;
    core::Array<core::RefPtr<UIWidget>> groups;

    ~SharingScreen()
    {
        // Children are detached while the root is still whole: the destructor body runs before any
        // member is destroyed.
        for (auto& group : groups)
            root.RemoveChild(group.Get());
        for (Button* item : {first.Get(), second.Get(), twin.Get()})
        {
            // Siblings and Cousins put their items under groups, so those are left alone here. The
            // test on the parent lets through an item placed directly under the root, and the null
            // test covers a screen that was never filled.
            if (item != nullptr && item->GetParent() == &root)
                root.RemoveChild(item);
        }
    }

    // first, second and twin side by side in one group.
    void Siblings(char const* groupClasses = "")
    {
        // Within the group the items are children 1, 2 and 3 in this order. The nth-child cases
        // rely on second being number 2 and twin being number 3.
        UIWidget& group = *groups.EmplaceBack(SharingGroup(root, groupClasses));
        first = SharingItem(group, "A");
        second = SharingItem(group, "B");
        twin = SharingItem(group, "A");
    }
    // first and twin under one group, second under another.
    void Cousins(char const* firstGroup, char const* secondGroup)
    {
        // The references are to the widgets, not to the array's slots, so they stay good when a
        // later EmplaceBack makes the array grow.
        UIWidget& one = *groups.EmplaceBack(SharingGroup(root, firstGroup));
        UIWidget& other = *groups.EmplaceBack(SharingGroup(root, secondGroup));
        // The twin gets a parent of its own that carries the same classes as the first's. A style
        // shared between first and twin is therefore shared across two distinct parents. In groups
        // the order is 0 for first, 1 for second and 2 for twin.
        UIWidget& again = *groups.EmplaceBack(SharingGroup(root, firstGroup));
        first = SharingItem(one, "A");
        second = SharingItem(other, "B");
        twin = SharingItem(again, "A");
    }
};

// Styles each tree in one pass, then checks every item in two ways: its cached style must read the
// same as the one resolved for it alone, and one named property must have the text the case gives.
// The second check catches the case where both ways of resolving agree on a wrong value.
TEST(StyleSharing, NoWidgetGetsAStyleItWouldNotResolveAlone)
{
    struct Case
    {
        char const* what;
        char const* sheet;
        // Runs before the manager exists, so whatever it sets on the widgets is already there when
        // the first pass matches them.
        std::function<void(SharingScreen&)> build;
        char const* property;
        // Null when the exact text is not fixed by the case. Then the two texts need only differ,
        // as for a border colour taken from a red and a blue parent. Both are null or neither,
        // since only this one is tested before both are compared.
        char const* firstText;
        char const* secondText;
    };
    // Each row names the one thing that tells second from first. For the position row, first is
    // child 1 and keeps 1px, second is child 2 and matches nth-child(2) for 2px, and twin is child
    // 3 and must be back at 1px. The last two rows turn it round: nothing that matters to the
    // width differs, so the values must agree.
    Case const cases[] = {
        {"a class", ".item { width: 1px } .b { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); s.second->AddClasses(u8"b"); }, "width", "1px", "2px"},
        {"an id", ".item { width: 1px } #b { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetId(u8"b"); }, "width", "1px", "2px"},
        {"an attribute", ".item { width: 1px } [name=b] { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetName(core::String(u8"b")); }, "width", "1px", "2px"},
        {"hover", ".item { width: 1px } .item:hover { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetForcedStyleStates(StyleState::Hover); }, "width", "1px", "2px"},
        {"focus", ".item { width: 1px } .item:focus { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetForcedStyleStates(StyleState::Focus); }, "width", "1px", "2px"},
        {"an inline style", ".item { width: 1px }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetInlineStyle(u8"width", u8"2px"); }, "width", "1px", "2px"},
        {"an inline custom property", ".item { --w: 1px; width: var(--w) }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetInlineStyle(u8"--w", u8"2px"); }, "width", "1px", "2px"},
        {"the position among siblings", ".item { width: 1px } .item:nth-child(2) { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); }, "width", "1px", "2px"},
        {"a custom property of the parent", ".one { --w: 1px } .two { --w: 2px } .item { width: var(--w) }",
         [](SharingScreen& s) { s.Cousins("one", "two"); }, "width", "1px", "2px"},
        {"an inline custom property of the parent", ".one { --w: 1px } .item { width: var(--w) }",
         [](SharingScreen& s) {
             // All three groups have the same class, so the same rules match every item. Only the
             // value that var(--w) reads from the parent differs.
             s.Cousins("one", "one");
             // The items' parents are made by SharingGroup as UIWidget, which is what makes this
             // cast valid.
             static_cast<UIWidget*>(s.second->GetParent())->SetInlineStyle(u8"--w", u8"2px");
         },
         "width", "1px", "2px"},
        {"an explicitly inherited value", ".one { width: 1px } .two { width: 2px } .item { width: inherit }",
         [](SharingScreen& s) { s.Cousins("one", "two"); }, "width", "1px", "2px"},
        {"the parent's colour", ".one { color: #ff0000 } .two { color: #0000ff } .item { border-color: currentcolor }",
         [](SharingScreen& s) { s.Cousins("one", "two"); }, "border-top-color", nullptr, nullptr},
        {"nothing", ".item { width: 1px }", [](SharingScreen& s) { s.Siblings(); }, "width", "1px", "1px"},
        {"nothing but the parent", ".one { height: 3px } .two { height: 3px } .item { width: 1px }",
         [](SharingScreen& s) { s.Cousins("one", "two"); }, "width", "1px", "1px"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The screen is declared before the manager, so the manager is destroyed first, while the
        // widgets it styled still exist. Both are new for every case, so nothing cached carries
        // over.
        SharingScreen screen;
        c.build(screen);
        StyleManager manager(CSSParser::Parse(View(c.sheet), u8"test", nullptr));
        // Fills the cache that the checks below read. ResolvedAlone needs it too, for the style of
        // the parent.
        manager.ApplyTree(screen.root);
        for (Button* widget : {screen.first.Get(), screen.second.Get(), screen.twin.Get()})
        {
            ResolvedStyle const* cached = manager.CachedStyle(*widget);
            // Stops the test here if the item was not styled, since the next line and the lookups
            // after the loop dereference the cached style.
            ASSERT_NE(cached, nullptr);
            EXPECT_EQ(DescribeShared(*cached), DescribeShared(ResolvedAlone(manager, *widget)));
        }
        StringView const property = View(c.property);
        StringView const first = manager.CachedStyle(*screen.first)->Get(property, StringView());
        StringView const second = manager.CachedStyle(*screen.second)->Get(property, StringView());
        // The twin is resolved after second, so this fails if second's style was handed on to it
        // or replaced the one kept for first.
        EXPECT_EQ(Text(manager.CachedStyle(*screen.twin)->Get(property, StringView())), Text(first));
        if (c.firstText != nullptr)
        {
            EXPECT_EQ(Text(first), c.firstText);
            EXPECT_EQ(Text(second), c.secondText);
        }
        else
            EXPECT_NE(Text(first), Text(second));
    }
}

// Declared ahead because DescribeTree needs it, while the definition stands further down with the
// text style tests.
std::string DescribeText(UINode::TextStyle const& style);

// Every widget's computed style and applied values, walked in tree order.
void DescribeTree(StyleManager const& manager, Node const& node, std::string& out)
{
    // A plain node yields null here and adds no line of its own, but its children are still walked
    // below.
    if (UIWidget const* widget = StyleSelector::AsWidget(&node))
    {
        ResolvedStyle const* cached = manager.CachedStyle(*widget);
        // A widget without a cached style is written as "(none)" instead of being left out, so a
        // widget styled in one tree and missed in the other shows as a difference.
        out += cached != nullptr ? DescribeShared(*cached) : std::string("(none)");
        LayoutStyle const& layout = widget->GetLayoutStyle();
        core::Color const colour = widget->GetTextStyle().Color;
        // Besides the cascade's result, this records what was applied to the widget. A matching
        // cascade with a value wrongly applied, or not applied at all, is caught this way.
        // std::to_string writes six decimals, so a smaller difference does not show.
        out += " | width " + std::to_string(static_cast<int>(layout.width.unit)) + " " +
               std::to_string(layout.width.value) + " colour " + std::to_string(colour.r) + " " +
               std::to_string(colour.g) + " " + std::to_string(colour.b) + " enabled " +
               std::to_string(widget->IsEnabled()) + " text " + DescribeText(widget->GetTextStyle());
        NodeBox const& box = widget->GetBox();
        // Of the background only the red channel is written. That is enough to tell the box
        // colours used below apart: #ff0000 gives 1 and #0000ff gives 0.
        out += " box " + std::to_string(box.background.r) + " " + std::to_string(box.radii.topLeft) + " " +
               std::to_string(box.radii.bottomRight) + " " + std::to_string(box.borderWidths.top) + "\n";
    }
    for (u64 i = 0; i < node.ChildCount(); ++i)
    {
        if (Node const* child = node.GetChildAt(i))
            DescribeTree(manager, *child, out);
    }
}

// One widget at a time, outside a pass: nothing is shared or kept between them.
void ApplyEachAlone(StyleManager& manager, Node& node)
{
    // The node passed in is not const, so taking const off the pointer to the same object is
    // allowed. The widget is styled before the loop goes to its children, because a child inherits
    // from what its parent was given.
    if (UIWidget* widget = const_cast<UIWidget*>(StyleSelector::AsWidget(&node)))
        manager.ApplyTo(*widget);
    for (u64 i = 0; i < node.ChildCount(); ++i)
    {
        if (Node* child = node.GetChildAt(i))
            ApplyEachAlone(manager, *child);
    }
}

// Widgets that no selector tells apart by siblings, positions, attributes or
// languages are matched once a pass; every widget must still get what it gets
// restyled alone, one by one on a tree built alike.
TEST(StyleSharing, WidgetsMatchedOnceGetWhatEachMatchesAlone)
{
    // One difference between first and second, as in the test above, but judged by the whole
    // description of each item and not by a single property.
    struct Case
    {
        char const* what;
        char const* sheet;
        std::function<void(SharingScreen&)> build;
        // Whether first and second must differ in the reference.
        bool differ;
    };
    // Puts each item in an inner group inside an outer one. The inner groups are alike, so the
    // items can be told apart only by a grandparent. In groups the outer ones come first, at 0 to
    // 2, and the inner ones follow at 3 to 5.
    auto const nested = [](SharingScreen& s, char const* firstOuter, char const* secondOuter) {
        UIWidget& one = *s.groups.EmplaceBack(SharingGroup(s.root, firstOuter));
        UIWidget& other = *s.groups.EmplaceBack(SharingGroup(s.root, secondOuter));
        UIWidget& again = *s.groups.EmplaceBack(SharingGroup(s.root, firstOuter));
        s.first = SharingItem(*s.groups.EmplaceBack(SharingGroup(one, "inner")), "A");
        s.second = SharingItem(*s.groups.EmplaceBack(SharingGroup(other, "inner")), "B");
        s.twin = SharingItem(*s.groups.EmplaceBack(SharingGroup(again, "inner")), "A");
    };
    Case const cases[] = {
        {"a class", ".item { width: 1px } .b { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); s.second->AddClasses(u8"b"); }, true},
        {"the order of equal classes", ".item { width: 1px } .b.c { width: 2px }",
         [](SharingScreen& s) {
             // The class lists hold the same names in another order. ".b.c" matches all three
             // items, so each must end at 2px and the descriptions must be equal.
             s.Siblings();
             s.first->AddClasses(u8"b c");
             s.second->AddClasses(u8"c b");
             s.twin->AddClasses(u8"b c");
         },
         false},
        {"an id", ".item { width: 1px } #b { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetId(u8"b"); }, true},
        {"a tag", ".item { width: 1px } other.item { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetTag(u8"other"); }, true},
        {"hover", ".item { width: 1px } .item:hover { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetForcedStyleStates(StyleState::Hover); }, true},
        {"active", ".item { width: 1px } .item:active { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetForcedStyleStates(StyleState::Active); }, true},
        {"checked", ".item { width: 1px } .item:checked { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetForcedStyleStates(StyleState::Checked); }, true},
        {"disabled by code", ".item { width: 1px } .item:disabled { width: 2px }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetEnabled(false); }, true},
        {"the parent's class", ".item { width: 1px } .two .item { width: 2px }",
         [](SharingScreen& s) { s.Cousins("one", "two"); }, true},
        {"the parent's class under a child combinator", ".item { width: 1px } .one > .item { width: 2px }",
         [](SharingScreen& s) { s.Cousins("one", "two"); }, true},
        {"a grandparent's class", ".item { width: 1px } .two .item { width: 2px }",
         [&nested](SharingScreen& s) { nested(s, "one", "two"); }, true},
        {"a grandparent's class under child combinators", ".item { width: 1px } .two > .inner > .item { width: 2px }",
         [&nested](SharingScreen& s) { nested(s, "one", "two"); }, true},
        {"the parent's hover", ".item { width: 1px } group:hover .item { width: 2px }",
         [](SharingScreen& s) {
             // The groups have no classes at all, so "group:hover" tells them apart by state
             // alone.
             s.Cousins("", "");
             static_cast<UIWidget*>(s.second->GetParent())->SetForcedStyleStates(StyleState::Hover);
         },
         true},
        {"a parent its own style disables", ".off { enabled: false } .item { width: 1px } group:disabled .item { width: 2px }",
         [](SharingScreen& s) { s.Cousins("", "off"); }, true},
        {"a parent's inherited colour", ".one { color: #ff0000 } .two { color: #0000ff } .item { width: 1px }",
         [](SharingScreen& s) { s.Cousins("one", "two"); }, true},
        {"an inline style", ".item { width: 1px }",
         [](SharingScreen& s) { s.Siblings(); s.second->SetInlineStyle(u8"width", u8"2px"); }, true},
        {"a property code pinned", ".item { width: 1px }",
         [](SharingScreen& s) {
             s.Siblings();
             // Reads the whole layout, changes the width and stores it back through the public
             // setter, before any sheet is applied. The rule asks for 1px, but the second item
             // must keep its 7 points, so a width applied to the first cannot be handed to it
             // unseen.
             LayoutStyle pinned = s.second->GetLayoutStyle();
             pinned.width = LayoutLength::Points(7.0f);
             s.second->SetLayoutStyle(pinned);
         },
         true},
        {"a subtree sheet", ".item { width: 1px }",
         [](SharingScreen& s) { s.Cousins("one", "one"); }, true},
        {"nothing", ".item { width: 1px } .one .item { color: #00ff00 }",
         [](SharingScreen& s) { s.Cousins("one", "one"); }, false},
        {"an unstyled vertical alignment", ".item { color: #ff0000 }",
         [](SharingScreen& s) {
             s.Siblings();
             // Unlike the other setters in this table, this one runs under a StyleWriteScope. No
             // rule declares an alignment, so the cascade is the same for both items, and yet
             // second must still show Bottom in its text style where first does not.
             Node::StyleWriteScope const scope(*s.second);
             s.second->SetTextAlignment(TextHAlign::Start, TextVAlign::Bottom);
         },
         true},
        {"a colour code pinned", ".item { color: #ff0000 }",
         [](SharingScreen& s) {
             s.Siblings();
             // The rule gives red to every item. Blue set by code has to hold against it, so equal
             // matched rules must not lead to equal applied values.
             s.second->SetTextColor(core::Color(0.0f, 0.0f, 1.0f, 1.0f));
         },
         true},
        {"a colour code pinned to the one it had", ".item { color: #ff0000 }",
         [](SharingScreen& s) {
             s.Siblings();
             // The value does not change here, but the setting counts. First takes red from the
             // rule, while second must keep the colour it had before any pass.
             s.second->SetTextColor(s.second->GetTextColor());
         },
         true},
        {"a parent's colour code set", ".item { width: 1px }",
         [](SharingScreen& s) {
             s.Cousins("one", "one");
             // Only the group of first is coloured. Its item declares no colour and inherits
             // green, while second and twin, whose groups have the same class, must not pick it
             // up.
             static_cast<UIWidget*>(s.first->GetParent())->SetTextColor(core::Color(0.0f, 1.0f, 0.0f, 1.0f));
         },
         true},
        {"a class giving another box", ".item { background-color: #ff0000 } .b { background-color: #0000ff }",
         [](SharingScreen& s) {
             s.Siblings();
             s.second->AddClasses(u8"b");
         },
         true},
        {"a size the corners read", ".item { border-radius: 50%; background-color: #ff0000 }",
         [](SharingScreen& s) {
             s.Siblings();
             // The rules and the percentage are the same for both items, but the radii in the box
             // depend on the widget's size. A box worked out for first therefore cannot stand for
             // a second item of 40 by 20.
             s.second->SetSize(core::Float2(40.0f, 20.0f));
         },
         true},
        {"a weight code pinned", ".item { font-weight: 300 }",
         [](SharingScreen& s) {
             s.Siblings();
             s.second->SetFontWeight(800);
         },
         true},
        {"a parent's inherited weight", ".one { font-weight: 700 } .two { font-weight: 200 } .item { color: #ff0000 }",
         [](SharingScreen& s) { s.Cousins("one", "two"); }, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Chosen by the case's name, so this text and the one in the table must stay the same. If
        // they part, the subtree sheet is not set and both groups are styled alike.
        bool const subtree = std::string(c.what) == "a subtree sheet";
        // Index 0 holds the result of ApplyTree, which may share work between widgets; index 1
        // holds the reference, with each widget styled by a call of its own.
        std::string described[2];
        std::string pair[2];
        for (int pass = 0; pass < 2; ++pass)
        {
            // Each way gets a tree and a manager of its own, built by the same steps, so the
            // second run cannot profit from what the first applied or cached.
            SharingScreen screen;
            c.build(screen);
            StyleManager manager(CSSParser::Parse(View(c.sheet), u8"test", nullptr));
            if (subtree)
            {
                // In Cousins, groups[1] is the parent of second. The extra sheet gives that item
                // 2px, while first and twin, under groups without it, stay at 1px.
                manager.SetSubtreeSheet(*screen.groups[1],
                                        CSSParser::Parse(u8".item { width: 2px }", u8"subtree", nullptr));
            }
            if (pass == 0)
                manager.ApplyTree(screen.root);
            else
                ApplyEachAlone(manager, screen.root);
            DescribeTree(manager, screen.root, described[pass]);
            std::string one;
            std::string other;
            // Starting at an item takes in whatever hangs below it as well, so a difference in its
            // label is enough to tell two items apart.
            DescribeTree(manager, *screen.first, one);
            DescribeTree(manager, *screen.second, other);
            pair[pass] = one == other ? "same" : "different";
        }
        // This is the main check, over every widget in the tree. The next two make sure the case
        // tests something: the reference must show the expected difference, and the pass must show
        // the same.
        EXPECT_EQ(described[0], described[1]);
        EXPECT_EQ(pair[1], c.differ ? "different" : "same");
        EXPECT_EQ(pair[0], pair[1]);
    }
}

// A listener that a setter runs inside a pass may change what matching reads
// on a widget the pass has already walked past: the parent or a grandparent
// whose kept class the items below it are matched by. An item matched after
// the change must get what the tree gives it then, as the path that keeps no
// matches gives it; the next pass must leave every widget as a fresh manager
// leaves the final tree.
TEST(StyleSharing, AnAncestorChangedInsideAPassIsMatchedAsItIsNow)
{
    // One outer group, one parent and three items in a row. The trigger stands between the two
    // like items, so a change its listener makes falls after first has been styled and before
    // second is.
    struct Screen
    {
        SharingRoot root;
        core::RefPtr<UIWidget> outer;
        // The items' parent: a widget, or a plain node known only by serial.
        core::RefPtr<UIWidget> parent;
        core::RefPtr<UINode> plain;
        // Two items alike, matched before and after the one whose own style
        // disables it, which runs the listener.
        core::RefPtr<Button> first;
        core::RefPtr<Button> trigger;
        core::RefPtr<Button> second;

        explicit Screen(bool plainParent)
        {
            outer = SharingGroup(root, "outer");
            // Whichever kind of parent is made, the items go under it by way of this pointer. Only
            // one of parent and plain is set; the other stays null.
            Node* under = nullptr;
            if (plainParent)
            {
                plain = core::MakeRef<UINode>(core::DefaultAllocator());
                outer->AddChild(plain.Get());
                under = plain.Get();
            }
            else
            {
                parent = SharingGroup(*outer, "inner");
                under = parent.Get();
            }
            first = SharingItem(*under, "A");
            trigger = SharingItem(*under, "A");
            // Only the trigger has this class, so ".go .t { enabled: false }" disables it and
            // neither of its neighbours.
            trigger->AddClasses(u8"t");
            second = SharingItem(*under, "A");
        }
        // The outer group is the root's only child, so detaching it takes the rest of the tree
        // with it.
        ~Screen() { root.RemoveChild(outer.Get()); }
    };
    struct Case
    {
        char const* what;
        char const* sheet;
        // When true, the screen has no parent widget, and change must keep to outer. The
        // plain-node rows do so.
        bool plainParent;
        // What the listener changes, and what the fresh tree is built with.
        std::function<void(Screen&)> change;
        // Whether the change reaches the second item in the pass it is made in.
        bool reachesSecond = true;
    };
    // Take the first row. In the pass after "go" is added, first is matched under a parent without
    // "b" and stays at 1px. The trigger is then disabled, its listener adds "b", and second must
    // come out at 2px. The next pass brings first to 2px as well.
    Case const cases[] = {
        {"the parent's class", ".b > .item { width: 2px }", false, [](Screen& s) { s.parent->AddClass(u8"b"); }},
        {"the parent's class taken off", ".inner > .item { width: 2px }", false,
         [](Screen& s) { s.parent->RemoveClass(u8"inner"); }},
        {"the parent's id", "#b > .item { width: 2px }", false, [](Screen& s) { s.parent->SetId(u8"b"); }},
        {"the parent's tag", "other > .item { width: 2px }", false, [](Screen& s) { s.parent->SetTag(u8"other"); }},
        {"the parent's hover", ".inner:hover > .item { width: 2px }", false,
         [](Screen& s) { s.parent->SetForcedStyleStates(StyleState::Hover); }},
        {"the parent's focus within", ".inner:focus-within > .item { width: 2px }", false,
         [](Screen& s) { s.parent->SetForcedStyleStates(StyleState::FocusWithin); }},
        {"the parent's checked", ".inner:checked > .item { width: 2px }", false,
         [](Screen& s) { s.parent->SetForcedStyleStates(StyleState::Checked); }},
        {"the parent disabled by code", ".inner:disabled > .item { width: 2px }", false,
         [](Screen& s) { s.parent->SetEnabled(false); }},
        {"the parent's class inside :not()", ".inner:not(.b) > .item { width: 2px }", false,
         [](Screen& s) { s.parent->AddClass(u8"b"); }},
        {"the parent's id inside :is()", ":is(.b, #c) > .item { width: 2px }", false,
         [](Screen& s) { s.parent->SetId(u8"c"); }},
        {"a grandparent's class", ".b .item { width: 2px }", false, [](Screen& s) { s.outer->AddClass(u8"b"); }},
        {"a grandparent's class over a plain node", ".b .item { width: 2px }", true,
         [](Screen& s) { s.outer->AddClass(u8"b"); }},
        {"a grandparent's hover over a plain node", ".outer:hover .item { width: 2px }", true,
         [](Screen& s) { s.outer->SetForcedStyleStates(StyleState::Hover); }},
        // Out of every tree and childless, a widget's own changes are not
        // counted; its leaving and joining are.
        {"an item taken out, renamed and put back", ".b { width: 2px } #n:first-child { height: 3px }", false,
         [](Screen& s)
         {
             core::RefPtr<Button> const item = s.second;
             // The item is changed while it is out of the tree and then put back at index 0, ahead
             // of the trigger. It is not styled again in the same pass, so it still reads like
             // first, which is why reachesSecond is false. The next pass gives it 2px and, as #n
             // in first place, a height of 3px.
             s.parent->RemoveChild(item.Get());
             item->AddClass(u8"b");
             item->SetId(u8"n");
             item->SetTag(u8"other");
             s.parent->AddChildAt(item.Get(), 0);
         },
         false},
        {"a new item named before it joins", ".inner > .b { width: 2px } other + .item { height: 3px }", false,
         [](Screen& s)
         {
             core::RefPtr<Button> const item = core::MakeRef<Button>(core::DefaultAllocator());
             item->AddClasses(u8"item b");
             item->SetTag(u8"other");
             // Index 1 lies between first and the trigger. Afterwards the trigger directly follows
             // a widget tagged "other", so "other + .item" gives the trigger its height, and first
             // and second remain alike.
             s.parent->AddChildAt(item.Get(), 1);
         },
         false},
    };
    // Put ahead of each case's sheet. It sets the plain width the case's rule has to beat, and
    // holds the rule that disables the trigger once an ancestor has the class "go".
    char const* const common = ".item { width: 1px } .go .t { enabled: false } ";
    // A rule on an attribute matches nothing here, but turns the pass to
    // matching every widget on its own.
    char const* const unkept = " [never-read] { height: 9px }";
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string const sheet = std::string(common) + c.sheet;
        std::string midPass[2];
        std::string settled[2];
        std::string pair[2];
        // Run 0 adds the attribute rule and serves as the reference; run 1 uses the sheet as it
        // is. The two must agree at every stage.
        for (int keeps = 0; keeps < 2; ++keeps)
        {
            Screen screen(c.plainParent);
            std::string const text = keeps == 1 ? sheet : sheet + unkept;
            StyleManager manager(CSSParser::Parse(View(text.c_str()), u8"test", nullptr));
            // Styles the tree while nothing has the class "go", so the trigger is still enabled.
            // The listener is added after this pass, and the pass that follows is then the one
            // that fires it.
            manager.ApplyTree(screen.root);
            int calls = 0;
            screen.trigger->AddEventListener(EventType::EnabledChange, [&](Event const&) {
                ++calls;
                c.change(screen);
            });
            // Restyles every item, the trigger among them.
            screen.outer->AddClass(u8"go");
            manager.ApplyTree(screen.root);
            // The change must have been made exactly once. With no call the case would test
            // nothing, and a second call would repeat edits such as taking an item out and putting
            // it back.
            EXPECT_EQ(calls, 1);
            DescribeTree(manager, screen.root, midPass[keeps]);
            std::string one;
            std::string other;
            DescribeTree(manager, *screen.first, one);
            DescribeTree(manager, *screen.second, other);
            pair[keeps] = one == other ? "same" : "different";
            // Widgets styled before the change may still hold their old style. This pass lets the
            // change reach them, and the result is what is compared with the new tree below.
            manager.ApplyTree(screen.root);
            DescribeTree(manager, screen.root, settled[keeps]);
        }
        // The first item was matched before the change, the second after it.
        EXPECT_EQ(pair[0], c.reachesSecond ? "different" : "same");
        EXPECT_EQ(midPass[1], midPass[0]);

        // The expected end state: the same change is made on a tree that has never been styled,
        // which is then styled in a single pass with no listener. The attribute rule is left out,
        // since it matches nothing and must leave no trace.
        Screen fresh(c.plainParent);
        fresh.outer->AddClass(u8"go");
        c.change(fresh);
        StyleManager manager(CSSParser::Parse(View(sheet.c_str()), u8"test", nullptr));
        manager.ApplyTree(fresh.root);
        std::string expected;
        DescribeTree(manager, fresh.root, expected);
        EXPECT_EQ(settled[0], expected);
        EXPECT_EQ(settled[1], expected);
    }
}

// A listener inside a pass may change a sheet, here on an event that marks
// no match input. The items styled after it must get what the new sheets
// give them, as the path that keeps no matches gives it, and nothing kept
// may name a rule the old sheet held.
TEST(StyleSharing, ASheetChangedInsideAPassIsMatchedAsItIsNow)
{
    // One change to a manager's sheets. It is used twice: from a listener in the middle of a pass,
    // and on a new manager before its first pass.
    struct Case
    {
        char const* what;
        // Null when the case starts with no user agent sheet.
        char const* agent;
        bool subtree;
        // What the listener does, and what the fresh manager starts with.
        std::function<void(StyleManager&, SharingScreen&, std::string const& unkept)> change;
    };
    char const* const subtreeSheet = ".item { width: 2px }";
    Case const cases[] = {
        {"the sheet", nullptr, false,
         [](StyleManager& m, SharingScreen&, std::string const& unkept) {
             // The .x rule matches nothing but moves .item from first place in the sheet to
             // second, so a match kept by its place would now point at the wrong rule. The rule
             // for .go .t is repeated so that the second item stays hidden under the new sheet.
             std::string const text = ".x { width: 6px } .item { width: 5px } .go .t { visibility: hidden }" + unkept;
             m.SetStyleSheet(CSSParser::Parse(View(text.c_str()), u8"other", nullptr));
         }},
        {"the user agent sheet", ".item { height: 3px }", false,
         [](StyleManager& m, SharingScreen&, std::string const&) {
             // As above, an unused rule goes in front of the one that counts. The height goes from
             // 3px to 4px for the items styled after the change.
             m.SetUserAgentSheet(CSSParser::Parse(u8".x { height: 6px } .item { height: 4px }", u8"agent", nullptr));
         }},
        {"a subtree sheet set", nullptr, false,
         [subtreeSheet](StyleManager& m, SharingScreen& s, std::string const&) {
             m.SetSubtreeSheet(*s.groups[0], CSSParser::Parse(View(subtreeSheet), u8"subtree", nullptr));
         }},
        {"a subtree sheet taken off", nullptr, true,
         [](StyleManager& m, SharingScreen& s, std::string const&) { m.RemoveSubtreeSheet(*s.groups[0]); }},
        {"a subtree sheet that reads positions set", nullptr, false,
         [](StyleManager& m, SharingScreen& s, std::string const&) {
             // Until this point no sheet reads positions, so like items can share one match. Now
             // the twin, as child 3, must get 7px, while the fourth item, the same in all but its
             // place, must stay at 1px.
             m.SetSubtreeSheet(*s.groups[0], CSSParser::Parse(u8".item:nth-child(3) { width: 7px }", u8"subtree", nullptr));
         }},
    };
    std::string const sheet = ".item { width: 1px } .go .t { visibility: hidden }";
    // A rule on an attribute matches nothing here, but turns the pass to
    // matching every widget on its own.
    std::string const unkept = " [never-read] { height: 9px }";
    // Builds the tree and the starting sheets in the same way for both runs and for the new tree.
    // The second item is the one with the class "t", so here it takes the trigger's part: first is
    // styled before it, the twin and the fourth item after it.
    auto const start = [&](Case const& c, SharingScreen& s, std::string const& extra) {
        s.Siblings("g");
        s.second->AddClasses(u8"t");
        // A fourth item, after the twin and alike in all but its place.
        SharingItem(*s.groups[0], "A");
        auto manager = std::make_unique<StyleManager>(CSSParser::Parse(View((sheet + extra).c_str()), u8"test", nullptr));
        if (c.agent != nullptr)
            manager->SetUserAgentSheet(CSSParser::Parse(View(c.agent), u8"agent", nullptr));
        if (c.subtree)
            manager->SetSubtreeSheet(*s.groups[0], CSSParser::Parse(View(subtreeSheet), u8"subtree", nullptr));
        return manager;
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string midPass[2];
        std::string settled[2];
        std::string pair[2];
        for (int keeps = 0; keeps < 2; ++keeps)
        {
            SharingScreen screen;
            std::string const extra = keeps == 1 ? std::string() : unkept;
            std::unique_ptr<StyleManager> const manager = start(c, screen, extra);
            // A first pass without "go" gives every item a style from the old sheets, so that
            // there is something to keep when the sheets change.
            manager->ApplyTree(screen.root);
            int calls = 0;
            screen.second->AddEventListener(EventType::VisibilityChange, [&](Event const&) {
                // The change is made on the first event only. The captured counter goes on
                // counting, so a second event in this pass would still fail the check below
                // without changing the sheets twice.
                if (calls++ == 0)
                    c.change(*manager, screen, extra);
            });
            // Restyles every item, the one that hides among them.
            screen.groups[0]->AddClass(u8"go");
            manager->ApplyTree(screen.root);
            EXPECT_EQ(calls, 1);
            DescribeTree(*manager, screen.root, midPass[keeps]);
            std::string one;
            std::string other;
            DescribeTree(*manager, *screen.first, one);
            // Compared with the twin, because second is the item whose listener makes the change
            // and is hidden besides.
            DescribeTree(*manager, *screen.twin, other);
            pair[keeps] = one == other ? "same" : "different";
            manager->ApplyTree(screen.root);
            DescribeTree(*manager, screen.root, settled[keeps]);
        }
        // The first item was styled before the change, its twin after it.
        EXPECT_EQ(pair[0], "different");
        EXPECT_EQ(midPass[1], midPass[0]);

        SharingScreen fresh;
        std::unique_ptr<StyleManager> const manager = start(c, fresh, std::string());
        // The sheets are changed before any pass, so this manager has kept nothing from the old
        // ones. One pass over the tree then gives the result both runs must have settled on.
        c.change(*manager, fresh, std::string());
        fresh.groups[0]->AddClass(u8"go");
        manager->ApplyTree(fresh.root);
        std::string expected;
        DescribeTree(*manager, fresh.root, expected);
        EXPECT_EQ(settled[0], expected);
        EXPECT_EQ(settled[1], expected);
    }
}

// Every field of a text style, NaN spelled as such.
std::string DescribeText(UINode::TextStyle const& style)
{
    // A NaN is the one value that is not equal to itself. It gets a fixed spelling because
    // std::to_string may write it with or without a sign, and because text can show two NaN fields
    // as the same where == cannot.
    auto const number = [](f32 value) { return value != value ? std::string("nan") : std::to_string(value); };
    return "colour " + number(style.Color.r) + " " + number(style.Color.g) + " " + number(style.Color.b) + " " +
           number(style.Color.a) + " font " + std::to_string(style.Font != nullptr) + " family " +
           Text(style.Family.View()) + " list " + Text(style.Selection.families.View()) + " weight " +
           std::to_string(style.Selection.weight) + " italic " + std::to_string(style.Selection.italic) + " size " +
           number(style.Size) + " align " + std::to_string(static_cast<int>(style.AlignH)) + " " +
           std::to_string(static_cast<int>(style.AlignV)) + " space " +
           std::to_string(static_cast<int>(style.WhiteSpace)) + " line " + number(style.LineHeight) + " " +
           std::to_string(style.LineHeightRelative) + " spacing " + number(style.LetterSpacing) + " break " +
           std::to_string(style.BreakWords);
}

// A button hands its label its font and colour, then its alignment, whenever
// its own text style is stored. The label must end as storing each composed
// style whole would leave it: the same fields, marked for layout only when
// more than the colour changed, for redraw whenever anything did.
TEST(StyleSharing, AButtonsLabelTakesWhatAWholeCopyGivesIt)
{
    f32 const nan = std::numeric_limits<f32>::quiet_NaN();
    core::Color const red(1.0f, 0.0f, 0.0f, 1.0f);
    core::Color const blue(0.0f, 0.0f, 1.0f, 1.0f);
    core::Color const nanColour(nan, 0.0f, 0.0f, 1.0f);
    using Step = std::function<void(Button&)>;
    struct Case
    {
        char const* what;
        // Done to the label before the button changes, then laid out.
        std::function<void(Label&)> setup;
        // Run in order on the same button, with the marks collected over all of them.
        std::vector<Step> changes;
    };
    auto const none = [](Label&) {};
    Case const cases[] = {
        {"a new colour", none, {[red](Button& b) { b.SetTextColor(red); }}},
        {"the colour it has", none, {[](Button& b) { b.SetTextColor(b.GetTextColor()); }}},
        {"a new weight", none, {[](Button& b) { b.SetFontWeight(700); }}},
        {"the weight it has", none, {[](Button& b) { b.SetFontWeight(b.GetTextStyle().Selection.weight); }}},
        {"italic, then a colour", none,
         {[](Button& b) { b.SetFontItalic(true); }, [blue](Button& b) { b.SetTextColor(blue); }}},
        {"an alignment", none, {[](Button& b) { b.SetTextAlignment(TextHAlign::Right, TextVAlign::Top); }}},
        {"the alignment it has", none, {[](Button& b) { b.SetTextAlignment(b.GetTextAlignH(), b.GetTextAlignV()); }}},
        {"a colour and back", none,
         {[red](Button& b) { b.SetTextColor(red); }, [blue](Button& b) { b.SetTextColor(blue); }}},
        {"a NaN colour", none, {[nanColour](Button& b) { b.SetTextColor(nanColour); }}},
        {"a NaN colour twice", none,
         {[nanColour](Button& b) { b.SetTextColor(nanColour); }, [nanColour](Button& b) { b.SetTextColor(nanColour); }}},
        {"a colour to a label with a NaN spacing", [nan](Label& l) { l.SetLetterSpacing(nan); },
         {[red](Button& b) { b.SetTextColor(red); }}},
        {"the alignment it has to a label with a NaN spacing", [nan](Label& l) { l.SetLetterSpacing(nan); },
         {[](Button& b) { b.SetTextAlignment(b.GetTextAlignH(), b.GetTextAlignV()); }}},
        {"the weight it has to a label with a NaN colour", [nanColour](Label& l) { l.SetTextColor(nanColour); },
         {[](Button& b) { b.SetFontWeight(b.GetTextStyle().Selection.weight); }}},
    };
    // The reference: a composed style stored whole when it differs.
    UINode::TextStyle expected;
    bool layOut = false;
    bool redraw = false;
    // Takes the next composed style into the model. An equal one leaves no mark. A NaN in a
    // compared field makes even an identical style unequal, so it counts as a change, which the
    // NaN cases depend on.
    auto const store = [&](UINode::TextStyle const& next) {
        if (next == expected)
            return;
        // Tests whether colour is all that changed, by giving the old style the new colour and
        // comparing. From grey to red the two are then equal and only a redraw is due. With a new
        // weight, or a NaN spacing, they still differ and layout is due as well.
        UINode::TextStyle recoloured = expected;
        recoloured.Color = next.Color;
        layOut = layOut || !(recoloured == next);
        redraw = true;
        expected = next;
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        SharingScreen screen;
        screen.Siblings();
        // Gives the buttons a colour and a weight of their own, so the rows that set the value
        // already there work on styled values and not on the defaults.
        StyleManager manager(CSSParser::Parse(u8".item { color: #336699; font-weight: 300 }", u8"test", nullptr));
        manager.ApplyTree(screen.root);
        Button& button = *screen.first;
        Label& label = *button.GetTextPart();
        c.setup(label);
        // Styling and setup leave their own marks on the label. Layout and the cleared redraw mark
        // wipe them, so any mark found at the end comes from the steps; the assertion below makes
        // sure of that.
        screen.root.UpdateLayout();
        label.ClearNeedsRedraw();
        ASSERT_FALSE(label.IsLayoutDirty());

        expected = label.GetTextStyle();
        layOut = false;
        redraw = false;
        for (Step const& change : c.changes)
        {
            // This has to be a copy, as the step may overwrite the style the getter refers to.
            // When the button's style compares equal afterwards, nothing is handed to the label
            // and the model stays as it is. A NaN colour set twice counts both times, since it
            // does not equal itself.
            UINode::TextStyle const before = button.GetTextStyle();
            change(button);
            // The button's listener runs when its store found a difference.
            if (button.GetTextStyle() == before)
                continue;
            UINode::TextStyle const& source = button.GetTextStyle();
            // First hand-over: font, family, selection, size and colour come from the button, and
            // every other field stays the label's own. A NaN spacing on the label therefore
            // survives.
            UINode::TextStyle shared = expected;
            shared.Font = source.Font;
            shared.Family = source.Family;
            shared.Selection = source.Selection;
            shared.Size = source.Size;
            shared.Color = source.Color;
            store(shared);
            // Second hand-over, built on the model after the first was stored. Starting from the
            // earlier style would undo the colour and font just taken.
            UINode::TextStyle aligned = expected;
            aligned.AlignH = source.AlignH;
            // The label stays in the middle whatever the button's vertical alignment. In the "an
            // alignment" row the button is set to Top, and only the horizontal part, Right,
            // reaches the label.
            aligned.AlignV = TextVAlign::Middle;
            store(aligned);
        }
        EXPECT_EQ(DescribeText(label.GetTextStyle()), DescribeText(expected));
        EXPECT_EQ(label.IsLayoutDirty(), layOut);
        EXPECT_EQ(label.NeedsRedraw(), redraw);
    }

    // The same handed over directly, with and without the colour, from a
    // source with a NaN colour or spacing too.
    struct Direct
    {
        char const* what;
        std::function<void(Label&)> source;
        std::function<void(Label&)> target;
        // Passed straight to ShareTextStyle. When false, the target must keep its own colour, and
        // a source that differs in colour alone must leave no mark on it.
        bool alsoColor;
    };
    Direct const directs[] = {
        {"a colour", [red](Label& l) { l.SetTextColor(red); }, none, true},
        {"a colour left out", [red](Label& l) { l.SetTextColor(red); }, none, false},
        {"a NaN colour", [nanColour](Label& l) { l.SetTextColor(nanColour); }, none, true},
        {"a NaN colour left out", [nanColour](Label& l) { l.SetTextColor(nanColour); }, none, false},
        {"a colour to a NaN spacing", [red](Label& l) { l.SetTextColor(red); }, [nan](Label& l) { l.SetLetterSpacing(nan); },
         true},
        {"nothing to a NaN spacing", none, [nan](Label& l) { l.SetLetterSpacing(nan); }, false},
        {"a weight", [](Label& l) { l.SetFontWeight(800); }, none, true},
        {"a weight and a colour",
         [red](Label& l) {
             l.SetFontWeight(800);
             l.SetTextColor(red);
         },
         none, true},
        {"the same", none, none, true},
    };
    for (Direct const& d : directs)
    {
        SCOPED_TRACE(d.what);
        SharingScreen screen;
        screen.Siblings();
        StyleManager manager(CSSParser::Parse(u8".item { color: #336699; font-weight: 300 }", u8"test", nullptr));
        manager.ApplyTree(screen.root);
        Label& source = *screen.first->GetTextPart();
        Label& target = *screen.second->GetTextPart();
        d.source(source);
        d.target(target);
        // As in the first half, marks left by preparing the labels are cleared, so what is found
        // afterwards comes from the one call under test.
        screen.root.UpdateLayout();
        target.ClearNeedsRedraw();
        ASSERT_FALSE(target.IsLayoutDirty());
        expected = target.GetTextStyle();
        layOut = false;
        redraw = false;
        // One store is enough here, because the direct call takes no alignment. With a NaN spacing
        // on the target, even an unchanged style counts as new, so both marks are expected
        // although no field gets another value.
        UINode::TextStyle shared = expected;
        shared.Font = source.GetTextStyle().Font;
        shared.Family = source.GetTextStyle().Family;
        shared.Selection = source.GetTextStyle().Selection;
        shared.Size = source.GetTextStyle().Size;
        if (d.alsoColor)
            shared.Color = source.GetTextStyle().Color;
        store(shared);
        source.ShareTextStyle(target, d.alsoColor);
        EXPECT_EQ(DescribeText(target.GetTextStyle()), DescribeText(expected));
        EXPECT_EQ(target.IsLayoutDirty(), layOut);
        EXPECT_EQ(target.NeedsRedraw(), redraw);
    }
}

// Spells the layout fields that the flip cases change, for a readable message when they differ. Of
// the margin only the top is written, as that is the one side the sheets set.
std::string DescribeLayout(LayoutStyle const& layout)
{
    auto const length = [](LayoutLength const& l) {
        return std::to_string(static_cast<int>(l.unit)) + " " + std::to_string(l.value);
    };
    return "width " + length(layout.width) + " height " + length(layout.height) + " margin " +
           std::to_string(layout.margin.top) + " grow " + std::to_string(layout.flexGrow) + " overflow " +
           std::to_string(static_cast<int>(layout.overflowX)) + " " + std::to_string(static_cast<int>(layout.overflowY));
}

// Every widget's whole text style, walked in tree order.
void DescribeTextTree(Node const& node, std::string& out)
{
    // Adds what DescribeTree leaves out: the tag, the height, the top margin, grow, display,
    // overflow and clipping.
    if (UIWidget const* styled = StyleSelector::AsWidget(&node))
    {
        LayoutStyle const& layout = styled->GetLayoutStyle();
        out += Text(styled->GetTag()) + ": " + DescribeText(styled->GetTextStyle()) + " | height " +
               std::to_string(static_cast<int>(layout.height.unit)) + " " + std::to_string(layout.height.value) +
               " margin " + std::to_string(layout.margin.top) + " grow " + std::to_string(layout.flexGrow) +
               " display " + std::to_string(static_cast<int>(layout.display)) + " overflow " +
               std::to_string(static_cast<int>(layout.overflowX)) + " " +
               std::to_string(static_cast<int>(layout.overflowY)) + " clips " + std::to_string(styled->ClipsChildren()) +
               "\n";
    }
    for (u64 i = 0; i < node.ChildCount(); ++i)
    {
        if (Node const* child = node.GetChildAt(i))
            DescribeTextTree(*child, out);
    }
}

// A class flipped on the parent, pass after pass, must leave every button
// and label as a fresh tree built with the class and styled once.
TEST(StyleSharing, AFlippedTreeEndsAsAFreshOne)
{
    // One sheet whose ".alt" rules are switched by a class on the group. The expected layout is
    // given as edits to a default one, so a row states only what its sheet changes.
    struct Case
    {
        char const* what;
        char const* sheet;
        // Done to both trees once they are built.
        std::function<void(SharingScreen&)> setup;
        // The first item's layout and clipping with the class on, from an
        // unstyled button's.
        std::function<void(LayoutStyle&, bool&)> expect;
    };
    auto const same = [](LayoutStyle&, bool&) {};
    auto const none = [](SharingScreen&) {};
    // Sets a height by code before any pass. The rules ask for 9px and 20px, but the item must
    // stay at 7 points through all the flips.
    auto const pinHeight = [](SharingScreen& s) {
        LayoutStyle pinned = s.first->GetLayoutStyle();
        pinned.height = LayoutLength::Points(7.0f);
        s.first->SetLayoutStyle(pinned);
    };
    Case const cases[] = {
        {"a colour", ".item { color: #102030 } .alt .item { color: #ffe9a8 }", none, same},
        {"an inherited colour", ".alt { color: #ffe9a8 }", none, same},
        {"a weight", ".alt .item { font-weight: 700 }", none, same},
        {"an alignment", ".alt .item { text-align: right }", none, same},
        {"a colour and a style", ".alt .item { color: #ffe9a8; font-style: italic }", none, same},
        {"the label's own colour", ".alt .item { color: #ffe9a8 } .alt text { color: #00ff00 }", none, same},
        {"a width", ".alt .item { width: 40px }", none,
         [](LayoutStyle& l, bool&) { l.width = LayoutLength::Points(40.0f); }},
        {"a width over a layout the style keeps", ".item { height: 9px; margin-top: 2px } .alt .item { width: 40px }",
         none,
         [](LayoutStyle& l, bool&) {
             // Only the width hangs on the class. The height and margin from the plain .item rule
             // must still be there after it has been switched, which is why all three are
             // expected.
             l.width = LayoutLength::Points(40.0f);
             l.height = LayoutLength::Points(9.0f);
             l.margin.top = 2.0f;
         }},
        {"an overflow", ".alt .item { overflow-x: hidden }", none,
         [](LayoutStyle& l, bool& clips) {
             // A hidden overflow on one axis also makes the button clip its children, so both
             // values are expected to change together. The scroll row below expects the same.
             l.overflowX = Overflow::Hidden;
             clips = true;
         }},
        {"an overflow beside a colour", ".item { overflow-y: scroll } .alt .item { color: #ffe9a8 }", none,
         [](LayoutStyle& l, bool& clips) {
             l.overflowY = Overflow::Scroll;
             clips = true;
         }},
        {"a declared visible overflow beside a colour", ".item { overflow-x: visible } .alt .item { color: #ffe9a8 }",
         none, same},
        {"a margin and a grow", ".alt .item { margin-top: 3px; flex-grow: 2 }", none,
         [](LayoutStyle& l, bool&) {
             l.margin.top = 3.0f;
             l.flexGrow = 2.0f;
         }},
        {"the label's layout", ".alt text { height: 5px; display: none }", none, same},
        {"a pinned height beside a width", ".item { height: 9px } .alt .item { width: 40px; height: 20px }",
         pinHeight,
         [](LayoutStyle& l, bool&) {
             // The width follows the sheet while the height next to it stays pinned, so the one
             // must not drag the other along.
             l.width = LayoutLength::Points(40.0f);
             l.height = LayoutLength::Points(7.0f);
         }},
        {"a pinned height alone", ".item { height: 9px } .alt .item { height: 20px }", pinHeight,
         [](LayoutStyle& l, bool&) { l.height = LayoutLength::Points(7.0f); }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string described[2];
        // Run 0 flips a styled tree back and forth; run 1 sets the class before the first pass.
        // Both end in the pass after the branch.
        for (int fresh = 0; fresh < 2; ++fresh)
        {
            SharingScreen screen;
            screen.Siblings();
            c.setup(screen);
            UIWidget& group = *screen.groups[0];
            StyleManager manager(CSSParser::Parse(View(c.sheet), u8"test", nullptr));
            if (fresh == 0)
            {
                // The class goes on at 0, 2 and 4 and off at 1 and 3, so five flips end with it
                // on, as in the other tree. An even number would end with it off. The pass before
                // each flip makes sure that every state is really applied.
                for (int flip = 0; flip < 5; ++flip)
                {
                    manager.ApplyTree(screen.root);
                    if (flip % 2 == 0)
                        group.AddClasses(u8"alt");
                    else
                        group.RemoveClass(u8"alt");
                }
            }
            else
                group.AddClasses(u8"alt");
            manager.ApplyTree(screen.root);
            // Both descriptions go into one string, so the single comparison after the loop covers
            // the cascade, the text styles and the layout.
            DescribeTree(manager, screen.root, described[fresh]);
            DescribeTextTree(screen.root, described[fresh]);
            // A button that no manager has styled supplies the default layout and clipping, so the
            // expected values need not spell out defaults.
            Button unstyled;
            LayoutStyle expected = unstyled.GetLayoutStyle();
            bool clips = unstyled.ClipsChildren();
            c.expect(expected, clips);
            LayoutStyle const& held = screen.first->GetLayoutStyle();
            // Compares the layouts by slot. The spelled form after it covers fewer fields but
            // shows in a failure which value is off.
            EXPECT_TRUE(ChangedLayoutSlots(held, expected).IsEmpty());
            EXPECT_EQ(DescribeLayout(held), DescribeLayout(expected));
            EXPECT_EQ(screen.first->ClipsChildren(), clips);
        }
        EXPECT_EQ(described[0], described[1]);
    }
}

// A style's custom properties in their stored order, and what Put one by one
// into an empty set gives for the same declarations, then the parent's
// names the style lacks, as inheritance adds them.
std::string DescribeCustoms(core::RefPtr<CustomProperties> const& set)
{
    // No set and an empty set both come out as empty text, so the two count as equal.
    std::string out;
    if (set)
    {
        for (CustomProperties::Entry const& entry : set->Entries())
            out += Text(entry.property.name.View()) + ": " + Text(entry.property.text.View()) +
                   (entry.property.important ? " !important; " : "; ");
    }
    return out;
}

struct CustomPut
{
    char const* name;
    char const* text;
    bool important;
};

// Builds the expected set without any cascade. The item's own declarations go in first, in cascade
// order, and Put settles which of two with the same name stays.
std::string CustomsPutOneByOne(std::vector<CustomPut> const& puts, std::vector<CustomPut> const& inherited)
{
    auto set = core::MakeRef<CustomProperties>(core::DefaultAllocator(), core::DefaultAllocator());
    for (CustomPut const& put : puts)
        set->Put(View(put.name), View(put.text), put.important);
    for (CustomPut const& put : inherited)
    {
        // An inherited name is added only if the item has none of its own. With --a at 1 on the
        // item, and --a at 0 and --p at 5 on the parent, the result is --a at 1 and --p at 5.
        if (set->Find(View(put.name)) == nullptr)
            set->Put(View(put.name), View(put.text), put.important);
    }
    return DescribeCustoms(set->Size() != 0 ? set : core::RefPtr<CustomProperties>());
}

// A rule's custom declarations are put into a cascade as one set made once;
// every item must hold what putting them one by one gives, through later
// rules, importance, the current-colour slot, inheritance and an edit.
TEST(StyleSharing, CustomPropertiesAsPutOneByOne)
{
    // A sheet and the puts it should amount to. For rows with an edit, the lists describe the
    // state after it.
    struct Case
    {
        char const* what;
        char const* sheet;
        // The item's puts in cascade order, and its parent's set.
        std::vector<CustomPut> puts;
        std::vector<CustomPut> inherited;
        // Set on the ".item" rule between two passes; null for none.
        char const* editName;
        char const* editText;
    };
    // In the important row, "group .item" is the more specific and so comes later in the puts, yet
    // its 3 must not replace the important 1. In the row after it, --gui-current-color is missing
    // from the puts because it must not appear among the item's custom properties.
    Case const cases[] = {
        {"one rule", ".item { --a: 1; --b: 2; --c: 3 }", {{"--a", "1", false}, {"--b", "2", false}, {"--c", "3", false}}, {},
         nullptr, nullptr},
        {"a later rule over it", ".item { --a: 1; --b: 2 } group .item { --a: 3; --d: 4 }",
         {{"--a", "1", false}, {"--b", "2", false}, {"--a", "3", false}, {"--d", "4", false}}, {}, nullptr, nullptr},
        {"an important one kept", "group .item { --a: 3 } .item { --a: 1 !important; --b: 2 }",
         {{"--a", "1", true}, {"--b", "2", false}, {"--a", "3", false}}, {}, nullptr, nullptr},
        {"the current-colour slot beside them", ".item { --gui-current-color: #ff0000; --a: 1 }", {{"--a", "1", false}}, {},
         nullptr, nullptr},
        {"the parent's beside them", "group { --p: 5; --a: 0 } .item { --a: 1 }", {{"--a", "1", false}},
         {{"--a", "0", false}, {"--p", "5", false}}, nullptr, nullptr},
        {"the parent's alone", "group { --p: 5 } .item { width: 1px }", {}, {{"--p", "5", false}}, nullptr, nullptr},
        {"an edit of a value", ".item { --a: 1; --b: 2 }", {{"--a", "7", false}, {"--b", "2", false}}, {}, "--a", "7"},
        {"an edit adding a name", ".item { --a: 1 }", {{"--a", "1", false}, {"--e", "8", false}}, {}, "--e", "8"},
        {"an edit of a rule that held none", ".item { width: 1px }", {{"--e", "8", false}}, {}, "--e", "8"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        SharingScreen screen;
        screen.Siblings();
        StyleManager manager(CSSParser::Parse(View(c.sheet), u8"test", nullptr));
        manager.ApplyTree(screen.root);
        if (c.editName != nullptr)
        {
            // Finds the rule by its exact selector text. EditDeclaration takes a pointer to a rule
            // of the manager's own sheet, so it is looked up there and not in a sheet parsed
            // separately.
            StyleRule const* item = nullptr;
            for (StyleRule const& rule : manager.GetStyleSheet().Rules())
            {
                if (rule.SelectorText() == StringView(u8".item"))
                    item = &rule;
            }
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE(manager.EditDeclaration(item, View(c.editName), View(c.editText)));
            // The cached styles date from before the edit, so another pass is needed before they
            // are read.
            manager.ApplyTree(screen.root);
        }
        // One text serves all three items, as the same rules and the same parent apply to each.
        std::string const expected = CustomsPutOneByOne(c.puts, c.inherited);
        for (Button* widget : {screen.first.Get(), screen.second.Get(), screen.twin.Get()})
        {
            ResolvedStyle const* cached = manager.CachedStyle(*widget);
            ASSERT_NE(cached, nullptr);
            EXPECT_EQ(DescribeCustoms(cached->Customs()), expected);
            // Alone, outside a pass, the same again.
            EXPECT_EQ(DescribeCustoms(ResolvedAlone(manager, *widget).Customs()), expected);
        }
    }
}

// A class flip restyles every item again; the shared cascade follows it.
TEST(StyleSharing, AFlipOnTheParentReachesEveryItem)
{
    SharingScreen screen;
    screen.Siblings();
    StyleManager manager(CSSParser::Parse(u8".item { width: 1px } .flipped .item { width: 2px }", u8"test", nullptr));
    // Styles everything without the class first, so the flips start from a cascade already made
    // for the items.
    manager.ApplyTree(screen.root);
    for (int flip = 0; flip < 4; ++flip)
    {
        UIWidget& group = *screen.groups[0];
        // On at 0 and 2, off at 1 and 3. The width must go 2px, 1px, 2px, 1px, so a cascade left
        // over from the pass before would show at once, in either direction.
        bool const on = flip % 2 == 0;
        if (on)
            group.AddClasses(u8"flipped");
        else
            group.RemoveClass(u8"flipped");
        manager.ApplyTree(screen.root);
        for (Button* widget : {screen.first.Get(), screen.second.Get(), screen.twin.Get()})
            EXPECT_EQ(Text(manager.CachedStyle(*widget)->Get(u8"width", StringView())), on ? "2px" : "1px");
    }
}

} // namespace
