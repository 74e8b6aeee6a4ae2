// Easing curves and springs against references worked out apart from the
// engine by Python with mpmath at 30 digits: the thirty named curves from
// their textbook closed forms, CSS cubic Béziers by solving the curve's x(t)
// exactly, the CSS step function as the CSS easing rules spell it, and a
// spring's motion from the closed-form damped harmonic oscillator.
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Style/Easing.h"
#include "Foundation/Gui/Style/Tween.h"
#include "Support/PythonPeer.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::View;

// Each record is one line: a kind word, the inputs, then the expected numbers. Inputs are rounded
// to single precision before the reference is worked out and printed with nine significant digits,
// which brings the same float back when read, so both sides evaluate the same x. Expected values
// carry seventeen digits, enough for a double to survive the round trip. The frame lists and the
// order of the tween cases are repeated in the tests below, so a change on one side needs the same
// change on the other.
char const* const kMotionPeerScript = R"PY(
import sys, struct
from fractions import Fraction
F = Fraction
import mpmath
from mpmath import mpf
mpmath.mp.dps = 30
out = open(sys.argv[-1], 'w')

def f32(v):
    return struct.unpack('f', struct.pack('f', float(v)))[0]

# Inputs as the engine holds them: single precision, read back exactly.
xs = sorted(set([f32(k / 256) for k in range(257)] + [f32(k / 997) for k in range(998)] +
                [f32(v) for v in (1e-7, 1e-3, 0.36363637, 0.72727275, 0.90909094, 0.5 - 2**-25, 0.5 + 2**-24, 1 - 2**-24)]))

pi = mpmath.pi
def bounce(t):
    n1, d1 = mpf('7.5625'), mpf('2.75')
    if t < 1 / d1: return n1 * t * t
    if t < 2 / d1: t = t - mpf('1.5') / d1; return n1 * t * t + mpf('0.75')
    if t < mpf('2.5') / d1: t = t - mpf('2.25') / d1; return n1 * t * t + mpf('0.9375')
    t = t - mpf('2.625') / d1; return n1 * t * t + mpf('0.984375')
c1 = mpf('1.70158'); c2 = c1 * mpf('1.525')
def half(t, e_in):
    return e_in(2 * t) / 2 if t < mpf('0.5') else 1 - e_in(2 - 2 * t) / 2
def power(p):
    e_in = lambda t: t ** p
    return [e_in, lambda t: 1 - (1 - t) ** p, lambda t: half(t, e_in)]
def expo_in(t): return mpf(0) if t == 0 else mpf(2) ** (10 * t - 10)
def circ_in(t): return 1 - mpmath.sqrt(1 - t * t)
def back_in(t): return (c1 + 1) * t ** 3 - c1 * t ** 2
def back_in2(t): return (c2 + 1) * t ** 3 - c2 * t ** 2
def elastic(t, p):
    s = p / 4
    return -(mpf(2) ** (10 * (t - 1))) * mpmath.sin((t - 1 - s) * 2 * pi / p)
curves = {
 'sine': [lambda t: 1 - mpmath.cos(t * pi / 2), lambda t: mpmath.sin(t * pi / 2), lambda t: -(mpmath.cos(pi * t) - 1) / 2],
 'quad': power(2), 'cubic': power(3), 'quart': power(4), 'quint': power(5),
 'expo': [expo_in, lambda t: mpf(1) if t == 1 else 1 - mpf(2) ** (-10 * t),
          lambda t: mpf(0) if t == 0 else (mpf(1) if t == 1 else half(t, expo_in))],
 'circ': [circ_in, lambda t: mpmath.sqrt(1 - (t - 1) ** 2), lambda t: half(t, circ_in)],
 'back': [back_in, lambda t: 1 - back_in(1 - t), lambda t: half(t, back_in2)],
 'elastic': [lambda t: t if t in (0, 1) else elastic(t, mpf('0.3')),
             lambda t: t if t in (0, 1) else 1 - elastic(1 - t, mpf('0.3')),
             lambda t: t if t in (0, 1) else half(t, lambda u: elastic(u, mpf('0.45')))],
 'bounce': [lambda t: 1 - bounce(1 - t), bounce, lambda t: half(t, lambda u: 1 - bounce(1 - u))],
}
modes = ['ease-in-', 'ease-out-', 'ease-in-out-']
for family in ['sine', 'quad', 'cubic', 'quart', 'quint', 'expo', 'circ', 'back', 'elastic', 'bounce']:
    for m in range(3):
        for x in xs:
            out.write('named %s%s %.9g %.17g\n' % (modes[m], family, x, curves[family][m](mpf(x))))

# Cubic Béziers: the engine's solve stops within 1e-6 of x, so the answer is
# any y the curve takes for an x within that tolerance (and the rounding of
# its single-precision x(t)); the peer gives the range of y over it.
def bez(t, a, b):
    return 3 * (1 - t) ** 2 * t * a + 3 * (1 - t) * t ** 2 * b + t ** 3
def t_of(x, x1, x2):
    x = min(max(x, mpf(0)), mpf(1))
    lo, hi = mpf(0), mpf(1)
    for _ in range(64):
        mid = (lo + hi) / 2
        if bez(mid, x1, x2) < x: lo = mid
        else: hi = mid
    return (lo + hi) / 2
controls = [(0.25, 0.1, 0.25, 1), (0.42, 0, 1, 1), (0, 0, 0.58, 1), (0.42, 0, 0.58, 1), (0, 0, 1, 1), (1, 0, 0, 1),
            (0, 1, 1, 0), (1, 1, 0, 0), (0, 0, 0, 1), (1, 0, 1, 1), (0.5, -2, 0.5, 3), (0, 2, 1, -1), (1, -1, 0, 2),
            (0.68, -0.55, 0.265, 1.55), (0.6, -0.28, 0.735, 0.045), (0.175, 0.885, 0.32, 1.275), (1, 1, 1, 1),
            (0, 0, 0, 0), (0.999, 0, 0.001, 1), (0.001, 0.3, 0.999, 0.7)]
import random
random.seed(20261231)
for _ in range(40):
    controls.append((random.choice([0.0, 1.0, random.random(), random.random()]), random.uniform(-2, 3),
                     random.choice([0.0, 1.0, random.random(), random.random()]), random.uniform(-2, 3)))
delta = mpf('1.6e-6')
for c in controls:
    x1, y1, x2, y2 = [mpf(f32(v)) for v in c]
    for x in xs[::9] + [xs[-1]]:
        ta, tb = t_of(mpf(x) - delta, x1, x2), t_of(mpf(x) + delta, x1, x2)
        ts = [ta, tb]
        # Turning points of y(t) inside the interval.
        qa, qb, qc = 3 * (3 * y1 - 3 * y2 + 1), 6 * (y2 - 2 * y1), 3 * y1
        if qa != 0:
            disc = qb * qb - 4 * qa * qc
            if disc >= 0:
                ts += [r for r in ((-qb + mpmath.sqrt(disc)) / (2 * qa), (-qb - mpmath.sqrt(disc)) / (2 * qa)) if ta < r < tb]
        elif qb != 0 and ta < -qc / qb < tb:
            ts.append(-qc / qb)
        ys = [bez(t, y1, y2) for t in ts]
        out.write('bezier %.9g %.9g %.9g %.9g %.9g %.17g %.17g\n' % (c[0], c[1], c[2], c[3], x, min(ys), max(ys)))

# The CSS step function (CSS Easing Functions, the step easing algorithm),
# without the before flag, on the exact value of each single-precision input.
for n in (1, 2, 3, 4, 5, 7, 10, 100, 1000):
    for jump, name in enumerate(['jump-start', 'jump-end', 'jump-none', 'jump-both']):
        if name == 'jump-none' and n < 2: continue
        inputs = xs + [f32(k / n) for k in range(n + 1)] + [f32(f32(k / n) - 2**-26) for k in range(1, n + 1)]
        for x in sorted(set(inputs)):
            if not (0 <= x <= 1): continue
            step = (Fraction(x) * n).__floor__()
            if name in ('jump-start', 'jump-both'): step += 1
            jumps = {'jump-start': n, 'jump-end': n, 'jump-none': n - 1, 'jump-both': n + 1}[name]
            if step < 0: step = 0
            if step > jumps: step = jumps
            out.write('steps %d %d %.9g %.17g\n' % (n, jump, x, Fraction(step, jumps)))

# A spring from 0 towards 1 at rest: m x'' = -k (x - 1) - c x'.
def spring(k, c, m, t):
    k, c, m, t = mpf(k), mpf(c), mpf(m), mpf(t.numerator) / t.denominator
    w0 = mpmath.sqrt(k / m); z = c / (2 * mpmath.sqrt(k * m))
    if z == 1:
        return 1 - (1 + w0 * t) * mpmath.exp(-w0 * t), w0 * w0 * t * mpmath.exp(-w0 * t)
    if z < 1:
        wd = w0 * mpmath.sqrt(1 - z * z); e = mpmath.exp(-z * w0 * t)
        x = 1 - e * (mpmath.cos(wd * t) + z * w0 / wd * mpmath.sin(wd * t))
        return x, e * (w0 * w0 / wd) * mpmath.sin(wd * t)
    q = mpmath.sqrt(z * z - 1); r1 = -w0 * (z - q); r2 = -w0 * (z + q)
    a = r2 / (r1 - r2); b = -1 - a
    return 1 + a * mpmath.exp(r1 * t) + b * mpmath.exp(r2 * t), a * r1 * mpmath.exp(r1 * t) + b * r2 * mpmath.exp(r2 * t)
frames = [1 / 60, 1 / 144, 0.05, 1 / 30, 0.001, 1 / 60, 0.02, 1 / 90]
for k, c, m in ((170, 26, 1), (100, 20, 1), (100, 40, 1), (170, 5, 1), (50, 10, 2), (400, 4, 1)):
    t = Fraction(0)
    for i in range(600):
        # The frame in whole nanoseconds, as the test hands it over.
        t += Fraction(int(frames[i % len(frames)] * 1e9 + 0.5), 10**9)
        x, v = spring(k, c, m, t)
        out.write('spring %g %g %g %d %.17g %.17g\n' % (k, c, m, i, x, v))

# Timed tweens over uneven frames: the frame times summed exactly, less the
# delay, in cycles of the duration (odd ones backwards under ping-pong), each
# eased by its Bézier, until the last cycle's end.
def bezier_range(x, x1, y1, x2, y2):
    ta, tb = t_of(x - delta, x1, x2), t_of(x + delta, x1, x2)
    ys = [bez(t, y1, y2) for t in (ta, tb)] + [bez(ta + (tb - ta) * k / 8, y1, y2) for k in range(1, 8)]
    return min(ys), max(ys)
tween_frames = [16666667, 8333333, 50000000, 1000000, 33333333, 16666666, 27000000, 3000000, 120000000]
for case, (duration, delay, repeat, pingpong, ease) in enumerate(
        [(0.7, 0.0, 1, 0, (0.25, 0.1, 0.25, 1)), (0.35, 0.2, 3, 1, (0.42, 0, 0.58, 1)), (1.3, 0.05, 2, 0, (0.68, -0.55, 0.265, 1.55)),
         (0.25, 0.0, -1, 1, (0.0, 0.0, 1.0, 1.0)), (0.5, 0.4, 4, 1, (0.175, 0.885, 0.32, 1.275))]):
    D, Dl = F(f32(duration)), F(f32(delay))
    x1, y1, x2, y2 = [mpf(f32(v)) for v in ease]
    elapsed = 0
    n = max(repeat, 1)
    for i in range(160):
        elapsed += tween_frames[(i * 7 + case) % len(tween_frames)]
        t = F(elapsed, 10**9) - Dl
        if t < 0:
            out.write('tween %d %d wait\n' % (case, i)); continue
        q = t / D
        if repeat >= 0 and q >= n:
            cycle, progress, done = n - 1, F(1), 1
        else:
            cycle = q.__floor__(); progress, done = q - cycle, 0
        if pingpong and cycle % 2 == 1: progress = 1 - progress
        lo, hi = bezier_range(mpf(progress.numerator) / progress.denominator, x1, y1, x2, y2)
        out.write('tween %d %d %d %.17g %.17g\n' % (case, i, done, 10 * lo, 10 * hi))
        if done: break
)PY";

// The peer's whole output, held so that the tests can pick out their own kind of line without
// running Python again.
struct PeerLines
{
    std::vector<std::string> lines;
    // True only when Python with mpmath was found and the script gave at least one line.
    bool ok = false;
};

// The function-local static runs the script on the first call and keeps the answer until the
// program ends, so the tests in one process share a single run and the returned reference stays
// valid.
PeerLines const& MotionPeer()
{
    static PeerLines const peer = [] {
        PeerLines result;
        // The bare import is tried first, so a machine without mpmath ends here with ok still
        // false and the long script is not started.
        if (foundation::testing::HasPythonPeer() && foundation::testing::RunPythonPeer("import mpmath", {}) == 0)
        {
            result.lines = foundation::testing::PythonPeerLines(kMotionPeerScript, {});
            result.ok = !result.lines.empty();
        }
        return result;
    }();
    return peer;
}

// A macro rather than a function because GTEST_SKIP returns from the function it stands in, which
// has to be the test body itself. It belongs at the top of a test, before the peer's lines are
// read. The caller writes the closing semicolon, and an else placed straight after it would bind
// to the hidden if.
#define REQUIRE_MOTION_PEER()                                                                                           \
    if (!MotionPeer().ok)                                                                                              \
    GTEST_SKIP() << "python3 with mpmath (python3-mpmath) is not installed"

// Gives the records of one kind in the order the script wrote them, each as a stream placed after
// the kind word. The tween and spring tests depend on that order, because they advance one object
// frame by frame as they read.
std::vector<std::istringstream> LinesOf(char const* kind)
{
    std::vector<std::istringstream> result;
    // The trailing space makes the whole word match, so asking for "step" would not pick up the
    // "steps" records.
    std::string const prefix = std::string(kind) + " ";
    for (std::string const& line : MotionPeer().lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            result.emplace_back(line.substr(prefix.size()));
    return result;
}

TEST(MotionReference, NamedCurvesFollowTheirClosedForms)
{
    // Thirty curves are sampled at 1,261 inputs: the 256ths and 997ths of the unit range, plus
    // eight values at or near places where a formula changes branch or rounding shows.
    REQUIRE_MOTION_PEER();
    int checked = 0;
    for (std::istringstream& in : LinesOf("named"))
    {
        std::string name;
        f32 x = 0.0f;
        f64 expected = 0.0;
        in >> name >> x >> expected;
        // The curve is found through its CSS-like name, so the parser's mapping from name to curve
        // is under test along with the arithmetic.
        Optional<Easing> const easing = ParseEasing(View(name.c_str()));
        ASSERT_TRUE(easing.HasValue()) << name;
        f64 const got = easing->Evaluate(x);
        // Single-precision constants and arithmetic; the elastic curves take
        // sines of up to 22 radians, whose argument carries the most rounding.
        f64 tolerance = 4e-6 + 2e-6 * std::fabs(expected);
        // The circular curves take the root of 1 - u^2, whose single-precision
        // rounding (2^-23) weighs most where that root nears 0.
        if (name.find("circ") != std::string::npos)
        {
            // The record does not say directly where the root went: ease-in returns 1 - root,
            // ease-out the root itself, and ease-in-out (1 - root) / 2 or (1 + root) / 2. Undoing
            // each form gives |1 - y|, |y| and |1 - 2y|, and the smallest of them never overstates
            // the true root, so the allowance is not too tight for any mode.
            f64 const root = std::fmin(std::fmin(std::fabs(expected), std::fabs(1.0 - expected)),
                                       std::fabs(1.0 - 2.0 * expected));
            // A rounding error d under a root r grows to about d / 2r, and to the square root of d
            // when r is 0. The added term follows that shape and keeps the divisor above zero: at
            // r = 0 it allows about 3.5e-4, at r = 1/3 only about 3.6e-7.
            tolerance += 1.2e-7 / (root + std::sqrt(1.2e-7));
        }
        EXPECT_NEAR(got, expected, tolerance) << name << " at " << x;
        ++checked;
    }
    // The loop would pass without checking anything if no line matched, so a floor on the count
    // guards against missing output. The full set is 30 * 1,261 = 37,830 lines.
    EXPECT_GT(checked, 30 * 1000);
}

// The engine's solve may stop at any x close enough to the one asked for, and on a steep curve
// that moves y a long way. The expected answer is therefore a range, the lowest and highest y over
// the x interval, including turning points of y inside it.
TEST(MotionReference, CubicBeziersLandOnTheCurveWithinTheSolveTolerance)
{
    REQUIRE_MOTION_PEER();
    int checked = 0;
    for (std::istringstream& in : LinesOf("bezier"))
    {
        f32 x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0;
        f64 low = 0, high = 0;
        in >> x1 >> y1 >> x2 >> y2 >> x >> low >> high;
        char text[160];
        // Nine significant digits let the parser recover the same single-precision control points
        // that the script used. The longest possible text is well under the buffer's 160 bytes.
        std::snprintf(text, sizeof text, "cubic-bezier(%.9g, %.9g, %.9g, %.9g)", x1, y1, x2, y2);
        Optional<Easing> const easing = ParseEasing(View(text));
        ASSERT_TRUE(easing.HasValue()) << text;
        f64 const got = easing->Evaluate(x);
        // The range already covers the tolerance in x, so this margin is for rounding in y alone.
        // It grows with the size of the bounds, since control points reach from -2 to 3: for
        // bounds 0 and 1 it is 4e-6.
        f64 const slack = 2e-6 * (1.0 + std::fabs(low) + std::fabs(high));
        EXPECT_GE(got, low - slack) << text << " at " << x;
        EXPECT_LE(got, high + slack) << text << " at " << x;
        ++checked;
    }
    // Sixty curves, twenty listed and forty drawn from a fixed seed, at more than a hundred inputs
    // each.
    EXPECT_GT(checked, 60 * 100);
}

// The expected value is floor(x * n), plus one for the positions that jump at the start, over the
// number of jumps. At x = 0.5 with four steps, jump-none gives 2/3 and jump-start gives 3/4.
TEST(MotionReference, StepsFollowTheCssStepAlgorithm)
{
    REQUIRE_MOTION_PEER();
    // The record holds the position as an index, so the order here must match the list the script
    // enumerates.
    char const* const positions[] = {"jump-start", "jump-end", "jump-none", "jump-both"};
    int checked = 0;
    for (std::istringstream& in : LinesOf("steps"))
    {
        int n = 0, jump = 0;
        f32 x = 0.0f;
        f64 expected = 0.0;
        in >> n >> jump >> x >> expected;
        char text[64];
        std::snprintf(text, sizeof text, "steps(%d, %s)", n, positions[jump]);
        Optional<Easing> const easing = ParseEasing(View(text));
        ASSERT_TRUE(easing.HasValue()) << text;
        // Compared exactly, because the result is a quotient of two integers and a wrong step is a
        // real error, not rounding. Inputs sit on and just below the step edges. For ten steps
        // with jump-end, 0.7f is really 0.699999988, so the answer is 0.6. A single-precision
        // product would round to 7 and give 0.7.
        EXPECT_EQ(easing->Evaluate(x), static_cast<f32>(expected)) << text << " at " << x;
        ++checked;
    }
    // Nine step counts with four positions, less jump-none for a single step, make 35 combinations
    // of over a thousand inputs each.
    EXPECT_GT(checked, 30 * 1000);
}

// One tween is advanced by one frame per record, so its clock must agree with the script's exact
// sum of nanoseconds through the delay, the repeats and the finish.
TEST(MotionReference, TimedTweensFollowTheirCyclesOverUnevenFrames)
{
    REQUIRE_MOTION_PEER();
    // The same nine nanosecond counts as in the script, in the same order. Stepping through them
    // by 7, which shares no factor with 9, uses each one before any repeats.
    core::Duration const frames[] = {16666667, 8333333, 50000000, 1000000, 33333333, 16666666, 27000000, 3000000, 120000000};
    struct Setup
    {
        f32 duration, delay;
        // The script treats a negative count as endless, so that setup never reports a finish in
        // its 160 frames.
        i32 repeat;
        bool pingPong;
        char const* easing;
    };
    // Indexed by the script's case number, with the easing here standing for the control points
    // there. Under ping-pong the odd cycles run backwards, so the setup with four cycles finishes
    // back at 0, while the one with three finishes at 10.
    Setup const setups[] = {
        {0.7f, 0.0f, 1, false, "ease"},
        {0.35f, 0.2f, 3, true, "ease-in-out"},
        {1.3f, 0.05f, 2, false, "cubic-bezier(0.68, -0.55, 0.265, 1.55)"},
        {0.25f, 0.0f, -1, true, "linear"},
        {0.5f, 0.4f, 4, true, "cubic-bezier(0.175, 0.885, 0.32, 1.275)"},
    };
    core::RefPtr<DataModel> data;
    core::RefPtr<Tween> tween;
    int current = -1;
    int checked = 0;
    for (std::istringstream& in : LinesOf("tween"))
    {
        int which = 0, frame = 0;
        std::string state;
        in >> which >> frame >> state;
        Setup const& setup = setups[which];
        // Records of one case arrive together and start at frame 0, so a change of number is the
        // moment to build fresh data and a fresh tween. Starting from -1 makes the first record do
        // so too.
        if (which != current)
        {
            current = which;
            data = core::MakeRef<DataModel>(core::DefaultAllocator());
            // The value runs from this 0 to the target 10, which is why the script multiplies its
            // eased range by 10.
            data->Set(u8"x", core::Variant::From<f64>(0.0));
            tween = core::MakeRef<Tween>(core::DefaultAllocator(), String(View("x")), String(View("10")),
                                         setup.duration, *ParseEasing(View(setup.easing)));
            tween->TargetData(data).Delay(setup.delay).Repeat(setup.repeat).PingPong(setup.pingPong);
            tween->Start();
        }
        // The update comes before any check and also on waiting frames, since the script adds the
        // frame time before it works out the state. Leaving one out would shift the remaining
        // records. The index must be the script's own expression.
        tween->Update(frames[(frame * 7 + which) % 9]);
        f64 value = 0.0;
        ASSERT_TRUE(detail::NumberOf(data->Peek(View("x")), value));
        // Waiting records have no bounds to read. In the setup with a 0.2 s delay the first four
        // frames add up to about 0.189 s and wait, and the fifth brings about 0.239 s and starts
        // the motion.
        if (state == "wait")
        {
            EXPECT_EQ(value, 0.0) << setup.easing << " frame " << frame;
            EXPECT_FALSE(tween->IsFinished());
            continue;
        }
        f64 low = 0.0, high = 0.0;
        in >> low >> high;
        // Ten times the relative margin of the curve test, because the eased value is scaled by 10
        // here.
        f64 const slack = 2e-5 * (1.0 + std::fabs(low));
        EXPECT_GE(value, low - slack) << setup.easing << " frame " << frame;
        EXPECT_LE(value, high + slack) << setup.easing << " frame " << frame;
        // The finish must fall on the very frame where the summed time reaches the last cycle's
        // end. The script writes nothing further for that case.
        EXPECT_EQ(tween->IsFinished(), state == "1") << setup.easing << " frame " << frame;
        ++checked;
    }
    // Waiting frames are not counted. The endless setup alone supplies 160 of these.
    EXPECT_GT(checked, 300);
}

// Semi-implicit Euler in 1/240 s sub-steps trails the exact motion by an
// error of the order of the sub-step times the spring's angular frequency.
TEST(MotionReference, SpringsFollowTheDampedOscillatorOverUnevenFrames)
{
    REQUIRE_MOTION_PEER();
    // Must equal the script's eight frame lengths in order, as the closed form is evaluated at
    // their running sum.
    f64 const frames[] = {1.0 / 60, 1.0 / 144, 0.05, 1.0 / 30, 0.001, 1.0 / 60, 0.02, 1.0 / 90};
    // One spring with its data and tween, kept after the loop has moved on because the settling
    // frames are compared at the end.
    struct Run
    {
        f32 k, c, m;
        core::RefPtr<DataModel> data;
        core::RefPtr<Tween> tween;
        // The frame on which the tween first reports that it has finished, or -1 if it has not.
        int settledFrame = -1;
        // The first frame on which the closed form is within 0.001 of the target in both position
        // and speed, or -1 before that.
        int exactSettle = -1;
    };
    std::vector<Run> runs;
    int checked = 0;
    for (std::istringstream& in : LinesOf("spring"))
    {
        f32 k = 0, c = 0, m = 0;
        int frame = 0;
        f64 x = 0, v = 0;
        in >> k >> c >> m >> frame >> x >> v;
        // The script writes one spring's 600 frames in a row, so frame 0 opens a new run and the
        // last element of the vector is the current one.
        if (frame == 0)
        {
            Run run{k, c, m, core::MakeRef<DataModel>(core::DefaultAllocator()), {}};
            run.data->Set(u8"x", core::Variant::From<f64>(0.0));
            // The duration of 0 and the default easing are fillers: the stiffness, damping and
            // mass set below drive the motion. With a target of 1 the value can be compared
            // directly with the script's x.
            run.tween = core::MakeRef<Tween>(core::DefaultAllocator(), String(View("x")), String(View("1")), 0.0f,
                                             Easing());
            run.tween->TargetData(run.data).Spring(k, c, m);
            run.tween->Start();
            runs.push_back(std::move(run));
        }
        // Taken after the push_back above, which may move the elements and would leave an earlier
        // reference dangling.
        Run& run = runs.back();
        // Noted before the finished check below, so the exact settling frame is still found when
        // the tween has stopped sooner. Both conditions are needed, because a lightly damped
        // spring passes through the target at speed.
        if (run.exactSettle < 0 && std::fabs(1.0 - x) < 0.001 && std::fabs(v) < 0.001)
            run.exactSettle = frame;
        if (run.tween->IsFinished())
            continue;
        // Adding a half before the cut rounds to whole nanoseconds as the script does: 1/60 s
        // becomes 16,666,667.
        run.tween->Update(static_cast<core::Duration>(frames[frame % 8] * 1e9 + 0.5));
        core::Variant const written = run.data->Peek(View("x"));
        f64 value = 0.0;
        ASSERT_TRUE(detail::NumberOf(written, value));
        // For a stiffness of 170 and a mass of 1 the angular frequency is about 13, which allows
        // about 0.033. The stiffest spring, at 20, is allowed 0.05.
        f64 const tolerance = 0.6 / 240.0 * std::sqrt(static_cast<f64>(k) / m);
        EXPECT_NEAR(value, x, tolerance) << "spring " << k << " " << c << " " << m << " frame " << frame;
        // Progress has to stay within 0 and 1 even where the value does not: a spring with
        // stiffness 170 and damping 5 swings past its target.
        EXPECT_GE(run.tween->GetCurrentProgress(), 0.0f);
        EXPECT_LE(run.tween->GetCurrentProgress(), 1.0f);
        if (run.tween->IsFinished())
        {
            run.settledFrame = frame;
            // Finishing puts the value exactly on the target and does not leave it merely within
            // the threshold.
            EXPECT_EQ(value, 1.0);
        }
        ++checked;
    }
    ASSERT_EQ(runs.size(), 6u);
    for (Run const& run : runs)
    {
        // Settles on a frame where the exact motion is also within the
        // thresholds give or take the integration error.
        ASSERT_GE(run.exactSettle, 0) << run.k << " " << run.c;
        EXPECT_GE(run.settledFrame, 0) << run.k << " " << run.c;
        // The margin is relative plus three frames: for an exact settling at frame 40 it allows
        // nine frames either way.
        EXPECT_NEAR(run.settledFrame, run.exactSettle, 0.15 * run.exactSettle + 3) << run.k << " " << run.c;
    }
    EXPECT_GT(checked, 100);
}

} // namespace

namespace
{

// A frame of days (a root's time scale fast-forwarding, a host without a
// frame cap) leaves a damped spring at rest on its target, as the closed form
// e^(-c t / 2m) has it, and the update returns.
TEST(MotionReference, ASpringGivenAFrameOfDaysComesToRestOnItsTarget)
{
    // In seconds: a little over two days, about four months and about 290 years. The last is
    // 9.2e18 nanoseconds, just under the largest signed 64-bit number. Taken in sub-steps of 1/240
    // s, even the first would need 48 million of them.
    f64 const frames[] = {2.0e5, 1.0e7, 9.2e9};
    for (f64 seconds : frames)
    {
        core::RefPtr<DataModel> data = core::MakeRef<DataModel>(core::DefaultAllocator());
        data->Set(u8"x", core::Variant::From<f64>(0.0));
        core::RefPtr<Tween> tween =
            core::MakeRef<Tween>(core::DefaultAllocator(), String(View("x")), String(View("1")), 0.0f, Easing());
        // Damping over twice the mass is 13 per second here, so what is left of the motion is
        // negligible within a few seconds and the target is the right answer for all three frames.
        tween->TargetData(data).Spring(170.0f, 26.0f, 1.0f);
        tween->Start();
        tween->Update(static_cast<core::Duration>(seconds * 1e9));
        EXPECT_TRUE(tween->IsFinished()) << seconds;
        f64 value = 0.0;
        ASSERT_TRUE(detail::NumberOf(data->Peek(View("x")), value));
        EXPECT_EQ(value, 1.0) << seconds;
    }
}

} // namespace
