// The value-in-range model.
#include "Foundation/Gui/Widgets/RangeValue.h"

#include <cmath>

namespace foundation::gui
{

namespace
{
// Beyond this every double is a whole number, and the integer conversion
// could leave the signed 64-bit range.
constexpr f64 kWholeFrom = 4503599627370496.0; // 2^52

f64 LogF(f64 x)
{
    return static_cast<f64>(std::log(static_cast<float>(x)));
}
} // namespace

bool RangeValue::operator==(RangeValue const& o) const
{
    return min == o.min && max == o.max && step == o.step && pageSize == o.pageSize && value == o.value &&
           exponential == o.exponential && allowGreater == o.allowGreater && allowLesser == o.allowLesser &&
           pageShown == o.pageShown;
}

f64 RangeValue::Upper() const
{
    f64 const u = pageShown ? max - pageSize : max;
    return u > min ? u : min;
}

f64 RangeValue::RoundHalfAway(f64 x)
{
    if (!(std::fabs(x) < kWholeFrom))
        return x;
    return static_cast<f64>(static_cast<i64>(x >= 0.0 ? x + 0.5 : x - 0.5));
}

namespace
{

// The least k with v × 10^k whole within the tolerance, 8 when none up to 7 is.
int DecimalsOf(f64 v)
{
    f64 t = v;
    for (int k = 0; k < 8; ++k)
    {
        if (k > 0)
            t *= 10.0;
        f64 const tolerance = (std::fabs(t) > 1.0 ? std::fabs(t) : 1.0) * 0.000001;
        if (std::fabs(t - RangeValue::RoundHalfAway(t)) <= tolerance)
            return k;
    }
    return 8;
}

} // namespace

int RangeValue::Decimals() const
{
    if (!(step > 0.0))
        return 3;
    // The steps count from min: a min finer than the step (0.25 with steps
    // of 0.5) puts every value on its decimals, which the step's alone would
    // round away, so that the min itself could not be held.
    int const stepDecimals = DecimalsOf(step);
    int const minDecimals = std::isfinite(min) ? DecimalsOf(min) : 0;
    return stepDecimals > minDecimals ? stepDecimals : minDecimals;
}

f64 RangeValue::Constrain(f64 x) const
{
    // Infinite bounds or steps leave no step to land on: such a value is not snapped.
    f64 const s = step > 0.0 ? RoundHalfAway((x - min) / step) * step + min : 0.0;
    if (step > 0.0 && !std::isnan(s))
    {
        f64 f = 1.0;
        for (int d = Decimals(); d > 0; --d)
            f *= 10.0;
        // The decimal rounding only matters for values that still have a
        // fraction; huge ones would overflow when scaled.
        f64 const scaled = s * f;
        x = std::fabs(scaled) < kWholeFrom ? RoundHalfAway(scaled) / f : s;
    }
    if (!allowGreater)
    {
        f64 const upper = Upper();
        x = upper < x ? upper : x;
    }
    if (!allowLesser)
        x = min > x ? min : x;
    return x;
}

f64 RangeValue::RatioOf(f64 x) const
{
    f64 const lo = min;
    f64 const hi = Upper();
    if (!(lo < hi))
        return 0.0;
    f64 r;
    if (lo > 0.0 && exponential)
        r = (LogF(lo > x ? lo : x) - LogF(lo)) / (LogF(hi) - LogF(lo));
    else
        r = (x - lo) / (hi - lo);
    if (!(r > 0.0))
        return 0.0;
    return r > 1.0 ? 1.0 : r;
}

f64 RangeValue::FromRatio(f64 r) const
{
    r = Clamp01(r);
    f64 const lo = min;
    f64 const hi = Upper();
    // The ends are the bounds themselves: the mappings below can land one
    // rounding short of them, where no clamp lifts the value back.
    if (r == 0.0)
        return lo;
    if (r == 1.0)
        return hi;
    if (exponential && lo > 0.0)
    {
        f64 const a = LogF(lo);
        f64 const b = LogF(hi);
        return static_cast<f64>(std::exp(static_cast<float>((b - a) * r + a)));
    }
    return (hi - lo) * r + lo;
}

f64 RangeValue::KeyStep() const
{
    return step > 0.0 ? step : (max - min) / 20.0;
}

f64 RangeValue::PageStep() const
{
    f64 const key = KeyStep();
    f64 const page = pageSize > 0.0 ? pageSize : (max - min) / 10.0;
    return key > page ? key : page;
}

} // namespace foundation::gui
