/*
 * Checks the Linux system layer against the real system: clocks, environment, folders, processes,
 * pages, files, shared libraries and entropy. Tests that touch the disk derive from
 * TempFolderTest, which gives each one its own folder and file helpers that bypass the functions
 * under test. Changes that reach the whole process, such as environment variables and the file
 * mode mask, are put back before a test ends. Many cases fill an output with a marker first, so
 * that a call which must leave it alone can be told from one that wrote to it. Text functions are
 * held to one pattern: a short buffer gets a terminated prefix, and the result is the full length.
 */
#include "Foundation/Core/System/System.h"
#include "Support/ScopedEnvironment.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sys = foundation::core::sys;

namespace
{

using foundation::testing::ScopedEnvironment;

// A fresh folder under /tmp, removed with its content afterwards.
class TempFolderTest : public testing::Test
{
protected:
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a literal.
    void SetUp() override
    {
        char pattern[] = "/tmp/quoravel-sys-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    // Deletes recursively, so a test may leave files, links and subfolders behind.
    void TearDown() override
    {
        std::string const command = "rm -rf '" + m_folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string PathOf(char const* name) const { return m_folder + "/" + name; }
    // The mode is set by chmod after writing, because the mode of a file made by fopen depends on
    // the process's mask. The tests on permissions need the exact bits.
    void WriteFile(std::string const& path, std::string const& content, mode_t mode = 0644) const
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
        chmod(path.c_str(), mode);
    }
    // A file that cannot be opened reads as empty text, the same as an empty file. Where the
    // difference matters, check that the file exists as well.
    std::string ReadFile(std::string const& path) const
    {
        std::string content;
        if (FILE* file = std::fopen(path.c_str(), "rb"))
        {
            char chunk[4096];
            size_t got;
            while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
                content.append(chunk, got);
            std::fclose(file);
        }
        return content;
    }
    // Keeps the permission bits, with set-id and sticky, and drops the file type. A path that
    // cannot be examined gives 0, which no test expects.
    static mode_t ModeOf(std::string const& path)
    {
        struct stat status;
        return stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
    }

    std::string m_folder;
};

// Clocks and system information ------------------------------------------------

TEST(PlatformClockTests, TicksAreMonotonicNanosecondsAndSleepWaitsAtLeastItsTime)
{
    // One tick is one nanosecond, so the sleep of 20 ms below must take at least 20,000,000 ticks.
    EXPECT_EQ(sys::GetTickFrequency(), 1000000000ull);
    uint64_t const before = sys::GetTicks();
    sys::SleepMilliseconds(20);
    uint64_t const after = sys::GetTicks();
    EXPECT_GE(after - before, 20000000ull);
    // The upper limit of five seconds is loose on purpose of load: a busy machine may wake the
    // thread late.
    EXPECT_LT(after - before, 5000000000ull);
}

TEST(PlatformClockTests, UnixTimeAndLocalOffsetFollowTheZone)
{
    int64_t const now = sys::GetUnixTime();
    // The two clocks are read one after the other and may fall on both sides of a full second,
    // hence the tolerance.
    EXPECT_LE(std::abs(now - static_cast<int64_t>(std::time(nullptr))), 2);
    {
        // POSIX counts zones westward, so "UTC-3" lies three hours east of UTC and its offset is
        // +10800 seconds.
        ScopedEnvironment zone("TZ", "UTC-3");
        // The C library takes over a changed TZ here; without this call the old zone could still
        // be in use.
        tzset();
        EXPECT_EQ(sys::GetLocalTimeOffset(now), 3 * 3600);
        // Set directly, inside the scope of the variable above. That scope ends before the last
        // tzset, which therefore sees the restored value.
        setenv("TZ", "UTC", 1);
        tzset();
        EXPECT_EQ(sys::GetLocalTimeOffset(now), 0);
    }
    // The zone is cached; leave the process with its own again.
    tzset();
}

TEST(PlatformInfoTests, ReportsSaneSystemFacts)
{
    EXPECT_GE(sys::LogicalCoreCount(), 1);
    EXPECT_GE(sys::PageSize(), 4096);
    EXPECT_STREQ(sys::GetHostPlatformName(), "Linux64");
    EXPECT_STREQ(sys::ExecutableExtension(), "");
    EXPECT_EQ(sys::ProcessId(), static_cast<int64_t>(getpid()));
}

// Environment and directories --------------------------------------------------

TEST(PlatformEnvironmentTests, SmallBufferGetsWhatFitsAndTheFullLength)
{
    ScopedEnvironment variable("QUORAVEL_SYS_TEST", "abcdef");
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // Four bytes hold three characters and the NUL. The result 6 is not below the buffer size,
    // which tells the caller that the value was cut.
    EXPECT_EQ(sys::GetEnvironmentVariable("QUORAVEL_SYS_TEST", buffer, sizeof(buffer)), 6u);
    EXPECT_STREQ(buffer, "abc");
    // Null with size 0 asks for the length alone.
    EXPECT_EQ(sys::GetEnvironmentVariable("QUORAVEL_SYS_TEST", nullptr, 0), 6u);
}

TEST(PlatformEnvironmentTests, UnsetVariableGivesZeroAndLeavesBuffer)
{
    ScopedEnvironment variable("QUORAVEL_SYS_TEST", nullptr);
    char buffer[4] = {'x', 'y', 'z', '\0'};
    // Zero means there is nothing to read, and the buffer is not even terminated anew: it keeps
    // "xyz".
    EXPECT_EQ(sys::GetEnvironmentVariable("QUORAVEL_SYS_TEST", buffer, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, "xyz");
}

TEST(PlatformEnvironmentTests, SetEnvironmentVariableReplacesTheValue)
{
    ScopedEnvironment variable("QUORAVEL_SYS_TEST", "old");
    ASSERT_TRUE(sys::SetEnvironmentVariable("QUORAVEL_SYS_TEST", "new value"));
    char buffer[32];
    EXPECT_EQ(sys::GetEnvironmentVariable("QUORAVEL_SYS_TEST", buffer, sizeof(buffer)), 9u);
    EXPECT_STREQ(buffer, "new value");
    // An equals sign separates name and value in the environment, so no name can contain one.
    EXPECT_FALSE(sys::SetEnvironmentVariable("BAD=NAME", "x"));
}

TEST(PlatformDirectoryTests, TempDirectoryFallsBackToTmpWhenUnsetOrEmpty)
{
    char buffer[64];
    // Null stands for an unset variable and "" for an empty one. The cast gives both list elements
    // one type, without which the loop's list could not be deduced.
    for (char const* value : {static_cast<char const*>(nullptr), ""})
    {
        ScopedEnvironment tmpdir("TMPDIR", value);
        EXPECT_EQ(sys::GetTempDirectory(buffer, sizeof(buffer)), 4);
        EXPECT_STREQ(buffer, "/tmp");
    }
    ScopedEnvironment tmpdir("TMPDIR", "/var/scratch");
    EXPECT_EQ(sys::GetTempDirectory(buffer, sizeof(buffer)), 12);
    // "/var/scratch" has 12 characters; a size of 5 leaves room for "/var" and the NUL.
    EXPECT_STREQ(buffer, "/var/scratch");
    // Cut short: the complete length says so.
    EXPECT_EQ(sys::GetTempDirectory(buffer, 5), 12);
    EXPECT_STREQ(buffer, "/var");
}

TEST(PlatformDirectoryTests, UserDataDirectoryPrefersXdgThenHome)
{
    // Null means that the variable is unset. An empty XDG_DATA_HOME counts as unset and falls back
    // to HOME, whose folder gets "/.local/share": 7 + 13 = 20 characters. Without a usable HOME
    // the length is 0 and the buffer stays as it was.
    struct Case
    {
        char const* xdg;
        char const* home;
        int32_t length;
        char const* text;
    };
    Case const cases[] = {
        {"/data/xdg", "/home/u", 9, "/data/xdg"},
        {"", "/home/u", 20, "/home/u/.local/share"},
        {nullptr, "/home/u", 20, "/home/u/.local/share"},
        {nullptr, "", 0, "untouched"},
        {nullptr, nullptr, 0, "untouched"},
    };
    for (Case const& c : cases)
    {
        // A null pointer must not reach std::string, so unset variables are spelled out.
        SCOPED_TRACE(std::string("xdg=") + (c.xdg ? c.xdg : "(unset)") + " home=" + (c.home ? c.home : "(unset)"));
        ScopedEnvironment xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnvironment home("HOME", c.home);
        // Filled anew for each case, so that "untouched" cannot be left over from an earlier one.
        char buffer[64] = "untouched";
        EXPECT_EQ(sys::GetUserDataDirectory(buffer, sizeof(buffer)), c.length);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(PlatformDirectoryTests, CurrentDirectoryReportsFullLength)
{
    char expected[4096];
    ASSERT_NE(getcwd(expected, sizeof(expected)), nullptr);
    uint64_t const length = std::strlen(expected);
    char buffer[4096];
    EXPECT_EQ(sys::GetCurrentDirectory(buffer, sizeof(buffer)), length);
    EXPECT_STREQ(buffer, expected);
    char small[2];
    // Two bytes hold one character and the NUL, yet the full length comes back.
    EXPECT_EQ(sys::GetCurrentDirectory(small, sizeof(small)), length);
    EXPECT_EQ(small[1], '\0');
}

TEST(PlatformExecutablePathTests, BothFormsGiveTheRunningBinary)
{
    char buffer[4096];
    uint64_t const length = sys::GetExecutablePath(buffer, sizeof(buffer));
    ASSERT_GT(length, 0u);
    // A length below the buffer size is the sign of a complete path; an equal one would already
    // have lost its last character to the NUL.
    ASSERT_LT(length, sizeof(buffer));
    EXPECT_THAT(buffer, testing::EndsWith("/foundation_core_tests"));
    char direct[4096];
    EXPECT_EQ(sys::ExecutablePath(direct, sizeof(direct)), length);
    EXPECT_STREQ(direct, buffer);
}

TEST(PlatformExecutablePathTests, CutShortPathIsNotReportedAsComplete)
{
    // Asks for the length first. It has to exceed 8, or the buffer of 8 bytes below would not cut
    // the path.
    uint64_t const length = sys::GetExecutablePath(nullptr, 0);
    ASSERT_GT(length, 8u);

    // Too small by a lot and by one byte: the result is the full length, so
    // the caller sees it is at least the buffer size.
    for (uint64_t size : {uint64_t{8}, length})
    {
        SCOPED_TRACE(size);
        std::vector<char> buffer(size, 'x');
        // With a path of 30 characters, a buffer of 30 bytes keeps 29 and the NUL, and the result
        // is still 30.
        EXPECT_EQ(sys::ExecutablePath(buffer.data(), size), length);
        EXPECT_EQ(std::strlen(buffer.data()), size - 1);
    }
    // An exact fit is complete.
    std::vector<char> exact(length + 1, 'x');
    EXPECT_EQ(sys::ExecutablePath(exact.data(), length + 1), length);
    EXPECT_EQ(std::strlen(exact.data()), length);
    // Without any room ExecutablePath gives 0, where GetExecutablePath above gives the length for
    // a null buffer.
    EXPECT_EQ(sys::ExecutablePath(exact.data(), 0), 0u);
    EXPECT_EQ(sys::ExecutablePath(nullptr, 16), 0u);
}

// Paths ------------------------------------------------------------------------

TEST(PlatformPathTests, NormalizePathSeparatorsNeedsRoomForTextAndNul)
{
    char buffer[8] = "zzzzzzz";
    // The literal is three characters, a, backslash and b, so four bytes are the least that works
    // and three are refused.
    EXPECT_TRUE(sys::NormalizePathSeparators("a\\b", buffer, 4));
    EXPECT_STREQ(buffer, "a/b");
    char untouched[8] = "zzzzzzz";
    EXPECT_FALSE(sys::NormalizePathSeparators("a\\b", untouched, 3));
    // Empty text is refused like null, so a caller cannot take false to mean only a lack of room.
    EXPECT_FALSE(sys::NormalizePathSeparators("", untouched, 8));
    EXPECT_FALSE(sys::NormalizePathSeparators(nullptr, untouched, 8));
    EXPECT_FALSE(sys::NormalizePathSeparators("a", nullptr, 8));
    EXPECT_FALSE(sys::NormalizePathSeparators("a", untouched, 0));
    // None of the refused calls wrote a partial result.
    EXPECT_STREQ(untouched, "zzzzzzz");
    // Separators are replaced one for one: the doubled pair at the start stays doubled and the
    // existing slash stays as it is.
    EXPECT_TRUE(sys::NormalizePathSeparators("\\\\x\\y/z", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "//x/y/z");
}

// Processes --------------------------------------------------------------------

TEST(PlatformProcessTests, ExitStatusesAndFailedStarts)
{
    // The arguments do not include the program's own name, and the count is passed apart since the
    // array has no null at its end.
    char const* exitThree[] = {"-c", "exit 3"};
    EXPECT_EQ(sys::RunProcess("/bin/sh", exitThree, 2, nullptr, 0), 3);
    // The shell kills itself: $$ is its own process id. A process ended by a signal has no exit
    // status, so the result is -1.
    char const* killed[] = {"-c", "kill -9 $$"};
    EXPECT_EQ(sys::RunProcess("/bin/sh", killed, 2, nullptr, 0), -1);
    // A program that does not exist never looks like one exiting with 127.
    EXPECT_EQ(sys::RunProcess("/nonexistent/program", nullptr, 0, nullptr, 0), -1);
    // An empty or null program gives the same -1 as one that cannot be started.
    EXPECT_EQ(sys::RunProcess("", nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(sys::RunProcess(nullptr, nullptr, 0, nullptr, 0), -1);
    // Executed by path: a bare name is not looked up on the search path.
    EXPECT_EQ(sys::RunProcess("sh", exitThree, 2, nullptr, 0), -1);
}

TEST(PlatformProcessTests, CapturesStandardOutputAndErrorWithStandardInputEmpty)
{
    // The cat ends at once only if its input is empty. With an inherited terminal or open pipe it
    // would wait, and "end" would never be printed. Both output streams land in one buffer, in the
    // order written.
    char const* arguments[] = {"-c", "echo out; echo err 1>&2; cat; echo end"};
    char output[256] = "stale";
    EXPECT_EQ(sys::RunProcess("/bin/sh", arguments, 2, output, sizeof(output)), 0);
    EXPECT_STREQ(output, "out\nerr\nend\n");
}

TEST(PlatformProcessTests, TalkativeChildIsDrainedAndOutputKeepsFirstBytes)
{
    // Far more than a pipe holds: the call must not block.
    char const* arguments[] = {"-c", "i=0; while [ $i -lt 20000 ]; do echo 0123456789; i=$((i+1)); done"};
    // The child writes 20000 lines of 11 bytes, 220,000 in all. The buffer keeps the first 15 and
    // a NUL: one whole line of 11 and four digits of the next.
    char output[16];
    EXPECT_EQ(sys::RunProcess("/bin/sh", arguments, 2, output, sizeof(output)), 0);
    EXPECT_STREQ(output, "0123456789\n0123");
}

TEST(PlatformProcessTests, ArgumentsBeyondTheSixtySecondAreDropped)
{
    // The pointers are collected in a second loop, after the list of texts has stopped growing.
    // Growth can move the strings, and a pointer taken earlier would then dangle.
    std::vector<std::string> texts;
    std::vector<char const*> arguments;
    for (int i = 0; i < 70; ++i)
        texts.push_back("a" + std::to_string(i));
    for (std::string const& text : texts)
        arguments.push_back(text.c_str());
    std::string expected;
    // Of a0 to a69 the first 62 remain, so the last word echoed is a61.
    for (int i = 0; i < 62; ++i)
        expected += (i == 0 ? "" : " ") + texts[i];
    expected += "\n";

    char output[1024];
    // The call succeeds although eight arguments were dropped; the result gives no sign of it.
    EXPECT_EQ(sys::RunProcess("/bin/echo", arguments.data(), 70, output, sizeof(output)), 0);
    EXPECT_EQ(std::string(output), expected);
    // A negative count is taken as no arguments, and echo prints just its newline.
    EXPECT_EQ(sys::RunProcess("/bin/echo", arguments.data(), -5, output, sizeof(output)), 0);
    EXPECT_STREQ(output, "\n");
}

TEST(PlatformProcessTests, ArgumentsReachTheProgramVerbatimWithoutAShell)
{
    // A shell would run the command, split at the semicolon and expand the star. Echo joins its
    // arguments with one space, so the text comes back unchanged only if nothing interpreted it.
    char const* arguments[] = {"$(touch /tmp/never)", "a b;c", "*"};
    char output[256];
    EXPECT_EQ(sys::RunProcess("/bin/echo", arguments, 3, output, sizeof(output)), 0);
    EXPECT_STREQ(output, "$(touch /tmp/never) a b;c *\n");
}

// The pipes a started program holds beyond its standard three descriptors,
// as "descriptor -> pipe:[inode]" lines.
std::vector<std::string> PipesOfAStartedProgram()
{
    // The slash at the end makes ls list the folder's entries. /proc/self is the listing program
    // itself, so its output shows what a started program really holds.
    char const* arguments[] = {"-c", "ls -l /proc/self/fd/"};
    char output[4096];
    EXPECT_EQ(sys::RunProcess("/bin/sh", arguments, 2, output, sizeof(output)), 0);
    std::vector<std::string> pipes;
    char const* line = output;
    // Each listed link reads like "... 5 -> pipe:[123]", and the search stops at the arrow behind
    // the descriptor number.
    while (char const* arrow = std::strstr(line, " -> pipe:"))
    {
        // Walks back from the arrow to the character after the previous space, which is the start
        // of the number. For "5 -> pipe:[123]" that is the 5; the comparison with the buffer's
        // start bounds the walk.
        char const* start = arrow;
        while (start > output && start[-1] != ' ')
            --start;
        char const* end = std::strchr(arrow, '\n');
        // atoi stops at the space after the number. Descriptors 0 to 2 are left out, since the
        // call itself connects those.
        if (std::atoi(start) > 2)
            pipes.emplace_back(start, end != nullptr ? end : arrow + std::strlen(arrow));
        // Goes on behind this line. If the last line has no newline, one step past the arrow is
        // enough to keep it from being found again.
        line = end != nullptr ? end : arrow + 1;
    }
    return pipes;
}

TEST(PlatformProcessTests, ProgramStartedMeanwhileInheritsNoPipeOfAnotherCall)
{
    // One call waits on a slow program's output while a second call starts
    // another program. Had that program inherited the first call's pipe ends,
    // a write end among them would keep the first call reading until the
    // second program ended.
    std::vector<std::string> const alone = PipesOfAStartedProgram();

    // Shared with the thread by address, so it must live until the join. The -2 is neither an exit
    // status nor the -1 of a failed start, and shows if the thread never stored a result.
    struct SlowCall
    {
        char output[64];
        int32_t result = -2;
    } slow;
    // The lambda captures nothing, which lets it convert to a plain function pointer; its data
    // comes through the argument.
    sys::ThreadHandle const thread = sys::ThreadCreate(
        [](void* argument)
        {
            auto* call = static_cast<SlowCall*>(argument);
            char const* arguments[] = {"-c", "sleep 1; echo slow"};
            call->result = sys::RunProcess("/bin/sh", arguments, 2, call->output, sizeof(call->output));
        },
        &slow);
    ASSERT_NE(thread, 0u);
    // The slow program sleeps for a second, so after 200 ms its call should be under way with its
    // pipes open.
    sys::SleepMilliseconds(200);
    std::vector<std::string> const meanwhile = PipesOfAStartedProgram();
    // The slow call's result and output may be read only after the join.
    sys::ThreadJoin(thread);

    // Compared with the list taken before and not with an empty one, since the test process may
    // itself have been started with pipes that any child inherits.
    EXPECT_EQ(meanwhile, alone);
    EXPECT_EQ(slow.result, 0);
    EXPECT_STREQ(slow.output, "slow\n");
}

class PlatformFileManagerTests : public TempFolderTest
{
};

TEST_F(PlatformFileManagerTests, OpenerFromSearchPathGetsThePathAsItsOnlyArgument)
{
    // A script that takes the opener's name and records its argument count and first argument,
    // joined by a bar.
    std::string const opener = PathOf("xdg-open");
    std::string const record = PathOf("record");
    // The script writes to a side file and renames it. A rename within one folder is atomic, so
    // the poll below cannot find a record that is only half written.
    WriteFile(opener,
              "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record + ".part'\nmv '" + record + ".part' '" + record +
                  "'\n",
              0755);
    struct Case
    {
        char const* path;
        char const* argument;
    };
    // A leading '-' would make the opener take the path as an option.
    Case const cases[] = {
        {"/some folder/it's $(here);", "/some folder/it's $(here);"},
        {"--help", "./--help"},
        {"-", "./-"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Removes the record of the previous case, which the poll would otherwise take for this
        // one's.
        unlink(record.c_str());
        {
            // The test's folder comes first, so its script is found before an installed opener.
            // The system folders stay on the path because the script needs mv.
            ScopedEnvironment searchPath("PATH", (m_folder + ":/usr/bin:/bin").c_str());
            ASSERT_TRUE(sys::OpenPathInFileManager(c.path));
        }
        // Detached: nothing waits for the opener, so poll for its record.
        for (int i = 0; i < 500 && access(record.c_str(), F_OK) != 0; ++i)
            sys::SleepMilliseconds(10);
        // The leading 1 shows that a path with spaces, a quote and a semicolon arrived as a single
        // argument. After a timeout the record reads as empty and this fails.
        EXPECT_EQ(ReadFile(record), std::string("1|") + c.argument);
    }
}

TEST(PlatformFileManagerRefusalTests, RefusesNullAndEmptyPaths)
{
    EXPECT_FALSE(sys::OpenPathInFileManager(nullptr));
    EXPECT_FALSE(sys::OpenPathInFileManager(""));
}

// Memory pages -----------------------------------------------------------------

TEST(PlatformPageTests, PagesAreWritableAndZeroSizeGivesNull)
{
    EXPECT_EQ(sys::PageAllocate(0), nullptr);
    // Three pages, with a write to the first and the last byte, so that the whole range must be
    // usable and not just its first page.
    uint64_t const size = static_cast<uint64_t>(sys::PageSize()) * 3;
    auto* pages = static_cast<unsigned char*>(sys::PageAllocate(size));
    ASSERT_NE(pages, nullptr);
    // Fresh pages read as zero.
    EXPECT_EQ(pages[0], 0);
    pages[0] = 1;
    pages[size - 1] = 2;
    EXPECT_EQ(pages[size - 1], 2);
    sys::PageFree(pages, size);
    // Freeing null is allowed, so the result of a failed or empty allocation can be passed on
    // unchecked.
    sys::PageFree(nullptr, size);
}

// Files ------------------------------------------------------------------------

class PlatformFileTests : public TempFolderTest
{
};

TEST_F(PlatformFileTests, OpenModesTruncateKeepCreateOrAppend)
{
    std::string const path = PathOf("file");
    // Reading does not create a missing file, while ReadWrite below does.
    EXPECT_EQ(sys::FileOpen(path.c_str(), sys::FileMode::Read), -1);

    int64_t file = sys::FileOpen(path.c_str(), sys::FileMode::ReadWrite);
    ASSERT_NE(file, -1);
    EXPECT_EQ(sys::FileWrite(file, "hello", 5), 5);
    sys::FileClose(file);

    // Opening an existing file this way keeps its content and starts at its beginning, so one byte
    // turns "hello" into "Jello".
    file = sys::FileOpen(path.c_str(), sys::FileMode::ReadWrite);
    EXPECT_EQ(sys::FileSize(file), 5);
    EXPECT_EQ(sys::FileWrite(file, "J", 1), 1);
    sys::FileClose(file);
    EXPECT_EQ(ReadFile(path), "Jello");

    file = sys::FileOpen(path.c_str(), sys::FileMode::Append);
    // The seek succeeds, but a write in append mode still goes to the end: the result is "Jello!"
    // and not "!ello".
    EXPECT_EQ(sys::FileSeek(file, 0, sys::SeekOrigin::Begin), 0);
    EXPECT_EQ(sys::FileWrite(file, "!", 1), 1);
    sys::FileClose(file);
    EXPECT_EQ(ReadFile(path), "Jello!");

    // Write mode empties an existing file as soon as it is opened, before anything is written.
    file = sys::FileOpen(path.c_str(), sys::FileMode::Write);
    EXPECT_EQ(sys::FileSize(file), 0);
    sys::FileClose(file);
    EXPECT_EQ(ReadFile(path), "");

    // A value outside the table opens read only.
    file = sys::FileOpen(path.c_str(), static_cast<sys::FileMode>(42));
    ASSERT_NE(file, -1);
    // The write fails, which shows that the unknown mode gave no write access.
    EXPECT_EQ(sys::FileWrite(file, "x", 1), -1);
    sys::FileClose(file);
}

TEST_F(PlatformFileTests, CreatedFilesGetModeReducedByTheMask)
{
    // The mask belongs to the process, so it is fixed for the open and restored at once. The
    // expected 0644 is 0666 without the bits of 022.
    mode_t const saved = umask(022);
    int64_t const file = sys::FileOpen(PathOf("new").c_str(), sys::FileMode::Write);
    umask(saved);
    sys::FileClose(file);
    EXPECT_EQ(ModeOf(PathOf("new")), 0644u);
}

TEST_F(PlatformFileTests, ReadSeekAndSizeWorkOnOneHandle)
{
    std::string const path = PathOf("data");
    WriteFile(path, "0123456789");
    int64_t const file = sys::FileOpen(path.c_str(), sys::FileMode::Read);
    ASSERT_NE(file, -1);
    char buffer[16] = {};
    // Three before the end of ten bytes is position 7. A seek returns the new position from the
    // start of the file.
    EXPECT_EQ(sys::FileSeek(file, -3, sys::SeekOrigin::End), 7);
    // A read returns what is left, 3 of the 16 bytes asked for. The buffer was zeroed, so the text
    // is terminated.
    EXPECT_EQ(sys::FileRead(file, buffer, sizeof(buffer)), 3);
    EXPECT_STREQ(buffer, "789");
    // At the end of the file a read gives 0, apart from the -1 of a failure.
    EXPECT_EQ(sys::FileRead(file, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(sys::FileSeek(file, 2, sys::SeekOrigin::Begin), 2);
    EXPECT_EQ(sys::FileSeek(file, 3, sys::SeekOrigin::Current), 5);
    // An unknown origin counts from the beginning. From the current position the result would be
    // 6, and from the end 11.
    EXPECT_EQ(sys::FileSeek(file, 1, static_cast<sys::SeekOrigin>(9)), 1);
    EXPECT_EQ(sys::FileSize(file), 10);
    // A position before the start is refused.
    EXPECT_EQ(sys::FileSeek(file, -1, sys::SeekOrigin::Begin), -1);
    sys::FileClose(file);
}

// FileOpen reports failure as -1, so a caller that goes on with such a handle gets failure values,
// and closing or unlocking it does nothing harmful to the test.
TEST(PlatformInvalidHandleTests, EveryFileOperationRefusesMinusOne)
{
    char buffer[4];
    EXPECT_EQ(sys::FileRead(-1, buffer, sizeof(buffer)), -1);
    EXPECT_EQ(sys::FileWrite(-1, "x", 1), -1);
    EXPECT_EQ(sys::FileSeek(-1, 0, sys::SeekOrigin::Begin), -1);
    EXPECT_EQ(sys::FileSize(-1), -1);
    EXPECT_FALSE(sys::FileTryLock(-1));
    EXPECT_FALSE(sys::FileSync(-1));
    EXPECT_FALSE(sys::FileRestrictToOwner(-1));
    sys::FileClose(-1);
    sys::FileUnlock(-1);
}

TEST_F(PlatformFileTests, TryLockIsExclusiveBetweenOpenFiles)
{
    // Both handles come from one process, so the lock has to belong to the open file. A classic
    // fcntl record lock belongs to the process and would let the second attempt succeed.
    std::string const path = PathOf("lock");
    int64_t const first = sys::FileOpen(path.c_str(), sys::FileMode::ReadWrite);
    int64_t const second = sys::FileOpen(path.c_str(), sys::FileMode::ReadWrite);
    ASSERT_TRUE(sys::FileTryLock(first));
    EXPECT_FALSE(sys::FileTryLock(second));
    sys::FileUnlock(first);
    EXPECT_TRUE(sys::FileTryLock(second));
    sys::FileClose(second);
    sys::FileClose(first);
}

TEST_F(PlatformFileTests, StatReportsRegularFilesOnlyAndLeavesOutputsOtherwise)
{
    std::string const path = PathOf("stat");
    WriteFile(path, "12345");
    uint64_t size = 0;
    int64_t time = 0;
    ASSERT_TRUE(sys::FileStat(path.c_str(), &size, &time));
    EXPECT_EQ(size, 5u);
    // Allows for a file system whose timestamps differ a little from the system clock.
    EXPECT_LE(std::abs(time - sys::GetUnixTime()), 60);

    // New markers: a folder and a missing path must both fail without writing either output.
    size = 77;
    time = 88;
    EXPECT_FALSE(sys::FileStat(m_folder.c_str(), &size, &time));
    EXPECT_FALSE(sys::FileStat(PathOf("missing").c_str(), &size, &time));
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(time, 88);

    EXPECT_TRUE(sys::FileExists(path.c_str()));
    // FileExists accepts a folder, while FileStat above refuses the same path.
    EXPECT_TRUE(sys::FileExists(m_folder.c_str()));
    EXPECT_FALSE(sys::FileExists(PathOf("missing").c_str()));
}

TEST_F(PlatformFileTests, MoveReplacesTargetAndDeleteRemovesFilesOnly)
{
    std::string const source = PathOf("source");
    std::string const target = PathOf("target");
    WriteFile(source, "new");
    WriteFile(target, "old");
    // The target already exists; the move replaces it in one call, without deleting it first.
    ASSERT_TRUE(sys::FileMove(source.c_str(), target.c_str()));
    EXPECT_FALSE(sys::FileExists(source.c_str()));
    EXPECT_EQ(ReadFile(target), "new");

    EXPECT_TRUE(sys::FileDelete(target.c_str()));
    EXPECT_FALSE(sys::FileExists(target.c_str()));
    // Deleting a missing file is reported as a failure, and a folder is refused and stays in
    // place.
    EXPECT_FALSE(sys::FileDelete(target.c_str()));
    EXPECT_FALSE(sys::FileDelete(m_folder.c_str()));
    EXPECT_TRUE(sys::DirectoryExists(m_folder.c_str()));
}

TEST_F(PlatformFileTests, OwnerOnlyPermissions)
{
    std::string const path = PathOf("secret");
    // 0640 lets the group read, which is enough for the file not to be the owner's alone.
    WriteFile(path, "s", 0640);
    EXPECT_FALSE(sys::FileIsOwnerOnly(path.c_str()));
    int64_t const file = sys::FileOpen(path.c_str(), sys::FileMode::ReadWrite);
    // Works on the open handle and not on the path, and leaves exactly 0600.
    ASSERT_TRUE(sys::FileRestrictToOwner(file));
    EXPECT_TRUE(sys::FileSync(file));
    sys::FileClose(file);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_TRUE(sys::FileIsOwnerOnly(path.c_str()));
    EXPECT_FALSE(sys::FileIsOwnerOnly(PathOf("missing").c_str()));
}

TEST_F(PlatformFileTests, CopyPreservingKeepsContentAndModeDespiteTheMask)
{
    std::string const source = PathOf("tool");
    std::string const target = PathOf("copy");
    // Larger than one copy chunk, so the loop runs more than once.
    std::string content(200000, '\0');
    // The factor 7 is odd, so the bytes run through all 256 values, zero and newline among them.
    // Copying that treated the content as text would show.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + 3);
    WriteFile(source, content, 0755);
    // The target already exists with mode 0644, so the copy has to replace its content and its
    // mode.
    WriteFile(target, "previous content that is longer");

    // This mask would reduce 0755 to 0700 if the mode were only given when creating the file. It
    // must be restored before any assertion can leave the test.
    mode_t const saved = umask(077);
    bool const copied = sys::FileCopyPreserving(source.c_str(), target.c_str());
    umask(saved);
    ASSERT_TRUE(copied);
    EXPECT_EQ(ModeOf(target), 0755u);
    // Compared inside EXPECT_TRUE so that a failure does not print 200,000 bytes.
    EXPECT_TRUE(ReadFile(target) == content);

    EXPECT_FALSE(sys::FileCopyPreserving(PathOf("missing").c_str(), PathOf("other").c_str()));
    // A missing source must not leave an empty target behind.
    EXPECT_FALSE(sys::FileExists(PathOf("other").c_str()));
    EXPECT_FALSE(sys::FileCopyPreserving(source.c_str(), PathOf("no/such/dir").c_str()));
}

TEST_F(PlatformFileTests, CopyOntoTheSameFileFailsAndKeepsTheContent)
{
    std::string const source = PathOf("keep");
    WriteFile(source, "precious");
    // A hard link is the same file under another name, so comparing paths cannot detect it.
    // Emptying the target on opening would destroy the source, which is why all three spellings
    // have to be refused.
    ASSERT_EQ(link(source.c_str(), PathOf("hardlink").c_str()), 0);
    std::string const targets[] = {source, m_folder + "/./keep", PathOf("hardlink")};
    for (std::string const& target : targets)
    {
        SCOPED_TRACE(target);
        EXPECT_FALSE(sys::FileCopyPreserving(source.c_str(), target.c_str()));
        EXPECT_EQ(ReadFile(source), "precious");
    }
}

// Directories ------------------------------------------------------------------

class PlatformDirectoryListTests : public TempFolderTest
{
protected:
    // The defaulted comparison is what the matchers use to compare whole entries.
    struct Entry
    {
        std::string name;
        bool isDirectory;
        bool operator==(Entry const& other) const = default;
    };

    // Collects the entries through the callback, whose user data is the vector. The name is copied
    // into a string at once, and the call's own result goes to ok, apart from the list.
    std::vector<Entry> List(std::string const& path, bool* ok)
    {
        std::vector<Entry> entries;
        *ok = sys::ListDirectory(
            path.c_str(),
            [](void* userData, char const* name, bool isDirectory) {
                static_cast<std::vector<Entry>*>(userData)->push_back({name, isDirectory});
            },
            &entries);
        return entries;
    }
};

TEST_F(PlatformDirectoryListTests, CreateDirectoryAcceptsExistingAndRefusesFileInTheWay)
{
    std::string const path = PathOf("sub");
    EXPECT_TRUE(sys::CreateDirectory(path.c_str()));
    // Only the owner's bits are compared, as the others depend on the mask in force.
    EXPECT_EQ(ModeOf(path) & 0700, 0700u);
    // An existing folder counts as success, so callers need not check for it first; a file of that
    // name does not.
    EXPECT_TRUE(sys::CreateDirectory(path.c_str()));
    EXPECT_TRUE(sys::DirectoryExists(path.c_str()));

    WriteFile(PathOf("file"), "x");
    EXPECT_FALSE(sys::CreateDirectory(PathOf("file").c_str()));
    EXPECT_FALSE(sys::DirectoryExists(PathOf("file").c_str()));
    // Only the last part of a path is created, so a missing parent is a failure.
    EXPECT_FALSE(sys::CreateDirectory(PathOf("missing/child").c_str()));

    EXPECT_TRUE(sys::RemoveDirectory(path.c_str()));
    EXPECT_FALSE(sys::DirectoryExists(path.c_str()));
    // The folder still contains "file", and removal works on empty folders only.
    EXPECT_FALSE(sys::RemoveDirectory(m_folder.c_str()));
}

TEST_F(PlatformDirectoryListTests, ListsHiddenNamesSkipsDotsAndDoesNotFollowLinks)
{
    ASSERT_TRUE(sys::CreateDirectory(PathOf("folder").c_str()));
    WriteFile(PathOf(".hidden"), "h");
    WriteFile(PathOf("plain"), "p");
    // The link points to a folder but is expected as a non-folder, so code that descends into
    // listed folders does not leave the tree or run in circles through links.
    ASSERT_EQ(symlink(PathOf("folder").c_str(), PathOf("link").c_str()), 0);

    bool ok = false;
    std::vector<Entry> const entries = List(m_folder, &ok);
    ASSERT_TRUE(ok);
    // The order of a listing is up to the file system, so it is not compared.
    EXPECT_THAT(entries, testing::UnorderedElementsAre(Entry{"folder", true}, Entry{".hidden", false},
                                                       Entry{"plain", false}, Entry{"link", false}));
}

TEST_F(PlatformDirectoryListTests, ListingAMissingDirectoryFailsWithoutCallbacks)
{
    // Starts as true, so the false below must come from the call.
    bool ok = true;
    EXPECT_TRUE(List(PathOf("missing"), &ok).empty());
    EXPECT_FALSE(ok);
    WriteFile(PathOf("file"), "x");
    EXPECT_TRUE(List(PathOf("file"), &ok).empty());
    EXPECT_FALSE(ok);
}

// Shared libraries and entropy -------------------------------------------------

TEST(PlatformLibraryTests, OpensSystemLibraryAndFindsSymbols)
{
    // The math library of glibc, named without a path so that the dynamic loader searches for it.
    sys::LibraryHandle const library = sys::LibraryOpen("libm.so.6");
    ASSERT_NE(library, nullptr);
    using CosFunction = double (*)(double);
    // A symbol comes back as an untyped address; the cast must match the function's real
    // signature.
    auto const cosine = reinterpret_cast<CosFunction>(sys::LibrarySymbol(library, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(sys::LibrarySymbol(library, "NoSuchSymbolAnywhere"), nullptr);
    sys::LibraryClose(library);

    EXPECT_EQ(sys::LibraryOpen("/nonexistent/libnothing.so"), nullptr);
    // A null library, as a failed open returns it, gives null for any symbol and may be closed.
    EXPECT_EQ(sys::LibrarySymbol(nullptr, "cos"), nullptr);
    sys::LibraryClose(nullptr);
}

TEST(PlatformEntropyTests, FillsLargeBuffersAcrossRequests)
{
    // Several 256-byte requests; all-zero output after them means a request
    // was skipped.
    std::vector<unsigned char> buffer(1000, 0);
    ASSERT_TRUE(sys::FillEntropy(buffer.data(), buffer.size()));
    int zeroTail = 0;
    // Counts zeros in the last 64 bytes. 1000 bytes are three requests of 256 and one of 232, so
    // these belong to the last one. Random data holds a zero about once in 256 bytes, while a
    // skipped request would give 64.
    for (size_t i = buffer.size() - 64; i < buffer.size(); ++i)
        zeroTail += buffer[i] == 0;
    EXPECT_LT(zeroTail, 16);
    std::vector<unsigned char> other(1000, 0);
    ASSERT_TRUE(sys::FillEntropy(other.data(), other.size()));
    // Two fills of 1000 random bytes do not match in practice; equal ones would mean a fixed
    // sequence.
    EXPECT_NE(buffer, other);
    // Asking for nothing succeeds, even with a null buffer.
    EXPECT_TRUE(sys::FillEntropy(nullptr, 0));
}

// The bridge from views --------------------------------------------------------

TEST(PlatformNullTerminatedTests, CopiesViewsThatAreNotTerminated)
{
    std::string const text = "a/path/that/is/longer/than/the/inline/storage/of/a/string";
    // A view of a prefix: the byte after it is not a NUL.
    foundation::core::BasicStringView<char8_t> const prefix(reinterpret_cast<char8_t const*>(text.data()), 6);
    // The view covers 6 characters and the next byte is a slash, so the copy has to go by the
    // view's length and add its own NUL.
    foundation::core::detail::NullTerminated const shortCopy(prefix);
    EXPECT_STREQ(shortCopy.CStr(), "a/path");
    foundation::core::detail::NullTerminated const longCopy(
        foundation::core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text.data()), text.size()));
    EXPECT_EQ(std::string(longCopy.CStr()), text);
    // An empty view gives empty text and not null, since null is kept for text that cannot be
    // passed on.
    foundation::core::detail::NullTerminated const empty{foundation::core::BasicStringView<char8_t>()};
    EXPECT_STREQ(empty.CStr(), "");
}

TEST(PlatformNullTerminatedTests, TextWithAnEmbeddedNulGivesNullSoTheCallFails)
{
    // The size without the final NUL keeps the one in the middle. Built from the pointer alone,
    // the string would end after "data.pak".
    char const raw[] = "data.pak\0/../../secret";
    std::string const text(raw, sizeof(raw) - 1);
    foundation::core::detail::NullTerminated const copy(
        foundation::core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text.data()), text.size()));
    // A C function would stop at the embedded NUL and act on "data.pak", another path than the one
    // given. Null makes the file calls below fail instead.
    EXPECT_EQ(copy.CStr(), nullptr);
    EXPECT_EQ(sys::FileOpen(copy.CStr(), sys::FileMode::Read), -1);
    EXPECT_FALSE(sys::FileExists(copy.CStr()));
}

} // namespace
