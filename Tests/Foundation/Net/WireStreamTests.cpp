#include "Foundation/Net/WireStream.h"

#include "Foundation/Core/Debug.h"

#include <cmath>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using namespace foundation;
using net::BitReader;
using net::BitWriter;

std::vector<unsigned> WrittenBytes(BitWriter& writer)
{
    core::Span<std::byte const> const data = writer.Data();
    std::vector<unsigned> out;
    for (std::byte const byte : data)
        out.push_back(static_cast<unsigned>(byte));
    return out;
}

std::vector<std::byte> Input(std::vector<unsigned> const& bytes)
{
    std::vector<std::byte> out;
    for (unsigned const byte : bytes)
        out.push_back(static_cast<std::byte>(byte));
    return out;
}

struct WriteCase
{
    char const* name;
    std::function<void(BitWriter&)> write;
    std::vector<unsigned> bytes;
};

TEST(WireStreamTests, WritesTheDocumentedBytes)
{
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
             w.WriteBool(true);
             std::byte const two[] = {std::byte{0x80}, std::byte{0x01}};
             w.WriteBytes({two, 2});
         }, {0x01, 0x03, 0x00}},
    };
    for (WriteCase const& c : cases)
    {
        BitWriter writer;
        c.write(writer);
        EXPECT_EQ(WrittenBytes(writer), c.bytes) << c.name;
    }
}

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

struct ReadCase
{
    char const* name;
    std::vector<unsigned> input;
    std::function<unsigned long long(BitReader&)> read;
    unsigned long long value;
    bool ok;
    std::size_t bytesLeft;
};

TEST(WireStreamTests, ReadsAndFailsAsDocumented)
{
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
        std::vector<std::byte> const bytes = Input(c.input);
        BitReader reader({bytes.data(), bytes.size()});
        EXPECT_EQ(c.read(reader), c.value) << c.name;
        EXPECT_EQ(reader.Ok(), c.ok) << c.name;
        EXPECT_EQ(reader.BytesLeft(), c.bytesLeft) << c.name;
    }
}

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
    BitReader empty({});
    EXPECT_TRUE(empty.AtEnd());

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
    EXPECT_FALSE(reader.AtEnd());
    (void)reader.ReadBits(4);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(WireStreamTests, ByteRunsRoundTripAtEveryBitOffsetUpToTheLastByte)
{
    std::vector<std::byte> run(37);
    for (std::size_t i = 0; i < run.size(); ++i)
        run[i] = static_cast<std::byte>(i * 53 + 11);
    for (core::u32 offset = 0; offset < 8; ++offset)
    {
        BitWriter writer;
        writer.WriteBits(0x55, offset);
        writer.WriteBytes({run.data(), run.size()});
        writer.WriteBits(0x5, 3);
        core::Span<std::byte const> const data = writer.Data();
        EXPECT_EQ(data.Size(), (offset + 37 * 8 + 3 + 7) / 8) << offset;
        BitReader reader(data);
        EXPECT_EQ(reader.ReadBits(offset), 0x55u & ((1u << offset) - 1)) << offset;
        std::vector<std::byte> back(run.size());
        reader.ReadBytes({back.data(), back.size()});
        EXPECT_EQ(back, run) << offset;
        EXPECT_EQ(reader.ReadBits(3), 5u) << offset;
        EXPECT_TRUE(reader.Ok()) << offset;
        // One byte more than there is: the bytes read stay, the missing one is 0.
        BitReader shortReader(data);
        (void)shortReader.ReadBits(offset);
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
    do
    {
        core::u32 group = value & 0x7F;
        value >>= 7;
        if (value != 0)
            group |= 0x80;
        for (int bit = 0; bit < 8; ++bit)
            bits.push_back(((group >> bit) & 1) != 0);
    } while (value != 0);
    return bits;
}

TEST(WireStreamTests, VarU32MatchesLeb128AtEveryGroupCountAndBitOffset)
{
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
                std::vector<bool> got;
                for (std::size_t bit = offset; bit < offset + expected.size(); ++bit)
                    got.push_back(((static_cast<unsigned>(data[bit / 8]) >> (bit % 8)) & 1) != 0);
                EXPECT_EQ(got, expected) << value << " at bit " << offset;
                EXPECT_EQ(data.Size(), (offset + expected.size() + (trailing ? 64 : 0) + 7) / 8) << value;
                BitReader reader(data);
                EXPECT_EQ(reader.ReadBits(offset), 0x2Bu & ((1u << offset) - 1));
                EXPECT_EQ(reader.ReadVarU32(), value) << value << " at bit " << offset << (trailing ? ", more after" : "");
                if (trailing)
                {
                    EXPECT_EQ(reader.ReadU64(), 0xA5A5A5A5A5A5A5A5ull) << value << " at bit " << offset;
                }
                EXPECT_TRUE(reader.Ok()) << value << " at bit " << offset;
            }
        }
    }
}

std::vector<std::string> g_wireAssertions;

bool RecordWireAssertion(char const* expression, char const*, char const*, int, char const*) noexcept
{
    g_wireAssertions.emplace_back(expression);
    return false;
}

TEST(WireStreamTests, WidthsOutOfRangeAreAssertions)
{
    core::AssertHandler const previous = core::GetAssertHandler();
    core::SetAssertHandler(&RecordWireAssertion);
    BitWriter writer;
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
        EXPECT_EQ(g_wireAssertions.empty() ? std::string() : g_wireAssertions.front(), expected);
    }
    core::SetAssertHandler(previous);
}

} // namespace
