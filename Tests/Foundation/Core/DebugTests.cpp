// Built as a release unit would be: the checks must not depend on NDEBUG.
#ifndef NDEBUG
#define NDEBUG
#endif

#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Support/AssertCapture.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace foundation::core
{
namespace
{

using testing::ScopedAssertCapture;

// Each check sits on the line after its line constant.
// clang-format off
constexpr int kFailsWithoutMessageLine = __LINE__ + 1;
void FailsWithoutMessage(int value) { FOUNDATION_ASSERT(value + 1 == 3); }

// The + 1 counts from this line, so the constant and its function must stay adjacent: even a
// comment or a blank line between them would make the tests expect the wrong location. The tests
// also match the condition and the function name as text, so renaming either means changing the
// expected reports.
constexpr int kFailsWithMessageLine = __LINE__ + 1;
void FailsWithMessage(int value) { FOUNDATION_ASSERT_MSG(value < 0, "value must be negative"); }

// The function is [[noreturn]], so the macro must not come back, whichever assert handler is
// installed.
constexpr int kReportsFatalLine = __LINE__ + 1;
[[noreturn]] void ReportsFatal() { FOUNDATION_FATAL("the disk went away"); }
// clang-format on

#define CHECK_LIMIT 10
// The condition names a macro on purpose: if it were expanded before being turned into text, the
// report would read "value < 10".
void FailsOnMacroInCondition(int value)
{
    FOUNDATION_ASSERT(value < CHECK_LIMIT);
}

class AssertionReport : public ::testing::Test
{
protected:
    // The threadsafe style runs the test again in a fresh process for each death test, so
    // statements ahead of EXPECT_EXIT are executed there too.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

std::string Line(int line)
{
    return std::to_string(line);
}

TEST_F(AssertionReport, PrintsLabelledReportWithNoneAndBacktraceThenTraps)
{
    // This is a regular expression searched for in stderr, hence the escaped plus sign and
    // brackets. The leading ^ ties the blank first line to the start of the output, [^\n]* accepts
    // any directory before the file name, and .+ asks only for some backtrace text.
    std::string const expected = "^\nAssertion failed\n"
                                 "  expression: value \\+ 1 == 3\n"
                                 "  message   : \\(none\\)\n"
                                 "  location  : [^\n]*DebugTests\\.cpp:" +
                                 Line(kFailsWithoutMessageLine) +
                                 "\n"
                                 "  function  : FailsWithoutMessage\n"
                                 "  backtrace \\(addr2line -e <binary> -f -C to resolve\\):\n"
                                 ".+";
    EXPECT_EXIT(FailsWithoutMessage(7), ::testing::KilledBySignal(SIGILL), expected);
}

TEST_F(AssertionReport, PrintsTheGivenMessage)
{
    std::string const expected = "^\nAssertion failed\n"
                                 "  expression: value < 0\n"
                                 "  message   : value must be negative\n"
                                 "  location  : [^\n]*DebugTests\\.cpp:" +
                                 Line(kFailsWithMessageLine) + "\n  function  : FailsWithMessage\n";
    EXPECT_EXIT(FailsWithMessage(4), ::testing::KilledBySignal(SIGILL), expected);
}

TEST_F(AssertionReport, ShowsConditionAsWrittenBeforeMacroExpansion)
{
    EXPECT_EXIT(FailsOnMacroInCondition(11), ::testing::KilledBySignal(SIGILL), "  expression: value < CHECK_LIMIT\n");
}

TEST_F(AssertionReport, HandlerReturningTrueTrapsWithoutPrinting)
{
    // The capture is created inside the statement because that part runs in the child process,
    // where the handler is needed. The pattern ^$ matches only if nothing was printed.
    EXPECT_EXIT(
        {
            ScopedAssertCapture capture(/*stop=*/true);
            FailsWithoutMessage(7);
        },
        ::testing::KilledBySignal(SIGILL), "^$");
}

TEST_F(AssertionReport, FatalReportPrintsLabelledLinesAndBacktraceThenAborts)
{
    std::string const expected = "^\nFatal error\n"
                                 "  message : the disk went away\n"
                                 "  location: [^\n]*DebugTests\\.cpp:" +
                                 Line(kReportsFatalLine) +
                                 "\n"
                                 "  function: ReportsFatal\n"
                                 "  backtrace \\(addr2line -e <binary> -f -C to resolve\\):\n"
                                 ".+";
    EXPECT_EXIT(ReportsFatal(), ::testing::KilledBySignal(SIGABRT), expected);
}

TEST_F(AssertionReport, FatalReportIgnoresTheAssertHandler)
{
    // With stop=false a failed check would carry on, yet the fatal report is still printed and the
    // process ends with SIGABRT.
    EXPECT_EXIT(
        {
            ScopedAssertCapture capture(/*stop=*/false);
            ReportsFatal();
        },
        ::testing::KilledBySignal(SIGABRT), "  message : the disk went away\n");
}

TEST(AssertHandler, ReturningFalseContinuesSilentlyWithTheSiteDetails)
{
    ::testing::internal::CaptureStderr();
    ScopedAssertCapture capture;
    // Both calls return because the handler lets execution continue, so the count reaches 2 and
    // Last() describes the second call.
    FailsWithoutMessage(7);
    FailsWithMessage(4);
    std::string const printed = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(printed, "");
    EXPECT_EQ(capture.Count(), 2);
    EXPECT_EQ(capture.Last().expression, "value < 0");
    EXPECT_EQ(capture.Last().message, "value must be negative");
    EXPECT_EQ(capture.Last().function, "FailsWithMessage");
    EXPECT_EQ(capture.Last().line, kFailsWithMessageLine);
    EXPECT_NE(capture.Last().file.find("DebugTests.cpp"), std::string::npos);
}

TEST(AssertHandler, ReceivesNullWhenNoMessageWasGiven)
{
    ScopedAssertCapture capture;
    FailsWithoutMessage(7);
    // The capture records a missing message as "(null)", while the printed report shows "(none)".
    EXPECT_EQ(capture.Last().message, "(null)");
    EXPECT_EQ(capture.Last().expression, "value + 1 == 3");
}

TEST(AssertHandler, PassingCheckNeitherCallsHandlerNorEvaluatesTwice)
{
    ScopedAssertCapture capture;
    int evaluations = 0;
    FOUNDATION_ASSERT(++evaluations == 1);
    EXPECT_EQ(evaluations, 1);
    // Here 2 == 5 fails; a counter still at 2 shows that reporting does not evaluate the condition
    // again, and the count of 1 comes from this check alone.
    FOUNDATION_ASSERT(++evaluations == 5);
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(capture.Count(), 1);
}

TEST(AssertHandler, NullRestoresTheBuiltInReport)
{
    AssertHandler const previous = GetAssertHandler();
    {
        ScopedAssertCapture capture;
        EXPECT_NE(GetAssertHandler(), nullptr);
        // The handler is cleared while the capture is still alive, so the last expectation also
        // shows that leaving the scope brings back the earlier handler rather than keeping null.
        SetAssertHandler(nullptr);
        EXPECT_EQ(GetAssertHandler(), nullptr);
    }
    EXPECT_EQ(GetAssertHandler(), previous);
}

} // namespace
} // namespace foundation::core
