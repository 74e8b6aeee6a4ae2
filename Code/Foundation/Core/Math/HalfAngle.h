#pragma once
// The sine and cosine of half of Atan2(y, x), in (-pi, pi], without Atan2,
// Sin or Cos: turns built from directions need only these.
#include "Foundation/Core/Math/Float.h"

#include <cmath>

namespace foundation::core
{

// For r = |(x, y)| > 0: (r + x, y) points along (cos, sin) of the half and
// (r - x, y) along (sin, cos) up to the sign of y; each side takes the one
// that does not cancel.
inline void HalfOfAngle(float x, float y, float r, float& halfSine, float& halfCosine)
{
    if (x >= 0.0f)
    {
        float const inverse = 1.0f / Sqrt(2.0f * r * (r + x));
        halfCosine = (r + x) * inverse;
        halfSine = y * inverse;
    }
    else
    {
        float const inverse = 1.0f / Sqrt(2.0f * r * (r - x));
        halfSine = std::copysign((r - x) * inverse, y);
        halfCosine = Abs(y) * inverse;
    }
}

} // namespace foundation::core
