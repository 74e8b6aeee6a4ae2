#pragma once
// A range of recorded frames as a Chrome trace event document: a lane per
// thread, one for the frames and their counters, one for the GPU passes.
#include "Foundation/Profiler/ProfileSource.h"

namespace foundation::json
{
class JsonValue;
}

namespace foundation::profiler
{

// Frames the source lacks are left out without a marker. "ts" counts
// microseconds from the start of the first frame of the range it holds.
core::BasicString<char8_t> WriteChromeTrace(IProfileSource const& source, u64 firstFrame, u64 lastFrame,
                                            core::BasicStringView<char8_t> processName);

namespace detail
{

json::JsonValue Event(core::BasicStringView<char8_t> name, core::BasicStringView<char8_t> phase, double tid);
json::JsonValue Complete(core::BasicStringView<char8_t> name, double tid, double ts, double dur);
// The lane's "thread_name" and "thread_sort_index" metadata events.
json::JsonValue LaneName(double tid, core::BasicStringView<char8_t> laneName, double sortIndex);

} // namespace detail

} // namespace foundation::profiler
