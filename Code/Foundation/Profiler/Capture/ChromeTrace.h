#pragma once
// A range of recorded frames as a Chrome trace event document: a lane per
// thread, one for the frames and their counters, one for the GPU passes.
#include "Foundation/Profiler/ProfileSource.h"

namespace foundation::profiler
{

// Frames the source lacks are left out without a marker. "ts" counts
// microseconds from the start of the first frame of the range it holds.
core::BasicString<char8_t> WriteChromeTrace(IProfileSource const& source, u64 firstFrame, u64 lastFrame,
                                            core::BasicStringView<char8_t> processName);

} // namespace foundation::profiler
