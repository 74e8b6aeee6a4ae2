/*
 * Round-trips archives through PakBuilder and PakFileSystem, then damages the bytes and checks
 * that the reader refuses them. A typical test writes Content.pak in the fixture's folder, opens
 * it with a PakFileSystem, and compares lookups, listings and stream contents with what went in.
 * ReadAt and WriteAt reach straight into the file bytes, so the tests can check or break single
 * header and index fields. Damage is covered twice: a table of named cases that each expect a
 * certain error, and a seeded random run judged by ReadRawArchive, a second parser that shares no
 * code with the archive. Offsets written as plain numbers here depend on the 32-byte header and on
 * index records of 28 bytes plus the path.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Vfs/PakBuilder.h"
#include "Foundation/Vfs/PakFileSystem.h"
#include "Foundation/Vfs/PakFormat.h"
#include "Foundation/Vfs/VfsTestSupport.h"

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace foundation::vfs
{
namespace
{

using core::Array;
using core::DefaultAllocator;
using core::ErrorCode;
using core::sys::FileMode;
using namespace testing;

using PakListing = std::vector<std::pair<std::string, bool>>;

// Turns a listing into std pairs so that gtest can compare and print it. The order is kept, so a
// comparison also checks the order in which Enumerate reports entries.
PakListing PakListed(Array<DirEntry> const& entries)
{
    PakListing out;
    for (DirEntry const& entry : entries)
        out.emplace_back(Text(entry.name.View()), entry.isDirectory);
    return out;
}

// Copies the value out with memcpy because index fields follow paths of varying length and so may
// sit at unaligned offsets. Nothing checks the range: the caller must know that offset + sizeof(T)
// lies within the bytes. The value is read in the host's byte order.
template <typename T>
T ReadAt(std::string const& bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Overwrites bytes in place and does not grow the string, so the field must already exist. Callers
// name T explicitly because it sets the width: WriteAt<u64>(b, 16, 31) replaces eight bytes, where
// a deduced int would replace four.
template <typename T>
void WriteAt(std::string& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Returns a marker text for a refused open, so that a missing entry can't be mistaken for an empty
// one, which reads as "".
std::string OpenText(PakFileSystem& archive, char const* path)
{
    auto stream = archive.Open(View(path), FileMode::Read);
    if (!stream)
        return "<none>";
    return ReadAll(*stream);
}

class PakFileSystemTest : public TemporaryFolderTest
{
protected:
    std::string PakPath() const { return PathOf("Content.pak").string(); }

    // Returns void because ASSERT_EQ needs that. A failed assertion leaves this helper but not the
    // calling test, which goes on and fails at its own checks. Entries are stored in the order
    // given, which the offset and listing tests rely on.
    void WriteArchive(std::vector<std::pair<std::string, std::string>> const& entries)
    {
        PakBuilder builder;
        for (auto const& [path, bytes] : entries)
            builder.Add(View(path), Bytes(bytes));
        ASSERT_EQ(builder.Write(View(PakPath())), ErrorCode::Ok);
    }
};

TEST_F(PakFileSystemTest, ReadsBackWhatTheBuilderWrote)
{
    // Holds each byte value from 0 to 255 once, so a text-mode read or a stop at a zero byte would
    // show up as a difference.
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary.push_back(static_cast<char>(i));
    std::string const large(200000, 'L'); // more than one read chunk
    WriteArchive({{"top.txt", "top"}, {"empty.bin", ""}, {"folder/binary.bin", binary}, {"folder/large.bin", large}});

    PakFileSystem archive(View(PakPath()), DefaultAllocator());
    ASSERT_TRUE(archive.IsValid()) << Text(archive.LoadError());
    EXPECT_TRUE(archive.LoadError().IsEmpty());
    EXPECT_EQ(archive.EntryCount(), 4u);
    EXPECT_EQ(OpenText(archive, "top.txt"), "top");
    EXPECT_EQ(OpenText(archive, "empty.bin"), "");
    EXPECT_EQ(OpenText(archive, "folder/binary.bin"), binary);
    EXPECT_EQ(OpenText(archive, "folder/large.bin"), large);

    // The data of the entries is packed without gaps: top.txt takes 3 bytes and empty.bin none, so
    // binary.bin starts 3 bytes after the header. Its stored size equals its size and its flags
    // are 0, since the bytes are kept as they are.
    PakFileSystem::Entry const* entry = archive.Find(u8"folder/binary.bin");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, 256u);
    EXPECT_EQ(entry->storedSize, 256u);
    EXPECT_EQ(entry->flags, 0u);
    EXPECT_EQ(entry->offset, kPakHeaderSize + 3);

    // The writer puts the index right after the data.
    std::string const bytes = Get(PakPath());
    // Bytes 16 to 23 of the header hold the index offset and bytes 24 to 31 the index size. With a
    // 32-byte header the offset is 32 + 3 + 256 + 200000 = 200291, and the index runs from there
    // to the end of the file.
    u64 const indexOffset = ReadAt<u64>(bytes, 16);
    EXPECT_EQ(indexOffset, kPakHeaderSize + 3 + 256 + large.size());
    EXPECT_EQ(ReadAt<u64>(bytes, 24), bytes.size() - indexOffset);
    EXPECT_EQ(bytes.substr(0, 4), "RPAK");

    Array<DirEntry> top;
    ASSERT_EQ(archive.Enumerate(u8"", top), ErrorCode::Ok);
    // The folder has no entry of its own. It is derived from the paths and takes the place of the
    // first entry inside it.
    EXPECT_EQ(PakListed(top), (PakListing{{"top.txt", false}, {"empty.bin", false}, {"folder", true}}));
    Array<DirEntry> folder;
    ASSERT_EQ(archive.Enumerate(u8"folder", folder), ErrorCode::Ok);
    EXPECT_EQ(PakListed(folder), (PakListing{{"binary.bin", false}, {"large.bin", false}}));
}

TEST_F(PakFileSystemTest, OpenedEntryLivesInMemoryWithoutTheFile)
{
    WriteArchive({{"a.txt", "alpha"}});
    PakFileSystem archive(View(PakPath()), DefaultAllocator());
    auto stream = archive.Open(u8"a.txt", FileMode::Read);
    ASSERT_TRUE(stream);
    // Both the archive and the stream are still alive when the file goes, so neither may depend on
    // it for bytes of an entry that is already open.
    fs::remove(PakPath());
    EXPECT_EQ(stream->Size(), 5);
    EXPECT_EQ(ReadAll(*stream), "alpha");
    // Later opens need the file again.
    EXPECT_FALSE(archive.Open(u8"a.txt", FileMode::Read));
}

TEST_F(PakFileSystemTest, ArchiveWithoutEntriesIsValidAndEmpty)
{
    WriteArchive({});
    std::string const bytes = Get(PakPath());
    // With no entries the file is the header alone: the index offset points at the end of the file
    // and the index size is 0. A reader must accept an offset equal to the file size for this case
    // to load.
    ASSERT_EQ(bytes.size(), kPakHeaderSize);
    EXPECT_EQ(ReadAt<u64>(bytes, 16), kPakHeaderSize);
    EXPECT_EQ(ReadAt<u64>(bytes, 24), 0u);

    PakFileSystem archive(View(PakPath()), DefaultAllocator());
    ASSERT_TRUE(archive.IsValid());
    EXPECT_EQ(archive.EntryCount(), 0u);
    Array<DirEntry> entries;
    // An empty archive answers Ok with nothing listed. That differs from an archive that failed to
    // load, which answers NotFound.
    EXPECT_EQ(archive.Enumerate(u8"", entries), ErrorCode::Ok);
    EXPECT_TRUE(entries.IsEmpty());
}

TEST_F(PakFileSystemTest, EnumerateListsEachFolderOnceWhereItFirstAppears)
{
    // The name directory.txt begins with the same letters as the folder dir. It must show up as a
    // file at the top and stay out of the listing of dir, so a prefix match has to end at a slash.
    WriteArchive({{"readme.txt", "1"},
                  {"dir/one.txt", "2"},
                  {"dir/two.txt", "3"},
                  {"dir/sub/three.txt", "4"},
                  {"dir/sub/four.txt", "5"},
                  {"directory.txt", "6"}});
    PakFileSystem archive(View(PakPath()), DefaultAllocator());
    ASSERT_TRUE(archive.IsValid());

    Array<DirEntry> top;
    ASSERT_EQ(archive.Enumerate(u8"", top), ErrorCode::Ok);
    EXPECT_EQ(PakListed(top), (PakListing{{"readme.txt", false}, {"dir", true}, {"directory.txt", false}}));

    Array<DirEntry> dir;
    ASSERT_EQ(archive.Enumerate(u8"dir", dir), ErrorCode::Ok);
    EXPECT_EQ(PakListed(dir), (PakListing{{"one.txt", false}, {"two.txt", false}, {"sub", true}}));

    Array<DirEntry> trailing;
    // The folder path is taken literally, so "dir/" is a different folder from "dir". It holds
    // nothing, yet the answer is Ok and not an error.
    ASSERT_EQ(archive.Enumerate(u8"dir/", trailing), ErrorCode::Ok);
    EXPECT_TRUE(trailing.IsEmpty());

    // Exists answers for stored entries. Folders appear in listings but are not entries, so asking
    // for one gives false.
    EXPECT_FALSE(archive.Exists(u8"dir"));
    EXPECT_FALSE(archive.Exists(u8"dir/sub"));
    EXPECT_TRUE(archive.Exists(u8"dir/sub/four.txt"));
}

TEST_F(PakFileSystemTest, EnumerateAppendsToWhatIsAlreadyListed)
{
    WriteArchive({{"dir/a.txt", "a"}});
    PakFileSystem archive(View(PakPath()), DefaultAllocator());
    Array<DirEntry> entries;
    // Puts the folder into the list beforehand, as another file system might have done if several
    // are listed into one array.
    entries.PushBack(DirEntry{core::String(u8"dir"), true});
    ASSERT_EQ(archive.Enumerate(u8"", entries), ErrorCode::Ok);
    // A folder already in the list is not added again.
    EXPECT_EQ(PakListed(entries), (PakListing{{"dir", true}}));
}

TEST_F(PakFileSystemTest, OpensOnlyForReading)
{
    WriteArchive({{"a.txt", "alpha"}});
    PakFileSystem archive(View(PakPath()), DefaultAllocator());
    EXPECT_TRUE(archive.Open(u8"a.txt", FileMode::Read));
    for (FileMode mode : {FileMode::Write, FileMode::ReadWrite, FileMode::Append})
        EXPECT_FALSE(archive.Open(u8"a.txt", mode)) << static_cast<int>(mode);
    // The text is still found directly after the header, so the refused write modes neither
    // truncated nor changed the archive file.
    EXPECT_EQ(Get(PakPath()).find("alpha"), kPakHeaderSize);
}

TEST_F(PakFileSystemTest, PathsMatchByteForByte)
{
    WriteArchive({{"Folder/File.txt", "x"}});
    PakFileSystem archive(View(PakPath()), DefaultAllocator());
    EXPECT_TRUE(archive.Exists(u8"Folder/File.txt"));
    // Variants in letter case, backslash, leading slash, doubled slash and trailing space. Each
    // must miss in Exists, Open and Find alike, as no lookup normalizes its path.
    for (char const* other : {"folder/file.txt", "Folder/file.txt", "Folder\\File.txt", "/Folder/File.txt",
                              "Folder//File.txt", "Folder/File.txt "})
    {
        EXPECT_FALSE(archive.Exists(View(other))) << other;
        EXPECT_FALSE(archive.Open(View(other), FileMode::Read)) << other;
        EXPECT_EQ(archive.Find(View(other)), nullptr) << other;
    }
}

TEST_F(PakFileSystemTest, DuplicatePathsAreKeptAndTheFirstWins)
{
    WriteArchive({{"same.txt", "first"}, {"same.txt", "second"}});
    PakFileSystem archive(View(PakPath()), DefaultAllocator());
    // The two contents differ in length, 5 bytes against 6, so the size from Find shows which
    // entry was picked. Listings drop repeated folders but keep repeated files, hence two rows for
    // same.txt.
    ASSERT_EQ(archive.EntryCount(), 2u);
    EXPECT_EQ(OpenText(archive, "same.txt"), "first");
    ASSERT_NE(archive.Find(u8"same.txt"), nullptr);
    EXPECT_EQ(archive.Find(u8"same.txt")->size, 5u);
    Array<DirEntry> entries;
    ASSERT_EQ(archive.Enumerate(u8"", entries), ErrorCode::Ok);
    EXPECT_EQ(PakListed(entries), (PakListing{{"same.txt", false}, {"same.txt", false}}));
}

TEST_F(PakFileSystemTest, OffersOnlyTheEnumerateCapability)
{
    WriteArchive({});
    PakFileSystem archive(View(PakPath()), DefaultAllocator());
    IFileSystem& base = archive;
    // Compares against the address of the interface part of the same object, so AsEnumerable must
    // return this archive itself. The other three capabilities report their absence as null.
    EXPECT_EQ(base.AsEnumerable(), static_cast<IEnumerableFileSystem*>(&archive));
    EXPECT_EQ(base.AsWritable(), nullptr);
    EXPECT_EQ(base.AsStat(), nullptr);
    EXPECT_EQ(base.AsWatchable(), nullptr);
}

TEST_F(PakFileSystemTest, ArchiveInsideALargerFileOpensAsItsRegion)
{
    WriteArchive({{"inner/a.txt", "alpha"}, {"b.txt", "bravo"}});
    std::string const archiveBytes = Get(PakPath());
    std::string const prefix = "A player binary, say, with the archive appended.";
    std::string const suffix(100, '\xEE');
    Put(PathOf("bundle.bin"), prefix + archiveBytes + suffix);
    std::string const bundle = PathOf("bundle.bin").string();

    // The region is given as a start and a length. The offsets stored in the archive were written
    // as if it began at byte 0, so the entries read back correctly only when the region's start is
    // added to them.
    PakFileSystem archive(View(bundle), prefix.size(), archiveBytes.size(), DefaultAllocator());
    ASSERT_TRUE(archive.IsValid()) << Text(archive.LoadError());
    EXPECT_EQ(OpenText(archive, "inner/a.txt"), "alpha");
    EXPECT_EQ(OpenText(archive, "b.txt"), "bravo");
    Array<DirEntry> top;
    ASSERT_EQ(archive.Enumerate(u8"", top), ErrorCode::Ok);
    EXPECT_EQ(PakListed(top), (PakListing{{"inner", true}, {"b.txt", false}}));

    // The whole file is no archive, and a region past its end cannot open.
    PakFileSystem whole(View(bundle), DefaultAllocator());
    EXPECT_FALSE(whole.IsValid());
    // The region starts after the prefix and is one byte longer than the archive and suffix
    // together, so it ends one byte past the file. Load reports this as NotFound, the same code as
    // for a missing file.
    PakFileSystem beyond(View(bundle), prefix.size(), archiveBytes.size() + suffix.size() + 1, DefaultAllocator());
    EXPECT_FALSE(beyond.IsValid());
    EXPECT_EQ(beyond.Load(), ErrorCode::NotFound);
}

TEST_F(PakFileSystemTest, RegionIndexMayNotReachIntoTheBytesAfterTheRegion)
{
    // The archive's own sizes count only inside the region: cut the region
    // one byte short and the index no longer fits.
    WriteArchive({{"a.txt", "alpha"}});
    std::string const archiveBytes = Get(PakPath());
    Put(PathOf("bundle.bin"), "xx" + archiveBytes + "tail");
    // The file does have bytes where the cut-off part of the index would be, so a check against
    // the file size alone would let this pass. The bound has to be the region's length.
    PakFileSystem archive(View(PathOf("bundle.bin").string()), 2, archiveBytes.size() - 1, DefaultAllocator());
    EXPECT_FALSE(archive.IsValid());
    EXPECT_EQ(archive.Load(), ErrorCode::InvalidArgument);
}

TEST_F(PakFileSystemTest, MissingArchiveIsInvalidAndAnswersNothing)
{
    PakFileSystem archive(View(PathOf("missing.pak").string()), DefaultAllocator());
    EXPECT_FALSE(archive.IsValid());
    // The constructor has already tried to load. Calling Load again repeats the attempt and
    // returns its code, which the constructor can't do.
    EXPECT_EQ(archive.Load(), ErrorCode::NotFound);
    EXPECT_FALSE(archive.LoadError().IsEmpty());
    Array<DirEntry> entries;
    EXPECT_EQ(archive.Enumerate(u8"", entries), ErrorCode::NotFound);
}

TEST_F(PakFileSystemTest, ConcurrentOpensEachReadTheirOwnEntry)
{
    // Entry i has 1000 + i bytes of its own letter, so bytes from another entry, or a read of the
    // wrong length, can't compare equal.
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 8; ++i)
        entries.emplace_back("e" + std::to_string(i), std::string(1000 + i, static_cast<char>('a' + i)));
    WriteArchive(entries);
    PakFileSystem archive(View(PakPath()), DefaultAllocator());
    ASSERT_TRUE(archive.IsValid());
    // One counter for each thread. No two threads touch the same element, so no lock is needed,
    // and the results are judged after the threads are done.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // The loop variable t is captured by value because it changes while the threads run. The
        // rest is captured by reference and stays alive until the joins below.
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 50; ++round)
                {
                    // Starting at t shifts the threads against each other: in round 0 they open
                    // e0, e1, e2 and e3 at about the same time. Over 50 rounds each thread goes
                    // through the eight entries at least six times.
                    auto const& [path, bytes] = entries[(t + round) % entries.size()];
                    if (OpenText(archive, path.c_str()) != bytes)
                        ++failures[t];
                }
            });
    }
    // The joins must come before failures is read: they end the writes to it and make them visible
    // to this thread.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST_F(PakFileSystemTest, BuilderRefusesAPathItsLengthFieldCannotHold)
{
    std::string const longest(kPakMaxPathBytes, 'p');
    {
        PakBuilder builder;
        builder.Add(View(longest), Bytes("fits"));
        // A second entry after the longest path shows that the reader steps over the long record
        // to the right place.
        builder.Add(u8"after.txt", Bytes("after"));
        // This archive stays on disk for the block below, where a refused write must leave it
        // intact.
        ASSERT_EQ(builder.Write(View(PakPath())), ErrorCode::Ok);
        PakFileSystem archive(View(PakPath()), DefaultAllocator());
        ASSERT_TRUE(archive.IsValid());
        EXPECT_EQ(OpenText(archive, longest.c_str()), "fits");
        EXPECT_EQ(OpenText(archive, "after.txt"), "after");
    }
    {
        std::string const tooLong(kPakMaxPathBytes + 1, 'p');
        PakBuilder builder;
        builder.Add(u8"before.txt", Bytes("before"));
        // Add gives no sign of the problem; the refusal comes from Write. One path that is too
        // long makes the whole archive fail, including the good entry before it.
        builder.Add(View(tooLong), Bytes("lost"));
        std::string const target = PathOf("refused.pak").string();
        EXPECT_EQ(builder.Write(View(target)), ErrorCode::InvalidArgument);
        EXPECT_FALSE(fs::exists(target));
        // An archive already at the target is left as it was.
        ASSERT_EQ(builder.Write(View(PakPath())), ErrorCode::InvalidArgument);
        PakFileSystem archive(View(PakPath()), DefaultAllocator());
        EXPECT_EQ(OpenText(archive, "after.txt"), "after");
    }
}

TEST_F(PakFileSystemTest, BuilderWriteFailureIsInternal)
{
    // A folder stands where the file should go, so it can't be created. The second target fails
    // because its parent folders don't exist, and Write doesn't create them.
    fs::create_directories(PathOf("occupied"));
    PakBuilder builder;
    builder.Add(u8"a.txt", Bytes("a"));
    EXPECT_EQ(builder.Write(View(PathOf("occupied").string())), ErrorCode::Internal);
    EXPECT_EQ(builder.Write(View(PathOf("no/such/folder/x.pak").string())), ErrorCode::Internal);
}

// One row per kind of damage. Each starts from a good archive of two
// entries and breaks one thing in it.
struct Damage
{
    // Also becomes the name of the parameterized test, so it must be unique and made of letters,
    // digits and underscores.
    char const* name;
    // Edits the bytes of a good archive in place. It may also shorten them, as the truncation rows
    // do.
    std::function<void(std::string&)> apply;
    // What Load must return: NotSupported for a foreign version, InvalidArgument for the other
    // rows.
    ErrorCode expected;
    // Part of the load error: shows which check caught the damage.
    char const* reason;
};
// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(Damage const& value, std::ostream* out)
{
    *out << value.name;
}

// Byte positions of the u64 header fields. The magic at 0 and the version at 4 come before them.
constexpr size_t kEntryCountAt = 8;
constexpr size_t kIndexOffsetAt = 16;
constexpr size_t kIndexSizeAt = 24;

// Where the fields of the first index record sit.
size_t FirstRecord(std::string const& bytes)
{
    // Relies on the index offset in the header still being intact, so a row must not overwrite
    // that field before calling this.
    return static_cast<size_t>(ReadAt<u64>(bytes, kIndexOffsetAt));
}
size_t FirstRecordOffsetField(std::string const& bytes)
{
    // Skips the u16 path length and the path itself. For first.txt with the index at 55 this gives
    // 55 + 2 + 9 = 66. From here the offset is at +0, the size at +8 and the flags at +24.
    return FirstRecord(bytes) + 2 + ReadAt<u16>(bytes, FirstRecord(bytes));
}

std::vector<Damage> const& Damages()
{
    // The numbers follow from the archive built in IsRefusedAsAWhole. Its data is 11 + 12 bytes,
    // so the index starts at 32 + 23 = 55. The records take 28 + 9 = 37 and 28 + 14 = 42 bytes,
    // which makes the index 79 bytes and the file 134. An index size of 78 therefore still allows
    // two entries by count, as 78 / 28 = 2, but cuts entry 1 short. The rows with ~u64(0) would
    // slip past a check that adds offset and size, because the sum wraps around.
    static std::vector<Damage> const rows = {
        {"RefusesTruncatedHeader", [](std::string& b) { b.resize(20); }, ErrorCode::InvalidArgument,
         "shorter than its 32-byte header"},
        {"RefusesBadMagic", [](std::string& b) { b[0] = 'X'; }, ErrorCode::InvalidArgument, "magic \"RPAK\""},
        {"RefusesVersion2", [](std::string& b) { WriteAt<u32>(b, 4, 2); }, ErrorCode::NotSupported, "version 2"},
        {"RefusesIndexOffsetBelowHeader", [](std::string& b) { WriteAt<u64>(b, kIndexOffsetAt, 31); },
         ErrorCode::InvalidArgument, "index offset 31 lies inside the 32-byte header"},
        {"RefusesIndexOffsetPastTheEnd", [](std::string& b) { WriteAt<u64>(b, kIndexOffsetAt, b.size() + 1); },
         ErrorCode::InvalidArgument, "lies past the end"},
        {"RefusesIndexSizePastTheEnd",
         [](std::string& b) { WriteAt<u64>(b, kIndexSizeAt, ReadAt<u64>(b, kIndexSizeAt) + 1); },
         ErrorCode::InvalidArgument, "reaches past the end"},
        {"RefusesHugeIndexSize", [](std::string& b) { WriteAt<u64>(b, kIndexSizeAt, ~u64(0)); },
         ErrorCode::InvalidArgument, "reaches past the end"},
        {"RefusesEntryCountOverIndexSizeBy28",
         [](std::string& b) { WriteAt<u64>(b, kEntryCountAt, ReadAt<u64>(b, kIndexSizeAt) / kPakMinRecordSize + 1); },
         ErrorCode::InvalidArgument, "more than an index"},
        {"RefusesHugeEntryCount", [](std::string& b) { WriteAt<u64>(b, kEntryCountAt, ~u64(0)); },
         ErrorCode::InvalidArgument, "more than an index"},
        {"RefusesRecordRunningPastTheIndexSize",
         [](std::string& b) { WriteAt<u64>(b, kIndexSizeAt, ReadAt<u64>(b, kIndexSizeAt) - 1); },
         ErrorCode::InvalidArgument, "entry 1 is cut short by the end of the index"},
        {"RefusesPathLengthPastTheIndex", [](std::string& b) { WriteAt<u16>(b, FirstRecord(b), 0xFFFF); },
         ErrorCode::InvalidArgument, "entry 0 is cut short by the end of the index"},
        {"RefusesTruncatedIndex", [](std::string& b) { b.resize(b.size() - 1); }, ErrorCode::InvalidArgument,
         "reaches past the end"},
        {"RefusesEntryStartingInTheHeader", [](std::string& b) { WriteAt<u64>(b, FirstRecordOffsetField(b), 31); },
         ErrorCode::InvalidArgument, "starts at offset 31, inside"},
        {"RefusesEntryStartingPastTheIndex",
         [](std::string& b) { WriteAt<u64>(b, FirstRecordOffsetField(b), ReadAt<u64>(b, kIndexOffsetAt) + 1); },
         ErrorCode::InvalidArgument, "past the index"},
        {"RefusesEntryReachingIntoTheIndex",
         [](std::string& b)
         {
             // One byte more than lies between the entry and the index.
             size_t const offsetField = FirstRecordOffsetField(b);
             // The first entry starts at 32 and the index at 55, so the room is 23 and the size
             // written is 24. The other entry's data lies in that room as well, so overlapping it
             // alone would not be refused.
             u64 const room = ReadAt<u64>(b, kIndexOffsetAt) - ReadAt<u64>(b, offsetField);
             WriteAt<u64>(b, offsetField + 8, room + 1);
         },
         ErrorCode::InvalidArgument, "reaches into the index"},
        {"RefusesEntryPastTheEndOfTheFile",
         [](std::string& b) { WriteAt<u64>(b, FirstRecordOffsetField(b) + 8, b.size() * 4); },
         ErrorCode::InvalidArgument, "reaches into the index"},
        {"RefusesHugeEntrySize", [](std::string& b) { WriteAt<u64>(b, FirstRecordOffsetField(b) + 8, ~u64(0)); },
         ErrorCode::InvalidArgument, "reaches into the index"},
        {"RefusesNonZeroFlags", [](std::string& b) { WriteAt<u16>(b, FirstRecordOffsetField(b) + 24, 1); },
         ErrorCode::InvalidArgument, "entry 0 has flags 1,"},
        {"RefusesNonZeroFlagsOnTheLastEntry", [](std::string& b) { WriteAt<u16>(b, b.size() - 2, 0x8000); },
         ErrorCode::InvalidArgument, "entry 1 has flags 32768"},
    };
    return rows;
}

// Runs its test once for each row of Damages(), with GetParam() giving the row.
class PakDamageTest : public TemporaryFolderTest, public ::testing::WithParamInterface<Damage>
{
};

TEST_P(PakDamageTest, IsRefusedAsAWhole)
{
    std::string const path = PathOf("Content.pak").string();
    PakBuilder builder;
    builder.Add(u8"first.txt", Bytes("first entry"));
    builder.Add(u8"dir/second.txt", Bytes("second entry"));
    ASSERT_EQ(builder.Write(View(path)), ErrorCode::Ok);
    {
        // Proves the archive loads before the damage, so that a refusal afterwards is down to the
        // row. The scope ends this reader before the file is rewritten.
        PakFileSystem good(View(path), DefaultAllocator());
        ASSERT_TRUE(good.IsValid());
    }
    std::string bytes = Get(path);
    GetParam().apply(bytes);
    Put(path, bytes);

    PakFileSystem archive(View(path), DefaultAllocator());
    EXPECT_FALSE(archive.IsValid());
    // Holds even for damage in entry 1: records that were read before the fault are not kept.
    EXPECT_EQ(archive.EntryCount(), 0u);
    EXPECT_NE(Text(archive.LoadError()).find(GetParam().reason), std::string::npos) << Text(archive.LoadError());
    // Loads a second time, after the constructor, and must meet the same refusal.
    EXPECT_EQ(archive.Load(), GetParam().expected) << Text(archive.LoadError());
    EXPECT_FALSE(archive.Exists(u8"first.txt"));
    EXPECT_FALSE(archive.Open(u8"first.txt", FileMode::Read));
    EXPECT_FALSE(archive.Open(u8"dir/second.txt", FileMode::Read));
    Array<DirEntry> entries;
    EXPECT_EQ(archive.Enumerate(u8"", entries), ErrorCode::NotFound);
    EXPECT_TRUE(entries.IsEmpty());
}

// Uses the row's name in place of an index, so a failing case can be told from the test listing.
INSTANTIATE_TEST_SUITE_P(PakDamage, PakDamageTest, ::testing::ValuesIn(Damages()),
                         [](::testing::TestParamInfo<Damage> const& info) { return std::string(info.param.name); });

TEST_F(PakFileSystemTest, LoadErrorNamesTheDamage)
{
    WriteArchive({{"a.txt", "a"}});
    std::string bytes = Get(PakPath());
    WriteAt<u64>(bytes, kIndexOffsetAt, 31);
    Put(PakPath(), bytes);
    PakFileSystem archive(View(PakPath()), DefaultAllocator());
    EXPECT_EQ(Text(archive.LoadError()), "the index offset 31 lies inside the 32-byte header");

    // Moves the index offset back out of the header, so the version is what gets reported. Load on
    // the same object reads the file anew and replaces the earlier error text.
    WriteAt<u64>(bytes, kIndexOffsetAt, 32);
    WriteAt<u32>(bytes, 4, 2);
    Put(PakPath(), bytes);
    EXPECT_EQ(archive.Load(), ErrorCode::NotSupported);
    EXPECT_EQ(Text(archive.LoadError()), "the archive has version 2, but only version 1 can be read");
}


// The layout's rules read straight off the bytes, apart from the archive's
// code: the entries an archive with these bytes holds, or none when a rule
// fails. Records are bounded by the index size as well as by the file.
struct RawEntry
{
    std::string path;
    u64 offset;
    u64 size;
};

// Returns false at the first broken rule. Entries read before that point stay in the vector, so
// its content counts only when the result is true.
bool ReadRawArchive(std::string const& bytes, std::vector<RawEntry>& entries)
{
    entries.clear();
    // Compares count with what is left instead of adding it to at, since huge values from damaged
    // fields would overflow the sum. The first test keeps the subtraction from wrapping. With 134
    // bytes, at = 130 and count = 10 it asks 10 <= 4 and refuses.
    auto const fits = [&](u64 at, u64 count) { return at <= bytes.size() && count <= bytes.size() - at; };
    // The size test must come first, as ReadAt doesn't check its range. The constant is "RPAK"
    // read as a little-endian u32.
    if (!fits(0, 32) || ReadAt<u32>(bytes, 0) != 0x4B415052u || ReadAt<u32>(bytes, 4) != 1)
        return false;
    u64 const count = ReadAt<u64>(bytes, 8);
    u64 const indexOffset = ReadAt<u64>(bytes, 16);
    u64 const indexSize = ReadAt<u64>(bytes, 24);
    // An index offset equal to the file size is allowed, as in an archive without entries.
    // Dividing by 28, the size of a record with an empty path, avoids the overflow that count * 28
    // could have.
    if (indexOffset < 32 || indexOffset > bytes.size() || indexSize > bytes.size() - indexOffset ||
        count > indexSize / 28)
        return false;
    u64 at = indexOffset;
    u64 const indexEnd = indexOffset + indexSize;
    for (u64 i = 0; i < count; ++i)
    {
        if (!fits(at, 2) || at + 2 > indexEnd)
            return false;
        u64 const pathLength = ReadAt<u16>(bytes, at);
        // The index end was already held within the file, so passing this also keeps the reads
        // below in bounds.
        if (at + 2 + pathLength + 26 > indexEnd)
            return false;
        RawEntry entry{bytes.substr(at + 2, pathLength), ReadAt<u64>(bytes, at + 2 + pathLength),
                       ReadAt<u64>(bytes, at + 10 + pathLength)};
        // The eight bytes from at + 18 + pathLength are skipped, since no rule here depends on
        // them.
        u16 const flags = ReadAt<u16>(bytes, at + 26 + pathLength);
        // An entry may start exactly at the index if its size is 0. Entries may share or overlap
        // data, as nothing compares them with each other.
        if (entry.offset < 32 || entry.offset > indexOffset || entry.size > indexOffset - entry.offset || flags != 0)
            return false;
        entries.push_back(entry);
        at += 2 + pathLength + 26;
    }
    return true;
}

// Seeded damage to an archive's header and index (and its length): the
// archive is valid exactly when the rules above say so, and then every entry
// opens as the bytes at its offset, whatever the other fields hold.
TEST_F(PakFileSystemTest, AgreesWithTheLayoutOnSeededDamage)
{
    // Includes an entry with an empty path and no data, and one whose content starts with a zero
    // byte, which is why its length is passed. The data takes 316 bytes and the records 164, so
    // the index spans bytes 348 to 511 of a 512-byte file.
    WriteArchive({{"a.txt", "alpha"}, {"dir/b.bin", std::string("\0\1\2\3", 4)}, {"", ""}, {"dir/sub/c", "charlie"},
                  {"d", std::string(300, 'd')}});
    std::string const good = Get(PakPath());
    std::vector<RawEntry> raw;
    ASSERT_TRUE(ReadRawArchive(good, raw));
    ASSERT_EQ(raw.size(), 5u);
    u64 const indexOffset = ReadAt<u64>(good, 16);

    // The standard fixes the sequence of mt19937 for a given seed, so a round number in a failure
    // message leads to the same damage on the next run.
    std::mt19937 random(3103u);
    int valid = 0;
    for (int round = 0; round < 1500; ++round)
    {
        std::string bytes = good;
        int const damages = 1 + int(random() % 3);
        for (int d = 0; d < damages; ++d)
        {
            // The header, or the index, where every field of a record lies.
            usize const at = random() % 2 ? random() % 32 : usize(indexOffset + random() % (good.size() - indexOffset));
            switch (random() % 4)
            {
            case 0:
                bytes[at] = char(random());
                break;
            case 1:
                bytes[at] = char(bytes[at] + (random() % 2 ? 1 : -1));
                break;
            case 2:
                // A field set to a small number: past or before a boundary.
                bytes[at] = char(random() % 64);
                break;
            default:
                bytes.resize(random() % bytes.size());
                break;
            }
            if (at >= bytes.size())
                break;
        }
        Put(PakPath(), bytes);
        // The second parser judges the damaged bytes before the archive does, and fills raw with
        // the entries to expect.
        bool const expected = ReadRawArchive(bytes, raw);
        PakFileSystem archive(View(PakPath()), DefaultAllocator());
        ASSERT_EQ(archive.IsValid(), expected) << "round " << round << ": " << Text(archive.LoadError());
        if (!expected)
            continue;
        ++valid;
        ASSERT_EQ(archive.EntryCount(), raw.size());
        for (RawEntry const& entry : raw)
        {
            // The first entry of a path is the one that opens.
            RawEntry const* first = &entry;
            // Searches from the front, so if damage gives two entries the same path, the expected
            // bytes come from the earlier one.
            for (RawEntry const& other : raw)
                if (other.path == entry.path)
                {
                    first = &other;
                    break;
                }
            auto stream = archive.Open(View(entry.path), FileMode::Read);
            ASSERT_TRUE(stream) << entry.path;
            // The expected bytes are cut from the damaged file, not the good one, because an
            // offset or size may have changed and still be valid.
            EXPECT_EQ(ReadAll(*stream), bytes.substr(first->offset, first->size)) << "round " << round;
        }
    }
    // Without a valid round, the checks on entries would not have run at all and the test would
    // pass on refusals alone.
    EXPECT_GT(valid, 0);
}

} // namespace
} // namespace foundation::vfs
