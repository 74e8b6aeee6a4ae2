#pragma once
// Small helpers every profiler view shares: fixed-notation numbers in labels
// and the span a frame's GPU passes cover.
#include "Foundation/Core/Text/String.h"
#include "Foundation/Profiler/Profiler.h"

#include <algorithm>

namespace foundation::profiler::gui
{

inline void AppendFixed(core::String& out, double value, int decimals)
{
    char digits[400];
    usize const length = core::detail::FloatToCharsFixed(digits, sizeof digits, value, decimals);
    out.Append(core::StringView(reinterpret_cast<char8_t const*>(digits), length));
}

// From the earliest start to the latest end of the passes; 0 without any.
inline u64 GpuSpanTicks(FrameRecord const& record)
{
    if (record.gpuPasses.IsEmpty())
        return 0;
    u64 lo = record.gpuPasses[0].startTicks;
    u64 hi = record.gpuPasses[0].endTicks;
    for (GpuPassEvent const& pass : record.gpuPasses)
    {
        lo = std::min(lo, pass.startTicks);
        hi = std::max(hi, pass.endTicks);
    }
    return hi > lo ? hi - lo : 0;
}

} // namespace foundation::profiler::gui
