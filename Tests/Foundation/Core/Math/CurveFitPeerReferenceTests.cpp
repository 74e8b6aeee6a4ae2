// Curves, gradients and content fitting against a Python peer that works
// from the definitions alone, in exact fractions or double precision:
// Hermite segments evaluated as the equivalent Bézier by de Casteljau's
// construction, gradient stops through the sRGB transfer functions and the
// published double-precision OkLab matrices, and fitting by the CSS
// object-fit rules (fill, contain, cover; integer scale by its own rule)
// with the quarter turns as rotation matrices of screen space.
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Core/Math/Curve.h"
#include "Support/PythonPeer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace foundation::core;

// Writes one line per case to the file named by the last argument, tagged curve, gradient or fit.
// The tests read the fields back in exactly this order, so a change to a line's layout must be
// made on both sides. Curve and gradient inputs are rounded to single precision first and printed
// with 9 digits, so C++ reads the very same floats; non-integer expected values carry 17 digits to
// keep their double precision. The seed is fixed, and adding or removing a random draw changes the
// cases that follow it.
char const* const kCurveFitPeerScript = R"PY(
import sys, random, struct, math
from fractions import Fraction as F
out = open(sys.argv[-1], 'w')
random.seed(1114)
def f32(v): return struct.unpack('f', struct.pack('f', float(v)))[0]

# Keyed curves. The Hermite segment with slopes m0, m1 over dt is the Bézier
# v0, v0 + m0 dt / 3, v1 - m1 dt / 3, v1.
def casteljau(points, s):
    while len(points) > 1:
        points = [a + (b - a) * s for a, b in zip(points, points[1:])]
    return points[0]
def curve_value(keys, t):
    if not keys: return F(0)
    if len(keys) == 1 or t <= keys[0][0]: return keys[0][1]
    if t >= keys[-1][0]: return keys[-1][1]
    j = next(j for j in range(1, len(keys)) if t < keys[j][0])
    (t0, v0, _, m0, kind), (t1, v1, m1, _, _) = keys[j - 1], keys[j]
    dt = t1 - t0
    if dt <= F(f32(1e-6)): return v1
    s = (t - t0) / dt
    if kind == 2: return casteljau([v0, v0 + m0 * dt / 3, v1 - m1 * dt / 3, v1], s)
    if kind == 1: return casteljau([v0, v1], s)
    return v0
for case in range(160):
    n = random.choice([0, 1, 2, 3, 5, 8])
    times = sorted(f32(random.uniform(-3, 6)) for _ in range(n))
    if n >= 3 and case % 4 == 0: times[1] = times[2]                      # duplicate time
    if n >= 3 and case % 4 == 1: times[2] = f32(times[1] + 5e-7)          # closer than 1e-6
    unsorted = n >= 3 and case % 9 == 4
    if unsorted: times[0], times[-1] = times[-1], times[0]
    keys = [(F(t), F(f32(random.uniform(-10, 10))), F(f32(random.uniform(-8, 8))), F(f32(random.uniform(-8, 8))),
             random.choice([0, 1, 2, 2])) for t in times]
    samples = [f32(random.uniform(-4, 7)) for _ in range(40)] + [float(k[0]) for k in keys]
    line = 'curve %d %s %d' % (n, ' '.join('%.9g %.9g %.9g %.9g %d' % (float(k[0]), float(k[1]), float(k[2]), float(k[3]), k[4])
                                        for k in keys), len(samples))
    scale = max([abs(float(k[1])) + abs(float(k[2])) + abs(float(k[3])) for k in keys] + [1])
    for t in samples:
        line += ' %.9g %.17g' % (t, float(curve_value(keys, F(t))))
    out.write(line + ' %.9g\n' % scale)

# Gradients.
def decode(c): return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
def encode(l): return l * 12.92 if l <= 0.0031308 else 1.055 * l ** (1 / 2.4) - 0.055
def cbrt(x): return math.copysign(abs(x) ** (1 / 3), x)
def to_oklab(r, g, b):
    l = cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b)
    m = cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b)
    s = cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b)
    return (0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)
def from_oklab(L, a, b):
    l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3
    m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3
    s = (L - 0.0894841775 * a - 1.2914855480 * b) ** 3
    return (4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)
def bracket(stops, t):
    if not stops: return None
    if len(stops) == 1 or t <= stops[0][0]: return 0, 0, 0.0
    if t >= stops[-1][0]: return len(stops) - 1, len(stops) - 1, 0.0
    i = 0
    while t >= stops[i + 1][0]: i += 1
    dt = stops[i + 1][0] - stops[i][0]
    return i, i + 1, (t - stops[i][0]) / dt if dt > f32(1e-6) else 1.0
def gradient(colors, alphas, mode, t):
    rgb, a = (1.0, 1.0, 1.0), 1.0
    br = bracket(colors, t)
    if br:
        c0, c1, f = colors[br[0]][1], colors[br[1]][1], br[2]
        mix = lambda p, q: tuple(x + (y - x) * f for x, y in zip(p, q))
        if mode == 0: rgb = mix(c0, c1)
        elif mode == 1: rgb = tuple(encode(v) for v in mix([decode(v) for v in c0], [decode(v) for v in c1]))
        elif mode == 2:
            lin = from_oklab(*mix(to_oklab(*[decode(v) for v in c0]), to_oklab(*[decode(v) for v in c1])))
            rgb = tuple(encode(min(max(v, 0.0), 1.0)) for v in lin)
        elif mode == 3: rgb = c0
    br = bracket(alphas, t)
    if br:
        a0, a1 = alphas[br[0]][1], alphas[br[1]][1]
        a = a0 if mode == 3 else a0 + (a1 - a0) * br[2]
    return rgb + (a,)
for case in range(120):
    colors = sorted((f32(random.uniform(0, 1)), tuple(f32(random.random()) for _ in range(3))) for _ in range(random.choice([0, 1, 2, 3, 5])))
    alphas = sorted((f32(random.uniform(0, 1)), f32(random.random())) for _ in range(random.choice([0, 1, 2, 4])))
    mode = case % 5
    line = 'gradient %d %d %s %d %s' % (mode, len(colors), ' '.join('%.9g %.9g %.9g %.9g' % ((t,) + c) for t, c in colors),
                                        len(alphas), ' '.join('%.9g %.9g' % s for s in alphas))
    samples = [f32(random.uniform(-0.2, 1.2)) for _ in range(25)] + [s[0] for s in colors]
    line += ' %d' % len(samples)
    for t in samples:
        line += ' %.9g %s' % (t, ' '.join('%.17g' % v for v in gradient(colors, alphas, mode, t)))
    out.write(line + '\n')

# Content fitting. Content is laid out in the box turned back by the
# rotation, then turned clockwise on screen (y down) by k quarter turns:
# (x, y) -> (x cos - y sin, x sin + y cos), and moved back onto the target.
for case in range(200):
    origin = (F(random.randint(-50, 200)), F(random.randint(-50, 200)))
    W, H = F(random.randint(1, 1200)), F(random.randint(1, 900))
    w, h = F(random.randint(1, 700)), F(random.randint(1, 700))
    mode, k = case % 4, (case // 4) % 4
    LW, LH = (H, W) if k % 2 else (W, H)
    sx, sy = LW / w, LH / h
    if mode == 0: shown = (F(0), F(0), LW, LH); source = (F(0), F(0), w, h)      # fill
    elif mode in (1, 3):                                                         # contain, integer scale
        s = min(sx, sy)
        if mode == 3: s = max(F(math.floor(s)), F(1))
        shown = ((LW - w * s) / 2, (LH - h * s) / 2, w * s, h * s); source = (F(0), F(0), w, h)
    else:                                                                        # cover: clipped to the box
        s = max(sx, sy)
        shown = (F(0), F(0), LW, LH); source = ((w - LW / s) / 2, (h - LH / s) / 2, LW / s, LH / s)
    cos, sin = [(1, 0), (0, 1), (-1, 0), (0, -1)][k]
    turn = lambda x, y: (x * cos - y * sin, x * sin + y * cos)
    corners = [turn(x, y) for x in (0, LW) for y in (0, LH)]
    shift = (-min(c[0] for c in corners), -min(c[1] for c in corners))
    def to_window(lx, ly):
        x, y = turn(lx, ly); return (origin[0] + x + shift[0], origin[1] + y + shift[1])
    def content_to_window(cx, cy):
        return to_window(shown[0] + (cx - source[0]) / source[2] * shown[2], shown[1] + (cy - source[1]) / source[3] * shown[3])
    a, b = to_window(shown[0], shown[1]), to_window(shown[0] + shown[2], shown[1] + shown[3])
    rect = (min(a[0], b[0]), min(a[1], b[1]), abs(a[0] - b[0]), abs(a[1] - b[1]))
    line = 'fit %s %s %s %s %s %s %d %d %s %s' % (origin[0], origin[1], W, H, w, h, mode, k,
                                                ' '.join('%.17g' % float(v) for v in rect), ' '.join('%.17g' % float(v) for v in source))
    points = []
    for _ in range(6):
        cx, cy = F(random.randint(0, int(w))), F(random.randint(0, int(h)))
        if source[0] <= cx <= source[0] + source[2] and source[1] <= cy <= source[1] + source[3]:
            points.append((cx, cy, content_to_window(cx, cy)))
    line += ' %d' % len(points)
    for cx, cy, p in points:
        line += ' %s %s %.17g %.17g' % (cx, cy, float(p[0]), float(p[1]))
    # Window points inside or outside the shown content, mapped back.
    probes = []
    for _ in range(6):
        px, py = origin[0] + F(random.randint(-20, int(W) + 20)), origin[1] + F(random.randint(-20, int(H) + 20))
        inside = rect[0] <= px <= rect[0] + rect[2] and rect[1] <= py <= rect[1] + rect[3]
        # On an edge single-precision rounding decides either way.
        edge = min(abs(px - rect[0]), abs(px - rect[0] - rect[2]), abs(py - rect[1]), abs(py - rect[1] - rect[3]))
        inside = 2 if edge < F(1, 100) else int(inside)
        # Back through the inverse turn: the local point, then its content point.
        x, y = px - origin[0] - shift[0], py - origin[1] - shift[1]
        lx, ly = x * cos + y * sin, -x * sin + y * cos
        cx = source[0] + (lx - shown[0]) / shown[2] * source[2]
        cy = source[1] + (ly - shown[1]) / shown[3] * source[3]
        probes.append((px, py, inside, cx, cy))
    line += ' %d' % len(probes)
    for px, py, inside, cx, cy in probes:
        line += ' %s %s %d %.17g %.17g' % (px, py, inside, float(cx), float(cy))
    out.write(line + '\n')
)PY";

// Runs the script at the first call and keeps its lines for the rest of the process, so the three
// tests share one Python run. An empty list makes each of them skip.
std::vector<std::string> const& PeerLines()
{
    static std::vector<std::string> const lines = []
    {
        // Python is looked for before the script is started, so a machine without it gets an empty
        // list here.
        if (!foundation::testing::HasPythonPeer())
            return std::vector<std::string>();
        return foundation::testing::PythonPeerLines(kCurveFitPeerScript, {});
    }();
    return lines;
}

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in a test body; in
// a helper it would only leave the helper.
#define REQUIRE_PEER()                                                                                                 \
    if (PeerLines().empty())                                                                                           \
    GTEST_SKIP() << "python3 is not installed"

// Gives one stream per line of the given kind, already past the tag, so reading starts at the
// first field. The script's order is kept, which lets the case number in a failure message be
// matched to the script's loop counter.
std::vector<std::istringstream> LinesOf(char const* kind)
{
    std::vector<std::istringstream> result;
    // The trailing space makes the tag match as a whole word.
    std::string const prefix = std::string(kind) + " ";
    for (std::string const& line : PeerLines())
        if (line.compare(0, prefix.size(), prefix) == 0)
            result.emplace_back(line.substr(prefix.size()));
    return result;
}

// Each curve is evaluated in two ways, through Curve::Evaluate and through EvaluateCurveFrom,
// against the same expected value. Some cases have two keys at the same time or 5e-7 apart. The
// script does not divide by a gap of 1e-6 or less but takes the later key's value, and the code
// has to agree.
TEST(CurvePeerReference, KeyedCurvesMatchTheSegmentsEvaluatedApart)
{
    REQUIRE_PEER();
    int cases = 0;
    for (std::istringstream& in : LinesOf("curve"))
    {
        // The count can be 0; the curve then has no keys and 0 is expected at each time.
        usize count = 0;
        in >> count;
        Curve curve;
        for (usize i = 0; i < count; ++i)
        {
            CurveKey key;
            // In the script 0 holds the earlier key's value, 1 is a straight line and 2 the
            // Hermite segment. The kind of the earlier key decides for the whole segment.
            int interpolation = 0;
            in >> key.time >> key.value >> key.tangentIn >> key.tangentOut >> interpolation;
            key.interpolation = static_cast<CurveKeyInterpolation>(interpolation);
            // Written as they come, so an unsorted list stays unsorted.
            curve.Keys().PushBack(key);
        }
        // There are 40 random times plus one at each key, so a curve with 3 keys has 43. The times
        // on keys test which side of a boundary is taken.
        usize samples = 0;
        in >> samples;
        // Time is read as float because it must be the exact value the script used; the expected
        // value stays double so that reading it adds no float error.
        std::vector<std::pair<float, double>> expected(samples);
        for (auto& [t, value] : expected)
            in >> t >> value;
        // The scale comes after the samples on the line and can only be read now. It is the
        // largest sum of absolute value and slopes over the keys, and at least 1. A key with value
        // 10 and slopes of 8 and 8 gives 26, which allows an error of about 1e-4.
        double scale = 1.0;
        in >> scale;
        // The same variable is passed for all samples of a curve. The random times jump back and
        // forth, so what an earlier call leaves in it must not change the result.
        u16 segment = 0;
        for (auto const& [t, value] : expected)
        {
            EXPECT_NEAR(curve.Evaluate(t), value, 4e-6 * scale) << "case " << cases << " t " << t;
            // The count is tested first because an empty curve has no first key to read. When the
            // first and last times were swapped, EvaluateCurveFrom is left out and only Evaluate
            // is compared. With times 2, 1, 0 the script expects the first key's value for each
            // time up to 2 and the last key's value beyond it.
            if (count > 0 && curve.Keys()[0].time <= curve.Keys()[count - 1].time)
            {
                EXPECT_NEAR(EvaluateCurveFrom(Span<CurveKey const>(curve.Keys()), t, segment), value, 4e-6 * scale)
                    << "case " << cases << " t " << t;
            }
        }
        ++cases;
    }
    // Without this count a changed tag would leave the loop with nothing to do and the test would
    // still pass.
    EXPECT_EQ(cases, 160);
}

// Modes 0 to 3 mix the stored values, mix in linear light, mix in OkLab, or hold the earlier stop.
// The script also sends mode 4, which matches none of its branches: the colour is then expected to
// be white, while alpha is still blended.
TEST(CurvePeerReference, GradientsMatchTheColourSpacesEvaluatedApart)
{
    REQUIRE_PEER();
    int cases = 0;
    for (std::istringstream& in : LinesOf("gradient"))
    {
        int mode = 0;
        // Either count can be 0. Missing colour stops mean white and missing alpha stops mean an
        // alpha of 1, independently of each other.
        usize colorCount = 0, alphaCount = 0;
        in >> mode >> colorCount;
        std::vector<GradientColorStop> colors(colorCount);
        for (GradientColorStop& stop : colors)
        {
            in >> stop.time >> stop.color.r >> stop.color.g >> stop.color.b;
            // The script takes alpha from the alpha stops alone. With 0.25 here, a result that let
            // the colour stop's own alpha through would miss the expected value.
            stop.color.a = 0.25f;
        }
        in >> alphaCount;
        std::vector<GradientAlphaStop> alphas(alphaCount);
        for (GradientAlphaStop& stop : alphas)
            in >> stop.time >> stop.alpha;
        // Random times run from -0.2 to 1.2, so some lie before the first or after the last stop,
        // where the end stop's value is expected. The colour stops' own times follow them.
        usize samples = 0;
        in >> samples;
        for (usize i = 0; i < samples; ++i)
        {
            float t = 0.0f;
            double r, g, b, a;
            in >> t >> r >> g >> b >> a;
            Color const got = EvaluateGradient(Span<GradientColorStop const>(colors.data(), colors.size()),
                                               Span<GradientAlphaStop const>(alphas.data(), alphas.size()),
                                               static_cast<GradientInterpolation>(mode), t);
            // Single-precision matrices and powers against double ones.
            double const tolerance = mode == 2 ? 2e-4 : 2e-5;
            EXPECT_NEAR(got.r, r, tolerance) << "case " << cases << " mode " << mode << " t " << t;
            EXPECT_NEAR(got.g, g, tolerance) << "case " << cases << " mode " << mode << " t " << t;
            EXPECT_NEAR(got.b, b, tolerance) << "case " << cases << " mode " << mode << " t " << t;
            // Alpha passes through no transfer function or matrix in any mode, so it is held to a
            // tighter limit than the colours.
            EXPECT_NEAR(got.a, a, 1e-6) << "case " << cases << " mode " << mode << " t " << t;
        }
        ++cases;
    }
    EXPECT_EQ(cases, 120);
}

// Checks both directions of the mapping: content points to the window through FromContent, and
// window points back through ToContent and ToContentUnclamped. The script works out the turn from
// rotation matrices and a shift back onto the target.
TEST(ContentFitPeerReference, FittingFollowsObjectFitAndScreenRotations)
{
    REQUIRE_PEER();
    int cases = 0;
    for (std::istringstream& in : LinesOf("fit"))
    {
        // These fields are whole numbers small enough for a float to hold exactly, so both sides
        // start from identical input.
        ContentFit fit;
        int mode = 0, rotation = 0;
        in >> fit.origin.x >> fit.origin.y >> fit.targetSize.x >> fit.targetSize.y >> fit.contentSize.x >>
            fit.contentSize.y >> mode >> rotation;
        // The mode changes with each case and the rotation after every fourth, so 16 cases cover
        // all combinations and 200 cases meet each at least 12 times.
        fit.mode = static_cast<FitMode>(mode);
        fit.rotation = static_cast<ContentRotation>(rotation);
        // rect is the covered area in window space, after the turn; source is the shown part in
        // content units, which a turn does not affect.
        double rect[4], source[4];
        for (double& v : rect)
            in >> v;
        for (double& v : source)
            in >> v;
        std::string const where = "case " + std::to_string(cases) + " mode " + std::to_string(mode) + " rotation " +
                                  std::to_string(rotation);
        // Window positions are hundreds of units: a few float steps of them.
        double const tolerance = 2e-3;
        // The script sorts the two turned corners, so its width and height are positive. DstRect
        // has to return the same form in all rotations.
        Rectangle const dst = fit.DstRect();
        EXPECT_NEAR(dst.x, rect[0], tolerance) << where;
        EXPECT_NEAR(dst.y, rect[1], tolerance) << where;
        EXPECT_NEAR(dst.width, rect[2], tolerance) << where;
        EXPECT_NEAR(dst.height, rect[3], tolerance) << where;
        // Only crop shows less than the full content; in the other modes this must be the whole
        // content starting at (0, 0).
        Rectangle const src = fit.SrcRect();
        EXPECT_NEAR(src.x, source[0], tolerance) << where;
        EXPECT_NEAR(src.y, source[1], tolerance) << where;
        EXPECT_NEAR(src.width, source[2], tolerance) << where;
        EXPECT_NEAR(src.height, source[3], tolerance) << where;
        // The script draws 6 content points but drops those that crop cuts away, so this count
        // varies and may be 0.
        usize points = 0;
        in >> points;
        for (usize i = 0; i < points; ++i)
        {
            float cx, cy;
            double wx, wy;
            in >> cx >> cy >> wx >> wy;
            Float2 const window = fit.FromContent({cx, cy});
            EXPECT_NEAR(window.x, wx, tolerance) << where << " content " << cx << " " << cy;
            EXPECT_NEAR(window.y, wy, tolerance) << where << " content " << cx << " " << cy;
        }
        // Window points reach up to 20 units past the target on each side, so some are outside it
        // in all modes.
        usize probes = 0;
        in >> probes;
        for (usize i = 0; i < probes; ++i)
        {
            float px, py;
            // 1 means inside the covered area and 0 outside. 2 marks a point less than 0.01 from
            // the line of an edge, for which either answer is accepted.
            int inside = 0;
            double cx, cy;
            in >> px >> py >> inside >> cx >> cy;
            // The start value is far from any real content position, so a ToContent that returned
            // true without writing its result would fail below.
            Float2 content{-1e9f, -1e9f};
            bool const mapped = fit.ToContent({px, py}, content);
            Float2 const unclamped = fit.ToContentUnclamped({px, py});
            // Content units are up to a few times smaller than window units.
            double const contentTolerance = 2e-3 * (1.0 + fit.Scale().x + fit.Scale().y);
            // The unclamped mapping is compared for all points, including those on bars or outside
            // the target. The tolerance grows with Scale: at 0.4 content units per window unit on
            // both axes it is 2e-3 * 1.8 = 3.6e-3.
            EXPECT_NEAR(unclamped.x, cx, contentTolerance) << where << " window " << px << " " << py;
            EXPECT_NEAR(unclamped.y, cy, contentTolerance) << where << " window " << px << " " << py;
            // Stretch and crop map the whole target, the bars of the others do not.
            if (inside != 2)
            {
                EXPECT_EQ(mapped, inside == 1) << where << " window " << px << " " << py;
            }
            // ToContent's output is meaningful only after it returned true; then it must agree
            // with the same position as the unclamped result. This also covers edge points that
            // happened to be accepted.
            if (mapped)
            {
                EXPECT_NEAR(content.x, cx, contentTolerance) << where << " window " << px << " " << py;
                EXPECT_NEAR(content.y, cy, contentTolerance) << where << " window " << px << " " << py;
            }
        }
        ++cases;
    }
    // Catches a run in which fit lines are missing, which the loop alone would not notice.
    EXPECT_EQ(cases, 200);
}

} // namespace
