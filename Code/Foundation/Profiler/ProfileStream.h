#pragma once
// The capture stream: recorded frames with the name, thread and counter
// tables they refer to, as a header followed by typed chunks. Tables travel
// incrementally, each chunk appending to what the reader already holds, so a
// stream can be written frame by frame.
#include "Foundation/Core/IO/BinaryIO.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Profiler/ProfileSource.h"

namespace foundation::profiler
{

// "QEPF" read as one little-endian u32.
inline constexpr u32 kStreamMagic = 0x46504551u;
inline constexpr u32 kStreamVersion = 1;

struct StreamHeader
{
    u64 tickFrequency = 0;
    core::BasicString<char8_t> application;
    core::BasicString<char8_t> platform;
    core::BasicString<char8_t> build;
};

enum class StreamChunk : u8
{
    Names = 1,
    Threads = 2,
    Counters = 3,
    Frame = 4,
};

class ProfileStreamWriter
{
public:
    // The stream must outlive the writer.
    ProfileStreamWriter(core::IAllocator& allocator, core::IStream& stream);

    bool WriteHeader(StreamHeader const& header);
    // Sends the tables that grew since the last frame first.
    bool WriteFrame(IProfileSource const& source, FrameRecord const& frame);
    void SendTables(IProfileSource const& source);
    bool WriteChunk(StreamChunk kind, core::MemoryStream const& payload);
    // Sticky: false once any write came up short.
    bool IsOk() const { return m_writer.IsOk(); }

private:
    core::BinaryWriter m_writer;
    // Reused for every chunk, so that its length is known before it is sent.
    core::MemoryStream m_payload;
    u32 m_sentNames = 0;
    u32 m_sentThreads = 0;
    u32 m_sentCounters = 0;
};

// A capture read back from a stream. After a failed Read everything read
// before the error stays: a caller that wants all or nothing drops the object.
class ProfileCapture final : public IProfileSource
{
public:
    explicit ProfileCapture(core::IAllocator& allocator);

    bool Read(core::IStream& stream);
    bool ReadChunk(StreamChunk kind, core::IStream& payload);

    StreamHeader const& Header() const noexcept { return m_header; }
    usize FrameCount() const noexcept { return m_frames.Size(); }

    u64 TickFrequency() const override { return m_header.tickFrequency; }
    bool HasFrames() const override { return !m_frames.IsEmpty(); }
    u64 OldestFrame() const override { return m_frames.IsEmpty() ? 0 : m_frames[0].number; }
    u64 NewestFrame() const override { return m_frames.IsEmpty() ? 0 : m_frames[m_frames.Size() - 1].number; }
    FrameRecord const* Frame(u64 number) const override;
    core::BasicStringView<char8_t> NameOf(u32 id) const override;
    u32 NameCount() const override { return static_cast<u32>(m_names.Size()); }
    core::Span<ThreadInfo const> Threads() const override { return {m_threads.Data(), m_threads.Size()}; }
    core::Span<CounterInfo const> Counters() const override { return {m_counters.Data(), m_counters.Size()}; }

private:
    bool ReadFrame(core::Span<std::byte const> bytes);

    core::IAllocator& m_allocator;
    StreamHeader m_header;
    core::Array<core::BasicString<char8_t>> m_names;
    core::Array<ThreadInfo> m_threads;
    core::Array<CounterInfo> m_counters;
    // Strictly increasing numbers.
    core::Array<FrameRecord> m_frames;
    // One block per frame holding all of its threads' events, which the
    // frame's thread lists point into.
    core::Array<core::Array<ScopeEvent>> m_eventBlocks;
};

} // namespace foundation::profiler
