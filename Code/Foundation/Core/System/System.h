#pragma once
// The platform layer: every road from the engine to the operating system.
// Free functions over NUL-terminated UTF-8 paths and caller-owned buffers;
// they never log and never allocate through the engine's allocators, and
// report success only through their result (bool, -1, 0 or null).
//
// Text returned into a buffer gives its full length, so a result of the
// buffer size or more means the copy was cut short.

#include "Foundation/Core/Text/String.h"

#include <cstdint>
#include <cstring>

namespace foundation::core
{

namespace detail
{

// The bridge from a text view to the functions below: one owned, NUL-
// terminated copy for the duration of a call.
class NullTerminated
{
public:
    explicit NullTerminated(BasicStringView<char8_t> text) : m_text(text) {}

    // Null when the text holds a NUL of its own: the system would stop there
    // and act on a shorter path than the one the caller checked. Every sys
    // function fails on a null path.
    char const* CStr() const noexcept
    {
        char const* text = reinterpret_cast<char const*>(m_text.Data());
        return std::strlen(text) == m_text.Size() ? text : nullptr;
    }

private:
    BasicString<char8_t> m_text;
};

} // namespace detail

// The exit code of sys::RunProcess: -1 when the program did not run to a
// normal exit, else its status.
struct ProcessResult
{
    int32_t code = -1;

    bool Ran() const { return code >= 0; }
    bool Ok() const { return code == 0; }
};

} // namespace foundation::core

namespace foundation::core::sys
{

enum class FileMode : int32_t
{
    Read = 0,
    Write = 1,
    ReadWrite = 2,
    Append = 3,
};

enum class SeekOrigin : int32_t
{
    Begin = 0,
    Current = 1,
    End = 2,
};

constexpr int64_t kInvalidFile = -1;

using ThreadHandle = uint64_t;
using ThreadEntry = void (*)(void* argument);
using LibraryHandle = void*;
using ListDirectoryCallback = void (*)(void* userData, char const* name, bool isDirectory);

// Room for one POSIX mutex or condition variable, so that owners can embed
// them in place without the system headers; the sizes are checked where the
// platform objects are made.
struct MutexStorage
{
    alignas(16) unsigned char bytes[64];
};

struct CondStorage
{
    alignas(16) unsigned char bytes[64];
};

// Console and crash backtraces ------------------------------------------------

// One unbuffered write each; the bytes written, or -1.
int64_t ConsoleWrite(void const* bytes, uint64_t count);
int64_t ConsoleWriteError(void const* bytes, uint64_t count);

// Writes up to 64 frames of the calling thread, one symbolised line each,
// straight to the descriptor without allocating. Returns the frames written.
int32_t WriteBacktrace(int64_t fileDescriptor);

// Installs the fatal-signal handler once per process (a second call does
// nothing). Not thread-safe: call it from the main thread at start-up.
void InstallCrashBacktrace();

// Clocks ----------------------------------------------------------------------

// The monotonic clock in nanoseconds.
uint64_t GetTicks();
uint64_t GetTickFrequency();
int64_t GetUnixTime();
// Seconds east of UTC at that time; 0 when the conversion fails.
int64_t GetLocalTimeOffset(int64_t unixTime);
// At least that long; an interrupted sleep resumes with the time remaining.
void SleepMilliseconds(uint32_t milliseconds);

// System information ----------------------------------------------------------

int32_t LogicalCoreCount();
int64_t PageSize();
char const* GetHostPlatformName();
char const* ExecutableExtension();
int64_t ProcessId();

// Environment and well-known directories --------------------------------------

bool SetEnvironmentVariable(char const* name, char const* value);
// Full length of the value, 0 when unset; copies what fits and a NUL.
uint64_t GetEnvironmentVariable(char const* name, char* buffer, uint64_t bufferSize);
// snprintf-style: the complete length, size or more when cut short, 0 when
// no text is known. Accept the text only for results in 1 .. size - 1.
int32_t GetTempDirectory(char* buffer, uint64_t bufferSize);
int32_t GetUserDataDirectory(char* buffer, uint64_t bufferSize);
// Full length, 0 on failure; copies what fits and a NUL.
uint64_t GetExecutablePath(char* buffer, uint64_t bufferSize);
// Reads the executable's path straight into the buffer. The result is the
// full length, so one of size or more tells that the copy was cut short;
// 0 on failure.
uint64_t ExecutablePath(char* buffer, uint64_t bufferSize);
uint64_t GetCurrentDirectory(char* buffer, uint64_t bufferSize);
// Nothing to do on this platform; callers still call it after saving.
void PersistUserData();

// Paths and processes ---------------------------------------------------------

bool NormalizePathSeparators(char const* source, char* output, uint64_t outputSize);
// Runs the program at the path (no search, no shell) with the arguments,
// capturing standard output and error when a buffer is given. The exit
// status, or -1 when it did not start or did not exit normally.
int32_t RunProcess(char const* path, char const* const* arguments, int32_t argumentCount, char* output,
                   uint64_t outputSize);
// Launches "xdg-open" for the path in a detached process; true means only
// that the opener was launched.
bool OpenPathInFileManager(char const* path);

// Memory pages ----------------------------------------------------------------

void* PageAllocate(uint64_t size);
void PageFree(void* pointer, uint64_t size);

// Files -----------------------------------------------------------------------

int64_t FileOpen(char const* path, FileMode mode);
void FileClose(int64_t file);
int64_t FileRead(int64_t file, void* buffer, uint64_t count);
int64_t FileWrite(int64_t file, void const* bytes, uint64_t count);
int64_t FileSeek(int64_t file, int64_t offset, SeekOrigin origin);
int64_t FileSize(int64_t file);
bool FileTryLock(int64_t file);
void FileUnlock(int64_t file);
bool FileExists(char const* path);
// Only for regular files; the outputs are left alone otherwise.
bool FileStat(char const* path, uint64_t* size, int64_t* modificationTime);
bool FileDelete(char const* path);
bool FileMove(char const* source, char const* target);
bool FileSync(int64_t file);
bool FileRestrictToOwner(int64_t file);
bool FileIsOwnerOnly(char const* path);
bool FileCopyPreserving(char const* source, char const* target);

// Directories -----------------------------------------------------------------

bool DirectoryExists(char const* path);
// True also when the directory was already there.
bool CreateDirectory(char const* path);
bool RemoveDirectory(char const* path);
// Reports every entry but "." and "..", unsorted; the name is valid only
// during the call.
bool ListDirectory(char const* path, ListDirectoryCallback callback, void* userData);

// Shared libraries ------------------------------------------------------------

LibraryHandle LibraryOpen(char const* path);
void* LibrarySymbol(LibraryHandle library, char const* name);
void LibraryClose(LibraryHandle library);

// Entropy ---------------------------------------------------------------------

bool FillEntropy(void* buffer, uint64_t count);

// Threads and synchronisation -------------------------------------------------

// 0 when the thread could not be started.
ThreadHandle ThreadCreate(ThreadEntry entry, void* argument);
void ThreadJoin(ThreadHandle thread);
void ThreadDetach(ThreadHandle thread);
ThreadHandle CurrentThreadId();
void ThreadYield();

void MutexInit(MutexStorage* mutex);
void MutexDestroy(MutexStorage* mutex);
void MutexLock(MutexStorage* mutex);
void MutexUnlock(MutexStorage* mutex);
bool MutexTryLock(MutexStorage* mutex);

void CondInit(CondStorage* condition);
void CondDestroy(CondStorage* condition);
// Spurious wake-ups are possible.
void CondWait(CondStorage* condition, MutexStorage* mutex);
void CondSignal(CondStorage* condition);
void CondBroadcast(CondStorage* condition);

} // namespace foundation::core::sys
