#pragma once
// Internal consistency checks. They are compiled into every build, whatever
// NDEBUG says: a check that only exists in debug builds hides the faults that
// matter most.

namespace foundation::core
{

// Returns true when the check site must stop, false to let it go on.
// `message` may be null.
using AssertHandler = bool (*)(char const* expression, char const* message, char const* file, int line,
                               char const* function) noexcept;

// Set once by the host during start-up, before other threads run; null
// restores the built-in report.
void SetAssertHandler(AssertHandler handler) noexcept;
AssertHandler GetAssertHandler() noexcept;

// Hands the failure to the installed handler, or prints the report and a
// backtrace to stderr and returns true.
bool ReportAssertFailure(char const* expression, char const* message, char const* file, int line,
                         char const* function) noexcept;

// Prints the report and a backtrace to stderr, then aborts.
[[noreturn]] void ReportFatal(char const* message, char const* file, int line, char const* function) noexcept;

// Inline so that the trap instruction sits at the check site, where a
// debugger stops. The process receives SIGILL.
[[noreturn]] inline void DebugBreak() noexcept
{
    __builtin_trap();
}

} // namespace foundation::core

// The condition text is stringised here, before any macro inside it expands,
// so the report shows the condition as written.
#define FOUNDATION_DETAIL_CHECK(condition, text, message)                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition)) [[unlikely]]                                                                                 \
        {                                                                                                              \
            if (::foundation::core::ReportAssertFailure(text, message, __FILE__, __LINE__, __func__))                  \
                ::foundation::core::DebugBreak();                                                                      \
        }                                                                                                              \
    } while (false)

#define FOUNDATION_ASSERT(condition) FOUNDATION_DETAIL_CHECK(condition, #condition, nullptr)
#define FOUNDATION_ASSERT_MSG(condition, message) FOUNDATION_DETAIL_CHECK(condition, #condition, message)

#define FOUNDATION_FATAL(message) ::foundation::core::ReportFatal(message, __FILE__, __LINE__, __func__)
