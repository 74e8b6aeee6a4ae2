#pragma once
// Thirty easing curves: ten families, each eased in, out and in-out. Each
// maps [0, 1] onto a curve with f(0) = 0 and f(1) = 1; back and elastic
// leave [0, 1] between the ends.
#include "Foundation/Core/Base.h"

namespace foundation::core
{

f32 EaseInSin(f32 t);
f32 EaseOutSin(f32 t);
f32 EaseInOutSin(f32 t);
f32 EaseInQuadratic(f32 t);
f32 EaseOutQuadratic(f32 t);
f32 EaseInOutQuadratic(f32 t);
f32 EaseInCubic(f32 t);
f32 EaseOutCubic(f32 t);
f32 EaseInOutCubic(f32 t);
f32 EaseInQuartic(f32 t);
f32 EaseOutQuartic(f32 t);
f32 EaseInOutQuartic(f32 t);
f32 EaseInQuintic(f32 t);
f32 EaseOutQuintic(f32 t);
f32 EaseInOutQuintic(f32 t);
f32 EaseInExponential(f32 t);
f32 EaseOutExponential(f32 t);
f32 EaseInOutExponential(f32 t);
f32 EaseInCircular(f32 t);
f32 EaseOutCircular(f32 t);
f32 EaseInOutCircular(f32 t);
f32 EaseInBack(f32 t);
f32 EaseOutBack(f32 t);
f32 EaseInOutBack(f32 t);
f32 EaseInElastic(f32 t);
f32 EaseOutElastic(f32 t);
f32 EaseInOutElastic(f32 t);
f32 EaseInBounce(f32 t);
f32 EaseOutBounce(f32 t);
f32 EaseInOutBounce(f32 t);

} // namespace foundation::core
