// A pass shares one cascade among widgets that cannot tell it apart; every
// widget's computed style must still be the one it resolves to on its own.
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Widgets/Button.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <functional>
#include <string>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

class SharingRoot : public UIWidget
{
public:
    SharingRoot() : table(core::MakeRef<ElementTable>(core::DefaultAllocator())) { SetTag(u8"root"); }
    ElementTable* GetElementTable() override { return table.Get(); }

    core::RefPtr<ElementTable> table;
};

core::RefPtr<UIWidget> SharingGroup(Node& parent, char const* classes)
{
    core::RefPtr<UIWidget> widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
    widget->SetTag(u8"group");
    widget->AddClasses(View(classes));
    parent.AddChild(widget.Get());
    return widget;
}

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
    ResolvedStyle const* parent = nullptr;
    for (Node const* up = widget.GetParent(); up != nullptr && parent == nullptr; up = up->GetParent())
        parent = manager.CachedStyle(*up);
    ResolvedStyle style = manager.ResolveFor(widget, manager.SubtreeSheetsOver(widget), StringView(), parent, 0);
    style.SettleKeywords(parent);
    return style;
}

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
        for (auto& group : groups)
            root.RemoveChild(group.Get());
        for (Button* item : {first.Get(), second.Get(), twin.Get()})
        {
            if (item != nullptr && item->GetParent() == &root)
                root.RemoveChild(item);
        }
    }

    // first, second and twin side by side in one group.
    void Siblings(char const* groupClasses = "")
    {
        UIWidget& group = *groups.EmplaceBack(SharingGroup(root, groupClasses));
        first = SharingItem(group, "A");
        second = SharingItem(group, "B");
        twin = SharingItem(group, "A");
    }
    // first and twin under one group, second under another.
    void Cousins(char const* firstGroup, char const* secondGroup)
    {
        UIWidget& one = *groups.EmplaceBack(SharingGroup(root, firstGroup));
        UIWidget& other = *groups.EmplaceBack(SharingGroup(root, secondGroup));
        UIWidget& again = *groups.EmplaceBack(SharingGroup(root, firstGroup));
        first = SharingItem(one, "A");
        second = SharingItem(other, "B");
        twin = SharingItem(again, "A");
    }
};

TEST(StyleSharing, NoWidgetGetsAStyleItWouldNotResolveAlone)
{
    struct Case
    {
        char const* what;
        char const* sheet;
        std::function<void(SharingScreen&)> build;
        char const* property;
        char const* firstText;
        char const* secondText;
    };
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
             s.Cousins("one", "one");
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
        SharingScreen screen;
        c.build(screen);
        StyleManager manager(CSSParser::Parse(View(c.sheet), u8"test", nullptr));
        manager.ApplyTree(screen.root);
        for (Button* widget : {screen.first.Get(), screen.second.Get(), screen.twin.Get()})
        {
            ResolvedStyle const* cached = manager.CachedStyle(*widget);
            ASSERT_NE(cached, nullptr);
            EXPECT_EQ(DescribeShared(*cached), DescribeShared(ResolvedAlone(manager, *widget)));
        }
        StringView const property = View(c.property);
        StringView const first = manager.CachedStyle(*screen.first)->Get(property, StringView());
        StringView const second = manager.CachedStyle(*screen.second)->Get(property, StringView());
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

// A class flip restyles every item again; the shared cascade follows it.
TEST(StyleSharing, AFlipOnTheParentReachesEveryItem)
{
    SharingScreen screen;
    screen.Siblings();
    StyleManager manager(CSSParser::Parse(u8".item { width: 1px } .flipped .item { width: 2px }", u8"test", nullptr));
    manager.ApplyTree(screen.root);
    for (int flip = 0; flip < 4; ++flip)
    {
        UIWidget& group = *screen.groups[0];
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
