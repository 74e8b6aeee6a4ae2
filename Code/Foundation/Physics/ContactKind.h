#pragma once
// What a contact event of the physics world reports.
#include "Foundation/Core/Base.h"

namespace foundation::physics
{

enum class ContactKind : core::u8
{
    ContactBegin = 0,
    ContactEnd = 1,
    TriggerEnter = 2,
    TriggerExit = 3,
};

} // namespace foundation::physics
