/*
 * Checks how a StyleSheet stores, finds and rewrites its rules and records. Sheets are filled by
 * hand through AddRule and AddKeyframes, or parsed from CSS text where two sheets are merged. The
 * results are read back as plain text through Text, so a failure shows the CSS itself. Resolving
 * sprites and prepending an import both change rules, so those tests set the index flag first and
 * expect it to be cleared afterwards.
 */
#include "Foundation/Gui/Style/StyleSheet.h"

#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Style/CssParser.h"

#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

std::vector<std::string> RuleSelectors(StyleSheet const& sheet)
{
    std::vector<std::string> out;
    for (StyleRule const& rule : sheet.Rules())
        out.push_back(Text(rule.SelectorText()));
    return out;
}

// The value is stored as one raw declaration without parsing, so odd spacing, mixed quotes or a
// missing parenthesis reach ResolveSprites exactly as written.
StyleRule RuleWithValue(char const* value)
{
    StyleRule rule(u8".x");
    rule.SetProperty(u8"background", View(value), false);
    return rule;
}

TEST(StyleSheet, LaterDeclarationsReplaceInPlace)
{
    StyleRule rule(u8"a");
    rule.SetProperty(u8"color", u8"red", true);
    rule.SetProperty(u8"margin", u8"0", false);
    // Puts the property in the state it has after shorthand expansion. Replacing the value must
    // reset this, or longhands derived from "red" would outlive the change to "blue".
    rule.Properties()[0].expansionTried = true;
    rule.Properties()[0].longhands.PushBack(StyleLonghandValue());
    rule.SetProperty(u8"color", u8"blue", false);
    ASSERT_EQ(rule.PropertyCount(), 2u);
    EXPECT_EQ(Text(rule.Properties()[0].name.View()), "color");
    EXPECT_EQ(Text(rule.Properties()[0].value.View()), "blue");
    EXPECT_FALSE(rule.Properties()[0].important);
    EXPECT_FALSE(rule.Properties()[0].expansionTried);
    EXPECT_TRUE(rule.Properties()[0].longhands.IsEmpty());
    EXPECT_EQ(Text(rule.Properties()[1].name.View()), "margin");
    // A value that is a view of the property's own text.
    rule.SetProperty(u8"margin", rule.Properties()[1].value.View().SubStr(0, 1), false);
    // The argument pointed into the very string being replaced, so SetProperty has to cope with a
    // source that aliases its target.
    EXPECT_EQ(Text(rule.Properties()[1].value.View()), "0");
    EXPECT_EQ(rule.Specificity(), 1);
    EXPECT_EQ(rule.Line(), 0u);
}

TEST(StyleSheet, KeyframesAndRulesAreFoundByNameAndAddress)
{
    StyleSheet sheet;
    // Two records share the name "spin" and only the first has a stop, so a size of 1 proves that
    // the earliest one added is found. Names are case-sensitive.
    Keyframes first;
    first.name = String(u8"spin");
    first.stops.PushBack(KeyframeStop());
    Keyframes second;
    second.name = String(u8"spin");
    sheet.AddKeyframes(std::move(first));
    sheet.AddKeyframes(std::move(second));
    ASSERT_NE(sheet.FindKeyframes(u8"spin"), nullptr);
    EXPECT_EQ(sheet.FindKeyframes(u8"spin")->stops.Size(), 1u);
    EXPECT_EQ(sheet.FindKeyframes(u8"Spin"), nullptr);

    sheet.AddRule(StyleRule(u8"a"));
    StyleSheet other;
    other.AddRule(StyleRule(u8"a"));
    EXPECT_EQ(sheet.MutableRule(&sheet.Rules()[0]), &sheet.Rules()[0]);
    // The rule in the other sheet has the same selector but another address, so lookup goes by
    // identity and not by content.
    EXPECT_EQ(sheet.MutableRule(&other.Rules()[0]), nullptr);
    EXPECT_EQ(sheet.MutableRule(nullptr), nullptr);
}

TEST(StyleSheet, SpriteReferencesResolveToImageRectangles)
{
    Spritesheet icons;
    icons.name = String(u8"ui");
    icons.image = String(u8"ui/atlas.png");
    icons.sprites.PushBack(Sprite{String(u8"arrow"), 16, 0, 8, 8});
    icons.sprites.PushBack(Sprite{String(u8"a"), 0.5f, 1, 2, 3});
    // Repeats the name "arrow" with another rectangle. Results keep 16,0,8,8, so the earlier
    // spritesheet wins.
    Spritesheet later;
    later.image = String(u8"other.png");
    later.sprites.PushBack(Sprite{String(u8"arrow"), 99, 99, 1, 1});
    Spritesheet const sheets[] = {icons, later};

    struct Case
    {
        char const* value;
        char const* resolved;
    };
    // Only the reference inside url() is swapped, and its quotes and padding go with it: "url( 'a'
    // )" gives xywh=0.5,1,2,3. An unclosed "url(a" is still resolved and stays unclosed. Unknown
    // names, uppercase URL and mismatched quotes leave the text untouched.
    Case const cases[] = {
        {"url('arrow') no-repeat", "url(ui/atlas.png#xywh=16,0,8,8) no-repeat"},
        {"url(missing)", "url(missing)"},
        {"url( 'a' )", "url(ui/atlas.png#xywh=0.5,1,2,3)"},
        {"url(\"a\")", "url(ui/atlas.png#xywh=0.5,1,2,3)"},
        {"url(a", "url(ui/atlas.png#xywh=0.5,1,2,3"},
        {"URL(a)", "URL(a)"},
        {"url(a) , url(none) url(arrow)x",
         "url(ui/atlas.png#xywh=0.5,1,2,3) , url(none) url(ui/atlas.png#xywh=16,0,8,8)x"},
        {"url('a\")", "url('a\")"},
        {"red", "red"},
    };
    for (Case const& c : cases)
    {
        StyleSheet sheet;
        sheet.AddRule(RuleWithValue(c.value));
        // The flag must drop even for rows such as "red" where no value changes.
        sheet.SetIndexBuilt(true);
        sheet.ResolveSprites(core::Span<Spritesheet const>(sheets, 2));
        EXPECT_EQ(Text(sheet.Rules()[0].Properties()[0].value.View()), c.resolved) << c.value;
        EXPECT_FALSE(sheet.IsIndexBuilt());
    }

    StyleSheet important;
    StyleRule rule(u8".x");
    rule.SetProperty(u8"background", u8"url(arrow)", true);
    important.AddRule(std::move(rule));
    important.ResolveSprites(core::Span<Spritesheet const>(sheets, 2));
    // Rewriting the value must not lose the important flag.
    EXPECT_TRUE(important.Rules()[0].Properties()[0].important);

    StyleSheet none;
    none.AddRule(RuleWithValue("url(arrow)"));
    none.SetIndexBuilt(true);
    none.ResolveSprites(core::Span<Spritesheet const>());
    EXPECT_EQ(Text(none.Rules()[0].Properties()[0].value.View()), "url(arrow)");
    EXPECT_FALSE(none.IsIndexBuilt());
}

TEST(StyleSheet, ImportedRulesComeFirstAndImportedRecordsLast)
{
    StyleSheet own = CSSParser::Parse(u8"@import 'x.css'; r3 {} r4 {} @keyframes own {} @font-face { font-family: A; src: a.ttf }",
                                      u8"game", nullptr);
    StyleSheet imported = CSSParser::Parse(
        u8"@import 'y.css'; r1 {} r2 {} @keyframes theirs {} @spritesheet s { src: s.png; k: 1 2 3 4 }", u8"x.css",
        nullptr);
    own.SetIndexBuilt(true);
    // Imported rules go in front because later rules win at equal specificity, so the importing
    // sheet can override them. Keyframes are appended instead: FindKeyframes returns the first
    // match, which lets the sheet's own definition win.
    own.PrependImported(std::move(imported));
    EXPECT_EQ(RuleSelectors(own), (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
    EXPECT_FALSE(own.IsIndexBuilt());
    // Only the sheet's own import remains; "y.css" from the imported sheet is not carried over.
    ASSERT_EQ(own.Imports().Size(), 1u);
    EXPECT_EQ(Text(own.Imports()[0].View()), "x.css");
    EXPECT_EQ(Text(own.Name()), "game");
    ASSERT_EQ(own.KeyframesCount(), 2u);
    EXPECT_EQ(Text(own.AllKeyframes()[0].name.View()), "own");
    EXPECT_EQ(Text(own.AllKeyframes()[1].name.View()), "theirs");
    EXPECT_EQ(own.FontFaces().Size(), 1u);
    EXPECT_EQ(own.Spritesheets().Size(), 1u);
}

} // namespace
