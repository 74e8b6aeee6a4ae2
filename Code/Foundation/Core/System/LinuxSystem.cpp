// The platform layer on Linux, everything but threads.

#include "Foundation/Core/System/System.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace foundation::core::sys {

namespace {

constexpr int kMaxBacktraceFrames = 64;

bool g_installed = false;
alignas(16) char g_altstack[65536];

int64_t WriteAll(int fd, void const* bytes, uint64_t count)
{
    ssize_t written;
    do
    {
        written = ::write(fd, bytes, static_cast<size_t>(count));
    } while (written < 0 && errno == EINTR);
    return written < 0 ? -1 : static_cast<int64_t>(written);
}

void WriteText(char const* text)
{
    // Nothing useful can be done about a failed write inside the handler.
    (void)WriteAll(2, text, std::strlen(text));
}

char const* SignalLabel(int signal)
{
    switch (signal)
    {
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic exception)";
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    default: return "FATAL SIGNAL";
    }
}

// Async-signal context: direct writes only, no allocation, no locks.
void FatalSignalHandler(int signal)
{
    WriteText("\n=== ");
    WriteText(SignalLabel(signal));
    WriteText(" ===\n  backtrace (addr2line -e <binary> -f -C to resolve):\n");
    WriteBacktrace(2);

    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof(defaultAction));
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    // The signal is blocked while its handler runs; unblock it so that the
    // raise ends the process here instead of after the handler returns.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
}

} // namespace

int64_t ConsoleWrite(void const* bytes, uint64_t count)
{
    return WriteAll(1, bytes, count);
}

int64_t ConsoleWriteError(void const* bytes, uint64_t count)
{
    return WriteAll(2, bytes, count);
}

int32_t WriteBacktrace(int64_t fileDescriptor)
{
    void* frames[kMaxBacktraceFrames];
    int const count = backtrace(frames, kMaxBacktraceFrames);
    if (count <= 0)
        return 0;
    // backtrace_symbols_fd writes straight to the descriptor without malloc.
    backtrace_symbols_fd(frames, count, static_cast<int>(fileDescriptor));
    return count;
}

void InstallCrashBacktrace()
{
    if (g_installed)
        return;
    g_installed = true;

    // The first backtrace call loads the unwinder, which may allocate; do it
    // now rather than inside a signal handler.
    void* warmUp[2];
    (void)backtrace(warmUp, 2);

    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = g_altstack;
    stack.ss_size = sizeof(g_altstack);
    stack.ss_flags = 0;
    bool const haveAltStack = sigaltstack(&stack, nullptr) == 0;

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = FatalSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | (haveAltStack ? SA_ONSTACK : 0);

    int const signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
    for (int const signal : signals)
        sigaction(signal, &action, nullptr);
}

} // namespace foundation::core::sys
