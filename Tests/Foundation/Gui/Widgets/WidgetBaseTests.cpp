// The styled element bases: text-style setters and pins, inline
// declarations, part styles, classes, drag attributes, the markup child host
// and context menus.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Gui/Windows/Menu.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{


// Exercises a widget's text style, inline and part styles, class list, identity, drag handling,
// child hosting and context menus by calling setters directly and reading back state, dirty marks
// and pins. The counting widget here overrides two change hooks, so a test can tell a stored
// change from a call that did nothing. Checks on marks follow one order: bring the widget to a
// known state, clear its marks, make one call, then look. Longer tests run the widget beside a
// second model, either another widget or a plain list of strings, and compare the two after each
// step.
class CountingWidget : public UIWidget
{
public:
    void OnTextStyleChange() override { ++textChanges; }
    void OnPartStyleChange(core::StringView) override { ++partChanges; }
    int textChanges = 0;
    int partChanges = 0;
};

// Joins the class names with commas in stored order, so one string comparison covers content,
// order and duplicates. A widget without classes gives an empty string.
std::string ClassList(UIWidget const& widget)
{
    std::string out;
    for (core::String const& c : widget.Classes())
        out += (out.empty() ? "" : ",") + testing::Text(c);
    return out;
}

TEST(WidgetBaseTextStyle, SettersClampAndPinOnlyOutsideStyleWrites)
{
    CountingWidget widget;
    struct WeightCase
    {
        u16 in;
        u16 stored;
    };
    // Weights are held to 1 through 1000: 0 is raised to 1, 5000 drops to 1000, and 1000 and 350
    // pass through unchanged.
    for (WeightCase const c : {WeightCase{0, 1}, {5000, 1000}, {1000, 1000}, {350, 350}})
    {
        widget.SetFontWeight(c.in);
        EXPECT_EQ(widget.GetTextStyle().Selection.weight, c.stored) << c.in;
    }
    // A negative height and NaN both have to be stored as 0. The equality check would also catch a
    // stored NaN, since NaN equals nothing.
    for (f32 const height : {-3.0f, std::nanf("")})
    {
        widget.SetLineHeight(height, false);
        EXPECT_EQ(widget.GetTextStyle().LineHeight, 0.0f);
    }
    widget.SetLineHeight(1.5f, true);
    EXPECT_TRUE(widget.GetTextStyle().LineHeightRelative);

    widget.SetTextColor(core::Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(widget.IsStylePinned(53)) << "code pins \"color\"";
    CountingWidget styled;
    {
        // The scope covers only the setter call and closes before the pin is checked. While it is
        // open a setter counts as a style write, so the colour is stored but not pinned against
        // later styling.
        Node::StyleWriteScope const scope(styled);
        styled.SetTextColor(core::Color(0.0f, 1.0f, 0.0f, 1.0f));
    }
    EXPECT_FALSE(styled.IsStylePinned(53)) << "a style write pins nothing";
    EXPECT_EQ(styled.GetTextColor().g, 1.0f);
}

TEST(WidgetBaseTextStyle, EqualStylesChangeNothingAndSetFontNullClearsTheFace)
{
    CountingWidget widget;
    widget.SetTextAlignment(TextHAlign::Center, TextVAlign::Bottom);
    // The first call may itself run the hook, so the count is taken after it and the repeated call
    // is measured against that baseline rather than against zero.
    int const changes = widget.textChanges;
    widget.ClearStyleDirty();
    widget.SetTextAlignment(TextHAlign::Center, TextVAlign::Bottom);
    EXPECT_EQ(widget.textChanges, changes);
    EXPECT_FALSE(widget.IsStyleDirty());

    UINode::TextStyle style = widget.GetTextStyle();
    style.Family = core::String(u8"Roboto");
    style.Selection.families = core::String(u8"Roboto");
    style.Selection.italic = true;
    style.Selection.weight = 700;
    style.Size = 13.0f;
    widget.ChangeTextStyle(style);
    // Clearing the font drops both family strings and the size, while italic and weight survive.
    // They describe the wanted selection rather than the face, so a later font can still be picked
    // with them.
    widget.SetFont(nullptr);
    EXPECT_TRUE(widget.GetTextStyle().Family.IsEmpty());
    EXPECT_TRUE(widget.GetTextStyle().Selection.families.IsEmpty());
    EXPECT_EQ(widget.GetTextStyle().Size, 0.0f);
    EXPECT_TRUE(widget.GetTextStyle().Selection.italic);
    EXPECT_EQ(widget.GetTextStyle().Selection.weight, 700);
}

// What a text style change leaves behind, NaN fields compared by their bits.
struct TextChangeTrace
{
    // Floats are kept as raw bits because NaN differs from itself: two widgets holding the same
    // NaN size would otherwise never give equal traces.
    std::vector<u32> bits;
    int textChanges = 0;
    bool styleDirty = false;
    bool layoutDirty = false;
    bool redraw = false;

    bool operator==(TextChangeTrace const&) const = default;
};

// Copies the bytes instead of casting the pointer, which would break the aliasing rules. Unlike a
// float comparison, the result also tells 0.0 from -0.0.
u32 Bits(f32 value)
{
    u32 out = 0;
    std::memcpy(&out, &value, sizeof(out));
    return out;
}

// Flattens the style and the widget's marks into one comparable value. The family goes in by its
// length only, which is enough here because the alignment changes being compared leave the family
// alone.
TextChangeTrace TraceOf(CountingWidget const& widget)
{
    UINode::TextStyle const& s = widget.GetTextStyle();
    TextChangeTrace trace;
    trace.bits = {Bits(s.Color.r),  Bits(s.Color.g),       Bits(s.Color.b),     Bits(s.Color.a),
                  Bits(s.Size),     Bits(s.LineHeight),    Bits(s.LetterSpacing), static_cast<u32>(s.AlignH),
                  static_cast<u32>(s.AlignV), static_cast<u32>(s.WhiteSpace), s.LineHeightRelative ? 1u : 0u,
                  s.BreakWords ? 1u : 0u, static_cast<u32>(s.Family.Size()), s.Selection.weight};
    trace.textChanges = widget.textChanges;
    trace.styleDirty = widget.IsStyleDirty();
    trace.layoutDirty = widget.IsLayoutDirty();
    trace.redraw = widget.NeedsRedraw();
    return trace;
}

// A widget holding `start`, its marks cleared.
void Prepare(CountingWidget& widget, UINode::TextStyle const& start)
{
    // The start style goes in first, because storing it can run the hook and set the very marks
    // that the following lines clear. Arranging comes before the other resets and settles layout,
    // so a layout mark seen later comes from the change under test.
    widget.ChangeTextStyle(start);
    widget.Arrange(Rect(0.0f, 0.0f, 50.0f, 20.0f));
    widget.ClearStyleDirty();
    widget.ClearNeedsRedraw();
    widget.textChanges = 0;
}

// The copying path both setters took: a copy with the fields changed, and
// layout asked for unless the colour alone differs.
void ChangeByCopy(CountingWidget& widget, UINode::TextStyle const& style)
{
    UINode::TextStyle const old = widget.GetTextStyle();
    // An equal style returns before anything is stored, so the no-change case must leave no hook
    // call and no mark on the widget compared with this one.
    if (style == old)
        return;
    // Giving the old style the new colour isolates the other fields: if the result equals the
    // wanted style, only the colour differs and no layout is due.
    UINode::TextStyle recoloured = old;
    recoloured.Color = style.Color;
    bool const sizes = !(recoloured == style);
    widget.ChangeTextStyle(style);
    if (!sizes)
    {
        EXPECT_FALSE(widget.IsLayoutDirty());
    }
}

// Two widgets start alike. One uses the alignment setter, the other goes through ChangeByCopy, and
// their traces must agree for 6 starts, 3 alignments and both write modes, 36 combinations in all.
// The second half then checks the layout decision of ChangeTextStyle itself.
TEST(WidgetBaseTextStyle, InPlaceAlignmentAndLayoutTestMatchTheCopyingPath)
{
    f32 const nan = std::nanf("");
    // Start 0 keeps the defaults, starts 1 to 3 put NaN in the size, line height or colour, start
    // 4 is already centred at the bottom, and start 5 has a family and size.
    std::vector<UINode::TextStyle> starts(6);
    starts[1].Size = nan;
    starts[2].LineHeight = nan;
    starts[3].Color = core::Color(nan, 0.0f, 0.0f, 1.0f);
    starts[4].AlignH = TextHAlign::Center;
    starts[4].AlignV = TextVAlign::Bottom;
    starts[5].Family = core::String(u8"Body");
    starts[5].Size = 12.0f;
    struct Alignment
    {
        TextHAlign h;
        TextVAlign v;
    };
    for (usize s = 0; s < starts.size(); ++s)
    {
        // The Center and Bottom pair matches start 4 exactly, which covers setting an alignment
        // the widget already has.
        for (Alignment const a : {Alignment{TextHAlign::Start, TextVAlign::Top}, {TextHAlign::Center, TextVAlign::Bottom},
                                  {TextHAlign::Start, TextVAlign::Middle}})
        {
            for (bool const writing : {false, true})
            {
                CountingWidget fast;
                CountingWidget copied;
                Prepare(fast, starts[s]);
                Prepare(copied, starts[s]);
                // The wanted style is taken from the prepared widget, so a NaN field carries over
                // unchanged and only the two alignment fields are written.
                UINode::TextStyle wanted = copied.GetTextStyle();
                wanted.AlignH = a.h;
                wanted.AlignV = a.v;
                if (writing)
                {
                    // Each widget needs its own scope, and both must stay open across the two
                    // changes. That is why the calls are repeated inside each branch instead of
                    // following it.
                    Node::StyleWriteScope const fastScope(fast);
                    Node::StyleWriteScope const copiedScope(copied);
                    fast.SetTextAlignment(a.h, a.v);
                    ChangeByCopy(copied, wanted);
                }
                else
                {
                    fast.SetTextAlignment(a.h, a.v);
                    ChangeByCopy(copied, wanted);
                }
                EXPECT_EQ(TraceOf(fast), TraceOf(copied)) << "start " << s << " writing " << writing;
                // Code outside a scope must pin both alignment properties, even when the alignment
                // already matched, as with start 4 and Center, Bottom. Trace equality cannot show
                // this, because pins are not part of the trace.
                EXPECT_EQ(fast.IsStylePinned(56) && fast.IsStylePinned(57), !writing);
            }
        }
    }
    // ChangeTextStyle asks for layout unless only the colour moved, a NaN
    // colour counting as moved.
    std::vector<UINode::TextStyle> targets(5);
    // Targets 0 and 1 differ from a default style in colour alone, 2 in size, 3 in colour and
    // weight together, and 4 in vertical alignment.
    targets[0].Color = core::Color(1.0f, 0.0f, 0.0f, 1.0f);
    targets[1].Color = core::Color(nan, 0.0f, 0.0f, 1.0f);
    targets[2].Size = 30.0f;
    targets[3].Color = core::Color(0.0f, 0.0f, 1.0f, 1.0f);
    targets[3].Selection.weight = 700;
    targets[4].AlignV = TextVAlign::Middle;
    for (usize s = 0; s < starts.size(); ++s)
    {
        for (usize t = 0; t < targets.size(); ++t)
        {
            CountingWidget fast;
            CountingWidget copied;
            Prepare(fast, starts[s]);
            Prepare(copied, starts[s]);
            UINode::TextStyle const old = copied.GetTextStyle();
            UINode::TextStyle recoloured = old;
            recoloured.Color = targets[t].Color;
            // Layout is expected when something besides the colour moves. From start 5 to target
            // 2, recolouring leaves the size at 12 while the target has 30, so it is true. From
            // start 0 to target 0, recolouring already gives the target, so it is false.
            bool const sizes = !(recoloured == targets[t]) && !(targets[t] == old);
            fast.ChangeTextStyle(targets[t]);
            EXPECT_EQ(fast.IsLayoutDirty(), sizes) << "start " << s << " target " << t;
        }
    }
}

// Sharing copies family and size from the owner into the target but leaves the target's own colour
// and alignment in place.
TEST(WidgetBaseTextStyle, ShareTextStyleKeepsColourAndAlignmentAndPinsNothing)
{
    CountingWidget owner;
    UINode::TextStyle style;
    style.Family = core::String(u8"Body");
    style.Size = 20.0f;
    style.Color = core::Color(1.0f, 0.0f, 0.0f, 1.0f);
    owner.ChangeTextStyle(style);
    CountingWidget target;
    target.SetTextAlignment(TextHAlign::Right, TextVAlign::Top);
    // Setting the alignment from code has just pinned it. Dropping those pins first means the
    // empty check at the end speaks for the share alone.
    target.UnpinStyle(target.GetStylePins());
    owner.ShareTextStyle(target, false);
    EXPECT_EQ(testing::Text(target.GetTextStyle().Family), "Body");
    EXPECT_EQ(target.GetTextStyle().Size, 20.0f);
    // The owner's red has a green part of 0, so a green part of 1 shows that the owner's colour
    // did not come across.
    EXPECT_EQ(target.GetTextColor().g, 1.0f) << "colour stays white";
    EXPECT_EQ(target.GetTextAlignH(), TextHAlign::Right);
    EXPECT_TRUE(target.GetStylePins().IsEmpty());
}

TEST(WidgetBaseInlineAndParts, DeclarationsReplaceInPlaceAndPartsAlwaysCount)
{
    CountingWidget widget;
    widget.SetInlineStyle(u8"color", u8"red");
    widget.SetInlineStyle(u8"font-size", u8"13px");
    widget.ClearStyleDirty();
    // Marks were cleared just before, so this repeat of the stored value shows that an unchanged
    // declaration causes no restyling.
    widget.SetInlineStyle(u8"color", u8"red");
    EXPECT_FALSE(widget.IsStyleDirty()) << "same value marks nothing";
    widget.SetInlineStyle(u8"color", u8"blue");
    EXPECT_TRUE(widget.IsStyleDirty());
    // Still two entries after the third write to color: a known name has its value replaced where
    // it stands, and its position before font-size is kept.
    ASSERT_EQ(widget.GetInlineStyle().Size(), 2u);
    EXPECT_EQ(testing::Text(widget.GetInlineStyle()[0].Value), "blue") << "kept its place";
    widget.ClearStyleDirty();
    widget.RemoveInlineStyle(u8"absent");
    EXPECT_FALSE(widget.IsStyleDirty());

    PartStyle part;
    widget.SetPartStyle(u8"track", part);
    // Part styles are not compared with what is stored, so writing the same one twice runs the
    // hook twice. Code in that hook must cope with calls that change nothing.
    widget.SetPartStyle(u8"track", part);
    EXPECT_EQ(widget.partChanges, 2);
    // An unknown part yields a real, empty style rather than null, and the address comparison
    // shows that different unknown names get the same object. A caller therefore cannot detect an
    // unset part by testing for null.
    PartStyle const* const never = widget.FindPartStyle(u8"never");
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(never, &widget.GetPartStyle(u8"other")) << "one shared empty style";
}

TEST(WidgetBaseInlineAndParts, BackdropDimsBy45PercentUnlessStyled)
{
    testing::DrawFixture draw;
    CountingWidget widget;
    widget.DrawBackdrop(draw.ctx, Rect(0.0f, 0.0f, 10.0f, 10.0f));
    // Stops the test when nothing was drawn, because the next lines read the first box vertex.
    ASSERT_GT(draw.Boxes(), 0u);
    vg::VGBatch const& batch = draw.Batch();
    core::Color const drawn = batch.m_boxVertices[0].fill;
    // With no backdrop style set, the fill has no red and an alpha of 0.45. The small tolerance
    // allows for rounding in the float.
    EXPECT_NEAR(drawn.a, 0.45f, 1e-4f);
    EXPECT_EQ(drawn.r, 0.0f);
}

TEST(WidgetBaseClasses, SplitsTogglesAndMarksOnlyRealChanges)
{
    UIWidget widget;
    // Runs of spaces, tabs and newlines separate names, and the second a is dropped as a
    // duplicate, leaving a and b in order of first appearance.
    widget.AddClasses(u8"a  b\ta\n");
    EXPECT_EQ(ClassList(widget), "a,b");
    widget.ToggleClass(u8"c");
    widget.ToggleClass(u8"c");
    // An empty name is ignored, so toggling it must not add an entry.
    widget.ToggleClass(u8"");
    EXPECT_EQ(ClassList(widget), "a,b");
    widget.ClearStyleDirty();
    widget.RemoveClass(u8"zz");
    EXPECT_FALSE(widget.IsStyleDirty());
    // Passing the widget its own tag still marks the style dirty, unlike removing an absent class
    // just above, which leaves it unmarked.
    widget.SetTag(widget.GetTag());
    EXPECT_TRUE(widget.IsStyleDirty()) << "SetTag always marks";
    widget.RemoveClasses(u8" b a ");
    EXPECT_EQ(widget.ClassCount(), 0u);
}

// Class lists held to a plain list of names through every step: lists
// that stay in the widget's own room, outgrow it once and then again, lose
// names at either end and in the middle, and hold names too long to keep
// inline, which have to survive each move.
TEST(WidgetBaseClasses, EveryStepMatchesAPlainListOfNames)
{
    std::string const longA = "a-class-name-longer-than-any-inline-text";
    std::string const longB = "another-class-name-that-lives-on-the-heap";
    // The blanks are the space and codes 9 to 13: tab, line feed, vertical tab, form feed and
    // carriage return. The reference must split on the same characters as the widget for the lists
    // to agree.
    auto blank = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
    struct Step
    {
        char op; // a add, r remove, t toggle, s add split, x remove split
        std::string text;
    };
    // The range is half open: from 0 to 20 with stem n gives n0 through n19.
    auto numbered = [](char op, int from, int to, std::string const& stem)
    {
        std::vector<Step> steps;
        for (int i = from; i < to; ++i)
            steps.push_back({op, stem + std::to_string(i)});
        return steps;
    };
    auto join = [](std::vector<std::vector<Step>> parts)
    {
        std::vector<Step> all;
        for (auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // The third script shows the order rule: p q r loses q and regains it as p r q, then toggling
    // p twice gives r q p, so a returning name goes to the end. The fifth adds n0 to n19, removes
    // first, last and n7, then removes n1 to n18, where n7 is already gone, and refills the
    // emptied list.
    std::vector<std::vector<Step>> const scripts = {
        {{'a', "one"}},
        {{'a', "one"}, {'a', "two"}, {'r', "one"}, {'a', "three"}, {'r', "three"}, {'r', "two"}, {'a', "four"}},
        {{'s', "p q r"}, {'r', "q"}, {'a', "q"}, {'t', "p"}, {'t', "p"}},
        {{'a', longA}, {'a', longB}, {'a', "c"}, {'r', longA}, {'a', longA}, {'r', "c"}, {'r', longB}},
        join({numbered('a', 0, 20, "n"), {{'r', "n0"}, {'r', "n19"}, {'r', "n7"}}, numbered('r', 1, 19, "n"),
              {{'a', "again"}}}),
        join({{{'a', longA}}, numbered('a', 0, 9, "heap-resident-class-name-number-"), {{'a', longB}},
              numbered('r', 0, 9, "heap-resident-class-name-number-"), {{'a', "short"}}}),
        {{'s', "  a b\tc\nd e f g h i j  "}, {'x', "j a e"}, {'s', "a e j k"}, {'x', "a b c d e f g h i j k"}},
    };
    for (usize n = 0; n < scripts.size(); ++n)
    {
        UIWidget widget;
        std::vector<std::string> reference;
        // The reference applies the rules expected of the widget: empty names and duplicates are
        // ignored, and new names go at the end.
        auto add = [&](std::string const& name)
        {
            if (!name.empty() && std::find(reference.begin(), reference.end(), name) == reference.end())
                reference.push_back(name);
        };
        // Erasing keeps the remaining names in order, so the widget may not fill a gap by moving
        // its last name into it. An absent name changes nothing.
        auto remove = [&](std::string const& name)
        {
            auto const found = std::find(reference.begin(), reference.end(), name);
            if (found != reference.end())
                reference.erase(found);
        };
        // Hands over each run of non-blank characters. Leading, trailing and repeated blanks yield
        // no empty words, and text made only of blanks yields none.
        auto words = [&](std::string const& text, auto&& each)
        {
            usize i = 0;
            while (i < text.size())
            {
                while (i < text.size() && blank(text[i]))
                    ++i;
                usize const start = i;
                while (i < text.size() && !blank(text[i]))
                    ++i;
                if (i > start)
                    each(text.substr(start, i - start));
            }
        };
        for (usize k = 0; k < scripts[n].size(); ++k)
        {
            Step const& step = scripts[n][k];
            // The scripts hold plain char text while the view takes char8_t, hence the cast. The
            // length is passed along, so no terminator is relied on.
            core::String const text(core::StringView(reinterpret_cast<char8_t const*>(step.text.data()),
                                                     step.text.size()));
            switch (step.op)
            {
            case 'a': widget.AddClass(text); add(step.text); break;
            case 'r': widget.RemoveClass(text); remove(step.text); break;
            case 't':
                widget.ToggleClass(text);
                // Membership is looked up before the reference changes, since that decides whether
                // a toggle removes or adds.
                if (std::find(reference.begin(), reference.end(), step.text) != reference.end())
                    remove(step.text);
                else
                    add(step.text);
                break;
            case 's': widget.AddClasses(text); words(step.text, add); break;
            case 'x': widget.RemoveClasses(text); words(step.text, remove); break;
            default: FAIL() << step.op;
            }
            std::vector<std::string> held;
            for (core::String const& name : widget.Classes())
                held.push_back(testing::Text(name));
            // Comparing after each step, order included, stops at the first step that diverges.
            // Later steps would only repeat the same mismatch.
            ASSERT_EQ(held, reference) << "script " << n << ", step " << k;
            ASSERT_EQ(widget.ClassCount(), reference.size());
            for (std::string const& name : reference)
                EXPECT_TRUE(widget.HasClass(core::StringView(reinterpret_cast<char8_t const*>(name.data()),
                                                             name.size())))
                    << name;
        }
    }
}

// Tags and ids set in turn, each held to the text it was given: short and
// long texts, the empty one, and views of the widget's own tag or id (the
// whole text, a front, a tail, an empty end), which must be read before
// they are overwritten.
TEST(WidgetBaseIdentity, TagsAndIdsHoldEveryTextEvenTheirOwn)
{
    // This text is 57 characters long, and the ranges below depend on it: 0 with 57 is the whole
    // text, 40 with 17 is a tail ending exactly at 57.
    std::string const heapText = "an-identifier-far-longer-than-the-inline-room-of-a-string";
    struct Case
    {
        char what; // t tag, i id
        std::string text;
        // Of the current text instead of `text` when from >= 0.
        int from = -1;
        int length = 0;
    };
    // Order matters, because a range refers to what the earlier cases left behind. The tag is cut
    // to its first 40 characters, then to 30 characters from position 5 of those 40. Changing one
    // text means checking the ranges after it.
    std::vector<Case> const cases = {
        {'t', "box"},       {'i', "first"},  {'t', heapText},   {'i', heapText},   {'t', "", 0, 40},
        {'t', "", 5, 30},   {'i', "", 0, 57}, {'i', "", 40, 17}, {'i', "", 3, 0},   {'t', ""},
        {'t', "short-tag"}, {'t', "", 0, 9},  {'t', "", 6, 3},   {'i', "x"},        {'i', "", 0, 1},
        {'i', "", 1, 0},    {'t', heapText},  {'t', "", 30, 27}, {'i', heapText},   {'i', "", 20, 3},
    };
    UIWidget widget;
    // The expected values start from what the widget reports, so no default tag or id is assumed.
    std::string tag(testing::Text(widget.GetTag()));
    std::string id(testing::Text(widget.GetId()));
    for (usize n = 0; n < cases.size(); ++n)
    {
        Case const& c = cases[n];
        std::string& expected = c.what == 't' ? tag : id;
        core::StringView const current = c.what == 't' ? widget.GetTag() : widget.GetId();
        core::StringView given(reinterpret_cast<char8_t const*>(c.text.data()), c.text.size());
        if (c.from >= 0)
        {
            // Checks that the range fits the current text before a view is cut from it, so a
            // wrongly edited case fails here with its number.
            ASSERT_LE(usize(c.from + c.length), current.Size()) << "case " << n;
            // This view points into the text the setter is about to replace. A setter that cleared
            // or freed its storage before reading the argument would lose the characters. The
            // expected string is cut separately, from its own copy.
            given = current.SubStr(usize(c.from), usize(c.length));
            expected = expected.substr(usize(c.from), usize(c.length));
        }
        else
            expected = c.text;
        widget.ClearStyleDirty();
        if (c.what == 't')
            widget.SetTag(given);
        else
            widget.SetId(given);
        // Both texts are checked whichever one was set, so a write that spills into the other is
        // caught too.
        EXPECT_EQ(testing::Text(widget.GetTag()), tag) << "case " << n;
        EXPECT_EQ(testing::Text(widget.GetId()), id) << "case " << n;
        // Holds also for cases that set the same text again, such as the nine characters of
        // short-tag from position 0.
        EXPECT_TRUE(widget.IsStyleDirty()) << "case " << n;
    }
}

TEST(WidgetBaseIdentity, DebugNamesAndPositionsSkipPlainNodes)
{
    Label label;
    EXPECT_EQ(testing::Text(label.DebugName()), "Label");
    label.SetId(u8"status");
    EXPECT_EQ(testing::Text(label.DebugName()), "Label #status");

    auto parent = testing::MakeTestNode();
    auto plain = testing::MakeTestNode();
    auto second = core::MakeRef<UIWidget>(core::DefaultAllocator());
    auto third = core::MakeRef<UIWidget>(core::DefaultAllocator());
    parent->AddChild(plain.Get());
    parent->AddChild(second.Get());
    parent->AddChild(third.Get());
    int position = 0;
    int count = 0;
    // The plain node comes first among the children but is not counted, so the second child is
    // widget 1 of 2. Positions start at 1.
    second->PositionAmongWidgets(position, count);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(count, 2);
}

TEST(WidgetBaseDrag, ModeNamesBlockAndDropReasons)
{
    struct Case
    {
        char const* text;
        UIWidget::DragMode mode;
    };
    UIWidget widget;
    // Surrounding spaces are trimmed, but case matters: Block with a capital is not recognised and
    // falls back to Auto, as does an empty name.
    for (Case const c : {Case{" block ", UIWidget::DragMode::Block}, {"Block", UIWidget::DragMode::Auto},
                         {"none", UIWidget::DragMode::None}, {"", UIWidget::DragMode::Auto}})
    {
        widget.SetDragModeName(core::String(testing::View(c.text)));
        EXPECT_EQ(widget.GetDragMode(), c.mode) << c.text;
    }
    widget.SetDragModeName(core::String(u8"block"));
    EXPECT_TRUE(widget.OwnsPressDrag(core::Float2(1.0f, 1.0f)));
    widget.SetDragModeName(core::String(u8"auto"));
    EXPECT_FALSE(widget.OwnsPressDrag(core::Float2(1.0f, 1.0f)));

    widget.SetDropTypes(core::String(u8"file"));
    widget.SetDropReason(core::String(u8"Drop to attach"));
    DragPayload payload;
    payload.type = core::String(u8"file");
    DropQuery query;
    // The query holds only a pointer, so the payload must outlive it. Here both are locals, with
    // the payload declared first.
    query.m_payload = &payload;
    query.m_proposed = DropEffect::Copy;
    // A payload of an accepted type takes the proposed effect, here Copy, and the drop reason
    // becomes the hint.
    widget.OnDragQuery(query);
    EXPECT_EQ(query.m_effect, DropEffect::Copy);
    EXPECT_EQ(testing::Text(query.m_hint), "Drop to attach");
    DragPayload other;
    other.type = core::String(u8"text");
    DropQuery refused;
    refused.m_payload = &other;
    // The type text is not among the accepted ones, so the effect is None. The reason is withheld
    // as well, because it would promise a drop that cannot happen.
    widget.OnDragQuery(refused);
    EXPECT_EQ(refused.m_effect, DropEffect::None);
    EXPECT_TRUE(refused.m_hint.IsEmpty());
}

TEST(MarkupChildHostTests, OwnersAdoptEveryChildInOrderWithoutReentry)
{
    auto owner = testing::MakeTestNode("owner");
    int calls = 0;
    // The callback empties the host into the owner, taking index 0 each time because every removal
    // shifts the rest down; this keeps the order. It captures owner and calls by reference, so
    // both are declared before the host and outlive it.
    auto host = core::MakeRef<MarkupChildHost>(core::DefaultAllocator(), [&](Node& from) {
        ++calls;
        while (from.ChildCount() > 0)
        {
            // Holds a reference across the move, as the child has no parent between leaving the
            // host and joining the owner.
            core::RefPtr<Node> const child(from.GetChildAt(0));
            child->RemoveFromParent();
            owner->AddChild(child.Get());
        }
    });
    EXPECT_FALSE(host->IsDisplayed());
    std::vector<core::RefPtr<UIWidget>> made;
    constexpr int kChildren = 10000;
    for (int i = 0; i < kChildren; ++i)
    {
        auto child = core::MakeRef<UIWidget>(core::DefaultAllocator());
        child->SetId(testing::View(std::to_string(i)));
        made.push_back(child);
        host->AddChild(child.Get());
    }
    // The callback changes the host's children while it runs. If those removals called it again,
    // the count would exceed the 10000 additions.
    EXPECT_EQ(calls, kChildren) << "one call per addition, none per removal inside it";
    ASSERT_EQ(owner->ChildCount(), static_cast<u64>(kChildren));
    // Samples 11 positions, 0 to 9970 in steps of 997, to check order without comparing each
    // child. The cast is valid because only UIWidget children were added.
    for (int i = 0; i < kChildren; i += 997)
        EXPECT_EQ(testing::Text(static_cast<UIWidget*>(owner->GetChildAt(i))->GetId()), std::to_string(i));
    EXPECT_EQ(host->ChildCount(), 0u);
}

TEST(WidgetContextMenu, OpensTheMenuNamedByIdAndOnlyAMenu)
{
    testing::DispatcherRig rig;
    auto& target = rig.Box(*rig.root, "target", 10.0f, 10.0f, 50.0f, 20.0f);
    auto menu = core::MakeRef<Menu>(core::DefaultAllocator());
    menu->SetId(u8"edit-menu");
    int picked = 0;
    // The ampersand marks the letter after it as the mnemonic and is left out of the visible text,
    // so this reads Cut with t as its key.
    MenuItem* const cut = menu->AddItem(u8"Cu&t", [&] { ++picked; });
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(testing::Text(cut->GetText()), "Cut");
    EXPECT_EQ(cut->GetMnemonic(), U't');
    menu->AddSeparator();
    rig.root->AddChild(menu.Get());
    auto& notMenu = rig.Box(*rig.root, "plain", 100.0f, 100.0f, 10.0f, 10.0f);
    (void)notMenu;
    rig.root->UpdateLayout();

    // One event serves all three attempts. That works only because the two failing ids come first
    // and leave it unstopped; the attempt that opens the menu has to be last.
    MouseEvent click(EventType::ContextMenu, &target, core::Float2(20.0f, 15.0f), MouseButton::Right, 0);
    // An id that matches no element leaves the event unstopped, so it remains available to other
    // handlers.
    target.SetContextMenuId(core::String(u8"nowhere"));
    target.OnContextMenu(click);
    EXPECT_FALSE(click.m_stopped);
    target.SetContextMenuId(core::String(u8"plain"));
    target.OnContextMenu(click);
    EXPECT_FALSE(click.m_stopped) << "an element that is not a Menu";

    target.SetContextMenuId(core::String(u8"edit-menu"));
    target.OnContextMenu(click);
    EXPECT_TRUE(click.m_stopped);
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_TRUE(menu->IsDisplayed());
    // Activating the item runs its callback once and also closes the menu, which then stops being
    // displayed.
    cut->Activate();
    EXPECT_EQ(picked, 1);
    EXPECT_FALSE(menu->IsOpen()) << "picking closes";
    EXPECT_FALSE(menu->IsDisplayed());
}

} // namespace
} // namespace foundation::gui

namespace foundation::gui
{
namespace
{

// Every text a widget keeps in its block allocated on first write.
std::vector<std::string> RareTexts(UIWidget const& widget)
{
    // The order here must match the setter table in the test below, where one index stands for the
    // same text in both.
    return {testing::Text(widget.GetAccessLabel()),     testing::Text(widget.GetAccessRoleName()),
            testing::Text(widget.GetAccessLabelledBy()), testing::Text(widget.GetAccessDescribedBy()),
            testing::Text(widget.GetAccessControls()),  testing::Text(widget.GetTooltipText()),
            testing::Text(widget.GetContextMenuId()),   testing::Text(widget.GetDragType()),
            testing::Text(widget.GetDragValue()),       testing::Text(widget.GetDragLabel()),
            testing::Text(widget.GetDropReason())};
}

TEST(WidgetBaseRareTexts, EachReadsBackAloneAndStaysWithItsWidget)
{
    using Setter = void (*)(UIWidget&, core::String const&);
    Setter const setters[] = {
        [](UIWidget& w, core::String const& t) { w.SetAccessLabel(t); },
        [](UIWidget& w, core::String const& t) { w.SetAccessRoleName(t); },
        [](UIWidget& w, core::String const& t) { w.SetAccessLabelledBy(t); },
        [](UIWidget& w, core::String const& t) { w.SetAccessDescribedBy(t); },
        [](UIWidget& w, core::String const& t) { w.SetAccessControls(t); },
        [](UIWidget& w, core::String const& t) { w.SetTooltip(t); },
        [](UIWidget& w, core::String const& t) { w.SetContextMenuId(t); },
        [](UIWidget& w, core::String const& t) { w.SetDragType(t); },
        [](UIWidget& w, core::String const& t) { w.SetDragValue(t); },
        [](UIWidget& w, core::String const& t) { w.SetDragLabel(t); },
        [](UIWidget& w, core::String const& t) { w.SetDropReason(t); },
    };
    // Ties the table to the literal 11 used for the expected vectors. A new text needs an entry in
    // both lists and a new count here.
    static_assert(std::size(setters) == 11);
    UIWidget fresh;
    std::vector<std::string> const empty = RareTexts(fresh);
    EXPECT_EQ(empty, std::vector<std::string>(11));
    // Each text is written alone into a new widget, and the other ten must stay empty, which
    // catches a setter and getter that use different slots.
    for (usize i = 0; i < std::size(setters); ++i)
    {
        SCOPED_TRACE(i);
        UIWidget written;
        UIWidget other;
        std::string const text = "text " + std::to_string(i);
        setters[i](written, core::String(testing::View(text)));
        std::vector<std::string> expected(11);
        expected[i] = text;
        EXPECT_EQ(RareTexts(written), expected);
        EXPECT_EQ(RareTexts(other), empty);
        // A widget made after the write must be empty too, so writing may not alter a default
        // shared between widgets.
        EXPECT_EQ(RareTexts(UIWidget()), empty);
        // A second text goes beside the first, in the same block.
        usize const next = (i + 1) % std::size(setters);
        // The index wraps, so the last setter, 10, is paired with 0. The first text must survive
        // the second write.
        setters[next](written, core::String(u8"second"));
        expected[next] = "second";
        EXPECT_EQ(RareTexts(written), expected);
    }
}

} // namespace
} // namespace foundation::gui
