/*
 * Runs the file helpers against a real temporary folder: the executable's directory, whole-file
 * reads, directory creation, setting files aside, atomic and cache writes, and listing. The
 * fixture supplies paths and independent ways to write, read and list files through the standard
 * library, so results are not judged by the code under test. Failure tests look at the return
 * value and then at the disk, where old content must survive and no temporary file may remain.
 * Some tests change state of the whole process, such as the umask or the file size limit, and must
 * put it back.
 */
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/Core/System/System.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace foundation::core
{
namespace
{

namespace fs = std::filesystem;
using testing::CountingAllocator;

using ::foundation::testing::Bytes;
using ::foundation::testing::Text;
using ::foundation::testing::View;

// A fresh folder per test, removed with its content.
class FileHelpersTest : public ::foundation::testing::TempFolderTest
{
protected:
    FileHelpersTest() : ::foundation::testing::TempFolderTest("file-helpers") {}

    std::string PathOf(std::string const& name) const { return m_folder + "/" + name; }

    // The path of `name` with a NUL and `tail` behind it: the system would
    // stop at the NUL and act on `name`.
    std::string PathWithNul(std::string const& name, std::string const& tail) const
    {
        // The NUL is added as a one-character string, because appending a "\0" literal would add
        // nothing.
        return PathOf(name) + std::string(1, '\0') + tail;
    }

    // Returns void because ASSERT macros need that. A failure here ends only Put, not the calling
    // test. The stream closes on return, so the content is on disk for the next step.
    static void Put(std::string const& path, std::string const& content)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        ASSERT_TRUE(file.good()) << path;
        file << content;
    }

    // A file that cannot be opened gives an empty string too, so a comparison with empty content
    // does not prove that the file exists.
    static std::string Get(std::string const& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    // The order is whatever the file system gives; a test that expects more than one name has to
    // sort first. The entries "." and ".." are not included.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::vector<std::string> TemporaryFiles() const
    {
        std::vector<std::string> names;
        for (std::string const& name : Entries())
        {
            // The size check comes first, as the subtraction would wrap around for names shorter
            // than four characters.
            if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
                names.push_back(name);
        }
        return names;
    }
};

// Executable directory -------------------------------------------------------

TEST(ExecutableDirectoryTests, ParentIsEverythingBeforeTheLastSeparator)
{
    struct Case
    {
        char const* path;
        char const* parent;
    };
    // Both kinds of slash count as separators, whatever the platform, and the last one of either
    // kind decides. A path ending in a separator loses only that separator.
    Case const cases[] = {
        {"/opt/game/player", "/opt/game"},
        {"/player", ""}, // a program in the root directory
        {"player", ""},
        {"", ""},
        {"C:\\Games\\player.exe", "C:\\Games"},
        {"/opt/mixed\\dir/player", "/opt/mixed\\dir"},
        {"/opt/game/", "/opt/game"},
    };
    for (Case const& entry : cases)
    {
        EXPECT_EQ(
            Text(detail::ParentDirectoryOf(BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(entry.path)))),
            entry.parent)
            << entry.path;
    }
}

TEST(ExecutableDirectoryTests, IsTheFolderThatHoldsTheRunningTestProgram)
{
    // On Linux this link points to the running program, which gives an answer that does not pass
    // through the helper.
    std::string const expected = fs::read_symlink("/proc/self/exe").parent_path().string();
    BasicString<char8_t> const directory = GetExecutableDirectory();
    EXPECT_EQ(Text(directory.View()), expected);
    // The result carries no trailing separator, so whoever appends a name has to add one.
    EXPECT_NE(directory.View()[directory.Size() - 1], u8'/');
}

// Whole-file read ------------------------------------------------------------

using ReadFileTests = FileHelpersTest;

// The alias gives these tests a suite name of their own while they share the fixture; the same is
// done for the groups below.
TEST_F(ReadFileTests, MissingFileIsNotFoundAndAllocatesNothing)
{
    CountingAllocator allocator;
    auto result = ReadFile(View(PathOf("missing.bin")), allocator);
    ASSERT_FALSE(result.HasValue());
    EXPECT_EQ(result.Error(), ErrorCode::NotFound);
    EXPECT_EQ(allocator.allocations, 0);
}

TEST_F(ReadFileTests, EmptyFileGivesAnEmptyArrayWithoutStorage)
{
    Put(PathOf("empty.bin"), "");
    CountingAllocator allocator;
    auto result = ReadFile(View(PathOf("empty.bin")), allocator);
    ASSERT_TRUE(result.HasValue());
    EXPECT_EQ(result.Value().Size(), 0u);
    EXPECT_EQ(result.Value().Capacity(), 0u);
    // An empty file is a success with a null data pointer, so callers must go by HasValue and
    // Size, not by the pointer.
    EXPECT_EQ(result.Value().Data(), nullptr);
    EXPECT_EQ(allocator.allocations, 0);
}

TEST_F(ReadFileTests, WholeContentArrivesInOneExactBlockOfTheGivenAllocator)
{
    std::string content(300000, '\0');
    // Since 7 is odd, the values 3, 10, 17 and so on pass through all 256 bytes. NULs and line
    // ends are therefore part of the content and must arrive unchanged.
    for (usize index = 0; index < content.size(); ++index)
        content[index] = static_cast<char>((index * 7 + 3) & 0xFF);
    Put(PathOf("data.bin"), content);

    CountingAllocator allocator;
    {
        // The result lives in its own block so that its storage is released before the live count
        // is checked.
        auto result = ReadFile(View(PathOf("data.bin")), allocator);
        ASSERT_TRUE(result.HasValue());
        Array<std::byte> const& bytes = result.Value();
        ASSERT_EQ(bytes.Size(), content.size());
        // Capacity equal to size, together with the single allocation, shows that the block was
        // sized once from the file and never grown.
        EXPECT_EQ(bytes.Capacity(), content.size());
        EXPECT_EQ(std::memcmp(bytes.Data(), content.data(), content.size()), 0);
        EXPECT_EQ(allocator.allocations, 1);
        EXPECT_EQ(allocator.lastSize, content.size());
        EXPECT_EQ(allocator.lastAlignment, 1u);
    }
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(ReadFileTests, PathWithANulOfItsOwnIsNotFoundEvenWhenItsFirstPartExists)
{
    Put(PathOf("real.bin"), "content");
    // real.bin exists, so a path cut at the NUL would open it and succeed. The whole view has to
    // be checked before it becomes a C string.
    std::string const path = PathWithNul("real.bin", "tail");
    CountingAllocator allocator;
    auto result = ReadFile(View(path), allocator);
    ASSERT_FALSE(result.HasValue());
    EXPECT_EQ(result.Error(), ErrorCode::NotFound);
}

// Directory chains -----------------------------------------------------------

using CreateDirectoriesTests = FileHelpersTest;

TEST_F(CreateDirectoriesTests, MakesEveryMissingAncestor)
{
    struct Case
    {
        char const* path;
        std::vector<char const*> made;
    };
    // The cases share one folder and run in order: the last repeats the first and shows that
    // existing directories count as success. In "d//e" the doubled separator must not lead to a
    // nameless directory.
    std::vector<Case> const cases = {
        {"a/b/c", {"a", "a/b", "a/b/c"}}, {"d//e", {"d", "d/e"}},
        {"f\\g", {"f", "f\\g"}},                                // on Linux "f\\g" is one name, made beside f
        {"h/i/", {"h", "h/i"}},           {"a/b/c", {"a/b/c"}}, // all there already
    };
    for (Case const& entry : cases)
    {
        EXPECT_TRUE(CreateDirectories(View(PathOf(entry.path)))) << entry.path;
        for (char const* made : entry.made)
            EXPECT_TRUE(fs::is_directory(PathOf(made))) << entry.path << " -> " << made;
    }
    EXPECT_TRUE(fs::is_directory(PathOf("f")));
}

TEST_F(CreateDirectoriesTests, AbsolutePathStartsWithItsFirstNamedDirectory)
{
    // The folder is absolute, so this is /<tmp>/.../abs/x.
    ASSERT_EQ(m_folder[0], '/');
    EXPECT_TRUE(CreateDirectories(View(PathOf("abs/x"))));
    EXPECT_TRUE(fs::is_directory(PathOf("abs/x")));
    // The root has no named part to create and already exists, so this succeeds.
    EXPECT_TRUE(CreateDirectories(View(std::string("/"))));
}

TEST_F(CreateDirectoriesTests, RegularFileInTheWayFailsAndKeepsWhatWasMade)
{
    ASSERT_TRUE(fs::create_directory(PathOf("top")));
    Put(PathOf("top/file"), "x");
    // The walk meets a regular file where it needs a directory. It must fail there, without
    // replacing the file or removing `top`.
    EXPECT_FALSE(CreateDirectories(View(PathOf("top/file/below"))));
    EXPECT_TRUE(fs::is_regular_file(PathOf("top/file")));
    EXPECT_EQ(Get(PathOf("top/file")), "x");

    Put(PathOf("a"), "file");
    // Something exists under the full name, but it is not a directory, so "already there" is not
    // enough for success. The next call meets the same file as an ancestor.
    EXPECT_FALSE(CreateDirectories(View(PathOf("a"))));
    EXPECT_FALSE(CreateDirectories(View(PathOf("a/b"))));
    EXPECT_TRUE(fs::is_regular_file(PathOf("a")));
}

TEST_F(CreateDirectoriesTests, EmptyPathAndPathWithANulFail)
{
    EXPECT_FALSE(CreateDirectories(BasicStringView<char8_t>()));
    // The separator comes after the NUL, so splitting the path gives a first part that itself
    // contains the NUL.
    std::string const path = PathWithNul("n", "/x");
    EXPECT_FALSE(CreateDirectories(View(path)));
}

// Setting aside --------------------------------------------------------------

using SetAsideTests = FileHelpersTest;

TEST_F(SetAsideTests, TakesTheFirstFreeNameInOrderAndKeepsTheContent)
{
    std::string const path = PathOf("save.xml");
    // The first name has no number and the second starts at 2, so the fourth file set aside ends
    // in -4.
    char const* const expected[] = {"save.xml.unreadable", "save.xml.unreadable-2", "save.xml.unreadable-3",
                                    "save.xml.unreadable-4"};
    int round = 0;
    for (char const* name : expected)
    {
        // Different content in each round would reveal a rename that overwrote a file set aside
        // earlier.
        std::string const content = "broken " + std::to_string(round++);
        Put(path, content);
        CountingAllocator allocator;
        auto result = SetAsideUnreadable(View(path), allocator);
        ASSERT_TRUE(result.HasValue()) << name;
        EXPECT_EQ(Text(result.Value().View()), PathOf(name));
        // The returned path is held in the caller's allocator, which therefore has to outlive it.
        EXPECT_EQ(&result.Value().GetAllocator(), &allocator);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(Get(PathOf(name)), content);
    }
}

// Names are tried in order from the start: with the plain name and -3 taken, -2 is used, not a
// number after the highest.
TEST_F(SetAsideTests, GapInTheTakenNamesIsFilledFirst)
{
    std::string const path = PathOf("save.xml");
    Put(path + ".unreadable", "1");
    Put(path + ".unreadable-3", "3");
    Put(path, "now");
    CountingAllocator allocator;
    auto result = SetAsideUnreadable(View(path), allocator);
    ASSERT_TRUE(result.HasValue());
    EXPECT_EQ(Text(result.Value().View()), path + ".unreadable-2");
    EXPECT_EQ(Get(path + ".unreadable-3"), "3");
}

TEST_F(SetAsideTests, MissingFileIsInternalAndLeavesNothingAllocated)
{
    CountingAllocator allocator;
    {
        auto result = SetAsideUnreadable(View(PathOf("save.xml")), allocator);
        ASSERT_FALSE(result.HasValue());
        // Here a missing file is Internal, unlike ReadFile, which reports NotFound.
        EXPECT_EQ(result.Error(), ErrorCode::Internal);
    }
    EXPECT_EQ(allocator.live, 0);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(SetAsideTests, PathWithANulOfItsOwnNeverMovesTheFileItsFirstPartNames)
{
    Put(PathOf("save.xml"), "keep");
    // Cut at the NUL, this names save.xml, and a rename would move a file the caller never named.
    std::string const path = PathWithNul("save.xml", ".other");
    CountingAllocator allocator;
    auto result = SetAsideUnreadable(View(path), allocator);
    ASSERT_FALSE(result.HasValue());
    EXPECT_EQ(result.Error(), ErrorCode::Internal);
    EXPECT_EQ(Get(PathOf("save.xml")), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"save.xml"});
}

// Temporary names and atomic writes -------------------------------------------

using AtomicWriteTests = FileHelpersTest;

TEST_F(AtomicWriteTests, TemporaryNameCarriesProcessIdAndAFreshCounter)
{
    std::string const path = PathOf("target.bin");
    CountingAllocator allocator;
    BasicString<char8_t> const first = TemporaryPathFor(View(path), allocator);
    BasicString<char8_t> const second = TemporaryPathFor(View(path), allocator);
    EXPECT_EQ(&first.GetAllocator(), &allocator);

    // For process 1234 and counter 7 the name is target.bin.1234-7.tmp. The process id keeps two
    // processes apart, the counter two writes within one process. The temporary file sits beside
    // its target, so the rename stays within one folder.
    std::string const prefix = path + "." + std::to_string(static_cast<unsigned long long>(getpid())) + "-";
    auto counterOf = [&](BasicString<char8_t> const& name) -> unsigned long long
    {
        std::string const text = Text(name.View());
        EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
        EXPECT_EQ(text.substr(text.size() - 4), ".tmp") << text;
        // Cuts the prefix and the four characters of ".tmp", leaving the counter.
        std::string const digits = text.substr(prefix.size(), text.size() - prefix.size() - 4);
        EXPECT_FALSE(digits.empty());
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << text;
        return std::stoull(digits);
    };
    // Exactly one higher, which holds only as long as nothing else in the process asks for a
    // temporary name between the two calls.
    EXPECT_EQ(counterOf(second), counterOf(first) + 1);
}

TEST_F(AtomicWriteTests, ReplacesTheTargetAndLeavesNoTemporaryFile)
{
    std::string const path = PathOf("settings.xml");
    CountingAllocator allocator;
    EXPECT_EQ(WriteFileAtomic(View(path), Bytes("first"), allocator, FileAccess::Shared), ErrorCode::Ok);
    EXPECT_EQ(Get(path), "first");
    EXPECT_EQ(WriteFileAtomic(View(path), Bytes("second, longer"), allocator, FileAccess::Shared), ErrorCode::Ok);
    EXPECT_EQ(Get(path), "second, longer");
    // An empty span is valid content: the target is replaced by a file of zero bytes, not left as
    // it was.
    EXPECT_EQ(WriteFileAtomic(View(path), Span<std::byte const>(), allocator, FileAccess::Shared), ErrorCode::Ok);
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    // Looks at the whole folder and not just for .tmp names, so a leftover under any name would
    // show.
    EXPECT_EQ(Entries(), std::vector<std::string>{"settings.xml"});
    EXPECT_EQ(allocator.live, 0);
}

// A cache file is not flushed, which no test can see; what it shares with
// the atomic write and adds to it can.
TEST_F(AtomicWriteTests, ACacheFileMakesItsFoldersAndReplacesTheOldOneWhole)
{
    // Neither folder exists yet. WriteCacheFile creates them, while WriteFileAtomic fails when the
    // folder is missing, as a test below shows.
    std::string const folder = PathOf("cache/shaders");
    std::string const path = folder + "/entry.bin";
    CountingAllocator allocator;
    EXPECT_EQ(WriteCacheFile(View(path), Bytes("first"), allocator), ErrorCode::Ok);
    EXPECT_EQ(Get(path), "first");
    EXPECT_EQ(WriteCacheFile(View(path), Bytes("second, longer"), allocator), ErrorCode::Ok);
    EXPECT_EQ(Get(path), "second, longer");
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"entry.bin"});
    // A file where a folder must be.
    Put(PathOf("plain"), "old");
    EXPECT_EQ(WriteCacheFile(View(PathOf("plain/entry.bin")), Bytes("x"), allocator), ErrorCode::Internal);
    EXPECT_EQ(Get(PathOf("plain")), "old");
    // Two entries are expected now, so they are sorted before the comparison.
    std::vector<std::string> top = Entries();
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"cache", "plain"}));
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(AtomicWriteTests, PermissionBitsFollowTheAccess)
{
    // The mask can only be read by setting a new one, so it is set to 0 and put back at once. It
    // belongs to the whole process: a file created by another thread in between would get the
    // wrong bits.
    mode_t const mask = umask(0);
    umask(mask);

    std::string const path = PathOf("data.bin");
    CountingAllocator allocator;
    ASSERT_EQ(WriteFileAtomic(View(path), Bytes("shared"), allocator, FileAccess::Shared), ErrorCode::Ok);
    // The word struct is needed because the function stat has the same name and hides the type.
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The system takes the mask's bits away from 0644: a mask of 0022 leaves 0644, one of 0077
    // leaves 0600.
    EXPECT_EQ(status.st_mode & 0777, 0644u & ~mask);

    // Over an existing shared file the new one is still owner-only.
    ASSERT_EQ(WriteFileAtomic(View(path), Bytes("secret"), allocator, FileAccess::OwnerOnly), ErrorCode::Ok);
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The bits come from the requested access and not from the file being replaced, which was
    // readable by others a moment ago.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(Get(path), "secret");
}

TEST_F(AtomicWriteTests, FailedRenameLeavesTheTargetAndNoTemporaryFile)
{
    // A directory with content cannot be replaced by a file.
    std::string const path = PathOf("occupied");
    ASSERT_TRUE(fs::create_directory(path));
    Put(path + "/inside", "old");
    CountingAllocator allocator;
    // The failure comes at the last step, when the temporary file is already written, so the
    // helper has to remove it itself.
    EXPECT_EQ(WriteFileAtomic(View(path), Bytes("new"), allocator, FileAccess::Shared), ErrorCode::Internal);
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_EQ(Get(path + "/inside"), "old");
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(AtomicWriteTests, MissingFolderAndPathWithANulAreInternalAndCreateNothing)
{
    CountingAllocator allocator;
    EXPECT_EQ(WriteFileAtomic(View(PathOf("no/such/folder.bin")), Bytes("x"), allocator, FileAccess::Shared),
              ErrorCode::Internal);
    // Cut at the NUL, this would create t.bin; the empty folder below shows that neither call left
    // anything behind.
    std::string const withNul = PathWithNul("t.bin", "x");
    EXPECT_EQ(WriteFileAtomic(View(withNul), Bytes("x"), allocator, FileAccess::Shared), ErrorCode::Internal);
    EXPECT_TRUE(Entries().empty());
}

// Limits the size of files this process may write, for one test.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with an error instead, so this must come before the limit is set.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_valid = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        // Starts from the old values so that only the soft limit changes. The hard limit stays,
        // because an unprivileged process could not raise it again.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_valid = m_valid && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Lifts the limit before the old signal handler returns; the other way round, a write in
    // between could end the process.
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // False when the limit could not be read or set; a test must check it, or it would run without
    // any limit.
    bool IsValid() const { return m_valid; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_valid = false;
};

TEST_F(AtomicWriteTests, ShortWriteFailsAndLeavesTheOldTargetAndNoTemporaryFile)
{
    std::string const path = PathOf("save.xml");
    Put(path, "old content");
    // 4096 bytes against a limit of 64: the write of the temporary file stops partway, before the
    // target is touched.
    std::string const content(4096, 'n');
    CountingAllocator allocator;
    ErrorCode result = ErrorCode::Ok;
    {
        // Confined to a block because the limit applies to every file this process writes. A
        // failing ASSERT also leaves through the destructor and restores it.
        ScopedFileSizeLimit limit(64);
        ASSERT_TRUE(limit.IsValid());
        result = WriteFileAtomic(View(path), Bytes(content), allocator, FileAccess::Shared);
    }
    EXPECT_EQ(result, ErrorCode::Internal);
    EXPECT_EQ(Get(path), "old content");
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(AtomicWriteTests, ConcurrentWritersOfOneTargetBothSucceedAndOneWholeContentWins)
{
    std::string const path = PathOf("shared.bin");
    // Different letters and lengths make any mixture visible: a short content over the start of
    // the long one, or a cut-off file, equals neither string.
    std::string const contents[2] = {std::string(256 * 1024, 'a'), std::string(200 * 1024, 'b')};
    for (int round = 0; round < 10; ++round)
    {
        // Preset to a value that is not success, so a thread that never stored its result would
        // fail the test.
        ErrorCode results[2] = {ErrorCode::Unknown, ErrorCode::Unknown};
        auto writer = [&](int index)
        {
            // Each thread has its own allocator and its own slot in `results`, so the only thing
            // they compete for is the target file. The slots are read after both joins.
            CountingAllocator allocator;
            results[index] = WriteFileAtomic(View(path), Bytes(contents[index]), allocator, FileAccess::Shared);
        };
        std::thread first(writer, 0);
        std::thread second(writer, 1);
        first.join();
        second.join();
        EXPECT_EQ(results[0], ErrorCode::Ok);
        EXPECT_EQ(results[1], ErrorCode::Ok);
        std::string const now = Get(path);
        // Which writer comes last is open, so either content is right as long as it is whole.
        EXPECT_TRUE(now == contents[0] || now == contents[1]) << "round " << round << ", " << now.size() << " bytes";
    }
    EXPECT_TRUE(TemporaryFiles().empty());
}

// Directory listing ----------------------------------------------------------

using ListDirectoryTests = FileHelpersTest;

// The set makes the comparison independent of the listing order but swallows duplicates, so
// `calls` counts reports separately.
struct Listed
{
    std::set<std::pair<std::string, bool>> entries;
    int calls = 0;
};

// Callback for ListDirectory; `userData` must point to a Listed that lives until the listing
// returns. The name is stored as a std::string, so the set does not depend on the view afterwards.
void Collect(void* userData, BasicStringView<char8_t> name, bool isDirectory)
{
    auto* listed = static_cast<Listed*>(userData);
    ++listed->calls;
    listed->entries.emplace(Text(name), isDirectory);
}

TEST_F(ListDirectoryTests, ReportsFilesAndFoldersWithTheirFlagButNotDotEntries)
{
    Put(PathOf("plain.txt"), "x");
    Put(PathOf(".hidden"), "y");
    ASSERT_TRUE(fs::create_directory(PathOf("sub")));
    Listed listed;
    EXPECT_TRUE(ListDirectory(View(m_folder), &Collect, &listed));
    std::set<std::pair<std::string, bool>> const expected = {{"plain.txt", false}, {".hidden", false}, {"sub", true}};
    EXPECT_EQ(listed.entries, expected);
    // Three calls for three entries: none was reported twice, and "." and ".." were left out,
    // though .hidden, which also begins with a dot, was not.
    EXPECT_EQ(listed.calls, 3);
}

TEST_F(ListDirectoryTests, MissingDirectoryFailsWithoutCallingBack)
{
    Listed listed;
    EXPECT_FALSE(ListDirectory(View(PathOf("missing")), &Collect, &listed));
    Put(PathOf("file"), "x");
    // A path that exists but is a regular file fails just like a missing one. The count below
    // covers both calls.
    EXPECT_FALSE(ListDirectory(View(PathOf("file")), &Collect, &listed));
    EXPECT_EQ(listed.calls, 0);
}

TEST_F(ListDirectoryTests, NullCallbackListsNothingAndDoesNotCrash)
{
    Put(PathOf("plain.txt"), "x");
    // The directory is still a valid one, so the result is true even though there is nobody to
    // report to.
    EXPECT_TRUE(ListDirectory(View(m_folder), nullptr, nullptr));
}

} // namespace
} // namespace foundation::core
