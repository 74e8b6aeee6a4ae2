/*
 * Reports failed checks and fatal errors on stderr, each followed by a backtrace. An assertion
 * failure goes first to the installed handler, whose answer decides whether the check site stops;
 * with no handler, the built-in report is printed and the answer is to stop. A fatal error
 * bypasses the handler and ends in abort.
 */
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/System/System.h"

#include <cstdio>
#include <cstdlib>

namespace foundation::core
{

namespace
{

// Written only during start-up, before other threads run.
AssertHandler g_assertHandler = nullptr;

// Passing null to a %s conversion is undefined, so null is replaced by printable text.
char const* Text(char const* text)
{
    return text != nullptr ? text : "(null)";
}

void PrintStackTrace()
{
    std::fputs("  backtrace (addr2line -e <binary> -f -C to resolve):\n", stderr);
    // The frames are written straight to the descriptor, past stdio's buffer.
    std::fflush(stderr);
    sys::WriteBacktrace(2);
}

} // namespace

void SetAssertHandler(AssertHandler handler) noexcept
{
    g_assertHandler = handler;
}

AssertHandler GetAssertHandler() noexcept
{
    return g_assertHandler;
}

bool ReportAssertFailure(char const* expression, char const* message, char const* file, int line,
                         char const* function) noexcept
{
    // The handler replaces the built-in report entirely; returning false lets execution continue
    // past the check.
    if (g_assertHandler != nullptr)
        return g_assertHandler(expression, message, file, line, function);

    std::fprintf(stderr,
                 "\nAssertion failed\n  expression: %s\n  message   : %s\n  location  : %s:%d\n  function  : %s\n",
                 Text(expression), message != nullptr ? message : "(none)", Text(file), line, Text(function));
    std::fflush(stderr);
    PrintStackTrace();
    return true;
}

void ReportFatal(char const* message, char const* file, int line, char const* function) noexcept
{
    std::fprintf(stderr, "\nFatal error\n  message : %s\n  location: %s:%d\n  function: %s\n", Text(message),
                 Text(file), line, Text(function));
    std::fflush(stderr);
    PrintStackTrace();
    std::abort();
}

} // namespace foundation::core
