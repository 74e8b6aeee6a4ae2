/*
 * Keeps keyed float and colour curves, samples spawn positions and directions from emission
 * shapes, and picks flipbook cells. The curve factories go through AddKey, AddColor or AddAlpha
 * into one sorted insertion, so stops added that way stay in time order, and Evaluate passes the
 * filled part of the fixed arrays to the core evaluators. Colour and alpha are separate stop lists
 * with their own counts. Shape sampling keeps no state beyond the generator passed in, so the
 * number and order of its draws decide what later users of that generator get.
 */
#include "Foundation/Particles/ParticleTypes.h"

#include <cmath>

namespace foundation::particles
{

namespace
{

constexpr float kTwoPi = 6.2831855f;

int ClampedCount(int count)
{
    return count < 0 ? 0 : (count > kMaxCurveKeys ? kMaxCurveKeys : count);
}

// Sorted insertion after every element of equal or lower time; the stored
// count is clamped first, so a corrupt count can neither write outside the
// slots nor read unset ones.
template <class Stop>
bool InsertByTime(Stop* stops, int& storedCount, Stop const& stop)
{
    int const count = ClampedCount(storedCount);
    // A full list refuses the stop and leaves slots and stored count untouched, so a count above
    // the limit also stays as stored.
    if (count >= kMaxCurveKeys)
        return false;
    int at = count;
    // With times 0, 0.5, 1 and a new 0.5, the 1 moves to slot 3 and the new stop takes slot 2,
    // behind its equal. A NaN time compares false at once and goes last.
    while (at > 0 && stops[at - 1].time > stop.time)
    {
        stops[at] = stops[at - 1];
        --at;
    }
    stops[at] = stop;
    // Derived from the clamped count, so a stored -3 becomes 1 after the first insertion.
    storedCount = count + 1;
    return true;
}

// Guards the division: a vector no longer than about 0.001 has no usable direction and gives +Y,
// as does one with a NaN component, because the comparison then fails.
Float3 NormalizedOrUp(Float3 p)
{
    float const lengthSquared = core::Dot(p, p);
    if (lengthSquared > 0.000001f)
        return p / std::sqrt(lengthSquared);
    return Float3::UnitY;
}

CurveKey MakeKey(float time, float value, float tangentIn, float tangentOut, CurveKeyInterpolation interpolation,
                 CurveTangentMode tangentMode)
{
    CurveKey key;
    key.time = time;
    key.value = value;
    key.tangentIn = tangentIn;
    key.tangentOut = tangentOut;
    key.interpolation = interpolation;
    key.tangentMode = tangentMode;
    return key;
}

} // namespace

float ParticleCurveFloat::Evaluate(float t) const
{
    // The clamp has to come before the conversion to usize, where a negative count would turn into
    // a huge span.
    return core::EvaluateCurve(Span<CurveKey const>(keys, usize(ClampedCount(keyCount))), t);
}

bool ParticleCurveFloat::AddKey(CurveKey const& key)
{
    return InsertByTime(keys, keyCount, key);
}

bool ParticleCurveFloat::AddKey(float time, float value, float tangentIn, float tangentOut,
                                CurveKeyInterpolation interpolation, CurveTangentMode tangentMode)
{
    return AddKey(MakeKey(time, value, tangentIn, tangentOut, interpolation, tangentMode));
}

ParticleCurveFloat ParticleCurveFloat::Constant(float value)
{
    ParticleCurveFloat curve;
    curve.AddKey(0.0f, value, 0.0f, 0.0f, CurveKeyInterpolation::Cubic, CurveTangentMode::Broken);
    return curve;
}

ParticleCurveFloat ParticleCurveFloat::Linear(float from, float to)
{
    ParticleCurveFloat curve;
    curve.AddKey(0.0f, from, 0.0f, 0.0f, CurveKeyInterpolation::Linear, CurveTangentMode::Broken);
    curve.AddKey(1.0f, to, 0.0f, 0.0f, CurveKeyInterpolation::Linear, CurveTangentMode::Broken);
    return curve;
}

// Zero slope at both ends. Read as a Hermite segment this is 3t² - 2t³ of the way, so 0 to 10
// passes 5 at t = 0.5.
ParticleCurveFloat ParticleCurveFloat::Ease(float from, float to)
{
    ParticleCurveFloat curve;
    curve.AddKey(0.0f, from, 0.0f, 0.0f, CurveKeyInterpolation::Cubic, CurveTangentMode::Flat);
    curve.AddKey(1.0f, to, 0.0f, 0.0f, CurveKeyInterpolation::Cubic, CurveTangentMode::Flat);
    return curve;
}

// Starts flat and arrives with slope 2 * (to - from). As a Hermite segment that reduces to from +
// (to - from) * t², so 0 to 10 passes 2.5 at t = 0.5.
ParticleCurveFloat ParticleCurveFloat::EaseIn(float from, float to)
{
    ParticleCurveFloat curve;
    curve.AddKey(0.0f, from, 0.0f, 0.0f, CurveKeyInterpolation::Cubic, CurveTangentMode::Flat);
    curve.AddKey(1.0f, to, 2.0f * (to - from), 0.0f, CurveKeyInterpolation::Cubic, CurveTangentMode::Broken);
    return curve;
}

// Mirror of EaseIn with the slope on the first key: the Hermite segment becomes from + (to - from)
// * (2t - t²), so 0 to 10 passes 7.5 at t = 0.5.
ParticleCurveFloat ParticleCurveFloat::EaseOut(float from, float to)
{
    ParticleCurveFloat curve;
    curve.AddKey(0.0f, from, 0.0f, 2.0f * (to - from), CurveKeyInterpolation::Cubic, CurveTangentMode::Broken);
    curve.AddKey(1.0f, to, 0.0f, 0.0f, CurveKeyInterpolation::Cubic, CurveTangentMode::Flat);
    return curve;
}

// Holds value until fadeStart, then falls to 0 at time 1. Keep fadeStart within 0..1: keys are
// sorted by time, so 1.5 would land behind the zero key.
ParticleCurveFloat ParticleCurveFloat::FadeOut(float value, float fadeStart)
{
    ParticleCurveFloat curve;
    curve.AddKey(0.0f, value, 0.0f, 0.0f, CurveKeyInterpolation::Cubic, CurveTangentMode::Flat);
    curve.AddKey(fadeStart, value, 0.0f, 0.0f, CurveKeyInterpolation::Cubic, CurveTangentMode::Flat);
    curve.AddKey(1.0f, 0.0f, 0.0f, 0.0f, CurveKeyInterpolation::Cubic, CurveTangentMode::Flat);
    return curve;
}

ParticleCurveFloat ParticleCurveFloat::PeakAt(float value, float peakTime)
{
    ParticleCurveFloat curve;
    curve.AddKey(0.0f, 0.0f, 0.0f, 0.0f, CurveKeyInterpolation::Cubic, CurveTangentMode::Flat);
    curve.AddKey(peakTime, value, 0.0f, 0.0f, CurveKeyInterpolation::Cubic, CurveTangentMode::Flat);
    curve.AddKey(1.0f, 0.0f, 0.0f, 0.0f, CurveKeyInterpolation::Cubic, CurveTangentMode::Flat);
    return curve;
}

ParticleCurveColor::ParticleCurveColor()
{
    // Covers the slots not in use too, so raising colorCount without AddColor shows white stops.
    for (GradientColorStop& stop : colors)
        stop.color = Color(1.0f, 1.0f, 1.0f, 1.0f);
}

Float4 ParticleCurveColor::Evaluate(float t) const
{
    Color const c = core::EvaluateGradient(Span<GradientColorStop const>(colors, usize(ClampedCount(colorCount))),
                                           Span<GradientAlphaStop const>(alphas, usize(ClampedCount(alphaCount))),
                                           interpolation, t);
    return Float4(c.r, c.g, c.b, c.a);
}

bool ParticleCurveColor::AddColor(float time, Color color)
{
    GradientColorStop stop;
    stop.time = time;
    stop.color = color;
    return InsertByTime(colors, colorCount, stop);
}

bool ParticleCurveColor::AddAlpha(float time, float alpha)
{
    GradientAlphaStop stop;
    stop.time = time;
    stop.alpha = alpha;
    return InsertByTime(alphas, alphaCount, stop);
}

// Both lists are tried before the results are combined, so false can still mean that one half was
// stored, for example the alpha when just the colour list is full.
bool ParticleCurveColor::AddKey(float time, Float4 color)
{
    bool const colorAdded = AddColor(time, Color(color.x, color.y, color.z, 1.0f));
    bool const alphaAdded = AddAlpha(time, color.w);
    return colorAdded && alphaAdded;
}

ParticleCurveColor ParticleCurveColor::Constant(Float4 color)
{
    ParticleCurveColor curve;
    curve.AddColor(0.0f, Color(color.x, color.y, color.z, 1.0f));
    curve.AddAlpha(0.0f, color.w);
    return curve;
}

ParticleCurveColor ParticleCurveColor::Linear(Float4 from, Float4 to)
{
    ParticleCurveColor curve;
    curve.AddColor(0.0f, Color(from.x, from.y, from.z, 1.0f));
    curve.AddColor(1.0f, Color(to.x, to.y, to.z, 1.0f));
    curve.AddAlpha(0.0f, from.w);
    curve.AddAlpha(1.0f, to.w);
    return curve;
}

// One colour stop holds the hue and the alpha list alone makes the fade: with color.w 0.8 and
// fadeStart 0.6, alpha is 0.8 at times 0 and 0.6, then 0 at time 1.
ParticleCurveColor ParticleCurveColor::FadeAlpha(Float4 color, float fadeStart)
{
    ParticleCurveColor curve;
    curve.AddColor(0.0f, Color(color.x, color.y, color.z, 1.0f));
    curve.AddAlpha(0.0f, color.w);
    curve.AddAlpha(fadeStart, color.w);
    curve.AddAlpha(1.0f, 0.0f);
    return curve;
}

// Results are relative to the shape's own origin, with no transform applied. Sphere and hemisphere
// sweep arc about Z, while cone, ring and circle lie in the XZ plane and sweep about Y.
void EmissionShape::Sample(Random& random, Float3& position, Float3& direction) const
{
    // arc is a fraction of a full turn, held to 0..1: 0.25 gives about 1.571 radians.
    float const turn = kTwoPi * (arc < 0.0f ? 0.0f : (arc > 1.0f ? 1.0f : arc));
    switch (type)
    {
    case EmissionShapeType::Sphere:
    case EmissionShapeType::Hemisphere:
    {
        // A uniform z spreads points evenly over the sphere's surface, where a uniform polar angle
        // would crowd the poles. Hemisphere keeps the half with z from 0 up.
        float const z = type == EmissionShapeType::Hemisphere ? random.NextFloat(0.0f, 1.0f) : random.NextFloat(-1.0f, 1.0f);
        float const phi = random.NextFloat(0.0f, turn);
        float const s = std::sqrt(1.0f - z * z);
        Float3 const dir(std::cos(phi) * s, std::sin(phi) * s, z);
        // Volume grows with r³, so the cube root keeps the filling even: a draw of 0.125 gives
        // half the radius. Shell emission skips this draw.
        float const r = emitFromShell ? radius : radius * std::pow(random.NextFloat(), 0.333333343f);
        position = dir * r;
        direction = dir;
        return;
    }
    case EmissionShapeType::Box:
    {
        // extents are half sizes: 2 spans -2 to 2. The direction then points away from the centre.
        float const x = random.NextFloat(-extents.x, extents.x);
        float const y = random.NextFloat(-extents.y, extents.y);
        float const z = random.NextFloat(-extents.z, extents.z);
        position = Float3(x, y, z);
        direction = NormalizedOrUp(position);
        return;
    }
    case EmissionShapeType::Cone:
    {
        float const phi = random.NextFloat(0.0f, turn);
        // Area grows with the square of the radius, so the square root avoids crowding the centre:
        // a draw of 0.25 gives half the radius.
        float const rho = radius * std::sqrt(random.NextFloat());
        float const c = std::cos(phi);
        float const s = std::sin(phi);
        position = Float3(c * rho, 0.0f, s * rho);
        float const spread = std::sin(angle);
        // The same phi serves position and direction, so particles lean outward from where they
        // start. Each one leans by the full angle, in radians, whatever its rho: 0.5236 gives
        // 0.866 up and 0.5 sideways.
        direction = NormalizedOrUp(Float3(c * spread, std::cos(angle), s * spread));
        return;
    }
    case EmissionShapeType::Ring:
    {
        float const phi = random.NextFloat(0.0f, turn);
        position = Float3(std::cos(phi) * radius, 0.0f, std::sin(phi) * radius);
        // With radius 0 the position is the origin and the direction falls back to +Y.
        direction = NormalizedOrUp(position);
        return;
    }
    case EmissionShapeType::Circle:
    {
        float const phi = random.NextFloat(0.0f, turn);
        float const rho = emitFromShell ? radius : radius * std::sqrt(random.NextFloat());
        position = Float3(std::cos(phi) * rho, 0.0f, std::sin(phi) * rho);
        direction = NormalizedOrUp(position);
        return;
    }
    case EmissionShapeType::Edge:
        position = Float3(random.NextFloat(-radius, radius), 0.0f, 0.0f);
        direction = Float3::UnitY;
        return;
    // A type value outside the known ones, which a stored byte can hold, also emits from the
    // origin along +Y.
    case EmissionShapeType::Point:
    default:
        position = Float3::Zero;
        direction = Float3::UnitY;
        return;
    }
}

// The factories set the fields their shape needs and leave the others, arc included, at their
// defaults; set arc afterwards for a partial sweep.
EmissionShape EmissionShape::Point()
{
    return EmissionShape();
}

EmissionShape EmissionShape::Sphere(float sphereRadius, bool shell)
{
    EmissionShape shape;
    shape.type = EmissionShapeType::Sphere;
    shape.radius = sphereRadius;
    shape.emitFromShell = shell;
    return shape;
}

EmissionShape EmissionShape::Box(Float3 boxExtents)
{
    EmissionShape shape;
    shape.type = EmissionShapeType::Box;
    shape.extents = boxExtents;
    return shape;
}

EmissionShape EmissionShape::Cone(float coneRadius, float coneAngle)
{
    EmissionShape shape;
    shape.type = EmissionShapeType::Cone;
    shape.radius = coneRadius;
    shape.angle = coneAngle;
    return shape;
}

EmissionShape EmissionShape::Circle(float circleRadius, bool shell)
{
    EmissionShape shape;
    shape.type = EmissionShapeType::Circle;
    shape.radius = circleRadius;
    shape.emitFromShell = shell;
    return shape;
}

EmissionShape EmissionShape::Ring(float ringRadius)
{
    EmissionShape shape;
    shape.type = EmissionShapeType::Ring;
    shape.radius = ringRadius;
    return shape;
}

EmissionShape EmissionShape::Edge(float halfLength)
{
    EmissionShape shape;
    shape.type = EmissionShapeType::Edge;
    // Edge has no length field; Sample reads radius as the half length, so 3 covers X from -3 to
    // 3.
    shape.radius = halfLength;
    return shape;
}

// Returns the cell's corner in x, y and its size in z, w. With 4 columns, 2 rows, startFrame 0 and
// lifeRatio 0.5 over the lifetime, the frame is 4, so column 0, row 1 and (0, 0.5, 0.25, 0.5).
Float4 FlipbookSettings::FrameUV(float lifeRatio, float age) const
{
    // Without a valid grid the whole texture is used, which also keeps zero out of the divisions
    // below.
    if (columns < 1 || rows < 1)
        return Float4(0.0f, 0.0f, 1.0f, 1.0f);
    // Stored counts multiply past the int range and age x fps may be huge or
    // NaN, so the frame is reduced modulo the frame count before it becomes
    // an integer (truncating after an exact fmod gives the same frame).
    i64 const total = i64(columns) * i64(rows);
    float const f = overLifetime ? lifeRatio * float(total) : age * fps;
    double reduced = std::fmod(double(f), double(total));
    // fmod of an infinite or NaN frame is NaN, and converting that to an integer is undefined.
    if (std::isnan(reduced))
        reduced = 0.0;
    i64 const frame = i64(reduced) + i64(startFrame);
    // The remainder keeps the sign of the frame, so total is added once: with 8 cells, frame -1
    // gives -1, then 7, the last cell.
    i64 const index = ((frame % total) + total) % total;
    i64 const column = index % columns;
    i64 const row = index / columns;
    float const cellWidth = 1.0f / float(columns);
    float const cellHeight = 1.0f / float(rows);
    return Float4(float(column) * cellWidth, float(row) * cellHeight, cellWidth, cellHeight);
}

} // namespace foundation::particles
