/*
 * Checks which widgets a style selector picks, what the ancestor filter and the sheet's rule
 * lookup may rule out, and how widgets keep classes, sibling positions and inline styles. Small
 * trees are built from MatchWidget and plain nodes, and a helper parses a selector text and asks
 * it about one widget, usually row by row from a table of expected answers. The last test builds
 * one tree twice, as widgets and as XML, and holds both direct matching and matching through a
 * sheet to the answers that cssselect and lxml give. The tests share the helpers and the reflected
 * type description, but each builds its own tree.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Style/StyleSelector.h"
#include "Foundation/Gui/Style/StyleSheet.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Support/PythonPeer.h"

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// A widget with reflected style-facing properties and settable states.
class MatchWidget : public UIWidget
{
public:
    // The description is built on the first call and kept in a function-local static, so the
    // returned reference stays valid. The "css" attribute gives the name a selector uses for the
    // property, which may differ from the member's name: `caption` answers to `aria-label`.
    // Passing the base type lets inherited names such as `aria-hidden` resolve too.
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<MatchWidget> builder("MatchWidget", "rtti::test", &UIWidget::StaticType());
            builder.Property<&MatchWidget::x>("x").PropAttribute("css", core::String(u8"x"));
            builder.Property<&MatchWidget::value>("value").PropAttribute("css", core::String(u8"value"));
            builder.Property<&MatchWidget::tint>("tint").PropAttribute("css", core::String(u8"tint"));
            // Shadows the base's property of the same style name.
            builder.Property<&MatchWidget::caption>("caption").PropAttribute("css", core::String(u8"aria-label"));
            // This style name contains `x` as a part. A lookup for `[x]` has to compare whole
            // names, or it could read this property instead.
            builder.Property<&MatchWidget::other>("other").PropAttribute("css", core::String(u8"not-x"));
            return builder.Build();
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // Hands out the bits that the tests write straight into `states`. It is the route by which
    // `:checked`, `:read-write` or `:selected` see a change, with no setter in between.
    u32 GetWidgetStates() const override { return states; }

    String x;
    f32 value = 0.0f;
    Color tint = Color::Red;
    String caption;
    String other;
    u32 states = 0;
};

// Builds a widget and, if a parent is given, appends it as the last child; a null parent leaves it
// as the root of its own tree. An empty id or class list counts as having none, so `[id]` and
// `[class]` do not match. The result may be dropped when there is a parent, because the tree keeps
// the child alive, but a widget without a parent lives only as long as the returned pointer is
// held.
core::RefPtr<MatchWidget> MakeWidget(Node* parent, char const* tag, char const* id = "", char const* classes = "")
{
    core::RefPtr<MatchWidget> widget = core::MakeRef<MatchWidget>(core::DefaultAllocator());
    widget->SetTag(View(tag));
    widget->SetId(View(id));
    widget->AddClasses(View(classes));
    if (parent != nullptr)
        parent->AddChild(widget.Get());
    return widget;
}

// Makes a node that is not a UIWidget. It still occupies a level in the tree and a place among the
// children, which is what the tests need to tell node structure from widget structure.
core::RefPtr<Node> MakePlain(Node* parent)
{
    core::RefPtr<Node> node = core::MakeRef<Node>(core::DefaultAllocator());
    if (parent != nullptr)
        parent->AddChild(node.Get());
    return node;
}

// Parses the text anew on every call. With `includeStates` false, dynamic states such as `:hover`
// are taken as fulfilled instead of being read from the widget.
bool Selects(char const* selector, UIWidget const& widget, bool includeStates = true)
{
    return StyleSelector(View(selector)).Select(widget, includeStates);
}

// Plain nodes affect the combinators differently. The descendant combinator passes through them
// and the sibling combinators step over them, but the child combinator looks at the direct parent
// node, so a plain parent makes it fail.
TEST(StyleMatching, CombinatorsSkipNodesThatAreNotWidgets)
{
    // a(.a) > plain > mid(.m) > plain > b(.b #t);  row: w1(.a) plain w2(.b) w3(.c)
    auto a = MakeWidget(nullptr, "panel", "", "a");
    auto plain = MakePlain(a.Get());
    auto mid = MakeWidget(plain.Get(), "panel", "", "m");
    auto plain2 = MakePlain(mid.Get());
    auto b = MakeWidget(plain2.Get(), "button", "t", "b");
    auto row = MakeWidget(nullptr, "row");
    auto w1 = MakeWidget(row.Get(), "item", "", "a");
    auto between = MakePlain(row.Get());
    auto w2 = MakeWidget(row.Get(), "item", "", "b");
    auto w3 = MakeWidget(row.Get(), "item", "", "c");

    struct Case
    {
        char const* selector;
        UIWidget const* widget;
        bool matches;
    };
    // `.a > .m` fails because the parent of `mid` is a plain node, while `.a .m .b` succeeds
    // across both plain levels. `row > .a + .b ~ .c` resolves from the right: w3 is `.c`, w2 is an
    // earlier `.b`, the widget before w2 is w1 with `.a`, and its parent is the row. Tags and ids
    // compare with case, and an empty selector or an unknown pseudo-class matches nothing.
    Case const cases[] = {
        {".a .b", b.Get(), true},
        {".a .m .b", b.Get(), true},
        {".a > .b", b.Get(), false},
        {".m > .b", b.Get(), false},
        {".a > .m", mid.Get(), false},
        {"panel button#t.b", b.Get(), true},
        {"panel > .b", b.Get(), false},
        {".x .b", b.Get(), false},
        {".a + .b", w2.Get(), true},
        {".a + .c", w3.Get(), false},
        {".b + .c", w3.Get(), true},
        {".a ~ .c", w3.Get(), true},
        {".c ~ .a", w1.Get(), false},
        {"row > .a + .b ~ .c", w3.Get(), true},
        {"item", w1.Get(), true},
        {"Item", w1.Get(), false},
        {"#T", b.Get(), false},
        {"", b.Get(), false},
        {":nosuch", b.Get(), false},
        {":is(.x, .b)", b.Get(), true},
        {":where(.x)", b.Get(), false},
        {":not(.x)", b.Get(), true},
        {":not(.a .b)", b.Get(), false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Selects(c.selector, *c.widget), c.matches) << c.selector;

    // The plain node between w1 and w2 is stepped over, and the first widget in a row has no
    // previous one. AsWidget answers null both for a plain node and for null input, so a walk up
    // or along the tree can pass its result on unchecked.
    EXPECT_EQ(StyleSelector::PreviousSibling(*w2), w1.Get());
    EXPECT_EQ(StyleSelector::PreviousSibling(*w1), nullptr);
    EXPECT_EQ(StyleSelector::AsWidget(between.Get()), nullptr);
    EXPECT_EQ(StyleSelector::AsWidget(nullptr), nullptr);
    EXPECT_EQ(StyleSelector::AsWidget(w3.Get()), w3.Get());
}

TEST(StyleMatching, PseudoClassesReadFlagsForcedAndWidgetStates)
{
    // These three serve the checks after the table that turn states off. The table rows build
    // their own trees, so nothing a row changes can reach them.
    auto parent = MakeWidget(nullptr, "panel");
    auto w = MakeWidget(parent.Get(), "item", "", "x");
    auto sibling = MakeWidget(parent.Get(), "item");
    // `before` and `after` are the answers on either side of one change. The lambdas capture
    // nothing, which is what lets them convert to the plain function pointer in `change`.
    struct Case
    {
        char const* selector;
        bool before;
        void (*change)(MatchWidget&);
        bool after;
    };
    // Forced states work beside the real flags: forcing FocusVisible also satisfies `:focus`.
    // Structural rows differ in what they count: a plain child is enough to end `:empty`, but a
    // plain node placed in front by ToBack does not end `:first-child`. For `:first-of-type` a new
    // first sibling matters only if it has the same tag, so `other` leaves the answer true.
    Case const cases[] = {
        {":hover", false, [](MatchWidget& m) { m.SetHovered(true); }, true},
        {":hover", false, [](MatchWidget& m) { m.SetForcedStyleStates(StyleState::Hover); }, true},
        {":active", false, [](MatchWidget& m) { m.SetPressed(true); }, true},
        {":focus", false, [](MatchWidget& m) { m.HandleFocusGained(); }, true},
        {":focus", false, [](MatchWidget& m) { m.SetForcedStyleStates(StyleState::FocusVisible); }, true},
        {":focus-visible", false, [](MatchWidget& m) { m.HandleFocusGained(); }, false},
        {":focus-visible", false,
         [](MatchWidget& m) {
             // Gaining focus alone leaves `:focus-visible` false, as the row above shows, so this
             // row sets the flag as well.
             m.SetFocusVisible(true);
             m.HandleFocusGained();
         },
         true},
        {":focus-within", false, [](MatchWidget& m) { m.HandleFocusGained(); }, true},
        {":enabled", true, [](MatchWidget& m) { m.SetEnabled(false); }, false},
        {":disabled", false, [](MatchWidget& m) { m.SetForcedStyleStates(StyleState::Disabled); }, true},
        {":checked", false, [](MatchWidget& m) { m.states = WidgetState::Checked; }, true},
        {":checked", false, [](MatchWidget& m) { m.SetForcedStyleStates(StyleState::Checked); }, true},
        {":indeterminate", false, [](MatchWidget& m) { m.states = WidgetState::Mixed; }, true},
        {":read-only", true, [](MatchWidget& m) { m.states = WidgetState::Editable; }, false},
        {":read-write", false, [](MatchWidget& m) { m.states = WidgetState::Editable; }, true},
        {":placeholder-shown", false, [](MatchWidget& m) { m.states = WidgetState::PlaceholderShown; }, true},
        {":selected", false, [](MatchWidget& m) { m.states = WidgetState::Selected; }, true},
        {":drop-target", false, [](MatchWidget& m) { m.SetDropTargetState(true); }, true},
        {":drag-source", false, [](MatchWidget& m) { m.SetDragSourceState(true); }, true},
        {":empty", true, [](MatchWidget& m) { MakePlain(&m); }, false},
        {":first-child", true, [](MatchWidget& m) { MakeWidget(m.GetParent(), "item")->ToBack(); }, false},
        {":first-child", true, [](MatchWidget& m) { MakePlain(m.GetParent())->ToBack(); }, true},
        {":last-child", false, [](MatchWidget& m) { m.GetParent()->RemoveChild(m.GetParent()->GetChildAt(1)); },
         true},
        {":first-of-type", true, [](MatchWidget& m) { MakeWidget(m.GetParent(), "item")->ToBack(); }, false},
        {":first-of-type", true, [](MatchWidget& m) { MakeWidget(m.GetParent(), "other")->ToBack(); }, true},
        {":root", false, [](MatchWidget& m) { m.RemoveFromParent(); }, true},
    };
    for (Case const& c : cases)
    {
        // Each row needs a fresh tree, since a hover or focus left over from an earlier row would
        // spoil its `before` answer.
        auto host = MakeWidget(nullptr, "panel");
        auto subject = MakeWidget(host.Get(), "item", "", "x");
        // The second item keeps the subject from being the last child at the start. The
        // `:last-child` row removes it as child 1 and expects the answer to turn true.
        auto next = MakeWidget(host.Get(), "item");
        EXPECT_EQ(Selects(c.selector, *subject), c.before) << c.selector << " before";
        c.change(*subject);
        EXPECT_EQ(Selects(c.selector, *subject), c.after) << c.selector << " after";
    }

    // Focus within reaches every ancestor, through plain nodes too.
    auto outer = MakeWidget(nullptr, "panel");
    auto plain = MakePlain(outer.Get());
    auto inner = MakeWidget(plain.Get(), "item");
    inner->HandleFocusGained();
    EXPECT_TRUE(Selects(":focus-within", *outer));
    inner->HandleFocusLost();
    EXPECT_FALSE(Selects(":focus-within", *outer));
    EXPECT_FALSE(Selects(":focus", *inner));

    // Without states every dynamic state counts as satisfied, and the
    // structural ones are still tested.
    EXPECT_TRUE(Selects(".x:hover", *w, false));
    // The negation turns the assumed hover round: with states off `:not(:hover)` fails, although
    // the widget is not hovered. With states on, the real flag is read and it matches.
    EXPECT_FALSE(Selects(":not(:hover)", *w, false));
    EXPECT_TRUE(Selects(":not(:hover)", *w, true));
    EXPECT_TRUE(Selects(":first-child", *w, false));
    EXPECT_FALSE(Selects(":first-child", *sibling, false));
    // MatchesIdentity leaves the dynamic part out of the answer: `w` is not hovered, yet
    // `.x:hover` passes on its class, while `.y:hover` fails on its class.
    EXPECT_TRUE(StyleSelector(u8".x:hover").RuleAt(0).MatchesIdentity(*w));
    EXPECT_FALSE(StyleSelector(u8".y:hover").RuleAt(0).MatchesIdentity(*w));
}

TEST(StyleMatching, StructureAmongWidgetSiblings)
{
    // A widget alone under a node that is not a widget is a root and an
    // only child.
    auto top = MakePlain(nullptr);
    auto lone = MakeWidget(top.Get(), "item");
    for (char const* selector : {":root", ":first-child", ":last-child", ":only-child", ":first-of-type"})
        EXPECT_TRUE(Selects(selector, *lone)) << selector;

    // p: plain, a1(item), b1(box), plain, a2(item), a3(item)
    auto p = MakeWidget(nullptr, "panel");
    MakePlain(p.Get());
    auto a1 = MakeWidget(p.Get(), "item");
    auto b1 = MakeWidget(p.Get(), "box");
    MakePlain(p.Get());
    auto a2 = MakeWidget(p.Get(), "item");
    auto a3 = MakeWidget(p.Get(), "item");
    // Positions start at one and count widgets only. `a1` is the second child node but the first
    // of four widgets, because the plain nodes at both places are passed over.
    int position = 0;
    int count = 0;
    a1->PositionAmongWidgets(position, count);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(count, 4);
    struct Case
    {
        UIWidget const* widget;
        bool ofType;
        bool fromEnd;
        i32 expected;
    };
    // The widgets in order are a1, b1, a2, a3. So a2 is third from the start and second from the
    // end; among the items a1, a2, a3 it is second from either side. b1 is the only box and
    // therefore first both ways.
    Case const positions[] = {
        {a1.Get(), false, false, 1}, {b1.Get(), false, false, 2}, {a2.Get(), false, false, 3},
        {a2.Get(), false, true, 2},  {a2.Get(), true, false, 2},  {a2.Get(), true, true, 2},
        {b1.Get(), true, false, 1},  {b1.Get(), true, true, 1},   {a3.Get(), true, false, 3},
    };
    for (Case const& c : positions)
        EXPECT_EQ(detail::PositionAmongSiblings(*c.widget, c.ofType, c.fromEnd), c.expected)
            << Text(c.widget->GetTag()) << " " << c.ofType << c.fromEnd;

    // The same widget answers to 2 among its type and to 3 among all widgets, so the two counts
    // must not be mixed.
    EXPECT_TRUE(Selects("item:nth-of-type(2)", *a2));
    EXPECT_FALSE(Selects(":nth-child(2)", *a2));
    EXPECT_TRUE(Selects(":nth-child(3)", *a2));
    EXPECT_TRUE(Selects(":nth-last-child(1)", *a3));
    EXPECT_TRUE(Selects(":last-of-type", *b1));

    // Moving a child is seen on the next query.
    p->SetChildIndex(a3.Get(), 0);
    a3->PositionAmongWidgets(position, count);
    EXPECT_EQ(position, 1);
}

// Attribute tests draw on two sources: id and class come from the widget itself and exist only
// when they are not empty, while other names are looked up among the reflected properties by their
// style name.
TEST(StyleMatching, AttributesReadIdClassesAndReflectedProperties)
{
    auto w = MakeWidget(nullptr, "item", "", "a b");
    w->x = String(u8"en-GB");
    w->value = 3.0f;
    w->caption = String(u8"derived");
    // This fills the base type's `aria-label`, while `caption` holds the derived one. Two
    // different texts under one name show which property is read.
    w->SetAccessLabel(String(u8"base"));
    auto bare = MakeWidget(nullptr, "item");
    bare->value = 2.5f;
    bare->x = String(u8"eng");
    struct Case
    {
        char const* selector;
        UIWidget const* widget;
        bool matches;
    };
    // Empty operands of `^=`, `$=` and `*=` match nothing, although each text begins with an empty
    // string. `|=` takes the whole value or a prefix that ends at a hyphen, so `en` accepts
    // `en-GB` and refuses `eng`. Numbers are compared as their shortest text: 3.0f reads as `3`
    // and 2.5f as `2.5`.
    Case const cases[] = {
        {"[class~=b]", w.Get(), true},
        {"[class~=ab]", w.Get(), false},
        {"[class='a b']", w.Get(), true},
        {"[class]", bare.Get(), false},
        {"[id]", w.Get(), false},
        {"[x^='']", w.Get(), false},
        {"[x$='']", w.Get(), false},
        {"[x*='']", w.Get(), false},
        {"[x^=en]", w.Get(), true},
        {"[x$=GB]", w.Get(), true},
        {"[x*=n-G]", w.Get(), true},
        {"[x|=en]", w.Get(), true},
        {"[x|=en]", bare.Get(), false},
        {"[x=en-gb]", w.Get(), false},
        {"[value='3']", w.Get(), true},
        {"[value='2.5']", bare.Get(), true},
        // A colour has no text of its own.
        {"[tint]", w.Get(), false},
        {"[nosuch]", w.Get(), false},
        // The derived type's property comes before the base's.
        {"[aria-label=derived]", w.Get(), true},
        {"[aria-hidden=false]", w.Get(), true},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Selects(c.selector, *c.widget), c.matches) << c.selector;

    // The id is set only after the table has run, because the `[id]` row there needs the widget to
    // have none.
    w->SetId(u8"main");
    Optional<String> const id = detail::AttributeText(*w, u8"id");
    // The assertion ends the test here if there is no value, so the dereference on the next line
    // never touches an empty Optional.
    ASSERT_TRUE(id.HasValue());
    EXPECT_EQ(Text(*id), "main");
    EXPECT_EQ(Text(*detail::AttributeText(*w, u8"class")), "a b");
    EXPECT_FALSE(detail::AttributeText(*w, u8"tint").HasValue());
}

TEST(StyleMatching, LanguageRangesMatchByPrefix)
{
    struct Case
    {
        char const* language;
        char const* range;
        bool matches;
    };
    // Case is ignored and an underscore equals a hyphen, so `en_US` accepts `en-us`. A range must
    // end where the language ends or at a separator: `en` takes `en_GB` but not `eng`. A range
    // longer than the language fails, as `en-US` does for `en`, and an empty language matches no
    // range here.
    Case const cases[] = {
        {"en", "en", true},       {"EN-us", "en", true}, {"en_GB", "en", true},      {"eng", "en", false},
        {"en", "en-US", false},   {"en-us", "en_US", true}, {"", "en", false},       {"de-CH", "de-ch", true},
        {"fr", "en", false},
    };
    for (Case const& c : cases)
    {
        Array<String> ranges;
        ranges.PushBack(String(View(c.range)));
        EXPECT_EQ(detail::LanguageMatches(View(c.language), ranges), c.matches) << c.language << " " << c.range;
    }

    // The language comes from the nearest tag up the tree, plain nodes too.
    auto top = MakePlain(nullptr);
    // The widget first has no language of its own and none above it, so `:lang(en)` fails. It then
    // inherits `EN-us` from the plain parent, and finally its own `eng` takes precedence, which
    // makes the test fail again although the parent would still match.
    auto w = MakeWidget(top.Get(), "item");
    EXPECT_FALSE(Selects(":lang(en)", *w));
    top->SetLang(String(u8"EN-us"));
    EXPECT_TRUE(Selects(":lang(en)", *w));
    w->SetLang(String(u8"eng"));
    EXPECT_FALSE(Selects(":lang(en)", *w));
}

TEST(StyleMatching, RelationStatesAndSiblingReads)
{
    struct Case
    {
        char const* selector;
        u32 ancestors;
        u32 siblings;
        bool readsSiblings;
    };
    // A state lands in `ancestors` when the part that carries it is reached through a descendant
    // or child combinator, and in `siblings` when reached through `+` or `~`. The states of the
    // subject itself are left out, so `.a:hover > .b:focus` yields Hover alone. Reading siblings
    // is a separate answer: `.a:nth-child(2n) .b` depends on no state, yet its outcome changes
    // when siblings come or go.
    Case const cases[] = {
        {".a:hover .b", StyleState::Hover, 0, false},
        {".a:hover > .b:focus", StyleState::Hover, 0, false},
        {".a:checked + .b", 0, StyleState::Checked, true},
        {".a:hover ~ .b", 0, StyleState::Hover, true},
        {".a:not(:active) .b", StyleState::Active, 0, false},
        {".a:is(.c:hover .d) .b", StyleState::Hover, 0, false},
        {".b:not(.c:hover .d)", StyleState::Hover, 0, false},
        {":first-child", 0, 0, true},
        {".a:nth-child(2n) .b", 0, 0, true},
        {".b:is(.x + .y)", 0, 0, true},
        {".b:hover", 0, 0, false},
    };
    for (Case const& c : cases)
    {
        StyleSelector const selector{View(c.selector)};
        // Both masks start at zero for each row, so what is compared comes from this selector
        // alone.
        u32 ancestors = 0;
        u32 siblings = 0;
        selector.CollectRelationStates(ancestors, siblings, false, false);
        EXPECT_EQ(ancestors, c.ancestors) << c.selector;
        EXPECT_EQ(siblings, c.siblings) << c.selector;
        EXPECT_EQ(selector.ReadsSiblings(), c.readsSiblings) << c.selector;
    }

    StyleSelector const subject(u8".b:hover:checked");
    u32 ancestors = 0;
    u32 siblings = 0;
    // With both flags true the subject's own states are collected as well, and they go to the
    // sibling mask; the ancestor mask stays empty.
    subject.CollectRelationStates(ancestors, siblings, true, true);
    EXPECT_EQ(siblings, StyleState::Hover | StyleState::Checked);
    EXPECT_EQ(ancestors, 0u);
    EXPECT_EQ(StyleSelector::AllDynamic(StyleSelector(u8":not(:is(.x:focus)):hover").RuleAt(0)),
              StyleState::Focus);
}

// The filter keeps counters for the tag, id and class keys of the pushed ancestors. A false from
// MayMatch means that a required ancestor key is absent, so the selector can be dropped without
// walking the tree; a true only says that full matching is still needed. A selector that requires
// nothing of its ancestors, such as `.b`, passes even on an empty filter.
TEST(AncestorFilter, CountsKeysOfPushedWidgets)
{
    auto ancestor = MakeWidget(nullptr, "panel", "x", "x a");
    StyleSelector const byClass(u8".a .b");
    StyleSelector const byTag(u8"panel > .b");
    StyleSelector const absent(u8".zzz .b");
    StyleSelector const keyless(u8".b");
    AncestorFilter filter;
    EXPECT_FALSE(filter.MayMatch(byClass));
    EXPECT_TRUE(filter.MayMatch(keyless));
    filter.Push(*ancestor);
    EXPECT_TRUE(filter.MayMatch(byClass));
    EXPECT_TRUE(filter.MayMatch(byTag));
    EXPECT_FALSE(filter.MayMatch(absent));
    // The id x and the class x add the same key twice.
    u64 const key = detail::StyleNameHash(u8"x");
    EXPECT_EQ(filter.CounterAt(AncestorFilter::Slot(key, 0)), 2u);
    // The second slot takes the upper 32 bits of the hash and keeps the lowest twelve, giving an
    // index from 0 to 4095.
    EXPECT_EQ(AncestorFilter::Slot(key, 1), static_cast<u32>(key >> 32) & 4095u);
    // Pop takes back what the last Push added, including the key that was counted twice, so the
    // counter goes from 2 straight to 0.
    filter.Pop();
    EXPECT_EQ(filter.CounterAt(AncestorFilter::Slot(key, 0)), 0u);
    EXPECT_FALSE(filter.MayMatch(byClass));

    // 255 pushes saturate: the counters stay until Clear.
    auto a = MakeWidget(nullptr, "", "", "a");
    for (int i = 0; i < 255; ++i)
        filter.Push(*a);
    u64 const keyA = detail::StyleNameHash(u8"a");
    EXPECT_EQ(filter.CounterAt(AncestorFilter::Slot(keyA, 0)), 255u);
    // A counter at 255 no longer tells how many pushes it stands for, so pops must leave it alone.
    // Lowering it could reach zero while an ancestor with that key is still pushed, and a valid
    // match would be lost. Left at 255 it merely lets some selectors through to full matching.
    for (int i = 0; i < 255; ++i)
        filter.Pop();
    // The frames are all gone even though the counters remain, so a frame count of zero does not
    // mean that the filter is empty.
    EXPECT_EQ(filter.FrameCount(), 0u);
    EXPECT_EQ(filter.CounterAt(AncestorFilter::Slot(keyA, 0)), 255u);
    EXPECT_EQ(filter.CounterAt(AncestorFilter::Slot(keyA, 1)), 255u);
    EXPECT_TRUE(filter.MayMatch(byClass));
    filter.Clear();
    EXPECT_FALSE(filter.MayMatch(byClass));

    // Below saturation a pop undoes its push exactly.
    for (int i = 0; i < 254; ++i)
        filter.Push(*a);
    for (int i = 0; i < 254; ++i)
        filter.Pop();
    EXPECT_FALSE(filter.MayMatch(byClass));
}

TEST(UIWidget, ClassesPositionsAndNames)
{
    auto w = MakeWidget(nullptr, "item");
    // Spaces and tabs both separate names, runs of them produce no empty names, and the repeated
    // `a` is dropped, so two classes remain in order of first appearance.
    w->AddClasses(u8"  a\tb  a ");
    ASSERT_EQ(w->ClassCount(), 2u);
    EXPECT_EQ(Text(w->Classes()[0]), "a");
    EXPECT_EQ(Text(w->Classes()[1]), "b");
    // Toggling twice adds and removes `c` again, and an empty name adds nothing, so the count
    // stays at two.
    w->ToggleClass(u8"c");
    w->ToggleClass(u8"c");
    w->ToggleClass(u8"");
    EXPECT_EQ(w->ClassCount(), 2u);
    // The mark has to be cleared first, since the class changes above may have set it. Removing a
    // class that is not there must then leave the widget unmarked.
    w->ClearStyleDirty();
    w->RemoveClass(u8"absent");
    EXPECT_FALSE(w->IsStyleDirty());
    // The widget already has this tag, and setting it again still marks the style dirty. Inline
    // styles behave differently: repeating the same name and value further down leaves the mark
    // clear.
    w->SetTag(u8"item");
    EXPECT_TRUE(w->IsStyleDirty());
    w->RemoveClasses(u8"b a");
    EXPECT_EQ(w->ClassCount(), 0u);

    auto parent = MakeWidget(nullptr, "panel");
    MakePlain(parent.Get());
    auto second = MakeWidget(parent.Get(), "item");
    MakeWidget(parent.Get(), "item");
    int position = 0;
    int count = 0;
    second->PositionAmongWidgets(position, count);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(count, 2);

    EXPECT_EQ(Text(second->DebugName()), "MatchWidget");
    second->SetId(u8"status");
    EXPECT_EQ(Text(second->DebugName()), "MatchWidget #status");

    second->ClearStyleDirty();
    second->SetInlineStyle(u8"color", u8"red");
    EXPECT_TRUE(second->IsStyleDirty());
    second->ClearStyleDirty();
    second->SetInlineStyle(u8"color", u8"red");
    EXPECT_FALSE(second->IsStyleDirty());
    second->SetInlineStyle(u8"width", u8"1px");
    // A name that is already present has its value replaced in place: `color` stays at index 0
    // with the new value, and the size stays two. Removing it then moves `width` down to index 0.
    second->SetInlineStyle(u8"color", u8"blue");
    ASSERT_EQ(second->GetInlineStyle().Size(), 2u);
    EXPECT_EQ(Text(second->GetInlineStyle()[0].Value), "blue");
    second->RemoveInlineStyle(u8"color");
    ASSERT_EQ(second->GetInlineStyle().Size(), 1u);
    EXPECT_EQ(Text(second->GetInlineStyle()[0].Name), "width");
}

// lxml with cssselect reads the same tree as an XML document: each selector's
// matched elements (by their "qn" index) and its specificity triple.
constexpr char const* kSelectorPeerScript = R"PY(
import sys, cssselect, lxml.etree as et
root = et.fromstring(sys.argv[1])
tr = cssselect.GenericTranslator()
with open(sys.argv[-1], 'w') as out:
    for sel in sys.argv[2:-1]:
        a, b, c = cssselect.parse(sel)[0].specificity()
        hits = sorted(int(e.get('qn')) for e in root.xpath(tr.css_to_xpath(sel)))
        out.write('%d %d %d|%s\n' % (a, b, c, ' '.join(map(str, hits))))
)PY";

// Widget index, table row and the `qn` attribute are the same number, which makes the results of
// both sides comparable as lists of numbers.
TEST(StyleMatching, SelectorsMatchTheNodesCssselectMatches)
{
    // Without a Python interpreter or either module the test is skipped, not failed. The
    // interpreter is checked first, so the import is tried only when there is one to run it.
    if (!foundation::testing::HasPythonPeer() || foundation::testing::RunPythonPeer("import cssselect, lxml", {}) != 0)
        GTEST_SKIP() << "python3 with cssselect and lxml (python3-cssselect, python3-lxml) is not installed";

    // `parent` is a row index in the same table, or -1 for the root. It must refer to an earlier
    // row, because the parent widget is fetched while the child is being built.
    struct NodeShape
    {
        int parent;
        char const* tag;
        char const* id;
        char const* classes;
        char const* x;
    };
    // No text and no plain nodes, so :empty and positions read the same in both trees.
    NodeShape const shapes[] = {
        {-1, "doc", "root", "", ""},
        {0, "section", "main", "box wide", "en-GB"},
        {1, "item", "", "a", "alpha beta"},
        {1, "item", "", "a b", "alpha"},
        {1, "note", "", "", "en"},
        {1, "item", "i3", "b", "beta-gamma"},
        {1, "item", "", "", "eng"},
        {0, "section", "", "box", ""},
        {7, "item", "", "only", "prefix-suffix"},
        {0, "aside", "", "wide", "en"},
        {9, "note", "", "a", "a"},
        {9, "item", "", "", "b"},
        {9, "note", "", "b", "ab"},
        {9, "item", "", "c", "ba"},
        {9, "note", "", "", "aba"},
        {13, "list", "", "", "-en"},
        {0, "list", "", "a", "en-"},
        {0, "list", "", "c c a", "c"},
    };
    std::vector<core::RefPtr<MatchWidget>> widgets;
    std::vector<std::string> closing(std::size(shapes));
    std::string xml;
    for (std::size_t i = 0; i < std::size(shapes); ++i)
    {
        NodeShape const& shape = shapes[i];
        widgets.push_back(MakeWidget(shape.parent < 0 ? nullptr : widgets[shape.parent].Get(), shape.tag, shape.id,
                                     shape.classes));
        widgets.back()->x = String(View(shape.x));
    }
    // Serialise depth first; parents precede their children in the table.
    std::function<void(int)> write = [&](int index) {
        NodeShape const& shape = shapes[index];
        // `x` is written even when empty, since the reflected property exists on every widget and
        // `[x]` must match in both trees; id and class are left out when empty for the opposite
        // reason. Values go in without escaping, so table entries must not contain quotes, `<` or
        // `&`.
        xml += std::string("<") + shape.tag + " qn=\"" + std::to_string(index) + "\" x=\"" + shape.x + "\"";
        if (*shape.id != 0)
            xml += std::string(" id=\"") + shape.id + "\"";
        if (*shape.classes != 0)
            xml += std::string(" class=\"") + shape.classes + "\"";
        xml += ">";
        // Children are taken in table order, which is also the order in which they were added to
        // the widget tree, so sibling positions agree on both sides.
        for (std::size_t child = 0; child < std::size(shapes); ++child)
            if (shapes[child].parent == index)
                write(static_cast<int>(child));
        xml += std::string("</") + shape.tag + ">";
    };
    write(0);

    // The order of this list ties everything together: the reply lines, the rule indexes in the
    // sheet and the collected results all use it. As an example, `:nth-child(3n-1)` picks
    // positions 2 and 5, which are nodes 3 and 6 below node 1. `:nth-child(-n)` picks nothing,
    // because positions start at one.
    std::vector<std::string> const selectors = {
        "item", "*", "#i3", "#nope", ".a", ".a.b", ".b.a", "item.a", "section.box.wide", "note.a",
        "[x]", "[x=alpha]", "[x='']", "[x~=alpha]", "[x~=beta]", "[x~=gamma]", "[x|=en]", "[x|=beta]",
        "[x^=al]", "[x^=en]", "[x$=ta]", "[x$=a]", "[x*=ph]", "[x*=b]", "[x^='']", "[x$='']", "[x*='']",
        "[id]", "[class]", "[class~=b]", "[class=box]", "[id=i3]", "item[x^=al][x$=ha]", "[x=\"en\"]",
        "section item", "doc item", "doc > item", "doc > section > item", "section > .a", "aside > *",
        ".a + item", ".a ~ item", "note + item", "note ~ note", "note ~ item + note", "doc > * > note",
        "section + section", "section ~ *", ".box ~ .wide item", "aside item + note",
        ":first-child", ":last-child", "* :only-child", "item:first-child", "note:last-child",
        ":nth-child(2)", ":nth-child(odd)", ":nth-child(even)", ":nth-child(-n+3)", ":nth-child(0n+0)",
        ":nth-child(2n+1)", ":nth-child(3n-1)", ":nth-child(n)", ":nth-child(-2n+5)", ":nth-child(+3)",
        ":nth-child( 2n + 1 )", ":nth-child(n+4)", ":nth-child(-n)", ":nth-child(0n+2)", ":nth-child(-1)",
        ":nth-last-child(2)", ":nth-last-child(odd)", ":nth-last-child(-n+2)", ":nth-last-child(3n)",
        "item:first-of-type", "note:first-of-type", "note:last-of-type", "item:last-of-type",
        "item:nth-of-type(2)", "note:nth-of-type(odd)",
        "item:nth-of-type(-n+2)", "item:nth-last-of-type(1)", "item:nth-last-of-type(2n)",
        ":not(.a)", "item:not(.b)", ":not(#i3)", ":not(item)", "*:not([x])", ":not([x~=alpha])",
        "section:not(:first-child)", "doc :not(item)", "item:not(:nth-child(odd))", ".a:not(.b)",
        ":empty", "item:empty", ":root", ":root > section", ":not(:root)", ".wide item:nth-child(2n)",
        "aside > :nth-child(2n+1):not(:last-child)", "doc > :last-child", "section > item:last-child",
        "section>item", "note+item", "note~note", "[x='alpha beta']", "[x~='alpha beta']", "[x~='']",
        "[x|='']", "[x|=a]", "[ x = alpha ]", "ITEM", ".A", "[X]", ".a.a", ":not(.a.b)", "item:not(.a):not(.b)",
        ":not(:nth-child(1000000000))", ":nth-child(n-1)", ":nth-child(-n-1)", ":nth-child(-n+0)",
        ":nth-last-child(n+3):nth-child(n+3)", "doc>section>item+item~item",
        ":is(.a, #i3)", ":where(.a, #i3)", "item:is(.b, :last-child)", ":not(:is(item, note))",
        ":not(*)", "*.a", "*#i3", "[x=\"a]b\"]", "item:nth-of-type(n+2):nth-last-of-type(n+2)",
        "section item ~ item", "doc > section ~ aside > note + item", ":not(section) > item",
    };
    // Where the two part on purpose: several negations add only the largest
    // one's weight, and the reference leaves the tag out beside :is.
    std::map<std::string, i64> const ownSpecificity = {
        {"item:not(.a):not(.b)", 1025},
        {"item:is(.b, :last-child)", 1025},
    };
    // The document must come first and the selectors directly after it, as the script reads them
    // by position. The script also takes its final argument as the output path, which is not part
    // of this list.
    std::vector<std::string> arguments{xml};
    arguments.insert(arguments.end(), selectors.begin(), selectors.end());
    std::vector<std::string> const lines = foundation::testing::PythonPeerLines(kSelectorPeerScript, arguments);
    // The comparison below reads one reply line per selector by index, so a shorter reply has to
    // end the test here.
    ASSERT_EQ(lines.size(), selectors.size());

    // The same selectors as one sheet: the rule index and the ancestor filter
    // must find exactly the widgets that matching alone finds.
    StyleSheet sheet;
    for (std::string const& text : selectors)
        sheet.AddRule(StyleRule(View(text)));
    std::vector<std::string> indexed(selectors.size());
    for (std::size_t w = 0; w < widgets.size(); ++w)
    {
        // The filter is filled anew for each widget with its ancestors only, not the widget
        // itself. For node 15 the loop pushes 13, 9 and 0 and stops at the root, whose parent is
        // -1. The order of pushes does not matter, as they merely raise counters.
        AncestorFilter filter;
        for (std::size_t up = w; shapes[up].parent >= 0;)
        {
            up = static_cast<std::size_t>(shapes[up].parent);
            filter.Push(*widgets[up]);
        }
        Array<StyleRuleMatch> matches;
        sheet.CollectMatches(*widgets[w], MediaContext(), true, StringView(), 0, matches, 0, &filter);
        // The outer loop goes through the widgets in ascending order, so each rule's list comes
        // out sorted like the script's. A rule reported twice for one widget would repeat the
        // number and fail the comparison.
        for (StyleRuleMatch const& match : matches)
            indexed[match.ruleIndex] += (indexed[match.ruleIndex].empty() ? "" : " ") + std::to_string(w);
    }

    for (std::size_t i = 0; i < selectors.size(); ++i)
    {
        // A line holds the specificity, a bar and the sorted hits: for `item.a` it is `0 1 1|2 3`.
        std::string const& line = lines[i];
        std::size_t const bar = line.find('|');
        std::istringstream triple(line.substr(0, bar));
        long long a = 0, b = 0, c = 0;
        triple >> a >> b >> c;
        std::string ours;
        StyleSelector const selector(View(selectors[i]));
        for (std::size_t w = 0; w < widgets.size(); ++w)
            if (selector.Select(*widgets[w], true))
                ours += (ours.empty() ? "" : " ") + std::to_string(w);
        // Direct matching and the sheet are compared with the reply separately, so a failure shows
        // whether the selector itself or the lookup around it went astray.
        EXPECT_EQ(ours, line.substr(bar + 1)) << selectors[i];
        EXPECT_EQ(indexed[i], line.substr(bar + 1)) << selectors[i] << " through the sheet";
        auto const own = ownSpecificity.find(selectors[i]);
        // The triple is packed into one number in steps of 1024, so `0 1 1` becomes 1025 and
        // comparing numbers ranks the parts in order while each lower part stays below 1024. The
        // exceptions carry their own value: `item:not(.a):not(.b)` counts one class and one tag,
        // 1024 + 1, where adding both negations would give 2049.
        EXPECT_EQ(selector.Specificity(), own != ownSpecificity.end() ? own->second : a * 1048576 + b * 1024 + c)
            << selectors[i];
    }
    // A widget without a parent is an only child here; there is no :only-of-type.
    EXPECT_TRUE(StyleSelector(View(":only-child")).Select(*widgets[0], true));
    EXPECT_TRUE(StyleSelector(View("list:only-of-type")).IsNever());
}

} // namespace
