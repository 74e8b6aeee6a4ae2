#pragma once
// Timed captures of the process-wide profiler: arms it for a number of
// seconds, waits until the frames of that time are complete (GPU timings
// arrive a few frames late), writes them as a capture stream "{}.qeprofile"
// and a Chrome trace "{}.json" side by side, and disarms it again.
#include "Foundation/Profiler/ProfileStream.h"

namespace foundation::profiler
{

class CaptureRecorder
{
public:
    static CaptureRecorder& Get();

    explicit CaptureRecorder(core::IAllocator& allocator);

    // "Engine" until set.
    void SetApplication(core::BasicStringView<char8_t> application);
    core::BasicStringView<char8_t> Application() const noexcept { return m_application.View(); }
    void SetBuild(core::BasicStringView<char8_t> platform, core::BasicStringView<char8_t> build);
    core::BasicStringView<char8_t> Platform() const noexcept { return m_platform.View(); }
    core::BasicStringView<char8_t> Build() const noexcept { return m_build.View(); }

    // A capture of `seconds` into `folder`; false while one is in progress.
    bool Start(Profiler& profiler, double seconds, core::BasicStringView<char8_t> folder);
    bool Capturing() const noexcept { return m_state != kIdle; }
    // Called after every Profiler::EndFrame while capturing. True in the call
    // that finished the capture and wrote its stream.
    bool OnFrameEnd(Profiler& profiler);
    // Writes the finished capture's files; true when the stream was written.
    bool Write(Profiler& profiler);
    // Empty until a capture stream was written.
    core::BasicStringView<char8_t> LastCapture() const noexcept { return m_lastCapture.View(); }
    core::BasicStringView<char8_t> BasePath() const noexcept { return m_basePath.View(); }

private:
    enum : u8
    {
        kIdle = 0,
        kRecording = 1,
        kFinishing = 2,
    };

    core::IAllocator& m_allocator;
    core::BasicString<char8_t> m_application;
    core::BasicString<char8_t> m_platform;
    core::BasicString<char8_t> m_build;
    core::BasicString<char8_t> m_folder;
    core::BasicString<char8_t> m_basePath;
    core::BasicString<char8_t> m_lastCapture;
    u8 m_state = kIdle;
    u64 m_durationTicks = 0;
    u64 m_startTicks = 0;
    u64 m_firstFrame = 0;
    u64 m_lastFrame = 0;
    u32 m_framesSinceDue = 0;
};

// Writes "{base}.qeprofile" and "{base}.json" from the frames first..last the
// source holds. The stream's path, or empty when it could not be written.
core::BasicString<char8_t> WriteCaptureFiles(core::IAllocator& allocator, IProfileSource const& source, u64 firstFrame,
                                             u64 lastFrame, core::BasicStringView<char8_t> basePath,
                                             StreamHeader const& header);

// The application name as one file-name component: no separators, control
// bytes or leading dots, "Engine" when nothing is left.
core::BasicString<char8_t> CaptureFileStem(core::BasicStringView<char8_t> application);

} // namespace foundation::profiler
