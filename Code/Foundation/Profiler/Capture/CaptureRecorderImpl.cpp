/*
 * Runs one capture at a time as a small state machine. Start arms the profiler and notes the tick
 * and frame number; OnFrameEnd waits for the time to pass, then for some further frames, and has
 * Write save the range before disarming. The recorder returns to idle whether or not the write
 * succeeded. Success depends on the stream file alone, as a failed trace only logs a warning.
 * Nothing here locks, so calls on one recorder must not overlap.
 */
#include "Foundation/Profiler/Capture/CaptureRecorder.h"

#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Profiler/Capture/ChromeTrace.h"

#include <cmath>

namespace foundation::profiler
{

namespace
{

// Frame ends counted after the time was up before the files are written:
// the render graph submits the last frames' GPU timings meanwhile.
constexpr u32 kFramesAfterDue = 4;

u64 DurationTicks(double seconds)
{
    // NaN needs its own test because it also fails the <= comparison. With 0 ticks the capture is
    // due as soon as one frame has ended.
    if (std::isnan(seconds) || seconds <= 0.0)
        return 0;
    double const ticks = static_cast<double>(core::sys::GetTickFrequency()) * seconds;
    // Converting a double outside the range of u64 is undefined, so 2^64 and above, infinity
    // included, becomes the largest value. At 10,000,000 ticks a second, 0.5 seconds is 5,000,000
    // ticks and passes through.
    if (ticks >= 18446744073709551615.0)
        return ~u64{0};
    return static_cast<u64>(ticks);
}

bool WriteAll(core::FileStream& file, void const* bytes, usize size)
{
    return file.Write(bytes, size) == size;
}

} // namespace

CaptureRecorder& CaptureRecorder::Get()
{
    static CaptureRecorder instance(core::DefaultAllocator());
    return instance;
}

CaptureRecorder::CaptureRecorder(core::IAllocator& allocator)
    : m_allocator(allocator),
      m_application(core::BasicStringView<char8_t>(u8"Engine"), allocator),
      m_platform(allocator),
      m_build(allocator),
      m_folder(allocator),
      m_basePath(allocator),
      m_lastCapture(allocator)
{
}

void CaptureRecorder::SetApplication(core::BasicStringView<char8_t> application)
{
    m_application = core::BasicString<char8_t>(application, m_allocator);
}

void CaptureRecorder::SetBuild(core::BasicStringView<char8_t> platform, core::BasicStringView<char8_t> build)
{
    m_platform = core::BasicString<char8_t>(platform, m_allocator);
    m_build = core::BasicString<char8_t>(build, m_allocator);
}

bool CaptureRecorder::Start(Profiler& profiler, double seconds, core::BasicStringView<char8_t> folder)
{
    if (m_state != kIdle)
        return false;
    // Kept for Write, which creates the folder only when the capture ends. The tick count in the
    // base path keeps captures of one application apart.
    m_folder = core::BasicString<char8_t>(folder, m_allocator);
    // The name only stands in the file name, so a project called "../x"
    // still writes into the folder; the header keeps it as it is.
    m_basePath = core::Format(u8"{}/{}-{}", folder, CaptureFileStem(m_application.View()).View(),
                              core::sys::GetTicks());
    m_durationTicks = DurationTicks(seconds);
    m_startTicks = core::sys::GetTicks();
    m_firstFrame = profiler.CurrentFrameNumber();
    m_framesSinceDue = 0;
    profiler.Arm();
    m_state = kRecording;
    return true;
}

bool CaptureRecorder::OnFrameEnd(Profiler& profiler)
{
    if (m_state == kIdle)
        return false;
    if (m_state == kRecording)
    {
        if (core::sys::GetTicks() - m_startTicks < m_durationTicks)
            return false;
        // No frame has ended since Start, so the range would be empty; with first frame 0 the
        // subtraction below would even wrap.
        if (profiler.CurrentFrameNumber() == m_firstFrame)
            return false;
        // The current frame is left out: started at 100 and now at 103, the range is 100 to 102.
        m_lastFrame = profiler.CurrentFrameNumber() - 1;
        m_state = kFinishing;
    }
    // The call that finds the time up falls through to here and counts as the first, so the files
    // are written three calls later.
    if (++m_framesSinceDue < kFramesAfterDue)
        return false;
    // Written before disarming, since Write reads from the live profiler.
    bool const written = Write(profiler);
    profiler.Disarm();
    m_state = kIdle;
    return written;
}

bool CaptureRecorder::Write(Profiler& profiler)
{
    // The result is not looked at: without the folder the stream cannot open, and that is
    // reported.
    core::CreateDirectories(m_folder.View());
    LiveProfileSource const source(profiler);
    StreamHeader header;
    header.tickFrequency = source.TickFrequency();
    header.application = m_application;
    header.platform = m_platform;
    header.build = m_build;
    // The profiler may no longer hold the earliest frames. With first frame 100 and oldest held
    // 140, writing starts at 140.
    u64 const first = source.OldestFrame() > m_firstFrame ? source.OldestFrame() : m_firstFrame;
    core::BasicString<char8_t> path =
        WriteCaptureFiles(m_allocator, source, first, m_lastFrame, m_basePath.View(), header);
    if (path.IsEmpty())
        return false;
    // Reached only on success, so a failed capture leaves the path of the previous one in place.
    m_lastCapture = static_cast<core::BasicString<char8_t>&&>(path);
    return true;
}

core::BasicString<char8_t> WriteCaptureFiles(core::IAllocator& allocator, IProfileSource const& source, u64 firstFrame,
                                             u64 lastFrame, core::BasicStringView<char8_t> basePath,
                                             StreamHeader const& header)
{
    core::BasicString<char8_t> const streamPath = core::Format(u8"{}.qeprofile", basePath);
    {
        core::FileStream file(streamPath.View(), core::sys::FileMode::Write);
        bool written = file.IsValid();
        if (written)
        {
            ProfileStreamWriter writer(allocator, file);
            writer.WriteHeader(header);
            for (u64 number = firstFrame; number <= lastFrame; ++number)
            {
                // Frames the source lacks are skipped, not treated as errors.
                if (FrameRecord const* frame = source.Frame(number))
                    writer.WriteFrame(source, *frame);
                // If lastFrame is the largest u64, the increment would wrap to 0 and the loop
                // would never end.
                if (number == ~u64{0})
                    break;
            }
            written = writer.IsOk();
        }
        // A stream that did not open or came up short is no capture: saying
        // it was written would hand the user a path to nothing.
        if (!written)
        {
            core::Logf(core::LogLevel::Warning, u8"Profiler", u8"capture: cannot write {}", streamPath.View());
            return core::BasicString<char8_t>(allocator);
        }
    }

    core::BasicString<char8_t> const trace =
        WriteChromeTrace(source, firstFrame, lastFrame, header.application.View());
    core::BasicString<char8_t> const tracePath = core::Format(u8"{}.json", basePath);
    // The stream is already complete here, so its path is returned even when the trace fails.
    core::FileStream traceFile(tracePath.View(), core::sys::FileMode::Write);
    if (!traceFile.IsValid() || !WriteAll(traceFile, trace.Data(), trace.Size()))
        core::Logf(core::LogLevel::Warning, u8"Profiler", u8"capture: cannot write {}", tracePath.View());
    return core::BasicString<char8_t>(streamPath.View(), allocator);
}

core::BasicString<char8_t> CaptureFileStem(core::BasicStringView<char8_t> application)
{
    core::BasicString<char8_t> stem;
    for (char8_t const byte : application)
    {
        bool const separator = byte == u8'/' || byte == u8'\\';
        bool const control = byte < 0x20 || byte == 0x7F;
        // Dots are dropped while the stem is still empty, not just at the start of the input:
        // "../x" loses both dots and the slash and gives "x", while "a.b" stays whole. Bytes from
        // 0x80 up pass, which keeps UTF-8 names intact.
        if (separator || control || (byte == u8'.' && stem.IsEmpty()))
            continue;
        stem.Append(core::BasicStringView<char8_t>(&byte, 1));
    }
    if (stem.IsEmpty())
        return core::BasicString<char8_t>(u8"Engine");
    return stem;
}

} // namespace foundation::profiler
