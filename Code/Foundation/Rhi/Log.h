#pragma once
// The GPU layer's own log: printf-style messages that carry their tag
// ("[RHI]", "[Vulkan]", "GraphicsDevice::FromBackend:") in their text. They
// go to one process-wide sink when it takes them, else to the console.
// Messages are cut to 1023 bytes; formatting never allocates.

namespace foundation::rhi
{

// Returns true when it took the message.
using LogSinkFunction = bool (*)(void* context, bool isError, char const* message);

void LogInfof(char const* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarningf(char const* format, ...) __attribute__((format(printf, 1, 2)));
// Standard error when no sink takes it.
void LogErrorf(char const* format, ...) __attribute__((format(printf, 1, 2)));
// A null text writes only the line end.
void LogError(char const* text);
// Null removes the sink. Meant to be set once at start-up.
void SetLogSink(LogSinkFunction sink, void* context);
// The sink's answer; false when none is installed.
bool DispatchToLogSink(bool isError, char const* text);

} // namespace foundation::rhi
