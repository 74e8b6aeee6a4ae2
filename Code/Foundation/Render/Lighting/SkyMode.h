#pragma once
// How a scene's sky is made; the sky snapshot carries the value as a u32.
#include "Foundation/Core/Base.h"

namespace foundation::render
{

enum class SkyMode : core::u32
{
    Procedural = 0,
    // The analytic (Preetham) sky with its turbidity.
    Analytic = 1,
    // One flat colour, the zenith's.
    Color = 2,
    HDREquirect = 3,
    Cubemap = 4,
};

} // namespace foundation::render
