// The slider: pointer mapping (also right to left and vertical), keys,
// wheel, Escape during a drag, ticks and its drawn pieces.
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Widgets/Slider.h"
#include "Support/PythonPeer.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace foundation::gui
{
namespace
{

// Counts the events a slider raises. The listeners capture this, so the record has to stay at one
// address and be alive whenever its slider can still send an event.
struct SliderRecord
{
    explicit SliderRecord(Slider& slider)
    {
        slider.AddEventListener(EventType::Input, [this](Event const&) { ++inputs; });
        slider.AddEventListener(EventType::Change, [this](Event const&) { ++changes; });
    }
    int inputs = 0;
    int changes = 0;
};

// Builds a left-button event with no modifiers, aimed at the slider. The tests hand it straight to
// the slider's handlers, so no dispatcher, hit test or focus is involved.
MouseEvent SliderPointer(Slider& slider, EventType type, f32 x, f32 y)
{
    return MouseEvent(type, &slider, core::Float2(x, y), MouseButton::Left, 0);
}

TEST(SliderPointer, PressesMapAlongTheTravel)
{
    auto slider = core::MakeRef<Slider>(core::DefaultAllocator());
    // With no size offered the slider still asks for 160 px along its axis. Line it up with the
    // same check on y once the slider stands upright.
    EXPECT_EQ(slider->MeasureContent(core::Float2(0.0f, 0.0f)).x, 160.0f);
    slider->SetSize(core::Float2(200.0f, 24.0f));
    // The handle's radius is half the 24 px height. Its centre therefore travels from 12 to 188 on
    // a 200 px slider, 176 px in all, and the positions below are chosen from that.
    EXPECT_EQ(slider->HandleRadius(slider->GetContentBounds()), 12.0f);
    SliderRecord record(*slider);
    // (100 - 12) / 176 = 0.5, the middle of the default range 0..1. The press alone moves the
    // value and sends Input; Change waits for the release.
    MouseEvent press = SliderPointer(*slider, EventType::MouseDown, 100.0f, 12.0f);
    slider->OnMouseDown(press);
    EXPECT_TRUE(press.m_stopped);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.5);
    EXPECT_EQ(record.inputs, 1);
    MouseEvent release = SliderPointer(*slider, EventType::MouseUp, 100.0f, 12.0f);
    slider->OnMouseUp(release);
    EXPECT_EQ(record.changes, 1);

    // 5 px lies left of the travel's start at 12, so the raw fraction is negative and has to be
    // held at 0.
    MouseEvent before = SliderPointer(*slider, EventType::MouseDown, 5.0f, 12.0f);
    slider->OnMouseDown(before);
    EXPECT_EQ(slider->GetValue(), 0.0) << "before the travel: the minimum";
    // The earlier release event is used again to end each drag. Its position belongs to the first
    // press, and no value is checked after these later releases.
    slider->OnMouseUp(release);

    slider->SetDirectionName(u8"rtl");
    // Right to left measures from the other end: (188 - 40) / 176 = 148 / 176.
    MouseEvent rtl = SliderPointer(*slider, EventType::MouseDown, 40.0f, 12.0f);
    slider->OnMouseDown(rtl);
    EXPECT_NEAR(slider->GetValue(), 148.0 / 176.0, 1e-6) << "about 0.84 from the right";
    slider->OnMouseUp(release);
    slider->SetDirectionName(u8"ltr");

    // Orientation names are case-sensitive: the capitalised name leaves the slider horizontal, the
    // lower-case one turns it.
    slider->SetOrientationName(core::String(u8"Vertical"));
    EXPECT_EQ(slider->GetOrientation(), Orientation::Horizontal);
    slider->SetOrientationName(core::String(u8"vertical"));
    EXPECT_EQ(slider->MeasureContent(core::Float2(0.0f, 0.0f)).y, 160.0f);
    slider->SetSize(core::Float2(24.0f, 200.0f));
    // An upright slider has its maximum at the top, so y counts down from the far end: (188 - 14)
    // / 176 is about 0.989.
    MouseEvent top = SliderPointer(*slider, EventType::MouseDown, 12.0f, 14.0f);
    slider->OnMouseDown(top);
    EXPECT_GT(slider->GetValue(), 0.98);
    slider->OnMouseUp(release);
}

TEST(SliderPointer, PressesAtTheTravelEndsGiveTheBoundsExactly)
{
    // Ranges whose linear or single-precision exponential mapping lands one
    // rounding below a bound, where no clamp lifts it back.
    struct Case
    {
        f64 min;
        f64 max;
        bool exponential;
        Orientation orientation;
        bool rtl;
    };
    Case const cases[] = {
        {0.2, 0.9, false, Orientation::Horizontal, false}, {0.2, 0.9, false, Orientation::Horizontal, true},
        {0.2, 0.9, false, Orientation::Vertical, false},   {20.0, 20000.0, true, Orientation::Horizontal, false},
        {20.0, 20000.0, true, Orientation::Vertical, false},
    };
    for (Case const& c : cases)
    {
        auto slider = core::MakeRef<Slider>(core::DefaultAllocator());
        slider->SetOrientation(c.orientation);
        if (c.rtl)
            slider->SetDirectionName(u8"rtl");
        bool const vertical = c.orientation == Orientation::Vertical;
        slider->SetSize(vertical ? core::Float2(24.0f, 200.0f) : core::Float2(200.0f, 24.0f));
        // The maximum goes in first. With 20..20000 the other order would put the minimum above
        // the default maximum of 1 until the second call.
        slider->SetMax(c.max);
        slider->SetMin(c.min);
        slider->SetExponential(c.exponential);
        // Past either end of the travel (12..188).
        f32 const maxEnd = vertical ? 2.0f : (c.rtl ? 2.0f : 198.0f);
        // The minimum sits at the bottom, at the left, or at the right under right to left; the
        // maximum end mirrors it. 2 and 198 are both 10 px outside the travel.
        f32 const minEnd = vertical ? 198.0f : (c.rtl ? 198.0f : 2.0f);
        // The maximum end is pressed first, so the second press has to bring the value across the
        // whole range and cannot pass on a value left from before.
        for (auto [p, bound] : {std::pair{maxEnd, c.max}, std::pair{minEnd, c.min}})
        {
            MouseEvent press = vertical ? SliderPointer(*slider, EventType::MouseDown, 12.0f, p)
                                        : SliderPointer(*slider, EventType::MouseDown, p, 12.0f);
            slider->OnMouseDown(press);
            // Compared exactly, not with a tolerance: a result one rounding away from the bound
            // must fail.
            EXPECT_EQ(slider->GetValue(), bound) << c.min << ".." << c.max << " at " << p;
            // Ends the drag so that the next press starts a new one on the same slider.
            MouseEvent release = SliderPointer(*slider, EventType::MouseUp, 0.0f, 0.0f);
            slider->OnMouseUp(release);
        }
    }
}

// Python's decimal module snaps the same values in exact decimal arithmetic:
// steps counted from a minimum that is no multiple of the step, ranges below
// zero and across it, halves away from zero, and the arrow keys walking the
// whole range up and back down. Each result is the double nearest the
// decimal minimum plus a whole number of steps, clamped to the range. The
// snapped value is rounded to the step's decimals, so every minimum here has
// no more decimals than its step.
constexpr char const* kSnapReference = R"PY(
import sys
from decimal import Decimal, ROUND_HALF_UP
out = open(sys.argv[1], 'w')
ranges = [('0.1', '1', '0.3'), ('-1.3', '2.2', '0.1'), ('-7', '8', '3'), ('-2.5', '-0.25', '0.25'),
          ('2.25', '10', '0.75'), ('-10', '-1', '2'), ('-0.75', '0.75', '0.05'), ('1.5', '9', '0.7'),
          ('-100', '100', '12.5'), ('0.001', '0.02', '0.003'), ('0.25', '3', '0.5'), ('-1.05', '1', '0.1')]
def snap(lo, hi, step, x):
    n = ((Decimal(x) - lo) / step).quantize(Decimal(1), rounding=ROUND_HALF_UP)
    return float(min(max(lo + n * step, lo), hi))
for lo, hi, step in ranges:
    lo, hi, step = Decimal(lo), Decimal(hi), Decimal(step)
    count = int((hi - lo) / step)
    xs = [float(lo - 3 * step), float(hi + 3 * step)]
    for k in range(-2, count + 3):
        for part in ('0.1', '0.37', '0.49', '0.51', '0.9'):
            xs.append(float(lo + (k + Decimal(part)) * step))
        if step == step.to_integral_value() and lo == lo.to_integral_value():
            xs.append(float(lo + (k + Decimal('0.5')) * step))
    for x in xs:
        out.write('S %r %r %r %r %r\n' % (float(lo), float(hi), float(step), x, snap(lo, hi, step, x)))
    up = [float(min(lo + k * step, hi)) for k in range(count + 2)]
    out.write('W %r %r %r %s\n' % (float(lo), float(hi), float(step), ' '.join(repr(v) for v in up)))
)PY";

// Each line from the script becomes one check on a new slider. An S line holds minimum, maximum,
// step, the value to set and the expected result; a W line holds the same range and then the
// values an arrow-key walk should pass through.
TEST(SliderSnapping, MatchesDecimalArithmeticFromAnyMinimum)
{
    if (!::foundation::testing::HasPythonPeer())
        GTEST_SKIP() << "python3 is not installed";
    std::vector<std::string> const lines = ::foundation::testing::PythonPeerLines(kSnapReference, {});
    // A script that stops early would give few lines and so few failures; the lower bound keeps
    // that from passing as success.
    ASSERT_GT(lines.size(), 500u);
    int failures = 0;
    for (std::string const& line : lines)
    {
        std::istringstream in(line);
        char kind = 0;
        f64 min = 0, max = 0, step = 0;
        in >> kind >> min >> max >> step;
        // A new slider for each line, so no value or range carries over from the line before.
        auto slider = core::MakeRef<Slider>(core::DefaultAllocator());
        slider->SetMin(min);
        slider->SetMax(max);
        slider->SetStep(step);
        if (kind == 'S')
        {
            f64 x = 0, expected = 0;
            in >> x >> expected;
            slider->SetValue(x);
            // The comparison is exact because Python's repr prints enough digits to read back the
            // same double. The && counts mismatches alone, and the limit of 5 cuts the output
            // while failures goes on counting.
            if (slider->GetValue() != expected && ++failures <= 5)
                ADD_FAILURE() << line << " gave " << slider->GetValue();
            continue;
        }
        // Right from the minimum steps through the range onto the maximum.
        slider->SetValue(min);
        std::vector<f64> walked{slider->GetValue()};
        std::vector<f64> expected;
        // Reads until the line runs out, since the number of values depends on the range. For
        // 2.25..10 with step 0.75 they end 9.75, 10, a last step shortened by the maximum.
        for (f64 v = 0; in >> v;)
            expected.push_back(v);
        // The expected count bounds the loop, so a slider that stops moving still ends it. The
        // list holds at least one press that reaches or stays at the maximum.
        while (walked.size() < expected.size())
        {
            KeyEvent key(EventType::KeyDown, slider.Get(), static_cast<u32>(KeyCode::Right), 0);
            slider->OnKeyDown(key);
            walked.push_back(slider->GetValue());
        }
        if (walked != expected && ++failures <= 5)
            ADD_FAILURE() << line;
    }
    EXPECT_EQ(failures, 0);
}

TEST(SliderKeys, StepsPagesBoundsAndEscape)
{
    auto slider = core::MakeRef<Slider>(core::DefaultAllocator());
    slider->SetMax(100.0);
    SliderRecord record(*slider);
    struct Case
    {
        KeyCode key;
        u32 modifiers;
        f64 after;
        bool handled;
    };
    // The rows build on each other: every row starts from the value the one before it left. An
    // arrow moves by 5 and a page by 10 on 0..100, giving 5, 15, 10. Up runs across the axis and
    // modifier 1 is not taken, so both leave 10 and pass on. Right at 100 changes nothing but is
    // still handled.
    Case const cases[] = {
        {KeyCode::Right, 0, 5.0, true},   {KeyCode::PageUp, 0, 15.0, true}, {KeyCode::Left, 0, 10.0, true},
        {KeyCode::Up, 0, 10.0, false},    {KeyCode::Right, 1, 10.0, false}, {KeyCode::End, 0, 100.0, true},
        {KeyCode::Right, 0, 100.0, true}, {KeyCode::Home, 0, 0.0, true},    {KeyCode::Tab, 0, 0.0, false},
    };
    for (Case const& c : cases)
    {
        KeyEvent key(EventType::KeyDown, slider.Get(), static_cast<u32>(c.key), c.modifiers);
        slider->OnKeyDown(key);
        EXPECT_EQ(slider->GetValue(), c.after) << static_cast<int>(c.key);
        EXPECT_EQ(key.m_stopped, c.handled) << static_cast<int>(c.key);
    }
    // Replaces the page of 10 used above; from 0 one page now gives 25.
    slider->SetPage(25.0);
    KeyEvent page(EventType::KeyDown, slider.Get(), static_cast<u32>(KeyCode::PageUp), 0);
    slider->OnKeyDown(page);
    EXPECT_EQ(slider->GetValue(), 25.0);

    // One notch up adds the same 5 as an arrow key: 25 becomes 30.
    WheelEvent notch(slider.Get(), core::Float2(0.0f, 0.0f), core::Float2(0.0f, 1.0f), 0);
    slider->OnMouseWheel(notch);
    EXPECT_EQ(slider->GetValue(), 30.0);
    EXPECT_TRUE(notch.m_stopped);
    slider->SetValue(100.0);
    WheelEvent atEnd(slider.Get(), core::Float2(0.0f, 0.0f), core::Float2(0.0f, 1.0f), 0);
    slider->OnMouseWheel(atEnd);
    EXPECT_FALSE(atEnd.m_stopped) << "the wheel passes on at the end";

    slider->SetMax(1.0);
    slider->SetValue(0.2);
    slider->SetSize(core::Float2(200.0f, 24.0f));
    int cancelled = 0;
    slider->SetOnValueCancelled([&] { ++cancelled; });
    // The keys above may already have sent Change, so the later check compares with this count and
    // not with zero.
    int const changes = record.changes;
    // 12 + 0.2 * 176 = 47.2 is where the handle already stands, so the press starts a drag from
    // 0.2. The move to 135.2 then gives 0.7.
    MouseEvent press = SliderPointer(*slider, EventType::MouseDown, 12.0f + 0.2f * 176.0f, 12.0f);
    slider->OnMouseDown(press);
    MouseEvent move = SliderPointer(*slider, EventType::MouseMove, 12.0f + 0.7f * 176.0f, 12.0f);
    slider->OnMouseMove(move);
    EXPECT_NEAR(slider->GetValue(), 0.7, 1e-5);
    KeyEvent other(EventType::KeyDown, slider.Get(), static_cast<u32>(KeyCode::Right), 0);
    slider->OnKeyDown(other);
    EXPECT_FALSE(other.m_stopped) << "keys other than Escape wait while dragging";
    KeyEvent escape(EventType::KeyDown, slider.Get(), static_cast<u32>(KeyCode::Escape), 0);
    slider->OnKeyDown(escape);
    // Escape returns both the live and the committed value to what they were before the press, and
    // reports it through the cancel callback in place of a Change.
    EXPECT_NEAR(slider->GetValue(), 0.2, 1e-5);
    EXPECT_NEAR(slider->GetCommittedValue(), 0.2, 1e-5);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(record.changes, changes) << "no change";
    EXPECT_FALSE(slider->IsDragging());

    // A negative tick count is stored as 0.
    slider->SetTicks(-3);
    EXPECT_EQ(slider->GetTicks(), 0);
}

TEST(SliderDrawing, FillRunsFromTheMinimumEdgeToTheThumb)
{
    Slider slider;
    slider.SetSize(core::Float2(200.0f, 24.0f));
    slider.SetValue(0.5);
    slider.SetTicks(2);
    testing::DrawFixture draw;
    slider.OnDraw(draw.ctx, slider.GetLocalBounds());
    // Each box takes six vertices, so five boxes make 30: the track starts at 0, the fill at 6,
    // the ticks at 12 and 18, the thumb at 24. The order is the paint order.
    auto const& vertices = draw.Batch().m_boxVertices;
    // Track, fill, two ticks, thumb.
    ASSERT_EQ(vertices.Size(), 30u);
    // Boxes carry half sizes, hence the doubling. At 0.5 the thumb's centre is 12 + 88 = 100, and
    // the fill reaches from the slider's edge at 0 to that centre.
    core::Float2 const fillHalf = vertices[6].halfSize;
    EXPECT_NEAR(fillHalf.x * 2.0f, 100.0f, 0.01f);
    EXPECT_TRUE(testing::NearColor(vertices[6].fill, core::Color(0.31f, 0.63f, 0.85f, 1.0f)));
    EXPECT_NEAR(vertices[24].halfSize.x, 12.0f, 0.01f) << "the thumb, last";
}

} // namespace
} // namespace foundation::gui
