/*
 * Exercises tweens, springs and tween groups by feeding them chosen slices of time and reading
 * back the value, progress, overrun and callbacks. Data tweens are started and updated by hand or
 * through a GUIContext; widget tweens run in a small scene that advances the actions and then
 * restyles. The later tests log each write of a reflected float and compare it bit for bit with a
 * step-by-step reference model, once through the setter's typed form and once through the Variant
 * setter. Time is counted in whole nanoseconds, so helpers convert from seconds at the edge.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Markup/GuiEvent.h"
#include "Foundation/Gui/Nodes/ActionManager.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Style/Tween.h"
#include "Foundation/Gui/Style/TweenGroup.h"
#include "Foundation/Script/ScriptDelegate.h"
#include "Support/Script/TestScriptBackend.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// Durations here are integer nanoseconds, so dividing this by 60 gives a frame of 16666666 ns with
// the remainder dropped.
constexpr core::Duration kTweenSecond = 1000000000;

// The cast cuts towards zero, so a product that lands just under a whole nanosecond loses one.
// Checks on values reached this way mostly allow a small tolerance for that reason.
core::Duration TweenSeconds(f64 seconds)
{
    return static_cast<core::Duration>(seconds * static_cast<f64>(kTweenSecond));
}

// Uses EXPECT_TRUE since a fatal ASSERT cannot be used in a function that returns a value. The
// test therefore goes on after an unreadable field, and the odd starting value of -999 keeps a
// failed read from passing for a plausible number.
f64 FieldNumber(DataModel const& data, char const* key)
{
    f64 value = -999.0;
    EXPECT_TRUE(detail::NumberOf(data.Peek(View(key)), value)) << key;
    return value;
}

// Builds a data tween that is neither started nor handed to a manager: the caller sets delay,
// repeat and the like, then calls Start and Update itself. The field need not exist yet, as
// several tests tween one that was never set.
core::RefPtr<Tween> DataTween(core::RefPtr<DataModel> const& data, char const* key, char const* target, f32 duration)
{
    core::RefPtr<Tween> tween =
        core::MakeRef<Tween>(core::DefaultAllocator(), String(View(key)), String(View(target)), duration, Easing());
    // Easing() is replaced by kind 0, the linear one, so expected values are plain proportions: 0
    // to 10 at 0.44 of the way is 4.4.
    Easing linear;
    linear.m_kind = 0;
    tween->Ease(linear).TargetData(data);
    return tween;
}

// A widget with a reflected property that carries the css name "width".
class TweenSizedWidget : public UIWidget
{
public:
    // The type data is a function-local static, built on the first call and shared from then on,
    // so the returned reference stays valid. The css attribute lets a tween named "width" find the
    // property called "boxWidth".
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = []
        {
            core::TypeBuilder<TweenSizedWidget> builder("TweenSizedWidget", "rtti::test", &UIWidget::StaticType());
            builder.AccessorProperty<&TweenSizedWidget::GetBoxWidth, &TweenSizedWidget::SetBoxWidth>("boxWidth")
                .PropAttribute("css", core::String(u8"width"));
            return builder.Build();
        }();
        return data.info;
    }
    // Reflection starts from the object's dynamic type; without this override boxWidth would not
    // be found through a base pointer.
    core::TypeInfo const& GetType() const override { return StaticType(); }
    f32 GetBoxWidth() const { return m_boxWidth; }
    void SetBoxWidth(f32 width) { m_boxWidth = width; }

private:
    // Starting width for the expected values below: a linear tween to 30 stands at 20 halfway, and
    // one to 50 stands at 30.
    f32 m_boxWidth = 10.0f;
};

// A styled widget on a root whose context runs the actions; each frame
// advances them, then restyles.
struct TweenScene
{
    // The tag has to be set before ApplyTree, or the "box" rule would not match. Styling once here
    // gives the widget its sheet opacity of 1 before a test creates a tween on it.
    TweenScene()
    {
        styles.SetStyleSheet(CSSParser::Parse(View("box { opacity: 1; }"), u8"test", nullptr));
        widget = core::MakeRef<TweenSizedWidget>(core::DefaultAllocator());
        widget->SetTag(u8"box");
        root->AddChild(widget.Get());
        styles.ApplyTree(*root);
    }
    // The order matters: the update moves the tweens and the restyle then carries their motion
    // into the widget, so GetAlpha right after Frame shows this frame's value. Frame(0.0) restyles
    // without letting time pass.
    void Frame(f64 seconds)
    {
        context->Update(TweenSeconds(seconds));
        styles.ApplyTree(*root);
    }

    // Must stay above root, whose initializer reads it; members are initialized in the order they
    // are declared.
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    StyleManager styles;
    core::RefPtr<TweenSizedWidget> widget;
};

// Each row plays its frames in turn and checks the last value, the finished flag and the time left
// over. For three ping-pong cycles, 2.5 s + 1.0 s is 3.5 s: the third cycle runs forwards and ends
// on 10, and 0.5 s remains. With a 0.5 s delay, 1.75 s in total leaves 1.75 - 0.5 - 1.0 = 0.25 s.
TEST(Tweens, CycleTimingTable)
{
    struct Case
    {
        char const* name;
        i32 repeat;
        bool pingPong;
        f32 delay;
        std::vector<f64> frames;
        f64 value;
        bool finished;
        // Seconds of the last frame that the tween did not use; a sequence hands this time to its
        // next step, so it must be exact and not merely positive. It stays 0 for a tween that
        // never ends.
        f64 overrun;
    };
    Case const cases[] = {
        {"repeat 0 runs one cycle", 0, false, 0.0f, {0.5, 0.6}, 10.0, true, 0.1},
        {"repeat -1 never finishes", -1, false, 0.0f, {0.5, 100.0}, 5.0, false, 0.0},
        {"two ping-pong cycles end on the start", 2, true, 0.0f, {1.5, 1.0}, 0.0, true, 0.5},
        {"three ping-pong cycles end on the target", 3, true, 0.0f, {2.5, 1.0}, 10.0, true, 0.5},
        {"overrun after the delay", 1, false, 0.5f, {0.5, 1.25}, 10.0, true, 0.25},
    };
    for (Case const& c : cases)
    {
        core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
        data->Set(u8"x", core::Variant::From<f64>(0.0));
        core::RefPtr<Tween> tween = DataTween(data, "x", "10", 1.0f);
        tween->Repeat(c.repeat).PingPong(c.pingPong).Delay(c.delay);
        tween->Start();
        for (f64 frame : c.frames)
            tween->Update(TweenSeconds(frame));
        EXPECT_NEAR(FieldNumber(*data, "x"), c.value, 1e-4) << c.name;
        EXPECT_EQ(tween->IsFinished(), c.finished) << c.name;
        EXPECT_NEAR(static_cast<f64>(tween->GetOverrun()) / 1e9, c.overrun, 1e-4) << c.name;
    }
    core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
    // An endless tween still reports a finite total, counted as the delay plus one cycle: 0.5 s +
    // 1.0 s.
    core::RefPtr<Tween> forever = DataTween(data, "x", "1", 1.0f);
    forever->Repeat(-1).Delay(0.5f);
    EXPECT_EQ(forever->GetTotalTime(), TweenSeconds(1.5));
    // Zero duration still honours the delay. After 1.75 s the tween jumps to its target and
    // reports the 0.75 s past the delay as overrun.
    core::RefPtr<Tween> instant = DataTween(data, "x", "4", 0.0f);
    instant->Delay(1.0f);
    instant->Start();
    instant->Update(TweenSeconds(1.75));
    EXPECT_TRUE(instant->IsFinished());
    EXPECT_NEAR(static_cast<f64>(instant->GetOverrun()) / 1e9, 0.75, 1e-5);
    EXPECT_EQ(FieldNumber(*data, "x"), 4.0);
}

// The CSS curve's y at x, by bisection in double precision on the curve's
// x(t), which rises monotonically for control x in [0, 1].
f64 ReferenceBezier(f64 x1, f64 y1, f64 x2, f64 y2, f64 x)
{
    // One coordinate of a cubic Bézier whose end points are fixed at 0 and 1, so the term for the
    // first point vanishes. Passing the x controls gives x(t), passing the y controls gives y(t).
    auto at = [](f64 t, f64 a, f64 b)
    { return 3.0 * (1.0 - t) * (1.0 - t) * t * a + 3.0 * (1.0 - t) * t * t * b + t * t * t; };
    f64 lo = 0.0;
    f64 hi = 1.0;
    // Two hundred halvings are far more than a double can resolve, which removes the need for a
    // tolerance. The interval keeps the wanted t between lo and hi throughout.
    for (int i = 0; i < 200; ++i)
    {
        // The conditional picks which bound is overwritten: if the curve at mid is still left of
        // x, the answer lies above and lo moves up, else hi moves down.
        f64 const mid = 0.5 * (lo + hi);
        (at(mid, x1, x2) < x ? lo : hi) = mid;
    }
    return at(0.5 * (lo + hi), y1, y2);
}

// Runs a curve forwards and back and compares the written value with the bisected one at each
// frame. Two one-second cycles in ping-pong end on the start value, so the last check expects 0
// and not 10.
TEST(Tweens, BezierStepsFollowTheCurveThereAndBack)
{
    struct Case
    {
        char const* name;
        f32 x1, y1, x2, y2;
    };
    Case const cases[] = {
        {"ease-out", 0.0f, 0.0f, 0.58f, 1.0f},
        {"ease", 0.25f, 0.1f, 0.25f, 1.0f},
        {"steep start", 0.05f, 0.9f, 0.1f, 1.0f},
        {"overshoot", 0.34f, 1.56f, 0.64f, 1.0f},
    };
    for (Case const& c : cases)
    {
        core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
        data->Set(u8"x", core::Variant::From<f64>(0.0));
        core::RefPtr<Tween> tween = DataTween(data, "x", "10", 1.0f);
        Easing curve;
        // Kind 1 is the cubic Bézier with control points (x1, y1) and (x2, y2). The x values lie
        // in [0, 1], which ReferenceBezier needs; a y may leave it, and 1.56 carries the value
        // past 10 before it returns.
        curve.m_kind = 1;
        curve.m_x1 = c.x1;
        curve.m_y1 = c.y1;
        curve.m_x2 = c.x2;
        curve.m_y2 = c.y2;
        tween->Ease(curve).Repeat(2).PingPong(true);
        tween->Start();
        // 7 ms frames: progress runs up the curve, turns at 1 and comes back.
        f64 clock = 0.0;
        // 284 frames of 7 ms reach 1.988 s, just short of the two cycles, so the tween is still
        // running for all comparisons. The 0.1 s update after the loop takes it over the end.
        for (int frame = 1; frame < 285; ++frame)
        {
            tween->Update(TweenSeconds(0.007));
            clock += 0.007;
            // The curve is read at the tween's own progress, so single-precision
            // clock drift stays out of the comparison.
            f64 const p = static_cast<f64>(tween->GetCurrentProgress());
            // Reported progress is folded for the way back: at 1.001 s it reads 0.999. ASSERT
            // stops at the first bad frame, which avoids hundreds of follow-up failures.
            ASSERT_NEAR(p, clock < 1.0 ? clock : 2.0 - clock, 1e-4) << c.name << " at " << clock << " s";
            ASSERT_NEAR(FieldNumber(*data, "x"), 10.0 * ReferenceBezier(c.x1, c.y1, c.x2, c.y2, p), 1e-3)
                << c.name << " at " << clock << " s";
        }
        tween->Update(TweenSeconds(0.1));
        EXPECT_TRUE(tween->IsFinished()) << c.name;
        EXPECT_EQ(FieldNumber(*data, "x"), 0.0) << c.name;
    }
}

// An infinite duration and a NaN delay both count as 0, so the total time is 0 and the first
// update lands on the target. Letting either through would poison the clock arithmetic, and the
// tween might never end.
TEST(Tweens, NonFiniteTimesCountAsZeroAndTimesSaturate)
{
    core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
    f32 const inf = std::numeric_limits<f32>::infinity();
    f32 const nan = std::numeric_limits<f32>::quiet_NaN();
    core::RefPtr<Tween> tween = DataTween(data, "x", "3", inf);
    tween->Delay(nan);
    EXPECT_EQ(tween->GetDelay(), 0.0f);
    EXPECT_EQ(tween->GetTotalTime(), 0);
    tween->Start();
    tween->Update(TweenSeconds(0.1));
    EXPECT_TRUE(tween->IsFinished());
    EXPECT_EQ(FieldNumber(*data, "x"), 3.0);
    // Stiffness and damping fall to 0, but mass stops at 0.0001: acceleration is a force divided
    // by mass, and a zero there would give an infinity or NaN.
    tween->Spring(inf, nan, nan);
    EXPECT_EQ(tween->GetStiffness(), 0.0f);
    EXPECT_EQ(tween->GetDamping(), 0.0f);
    EXPECT_EQ(tween->GetMass(), 0.0001f);
    // Seconds too large for the nanosecond count keep their sign when they saturate; NaN has no
    // sign to keep and becomes 0.
    EXPECT_GT(detail::ActionDuration(3.0e38f), 0);
    EXPECT_LT(detail::ActionDuration(-3.0e38f), 0);
    EXPECT_EQ(detail::ActionDuration(nan), 0);
    // Huge mixes of whole numbers saturate rather than overflow.
    core::Variant const mixed = Tween::Mix(core::Variant::From<i32>(0), core::Variant::From<i32>(2000000000), 3.0f);
    // 0 + 2000000000 * 3 is 6000000000, beyond an i32, so the result is pinned to the largest i32
    // value. A NaN weight, checked next, leaves the start value in place.
    EXPECT_EQ(*static_cast<i32 const*>(mixed.Data()), std::numeric_limits<i32>::max());
    core::Variant const none = Tween::Mix(core::Variant::From<i32>(0), core::Variant::From<i32>(1), nan);
    EXPECT_EQ(*static_cast<i32 const*>(none.Data()), 0);
}

// The field changes from 0 to 6 while the delay is running. At 1.5 s the tween is half a second
// into its cycle and shows 6 + (10 - 6) * 0.5 = 8; a start value captured in Start would give 5
// instead.
TEST(Tweens, TheStartIsCapturedWhenTheDelayEnds)
{
    core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
    data->Set(u8"x", core::Variant::From<f64>(0.0));
    core::RefPtr<Tween> tween = DataTween(data, "x", "10", 1.0f);
    tween->Delay(1.0f);
    tween->Start();
    tween->Update(TweenSeconds(0.5));
    data->Set(u8"x", core::Variant::From<f64>(6.0));
    tween->Update(TweenSeconds(1.0));
    EXPECT_NEAR(FieldNumber(*data, "x"), 8.0, 1e-4);
}

// Covers three springs: one that comes to rest, one that swings past its target, and one whose
// numbers blow up. The first and last must end on the exact target, not merely near it, since
// settling is decided by a threshold.
TEST(Tweens, ASpringSettlesExactlyOnItsTargetAndAStrayOneSettlesToo)
{
    core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
    data->Set(u8"x", core::Variant::From<f64>(0.0));
    core::RefPtr<Tween> spring = DataTween(data, "x", "100", 0.0f);
    spring->Spring(170.0f, 26.0f, 1.0f);
    spring->Start();
    int frames = 0;
    // Ten seconds of frames is the cap, so a spring that fails to settle makes the test fail
    // rather than loop without end.
    for (; frames < 600 && !spring->IsFinished(); ++frames)
    {
        spring->Update(kTweenSecond / 60);
        f32 const progress = spring->GetCurrentProgress();
        EXPECT_GE(progress, 0.0f);
        EXPECT_LE(progress, 1.0f);
    }
    EXPECT_TRUE(spring->IsFinished());
    EXPECT_EQ(FieldNumber(*data, "x"), 100.0);
    // A soft spring overshoots: the written value passes the target while
    // the reported progress stays clamped.
    core::RefPtr<Tween> soft = DataTween(data, "z", "1", 0.0f);
    // Damping of 5 is far below the roughly 26 at which a spring of stiffness 170 and mass 1 stops
    // swinging. Its first peak comes after about a quarter of a second, inside the 30 frames.
    soft->Spring(170.0f, 5.0f, 1.0f);
    soft->Start();
    f64 highest = 0.0;
    for (int frame = 0; frame < 30; ++frame)
    {
        soft->Update(kTweenSecond / 60);
        highest = std::max(highest, FieldNumber(*data, "z"));
        EXPECT_LE(soft->GetCurrentProgress(), 1.0f);
    }
    EXPECT_GT(highest, 1.0);

    // No damping and a tiny mass: the state leaves the finite range.
    core::RefPtr<Tween> stray = DataTween(data, "y", "1", 0.0f);
    // The first acceleration is about 3e38 / 0.0001, which overflows an f32 to infinity. Such a
    // state has to count as settled and write the target, or the tween would run on with
    // infinities and NaN.
    stray->Spring(3.0e38f, 0.0f, 0.0001f);
    stray->Start();
    for (int frame = 0; frame < 60 && !stray->IsFinished(); ++frame)
        stray->Update(kTweenSecond / 60);
    EXPECT_TRUE(stray->IsFinished());
    EXPECT_EQ(FieldNumber(*data, "y"), 1.0);
}

// Checks which type a data write leaves in the field. A bool cannot hold the values between, so
// the field turns into a double; an i32 field stays an i32.
TEST(Tweens, DataWritesKeepTheFieldTypeOrDoublesAndRoundHalvesAway)
{
    core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
    data->Set(u8"flag", core::Variant::From(true));
    core::RefPtr<Tween> onFlag = DataTween(data, "flag", "4", 1.0f);
    onFlag->Start();
    onFlag->Update(TweenSeconds(0.5));
    EXPECT_TRUE(data->Peek(u8"flag").Is<f64>());
    // True counts as 1, so halfway to 4 the field holds 1 + 3 * 0.5 = 2.5.
    EXPECT_NEAR(FieldNumber(*data, "flag"), 2.5, 1e-5);

    struct Case
    {
        char const* target;
        f64 expected;
    };
    // Zero duration puts the first update straight on the target, so the row tests rounding alone:
    // 2.5 becomes 3 and -2.5 becomes -3, while 1.49 falls to 1.
    for (Case const c : {Case{"2.5", 3.0}, Case{"-2.5", -3.0}, Case{"1.49", 1.0}})
    {
        data->Set(u8"n", core::Variant::From<f64>(0.0));
        core::RefPtr<Tween> whole = DataTween(data, "n", c.target, 0.0f);
        whole->Whole(true).Start();
        whole->Update(TweenSeconds(0.1));
        EXPECT_EQ(FieldNumber(*data, "n"), c.expected) << c.target;
    }
    data->Set(u8"i", core::Variant::From<i32>(0));
    core::RefPtr<Tween> integral = DataTween(data, "i", "10", 1.0f);
    integral->Start();
    integral->Update(TweenSeconds(0.26));
    EXPECT_TRUE(data->Peek(u8"i").Is<i32>());
    // Only the newest tween of a field owns it.
    core::RefPtr<Tween> later = DataTween(data, "i", "0", 1.0f);
    later->Start();
    // The older tween learns that it has lost the field on its own next update: it then ends, and
    // the newer one runs on undisturbed.
    integral->Update(TweenSeconds(0.1));
    EXPECT_TRUE(integral->IsFinished());
    EXPECT_FALSE(later->IsFinished());
}

// Built with CreateTween and started through RunAction, so the finish callback is attached before
// the tween runs. The replaced tween is done at once, without waiting for a frame, and its
// callback stays silent. The width tween on the same widget shows that replacement goes by
// property and not by node.
TEST(Tweens, ASecondTweenOfAPropertyEndsTheFirstSilently)
{
    TweenScene scene;
    int finished = 0;
    core::RefPtr<Tween> first = scene.widget->CreateTween(u8"opacity", u8"0", 1.0f, u8"linear");
    first->OnFinished([&] { ++finished; });
    scene.widget->RunAction(core::RefPtr<Action>(first.Get()));
    core::RefPtr<Tween> other = scene.widget->Animate(u8"boxWidth", u8"30", 1.0f, u8"linear");
    scene.Frame(0.5);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.5f, 1e-4f);
    // A style tween over a running one begins at the value on screen.
    core::RefPtr<Tween> second = scene.widget->Animate(u8"opacity", u8"1", 1.0f, u8"linear");
    EXPECT_TRUE(first->IsDone());
    EXPECT_FALSE(other->IsDone());
    scene.Frame(0.5);
    // The second tween starts at the 0.5 on screen and is halfway to 1, giving 0.75. Starting from
    // the sheet's opacity of 1 would show 1 here.
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.75f, 1e-4f);
    EXPECT_EQ(finished, 0);
    EXPECT_NEAR(scene.widget->GetBoxWidth(), 30.0f, 1e-3f);
    EXPECT_TRUE(other->IsDone());
}

// With the slot pinned, a tween of "width" writes boxWidth through its css attribute instead of
// leaving a style motion, hence the false HasMotion. Halfway from 10 to 50 is 30.
TEST(Tweens, APinnedStyleSlotAnimatesThroughReflection)
{
    TweenScene scene;
    scene.widget->PinStyle(StyleSlotSet::Of({9}));
    core::RefPtr<Tween> tween = scene.widget->Animate(u8"width", u8"50px", 1.0f, u8"linear");
    scene.Frame(0.5);
    EXPECT_EQ(tween->GetBinding(), 2);
    EXPECT_FALSE(scene.widget->HasMotion());
    EXPECT_NEAR(scene.widget->GetBoxWidth(), 30.0f, 1e-3f);
    // On a plain node every tween goes through reflection; an unknown name ends quietly.
    core::RefPtr<Tween> unknown = scene.widget->Animate(u8"no-such", u8"1", 1.0f, u8"linear");
    scene.Frame(0.1);
    EXPECT_TRUE(unknown->IsDone());
}

// A reflected float follows the curve evaluated in double precision, goes on
// from where it is when retargeted, and a new tween ends only the running one
// of its own node.
TEST(Tweens, AReflectedFloatFollowsTheCurveAndReplacesOnlyItsOwnNode)
{
    struct Case
    {
        char const* easing;
        f64 x1, y1, x2, y2;
    };
    Case const cases[] = {
        {"ease-out", 0.0, 0.0, 0.58, 1.0},
        {"ease-in-out", 0.42, 0.0, 0.58, 1.0},
        {"cubic-bezier(0.34, 1.56, 0.64, 1)", 0.34, 1.56, 0.64, 1.0},
    };
    for (Case const& c : cases)
    {
        TweenScene scene;
        core::RefPtr<TweenSizedWidget> sibling = core::MakeRef<TweenSizedWidget>(core::DefaultAllocator());
        // The sibling tweens the same property name with another end value, so a replacement that
        // matched on the name alone would end its tween too.
        scene.root->AddChild(sibling.Get());
        core::RefPtr<Tween> tween = scene.widget->Animate(u8"boxWidth", u8"30", 1.0f, View(c.easing));
        core::RefPtr<Tween> beside = sibling->Animate(u8"boxWidth", u8"50", 1.0f, View(c.easing));
        for (int frame = 1; frame <= 30; ++frame)
        {
            scene.Frame(0.016);
            f64 const p = static_cast<f64>(tween->GetCurrentProgress());
            ASSERT_NEAR(p, 0.016 * frame, 1e-4) << c.easing;
            // The eased share is taken at the tween's own progress, so clock rounding does not
            // enter: 10 + 20 * share for the widget, 10 + 40 * share for the sibling. Thirty
            // frames of 16 ms stop at 0.48 s, with both tweens still running.
            ASSERT_NEAR(scene.widget->GetBoxWidth(), 10.0 + 20.0 * ReferenceBezier(c.x1, c.y1, c.x2, c.y2, p), 1e-3)
                << c.easing << " frame " << frame;
            ASSERT_NEAR(sibling->GetBoxWidth(), 10.0 + 40.0 * ReferenceBezier(c.x1, c.y1, c.x2, c.y2, p), 1e-3)
                << c.easing << " frame " << frame;
        }
        // From the value shown towards the new end, the clock started again.
        f64 const shown = scene.widget->GetBoxWidth();
        // With an end of 0 the mix becomes shown * (1 - share). Progress reads 0.25 after the next
        // frame and not 0.73, since the clock starts over.
        tween->Retarget(u8"0");
        scene.Frame(0.25);
        f64 const q = static_cast<f64>(tween->GetCurrentProgress());
        EXPECT_NEAR(q, 0.25, 1e-4) << c.easing;
        EXPECT_NEAR(scene.widget->GetBoxWidth(), shown * (1.0 - ReferenceBezier(c.x1, c.y1, c.x2, c.y2, q)), 1e-3)
            << c.easing;
        core::RefPtr<Tween> again = scene.widget->Animate(u8"boxWidth", u8"5", 1.0f, u8"linear");
        EXPECT_TRUE(tween->IsDone()) << c.easing;
        EXPECT_FALSE(beside->IsDone()) << c.easing;
        EXPECT_FALSE(again->IsDone()) << c.easing;
    }
}

// A stopped tween leaves its last value as motion over the sheet, so another half second still
// shows 0.5. Cancel removes the motion at once, but the widget needs a restyle before the sheet's
// opacity of 1 comes back, hence the zero-length frame.
TEST(Tweens, CancelTakesTheMotionBackWhileStopLeavesIt)
{
    TweenScene scene;
    core::RefPtr<Tween> stopped = scene.widget->Animate(u8"opacity", u8"0", 1.0f, u8"linear");
    scene.Frame(0.5);
    stopped->Stop();
    scene.Frame(0.5);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.5f, 1e-4f);
    core::RefPtr<Tween> cancelled = scene.widget->Animate(u8"opacity", u8"0", 1.0f, u8"linear");
    scene.Frame(0.25);
    cancelled->Cancel();
    EXPECT_FALSE(scene.widget->HasMotion());
    scene.Frame(0.0);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 1.0f);
}

// While the delay runs, the tween has not yet captured a start or written a motion, so Retarget
// has no value to continue from. Frame(3.0) passes the delay and the whole duration in one step
// and lands on the new end.
TEST(Tweens, RetargetBeforeBindingOnlyReplacesTheText)
{
    TweenScene scene;
    core::RefPtr<Tween> tween = scene.widget->CreateTween(u8"opacity", u8"0", 1.0f, u8"linear");
    tween->Delay(1.0f);
    scene.widget->RunAction(core::RefPtr<Action>(tween.Get()));
    tween->Retarget(u8"0.5");
    EXPECT_EQ(Text(tween->GetTargetText()), "0.5");
    EXPECT_FALSE(scene.widget->HasMotion());
    scene.Frame(3.0);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 0.5f);
}

// A finished style tween keeps its end value above the sheet, even when the sheet is replaced.
// StopAnimation drops that held value and returns true; the second call finds nothing left and
// returns false.
TEST(Tweens, TheEndValueOutlivesItsTweenAndSheetChanges)
{
    TweenScene scene;
    scene.widget->Animate(u8"opacity", u8"0.25", 0.5f, u8"linear");
    scene.Frame(1.0);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 0.25f);
    scene.styles.SetStyleSheet(CSSParser::Parse(View("box { opacity: 0.9; }"), u8"test", nullptr));
    scene.Frame(0.0);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 0.25f);
    EXPECT_TRUE(scene.widget->StopAnimation(u8"opacity"));
    scene.Frame(0.0);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 0.9f);
    EXPECT_FALSE(scene.widget->StopAnimation(u8"opacity"));
}

// A timed tween cannot be turned into a spring, so SpringTo ends it and returns a new object. When
// a spring already runs on the property, the same object comes back with a new target. The loop
// stops after at most five seconds.
TEST(Tweens, ASpringRetargetsOnlyARunningSpring)
{
    TweenScene scene;
    core::RefPtr<Tween> timed = scene.widget->Animate(u8"boxWidth", u8"20", 1.0f, u8"linear");
    core::RefPtr<Tween> spring = scene.widget->SpringTo(u8"boxWidth", u8"40", 170.0f, 26.0f, 1.0f);
    EXPECT_NE(spring.Get(), timed.Get());
    EXPECT_TRUE(timed->IsDone());
    scene.Frame(0.1);
    core::RefPtr<Tween> again = scene.widget->SpringTo(u8"boxWidth", u8"60", 170.0f, 26.0f, 1.0f);
    EXPECT_EQ(again.Get(), spring.Get());
    for (int frame = 0; frame < 300 && !spring->IsDone(); ++frame)
        scene.Frame(1.0 / 60.0);
    EXPECT_FLOAT_EQ(scene.widget->GetBoxWidth(), 60.0f);
}

// AnimateData creates and runs the tween, so updating the context is enough: halfway from 1 to 3
// is 2. CreateDataTween takes a number too and keeps it as text.
TEST(Tweens, DataTweensFromTheContext)
{
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    context->GetData()->Set(u8"score", core::Variant::From<f64>(1.0));
    core::RefPtr<Tween> tween = context->AnimateData(u8"score", 3.0, 1.0f, u8"linear");
    EXPECT_TRUE(tween->MovesData());
    context->Update(TweenSeconds(0.5));
    EXPECT_NEAR(FieldNumber(*context->GetData(), "score"), 2.0, 1e-5);
    EXPECT_EQ(Text(context->CreateDataTween(u8"s", 2.5, 1.0f, u8"")->GetTargetText()), "2.5");
}

// Against exact arithmetic: a display at a steady rate hands the context the
// nanoseconds between its frame stamps, and the tween ends on the frame whose
// sum of them reaches its delay plus its cycles, at any frame rate.
TEST(Tweens, ATweenEndsOnTheFrameThatReachesItsTimeAtEveryFrameRate)
{
    struct Case
    {
        f32 duration;
        f32 delay;
        i32 repeat;
        int hz;
    };
    Case const cases[] = {{1.0f, 0.0f, 1, 30},  {1.0f, 0.0f, 1, 60},  {1.0f, 0.0f, 1, 144}, {1.0f, 0.0f, 1, 240},
                          {0.25f, 0.0f, 1, 60}, {0.5f, 0.0f, 1, 120}, {2.0f, 0.0f, 1, 144}, {0.5f, 0.5f, 2, 144},
                          {0.3f, 0.2f, 3, 90}};
    for (Case const& c : cases)
    {
        core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
        context->GetData()->Set(u8"x", core::Variant::From<f64>(0.0));
        core::RefPtr<Tween> tween = context->AnimateData(u8"x", 10.0, c.duration, u8"linear");
        tween->Delay(c.delay).Repeat(c.repeat);
        // Delay and duration are widened from their f32 values, not from the decimals in the
        // table. For 0.2 s and three cycles of 0.3 s the sum is about 1.10000004 s, so at 90 Hz
        // frame 99, at exactly 1.1 s, is still too early and the tween ends on frame 100.
        long double const end = static_cast<long double>(c.delay) + static_cast<long double>(c.duration) * c.repeat;
        core::Duration stamp = 0;
        for (int frame = 1; frame <= int(end * c.hz) + 2; ++frame)
        {
            // Each stamp is rounded from the frame number, so the error does not add up. At 60 Hz
            // the slices are 16666667, 16666666 and 16666667 ns; sixty fixed slices of 16666666 ns
            // would fall 40 ns short of a second and end a one-second tween a frame late.
            core::Duration const next = std::llround(frame * 1e9L / c.hz);
            context->Update(next - stamp);
            stamp = next;
            long double const now = static_cast<long double>(stamp) / 1e9L;
            // Compared on each frame and not just at the end, so a tween that finishes early fails
            // as well as one that finishes late. The loop runs past the expected frame to see it
            // stay finished.
            ASSERT_EQ(tween->IsFinished(), now >= end)
                << c.duration << " s after " << c.delay << " s, " << c.repeat << " cycles at " << c.hz << " Hz, frame "
                << frame;
        }
    }
}

// The script names of the tween and timeline types as a script reaches them: the
// test back end binds the four motion types, constructs a sequence by its
// script name and calls the chained setters by theirs.
TEST(TweenScriptNames, ATimelineBuiltThroughTheScriptBackEndRunsAsBuilt)
{
    using script::testing::TestScriptCall;
    RttiRegisterValue_GuiEvent();
    core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
    core::RefPtr<Tween> tween =
        core::MakeRef<Tween>(core::DefaultAllocator(), String(u8"x"), String(u8"10"), 1.0f, Easing());
    tween->TargetData(data);
    std::vector<std::string> heard;
    core::Variant built;
    // Starts as true so that the later EXPECT_FALSE passes only if the isDone call really answered
    // with a bool.
    bool doneBefore = true;
    std::string failure;
    script::testing::TestScriptCatalog catalog;
    // Stands in for a script function: the test back end runs this lambda when the context calls
    // "build".
    catalog.functions["build"] = [&](TestScriptCall& call,
                                     core::Span<core::Variant>) -> core::Result<core::Variant, core::ErrorCode>
    {
        auto text = [](char const* t) { return core::Variant::From(String(View(t))); };
        auto note = [&](char const* what)
        {
            // The delegates run after build has returned, so what is copied; heard is held by
            // reference and must outlive the sequence that calls them.
            return core::Variant::From(call.MakeDelegate(
                [&heard, what](TestScriptCall&,
                               core::Span<core::Variant>) -> core::Result<core::Variant, core::ErrorCode>
                {
                    heard.push_back(what);
                    return core::Variant();
                }));
        };
        // Keeps just the first name that failed, since one missing name can make later calls fail
        // as a consequence.
        auto expect = [&](core::Result<core::Variant, core::ErrorCode> const& result, char const* what)
        {
            if (!result.HasValue() && failure.empty())
                failure = what;
        };
        core::Result<core::Variant, core::ErrorCode> made = call.Construct("TweenSequence", {});
        if (!made.HasValue())
            return call.Fail("no TweenSequence");
        core::Variant sequence = made.Value();
        core::Variant target = core::Variant::From(tween);
        expect(call.CallMethod(target, "from", {text("0")}), "from");
        expect(call.CallMethod(target, "ease", {text("linear")}), "ease");
        expect(call.CallMethod(target, "delay", {core::Variant::From<f32>(0.25f)}), "delay");
        expect(call.CallMethod(target, "whole", {core::Variant::From(true)}), "whole");
        expect(call.CallMethod(target, "onFinished", {note("tween finished")}), "tween onFinished");
        expect(call.CallMethod(sequence, "add", {target}), "add");
        expect(call.CallMethod(sequence, "wait", {core::Variant::From<f32>(0.5f)}), "wait");
        expect(call.CallMethod(sequence, "call", {note("called")}), "call");
        expect(call.CallMethod(sequence, "onFinished", {note("sequence finished")}), "sequence onFinished");
        core::Result<core::Variant, core::ErrorCode> done = call.CallMethod(sequence, "isDone", {});
        expect(done, "isDone");
        if (done.HasValue() && done.Value().Is<bool>())
            doneBefore = *static_cast<bool const*>(done.Value().Data());
        // Holds the sequence beyond the script call, so that the test can run it by hand
        // afterwards.
        built = sequence;
        return core::Variant();
    };
    core::RefPtr<script::IScriptManager> manager = script::testing::MakeTestScriptManager(
        core::DefaultAllocator(), script::testing::TestScriptOptions{&catalog, 0});
    // The four types are registered before FinalizeTypes and before a context is made, as the
    // script can construct and call only what is bound by then.
    for (core::TypeInfo const* type :
         {&Tween::StaticType(), &TweenGroup::StaticType(), &TweenSequence::StaticType(), &TweenParallel::StaticType()})
        manager->RegisterType(*type);
    manager->FinalizeTypes();
    core::RefPtr<script::IScriptContext> context = manager->CreateContext();
    ASSERT_EQ(context->Load(u8"function build", u8"build.test", {}), core::ErrorCode::Ok);
    ASSERT_TRUE(context->Call(u8"build", core::Span<core::Variant>()).HasValue());
    EXPECT_EQ(failure, "") << "a script name was not found";
    EXPECT_FALSE(doneBefore);
    core::RefPtr<TweenGroup> sequence(built.AsObject<TweenGroup>());
    ASSERT_TRUE(sequence);
    // The tween, the wait and the call each count as one step; the finish callback does not.
    ASSERT_EQ(sequence->StepCount(), 3u);

    // The tween takes 0.25 s of delay and 1 s of motion, and the wait 0.5 s, so the sequence ends
    // at 1.75 s. The updates reach 0.25 s, 0.69 s, 1.5 s and 2.0 s. At 0.69 s the value is 4.4,
    // written as 4; at 1.5 s the tween has finished and the wait has used 0.25 s.
    sequence->Start();
    sequence->Update(TweenSeconds(0.25));
    EXPECT_NEAR(FieldNumber(*data, "x"), 0.0, 1e-4) << "from \"0\", still in the delay";
    sequence->Update(TweenSeconds(0.44));
    EXPECT_NEAR(FieldNumber(*data, "x"), 4.0, 1e-4) << "linear 4.4, whole";
    EXPECT_TRUE(heard.empty());
    sequence->Update(TweenSeconds(0.81));
    EXPECT_NEAR(FieldNumber(*data, "x"), 10.0, 1e-4);
    EXPECT_EQ(heard, (std::vector<std::string>{"tween finished"})) << "the wait still runs";
    sequence->Update(TweenSeconds(0.5));
    EXPECT_TRUE(sequence->IsFinished());
    EXPECT_EQ(heard, (std::vector<std::string>{"tween finished", "called", "sequence finished"}));
}

TEST(Tweens, TheFirstOwnerOfAProcessIsOne)
{
    // A fresh process (the threadsafe style runs the test again from the
    // start), so nothing has taken an owner before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through its exit code: 0 if the tween took owner 1 and the next
    // number drawn is 2. In the test process itself other tests may already have drawn numbers, so
    // an absolute value could not be checked there.
    EXPECT_EXIT(
        {
            core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
            u64 const owner = DataTween(data, "x", "1", 1.0f)->GetOwner();
            std::exit(owner == 1 && NextTweenOwner() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Compares differences only, as the counter is shared by the whole process and its current value
// depends on the tests that ran before. The tween draws its number without having been started.
TEST(Tweens, OwnersCountUpAcrossTweens)
{
    u64 const first = NextTweenOwner();
    EXPECT_EQ(NextTweenOwner(), first + 1);
    core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
    EXPECT_EQ(DataTween(data, "x", "1", 1.0f)->GetOwner(), first + 2);
}

// In the first part the call uses no time, so the tween behind it receives the full 0.5 s in the
// same update. In the second a parallel pass lasts as long as its longest step, 0.9 s, so two
// passes take 1.8 s.
TEST(TweenGroups, TimeCarriesThroughCallsAndParallels)
{
    core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
    auto sequence = core::MakeRef<TweenSequence>(core::DefaultAllocator());
    sequence->Call([] {}).Add(core::RefPtr<Action>(DataTween(data, "x", "10", 1.0f).Get()));
    sequence->Start();
    sequence->Update(TweenSeconds(0.5));
    EXPECT_NEAR(FieldNumber(*data, "x"), 5.0, 1e-4) << "a call hands the whole slice on";

    auto parallel = core::MakeRef<TweenParallel>(core::DefaultAllocator());
    parallel->Wait(0.7f).Wait(0.9f).Repeat(2);
    parallel->Start();
    parallel->Update(TweenSeconds(1.0));
    EXPECT_EQ(parallel->PassCount(), 1u);
    EXPECT_FALSE(parallel->IsFinished());
    // The second pass received 0.1 s: its 0.7 s wait needs 0.6 s more.
    parallel->Update(TweenSeconds(0.59));
    EXPECT_FALSE(parallel->IsFinished());
    parallel->Update(TweenSeconds(0.22));
    EXPECT_TRUE(parallel->IsFinished());
}

// An empty sequence uses no time, so its first update finishes it and the whole 0.25 s is left
// over as overrun.
TEST(TweenGroups, EmptyGroupsAndRepeatCounts)
{
    auto empty = core::MakeRef<TweenSequence>(core::DefaultAllocator());
    empty->Start();
    empty->Update(TweenSeconds(0.25));
    EXPECT_TRUE(empty->IsFinished());
    EXPECT_NEAR(static_cast<f64>(empty->GetOverrun()) / 1e9, 0.25, 1e-6);
    auto forever = core::MakeRef<TweenParallel>(core::DefaultAllocator());
    forever->Repeat(-1);
    forever->Start();
    forever->Update(TweenSeconds(0.25));
    // A pass without steps takes no time, so an endless empty group would never use up its slice.
    // The count shows that one update ends after 64 passes, with the group still running.
    EXPECT_EQ(forever->PassCount(), 64u);
    EXPECT_FALSE(forever->IsFinished());
    // Repeat counts of 0 and 1 both mean a single pass, even when the update is far longer than
    // the steps.
    for (i32 repeat : {0, 1})
    {
        int calls = 0;
        auto once = core::MakeRef<TweenSequence>(core::DefaultAllocator());
        once->Call([&] { ++calls; }).Wait(1.0f).Repeat(repeat);
        once->Start();
        once->Update(TweenSeconds(5.0));
        EXPECT_TRUE(once->IsFinished()) << repeat;
        EXPECT_EQ(calls, 1) << repeat;
    }
}

// The second pass must read the field again instead of reusing the start from the first. The call
// sets it to 4 at the end of pass one, so halfway through pass two it is 4 + (10 - 4) * 0.5 = 7; a
// kept start of 0 would give 5.
TEST(TweenGroups, ARepeatingSequenceRecapturesStartValues)
{
    core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
    data->Set(u8"x", core::Variant::From<f64>(0.0));
    core::RefPtr<Tween> step =
        core::MakeRef<Tween>(core::DefaultAllocator(), String(u8"x"), String(u8"10"), 1.0f, Easing());
    Easing linear;
    linear.m_kind = 0;
    step->Ease(linear).TargetData(data);
    auto sequence = core::MakeRef<TweenSequence>(core::DefaultAllocator());
    sequence->Add(core::RefPtr<Action>(step.Get())).Call([&] { data->Set(u8"x", core::Variant::From<f64>(4.0)); });
    sequence->Repeat(2);
    sequence->Start();
    sequence->Update(TweenSeconds(1.0));
    sequence->Update(TweenSeconds(0.5));
    EXPECT_NEAR(FieldNumber(*data, "x"), 7.0, 1e-4);
}

// Stopping ends the group and its steps without running the finish callback, and time given to it
// afterwards changes nothing.
TEST(TweenGroups, StopFiresNothingAndCallsMayChangeTheirGroup)
{
    int finished = 0;
    auto stopped = core::MakeRef<TweenSequence>(core::DefaultAllocator());
    stopped->Wait(1.0f).OnFinished([&] { ++finished; });
    stopped->Start();
    stopped->Stop();
    stopped->Update(TweenSeconds(2.0));
    EXPECT_TRUE(stopped->IsFinished());
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(stopped->StepAt(0)->IsDone());

    core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
    auto growing = core::MakeRef<TweenSequence>(core::DefaultAllocator());
    // The callback adds 20 steps to the sequence that is just running it, so the group cannot rely
    // on a step list that stays put during a call. The new tweens have no duration and finish
    // within the same update; with the call itself that makes 21 steps.
    growing->Call(
        [&]
        {
            for (int i = 0; i < 20; ++i)
                growing->Add(core::RefPtr<Action>(DataTween(data, "g", "1", 0.0f).Get()));
        });
    growing->Start();
    growing->Update(TweenSeconds(0.1));
    EXPECT_TRUE(growing->IsFinished());
    EXPECT_EQ(growing->StepCount(), 21u);
    EXPECT_EQ(FieldNumber(*data, "g"), 1.0);

    int later = 0;
    auto stopping = core::MakeRef<TweenParallel>(core::DefaultAllocator());
    // The first call stops the group while it is going through its steps, so the second must not
    // run in that same pass, and finished, shared with the first part of the test, stays 0.
    stopping->Call([&] { stopping->Stop(); }).Call([&] { ++later; }).OnFinished([&] { ++finished; });
    stopping->Start();
    stopping->Update(TweenSeconds(0.1));
    EXPECT_TRUE(stopping->IsFinished());
    EXPECT_EQ(later, 0);
    EXPECT_EQ(finished, 0);
}

// ---- Float tweens through a setter's typed form ----

std::string FloatBits(f32 value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", std::bit_cast<u32>(value));
    return text;
}

// One float behind three reflected names: "level" reaches the setter's typed
// form, "variantLevel" only the Variant setter (its function is another one
// calling the same setter) and "lockedLevel" has a typed form but is
// read-only. Each write is logged, then a listener may run.
class TweenLevelNode final : public Node
{
public:
    // Ends in the same SetLevel as the typed path, so both names leave the same log lines and any
    // difference must come from how the tween writes.
    static core::Status VariantSet(core::Instance const& self, core::Variant const& value)
    {
        return core::detail::SetterPropertySet<TweenLevelNode, f32, &TweenLevelNode::SetLevel>(self, value);
    }
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = []
        {
            core::TypeBuilder<TweenLevelNode> builder("TweenLevelNode", "rtti::test", &Node::StaticType());
            builder.AccessorProperty<&TweenLevelNode::GetLevel, &TweenLevelNode::SetLevel>("level")
                .AccessorProperty<&TweenLevelNode::GetLevel, &TweenLevelNode::SetLevel>("variantLevel")
                .AccessorProperty<&TweenLevelNode::GetLevel, &TweenLevelNode::SetLevel>("lockedLevel");
            // The indices follow the order of the AccessorProperty calls above: 1 is
            // "variantLevel" and 2 is "lockedLevel". Reordering those calls without changing these
            // lines would patch the wrong properties.
            core::TypeData built = builder.Build();
            built.properties[1].set = &TweenLevelNode::VariantSet;
            built.properties[2].flags = core::PropertyFlags::ReadOnly;
            return built;
        }();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // The log line marks the exact moment the node dies, which lets tests check that a dropped
    // node outlives the step it is in.
    ~TweenLevelNode() override
    {
        if (log != nullptr)
            log->push_back(name + " destroyed");
    }
    f32 GetLevel() const { return level; }
    // The listener runs between the two log lines, so whatever it triggers shows up inside the
    // write. The node must still exist when it returns, since name and log are read again; a
    // listener that drops its own node thus depends on whoever runs the tween holding a reference.
    void SetLevel(f32 value)
    {
        level = value;
        if (log != nullptr)
            log->push_back(name + " set " + FloatBits(value));
        if (onSet)
            onSet(*this);
        if (log != nullptr)
            log->push_back(name + " set end");
    }

    // The reference model uses the same 2.5 as its start value; the two must change together.
    f32 level = 2.5f;
    std::string name;
    std::vector<std::string>* log = nullptr;
    std::function<void(TweenLevelNode&)> onSet;
};

class TweenLevelRoot final : public Node
{
public:
    TweenLevelRoot() : table(core::MakeRef<ElementTable>(core::DefaultAllocator())) {}
    // Clears the running tweens while the root is still complete. Left to the members' own
    // destruction, they would go after this destructor's body, when the overrides below no longer
    // apply.
    ~TweenLevelRoot() override { manager.Clear(); }
    ActionManager* GetActionManager() override { return &manager; }
    ElementTable* GetElementTable() override { return table.Get(); }

    core::RefPtr<ElementTable> table;
    ActionManager manager;
};

// Two logged nodes under a root whose manager runs their tweens (aimed
// through element handles), all of one property name.
struct LevelRig
{
    // Name and log are set before the node joins the root, so its later writes are already
    // recorded.
    explicit LevelRig(char const* propertyName) : property(propertyName)
    {
        for (int k = 0; k < 2; ++k)
        {
            core::RefPtr<TweenLevelNode> node = core::MakeRef<TweenLevelNode>(core::DefaultAllocator());
            node->name = "n" + std::to_string(k);
            node->log = &log;
            root->AddChild(node.Get());
            nodes.push_back(node);
        }
    }
    // Without this, nodes dying with the rig would append "destroyed" lines, and one kept alive
    // elsewhere would hold a dangling log pointer. Entries emptied by Drop are null and are
    // skipped.
    ~LevelRig()
    {
        for (core::RefPtr<TweenLevelNode> const& node : nodes)
        {
            if (node)
                node->log = nullptr;
        }
    }
    // Creates the tween without running it, so that a test can still set delay, repeat or spring.
    // The callback captures the rig itself, which must stay alive while the tween can finish; the
    // name is copied.
    core::RefPtr<Tween> Make(int k, char const* to, f32 duration, char const* easing)
    {
        core::RefPtr<Tween> tween =
            nodes[static_cast<usize>(k)]->CreateTween(View(property), View(to), duration, View(easing));
        std::string const name = "n" + std::to_string(k);
        tween->OnFinished([this, name] { log.push_back(name + " finished"); });
        return tween;
    }
    void Run(int k, core::RefPtr<Tween> const& tween) { nodes[static_cast<usize>(k)]->RunAction(tween); }
    // RemoveChild gives up the root's reference while the entry in nodes still keeps the pointer
    // valid; clearing the entry then gives up the rig's own. The node dies here unless something
    // else, such as a step in progress, still holds it.
    void Drop(int k)
    {
        TweenLevelNode* const node = nodes[static_cast<usize>(k)].Get();
        root->RemoveChild(node);
        nodes[static_cast<usize>(k)] = nullptr;
    }
    // An empty function and one that returns 1 are both of interest: the first asks the manager
    // for no scale at all, the second has it ask for each node.
    void Frame(core::Duration frame)
    {
        if (scaled)
            root->manager.Update(frame, [this](Node&) { return scale; });
        else
            root->manager.Update(frame, core::Function<float(Node&)>());
    }

    // Borrowed, not copied; the tests pass string literals.
    char const* property;
    std::vector<std::string> log;
    core::RefPtr<TweenLevelRoot> root = core::MakeRef<TweenLevelRoot>(core::DefaultAllocator());
    std::vector<core::RefPtr<TweenLevelNode>> nodes;
    bool scaled = false;
    float scale = 1.0f;
};

// What a float tween writes at each step, worked out here step by step:
// f32 seconds summed, the delay, cycles and ping-pong, the easing (a cubic
// Bézier solved by Newton from the previous step's parameter, else the cold
// solve), or a spring's semi-implicit Euler steps of at most 1/240 s; then
// from + (to - from) * eased. Empty while nothing is written.
struct ReferenceFloatTween
{
    // Repeats the easing operation by operation in f32, because the results are compared by their
    // bits: an equally accurate solver that rounds differently would fail the tests.
    f32 Eased(f32 x)
    {
        // Written as a negated range so that NaN takes this branch too, along with 0, 1 and the
        // kinds that are not curves.
        if (easing.m_kind != 1 || !(x > 0.0f && x < 1.0f))
            return easing.Evaluate(x);
        // The previous frame's parameter is close to the new one, so a few Newton steps usually
        // suffice. At first it is -1, which fails the loop's range test and leads straight to the
        // cold solve.
        f32 t = solvedT;
        for (int i = 0; i < 4 && t >= 0.0f && t <= 1.0f; ++i)
        {
            f32 const error = Easing::BezierAt(t, easing.m_x1, easing.m_x2) - x;
            if (std::fabs(error) < 1e-6f)
            {
                solvedT = t;
                return Easing::BezierAt(t, easing.m_y1, easing.m_y2);
            }
            f32 const slope = Easing::BezierSlope(t, easing.m_x1, easing.m_x2);
            // Dividing by a slope this flat would throw t far away, so the search is given up for
            // the cold solve below.
            if (std::fabs(slope) < 1e-6f)
                break;
            t -= error / slope;
        }
        // Stored so that the next frame can start from it, even though the warm search failed for
        // this one.
        solvedT = easing.SolveForX(x);
        return Easing::BezierAt(solvedT, easing.m_y1, easing.m_y2);
    }
    // The last write goes through the same formula with eased = 1 instead of using the end value
    // directly, so its rounding matches that of the other writes.
    f32 Mix(f32 eased) const { return from + (to - from) * eased; }
    // Advances the model by one slice and returns the value a tween writes for it, or nothing
    // during the delay and after the end. It returns the final value in the same call that sets
    // done, so a caller expects the write and the finish together.
    std::optional<f32> Step(core::Duration elapsed)
    {
        if (done)
            return std::nullopt;
        f32 const s = static_cast<f32>(static_cast<f64>(elapsed) / 1e9);
        // The time since the start in nanoseconds, rounded once to seconds.
        this->elapsed += elapsed;
        f64 const t = static_cast<f64>(this->elapsed) / 1e9 - static_cast<f64>(delay);
        // Before the delay is over nothing is written, while a time of exactly 0 does write the
        // start value. The negated test also sends NaN this way.
        if (!(t >= 0.0))
            return std::nullopt;
        if (spring)
        {
            // On the slice that crosses the delay the spring moves only by the part behind it.
            // With slices of about 4.8 ms and a delay of 0.2 s, the 42nd ends at 201.6 ms, so it
            // moves by 1.6 ms. A full 16 ms slice is split into three steps of 1/240 s and a rest
            // of 3.5 ms.
            for (f32 left = static_cast<f64>(s) < t ? s : static_cast<f32>(t); left > 0.0f;)
            {
                f32 const d = left < 1.0f / 240.0f ? left : 1.0f / 240.0f;
                f32 const a = (-stiffness * (position - 1.0f) - damping * velocity) / mass;
                // Velocity is updated first and the position then uses the new one; this is the
                // semi-implicit form, and swapping the two lines would change the written bits.
                velocity += a * d;
                position += velocity * d;
                left -= d;
            }
            // Ends once both distance and speed are below 0.001; testing distance alone would stop
            // a spring that is just passing through its target. A state that is no longer finite
            // ends here too, and both cases write the exact end.
            if (!std::isfinite(position) || !std::isfinite(velocity) ||
                (std::fabs(1.0f - position) < 0.001f && std::fabs(velocity) < 0.001f))
            {
                done = true;
                return Mix(1.0f);
            }
            return Mix(position);
        }
        i32 const cycles = repeat > 1 ? repeat : 1;
        // Preset to the last cycle for the case where the tween ends in this step. With two
        // ping-pong cycles that is index 1, an odd one, so p = 1 is mirrored to 0 and the final
        // write is the start value.
        f64 cycle = static_cast<f64>(cycles - 1);
        f32 p = 1.0f;
        f64 const q = duration > 0.0f ? t / static_cast<f64>(duration) : 0.0;
        // A negative repeat never meets the second condition, so such a tween goes on unless its
        // duration is 0. Cycles is 1 for it, but that number is then not used to end it.
        if (duration <= 0.0f || (repeat >= 0 && q >= static_cast<f64>(cycles)))
            done = true;
        else
        {
            // A time of 1.3 durations gives cycle 1 and p = 0.3; in ping-pong that cycle runs
            // backwards and the easing is read at 0.7.
            cycle = std::floor(q);
            p = static_cast<f32>(q - cycle);
            if (!(p >= 0.0f && p <= 1.0f))
                p = 0.0f;
        }
        bool const backwards = pingPong && std::fmod(cycle, 2.0) == 1.0;
        return Mix(Eased(backwards ? 1.0f - p : p));
    }

    Easing easing;
    f32 duration = 1.0f;
    f32 delay = 0.0f;
    i32 repeat = 1;
    bool pingPong = false;
    bool spring = false;
    f32 stiffness = 170.0f;
    f32 damping = 26.0f;
    f32 mass = 1.0f;
    f32 from = 0.0f;
    f32 to = 0.0f;
    core::Duration elapsed = 0;
    // Lies outside [0, 1] on purpose, which marks that no parameter has been solved yet.
    f32 solvedT = -1.0f;
    // The spring moves in shares of the way, from 0 to a rest position of 1, whatever the values
    // of from and to; Mix turns the share into the value.
    f32 position = 0.0f;
    f32 velocity = 0.0f;
    bool done = false;
};

// The frame a time scale makes of it, as the manager hands it over; empty
// when the scale pauses the step.
std::optional<core::Duration> ScaledFrame(core::Duration frame, float scale)
{
    if (scale == 1.0f)
        return frame;
    if (!(scale > 0.0f))
        return std::nullopt;
    f32 const dt = static_cast<f32>(frame) / 1e9f;
    return static_cast<core::Duration>(static_cast<f64>(scale) * static_cast<f64>(dt) * 1e9);
}

// Looks the property up by name so that callers do not depend on the order of registration. An
// unknown name is reported as a failure, and the first property is returned just to have something
// valid to refer to.
core::PropertyInfo const& LevelProperty(char const* name)
{
    core::TypeInfo const& type = TweenLevelNode::StaticType();
    for (u32 i = 0; i < type.propertyCount; ++i)
    {
        if (std::string(type.properties[i].name) == name)
            return type.properties[i];
    }
    ADD_FAILURE() << name;
    return type.properties[0];
}

// Plays each row twice, once by way of each property name, and compares the complete log of each
// frame with what the model predicts. An unexpected write fails as surely as a missing one, so the
// idle frames after the end are tested too. Finally the values of both runs are compared with each
// other.
TEST(Tweens, FloatWritesMatchTheVariantSetterAndTheReferenceStepForStep)
{
    // The rig's two names take the two paths.
    ASSERT_NE(core::TypedWriteOf(LevelProperty("level")), nullptr);
    ASSERT_EQ(core::TypedWriteOf(LevelProperty("variantLevel")), nullptr);
    struct Case
    {
        char const* name;
        char const* easing;
        char const* to;
        f32 duration;
        f32 delay;
        i32 repeat;
        bool pingPong;
        bool spring;
        core::Duration frame;
        int frames;
        // Cycled through frame by frame; none runs without a scale function.
        std::vector<float> scales;
    };
    Case const cases[] = {
        {"ease-out", "ease-out", "7.25", 1.0f, 0.0f, 1, false, false, 16000000, 70, {}},
        {"linear after a delay", "linear", "-3", 0.5f, 0.1f, 1, false, false, 16000000, 45, {}},
        {"steps ping-pong twice", "steps(4, jump-end)", "10", 0.25f, 0.0f, 2, true, false, 16000000, 40, {}},
        {"overshooting curve, half speed",
         "cubic-bezier(0.34, 1.56, 0.64, 1)",
         "100",
         0.6f,
         0.0f,
         1,
         false,
         false,
         16000000,
         90,
         {0.5f}},
        {"ease-in-out forever, paused and doubled",
         "ease-in-out",
         "1",
         0.3f,
         0.05f,
         -1,
         true,
         false,
         16000000,
         80,
         {1.0f, 0.0f, 2.0f, -1.0f, 1.5f}},
        {"three cycles of long frames", "ease", "4", 0.2f, 0.0f, 3, false, false, 50000000, 16, {}},
        {"spring", "ease", "9", 0.0f, 0.0f, 1, false, true, 16000000, 200, {}},
        {"spring after a delay at a third", "ease", "-9", 0.0f, 0.2f, 1, false, true, 16000000, 200, {0.3f}},
        {"no duration", "linear", "6", 0.0f, 0.0f, 1, false, false, 16000000, 3, {}},
    };
    for (Case const& c : cases)
    {
        std::vector<std::vector<u32>> shown;
        for (char const* property : {"level", "variantLevel"})
        {
            SCOPED_TRACE(std::string(c.name) + " via " + property);
            LevelRig rig(property);
            core::RefPtr<Tween> tween = rig.Make(0, c.to, c.duration, c.easing);
            // Set before the tween runs; the reference below receives the same settings and must
            // be kept in step with them.
            tween->Delay(c.delay).Repeat(c.repeat).PingPong(c.pingPong);
            if (c.spring)
                tween->Spring(170.0f, 26.0f, 1.0f);
            rig.Run(0, tween);
            rig.scaled = !c.scales.empty();
            ReferenceFloatTween reference;
            // Dereferenced without a check, so each easing text in the table has to be one that
            // ParseEasing accepts.
            reference.easing = *ParseEasing(View(c.easing));
            reference.duration = c.duration;
            reference.delay = c.delay;
            reference.repeat = c.repeat;
            reference.pingPong = c.pingPong;
            reference.spring = c.spring;
            reference.from = 2.5f;
            reference.to = std::stof(c.to);
            std::vector<u32> values;
            for (int f = 0; f < c.frames; ++f)
            {
                // The scales repeat over the frames: with 1, 0, 2, -1, 1.5 the second and fourth
                // frame of each five are paused, and their expected log is empty.
                rig.scale = rig.scaled ? c.scales[static_cast<usize>(f) % c.scales.size()] : 1.0f;
                rig.log.clear();
                rig.Frame(c.frame);
                std::vector<std::string> expected;
                if (std::optional<core::Duration> const step = ScaledFrame(c.frame, rig.scale))
                {
                    if (std::optional<f32> const value = reference.Step(*step))
                    {
                        expected.push_back("n0 set " + FloatBits(*value));
                        expected.push_back("n0 set end");
                        // The finish callback belongs to the same frame as the last write and
                        // comes after the setter has returned.
                        if (reference.done)
                            expected.push_back("n0 finished");
                    }
                }
                ASSERT_EQ(rig.log, expected) << "frame " << f;
                values.push_back(std::bit_cast<u32>(rig.nodes[0]->GetLevel()));
            }
            EXPECT_EQ(tween->IsDone(), reference.done);
            // A finished tween must also have left the manager; an endless one is still counted
            // when its frames run out.
            EXPECT_EQ(rig.root->manager.Count(), reference.done ? 0u : 1u);
            shown.push_back(values);
        }
        EXPECT_EQ(shown[0], shown[1]) << c.name;
    }
}

// The log with written values left out, for orders alone.
std::vector<std::string> WriteOrder(std::vector<std::string> const& log)
{
    std::vector<std::string> order;
    for (std::string const& line : log)
    {
        std::string::size_type const at = line.find(" set ");
        order.push_back(at != std::string::npos && line.compare(at, 8, " set end") != 0 ? line.substr(0, at + 4)
                                                                                        : line);
    }
    return order;
}

// Checks what happens when a listener or a finish callback changes the scene in the middle of a
// frame. Both tweens last 40 ms and frames are 16 ms, so without interference they write at 16, 32
// and 48 ms, finish on the third frame and leave the fourth empty. Each row states the expected
// order, and both property names must give identical logs.
TEST(Tweens, ListenersDuringFloatWritesSeeTheVariantSettersOrder)
{
    struct Row
    {
        char const* what;
        // Two running tweens: n0's, then n1's; 40 ms each unless changed here.
        std::function<void(LevelRig&, std::vector<core::RefPtr<Tween>>&)> setUp;
        // Run before frame f (from 0).
        std::function<void(LevelRig&, int)> beforeFrame;
        std::vector<std::vector<std::string>> frames;
    };
    std::vector<Row> const rows = {
        {"a node dropped between frames leaves without its callback",
         {},
         [](LevelRig& rig, int f)
         {
             // Runs after the log was cleared, so the node's destruction is the first line of the
             // third frame. Its tween then disappears without a finish line.
             if (f == 2)
                 rig.Drop(0);
         },
         {{"n0 set", "n0 set end", "n1 set", "n1 set end"},
          {"n0 set", "n0 set end", "n1 set", "n1 set end"},
          {"n0 destroyed", "n1 set", "n1 set end", "n1 finished"},
          {}}},
        {"a node dropped by its listener lives through its step",
         [](LevelRig& rig, std::vector<core::RefPtr<Tween>>&)
         {
             // The counter lives inside the stored lambda, which is why it is mutable. The drop
             // comes in the middle of the second write, yet "n0 set end" is still logged before
             // "n0 destroyed".
             rig.nodes[0]->onSet = [&rig, steps = 0](TweenLevelNode&) mutable
             {
                 if (++steps == 2)
                     rig.Drop(0);
             };
         },
         {},
         {{"n0 set", "n0 set end", "n1 set", "n1 set end"},
          {"n0 set", "n0 set end", "n0 destroyed", "n1 set", "n1 set end"},
          {"n1 set", "n1 set end", "n1 finished"},
          {}}},
        {"a node dropped on its last write is finished first",
         [](LevelRig& rig, std::vector<core::RefPtr<Tween>>&)
         {
             rig.nodes[0]->onSet = [&rig, steps = 0](TweenLevelNode&) mutable
             {
                 // The third write is the final one. The tween still counts as finished although
                 // its node was dropped during that write, and the callback runs before the node
                 // dies.
                 if (++steps == 3)
                     rig.Drop(0);
             };
         },
         {},
         {{"n0 set", "n0 set end", "n1 set", "n1 set end"},
          {"n0 set", "n0 set end", "n1 set", "n1 set end"},
          {"n0 set", "n0 set end", "n0 finished", "n0 destroyed", "n1 set", "n1 set end", "n1 finished"},
          {}}},
        {"a listener removing its own tween",
         [](LevelRig& rig, std::vector<core::RefPtr<Tween>>&) {
             // Fires on the first write already, so the tween writes once, never finishes, and n1
             // carries on in the same frame.
             rig.nodes[0]->onSet = [&rig](TweenLevelNode& node)
             { rig.root->manager.RemoveAllActionsFromTarget(&node); };
         },
         {},
         {{"n0 set", "n0 set end", "n1 set", "n1 set end"},
          {"n1 set", "n1 set end"},
          {"n1 set", "n1 set end", "n1 finished"},
          {}}},
        {"a listener cancelling the next tween",
         [](LevelRig& rig, std::vector<core::RefPtr<Tween>>& tweens)
         {
             rig.nodes[0]->onSet = [&rig, &tweens, steps = 0](TweenLevelNode&) mutable
             {
                 // The second tween is cancelled before its turn in this frame, so it must be
                 // skipped at once and not get one last write.
                 if (++steps == 2)
                     tweens[1]->Cancel();
             };
         },
         {},
         {{"n0 set", "n0 set end", "n1 set", "n1 set end"},
          {"n0 set", "n0 set end"},
          {"n0 set", "n0 set end", "n0 finished"},
          {}}},
        {"a listener removing the next tween",
         [](LevelRig& rig, std::vector<core::RefPtr<Tween>>&)
         {
             // The next tween is removed before it has ever written, so n1 does not appear in the
             // log at all.
             rig.nodes[0]->onSet = [&rig](TweenLevelNode&)
             { rig.root->manager.RemoveAllActionsFromTarget(rig.nodes[1].Get()); };
         },
         {},
         {{"n0 set", "n0 set end"}, {"n0 set", "n0 set end"}, {"n0 set", "n0 set end", "n0 finished"}, {}}},
        {"a listener starting a tween that runs the same frame",
         [](LevelRig& rig, std::vector<core::RefPtr<Tween>>& tweens)
         {
             // Only n0's tween is left at the start. The one added during the second frame runs
             // for 20 ms and gets the full 16 ms of the frame it was added in, then finishes on
             // the next at 32 ms.
             tweens.pop_back();
             rig.nodes[0]->onSet = [&rig, &tweens, steps = 0](TweenLevelNode&) mutable
             {
                 if (++steps != 2)
                     return;
                 tweens.push_back(rig.Make(1, "8", 0.02f, "linear"));
                 rig.Run(1, tweens.back());
             };
         },
         {},
         {{"n0 set", "n0 set end"},
          {"n0 set", "n0 set end", "n1 set", "n1 set end"},
          {"n0 set", "n0 set end", "n0 finished", "n1 set", "n1 set end", "n1 finished"},
          {}}},
        {"a finish callback dropping the node",
         [](LevelRig& rig, std::vector<core::RefPtr<Tween>>& tweens)
         {
             // Takes the place of the callback set by Make, so it has to log the finish line
             // itself. The node is destroyed only after that line.
             tweens[0]->OnFinished(
                 [&rig]
                 {
                     rig.log.push_back("n0 finished");
                     rig.Drop(0);
                 });
         },
         {},
         {{"n0 set", "n0 set end", "n1 set", "n1 set end"},
          {"n0 set", "n0 set end", "n1 set", "n1 set end"},
          {"n0 set", "n0 set end", "n0 finished", "n0 destroyed", "n1 set", "n1 set end", "n1 finished"},
          {}}},
    };
    for (Row const& row : rows)
    {
        std::vector<std::vector<std::string>> logs;
        for (char const* property : {"level", "variantLevel"})
        {
            SCOPED_TRACE(std::string(row.what) + " via " + property);
            LevelRig rig(property);
            std::vector<core::RefPtr<Tween>> tweens = {rig.Make(0, "5", 0.04f, "ease-out"),
                                                       rig.Make(1, "7", 0.04f, "linear")};
            // Runs before the tweens are started, so listeners are in place for the first write
            // and a row can still change the list of tweens.
            if (row.setUp)
                row.setUp(rig, tweens);
            for (usize k = 0; k < tweens.size(); ++k)
                rig.Run(static_cast<int>(k), tweens[k]);
            std::vector<std::string> all;
            for (usize f = 0; f < row.frames.size(); ++f)
            {
                rig.log.clear();
                if (row.beforeFrame)
                    row.beforeFrame(rig, static_cast<int>(f));
                rig.Frame(16000000);
                EXPECT_EQ(WriteOrder(rig.log), row.frames[f]) << "frame " << f;
                all.insert(all.end(), rig.log.begin(), rig.log.end());
            }
            logs.push_back(all);
        }
        // The values too, bit for bit.
        EXPECT_EQ(logs[0], logs[1]) << row.what;
    }
}

// Has two parts: a read-only property must not be written even though a typed form for it exists,
// and data tweens must follow the same easing steps as the float tweens.
TEST(Tweens, ReadOnlyFloatsStayAndDataFieldsFollowTheReference)
{
    // A typed form exists, yet the flag keeps the value.
    ASSERT_NE(core::TypedWriteOf(LevelProperty("lockedLevel")), nullptr);
    LevelRig rig("lockedLevel");
    core::RefPtr<Tween> locked = rig.Make(0, "9", 0.05f, "ease-out");
    rig.Run(0, locked);
    std::vector<std::string> all;
    for (int f = 0; f < 5; ++f)
    {
        rig.Frame(16000000);
        all.insert(all.end(), rig.log.begin(), rig.log.end());
        rig.log.clear();
    }
    // The tween runs its full time and finishes normally; only the writes are missing, so no "set"
    // line appears in five frames.
    EXPECT_EQ(all, std::vector<std::string>{"n0 finished"});
    EXPECT_EQ(std::bit_cast<u32>(rig.nodes[0]->GetLevel()), std::bit_cast<u32>(2.5f));

    // Data fields mix in doubles from the same eased progress.
    for (char const* easing : {"linear", "ease-out", "steps(3)"})
    {
        core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
        data->Set(u8"x", core::Variant::From<f64>(1.5));
        core::RefPtr<Tween> tween = DataTween(data, "x", "-4", 0.3f);
        tween->Ease(*ParseEasing(View(easing))).Delay(0.02f);
        tween->Start();
        ReferenceFloatTween reference;
        reference.easing = *ParseEasing(View(easing));
        reference.duration = 0.3f;
        reference.delay = 0.02f;
        // Running from 0 to 1 makes the model return the eased share itself. The test then mixes
        // it in doubles as a data field does, here 1.5 - 5.5 * share, and can compare for
        // equality.
        reference.from = 0.0f;
        reference.to = 1.0f;
        for (int f = 0; f < 25; ++f)
        {
            tween->Update(16000000);
            std::optional<f32> const eased = reference.Step(16000000);
            // The first 16 ms frame lies within the 20 ms delay, where the model returns nothing
            // and there is no write to compare.
            if (eased)
            {
                EXPECT_EQ(FieldNumber(*data, "x"), 1.5 + (-4.0 - 1.5) * static_cast<f64>(*eased))
                    << easing << " frame " << f;
            }
        }
        EXPECT_TRUE(tween->IsFinished()) << easing;
    }
}

// A running tween retargeted to its own end text, whole or in part, moves as
// one given a copy of those bytes: the text is read after it was replaced.
TEST(Tweens, RetargetToItsOwnTextMatchesACopy)
{
    // A text of 43 characters next to the three of "250", so that both a short and a long stored
    // text are replaced by a piece of themselves.
    std::string const longEnd = "25." + std::string(40, '0');
    struct Case
    {
        std::string end;
        core::u64 from;
    };
    // From is the offset into the end text: "250" from 1 is the end value 50, while from 0 the
    // whole text is given back.
    Case const cases[] = {{"250", 1}, {"250", 0}, {longEnd, 0}, {longEnd, 1}};
    for (Case const& c : cases)
    {
        std::string const copy = c.end.substr(c.from);
        // Two separate scenes take the same frames, so the one difference between them is where
        // the new end text comes from.
        TweenScene own;
        TweenScene fresh;
        core::RefPtr<Tween> ownTween = own.widget->Animate(u8"boxWidth", View(c.end.c_str()), 1.0f, u8"linear");
        core::RefPtr<Tween> freshTween = fresh.widget->Animate(u8"boxWidth", View(c.end.c_str()), 1.0f, u8"linear");
        own.Frame(0.25);
        fresh.Frame(0.25);
        ownTween->Retarget(ownTween->GetTargetText().SubStr(c.from, copy.size()));
        freshTween->Retarget(View(copy.c_str()));
        EXPECT_EQ(Text(ownTween->GetTargetText()), copy);
        for (int frame = 0; frame < 3; ++frame)
        {
            own.Frame(0.25);
            fresh.Frame(0.25);
            // Exact equality is fair here, as both tweens do the same float operations on the same
            // numbers; a text read wrongly would give another end value and show on the first
            // frame.
            EXPECT_EQ(own.widget->GetBoxWidth(), fresh.widget->GetBoxWidth()) << c.end << " from " << c.from;
        }
    }
}

} // namespace
