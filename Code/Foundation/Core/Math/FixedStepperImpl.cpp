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
    // In float: maxSteps + 1 must not wrap at the top of u32.
    f32 const due = accumulator / step;
    if (due >= static_cast<f32>(maxSteps) + 1.0f)
    {
        accumulator -= __builtin_floorf(due) * step;
        if (!(accumulator >= 0.0f && accumulator < step))
        {
            accumulator = 0.0f;
        }
        return maxSteps;
    }
    // Fewer than maxSteps + 1 steps are due, so in exact arithmetic the loop
    // ends by itself. A step below the accumulator's precision would leave it
    // unchanged and loop forever, so the loop also stops when nothing is taken
    // off; the count bound keeps rounding from running far past the cap.
    u64 count = 0;
    while (accumulator >= step && count <= maxSteps)
    {
        f32 const next = accumulator - step;
        if (!(next < accumulator))
        {
            break;
        }
        accumulator = next;
        ++count;
    }
    return count < maxSteps ? static_cast<u32>(count) : maxSteps;
}

} // namespace foundation::core
