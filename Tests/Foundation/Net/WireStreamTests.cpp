/*
 * Checks the bit stream classes BitWriter and BitReader from three sides: tables of exact bytes
 * and values, write-then-read round trips, and random input compared with a slow bit-by-bit model
 * in the plain namespace. Fields are packed with the lowest bit first and no padding between them,
 * so a read gives back the right value only if it repeats the order and widths of the writes.
 * Asking a writer for its bytes pads it to a byte boundary, which is why many checks depend on
 * when Data or ByteCount is called. The random tests use fixed seeds, and the last test swaps the
 * assert handler for one that records into a global list.
 */
#include "Foundation/Net/WireStream.h"

#include "Foundation/Core/Debug.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using namespace foundation;
using net::BitReader;
using net::BitWriter;

// Turns the written bytes into unsigned numbers so they compare directly with the number lists in
// the tables. Calling Data pads the writer to a whole byte, so anything written afterwards starts
// in a new byte.
std::vector<unsigned> WrittenBytes(BitWriter& writer)
{
    core::Span<std::byte const> const data = writer.Data();
    std::vector<unsigned> out;
    for (std::byte const byte : data)
        out.push_back(static_cast<unsigned>(byte));
    return out;
}

// Builds an owning byte buffer from a number list. Callers hand a reader a pointer and a size into
// it, so they keep the result in a local that lives as long as the reader.
std::vector<std::byte> Input(std::vector<unsigned> const& bytes)
{
    std::vector<std::byte> out;
    for (unsigned const byte : bytes)
        out.push_back(static_cast<std::byte>(byte));
    return out;
}

// One row of the writer table: the writes to run on a fresh BitWriter and the bytes expected once
// the last partial byte has been padded with zeros.
struct WriteCase
{
    char const* name;
    std::function<void(BitWriter&)> write;
    std::vector<unsigned> bytes;
};

// Pins the wire format byte for byte, so a change of bit order, padding, clamping or rounding
// shows up here even if writer and reader change together and still agree with each other.
TEST(WireStreamTests, WritesTheDocumentedBytes)
{
    // For "three bits then one", 5 fills bits 0 to 2 and the 1 lands on bit 3, giving binary 1101,
    // or 0x0D. For "u16 after a bool", 0x1234 moves up one bit to 0x2468 and the bool adds 1,
    // giving 0x69, 0x24, with the 17th bit alone in a third byte. For "var 300", the low seven
    // bits 0x2C gain the continuation bit to become 0xAC, and 300 >> 7 leaves 2. "ranged half" is
    // 0.5 * 255 + 0.5 = 128.
    std::vector<WriteCase> const cases = {
        {"bool", [](BitWriter& w) { w.WriteBool(true); }, {0x01}},
        {"three bits then one", [](BitWriter& w) { w.WriteBits(5, 3); w.WriteBits(1, 1); }, {0x0D}},
        {"u16 aligned", [](BitWriter& w) { w.WriteU16(0x1234); }, {0x34, 0x12}},
        {"u16 after a bool", [](BitWriter& w) { w.WriteBool(true); w.WriteU16(0x1234); }, {0x69, 0x24, 0x00}},
        {"u64 little-endian", [](BitWriter& w) { w.WriteU64(0x0102030405060708ull); },
         {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"flush between bools", [](BitWriter& w) { w.WriteBool(true); (void)w.Data(); w.WriteBool(true); }, {1, 1}},
        {"high bits ignored", [](BitWriter& w) { w.WriteBits(0xFF, 4); }, {0x0F}},
        {"zero bits", [](BitWriter& w) { w.WriteBits(0xFF, 0); }, {}},
        {"var 0", [](BitWriter& w) { w.WriteVarU32(0); }, {0x00}},
        {"var 127", [](BitWriter& w) { w.WriteVarU32(127); }, {0x7F}},
        {"var 128", [](BitWriter& w) { w.WriteVarU32(128); }, {0x80, 0x01}},
        {"var 300", [](BitWriter& w) { w.WriteVarU32(300); }, {0xAC, 0x02}},
        {"var max", [](BitWriter& w) { w.WriteVarU32(4294967295u); }, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"ranged half", [](BitWriter& w) { w.WriteFloatRanged(0.5f, 0, 1, 8); }, {128}},
        {"ranged above", [](BitWriter& w) { w.WriteFloatRanged(2.0f, 0, 1, 8); }, {255}},
        {"ranged below", [](BitWriter& w) { w.WriteFloatRanged(-1.0f, 0, 1, 8); }, {0}},
        {"ranged empty range", [](BitWriter& w) { w.WriteFloatRanged(7.0f, 3, 3, 8); }, {0}},
        {"ranged NaN", [](BitWriter& w) { w.WriteFloatRanged(std::nanf(""), 0, 1, 8); }, {0}},
        {"ranged 32 bits", [](BitWriter& w) { w.WriteFloatRanged(1.0f, 0, 1, 32); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"bytes unaligned", [](BitWriter& w) {
             // The bool pushes the run up by one bit: the top bit of 0x80 spills into bit 0 of the
             // second byte, where the shifted 0x01 adds 2 to make 0x03, and the 17th bit needs a
             // third byte.
             w.WriteBool(true);
             std::byte const two[] = {std::byte{0x80}, std::byte{0x01}};
             w.WriteBytes({two, 2});
         }, {0x01, 0x03, 0x00}},
    };
    for (WriteCase const& c : cases)
    {
        // A new writer for each row keeps bits of one case from shifting the next.
        BitWriter writer;
        c.write(writer);
        EXPECT_EQ(WrittenBytes(writer), c.bytes) << c.name;
    }
}

// Shows that ByteCount is not a plain query: it pads the stream, so the bit count jumps from 1 to
// 8. BitCount has to be checked before it, and a second ByteCount on an aligned stream adds
// nothing.
TEST(WireStreamTests, CountsBitsAndFlushesOnByteCount)
{
    BitWriter writer;
    writer.WriteBool(true);
    EXPECT_EQ(writer.BitCount(), 1u);
    EXPECT_EQ(writer.ByteCount(), 1u);
    EXPECT_EQ(writer.BitCount(), 8u);
    EXPECT_EQ(writer.ByteCount(), 1u);
    writer.Reset();
    EXPECT_EQ(writer.BitCount(), 0u);
    EXPECT_EQ(writer.Data().Size(), 0u);
}

// One row of the reader table: the input, the read to make, and the state the reader must be in
// afterwards.
struct ReadCase
{
    char const* name;
    std::vector<unsigned> input;
    std::function<unsigned long long(BitReader&)> read;
    // Also checked for failing reads, which have a defined result: a 32-bit read over the two
    // bytes 0x34, 0x12 gives 0x1234 and fails.
    unsigned long long value;
    bool ok;
    // Counts whole unread bytes only. After 17 of 24 bits have been read, seven bits remain and
    // this is 0.
    std::size_t bytesLeft;
};

// Covers the results at the edges of the input as well as ordinary values.
TEST(WireStreamTests, ReadsAndFailsAsDocumented)
{
    // A variable-length number ends after its fifth byte whatever that byte's top bit says, and
    // only its low four bits count: five 0xFF bytes give 4294967295, and six bytes of zero groups
    // leave one unread. A byte count larger than what remains gives 0 and fails, having consumed
    // only the count itself, so 0x05 before four bytes leaves four. Once a read has failed, the
    // next one gives 0.
    std::vector<ReadCase> const cases = {
        {"var max", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, [](BitReader& r) { return r.ReadVarU32(); }, 4294967295u, true, 0},
        {"var zero groups", {0x80, 0x80, 0x80, 0x80, 0x80, 0x07}, [](BitReader& r) { return r.ReadVarU32(); }, 0,
         true, 1},
        {"var max with more after", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         [](BitReader& r) { return r.ReadVarU32(); }, 4294967295u, true, 4},
        {"var 300 with more after", {0xAC, 0x02, 0, 0, 0, 0, 0, 0},
         [](BitReader& r) { return r.ReadVarU32(); }, 300, true, 6},
        {"var cut short", {0x80}, [](BitReader& r) { return r.ReadVarU32(); }, 0, false, 0},
        {"var 300", {0xAC, 0x02}, [](BitReader& r) { return r.ReadVarU32(); }, 300, true, 0},
        {"u32 over two bytes", {0x34, 0x12}, [](BitReader& r) { return r.ReadU32(); }, 0x1234, false, 0},
        {"u8 after failing", {0x34, 0x12}, [](BitReader& r) { (void)r.ReadU32(); return r.ReadU8(); }, 0, false, 0},
        {"count over input", {0x05, 1, 2, 3, 4}, [](BitReader& r) { return r.ReadByteCount(); }, 0, false, 4},
        {"count fits", {0x05, 1, 2, 3, 4, 5}, [](BitReader& r) { return r.ReadByteCount(); }, 5, true, 5},
        {"count cut short", {0x85}, [](BitReader& r) { return r.ReadByteCount(); }, 0, false, 0},
        {"empty bool", {}, [](BitReader& r) { return r.ReadBool() ? 1 : 0; }, 0, false, 0},
        {"zero bits", {}, [](BitReader& r) { return r.ReadBits(0); }, 0, true, 0},
        {"u16 straddling", {0x69, 0x24, 0x00},
         [](BitReader& r) { (void)r.ReadBool(); return r.ReadU16(); }, 0x1234, true, 0},
        {"u64", {8, 7, 6, 5, 4, 3, 2, 1}, [](BitReader& r) { return r.ReadU64(); }, 0x0102030405060708ull, true, 0},
        {"i32", {0xFF, 0xFF, 0xFF, 0xFF}, [](BitReader& r) { return static_cast<unsigned long long>(r.ReadI32() + 2); },
         1, true, 0},
    };
    for (ReadCase const& c : cases)
    {
        // Named rather than passed as a temporary, because the reader gets only a pointer and a
        // size.
        std::vector<std::byte> const bytes = Input(c.input);
        BitReader reader({bytes.data(), bytes.size()});
        // The read must run before the two checks below, which look at the state it leaves behind.
        EXPECT_EQ(c.read(reader), c.value) << c.name;
        EXPECT_EQ(reader.Ok(), c.ok) << c.name;
        EXPECT_EQ(reader.BytesLeft(), c.bytesLeft) << c.name;
    }
}

// Decodes hand-made codes without a writer. Code 128 of 8 bits is 128/255, about 0.50196, so the
// 0.5 that encodes to 128 does not come back exactly. With min equal to max the span is 0 and the
// result is min.
TEST(WireStreamTests, RangedFloatsReadBackQuantised)
{
    std::vector<std::byte> const half = Input({128});
    BitReader reader({half.data(), half.size()});
    EXPECT_FLOAT_EQ(reader.ReadFloatRanged(0, 1, 8), 128.0f / 255.0f);

    std::vector<std::byte> const zero = Input({0});
    BitReader flat({zero.data(), zero.size()});
    EXPECT_FLOAT_EQ(flat.ReadFloatRanged(3, 3, 8), 3.0f);
}

TEST(WireStreamTests, AnEmptyReaderIsAtEndAndEveryWrittenFieldReadsBack)
{
    // No bytes means the end is reached before any read, and asking for it is not a failure.
    BitReader empty({});
    EXPECT_TRUE(empty.AtEnd());

    // The fields take 1 + 3 + 8 + 32 + 32 + 24 + 64 = 164 bits, 123456 needing three groups of
    // eight. Data pads them to 21 bytes, or 168 bits.
    BitWriter writer;
    writer.WriteBool(true);
    writer.WriteBits(5, 3);
    writer.WriteU8(200);
    writer.WriteI32(-7);
    writer.WriteFloat(1.5f);
    writer.WriteVarU32(123456);
    writer.WriteU64(0xDEADBEEFCAFEF00Dull);
    core::Span<std::byte const> const data = writer.Data();
    BitReader reader(data);
    EXPECT_TRUE(reader.ReadBool());
    EXPECT_EQ(reader.ReadBits(3), 5u);
    EXPECT_EQ(reader.ReadU8(), 200);
    EXPECT_EQ(reader.ReadI32(), -7);
    EXPECT_EQ(reader.ReadFloat(), 1.5f);
    EXPECT_EQ(reader.ReadVarU32(), 123456u);
    EXPECT_EQ(reader.ReadU64(), 0xDEADBEEFCAFEF00Dull);
    EXPECT_TRUE(reader.Ok());
    // Four padding bits are still unread, so the reader is not at its end until the next line
    // consumes them. A changed field list needs a new width there.
    EXPECT_FALSE(reader.AtEnd());
    (void)reader.ReadBits(4);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(WireStreamTests, ByteRunsRoundTripAtEveryBitOffsetUpToTheLastByte)
{
    // 37 is no multiple of 4 or 8, so a copy that works in words is left with a tail. The bytes
    // differ from one another, so a shifted or repeated byte would show.
    std::vector<std::byte> run(37);
    for (std::size_t i = 0; i < run.size(); ++i)
        run[i] = static_cast<std::byte>(i * 53 + 11);
    for (core::u32 offset = 0; offset < 8; ++offset)
    {
        BitWriter writer;
        // Only the low offset bits of 0x55 are kept, which moves the run off the byte boundary
        // without a separate masking step.
        writer.WriteBits(0x55, offset);
        writer.WriteBytes({run.data(), run.size()});
        // Three bits after the run show that the writer resumes at the right bit and that nothing
        // from the run spilled over.
        writer.WriteBits(0x5, 3);
        core::Span<std::byte const> const data = writer.Data();
        // Bits rounded up to bytes: at offset 5 it is 5 + 296 + 3 = 304 bits, so 38 bytes, and at
        // offset 6 one more bit makes it 39.
        EXPECT_EQ(data.Size(), (offset + 37 * 8 + 3 + 7) / 8) << offset;
        BitReader reader(data);
        // At offset 3 the mask is 7 and the expected value 5. At offset 0 the mask is 0, matching
        // a read of zero bits.
        EXPECT_EQ(reader.ReadBits(offset), 0x55u & ((1u << offset) - 1)) << offset;
        std::vector<std::byte> back(run.size());
        reader.ReadBytes({back.data(), back.size()});
        EXPECT_EQ(back, run) << offset;
        EXPECT_EQ(reader.ReadBits(3), 5u) << offset;
        EXPECT_TRUE(reader.Ok()) << offset;
        // One byte more than there is: the bytes read stay, the missing one is 0.
        BitReader shortReader(data);
        (void)shortReader.ReadBits(offset);
        // The 0xEE fill makes the zero expected in the last element something ReadBytes must have
        // written, not a value that was there before.
        std::vector<std::byte> over(data.Size() + 1, std::byte{0xEE});
        shortReader.ReadBytes({over.data(), over.size()});
        EXPECT_FALSE(shortReader.Ok()) << offset;
        EXPECT_EQ(over.back(), std::byte{0}) << offset;
        EXPECT_EQ(std::vector<std::byte>(over.begin(), over.begin() + 37), run) << offset;
    }
}

// LEB128 as DWARF defines it (7 bits a byte, low groups first, bit 7 on every
// byte but the last), bit by bit, beside the writer and reader: every group
// count, at every bit offset, with the value ending the input and followed by
// more, so both the word-at-once paths and the ones near the end are met.
std::vector<bool> Leb128Bits(core::u32 value)
{
    std::vector<bool> bits;
    // The test comes after the body so that 0 still produces one group of eight zero bits.
    do
    {
        core::u32 group = value & 0x7F;
        value >>= 7;
        // The value has already been shifted, so this asks whether more groups follow. For 128 the
        // first group is 0 with a remainder of 1, giving 0x80 and then 0x01.
        if (value != 0)
            group |= 0x80;
        for (int bit = 0; bit < 8; ++bit)
            bits.push_back(((group >> bit) & 1) != 0);
    } while (value != 0);
    return bits;
}

TEST(WireStreamTests, VarU32MatchesLeb128AtEveryGroupCountAndBitOffset)
{
    // Pairs on both sides of each group boundary: 127 and 128 take one and two bytes, 268435455
    // and 268435456 four and five.
    for (core::u32 const value : {0u, 1u, 127u, 128u, 300u, 16383u, 16384u, 2097151u, 2097152u, 268435455u,
                                  268435456u, 4294967295u})
    {
        std::vector<bool> const expected = Leb128Bits(value);
        for (core::u32 offset = 0; offset < 8; ++offset)
        {
            for (bool const trailing : {false, true})
            {
                BitWriter writer;
                writer.WriteBits(0x2B, offset);
                writer.WriteVarU32(value);
                if (trailing)
                    writer.WriteU64(0xA5A5A5A5A5A5A5A5ull);
                core::Span<std::byte const> const data = writer.Data();
                // Picks the bits straight out of the bytes, so the writer is judged without help
                // from the reader.
                std::vector<bool> got;
                for (std::size_t bit = offset; bit < offset + expected.size(); ++bit)
                    got.push_back(((static_cast<unsigned>(data[bit / 8]) >> (bit % 8)) & 1) != 0);
                EXPECT_EQ(got, expected) << value << " at bit " << offset;
                // The value 300 takes 16 bits; at offset 3 with nothing after it, that is 19 bits
                // and so 3 bytes.
                EXPECT_EQ(data.Size(), (offset + expected.size() + (trailing ? 64 : 0) + 7) / 8) << value;
                BitReader reader(data);
                EXPECT_EQ(reader.ReadBits(offset), 0x2Bu & ((1u << offset) - 1));
                EXPECT_EQ(reader.ReadVarU32(), value) << value << " at bit " << offset << (trailing ? ", more after" : "");
                // Reading the next field shows that the number consumed exactly its own bits and
                // no neighbouring ones.
                if (trailing)
                {
                    EXPECT_EQ(reader.ReadU64(), 0xA5A5A5A5A5A5A5A5ull) << value << " at bit " << offset;
                }
                EXPECT_TRUE(reader.Ok()) << value << " at bit " << offset;
            }
        }
    }
}

// A plain writer and reader, one bit at a time, with the quantisation of a
// ranged float spelled out with branches and a double: random runs of every
// field kind, at every bit offset, are written by both and must give the same
// bytes, and every prefix of those bytes must read back the same values and
// failures through BitReader as through the plain reader.
namespace plain
{

// Keeps one element per bit in stream order, so the bit offset is simply the length and no write
// has an alignment case.
struct Writer
{
    std::vector<bool> bits;
    // Takes the low count bits, lowest first, and ignores the higher ones. The 64-bit value lets a
    // single call cover every field width up to 64.
    void Bits(core::u64 value, core::u32 count)
    {
        for (core::u32 i = 0; i < count; ++i)
            bits.push_back(((value >> i) & 1) != 0);
    }
    void Var(core::u32 value)
    {
        do
        {
            core::u32 group = value & 0x7F;
            value >>= 7;
            if (value != 0)
                group |= 0x80;
            Bits(group, 8);
        } while (value != 0);
    }
    // Maps min to 0 and max to 2^count - 1, rounding to the nearest code. A flat or upside-down
    // range leaves t at 0, so its code is 0 for every value.
    void Ranged(float value, float min, float max, core::u32 count)
    {
        float const range = max - min;
        float t = 0.0f;
        if (range > 0.0f)
        {
            t = (value - min) / range;
            // Written as a negated comparison so that NaN, for which every comparison is false,
            // also ends up at 0.
            if (!(t > 0.0f))
                t = 0.0f;
            else if (t > 1.0f)
                t = 1.0f;
        }
        // The shift is done in 64 bits because count may be 32, which would be an undefined shift
        // for a 32-bit type.
        core::u64 const limit = (core::u64(1) << count) - 1;
        // The multiplication and the added half are done in single precision and only then
        // widened, since that rounding decides the code. For t = 1 and 24 bits, 16777215 + 0.5
        // rounds to 16777216, one above the limit.
        double const product = static_cast<double>(t * static_cast<float>(limit) + 0.5f);
        // The comparison comes before the cast and caps a product that rounded up past the largest
        // code. Without it, 2^24 written in 24 bits would come out as 0.
        Bits(product >= static_cast<double>(limit) ? limit : static_cast<core::u64>(product), count);
    }
    std::vector<std::byte> Bytes() const
    {
        // The bytes start at zero, so the unused high bits of the last byte are the same zero
        // padding that the writer produces.
        std::vector<std::byte> bytes((bits.size() + 7) / 8);
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i])
                bytes[i / 8] |= static_cast<std::byte>(1u << (i % 8));
        return bytes;
    }
};

// What runs out yields the bits there were, low first, and fails for good.
struct Reader
{
    // A reference, so the vector must outlive the reader.
    std::vector<std::byte> const& bytes;
    std::size_t bit = 0;
    bool failed = false;
    // Reads lowest bit first and stops at the first missing bit, returning what it has: 32 bits
    // from 0x34, 0x12 give 0x1234 with failed set. A count of 0 does not fail, even at the end.
    core::u32 Bits(core::u32 count)
    {
        std::size_t const total = bytes.size() * 8;
        core::u32 value = 0;
        for (core::u32 i = 0; i < count; ++i)
        {
            if (bit >= total)
            {
                failed = true;
                return value;
            }
            if ((static_cast<unsigned>(bytes[bit / 8]) >> (bit % 8)) & 1)
                value |= 1u << i;
            ++bit;
        }
        return value;
    }
    core::u32 Var()
    {
        core::u32 value = 0;
        // Handles the first four groups, which carry 28 bits. The fifth is read after the loop,
        // because it has room for only four more and ends the number even with its top bit set.
        for (core::u32 group = 0; group < 4; ++group)
        {
            core::u32 const byte = Bits(8);
            // A group that is cut short is dropped whole, and the groups before it are returned.
            if (failed)
                return value;
            value |= (byte & 0x7F) << (7 * group);
            if ((byte & 0x80) == 0)
                return value;
        }
        // There is no check for failure here, so unlike in the loop, the bits of a cut fifth group
        // that were present stay in the result.
        return value | ((Bits(8) & 0x0F) << 28);
    }
    // Code 0 gives min. The order of the float operations matters, since the random test compares
    // this result with BitReader's bit for bit.
    float Ranged(float min, float max, core::u32 count)
    {
        core::u32 const code = Bits(count);
        return (max - min) * (static_cast<float>(code) / static_cast<float>((core::u64(1) << count) - 1)) + min;
    }
};

} // namespace plain

struct RangedCase
{
    float min;
    float max;
    core::u32 bits;
};

// Ranges of every width, flat and upside-down ones, and the widths where the
// quantisation's product can and cannot round up to 2^bits.
std::vector<RangedCase> const kRangedCases = {
    {0.0f, 1.0f, 1},     {0.0f, 1.0f, 12},     {-1.0f, 1.0f, 16}, {-1000.0f, 1000.0f, 22}, {0.0f, 1.0f, 23},
    {0.0f, 1.0f, 24},    {-3.5f, 7.25f, 25},   {0.0f, 1.0f, 32},  {5.0f, 5.0f, 8},         {2.0f, -2.0f, 10},
    {-0.0f, 0.5f, 9},    {1e-3f, 2e-3f, 20},
};

// Compares the writers once per run and then the readers on every byte length of the result, so
// that each field gets its turn at being the one that is cut off.
TEST(WireStreamTests, RandomFieldsMatchAPlainBitWriterAndReaderAtEveryLength)
{
    // The fixed seed makes a failing run number reproducible. Adding or removing a draw changes
    // all the data after it.
    std::mt19937 random(7);
    auto below = [&](core::u32 n) { return static_cast<core::u32>(random() % n); };
    for (int run = 0; run < 60; ++run)
    {
        SCOPED_TRACE(::testing::Message() << "run " << run);
        BitWriter writer;
        plain::Writer expected;
        // What each field is, for the reads: 0 bits, 1 VarU32, 2 ranged, 3 bytes.
        struct Field
        {
            int kind;
            core::u32 bits;
            RangedCase ranged;
        };
        std::vector<Field> fields;
        // A lead of 0 to 7 bits sets the starting alignment of the run. It is recorded as a field
        // so that the reads skip it too.
        core::u32 const lead = below(8);
        writer.WriteBits(0x5A & ((1u << lead) - 1), lead);
        expected.Bits(0x5A & ((1u << lead) - 1), lead);
        fields.push_back({0, lead, {}});
        int const count = 1 + static_cast<int>(below(40));
        for (int i = 0; i < count; ++i)
        {
            switch (below(4))
            {
            case 0:
            {
                core::u32 const bits = 1 + below(32);
                core::u32 const value = static_cast<core::u32>(random());
                writer.WriteBits(value, bits);
                // The mask is built in 64 bits because bits can be 32.
                expected.Bits(value & static_cast<core::u32>((core::u64(1) << bits) - 1), bits);
                fields.push_back({0, bits, {}});
                break;
            }
            case 1:
            {
                // Every group count, the edges of each among them.
                core::u32 const width = below(33);
                // Picks the number of significant bits first, so short numbers appear as often as
                // long ones; plain 32-bit draws would nearly all need five groups. Width 0 is
                // handled apart, because shifting by 32 is undefined.
                core::u32 value = width == 0 ? 0 : static_cast<core::u32>(random()) >> (32 - width);
                // A quarter of the time the value becomes the smallest or largest of its width,
                // such as 128 or 255 for width 8.
                if (below(4) == 0 && width != 0)
                    value = below(2) == 0 ? core::u32(1) << (width - 1) : static_cast<core::u32>((core::u64(1) << width) - 1);
                writer.WriteVarU32(value);
                expected.Var(value);
                fields.push_back({1, 0, {}});
                break;
            }
            case 2:
            {
                RangedCase const ranged = kRangedCases[below(static_cast<core::u32>(kRangedCases.size()))];
                float value = 0.0f;
                // Four of the six draws hit an end, NaN or a value past max; the other two spread
                // over the range.
                switch (below(6))
                {
                case 0: value = ranged.min; break;
                case 1: value = ranged.max; break;
                case 2: value = std::nanf(""); break;
                case 3: value = ranged.max + 10.0f; break;
                default:
                    value = ranged.min + (ranged.max - ranged.min) * static_cast<float>(below(100001)) / 100000.0f;
                    break;
                }
                writer.WriteFloatRanged(value, ranged.min, ranged.max, ranged.bits);
                expected.Ranged(value, ranged.min, ranged.max, ranged.bits);
                fields.push_back({2, ranged.bits, ranged});
                break;
            }
            default:
            {
                // A few bytes at whatever offset the stream stands.
                std::vector<std::byte> run(below(12));
                for (std::byte& byte : run)
                    byte = static_cast<std::byte>(random());
                writer.WriteBytes({run.data(), run.size()});
                for (std::byte byte : run)
                    expected.Bits(static_cast<core::u32>(byte), 8);
                // The run is recorded as separate 8-bit fields, so a prefix that ends inside it is
                // compared up to the exact byte.
                for (std::size_t k = 0; k < run.size(); ++k)
                    fields.push_back({0, 8, {}});
                break;
            }
            }
        }
        core::Span<std::byte const> const data = writer.Data();
        std::vector<std::byte> const bytes = expected.Bytes();
        // Stops the test on a mismatch, since the reads below take the expected bytes as their
        // input and would no longer say anything about the written ones.
        ASSERT_EQ(std::vector<std::byte>(data.Data(), data.Data() + data.Size()), bytes);
        // Every prefix, cut at a byte, as its own allocation: the reads near
        // the end must not look past it.
        for (std::size_t size = 0; size <= bytes.size(); ++size)
        {
            // The plain reader holds a reference to this vector, so it must stay alive through the
            // field loop.
            std::vector<std::byte> const cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
            auto const input = std::make_unique<std::byte[]>(size);
            std::copy(cut.begin(), cut.end(), input.get());
            BitReader reader({input.get(), size});
            plain::Reader reference{cut};
            for (std::size_t f = 0; f < fields.size(); ++f)
            {
                Field const& field = fields[f];
                if (field.kind == 1)
                {
                    EXPECT_EQ(reader.ReadVarU32(), reference.Var()) << "field " << f << " of " << size << " bytes";
                }
                else if (field.kind == 2)
                {
                    float const got = reader.ReadFloatRanged(field.ranged.min, field.ranged.max, field.bits);
                    float const want = reference.Ranged(field.ranged.min, field.ranged.max, field.bits);
                    // Compares bit patterns, because == would let -0.0 pass for 0.0 and would
                    // reject equal NaNs.
                    EXPECT_EQ(std::bit_cast<core::u32>(got), std::bit_cast<core::u32>(want))
                        << "field " << f << " of " << size << " bytes";
                }
                else if (field.bits != 0)
                {
                    EXPECT_EQ(reader.ReadBits(field.bits), reference.Bits(field.bits))
                        << "field " << f << " of " << size << " bytes";
                }
                // Comes after the read and before the break, so the field that runs out has both
                // its partial value and its failure compared.
                EXPECT_EQ(reader.Ok(), !reference.failed) << "field " << f << " of " << size << " bytes";
                // Fields after the first failure are not read, and the positions are compared only
                // while both readers are still good.
                if (reference.failed)
                    break;
                EXPECT_EQ(reader.BitPosition(), reference.bit) << "field " << f << " of " << size << " bytes";
            }
        }
    }
}

// A global, because the handler is installed as a plain function pointer and cannot capture
// anything. The test clears it before each call.
std::vector<std::string> g_wireAssertions;

// Records only the text of the expression and lets the test go on to compare it. Since it is
// noexcept, a failed allocation here would end the program.
bool RecordWireAssertion(char const* expression, char const*, char const*, int, char const*) noexcept
{
    g_wireAssertions.emplace_back(expression);
    return false;
}

// One writer reused packet after packet through Reset, each packet shorter or
// longer than the one before, mixing the typed writes at every offset with
// flushes in the middle and byte runs long enough for the word copies: each
// packet must be exactly the plain writer's bits, and read back through the
// typed reads and long byte runs at odd offsets.
TEST(WireStreamTests, AReusedWriterMatchesThePlainBitsPacketAfterPacket)
{
    // A 64-bit generator, so that one draw fills the widest field; narrower fields use its low
    // bits.
    std::mt19937_64 random(23);
    auto below = [&](core::u64 n) { return static_cast<core::u32>(random() % n); };
    BitWriter writer;
    for (int packet = 0; packet < 200; ++packet)
    {
        SCOPED_TRACE(::testing::Message() << "packet " << packet);
        // The writer is reused while the model is created anew, so any bit or count that survives
        // Reset shows up as a difference.
        writer.Reset();
        plain::Writer expected;
        // What was written, for the reads: kind, width, value, bytes.
        struct Field
        {
            int kind;
            core::u32 bits;
            core::u64 value;
            std::vector<std::byte> run;
        };
        std::vector<Field> fields;
        // Every third packet has at most 4 fields and the others up to 60, so a short packet often
        // follows a long one.
        int const count = 1 + static_cast<int>(below(packet % 3 == 0 ? 4 : 60));
        for (int i = 0; i < count; ++i)
        {
            core::u64 const value = random();
            switch (below(9))
            {
            case 0:
                writer.WriteBool((value & 1) != 0);
                expected.Bits(value & 1, 1);
                fields.push_back({0, 1, value & 1, {}});
                break;
            case 1:
                writer.WriteU8(static_cast<core::u8>(value));
                expected.Bits(value & 0xFF, 8);
                fields.push_back({0, 8, value & 0xFF, {}});
                break;
            case 2:
                writer.WriteU16(static_cast<core::u16>(value));
                expected.Bits(value & 0xFFFF, 16);
                fields.push_back({0, 16, value & 0xFFFF, {}});
                break;
            case 3:
                writer.WriteI32(static_cast<core::i32>(value));
                expected.Bits(value & 0xFFFFFFFF, 32);
                fields.push_back({0, 32, value & 0xFFFFFFFF, {}});
                break;
            case 4:
                // Random bit patterns include NaNs and infinities. The field is recorded as its 32
                // raw bits, so the check never compares floats.
                writer.WriteFloat(std::bit_cast<float>(static_cast<core::u32>(value)));
                expected.Bits(value & 0xFFFFFFFF, 32);
                fields.push_back({0, 32, value & 0xFFFFFFFF, {}});
                break;
            case 5:
                writer.WriteU64(value);
                expected.Bits(value, 64);
                fields.push_back({1, 64, value, {}});
                break;
            case 6:
            {
                core::u32 const bits = below(33);
                writer.WriteBits(static_cast<core::u32>(value), bits);
                // Keeps the bits that WriteBits should store, as the read returns only those.
                // Widths 0 and 32 both work because the shift is done in 64 bits.
                core::u64 const kept = value & ((core::u64(1) << bits) - 1);
                expected.Bits(kept, bits);
                fields.push_back({0, bits, kept, {}});
                break;
            }
            case 7:
            {
                // A flush pads to the byte; the plain writer pads by hand.
                if (below(2) == 0)
                    writer.Flush();
                else
                    (void)writer.ByteCount();
                // The outer remainder turns a pad of 8 into 0 on an aligned stream: 13 bits need 3
                // more, 16 need none.
                core::u32 const pad = static_cast<core::u32>((8 - expected.bits.size() % 8) % 8);
                expected.Bits(0, pad);
                // The padding is read back as a field of its own, which checks that it is zero and
                // keeps the reader in step.
                fields.push_back({0, pad, 0, {}});
                EXPECT_EQ(writer.BitCount(), expected.bits.size());
                break;
            }
            default:
            {
                // A quarter of the runs have 64 to 143 bytes, the rest 0 to 19, so empty runs
                // occur as well.
                std::vector<std::byte> run(below(4) == 0 ? 64 + below(80) : below(20));
                for (std::byte& byte : run)
                    byte = static_cast<std::byte>(random());
                writer.WriteBytes({run.data(), run.size()});
                for (std::byte const byte : run)
                    expected.Bits(static_cast<core::u64>(byte), 8);
                // The run is moved into the record, so this must stay after both writers have used
                // it.
                fields.push_back({2, 0, 0, std::move(run)});
                break;
            }
            }
        }
        // Must come before Data, which pads the writer and would raise its count above the
        // model's.
        EXPECT_EQ(writer.BitCount(), expected.bits.size());
        core::Span<std::byte const> const data = writer.Data();
        std::vector<std::byte> const bytes = expected.Bytes();
        ASSERT_EQ(std::vector<std::byte>(data.Data(), data.Data() + data.Size()), bytes);

        auto const input = std::make_unique<std::byte[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), input.get());
        BitReader reader({input.get(), bytes.size()});
        for (std::size_t f = 0; f < fields.size(); ++f)
        {
            Field const& field = fields[f];
            // Fields of up to 32 bits go through ReadBits whichever typed write made them; the
            // 64-bit ones need ReadU64, because ReadBits takes at most 32.
            if (field.kind == 0)
                EXPECT_EQ(reader.ReadBits(field.bits), field.value) << "field " << f;
            else if (field.kind == 1)
                EXPECT_EQ(reader.ReadU64(), field.value) << "field " << f;
            else
            {
                std::vector<std::byte> got(field.run.size());
                reader.ReadBytes({got.data(), got.size()});
                EXPECT_EQ(got, field.run) << "field " << f;
            }
        }
        EXPECT_TRUE(reader.Ok());
        // The model's length leaves out the final padding added by Data, so the reader must stop
        // at the last field's last bit.
        EXPECT_EQ(reader.BitPosition(), expected.bits.size());
    }
}

// The analytic promise of a quantised float: a value inside [min, max] comes
// back within half a step, (max - min) / (2 (2^bits - 1)), plus the rounding of
// single-precision arithmetic; values at or beyond the ends come back as the
// ends; larger values never get smaller codes.
TEST(WireStreamTests, RangedFloatsComeBackWithinHalfAStepAndClampAtTheEnds)
{
    struct Range
    {
        float min;
        float max;
    };
    std::mt19937 random(5);
    for (Range const range : {Range{0.0f, 1.0f}, Range{-1.0f, 1.0f}, Range{-1000.0f, 1000.0f}, Range{-3.5f, 7.25f},
                              Range{100.0f, 101.0f}, Range{-0.25f, 0.0f}})
    {
        for (core::u32 const bits : {1u, 2u, 7u, 8u, 12u, 16u, 20u, 23u, 24u, 25u, 30u, 32u})
        {
            // The number of steps between codes, 255 for 8 bits. A double holds it exactly even at
            // 32 bits.
            double const steps = std::ldexp(1.0, static_cast<int>(bits)) - 1.0;
            double const span = static_cast<double>(range.max) - range.min;
            // A few roundings of numbers up to the ends' size.
            double const slack =
                8.0 * std::ldexp(std::max({std::fabs(range.min), std::fabs(range.max), static_cast<float>(span)}), -24);
            // For [0, 1] at 8 bits the bound is 1/510, about 0.00196, plus a slack of 8 / 2^24. At
            // the largest widths the slack is the bigger part.
            double const bound = span / (2.0 * steps) + slack;
            // Returns the decoded float and hands out the raw code through the second parameter.
            // Two readers start on the same bytes, because reading the code uses up the bits.
            auto roundTrip = [&](float value, core::u32& code)
            {
                BitWriter writer;
                writer.WriteFloatRanged(value, range.min, range.max, bits);
                core::Span<std::byte const> const data = writer.Data();
                BitReader codes(data);
                code = codes.ReadBits(bits);
                BitReader reader(data);
                return reader.ReadFloatRanged(range.min, range.max, bits);
            };
            std::vector<float> values;
            for (int i = 0; i <= 400; ++i)
                values.push_back(range.min + static_cast<float>(span * i / 400.0));
            for (int i = 0; i < 400; ++i)
                values.push_back(std::uniform_real_distribution<float>(range.min, range.max)(random));
            // The check that codes never fall compares each value with the one before it, so the
            // values must be in ascending order.
            std::sort(values.begin(), values.end());
            core::u32 previous = 0;
            for (float const value : values)
            {
                // Float rounding can put a generated value just outside the range, where it is
                // clamped and the half-step bound need not hold.
                if (value < range.min || value > range.max)
                    continue;
                core::u32 code = 0;
                float const back = roundTrip(value, code);
                EXPECT_LE(std::fabs(static_cast<double>(back) - value), bound)
                    << value << " in [" << range.min << ", " << range.max << "] at " << bits << " bits";
                EXPECT_GE(code, previous) << value << " at " << bits << " bits";
                previous = code;
            }
            core::u32 code = 0;
            core::u32 const top = static_cast<core::u32>(steps);
            for (float const below : {range.min, range.min - 1.0f, -1e30f, -std::numeric_limits<float>::infinity()})
            {
                // Exact equality is possible here because code 0 adds nothing to min. The code is
                // checked on the next line, after this call has set it.
                EXPECT_EQ(roundTrip(below, code), range.min) << below << " at " << bits << " bits";
                EXPECT_EQ(code, 0u);
            }
            EXPECT_EQ(roundTrip(std::nanf(""), code), range.min) << bits << " bits";
            for (float const above : {range.max, range.max + 1.0f, 1e30f, std::numeric_limits<float>::infinity()})
            {
                // At the top, (max - min) + min may round in single precision, so the value gets
                // the slack while the code must be exact.
                EXPECT_NEAR(roundTrip(above, code), range.max, slack) << above << " at " << bits << " bits";
                EXPECT_EQ(code, top) << above << " at " << bits << " bits";
            }
        }
    }
}

// Each expected string is the text of the condition inside the stream code, so rewording an
// assertion there means changing it here too.
TEST(WireStreamTests, WidthsOutOfRangeAreAssertions)
{
    // The old handler is kept and put back at the end; otherwise later tests in the same process
    // would record their assertions here.
    core::AssertHandler const previous = core::GetAssertHandler();
    core::SetAssertHandler(&RecordWireAssertion);
    BitWriter writer;
    // An array cannot have length 0, so one byte is declared and the reader is told to use none of
    // it.
    std::byte const none[1] = {};
    BitReader reader({none, 0});
    std::vector<std::pair<std::function<void()>, std::string>> const cases = {
        {[&] { writer.WriteBits(1, 33); }, "bits <= 32"},
        {[&] { writer.WriteFloatRanged(0, 0, 1, 0); }, "bits >= 1 && bits <= 32"},
        {[&] { writer.WriteFloatRanged(0, 0, 1, 33); }, "bits >= 1 && bits <= 32"},
        {[&] { (void)reader.ReadBits(33); }, "bits <= 32"},
        {[&] { (void)reader.ReadFloatRanged(0, 1, 0); }, "bits >= 1 && bits <= 32"},
        {[&] { writer.WriteBits(1, 32); }, ""},
    };
    for (auto const& [call, expected] : cases)
    {
        g_wireAssertions.clear();
        call();
        // Only the first recorded assertion is compared, so a call that trips further ones on its
        // way still matches.
        EXPECT_EQ(g_wireAssertions.empty() ? std::string() : g_wireAssertions.front(), expected);
    }
    core::SetAssertHandler(previous);
}

} // namespace
