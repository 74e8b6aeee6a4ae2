/*
 * Builds small styles from names and texts and checks what each stage of resolving makes of them:
 * storing by importance, sharing inherited custom properties, substituting var() and currentcolor,
 * settling keywords against a parent, and finalizing. Text and parsed value are checked
 * separately, because an entry can hold text whose value is empty, or a value laid over it later.
 * The last tests take the lookup by text as the reference and require the lookups by key and by
 * interned id to agree with it, also after removals, copies and moves. Each test builds its own
 * styles, so the tests do not depend on their order.
 */
#include "Foundation/Gui/Style/ResolvedStyle.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <string>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// The fallback text tells an absent entry from one that is present with empty text, which reads as
// "".
std::string GetText(ResolvedStyle const& style, char const* name)
{
    return Text(style.Get(View(name), u8"<none>"));
}

// A style whose custom properties and regular entries come from pairs.
ResolvedStyle StyleWith(std::initializer_list<std::pair<char const*, char const*>> entries)
{
    // Entries go in unparsed and unimportant, so their text can be read while Value gives null.
    // Tests that need a parsed value use SetDeclaration or pass one to Put.
    ResolvedStyle style;
    for (auto const& [name, text] : entries)
        style.Put(View(name), View(text), StyleValue(), false);
    return style;
}

// A later write loses only when the earlier one was important and it is not itself. Equal
// importance lets the later one win.
TEST(ResolvedStyle, PutKeepsImportanceAndRoutesNames)
{
    struct Case
    {
        char const* name;
        bool firstImportant;
        bool secondImportant;
        char const* expected;
    };
    Case const cases[] = {
        {"width", true, false, "first"},  {"width", false, true, "second"},     {"width", false, false, "second"},
        {"--v", true, false, "first"},    {"--v", false, true, "second"},       {"--v", true, true, "second"},
        // The current-colour slot is replaced whatever the importance.
        {"--gui-current-color", true, false, "second"},
    };
    for (Case const& c : cases)
    {
        ResolvedStyle style;
        style.Put(View(c.name), u8"first", StyleValue(), c.firstImportant);
        style.Put(View(c.name), u8"second", StyleValue(), c.secondImportant);
        EXPECT_EQ(GetText(style, c.name), c.expected) << c.name << " " << c.firstImportant << c.secondImportant;
        // A second write under the same name replaces or is dropped. It must not add another
        // entry.
        EXPECT_EQ(style.Count(), 1u) << c.name;
    }

    ResolvedStyle style;
    style.Put(u8"--accent", u8"red", StyleValue(), false);
    // A name starting with two dashes goes to a separate set, so the regular list stays empty
    // while Has still finds the name and Count includes it.
    EXPECT_TRUE(style.Properties().IsEmpty());
    EXPECT_TRUE(style.Has(u8"--accent"));
    EXPECT_EQ(style.Value(u8"--accent"), nullptr);
    style.Put(u8"--gui-current-color", u8"blue", StyleValue(), false);
    EXPECT_EQ(style.Count(), 2u);
    style.Remove(u8"--gui-current-color");
    EXPECT_FALSE(style.Has(u8"--gui-current-color"));
    EXPECT_EQ(style.Count(), 1u);

    // A text that does not parse is kept with an empty value.
    style.SetDeclaration(u8"opacity", u8"1px", false);
    ASSERT_TRUE(style.Has(u8"opacity"));
    EXPECT_EQ(style.Value(u8"opacity"), nullptr);
    // The shorthand is stored as its longhands. With two values the second one serves left and
    // right, so padding-left must be 2.
    style.SetDeclaration(u8"padding", u8"1px 2px", false);
    ASSERT_NE(style.Value(u8"padding-left"), nullptr);
    EXPECT_EQ(style.Value(u8"padding-left")->length.value, 2.0f);
    // A failed expansion stores nothing.
    style.SetDeclaration(u8"margin", u8"", false);
    EXPECT_FALSE(style.Has(u8"margin-top"));
}

TEST(ResolvedStyle, CustomSetsAreSharedUntilWritten)
{
    ResolvedStyle parent = StyleWith({{"--a", "1"}, {"--b", "2"}});
    ResolvedStyle child;
    child.InheritCustomProperties(parent);
    // Comparing the pointers shows that inheriting into a style with no custom properties shares
    // the parent's set and copies nothing.
    EXPECT_EQ(child.Customs().Get(), parent.Customs().Get());

    // The first write through a sharer has to give it a set of its own, otherwise the parent's
    // text would change as well.
    child.Put(u8"--a", u8"9", StyleValue(), false);
    EXPECT_NE(child.Customs().Get(), parent.Customs().Get());
    EXPECT_EQ(GetText(parent, "--a"), "1");
    EXPECT_EQ(GetText(child, "--a"), "9");

    // Removing an absent name copies nothing.
    ResolvedStyle sharer;
    sharer.InheritCustomProperties(parent);
    sharer.Remove(u8"--none");
    EXPECT_EQ(sharer.Customs().Get(), parent.Customs().Get());
    // Removing a name that is there is a write too, so the parent must keep its entry.
    sharer.Remove(u8"--a");
    EXPECT_FALSE(sharer.Has(u8"--a"));
    EXPECT_TRUE(parent.Has(u8"--a"));

    // Own declarations win over inherited ones; the others arrive with the
    // parent's text and importance.
    ResolvedStyle important;
    important.Put(u8"--a", u8"1", StyleValue(), false);
    important.Put(u8"--b", u8"2", StyleValue(), true);
    // This style already holds a custom property, so it cannot simply share the parent's set: the
    // two have to be merged.
    ResolvedStyle own = StyleWith({{"--a", "mine"}});
    own.InheritCustomProperties(important);
    EXPECT_EQ(GetText(own, "--a"), "mine");
    ASSERT_NE(own.Find(u8"--b"), nullptr);
    EXPECT_EQ(Text(own.Find(u8"--b")->text), "2");
    EXPECT_TRUE(own.Find(u8"--b")->important);

    // A copy shares the set too.
    ResolvedStyle copy(own);
    EXPECT_EQ(copy.Customs().Get(), own.Customs().Get());

    // The same names and texts put in the opposite order, with --b unimportant here but important
    // in the other style. Equality therefore depends on names and texts, not on order, importance
    // or a shared set.
    ResolvedStyle same = StyleWith({{"--b", "2"}, {"--a", "mine"}});
    EXPECT_TRUE(ResolvedStyle::SameCustomProperties(own, same));
    same.Put(u8"--a", u8"other", StyleValue(), false);
    EXPECT_FALSE(ResolvedStyle::SameCustomProperties(own, same));
}

TEST(ResolvedStyle, VarReferencesSubstituteWithFallbacksAndLimits)
{
    // --self and --other refer to each other and so can never resolve. --empty is present with no
    // text, which must not be treated like a missing name.
    ResolvedStyle style = StyleWith({{"--size", "4px"}, {"--pair", "1px 2px"}, {"--self", "var(--other)"},
                                     {"--other", "var(--self)"}, {"--empty", ""}, {"width", "10px"}});
    struct Case
    {
        char const* text;
        // When false, the whole substitution fails and the expected text is not looked at.
        bool resolves;
        char const* expected;
    };
    // A fallback is everything after the first comma, later commas included, and may itself be
    // empty. It does not rescue a reference inside it that fails. A letter, digit, hyphen or
    // underscore directly before "var(" makes it part of a longer name, which is left as it
    // stands, whereas an opening bracket does not.
    Case const cases[] = {
        {"var(--size)", true, "4px"},
        {"calc(var(--size) * 2)", true, "calc(4px * 2)"},
        {"var( --pair )", true, "1px 2px"},
        {"var(--missing)", false, ""},
        {"var(--missing, 3px)", true, "3px"},
        {"var(--missing,)", true, ""},
        {"var(--missing, rgb(1, 2, 3), 4)", true, "rgb(1, 2, 3), 4"},
        {"var(--missing, var(--size))", true, "4px"},
        {"var(--self)", false, ""},
        {"var(--missing, var(--self))", false, ""},
        {"var(width)", true, "10px"},
        {"x-var(--size)", true, "x-var(--size)"},
        {"avar(--size)", true, "avar(--size)"},
        {"1var(--size)", true, "1var(--size)"},
        {"_var(--size)", true, "_var(--size)"},
        {"(var(--size))", true, "(4px)"},
        {"var(--size", false, ""},
        {"a var(--empty) b", true, "a  b"},
    };
    for (Case const& c : cases)
    {
        String out;
        // No parent is passed, so these cases see the style's own entries alone, regular ones such
        // as width included.
        EXPECT_EQ(style.Substitute(View(c.text), nullptr, out), c.resolves) << c.text;
        if (c.resolves)
        {
            EXPECT_EQ(Text(out), c.expected) << c.text;
        }
    }

    // Sixteen nested references resolve, seventeen fail.
    for (int levels : {16, 17})
    {
        ResolvedStyle chain;
        chain.Put(u8"--v0", u8"end", StyleValue(), false);
        // Each entry refers to the one before it. With 16 levels the text names --v15, and
        // following it down to --v0 takes 16 references. One level more passes the limit.
        for (int i = 1; i < levels; ++i)
        {
            std::string const name = "--v" + std::to_string(i);
            std::string const text = "var(--v" + std::to_string(i - 1) + ")";
            chain.Put(View(name), View(text), StyleValue(), false);
        }
        std::string const top = "var(--v" + std::to_string(levels - 1) + ")";
        String out;
        EXPECT_EQ(chain.Substitute(View(top), nullptr, out), levels == 16) << levels;
    }

    // The parent is asked after the style itself.
    ResolvedStyle parent = StyleWith({{"--size", "parent"}, {"--only", "up"}});
    String out;
    // --size exists in both styles and must come from the style itself. --only exists in the
    // parent alone.
    ASSERT_TRUE(style.Substitute(u8"var(--size) var(--only)", &parent, out));
    EXPECT_EQ(Text(out), "4px up");
}

TEST(ResolvedStyle, SubstitutionWorkAndSizeAreBounded)
{
    // Empty values repeated a thousand times over sixteen levels would take
    // 1000^16 substitutions without the bound on references.
    std::string thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += "var(--l0)";
    ResolvedStyle style;
    style.Put(u8"--l0", u8"", StyleValue(), false);
    // Stopping at --l15 keeps the nesting at sixteen, which is still allowed, and the empty values
    // keep the output from growing. Only the bound on the number of references is left to stop
    // this text.
    for (int level = 1; level <= 15; ++level)
    {
        std::string text;
        for (int i = 0; i < 1000; ++i)
            text += "var(--l" + std::to_string(level - 1) + ")";
        style.Put(View("--l" + std::to_string(level)), View(text), StyleValue(), false);
    }
    String out;
    EXPECT_FALSE(style.Substitute(u8"var(--l15)", nullptr, out));
    // A thousand references of one level are fine.
    EXPECT_TRUE(style.Substitute(View(thousand), nullptr, out));
    EXPECT_TRUE(out.IsEmpty());

    // Output beyond 65,536 bytes fails.
    ResolvedStyle big;
    big.Put(u8"--k", View(std::string(40000, 'x')), StyleValue(), false);
    // One use gives 40,000 bytes and fits, while two would give 80,000. The last case gives 40,000
    // from the reference and 30,000 of plain text, so literal text counts towards the limit too.
    EXPECT_TRUE(big.Substitute(u8"var(--k)", nullptr, out));
    EXPECT_FALSE(big.Substitute(u8"var(--k)var(--k)", nullptr, out));
    EXPECT_FALSE(big.Substitute(View("var(--k)" + std::string(30000, 'y')), nullptr, out));
}

TEST(ResolvedStyle, CurrentColorComesFromTheRightStyle)
{
    ResolvedStyle parent;
    parent.SetCurrentColor(u8"red", nullptr);
    ResolvedStyle child;
    // Parent and child get different colours so that the result shows which of the two was asked.
    child.SetCurrentColor(u8"blue", &parent);

    struct Case
    {
        char const* name;
        char const* text;
        bool resolves;
        char const* expected;
    };
    // In color itself, currentcolor means the parent's colour, because the style's own is what is
    // being set. In other properties it means the style's own. The keyword is matched in any
    // letter case. A var() on the slot reads the style's own colour even within color.
    Case const cases[] = {
        {"color", "currentcolor", true, "red"},
        {"border-top-color", "CurrentColor", true, "blue"},
        {"border-top-color", "CURRENTCOLOR", true, "blue"},
        {"outline", "1px solid currentColor", true, "1px solid blue"},
        {"color", "var(--gui-current-color)", true, "blue"},
        {"width", "10px", true, "10px"},
    };
    for (Case const& c : cases)
    {
        String out;
        EXPECT_EQ(child.ResolveText(View(c.name), View(c.text), &parent, out), c.resolves) << c.text;
        EXPECT_EQ(Text(out), c.expected) << c.text;
    }

    // With no colour anywhere the declaration does not resolve.
    ResolvedStyle lone;
    String out;
    EXPECT_FALSE(lone.ResolveText(u8"border-top-color", u8"currentcolor", nullptr, out));
    // Passing the style as its own parent shows that having a parent is not enough: that parent
    // must hold a colour.
    EXPECT_FALSE(lone.ResolveText(u8"color", u8"currentcolor", &lone, out));
    // A plain search that ignores case and word edges, so letters around the keyword still match,
    // while one letter short of it does not.
    EXPECT_TRUE(ResolvedStyle::HasCurrentColor(u8"xCuRrEnTcOlOrx"));
    EXPECT_FALSE(ResolvedStyle::HasCurrentColor(u8"currentcolo"));

    // A child without a colour of its own inherits the slot.
    ResolvedStyle inheriting;
    inheriting.InheritCustomProperties(child);
    EXPECT_EQ(GetText(inheriting, "--gui-current-color"), "blue");
}

TEST(ResolvedStyle, KeywordsSettleAgainstTheParent)
{
    // custom-x is stored as text alone, whereas width is parsed on the next line, so inheriting
    // has to bring over the text and also the value where there is one.
    ResolvedStyle parent = StyleWith({{"custom-x", "from-parent"}});
    parent.SetDeclaration(u8"width", u8"30px", false);

    struct Case
    {
        char const* name;
        char const* text;
        bool withParent;
        // "<none>" for a removed entry.
        char const* expected;
        // Whether a parsed value is there after settling. The text alone would not show that width
        // received the parent's value along with "30px".
        bool hasValue;
    };
    // For width, initial becomes "auto" with a value, while for color the word stays as text.
    // inherit copies the parent's entry, and the entry goes away if there is no parent or it lacks
    // the name. For color the entry is removed for inherit and unset even though a parent is
    // given. Spaces around a keyword are ignored, but its letter case is not: "Inherit" stays as
    // ordinary text.
    Case const cases[] = {
        {"width", "initial", true, "auto", true},
        {"color", "initial", true, "initial", false},
        {"color", "inherit", true, "<none>", false},
        {"color", "unset", true, "<none>", false},
        {"width", "inherit", true, "30px", true},
        {"width", "inherit", false, "<none>", false},
        {"height", "inherit", true, "<none>", false},
        {"transform", "unset", true, "<none>", false},
        {"custom-x", "inherit", true, "from-parent", false},
        {"custom-x", "initial", true, "<none>", false},
        {"width", " inherit ", true, "30px", true},
        {"width", "Inherit", true, "Inherit", false},
    };
    for (Case const& c : cases)
    {
        ResolvedStyle style;
        // Neighbours on both sides put the tested entry in the middle of the list, so a removal
        // has an entry behind it to disturb.
        style.Put(u8"before", u8"1", StyleValue(), false);
        style.Put(View(c.name), View(c.text), StyleValue(), false);
        style.Put(u8"after", u8"2", StyleValue(), false);
        style.SettleKeywords(c.withParent ? &parent : nullptr);
        EXPECT_EQ(GetText(style, c.name), c.expected) << c.name << ": " << c.text;
        EXPECT_EQ(style.Value(View(c.name)) != nullptr, c.hasValue) << c.name << ": " << c.text;
        // A removal does not skip the entry that moves into its place.
        EXPECT_EQ(GetText(style, "after"), "2");
    }

    // Keywords are settled after substitution: a custom property holding
    // "inherit" used as the whole width copies the parent's width.
    ResolvedStyle style = StyleWith({{"--k", "inherit"}});
    String text;
    ASSERT_TRUE(style.ResolveText(u8"width", u8"var(--k)", nullptr, text));
    style.SetDeclaration(u8"width", text, false);
    EXPECT_EQ(GetText(style, "width"), "inherit");
    EXPECT_EQ(style.Value(u8"width"), nullptr);
    // Settling looks at the stored text, so it has to run after the var() has been replaced. Until
    // then the entry reads "inherit" and has no value.
    style.SettleKeywords(&parent);
    EXPECT_EQ(GetText(style, "width"), "30px");
}

TEST(ResolvedStyle, FinalizeResolvesMarkupDeclarations)
{
    // The outcome must not depend on whether color is written before or after the declaration that
    // uses it, so both orders are run.
    for (bool colorFirst : {true, false})
    {
        ResolvedStyle style;
        if (colorFirst)
            style.Set(u8"color", u8"#00ff00", false);
        style.Set(u8"border-color", u8"currentcolor", false);
        if (!colorFirst)
            style.Set(u8"color", u8"#00ff00", false);
        style.Set(u8"--gap", u8"3px", false);
        // A shorthand holding a var() cannot be split into its sides until the reference is
        // replaced, so this shows that finalizing substitutes first and expands afterwards.
        style.Set(u8"padding", u8"var(--gap)", false);
        EXPECT_FALSE(style.IsFinalized());
        style.Finalize(nullptr);
        EXPECT_TRUE(style.IsFinalized());
        EXPECT_EQ(GetText(style, "border-top-color"), "#00ff00") << colorFirst;
        EXPECT_EQ(GetText(style, "border-left-color"), "#00ff00") << colorFirst;
        EXPECT_EQ(GetText(style, "padding-bottom"), "3px");
        EXPECT_EQ(GetText(style, "--gap"), "3px");
        // The value must be there as well as the text, which shows that the substituted text was
        // parsed.
        ASSERT_NE(style.Value(u8"padding-bottom"), nullptr);
        // color itself read "#00ff00" plainly.
        EXPECT_EQ(GetText(style, "color"), "#00ff00");
    }

    // Without a parent, color: currentcolor has nowhere to take a colour.
    ResolvedStyle style;
    style.Set(u8"color", u8"currentcolor", false);
    style.Finalize(nullptr);
    // The declaration is dropped rather than kept as unresolved text, and no colour slot is left
    // for other properties to read.
    EXPECT_FALSE(style.Has(u8"color"));
    EXPECT_FALSE(style.Has(u8"--gui-current-color"));
}

TEST(ResolvedStyle, OverrideLaysValuesOverEntries)
{
    ResolvedStyle style;
    // Stored with a parsed value and marked important, to show below that importance does not hold
    // an override back.
    style.Put(u8"opacity", u8"0.5", ResolvedStyle::ParseLonghand(u8"opacity", u8"0.5"), true);
    StyleValue animated;
    animated.kind = StyleValueKind::Number;
    animated.number = 0.25f;
    // An override replaces only the value, so the entry then reads "0.5" as text and 0.25 as
    // value.
    style.Override(u8"opacity", animated);
    // width has no entry yet, so the override creates one with empty text.
    style.Override(u8"width", animated);
    ASSERT_NE(style.Find(u8"opacity"), nullptr);
    EXPECT_EQ(Text(style.Find(u8"opacity")->text), "0.5");
    EXPECT_TRUE(style.Find(u8"opacity")->important);
    EXPECT_EQ(style.Value(u8"opacity")->number, 0.25f);
    ASSERT_NE(style.Find(u8"width"), nullptr);
    EXPECT_EQ(Text(style.Find(u8"width")->text), "");
    EXPECT_EQ(style.Value(u8"width")->number, 0.25f);
}

} // namespace
namespace
{
// A name spelled in code finds the entry that the lookup by text finds: short
// and long names, names alike in their first and last bytes, absent ones,
// with the positions indexed and past the index's reach.
TEST(ResolvedStyle, LonghandsSpelledInCodeFindWhatTheTextLookupFinds)
{
    // The mix holds present and absent names. The two radius names begin and end alike and only
    // the left one is in the style, so a lookup that compared too little of the name would find
    // the wrong entry.
    detail::LonghandName const names[] = {u8"top",           u8"opacity",       u8"padding-top",
                                          u8"padding-left",  u8"margin-top",    u8"border-top-left-radius",
                                          u8"border-top-right-radius", u8"flex-grow", u8"z-index"};
    // The same checks run on a style with only its few entries and again with 200 more behind
    // them.
    for (usize filler : {usize(0), usize(200)})
    {
        ResolvedStyle style = StyleWith({{"padding-top", "1px"}, {"margin-top", "2px"}, {"opacity", "0.5"},
                                         {"border-top-left-radius", "3px"}, {"--top", "4px"}});
        for (usize i = 0; i < filler; ++i)
        {
            std::string const name = "x-filler-" + std::to_string(i);
            style.Put(View(name.c_str()), u8"1", StyleValue(), false);
        }
        for (detail::LonghandName const& name : names)
        {
            SCOPED_TRACE(Text(name.name) + " among " + std::to_string(filler) + " fillers");
            ResolvedProperty const* const expected = style.Find(name.name);
            EXPECT_EQ(name.key, detail::PropertyNameKey(name.name));
            // Compares pointers, so the two lookups must reach the very same entry, or both give
            // null.
            EXPECT_EQ(style.FindLonghand(name), expected);
        }
        // Fixed answers alongside the comparison, since two lookups that both found nothing would
        // agree as well.
        EXPECT_NE(style.FindLonghand(u8"opacity"), nullptr);
        EXPECT_EQ(style.FindLonghand(u8"border-top-right-radius"), nullptr);
        EXPECT_EQ(style.FindLonghand(u8"top"), nullptr) << "the custom --top is no longhand";
    }
}
} // namespace
namespace
{
// Every name of the property table has its own small id, the one its place in
// the interned list gives; any other name has none.
TEST(ResolvedStyle, EveryTableNameIsInternedAtItsPlace)
{
    for (StylePropertySpec const& row : AllStyleProperties())
    {
        StringView const name(row.name);
        SCOPED_TRACE(Text(name));
        // Starts as the "no id" mark, so a table name absent from the interned list fails the
        // first check below instead of passing as position 0.
        usize expected = detail::kNoLonghandId;
        for (usize i = 0; i < detail::kInternedLonghandCount; ++i)
        {
            if (StringView(detail::kInternedLonghands[i]) == name)
                expected = i;
        }
        EXPECT_NE(expected, usize(detail::kNoLonghandId));
        EXPECT_EQ(detail::InternedLonghandId(name, detail::PropertyNameKey(name)), expected);
    }
    // And nothing else is interned: an id stands for a table name.
    EXPECT_EQ(AllStyleProperties().Size(), detail::kInternedLonghandCount);
    EXPECT_EQ(detail::InternedLonghandId(u8"x-unknown", detail::PropertyNameKey(StringView(u8"x-unknown"))),
              detail::kNoLonghandId);
    EXPECT_EQ(detail::LonghandName(u8"x-unknown").id, detail::kNoLonghandId);
    // A set with a name outside the table matches every style.
    EXPECT_TRUE(ResolvedStyle().MayHoldAny({u8"width", u8"x-unknown"}));
    // With table names alone the answer is exact, and an empty style holds none. Above, the
    // unknown name has no id to test, so the answer has to be yes even for an empty style.
    EXPECT_FALSE(ResolvedStyle().MayHoldAny({u8"width"}));
}

// The ids' positions follow removals, copies, moves and finalizing: after each
// edit a longhand spelled in code finds what the lookup by text finds.
TEST(ResolvedStyle, InternedPositionsFollowEveryEdit)
{
    // Some of these are in the first style, while display and flex-grow are only added by later
    // edits, so the checks cover names that are found, missing and newly added.
    detail::LonghandName const names[] = {u8"width",      u8"height",  u8"opacity", u8"padding-top",
                                          u8"margin-top", u8"color",   u8"display", u8"flex-grow"};
    // Run after each edit, with the text lookup as the reference. The label says which edit came
    // before, so a failure points at the step that left a position stale.
    auto const agree = [&](ResolvedStyle const& style, char const* after) {
        for (detail::LonghandName const& name : names)
        {
            SCOPED_TRACE(std::string(after) + ": " + Text(name.name));
            EXPECT_EQ(style.FindLonghand(name), style.Find(name.name));
        }
        // Counts afresh the entries whose names are not in the property table, to hold against the
        // style's own count.
        usize outside = 0;
        for (ResolvedProperty const& property : style.Properties())
            outside += detail::FindStyleProperty(property.name.View()) == nullptr ? 1u : 0u;
        EXPECT_EQ(style.UninternedCount(), outside) << after;
        // A set says it may be held exactly when the lookup finds one of its names.
        EXPECT_EQ(style.MayHoldAny({u8"width", u8"flex-grow"}),
                  style.Find(u8"width") != nullptr || style.Find(u8"flex-grow") != nullptr)
            << after;
        EXPECT_EQ(style.MayHoldAny({u8"display"}), style.Find(u8"display") != nullptr) << after;
        EXPECT_EQ(style.MayHoldAny({u8"opacity", u8"margin-top"}),
                  style.Find(u8"opacity") != nullptr || style.Find(u8"margin-top") != nullptr)
            << after;
    };
    ResolvedStyle style = StyleWith({{"width", "1px"}, {"height", "2px"}, {"opacity", "0.5"},
                                     {"padding-top", "3px"}, {"color", "#ff0000"}, {"x-own", "1"}});
    agree(style, "built");
    style.Remove(u8"x-own");
    agree(style, "a removal of a name outside the table");
    style.Put(u8"x-own", u8"2", StyleValue(), false);
    // width went in first, so taking it out can change the position of the entries behind it, and
    // a stale position would then reach the wrong one.
    style.Remove(u8"width");
    EXPECT_EQ(style.FindLonghand(u8"width"), nullptr);
    agree(style, "a removal");
    style.Put(u8"display", u8"grid", StyleValue(), false);
    style.Put(u8"width", u8"4px", StyleValue(), false);
    agree(style, "additions after a removal");
    ResolvedStyle copy(style);
    agree(copy, "a copy");
    // The source is checked again after the copy has changed, which would fail if the two shared
    // their positions.
    copy.Remove(u8"opacity");
    agree(copy, "a removal from the copy");
    agree(style, "the source after the copy's removal");
    ResolvedStyle assigned;
    assigned = copy;
    agree(assigned, "an assignment");
    ResolvedStyle moved(std::move(copy));
    agree(moved, "a move");
    // A moved-from style must still be consistent: its ids may not point at entries that have
    // left. Whether it is empty is not checked.
    agree(copy, "the moved-from style"); // NOLINT(bugprone-use-after-move)
    // The target begins with an entry of its own, so a position for margin-top that outlived the
    // assignment would show.
    ResolvedStyle moveAssigned = StyleWith({{"margin-top", "1px"}});
    moveAssigned = std::move(moved);
    agree(moveAssigned, "a move assignment");
    // Set leaves this declaration to be resolved by Finalize, so flex-grow arrives through
    // finalizing and not through Put like the entries before it.
    style.Set(u8"flex-grow", u8"2", false);
    style.Finalize(nullptr);
    agree(style, "finalizing");
}
} // namespace
