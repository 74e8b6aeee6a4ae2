/*
 * Checks the file, file-region, memory, byte-view, blob and buffered streams by their return
 * values, positions and stored bytes. Input comes from Sequence, where a byte's value tells its
 * offset, so a wrong position shows up as a wrong value. Tests on real files take their paths from
 * the TempFolder fixture. Growth tests pass a PeakAllocator and read back its request sizes, while
 * the buffered tests wrap a ScriptedStream and look at what reached it. These doubles are declared
 * before the stream that uses them and so outlive it, which matters because a BufferedStream still
 * writes to its inner stream on destruction.
 */
#include "Foundation/Core/IO/BlobWriteStream.h"
#include "Foundation/Core/IO/ByteViewStream.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/IO/StreamDoubles.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::PeakAllocator;
using testing::ScriptedStream;

using ::foundation::testing::View;

// Byte i holds first + i cut to eight bits: Sequence(5, 1) is 1 2 3 4 5, and values wrap to 0
// after 255. A count of 0 gives an empty vector.
std::vector<u8> Sequence(usize count, u8 first = 0)
{
    std::vector<u8> bytes(count);
    for (usize index = 0; index < count; ++index)
        bytes[index] = static_cast<u8>(first + index);
    return bytes;
}

// One fixture serves two suites: the aliases FileStreamTests and FileRegionStreamTests name this
// same type, and TEST_F takes the suite name from the alias.
class TempFolder : public ::foundation::testing::TempFolderTest
{
protected:
    TempFolder() : ::foundation::testing::TempFolderTest("streams") {}

    // Returns the path once the bytes are written. The FileStream is a local, so it is gone before
    // the caller opens the path again. The checks are EXPECT because ASSERT works only in
    // functions that return void; after a failure the path is still returned.
    std::string FileWith(char const* name, std::vector<u8> const& bytes)
    {
        std::string path = PathOf(name);
        FileStream file(View(path), sys::FileMode::Write);
        EXPECT_TRUE(file.IsValid());
        // An empty vector's data() may be null, so an empty file is made by opening it alone.
        if (!bytes.empty())
        {
            EXPECT_EQ(file.Write(bytes.data(), bytes.size()), bytes.size());
        }
        return path;
    }

    std::string PathOf(char const* name) const { return m_folder + "/" + name; }
};

// FileStream ------------------------------------------------------------------

using FileStreamTests = TempFolder;

TEST_F(FileStreamTests, MissingFileInReadModeIsInvalidAndReadsNothing)
{
    // The string behind the view is a temporary that dies at the end of this statement, so the
    // constructor has to be done with the path by then.
    FileStream stream(View(PathOf("missing.bin")), sys::FileMode::Read);
    EXPECT_FALSE(stream.IsValid());
    u8 buffer[4] = {};
    EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(stream.Write(buffer, sizeof(buffer)), 0u);
    // -1 tells "no file" apart from an empty file, whose size would be 0.
    EXPECT_EQ(stream.Size(), -1);
    EXPECT_EQ(stream.Tell(), -1);
}

TEST_F(FileStreamTests, WritesSeeksAndReadsBackThroughTheFile)
{
    std::string const path = PathOf("data.bin");
    {
        // The inner block ends this stream before the path is opened a second time.
        FileStream stream(View(path), sys::FileMode::ReadWrite);
        ASSERT_TRUE(stream.IsValid());
        std::vector<u8> const bytes = Sequence(32);
        EXPECT_EQ(stream.Write(bytes.data(), bytes.size()), 32u);
        EXPECT_EQ(stream.Tell(), 32);
        EXPECT_EQ(stream.Size(), 32);
        // 32 - 8 = 24, which leaves 8 bytes for the 16-byte read below. That read is short but
        // still succeeds; only the one after it returns 0.
        EXPECT_EQ(stream.Seek(-8, sys::SeekOrigin::End), 24);
        u8 tail[16] = {};
        EXPECT_EQ(stream.Read(tail, sizeof(tail)), 8u);
        EXPECT_EQ(tail[0], 24);
        EXPECT_EQ(tail[7], 31);
        EXPECT_EQ(stream.Read(tail, sizeof(tail)), 0u);
        EXPECT_TRUE(stream.Sync());
        EXPECT_TRUE(stream.RestrictToOwner());
    }
    FileStream reopened(View(path), sys::FileMode::Read);
    EXPECT_EQ(reopened.Size(), 32);
    EXPECT_EQ(reopened.Write("x", 1), 0u) << "a read-only descriptor refuses writes";
}

// A seek whose target does not fit in 64 bits: the file system refuses it
// (lseek fails with EOVERFLOW or EINVAL) and leaves the position, and every
// stream over memory or a window of a file answers the same.
TEST_F(FileStreamTests, SeeksPastTheRangeOfPositionsAreRefusedAsTheFileSystemRefusesThem)
{
    struct Seek
    {
        i64 offset;
        sys::SeekOrigin origin;
    };
    // Tried from position 1 in five bytes. INT64_MAX overflows from there and from the end, while
    // the INT64_MIN targets are representable but negative. The last entry lands exactly on
    // INT64_MAX without overflow and is refused as well.
    Seek const seeks[] = {
        {INT64_MAX, sys::SeekOrigin::Current},
        {INT64_MAX, sys::SeekOrigin::End},
        {INT64_MIN, sys::SeekOrigin::Current},
        {INT64_MIN, sys::SeekOrigin::End},
        {INT64_MIN, sys::SeekOrigin::Begin},
        {INT64_MAX - 1, sys::SeekOrigin::Current},
    };
    std::vector<u8> const five = Sequence(5, 1);
    std::string const path = FileWith("five.bin", five);
    FileStream file(View(path), sys::FileMode::Read);
    FileRegionStream region(View(path), 0, 5);
    MemoryStream memory(DefaultAllocator());
    memory.Write(five.data(), five.size());
    ByteViewStream view(five.data(), five.size());
    Array<u8> blobBytes;
    BlobWriteStream blob(blobBytes);
    blob.Write(five.data(), five.size());
    struct Named
    {
        char const* name;
        IStream* stream;
    };
    Named const streams[] = {{"file", &file},   {"file region", &region}, {"memory", &memory},
                             {"byte view", &view}, {"blob", &blob}};
    for (Named const& each : streams)
    {
        ASSERT_TRUE(each.stream->IsValid()) << each.name;
        for (Seek const& seek : seeks)
        {
            // Position 1 is neither the start nor the end, so a refused seek that reset or clamped
            // the position would be noticed. It also undoes the position 5 that the writes left in
            // the memory and blob streams.
            ASSERT_EQ(each.stream->Seek(1, sys::SeekOrigin::Begin), 1) << each.name;
            EXPECT_EQ(each.stream->Seek(seek.offset, seek.origin), -1)
                << each.name << " by " << seek.offset << " from " << static_cast<int>(seek.origin);
            EXPECT_EQ(each.stream->Tell(), 1) << each.name << " stays where it stood";
        }
    }
}

// FileRegionStream ------------------------------------------------------------

using FileRegionStreamTests = TempFolder;

TEST_F(FileRegionStreamTests, RefusesRegionsThatEndPastTheFile)
{
    std::string const path = FileWith("short.bin", Sequence(105));
    struct Case
    {
        u64 offset;
        u64 size;
        bool valid;
    };
    // 100 + 10 passes the 105 bytes, 100 + 5 ends exactly on them. An empty region may stand at
    // the end but not beyond it. ~u64(0) - 2 plus 10 wraps to 7, which a plain offset + size
    // comparison would accept.
    Case const cases[] = {
        {100, 10, false}, {100, 5, true},           {105, 0, true},
        {106, 0, false},  {~u64(0) - 2, 10, false}, {0, ~u64(0), false},
    };
    for (Case const& entry : cases)
    {
        FileRegionStream region(View(path), entry.offset, entry.size);
        EXPECT_EQ(region.IsValid(), entry.valid) << "offset " << entry.offset << " size " << entry.size;
        if (!entry.valid)
        {
            u8 byte = 0;
            // At offset 100 the file does hold five bytes, yet a region of ten yields none of
            // them: it is refused whole, not shortened.
            EXPECT_EQ(region.Read(&byte, 1), 0u);
            EXPECT_EQ(region.Seek(0, sys::SeekOrigin::Begin), -1);
        }
    }
    // Even an empty region at offset 0 needs the file to exist.
    FileRegionStream missing(View(PathOf("none.bin")), 0, 0);
    EXPECT_FALSE(missing.IsValid());
}

TEST_F(FileRegionStreamTests, ReadsAndSeeksOnlyInsideTheRegion)
{
    std::string const path = FileWith("long.bin", Sequence(110));
    FileRegionStream region(View(path), 100, 10);
    ASSERT_TRUE(region.IsValid());
    EXPECT_EQ(region.Size(), 10);

    u8 buffer[20] = {};
    EXPECT_EQ(region.Read(buffer, sizeof(buffer)), 10u);
    // Region position 0 is file offset 100, and byte values equal file offsets here.
    EXPECT_EQ(buffer[0], 100);
    EXPECT_EQ(buffer[9], 109);
    EXPECT_EQ(region.Read(buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(region.Tell(), 10);

    // The end is itself a valid position, where reads return 0; one past it is refused.
    EXPECT_EQ(region.Seek(0, sys::SeekOrigin::End), 10);
    EXPECT_EQ(region.Seek(11, sys::SeekOrigin::Begin), -1);
    EXPECT_EQ(region.Seek(-1, sys::SeekOrigin::Begin), -1);
    EXPECT_EQ(region.Tell(), 10) << "a refused seek changes nothing";
    // 10 - 7 = 3, so the next byte read is file offset 103.
    EXPECT_EQ(region.Seek(-7, sys::SeekOrigin::Current), 3);
    EXPECT_EQ(region.Read(buffer, 2), 2u);
    EXPECT_EQ(buffer[0], 103);
    EXPECT_EQ(buffer[1], 104);
    EXPECT_EQ(region.Write(buffer, 2), 0u);
}

// MemoryStream ----------------------------------------------------------------

TEST(MemoryStreamTests, GrowsByDoublingFrom64Bytes)
{
    PeakAllocator allocator;
    {
        MemoryStream stream(allocator);
        // Construction requests no memory; the first byte written brings the first block.
        EXPECT_EQ(allocator.allocations, 0);
        std::vector<u8> const bytes = Sequence(200);
        EXPECT_EQ(stream.Write(bytes.data(), 1), 1u);
        ASSERT_EQ(allocator.requests.size(), 1u);
        EXPECT_EQ(allocator.requests[0], 64u);
        // 1 + 63 fills the 64-byte block exactly, so only the 65th byte makes it double to 128.
        EXPECT_EQ(stream.Write(bytes.data() + 1, 63), 63u);
        EXPECT_EQ(allocator.requests.size(), 1u) << "64 bytes fit the first block";
        EXPECT_EQ(stream.Write(bytes.data() + 64, 1), 1u);
        ASSERT_EQ(allocator.requests.size(), 2u);
        EXPECT_EQ(allocator.requests[1], 128u);
        // 65 + 135 = 200 exceeds 128, and one doubling to 256 is enough, hence a single further
        // request.
        EXPECT_EQ(stream.Write(bytes.data() + 65, 135), 135u);
        ASSERT_EQ(allocator.requests.size(), 3u);
        EXPECT_EQ(allocator.requests[2], 256u);
        EXPECT_EQ(stream.Size(), 200);
        Span<std::byte const> stored = stream.Bytes();
        ASSERT_EQ(stored.Size(), 200u);
        // The content check shows that both moves to a larger block carried the old bytes along.
        EXPECT_EQ(std::memcmp(stored.Data(), bytes.data(), 200), 0);
    }
}

TEST(MemoryStreamTests, SeeksOnlyWithinItsBytesAndWritesAtThePosition)
{
    PeakAllocator allocator;
    MemoryStream stream(allocator);
    std::vector<u8> const five = Sequence(5, 1);
    stream.Write(five.data(), 5);
    // No position past the last byte's end is allowed: 10, 5 + 1 and 5 - 6 are all outside 0 to 5,
    // and none of them moves the position.
    EXPECT_EQ(stream.Seek(10, sys::SeekOrigin::Begin), -1);
    EXPECT_EQ(stream.Seek(1, sys::SeekOrigin::End), -1);
    EXPECT_EQ(stream.Seek(-6, sys::SeekOrigin::Current), -1);
    EXPECT_EQ(stream.Tell(), 5);

    // Position 5 is just behind the last byte, so the write there appends and the size becomes 8.
    EXPECT_EQ(stream.Seek(5, sys::SeekOrigin::Begin), 5);
    u8 const three[3] = {7, 8, 9};
    stream.Write(three, 3);
    EXPECT_EQ(stream.Size(), 8);

    // Overwriting two bytes in the middle must neither grow the size nor ask for memory.
    int const allocationsBefore = allocator.allocations;
    EXPECT_EQ(stream.Seek(2, sys::SeekOrigin::Begin), 2);
    u8 const over[2] = {0xAA, 0xBB};
    stream.Write(over, 2);
    EXPECT_EQ(stream.Size(), 8);
    EXPECT_EQ(stream.Tell(), 4);
    EXPECT_EQ(allocator.allocations, allocationsBefore);

    std::vector<u8> const expected = {1, 2, 0xAA, 0xBB, 5, 7, 8, 9};
    Span<std::byte const> stored = stream.Bytes();
    ASSERT_EQ(stored.Size(), expected.size());
    EXPECT_EQ(std::memcmp(stored.Data(), expected.data(), expected.size()), 0) << "Bytes is all of them";

    u8 buffer[8] = {};
    // Position 4 of 8 leaves 5, 7, 8 and 9, so a request for 8 returns 4.
    EXPECT_EQ(stream.Read(buffer, 8), 4u);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(stream.Read(buffer, 8), 0u);
    EXPECT_EQ(stream.Write(buffer, 0), 0u);
}

TEST(MemoryStreamTests, ClearKeepsTheStorageForReuse)
{
    PeakAllocator allocator;
    MemoryStream stream(allocator);
    std::vector<u8> const bytes = Sequence(60);
    stream.Write(bytes.data(), 50);
    // 50 and then 60 bytes both fit the first 64-byte block, so another allocation could only mean
    // that Clear had given the block up.
    int const allocationsBefore = allocator.allocations;
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Tell(), 0);
    stream.Write(bytes.data(), 60);
    EXPECT_EQ(allocator.allocations, allocationsBefore);
    EXPECT_EQ(stream.Size(), 60);
}

// BufferedStream --------------------------------------------------------------

TEST(BufferedStreamTests, FlushDeliversEveryByteInWholeBuffers)
{
    ScriptedStream inner;
    std::vector<u8> const bytes = Sequence(10, 1);
    BufferedStream buffered(inner, 4);
    EXPECT_EQ(buffered.Write(bytes.data(), 10), 10u);
    // Tell counts bytes still held in the buffer, not just those the inner stream has received.
    EXPECT_EQ(buffered.Tell(), 10);
    EXPECT_TRUE(buffered.Flush());
    EXPECT_EQ(inner.writes, (std::vector<usize>{4, 4, 2}));
    EXPECT_EQ(inner.Stored(), bytes);
    EXPECT_TRUE(buffered.IsValid());
}

TEST(BufferedStreamTests, DestructionDeliversThePendingBytes)
{
    ScriptedStream inner;
    std::vector<u8> const bytes = Sequence(10, 1);
    {
        BufferedStream buffered(inner, 4);
        buffered.Write(bytes.data(), 10);
    }
    EXPECT_EQ(inner.writes, (std::vector<usize>{4, 4, 2}));
    EXPECT_EQ(inner.Stored(), bytes);
}

TEST(BufferedStreamTests, WritingAfterAReadLandsWhereTheReaderStood)
{
    ScriptedStream inner;
    inner.Fill(Sequence(10));
    BufferedStream buffered(inner, 4);
    u8 buffer[3] = {};
    EXPECT_EQ(buffered.Read(buffer, 3), 3u);
    EXPECT_EQ(buffered.Tell(), 3);
    // A read of 3 fetches a whole buffer of 4, so the inner stream stands one byte ahead of the
    // reader.
    EXPECT_EQ(inner.Position(), 4);

    u8 const marker = 0xEE;
    EXPECT_EQ(buffered.Write(&marker, 1), 1u);
    // The first write after a read moves the inner stream back by the unread byte, 4 - 3 = 1.
    // Without that step the marker would replace byte 4. The marker itself is still buffered, so
    // the position is 3.
    EXPECT_EQ(inner.Position(), 3);
    EXPECT_TRUE(buffered.Flush());
    std::vector<u8> expected = Sequence(10);
    expected[3] = 0xEE;
    EXPECT_EQ(inner.Stored(), expected);
}

TEST(BufferedStreamTests, FlushInReadingModeDropsTheReadAhead)
{
    ScriptedStream inner;
    inner.Fill(Sequence(10));
    BufferedStream buffered(inner, 4);
    u8 buffer[3] = {};
    buffered.Read(buffer, 3);
    EXPECT_TRUE(buffered.Flush());
    // A flush while reading does not step back: the reader was at 3 and now stands at 4, so the
    // unread byte 3 is skipped.
    EXPECT_EQ(inner.Position(), 4);
    EXPECT_EQ(buffered.Tell(), 4);
}

TEST(BufferedStreamTests, ReadingAfterWritingWritesThePendingBytesFirst)
{
    ScriptedStream inner;
    inner.Fill(Sequence(8));
    BufferedStream buffered(inner, 16);
    u8 const two[2] = {0xA0, 0xA1};
    buffered.Write(two, 2);
    EXPECT_TRUE(inner.writes.empty());
    u8 buffer[8] = {};
    // The two pending bytes replace bytes 0 and 1 first, which leaves six of the eight to read,
    // starting with value 2.
    EXPECT_EQ(buffered.Read(buffer, 8), 6u) << "short only at the end of the inner stream";
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(inner.writes, (std::vector<usize>{2}));
}

TEST(BufferedStreamTests, SeekSynchronisesBeforeMoving)
{
    ScriptedStream inner;
    inner.Fill(Sequence(10));
    BufferedStream buffered(inner, 4);
    u8 buffer[2] = {};
    buffered.Read(buffer, 1);
    // The offset counts from the reader's position 1, giving 3. Counted from the inner stream,
    // which has read ahead to 4, it would give 6.
    EXPECT_EQ(buffered.Seek(2, sys::SeekOrigin::Current), 3);
    EXPECT_EQ(buffered.Read(buffer, 2), 2u);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(buffered.Seek(0, sys::SeekOrigin::End), 10);
    EXPECT_EQ(buffered.Size(), 10);
}

TEST(BufferedStreamTests, BufferSizeZeroBehavesAsOne)
{
    ScriptedStream inner;
    std::vector<u8> const bytes = Sequence(3, 5);
    {
        BufferedStream buffered(inner, 0);
        EXPECT_EQ(buffered.Write(bytes.data(), 3), 3u);
        // With one byte of buffer, each byte goes out on its own and during Write, without a
        // flush.
        EXPECT_EQ(inner.writes, (std::vector<usize>{1, 1, 1}));
        EXPECT_EQ(buffered.Seek(0, sys::SeekOrigin::Begin), 0);
        u8 buffer[3] = {};
        EXPECT_EQ(buffered.Read(buffer, 3), 3u);
        EXPECT_EQ(buffer[2], 7);
    }
    EXPECT_EQ(inner.Stored(), bytes);
}

TEST(BufferedStreamTests, ShortInnerWritesAreContinuedUntilEveryByteIsDelivered)
{
    ScriptedStream inner;
    // A full buffer of 8 needs at least three inner calls. A short count above zero is progress,
    // not a failure.
    inner.maxPerWrite = 3;
    std::vector<u8> const bytes = Sequence(20, 1);
    BufferedStream buffered(inner, 8);
    EXPECT_EQ(buffered.Write(bytes.data(), 20), 20u);
    EXPECT_TRUE(buffered.Flush());
    EXPECT_EQ(inner.Stored(), bytes);
    EXPECT_FALSE(buffered.HasFailed());
}

TEST(BufferedStreamTests, RefusedInnerWriteIsStickyAndReported)
{
    struct Case
    {
        char const* name;
        // 2 stops inside the first buffer and 6 inside the second. 8 lets both full buffers
        // through, so the last 2 bytes fail only on Flush, after Write has returned 10.
        usize budget;
        // Bytes handed to Write, not the count it returns.
        usize written;
        bool writeReportsFailure;
    };
    // A 4-byte buffer and 10 bytes: the inner stream takes the first `budget`
    // bytes and nothing after.
    Case const cases[] = {
        {"fails in the first buffer", 2, 10, true},
        {"fails in the second buffer", 6, 10, true},
        {"fails only on the flush", 8, 10, false},
    };
    for (Case const& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        ScriptedStream inner;
        inner.acceptBudget = entry.budget;
        std::vector<u8> const bytes = Sequence(10, 1);
        BufferedStream buffered(inner, 4);
        usize const written = buffered.Write(bytes.data(), entry.written);
        // Only "fewer than asked" is checked; the exact count after a failure is left open.
        EXPECT_EQ(written < entry.written, entry.writeReportsFailure);
        EXPECT_FALSE(buffered.Flush());
        EXPECT_FALSE(buffered.IsValid());
        EXPECT_TRUE(buffered.HasFailed());
        EXPECT_EQ(buffered.Write(bytes.data(), 1), 0u) << "nothing is accepted after a failure";
        EXPECT_FALSE(buffered.FlushWrites());
        EXPECT_EQ(buffered.Seek(0, sys::SeekOrigin::Begin), -1);
        // Exactly the budget arrived, so the calls after the failure sent nothing more.
        EXPECT_EQ(inner.Stored().size(), entry.budget);
    }
}

TEST(BufferedStreamTests, DestructionLogsPendingBytesThatCouldNotBeWritten)
{
    struct CaptureSink final : ILogSink
    {
        void Write(LogLevel level, BasicStringView<char8_t>, BasicStringView<char8_t> message) override
        {
            // The view carries its own length, so the text is copied by pointer and size.
            lines.emplace_back(reinterpret_cast<char const*>(message.Data()), message.Size());
            levels.push_back(level);
        }
        std::vector<std::string> lines;
        std::vector<LogLevel> levels;
    };
    CaptureSink sink;
    // The global logger is given the address of a local, so the sink has to be removed before this
    // test returns.
    GlobalLogger().AddSink(&sink);
    {
        ScriptedStream inner;
        inner.acceptBudget = 1;
        // Destroyed at the end of this block, while the sink is still registered to catch the
        // error.
        BufferedStream buffered(inner, 16);
        u8 const three[3] = {1, 2, 3};
        buffered.Write(three, 3);
    }
    {
        ScriptedStream inner;
        BufferedStream delivered(inner, 16);
        u8 const one = 1;
        delivered.Write(&one, 1);
    }
    GlobalLogger().RemoveSink(&sink);
    ASSERT_EQ(sink.lines.size(), 1u) << "only the stream that lost bytes says so";
    EXPECT_EQ(sink.levels[0], LogLevel::Error);
    // The count names the three pending bytes, although the inner stream accepted one of them.
    EXPECT_NE(sink.lines[0].find("3 bytes"), std::string::npos) << sink.lines[0];
}

TEST(BufferedStreamTests, PendingBytesThatCannotBeWrittenFailTheSeek)
{
    ScriptedStream inner;
    inner.acceptBudget = 0;
    BufferedStream buffered(inner, 16);
    u8 const two[2] = {1, 2};
    EXPECT_EQ(buffered.Write(two, 2), 2u) << "buffered bytes are not yet written";
    // The seek has to deliver the pending bytes first, and it is here that the refusal surfaces.
    EXPECT_EQ(buffered.Seek(0, sys::SeekOrigin::Begin), -1);
    EXPECT_TRUE(buffered.HasFailed());
}

TEST(BufferedStreamTests, WriteAfterReadFailsWhenTheInnerStreamCannotStepBack)
{
    ScriptedStream inner;
    inner.Fill(Sequence(10));
    // Fill rewinds the memory stream directly; refuseSeek affects only seeks made through the
    // stream interface.
    inner.refuseSeek = true;
    BufferedStream buffered(inner, 4);
    u8 buffer[1] = {};
    buffered.Read(buffer, 1);
    u8 const marker = 0xEE;
    // After the one-byte read the inner stream stands at 4 and would have to go back 3. Since it
    // refuses, the write is dropped and the stored bytes stay as they were.
    EXPECT_EQ(buffered.Write(&marker, 1), 0u) << "the byte would land after the read-ahead";
    EXPECT_FALSE(buffered.Flush());
    EXPECT_EQ(inner.Stored(), Sequence(10));
}

} // namespace
} // namespace foundation::core
