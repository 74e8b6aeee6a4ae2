/*
 * Pins down the binary form byte by byte and how it behaves on damaged, truncated or short-written
 * streams. Two tables drive much of it: one pairs an operation with its exact bytes and is written
 * to a scripted stream, a blob and a memory stream; the other pairs damaged input with the exact
 * failure text and is read from a scripted stream and a byte view. The scripted stream acts as the
 * reference that the memory paths must match. Reading tests usually fill a stream, run a reader
 * over it, then look at values, status and position.
 */
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/IO/BlobWriteStream.h"
#include "Foundation/Core/IO/ByteViewStream.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/IO/StreamDoubles.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::PeakAllocator;
using testing::ScriptedStream;
using Bytes = std::vector<u8>;

// Gives the reference bytes for a write: whatever the general stream received. The parameter is a
// plain function pointer, so a lambda passed here cannot capture.
Bytes Written(void (*write)(ISerializer&))
{
    ScriptedStream stream;
    BinarySerializer serializer(stream, SerializeMode::Write);
    write(serializer);
    EXPECT_TRUE(serializer.IsOk());
    return stream.Stored();
}

// Uses EXPECT_TRUE because ASSERT_TRUE returns without a value and cannot stand in a function that
// returns one. The digits give 0x0011223344556677 as the high half and 0x8899AABBCCDDEEFF as the
// low one.
Guid SampleGuid()
{
    Guid guid;
    EXPECT_TRUE(Guid::TryParse(u8"00112233-4455-6677-8899-aabbccddeeff", guid));
    return guid;
}

template <typename T>
void WriteScalar(ISerializer& serializer, T value, ScalarKind kind)
{
    // Scalar takes an address because a reader stores through it, so the value is a local copy
    // here. The kind tells how many bytes to take from that address, and T must be at least that
    // wide.
    serializer.Scalar(&value, kind);
}

// The bytes of each operation, exactly -------------------------------------------

struct EncodingCase
{
    char const* name;
    void (*write)(ISerializer&);
    Bytes bytes;
};

// Run by two tests, so an entry added here is checked against the scripted stream, the blob and
// the memory stream at once. An entry must give the same bytes each time it runs.
EncodingCase const kEncodings[] = {
    {"a key writes nothing, a u16 its two bytes",
     [](ISerializer& s)
     {
         s.Key("value");
         WriteScalar<u16>(s, 0x1234, ScalarKind::U16);
     },
     {0x34, 0x12}},
    {"bool", [](ISerializer& s) { WriteScalar<bool>(s, true, ScalarKind::Bool); }, {0x01}},
    {"i8", [](ISerializer& s) { WriteScalar<i8>(s, -2, ScalarKind::I8); }, {0xFE}},
    {"u8", [](ISerializer& s) { WriteScalar<u8>(s, 0xAB, ScalarKind::U8); }, {0xAB}},
    {"i16", [](ISerializer& s) { WriteScalar<i16>(s, -2, ScalarKind::I16); }, {0xFE, 0xFF}},
    {"i32", [](ISerializer& s) { WriteScalar<i32>(s, 0x01020304, ScalarKind::I32); }, {0x04, 0x03, 0x02, 0x01}},
    {"u32", [](ISerializer& s) { WriteScalar<u32>(s, 0xA0B0C0D0u, ScalarKind::U32); }, {0xD0, 0xC0, 0xB0, 0xA0}},
    {"i64",
     [](ISerializer& s) { WriteScalar<i64>(s, -2, ScalarKind::I64); },
     {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"u64",
     [](ISerializer& s) { WriteScalar<u64>(s, 0x0102030405060708ull, ScalarKind::U64); },
     {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    {"f32 as its IEEE-754 bits",
     [](ISerializer& s) { WriteScalar<f32>(s, 1.0f, ScalarKind::F32); },
     {0x00, 0x00, 0x80, 0x3F}},
    {"f64 as its IEEE-754 bits",
     [](ISerializer& s) { WriteScalar<f64>(s, -2.0, ScalarKind::F64); },
     {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
    {"a kind above 10 writes nothing", [](ISerializer& s) { WriteScalar<u64>(s, 7, static_cast<ScalarKind>(11)); }, {}},
    {"objects and array ends write nothing",
     [](ISerializer& s)
     {
         s.BeginObject();
         s.EndObject();
         // Three elements are announced and none written: the four bytes are the count, which
         // comes from BeginArray alone.
         u32 count = 3;
         s.BeginArray(count);
         s.EndArray();
     },
     {0x03, 0, 0, 0}},
    {"empty text",
     [](ISerializer& s)
     {
         BasicString<char8_t> text;
         s.Text(text);
     },
     {0, 0, 0, 0}},
    {"two-letter text",
     [](ISerializer& s)
     {
         BasicString<char8_t> text(u8"ab");
         s.Text(text);
     },
     {0x02, 0, 0, 0, 0x61, 0x62}},
    {"a blob is its bytes without a length",
     [](ISerializer& s)
     {
         u8 bytes[3] = {9, 8, 7};
         s.Blob(bytes, 3);
         // A zero size adds nothing to the three bytes above.
         s.Blob(bytes, 0);
     },
     {9, 8, 7}},
    {"guid: high then low, each little-endian",
     [](ISerializer& s)
     {
         // The high half 0x0011223344556677 comes out as 77 66 down to 00, then the low half in
         // the same way.
         Guid guid = SampleGuid();
         s.GuidValue(guid);
     },
     {0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00, 0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88}},
    {"empty framed region",
     [](ISerializer& s)
     {
         s.BeginFramedRegion();
         s.EndFramedRegion();
     },
     {0, 0, 0, 0}},
    {"nested framed regions count every byte inside",
     [](ISerializer& s)
     {
         // The outer length is 6: one byte, the inner length of four, and the inner byte. The
         // inner length is 1, and the last value lies outside both regions.
         s.BeginFramedRegion();
         WriteScalar<u8>(s, 1, ScalarKind::U8);
         s.BeginFramedRegion();
         WriteScalar<u8>(s, 2, ScalarKind::U8);
         s.EndFramedRegion();
         s.EndFramedRegion();
         WriteScalar<u8>(s, 3, ScalarKind::U8);
     },
     {0x06, 0, 0, 0, 0x01, 0x01, 0, 0, 0, 0x02, 0x03}},
    {"raw remainder inside a region",
     [](ISerializer& s)
     {
         s.BeginFramedRegion();
         // The region's length of 2 is what delimits these bytes; RawRemainder writes no count of
         // its own.
         Array<u8> raw;
         raw.PushBack(4);
         raw.PushBack(5);
         EXPECT_TRUE(s.RawRemainder(raw));
         s.EndFramedRegion();
     },
     {0x02, 0, 0, 0, 4, 5}},
    {"float array: the count, then the raw floats",
     [](ISerializer& s)
     {
         Array<f32> values;
         values.PushBack(1.0f);
         values.PushBack(2.0f);
         Serialize(s, values);
     },
     {0x02, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40}},
    {"text array",
     [](ISerializer& s)
     {
         // Two lengths follow one another: the array's count of 1, then the text's own length of
         // 1.
         Array<BasicString<char8_t>> values;
         values.PushBack(BasicString<char8_t>(u8"a"));
         Serialize(s, values);
     },
     {0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x61}},
    {"empty array",
     [](ISerializer& s)
     {
         Array<u32> values;
         Serialize(s, values);
     },
     {0, 0, 0, 0}},
};

TEST(BinarySerializerTests, EachOperationWritesExactlyItsBytes)
{
    for (EncodingCase const& entry : kEncodings)
        EXPECT_EQ(Written(entry.write), entry.bytes) << entry.name;
}

// Memory the serializer writes into directly must end up with the bytes any
// stream gets: each case above, and one long enough to leave the blob's
// stack room and to outgrow the memory stream's first room, written after
// what a stream already held.
TEST(BinarySerializerTests, MemoryTargetsTakeExactlyTheBytesOfAnyStream)
{
    auto const longWrite = [](ISerializer& s)
    {
        // 300 characters put 4 + 300 + 4 = 308 bytes into the region, so its length needs a second
        // byte, 34 01. The whole write comes to 634 bytes.
        BasicString<char8_t> text;
        for (int i = 0; i < 300; ++i)
            text.PushBack(static_cast<char8_t>('a' + i % 26));
        Guid guid = SampleGuid();
        s.GuidValue(guid);
        s.BeginFramedRegion();
        s.Text(text);
        WriteScalar<u32>(s, 0xA0B0C0D0u, ScalarKind::U32);
        s.EndFramedRegion();
        s.Text(text);
        WriteScalar<u16>(s, 0x1234, ScalarKind::U16);
    };
    std::vector<std::pair<char const*, void (*)(ISerializer&)>> cases;
    for (EncodingCase const& entry : kEncodings)
        cases.emplace_back(entry.name, entry.write);
    // The plus turns the captureless lambda into the function pointer that the list holds.
    cases.emplace_back("past the blob's stack room", +longWrite);

    Bytes const head = {0xEE, 0xDD};
    for (auto const& [name, write] : cases)
    {
        Bytes const expected = Written(write);

        Array<u8> blob;
        blob.PushBack(0x55); // replaced, not appended to
        {
            BlobWriteStream stream(blob);
            BinarySerializer serializer(stream, SerializeMode::Write);
            write(serializer);
            EXPECT_TRUE(serializer.IsOk()) << name;
            // The blob is compared only after Finish and after the serializer and the stream are
            // gone.
            stream.Finish();
        }
        EXPECT_EQ(Bytes(blob.begin(), blob.end()), expected) << name;

        MemoryStream memory(DefaultAllocator());
        // Leaves the position at 2, so a serializer that wrote from the start of the memory would
        // overwrite the head and fail the comparison.
        memory.Write(head.data(), head.size());
        {
            BinarySerializer serializer(memory, SerializeMode::Write);
            write(serializer);
            EXPECT_TRUE(serializer.IsOk()) << name;
        }
        Bytes withHead = head;
        withHead.insert(withHead.end(), expected.begin(), expected.end());
        auto const* stored = reinterpret_cast<u8 const*>(memory.Bytes().Data());
        EXPECT_EQ(Bytes(stored, stored + memory.Bytes().Size()), withHead) << name;

        // Known only as a stream, the serializer finds the same memory.
        MemoryStream behind(DefaultAllocator());
        {
            IStream& plain = behind;
            BinarySerializer serializer(plain, SerializeMode::Write);
            write(serializer);
        }
        stored = reinterpret_cast<u8 const*>(behind.Bytes().Data());
        EXPECT_EQ(Bytes(stored, stored + behind.Bytes().Size()), expected) << name;
    }
}

// A memory stream positioned before its end is overwritten there, as Write
// does, not appended to.
TEST(BinarySerializerTests, WritingIntoMemoryBeforeItsEndOverwritesInPlace)
{
    MemoryStream memory(DefaultAllocator());
    Bytes const old = {1, 2, 3, 4, 5, 6};
    memory.Write(old.data(), old.size());
    // At position 1 the two bytes AA BB replace 2 and 3; the size stays 6 and the position ends at
    // 1 + 2 = 3.
    memory.Seek(1, sys::SeekOrigin::Begin);
    {
        BinarySerializer serializer(memory, SerializeMode::Write);
        WriteScalar<u16>(serializer, 0xBBAA, ScalarKind::U16);
    }
    auto const* stored = reinterpret_cast<u8 const*>(memory.Bytes().Data());
    EXPECT_EQ(Bytes(stored, stored + memory.Bytes().Size()), (Bytes{1, 0xAA, 0xBB, 4, 5, 6}));
    EXPECT_EQ(memory.Tell(), 3);
}

TEST(BinarySerializerTests, EveryScalarKindReadsBackWhatWasWritten)
{
    // One row for each kind from 0 to 10, eight bytes wide for the largest. Random bytes can serve
    // as any of the numbers, since the rows are compared as bytes.
    u8 written[11][8];
    u8 read[11][8] = {};
    std::mt19937 random(7);
    for (auto& value : written)
        for (u8& byte : value)
            byte = static_cast<u8>(random());
    written[0][0] = 1; // a bool holds 0 or 1

    ScriptedStream stream;
    BinarySerializer writer(stream, SerializeMode::Write);
    for (u8 kind = 0; kind <= 10; ++kind)
        writer.Scalar(written[kind], static_cast<ScalarKind>(kind));
    // The sizes of the kinds in order, 43 bytes in all, with nothing between them.
    EXPECT_EQ(stream.Stored().size(), 1u + 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8);

    // The written bytes become the input of the same stream, and the reader starts at their first
    // byte.
    stream.Fill(stream.Stored());
    BinarySerializer reader(stream, SerializeMode::Read);
    for (u8 kind = 0; kind <= 10; ++kind)
        reader.Scalar(read[kind], static_cast<ScalarKind>(kind));
    EXPECT_TRUE(reader.IsOk());
    // Compares just the bytes that belong to the kind, as the rest of a row is not stored.
    // Compared as bytes, a random NaN also equals itself.
    for (u8 kind = 0; kind <= 10; ++kind)
        EXPECT_EQ(std::memcmp(written[kind], read[kind], ScalarSize(static_cast<ScalarKind>(kind))), 0) << int(kind);
    EXPECT_EQ(ScalarSize(static_cast<ScalarKind>(11)), 0u);
}

TEST(BinarySerializerTests, ABoolByteOtherThanZeroOrOneIsDamage)
{
    ScriptedStream stream;
    stream.Fill({0x02});
    BinarySerializer reader(stream, SerializeMode::Read);
    bool value = false;
    reader.Scalar(&value, ScalarKind::Bool);
    EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal);
    // The byte 2 is refused, yet the variable ends as a proper true.
    EXPECT_TRUE(value);
}

// A damaged file whose array of bools holds a byte other than 0 or 1: the
// array helper must not leave a value in a bool that no bool can hold, over
// any stream. The bytes are looked at as bytes, since loading such a bool is
// already undefined.
TEST(BinarySerializerTests, ABoolArrayByteOtherThanZeroOrOneIsDamage)
{
    // A count of 4, then two good bools, the bad byte 2 and another good one. The array keeps the
    // two before the damage, and the 1 after it does not appear.
    Bytes const damaged = {4, 0, 0, 0, 1, 0, 0x02, 1};
    ScriptedStream scripted;
    scripted.Fill(damaged);
    ByteViewStream view(damaged.data(), damaged.size());
    // Covers the general reading path and the one over bytes in memory with the same expectations.
    IStream* const streams[] = {&scripted, &view};
    for (IStream* stream : streams)
    {
        BinarySerializer reader(*stream, SerializeMode::Read);
        Array<bool> values;
        Serialize(reader, values);
        EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal);
        Bytes held(values.Size());
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!held.empty())
            std::memcpy(held.data(), values.Data(), held.size());
        EXPECT_EQ(held, (Bytes{1, 0})) << "the elements before the damage stay";
    }
    // Whole bools still travel as one byte each, as they always did.
    ScriptedStream stream;
    BinarySerializer writer(stream, SerializeMode::Write);
    Array<bool> written;
    written.PushBack(true);
    written.PushBack(false);
    Serialize(writer, written);
    EXPECT_EQ(stream.Stored(), (Bytes{2, 0, 0, 0, 1, 0}));
    stream.Fill(stream.Stored());
    BinarySerializer reader(stream, SerializeMode::Read);
    Array<bool> read;
    Serialize(reader, read);
    EXPECT_TRUE(reader.IsOk());
    ASSERT_EQ(read.Size(), 2u);
    EXPECT_TRUE(read[0]);
    EXPECT_FALSE(read[1]);
}

// Framed regions -------------------------------------------------------------------

TEST(BinarySerializerTests, AnEmptyRegionReadsBackEmpty)
{
    ScriptedStream stream;
    // A region of length 0 and one byte after it, which must still be found once the region ends.
    stream.Fill({0, 0, 0, 0, 0x2A});
    BinarySerializer reader(stream, SerializeMode::Read);
    reader.BeginFramedRegion();
    Array<u8> rest;
    // An old element, to show that the array is replaced and not appended to.
    rest.PushBack(1);
    EXPECT_TRUE(reader.RawRemainder(rest));
    EXPECT_EQ(rest.Size(), 0u);
    reader.EndFramedRegion();
    u8 after = 0;
    reader.Scalar(&after, ScalarKind::U8);
    EXPECT_EQ(after, 0x2A);
    EXPECT_TRUE(reader.IsOk());
}

TEST(BinarySerializerTests, AHalfReadRegionLeavesTheStreamAfterTheWholeRegion)
{
    ScriptedStream stream;
    {
        BinarySerializer writer(stream, SerializeMode::Write);
        // Eight bytes of content after a 4-byte length, which gives the position 12 checked below.
        // The reader takes 11 and leaves 22; ending the region must drop those four bytes, or 22
        // would be read as the u16.
        writer.BeginFramedRegion();
        WriteScalar<u32>(writer, 11, ScalarKind::U32);
        WriteScalar<u32>(writer, 22, ScalarKind::U32);
        writer.EndFramedRegion();
        WriteScalar<u16>(writer, 0xBEEF, ScalarKind::U16);
    }
    stream.Fill(stream.Stored());
    BinarySerializer reader(stream, SerializeMode::Read);
    reader.BeginFramedRegion();
    EXPECT_EQ(stream.Position(), 12) << "the region is read in one piece when it begins";
    u32 first = 0;
    reader.Scalar(&first, ScalarKind::U32);
    reader.EndFramedRegion();
    u16 outside = 0;
    reader.Scalar(&outside, ScalarKind::U16);
    EXPECT_EQ(first, 11u);
    EXPECT_EQ(outside, 0xBEEF);
    EXPECT_TRUE(reader.IsOk());
}

TEST(BinarySerializerTests, ReadingPastARegionFailsAndEveryLaterReadGivesZeros)
{
    ScriptedStream stream;
    // The region holds 11 22, and four more bytes follow outside it. The 4-byte read inside must
    // stop at the region's end and not borrow 33 44.
    stream.Fill({0x02, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    BinarySerializer reader(stream, SerializeMode::Read);
    reader.BeginFramedRegion();
    u32 inside = 0xFFFFFFFF;
    reader.Scalar(&inside, ScalarKind::U32);
    EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal);
    EXPECT_EQ(inside & 0xFFFF, 0x2211u) << "the bytes that were there stay";
    reader.EndFramedRegion();

    u32 outside = 0xFFFFFFFF;
    reader.Scalar(&outside, ScalarKind::U32);
    EXPECT_EQ(outside, 0u) << "the outer bytes exist, but a failed reader gives zeros";
    // This and the variables below start with other values, so that the zero, the empty text and
    // the nil guid are seen to come from the failed reader.
    u32 count = 9;
    reader.BeginArray(count);
    EXPECT_EQ(count, 0u);
    BasicString<char8_t> text(u8"old");
    reader.Text(text);
    EXPECT_EQ(text.Size(), 0u);
    Guid guid = SampleGuid();
    reader.GuidValue(guid);
    EXPECT_TRUE(guid.IsNil());
    EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal);
}

TEST(BinarySerializerTests, RawRemainderCapturesARegionAndWritesItBackExactly)
{
    ScriptedStream original;
    {
        BinarySerializer writer(original, SerializeMode::Write);
        writer.BeginFramedRegion();
        BasicString<char8_t> text(u8"unknown section");
        writer.Text(text);
        Guid guid = SampleGuid();
        writer.GuidValue(guid);
        writer.BeginFramedRegion();
        WriteScalar<f64>(writer, 3.5, ScalarKind::F64);
        writer.EndFramedRegion();
        writer.EndFramedRegion();
    }
    Bytes const bytes = original.Stored();

    ScriptedStream input;
    input.Fill(bytes);
    BinarySerializer reader(input, SerializeMode::Read);
    reader.BeginFramedRegion();
    // Takes the inner region's length along as plain bytes, so a section that the reader does not
    // understand can be passed on whole.
    Array<u8> captured;
    EXPECT_TRUE(reader.RawRemainder(captured));
    reader.EndFramedRegion();
    EXPECT_TRUE(reader.IsOk());
    // The outer length is not captured: 47 of the 51 bytes are, made of 19 for the text, 16 for
    // the guid and 12 for the inner region. The writer below makes the outer length anew from its
    // own region.
    EXPECT_EQ(captured.Size() + 4, bytes.size());

    ScriptedStream output;
    BinarySerializer writer(output, SerializeMode::Write);
    writer.BeginFramedRegion();
    EXPECT_TRUE(writer.RawRemainder(captured));
    writer.EndFramedRegion();
    EXPECT_EQ(output.Stored(), bytes);
}

TEST(BinarySerializerTests, RawRemainderNeedsAnOpenRegion)
{
    for (SerializeMode mode : {SerializeMode::Read, SerializeMode::Write})
    {
        ScriptedStream stream;
        stream.Fill({1, 2, 3});
        BinarySerializer serializer(stream, mode);
        Array<u8> bytes;
        bytes.PushBack(9);
        // Without an open region the call answers false in either mode. That does not count as a
        // failure: the array and the status stay as they were.
        EXPECT_FALSE(serializer.RawRemainder(bytes));
        ASSERT_EQ(bytes.Size(), 1u);
        EXPECT_EQ(bytes[0], 9);
        EXPECT_TRUE(serializer.IsOk());
    }
}

TEST(BinarySerializerTests, ARegionLeftOpenIsDiscarded)
{
    ScriptedStream stream;
    {
        BinarySerializer writer(stream, SerializeMode::Write);
        WriteScalar<u8>(writer, 1, ScalarKind::U8);
        // The region is collected in memory and reaches the stream when it ends. With no end
        // before the writer is destroyed, neither its length nor the 2 is written.
        writer.BeginFramedRegion();
        WriteScalar<u8>(writer, 2, ScalarKind::U8);
    }
    EXPECT_EQ(stream.Stored(), Bytes{1});
}

// Counts and lengths from damaged data -------------------------------------------

TEST(BinarySerializerTests, ACountBeyondTheBytesLeftFailsAndReadsAsZero)
{
    struct Case
    {
        u32 count;
        usize bytesAfter;
        // Keeps the stream's size from the reader, so a count cannot be checked against the bytes
        // left and passes.
        bool hideSize;
        // Above 4096 an element is taken to need at least one byte when the size is known: 4097
        // passes with 4097 bytes left and fails with 4096.
        bool fits;
    };
    // Up to 4096 a count always passes: elements may store no bytes at all.
    Case const cases[] = {
        {5000, 100, false, false},  {5000, 100, true, true},    {100, 100, false, true},
        {101, 100, false, true},    {0, 0, false, true},        {1, 0, false, true},
        {4096, 0, false, true},     {4097, 4096, false, false}, {4097, 4097, false, true},
    };
    for (Case const& entry : cases)
    {
        ScriptedStream stream;
        // Low byte first: 5000 is 0x1388 and becomes 88 13 00 00.
        Bytes bytes = {static_cast<u8>(entry.count), static_cast<u8>(entry.count >> 8),
                       static_cast<u8>(entry.count >> 16), static_cast<u8>(entry.count >> 24)};
        bytes.resize(4 + entry.bytesAfter, 0x5A);
        stream.Fill(bytes);
        stream.hideSize = entry.hideSize;
        BinarySerializer reader(stream, SerializeMode::Read);
        // Not 0 beforehand, so that a refused count is seen to be set to 0.
        u32 count = 77;
        reader.BeginArray(count);
        EXPECT_EQ(count, entry.fits ? entry.count : 0u) << entry.count << " with " << entry.bytesAfter << " left";
        EXPECT_EQ(reader.IsOk(), entry.fits) << entry.count << " with " << entry.bytesAfter << " left";
    }
}

TEST(BinarySerializerTests, ACountBeyondTheRestOfAFileFailsThroughABuffer)
{
    char const* base = std::getenv("TMPDIR");
    std::string path = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/counts-XXXXXX";
    // mkstemp fills in the X's within path itself and creates the file. The descriptor is closed
    // at once because the streams below open the file by name.
    int const descriptor = mkstemp(path.data());
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    // Made after mkstemp, which changes the characters that the view refers to.
    BasicStringView<char8_t> const view(reinterpret_cast<char8_t const*>(path.data()), path.size());
    {
        FileStream file(view, sys::FileMode::Write);
        BinarySerializer writer(file, SerializeMode::Write);
        u32 count = 5000;
        // The writer does not check a count against what follows, so this stores 5000 with just
        // 100 bytes behind it.
        writer.BeginArray(count);
        u8 filler[100] = {};
        writer.Blob(filler, sizeof(filler));
        EXPECT_TRUE(writer.IsOk());
    }
    {
        FileStream file(view, sys::FileMode::Read);
        // The file has 104 bytes and the buffer 64, so the bytes left cannot be judged from the
        // buffer alone.
        BufferedStream buffered(file, 64);
        BinarySerializer reader(buffered, SerializeMode::Read);
        u32 count = 0;
        reader.BeginArray(count);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal);
    }
    // The checks in the two blocks above do not return early, so the file is removed even when one
    // of them fails.
    unlink(path.c_str());
}

// Elements that store no bytes: objects without fields, and arrays of them.
struct Empty
{
    // Stores nothing, so an array of these is just its 4-byte count.
    void Serialize(ISerializer&) {}
};

struct EmptyElementsCase
{
    char const* name;
    bool arrays; // arrays of `inner` field-less objects, else field-less objects
    u32 outer;
    // Size of each inner array. The cases of plain objects keep it 0, which makes their expected
    // inner total 0 as well.
    u32 inner;
    bool inRegion;
    bool readsBack;
};

// Writes the case's elements, or reads them back; returns the outer and the
// total inner count that the serializer's side holds afterwards.
std::pair<u32, u32> TransferEmptyElements(BinarySerializer& serializer, EmptyElementsCase const& entry)
{
    Array<Empty> objects;
    Array<Array<Empty>> arrays;
    // Only a writer fills the arrays; a reader starts with empty ones and lets Serialize size
    // them.
    if (serializer.IsWriting() && entry.arrays)
    {
        arrays.Resize(entry.outer);
        for (Array<Empty>& inner : arrays)
            inner.Resize(entry.inner);
    }
    else if (serializer.IsWriting())
    {
        objects.Resize(entry.outer);
    }
    // Adds a 4-byte length in front of the same bytes. Both sides must do this or neither, or the
    // count would be read from the wrong place.
    if (entry.inRegion)
        serializer.BeginFramedRegion();
    if (entry.arrays)
        Serialize(serializer, arrays);
    else
        Serialize(serializer, objects);
    if (entry.inRegion)
        serializer.EndFramedRegion();
    u32 inner = 0;
    for (Array<Empty> const& each : arrays)
        inner += static_cast<u32>(each.Size());
    return {static_cast<u32>(entry.arrays ? arrays.Size() : objects.Size()), inner};
}

TEST(BinarySerializerTests, ElementsThatStoreNoBytesReadBack)
{
    // Three arrays of 10 objects take 4 + 3 * 4 = 16 bytes and give an inner total of 30. With
    // 5000 objects the count is above 4096 while no byte is left, so the reader refuses it
    // although the writer stored it.
    EmptyElementsCase const cases[] = {
        {"1 object at the end", false, 1, 0, false, true},
        {"10 objects at the end", false, 10, 0, false, true},
        {"4096 objects at the end", false, 4096, 0, false, true},
        {"5000 objects at the end: above 4096 with no bytes left", false, 5000, 0, false, false},
        {"1 object in a region", false, 1, 0, true, true},
        {"10 objects in a region", false, 10, 0, true, true},
        {"4096 objects in a region", false, 4096, 0, true, true},
        {"5000 objects in a region", false, 5000, 0, true, false},
        {"4096 empty arrays", true, 4096, 0, false, true},
        {"3 arrays of 10 objects", true, 3, 10, false, true},
        {"3 arrays of 10 objects in a region", true, 3, 10, true, true},
    };
    for (EmptyElementsCase const& entry : cases)
    {
        MemoryStream stream(DefaultAllocator());
        {
            BinarySerializer writer(stream, SerializeMode::Write);
            TransferEmptyElements(writer, entry);
            ASSERT_TRUE(writer.IsOk()) << entry.name;
        }
        // The writer left the position at the end; the reader has to begin at 0.
        stream.Seek(0, sys::SeekOrigin::Begin);
        BinarySerializer reader(stream, SerializeMode::Read);
        std::pair<u32, u32> const read = TransferEmptyElements(reader, entry);
        EXPECT_EQ(reader.GetStatus(), entry.readsBack ? ErrorCode::Ok : ErrorCode::Internal) << entry.name;
        EXPECT_EQ(read.first, entry.readsBack ? entry.outer : 0u) << entry.name;
        EXPECT_EQ(read.second, entry.readsBack ? entry.outer * entry.inner : 0u) << entry.name;
    }
}

struct Wide
{
    // The one field that is stored: 8 bytes in the stream for an object of 128 bytes in memory. An
    // array that reserved by the stored count would ask for far more memory than the arriving data
    // needs.
    u64 a = 0;
    u64 b[15] = {};

    void Serialize(ISerializer& serializer)
    {
        serializer.Key("a");
        serializer.Scalar(&a, ScalarKind::U64);
    }
};

TEST(BinarySerializerTests, ADamagedCountOnAStreamOfUnknownSizeReservesOnlyWhatArrives)
{
    // A count of 0xFFFFFFF0 with 64 bytes behind it. Reserving that many floats would ask for
    // almost 16 GiB at once.
    Bytes bytes = {0xF0, 0xFF, 0xFF, 0xFF};
    bytes.resize(4 + 64, 0x01);

    {
        ScriptedStream stream;
        stream.Fill(bytes);
        stream.hideSize = true;
        PeakAllocator allocator;
        Array<f32> floats(allocator);
        BinarySerializer reader(stream, SerializeMode::Read);
        Serialize(reader, floats);
        EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal);
        // Limits what may be asked for ahead of the data: 256 KiB here, and 4096 * 128 bytes = 512
        // KiB for the records below.
        EXPECT_LE(allocator.largest, 256u * 1024u);
    }
    {
        ScriptedStream stream;
        stream.Fill(bytes);
        stream.hideSize = true;
        PeakAllocator allocator;
        Array<Wide> records(allocator);
        BinarySerializer reader(stream, SerializeMode::Read);
        // The 64 bytes make 8 records of one stored u64; the ninth finds no data and fails the
        // reader.
        Serialize(reader, records);
        EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal);
        EXPECT_EQ(records.Size(), 8u) << "the whole records that arrived stay";
        EXPECT_LE(allocator.largest, 4096u * sizeof(Wide));
    }
}

TEST(BinarySerializerTests, ADamagedRegionLengthOnAStreamOfUnknownSizeFailsWithoutCrashing)
{
    ScriptedStream stream;
    // A length of 0xFFFFFF00 with 10 bytes behind it, and no known size to refuse it by.
    Bytes bytes = {0x00, 0xFF, 0xFF, 0xFF};
    bytes.resize(4 + 10, 0x01);
    stream.Fill(bytes);
    stream.hideSize = true;
    BinarySerializer reader(stream, SerializeMode::Read);
    reader.BeginFramedRegion();
    EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal);
    Array<u8> rest;
    // Asked of a region that failed to begin, so the array must stay empty. Ending the region
    // afterwards keeps the calls paired and leaves the status as it was.
    reader.RawRemainder(rest);
    EXPECT_EQ(rest.Size(), 0u);
    reader.EndFramedRegion();
    EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal);
}

TEST(BinarySerializerTests, ARegionLengthBeyondTheBytesLeftFails)
{
    ScriptedStream stream;
    // Claims 16 bytes where 3 remain.
    stream.Fill({0x10, 0, 0, 0, 1, 2, 3});
    BinarySerializer reader(stream, SerializeMode::Read);
    reader.BeginFramedRegion();
    EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal);
    reader.EndFramedRegion();
}

// Writing failures -------------------------------------------------------------------

TEST(BinarySerializerTests, WritingGoesOnAfterAFailureAndKeepsTheFirstCode)
{
    ScriptedStream stream;
    // The stream takes 5 bytes and then no more, so the 8-byte write comes up short.
    stream.acceptBudget = 5;
    BinarySerializer writer(stream, SerializeMode::Write);
    WriteScalar<u64>(writer, 1, ScalarKind::U64);
    EXPECT_EQ(writer.GetStatus(), ErrorCode::Internal);
    // Comes second and must not replace Internal, the code of the short write.
    writer.FailPayload(ErrorCode::NotFound);
    stream.acceptBudget = 100;
    WriteScalar<u16>(writer, 2, ScalarKind::U16);
    // These are the sizes asked for, not the sizes taken: 8 although 5 went through. The 2 shows
    // that a failed writer still passes on later writes.
    EXPECT_EQ(stream.writes, (std::vector<usize>{8, 2}));
    EXPECT_EQ(writer.GetStatus(), ErrorCode::Internal);
    EXPECT_FALSE(writer.IsPayloadOk());
}

TEST(BinarySerializerTests, AFailedRegionWriteIsRecorded)
{
    ScriptedStream stream;
    // The region needs 4 bytes of length and 4 of content, twice what the stream takes. The
    // shortage shows when the region ends and is written out.
    stream.acceptBudget = 4;
    BinarySerializer writer(stream, SerializeMode::Write);
    writer.BeginFramedRegion();
    WriteScalar<u32>(writer, 1, ScalarKind::U32);
    EXPECT_TRUE(writer.IsOk()) << "the region is still in memory";
    writer.EndFramedRegion();
    EXPECT_EQ(writer.GetStatus(), ErrorCode::Internal);
}

// Failure texts ------------------------------------------------------------------------

std::string FailureText(BinarySerializer const& serializer)
{
    // Copied below with its size, so the result does not depend on a terminating zero. The text is
    // empty while nothing has failed.
    BasicString<char8_t> text;
    serializer.DescribeFailure(text);
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

struct FailureCase
{
    char const* name;
    Bytes input;
    // Entries that hide the size are left out of the byte view test.
    bool hideSize;
    void (*operate)(BinarySerializer&);
    // Compared whole, so a change of wording or of a reported position breaks the entry.
    char const* text;
};

FailureCase const kFailures[] = {
    {"a value cut short",
     {1, 2, 3, 4, 5, 6},
     false,
     [](BinarySerializer& s)
     {
         // Uses 4 of the 6 bytes, leaving 2 for the checksum. The text gives byte 6, where the
         // data ended, not byte 4, where the value began.
         u32 first = 0;
         s.Key("first");
         s.Scalar(&first, ScalarKind::U32);
         u64 checksum = 0;
         s.Key("checksum");
         s.Scalar(&checksum, ScalarKind::U64);
     },
     "The data ended at byte 6 before the 8 bytes of 'checksum' could be read."},
    {"a value past the end of a region",
     {2, 0, 0, 0, 1, 2},
     false,
     [](BinarySerializer& s)
     {
         // Positions within a region count from its first content byte, so the end is reported as
         // byte 2 although it is byte 6 of the stream.
         s.BeginFramedRegion();
         u32 inside = 0;
         s.Key("inside");
         s.Scalar(&inside, ScalarKind::U32);
         s.EndFramedRegion();
     },
     "The data ended at byte 2 of a framed region before the 4 bytes of 'inside' could be read."},
    {"a count beyond the bytes left",
     {0x88, 0x13, 0, 0, 1, 2, 3},
     false,
     [](BinarySerializer& s)
     {
         // The bytes 88 13 are 5000, above 4096, so the count is checked against the 3 bytes left.
         // Byte 0 is where the count itself starts.
         u32 count = 0;
         s.Key("visits");
         s.BeginArray(count);
     },
     "The stored count 5000 of 'visits' at byte 0 is more than the 3 bytes that remain."},
    {"a bool that is neither 0 nor 1",
     {0, 7},
     false,
     [](BinarySerializer& s)
     {
         // The first bool takes the 0 without complaint; the 7 at byte 1 is the one reported,
         // under its own key.
         bool a = false;
         bool b = false;
         s.Key("visible");
         s.Scalar(&a, ScalarKind::Bool);
         s.Key("flagged");
         s.Scalar(&b, ScalarKind::Bool);
     },
     "The stored bool 'flagged' at byte 1 is 7, where only 0 and 1 are bools."},
    {"a text longer than the data",
     {9, 0, 0, 0, 'a', 'b'},
     false,
     [](BinarySerializer& s)
     {
         // A length of 9 with two characters behind it; byte 6 is the end of the data.
         BasicString<char8_t> title;
         s.Key("title");
         s.Text(title);
     },
     "The text 'title' runs past the end of the data at byte 6."},
    {"a region longer than the data",
     {0x01, 0x10, 0, 0, 1, 2, 3},
     false,
     [](BinarySerializer& s)
     {
         // A length of 0x1001 = 4097 is refused by comparison with the bytes left. The 16 of the
         // next entry is reported as data that ran out inside the region, which gives another
         // text.
         s.Key("extension");
         s.BeginFramedRegion();
         s.EndFramedRegion();
     },
     "The framed region 'extension' at byte 0 claims 4097 bytes, but only 3 remain."},
    {"a short region longer than the data",
     {0x10, 0, 0, 0, 1, 2, 3},
     false,
     [](BinarySerializer& s)
     {
         s.Key("extension");
         s.BeginFramedRegion();
         s.EndFramedRegion();
     },
     "The data ended at byte 7 inside the framed region 'extension' of 16 bytes."},
    {"a region cut short on a stream of unknown size",
     {0x10, 0, 0, 0, 1, 2, 3},
     true,
     [](BinarySerializer& s)
     {
         // The same bytes as in the entry before, but with the size hidden the text gives no
         // position.
         s.Key("extension");
         s.BeginFramedRegion();
         s.EndFramedRegion();
     },
     "The data ended inside the framed region 'extension' of 16 bytes."},
    {"a value named by no key, after an array",
     {1, 0, 0, 0, 5},
     false,
     [](BinarySerializer& s)
     {
         // The array uses up its key, so the u16 after it has no name. It needs 2 bytes at byte 5,
         // where the data ends.
         Array<u8> values;
         s.Key("values");
         Serialize(s, values);
         u16 loose = 0;
         s.Scalar(&loose, ScalarKind::U16);
     },
     "The data ended at byte 5 before the 2 bytes of a value without a key could be read."},
};

TEST(BinarySerializerTests, DamagedInputSaysWhatFailedAndWhere)
{
    for (FailureCase const& entry : kFailures)
    {
        ScriptedStream stream;
        stream.Fill(entry.input);
        stream.hideSize = entry.hideSize;
        BinarySerializer reader(stream, SerializeMode::Read);
        entry.operate(reader);
        EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal) << entry.name;
        EXPECT_EQ(FailureText(reader), entry.text) << entry.name;
    }
}

// Bytes in memory are read without the stream's Read where they fit: the
// values, the failures, their texts and where the stream is left are those
// of any other stream.
TEST(BinarySerializerTests, AByteViewReadsAndFailsExactlyAsAnyStream)
{
    for (FailureCase const& entry : kFailures)
    {
        // A byte view is made with its size, so it has no counterpart for these entries.
        if (entry.hideSize)
            continue;
        ScriptedStream stream;
        stream.Fill(entry.input);
        // This reader sets the expectation; the one over the view has to match it in status, text
        // and final position.
        BinarySerializer general(stream, SerializeMode::Read);
        entry.operate(general);
        ByteViewStream view(entry.input.data(), entry.input.size());
        BinarySerializer direct(view, SerializeMode::Read);
        entry.operate(direct);
        EXPECT_EQ(direct.GetStatus(), general.GetStatus()) << entry.name;
        EXPECT_EQ(FailureText(direct), FailureText(general)) << entry.name;
        EXPECT_EQ(view.Tell(), stream.Tell()) << entry.name;
    }

    // A mix of numbers, a guid, texts, an array and a region, 77 bytes in all, so the loop below
    // tries 78 lengths from 0 to 77.
    auto const write = [](ISerializer& s)
    {
        u8 small = 0xA5;
        u32 middle = 0xDEADBEEF;
        f64 wide = -2.5;
        Guid id = SampleGuid();
        BasicString<char8_t> title(u8"a title");
        BasicString<char8_t> empty;
        Array<u16> numbers;
        // Ends with 4 * 1000, the 4000 in the expected string at the end.
        for (u16 n = 0; n < 5; ++n)
            numbers.PushBack(static_cast<u16>(n * 1000));
        s.Scalar(&small, ScalarKind::U8);
        s.Scalar(&middle, ScalarKind::U32);
        s.Scalar(&wide, ScalarKind::F64);
        s.GuidValue(id);
        s.Text(title);
        s.Text(empty);
        Serialize(s, numbers);
        s.BeginFramedRegion();
        s.Scalar(&middle, ScalarKind::U32);
        s.EndFramedRegion();
        s.Text(title);
    };
    Bytes const bytes = Written(write);
    // Cut at every length, so each value is also met part-way.
    for (usize cut = 0; cut <= bytes.size(); ++cut)
    {
        Bytes const input(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        ScriptedStream stream;
        stream.Fill(input);
        BinarySerializer general(stream, SerializeMode::Read);
        ByteViewStream view(input.data(), input.size());
        BinarySerializer direct(view, SerializeMode::Read);
        std::string expected;
        // The order matters: the general reader comes first and sets the string that the second
        // one is compared with.
        for (BinarySerializer* reader : {&general, &direct})
        {
            u8 small = 0;
            u32 middle = 0;
            u32 inside = 0;
            f64 wide = 0;
            Guid id;
            BasicString<char8_t> title;
            // Not empty beforehand, so reading an empty text has to clear it.
            BasicString<char8_t> empty(u8"stale");
            BasicString<char8_t> last;
            Array<u16> numbers;
            reader->Scalar(&small, ScalarKind::U8);
            reader->Scalar(&middle, ScalarKind::U32);
            reader->Scalar(&wide, ScalarKind::F64);
            reader->GuidValue(id);
            reader->Text(title);
            reader->Text(empty);
            Serialize(*reader, numbers);
            reader->BeginFramedRegion();
            reader->Scalar(&inside, ScalarKind::U32);
            reader->EndFramedRegion();
            reader->Text(last);
            // Puts the values and the failure text into one string, so a single comparison also
            // covers what a failed reader left in the variables. The slashes keep neighbouring
            // values apart.
            std::string seen = std::to_string(small) + "/" + std::to_string(middle) + "/" + std::to_string(wide) +
                               "/" + std::to_string(id.high) + "/" + std::to_string(id.low) + "/" +
                               std::string(reinterpret_cast<char const*>(title.Data()), title.Size()) + "/" +
                               std::string(reinterpret_cast<char const*>(empty.Data()), empty.Size()) + "/" +
                               std::to_string(numbers.Size()) + "/" +
                               std::to_string(numbers.IsEmpty() ? 0 : numbers.Back()) + "/" +
                               std::to_string(inside) + "/" +
                               std::string(reinterpret_cast<char const*>(last.Data()), last.Size()) + "/" +
                               FailureText(*reader);
            if (reader == &general)
                expected = seen;
            else
                EXPECT_EQ(seen, expected) << "cut at " << cut;
        }
        EXPECT_EQ(direct.GetStatus(), general.GetStatus()) << "cut at " << cut;
        EXPECT_EQ(view.Tell(), stream.Tell()) << "cut at " << cut;
        // The uncut bytes are also checked against known values, as two readers with the same
        // mistake would still agree: 0xA5 is 165 and 0xDEADBEEF is 3735928559.
        if (cut == bytes.size())
        {
            EXPECT_TRUE(direct.IsOk());
            EXPECT_EQ(expected, "165/3735928559/-2.500000/" + std::to_string(SampleGuid().high) + "/" +
                                    std::to_string(SampleGuid().low) + "/a title//5/4000/3735928559/a title/");
        }
    }
}

// A byte array seen in place is exactly the array Serialize reads, and the
// view stands where it would; when it is not there whole, or something has
// failed, nothing is read and Serialize does the rest as always.
TEST(BinarySerializerTests, AByteArraySeenInPlaceIsTheArraySerializeReads)
{
    // A count of 3, three elements and one byte that is not part of the array. The array is whole
    // from 4 + 3 = 7 bytes on, which is the limit checked below.
    Bytes const bytes = {3, 0, 0, 0, 7, 8, 9, 0xAA};
    for (usize cut = 0; cut <= bytes.size(); ++cut)
    {
        for (bool failedBefore : {false, true})
        {
            ByteViewStream expectedView(bytes.data(), cut);
            BinarySerializer general(expectedView, SerializeMode::Read);
            ByteViewStream view(bytes.data(), cut);
            BinarySerializer direct(view, SerializeMode::Read);
            if (failedBefore)
            {
                // Both readers start out failed, so the view must be refused even where the bytes
                // are all there.
                general.FailPayload(ErrorCode::NotFound);
                direct.FailPayload(ErrorCode::NotFound);
            }
            Array<u8> expected;
            Serialize(general, expected);

            Span<u8 const> seen;
            bool const inPlace = direct.ViewByteArray(seen);
            EXPECT_EQ(inPlace, !failedBefore && cut >= 7) << cut;
            Array<u8> read;
            if (inPlace)
            {
                EXPECT_EQ(Bytes(seen.begin(), seen.end()), Bytes(expected.begin(), expected.end())) << cut;
                // The first element lies right behind the 4-byte count. The span refers to the
                // input's own memory, so it is valid only as long as that memory is.
                EXPECT_EQ(seen.Data(), bytes.data() + 4) << "in place, not a copy";
            }
            else
            {
                // A refusal must not consume the count, since Serialize then reads the array from
                // its start.
                EXPECT_EQ(view.Tell(), 0) << "nothing read at " << cut;
                Serialize(direct, read);
                EXPECT_EQ(Bytes(read.begin(), read.end()), Bytes(expected.begin(), expected.end())) << cut;
            }
            // Seeing the array in place has to move the stream past it as reading does, to byte 7.
            EXPECT_EQ(view.Tell(), expectedView.Tell()) << cut;
            EXPECT_EQ(direct.GetStatus(), general.GetStatus()) << cut;
        }
    }
    // A writer, or a reader of any other stream, never sees in place.
    MemoryStream memory(DefaultAllocator());
    // The whole array is there, so the refusal below comes from the kind of stream and not from
    // missing bytes.
    memory.Write(bytes.data(), bytes.size());
    memory.Seek(0, sys::SeekOrigin::Begin);
    BinarySerializer overMemory(memory, SerializeMode::Read);
    Span<u8 const> seen;
    EXPECT_FALSE(overMemory.ViewByteArray(seen));
    EXPECT_EQ(memory.Tell(), 0);
}

TEST(BinarySerializerTests, TheFirstFailureKeepsItsText)
{
    ScriptedStream stream;
    // A single byte that is no bool. The read of the u64 then finds no data and FailPayload adds a
    // third failure, but the text must stay that of the bool.
    stream.Fill({3});
    BinarySerializer reader(stream, SerializeMode::Read);
    EXPECT_EQ(FailureText(reader), "") << "no text while nothing failed";
    bool flag = false;
    reader.Key("flag");
    reader.Scalar(&flag, ScalarKind::Bool);
    std::string const first = FailureText(reader);
    u64 later = 0;
    reader.Key("later");
    reader.Scalar(&later, ScalarKind::U64);
    reader.FailPayload(ErrorCode::NotSupported);
    EXPECT_EQ(FailureText(reader), first);
    EXPECT_NE(first.find("'flag'"), std::string::npos) << first;
}

TEST(BinarySerializerTests, PayloadFailuresAndShortWritesHaveTextsToo)
{
    {
        ScriptedStream stream;
        BinarySerializer reader(stream, SerializeMode::Read);
        // NotSupported has a sentence of its own about data versions, given here although nothing
        // was read.
        reader.FailPayload(ErrorCode::NotSupported);
        EXPECT_EQ(FailureText(reader), "The stored data versions describe a layout that this type cannot read.");
    }
    {
        ScriptedStream stream;
        BinarySerializer reader(stream, SerializeMode::Read);
        // NotFound is described by its number, 5.
        reader.Fail(ErrorCode::NotFound);
        EXPECT_EQ(FailureText(reader), "The binary data failed with error code 5.");
    }
    {
        ScriptedStream stream;
        // Five of the 8 bytes are taken, so the text gives byte 5, the position after the partial
        // write.
        stream.acceptBudget = 5;
        BinarySerializer writer(stream, SerializeMode::Write);
        writer.Key("stamp");
        WriteScalar<u64>(writer, 1, ScalarKind::U64);
        EXPECT_EQ(FailureText(writer), "The stream took only part of the 8 bytes of 'stamp' at byte 5.");
    }
}

// Factory ------------------------------------------------------------------------------

TEST(BinarySerializerTests, TheFactoryMakesIndependentContextsInEitherMode)
{
    SerializerFactory factory = BinarySerializerFactory();
    ScriptedStream stream;
    {
        // The context ends with this scope, before the stream is filled again for reading.
        UniquePtr<SerializerContext> context = factory(stream, SerializeMode::Write);
        ASSERT_TRUE(context);
        ASSERT_NE(context->serializer, nullptr);
        EXPECT_EQ(context->serializer->Mode(), SerializeMode::Write);
        EXPECT_TRUE(context->serializer->BulkScalarArrays());
        WriteScalar<u16>(*context->serializer, 0x0102, ScalarKind::U16);
        // Comes before the stored bytes are compared, so the test does not depend on whether the
        // context holds output back.
        context->Flush(stream);
    }
    EXPECT_EQ(stream.Stored(), (Bytes{0x02, 0x01}));

    stream.Fill(stream.Stored());
    // A second context from the same factory, over the same stream, reads 02 01 back as 0x0102.
    UniquePtr<SerializerContext> reading = factory(stream, SerializeMode::Read);
    ASSERT_TRUE(reading);
    u16 value = 0;
    reading->serializer->Scalar(&value, ScalarKind::U16);
    EXPECT_EQ(value, 0x0102);
    EXPECT_TRUE(reading->serializer->IsPayloadOk());
}

} // namespace
} // namespace foundation::core
