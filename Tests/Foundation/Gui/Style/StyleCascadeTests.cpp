/*
 * Checks how style sheets are matched against widgets and merged into a ResolvedStyle. The helpers
 * parse CSS text, build small widget trees and collect the matches of several sheets into one
 * list, which StyleSheet::Cascade then merges with the inline style and an optional parent style.
 * Around that path the tests look at the rule index that narrows the search, the longhands cached
 * inside a sheet, the trace that lists competing declarations, and the sorting of matches. Trees
 * are styled from the root down, because a child's cascade reads the finished style of its parent.
 */
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/StyleSheet.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

StyleSheet SheetOf(char const* text)
{
    return CSSParser::Parse(View(text), u8"test", nullptr);
}

// The returned reference keeps the widget alive for the test. A null parent leaves it detached, so
// it acts as the root of its tree.
core::RefPtr<UIWidget> CascadeWidget(Node* parent, char const* tag, char const* id = "", char const* classes = "")
{
    core::RefPtr<UIWidget> widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
    widget->SetTag(View(tag));
    widget->SetId(View(id));
    widget->AddClasses(View(classes));
    if (parent != nullptr)
        parent->AddChild(widget.Get());
    return widget;
}

// The cascade of sheets at orders 0, 1, ... with the widget's inline style.
ResolvedStyle CascadeOf(std::vector<StyleSheet const*> const& sheets, UIWidget const& widget,
                        ResolvedStyle const* parent = nullptr, AncestorFilter const* filter = nullptr)
{
    Array<StyleRuleMatch> matches;
    // Every sheet appends to the same list, and its position in the vector becomes its sheet
    // order, so later sheets win.
    for (usize i = 0; i < sheets.size(); ++i)
        sheets[i]->CollectMatches(widget, MediaContext(), true, StringView(), static_cast<u32>(i), matches, 0, filter);
    return StyleSheet::Cascade(matches, parent, widget.GetInlineStyle());
}

std::string Declared(ResolvedStyle const& style, char const* name)
{
    return Text(style.Get(View(name), u8"<none>"));
}

TEST(StyleCascade, SheetOrderThenSpecificityThenPosition)
{
    auto w = CascadeWidget(nullptr, "item", "x", "a b");
    // The agent sheet is cascaded at order 0 and the document sheet at order 1. A null inlineWidth
    // means no inline declaration.
    struct Case
    {
        char const* agent;
        char const* document;
        char const* inlineWidth;
        char const* expected;
    };
    // The .a and .b rows swap the rules to show that position in the sheet breaks a tie in
    // specificity, not the order of classes on the widget. The :hover row stays at 1px because the
    // widget is not hovered. A default MediaContext fails min-width: 100px but meets max-width:
    // 100px, which explains the two media rows.
    Case const cases[] = {
        // The later sheet wins whatever the specificities.
        {"#x.a { width: 1px }", ".a { width: 2px }", nullptr, "2px"},
        {"", "#x { width: 1px } .a { width: 2px }", nullptr, "1px"},
        {"", ".a { width: 1px } .b { width: 2px }", nullptr, "2px"},
        {"", ".b { width: 1px } .a { width: 2px }", nullptr, "2px"},
        // Importance never reverses the sheet order.
        {".a { width: 1px !important }", ".a { width: 2px }", nullptr, "1px"},
        {".a { width: 1px !important }", ".a { width: 2px !important }", nullptr, "2px"},
        {"", ".a { width: 1px !important } #x { width: 2px }", nullptr, "1px"},
        // Inline declarations come after every sheet and are never important.
        {"", "#x { width: 1px }", "3px", "3px"},
        {"", "#x { width: 1px !important }", "3px", "1px"},
        {".a { width: 1px !important }", "", "3px", "1px"},
        // A declaration that does not resolve leaves the earlier one.
        {"", ".a { width: 1px } .b { width: var(--missing) }", nullptr, "1px"},
        {"", ".a { width: 1px } .b { width: var(--missing, 5px) }", nullptr, "5px"},
        {"", "* { width: 1px } :hover { width: 2px }", nullptr, "1px"},
        {"", "@media (min-width: 100px) { .a { width: 9px } } .nothing { width: 2px }", nullptr, "<none>"},
        {"", "@media (max-width: 100px) { .a { width: 9px } }", nullptr, "9px"},
    };
    for (Case const& c : cases)
    {
        StyleSheet const agent = SheetOf(c.agent);
        StyleSheet const document = SheetOf(c.document);
        // One widget serves all cases, so an inline width from an earlier row has to be removed
        // when the current row has none.
        if (c.inlineWidth != nullptr)
            w->SetInlineStyle(u8"width", View(c.inlineWidth));
        else
            w->RemoveInlineStyle(u8"width");
        EXPECT_EQ(Declared(CascadeOf({&agent, &document}, *w), "width"), c.expected)
            << c.agent << " | " << c.document << " | " << (c.inlineWidth ? c.inlineWidth : "");
    }
}

TEST(StyleCascade, RulesAreFoundThroughTheirSubjectsBucket)
{
    // Rule numbers used below, in source order: 0 is .a.b, 1 is *, 2 is :hover, 3 is :nosuch, 4 is
    // :nosuch .a, 5 is #x .a and 6 is item. An unknown pseudo-class never matches.
    StyleSheet const sheet = SheetOf(".a.b { width: 1px } * { height: 1px } :hover { opacity: 0.5 } :nosuch { "
                                     "width: 2px } :nosuch .a { width: 3px } #x .a { width: 4px } item { top: 1px }");
    ASSERT_EQ(sheet.RuleCount(), 7u);
    // The index is built on demand by this call, and the sheet reports it as built afterwards.
    StyleSheet::RuleIndex const& index = sheet.Index();
    EXPECT_TRUE(sheet.IsIndexBuilt());
    // Buckets are keyed by the hash of the name, not by the text.
    Array<u32> const* bucketA = index.byClass.Find(detail::StyleNameHash(u8"a"));
    ASSERT_NE(bucketA, nullptr);
    // The never subject stays out; the one with a never ancestor is indexed.
    ASSERT_EQ(bucketA->Size(), 3u);
    EXPECT_EQ((*bucketA)[0], 0u);
    EXPECT_EQ((*bucketA)[1], 4u);
    EXPECT_EQ((*bucketA)[2], 5u);
    // A rule is filed under one key only, so .a.b sits in the bucket of a and b gets none. Filing
    // it twice would report the rule twice for a widget with both classes.
    EXPECT_EQ(index.byClass.Find(detail::StyleNameHash(u8"b")), nullptr);
    // Subjects without id, class or tag go to this list, which is tried for every widget. Rule 3
    // is absent since its subject can never match.
    ASSERT_EQ(index.others.Size(), 2u);
    EXPECT_EQ(index.others[0], 1u);
    EXPECT_EQ(index.others[1], 2u);
    ASSERT_NE(index.byTag.Find(detail::StyleNameHash(u8"item")), nullptr);

    auto onlyB = CascadeWidget(nullptr, "item", "", "b");
    auto both = CascadeWidget(nullptr, "item", "", "a b");
    auto under = CascadeWidget(nullptr, "panel", "x");
    auto inner = CascadeWidget(under.Get(), "box", "", "a");
    Array<StyleRuleMatch> matches;
    sheet.CollectMatches(*onlyB, MediaContext(), true, StringView(), 0, matches, 0, nullptr);
    ASSERT_EQ(matches.Size(), 2u);
    // Matches arrive bucket by bucket, here the tag rule 6 before the universal rule 1, so the
    // list is not in cascade order yet.
    EXPECT_EQ(matches[0].ruleIndex, 6u);
    EXPECT_EQ(matches[1].ruleIndex, 1u);
    matches.Clear();
    // The order argument, 3, is copied into the matches unchanged. Rules 0, 6 and 1 apply.
    sheet.CollectMatches(*both, MediaContext(), true, StringView(), 3, matches, 0, nullptr);
    ASSERT_EQ(matches.Size(), 3u);
    EXPECT_EQ(matches[0].ruleIndex, 0u);
    EXPECT_EQ(matches[0].sheetOrder, 3u);
    EXPECT_EQ(matches[0].specificity, sheet.Rules()[0].Specificity());
    matches.Clear();
    sheet.CollectMatches(*inner, MediaContext(), true, StringView(), 0, matches, 0, nullptr);
    // Rules 0, 4 and 5 share the bucket of a, but 0 also needs class b and 4 needs an impossible
    // ancestor. That leaves 5, whose #x is the parent, and the universal rule 1.
    ASSERT_EQ(matches.Size(), 2u);
    EXPECT_EQ(matches[0].ruleIndex, 5u);
    // Without states :hover is satisfied.
    matches.Clear();
    sheet.CollectMatches(*inner, MediaContext(), false, StringView(), 0, matches, 0, nullptr);
    EXPECT_EQ(matches.Size(), 3u);

    // A new rule clears the index.
    StyleSheet growing = SheetOf(".a { width: 1px }");
    EXPECT_EQ(growing.Index().byClass.Size(), 1u);
    growing.AddRule(StyleRule(StringView(u8".c")));
    EXPECT_FALSE(growing.IsIndexBuilt());
    // Asking again rebuilds the index over both rules, giving a and c a bucket each.
    EXPECT_EQ(growing.Index().byClass.Size(), 2u);
}

TEST(StyleCascade, PartsOnlyMeetTheirOwnRules)
{
    StyleSheet const sheet =
        SheetOf(".s { width: 1px } .s::thumb { width: 2px } .s::thumb:hover { width: 3px } ::track { width: 4px }");
    auto w = CascadeWidget(nullptr, "slider", "", "s");
    // The part is the name after the double colon, empty for the widget itself. Its states are
    // passed as separate bits because a part can be hovered on its own.
    struct Case
    {
        char const* part;
        bool includeStates;
        u32 partStates;
        char const* expected;
    };
    // With includeStates off, :hover counts as satisfied, so the thumb gets 3px without being
    // hovered. Part names are case-sensitive: "Thumb" meets no rule, not even the plain .s one. A
    // rule without a class, ::track, applies to that part of any widget.
    Case const cases[] = {
        {"", true, 0, "1px"},
        {"thumb", true, 0, "2px"},
        {"thumb", true, StyleState::Hover, "3px"},
        {"thumb", false, 0, "3px"},
        {"track", true, 0, "4px"},
        {"Thumb", true, 0, "<none>"},
    };
    for (Case const& c : cases)
    {
        Array<StyleRuleMatch> matches;
        sheet.CollectMatches(*w, MediaContext(), c.includeStates, View(c.part), 0, matches, c.partStates, nullptr);
        EXPECT_EQ(Declared(StyleSheet::Cascade(matches, nullptr, {}), "width"), c.expected)
            << c.part << " " << c.includeStates << " " << c.partStates;
    }
    // Resolve collects and cascades in one call and must agree with the second row above.
    EXPECT_EQ(Declared(sheet.Resolve(*w, MediaContext(), true, u8"thumb", nullptr), "width"), "2px");
}

TEST(StyleCascade, DeclarationsAreCachedUnlessTheyResolvePerWidget)
{
    // One declaration of each sort: padding expands the same way for all widgets, margin depends
    // on the widget's custom properties, and border-color on its current colour.
    StyleSheet const sheet = SheetOf(".a { padding: 1px 2px; margin: var(--m); border-color: currentColor; "
                                     "color: #ff0000; --m: 3px }");
    StyleRule const& rule = sheet.Rules()[0];
    // These references point into the sheet, whose cache fields are filled during a cascade even
    // though the sheet is const.
    StyleProperty const& padding = rule.Properties()[0];
    StyleProperty const& margin = rule.Properties()[1];
    StyleProperty const& border = rule.Properties()[2];
    EXPECT_FALSE(padding.expansionTried);

    auto first = CascadeWidget(nullptr, "item", "", "a");
    auto second = CascadeWidget(nullptr, "item", "", "a");
    ResolvedStyle const one = CascadeOf({&sheet}, *first);
    ASSERT_TRUE(padding.expansionTried);
    ASSERT_TRUE(padding.expansionValid);
    // "1px 2px" expands to 1, 2, 1, 2 for top, right, bottom, left, so index 1 is the right side.
    ASSERT_EQ(padding.longhands.Size(), 4u);
    EXPECT_EQ(padding.longhands[1].value.length.value, 2.0f);
    // The address of the expanded array is remembered, to notice if a later cascade expands the
    // declaration again.
    StyleLonghandValue const* cached = padding.longhands.Data();
    // Tried but not valid records that this declaration has no shared expansion and has to be
    // resolved for each widget.
    EXPECT_TRUE(margin.expansionTried);
    EXPECT_FALSE(margin.expansionValid);
    EXPECT_TRUE(margin.longhands.IsEmpty());
    EXPECT_FALSE(border.expansionValid);

    ResolvedStyle const two = CascadeOf({&sheet}, *second);
    // The second widget reuses the longhands: nothing was expanded again.
    EXPECT_EQ(padding.longhands.Data(), cached);
    for (ResolvedStyle const* style : {&one, &two})
    {
        EXPECT_EQ(Declared(*style, "padding-right"), "2px");
        // --m is declared after the margin that uses it, and color after border-color, yet both
        // resolve, so custom properties and the colour are settled before the rest.
        EXPECT_EQ(Declared(*style, "margin-left"), "3px");
        EXPECT_EQ(Declared(*style, "border-bottom-color"), "#ff0000");
        // A longhand resolved per widget carries a parsed value too, not just its text.
        ASSERT_NE(style->Value(u8"margin-left"), nullptr);
    }

    // A declaration that does not expand contributes nothing, cached or not.
    StyleSheet const bad = SheetOf(".a { margin: 1px 2px 3px 4px 5px; width: 1px }");
    ResolvedStyle const style = CascadeOf({&bad}, *first);
    EXPECT_FALSE(style.Has(u8"margin-top"));
    // A margin with five values is invalid for every widget, so the empty result itself is cached
    // as valid. This differs from the var() case above, where the flag stays false.
    EXPECT_TRUE(bad.Rules()[0].Properties()[0].expansionValid);
    EXPECT_TRUE(bad.Rules()[0].Properties()[0].longhands.IsEmpty());
}

TEST(StyleCascade, TheCurrentColourFollowsTheWinningColor)
{
    auto w = CascadeWidget(nullptr, "item", "", "a");
    ResolvedStyle parent;
    // The parent's blue shows up wherever the widget's own declarations do not settle a colour.
    parent.SetCurrentColor(u8"#0000ff", nullptr);
    struct Case
    {
        char const* sheet;
        char const* inlineColor;
        char const* expected;
    };
    // An important rule beats the inline colour and a later normal rule. For the color property
    // itself, currentcolor means the parent's colour, and a sheet that sets no color inherits the
    // same blue.
    Case const cases[] = {
        {".a { color: #ff0000 !important }", "#00ff00", "#ff0000"},
        {".a { color: #ff0000 }", "#00ff00", "#00ff00"},
        {".a { color: #ff0000 !important } .a { color: #000000 }", nullptr, "#ff0000"},
        {".a { color: #ff0000 } .a { color: #000000 }", nullptr, "#000000"},
        {".a { color: currentcolor }", nullptr, "#0000ff"},
        {".a { width: 1px }", nullptr, "#0000ff"},
        {".a { color: #ff0000 }", "", "#ff0000"},
    };
    for (Case const& c : cases)
    {
        StyleSheet const sheet = SheetOf(c.sheet);
        // The widget is shared between rows, so a null entry has to remove the inline colour left
        // by an earlier one.
        if (c.inlineColor != nullptr)
            w->SetInlineStyle(u8"color", View(c.inlineColor));
        else
            w->RemoveInlineStyle(u8"color");
        ResolvedStyle const style = CascadeOf({&sheet}, *w, &parent);
        // The cascade publishes the winning colour under this custom property.
        EXPECT_EQ(Declared(style, "--gui-current-color"), c.expected) << c.sheet;
    }
}

TEST(StyleCascade, TraceListsEveryCompetitorWinnerFirst)
{
    // The border shorthand opens into width, style and colour for four sides, and the later rules
    // compete with single longhands of it.
    StyleSheet const sheet = SheetOf(".a { border: 1px solid red; --k: 1 } .a.b { border-top-color: blue } "
                                     ".b { border-left-width: 2px !important; margin: 1px 2px 3px 4px 5px }");
    auto w = CascadeWidget(nullptr, "item", "", "a b");
    w->SetInlineStyle(u8"--k", u8"2");
    w->SetInlineStyle(u8"border-top-color", u8"green");
    Array<StyleRuleMatch> matches;
    sheet.CollectMatches(*w, MediaContext(), true, StringView(), 0, matches, 0, nullptr);
    Array<LonghandTrace> const trace = StyleSheet::Trace(matches, w->GetInlineStyle());
    // Twelve border longhands and the custom property; the margin that does
    // not expand records nothing.
    ASSERT_EQ(trace.Size(), 13u);
    // Entries are grouped by side with three per side, so index 3 starts the right side; the
    // custom property comes after the twelve border entries.
    EXPECT_EQ(Text(trace[0].property), "border-top-width");
    EXPECT_EQ(Text(trace[3].property), "border-right-width");
    EXPECT_EQ(Text(trace[12].property), "--k");

    // The returned pointer refers into the trace array and is valid only while that array lives.
    auto find = [&trace](char const* name) -> LonghandTrace const* {
        for (LonghandTrace const& entry : trace)
        {
            if (Text(entry.property) == name)
                return &entry;
        }
        return nullptr;
    };
    LonghandTrace const* topColor = find("border-top-color");
    ASSERT_NE(topColor, nullptr);
    ASSERT_EQ(topColor->declarations.Size(), 3u);
    // A null rule marks an inline declaration; the others point at the rule inside the sheet.
    EXPECT_EQ(topColor->declarations[0].rule, nullptr);
    EXPECT_EQ(Text(topColor->declarations[0].value), "green");
    // Blue ranks above red because .a.b has two classes against one.
    EXPECT_EQ(topColor->declarations[1].rule, &sheet.Rules()[1]);
    EXPECT_EQ(Text(topColor->declarations[1].value), "blue");
    EXPECT_EQ(topColor->declarations[2].rule, &sheet.Rules()[0]);
    EXPECT_EQ(Text(topColor->declarations[2].value), "red");

    LonghandTrace const* leftWidth = find("border-left-width");
    ASSERT_NE(leftWidth, nullptr);
    ASSERT_EQ(leftWidth->declarations.Size(), 2u);
    // The important 2px heads the list, and the 1px from the shorthand is kept as the loser.
    EXPECT_TRUE(leftWidth->declarations[0].important);
    EXPECT_EQ(Text(leftWidth->declarations[0].value), "2px");
    EXPECT_EQ(Text(leftWidth->declarations[1].value), "1px");

    LonghandTrace const* custom = find("--k");
    ASSERT_NE(custom, nullptr);
    ASSERT_EQ(custom->declarations.Size(), 2u);
    EXPECT_EQ(Text(custom->declarations[0].value), "2");

    // The cascade agrees with the trace's winners.
    ResolvedStyle const style = StyleSheet::Cascade(matches, nullptr, w->GetInlineStyle());
    EXPECT_EQ(Declared(style, "border-top-color"), "green");
    EXPECT_EQ(Declared(style, "border-left-width"), "2px");
    EXPECT_EQ(Declared(style, "--k"), "2");
}

TEST(StyleCascade, ParsedSheetsCascadeDownATreeAndTheFilterChangesNothing)
{
    // Defaults at order 0. The document sheet below comes later and overrides them, and its .menu
    // and .dialog rules have no matching ancestor in this tree.
    StyleSheet const agent = SheetOf(R"(
        panel { --gap: 4px; color: #101010; padding: var(--gap) }
        button { width: 10px; border-color: currentcolor }
        .toolbar button { height: 20px }
    )");
    StyleSheet const document = SheetOf(R"(
        :root { --accent: #ff0000 }
        .toolbar { --gap: 8px; color: #202020 }
        .toolbar > .row button.primary { background-color: var(--accent); width: inherit }
        .menu button { width: 99px }
        #ok { margin: var(--gap) 1px }
        .dialog .toolbar button { height: 30px }
        .row button:hover { opacity: 0.5 }
    )");
    // The tree is panel.toolbar, then panel.row, then button#ok.primary.
    auto root = CascadeWidget(nullptr, "panel", "", "toolbar");
    auto row = CascadeWidget(root.Get(), "panel", "", "row");
    auto button = CascadeWidget(row.Get(), "button", "ok", "primary");
    button->SetInlineStyle(u8"height", u8"25px");
    row->SetInlineStyle(u8"--gap", u8"6px");

    // Each style has its keywords settled before the next level uses it as parent, so a child
    // never inherits an unresolved inherit.
    ResolvedStyle rootStyle = CascadeOf({&agent, &document}, *root);
    rootStyle.SettleKeywords(nullptr);
    ResolvedStyle rowStyle = CascadeOf({&agent, &document}, *row, &rootStyle);
    rowStyle.SettleKeywords(&rootStyle);
    ResolvedStyle buttonStyle = CascadeOf({&agent, &document}, *button, &rowStyle);
    buttonStyle.SettleKeywords(&rowStyle);

    EXPECT_EQ(Declared(rootStyle, "--gap"), "8px");
    // The padding comes from the agent sheet but its var() reads the winning --gap: 8px from
    // .toolbar, not the 4px declared beside it.
    EXPECT_EQ(Declared(rootStyle, "padding-top"), "8px");
    EXPECT_EQ(Declared(rootStyle, "--gui-current-color"), "#202020");
    EXPECT_EQ(Declared(rootStyle, "--accent"), "#ff0000");
    EXPECT_EQ(Declared(rowStyle, "--gap"), "6px");
    // The same padding rule gives 6px here, since the row's inline --gap replaces the value for
    // this widget.
    EXPECT_EQ(Declared(rowStyle, "padding-left"), "6px");
    EXPECT_EQ(Declared(rowStyle, "--accent"), "#ff0000");
    // The row is a panel itself and takes #101010 directly, which beats the #202020 it would
    // inherit from the toolbar.
    EXPECT_EQ(Declared(rowStyle, "--gui-current-color"), "#101010");
    EXPECT_EQ(Declared(buttonStyle, "background-color"), "#ff0000");
    // The button declares no --gap, so the margin uses the row's inline 6px.
    EXPECT_EQ(Declared(buttonStyle, "margin-top"), "6px");
    EXPECT_EQ(Declared(buttonStyle, "margin-left"), "1px");
    // With no color of its own, the button's currentcolor border uses the colour inherited from
    // the row.
    EXPECT_EQ(Declared(buttonStyle, "border-top-color"), "#101010");
    EXPECT_EQ(Declared(buttonStyle, "height"), "25px");
    // width: inherit copies the row's width, which it has none of.
    EXPECT_EQ(Declared(buttonStyle, "width"), "<none>");
    EXPECT_EQ(Declared(buttonStyle, "opacity"), "<none>");
    // A widget that declares no custom properties shares its parent's set by pointer instead of
    // copying it.
    EXPECT_EQ(buttonStyle.Customs().Get(), rowStyle.Customs().Get());
    ASSERT_NE(buttonStyle.Value(u8"background-color"), nullptr);

    // The same styles with the ancestor filter, which skips rules on the way.
    AncestorFilter filter;
    // Counts rules the filter rules out. Without this, the comparison at the end would also pass
    // with a filter that rejects nothing.
    u32 skipped = 0;
    std::vector<UIWidget const*> const path = {root.Get(), row.Get(), button.Get()};
    ResolvedStyle const* parent = nullptr;
    // A fixed array keeps the address of each style stable while it serves as parent of the next
    // level.
    ResolvedStyle styles[3];
    for (usize i = 0; i < path.size(); ++i)
    {
        for (StyleSheet const* sheet : {&agent, &document})
        {
            for (StyleRule const& rule : sheet->Rules())
                skipped += filter.MayMatch(rule.Selector()) ? 0 : 1;
        }
        styles[i] = CascadeOf({&agent, &document}, *path[i], parent, &filter);
        styles[i].SettleKeywords(parent);
        parent = &styles[i];
        // A widget is pushed only after it has been styled, so the filter holds just the ancestors
        // of the widget being matched.
        filter.Push(*path[i]);
    }
    EXPECT_GT(skipped, 0u);
    ResolvedStyle const* expected[3] = {&rootStyle, &rowStyle, &buttonStyle};
    for (usize i = 0; i < 3; ++i)
    {
        // The property lists must agree in order as well as content, since they are compared index
        // by index.
        ASSERT_EQ(styles[i].Properties().Size(), expected[i]->Properties().Size()) << i;
        for (usize p = 0; p < styles[i].Properties().Size(); ++p)
        {
            EXPECT_EQ(Text(styles[i].Properties()[p].name), Text(expected[i]->Properties()[p].name));
            EXPECT_EQ(Text(styles[i].Properties()[p].text), Text(expected[i]->Properties()[p].text));
        }
        EXPECT_TRUE(ResolvedStyle::SameCustomProperties(styles[i], *expected[i])) << i;
    }
}

TEST(StyleCascade, SortIsStableAndOrdersBySheetSpecificityPosition)
{
    // Builds a match from its sort keys: sheet order, specificity and rule index.
    auto match = [](u32 order, i64 specificity, u32 index) { return StyleRuleMatch{nullptr, order, specificity, index}; };
    Array<StyleRuleMatch> matches;
    matches.PushBack(match(1, 5, 2));
    matches.PushBack(match(0, 100, 9));
    matches.PushBack(match(1, 5, 1));
    matches.PushBack(match(1, -1, 7));
    matches.PushBack(match(0, 100, 9));
    // The second and fifth matches have equal keys, so a marker address tells them apart. The test
    // compares it only with null.
    matches[4].rule = reinterpret_cast<StyleRule const*>(&matches);
    StyleSheet::SortMatches(matches);
    EXPECT_EQ(matches[0].sheetOrder, 0u);
    // The unmarked twin was added first and must stay first, which an unstable sort would not
    // guarantee.
    EXPECT_EQ(matches[0].rule, nullptr);
    EXPECT_NE(matches[1].rule, nullptr);
    // Within sheet 1 specificity decides first, so -1 precedes 5; the two matches at 5 are then
    // ordered by index, 1 before 2.
    EXPECT_EQ(matches[2].specificity, -1);
    EXPECT_EQ(matches[3].ruleIndex, 1u);
    EXPECT_EQ(matches[4].ruleIndex, 2u);
    // Sheet order outweighs higher values in the other two keys.
    EXPECT_FALSE(StyleSheet::Before(match(2, 0, 0), match(1, 9, 9)));
    // The comparison has to hold at the top of the u32 range too.
    EXPECT_TRUE(StyleSheet::Before(match(0xFFFFFFFEu, 0, 0), match(0xFFFFFFFFu, 0, 0)));
}

} // namespace
