/*
 * Checks how selector text is parsed into compounds, weights and lookup keys. A StyleSelector is
 * built straight from text, and unsupported input is reported through IsNever instead of an error.
 * Most tests run a table of texts against expected results, and the detail functions for nth
 * patterns and attributes are also called alone. No widget tree is matched here; only nth patterns
 * are tried against positions.
 */
#include "Foundation/Gui/Style/StyleSelector.h"

#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Nodes/Node.h"

#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// Hashes the bare name without its terminator, in the form AncestorKeys is expected to hold.
u64 SelectorKey(char const* name)
{
    return core::Fnv1a64(name, std::char_traits<char>::length(name));
}

// The worked examples of the CSS selectors standard, in this
// dialect's packing (id × 2^20 + class × 2^10 + type).
TEST(StyleSelector, SpecificityMatchesTheSelectorsExamples)
{
    struct Case
    {
        char const* text;
        i64 specificity;
    };
    // "H1 + *[REL=up]" is one type and one attribute: 1 + 1024 = 1025. :is and :not take the
    // weight of their heaviest argument, so ":not(em, strong#foo)" is 1048576 + 1, while :where
    // adds nothing. A pseudo-element counts as a type, making "::thumb:hover" 1025. "#x#y" weighs
    // as one id, not two.
    Case const cases[] = {
        {"LI", 1},
        {"UL OL+LI", 3},
        {"H1 + *[REL=up]", 1025},
        {"UL OL LI.red", 1027},
        {"LI.red.level", 2049},
        {"#x34y", 1048576},
        {"#s12:not(FOO)", 1048577},
        {":is(em, #foo)", 1048576},
        {".qux:where(em, #foo#bar#baz)", 1024},
        {":not(em, strong#foo)", 1048577},
        {"div.a.b[c]", 3073},
        {"#x#y", 1048576},
        {":hover:focus", 2048},
        {":where(#x)", 0},
        {":is(#x, .y)", 1048576},
        {":not(.a, #b)", 1048576},
        {"::thumb:hover", 1025},
        {":nth-child(2n+1)", 1024},
        {":lang(en, fr)", 1024},
        {"*", 0},
    };
    for (Case const& c : cases)
    {
        StyleSelector const selector(View(c.text));
        EXPECT_EQ(selector.Specificity(), c.specificity) << c.text;
        EXPECT_FALSE(selector.IsNever()) << c.text;
    }
    // 1024 class-level items carry into the id field.
    std::string many;
    // 1024 classes at 1024 each make 1048576, exactly one id: the class field is not clamped, so
    // enough classes can equal an id.
    for (int i = 0; i < 1024; ++i)
        many += ".c";
    EXPECT_EQ(StyleSelector(View(many)).Specificity(), 1048576);
}

// Writes a selector as its tags in source order, with the combinator's number between them. The
// number is read from the compound on the right, and that of the first compound is left out. The
// cases below show 0 for a descendant, 1 for a child, 2 for the next sibling and 3 for a later
// sibling.
std::string Describe(StyleSelector const& selector)
{
    std::string out;
    for (usize i = 0; i < selector.RuleCount(); ++i)
    {
        StyleSelectorRule const& rule = selector.RuleAt(i);
        if (i > 0)
            out += " " + std::to_string(static_cast<int>(rule.GetCombinator())) + " ";
        out += Text(rule.GetTag());
    }
    return out;
}

TEST(StyleSelector, CombinatorsJoinCompounds)
{
    struct Case
    {
        char const* text;
        char const* shape;
    };
    // When two combinators follow each other the last one counts, so "a + > b" reads as a child. A
    // trailing combinator adds no empty compound.
    Case const cases[] = {
        {"a > b", "a 1 b"}, {"a>b", "a 1 b"},   {"a + > b", "a 1 b"}, {"> a", "a"},
        {"a >", "a"},       {"a b", "a 0 b"},   {"a ~ b+c", "a 3 b 2 c"},
        {"a\tb\nc", "a 0 b 0 c"},
        // Whitespace inside brackets and quotes does not separate.
        {"a[x = 'p q'] b", "a 0 b"},
        {"a:is(b c) d", "a 0 d"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Describe(StyleSelector(View(c.text))), c.shape) << c.text;
}

TEST(StyleSelector, CompoundsReadTheirParts)
{
    StyleSelector const selector(u8"button#ok.primary.big:hover:focus-visible[data-x]::label");
    ASSERT_EQ(selector.RuleCount(), 1u);
    StyleSelectorRule const& rule = selector.RuleAt(0);
    EXPECT_EQ(Text(rule.GetTag()), "button");
    EXPECT_EQ(Text(rule.GetId()), "ok");
    ASSERT_EQ(rule.GetClasses().Size(), 2u);
    EXPECT_EQ(Text(rule.GetClasses()[1].View()), "big");
    // States are bit flags, so several pseudo-classes on one compound combine into one value.
    EXPECT_EQ(rule.GetPseudoClasses(), StyleState::Hover | StyleState::FocusVisible);
    EXPECT_EQ(rule.GetAttributes().Size(), 1u);
    // The pseudo-element is kept on the selector as a whole, not on the compound before it.
    EXPECT_EQ(Text(selector.PseudoElement()), "label");
    EXPECT_FALSE(rule.ReadsPosition());

    // Pseudo-classes written after the pseudo-element describe the part. They must stay out of the
    // compound's own states, or hovering would be asked of the widget instead.
    StyleSelector const part(u8"::thumb:hover");
    EXPECT_EQ(part.PartPseudoClasses(), StyleState::Hover);
    EXPECT_EQ(part.RuleAt(0).GetPseudoClasses(), 0u);

    EXPECT_TRUE(StyleSelector(u8":first-child").RuleAt(0).ReadsPosition());
    EXPECT_TRUE(StyleSelector(u8":nth-child(odd)").RuleAt(0).ReadsPosition());
    // Here :root is a state flag like :entering, whereas :first-child above makes the compound
    // read its position.
    EXPECT_EQ(StyleSelector(u8":entering:root").RuleAt(0).GetPseudoClasses(),
              StyleState::Entering | StyleState::Root);
}

TEST(StyleSelector, WhatTheDialectDoesNotAcceptMatchesNothing)
{
    struct Case
    {
        char const* text;
        bool never;
    };
    // An empty ":is()" spoils the whole selector, but an unknown name inside :is or :not does not.
    // "a,b" is refused because a selector holds no list; SplitList has to cut it first. State
    // names are case-sensitive, and ::thumb takes :hover but not :focus.
    Case const cases[] = {
        {"::thumb:focus", true},  {":nosuch", true},      {":nth-child(foo)", true},
        {":lang()", true},        {":is()", true},        {":is(:nosuch)", false},
        {"a(b)", true},           {".caf\xc3\xa9", true}, {"a,b", true},
        {"a!", true},             {"a\\b", true},         {":hover(", true},
        {"[x", true},             {":", true},            {":HOVER", true},
        {"a:frob(x)", true},      {":not(:nosuch)", false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(StyleSelector(View(c.text)).IsNever(), c.never) << c.text;
    // Empty text is a state of its own: it is not marked as never matching, so callers have to ask
    // IsEmpty as well.
    EXPECT_FALSE(StyleSelector(u8"").IsNever());
    EXPECT_TRUE(StyleSelector(u8"").IsEmpty());
}

TEST(StyleSelector, SelectorListArgumentsNestThirtyTwoDeep)
{
    // Puts bare parentheses inside one :is argument; a depth of 2 gives ":is((())a)".
    auto const nested = [](int depth) {
        return ":is(" + std::string(static_cast<std::size_t>(depth), '(') +
               std::string(static_cast<std::size_t>(depth), ')') + "a)";
    };
    EXPECT_FALSE(StyleSelector(View(nested(32))).IsNever());
    EXPECT_TRUE(StyleSelector(View(nested(33))).IsNever());
    // A chain of functional pseudo-classes deeper than the stack allows
    // stops at the outermost one.
    std::string chain;
    // The outermost argument holds 19999 further levels, far beyond 32, so it is refused before
    // parsing can recurse through them.
    for (int i = 0; i < 20000; ++i)
        chain += ":not(";
    chain += "a" + std::string(20000, ')');
    EXPECT_TRUE(StyleSelector(View(chain)).IsNever());
    std::string shallow = "a";
    // Of the 33 levels one is the outermost :is itself, so its argument nests 32 deep and is just
    // within the limit.
    for (int i = 0; i < 33; ++i)
        shallow = ":is(" + shallow + ")";
    EXPECT_FALSE(StyleSelector(View(shallow)).IsNever());
}

TEST(StyleSelector, NthPatternsReadAndMatchAsTheSelectorsExamples)
{
    struct Case
    {
        char const* text;
        bool reads;
        int a;
        int b;
        std::vector<int> matching;
        std::vector<int> failing;
    };
    // Only one sign may stand before the second number, so "10n+-1" fails. "N" is accepted but
    // "ODD" is not. "-2n" reads but matches nothing, as its values are 0, -2, -4 and so on. For
    // the digit limit, "1000000009" stands at exactly 100000000 after nine digits and may take the
    // tenth, while "1000000010" stands at 100000001, stops there and fails on the digit left over.
    Case const cases[] = {
        {"2n+1", true, 2, 1, {1, 3, 5}, {2, 4, 0}},
        {"odd", true, 2, 1, {1, 3, 5}, {2, 4}},
        {"even", true, 2, 0, {2, 4}, {1, 3}},
        {"10n-1", true, 10, -1, {9, 19, 29}, {10, 1}},
        {"10n+9", true, 10, 9, {9, 19, 29}, {10, 1}},
        {"10n+-1", false, 0, 0, {}, {}},
        {"0n+5", true, 0, 5, {5}, {1, 4, 6, 10}},
        {"5", true, 0, 5, {5}, {1, 4, 6, 10}},
        {"-n+6", true, -1, 6, {1, 2, 3, 4, 5, 6}, {7, 8}},
        {" 2n + 1 ", true, 2, 1, {1}, {2}},
        {"-n+3", true, -1, 3, {1, 2, 3}, {4}},
        {"N", true, 1, 0, {1, 2, 3}, {}},
        {"+5", true, 0, 5, {5}, {4}},
        {"0n+2", true, 0, 2, {2}, {1, 3, 4}},
        {"-2n", true, -2, 0, {}, {1, 2, 4}},
        {"2n+", false, 0, 0, {}, {}},
        {"ODD", false, 0, 0, {}, {}},
        {"n-", false, 0, 0, {}, {}},
        {"", false, 0, 0, {}, {}},
        {"2x+1", false, 0, 0, {}, {}},
        // A digit run stops once it passes 100000000, before the next digit.
        {"999999999n", true, 999999999, 0, {999999999}, {1}},
        {"1000000009", true, 0, 1000000009, {1000000009}, {1}},
        {"9999999999", false, 0, 0, {}, {}},
        {"1000000010", false, 0, 0, {}, {}},
    };
    for (Case const& c : cases)
    {
        Optional<NthPattern> const pattern = detail::ParseNth(View(c.text));
        ASSERT_EQ(pattern.HasValue(), c.reads) << c.text;
        // A pattern that did not read has no value, so the lines below must not touch it.
        if (!c.reads)
            continue;
        EXPECT_EQ(pattern->a, c.a) << c.text;
        EXPECT_EQ(pattern->b, c.b) << c.text;
        // A position matches if it equals a × n + b for some n from zero up. For "-n+6", position
        // 6 is n = 0 and 1 is n = 5, while 7 would need n = -1.
        for (int position : c.matching)
            EXPECT_TRUE(pattern->Matches(position)) << c.text << " at " << position;
        for (int position : c.failing)
            EXPECT_FALSE(pattern->Matches(position)) << c.text << " at " << position;
    }
    // The name of the pseudo-class sets both flags: counting from the end, and counting only
    // siblings of the same type.
    StyleSelector const lastOfType(u8":nth-last-of-type(3)");
    StyleSelectorRule const& last = lastOfType.RuleAt(0);
    ASSERT_EQ(last.GetNthPatterns().Size(), 1u);
    EXPECT_TRUE(last.GetNthPatterns()[0].ofType);
    EXPECT_TRUE(last.GetNthPatterns()[0].fromEnd);
}

TEST(StyleSelector, AttributeTestsReadNameOperatorAndValue)
{
    struct Case
    {
        char const* text;
        char const* name;
        AttributeOperator op;
        char const* value;
    };
    // Quotes are removed only where a pair encloses the whole value: 'a b' loses them, but "q"
    // followed by i keeps them and the i stays part of the value. A single quote mark is no pair.
    // Without an operator the test is Exists, even if a word follows the name, and empty text
    // gives an empty name.
    Case const cases[] = {
        {"data-x = 'a b'", "data-x", AttributeOperator::Equals, "a b"},
        {"x|=en", "x", AttributeOperator::DashPrefix, "en"},
        {"x!=y", "x", AttributeOperator::DashPrefix, "y"},
        {"x y", "x", AttributeOperator::Exists, "y"},
        {"x", "x", AttributeOperator::Exists, ""},
        {"x^=a", "x", AttributeOperator::BeginsWith, "a"},
        {"x$=a", "x", AttributeOperator::EndsWith, "a"},
        {"x*=a", "x", AttributeOperator::Contains, "a"},
        {"x~=a", "x", AttributeOperator::HasWord, "a"},
        {"x=\"q\" i", "x", AttributeOperator::Equals, "\"q\" i"},
        {"x='", "x", AttributeOperator::Equals, "'"},
        {"", "", AttributeOperator::Exists, ""},
    };
    for (Case const& c : cases)
    {
        AttributeTest const test = detail::ParseAttribute(View(c.text));
        EXPECT_EQ(Text(test.name.View()), c.name) << c.text;
        EXPECT_EQ(test.op, c.op) << c.text;
        EXPECT_EQ(Text(test.value.View()), c.value) << c.text;
    }
}

TEST(StyleSelector, FunctionalPseudoClassesFillTheirLists)
{
    // Arguments of :is and :where go to separate lists because only the first kind adds weight. An
    // argument can be a full selector, so "b > c" has two compounds. Languages are kept as
    // written, quotes included.
    StyleSelector const selector(u8":is(a, b > c):where(d):not(e, f):lang(en, 'fr')");
    StyleSelectorRule const& rule = selector.RuleAt(0);
    ASSERT_EQ(rule.GetAlternatives().Size(), 2u);
    EXPECT_EQ(rule.GetAlternatives()[1].RuleCount(), 2u);
    EXPECT_EQ(rule.GetWeightlessAlternatives().Size(), 1u);
    EXPECT_EQ(rule.GetNegations().Size(), 2u);
    ASSERT_EQ(rule.GetLanguages().Size(), 2u);
    EXPECT_EQ(Text(rule.GetLanguages()[1].View()), "'fr'");
    EXPECT_EQ(StyleSelector(u8":matches(a)").RuleAt(0).GetAlternatives().Size(), 1u);
}

TEST(StyleSelector, SelectorListsSplitAtTopLevelCommas)
{
    struct Case
    {
        char const* text;
        std::vector<std::string> pieces;
    };
    // Pieces are trimmed and empty ones dropped, so doubled or trailing commas add nothing. Commas
    // inside parentheses, brackets or quotes do not split, and a stray closing parenthesis does
    // not stop later commas from splitting.
    Case const cases[] = {
        {"a, b", {"a", "b"}},
        {" a ,, b , ", {"a", "b"}},
        {":is(a, b), c", {":is(a, b)", "c"}},
        {"[x=','], d", {"[x=',']", "d"}},
        {"a), b", {"a)", "b"}},
        {"", {}},
    };
    for (Case const& c : cases)
    {
        Array<StringView> const pieces = StyleSelector::SplitList(View(c.text));
        ASSERT_EQ(pieces.Size(), c.pieces.size()) << c.text;
        for (usize i = 0; i < pieces.Size(); ++i)
            EXPECT_EQ(Text(pieces[i]), c.pieces[i]) << c.text;
    }
}

TEST(StyleSelector, AncestorKeysComeFromAncestorsOnly)
{
    struct Case
    {
        char const* text;
        std::vector<char const*> keys;
    };
    // The last compound gives no keys, and neither does one joined to its right neighbour as a
    // sibling: in "A + B C" only B is an ancestor of C. Keys run from the nearest ancestor
    // outwards and, within a compound, from id to classes to tag. At most four are kept, so
    // "t#i.a.b.c.d.e x" drops d, e and t.
    Case const cases[] = {
        {"A + B C", {"B"}},
        {"A > B + C", {"A"}},
        {"t#i.a.b.c.d.e x", {"i", "a", "b", "c"}},
        {"div.menu > span", {"menu", "div"}},
        {"x", {}},
        {"a ~ b", {}},
        {"a b c", {"b", "a"}},
    };
    for (Case const& c : cases)
    {
        StyleSelector const selector(View(c.text));
        core::Span<u64 const> const keys = selector.AncestorKeys();
        // The sizes must agree first, because the loop below indexes both lists with one counter.
        ASSERT_EQ(keys.Size(), c.keys.size()) << c.text;
        for (usize i = 0; i < keys.Size(); ++i)
            EXPECT_EQ(keys[i], SelectorKey(c.keys[i])) << c.text << " key " << i;
    }
    // Pins the hash to a fixed number, which a comparison between two computed hashes could not
    // do.
    EXPECT_EQ(detail::StyleNameHash(u8"a"), 0xaf63dc4c8601ec8cull);
}

} // namespace
