/*
 * Writes profiler frames to a binary stream and reads such a stream back into a capture that can
 * be searched by frame number. After a header, the stream is a run of chunks, each a kind byte, a
 * 32-bit length and a payload. Before a frame goes out, the writer sends the names, threads and
 * counters the source has gained since the last one, so a frame's ids refer to entries already
 * sent. The reader extends the same tables in the same order and parses frames in place from the
 * payload. Field order and widths on the two sides must change together.
 */
#include "Foundation/Profiler/ProfileStream.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace foundation::profiler
{

namespace
{

// The stream is little-endian, as this machine is: values go out as their bytes.
template <typename T>
void Put(core::BinaryWriter& writer, T value)
{
    // The argument's static type sets how many bytes go out. Callers therefore cast container
    // sizes to u32 first: a bare 64-bit Size() would write 8 bytes where the reader takes 4.
    writer.WriteBytes(&value, sizeof value);
}

void PutBool(core::BinaryWriter& writer, bool value)
{
    // The explicit u8 matters: the conditional yields an int, so a deduced Put would write 4 bytes
    // instead of 1.
    Put<u8>(writer, value ? 1 : 0);
}

template <typename T>
bool Get(core::BinaryReader& reader, T& value)
{
    return reader.ReadBytes(&value, sizeof value);
}

// Room is reserved up front for at most 4096 entries, and only when the
// payload can hold them: a forged count costs no large allocation, also over
// a stream that cannot tell its size. A longer table grows as entries arrive.
template <typename T>
void ReserveHeld(core::Array<T>& array, core::BinaryReader& reader, u32 count, usize entryBytes)
{
    // The cap bounds only this first reservation, not the table: a count of 10000 that the payload
    // can hold reserves 4096 more entries, and PushBack grows the array for the rest.
    constexpr u32 kReservedEntries = 4096;
    // The count is widened before multiplying. In 32 bits a count of 0x40000000 with 4-byte
    // entries would wrap to 0 and appear to fit.
    if (reader.Holds(static_cast<usize>(count) * entryBytes))
        array.Reserve(array.Size() + std::min(count, kReservedEntries));
}

constexpr usize kChunkPiece = 64 * 1024;

// `length` bytes of the stream appended to `out`; a stream that cannot tell
// its size is read a piece at a time, so a forged length costs no more room
// than the bytes that really arrive.
bool ReadPieces(core::IStream& stream, core::Array<std::byte>& out, u32 length, bool sized)
{
    for (u32 left = length; left != 0;)
    {
        // With a known size the caller has already checked the length, so one read takes
        // everything. Otherwise 150000 bytes arrive as 65536, 65536 and 18928.
        usize const want = sized || left < kChunkPiece ? left : kChunkPiece;
        // Unwritten room: the read fills all of it or the chunk fails.
        std::byte* const at = out.AppendUninitialized(want);
        // A short read counts as failure, and the appended room is then left partly unwritten, so
        // the caller must not use `out` after a false result.
        if (at == nullptr || stream.Read(at, want) != want)
            return false;
        left -= static_cast<u32>(want);
    }
    return true;
}

} // namespace

ProfileStreamWriter::ProfileStreamWriter(core::IAllocator& allocator, core::IStream& stream)
    : m_writer(stream), m_payload(allocator)
{
}

// Must come before the first frame, since Read expects these fields, in this order, ahead of any
// chunk.
bool ProfileStreamWriter::WriteHeader(StreamHeader const& header)
{
    Put(m_writer, kStreamMagic);
    Put(m_writer, kStreamVersion);
    Put(m_writer, header.tickFrequency);
    m_writer.WriteString(header.application.View());
    m_writer.WriteString(header.platform.View());
    m_writer.WriteString(header.build.View());
    return IsOk();
}

// Sends only what was added since the last call, relying on the source's tables growing at the end
// and keeping earlier entries in place. With 5 names sent and 8 in the source, the chunk holds
// first 5, count 3 and names 5 to 7. A table that has not grown sends no chunk.
void ProfileStreamWriter::SendTables(IProfileSource const& source)
{
    u32 const names = source.NameCount();
    if (names > m_sentNames)
    {
        m_payload.Clear();
        core::BinaryWriter payload(m_payload);
        // The start index lets ReadChunk check that this piece continues the table it has so far;
        // a repeated or skipped piece fails there.
        Put(payload, m_sentNames);
        Put(payload, names - m_sentNames);
        for (u32 id = m_sentNames; id < names; ++id)
            payload.WriteString(source.NameOf(id));
        WriteChunk(StreamChunk::Names, m_payload);
        // Moved on only after the chunk is built, because the start index, the count and the loop
        // above all use the old value.
        m_sentNames = names;
    }

    core::Span<ThreadInfo const> const threads = source.Threads();
    if (threads.Size() > m_sentThreads)
    {
        m_payload.Clear();
        core::BinaryWriter payload(m_payload);
        Put(payload, m_sentThreads);
        Put(payload, static_cast<u32>(threads.Size() - m_sentThreads));
        for (usize i = m_sentThreads; i < threads.Size(); ++i)
        {
            Put(payload, threads[i].index);
            payload.WriteString(threads[i].name.View());
        }
        WriteChunk(StreamChunk::Threads, m_payload);
        // Threads and counters keep marks of their own, so growth in one table does not resend
        // another.
        m_sentThreads = static_cast<u32>(threads.Size());
    }

    core::Span<CounterInfo const> const counters = source.Counters();
    if (counters.Size() > m_sentCounters)
    {
        m_payload.Clear();
        core::BinaryWriter payload(m_payload);
        Put(payload, m_sentCounters);
        Put(payload, static_cast<u32>(counters.Size() - m_sentCounters));
        for (usize i = m_sentCounters; i < counters.Size(); ++i)
        {
            payload.WriteString(counters[i].name.View());
            Put(payload, static_cast<u8>(counters[i].unit));
        }
        WriteChunk(StreamChunk::Counters, m_payload);
        m_sentCounters = static_cast<u32>(counters.Size());
    }
}

bool ProfileStreamWriter::WriteFrame(IProfileSource const& source, FrameRecord const& frame)
{
    // Has to run before the frame's payload is begun: it builds its chunks in the same m_payload,
    // and the ids used by the frame must reach the reader before the frame does.
    SendTables(source);

    m_payload.Clear();
    core::BinaryWriter payload(m_payload);
    Put(payload, frame.number);
    Put(payload, frame.startTicks);
    Put(payload, frame.endTicks);
    // Each list is preceded by its 32-bit count, which the reader checks against the bytes left
    // before it reserves room.
    Put(payload, static_cast<u32>(frame.threads.Size()));
    for (ThreadFrame const& thread : frame.threads)
    {
        Put(payload, thread.thread);
        Put(payload, thread.dropped);
        Put(payload, static_cast<u32>(thread.events.Size()));
        for (ScopeEvent const& event : thread.events)
        {
            // These four fields take 4 + 4 + 8 + 8 = 24 bytes without gaps, matching ScopeEvent in
            // memory. ReadFrame copies them as a block, so a field added or moved here breaks
            // reading unless the struct changes alike.
            Put(payload, event.nameId);
            Put(payload, event.depth);
            Put(payload, event.startTicks);
            Put(payload, event.endTicks);
        }
    }
    PutBool(payload, frame.hasGpu);
    Put(payload, static_cast<u32>(frame.gpuPasses.Size()));
    for (GpuPassEvent const& pass : frame.gpuPasses)
    {
        Put(payload, pass.nameId);
        Put(payload, pass.depth);
        Put(payload, pass.queue);
        Put(payload, pass.startTicks);
        Put(payload, pass.endTicks);
        // The flag decides the size of the pass: 29 bytes without statistics, 77 with the six
        // 8-byte counters that follow.
        PutBool(payload, pass.hasStatistics);
        if (pass.hasStatistics)
        {
            Put(payload, pass.inputAssemblyVertices);
            Put(payload, pass.inputAssemblyPrimitives);
            Put(payload, pass.vertexShaderInvocations);
            Put(payload, pass.clippingPrimitives);
            Put(payload, pass.fragmentShaderInvocations);
            Put(payload, pass.computeShaderInvocations);
        }
    }
    Put(payload, static_cast<u32>(frame.counters.Size()));
    for (CounterValue const& value : frame.counters)
    {
        Put(payload, value.counter);
        Put(payload, value.value);
    }
    WriteChunk(StreamChunk::Frame, m_payload);
    return IsOk();
}

// The payload is complete before this call, so its length can go ahead of it without seeking back
// in the output. That length is what lets a reader step over a kind it does not know.
bool ProfileStreamWriter::WriteChunk(StreamChunk kind, core::MemoryStream const& payload)
{
    core::Span<std::byte const> const bytes = payload.Bytes();
    Put(m_writer, static_cast<u8>(kind));
    Put(m_writer, static_cast<u32>(bytes.Size()));
    m_writer.WriteBytes(bytes.Data(), bytes.Size());
    return IsOk();
}

ProfileCapture::ProfileCapture(core::IAllocator& allocator)
    : m_allocator(allocator), m_names(allocator), m_threads(allocator), m_counters(allocator), m_frames(allocator),
      m_eventBlocks(allocator)
{
}

// Appends to the capture as chunks are read, so table entries and frames taken before a failing
// chunk remain in it after a false result.
bool ProfileCapture::Read(core::IStream& stream)
{
    core::BinaryReader reader(stream);
    u32 magic = 0;
    u32 version = 0;
    // The version must match exactly; a stream of an older or newer version is refused before
    // anything else is read.
    if (!Get(reader, magic) || !Get(reader, version) || magic != kStreamMagic || version != kStreamVersion)
        return false;
    StreamHeader header;
    Get(reader, header.tickFrequency);
    reader.ReadString(header.application);
    reader.ReadString(header.platform);
    reader.ReadString(header.build);
    // One check covers the four header reads above, whose own results are not looked at. m_header
    // is replaced only once it passes.
    if (!reader.IsOk())
        return false;
    m_header = static_cast<StreamHeader&&>(header);

    core::Array<std::byte> payload(m_allocator);
    for (;;)
    {
        u8 kind = 0;
        // Running out of bytes where a chunk would begin is the normal end of a capture. Ending
        // later, inside the length or the payload, is a failure.
        if (stream.Read(&kind, 1) != 1)
            return true;
        u32 length = 0;
        if (!Get(reader, length))
            return false;
        // The length comes from the file: a chunk longer than what is left
        // fails before anything is allocated for it.
        core::i64 const size = stream.Size();
        // Taken after the kind and length were read, so the difference to the size is what remains
        // for the payload. With size 1000 and position 905, a length of 95 is accepted and 96 is
        // refused.
        core::i64 const position = stream.Tell();
        bool const sized = size >= 0 && position >= 0;
        if (sized && static_cast<u64>(length) > static_cast<u64>(size - position))
            return false;
        // The buffer is shared by all chunks of this call. Nothing kept in the capture may point
        // into it, which is why ReadFrame copies the events out.
        payload.Clear();
        if (!ReadPieces(stream, payload, length, sized))
            return false;
        core::Span<std::byte const> const bytes(payload.Data(), payload.Size());
        // Frames skip the memory stream and are parsed straight from the buffer. The tables need a
        // stream because their strings are read through BinaryReader.
        if (static_cast<StreamChunk>(kind) == StreamChunk::Frame)
        {
            if (!ReadFrame(bytes))
                return false;
            continue;
        }
        core::MemoryStream table(m_allocator);
        if (table.Write(bytes.Data(), bytes.Size()) != bytes.Size())
            return false;
        // Writing left the position at the end, so without the rewind the reader would find no
        // bytes.
        table.Seek(0, core::sys::SeekOrigin::Begin);
        if (!ReadChunk(static_cast<StreamChunk>(kind), table))
            return false;
    }
}

bool ProfileCapture::ReadChunk(StreamChunk kind, core::IStream& payload)
{
    core::BinaryReader reader(payload);
    switch (kind)
    {
    case StreamChunk::Names:
    {
        u32 first = 0;
        u32 count = 0;
        // The piece must start exactly where the table ends, since a name's id is its position.
        // With 5 names held, a first of 4 or 6 fails.
        if (!Get(reader, first) || !Get(reader, count) || first != m_names.Size())
            return false;
        // 4 bytes is the least a name is taken to need here; the thread and counter tables add
        // their fixed fields, giving 8 and 5.
        ReserveHeld(m_names, reader, count, sizeof(u32));
        for (u32 i = 0; i < count; ++i)
        {
            core::BasicString<char8_t> name(m_allocator);
            if (!reader.ReadString(name))
                return false;
            m_names.PushBack(static_cast<core::BasicString<char8_t>&&>(name));
        }
        return true;
    }
    case StreamChunk::Threads:
    {
        u32 first = 0;
        u32 count = 0;
        if (!Get(reader, first) || !Get(reader, count) || first != m_threads.Size())
            return false;
        ReserveHeld(m_threads, reader, count, 2 * sizeof(u32));
        for (u32 i = 0; i < count; ++i)
        {
            ThreadInfo thread;
            if (!Get(reader, thread.index) || !reader.ReadString(thread.name))
                return false;
            m_threads.PushBack(static_cast<ThreadInfo&&>(thread));
        }
        return true;
    }
    case StreamChunk::Counters:
    {
        u32 first = 0;
        u32 count = 0;
        if (!Get(reader, first) || !Get(reader, count) || first != m_counters.Size())
            return false;
        ReserveHeld(m_counters, reader, count, sizeof(u32) + 1);
        for (u32 i = 0; i < count; ++i)
        {
            CounterInfo counter;
            u8 unit = 0;
            if (!reader.ReadString(counter.name) || !Get(reader, unit))
                return false;
            counter.unit = static_cast<CounterUnit>(unit);
            m_counters.PushBack(static_cast<CounterInfo&&>(counter));
        }
        return true;
    }
    // Read handles frame chunks itself; this case gathers a frame from any other stream into one
    // contiguous array, as ReadFrame needs.
    case StreamChunk::Frame:
    {
        core::i64 const size = payload.Size();
        core::i64 const position = payload.Tell();
        bool const sized = size >= 0 && position >= 0;
        core::Array<std::byte> bytes(m_allocator);
        // What is left of the payload, however long.
        for (;;)
        {
            usize const at = bytes.Size();
            usize const want = sized ? static_cast<usize>(size - position) : kChunkPiece;
            bytes.Resize(at + want);
            if (bytes.Size() != at + want)
                return false;
            usize const got = payload.Read(bytes.Data() + at, want);
            // Trimmed to what arrived, so ReadFrame does not parse the unfilled rest. In a stream
            // without a size, a short read marks the end; a payload of exactly 65536 bytes takes a
            // second read that yields 0.
            bytes.Resize(at + got);
            if (sized || got < want)
                break;
        }
        return ReadFrame(core::Span<std::byte const>(bytes.Data(), bytes.Size()));
    }
    }
    // Kinds this reader does not know are left to newer readers.
    return true;
}

namespace
{

// Fields taken from a chunk's bytes in place; a read past the end fails and
// every later read fails too.
class ByteCursor
{
public:
    explicit ByteCursor(core::Span<std::byte const> bytes) : m_at(bytes.Data()), m_end(bytes.Data() + bytes.Size()) {}

    usize Left() const { return static_cast<usize>(m_end - m_at); }

    template <typename T>
    bool Get(T& value)
    {
        if (Left() < sizeof value)
            return Fail();
        // Copied rather than read through a cast pointer, because fields are packed in the stream
        // and may lie at unaligned addresses.
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }
    bool GetBool(bool& value)
    {
        u8 byte = 0;
        bool const ok = Get(byte);
        // Any nonzero byte counts as true. After a failed read the byte is still 0, so the value
        // becomes false.
        value = byte != 0;
        return ok;
    }
    bool Skip(usize size)
    {
        if (Left() < size)
            return Fail();
        m_at += size;
        return true;
    }
    bool GetBytes(void* out, usize size)
    {
        if (Left() < size)
            return Fail();
        // An empty thread's events have no storage to copy into.
        if (size == 0)
            return true;
        std::memcpy(out, m_at, size);
        m_at += size;
        return true;
    }

private:
    bool Fail()
    {
        // Leaves no bytes, so a failure in the middle of a chain of reads cannot be followed by a
        // field taken from the wrong place.
        m_at = m_end;
        return false;
    }

    std::byte const* m_at;
    std::byte const* m_end;
};

// A scope event's bytes in the stream are its fields in order, as they lie
// in memory: a thread's events are copied as one block.
constexpr usize kScopeEventBytes = 24;
// Guards the memory side of the block copy: a changed ScopeEvent stops the build here. The order
// of writes in WriteFrame is not checked by this and has to be kept in step by hand.
static_assert(sizeof(ScopeEvent) == kScopeEventBytes && offsetof(ScopeEvent, nameId) == 0 &&
              offsetof(ScopeEvent, depth) == 4 && offsetof(ScopeEvent, startTicks) == 8 &&
              offsetof(ScopeEvent, endTicks) == 16 && std::is_trivially_copyable_v<ScopeEvent>);

} // namespace

// Builds the frame and its event block in locals and adds them to the capture only at the end, so
// a malformed frame leaves the capture as it was.
bool ProfileCapture::ReadFrame(core::Span<std::byte const> bytes)
{
    ByteCursor reader(bytes);
    FrameRecord frame(m_allocator);
    u32 threadCount = 0;
    if (!reader.Get(frame.number) || !reader.Get(frame.startTicks) || !reader.Get(frame.endTicks) ||
        !reader.Get(threadCount))
        return false;
    // Each thread takes at least 12 bytes: a forged count fails before room
    // is reserved for it.
    if (threadCount > reader.Left() / (3 * sizeof(u32)))
        return false;
    // The threads' headers first, to size one block for all their events:
    // a block per thread was an allocation per thread and frame.
    ByteCursor scan = reader;
    // Cannot overflow, since each event counted is backed by 24 bytes of the payload.
    usize total = 0;
    for (u32 t = 0; t < threadCount; ++t)
    {
        u32 thread = 0;
        u32 dropped = 0;
        u32 eventCount = 0;
        if (!scan.Get(thread) || !scan.Get(dropped) || !scan.Get(eventCount))
            return false;
        // Dividing the bytes left avoids multiplying an unchecked count. With 100 bytes left, 4
        // events pass and 5 fail.
        if (eventCount > scan.Left() / kScopeEventBytes ||
            !scan.Skip(static_cast<usize>(eventCount) * kScopeEventBytes))
            return false;
        total += eventCount;
    }
    core::Array<ScopeEvent> block(m_allocator);
    // Sized once and not grown afterwards, because the thread lists point into it. With no events
    // at all the pointer stays null and the lists are empty.
    ScopeEvent* at = total != 0 ? block.AppendUninitialized(total) : nullptr;
    if (total != 0 && at == nullptr)
        return false;
    frame.threads.Reserve(threadCount);
    for (u32 t = 0; t < threadCount; ++t)
    {
        ThreadFrame thread(m_allocator);
        u32 eventCount = 0;
        // These reads go unchecked because the scan has already walked the same bytes and found
        // them all present.
        reader.Get(thread.thread);
        reader.Get(thread.dropped);
        reader.Get(eventCount);
        reader.GetBytes(at, static_cast<usize>(eventCount) * kScopeEventBytes);
        // The list views its part of the block and owns nothing. Threads with 3 and 2 events share
        // a block of 5, at offsets 0 and 3.
        thread.events.Point(at, eventCount);
        at += eventCount;
        frame.threads.PushBack(static_cast<ThreadFrame&&>(thread));
    }

    u32 passCount = 0;
    if (!reader.GetBool(frame.hasGpu) || !reader.Get(passCount))
        return false;
    // The smallest pass takes 29 bytes: three u32, two u64 and the flag. With 60 bytes left, a
    // count of 2 passes and 3 fails.
    if (passCount > reader.Left() / 29)
        return false;
    frame.gpuPasses.Reserve(passCount);
    for (u32 p = 0; p < passCount; ++p)
    {
        GpuPassEvent pass;
        if (!reader.Get(pass.nameId) || !reader.Get(pass.depth) || !reader.Get(pass.queue) ||
            !reader.Get(pass.startTicks) || !reader.Get(pass.endTicks) || !reader.GetBool(pass.hasStatistics))
            return false;
        // Without the flag no counters are in the stream, and the six fields keep their default of
        // 0.
        if (pass.hasStatistics &&
            (!reader.Get(pass.inputAssemblyVertices) || !reader.Get(pass.inputAssemblyPrimitives) ||
             !reader.Get(pass.vertexShaderInvocations) || !reader.Get(pass.clippingPrimitives) ||
             !reader.Get(pass.fragmentShaderInvocations) || !reader.Get(pass.computeShaderInvocations)))
            return false;
        frame.gpuPasses.PushBack(pass);
    }

    u32 valueCount = 0;
    if (!reader.Get(valueCount))
        return false;
    // A value is a u32 index and a double, 12 bytes together.
    if (valueCount > reader.Left() / 12)
        return false;
    frame.counters.Reserve(valueCount);
    for (u32 v = 0; v < valueCount; ++v)
    {
        CounterValue value;
        if (!reader.Get(value.counter) || !reader.Get(value.value))
            return false;
        frame.counters.PushBack(value);
    }

    // Numbers must strictly rise, though gaps are fine, because Frame searches m_frames by
    // halving. A duplicate or earlier number fails the read.
    if (!m_frames.IsEmpty() && frame.number <= m_frames[m_frames.Size() - 1].number)
        return false;
    m_frames.PushBack(static_cast<FrameRecord&&>(frame));
    // Keeps the events alive as long as the capture. The move has to hand over the storage itself,
    // as the frame's thread lists already point into it.
    m_eventBlocks.PushBack(static_cast<core::Array<ScopeEvent>&&>(block));
    return true;
}

// Finds the first frame whose number is not below the one asked for, then tests for equality. With
// frames 3, 7 and 9, asking for 7 ends at index 1, while 8 ends at index 2, where 9 differs, and
// gives null. The pointer leads into m_frames, so a later Read may invalidate it.
FrameRecord const* ProfileCapture::Frame(u64 number) const
{
    usize low = 0;
    usize high = m_frames.Size();
    while (low < high)
    {
        usize const middle = low + (high - low) / 2;
        if (m_frames[middle].number < number)
            low = middle + 1;
        else
            high = middle;
    }
    return low < m_frames.Size() && m_frames[low].number == number ? &m_frames[low] : nullptr;
}

core::BasicStringView<char8_t> ProfileCapture::NameOf(u32 id) const
{
    // An id beyond the table gives an empty view, so ids in a frame need not be checked against
    // the names while reading.
    return id < m_names.Size() ? m_names[id].View() : core::BasicStringView<char8_t>();
}

} // namespace foundation::profiler
