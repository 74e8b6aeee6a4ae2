#include "Foundation/Core/System/System.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace sys = foundation::core::sys;

namespace
{

constexpr char const* kBacktraceHeader = " ===\n  backtrace \\(addr2line -e <binary> -f -C to resolve\\):\n";

// Real faults, not raise(), so the handler sees what a crash delivers. The
// store goes to an inaccessible page rather than null, which the undefined-
// behaviour checks would catch before the hardware does.
[[gnu::noinline]] void StoreToInaccessiblePage()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    int volatile* volatile pointer = static_cast<int*>(page);
    *pointer = 1;
}

[[gnu::noinline]] void ExecuteTrap()
{
    __builtin_trap();
}

class CrashBacktraceTests : public testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CrashBacktraceTests, SegmentationFaultPrintsBannerAndFramesThenDiesBySigsegv)
{
    std::string const expected =
        std::string("\n=== SIGSEGV \\(segmentation fault\\)") + kBacktraceHeader + ".*\\[0x[0-9a-f]+\\]";
    EXPECT_EXIT(
        {
            sys::InstallCrashBacktrace();
            sys::InstallCrashBacktrace();
            StoreToInaccessiblePage();
        },
        testing::KilledBySignal(SIGSEGV), expected);
}

TEST_F(CrashBacktraceTests, SecondInstallKeepsTheFirstHandler)
{
    // A second install must not, for instance, replace the handler with one
    // that lacks the alternate stack or the reset of the disposition.
    EXPECT_EXIT(
        {
            sys::InstallCrashBacktrace();
            struct sigaction before;
            sigaction(SIGSEGV, nullptr, &before);
            sys::InstallCrashBacktrace();
            struct sigaction after;
            sigaction(SIGSEGV, nullptr, &after);
            bool const same = before.sa_handler == after.sa_handler && before.sa_flags == after.sa_flags;
            bool const ours = before.sa_handler != SIG_DFL && (before.sa_flags & SA_RESETHAND) != 0;
            std::_Exit(same && ours ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(CrashBacktraceTests, TrapInstructionPrintsIllegalInstructionLabel)
{
    std::string const expected = std::string("\n=== SIGILL \\(illegal instruction\\)") + kBacktraceHeader;
    EXPECT_EXIT(
        {
            sys::InstallCrashBacktrace();
            ExecuteTrap();
        },
        testing::KilledBySignal(SIGILL), expected);
}

TEST_F(CrashBacktraceTests, AbortAndArithmeticSignalsCarryTheirLabels)
{
    struct Case
    {
        int signal;
        char const* label;
    };
    Case const cases[] = {
        {SIGABRT, "SIGABRT \\(abort\\)"},
        {SIGFPE, "SIGFPE \\(arithmetic exception\\)"},
        {SIGBUS, "SIGBUS \\(bus error\\)"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(
            {
                sys::InstallCrashBacktrace();
                raise(c.signal);
            },
            testing::KilledBySignal(c.signal), std::string("\n=== ") + c.label + kBacktraceHeader);
    }
}

TEST_F(CrashBacktraceTests, FaultOnAnotherThreadStillPrintsBacktrace)
{
    // The alternate stack belongs to the installing thread only; other
    // threads run the handler on their own stacks.
    EXPECT_EXIT(
        {
            sys::InstallCrashBacktrace();
            pthread_t thread;
            pthread_create(
                &thread, nullptr,
                [](void*) -> void*
                {
                    StoreToInaccessiblePage();
                    return nullptr;
                },
                nullptr);
            pthread_join(thread, nullptr);
        },
        testing::KilledBySignal(SIGSEGV), "SIGSEGV \\(segmentation fault\\)");
}

// A thread whose alternate stack belongs to someone else (a sanitizer runtime
// unmaps its own when the thread ends) keeps it; a thread without one gets the
// handler's own.
TEST_F(CrashBacktraceTests, InstallKeepsAnAlternateStackTheThreadAlreadyHas)
{
    EXPECT_EXIT(
        {
            static char ownStack[1 << 16];
            stack_t own{};
            own.ss_sp = ownStack;
            own.ss_size = sizeof(ownStack);
            sigaltstack(&own, nullptr);
            sys::InstallCrashBacktrace();
            stack_t after{};
            sigaltstack(nullptr, &after);
            std::_Exit(after.ss_sp == ownStack && (after.ss_flags & SS_DISABLE) == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            stack_t none{};
            none.ss_flags = SS_DISABLE;
            sigaltstack(&none, nullptr);
            sys::InstallCrashBacktrace();
            stack_t after{};
            sigaltstack(nullptr, &after);
            std::_Exit((after.ss_flags & SS_DISABLE) == 0 && after.ss_size == (1u << 16) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ConsoleWriteTests, WriteBacktraceWritesSymbolisedFramesToTheDescriptor)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int32_t const frames = sys::WriteBacktrace(fds[1]);
    close(fds[1]);
    char buffer[16384];
    ssize_t total = 0;
    ssize_t got;
    while ((got = read(fds[0], buffer + total, sizeof(buffer) - 1 - total)) > 0)
        total += got;
    close(fds[0]);
    buffer[total] = '\0';

    ASSERT_GT(frames, 0);
    EXPECT_LE(frames, 64);
    int lines = 0;
    for (ssize_t i = 0; i < total; ++i)
        lines += buffer[i] == '\n';
    EXPECT_EQ(lines, frames);
    EXPECT_NE(std::strstr(buffer, "foundation_core_tests"), nullptr) << buffer;
}

TEST(ConsoleWriteTests, ConsoleWritesGoToStandardOutputAndStandardError)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(sys::ConsoleWrite("out\n", 4), 4);
    EXPECT_EQ(sys::ConsoleWriteError("error\n", 6), 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out\n");
}

TEST(ConsoleWriteTests, ConsoleWriteReportsFailureAsMinusOne)
{
    // A closed standard output: the write fails and says so.
    int const saved = dup(1);
    ASSERT_GE(saved, 0);
    close(1);
    int64_t const result = sys::ConsoleWrite("x", 1);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(result, -1);
}

} // namespace
