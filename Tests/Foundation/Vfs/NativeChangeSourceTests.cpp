/*
 * Tests a change source, which finds out what happened in tracked folders by comparing a stored
 * baseline of files with what a poll sees. The fixture mounts a folder of its own, and the tests
 * alter it directly on disk, not through the mounted file system. The order of calls decides the
 * results: tracking a root takes the files present as the baseline, a poll reports the differences
 * and moves the baseline on, and untracking or rebuilding takes a new baseline without reporting.
 * A change therefore has to fall between the last of these calls and the next poll to be seen.
 */
#include "Foundation/Vfs/NativeChangeSource.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Vfs/PakBuilder.h"
#include "Foundation/Vfs/PakFileSystem.h"
#include "Foundation/Vfs/VfsTestSupport.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace foundation::vfs
{
namespace
{

using core::Array;
using core::DefaultAllocator;
using namespace testing;

class NativeChangeSourceTest : public TemporaryFolderTest
{
protected:
    // The mounted folder is a subfolder of the test folder, so that a test can keep things beside
    // it, such as the "outside-" folders or an archive, that the mount does not cover. The base
    // set-up has to run first, since the path is built from m_folder.
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        fs::create_directories(PathOf("root"));
        m_fileSystem.emplace(View(m_folder + "/root"), DefaultAllocator());
    }

    // Destroys the file system before the base class tears down the folder it is mounted on.
    void TearDown() override
    {
        m_fileSystem.reset();
        TemporaryFolderTest::TearDown();
    }

    fs::path File(std::string const& relative) const { return PathOf("root/" + relative); }

    // Moves the modification time by whole seconds, so that the one-second
    // resolution cannot hide or fake a change.
    void Touch(std::string const& relative, int seconds) const
    {
        fs::last_write_time(File(relative), fs::last_write_time(File(relative)) + std::chrono::seconds(seconds));
    }

    // Polls into a fresh array, so the returned paths come from this one poll. The poll's own
    // result goes to grew, which may be null when a test does not need it.
    std::vector<std::string> Poll(IChangeSource& source, bool* grew = nullptr)
    {
        Array<core::String> out;
        bool const result = source.Poll(out);
        if (grew != nullptr)
            *grew = result;
        std::vector<std::string> paths;
        for (core::String const& path : out)
            paths.push_back(Text(path.View()));
        return paths;
    }

    // Optional because the mount path is not known until SetUp has run.
    std::optional<NativeFileSystem> m_fileSystem;
};

TEST_F(NativeChangeSourceTest, TrackingTakesPresentFilesAsTheBaseline)
{
    Put(File("content/a.txt"), "a");
    Put(File("content/deep/b.txt"), "b");
    NativeChangeSource source(*m_fileSystem);
    source.Track(u8"content");
    // Starts as true, so the false expected below must have come from the poll.
    bool grew = true;
    EXPECT_TRUE(Poll(source, &grew).empty());
    EXPECT_FALSE(grew);
}

TEST_F(NativeChangeSourceTest, NewFileIsReportedOnceWithItsFileSystemPath)
{
    fs::create_directories(File("content"));
    NativeChangeSource source(*m_fileSystem);
    source.Track(u8"content");
    // The subfolder "deep" is new as well: files are found in folders made after tracking began.
    Put(File("content/deep/new.txt"), "new");
    bool grew = false;
    EXPECT_EQ(Poll(source, &grew), std::vector<std::string>{"content/deep/new.txt"});
    EXPECT_TRUE(grew);
    EXPECT_TRUE(Poll(source).empty());
}

TEST_F(NativeChangeSourceTest, PollAppendsWithoutClearing)
{
    fs::create_directories(File("content"));
    NativeChangeSource source(*m_fileSystem);
    source.Track(u8"content");
    Put(File("content/new.txt"), "new");
    Array<core::String> out;
    out.PushBack(core::String(u8"earlier"));
    EXPECT_TRUE(source.Poll(out));
    ASSERT_EQ(out.Size(), 2u);
    EXPECT_EQ(Text(out[0].View()), "earlier");
    // The array still holds two entries, yet the result is false: it tells whether this poll added
    // something, not whether the array has content.
    EXPECT_FALSE(source.Poll(out));
    EXPECT_EQ(out.Size(), 2u);
}

TEST_F(NativeChangeSourceTest, ChangeIsSizeOrWholeSecondOfModificationTime)
{
    Put(File("content/file.txt"), "four");
    NativeChangeSource source(*m_fileSystem);
    source.Track(u8"content");
    auto const stamp = fs::last_write_time(File("content/file.txt"));

    // Same size, same second: invisible to a snapshot of size and seconds.
    Put(File("content/file.txt"), "FOUR");
    // Writing the file again may have moved its time, so the old stamp is put back. "four" and
    // "FOUR" are both 4 bytes, which leaves nothing to tell them apart.
    fs::last_write_time(File("content/file.txt"), stamp);
    EXPECT_TRUE(Poll(source).empty());

    Put(File("content/file.txt"), "longer");
    // With the time restored, the growth from 4 to 6 bytes is the one difference left.
    fs::last_write_time(File("content/file.txt"), stamp);
    EXPECT_EQ(Poll(source), std::vector<std::string>{"content/file.txt"});

    // The reverse case: the size stays at 6 bytes and the time alone moves.
    Touch("content/file.txt", 5);
    EXPECT_EQ(Poll(source), std::vector<std::string>{"content/file.txt"});
    EXPECT_TRUE(Poll(source).empty());
}

TEST_F(NativeChangeSourceTest, RemovedFilesComeAfterNewAndModifiedOnesAndOnlyOnce)
{
    Put(File("content/kept.txt"), "kept");
    Put(File("content/gone-1.txt"), "1");
    Put(File("content/sub/gone-2.txt"), "2");
    NativeChangeSource source(*m_fileSystem);
    source.Track(u8"content");

    Touch("content/kept.txt", 10);
    Put(File("content/added.txt"), "added");
    fs::remove(File("content/gone-1.txt"));
    // Removing a folder is reported through the file that was in it; the folder has no entry of
    // its own.
    fs::remove_all(File("content/sub"));

    std::vector<std::string> const reported = Poll(source);
    // An assertion that ends the test, because the ranges below step two entries past begin() and
    // need them to exist.
    ASSERT_EQ(reported.size(), 4u);
    std::vector<std::string> changed(reported.begin(), reported.begin() + 2);
    std::vector<std::string> removed(reported.begin() + 2, reported.end());
    // Sorting within each half leaves the order inside a group open, while the split at two still
    // checks that removals come last.
    std::sort(changed.begin(), changed.end());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{"content/added.txt", "content/kept.txt"}));
    EXPECT_EQ(removed, (std::vector<std::string>{"content/gone-1.txt", "content/sub/gone-2.txt"}));
    EXPECT_TRUE(Poll(source).empty());

    // Back again after being gone: new once more.
    Put(File("content/gone-1.txt"), "1");
    EXPECT_EQ(Poll(source), std::vector<std::string>{"content/gone-1.txt"});
}

// What the file system did between two polls, and what a poll reports.
TEST_F(NativeChangeSourceTest, ReportsWhatTheFileSystemDid)
{
    struct Case
    {
        char const* what;
        std::vector<std::string> before;
        // A plain function pointer, so the lambdas cannot capture and are handed both folders
        // instead.
        void (*act)(fs::path const& root, fs::path const& outside);
        // Relative to the case's folder and compared in order, so a renamed folder lists its new
        // path before its old one.
        std::vector<std::string> reported;
    };
    Case const cases[] = {
        {"a folder moved in", {}, [](fs::path const& root, fs::path const& outside)
         {
             Put(outside / "moved/x.txt", "x");
             fs::rename(outside / "moved", root / "moved");
         },
         {"moved/x.txt"}},
        {"a folder moved out", {"old/y.txt"}, [](fs::path const& root, fs::path const& outside)
         { fs::rename(root / "old", outside / "old"); },
         {"old/y.txt"}},
        {"a file renamed over another", {"b.txt"}, [](fs::path const& root, fs::path const&)
         {
             // The file starts as "1", so 6 bytes against 1 shows a change even within the same
             // second. The temporary name comes and goes between polls and is not reported.
             Put(root / "b.tmp", "longer");
             fs::rename(root / "b.tmp", root / "b.txt");
         },
         {"b.txt"}},
        {"a file deleted and made again", {"c.txt"}, [](fs::path const& root, fs::path const&)
         {
             // Gone and back before the poll counts as one modification, not as a removal plus a
             // new file.
             fs::remove(root / "c.txt");
             Put(root / "c.txt", "longer");
         },
         {"c.txt"}},
        {"a folder renamed inside", {"p/z.txt"}, [](fs::path const& root, fs::path const&)
         { fs::rename(root / "p", root / "q"); },
         {"q/z.txt", "p/z.txt"}},
        {"a link to a folder", {}, [](fs::path const& root, fs::path const& outside)
         {
             // Neither the link nor the file behind it is reported.
             Put(outside / "linked/w.txt", "w");
             fs::create_directory_symlink(outside / "linked", root / "link");
         },
         {}},
    };
    int index = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A folder per case keeps the files of earlier cases out of the tracked root.
        std::string const name = "case" + std::to_string(index++);
        fs::create_directories(File(name));
        fs::create_directories(PathOf("outside-" + name));
        for (std::string const& file : c.before)
            Put(File(name + "/" + file), "1");
        // Tracking sits between writing the "before" files and acting on them, so the former are
        // baseline and the latter is the change.
        NativeChangeSource source(*m_fileSystem);
        source.Track(View(name));
        c.act(File(name), PathOf("outside-" + name));
        std::vector<std::string> expected;
        for (std::string const& path : c.reported)
            expected.push_back(name + "/" + path);
        EXPECT_EQ(Poll(source), expected);
        EXPECT_TRUE(Poll(source).empty());
    }
}

TEST_F(NativeChangeSourceTest, TrackingARootTwiceIsTrackingItOnce)
{
    fs::create_directories(File("content"));
    NativeChangeSource source(*m_fileSystem);
    source.Track(u8"content");
    source.Track(u8"content");
    // Tracks are not counted: one Untrack undoes both calls.
    source.Untrack(u8"content");
    Put(File("content/after.txt"), "x");
    EXPECT_TRUE(Poll(source).empty());
}

TEST_F(NativeChangeSourceTest, UntrackOfAnUnknownRootRebuildsTheBaseline)
{
    fs::create_directories(File("content"));
    NativeChangeSource source(*m_fileSystem);
    source.Track(u8"content");
    Put(File("content/unseen.txt"), "x");
    // Even with no root to drop, the pending "unseen.txt" is absorbed into the new baseline, while
    // "content" stays tracked, as the later file shows.
    source.Untrack(u8"never-tracked");
    EXPECT_TRUE(Poll(source).empty());
    Put(File("content/later.txt"), "y");
    EXPECT_EQ(Poll(source), std::vector<std::string>{"content/later.txt"});
}

TEST_F(NativeChangeSourceTest, UntrackOfOneRootKeepsWatchingTheOther)
{
    fs::create_directories(File("one"));
    fs::create_directories(File("two"));
    NativeChangeSource source(*m_fileSystem);
    source.Track(u8"one");
    source.Track(u8"two");
    Put(File("two/before.txt"), "x");
    // Dropping "one" also swallows the pending change in "two", so a caller that needs it must
    // poll before untracking.
    source.Untrack(u8"one");
    EXPECT_TRUE(Poll(source).empty());
    Put(File("one/ignored.txt"), "x");
    Put(File("two/after.txt"), "x");
    EXPECT_EQ(Poll(source), std::vector<std::string>{"two/after.txt"});
}

TEST_F(NativeChangeSourceTest, OverlappingRootsReportAFileOnce)
{
    fs::create_directories(File("outer/inner"));
    NativeChangeSource source(*m_fileSystem);
    source.Track(u8"outer");
    source.Track(u8"outer/inner");
    Put(File("outer/inner/file.txt"), "x");
    EXPECT_EQ(Poll(source), std::vector<std::string>{"outer/inner/file.txt"});
}

TEST_F(NativeChangeSourceTest, PathsArePlainlyJoinedToTheRoot)
{
    NativeChangeSource emptyRoot(*m_fileSystem);
    emptyRoot.Track(u8"");
    NativeChangeSource trailing(*m_fileSystem);
    // Neither root needs "content" to exist yet; it is created by the Put below.
    trailing.Track(u8"content/");
    Put(File("content/file.txt"), "x");
    EXPECT_EQ(Poll(emptyRoot), std::vector<std::string>{"content/file.txt"});
    // The root "content/" gets another separator before the file name, giving a double slash,
    // whereas the empty root gets none in front.
    EXPECT_EQ(Poll(trailing), std::vector<std::string>{"content//file.txt"});
}

TEST_F(NativeChangeSourceTest, RebuildTakesCurrentFilesAsTheBaseline)
{
    fs::create_directories(File("content"));
    NativeChangeSource source(*m_fileSystem);
    source.Track(u8"content");
    Put(File("content/file.txt"), "x");
    source.RebuildSnapshotFromRoots();
    EXPECT_TRUE(Poll(source).empty());
}

TEST_F(NativeChangeSourceTest, FileSystemThatCannotStatReportsNothing)
{
    // An archive lists its folders but has no stat capability.
    PakBuilder builder;
    builder.Add(u8"content/file.txt", Bytes("x"));
    ASSERT_EQ(builder.Write(View(PathOf("Content.pak").string())), core::ErrorCode::Ok);
    PakFileSystem archive(View(PathOf("Content.pak").string()), DefaultAllocator());
    // Makes sure that the empty poll below is not just the result of an archive that failed to
    // open.
    ASSERT_TRUE(archive.IsValid());
    NativeChangeSource source(archive);
    source.Track(u8"content");
    source.Track(u8"");
    EXPECT_TRUE(Poll(source).empty());
}

TEST_F(NativeChangeSourceTest, FileSystemHandsOutAWorkingSource)
{
    fs::create_directories(File("content"));
    // Reaches the source through the interfaces alone; the pointers are checked before use, and
    // the test does not free them.
    IWatchableFileSystem* watchable = m_fileSystem->AsWatchable();
    ASSERT_NE(watchable, nullptr);
    IChangeSource* source = watchable->ChangeSource();
    ASSERT_NE(source, nullptr);
    source->Track(u8"content");
    Put(File("content/file.txt"), "x");
    EXPECT_EQ(Poll(*source), std::vector<std::string>{"content/file.txt"});
}

} // namespace
} // namespace foundation::vfs
