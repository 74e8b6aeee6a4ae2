// The number field: formatting, typed expressions, the mixed state, steps,
// scrubbing, the arrow column and values too large for any integer.
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Text/TextTestFonts.h"
#include "Foundation/Gui/Widgets/NumberField.h"
#include "Support/PythonPeer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace foundation::gui::testing
{
namespace
{

// Puts one field at the origin of a 400 by 300 scene and records what it reports, in order, so
// that a test can compare whole event sequences. Key and Mouse call the field's handlers directly
// instead of sending events through the scene; only the submit in Enter goes by way of the root.
struct NumberFieldRig
{
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    BlockFace face;
    core::RefPtr<NumberField> field = core::MakeRef<NumberField>(core::DefaultAllocator());
    std::vector<std::string> log;

    // The listeners below keep a pointer to this rig, so a copied rig would leave its events going
    // to the first one's log. The width matters to tests because a narrow field drops its arrow
    // column: 120 has one, 49 has none.
    explicit NumberFieldRig(f32 width = 120.0f)
    {
        root->SetViewportSize({400.0f, 300.0f});
        root->AddChild(field.Get());
        field->SetFont(&face.cached);
        field->Arrange(Rect(0.0f, 0.0f, width, 20.0f));
        field->AddEventListener(EventType::Input, [this](Event const&) { log.push_back("input"); });
        field->AddEventListener(EventType::Change, [this](Event const&) { log.push_back("change"); });
        field->SetOnValueCancelled([this] { log.push_back("cancelled"); });
    }

    std::string Shown() const { return Text(field->GetText()); }
    // Types over the whole text and presses Enter.
    void Enter(char const* text)
    {
        // The submit command is run on the root and not on the field, so the field has to hold the
        // focus before it.
        field->RequestFocus();
        field->SelectAll();
        // There is no text to type for an empty string, so the selection is deleted instead, which
        // leaves the field empty before Enter.
        if (*text == 0)
            field->RunEdit(TextEditCommand::DeleteBackward);
        else
        {
            TextInputEvent event(field.Get(), View(text));
            field->OnTextInput(event);
        }
        EXPECT_TRUE(root->RunCommand(u8"text.submit"));
    }
    // Returns whether the field took the key, read from the event's stopped flag. Modifiers are
    // raw bits; the scrubbing cases use 1 for shift and 2 for ctrl.
    bool Key(KeyCode key, u32 modifiers = 0)
    {
        KeyEvent event(EventType::KeyDown, field.Get(), static_cast<u32>(key), modifiers);
        field->OnKeyDown(event);
        return event.m_stopped;
    }
    // The height is fixed at 10, the middle of the 20 px field, since only x matters to these
    // tests. A type other than down or move is handled as a release.
    void Mouse(EventType type, f32 x, u32 modifiers = 0)
    {
        MouseEvent event(type, field.Get(), core::Float2(x, 10.0f), MouseButton::Left, modifiers);
        if (type == EventType::MouseDown)
            field->OnMouseDown(event);
        else if (type == EventType::MouseMove)
            field->OnMouseMove(event);
        else
            field->OnMouseUp(event);
    }
    // Swapping with an empty vector clears the log, so the next check sees only what happened
    // since this call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
};

using Log = std::vector<std::string>;

core::Float2 Pos(Node const& node)
{
    return core::Float2(node.GetX(), node.GetY());
}

// One field carries its value from step to step, so the order of the blocks matters. It starts at
// 0 with a step of 1 and a maximum of 100.
TEST(NumberField, DefaultsFormattingAndSteps)
{
    NumberFieldRig rig;
    EXPECT_EQ(rig.Shown(), "0");
    EXPECT_TRUE(rig.Key(KeyCode::Up));
    EXPECT_EQ(rig.field->GetValue(), 1.0);
    EXPECT_EQ(rig.Take(), (Log{"input", "change"}));
    rig.field->SetValue(100.0);
    EXPECT_TRUE(rig.Take().empty()) << "programmatic changes are silent";
    // The step would reach 101 and is held at 100. As the value does not move, neither event is
    // sent.
    rig.Key(KeyCode::Up);
    EXPECT_EQ(rig.field->GetValue(), 100.0);
    EXPECT_TRUE(rig.Take().empty()) << "nothing beyond the maximum";
    rig.field->SetAllowGreater(true);
    rig.Key(KeyCode::Up);
    EXPECT_EQ(rig.field->GetValue(), 101.0);
    EXPECT_FALSE(rig.Key(KeyCode::Left)) << "Left stays a text key";
    EXPECT_FALSE(rig.Key(KeyCode::Up, 1)) << "a modifier leaves the key to the text";

    rig.field->SetStep(0.25);
    rig.field->SetAllowGreater(false);
    struct Shown
    {
        f64 set;
        f64 value;
        char const* text;
    };
    // With a step of 0.25, 1.125 lies at 4.5 steps and the half goes up to 5, giving 1.25. The
    // step allows two decimals, but trailing zeros are dropped, so 2.50 shows as 2.5.
    for (Shown c : {Shown{1.0, 1.0, "1"}, Shown{1.125, 1.25, "1.25"}, Shown{2.5, 2.5, "2.5"}})
    {
        rig.field->SetValue(c.set);
        EXPECT_EQ(rig.field->GetValue(), c.value) << c.set;
        EXPECT_EQ(rig.Shown(), c.text) << c.set;
    }

    // No step over 0..100: a key step of 5 and a page of 10.
    rig.field->SetStep(0.0);
    rig.field->SetValue(0.0);
    rig.Key(KeyCode::Up);
    EXPECT_EQ(rig.field->GetValue(), 5.0);
    rig.Key(KeyCode::PageUp);
    EXPECT_EQ(rig.field->GetValue(), 15.0);
    // Undoes the two steps above with the same sizes: 15 - 10 = 5, then 5 - 5 = 0.
    rig.Key(KeyCode::PageDown);
    rig.Key(KeyCode::Down);
    EXPECT_EQ(rig.field->GetValue(), 0.0);
    EXPECT_EQ(rig.Shown(), "0");

    // The arrow buttons step too.
    rig.Take();
    rig.field->GetUpButton()->Activate();
    EXPECT_EQ(rig.field->GetValue(), 5.0);
    EXPECT_EQ(rig.Take(), (Log{"input", "change"}));
    EXPECT_TRUE(rig.field->GetUpButton()->IsRepeat());
}

// Python writes what the field should show: values snapped in exact decimal
// arithmetic from the minimum, clamped at both ends, rounded half up to the
// step's decimals (three without a step), in the shortest notation that
// reads back (plain unless the exponent form is shorter, as the standard
// shortest conversion chooses). Only values that are no tie in decimal are
// set without a step, since the field rounds the double's product.
constexpr char const* kFieldReference = R"PY(
import sys
from decimal import Decimal, ROUND_HALF_UP
def shortest(x):
    if x == 0:
        return '0'
    d = Decimal(repr(x))
    sign, digits, exp = d.as_tuple()
    plain = format(d.normalize(), 'f')
    if '.' in plain:
        plain = plain.rstrip('0').rstrip('.')
    mantissa = ''.join(map(str, digits)).rstrip('0') or '0'
    power = exp + len(digits) - 1
    sci = ('-' if sign else '') + mantissa[0] + ('.' + mantissa[1:] if len(mantissa) > 1 else '') + \
        'e' + ('-' if power < 0 else '+') + '%02d' % abs(power)
    return plain if len(plain) <= len(sci) else sci
def places(step, lo):
    # The values on the grid need the step's decimals, or the minimum's where finer.
    digits = lambda v: max(0, -Decimal(v).normalize().as_tuple().exponent)
    return max(digits(step), digits(lo)) if Decimal(step) > 0 else 3
out = open(sys.argv[1], 'w')
ranges = [('0', '1', '0.1'), ('-1.3', '2.2', '0.1'), ('0', '1', '0.3'), ('-7', '8', '3'),
          ('-2.5', '-0.25', '0.25'), ('-0.75', '0.75', '0.05'), ('1.5', '9', '0.7'), ('-100', '100', '12.5'),
          ('0.001', '0.02', '0.003'), ('0', '300000', '50000.5'), ('-5', '5', '0'), ('0.25', '3', '0.5')]
for lo, hi, step in ranges:
    fields = ['F', lo, hi, step]
    lo, hi, stepd = Decimal(lo), Decimal(hi), Decimal(step)
    q = Decimal(1).scaleb(-places(step, lo))
    def show(value):
        return shortest(float(Decimal(value).quantize(q, rounding=ROUND_HALF_UP)))
    if stepd > 0:
        up, k = [], 0
        while True:
            v = min(lo + k * stepd, hi)
            up.append(show(v))
            if v == hi:
                break
            k += 1
        # Down from the maximum: one step below it, snapped from the minimum.
        down, v = [], hi
        while v > lo:
            n = ((v - stepd - lo) / stepd).quantize(Decimal(1), rounding=ROUND_HALF_UP)
            v = max(lo + n * stepd, lo)
            down.append(show(v))
        fields += ['U'] + up + ['D'] + down
    else:
        fields += ['V']
        for i in range(-80, 81):
            x = float(Decimal(i) / 7)
            exact = Decimal(x) * 1000
            if abs(exact - exact.to_integral_value() - Decimal('0.5')) > Decimal('1e-6') and \
               abs(exact - exact.to_integral_value() + Decimal('0.5')) > Decimal('1e-6'):
                fields += [repr(x), show(min(max(Decimal(x), lo), hi))]
    out.write(' '.join(fields) + '\n')
)PY";

// Each line from the script starts with F, the limits and the step. Stepped ranges follow with U
// and the texts on the way up, then D and the texts on the way down; a range without a step has V
// and pairs of a value and its text.
TEST(NumberField, StepsAndTextsMatchDecimalArithmetic)
{
    if (!::foundation::testing::HasPythonPeer())
        GTEST_SKIP() << "python3 is not installed";
    std::vector<std::string> const lines = ::foundation::testing::PythonPeerLines(kFieldReference, {});
    // One line for each entry in the script's list of ranges, so adding a range there means
    // raising this count.
    ASSERT_EQ(lines.size(), 12u);
    for (std::string const& line : lines)
    {
        std::istringstream in(line);
        std::string word;
        f64 min = 0, max = 0, step = 0;
        in >> word >> min >> max >> step;
        NumberFieldRig rig;
        rig.field->SetMin(min);
        rig.field->SetMax(max);
        rig.field->SetStep(step);
        // Set last, because the value is snapped and clamped by the limits and step in force at
        // that moment.
        rig.field->SetValue(min);
        std::vector<std::string> expected;
        std::vector<std::string> shown;
        in >> word;
        if (word == "V")
        {
            // The pairs run from -80/7 to 80/7, about -11.43 to 11.43, so both ends of -5..5 are
            // passed. For instance 1/7 must show as 0.143 and -80/7 as -5.
            for (std::string value, text; in >> value >> text;)
            {
                // Python's repr reads back to the same double, so the field gets exactly the
                // number the script rounded.
                rig.field->SetValue(std::stod(value));
                shown.push_back(value + " " + rig.Shown());
                expected.push_back(value + " " + text);
            }
            EXPECT_EQ(shown, expected) << line;
            continue;
        }
        // Up from the minimum until the maximum, then down to the minimum.
        while (in >> word && word != "D")
            expected.push_back(word);
        // The text is noted before the key is pressed, as the first expected text is the minimum
        // itself. The last press therefore happens at the maximum and must change nothing.
        for (size_t i = 0; i < expected.size(); ++i)
        {
            shown.push_back(rig.Shown());
            rig.Key(KeyCode::Up);
        }
        EXPECT_EQ(shown, expected) << line;
        EXPECT_EQ(rig.Shown(), expected.back()) << "held at the maximum";
        expected.clear();
        shown.clear();
        while (in >> word)
            expected.push_back(word);
        // Here the key comes first, since the list begins one step below the maximum. For 0..1 by
        // 0.3 the way up is 0, 0.3, 0.6, 0.9, 1, but the way down is 0.6, 0.3, 0: 1 - 0.3 = 0.7
        // lies at 2.33 steps and snaps to 2, so 0.9 is passed over.
        for (size_t i = 0; i < expected.size(); ++i)
        {
            rig.Key(KeyCode::Down);
            shown.push_back(rig.Shown());
        }
        EXPECT_EQ(shown, expected) << line;
    }
}

TEST(NumberField, TypedTextsAndExpressions)
{
    struct Case
    {
        char const* typed;
        f64 value;
        char const* shown;
        bool changes;
    };
    NumberFieldRig rig;
    rig.field->SetValue(7.0);
    // The rows build on each other: a refused text brings back the number left by the row before,
    // as "abc" does with 13. "2*-3" is accepted as -6 and held at the minimum of 0. "1e3" is
    // refused, since an accepted 1000 would have been held at 100 instead of leaving 0.
    Case const plain[] = {
        {"3*4+1", 13.0, "13", true}, {"abc", 13.0, "13", false},  {"1/0", 13.0, "13", false},
        {"1,5", 13.0, "13", false},  {"", 13.0, "13", false},     {" 20 ", 20.0, "20", true},
        {"2*-3", 0.0, "0", true},    {"1e3", 0.0, "0", false},    {"(1+2", 0.0, "0", false},
    };
    for (Case const& c : plain)
    {
        rig.Take();
        rig.Enter(c.typed);
        EXPECT_EQ(rig.field->GetValue(), c.value) << c.typed;
        EXPECT_EQ(rig.Shown(), c.shown) << c.typed;
        // Typing itself is an "input" of the text.
        EXPECT_EQ(rig.Take(), (c.changes ? Log{"input", "change"} : Log{"input"})) << c.typed;
    }

    NumberFieldRig money;
    money.field->SetPrefix(core::String(u8"$"));
    money.field->SetSuffix(core::String(u8" kg"));
    EXPECT_EQ(money.Shown(), "$0 kg");
    for (char const* typed : {"$12 kg", "12 kg", "12", "$ 12"})
    {
        // Going back to 1 makes each spelling prove itself; otherwise a refused text would still
        // find the 12 of the round before.
        money.field->SetValue(1.0);
        money.Enter(typed);
        EXPECT_EQ(money.field->GetValue(), 12.0) << typed;
        EXPECT_EQ(money.Shown(), "$12 kg") << typed;
    }

    NumberFieldRig whole;
    whole.field->SetInteger(true);
    // A step of 1 counted from -10 would put -2.5 at 7.5 steps, which rounds up to -2. Without a
    // step only the rounding to whole numbers is left, and it sends halves away from zero, to 3
    // and -3.
    whole.field->SetStep(0.0);
    whole.field->SetMin(-10.0);
    for (Case c : {Case{"2.5", 3.0, "3", true}, Case{"-2.5", -3.0, "-3", true}, Case{"-12", -10.0, "-10", true}})
    {
        whole.Take();
        whole.Enter(c.typed);
        EXPECT_EQ(whole.field->GetValue(), c.value) << c.typed;
        EXPECT_EQ(whole.Shown(), c.shown) << c.typed;
    }
}

TEST(NumberField, MixedState)
{
    NumberFieldRig rig;
    rig.field->SetValue(5.0);
    // The mixed state blanks the text but keeps the 5 underneath, which the checks below read
    // back.
    rig.field->SetMixed(true);
    EXPECT_EQ(rig.Shown(), "");
    // Outside the mixed state a refused text is replaced by the last number; here it has to stay
    // as typed.
    rig.Enter("abc");
    EXPECT_TRUE(rig.field->IsMixed());
    EXPECT_EQ(rig.Shown(), "abc") << "a refused text stays while mixed";
    EXPECT_EQ(rig.field->GetValue(), 5.0);
    EXPECT_EQ(rig.Take(), (Log{"input"})) << "only the typing";
    rig.Enter("5");
    EXPECT_FALSE(rig.field->IsMixed());
    EXPECT_EQ(rig.Take(), (Log{"input", "change"})) << "leaving the mixed state reports the same number";
    rig.field->SetMixed(true);
    // The step starts from the hidden 5, so the result is 6, and stepping ends the mixed state
    // just as typing does.
    rig.Key(KeyCode::Up);
    EXPECT_FALSE(rig.field->IsMixed());
    EXPECT_EQ(rig.field->GetValue(), 6.0);
    EXPECT_EQ(rig.Take(), (Log{"input", "change"}));
}

TEST(NumberField, ScrubbingAndClicks)
{
    struct Case
    {
        char const* name;
        f64 step;
        u32 modifiers;
        f32 dx;
        f64 value;
    };
    // A pixel is worth 0.25 with a step of 1, and 0.125 over 0..100 without a step. So 4 px give
    // 1, 80 px with shift give 80 * 0.0125 = 1, and 4 px with ctrl give 4 * 1.25 = 5. The 3 px row
    // is about the distance a scrub needs: its 0.75 would otherwise snap to a whole step and give
    // 51.
    Case const cases[] = {
        {"3 px: nothing", 1.0, 0, 3.0f, 50.0},
        {"4 px of 0.25", 1.0, 0, 4.0f, 51.0},
        {"no step: 0.125 a pixel", 0.0, 0, 8.0f, 51.0},
        {"shift: a tenth", 0.0, 1, 80.0f, 51.0},
        {"ctrl: ten times", 0.0, 2, 4.0f, 55.0},
        {"both: as none", 0.0, 3, 8.0f, 51.0},
        {"to the left", 0.0, 0, -16.0f, 48.0},
    };
    for (Case const& c : cases)
    {
        NumberFieldRig rig(300.0f);
        rig.field->SetStep(c.step);
        rig.field->SetValue(50.0);
        rig.Mouse(EventType::MouseDown, 100.0f);
        // The modifiers come with the move and not with the press, so they are read while
        // scrubbing. The distance counts from the press point, including the first pixels that did
        // not yet scrub.
        rig.Mouse(EventType::MouseMove, 100.0f + c.dx, c.modifiers);
        EXPECT_DOUBLE_EQ(rig.field->GetValue(), c.value) << c.name;
        rig.Mouse(EventType::MouseUp, 100.0f + c.dx);
        Log expected;
        // A scrub of one move gives one input, and the release adds one change. A press that never
        // became a scrub reports nothing.
        if (c.value != 50.0)
            expected = {"input", "change"};
        EXPECT_EQ(rig.Take(), expected) << c.name;
        EXPECT_EQ(rig.field->IsEditing(), c.dx == 3.0f) << c.name << ": a press without a scrub starts typing";
    }

    NumberFieldRig rig(300.0f);
    rig.field->SetValue(12.0);
    rig.Mouse(EventType::MouseDown, 50.0f);
    rig.Mouse(EventType::MouseUp, 50.0f);
    EXPECT_TRUE(rig.field->IsEditing());
    EXPECT_EQ(rig.field->SelectionEnd() - rig.field->SelectionStart(), 2u) << "a click selects the whole number";
    // The field is already being edited, so this press belongs to the text and does not begin a
    // new scrub. At x = 5 the caret lands before the first digit.
    rig.Mouse(EventType::MouseDown, 5.0f);
    EXPECT_FALSE(rig.field->HasSelection()) << "the next press places the caret";
    EXPECT_EQ(rig.field->GetCaret(), 0u);
    rig.Mouse(EventType::MouseUp, 5.0f);

    // Escape during a scrub restores the value and the mixed state.
    NumberFieldRig cancel(300.0f);
    cancel.field->SetValue(20.0);
    cancel.field->SetMixed(true);
    cancel.Mouse(EventType::MouseDown, 100.0f);
    // Calling the handlers directly leaves the pointer uncaptured, so the test captures it by hand
    // to see Escape let it go.
    cancel.root->GetEventDispatcher()->CapturePointer(*cancel.field);
    cancel.Mouse(EventType::MouseMove, 140.0f);
    // 40 px at 0.25 each add 10 to the 20 hidden by the mixed state.
    EXPECT_EQ(cancel.field->GetValue(), 30.0);
    EXPECT_FALSE(cancel.field->IsMixed());
    EXPECT_TRUE(cancel.Key(KeyCode::Escape));
    EXPECT_EQ(cancel.field->GetValue(), 20.0);
    EXPECT_TRUE(cancel.field->IsMixed());
    // The input comes from the move. Putting the old value back is reported only through the
    // cancel callback.
    EXPECT_EQ(cancel.Take(), (Log{"input", "cancelled"})) << "no change";
    EXPECT_EQ(cancel.root->GetEventDispatcher()->GetPointerCapture(), nullptr) << "the pointer is released";
    // The button is still down after Escape, so its release arrives later and must not commit the
    // abandoned scrub.
    cancel.Mouse(EventType::MouseUp, 140.0f);
    EXPECT_TRUE(cancel.Take().empty());

    // Right to left: dragging left increases.
    NumberFieldRig rtl(300.0f);
    rtl.field->SetDirectionName(u8"rtl");
    rtl.Mouse(EventType::MouseDown, 100.0f);
    // Moving 8 px left at 0.25 a pixel raises 0 to 2. Left to right the same move would be held at
    // the minimum of 0.
    rtl.Mouse(EventType::MouseMove, 92.0f);
    EXPECT_EQ(rtl.field->GetValue(), 2.0);
}

TEST(NumberField, WheelAndArrowColumn)
{
    NumberFieldRig rig(120.0f);
    // A wheel delta of 2 stands for two steps, so the focused field goes from 0 to 2.
    WheelEvent wheel(rig.field.Get(), core::Float2(5.0f, 5.0f), core::Float2(0.0f, 2.0f), 0);
    rig.field->OnMouseWheel(wheel);
    EXPECT_FALSE(wheel.m_stopped) << "not focused";
    rig.field->RequestFocus();
    rig.field->OnMouseWheel(wheel);
    EXPECT_TRUE(wheel.m_stopped);
    EXPECT_EQ(rig.field->GetValue(), 2.0);
    rig.field->SetStepsOnWheel(false);
    // A new event is needed, because the first one keeps its stopped flag once it is set.
    WheelEvent off(rig.field.Get(), core::Float2(5.0f, 5.0f), core::Float2(0.0f, 2.0f), 0);
    rig.field->OnMouseWheel(off);
    EXPECT_FALSE(off.m_stopped);

    // The buttons are placed during layout, so it has to run before their positions are read, and
    // again after the direction changes. The column is 16 px wide: in 120 px it starts at 104 and
    // each button takes half of the 20 px height. A 2 px gap leaves 102 for the text, or starts it
    // at 18 when the arrows are on the left.
    rig.field->OnLayout();
    EXPECT_TRUE(rig.field->ShowsArrows());
    EXPECT_TRUE(rig.field->GetUpButton()->IsVisible());
    EXPECT_EQ(Pos(*rig.field->GetUpButton()), core::Float2(104.0f, 0.0f));
    EXPECT_EQ(Pos(*rig.field->GetDownButton()), core::Float2(104.0f, 10.0f));
    EXPECT_FLOAT_EQ(rig.field->EditBounds().width, 102.0f);
    rig.field->SetDirectionName(u8"rtl");
    rig.field->OnLayout();
    EXPECT_EQ(Pos(*rig.field->GetUpButton()), core::Float2(0.0f, 0.0f)) << "arrows on the left";
    EXPECT_FLOAT_EQ(rig.field->EditBounds().x, 18.0f);

    // The arrow: 8 px wide and 4.4 high, centred in its 16 x 10 button, in
    // the default colour or the "arrow" part's background.
    SpinButton& up = *rig.field->GetUpButton();
    core::Color const fallback(0.7f, 0.74f, 0.8f, 1.0f);
    {
        // Each drawing gets its own fixture, so the ink measured for one colour cannot come from
        // an earlier batch.
        DrawFixture fixture;
        up.OnDraw(fixture.ctx, up.GetLocalBounds());
        Rect const ink = InkOf(fixture.Batch(), fallback);
        EXPECT_NEAR(ink.x, 4.0f, 1.0f);
        EXPECT_NEAR(ink.width, 8.0f, 2.0f);
        EXPECT_NEAR(ink.y + ink.height * 0.5f, 5.0f, 1.0f);
        EXPECT_LE(ink.height, 6.5f);
    }
    PartStyle arrow;
    arrow.box.background = core::Color(1.0f, 0.0f, 0.0f, 1.0f);
    arrow.backgroundSet = true;
    arrow.opacity = 0.5f;
    up.SetPartStyle(u8"arrow", arrow);
    {
        DrawFixture fixture;
        up.OnDraw(fixture.ctx, up.GetLocalBounds());
        // The part's opacity multiplies the alpha of its background, 1 * 0.5, so the ink is looked
        // up with alpha 0.5. The default colour must be gone altogether.
        EXPECT_GT(InkOf(fixture.Batch(), core::Color(1.0f, 0.0f, 0.0f, 0.5f)).width, 6.0f);
        EXPECT_EQ(InkOf(fixture.Batch(), fallback).width, 0.0f);
    }

    // Without the column the text gets the full width, with no gap kept for the hidden buttons.
    NumberFieldRig narrow(49.0f);
    narrow.field->OnLayout();
    EXPECT_FALSE(narrow.field->ShowsArrows());
    EXPECT_FALSE(narrow.field->GetUpButton()->IsVisible());
    EXPECT_FLOAT_EQ(narrow.field->EditBounds().width, 49.0f);
}

TEST(NumberField, ValuesBeyondAnyIntegerStayWhole)
{
    NumberFieldRig rig;
    rig.field->SetInteger(true);
    // Without this the typed number would be held at the maximum of 100.
    rig.field->SetAllowGreater(true);
    // A 1 and 300 zeros, typed in full. Rounding it to a whole number must not go through an
    // integer type, as none could hold it.
    std::string huge = "1" + std::string(300, '0');
    rig.Enter(huge.c_str());
    EXPECT_EQ(rig.field->GetValue(), 1e300);
    EXPECT_EQ(rig.Shown(), "1e+300");
    rig.field->SetValue(std::numeric_limits<f64>::infinity());
    EXPECT_TRUE(std::isinf(rig.field->GetValue()));
    EXPECT_EQ(rig.Shown(), "inf");
    EXPECT_FALSE(rig.field->Apply(std::nan("")));
    EXPECT_TRUE(std::isinf(rig.field->GetValue())) << "NaN is ignored";
    rig.field->SetInteger(false);
    // This is 2^53 + 1, which a double cannot hold; the literal itself already becomes 2^53. The
    // check is that snapping and clamping leave it there.
    rig.field->SetValue(9007199254740993.0);
    EXPECT_EQ(rig.field->GetValue(), 9007199254740992.0);
    // FormatValue only writes the number it is given: -1e20 is far below the minimum of 0 and is
    // not clamped.
    EXPECT_EQ(Text(rig.field->FormatValue(-1e20).View()), "-1e+20");
    EXPECT_EQ(Text(rig.field->FormatValue(-2.5).View()), "-3") << "a whole step shows no decimals";
    rig.field->SetStep(0.1);
    // A step of 0.1 allows one decimal, and the tie at 0.25 goes away from zero to 0.3.
    EXPECT_EQ(Text(rig.field->FormatValue(0.25).View()), "0.3");
    EXPECT_EQ(Text(rig.field->FormatValue(2.0).View()), "2");
}

} // namespace
} // namespace foundation::gui::testing
