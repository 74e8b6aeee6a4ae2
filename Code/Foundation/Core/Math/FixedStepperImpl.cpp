#include "Foundation/Core/Math/FixedStepper.h"
#include "Foundation/Core/Math/Float.h"

namespace foundation::core
{

u32 FixedStepper::Advance(f32 dt)
{
    if (step <= 0.0f)
    {
        accumulator = 0.0f;
        return 0;
    }
    if (dt > 0.0f && dt <= kFloatMax)
    {
        accumulator += dt;
    }
    // The remainder of a float by a float is exact, so the whole steps leave
    // without rounding: repeated subtraction or floor(due) * step would round
    // in the last bit and lose or gain time over a long run. Both the capped
    // stall and the ordinary frame keep exactly this remainder.
    if (!(accumulator >= step))
    {
        return 0;
    }
    f32 const left = __builtin_fmodf(accumulator, step);
    if (!(left >= 0.0f && left < step))
    {
        // An accumulator that overflowed to infinity has no remainder.
        accumulator = 0.0f;
        return maxSteps;
    }
    // A whole number up to rounding in the last bits of a double; compared in
    // double so that maxSteps + 1 cannot wrap at the top of u32.
    f64 const due = (static_cast<f64>(accumulator) - static_cast<f64>(left)) / static_cast<f64>(step);
    accumulator = left;
    if (due >= static_cast<f64>(maxSteps) + 0.5)
        return maxSteps;
    return static_cast<u32>(due + 0.5);
}

} // namespace foundation::core
