#pragma once
// The process-wide recorder of profile captures. For now it keeps the
// identity that captures carry (application, platform, build); recording and
// writing captures arrive with the capture stream.
#include "Foundation/Core/Text/String.h"

namespace foundation::profiler
{

class Profiler;

class CaptureRecorder
{
public:
    static CaptureRecorder& Get();

    // "Engine" until set.
    void SetApplication(core::BasicStringView<char8_t> application);
    core::BasicStringView<char8_t> Application() const noexcept { return m_application.View(); }
    void SetBuild(core::BasicStringView<char8_t> platform, core::BasicStringView<char8_t> build);
    core::BasicStringView<char8_t> Platform() const noexcept { return m_platform.View(); }
    core::BasicStringView<char8_t> Build() const noexcept { return m_build.View(); }

    // A timed capture of `seconds` into `folder`. False, and nothing starts,
    // while no capture can be written.
    bool Start(Profiler& profiler, double seconds, core::BasicStringView<char8_t> folder);
    // True while a capture is being recorded.
    bool Capturing() const noexcept { return m_capturing; }
    // True when a capture was written at this frame.
    bool OnFrameEnd(Profiler& profiler);
    // Empty before the first capture.
    core::BasicStringView<char8_t> LastCapture() const noexcept { return m_lastCapture.View(); }

private:
    core::BasicString<char8_t> m_application{core::BasicStringView<char8_t>(u8"Engine")};
    core::BasicString<char8_t> m_platform;
    core::BasicString<char8_t> m_build;
    core::BasicString<char8_t> m_lastCapture;
    bool m_capturing = false;
};

} // namespace foundation::profiler
