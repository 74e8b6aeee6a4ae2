/*
 * Checks NativeFileSystem against real files on disk, with std::filesystem and the test helpers as
 * a second view of the same tree. A test lays out a tree in a temporary folder, mounts a folder of
 * it, calls the mount, then compares both the returned codes and what is really on disk. Paths
 * that try to leave the mount get the closest look, by name and as the system resolves them. A
 * recording observer shows which operations report a path: refused ones stay silent, while a save
 * that fails on disk still reports. One test forks a writer process, so the suite needs POSIX
 * process calls.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Vfs/VfsTestSupport.h"

#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace foundation::vfs
{
namespace
{

using core::Array;
using core::DefaultAllocator;
using core::sys::FileMode;
using namespace testing;

// The mounted folder sits one level below the fixture's own folder, so a test can place files
// beside the mount and later prove that they were not touched.
class NativeFileSystemTest : public TemporaryFolderTest
{
protected:
    // Records every path the file system reports as written.
    void Observe(NativeFileSystem& fileSystem)
    {
        // The lambda holds a bare `this`, so the file system must not call it after the fixture is
        // gone. The tests keep to that by making the file system a local of the test body.
        fileSystem.SetWriteObserver([this](core::StringView path) { m_written.push_back(Text(path)); });
    }

    std::string Root() const { return m_folder + "/root"; }

    // Paths stay in the order they were reported, duplicates included, so tests compare whole
    // sequences. Tests with several steps clear it between them.
    std::vector<std::string> m_written;
};

std::vector<std::pair<std::string, bool>> Listed(Array<DirEntry> const& entries)
{
    std::vector<std::pair<std::string, bool>> out;
    for (DirEntry const& entry : entries)
        out.emplace_back(Text(entry.name.View()), entry.isDirectory);
    // The order in which a directory is read is not defined, so entries are sorted by name before
    // they are compared with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(NativeFileSystemTest, RootWithOrWithoutTrailingSeparatorReachesTheSameFile)
{
    Put(PathOf("root/a/b/file.txt"), "deep");
    for (std::string const& root : {Root(), Root() + "/"})
    {
        NativeFileSystem fileSystem(View(root), DefaultAllocator());
        auto stream = fileSystem.Open(u8"a/b/file.txt", FileMode::Read);
        ASSERT_TRUE(stream) << root;
        EXPECT_EQ(ReadAll(*stream), "deep") << root;
    }
}

TEST_F(NativeFileSystemTest, EmptyRootUsesEveryPathUnchanged)
{
    Put(PathOf("plain.txt"), "as is");
    // With an empty root an absolute path is accepted, whereas a mount with a root refuses one
    // with InvalidArgument.
    NativeFileSystem fileSystem(u8"", DefaultAllocator());
    auto stream = fileSystem.Open(View(PathOf("plain.txt").string()), FileMode::Read);
    ASSERT_TRUE(stream);
    EXPECT_EQ(ReadAll(*stream), "as is");
    EXPECT_TRUE(fileSystem.Exists(View(m_folder)));
}

// A mount keeps every operation below its root, whatever the path says.
TEST_F(NativeFileSystemTest, RefusesPathsThatLeaveTheMount)
{
    // The folder `a` must really exist: otherwise a path such as `a/../../outside.txt` could fail
    // just because the system cannot walk through `a`, and the test would prove nothing about the
    // mount's own check.
    fs::create_directories(PathOf("root/a"));
    Put(PathOf("outside.txt"), "secret");
    fs::create_directories(PathOf("outside-folder"));
    std::string const absolute = PathOf("outside.txt").string();
    // Two kinds of path are listed: those that start at a separator, and those whose names climb
    // above the root. For `a/../../outside.txt` the depth runs 1, 0, -1, and for `a/./../..` it
    // runs 1, 1, 0, -1, as `.` changes nothing. The backslash forms must be refused too, so the
    // check treats both characters as separators.
    std::vector<std::string> const paths = {
        absolute,
        "\\outside.txt",
        "../outside.txt",
        "a/../../outside.txt",
        "./../outside.txt",
        "a\\..\\..\\outside.txt",
        "..",
        "a/./../..",
    };
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    Observe(fileSystem);
    for (std::string const& path : paths)
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(fileSystem.Open(View(path), FileMode::Read));
        EXPECT_FALSE(fileSystem.Open(View(path), FileMode::Append));
        EXPECT_FALSE(fileSystem.Exists(View(path)));
        // The values 7 and 9 are markers: a refused Stat must return false without writing to its
        // output.
        FileStatInfo info{7, 9};
        EXPECT_FALSE(fileSystem.Stat(View(path), info));
        EXPECT_EQ(info.size, 7u);
        Array<DirEntry> listed;
        EXPECT_EQ(fileSystem.Enumerate(View(path), listed), core::ErrorCode::InvalidArgument);
        EXPECT_TRUE(listed.IsEmpty());
        EXPECT_EQ(fileSystem.Save(View(path), Bytes("overwritten")), core::ErrorCode::InvalidArgument);
        EXPECT_EQ(fileSystem.Delete(View(path)), core::ErrorCode::InvalidArgument);
        // The destination is a fine path in an existing folder, so only the source can be the
        // cause of the refusal.
        EXPECT_EQ(fileSystem.Move(View(path), u8"a/stolen.txt"), core::ErrorCode::InvalidArgument);
        // No `a/x.txt` is ever made, yet the answer is InvalidArgument and not NotFound: a bad
        // destination is reported ahead of a missing source.
        EXPECT_EQ(fileSystem.Move(u8"a/x.txt", View(path)), core::ErrorCode::InvalidArgument);
        EXPECT_EQ(fileSystem.CreateDirectory(View(path + "/made")), core::ErrorCode::InvalidArgument);
        // This target does not depend on the loop's path. It is an empty folder that exists, so a
        // call that got through would really remove it, which the check after the loop would show.
        EXPECT_EQ(fileSystem.DeleteDirectory(View(m_folder + "/outside-folder")), core::ErrorCode::InvalidArgument);
    }
    EXPECT_EQ(Get(PathOf("outside.txt")), "secret");
    EXPECT_TRUE(fs::is_directory(PathOf("outside-folder")));
    EXPECT_FALSE(fs::exists(PathOf("made")));
    EXPECT_FALSE(fs::exists(PathOf("root/a/stolen.txt")));
    // Refused operations must not reach the observer, unlike a save that passes the path check and
    // then fails on disk.
    EXPECT_TRUE(m_written.empty());
}

// "..\0" counts as a name when the mount is checked; were the path cut at
// its NUL on the way to the system, it would name the root's parent.
TEST_F(NativeFileSystemTest, PathWithANulOfItsOwnReachesNothing)
{
    fs::create_directories(PathOf("root/a"));
    Put(PathOf("outside.txt"), "secret");
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    // The explicit lengths keep the NUL inside the string; built from the bare literal, it would
    // end at the first NUL and become a plain `..` or `a/../..`. The 21 also takes in the second
    // literal's closing NUL.
    for (std::string const& path : {std::string("..\0", 3), std::string("a/../..\0/outside.txt", 21)})
    {
        // The size identifies the case, 3 or 21, since the path itself holds a NUL and would print
        // poorly.
        SCOPED_TRACE(path.size());
        EXPECT_FALSE(fileSystem.Open(View(path), FileMode::Read));
        EXPECT_FALSE(fileSystem.Exists(View(path)));
        FileStatInfo info{7, 9};
        EXPECT_FALSE(fileSystem.Stat(View(path), info));
        Array<DirEntry> listed;
        EXPECT_EQ(fileSystem.Enumerate(View(path), listed), core::ErrorCode::NotFound);
        EXPECT_TRUE(listed.IsEmpty());
        // Internal, not InvalidArgument: the path passes the mount's check by name and fails only
        // at the later step of writing.
        EXPECT_EQ(fileSystem.Save(View(path), Bytes("overwritten")), core::ErrorCode::Internal);
        EXPECT_EQ(fileSystem.Delete(View(path)), core::ErrorCode::NotFound);
    }
    EXPECT_EQ(Get(PathOf("outside.txt")), "secret");
    EXPECT_TRUE(fs::is_directory(PathOf("root/a")));
}

// The system resolves ".." after the name before it, and on this platform
// only '/' parts names: behind a folder whose name holds a '\\' (which the
// mount itself makes) or a link that points elsewhere, a ".." that the names
// alone keep inside climbs out. Where the real file system would land is
// the reference.
TEST_F(NativeFileSystemTest, DotDotNeverClimbsOutThroughWhatTheSystemResolves)
{
    Put(PathOf("outside.txt"), "secret");
    Put(PathOf("elsewhere/secret.txt"), "secret");
    fs::create_directories(PathOf("elsewhere/deep"));
    fs::create_directories(PathOf("root"));
    fs::create_directory_symlink(PathOf("elsewhere/deep"), PathOf("root/link"));
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    ASSERT_EQ(fileSystem.CreateDirectory(u8"a\\b"), core::ErrorCode::Ok);
    ASSERT_TRUE(fs::is_directory(PathOf("root/a\\b")));

    // The root is made canonical because the landing paths are too; if the temporary folder were
    // itself reached through a link, comparing against the raw root would give a wrong answer.
    fs::path const root = fs::canonical(Root());
    // By name, `a\b/../..` goes down two levels and back up two, which ends at the root. The
    // system sees one folder called `a\b`, so the second `..` leaves the root and reaches the
    // outer `outside.txt`. By name, `link/..` is the root as well, but the system follows the link
    // to `elsewhere/deep` and steps up to `elsewhere`, where `secret.txt` lies.
    for (char const* path : {"a\\b/../../outside.txt", "link/../secret.txt"})
    {
        SCOPED_TRACE(path);
        fs::path const landing = fs::weakly_canonical(fs::path(Root()) / path);
        // `rfind` with position 0 tests for a prefix, so a result of 0 would mean the path lands
        // inside the root. This guards the premise of the test: if the system did not climb out,
        // the checks below would pass for no reason.
        ASSERT_NE(landing.string().rfind(root.string() + "/", 0), 0u) << "the system lands outside: " << landing;
        // Either outcome of Open is accepted; what matters is that a stream, if there is one, does
        // not deliver the outside file.
        if (auto stream = fileSystem.Open(View(path), FileMode::Read))
        {
            EXPECT_NE(ReadAll(*stream), "secret");
        }
        FileStatInfo info{7, 9};
        EXPECT_FALSE(fileSystem.Stat(View(path), info));
        // The results of Save and Delete are ignored on purpose: the contents of both outside
        // files after the loop are the verdict.
        fileSystem.Save(View(path), Bytes("overwritten"));
        fileSystem.Delete(View(path));
    }
    EXPECT_EQ(Get(PathOf("outside.txt")), "secret");
    EXPECT_EQ(Get(PathOf("elsewhere/secret.txt")), "secret");
}

TEST_F(NativeFileSystemTest, DotDotThatStaysBelowTheRootIsAccepted)
{
    Put(PathOf("root/inside.txt"), "in");
    fs::create_directories(PathOf("root/a/b"));
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    // For `a/b/../../inside.txt` the depth runs 1, 2, 1, 0 and never drops below zero, so the
    // mount lets it through. The folders `a` and `a/b` were made above because the system walks
    // them for real.
    for (char const* path : {"a/../inside.txt", "a/b/../../inside.txt", "./inside.txt", "a//..//inside.txt"})
    {
        auto stream = fileSystem.Open(View(path), FileMode::Read);
        ASSERT_TRUE(stream) << path;
        EXPECT_EQ(ReadAll(*stream), "in") << path;
    }
    // The system resolves the "..", not the mount: a missing folder before it fails.
    EXPECT_FALSE(fileSystem.Open(u8"missing/../inside.txt", FileMode::Read));
}

TEST_F(NativeFileSystemTest, EmptyPathNamesTheRoot)
{
    fs::create_directories(PathOf("root"));
    NativeFileSystem present(View(Root()), DefaultAllocator());
    EXPECT_TRUE(present.Exists(u8""));
    // A mount can be built over a folder that does not exist; the empty path then simply reports
    // that nothing is there.
    NativeFileSystem missing(View(m_folder + "/missing"), DefaultAllocator());
    EXPECT_FALSE(missing.Exists(u8""));
}

TEST_F(NativeFileSystemTest, StatFillsRegularFilesOnlyAndLeavesOutAloneOtherwise)
{
    Put(PathOf("root/five.bin"), "12345");
    fs::create_directories(PathOf("root/folder"));
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());

    FileStatInfo info;
    ASSERT_TRUE(fileSystem.Stat(u8"five.bin", info));
    EXPECT_EQ(info.size, 5u);
    // The window of an hour either way allows for clock differences, yet still pins the unit: a
    // time in milliseconds would fall far outside it.
    i64 const now = static_cast<i64>(std::time(nullptr));
    EXPECT_GE(info.modifiedTime, now - 3600);
    EXPECT_LE(info.modifiedTime, now + 3600);

    // The empty path stands for the root, which is a folder, so it is turned down just like
    // `folder`.
    for (char const* path : {"folder", "missing.bin", ""})
    {
        FileStatInfo untouched{11, 22};
        EXPECT_FALSE(fileSystem.Stat(View(path), untouched)) << path;
        EXPECT_EQ(untouched.size, 11u);
        EXPECT_EQ(untouched.modifiedTime, 22);
    }
}

TEST_F(NativeFileSystemTest, EnumerateAppendsEntriesWithTheirKind)
{
    Put(PathOf("root/list/one.txt"), "1");
    Put(PathOf("root/list/sub/two.txt"), "2");
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());

    Array<DirEntry> entries;
    ASSERT_EQ(fileSystem.Enumerate(u8"list", entries), core::ErrorCode::Ok);
    // Names come without the folder in front, and the listing does not descend: `two.txt` inside
    // `sub` must be absent.
    std::vector<std::pair<std::string, bool>> const expected = {{"one.txt", false}, {"sub", true}};
    EXPECT_EQ(Listed(entries), expected);

    // Not cleared: a second call appends the same entries again.
    ASSERT_EQ(fileSystem.Enumerate(u8"list", entries), core::ErrorCode::Ok);
    EXPECT_EQ(entries.Size(), 4u);
}

TEST_F(NativeFileSystemTest, EnumerateOfMissingFolderIsNotFoundAndLeavesOutAsItWas)
{
    fs::create_directories(PathOf("root"));
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    Array<DirEntry> entries;
    entries.PushBack(DirEntry{core::String(u8"kept"), false});
    EXPECT_EQ(fileSystem.Enumerate(u8"nowhere", entries), core::ErrorCode::NotFound);
    ASSERT_EQ(entries.Size(), 1u);
    EXPECT_EQ(Text(entries[0].name.View()), "kept");
}

TEST_F(NativeFileSystemTest, OpenModesCreateTruncateAndAppendButMakeNoFolders)
{
    fs::create_directories(PathOf("root"));
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    EXPECT_FALSE(fileSystem.Open(u8"missing.txt", FileMode::Read));
    {
        auto stream = fileSystem.Open(u8"log.txt", FileMode::Write);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->Write("abc", 3), 3u);
    }
    {
        auto stream = fileSystem.Open(u8"log.txt", FileMode::Append);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->Write("de", 2), 2u);
    }
    EXPECT_EQ(Get(PathOf("root/log.txt")), "abcde");
    {
        auto stream = fileSystem.Open(u8"log.txt", FileMode::Write);
        ASSERT_TRUE(stream);
    }
    EXPECT_EQ(Get(PathOf("root/log.txt")), "");
    // Open in Write mode fails when the parent folder is missing, whereas Save makes the missing
    // parents itself.
    EXPECT_FALSE(fileSystem.Open(u8"new/folder/file.txt", FileMode::Write));
    EXPECT_FALSE(fs::exists(PathOf("root/new")));
}

TEST_F(NativeFileSystemTest, SaveMakesMissingParentsAndTellsTheObserver)
{
    fs::create_directories(PathOf("root"));
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    Observe(fileSystem);
    ASSERT_EQ(fileSystem.Save(u8"one/two/file.bin", Bytes("payload")), core::ErrorCode::Ok);
    EXPECT_EQ(Get(PathOf("root/one/two/file.bin")), "payload");
    ASSERT_EQ(fileSystem.Save(u8"one/two/file.bin", Bytes("new")), core::ErrorCode::Ok);
    EXPECT_EQ(Get(PathOf("root/one/two/file.bin")), "new");
    // The observer gets the path as the caller gave it, relative to the mount, once for each save,
    // even when the file already existed.
    EXPECT_EQ(m_written, (std::vector<std::string>{"one/two/file.bin", "one/two/file.bin"}));
}

TEST_F(NativeFileSystemTest, FailedSaveIsInternalLeavesNoTemporaryFileAndStillTellsTheObserver)
{
    // A directory in the target's place: the rename over it must fail.
    fs::create_directories(PathOf("root/target"));
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    Observe(fileSystem);
    EXPECT_EQ(fileSystem.Save(u8"target", Bytes("bytes")), core::ErrorCode::Internal);
    std::vector<std::string> left;
    for (auto const& entry : fs::directory_iterator(PathOf("root")))
        left.push_back(entry.path().filename().string());
    // Only the folder itself may remain in the root; any other name would be a temporary file that
    // the failed save left behind.
    EXPECT_EQ(left, std::vector<std::string>{"target"});
    EXPECT_EQ(m_written, std::vector<std::string>{"target"});
}

// A writer killed at a random moment of its saves, as a crash would: the
// file holds one whole version or the other, never a mixture or a stub.
TEST_F(NativeFileSystemTest, SaveKilledPartWayLeavesOneWholeVersion)
{
    fs::create_directories(PathOf("root"));
    std::string const versions[2] = {std::string(4 << 20, 'a'), std::string(4 << 20, 'b')};
    // A first whole version is stored before any child starts, so the file exists even if a child
    // is killed before its first save ends.
    ASSERT_EQ(NativeFileSystem(View(Root()), DefaultAllocator()).Save(u8"user.settings.xml", Bytes(versions[0])),
              core::ErrorCode::Ok);
    for (int round = 0; round < 6; ++round)
    {
        pid_t const child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
            // The loop has no exit, so the child never returns into the test runner and ends only
            // by the signal. It alternates `b` and `a`, starting with `b`, so a mixture of two
            // saves would show.
            for (int i = 1;; ++i)
                fileSystem.Save(u8"user.settings.xml", Bytes(versions[i % 2]));
        }
        // The waits run from 3 ms to 38 ms in steps of 7 ms, so that the kill falls at different
        // points of a save.
        usleep(static_cast<useconds_t>(3000 + round * 7000));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        // Waiting for the child before reading makes sure that no writer is still running, and it
        // also reaps the process.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        std::string const stored = Get(PathOf("root/user.settings.xml"));
        // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print strings of 4
        // MiB.
        EXPECT_TRUE(stored == versions[0] || stored == versions[1])
            << "round " << round << ": " << stored.size() << " bytes";
    }
}

TEST_F(NativeFileSystemTest, DeleteRemovesFilesAndReportsMissingOnes)
{
    Put(PathOf("root/gone.txt"), "x");
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    Observe(fileSystem);
    EXPECT_EQ(fileSystem.Delete(u8"gone.txt"), core::ErrorCode::Ok);
    EXPECT_FALSE(fs::exists(PathOf("root/gone.txt")));
    EXPECT_EQ(fileSystem.Delete(u8"gone.txt"), core::ErrorCode::NotFound);
    // Only the delete that removed something is reported; the second, answered with NotFound, adds
    // nothing.
    EXPECT_EQ(m_written, std::vector<std::string>{"gone.txt"});
}

TEST_F(NativeFileSystemTest, MoveIntoMissingFolderMakesItAndTellsBothPaths)
{
    Put(PathOf("root/from.txt"), "moving");
    Put(PathOf("root/far/away/to.txt"), "replaced");
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    Observe(fileSystem);
    ASSERT_EQ(fileSystem.Move(u8"from.txt", u8"new/place/to.txt"), core::ErrorCode::Ok);
    EXPECT_EQ(Get(PathOf("root/new/place/to.txt")), "moving");
    // A move reports the source first and the destination second.
    EXPECT_EQ(m_written, (std::vector<std::string>{"from.txt", "new/place/to.txt"}));

    m_written.clear();
    // The destination already holds `replaced`, so this step shows that a move overwrites an
    // existing file.
    ASSERT_EQ(fileSystem.Move(u8"new/place/to.txt", u8"far/away/to.txt"), core::ErrorCode::Ok);
    EXPECT_EQ(Get(PathOf("root/far/away/to.txt")), "moving");

    m_written.clear();
    EXPECT_EQ(fileSystem.Move(u8"missing.txt", u8"somewhere.txt"), core::ErrorCode::NotFound);
    EXPECT_TRUE(m_written.empty());
}

TEST_F(NativeFileSystemTest, CreateDirectoryMakesChainsAcceptsExistingAndFailsBelowAFile)
{
    Put(PathOf("root/file.txt"), "x");
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    Observe(fileSystem);
    EXPECT_EQ(fileSystem.CreateDirectory(u8"a/b/c"), core::ErrorCode::Ok);
    EXPECT_TRUE(fs::is_directory(PathOf("root/a/b/c")));
    EXPECT_EQ(fileSystem.CreateDirectory(u8"a/b/c"), core::ErrorCode::Ok);
    EXPECT_EQ(fileSystem.CreateDirectory(u8"file.txt/below"), core::ErrorCode::Unknown);
    // Creating a folder that already exists succeeds and is reported again, while the failed call
    // below a file is not.
    EXPECT_EQ(m_written, (std::vector<std::string>{"a/b/c", "a/b/c"}));
}

TEST_F(NativeFileSystemTest, DeleteDirectoryRemovesOnlyEmptyFolders)
{
    Put(PathOf("root/full/file.txt"), "x");
    fs::create_directories(PathOf("root/empty"));
    NativeFileSystem fileSystem(View(Root()), DefaultAllocator());
    // A folder that still has content gives the same NotFound as a missing one, so the code alone
    // does not tell a caller which it was.
    EXPECT_EQ(fileSystem.DeleteDirectory(u8"full"), core::ErrorCode::NotFound);
    EXPECT_TRUE(fs::exists(PathOf("root/full/file.txt")));
    EXPECT_EQ(fileSystem.DeleteDirectory(u8"empty"), core::ErrorCode::Ok);
    EXPECT_FALSE(fs::exists(PathOf("root/empty")));
}

TEST_F(NativeFileSystemTest, AnswersEveryCapabilityWithItselfAndOneChangeSource)
{
    NativeFileSystem fileSystem(View(m_folder), DefaultAllocator());
    IFileSystem& base = fileSystem;
    // The casts matter: each interface may be a separate base at its own address inside the
    // object, so the expected pointer must be converted to that interface before comparing.
    EXPECT_EQ(base.AsEnumerable(), static_cast<IEnumerableFileSystem*>(&fileSystem));
    EXPECT_EQ(base.AsWritable(), static_cast<IWritableFileSystem*>(&fileSystem));
    EXPECT_EQ(base.AsStat(), static_cast<IStatFileSystem*>(&fileSystem));
    EXPECT_EQ(base.AsWatchable(), static_cast<IWatchableFileSystem*>(&fileSystem));
    IChangeSource* first = fileSystem.ChangeSource();
    ASSERT_NE(first, nullptr);
    // Asking again must give the same object, not a new source for each call.
    EXPECT_EQ(fileSystem.ChangeSource(), first);
    EXPECT_EQ(Text(fileSystem.Root()), m_folder);
}

TEST_F(NativeFileSystemTest, WroteReportsOutsideWritesOnlyWhenObserved)
{
    NativeFileSystem fileSystem(View(m_folder), DefaultAllocator());
    fileSystem.Wrote(u8"unobserved"); // no observer: nothing to call
    Observe(fileSystem);
    fileSystem.Wrote(u8"by/other/means.txt");
    // The earlier unobserved path is not delivered later, and no such file exists on disk, so
    // Wrote passes on the path alone.
    EXPECT_EQ(m_written, std::vector<std::string>{"by/other/means.txt"});
}

} // namespace
} // namespace foundation::vfs
