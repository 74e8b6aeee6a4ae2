// The bit streams against a second writer and reader in Python, written from
// the stream's rules alone: bits least significant first within each byte,
// values least significant bit first, LEB128 groups, and the quantised float
// computed in exact rationals rounded to single precision at every step.
// Random fields at every bit offset; the bytes and the values read back must
// agree.
#include "Foundation/Net/WireStream.h"
#include "Support/CommandOutput.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace foundation;
using net::BitReader;
using net::BitWriter;

// Reads one operation per line, then prints the stream as hex and, for each ranged float, its code
// and the bits of the value read back. A var of 300 becomes ac 02: the low seven bits 0x2c with
// the continue bit, then 2. A ranged 0.5 in 0 to 1 with 8 bits gives 0.5 * 255 + 0.5 = 128. With
// 32 bits the limit rounds up to 2^32 in single precision, so the final min is what keeps the code
// in range.
constexpr char kReference[] = R"(
import struct, sys
from fractions import Fraction

def f32(x):
    # Round a double (exact here) to the nearest single, ties to even.
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0]
    except OverflowError:
        return float('inf') if x > 0 else float('-inf')

def from_bits(b):
    return struct.unpack('<f', struct.pack('<I', b))[0]

def to_bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]

class Writer:
    def __init__(self):
        self.bits = []
    def put(self, value, count):
        for i in range(count):
            self.bits.append((value >> i) & 1)
    def var(self, value):
        while True:
            group = value & 0x7F
            value >>= 7
            self.put(group | (0x80 if value else 0), 8)
            if not value:
                return
    def flush(self):
        while len(self.bits) % 8:
            self.bits.append(0)
    def data(self):
        self.flush()
        out = bytearray(len(self.bits) // 8)
        for i, bit in enumerate(self.bits):
            out[i // 8] |= bit << (i % 8)
        return bytes(out)

def quantise(value, low, high, count):
    limit = (1 << count) - 1
    span = f32(high - low)
    if span != span or not span > 0:
        t = 0.0
    else:
        t = f32(f32(value - low) / span) if value == value else float('nan')
        if t != t or t < 0:
            t = 0.0
        elif t > 1:
            t = 1.0
    scaled = f32(f32(t * f32(float(limit))) + 0.5)
    code = int(scaled) if scaled == scaled else 0
    return min(code, limit)

def dequantise(code, low, high, count):
    limit = (1 << count) - 1
    return f32(f32(f32(high - low) * f32(f32(float(code)) / f32(float(limit)))) + low)

w = Writer()
reads = []
for line in sys.stdin:
    op, *args = line.split()
    n = [int(a, 0) for a in args]
    if op == 'bits': w.put(n[0] & ((1 << n[1]) - 1), n[1])
    elif op == 'u64': w.put(n[0] & 0xFFFFFFFF, 32); w.put(n[0] >> 32, 32)
    elif op == 'var': w.var(n[0])
    elif op == 'flush': w.flush()
    elif op == 'ranged':
        value, low, high = from_bits(n[0]), from_bits(n[1]), from_bits(n[2])
        code = quantise(value, low, high, n[3])
        w.put(code, n[3])
        reads.append('%d %d' % (code, to_bits(dequantise(code, low, high, n[3]))))
print(w.data().hex())
for r in reads:
    print(r)
)";

// What the script printed: its first line, then one pair for each ranged operation in the order
// they were written.
struct Outcome
{
    std::string hex;
    std::vector<std::pair<core::u32, core::u32>> ranged; // code, bits of the value read back
};

// Runs the reference over the operations; false when python3 is missing.
bool RunReference(std::string const& ops, Outcome& out)
{
    // The operations go in through a file on standard input and the script through another, which
    // avoids quoting either of them for the shell.
    char inPath[] = "/tmp/quoravel-wire-in-XXXXXX";
    int const in = mkstemp(inPath);
    if (in < 0)
        return false;
    if (write(in, ops.data(), ops.size()) != static_cast<ssize_t>(ops.size()))
        return false;
    close(in);
    char scriptPath[] = "/tmp/quoravel-wire-py-XXXXXX";
    int const script = mkstemp(scriptPath);
    // The array's size counts the terminating zero, which must not end up in the script file.
    if (write(script, kReference, sizeof(kReference) - 1) != static_cast<ssize_t>(sizeof(kReference) - 1))
        return false;
    close(script);
    std::string const command = std::string("python3 ") + scriptPath + " < " + inPath;
    ::foundation::testing::CommandOutput const run = ::foundation::testing::RunCommand(command);
    // A failed run is treated like one without output. A successful one prints at least the line
    // for the hex, so empty text can stand for failure.
    std::string const text = run.Succeeded() ? run.text : std::string();
    unlink(inPath);
    unlink(scriptPath);
    if (text.empty())
        return false;
    // The hex line is taken whole, even if it is blank. The number pairs after it are read until
    // the text runs out.
    std::istringstream lines(text);
    std::getline(lines, out.hex);
    core::u32 code = 0;
    core::u32 bits = 0;
    while (lines >> code >> bits)
        out.ranged.emplace_back(code, bits);
    return true;
}

// Two lower-case digits per byte, the form Python's hex() prints, so the two texts can be compared
// directly.
std::string Hex(core::Span<std::byte const> bytes)
{
    std::string out;
    char pair[3];
    for (std::byte const byte : bytes)
    {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(byte));
        out += pair;
    }
    return out;
}

// Each run writes the same random operations to the BitWriter and to a text for the script,
// compares the bytes, and then reads every field back in order. The reads list has to mirror what
// was written, or all later fields would be taken from the wrong position.
TEST(WireStreamPython, RandomFieldsMatchAPythonWriterBitForBit)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "python3 is not installed";
    // The fixed seed repeats the same fields on each execution, so a failure named by run and
    // field can be reproduced.
    std::mt19937_64 random(97);
    // Yields 0 to n - 1.
    auto below = [&](core::u64 n) { return static_cast<core::u32>(random() % n); };
    // Ranges and values that reach the quantisation's corners: the ends, past
    // them, a flat and an upside-down range, huge and tiny spans, NaN.
    float const ends[][2] = {{0.0f, 1.0f},     {-1.0f, 1.0f},  {-1000.0f, 1000.0f}, {3.0f, 3.0f},
                             {2.0f, -2.0f},    {1e-3f, 2e-3f}, {-3e38f, 3e38f},     {0.1f, 0.3f},
                             {-0.0f, 1e-40f},  {100.0f, 100.5f}};
    for (int run = 0; run < 20; ++run)
    {
        SCOPED_TRACE(::testing::Message() << "run " << run);
        BitWriter writer;
        std::ostringstream ops;
        struct Ranged
        {
            float min;
            float max;
            core::u32 bits;
        };
        // What to read back, in order: widths of plain bits (0 for a VarU32,
        // all ones for a flush's padding), or a ranged float.
        struct Read
        {
            core::u32 bits;
            bool ranged;
            Ranged range;
            core::u64 value;
        };
        std::vector<Read> reads;
        for (int i = 0; i < 400; ++i)
        {
            core::u64 const value = random();
            // Cases 0 to 5 have one chance in eight each, and the ranged float takes the two that
            // remain.
            switch (below(8))
            {
            case 0:
            {
                // Widths run from 0 to 32. The mask for the expected value is built in 64 bits,
                // because shifting a 32-bit one by 32 would be undefined.
                core::u32 const bits = below(33);
                writer.WriteBits(static_cast<core::u32>(value), bits);
                // The script gets the value uncut and masks it itself, so the writer is also
                // checked for ignoring bits above the width.
                ops << "bits " << (value & 0xFFFFFFFFu) << ' ' << bits << '\n';
                // No bits written, nothing to read.
                if (bits != 0)
                    reads.push_back({bits, false, {}, value & ((core::u64(1) << bits) - 1)});
                break;
            }
            case 1:
                writer.WriteU16(static_cast<core::u16>(value));
                ops << "bits " << (value & 0xFFFF) << " 16\n";
                reads.push_back({16, false, {}, value & 0xFFFF});
                break;
            case 2:
                // A signed value is expected as its plain 32-bit pattern, and is read back with
                // ReadBits.
                writer.WriteI32(static_cast<core::i32>(value));
                ops << "bits " << (value & 0xFFFFFFFFu) << " 32\n";
                reads.push_back({32, false, {}, value & 0xFFFFFFFFu});
                break;
            case 3:
                writer.WriteU64(value);
                // The script writes the low 32 bits and then the high 32, which fixes the order of
                // the two halves in the stream.
                ops << "u64 " << value << '\n';
                reads.push_back({64, false, {}, value});
                break;
            case 4:
            {
                // Shifting by 0 to 31 spreads the sizes. Without it nearly every value would need
                // the full five groups, and the short forms would hardly occur.
                core::u32 const var = static_cast<core::u32>(value) >> below(32);
                writer.WriteVarU32(var);
                ops << "var " << var << '\n';
                reads.push_back({0, false, {}, var});
                break;
            }
            case 5:
                // A flush happens in one of four such draws. The others write nothing, so the bit
                // offset is not brought back to a byte boundary too often.
                if (below(4) == 0)
                {
                    writer.Flush();
                    ops << "flush\n";
                    reads.push_back({~core::u32(0), false, {}, 0});
                }
                break;
            default:
            {
                float const* range = ends[below(sizeof ends / sizeof ends[0])];
                // From 1 to 32 bits, as a width of 0 would leave no code to write.
                core::u32 const bits = 1 + below(32);
                float v = 0.0f;
                switch (below(7))
                {
                case 0: v = range[0]; break;
                case 1: v = range[1]; break;
                // Lands above the upper end whatever its sign: 1000 gives 2001 and -2 gives 1. For
                // 3e38 the sum overflows to infinity, so that input is covered too.
                case 2: v = range[1] + std::fabs(range[1]) + 1.0f; break;
                case 3: v = range[0] - std::fabs(range[0]) - 1.0f; break;
                case 4: v = std::numeric_limits<float>::quiet_NaN(); break;
                default:
                    // Steps through the range in millionths of its span, both ends included. The
                    // span of the 3e38 range is itself infinite, so there the result is not
                    // finite.
                    v = range[0] + (range[1] - range[0]) * static_cast<float>(below(1000001)) / 1e6f;
                    break;
                }
                writer.WriteFloatRanged(v, range[0], range[1], bits);
                // Floats travel as their bit patterns, since decimal text could round them and
                // would lose the sign of a zero less visibly.
                ops << "ranged " << std::bit_cast<core::u32>(v) << ' ' << std::bit_cast<core::u32>(range[0]) << ' '
                    << std::bit_cast<core::u32>(range[1]) << ' ' << bits << '\n';
                // The value stays 0 because the expected code and result come from the script.
                reads.push_back({bits, true, {range[0], range[1], bits}, 0});
                break;
            }
            }
        }
        Outcome reference;
        ASSERT_TRUE(RunReference(ops.str(), reference));
        core::Span<std::byte const> const data = writer.Data();
        // Stops here on a difference, as reading fields back from wrong bytes would only add
        // noise.
        ASSERT_EQ(Hex(data), reference.hex);

        BitReader reader(data);
        std::size_t ranged = 0;
        for (std::size_t k = 0; k < reads.size(); ++k)
        {
            Read const& read = reads[k];
            // Checked before the widths, since this marker is not one. At bit position 13 the
            // padding is (8 - 5) % 8 = 3 bits. On a byte boundary the outer % 8 turns 8 into 0, so
            // nothing is skipped.
            if (read.bits == ~core::u32(0))
            {
                // A flush: the reader skips the padding.
                (void)reader.ReadBits(static_cast<core::u32>((8 - reader.BitPosition() % 8) % 8));
                continue;
            }
            if (read.ranged)
            {
                ASSERT_LT(ranged, reference.ranged.size());
                auto const [code, bits] = reference.ranged[ranged++];
                // A copy has its own position, so the raw code can be checked without moving the
                // reader that decodes the same bits next.
                BitReader peek = reader;
                EXPECT_EQ(peek.ReadBits(read.range.bits), code) << "field " << k;
                float const back = reader.ReadFloatRanged(read.range.min, read.range.max, read.range.bits);
                // Comparing bits demands an exact match, tells -0.0 from 0.0, and lets a NaN equal
                // the same NaN.
                EXPECT_EQ(std::bit_cast<core::u32>(back), bits)
                    << "field " << k << ": " << back << " against " << std::bit_cast<float>(bits);
            }
            else if (read.bits == 64)
                EXPECT_EQ(reader.ReadU64(), read.value) << "field " << k;
            else if (read.bits == 0)
                EXPECT_EQ(reader.ReadVarU32(), read.value) << "field " << k;
            else
                EXPECT_EQ(reader.ReadBits(read.bits), read.value) << "field " << k;
        }
        // No answer of the script may be left over, which would mean that a ranged field was never
        // read.
        EXPECT_EQ(ranged, reference.ranged.size());
        // Holds for the whole sequence, so no read in it may have run past the end of the data.
        EXPECT_TRUE(reader.Ok());
    }
}

} // namespace
