#pragma once
// How many messages of level Warning or above have been dispatched on the
// calling thread: a caller compares two readings to learn whether the work
// between them warned.
#include "Foundation/Core/Base.h"

namespace foundation::core
{

u64 ThreadWarningCount() noexcept;

} // namespace foundation::core
