/*
 * Tests BinaryWriter and BinaryReader over streams that can be made to misbehave: ScriptedStream
 * limits what it accepts or hides its size, and PeakAllocator remembers its largest request. A
 * string is stored as a four-byte length and then its bytes. Much of the file gives the reader a
 * length that promises more than the stream holds, and checks how much is kept and how much memory
 * was asked for. Both classes stay failed after their first error.
 */
#include "Foundation/Core/IO/BinaryIO.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/IO/StreamDoubles.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::PeakAllocator;
using testing::ScriptedStream;

// The length is written as given and need not match the bytes that follow. 5000 is 0x1388 and
// becomes 88 13 00 00; the content runs a to z and starts over.
std::vector<u8> LengthThen(u32 length, usize bytesAfter)
{
    std::vector<u8> bytes = {static_cast<u8>(length), static_cast<u8>(length >> 8), static_cast<u8>(length >> 16),
                             static_cast<u8>(length >> 24)};
    for (usize index = 0; index < bytesAfter; ++index)
        bytes.push_back(static_cast<u8>('a' + index % 26));
    return bytes;
}

BasicStringView<char8_t> Utf8View(char const* text)
{
    usize length = 0;
    while (text[length] != 0)
        ++length;
    return BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text), length);
}

TEST(BinaryWriterTests, StringsAreALittleEndianLengthThenTheBytes)
{
    struct Case
    {
        char const* text;
        std::vector<u8> bytes;
    };
    Case const cases[] = {
        {"", {0, 0, 0, 0}},
        {"ab", {2, 0, 0, 0, 'a', 'b'}},
    };
    for (Case const& entry : cases)
    {
        ScriptedStream stream;
        BinaryWriter writer(stream);
        EXPECT_TRUE(writer.WriteString(Utf8View(entry.text)));
        EXPECT_EQ(stream.Stored(), entry.bytes) << '"' << entry.text << '"';

        // The reader gets the expected bytes rather than what the writer left, so an error shared
        // by both cannot cancel itself out.
        stream.Fill(entry.bytes);
        BinaryReader reader(stream);
        // Old content must be replaced, also by the empty string.
        BasicString<char8_t> read(Utf8View("old"));
        EXPECT_TRUE(reader.ReadString(read));
        EXPECT_EQ(read.Size(), entry.bytes.size() - 4);
        EXPECT_TRUE(read == Utf8View(entry.text));
    }
}

TEST(BinaryWriterTests, AShortWriteClearsOkForGoodButLaterWritesAreStillMade)
{
    ScriptedStream stream;
    stream.acceptBudget = 3;
    BinaryWriter writer(stream);
    u32 const value = 0x11223344;
    EXPECT_FALSE(writer.WriteBytes(&value, 4));
    // There is now room for the whole value, so the false below comes from the earlier failure and
    // not from the stream.
    stream.acceptBudget = 100;
    EXPECT_FALSE(writer.WriteBytes(&value, 4));
    EXPECT_FALSE(writer.IsOk());
    // The stream was asked twice for 4 bytes; the byte missing from the first write was not tried
    // again.
    EXPECT_EQ(stream.writes, (std::vector<usize>{4, 4}));
    EXPECT_FALSE(writer.WriteBytes(&value, 0));
    EXPECT_EQ(stream.writes.size(), 2u) << "a count of 0 writes nothing";
}

TEST(BinaryReaderTests, AfterAFailedReadEveryReadGivesZeros)
{
    ScriptedStream stream;
    stream.Fill({1, 2, 3});
    BinaryReader reader(stream);
    u8 buffer[4] = {9, 9, 9, 9};
    EXPECT_FALSE(reader.ReadBytes(buffer, 4));
    EXPECT_EQ(buffer[0], 1) << "the bytes that arrived stay";
    EXPECT_EQ(buffer[2], 3);

    // Enough bytes for the next read to succeed if it were attempted; zeros in `next` show that it
    // was not.
    stream.Fill({5, 6, 7, 8});
    u8 next[2] = {9, 9};
    EXPECT_FALSE(reader.ReadBytes(next, 2));
    EXPECT_EQ(next[0], 0);
    EXPECT_EQ(next[1], 0);
    EXPECT_EQ(stream.Position(), 0) << "a failed reader no longer touches the stream";

    BasicString<char8_t> text(Utf8View("kept?"));
    EXPECT_FALSE(reader.ReadString(text));
    EXPECT_EQ(text.Size(), 0u);
}

TEST(BinaryReaderTests, ALengthPastTheEndFailsWithoutAllocatingIt)
{
    PeakAllocator allocator;
    ScriptedStream stream;
    // The stream can tell that only 100 bytes remain, so the length of 5000 is refused before
    // memory is requested for it.
    stream.Fill(LengthThen(5000, 100));
    BinaryReader reader(stream);
    BasicString<char8_t> text(allocator);
    EXPECT_FALSE(reader.ReadString(text));
    EXPECT_FALSE(reader.IsOk());
    EXPECT_EQ(text.Size(), 0u);
    EXPECT_LT(allocator.largest, 5000u);
}

TEST(BinaryReaderTests, AShortPlausibleLengthKeepsWhatArrived)
{
    ScriptedStream stream;
    // 4000 is also more than the 100 bytes present, but small enough to be tried: the read still
    // fails, yet the text keeps what came.
    stream.Fill(LengthThen(4000, 100));
    BinaryReader reader(stream);
    BasicString<char8_t> text;
    EXPECT_FALSE(reader.ReadString(text));
    EXPECT_EQ(text.Size(), 100u);
    EXPECT_EQ(text.Data()[0], u8'a');
}

TEST(BinaryReaderTests, ALengthThatCannotBeCheckedGrowsOnlyWithTheBytesThatArrive)
{
    PeakAllocator allocator;
    ScriptedStream stream;
    stream.Fill(LengthThen(0xFFFFFFF0u, 10));
    // With the size hidden, a length close to 4 GiB cannot be refused up front. The bound on the
    // largest request shows that storage follows the bytes received, not the length claimed.
    stream.hideSize = true;
    BinaryReader reader(stream);
    BasicString<char8_t> text(allocator);
    EXPECT_FALSE(reader.ReadString(text));
    EXPECT_EQ(text.Size(), 10u);
    EXPECT_LE(allocator.largest, 8192u);
}

TEST(BinaryReaderTests, ALengthThatCannotArriveWholeFails)
{
    ScriptedStream stream;
    // Only half of the length field; the 3 must not be taken for a length.
    stream.Fill({3, 0});
    BinaryReader reader(stream);
    BasicString<char8_t> text(Utf8View("x"));
    EXPECT_FALSE(reader.ReadString(text));
    EXPECT_EQ(text.Size(), 0u);
}

TEST(BinaryReaderTests, HoldsChecksOnlyCountsAbove4096)
{
    PeakAllocator allocator;
    MemoryStream empty(allocator);
    EXPECT_TRUE(BinaryReader(empty).Holds(4096));

    MemoryStream stream(allocator);
    std::vector<u8> const bytes(4100, 1);
    stream.Write(bytes.data(), bytes.size());
    // Leaves 4100 - 4 = 4096 bytes. Measured from the start of the stream, 4097 would still fit,
    // so the refusal below shows that the position counts.
    stream.Seek(4, sys::SeekOrigin::Begin);
    BinaryReader reader(stream);
    EXPECT_TRUE(reader.Holds(4096));
    EXPECT_FALSE(reader.Holds(4097));

    ScriptedStream unknown;
    unknown.hideSize = true;
    EXPECT_TRUE(BinaryReader(unknown).Holds(1u << 30)) << "a stream that cannot tell passes";
}

} // namespace
} // namespace foundation::core
