#pragma once
// A number held between bounds, optionally snapped to a step, with an
// optional page that shortens the range, mapped to a ratio in [0, 1]
// linearly or exponentially. Pure functions of its fields.
#include "Foundation/Core/Base.h"

namespace foundation::gui
{

using core::f64;
using core::i64;

struct RangeValue
{
    f64 min = 0.0;
    // May be below min: Upper() keeps the range from inverting.
    f64 max = 1.0;
    // 0 or less: no snapping.
    f64 step = 0.0;
    f64 pageSize = 0.0;
    f64 value = 0.0;
    // Only while min > 0.
    bool exponential = false;
    bool allowGreater = false;
    bool allowLesser = false;
    // The upper bound is max - pageSize.
    bool pageShown = false;

    bool operator==(RangeValue const& other) const;

    f64 Upper() const;
    // Snapped from min, then clamped unless a bound is relaxed.
    f64 Constrain(f64 x) const;
    // Halves away from zero; magnitudes from 2^52 on (and NaN) come back as they are.
    static f64 RoundHalfAway(f64 x);
    // Decimal places the values on the step grid need: the step's, or the
    // min's where that is finer (0 to 8; 3 when there is no step).
    int Decimals() const;
    f64 Ratio() const { return RatioOf(value); }
    f64 RatioOf(f64 x) const;
    // Not constrained.
    f64 FromRatio(f64 r) const;
    bool UsesLog() const { return min > 0.0 && exponential; }
    static f64 Clamp01(f64 x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }
    // One arrow key or wheel notch; one page key.
    f64 KeyStep() const;
    f64 PageStep() const;
};

} // namespace foundation::gui
