#pragma once
// Display text of a counter value by its unit: "1.5 KiB", "16.67 ms", "45.0%", "13".
#include "Foundation/Profiler/Profiler.h"

namespace foundation::profiler
{

// Units other than Bytes, Milliseconds and Percent read as a plain count,
// rounded half away from zero.
core::BasicString<char8_t> FormatCounter(double value, CounterUnit unit, core::IAllocator& allocator);

} // namespace foundation::profiler
