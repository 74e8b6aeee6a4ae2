// Content.pak against a reader and writer of the layout written in Python
// from the format's description alone: the same entries give the same bytes
// in both directions, and damaged archives get the same verdict.
#include "Foundation/Vfs/PakBuilder.h"
#include "Foundation/Vfs/PakFileSystem.h"
#include "Foundation/Vfs/VfsTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace foundation::vfs
{
namespace
{

using core::DefaultAllocator;
using core::ErrorCode;
using core::sys::FileMode;
using namespace testing;

// write OUT LISTING: LISTING holds one entry a line, path and bytes in hex.
// read PAK: "invalid", or "valid" with one line per entry (path, offset,
// size, bytes at offset, in hex) and whether every record ends inside the
// index size (the layout does not ask for that; the writer always does it).
// damage GOOD DIR: damaged copies DIR/N.pak and DIR/verdicts, one line each.
constexpr char kScript[] = R"PY(
import os, random, struct, sys

def write(entries):
    data = bytearray()
    offsets = []
    for path, body in entries:
        offsets.append(32 + len(data))
        data += body
    index = bytearray()
    for (path, body), offset in zip(entries, offsets):
        index += struct.pack('<H', len(path)) + path + struct.pack('<QQQH', offset, len(body), len(body), 0)
    header = struct.pack('<IIQQQ', 0x4B415052, 1, len(entries), 32 + len(data), len(index))
    return header + bytes(data) + bytes(index)

def read(b):
    if len(b) < 32:
        return None
    magic, version, count, index_offset, index_size = struct.unpack_from('<IIQQQ', b, 0)
    if magic != 0x4B415052 or version != 1:
        return None
    if index_offset < 32 or index_offset > len(b) or index_size > len(b) - index_offset:
        return None
    if count > index_size // 28:
        return None
    at = index_offset
    entries = []
    inside = True
    for _ in range(count):
        if at + 2 > len(b):
            return None
        (n,) = struct.unpack_from('<H', b, at)
        if at + 2 + n + 26 > len(b):
            return None
        path = b[at + 2:at + 2 + n]
        offset, size, _again, flags = struct.unpack_from('<QQQH', b, at + 2 + n)
        at += 2 + n + 26
        if at > index_offset + index_size:
            inside = False
        if offset < 32 or offset > index_offset or size > index_offset - offset or flags != 0:
            return None
        entries.append((path, offset, size))
    return entries, inside

def show(b):
    result = read(b)
    if result is None:
        return 'invalid'
    entries, inside = result
    lines = ['valid %d %d' % (len(entries), 1 if inside else 0)]
    for path, offset, size in entries:
        lines.append('%s %d %d %s' % (path.hex() or '-', offset, size, b[offset:offset + size].hex() or '-'))
    return '\n'.join(lines)

def damage(good, folder):
    rng = random.Random(3103)
    cases = [good[:n] for n in range(len(good))]
    index_offset = struct.unpack_from('<Q', good, 16)[0]
    for _ in range(1200):
        b = bytearray(good)
        for _ in range(rng.randint(1, 3)):
            index_start = min(index_offset, len(b) - 1)
            kind = rng.randrange(5)
            if kind == 0:
                # A header field or a record field set to a nearby or an extreme value.
                at = rng.choice([8, 16, 24]) if rng.random() < 0.5 else rng.randrange(index_start, len(b))
                width = rng.choice([2, 8])
                at = min(at, len(b) - width)
                (old,) = struct.unpack_from('<H' if width == 2 else '<Q', b, at)
                new = rng.choice([old + 1, max(old - 1, 0), 0, 31, 32, 2**(8 * width) - 1, rng.randrange(2**(8 * width))])
                struct.pack_into('<H' if width == 2 else '<Q', b, at, new % 2**(8 * width))
            elif kind == 1:
                b[rng.randrange(len(b))] = rng.randrange(256)
            elif kind == 2:
                # Everything after the index kept, so the index size no longer ends the file.
                b += bytes(rng.randrange(1, 40))
            elif kind == 3:
                at = rng.randrange(index_start, len(b))
                b[at] = (b[at] + rng.choice([1, 255])) % 256
            else:
                del b[rng.randrange(len(b)):]
            if len(b) < 40:
                break
        cases.append(bytes(b))
    with open(os.path.join(folder, 'verdicts'), 'w') as verdicts:
        for i, case in enumerate(cases):
            with open(os.path.join(folder, '%d.pak' % i), 'wb') as f:
                f.write(case)
            verdicts.write(show(case).replace('\n', ' | ') + '\n')

command = sys.argv[1]
if command == 'write':
    entries = []
    for line in open(sys.argv[3]):
        path, body = line.split()
        entries.append((bytes.fromhex('' if path == '-' else path), bytes.fromhex('' if body == '-' else body)))
    open(sys.argv[2], 'wb').write(write(entries))
elif command == 'read':
    print(show(open(sys.argv[2], 'rb').read()))
elif command == 'damage':
    damage(open(sys.argv[2], 'rb').read(), sys.argv[3])
)PY";

std::string Hex(std::string const& bytes)
{
    if (bytes.empty())
        return "-";
    static char const digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char const c : bytes)
    {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string Unhex(std::string const& hex)
{
    std::string out;
    if (hex == "-")
        return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

struct Entry
{
    std::string path;
    std::string bytes;
};

// Paths the archive stores as they are: empty, non-ASCII, with separators
// and dots the archive does not interpret, a duplicate; bodies with NULs.
std::vector<Entry> const& Entries()
{
    static std::vector<Entry> const entries = {
        {"a.txt", "alpha"},
        {"Textures/Wood.pixels.bin", std::string("\0\1\2\3\xff", 5)},
        {"", ""},
        {"Ü/naïve ファイル", "utf-8"},
        {"dir/../up", "dots stay"},
        {"a.txt", "second of the same path"},
        {"back\\slash", ""},
        {"big", std::string(70000, 'z')},
    };
    return entries;
}

class PakPythonTest : public TemporaryFolderTest
{
protected:
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        if (access("/usr/bin/python3", X_OK) != 0)
            GTEST_SKIP() << "python3 is not installed";
        Put(PathOf("pak.py"), kScript);
    }

    // The script's standard output; the test fails when it does not run cleanly.
    std::string Python(std::string const& arguments)
    {
        std::string const command = "/usr/bin/python3 '" + PathOf("pak.py").string() + "' " + arguments;
        std::string text;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
        {
            ADD_FAILURE() << "cannot run " << command;
            return text;
        }
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
            text.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << command;
        return text;
    }

    // The script's verdict on one file, " | " between its lines, held against
    // our reader: the same count, and each path finds the first entry of that
    // path with its offset, size and bytes.
    static void ExpectSameEntries(std::string const& verdict, std::string const& bytes, PakFileSystem& archive)
    {
        std::istringstream in(verdict);
        std::string word;
        usize count = 0;
        int inside = 0;
        in >> word >> count >> inside;
        ASSERT_EQ(archive.EntryCount(), count);
        std::vector<std::string> seen;
        for (usize i = 0; i < count; ++i)
        {
            std::string bar, path, bytesHex;
            u64 offset = 0;
            u64 size = 0;
            in >> bar >> path >> offset >> size >> bytesHex;
            ASSERT_EQ(bar, "|");
            std::string const text = Unhex(path);
            bool const first = std::find(seen.begin(), seen.end(), text) == seen.end();
            seen.push_back(text);
            PakFileSystem::Entry const* entry = archive.Find(View(text));
            ASSERT_NE(entry, nullptr) << path;
            if (!first)
                continue;
            EXPECT_EQ(entry->offset, offset) << path;
            EXPECT_EQ(entry->size, size) << path;
            auto stream = archive.Open(View(text), FileMode::Read);
            ASSERT_TRUE(stream) << path;
            EXPECT_EQ(Hex(ReadAll(*stream)), bytesHex) << path;
            EXPECT_EQ(Hex(bytes.substr(offset, size)), bytesHex) << path;
        }
    }
};

TEST_F(PakPythonTest, BuilderWritesTheBytesOfTheLayout)
{
    std::string listing;
    PakBuilder builder;
    for (Entry const& entry : Entries())
    {
        listing += Hex(entry.path) + " " + Hex(entry.bytes) + "\n";
        builder.Add(View(entry.path), Bytes(entry.bytes));
    }
    Put(PathOf("listing"), listing);
    Python("write '" + PathOf("theirs.pak").string() + "' '" + PathOf("listing").string() + "'");
    ASSERT_EQ(builder.Write(View(PathOf("ours.pak").string())), ErrorCode::Ok);

    std::string const theirs = Get(PathOf("theirs.pak"));
    ASSERT_FALSE(theirs.empty());
    EXPECT_TRUE(Get(PathOf("ours.pak")) == theirs) << "the builder's archive differs from the layout's";

    // And the script's reader finds in our archive what was put in.
    std::string expected = "valid " + std::to_string(Entries().size()) + " 1";
    u64 offset = 32;
    for (Entry const& entry : Entries())
    {
        expected += "\n" + Hex(entry.path) + " " + std::to_string(offset) + " " + std::to_string(entry.bytes.size()) +
                    " " + Hex(entry.bytes);
        offset += entry.bytes.size();
    }
    EXPECT_EQ(Python("read '" + PathOf("ours.pak").string() + "'"), expected + "\n");
}

TEST_F(PakPythonTest, ReaderOpensWhatTheLayoutsWriterMade)
{
    std::string listing;
    for (Entry const& entry : Entries())
        listing += Hex(entry.path) + " " + Hex(entry.bytes) + "\n";
    Put(PathOf("listing"), listing);
    Python("write '" + PathOf("theirs.pak").string() + "' '" + PathOf("listing").string() + "'");

    PakFileSystem archive(View(PathOf("theirs.pak").string()), DefaultAllocator());
    ASSERT_TRUE(archive.IsValid()) << Text(archive.LoadError());
    ASSERT_EQ(archive.EntryCount(), Entries().size());
    for (Entry const& entry : Entries())
        EXPECT_TRUE(archive.Exists(View(entry.path))) << entry.path;
    EXPECT_EQ(ReadAll(*archive.Open(u8"a.txt", FileMode::Read)), "alpha");
    EXPECT_EQ(ReadAll(*archive.Open(View("Ü/naïve ファイル"), FileMode::Read)), "utf-8");
    EXPECT_EQ(ReadAll(*archive.Open(u8"big", FileMode::Read)), std::string(70000, 'z'));
    EXPECT_TRUE(archive.Open(u8"", FileMode::Read));
    EXPECT_FALSE(archive.Open(u8"up", FileMode::Read));
}

// Every shorter length of a good archive, then seeded damage to its fields:
// our reader takes an archive exactly when the script's reader does (and its
// records end inside the index size), with the same entries and bytes, both
// from a file of its own and as a region inside a larger file.
TEST_F(PakPythonTest, DamagedArchivesGetTheLayoutsVerdict)
{
    PakBuilder builder;
    for (Entry const& entry : Entries())
        if (entry.bytes.size() < 1000)
            builder.Add(View(entry.path), Bytes(entry.bytes));
    ASSERT_EQ(builder.Write(View(PathOf("good.pak").string())), ErrorCode::Ok);
    fs::create_directories(PathOf("damaged"));
    Python("damage '" + PathOf("good.pak").string() + "' '" + PathOf("damaged").string() + "'");

    std::ifstream verdicts(PathOf("damaged/verdicts"));
    std::string theirs;
    int cases = 0;
    int valid = 0;
    int outside = 0;
    while (std::getline(verdicts, theirs))
    {
        std::string const path = PathOf("damaged/" + std::to_string(cases) + ".pak").string();
        std::string const bytes = Get(path);
        ++cases;
        // Records that reach past the index size are refused although the
        // file holds them: an index size that does not cover its records is
        // damage.
        std::istringstream words(theirs);
        std::string word;
        usize count = 0;
        int inside = 1;
        words >> word >> count >> inside;
        outside += word == "valid" && inside == 0 ? 1 : 0;
        PakFileSystem archive(View(path), DefaultAllocator());
        bool const expected = word == "valid" && inside == 1;
        ASSERT_EQ(archive.IsValid(), expected) << "case " << (cases - 1) << " of " << bytes.size()
                                               << " bytes: " << theirs << " / " << Text(archive.LoadError());
        if (expected)
            ExpectSameEntries(theirs, bytes, archive);
        // The same bytes as a region of a larger file, with bytes that look
        // like an archive's on both sides: nothing outside the region counts.
        Put(PathOf("region.pak"), std::string(37, 'R') + bytes + Get(PathOf("good.pak")));
        PakFileSystem region(View(PathOf("region.pak").string()), 37, bytes.size(), DefaultAllocator());
        ASSERT_EQ(region.IsValid(), expected) << "region of case " << (cases - 1) << ": " << Text(region.LoadError());
        if (expected)
            ExpectSameEntries(theirs, bytes, region);
        if (::testing::Test::HasFailure())
            FAIL() << "case " << (cases - 1);
        valid += archive.IsValid() ? 1 : 0;
    }
    EXPECT_GT(cases, 1000);
    EXPECT_GT(valid, 10);
    EXPECT_GT(outside, 0);
}

} // namespace
} // namespace foundation::vfs
