// Keystroke texts, key contexts and predicates, and keymap matching.
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Input/Keymap.h"
#include "Foundation/Gui/Nodes/Reactive.h"

#include <vector>

namespace foundation::gui::testing
{
namespace
{

// Pins down how keystroke texts, context predicates and keymap bindings are read and matched,
// through tables of input and expected result. Texts go through KeymapKey and KeymapLayer to
// become keystrokes and context layers, and KeymapMatch feeds both to a Keymap and copies out the
// match and the command. Layers are ordered from outermost to innermost, and an inner layer
// repeats what the outer ones declare, which the depth and nesting checks depend on. Key codes and
// binding counts are written as plain numbers, so a change to the key table or to the default
// editing keys has to be carried into these tables.
Keystroke KeymapKey(char const* text)
{
    // EXPECT rather than ASSERT, because ASSERT expands to a bare return and does not compile in a
    // function that returns a value. A text that does not parse is reported here and the test goes
    // on with a default Keystroke.
    Optional<Keystroke> const k = ParseKeystroke(View(text));
    EXPECT_TRUE(k.HasValue()) << text;
    return k ? *k : Keystroke{};
}

// Declarations are separated by blanks and are either a bare name or name=value, as in
// "mode=insert textinput".
KeyContextLayer KeymapLayer(char const* declarations)
{
    KeyContextLayer layer;
    layer.Declare(View(declarations));
    return layer;
}

// Modifier order and repeats make no difference, since the modifiers are joined as flags:
// "ctrl-ctrl-shift-s" and "shift-ctrl-s" give the same keystroke. Outer blanks are dropped, and
// aliases share a code, so "return" is key 1, the key that is named "enter" elsewhere.
TEST(Keystrokes, AcceptedTextsReadAsTheirKeyAndModifiers)
{
    struct Case
    {
        char const* text;
        Keystroke expected;
    };
    u32 const ctrl = KeyModifier::Ctrl, shift = KeyModifier::Shift;
    // The columns are key code, modifier flags and whether it is a pad button. Pad buttons have a
    // numbering of their own, so 3 with the flag set is pad-north and has nothing to do with key
    // 3. Function keys run without a gap from f1 at 52 to f24 at 75, which puts f4 at 55.
    Case const cases[] = {
        {"ctrl-s", {36, ctrl, false}},
        {"shift-ctrl-s", {36, ctrl | shift, false}},
        {"ctrl-ctrl-shift-s", {36, ctrl | shift, false}},
        {"  alt-f4 ", {55, KeyModifier::Alt, false}},
        {"super-space", {5, KeyModifier::Super, false}},
        {"return", {1, 0, false}},
        {"f24", {75, 0, false}},
        {"f01", {52, 0, false}},
        {"ctrl-minus", {76, ctrl, false}},
        {"numpadenter", {107, 0, false}},
        {"back", {117, 0, false}},
        {"9", {51, 0, false}},
        {"z", {41, 0, false}},
        {"pad-north", {3, 0, true}},
        {"pad-rb", {7, 0, true}},
    };
    for (Case const& c : cases)
    {
        Optional<Keystroke> const k = ParseKeystroke(View(c.text));
        // ASSERT stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(k.HasValue()) << c.text;
        EXPECT_EQ(*k, c.expected) << c.text;
    }
}

TEST(Keystrokes, OtherTextsAreRefused)
{
    // Names are lower case throughout, a modifier needs a key after it, pad buttons take no
    // modifiers, and blanks inside a keystroke are refused although outer ones are not. A leading
    // zero passes in "f01", but "f0" and "f25" fall outside the range 1 to 24.
    for (char const* text : {"", "   ", "Ctrl-S", "ctrl-S", "A", "F5", "-", "ctrl-", "ctrl--s", "control-s", "cmd-s",
                             "ctrl-pad-south", "pad-", "pad-up", "pad-South", "f0", "f25", "f123", "ab", "ctrl - s"})
        EXPECT_FALSE(ParseKeystroke(View(text)).HasValue()) << '"' << text << '"';
}

TEST(Keystrokes, DisplayTextsOrderModifiersCtrlAltShiftSuper)
{
    struct Case
    {
        Keystroke keystroke;
        char const* text;
    };
    // The display order is fixed whatever order the flags are joined in: Alt | Ctrl on key 6 still
    // reads "Ctrl+Alt+Del". Key 0 has no text of its own, so its modifiers are shown with nothing
    // after the last plus sign.
    Case const cases[] = {
        {{36, KeyModifier::Ctrl | KeyModifier::Shift, false}, "Ctrl+Shift+S"},
        {{6, KeyModifier::Alt | KeyModifier::Ctrl, false}, "Ctrl+Alt+Del"},
        {{10, KeyModifier::Shift, false}, "Shift+PgUp"},
        {{2, 0, false}, "Esc"},
        {{108, KeyModifier::Super, false}, "Super+Numpad ."},
        {{63, 0, false}, "F12"},
        {{52, 0, false}, "F1"},
        {{1, 0, true}, "Pad East"},
        {{0, KeyModifier::Ctrl, false}, "Ctrl+"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Text(KeystrokeText(c.keystroke).View()), c.text);
}

TEST(KeyContexts, ARedeclaredNameTakesTheNewValueInPlace)
{
    KeyContextLayer layer = KeymapLayer("mode=insert textinput");
    // Declaring adds to the layer instead of replacing it. After this call mode is "normal",
    // textinput is still there from the first call, and multiline is new.
    layer.Declare(View("mode=normal multiline"));
    ASSERT_NE(layer.Find(View("mode")), nullptr);
    EXPECT_EQ(Text(layer.Find(View("mode"))->View()), "normal");
    ASSERT_NE(layer.Find(View("textinput")), nullptr);
    // Find tells a name without a value from a missing name: the first gives a pointer to an empty
    // text, the second gives null.
    EXPECT_TRUE(layer.Find(View("textinput"))->IsEmpty());
    EXPECT_NE(layer.Find(View("multiline")), nullptr);
    EXPECT_EQ(layer.Find(View("menu")), nullptr);
}

TEST(KeyContexts, PredicatesOfNamesNotAndAnd)
{
    // The two layers differ in multiline alone, so a predicate that gives different answers on
    // them must depend on that name.
    KeyContextLayer const single = KeymapLayer("textinput");
    KeyContextLayer const both = KeymapLayer("textinput multiline");
    struct Case
    {
        char const* predicate;
        bool onSingle;
        bool onBoth;
    };
    // An empty or blank predicate parses and holds on both layers. A name holds when the layer
    // declares it, and "!!multiline" shows that negations stack.
    Case const cases[] = {
        {"", true, true},
        {"   ", true, true},
        {"textinput", true, true},
        {"textinput && !multiline", true, false},
        {"textinput && multiline", false, true},
        {"!!multiline", false, true},
        {"menu", false, false},
    };
    for (Case const& c : cases)
    {
        ContextPredicate p;
        ASSERT_TRUE(p.Parse(View(c.predicate))) << c.predicate;
        // The second argument is the row of the span at which the predicate is judged; with one
        // layer that is row 0.
        EXPECT_EQ(p.Eval(core::Span<KeyContextLayer const>(&single, 1), 0), c.onSingle) << c.predicate;
        EXPECT_EQ(p.Eval(core::Span<KeyContextLayer const>(&both, 1), 0), c.onBoth) << c.predicate;
    }
    // Blanks separate words but a newline is refused, and two names need an operator between them.
    for (char const* bad : {"a &", "a:b", "&& a", "!", "a b", "a\n", "a !", "a && && b"})
    {
        ContextPredicate p;
        EXPECT_FALSE(p.Parse(View(bad))) << bad;
        // A predicate that failed to parse evaluates to false, unlike an empty one, which holds. A
        // caller that overlooks the failed parse therefore gets a predicate that does not apply,
        // not one that applies everywhere.
        EXPECT_FALSE(p.Eval(core::Span<KeyContextLayer const>(&single, 1), 0)) << bad;
    }
}

// The span points into the vector and owns nothing. Passing a temporary vector works inside a
// single call expression, since the temporary lives to the end of that full expression; a span
// kept for longer needs a named vector.
core::Span<KeyContextLayer const> KeymapStack(std::vector<KeyContextLayer> const& layers)
{
    return core::Span<KeyContextLayer const>(layers.data(), layers.size());
}

// The command is copied into a std::string, so it outlives the String that Match writes to.
struct KeymapMatchResult
{
    KeyMatch match;
    std::string command;
};

// The keys form one chord in the order they are pressed, so {"ctrl-k", "ctrl-c"} is a single
// two-step chord and not two alternatives.
KeymapMatchResult KeymapMatch(Keymap const& keymap, std::vector<char const*> const& keys,
                      std::vector<KeyContextLayer> const& layers)
{
    std::vector<Keystroke> chord;
    for (char const* k : keys)
        chord.push_back(KeymapKey(k));
    String command;
    KeyMatch const m = keymap.Match(core::Span<Keystroke const>(chord.data(), chord.size()),
                                    core::Span<KeyContextLayer const>(layers.data(), layers.size()), command);
    return {m, Text(command.View())};
}

TEST(Keymap, AChordPrefixWaitsUnlessARealPredicateClaimsIt)
{
    Keymap keymap;
    ASSERT_TRUE(keymap.Bind(View("ctrl-k ctrl-c"), View("comment"), View("")));
    ASSERT_TRUE(keymap.Bind(View("ctrl-k"), View("kill"), View("")));
    // Both bindings fit: ctrl-k is a whole chord for "kill" and the start of the chord for
    // "comment". Neither has a predicate, so the longer chord keeps the match open and "kill" does
    // not fire yet.
    EXPECT_EQ(KeymapMatch(keymap, {"ctrl-k"}, {}).match, KeyMatch::Prefix);
    KeymapMatchResult const whole = KeymapMatch(keymap, {"ctrl-k", "ctrl-c"}, {});
    EXPECT_EQ(whole.match, KeyMatch::Whole);
    EXPECT_EQ(whole.command, "comment");
    EXPECT_EQ(KeymapMatch(keymap, {"ctrl-q"}, {}).match, KeyMatch::NoMatch);

    // With the panel layer present this binding holds at depth 0, while the two without a
    // predicate stay at -1. The deeper whole match wins over the waiting prefix, so ctrl-k fires
    // at once.
    ASSERT_TRUE(keymap.Bind(View("ctrl-k"), View("panel.kill"), View("panel")));
    KeymapMatchResult const claimed = KeymapMatch(keymap, {"ctrl-k"}, {KeymapLayer("panel")});
    EXPECT_EQ(claimed.match, KeyMatch::Whole);
    EXPECT_EQ(claimed.command, "panel.kill");
}

TEST(Keymap, TheDeepestHoldingPredicateWinsAndTiesGoToTheLaterBinding)
{
    Keymap keymap;
    // Four bindings share one chord, so the layers and the order of binding alone decide which
    // command comes out.
    keymap.Bind(View("ctrl-s"), View("first"), View(""));
    keymap.Bind(View("ctrl-s"), View("second"), View(""));
    keymap.Bind(View("ctrl-s"), View("panel.save"), View("panel"));
    keymap.Bind(View("ctrl-s"), View("text.save"), View("textinput"));
    // The layers are cumulative: the inner one holds the outer declarations.
    KeyContextLayer inner = KeymapLayer("panel");
    inner.Declare(View("textinput"));
    struct Case
    {
        std::vector<KeyContextLayer> layers;
        char const* command;
    };
    // With no layers "first" and "second" tie at depth -1 and the later one wins. Under panel
    // alone, panel.save holds at 0 and beats both. With the inner layer added, text.save holds at
    // 1 and beats panel.save. An unrelated layer leaves just the two bindings without predicates.
    Case const cases[] = {
        {{}, "second"},
        {{KeymapLayer("panel")}, "panel.save"},
        {{KeymapLayer("panel"), inner}, "text.save"},
        {{KeymapLayer("other")}, "second"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(KeymapMatch(keymap, {"ctrl-s"}, c.layers).command, c.command);

    std::vector<KeyContextLayer> const stack = {KeymapLayer("panel"), inner};
    struct Depth
    {
        char const* predicate;
        i32 depth;
    };
    // The depth is the outermost row at which the predicate holds: panel is declared in both rows
    // and still gets 0, while textinput first appears in row 1. An empty predicate gives -1, below
    // any real row, and -2 means that it holds nowhere.
    for (Depth const d : {Depth{"", -1}, Depth{"panel", 0}, Depth{"textinput", 1}, Depth{"menu", -2}})
    {
        Keymap::KeyBinding binding;
        ASSERT_TRUE(binding.predicate.Parse(View(d.predicate)));
        EXPECT_EQ(Keymap::MatchDepth(binding, KeymapStack(stack)), d.depth) << d.predicate;
    }
}

TEST(Keymap, RefusedBindingsAddNothing)
{
    Keymap keymap;
    // The first keystroke of this chord is valid and the second is not. The count of 0 at the end
    // shows that no shortened chord is kept, and that an empty chord and a bad predicate add
    // nothing either.
    EXPECT_FALSE(keymap.Bind(View("ctrl-k ctrl-q-"), View("x"), View("")));
    EXPECT_FALSE(keymap.Bind(View(""), View("x"), View("")));
    EXPECT_FALSE(keymap.Bind(View("f5"), View("x"), View("a &")));
    EXPECT_EQ(keymap.BindingCount(), 0u);
}

TEST(Keymap, MatchWholeRefusesAnEmptyCommandThatMatchCounts)
{
    Keymap keymap;
    keymap.Bind(View("f2"), View(""), View(""));
    Keystroke const f2 = KeymapKey("f2");
    // Starts with a text so that the emptiness check at the end proves that the command was
    // overwritten and not merely left alone.
    String command(View("untouched"));
    // The two calls differ on a binding whose command is empty: MatchWhole answers false, while
    // Match reports Whole and hands the empty command back. Code that needs to know whether the
    // chord is bound at all has to use Match.
    EXPECT_FALSE(keymap.MatchWhole(core::Span<Keystroke const>(&f2, 1), {}, command));
    EXPECT_EQ(keymap.Match(core::Span<Keystroke const>(&f2, 1), {}, command), KeyMatch::Whole);
    EXPECT_TRUE(command.IsEmpty());
}

// Counts its invalidations, so that a test can tell one notification from several.
class KeymapObserver final : public Observer
{
public:
    void Invalidate() override { ++invalidations; }
    int invalidations = 0;
};

TEST(Keymap, ShortcutTextsFollowTheBindingsAndTrackThem)
{
    Keymap keymap;
    BindTextEditingKeys(keymap, {});
    EXPECT_EQ(keymap.BindingCount(), 43u);
    KeymapObserver observer;
    String text;
    {
        // Reads made while the scope is open are tracked for this observer. The braces close it
        // after one read, so the later ShortcutText calls add no tracking.
        Observer::Scope scope(&observer);
        text = keymap.ShortcutText(View("text.copy"));
    }
    // Called without layers, ShortcutText does not filter by predicate: the copy key is found
    // although it is bound under textinput.
    EXPECT_EQ(Text(text.View()), "Ctrl+C");
    // With layers given, the predicates decide: one command reads Enter in a single-line field and
    // Ctrl+Enter in a multiline one, and under menu no submit binding holds, so the text is empty.
    EXPECT_EQ(Text(keymap.ShortcutText(View("text.submit"), KeymapStack({KeymapLayer("textinput")})).View()),
              "Enter");
    EXPECT_EQ(Text(keymap.ShortcutText(View("text.submit"), KeymapStack({KeymapLayer("textinput multiline")}))
                       .View()),
              "Ctrl+Enter");
    EXPECT_TRUE(keymap.ShortcutText(View("text.submit"), KeymapStack({KeymapLayer("menu")})).IsEmpty());

    // One new binding sends one invalidation to the observer that read the shortcut. The later
    // binding then supplies the text, with the steps of its chord joined by a blank.
    keymap.Bind(View("ctrl-k ctrl-c"), View("text.copy"), View(""));
    EXPECT_EQ(observer.invalidations, 1);
    EXPECT_EQ(Text(keymap.ShortcutText(View("text.copy")).View()), "Ctrl+K Ctrl+C");
}

TEST(Keymap, TextEditingKeysUnderAGivenContextBindNoSubmit)
{
    Keymap keymap;
    // A given context takes the place of the default textinput one, so Enter means nothing in a
    // plain textinput layer. The two submit bindings are left out, which makes 43 - 2 = 41, and
    // Enter inserts a newline.
    BindTextEditingKeys(keymap, View("editor"));
    EXPECT_EQ(keymap.BindingCount(), 41u);
    KeymapMatchResult const enter = KeymapMatch(keymap, {"enter"}, {KeymapLayer("editor")});
    EXPECT_EQ(enter.command, "text.newline");
    EXPECT_EQ(KeymapMatch(keymap, {"enter"}, {KeymapLayer("textinput")}).match, KeyMatch::NoMatch);
}

TEST(Keystrokes, CanonicalNamesParseBackToTheirKeystroke)
{
    struct Case
    {
        Keystroke keystroke;
        char const* name;
    };
    u32 const all = KeyModifier::Ctrl | KeyModifier::Shift | KeyModifier::Alt | KeyModifier::Super;
    // Canonical names put shift before alt, while display texts put Alt before Shift, so one order
    // cannot be reused for the other. A keystroke without a named key gives an empty name even if
    // it has modifiers, as do code 118 and pad button 8, each one past the end of its range.
    Case const cases[] = {
        {{36, KeyModifier::Shift | KeyModifier::Ctrl | KeyModifier::Alt, false}, "ctrl-shift-alt-s"},
        {{56, all, false}, "ctrl-shift-alt-super-f5"},
        {{1, 0, false}, "enter"},
        {{51, 0, false}, "9"},
        {{52, 0, false}, "f1"},
        {{75, 0, false}, "f24"},
        {{6, 0, true}, "pad-lb"},
        {{0, KeyModifier::Ctrl, false}, ""},
        {{118, 0, false}, ""},
        {{8, 0, true}, ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Text(KeystrokeName(c.keystroke).View()), c.name) << c.name;
    for (char const* text : {"shift-ctrl-s", "ctrl-ctrl-shift-s"})
        EXPECT_EQ(Text(KeystrokeName(KeymapKey(text)).View()), "ctrl-shift-s") << text;
    EXPECT_EQ(Text(KeystrokeName(KeymapKey("return")).View()), "enter");
    EXPECT_EQ(Text(KeystrokeName(KeymapKey("f01")).View()), "f1");

    // Every code under all sixteen modifier sets, and the pad buttons.
    u32 checked = 0;
    // Starts at 1 because key 0 has no name to parse back. Sixteen modifier sets cover the
    // combinations of four flags, and the total is 117 * 16 + 8 = 1880 round trips.
    for (u32 key = 1; key <= 117; ++key)
        for (u32 modifiers = 0; modifiers < 16; ++modifiers)
        {
            Keystroke const k{key, modifiers, false};
            Optional<Keystroke> const back = ParseKeystroke(KeystrokeName(k).View());
            ASSERT_TRUE(back.HasValue()) << key << " " << modifiers;
            EXPECT_EQ(*back, k) << Text(KeystrokeName(k).View());
            ++checked;
        }
    for (u32 button = 0; button < 8; ++button)
    {
        Optional<Keystroke> const back = ParseKeystroke(KeystrokeName(Keystroke{button, 0, true}).View());
        ASSERT_TRUE(back.HasValue()) << button;
        EXPECT_EQ(*back, (Keystroke{button, 0, true}));
        ++checked;
    }
    EXPECT_EQ(checked, 117u * 16u + 8u);
}

TEST(KeyContexts, ValuesOrAndInsideAndParentheses)
{
    KeyContextLayer const insert = KeymapLayer("mode=insert");
    KeyContextLayer const upper = KeymapLayer("mode=Insert");
    KeyContextLayer const none = KeymapLayer("other");
    struct Case
    {
        char const* predicate;
        bool onInsert;
        bool onUpper;
        bool onNone;
    };
    // Values are compared with case, so Insert is not insert. A layer without mode satisfies "mode
    // != insert", since a missing value differs as well. In "mode == (" the parenthesis is read as
    // the value to compare with, so the text parses but matches none of these layers. The last
    // case needs an enclosing layer, and a single layer has none.
    Case const cases[] = {
        {"mode == insert", true, false, false},
        {"mode != insert", false, true, true},
        {"mode || other", true, true, true},
        {"!(mode == insert) && mode", false, true, false},
        {"(mode)", true, true, false},
        {"mode == (", false, false, false},
        {"mode > other", false, false, false},
    };
    for (Case const& c : cases)
    {
        ContextPredicate p;
        ASSERT_TRUE(p.Parse(View(c.predicate))) << c.predicate;
        EXPECT_EQ(p.Eval(insert), c.onInsert) << c.predicate;
        EXPECT_EQ(p.Eval(upper), c.onUpper) << c.predicate;
        EXPECT_EQ(p.Eval(none), c.onNone) << c.predicate;
    }
    // A single = belongs to declarations and is refused in a predicate, where equality is written
    // ==. Both sides of an operator must be present and parentheses must pair up.
    for (char const* bad : {"mode=insert", "a |", "(a", "a)", "a ==", "a > ", "a || || b", "\"a\""})
    {
        ContextPredicate p;
        EXPECT_FALSE(p.Parse(View(bad))) << bad;
    }

    // Inside: workspace, then workspace and editor.
    KeyContextLayer outer = KeymapLayer("workspace");
    KeyContextLayer inner = outer;
    inner.Declare(View("editor"));
    std::vector<KeyContextLayer> const stack = {outer, inner};
    struct Inside
    {
        char const* predicate;
        usize row;
        bool holds;
    };
    // The right side of > is judged at the given row and the left side at a row further out.
    // "editor > workspace" fails at row 1 because editor is not declared in row 0. "b || workspace
    // && !editor > editor" holds because its left side is judged at row 0, where editor is still
    // absent.
    Inside const insides[] = {
        {"workspace > editor", 1, true},
        {"editor > workspace", 1, false},
        {"workspace > editor", 0, false},
        // a || b && !c > d groups as ((a || (b && !c)) > d).
        {"workspace || b && !c > editor", 1, true},
        {"b || workspace && !editor > editor", 1, true},
        {"b || workspace && !c > d", 1, false},
    };
    for (Inside const& c : insides)
    {
        ContextPredicate p;
        ASSERT_TRUE(p.Parse(View(c.predicate))) << c.predicate;
        EXPECT_EQ(p.Eval(KeymapStack(stack), c.row), c.holds) << c.predicate << " at " << c.row;
    }
}

TEST(KeyContexts, PredicatesDeeperThanSixtyFourLevelsAreRefused)
{
    struct Case
    {
        char const* name;
        // A plain function pointer is enough, since the lambdas capture nothing and convert to it.
        std::string (*make)(int);
        int fits;
    };
    // The limit counts levels, not characters. 63 negations and a name make 64 levels, 63 pairs of
    // parentheses around a name make 64, and so does a chain of 64 names. That is why the
    // parentheses row has 63 where the others have 64.
    Case const cases[] = {
        {"nots", [](int n) { return std::string(static_cast<usize>(n - 1), '!') + "a"; }, 64},
        {"parentheses", [](int n) { return std::string(static_cast<usize>(n), '(') + "a" + std::string(static_cast<usize>(n), ')'); }, 63},
        {"and chain", [](int n) {
             std::string text = "a";
             for (int i = 1; i < n; ++i)
                 text += " && a";
             return text;
         }, 64},
    };
    KeyContextLayer const layer = KeymapLayer("a");
    for (Case const& c : cases)
    {
        ContextPredicate fits;
        EXPECT_TRUE(fits.Parse(View(c.make(c.fits)))) << c.name;
        // The longest accepted negation has 63 marks, an odd number, so it is false on a layer
        // that declares a. That row is exempt from the check; the other two must hold.
        EXPECT_TRUE(fits.Eval(layer) || std::string(c.name) == "nots") << c.name;
        ContextPredicate deep;
        EXPECT_FALSE(deep.Parse(View(c.make(c.fits + 1)))) << c.name;
        ContextPredicate huge;
        EXPECT_FALSE(huge.Parse(View(c.make(100000)))) << c.name;
        Keymap keymap;
        // The same limit reaches the keymap through Bind, which refuses the binding and leaves the
        // count at 0.
        EXPECT_FALSE(keymap.Bind(View("f5"), View("x"), View(c.make(c.fits + 1)))) << c.name;
        EXPECT_EQ(keymap.BindingCount(), 0u);
    }
}

TEST(Keymap, UnbindAndRebindFindBindingsByCommandAndContextText)
{
    Keymap keymap;
    BindTextEditingKeys(keymap, {});
    ASSERT_EQ(keymap.BindingCount(), 43u);
    // Removes the bindings that have both this command and this context, and returns how many
    // went: copy has two, so 43 becomes 41.
    EXPECT_EQ(keymap.UnbindCommand(View("text.copy"), View("textinput")), 2u);
    EXPECT_EQ(keymap.BindingCount(), 41u);
    EXPECT_TRUE(keymap.ShortcutText(View("text.copy")).IsEmpty());

    Keymap blanks;
    BindTextEditingKeys(blanks, {});
    // Outer blanks in the context text are ignored. The second call returns 0, because nothing is
    // left to remove.
    EXPECT_EQ(blanks.UnbindCommand(View("text.copy"), View("  textinput ")), 2u);
    EXPECT_EQ(blanks.UnbindCommand(View("text.copy"), View("textinput")), 0u);

    Keymap rebinding;
    BindTextEditingKeys(rebinding, {});
    // A bad chord or a bad predicate is refused with the old bindings still in place, as the count
    // of 43 shows. Removing before validating would lose both copy keys here.
    EXPECT_FALSE(rebinding.Rebind(View("ctrl-k ctrl-q-"), View("text.copy"), View("textinput")));
    EXPECT_FALSE(rebinding.Rebind(View("f5"), View("text.copy"), View("a &")));
    EXPECT_EQ(rebinding.BindingCount(), 43u);
    // Two old bindings go and one comes in: 43 - 2 + 1 = 42.
    EXPECT_TRUE(rebinding.Rebind(View("ctrl-k ctrl-c"), View("text.copy"), View("textinput")));
    EXPECT_EQ(rebinding.BindingCount(), 42u);
    EXPECT_EQ(Text(rebinding.ShortcutText(View("text.copy")).View()), "Ctrl+K Ctrl+C");
    String command;
    Keystroke const chord[] = {KeymapKey("ctrl-k"), KeymapKey("ctrl-c")};
    // The new binding stays under its context, so the match needs a layer that declares textinput.
    std::vector<KeyContextLayer> const field = {KeymapLayer("textinput")};
    EXPECT_TRUE(rebinding.MatchWhole(core::Span<Keystroke const>(chord, 2), KeymapStack(field), command));
    EXPECT_EQ(Text(command.View()), "text.copy");
}

} // namespace
} // namespace foundation::gui::testing
