// The platform layer on Linux, everything but threads.

#include "Foundation/Core/System/System.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace foundation::core::sys
{

namespace
{

// Implements operating system services on Linux calls: crash reports, clocks, environment,
// processes, memory pages, files, directories, shared libraries and random bytes. Failures come
// back as a null, false, 0 or -1 result, not as exceptions. The state the code itself keeps is the
// crash handler's install flag and alternate stack; InstallCrashBacktrace prepares both, and
// FatalSignalHandler then reports through WriteBacktrace. Text getters fill the caller's buffer
// and return the full length, so a result that is not below the buffer size means the text was
// cut. File functions work on descriptors that FileOpen widened to int64_t.
constexpr int kMaxBacktraceFrames = 64;

bool g_installed = false;
// The handler runs on this memory when the normal stack is exhausted: after a stack overflow there
// is no room left there for a handler frame. It is static so that it exists without any allocation
// and outlives the installing call.
alignas(16) char g_altstack[65536];

// Repeats the write only while a signal interrupts it before any byte went out. The first write
// that gets through ends the loop, and its byte count is the result.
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

// Returns string literals only, so the signal handler can call it without formatting or
// allocating.
char const* SignalLabel(int signal)
{
    switch (signal)
    {
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (abort)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic exception)";
    case SIGSEGV:
        return "SIGSEGV (segmentation fault)";
    default:
        return "FATAL SIGNAL";
    }
}

// Async-signal context: direct writes only, no allocation, no locks.
void FatalSignalHandler(int signal)
{
    WriteText("\n=== ");
    WriteText(SignalLabel(signal));
    WriteText(" ===\n  backtrace (addr2line -e <binary> -f -C to resolve):\n");
    WriteBacktrace(2);

    // Restoring the default action before raising the signal again lets the process end with the
    // original signal, so a parent or a core dump sees the real cause, not a normal exit.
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

// Returns the number of frames found, at most 64; deeper stacks lose their outermost callers.
// FatalSignalHandler calls this too, so whatever is added here must stay usable in a signal
// handler.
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
    // A second call changes nothing, so handlers that other code installed after the first call
    // stay in place.
    if (g_installed)
        return;
    g_installed = true;

    // The first backtrace call loads the unwinder, which may allocate; do it
    // now rather than inside a signal handler.
    void* warmUp[2];
    (void)backtrace(warmUp, 2);

    // An alternate stack someone else installed on this thread (a sanitizer
    // runtime, an embedding host) stays: its owner unmaps it when the thread
    // ends, and replacing it would make that unmap fail.
    stack_t current;
    std::memset(&current, 0, sizeof(current));
    // With a null first argument sigaltstack only reports the current setting. SS_DISABLE in the
    // flags means that this thread has no alternate stack yet.
    bool haveAltStack = sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0;
    if (!haveAltStack)
    {
        stack_t stack;
        std::memset(&stack, 0, sizeof(stack));
        stack.ss_sp = g_altstack;
        stack.ss_size = sizeof(g_altstack);
        stack.ss_flags = 0;
        // An alternate stack belongs to the calling thread alone. The handlers below apply to the
        // whole process, but on threads without their own alternate stack they run on the normal
        // stack.
        haveAltStack = sigaltstack(&stack, nullptr) == 0;
    }

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = FatalSignalHandler;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND puts the default action back as the handler is entered, so a second fault of
    // the same kind inside the handler ends the process instead of recursing. SA_ONSTACK is added
    // only when an alternate stack is there to use.
    action.sa_flags = SA_RESETHAND | (haveAltStack ? SA_ONSTACK : 0);

    int const signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
    for (int const signal : signals)
        sigaction(signal, &action, nullptr);
}

// Clocks ----------------------------------------------------------------------

uint64_t GetTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds from an arbitrary starting point, so only differences mean anything. The
    // monotonic clock does not jump when the wall clock is set. The unit has to agree with
    // GetTickFrequency: 2 s and 5 ns give 2000000005.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t GetTickFrequency()
{
    return 1000000000ull;
}

int64_t GetUnixTime()
{
    return static_cast<int64_t>(::time(nullptr));
}

// Seconds to add to UTC to get local time at that moment, daylight saving included: one hour east
// of UTC gives 3600, and zones to the west are negative. A time that cannot be converted gives 0,
// the same as UTC.
int64_t GetLocalTimeOffset(int64_t unixTime)
{
    time_t const time = static_cast<time_t>(unixTime);
    tm local;
    if (localtime_r(&time, &local) == nullptr)
        return 0;
    return static_cast<int64_t>(local.tm_gmtoff);
}

void SleepMilliseconds(uint32_t milliseconds)
{
    timespec request;
    // nanosleep rejects a nanosecond part of a full second or more, hence the split: 2500 ms
    // becomes 2 s and 500000000 ns.
    request.tv_sec = static_cast<time_t>(milliseconds / 1000);
    request.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    timespec remaining;
    // A signal can end the sleep early; going on with the remaining time keeps the total at least
    // as long as requested. Any other error ends the wait.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

// System information ----------------------------------------------------------

int32_t LogicalCoreCount()
{
    // Counts the processors online now. sysconf gives -1 on failure, and the fallback of 1 keeps
    // callers that divide by the result or size a pool with it from getting zero or less.
    long const count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int32_t>(count) : 1;
}

int64_t PageSize()
{
    long const size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<int64_t>(size) : 4096;
}

char const* GetHostPlatformName()
{
    return "Linux64";
}

char const* ExecutableExtension()
{
    return "";
}

int64_t ProcessId()
{
    return static_cast<int64_t>(getpid());
}

// Environment and well-known directories --------------------------------------

namespace
{

constexpr uint64_t kScratchPathSize = 4096;

// Copy convention A: the full length is the result; what fits is copied.
uint64_t CopyText(char const* text, uint64_t length, char* buffer, uint64_t bufferSize)
{
    if (buffer != nullptr && bufferSize != 0)
    {
        // One byte is reserved for the terminator. A text of length 10 with a buffer of 4 copies 3
        // characters, adds the null and still returns 10, so the caller knows that 11 bytes are
        // needed.
        uint64_t const copied = length < bufferSize - 1 ? length : bufferSize - 1;
        std::memcpy(buffer, text, static_cast<size_t>(copied));
        buffer[copied] = '\0';
    }
    return length;
}

// Follows the same length rule as CopyText, since snprintf returns the length of the whole text
// even when it cuts it. The format must hold exactly one %s for the single text argument.
int32_t FormatInto(char* buffer, uint64_t bufferSize, char const* format, char const* text)
{
    // snprintf accepts a null buffer only with size 0; the call then just measures.
    if (buffer == nullptr)
        bufferSize = 0;
    int const length = std::snprintf(buffer, static_cast<size_t>(bufferSize), format, text);
    return length < 0 ? 0 : length;
}

// A variable set to an empty string counts as unset, so callers fall through to their default. The
// pointer refers to the environment itself and a later setenv may invalidate it, so it should be
// copied at once.
char const* NonEmptyEnvironment(char const* name)
{
    char const* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The length of the link target, or -1 when it does not fit the scratch
// buffer or cannot be read: readlink gives no way to tell a target of exactly
// the buffer's size from a longer one.
int64_t ReadExecutableLink(char (&scratch)[kScratchPathSize])
{
    // readlink adds no terminator; users of the scratch buffer must go by the returned length.
    ssize_t const length = readlink("/proc/self/exe", scratch, sizeof(scratch));
    if (length <= 0 || static_cast<uint64_t>(length) >= sizeof(scratch))
        return -1;
    return static_cast<int64_t>(length);
}

} // namespace

bool SetEnvironmentVariable(char const* name, char const* value)
{
    if (name == nullptr || value == nullptr)
        return false;
    // The 1 makes setenv replace an existing value. An empty value leaves the variable defined but
    // empty; it does not remove it.
    return setenv(name, value, 1) == 0;
}

// An unset variable and an empty one both return 0. They differ in the buffer: the empty one
// writes a terminator, the unset one leaves the buffer untouched.
uint64_t GetEnvironmentVariable(char const* name, char* buffer, uint64_t bufferSize)
{
    if (name == nullptr)
        return 0;
    char const* value = std::getenv(name);
    if (value == nullptr)
        return 0;
    return CopyText(value, std::strlen(value), buffer, bufferSize);
}

int32_t GetTempDirectory(char* buffer, uint64_t bufferSize)
{
    char const* directory = NonEmptyEnvironment("TMPDIR");
    return FormatInto(buffer, bufferSize, "%s", directory != nullptr ? directory : "/tmp");
}

// XDG_DATA_HOME is used as it stands, while HOME gets "/.local/share" appended, so "/home/u" gives
// "/home/u/.local/share". With neither set the result is 0 and the buffer is not written. The
// directory is not created here.
int32_t GetUserDataDirectory(char* buffer, uint64_t bufferSize)
{
    if (char const* dataHome = NonEmptyEnvironment("XDG_DATA_HOME"))
        return FormatInto(buffer, bufferSize, "%s", dataHome);
    if (char const* home = NonEmptyEnvironment("HOME"))
        return FormatInto(buffer, bufferSize, "%s/.local/share", home);
    return 0;
}

uint64_t GetExecutablePath(char* buffer, uint64_t bufferSize)
{
    char scratch[kScratchPathSize];
    int64_t const length = ReadExecutableLink(scratch);
    if (length < 0)
        return 0;
    return CopyText(scratch, static_cast<uint64_t>(length), buffer, bufferSize);
}

// Unlike GetExecutablePath it reads straight into the caller's buffer and returns 0 for a null or
// empty one, so it cannot be used to ask for the size alone.
uint64_t ExecutablePath(char* buffer, uint64_t bufferSize)
{
    if (buffer == nullptr || bufferSize == 0)
        return 0;
    ssize_t const length = readlink("/proc/self/exe", buffer, static_cast<size_t>(bufferSize - 1));
    if (length <= 0)
        return 0;
    buffer[length] = '\0';
    // With a buffer of 10, readlink may store 9 bytes. A result of 8 proves the path fitted; a
    // result of 9 could be exact or cut, so the link is read again into the larger scratch buffer.
    if (static_cast<uint64_t>(length) < bufferSize - 1)
        return static_cast<uint64_t>(length);
    // The buffer filled up: the path may have been cut short. Report its full
    // length so the caller can tell, never the truncated count as success.
    char scratch[kScratchPathSize];
    int64_t const fullLength = ReadExecutableLink(scratch);
    return fullLength < 0 ? 0 : static_cast<uint64_t>(fullLength);
}

uint64_t GetCurrentDirectory(char* buffer, uint64_t bufferSize)
{
    char scratch[kScratchPathSize];
    // getcwd fails when the path and its terminator exceed the scratch buffer, so such a directory
    // gives 0, not a partial path.
    if (getcwd(scratch, sizeof(scratch)) == nullptr)
        return 0;
    return CopyText(scratch, std::strlen(scratch), buffer, bufferSize);
}

void PersistUserData() {}

// Paths and processes ---------------------------------------------------------

bool NormalizePathSeparators(char const* source, char* output, uint64_t outputSize)
{
    if (source == nullptr || output == nullptr || outputSize == 0)
        return false;
    uint64_t const length = std::strlen(source);
    // The terminator must fit as well: a source of 3 characters needs an outputSize of at least 4.
    // Too small a buffer is refused before anything is written, so no shortened path can come out.
    if (length == 0 || length + 1 > outputSize)
        return false;
    // Each character is read and written at the same index and the length was taken beforehand, so
    // source and output may be the same buffer.
    for (uint64_t i = 0; i < length; ++i)
        output[i] = source[i] == '\\' ? '/' : source[i];
    output[length] = '\0';
    return true;
}

namespace
{

constexpr int kArgumentSlots = 64;
// Two of the 64 slots are taken by the program path in front and the null that ends the list,
// which leaves 62 for the caller's arguments.
constexpr int kMaxPassedArguments = kArgumentSlots - 2;

// Setting the descriptor to -1 makes a repeated call harmless. Without it a second close could hit
// an unrelated file that was given the same number in the meantime.
void CloseIfOpen(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

ssize_t ReadRetrying(int fd, void* buffer, size_t count)
{
    ssize_t got;
    do
    {
        got = read(fd, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

} // namespace

// Runs a program, waits for it and returns its exit code, or -1 when it could not be started or
// was ended by a signal. Output and error text go into one buffer in the order they arrive. Two
// pipes are used: one carries the text, the other tells whether execv succeeded. The path is used
// as given, without a search through PATH.
int32_t RunProcess(char const* path, char const* const* arguments, int32_t argumentCount, char* output,
                   uint64_t outputSize)
{
    if (path == nullptr || path[0] == '\0')
        return -1;
    bool const capture = output != nullptr && outputSize != 0;
    if (capture)
        output[0] = '\0';

    // Built before the fork: the child may only make async-signal-safe calls.
    char* argv[kArgumentSlots];
    int slot = 0;
    argv[slot++] = const_cast<char*>(path);
    int const passed = argumentCount <= 0 || arguments == nullptr
                           ? 0
                           : (argumentCount < kMaxPassedArguments ? argumentCount : kMaxPassedArguments);
    for (int i = 0; i < passed; ++i)
        argv[slot++] = const_cast<char*>(arguments[i]);
    argv[slot] = nullptr;

    // Every pipe end is close-on-exec so that programs started at the same time
    // from other threads do not inherit them; an inherited output end would
    // keep this call reading until that other program ends. dup2 onto the
    // standard descriptors clears the flag where the child needs it.
    int outputPipe[2] = {-1, -1};
    // A successful execv closes the child's write end because of the close-on-exec flag, and the
    // parent reads end of file. A failed one sends errno through the pipe. That separates a
    // program that returns 127 itself from one that never started.
    int startPipe[2] = {-1, -1};
    if (capture && pipe2(outputPipe, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(startPipe, O_CLOEXEC) != 0)
    {
        CloseIfOpen(outputPipe[0]);
        CloseIfOpen(outputPipe[1]);
        return -1;
    }

    pid_t const child = fork();
    if (child < 0)
    {
        CloseIfOpen(outputPipe[0]);
        CloseIfOpen(outputPipe[1]);
        CloseIfOpen(startPipe[0]);
        CloseIfOpen(startPipe[1]);
        return -1;
    }

    if (child == 0)
    {
        if (capture)
        {
            dup2(outputPipe[1], 1);
            dup2(outputPipe[1], 2);
            close(outputPipe[0]);
            close(outputPipe[1]);
        }
        close(startPipe[0]);
        // The child reads end of file from its standard input, so a program that asks for input
        // cannot hang this call or take the host's terminal input.
        int const nullInput = open("/dev/null", O_RDONLY);
        if (nullInput >= 0)
        {
            dup2(nullInput, 0);
            if (nullInput != 0)
                close(nullInput);
        }
        execv(path, argv);
        int const error = errno;
        ssize_t const ignored = write(startPipe[1], &error, sizeof(error));
        (void)ignored;
        // _exit skips the exit handlers and stream buffers copied from the parent; exit could run
        // those handlers or flush the same text twice.
        _exit(127);
    }

    // The parent has to drop its own write end first, or the read below would never see end of
    // file.
    CloseIfOpen(startPipe[1]);
    int startError = 0;
    ssize_t const startBytes = ReadRetrying(startPipe[0], &startError, sizeof(startError));
    CloseIfOpen(startPipe[0]);
    // Zero bytes is end of file, so execv took over the child. Anything else is the errno sent by
    // the child or a failed read.
    bool const started = startBytes == 0;

    if (capture)
    {
        // As with the start pipe, the loop below ends only when no write end is left open, the
        // parent's included.
        CloseIfOpen(outputPipe[1]);
        uint64_t kept = 0;
        char chunk[4096];
        for (;;)
        {
            ssize_t const got = ReadRetrying(outputPipe[0], chunk, sizeof(chunk));
            if (got <= 0)
                break;
            // One byte stays free for the terminator. When the buffer is full, room and take are
            // 0, yet reading goes on: a child that writes more would otherwise block on a full
            // pipe and waitpid would never return.
            uint64_t const room = outputSize - 1 - kept;
            uint64_t const take = static_cast<uint64_t>(got) < room ? static_cast<uint64_t>(got) : room;
            std::memcpy(output + kept, chunk, static_cast<size_t>(take));
            kept += take;
        }
        output[kept] = '\0';
        CloseIfOpen(outputPipe[0]);
    }

    int status = 0;
    pid_t waited;
    do
    {
        // Waiting happens also after a failed start, since the forked child would otherwise remain
        // as a zombie. It comes after the output has been read, so the child is free to finish
        // writing.
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);

    if (!started || waited != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Starts xdg-open and returns without waiting for it. True means that the first fork succeeded; it
// says nothing about whether the opener started or showed the path.
bool OpenPathInFileManager(char const* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    // A path that begins with '-' would reach the opener as an option
    // ("--help" prints help instead of opening); "./" in front names the same
    // file. Made before the fork, where allocation is still safe.
    char* prefixed = nullptr;
    if (path[0] == '-')
    {
        size_t const length = std::strlen(path);
        // Two characters for "./" and one for the terminator: "-a" needs 5 bytes and becomes
        // "./-a".
        prefixed = static_cast<char*>(std::malloc(length + 3));
        if (prefixed == nullptr)
            return false;
        prefixed[0] = '.';
        prefixed[1] = '/';
        std::memcpy(prefixed + 2, path, length + 1);
    }
    // Handed over as one argument vector entry, never through a shell.
    char* argv[] = {const_cast<char*>("xdg-open"), prefixed != nullptr ? prefixed : const_cast<char*>(path), nullptr};
    pid_t const child = fork();
    if (child < 0)
    {
        std::free(prefixed);
        return false;
    }
    if (child == 0)
    {
        // The intermediate child exits at once so that the opener is
        // re-parented and never becomes a zombie of the engine.
        if (fork() != 0)
            _exit(0);
        // A session of its own detaches the opener from the terminal, so a hang-up or Ctrl+C meant
        // for the host does not reach it.
        setsid();
        execvp("xdg-open", argv);
        _exit(127);
    }
    int status = 0;
    // This reaps the intermediate child, which exits right after its fork, so the wait is short.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    // The opener's process got its own copy of the memory at the fork, so freeing here does not
    // disturb its arguments.
    std::free(prefixed);
    return true;
}

// Memory pages ----------------------------------------------------------------

void* PageAllocate(uint64_t size)
{
    if (size == 0)
        return nullptr;
    // Anonymous pages arrive filled with zeros. Failure is reported as MAP_FAILED, which is not
    // null, and is translated so that callers can test for null.
    void* pages = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

// The size must be the one passed to PageAllocate, because nothing here records it; a smaller one
// would leave the pages at the end mapped.
void PageFree(void* pointer, uint64_t size)
{
    if (pointer == nullptr || size == 0)
        return;
    munmap(pointer, static_cast<size_t>(size));
}

// Files -----------------------------------------------------------------------

int64_t FileOpen(char const* path, FileMode mode)
{
    if (path == nullptr)
        return kInvalidFile;
    int flags = O_RDONLY;
    switch (mode)
    {
    case FileMode::Read:
        flags = O_RDONLY;
        break;
    case FileMode::Write:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case FileMode::ReadWrite:
        // Creates a missing file but keeps the content of an existing one; only Write truncates.
        flags = O_RDWR | O_CREAT;
        break;
    case FileMode::Append:
        flags = O_WRONLY | O_CREAT | O_APPEND;
        break;
    }
    int fd;
    do
    {
        // The 0644 matters only when the file is created, and the process's creation mask can take
        // further bits away.
        fd = open(path, flags, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kInvalidFile : static_cast<int64_t>(fd);
}

void FileClose(int64_t file)
{
    if (file == kInvalidFile)
        return;
    close(static_cast<int>(file));
}

// May return fewer bytes than asked for; 0 means end of file when count is not 0, and -1 an error.
// A caller that needs the full amount has to loop.
int64_t FileRead(int64_t file, void* buffer, uint64_t count)
{
    ssize_t const got = read(static_cast<int>(file), buffer, static_cast<size_t>(count));
    return got < 0 ? -1 : static_cast<int64_t>(got);
}

int64_t FileWrite(int64_t file, void const* bytes, uint64_t count)
{
    ssize_t const written = write(static_cast<int>(file), bytes, static_cast<size_t>(count));
    return written < 0 ? -1 : static_cast<int64_t>(written);
}

// Returns the new position from the start of the file, so an offset of 0 from Current asks for the
// position without moving it.
int64_t FileSeek(int64_t file, int64_t offset, SeekOrigin origin)
{
    int whence = SEEK_SET;
    if (origin == SeekOrigin::Current)
        whence = SEEK_CUR;
    else if (origin == SeekOrigin::End)
        whence = SEEK_END;
    off_t const position = lseek(static_cast<int>(file), static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t FileSize(int64_t file)
{
    struct stat status;
    // Taken from the descriptor's metadata, so the read and write position stays where it is.
    if (fstat(static_cast<int>(file), &status) != 0)
        return -1;
    return static_cast<int64_t>(status.st_size);
}

bool FileTryLock(int64_t file)
{
    if (file == kInvalidFile)
        return false;
    // LOCK_NB makes a held lock return false at once instead of waiting. The lock is advisory, so
    // it binds only programs that also use flock. It belongs to this opening of the file: a second
    // FileOpen of the same path competes for it, even within one process.
    return flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0;
}

void FileUnlock(int64_t file)
{
    if (file == kInvalidFile)
        return;
    flock(static_cast<int>(file), LOCK_UN);
}

bool FileExists(char const* path)
{
    struct stat status;
    return path != nullptr && stat(path, &status) == 0;
}

// Succeeds for regular files only, following symbolic links; a directory gives false. Either
// output may be null, and neither is written on failure. The time is in whole Unix seconds.
bool FileStat(char const* path, uint64_t* size, int64_t* modificationTime)
{
    struct stat status;
    if (path == nullptr || stat(path, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (size != nullptr)
        *size = static_cast<uint64_t>(status.st_size);
    if (modificationTime != nullptr)
        *modificationTime = static_cast<int64_t>(status.st_mtim.tv_sec);
    return true;
}

bool FileDelete(char const* path)
{
    return path != nullptr && unlink(path) == 0;
}

// rename replaces an existing target file in one step, so others see the old file or the new one.
// It does not copy, so it fails when the two paths lie on different file systems.
bool FileMove(char const* source, char const* target)
{
    return source != nullptr && target != nullptr && rename(source, target) == 0;
}

bool FileSync(int64_t file)
{
    if (file == kInvalidFile)
        return false;
    return fsync(static_cast<int>(file)) == 0;
}

bool FileRestrictToOwner(int64_t file)
{
    if (file == kInvalidFile)
        return false;
    return fchmod(static_cast<int>(file), 0600) == 0;
}

bool FileIsOwnerOnly(char const* path)
{
    struct stat status;
    if (path == nullptr || stat(path, &status) != 0)
        return false;
    // The mask covers the group and other bits: 0600 leaves 0 and passes, while 0640 leaves 040
    // and fails.
    return (status.st_mode & 077) == 0;
}

// Copies the content and permission bits, replacing an existing target. A failure during copying
// leaves a partial target behind, so on false the caller must not use it.
bool FileCopyPreserving(char const* source, char const* target)
{
    if (source == nullptr || target == nullptr)
        return false;
    int const input = open(source, O_RDONLY);
    if (input < 0)
        return false;
    struct stat status;
    if (fstat(input, &status) != 0)
    {
        close(input);
        return false;
    }
    // Truncating the target would empty the source when both name one file
    // (the same path, another spelling of it, or a hard link).
    struct stat targetStatus;
    if (stat(target, &targetStatus) == 0 && targetStatus.st_dev == status.st_dev &&
        targetStatus.st_ino == status.st_ino)
    {
        close(input);
        return false;
    }
    mode_t const kept = status.st_mode & 07777;
    int const outputFd = open(target, O_WRONLY | O_CREAT | O_TRUNC, kept);
    if (outputFd < 0)
    {
        close(input);
        return false;
    }

    bool ok = true;
    char chunk[65536];
    for (;;)
    {
        ssize_t const got = ReadRetrying(input, chunk, sizeof(chunk));
        if (got < 0)
        {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        ssize_t done = 0;
        while (done < got)
        {
            // write may accept only part of a chunk. If 65536 bytes were read and 40000 written,
            // the next round starts at offset 40000 with 25536 left.
            ssize_t const written = write(outputFd, chunk + done, static_cast<size_t>(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                ok = false;
                break;
            }
            done += written;
        }
        if (!ok)
            break;
    }
    // Again after writing: the creation mask may have narrowed the bits.
    if (ok)
        ok = fchmod(outputFd, kept) == 0;
    close(outputFd);
    close(input);
    return ok;
}

// Directories -----------------------------------------------------------------

bool DirectoryExists(char const* path)
{
    struct stat status;
    return path != nullptr && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates one level; the parent must exist. Trying mkdir first and checking afterwards means that
// a directory made by someone else in between still counts as success.
bool CreateDirectory(char const* path)
{
    if (path == nullptr)
        return false;
    if (mkdir(path, 0755) == 0)
        return true;
    return DirectoryExists(path);
}

bool RemoveDirectory(char const* path)
{
    return path != nullptr && rmdir(path) == 0;
}

// Reports entries in the order the file system yields them, which is not sorted. The name belongs
// to the directory stream, so a callback that wants to keep it must copy it.
bool ListDirectory(char const* path, ListDirectoryCallback callback, void* userData)
{
    if (path == nullptr)
        return false;
    DIR* directory = opendir(path);
    if (directory == nullptr)
        return false;
    while (dirent* entry = readdir(directory))
    {
        char const* name = entry->d_name;
        // Skips exactly "." and "..", which would send a recursive caller in circles. Hidden names
        // such as ".git" are reported.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems do not fill in the entry type, so it is looked up. The name is
        // relative to the listed directory, not the current one, hence fstatat with the stream's
        // descriptor.
        if (entry->d_type == DT_UNKNOWN)
        {
            struct stat status;
            isDirectory = fstatat(dirfd(directory), name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        if (callback != nullptr)
            callback(userData, name, isDirectory);
    }
    closedir(directory);
    return true;
}

// Shared libraries ------------------------------------------------------------

LibraryHandle LibraryOpen(char const* path)
{
    if (path == nullptr)
        return nullptr;
    // RTLD_NOW resolves functions at load time, so a missing one fails here and not at its first
    // call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* LibrarySymbol(LibraryHandle library, char const* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return dlsym(library, name);
}

void LibraryClose(LibraryHandle library)
{
    if (library != nullptr)
        dlclose(library);
}

// Entropy ---------------------------------------------------------------------

bool FillEntropy(void* buffer, uint64_t count)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint64_t filled = 0;
    while (filled < count)
    {
        uint64_t const remaining = count - filled;
        // Requests of up to 256 bytes are delivered whole once the system's random source is
        // ready. A count of 600 is fetched as 256, 256 and 88.
        size_t const request = static_cast<size_t>(remaining < 256 ? remaining : 256);
        ssize_t got;
        do
        {
            got = getrandom(bytes + filled, request, 0);
        } while (got < 0 && errno == EINTR);
        if (got <= 0)
            return false;
        filled += static_cast<uint64_t>(got);
    }
    return true;
}

} // namespace foundation::core::sys
