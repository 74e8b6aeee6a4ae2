#pragma once
// Cuts variable frame times into a whole number of fixed update steps with a cap,
// and keeps the leftover for interpolation.

#include "Foundation/Core/Base.h"

namespace foundation::core
{

struct FixedStepper
{
    // Set by the owner directly (a host copies them from its settings every tick).
    f32 step = 0.0f; // seconds per fixed step
    u32 maxSteps = 0;
    // Time not yet consumed by steps; carries over between frames.
    f32 accumulator = 0.0f;

    // The steps to run now, at most maxSteps. After a stall of more than
    // maxSteps + 1 steps the whole steps are dropped and only the fraction of a
    // step survives, so a slow frame never spirals into slower ones. Zero,
    // negative and non-finite frame times are ignored.
    u32 Advance(f32 dt);

    // The fraction between the last two fixed states; 0 when step <= 0.
    f32 Alpha() const { return step > 0.0f ? accumulator / step : 0.0f; }
};

} // namespace foundation::core
