#pragma once
// The ambient-occlusion technique a view asks for.
#include "Foundation/Core/Base.h"

namespace foundation::render
{

enum class AoMode : core::u32
{
    Off = 0,
    Gtao = 1,
    Ssao = 2,
};

} // namespace foundation::render
