/*
 * Formats each message into a fixed stack buffer, offers it to the installed sink and writes it to
 * the console when there is no sink or the sink declines. The sink and its context are two
 * process-wide atomics, set through SetLogSink and read on every message.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Rhi/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace foundation::rhi
{

namespace
{

// The pair is set together; a sink swapped while another thread logs may see
// the new function with the old context, which the one-time set-up rules out.
std::atomic<LogSinkFunction> g_sink{nullptr};
std::atomic<void*> g_sinkContext{nullptr};

void Emit(bool isError, char const* text)
{
    if (DispatchToLogSink(isError, text))
        return;
    std::size_t const length = text != nullptr ? std::strlen(text) : 0;
    if (isError)
    {
        core::sys::ConsoleWriteError(text != nullptr ? text : "", length);
        // Only the console path adds the line end; a sink gets the bare text.
        core::sys::ConsoleWriteError("\n", 1);
    }
    else
    {
        core::sys::ConsoleWrite(text != nullptr ? text : "", length);
        core::sys::ConsoleWrite("\n", 1);
    }
}

void EmitFormatted(bool isError, char const* format, va_list arguments)
{
    char buffer[1024];
    // The result is the untruncated length, so a 2000-byte message returns 2000 and is still
    // printed, cut. Only a negative result is a failure, and it leaves an empty message.
    int const written = std::vsnprintf(buffer, sizeof(buffer), format != nullptr ? format : "", arguments);
    if (written < 0)
        buffer[0] = '\0';
    Emit(isError, buffer);
}

} // namespace

void LogInfof(char const* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EmitFormatted(false, format, arguments);
    va_end(arguments);
}

void LogWarningf(char const* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Warnings travel as non-errors, so a sink can tell them from information only by their text.
    EmitFormatted(false, format, arguments);
    va_end(arguments);
}

void LogErrorf(char const* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EmitFormatted(true, format, arguments);
    va_end(arguments);
}

void LogError(char const* text)
{
    Emit(true, text);
}

void SetLogSink(LogSinkFunction sink, void* context)
{
    // The context goes first, so a thread that sees a first sink also sees its context.
    g_sinkContext.store(context);
    g_sink.store(sink);
}

bool DispatchToLogSink(bool isError, char const* text)
{
    // One load serves both the test and the call, so removing the sink in between cannot lead to a
    // call through null.
    LogSinkFunction const sink = g_sink.load();
    if (sink == nullptr)
        return false;
    return sink(g_sinkContext.load(), isError, text != nullptr ? text : "");
}

} // namespace foundation::rhi
