// Style values between two states, for transitions, animations and tweens.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Gui/Style/CssValues.h"

#include <cmath>

namespace foundation::gui
{

namespace
{

// One full turn in radians, used by MixMatrices to wrap the difference of two angles.
constexpr f32 kTwoPi = 6.2831855f;

// t is not clamped, so an easing that overshoots carries the value past its end: 10 to 20 at t =
// 1.5 gives 10 + 10 * 1.5 = 25. Where a result has a lower bound, the caller has to apply it, as
// is done for the blur and the filter radius.
f32 Lerp(f32 a, f32 b, f32 t)
{
    return a + (b - a) * t;
}

// Each channel is blended on its own, without weighting by alpha, so fading to a transparent
// colour also moves towards that colour's r, g and b.
Color LerpColor(Color const& a, Color const& b, f32 t)
{
    return Color(Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t));
}

// Keeps only the unit and drops the value and any Calc terms, so the result pairs with the given
// length without a conversion.
LengthValue ZeroLike(LengthValue const& length)
{
    LengthValue zero;
    zero.unit = length.unit;
    return zero;
}

// Stands in for the missing side when one transform list is empty. The kind has to follow the
// given function, or the pair would fail the kind check in MixTransforms. Angles, scales and
// matrix entries stay at the defaults of TransformFunction.
TransformFunction NeutralOf(TransformFunction const& function)
{
    TransformFunction neutral;
    neutral.kind = function.kind;
    neutral.x = ZeroLike(function.x);
    neutral.y = ZeroLike(function.y);
    return neutral;
}

// A matrix split into parts that can be blended one by one: translation, rotation in radians, skew
// as a ratio to sy, and two scales. The scales start at zero, which is what Decompose relies on
// when it returns early.
struct Decomposed
{
    f32 tx = 0.0f;
    f32 ty = 0.0f;
    f32 rotation = 0.0f;
    f32 skew = 0.0f;
    f32 sx = 0.0f;
    f32 sy = 0.0f;
};

// Measures the length and angle of the first column (a, b), then turns the second column back by
// that angle to read its scale and shear. Example: a = 0, b = 2, c = -3, d = 0 gives sx = 2, a
// quarter turn, sy = 0 * 0 - (-3) * 1 = 3 and no skew. A mirrored matrix shows as a negative sy,
// since sx is a length.
Decomposed Decompose(Transform2D const& m)
{
    Decomposed out;
    out.tx = m.e;
    out.ty = m.f;
    f32 const sx = std::sqrt(m.a * m.a + m.b * m.b);
    // A first column of no length has no angle to measure. Rotation, skew and sx stay 0, and only
    // the length of the second column is kept.
    if (sx <= 1e-12f)
    {
        out.sy = std::sqrt(m.c * m.c + m.d * m.d);
        return out;
    }
    out.sx = sx;
    out.rotation = std::atan2(m.b, m.a);
    f32 const cosine = std::cos(out.rotation);
    f32 const sine = std::sin(out.rotation);
    out.sy = m.d * cosine - m.c * sine;
    f32 const shear = m.c * cosine + m.d * sine;
    out.skew = out.sy != 0.0f ? shear / out.sy : 0.0f;
    return out;
}

// Stops are paired by index after SettleStops has gone over both lists, so it is the settled
// counts that must agree. If they differ, out is left as it was.
bool LerpStops(Array<GradientStopValue> const& from, Array<GradientStopValue> const& to, f32 t,
               Array<GradientStopValue>& out)
{
    Array<GradientStopValue> const a = SettleStops(from);
    Array<GradientStopValue> const b = SettleStops(to);
    if (a.Size() != b.Size())
        return false;
    out.Clear();
    out.Reserve(a.Size());
    for (usize i = 0; i < a.Size(); ++i)
        out.PushBack(GradientStopValue{LerpColor(a[i].color, b[i].color, t), Lerp(a[i].position, b[i].position, t)});
    return true;
}

} // namespace

namespace detail
{

// Tries three ways in turn: term by term if either side is Calc, directly if the units agree, and
// in pixels otherwise. False means the two have no blend. Both lengths are passed by value because
// their units may be rewritten below.
bool MixLength(LengthValue from, LengthValue to, float t, LengthValue& out, StyleInterpolationContext const* context)
{
    if (from.unit == LengthUnit::Calc || to.unit == LengthUnit::Calc)
    {
        // Spreads a length over one slot per unit, indexed by LengthUnit. A plain length fills its
        // own slot and leaves the others at zero, so 10px to calc(50% + 20px) at t = 0.5 gives 25%
        // + 15px.
        auto const terms = [](LengthValue const& length, f32 (&into)[kLengthTermCount]) {
            for (usize i = 0; i < kLengthTermCount; ++i)
                into[i] = length.unit == LengthUnit::Calc ? length.terms[i] : 0.0f;
            if (length.unit != LengthUnit::Calc && static_cast<usize>(length.unit) < kLengthTermCount)
                into[static_cast<usize>(length.unit)] = length.value;
        };
        f32 a[kLengthTermCount];
        f32 b[kLengthTermCount];
        terms(from, a);
        terms(to, b);
        out = LengthValue();
        out.value = 1.0f;
        out.unit = LengthUnit::Calc;
        for (usize i = 0; i < kLengthTermCount; ++i)
            out.terms[i] = Lerp(a[i], b[i], t);
        return true;
    }
    // A zero takes over the unit of the other side, so 0px to 50% blends as a percentage and needs
    // no context.
    if (from.value == 0.0f)
        from.unit = to.unit;
    if (to.value == 0.0f)
        to.unit = from.unit;
    if (from.unit == to.unit)
    {
        out = LengthValue();
        out.unit = from.unit;
        out.value = Lerp(from.value, to.value, t);
        return true;
    }
    // The extent a percentage refers to is not known here, and other units need the context to
    // become pixels. MixTransforms answers this refusal with matrices, the other callers pass it
    // on.
    if (from.unit == LengthUnit::Percent || to.unit == LengthUnit::Percent || context == nullptr)
        return false;
    out = LengthValue();
    out.unit = LengthUnit::Px;
    out.value = Lerp(ResolveLengthValue(from, context->lengths, 0.0f), ResolveLengthValue(to, context->lengths, 0.0f), t);
    return true;
}

// Pairs shadows by index and fills up the shorter list, so going from one shadow to three fades in
// the second and third. One pair without a blend fails the whole list; out may then hold the
// earlier pairs and must not be used.
bool MixShadows(Array<ShadowValue> const& from, Array<ShadowValue> const& to, float t, Array<ShadowValue>& out,
                StyleInterpolationContext const* context)
{
    usize const n = from.Size() > to.Size() ? from.Size() : to.Size();
    out.Clear();
    out.Reserve(n);
    for (usize i = 0; i < n; ++i)
    {
        // Takes inset from the other side, or the check below would refuse the pair, and its
        // colour at zero alpha, so the shadow fades without changing its tint.
        auto const neutral = [](ShadowValue const& other) {
            ShadowValue shadow;
            shadow.inset = other.inset;
            shadow.color = Color(other.color.r, other.color.g, other.color.b, 0.0f);
            return shadow;
        };
        // i is below the longer size, so at least one list has an entry here and neutral gets a
        // real one.
        ShadowValue const a = i < from.Size() ? from[i] : neutral(to[i]);
        ShadowValue const b = i < to.Size() ? to[i] : neutral(from[i]);
        if (a.inset != b.inset)
            return false;
        ShadowValue mixed;
        if (!MixLength(a.offsetX, b.offsetX, t, mixed.offsetX, context) ||
            !MixLength(a.offsetY, b.offsetY, t, mixed.offsetY, context) ||
            !MixLength(a.blur, b.blur, t, mixed.blur, context) ||
            !MixLength(a.spread, b.spread, t, mixed.spread, context))
            return false;
        // Past the ends a blur would extrapolate below zero, which no reader
        // accepts; the spread may shrink a shadow and stays free.
        if (mixed.blur.value < 0.0f)
            mixed.blur.value = 0.0f;
        mixed.color = LerpColor(a.color, b.color, t);
        mixed.inset = a.inset;
        out.PushBack(mixed);
    }
    return true;
}

// Used when two lists do not match function by function. Each is collapsed into one matrix, and
// the separated parts are blended, so a box keeps its size while it rotates. Whole turns are lost,
// as a matrix holds only the final angle.
TransformFunction MixMatrices(Array<TransformFunction> const& from, Array<TransformFunction> const& to, float t,
                              Float2 boxSize)
{
    Decomposed const a = Decompose(ComposeTransforms(from, boxSize));
    Decomposed const b = Decompose(ComposeTransforms(to, boxSize));
    f32 delta = b.rotation - a.rotation;
    // Never more than half a turn. Both angles come from atan2, so a few
    // steps suffice (and a NaN takes none).
    while (delta > core::kPi)
        delta -= kTwoPi;
    // From 170 to -170 degrees the raw difference is -340; adding a turn gives 20, so the blend
    // passes through 180 instead of going back through 0.
    while (delta < -core::kPi)
        delta += kTwoPi;
    f32 const rotation = a.rotation + delta * t;
    f32 const skew = Lerp(a.skew, b.skew, t);
    f32 const sx = Lerp(a.sx, b.sx, t);
    f32 const sy = Lerp(a.sy, b.sy, t);
    Transform2D rotated;
    rotated.e = Lerp(a.tx, b.tx, t);
    rotated.f = Lerp(a.ty, b.ty, t);
    rotated.Rotate(rotation);
    // Columns r0 = (a, b) and r1 = (c, d) of the rotation.
    TransformFunction result;
    result.kind = TransformKind::Matrix;
    // Reverses Decompose: the second column gets its skew back as a share of the rotated first
    // axis, and sy then scales both parts. This is why the skew was stored divided by sy.
    result.matrix[0] = sx * rotated.a;
    result.matrix[1] = sx * rotated.b;
    result.matrix[2] = sy * (rotated.c + skew * rotated.a);
    result.matrix[3] = sy * (rotated.d + skew * rotated.b);
    result.matrix[4] = rotated.e;
    result.matrix[5] = rotated.f;
    return result;
}

// Blends function by function if it can and otherwise gives a single matrix for the whole list.
// The first way keeps what a matrix cannot hold, such as an angle running through more than one
// turn. Each path returns true, so transforms do not switch at the midpoint.
bool MixTransforms(Array<TransformFunction> const& from, Array<TransformFunction> const& to, float t,
                   Array<TransformFunction>& out, StyleInterpolationContext const* context)
{
    Float2 const box = context != nullptr ? context->boxSize : Float2();
    Array<TransformFunction> neutral;
    Array<TransformFunction> const* a = &from;
    Array<TransformFunction> const* b = &to;
    // If just one list is empty, it is replaced by neutral functions of the same count and kinds.
    // Two empty lists skip this and give an empty result.
    if (from.IsEmpty() != to.IsEmpty())
    {
        for (TransformFunction const& function : from.IsEmpty() ? to : from)
            neutral.PushBack(NeutralOf(function));
        (from.IsEmpty() ? a : b) = &neutral;
    }
    out.Clear();
    out.Reserve(a->Size());
    bool paired = a->Size() == b->Size();
    for (usize i = 0; paired && i < a->Size(); ++i)
        paired = (*a)[i].kind == (*b)[i].kind;
    for (usize i = 0; paired && i < a->Size(); ++i)
    {
        TransformFunction const& x = (*a)[i];
        TransformFunction const& y = (*b)[i];
        TransformFunction mixed = x;
        if (!MixLength(x.x, y.x, t, mixed.x, context) || !MixLength(x.y, y.y, t, mixed.y, context))
        {
            // Lengths such as px against percent have no blend of their own. The matrix path hands
            // both lists to ComposeTransforms together with the box size.
            paired = false;
            break;
        }
        mixed.angleX = Lerp(x.angleX, y.angleX, t);
        mixed.angleY = Lerp(x.angleY, y.angleY, t);
        mixed.scaleX = Lerp(x.scaleX, y.scaleX, t);
        mixed.scaleY = Lerp(x.scaleY, y.scaleY, t);
        for (usize k = 0; k < 6; ++k)
            mixed.matrix[k] = Lerp(x.matrix[k], y.matrix[k], t);
        out.PushBack(mixed);
    }
    if (!paired)
    {
        // Pairs pushed before a later one failed have to go, since the matrix stands for the
        // entire list.
        out.Clear();
        out.PushBack(MixMatrices(*a, *b, t, box));
    }
    return true;
}

// No neutral layer is made up here, so both lists need the same count and the same kinds in the
// same order. On false, out may be partly filled.
bool MixLayers(Array<BackgroundLayer> const& from, Array<BackgroundLayer> const& to, float t,
               Array<BackgroundLayer>& out)
{
    if (from.Size() != to.Size())
        return false;
    out.Clear();
    out.Reserve(from.Size());
    for (usize i = 0; i < from.Size(); ++i)
    {
        BackgroundLayer const& a = from[i];
        BackgroundLayer const& b = to[i];
        if (a.kind != b.kind)
            return false;
        BackgroundLayer mixed = a;
        switch (a.kind)
        {
        case BackgroundLayerKind::Color:
            mixed.color = LerpColor(a.color, b.color, t);
            break;
        case BackgroundLayerKind::Gradient:
            if (a.shape != b.shape || a.repeating != b.repeating || !LerpStops(a.stops, b.stops, t, mixed.stops))
                return false;
            mixed.angle = Lerp(a.angle, b.angle, t);
            break;
        case BackgroundLayerKind::Image:
            // Pictures are not cross-faded: the same image on both sides is kept through the copy
            // above, and a different one refuses the whole list.
            if (!(a.image.View() == b.image.View()))
                return false;
            break;
        default:
            return false;
        }
        out.PushBack(std::move(mixed));
    }
    return true;
}

// Pairs by index like MixShadows; a missing side gets the same kind with a default radius.
bool MixFilters(Array<FilterFunction> const& from, Array<FilterFunction> const& to, float t,
                Array<FilterFunction>& out, StyleInterpolationContext const* context)
{
    usize const n = from.Size() > to.Size() ? from.Size() : to.Size();
    out.Clear();
    out.Reserve(n);
    for (usize i = 0; i < n; ++i)
    {
        FilterFunction a = i < from.Size() ? from[i] : FilterFunction{to[i].kind, LengthValue()};
        FilterFunction b = i < to.Size() ? to[i] : FilterFunction{from[i].kind, LengthValue()};
        if (a.kind != b.kind)
            return false;
        FilterFunction mixed;
        mixed.kind = a.kind;
        if (!MixLength(a.radius, b.radius, t, mixed.radius, context))
            return false;
        // An overshooting t can take the radius below zero: 4 to 0 at t = 1.2 gives -0.8, which
        // becomes 0.
        if (mixed.radius.value < 0.0f)
            mixed.radius.value = 0.0f;
        out.PushBack(mixed);
    }
    return true;
}

} // namespace detail

// Values of one kind go to the blend for that kind. Whatever has no blend switches as a whole,
// giving from below t = 0.5 and to from there on.
StyleValue InterpolateStyleValue(StyleValue const& from, StyleValue const& to, float t,
                                 StyleInterpolationContext const* context)
{
    // A t that is not a number has no in-between: every kind switches.
    bool const late = !(t < 0.5f);
    if (from.kind != to.kind || std::isnan(t))
        return late ? to : from;
    // The lists are rebuilt by their blends: copying them first would only
    // allocate what is thrown away.
    StyleValue result;
    result.kind = from.kind;
    result.number = from.number;
    result.length = from.length;
    result.color = from.color;
    result.text = from.text;
    result.originX = from.originX;
    result.originY = from.originY;
    bool blended = true;
    switch (from.kind)
    {
    case StyleValueKind::Number:
        result.number = Lerp(from.number, to.number, t);
        break;
    case StyleValueKind::Length:
        blended = detail::MixLength(from.length, to.length, t, result.length, context);
        break;
    case StyleValueKind::Color:
        result.color = LerpColor(from.color, to.color, t);
        break;
    case StyleValueKind::Shadows:
        blended = detail::MixShadows(from.shadows, to.shadows, t, result.shadows, context);
        break;
    case StyleValueKind::Transforms:
        blended = detail::MixTransforms(from.transforms, to.transforms, t, result.transforms, context);
        break;
    case StyleValueKind::Origin:
        blended = detail::MixLength(from.originX, to.originX, t, result.originX, context) &&
                  detail::MixLength(from.originY, to.originY, t, result.originY, context);
        break;
    case StyleValueKind::Layers:
        blended = detail::MixLayers(from.layers, to.layers, t, result.layers);
        break;
    case StyleValueKind::Filters:
        blended = detail::MixFilters(from.filters, to.filters, t, result.filters, context);
        break;
    default:
        blended = false;
        break;
    }
    // A blend that failed may have left result half filled, so one of the inputs is returned in
    // its place.
    if (!blended)
        return late ? to : from;
    return result;
}

} // namespace foundation::gui
