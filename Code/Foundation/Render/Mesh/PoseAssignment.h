#pragma once
// How an animated instance of a many-instance mesh picks its phase in the
// skinning palette; the values are those the multi-mesh records carry.
#include "Foundation/Core/Base.h"

namespace foundation::render
{

enum class PoseAssignment : core::u8
{
    // Scattered by a hash of the instance index.
    Hashed = 0,
    // By the instance's order.
    Sequential = 1,
    // By the instance's entry in its set's pose indices.
    Explicit = 2,
    // All instances in step.
    Unison = 3,
};

} // namespace foundation::render
