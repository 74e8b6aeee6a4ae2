#include "Foundation/Profiler/CaptureRecorder.h"

namespace foundation::profiler
{

CaptureRecorder& CaptureRecorder::Get()
{
    static CaptureRecorder instance;
    return instance;
}

void CaptureRecorder::SetBuild(core::BasicStringView<char8_t> platform, core::BasicStringView<char8_t> build)
{
    m_platform = core::BasicString<char8_t>(platform);
    m_build = core::BasicString<char8_t>(build);
}

bool CaptureRecorder::OnFrameEnd(Profiler& profiler)
{
    (void)profiler;
    // Nothing is recorded without a capture in progress, and none can be
    // started before the capture stream exists.
    return false;
}

} // namespace foundation::profiler
