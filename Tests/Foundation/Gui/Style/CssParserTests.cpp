/*
 * Pins down what the style sheet parser makes of a text: the rules, imports, keyframes, font faces
 * and spritesheets it keeps, and the line and wording of the warnings for what it skips. The tests
 * mostly run tables of short texts through Diagnose, which parses, collects the warnings and can
 * hand the parsed sheet back for closer checks. The last test needs an outside reader: a Python
 * script writes 2000 seeded sheets, the parser's results go back to it through temporary files,
 * and it compares them with its own reading. Those files share one record format, written and read
 * on both the C++ and the Python side, so the two must change together.
 */
#include "Foundation/Gui/Style/CssParser.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// A diagnostic cut down to the two parts the tables compare. Severity is left out because Diagnose
// checks it for each entry.
struct Said
{
    u32 line;
    std::string message;

    bool operator==(Said const& other) const { return line == other.line && message == other.message; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Said. A failed comparison then prints entries such as "2: the rule for .x is not closed" instead
// of raw bytes.
void PrintTo(Said const& said, std::ostream* out)
{
    *out << said.line << ": " << said.message;
}

// Parses the text, expects each diagnostic to be a warning, and returns them in the order the
// parser appended them. When parsed is given, the new sheet replaces whatever it held, so one
// StyleSheet can serve several calls in a test. Callers often pass a literal, whose temporary
// string is gone by the time they look at the sheet, so the sheet must not depend on the source
// text staying alive.
std::vector<Said> Diagnose(std::string const& text, StyleSheet* parsed = nullptr)
{
    Array<GuiDiagnostic> diagnostics;
    StyleSheet sheet = CSSParser::Parse(View(text), u8"test", &diagnostics);
    std::vector<Said> out;
    for (GuiDiagnostic const& diagnostic : diagnostics)
    {
        EXPECT_EQ(diagnostic.severity, GuiDiagnostic::Severity::Warning);
        out.push_back(Said{diagnostic.line, Text(diagnostic.message.View())});
    }
    if (parsed != nullptr)
        *parsed = std::move(sheet);
    return out;
}

std::string Value(StyleRule const& rule, char const* name)
{
    for (StyleProperty const& property : rule.Properties())
        if (Text(property.name.View()) == name)
            return Text(property.value.View());
    return "<none>";
}

// The whole list is compared, so a missing, extra or reordered warning fails a row as surely as a
// wrong line or wording does.
TEST(CssParser, DiagnosticsNameWhatWasSkippedAndItsLine)
{
    struct Case
    {
        std::string text;
        std::vector<Said> said;
    };
    std::string seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen += "@media all {\n";
    for (int i = 0; i < 17; ++i)
        seventeen += "}\n";
    Case const cases[] = {
        {"", {}},
        {"a { color: red }", {}},
        {"\n@import;", {{2, "an at-rule it does not read: @import"}}},
        {"@charset 'utf-8';", {{1, "an at-rule it does not read: @charset 'utf-8'"}}},
        {seventeen, {{17, "@media nested more than 16 deep"}}},
        {"a {}\n  }", {{2, "text with no rule block: "}}},
        {"x y z", {{1, "text with no rule block: x y z"}}},
        {"\n.x { color: red", {{2, "the rule for .x is not closed"}}},
        {"a, b { colour red }",
         {{1, "a declaration with no colon: colour red"}, {1, "a declaration with no colon: colour red"}}},
        {"a,\n:nosuch {}",
         {{1, "the selector :nosuch matches nothing (a pseudo-class or function it does not know, or a typo)"}}},
        {"@spritesheet{ }", {{1, "an at-rule it does not read: @spritesheet"}}},
        {"@font-face x { }", {{1, "an at-rule it does not read: @font-face x"}}},
        {"@page :first { margin: 0 }", {{1, "an at-rule it does not read: @page :first"}}},
        {"/* one\ntwo\nthree */ .a {\n colour\n}", {{4, "a declaration with no colon: colour"}}},
        {".a { color: red; .b { color: blue } }", {{1, "text with no rule block: "}}},
        {"@import", {}},
        {"@media (min-width: 1px) { a { b: c }", {}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Diagnose(c.text), c.said) << c.text;
}

// A null list must be accepted and must not change the result. The text holds an unread at-rule
// and a rule that is never closed, and that rule is still kept, which gives the count of 1. The
// second argument comes back as the sheet's name.
TEST(CssParser, WithoutAListNothingIsReported)
{
    StyleSheet const sheet = CSSParser::Parse(u8"@charset 'x'; .x { a b", u8"theme", nullptr);
    EXPECT_EQ(Text(sheet.Name()), "theme");
    EXPECT_EQ(sheet.RuleCount(), 1u);
}

TEST(CssParser, RulesCarryTheirLinesSelectorsAndDeclarations)
{
    StyleSheet sheet;
    Diagnose("/* a comment\nover three\nlines */\na, b { color: red; margin: 0 }\n\n  c:hover{width:calc(100% - 4px); "
             "content: 'a;b'; x: url(a;b) }",
             &sheet);
    // The list "a, b" becomes two rules with the same line and the same declarations, which makes
    // three rules with "c:hover".
    ASSERT_EQ(sheet.RuleCount(), 3u);
    EXPECT_EQ(sheet.Rules()[0].Line(), 4u);
    EXPECT_EQ(sheet.Rules()[1].Line(), 4u);
    EXPECT_EQ(Text(sheet.Rules()[1].SelectorText()), "b");
    EXPECT_EQ(Value(sheet.Rules()[1], "margin"), "0");
    EXPECT_EQ(sheet.Rules()[2].Line(), 6u);
    // The semicolons inside the quotes and inside url() must not end a declaration. If they did,
    // content would stop at 'a and x at url(a.
    EXPECT_EQ(Value(sheet.Rules()[2], "width"), "calc(100% - 4px)");
    EXPECT_EQ(Value(sheet.Rules()[2], "content"), "'a;b'");
    EXPECT_EQ(Value(sheet.Rules()[2], "x"), "url(a;b)");
    EXPECT_EQ(sheet.Rules()[2].Specificity(), 1025);
}

// Comments become spaces of the same length and newlines inside them stay, so offsets and line
// numbers in the stripped text still match the source.
TEST(CssParser, CommentsAreBlankedOutsideQuotes)
{
    struct Case
    {
        char const* text;
        char const* stripped;
    };
    Case const cases[] = {
        {"a/* x */b", "a       b"},
        {"'/* x */'", "'/* x */'"},
        {"\"a\\\"/*\"/**/", "\"a\\\"/*\"    "},
        {"a/*\nb", "a  \n "},
        {"a/*/b", "a    "},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Text(StripComments(View(c.text)).View()), c.stripped) << c.text;
    StyleSheet sheet;
    Diagnose("a { content: '/* x */' }", &sheet);
    EXPECT_EQ(Value(sheet.Rules()[0], "content"), "'/* x */'");
    // An unclosed comment swallows the rest of the text, so the rule for d is never seen and a
    // stays the single rule.
    Diagnose("a { b: c } /* d { e: f }", &sheet);
    EXPECT_EQ(sheet.RuleCount(), 1u);
}

// The marker is recognised in lower case and without a space after the "!". Any other spelling
// stays in the value as ordinary text and leaves the flag unset, so "red ! important" is kept
// whole.
TEST(CssParser, ImportanceNeedsTheExactMarker)
{
    struct Case
    {
        char const* declaration;
        char const* value;
        bool important;
    };
    Case const cases[] = {
        {"color: red!important", "red", true},
        {"color: red !important", "red", true},
        {"color: red ! important", "red ! important", false},
        {"color: red !IMPORTANT", "red !IMPORTANT", false},
        {"color: !important", "", true},
        {"color: red ;", "red", false},
    };
    for (Case const& c : cases)
    {
        StyleSheet sheet;
        Diagnose(std::string("a { ") + c.declaration + " }", &sheet);
        ASSERT_EQ(sheet.RuleCount(), 1u) << c.declaration;
        ASSERT_EQ(sheet.Rules()[0].PropertyCount(), 1u) << c.declaration;
        EXPECT_EQ(Value(sheet.Rules()[0], "color"), c.value) << c.declaration;
        EXPECT_EQ(sheet.Rules()[0].Properties()[0].important, c.important) << c.declaration;
    }
    // A later declaration of the same name replaces the earlier one together with its flag, so
    // blue ends up without importance although red had it. The nameless ": x" and the empty
    // declarations add no property, which keeps the count at 1.
    StyleSheet sheet;
    Diagnose("a { color: red !important; color: blue; : x; ;; }", &sheet);
    ASSERT_EQ(sheet.Rules()[0].PropertyCount(), 1u);
    EXPECT_EQ(Value(sheet.Rules()[0], "color"), "blue");
    EXPECT_FALSE(sheet.Rules()[0].Properties()[0].important);
}

// Covers the nesting limit, which media query a nested rule carries, and what happens to blocks
// and at-rules inside other blocks.
TEST(CssParser, BlocksNestOnlyThroughMedia)
{
    StyleSheet sheet;
    std::string deep;
    // Each level opens a block and adds a rule of its own, .l0 to .l16, so the rule count equals
    // the number of levels the parser entered. The seventeenth block is dropped with .l16, which
    // leaves 16.
    for (int i = 0; i < 17; ++i)
        deep += "@media all {\n .l" + std::to_string(i) + " { a: b }\n";
    for (int i = 0; i < 17; ++i)
        deep += "}\n";
    Diagnose(deep, &sheet);
    ASSERT_EQ(sheet.RuleCount(), 16u);
    for (StyleRule const& rule : sheet.Rules())
    {
        // Even the deepest rule holds a single query, the "all" of its innermost block, and that
        // query has no features.
        ASSERT_EQ(rule.Media().Queries().Size(), 1u);
        EXPECT_EQ(rule.Media().FeatureCount(), 0u);
    }

    // The three rules sit at depth two, one and zero, in that order: a under max-width, b under
    // min-width alone, c outside any block.
    Diagnose("@media (min-width: 10px) { @media (max-width: 5px) { a {} } b {} } c {}", &sheet);
    ASSERT_EQ(sheet.RuleCount(), 3u);
    // The inner block's rule carries only its own query.
    MediaContext wide;
    wide.width = 20.0f;
    EXPECT_FALSE(sheet.Rules()[0].Media().Evaluate(wide));
    // A width of 4 fails the outer minimum of 10px, yet the inner rule matches. Joining the outer
    // query to the inner one would turn this result around.
    MediaContext narrow;
    narrow.width = 4.0f;
    EXPECT_TRUE(sheet.Rules()[0].Media().Evaluate(narrow));
    EXPECT_TRUE(sheet.Rules()[1].Media().Evaluate(wide));
    EXPECT_TRUE(sheet.Rules()[2].Media().IsEmpty());

    // A block inside a plain rule is not a nested rule. The body ends at the first "}", and a
    // declaration's name is whatever stands before its first colon, so the second declaration is
    // named ".b { color" and has the value blue.
    Diagnose(".a { color: red; .b { color: blue } }", &sheet);
    ASSERT_EQ(sheet.RuleCount(), 1u);
    EXPECT_EQ(Value(sheet.Rules()[0], ".b { color"), "blue");

    // At-rules inside @media are read as they are at the top level and land in the lists of the
    // sheet.
    Diagnose("@media all { @import 'in.css'; @keyframes k {} }", &sheet);
    EXPECT_EQ(sheet.Imports().Size(), 1u);
    EXPECT_EQ(sheet.KeyframesCount(), 1u);
}

// The path loses its quotes, its url() and the spaces within the parentheses. Words after it, such
// as screen or print, are dropped without a warning, and a bare word is accepted as a path.
TEST(CssParser, ImportPathsLoseTheirWrapping)
{
    struct Case
    {
        char const* text;
        char const* path;
    };
    Case const cases[] = {
        {"@import 'base.css' screen;", "base.css"},
        {"@import url( 'a.css' );", "a.css"},
        {"@import url(b.css) print;", "b.css"},
        {"@import \"c.css\" x;", "c.css"},
        {"@import d.css;", "d.css"},
        {"@import 'e.css';", "e.css"},
    };
    for (Case const& c : cases)
    {
        StyleSheet sheet;
        EXPECT_TRUE(Diagnose(c.text, &sheet).empty()) << c.text;
        ASSERT_EQ(sheet.Imports().Size(), 1u) << c.text;
        EXPECT_EQ(Text(sheet.Imports()[0].View()), c.path) << c.text;
    }
    // Empty quotes leave no path, so the statement is reported as an unread at-rule and not stored
    // as an import of nothing.
    EXPECT_EQ(Diagnose("@import '';"), (std::vector<Said>{{1, "an at-rule it does not read: @import ''"}}));
}

// Checks how stops are built from their selectors and how the text of an offset is read.
TEST(CssParser, KeyframesKeepSourceOrderAndUnclampedOffsets)
{
    StyleSheet sheet;
    Diagnose("@keyframes spin { from, 50% { opacity: 0 } to { opacity: 1 } junk { a: b } 150% { c: d } }"
             "@keyframes x { 10.5% {} } @keyframes { }",
             &sheet);
    // The nameless block at the end is kept too, with an empty name, so there are three.
    ASSERT_EQ(sheet.KeyframesCount(), 3u);
    Keyframes const& spin = sheet.AllKeyframes()[0];
    // "from, 50%" yields two stops from one block, "to" and "150%" one each, and "junk" none,
    // which makes four. The 150% stays 1.5 and is not pulled back to 1.
    ASSERT_EQ(spin.stops.Size(), 4u);
    float const offsets[] = {0.0f, 0.5f, 1.0f, 1.5f};
    for (usize i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(spin.stops[i].offset, offsets[i]);
    // Stop 1 is the 50% written beside "from", so it has to carry the same opacity of 0.
    EXPECT_EQ(Text(spin.stops[1].properties[0].value.View()), "0");
    EXPECT_FLOAT_EQ(sheet.AllKeyframes()[1].stops[0].offset, 0.105f);
    EXPECT_TRUE(sheet.AllKeyframes()[2].name.IsEmpty());

    struct Case
    {
        char const* text;
        bool reads;
        float offset;
    };
    // The percent sign may be missing, so "50" and "50%" both give 0.5, but another unit fails. A
    // second point is passed over while the digits go on: "1.2.5%" reads as 1.25 percent, or
    // 0.0125. Keywords are case-sensitive, and a number too large for a float fails instead of
    // giving infinity.
    Case const cases[] = {
        {"50%", true, 0.5f},   {"50", true, 0.5f},    {"0%", true, 0.0f},  {"1.2.5%", true, 0.0125f},
        {"-10%", false, 0},    {"50px", false, 0},    {"%", false, 0},     {"", false, 0},
        {".", false, 0},       {"From", false, 0},
        {"10000000000000000000000000000000000000000000%", false, 0},
    };
    for (Case const& c : cases)
    {
        float offset = -1.0f;
        EXPECT_EQ(CSSParser::ParseKeyframeOffset(View(c.text), offset), c.reads) << c.text;
        // The offset is compared just for texts that read; what a failed call leaves in it is not
        // part of the check.
        if (c.reads)
        {
            EXPECT_FLOAT_EQ(offset, c.offset) << c.text;
        }
    }
}

// A font face or a spritesheet without a src is dropped whole, while a bad descriptor or sprite
// costs just that entry.
TEST(CssParser, FontFacesAndSpritesheetsNeedTheirSources)
{
    StyleSheet sheet;
    Diagnose("@font-face { font-family: 'Body'; src: url('f.ttf') format('truetype'); font-weight: 600.7 }"
             "@font-face { font-family: NoSource; font-weight: bold }"
             "@font-face { font-family: \"B\"; src: b.otf, c.otf; font-weight: bold; font-style: oblique 10deg }"
             "@font-face { font-family: C; src: c.ttf; font-weight: lighter; font-style: normal }"
             "@font-face { font-family: D; src: d.ttf; font-weight: 1001 }"
             "@font-face { font-family: E; src: e.ttf; font-weight: 1e2; font-style: italic }",
             &sheet);
    // Six blocks go in and five come out, because NoSource has no src. The loop below indexes up
    // to 4, so a different count has to stop the test here.
    ASSERT_EQ(sheet.FontFaces().Size(), 5u);
    struct Face
    {
        char const* family;
        char const* source;
        u16 weight;
        u8 style;
    };
    // Weights are cut to whole numbers, so 600.7 gives 600, and 1e2 is read with its exponent as
    // 100. The word bold gives 700, while lighter and the out-of-range 1001 fall back to 400. A
    // style of 1 covers both italic and oblique, with or without an angle. From a list of sources
    // the first is taken, and format() is ignored.
    Face const faces[] = {
        {"Body", "f.ttf", 600, 0}, {"B", "b.otf", 700, 1}, {"C", "c.ttf", 400, 0},
        {"D", "d.ttf", 400, 0},    {"E", "e.ttf", 100, 1},
    };
    for (usize i = 0; i < 5; ++i)
    {
        FontFaceRule const& face = sheet.FontFaces()[i];
        EXPECT_EQ(Text(face.family.View()), faces[i].family);
        EXPECT_EQ(Text(face.source.View()), faces[i].source);
        EXPECT_EQ(face.weight, faces[i].weight) << faces[i].family;
        EXPECT_EQ(face.style, faces[i].style) << faces[i].family;
    }

    // A sprite needs four numbers, so "bad" with three is dropped, as is "huge", whose last number
    // does not fit a float. In "wide" the x is skipped and the fifth number ignored, which leaves
    // 1, 2, 3 and 4.
    Diagnose("@spritesheet icons { src: url(ui/icons.png); home: 0px 0px 32px 32px; bad: 1 2 3; "
             "wide: 1  2 x 3px 4 5; huge: 1 2 3 1000000000000000000000000000000000000000 }"
             "@spritesheet empty { a: 1 2 3 4 }"
             "@spritesheet quoted { src: url(\"q.png\"); src: 'r.png' }",
             &sheet);
    // The sheet named empty has a sprite but no src and is dropped, which leaves icons and quoted.
    ASSERT_EQ(sheet.Spritesheets().Size(), 2u);
    Spritesheet const& icons = sheet.Spritesheets()[0];
    EXPECT_EQ(Text(icons.name.View()), "icons");
    EXPECT_EQ(Text(icons.image.View()), "ui/icons.png");
    ASSERT_EQ(icons.sprites.Size(), 2u);
    EXPECT_EQ(Text(icons.sprites[0].name.View()), "home");
    EXPECT_FLOAT_EQ(icons.sprites[0].width, 32.0f);
    EXPECT_EQ(Text(icons.sprites[1].name.View()), "wide");
    EXPECT_FLOAT_EQ(icons.sprites[1].height, 4.0f);
    // The second src replaces the first, and its quotes are removed like those inside url().
    EXPECT_EQ(Text(sheet.Spritesheets()[1].image.View()), "r.png");
}

// LineOf gets nothing but a view, so it has to work out the offset from where that view points.
// Views passed to it must therefore be cut from source.text itself; an equal text stored elsewhere
// would not do.
TEST(CssParser, LinesAreFoundByBisection)
{
    CSSParser::Source source;
    String const text(u8"ab\ncd\n\nef");
    source.text = text.View();
    // The offsets of the first character of each line, with the empty third line starting at 6.
    // They have to be ascending, since the search halves the list.
    for (u64 start : {0u, 3u, 6u, 7u})
        source.lineStarts.PushBack(start);
    struct Case
    {
        usize offset;
        usize size;
        u32 line;
    };
    Case const cases[] = {
        {0, 1, 1}, {1, 1, 1}, {2, 1, 2}, {3, 0, 2}, {2, 3, 2}, {5, 2, 4}, {6, 3, 4}, {9, 0, 4},
    };
    for (Case const& c : cases)
        EXPECT_EQ(source.LineOf(source.text.SubStr(c.offset, c.size)), c.line) << c.offset << "+" << c.size;
    EXPECT_TRUE(CSSParser::IsMedia(u8"@media"));
    EXPECT_FALSE(CSSParser::IsMedia(u8"@medi"));
    EXPECT_TRUE(CSSParser::IsKeyframes(u8"@keyframes"));
    // The result is an index or -1, so it is signed and must be tested before it is used as an
    // offset.
    EXPECT_EQ(CSSParser::FindChar(u8"abc", u8'c'), 2);
    EXPECT_EQ(CSSParser::FindChar(u8"abc", u8'd'), -1);
}

// tinycss2 (the CSS Syntax Level 3 tokenizer and parser) is the outside
// reader. The script writes seeded sheets in the part of the grammar where
// this dialect reads as CSS does (comments anywhere, strings with escapes and
// ";" or "}" inside, ";" inside parentheses and url(), empty and colon-less
// declarations, @media blocks, unknown at-rules, an unterminated string or
// comment at the end), then checks which declarations each rule kept and
// their values, both sides' values put through tinycss2's serializer.
constexpr char const* kPython = "/usr/bin/python3";
// The first argument picks the mode. "generate" takes a seed, a count and an output path; any
// other word checks, taking the sheets, the parser's records and a report path, and exits with 1
// if a sheet differs. Where a name repeats in a rule, the reference keeps the last value at the
// position of the first, and our parser is held to the same order. It expects one entry per
// selector in a list, none marked as never matching, and it skips at-rules other than @media. The
// report prints no more than three differing sheets.
constexpr char const* kReferenceScript = R"PY(
import random, re, sys
import tinycss2

def generate(seed, count):
    rnd = random.Random(seed)
    ident = lambda: rnd.choice(['a', 'b', 'div', 'x-y', '_z', 'color', 'w1'])
    def selector():
        parts = [rnd.choice([ident(), '.' + ident(), '#' + ident(), ident() + '.' + ident()])
                 for _ in range(rnd.randint(1, 3))]
        return rnd.choice([' ', ' > ', ' + ', ' ~ ']).join(parts)
    comment = lambda: rnd.choice(['', '', '/* c */', '/*;}{*/', '/**/'])
    token = lambda: rnd.choice(['red', '10px', '1.5em', '-3', '+.5', '#abc', '"s;}"', "'a\\'b'", "'q'",
                                'url(a;b)', 'url( "x;y" )', 'rgb(1,2,3)', 'calc(1px + (2%))', 'f(a;b)', 'x',
                                '0', '"a\\"b;"', '1e3', '50%', '"{"', '"\\31 23"', '\\31 23', 'U+26'])
    def value():
        text = ' '.join(token() + comment() for _ in range(rnd.randint(1, 3)))
        return text + rnd.choice(['', '', '', ' !important', '!important'])
    def declaration():
        r = rnd.random()
        if r < 0.08:
            return ''
        if r < 0.14:
            return comment() + ' ' + ident() + ' ' + token()
        if r < 0.18:
            return ':' + token()
        return comment() + ident() + comment() + ':' + comment() + ' ' + value()
    def rule():
        selectors = ', '.join(selector() for _ in range(rnd.randint(1, 2)))
        body = ';'.join(declaration() for _ in range(rnd.randint(0, 5)))
        return comment() + selectors + comment() + ' {' + body + rnd.choice(['', ';']) + '}' + comment()
    def statement():
        r = rnd.random()
        if r < 0.1:
            return '@media (min-width: 10px) { ' + rule() + ' ' + rule() + ' }'
        if r < 0.15:
            return rnd.choice(['@unknown x;', '@unknown x { a { b: c } }'])
        return rule()
    sheets = []
    for _ in range(count):
        text = '\n'.join(statement() for _ in range(rnd.randint(1, 4)))
        r = rnd.random()
        if r < 0.05:
            text += ' a { content: "open'
        elif r < 0.1:
            text += ' /* open'
        sheets.append(text)
    return sheets

def normal(text):
    tokens = tinycss2.parse_component_value_list(text, skip_comments=True)
    return re.sub(r'\s+', ' ', tinycss2.serialize(tokens)).strip()

def reference(rules):
    out = []
    for rule in rules:
        if rule.type == 'at-rule':
            if rule.lower_at_keyword == 'media' and rule.content is not None:
                out += reference(tinycss2.parse_rule_list(rule.content, skip_comments=True, skip_whitespace=True))
            continue
        if rule.type != 'qualified-rule':
            continue
        kept, order = {}, []
        for d in tinycss2.parse_declaration_list(rule.content, skip_comments=True, skip_whitespace=True):
            if d.type != 'declaration':
                continue
            if d.name not in kept:
                order.append(d.name)
            kept[d.name] = [normal(tinycss2.serialize(d.value)), d.important]
        declarations = [[name] + kept[name] for name in order]
        for piece in tinycss2.serialize(rule.prelude).split(','):
            piece = re.sub(r'\s+', ' ', piece).strip()
            if piece:
                out.append([piece, False, declarations])
    return out

def records(path):
    data = open(path, 'rb').read()
    at = 0
    while at < len(data):
        end = data.index(b'\n', at)
        size = int(data[at:end])
        yield data[end + 1:end + 1 + size].decode()
        at = end + 1 + size

if sys.argv[1] == 'generate':
    with open(sys.argv[4], 'wb') as out:
        for text in generate(int(sys.argv[2]), int(sys.argv[3])):
            raw = text.encode()
            out.write(b'%d\n' % len(raw) + raw)
else:
    said = open(sys.argv[4], 'w')
    fields = records(sys.argv[3])
    differ = 0
    texts = list(records(sys.argv[2]))
    for text in texts:
        ours = []
        for _ in range(int(next(fields))):
            selector, never, count = next(fields), next(fields) == '1', int(next(fields))
            declarations = [[next(fields), normal(next(fields)), next(fields) == '1'] for _ in range(count)]
            ours.append([normal(selector), never, declarations])
        theirs = reference(tinycss2.parse_stylesheet(text, skip_comments=True, skip_whitespace=True))
        if ours != theirs:
            differ += 1
            if differ <= 3:
                print('sheet', repr(text), '\n  ours', ours, '\n  css ', theirs, file=said)
    print('%d of %d sheets differ' % (differ, len(texts)), file=said)
    sys.exit(1 if differ else 0)
)PY";

// Runs the interpreter without a shell, so the script and the paths arrive unchanged, quotes and
// newlines included. Returns the exit code, or -1 if the process could not be started or did not
// exit normally. It waits for the child, so files the child wrote are complete on return.
int RunPython(std::vector<std::string> const& arguments)
{
    // The first entry is the program name by convention, and the null added last marks the end of
    // the list. The pointers refer to the strings in arguments, which outlive the call.
    std::vector<char const*> argv{kPython};
    for (std::string const& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, kPython, nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0)
        return -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads records made of a byte count, a newline and exactly that many bytes, with nothing between
// them. Because the length is known, a sheet may contain newlines. "3\nred0\n" gives "red" and an
// empty record, and the end of the file ends the loop. A length that is no number makes std::stoul
// throw.
std::vector<std::string> ReadRecords(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> records;
    std::string size;
    while (std::getline(in, size))
    {
        std::string record(std::stoul(size), '\0');
        in.read(record.data(), static_cast<std::streamsize>(record.size()));
        records.push_back(std::move(record));
    }
    return records;
}

// The size counts bytes, as the script does when it slices the raw data before decoding it.
// Counting characters would shift each record after the first non-ASCII one.
void WriteRecord(std::ostream& out, std::string const& record)
{
    out << record.size() << '\n' << record;
}

TEST(CssParser, SeededSheetsKeepTheDeclarationsCssKeeps)
{
    // The import is tried in a real run, since an interpreter without the module is as useless
    // here as none at all. Either case skips the test instead of failing it.
    if (access(kPython, X_OK) != 0 || RunPython({"-c", "import tinycss2"}) != 0)
        GTEST_SKIP() << "python3 with tinycss2 (python3-tinycss2) is not installed";
    std::filesystem::path const folder = std::filesystem::temp_directory_path();
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    std::string const stem = "quoravel-css-" + std::to_string(getpid());
    std::filesystem::path const sheets = folder / (stem + "-sheets");
    std::filesystem::path const parsed = folder / (stem + "-parsed");
    std::filesystem::path const report = folder / (stem + "-report");
    // The fixed seed makes the script generate the same sheets again, so a difference it reports
    // can be reproduced.
    ASSERT_EQ(RunPython({"-c", kReferenceScript, "generate", "20261231", "2000", sheets.string()}), 0);
    std::vector<std::string> const texts = ReadRecords(sheets);
    ASSERT_EQ(texts.size(), 2000u);
    {
        // The enclosing braces end the stream's life before the script starts. Without them the
        // last buffered records might not be in the file when it is read.
        std::ofstream out(parsed, std::ios::binary);
        for (std::string const& text : texts)
        {
            StyleSheet const sheet = CSSParser::Parse(View(text), u8"seeded", nullptr);
            // The order of these records is a contract with the check mode of the script: rule
            // count, then for each rule its selector, never flag and property count, then name,
            // value and flag for each property. The counts tell the reader how many records
            // follow, so adding or moving one here needs the same change there.
            WriteRecord(out, std::to_string(sheet.RuleCount()));
            for (StyleRule const& rule : sheet.Rules())
            {
                WriteRecord(out, Text(rule.SelectorText()));
                WriteRecord(out, rule.Selector().IsNever() ? "1" : "0");
                WriteRecord(out, std::to_string(rule.PropertyCount()));
                for (StyleProperty const& property : rule.Properties())
                {
                    WriteRecord(out, Text(property.name.View()));
                    WriteRecord(out, Text(property.value.View()));
                    WriteRecord(out, property.important ? "1" : "0");
                }
            }
        }
    }
    int const status =
        RunPython({"-c", kReferenceScript, "check", sheets.string(), parsed.string(), report.string()});
    std::ifstream findings(report);
    std::stringstream said;
    said << findings.rdbuf();
    // These are expectations and not assertions, so a mismatch still reaches the removal of the
    // files below.
    EXPECT_EQ(status, 0);
    // Comparing the whole report puts the differing sheets into the failure message. It also fails
    // when the script stopped before writing its summary.
    EXPECT_EQ(said.str(), "0 of 2000 sheets differ\n");
    std::filesystem::remove(sheets);
    std::filesystem::remove(parsed);
    std::filesystem::remove(report);
}

} // namespace
