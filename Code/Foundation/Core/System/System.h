#pragma once
// The platform layer: every road from the engine to the operating system.
// Free functions over NUL-terminated UTF-8 paths and caller-owned buffers;
// they never log and never allocate through the engine's allocators, and
// report success only through their result.

#include <cstdint>

namespace foundation::core::sys {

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

} // namespace foundation::core::sys
