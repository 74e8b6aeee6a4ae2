/*
 * Feeds short markup sources through the parser and holds the runs, diagnostics and effect values
 * that come out against expected ones. The helpers flatten a document into plain strings, so a
 * table row can state its whole result in one line and a failure prints readably. Those strings
 * show only whether a colour is set and which effects are, so the values behind them are compared
 * field by field in a separate test. The last test builds some runs by hand to check style
 * comparison, then covers plain text and the recognition of SVG data URLs.
 */
#include "Foundation/Gui/Text/TextRuns.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::NearColor;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// Without a resolver the parser still reads hex colours and names it knows itself, such as red,
// but refuses $accent.
TextDocument RunsParse(char const* source, ColorResolver const* resolver = nullptr)
{
    return detail::TextMarkupParser(View(source), resolver).Parse();
}

// Each run as its text with style letters after a '|': b i u, s<size>, f<family>, l<link>, c (colour), e<mask>, @ icon.
std::string RunsDescribe(TextRun const& run)
{
    std::string out = run.IsIcon() ? "@" + Text(run.icon.View()) : Text(run.text.View());
    std::string style;
    // The letters come in this fixed order, not in the order of the tags: "[i][b]a" reads "a|bi".
    if (run.bold)
        style += "b";
    if (run.italic)
        style += "i";
    if (run.underline)
        style += "u";
    // The cast drops any fraction, so 12.5 would read as s12. The sizes expected below are whole
    // numbers; 1.5e1 gives s15.
    if (run.size)
        style += "s" + std::to_string(static_cast<int>(run.size.Value()));
    if (run.fontFamily)
        style += "f" + Text(run.fontFamily.Value().View());
    if (!run.link.IsEmpty())
        style += "l" + Text(run.link.View());
    // Only the presence of a colour is shown, so a wrong colour would still pass a comparison of
    // these strings.
    if (run.color)
        style += "c";
    if (run.effectMask != 0)
        style += "e" + std::to_string(run.effectMask);
    return style.empty() ? out : out + "|" + style;
}

// Keeps document order, so comparing the vectors also checks how the text is split:
// "[b]x[/b][b]y[/b]" has to give the single run "xy|b", not two bold runs.
std::vector<std::string> RunsOf(TextDocument const& document)
{
    std::vector<std::string> runs;
    for (TextRun const& run : document.runs)
        runs.push_back(RunsDescribe(run));
    return runs;
}

// Each entry is the byte offset of the offending '[' in the source, a space, then the message. In
// "[b][i]x[/b]y" the two open tags take bytes 0 to 5 and x is byte 6, so the close is reported at
// 7.
std::vector<std::string> DiagnosticsOf(TextDocument const& document)
{
    std::vector<std::string> out;
    for (TextMarkupDiagnostic const& diagnostic : document.diagnostics)
        out.push_back(std::to_string(diagnostic.offset) + " " + Text(diagnostic.message.View()));
    return out;
}

TEST(TextMarkup, SourcesBecomeRunsAndDiagnostics)
{
    struct Case
    {
        char const* source;
        std::vector<std::string> runs;
        std::vector<std::string> diagnostics;
    };
    // Starts with a space because the rows put the offset directly in front of it.
    std::string const unclosed = " an unclosed '[' (write \"[[\" for a literal bracket)";
    // A refused tag stays in the text as written, gets one diagnostic and styles nothing, though
    // tags already open still apply to it: "[b]x[/i]" is all bold. A close that crosses an inner
    // tag is reported but still obeyed, ending both styles. A tag left open at the end of the
    // source is no error. An icon opens nothing, so [/icon] matches no tag. The size 1e39 is
    // refused because it exceeds the largest float.
    Case const cases[] = {
        {"", {}, {}},
        {"[[b]]", {"[b]]"}, {}},
        {"a]b", {"a]b"}, {}},
        {"a[b]b[/b]c", {"a", "b|b", "c"}, {}},
        {"[b]x[/b][b]y[/b]", {"xy|b"}, {}},
        {"[b=1]x", {"[b=1]x"}, {"0 [b], [i] and [u] take no value"}},
        {"[b ][ i]x[u]y", {"x|bi", "y|biu"}, {}},
        {"[size=0]x", {"[size=0]x"}, {"0 [size=] takes a positive number"}},
        {"[size=-3]x", {"[size=-3]x"}, {"0 [size=] takes a positive number"}},
        {"[size=12px]x", {"[size=12px]x"}, {"0 [size=] takes a positive number"}},
        {"[size]x", {"[size]x"}, {"0 [size=] takes a positive number"}},
        {"[size= 14 ]x", {"x|s14"}, {}},
        {"[size=+12]x", {"x|s12"}, {}},
        {"[size=1.5e1]x", {"x|s15"}, {}},
        {"[size=inf]x", {"[size=inf]x"}, {"0 [size=] takes a positive number"}},
        {"[size=1e39]x", {"[size=1e39]x"}, {"0 [size=] takes a positive number"}},
        {"[size=nan]x", {"[size=nan]x"}, {"0 [size=] takes a positive number"}},
        {"[shadow=nan 2]x", {"[shadow=nan 2]x"}, {"0 [shadow=] takes x and y offsets, a blur and a colour"}},
        {"[glow=1e39]x", {"[glow=1e39]x"}, {"0 [glow=] takes a radius and a colour"}},
        {"[B]x", {"[B]x"}, {"0 an unknown tag"}},
        {"a[]", {"a[]"}, {"1 an unknown tag"}},
        {"x[", {"x["}, {"1" + unclosed}},
        {"[b x", {"[b x"}, {"0" + unclosed}},
        {"[b [i]y", {"[b ", "y|i"}, {"0" + unclosed}},
        {"[b][i]x[/b]y", {"x|bi", "y"}, {"7 closes tags opened inside it"}},
        {"[/]x", {"[/]x"}, {"0 a close with nothing open"}},
        {"[b]x[/i]", {"x[/i]|b"}, {"4 a close that matches no open tag"}},
        {"[b]x[/]y", {"x|b", "y"}, {}},
        {"[b][color=red]x[/color]y[/b]", {"x|bc", "y|b"}, {}},
        {"[size=12][size=20]a[/size]b", {"a|s20", "b|s12"}, {}},
        {"[font=]x", {"[font=]x"}, {"0 [font=] takes a family name"}},
        {"[font= Body ]x", {"x|fBody"}, {}},
        {"[link=]x", {"[link=]x"}, {"0 [link=] takes an id"}},
        {"[color=nope]x", {"[color=nope]x"}, {"0 [color=] takes #rrggbb, #rrggbbaa or a colour name"}},
        {"[color=$accent]x", {"[color=$accent]x"}, {"0 [color=] takes #rrggbb, #rrggbbaa or a colour name"}},
        {"[outline=1 2]x", {"[outline=1 2]x"}, {"0 [outline=] takes a width and a colour"}},
        {"[outline=]x", {"[outline=]x"}, {"0 [outline=] takes a width and a colour"}},
        {"[shadow=2]x", {"[shadow=2]x"}, {"0 [shadow=] takes x and y offsets, a blur and a colour"}},
        {"[shadow=2 3 -1]x", {"[shadow=2 3 -1]x"}, {"0 [shadow=] takes x and y offsets, a blur and a colour"}},
        {"[shadow=1 2 3 4]x", {"[shadow=1 2 3 4]x"}, {"0 [shadow=] takes x and y offsets, a blur and a colour"}},
        {"[shadow=1 2 red 3]x", {"[shadow=1 2 red 3]x"}, {"0 [shadow=] takes x and y offsets, a blur and a colour"}},
        {"[glow=red 2]x", {"[glow=red 2]x"}, {"0 [glow=] takes a radius and a colour"}},
        {"[glow=-1]x", {"[glow=-1]x"}, {"0 [glow=] takes a radius and a colour"}},
        {"[icon=]x", {"[icon=]x"}, {"0 [icon=] takes an image path"}},
        {"[link=home]go [icon=a.png][/link]", {"go |lhome", "@a.png|lhome"}, {}},
        {"[b][icon=a.png]x[/icon]", {"@a.png|b", "x[/icon]|b"}, {"16 a close that matches no open tag"}},
        {"[i][b]a[/b][/i]b", {"a|bi", "b"}, {}},
        {"[b]open", {"open|b"}, {}},
    };
    for (Case const& c : cases)
    {
        TextDocument const document = RunsParse(c.source);
        EXPECT_EQ(RunsOf(document), c.runs) << c.source;
        EXPECT_EQ(DiagnosticsOf(document), c.diagnostics) << c.source;
        // Tags with nothing between them must not leave empty runs behind.
        for (TextRun const& run : document.runs)
            EXPECT_TRUE(run.IsIcon() || !run.text.IsEmpty()) << c.source;
    }
}

TEST(TextMarkup, EffectsAndColoursCarryTheirValues)
{
    // Blur and colour are left out here, so the defaults are checked: no blur and half-transparent
    // black.
    TextDocument const shadow = RunsParse("[shadow=2 3]x");
    ASSERT_EQ(shadow.runs.Size(), 1u);
    vg::TextEffects const& effects = shadow.runs[0].effects;
    EXPECT_EQ(shadow.runs[0].effectMask, kRunShadow);
    EXPECT_EQ(effects.shadowOffset.x, 2.0f);
    EXPECT_EQ(effects.shadowOffset.y, 3.0f);
    EXPECT_EQ(effects.shadowBlur, 0.0f);
    EXPECT_TRUE(NearColor(effects.shadowColor, core::Color{0, 0, 0, 0.5f}));

    // The three tags nest around one letter, so a single run carries all three effects. The tabs
    // around the glow radius are skipped, and its missing colour becomes white.
    TextDocument const all = RunsParse("[outline=1.5 #ff000080][shadow=-1 2 4 rgb(0,0,255)][glow=\t3\t]x");
    ASSERT_EQ(all.runs.Size(), 1u);
    TextRun const& run = all.runs[0];
    EXPECT_EQ(run.effectMask, kRunOutline | kRunShadow | kRunGlow);
    EXPECT_EQ(run.effects.outlineWidth, 1.5f);
    // The last hex pair is the alpha: 80 is 128 of 255.
    EXPECT_TRUE(NearColor(run.effects.outlineColor, core::Color{1, 0, 0, 128.0f / 255.0f}));
    EXPECT_EQ(run.effects.shadowOffset.x, -1.0f);
    EXPECT_EQ(run.effects.shadowBlur, 4.0f);
    EXPECT_TRUE(NearColor(run.effects.shadowColor, core::Color{0, 0, 1, 1}));
    EXPECT_EQ(run.effects.glowRadius, 3.0f);
    EXPECT_TRUE(NearColor(run.effects.glowColor, core::Color{1, 1, 1, 1}));

    // Only the parts a run sets replace the base.
    vg::TextEffects base;
    base.outlineWidth = 9.0f;
    base.glowRadius = 7.0f;
    // Held by value, since the parsed document is a temporary that is gone after this statement.
    TextRun glowOnly = RunsParse("[glow=2 red]x").runs[0];
    vg::TextEffects const over = glowOnly.EffectsOver(base);
    EXPECT_EQ(over.outlineWidth, 9.0f);
    EXPECT_EQ(over.glowRadius, 2.0f);
    EXPECT_TRUE(NearColor(over.glowColor, core::Color{1, 0, 0, 1}));

    // The resolver answers names, with or without '$', and is never asked for '#'.
    int asked = 0;
    // Compares with the bare name, so the $accent source passes only if the parser strips the '$'
    // before asking. An empty answer means the name is not known here.
    ColorResolver const resolver = [&asked](core::StringView name) -> core::Optional<core::Color> {
        ++asked;
        if (name == core::StringView(u8"accent"))
            return core::Color{0, 1, 0, 1};
        return core::Optional<core::Color>();
    };
    for (char const* source : {"[color=$accent]x", "[color=accent]x"})
    {
        TextDocument const document = RunsParse(source, &resolver);
        ASSERT_EQ(document.runs.Size(), 1u) << source;
        ASSERT_TRUE(document.runs[0].color.HasValue()) << source;
        EXPECT_TRUE(NearColor(document.runs[0].color.Value(), core::Color{0, 1, 0, 1})) << source;
    }
    // One call for each of the two sources.
    EXPECT_EQ(asked, 2);
    TextDocument const hash = RunsParse("[color=#0000ff]x[/color][color=red]y", &resolver);
    EXPECT_EQ(asked, 3); // only "red", which the resolver lacks and the reader knows
    ASSERT_EQ(hash.runs.Size(), 2u);
    EXPECT_TRUE(NearColor(hash.runs[1].color.Value(), core::Color{1, 0, 0, 1}));
}

TEST(TextRuns, StyleComparisonPlainTextAndDataUrls)
{
    TextRun a;
    TextRun b;
    EXPECT_TRUE(a.IsPlain());
    EXPECT_TRUE(a.SameStyle(b));
    // With both sizes NaN, an equal bit pattern is not enough to make the styles match.
    b.size = std::nanf("");
    a.size = std::nanf("");
    EXPECT_FALSE(a.SameStyle(b)); // a NaN is never equal
    a.size = 12.0f;
    b.size = 12.0f;
    EXPECT_TRUE(a.SameStyle(b));
    // Neither run's effectMask is touched, so the comparison looks at effect values even when no
    // tag has switched the effect on.
    b.effects.glowColor.g = 0.5f;
    EXPECT_FALSE(a.SameStyle(b));
    TextRun icon;
    icon.icon = core::String(u8"a.png");
    EXPECT_FALSE(icon.IsPlain());
    // An icon does not match even itself, so code that joins neighbours of the same style would
    // keep icons apart.
    EXPECT_FALSE(icon.SameStyle(icon));

    TextDocument const plain = TextDocument::Plain(View("hi"));
    ASSERT_EQ(plain.runs.Size(), 1u);
    EXPECT_TRUE(plain.runs[0].IsPlain());
    // Empty text gives no run at all, not one empty run.
    EXPECT_TRUE(TextDocument::Plain(View("")).runs.IsEmpty());
    TextDocument const mixed = RunsParse("a[icon=x.svg]b");
    // An icon stands in the plain text as U+FFFC, three bytes in UTF-8, so b sits at byte 4. The
    // literal is split because b is a hex digit and would otherwise be read as part of the \xBC
    // escape.
    EXPECT_EQ(Text(mixed.PlainText().View()), "a\xEF\xBF\xBC" "b");

    struct Case
    {
        char const* text;
        bool svg;
    };
    // The scheme and media type match in any letter case. The type alone, with no comma and data
    // after it, does not count.
    Case const cases[] = {
        {"data:image/svg+xml;base64,AAAA", true},
        {"DATA:Image/SVG+XML,<svg/>", true},
        {"data:image/svg+xml", false},
        {"data:image/svg+xml:x", false},
        {"data:image/png;base64,AAAA", false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(IsSvgDataUrl(View(c.text)), c.svg) << c.text;
}

} // namespace
