#include "Foundation/Profiler/CaptureRecorder.h"

namespace foundation::profiler
{

CaptureRecorder& CaptureRecorder::Get()
{
    static CaptureRecorder instance;
    return instance;
}

void CaptureRecorder::SetApplication(core::BasicStringView<char8_t> application)
{
    m_application = core::BasicString<char8_t>(application);
}

void CaptureRecorder::SetBuild(core::BasicStringView<char8_t> platform, core::BasicStringView<char8_t> build)
{
    m_platform = core::BasicString<char8_t>(platform);
    m_build = core::BasicString<char8_t>(build);
}

bool CaptureRecorder::Start(Profiler& profiler, double seconds, core::BasicStringView<char8_t> folder)
{
    (void)profiler, (void)seconds, (void)folder;
    // Without the capture stream there is nothing to write a capture into,
    // so none starts and the profiler stays as it is.
    return false;
}

bool CaptureRecorder::OnFrameEnd(Profiler& profiler)
{
    (void)profiler;
    // Nothing is recorded without a capture in progress, and none can be
    // started before the capture stream exists.
    return false;
}

} // namespace foundation::profiler
