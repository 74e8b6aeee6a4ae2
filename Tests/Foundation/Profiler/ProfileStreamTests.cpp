/*
 * Writes profiler frames to a byte stream, reads them back, and checks that good streams survive
 * unchanged while damaged ones fail at a bounded cost. Input comes from hand-built Bytes, from a
 * FixedSource or from a running Profiler; Written turns a source into bytes and
 * ProfileCapture::Read turns bytes into a source again, so a loaded capture can be written once
 * more and compared byte for byte. A stream is a header followed by chunks, where name, thread and
 * counter tables come before the frames that need them. Two helpers stand in for hard conditions:
 * an allocator that records its largest request and a stream that knows no size.
 */
#include "Fixtures/FixedSource.h"
#include "Foundation/Profiler/Capture/ChromeTrace.h"
#include "Foundation/Profiler/FrameStatistics.h"
#include "Foundation/Profiler/ProfileStream.h"
#include "Support/StdText.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <string>
#include <vector>

namespace foundation::profiler
{
namespace
{

using foundation::testing::Text;
using testing::FixedSource;
using testing::Scope;

// Little-endian bytes of a stream, built field by field.
struct Bytes
{
    std::string data;

    // Appends the value's memory as it lies, so the result is little-endian on a little-endian
    // host. T fixes the width in the stream, which is why callers spell it out: Put<u32>(1) adds
    // four bytes.
    template <typename T>
    Bytes& Put(T value)
    {
        data.append(reinterpret_cast<char const*>(&value), sizeof value);
        return *this;
    }
    // A string is its byte count as a u32 and then the bytes, with no terminator: "Game" takes 4 +
    // 4 = 8 bytes.
    Bytes& String(std::string const& text)
    {
        Put(static_cast<u32>(text.size()));
        data += text;
        return *this;
    }
    // A chunk head is one kind byte and a u32 payload length, five bytes in all. The length is
    // taken from the finished payload, so tests that need a false length write the head by hand.
    Bytes& Chunk(u8 kind, Bytes const& payload)
    {
        Put(kind);
        Put(static_cast<u32>(payload.data.size()));
        data += payload.data;
        return *this;
    }
    static Bytes Header()
    {
        Bytes bytes;
        // The magic has no length before it. With the u32 version and the u64 tick frequency the
        // fixed part is 4 + 4 + 8 = 16 bytes, followed by application, platform and build.
        bytes.data = "QEPF";
        bytes.Put<u32>(1).Put<u64>(1000).String("Game").String("Linux64").String("abc123");
        return bytes;
    }
    static Bytes Frame(u64 number)
    {
        Bytes frame;
        // No threads, no GPU passes, no counters.
        frame.Put(number)
            .Put<u64>(number * 10)
            .Put<u64>(number * 10 + 5)
            .Put<u32>(0)
            .Put<u8>(0)
            .Put<u32>(0)
            .Put<u32>(0);
        return frame;
    }
};

class ProfileStreamTest : public ::testing::Test
{
protected:
    // Reads into the fixture's capture, which is new for each test but shared by repeated calls
    // within one.
    bool Read(std::string const& bytes)
    {
        core::MemoryStream stream(core::DefaultAllocator());
        stream.Write(bytes.data(), bytes.size());
        // Writing leaves the position at the end, so without the seek the read would find no
        // bytes.
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        return capture.Read(stream);
    }

    // Each number must name a frame the source holds, since the result of Frame is dereferenced.
    // Platform and build stay empty, and the tick frequency comes from the source, so writing a
    // loaded capture gives equal bytes only if its frequency was read back too.
    static std::string Written(IProfileSource const& source, std::vector<u64> const& frames)
    {
        core::MemoryStream stream(core::DefaultAllocator());
        ProfileStreamWriter writer(core::DefaultAllocator(), stream);
        StreamHeader header;
        header.tickFrequency = source.TickFrequency();
        header.application = core::BasicString<char8_t>(u8"Game");
        writer.WriteHeader(header);
        for (u64 number : frames)
            writer.WriteFrame(source, *source.Frame(number));
        EXPECT_TRUE(writer.IsOk());
        core::Span<std::byte const> const bytes = stream.Bytes();
        return std::string(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
    }

    ProfileCapture capture{core::DefaultAllocator()};
};

TEST_F(ProfileStreamTest, AHeaderAloneIsAnEmptyCapture)
{
    ASSERT_TRUE(Read(Bytes::Header().data));
    EXPECT_EQ(capture.Header().tickFrequency, 1000u);
    EXPECT_EQ(Text(capture.Header().application), "Game");
    EXPECT_EQ(Text(capture.Header().platform), "Linux64");
    EXPECT_EQ(Text(capture.Header().build), "abc123");
    EXPECT_FALSE(capture.HasFrames());
    EXPECT_EQ(capture.NameCount(), 0u);
}

TEST_F(ProfileStreamTest, RefusesAWrongMagicOrVersionBeforeStoringAnything)
{
    std::string wrongMagic = Bytes::Header().data;
    wrongMagic[0] = 'X';
    EXPECT_FALSE(Read(wrongMagic));
    std::string wrongVersion = Bytes::Header().data;
    // Byte 4 is the low byte of the version, straight after the four magic bytes.
    wrongVersion[4] = 2;
    EXPECT_FALSE(Read(wrongVersion));
    // The refused headers did carry a frequency of 1000; a zero here shows that neither left
    // anything in the capture.
    EXPECT_EQ(capture.Header().tickFrequency, 0u);
}

TEST_F(ProfileStreamTest, ReadsChunkSequencesAsTheStreamRulesSay)
{
    Bytes names;
    // A table chunk gives its first id, then its entry count, then the entries. This one fills ids
    // 0 to 2, so the next names chunk has to start at 3, and lateNames starts at 5.
    names.Put<u32>(0).Put<u32>(3).String("a").String("b").String("c");
    Bytes lateNames;
    lateNames.Put<u32>(5).Put<u32>(1).String("f");
    Bytes unknown;
    unknown.Put<u32>(77);

    // The frame count is checked for failing streams as well: whole frames read before the fault
    // stay in the capture.
    struct Case
    {
        char const* what;
        Bytes stream;
        bool ok;
        usize frames;
    };
    std::vector<Case> cases;
    cases.push_back({"names out of sequence", Bytes::Header().Chunk(1, names).Chunk(1, lateNames), false, 0});
    // Kind 9 means nothing to the reader, which uses the chunk length to step over the payload and
    // reach the second frame.
    cases.push_back({"an unknown kind between frames",
                     Bytes::Header().Chunk(4, Bytes::Frame(1)).Chunk(9, unknown).Chunk(4, Bytes::Frame(2)), true, 2});
    cases.push_back(
        {"a repeated frame number", Bytes::Header().Chunk(4, Bytes::Frame(10)).Chunk(4, Bytes::Frame(10)), false, 1});
    Bytes truncated = Bytes::Header().Chunk(4, Bytes::Frame(1)).Chunk(4, Bytes::Frame(2));
    // Cut after the chunk was built, so its head still promises 37 bytes while only 30 follow.
    truncated.data.resize(truncated.data.size() - 7);
    cases.push_back({"a stream ending inside a payload", truncated, false, 1});
    // The chunk length covers the four extra bytes, so the reader can skip them and the frame
    // still counts.
    Bytes trailing = Bytes::Frame(3);
    trailing.Put<u32>(0xDEADBEEF);
    cases.push_back({"bytes left over in a frame chunk", Bytes::Header().Chunk(4, trailing), true, 1});

    for (Case const& c : cases)
    {
        // A new capture for each case, so that frames and names of one cannot affect the next.
        ProfileCapture fresh(core::DefaultAllocator());
        core::MemoryStream stream(core::DefaultAllocator());
        stream.Write(c.stream.data.data(), c.stream.data.size());
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        EXPECT_EQ(fresh.Read(stream), c.ok) << c.what;
        EXPECT_EQ(fresh.FrameCount(), c.frames) << c.what;
    }
}

// Counts the largest block asked for, to show what a forged length costs.
class LargestBlockAllocator final : public core::IAllocator
{
public:
    void* Allocate(usize size, usize alignment) override
    {
        usize seen = largest.load();
        // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends
        // once the stored value is at least size: with 64 stored, a request for 128 replaces it
        // and one for 32 skips the loop. The request is noted before it is passed on, so it counts
        // even if the allocation fails.
        while (size > seen && !largest.compare_exchange_weak(seen, size))
        {
        }
        return core::DefaultAllocator().Allocate(size, alignment);
    }
    // Allocate hands out blocks of the default allocator, so they must go back to that one.
    void Free(void* pointer) override { core::DefaultAllocator().Free(pointer); }

    // Only ever rises, so it can be read after the captures are gone.
    std::atomic<usize> largest{0};
};

TEST_F(ProfileStreamTest, AForgedChunkLengthOrCountFailsWithoutABigAllocation)
{
    // Given to the captures alone. The memory streams use the default allocator, so their buffers
    // do not count towards the limit.
    LargestBlockAllocator allocator;
    {
        Bytes huge = Bytes::Header();
        // The head promises almost 4 GiB of payload, but only 64 bytes follow.
        huge.Put<u8>(4).Put<u32>(0xFFFFFFFFu);
        huge.data += std::string(64, '\0');
        core::MemoryStream stream(core::DefaultAllocator());
        stream.Write(huge.data.data(), huge.data.size());
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        ProfileCapture capture(allocator);
        EXPECT_FALSE(capture.Read(stream));

        // A frame that claims four billion threads in a few bytes.
        Bytes frame;
        // Frame number, start, end and then the thread count: 28 bytes, all within a chunk whose
        // own length is true. The count itself has to be checked against what is left.
        frame.Put<u64>(1).Put<u64>(0).Put<u64>(1).Put<u32>(0xFFFFFFFFu);
        Bytes counted = Bytes::Header().Chunk(4, frame);
        core::MemoryStream second(core::DefaultAllocator());
        second.Write(counted.data.data(), counted.data.size());
        second.Seek(0, core::sys::SeekOrigin::Begin);
        ProfileCapture other(allocator);
        EXPECT_FALSE(other.Read(second));
    }
    // The limit is 1 MiB, far below what either forged number would ask for.
    EXPECT_LT(allocator.largest.load(), usize{1} << 20);
}

// Bytes handed out in order, as a pipe does: no size, no position, no seek.
class PipeStream final : public core::IStream
{
public:
    explicit PipeStream(std::string bytes) : m_bytes(static_cast<std::string&&>(bytes)) {}

    usize Read(void* buffer, usize count) override
    {
        // Gives what is left when less than count remains, and 0 at the end: with 10 bytes, 8 of
        // them read, a request for 5 returns 2. m_at never passes the size, so the subtraction
        // cannot wrap.
        usize const given = std::min(count, m_bytes.size() - m_at);
        std::memcpy(buffer, m_bytes.data() + m_at, given);
        m_at += given;
        return given;
    }
    usize Write(void const*, usize) override { return 0; }
    // Seek, Tell and Size all answer -1, while IsValid stays true, so a reader has to treat the
    // missing size as normal rather than as a broken stream.
    core::i64 Seek(core::i64, core::sys::SeekOrigin) override { return -1; }
    core::i64 Tell() const override { return -1; }
    core::i64 Size() const override { return -1; }
    bool IsValid() const override { return true; }

private:
    std::string m_bytes;
    usize m_at = 0;
};

TEST_F(ProfileStreamTest, AStreamWithoutASizeReadsTheSameCaptureAndRefusesDamage)
{
    FixedSource source;
    source.frequency = 1000;
    source.Name("Update");
    source.AddThreadInfo("Main");
    source.AddThreadInfo("Worker");
    for (u64 number : {1u, 2u})
    {
        FrameRecord& frame = source.AddFrame(number, number * 100, number * 100 + 16);
        for (u32 t = 0; t < 2; ++t)
        {
            ThreadFrame& thread = FixedSource::AddThread(frame, t);
            // A hundred events for each thread make the last frame long enough to be cut in the
            // middle of its events further down.
            for (u64 e = 0; e < 100; ++e)
                thread.events.PushBack(Scope(0, static_cast<u32>(e % 3), number * 100 + e, number * 100 + e + 1));
        }
        // A thread that only lost events this frame.
        FixedSource::AddThread(frame, 2).dropped = 3;
        frame.hasGpu = true;
        frame.gpuPasses.PushBack(GpuPassEvent{0, 0, 0, number * 100, number * 100 + 4, true, 1, 2, 3, 4, 5, 6});
    }
    std::string const bytes = Written(source, {1, 2});
    {
        PipeStream pipe(bytes);
        ASSERT_TRUE(capture.Read(pipe));
        EXPECT_EQ(capture.FrameCount(), 2u);
        ASSERT_EQ(capture.Frame(2)->threads.Size(), 3u);
        EXPECT_EQ(capture.Frame(2)->threads[2].dropped, 3u);
        EXPECT_TRUE(capture.Frame(2)->threads[2].events.IsEmpty());
        // Equal bytes cover the fields not checked one by one, such as the pass statistics and the
        // thread names.
        EXPECT_EQ(Written(capture, {1, 2}), bytes);
    }

    Bytes forged = Bytes::Header();
    forged.Put<u8>(4).Put<u32>(0xFFFFFFFFu);
    forged.data += std::string(64, '\0');
    struct Case
    {
        char const* what;
        std::string bytes;
    };
    // The forged chunk yields no frame at all, while the two cut streams still contain a whole
    // first frame, hence the check for at most one frame.
    Case const cases[] = {
        {"a chunk longer than the stream", forged.data},
        {"the last frame cut short by a byte", bytes.substr(0, bytes.size() - 1)},
        {"the last frame cut inside its events", bytes.substr(0, bytes.size() - 1000)},
    };
    // The allocator is new for each case, so a large request is reported under the stream that
    // caused it.
    for (Case const& damaged : cases)
    {
        LargestBlockAllocator allocator;
        {
            PipeStream pipe(damaged.bytes);
            ProfileCapture other(allocator);
            EXPECT_FALSE(other.Read(pipe)) << damaged.what;
            EXPECT_LE(other.FrameCount(), 1u) << damaged.what;
        }
        EXPECT_LT(allocator.largest.load(), usize{1} << 20) << damaged.what;
    }
}

// A table chunk handed straight to ReadChunk over a stream that cannot tell
// its size: a forged count has nothing to be checked against, so it must not
// size the table.
TEST_F(ProfileStreamTest, AForgedTableCountOverAStreamWithoutASizeReservesNoLargeBlockForIt)
{
    for (StreamChunk kind : {StreamChunk::Names, StreamChunk::Threads, StreamChunk::Counters})
    {
        Bytes payload;
        // First id 0 is what an empty table expects, so the chunk is not refused for its sequence.
        // It then claims 0xFFFFFFFF entries and ends after a few bytes, which makes the read fail
        // for each of the three kinds.
        payload.Put<u32>(0).Put<u32>(0xFFFFFFFFu).Put<u32>(1).String("A");
        LargestBlockAllocator allocator;
        {
            PipeStream pipe(payload.data);
            ProfileCapture other(allocator);
            EXPECT_FALSE(other.ReadChunk(kind, pipe)) << static_cast<int>(kind);
        }
        EXPECT_LT(allocator.largest.load(), usize{1} << 20) << static_cast<int>(kind);
    }
}

TEST_F(ProfileStreamTest, APassTakesTwentyNineBytesOrSeventySevenWithStatistics)
{
    FixedSource source;
    // The first two references are used after later AddFrame calls, so AddFrame has to leave
    // earlier frames where they are.
    FrameRecord& plain = source.AddFrame(1, 0, 10);
    FrameRecord& measured = source.AddFrame(2, 10, 20);
    FrameRecord& empty = source.AddFrame(3, 20, 30);
    GpuPassEvent pass;
    plain.hasGpu = true;
    plain.gpuPasses.PushBack(pass);
    pass.hasStatistics = true;
    pass.fragmentShaderInvocations = 9;
    measured.hasGpu = true;
    measured.gpuPasses.PushBack(pass);
    (void)empty;

    std::string const bytes = Written(source, {1, 2, 3});
    // Header of "Game" and two empty strings: 16 + 8 + 4 + 4 bytes.
    usize const header = 32;
    usize const chunkHead = 5;
    // Number, start and end at 8 bytes each, the thread count, the GPU flag byte, the pass count
    // and the counter count: 37 bytes.
    usize const emptyFrame = 8 * 3 + 4 + 1 + 4 + 4;
    usize const plainFrame = emptyFrame + 29;
    // The 48 bytes more than a plain pass are six statistics of 8 bytes each.
    usize const measuredFrame = emptyFrame + 77;
    // The source has no names, threads or counters, so no table chunks appear and three chunk
    // heads are enough: 32 + 15 + 66 + 114 + 37 = 264.
    EXPECT_EQ(bytes.size(), header + 3 * chunkHead + plainFrame + measuredFrame + emptyFrame);

    ASSERT_TRUE(Read(bytes));
    ASSERT_NE(capture.Frame(2), nullptr);
    ASSERT_EQ(capture.Frame(2)->gpuPasses.Size(), 1u);
    EXPECT_TRUE(capture.Frame(2)->gpuPasses[0].hasStatistics);
    EXPECT_EQ(capture.Frame(2)->gpuPasses[0].fragmentShaderInvocations, 9u);
    EXPECT_FALSE(capture.Frame(1)->gpuPasses[0].hasStatistics);
}

TEST_F(ProfileStreamTest, TablesTravelOnlyWhenTheyGrow)
{
    Profiler profiler(core::DefaultAllocator());
    LiveProfileSource const source(profiler);
    core::MemoryStream stream(core::DefaultAllocator());
    ProfileStreamWriter writer(core::DefaultAllocator(), stream);
    writer.WriteHeader(StreamHeader{1000, core::BasicString<char8_t>(u8"Game"), {}, {}});

    profiler.Arm();
    u32 const counter = profiler.RegisterCounter(u8"Draws", CounterUnit::Count);
    profiler.BeginFrame();
    profiler.BeginScope("First");
    profiler.EndScope();
    profiler.SetCounter(counter, 3);
    profiler.EndFrame();
    // Written before the second frame begins, while "Second" is not yet interned. Writing both
    // frames at the end would put both names into the first table chunk.
    writer.WriteFrame(source, *source.Frame(0));
    profiler.BeginFrame();
    profiler.BeginScope("Second");
    profiler.EndScope();
    profiler.EndFrame();
    writer.WriteFrame(source, *source.Frame(1));
    profiler.Disarm();
    ASSERT_TRUE(writer.IsOk());

    core::Span<std::byte const> const written = stream.Bytes();
    std::string const bytes(reinterpret_cast<char const*>(written.Data()), written.Size());
    std::vector<u8> kinds;
    std::vector<u32> counts;
    // Skips the header: 16 fixed bytes, 8 for "Game" and 4 for each of the two empty strings.
    usize at = 32;
    while (at + 5 <= bytes.size())
    {
        u32 length = 0;
        std::memcpy(&length, bytes.data() + at + 1, 4);
        kinds.push_back(static_cast<u8>(bytes[at]));
        u32 count = 0;
        // In a table chunk the count lies behind the five-byte head and the four-byte first id,
        // hence offset 9. Frame chunks, kind 4, have no such count and are noted as 0.
        if (bytes[at] != 4)
            std::memcpy(&count, bytes.data() + at + 9, 4);
        counts.push_back(count);
        at += 5 + length;
    }
    // Landing exactly on the end shows that the chunk lengths add up and nothing lies between or
    // after the chunks.
    EXPECT_EQ(at, bytes.size());
    // Three tables go before the first frame. Before the second only names, kind 1, appear again,
    // because threads and counters did not grow.
    ASSERT_EQ(kinds, (std::vector<u8>{1, 2, 3, 4, 1, 4}));
    EXPECT_EQ(counts[4], 1u) << "only the name interned after the first frame";

    ASSERT_TRUE(Read(bytes));
    // The id resolves only if the second names chunk continued the numbering of the first.
    EXPECT_EQ(Text(capture.NameOf(capture.Frame(1)->threads[0].events[0].nameId)), "Second");
    EXPECT_EQ(Text(capture.Counters()[0].name), "Draws");
    EXPECT_EQ(capture.Frame(0)->counters[0].value, 3.0);
}

TEST_F(ProfileStreamTest, FramesAreFoundByNumberAndALoadedCaptureWritesTheSameBytes)
{
    FixedSource source;
    source.frequency = 1000;
    source.Name("Update");
    source.Name("Render");
    source.AddThreadInfo("Main");
    source.AddCounter("Buffer memory", CounterUnit::Bytes);
    // The gaps matter: a lookup that took the number as an index, or returned the nearest frame,
    // would not give null for 4.
    for (u64 number : {3u, 5u, 8u})
    {
        FrameRecord& frame = source.AddFrame(number, number * 100, number * 100 + 16);
        ThreadFrame& thread = FixedSource::AddThread(frame, 0);
        // The drop count equals the frame number, so a lookup that returns the wrong frame is
        // noticed.
        thread.dropped = static_cast<u32>(number);
        thread.events.PushBack(Scope(1, 1, number * 100 + 1, number * 100 + 2));
        thread.events.PushBack(Scope(0, 0, number * 100, number * 100 + 15));
        frame.counters.PushBack(CounterValue{0, 4096.5});
    }
    std::string const bytes = Written(source, {3, 5, 8});
    ASSERT_TRUE(Read(bytes));
    EXPECT_EQ(capture.Frame(4), nullptr);
    ASSERT_NE(capture.Frame(5), nullptr);
    EXPECT_EQ(capture.Frame(5)->threads[0].dropped, 5u);
    EXPECT_EQ(capture.OldestFrame(), 3u);
    EXPECT_EQ(capture.NewestFrame(), 8u);
    EXPECT_EQ(Text(capture.NameOf(1)), "Render");
    // Two names were added, so id 2 is the first one past the table and must read as empty.
    EXPECT_TRUE(capture.NameOf(2).IsEmpty());
    EXPECT_EQ(Written(capture, {3, 5, 8}), bytes);
}

// Field by field against the frame the stream was written from.
void ExpectSameFrame(FrameRecord const& read, FrameRecord const& written)
{
    std::string const at = "frame " + std::to_string(written.number);
    EXPECT_EQ(read.number, written.number) << at;
    EXPECT_EQ(read.startTicks, written.startTicks) << at;
    EXPECT_EQ(read.endTicks, written.endTicks) << at;
    // ASSERT leaves this function when the sizes differ, before the loop could index past the
    // shorter list. The caller carries on with its next frame.
    ASSERT_EQ(read.threads.Size(), written.threads.Size()) << at;
    for (usize t = 0; t < written.threads.Size(); ++t)
    {
        ThreadFrame const& got = read.threads[t];
        ThreadFrame const& want = written.threads[t];
        std::string const where = at + ", thread " + std::to_string(t);
        EXPECT_EQ(got.thread, want.thread) << where;
        EXPECT_EQ(got.dropped, want.dropped) << where;
        ASSERT_EQ(got.events.Size(), want.events.Size()) << where;
        for (usize e = 0; e < want.events.Size(); ++e)
        {
            EXPECT_EQ(got.events[e].nameId, want.events[e].nameId) << where << ", event " << e;
            EXPECT_EQ(got.events[e].depth, want.events[e].depth) << where << ", event " << e;
            EXPECT_EQ(got.events[e].startTicks, want.events[e].startTicks) << where << ", event " << e;
            EXPECT_EQ(got.events[e].endTicks, want.events[e].endTicks) << where << ", event " << e;
        }
    }
    EXPECT_EQ(read.hasGpu, written.hasGpu) << at;
    ASSERT_EQ(read.gpuPasses.Size(), written.gpuPasses.Size()) << at;
    for (usize p = 0; p < written.gpuPasses.Size(); ++p)
    {
        EXPECT_EQ(read.gpuPasses[p].nameId, written.gpuPasses[p].nameId) << at;
        EXPECT_EQ(read.gpuPasses[p].startTicks, written.gpuPasses[p].startTicks) << at;
        EXPECT_EQ(read.gpuPasses[p].endTicks, written.gpuPasses[p].endTicks) << at;
        EXPECT_EQ(read.gpuPasses[p].fragmentShaderInvocations, written.gpuPasses[p].fragmentShaderInvocations) << at;
    }
    ASSERT_EQ(read.counters.Size(), written.counters.Size()) << at;
    for (usize c = 0; c < written.counters.Size(); ++c)
    {
        EXPECT_EQ(read.counters[c].counter, written.counters[c].counter) << at;
        EXPECT_EQ(read.counters[c].value, written.counters[c].value) << at;
    }
}

// Threads of every event count, none included, one after another in each
// frame: each reads back with its own events, beside the others'.
TEST_F(ProfileStreamTest, EveryThreadOfAFrameReadsBackItsOwnEvents)
{
    FixedSource source;
    for (int n = 0; n < 9; ++n)
        source.Name("Scope." + std::to_string(n));
    for (int t = 0; t < 6; ++t)
        source.AddThreadInfo("Worker " + std::to_string(t));
    source.AddCounter("Draws", CounterUnit::Count);
    std::vector<u64> numbers;
    u64 tick = 1000;
    for (u32 f = 0; f < 12; ++f)
    {
        // Frame numbers run 2, 5, 8 up to 35, so position and number never agree.
        u64 const number = 2 + f * 3;
        numbers.push_back(number);
        FrameRecord& frame = source.AddFrame(number, tick, tick + 900);
        for (u32 t = 0; t < 6; ++t)
        {
            // Gives 0 to 7 in a mixed order. For f = 0 the six threads get 0, 5, 2, 7, 4 and 1:
            // thread 0 only reports a drop, thread 3 is left out, and the others hold that many
            // events.
            u32 const count = (t * 5 + f * 3) % 8;
            // Some threads are left out of a frame, some only lost events.
            if (count == 7)
                continue;
            ThreadFrame& thread = FixedSource::AddThread(frame, t);
            thread.dropped = count == 0 ? f + 1 : 0;
            // At most six events of 10 ticks fit well within the 100 ticks set apart for each
            // thread, so an event that ends up under the wrong thread has the wrong ticks.
            for (u32 e = 0; e < count; ++e)
                thread.events.PushBack(Scope((t + e) % 9, e % 3, tick + t * 100 + e * 10, tick + t * 100 + e * 10 + 5));
        }
        // Passes appear in frames 1, 5 and 9 of the loop and counters in every third, so most
        // frames lack one or both and the reader must not carry them over from the frame before.
        if (f % 4 == 1)
        {
            frame.hasGpu = true;
            frame.gpuPasses.PushBack(GpuPassEvent{1, 0, 0, tick, tick + 40, true, 1, 2, 3, 4, 5 + f, 6});
        }
        if (f % 3 == 0)
            frame.counters.PushBack(CounterValue{0, 10.5 + f});
        tick += 1000;
    }
    std::string const bytes = Written(source, numbers);
    ASSERT_TRUE(Read(bytes));
    ASSERT_EQ(capture.FrameCount(), numbers.size());
    for (u64 number : numbers)
    {
        ASSERT_NE(capture.Frame(number), nullptr) << number;
        ExpectSameFrame(*capture.Frame(number), *source.Frame(number));
    }
    // Frames copied out of a capture own their events.
    std::vector<FrameRecord> copies;
    {
        // This capture is destroyed at the end of the block. A copy that still pointed into its
        // storage would be compared after that storage is gone.
        core::MemoryStream stream(core::DefaultAllocator());
        stream.Write(bytes.data(), bytes.size());
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        ProfileCapture other(core::DefaultAllocator());
        ASSERT_TRUE(other.Read(stream));
        for (u64 number : numbers)
            copies.push_back(*other.Frame(number));
    }
    for (FrameRecord const& copy : copies)
        ExpectSameFrame(copy, *source.Frame(copy.number));
}

// The running profiler's frames, whose events lie where its threads wrote
// them (a frame's events running on from one stretch of storage into the
// next among them), written and read back as they were.
TEST_F(ProfileStreamTest, ALiveCaptureReadsBackAsTheProfilerRecordedIt)
{
    Profiler profiler(core::DefaultAllocator());
    // Small capacities, so that thirty short frames run through the storage several times and some
    // overflow it.
    profiler.SetRingCapacity(8, 8);
    // More slots than the 30 frames recorded, so no frame is overwritten before it is written out
    // and compared.
    profiler.SetHistoryLength(32);
    profiler.Arm();
    u32 const counter = profiler.RegisterCounter(u8"Draws", CounterUnit::Count);
    for (u32 f = 0; f < 30; ++f)
    {
        profiler.BeginFrame();
        // Up to two more than the ring holds: those are dropped.
        for (u32 i = 0; i < (f * 5) % 11; ++i)
        {
            // Must be true even for scopes beyond the capacity, so each EndScope has its own
            // BeginScope. For f = 2 the loop runs 10 times, two more than fit.
            ASSERT_TRUE(profiler.BeginScope(i % 2 == 0 ? "Even" : "Odd"));
            profiler.EndScope();
        }
        if (f % 2 == 0)
            profiler.SetCounter(counter, f * 1.5);
        profiler.EndFrame();
    }
    LiveProfileSource const live(profiler);
    std::vector<u64> numbers;
    // Covers both ends. Written dereferences each of these frames, so the history may have no
    // gaps.
    for (u64 f = live.OldestFrame(); f <= live.NewestFrame(); ++f)
        numbers.push_back(f);
    std::string const bytes = Written(live, numbers);
    ASSERT_TRUE(Read(bytes));
    ASSERT_EQ(capture.FrameCount(), numbers.size());
    for (u64 number : numbers)
    {
        ASSERT_NE(capture.Frame(number), nullptr) << number;
        ExpectSameFrame(*capture.Frame(number), *live.Frame(number));
    }
    EXPECT_EQ(Written(capture, numbers), bytes);
}

// A small capture with every kind of chunk and field, then cut at every byte
// and damaged by seeded byte changes: a read fails or gives whole frames of
// what was written, and whatever was read makes a strict trace and totals.
TEST_F(ProfileStreamTest, CutOrDamagedCapturesFailCleanly)
{
    FixedSource source;
    source.frequency = 1000000;
    source.Name("Update");
    source.Name("Forward");
    source.AddThreadInfo("Main");
    source.AddThreadInfo("Worker");
    source.AddCounter("Draws", CounterUnit::Count);
    for (u64 number : {1u, 2u})
    {
        FrameRecord& frame = source.AddFrame(number, number * 1000, number * 1000 + 900);
        FixedSource::AddThread(frame, 0).events.PushBack(Scope(0, 0, number * 1000, number * 1000 + 800));
        FixedSource::AddThread(frame, 1).events.PushBack(Scope(0, 1, number * 1000 + 5, number * 1000 + 50));
        GpuPassEvent pass;
        pass.nameId = 1;
        pass.startTicks = number * 1000 + 10;
        pass.endTicks = number * 1000 + 600;
        // Only the second frame has statistics, so the cuts and changes below meet both sizes of a
        // pass.
        pass.hasStatistics = number == 2;
        pass.fragmentShaderInvocations = 77;
        frame.hasGpu = true;
        frame.gpuPasses.PushBack(pass);
        frame.counters.PushBack(CounterValue{0, 12.0 + static_cast<double>(number)});
    }
    std::string const bytes = Written(source, {1, 2});

    // Reads the bytes, sets ok to the result, and returns the frame numbers found with those
    // frames written out again. The trace and totals are made even after a failed read, because
    // the capture may then hold frames from before the fault.
    auto const readBack = [&](std::string const& damaged, bool& ok)
    {
        ProfileCapture read(core::DefaultAllocator());
        core::MemoryStream stream(core::DefaultAllocator());
        stream.Write(damaged.data(), damaged.size());
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        ok = read.Read(stream);
        // A damaged frame number can spread the frames over billions of
        // numbers: only the first few numbers are visited.
        u64 const last = read.NewestFrame() - read.OldestFrame() > 16 ? read.OldestFrame() + 16 : read.NewestFrame();
        std::string const trace = Text(WriteChromeTrace(read, read.OldestFrame(), last, u8"Game"));
        rapidjson::Document document;
        // The flag makes the parser reject invalid UTF-8 too, so damaged bytes inside a name must
        // not reach the trace as they are.
        document.Parse<rapidjson::kParseValidateEncodingFlag>(trace.c_str(), trace.size());
        EXPECT_FALSE(document.HasParseError()) << "trace of a damaged capture at " << document.GetErrorOffset();
        RangeTotals totals(core::DefaultAllocator());
        // The third field marks the range as empty, which keeps a capture without frames from
        // being taken for one that holds the single frame its bounds would name.
        CollectTotals(read, FrameRange{read.OldestFrame(), last, !read.HasFrames()}, totals);
        std::vector<u64> frames;
        // Numbers in the range may have no frame, and Written must not be given those.
        for (u64 number = read.OldestFrame(); read.HasFrames() && number <= last; ++number)
            if (read.Frame(number) != nullptr)
                frames.push_back(number);
        return std::pair<std::vector<u64>, std::string>(frames, Written(read, frames));
    };

    // Tries each length from 0 to one byte short of the whole.
    for (usize length = 0; length < bytes.size(); ++length)
    {
        bool ok = false;
        auto const [frames, rewritten] = readBack(bytes.substr(0, length), ok);
        if (!ok)
            continue;
        // Only a cut between chunks reads: what it holds is what was written.
        EXPECT_EQ(rewritten, Written(source, frames)) << "cut at " << length;
    }

    // A fixed seed gives the same damage on each run, so a failing round can be repeated. The u32
    // arithmetic wraps, as this kind of generator expects.
    u32 seed = 12345;
    auto const next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round)
    {
        std::string damaged = bytes;
        // One to four changes, which may hit the same byte twice. The new value comes from the top
        // eight bits because the low bits of such a generator repeat after short periods.
        for (u32 changes = 1 + next() % 4; changes != 0; --changes)
            damaged[next() % damaged.size()] = static_cast<char>(next() >> 24);
        bool ok = false;
        // The result is not compared: a changed tick or counter value still reads as a valid
        // stream. What counts are the checks inside readBack and that nothing crashes.
        readBack(damaged, ok);
    }
}

} // namespace
} // namespace foundation::profiler
