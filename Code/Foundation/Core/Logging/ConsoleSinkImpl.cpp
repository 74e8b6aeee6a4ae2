#include "Foundation/Core/Logging/ConsoleSink.h"
#include "Foundation/Core/System/System.h"

namespace foundation::core
{

namespace
{

BasicStringView<char8_t> LevelName(LogLevel level)
{
    switch (level)
    {
    case LogLevel::Trace:
        return u8"Trace";
    case LogLevel::Debug:
        return u8"Debug";
    case LogLevel::Info:
        return u8"Info";
    case LogLevel::Warning:
        return u8"Warning";
    case LogLevel::Error:
        return u8"Error";
    case LogLevel::Fatal:
        return u8"Fatal";
    case LogLevel::Off:
        return u8"Off";
    }
    return u8"?";
}

// A write that a signal interrupts, or a pipe or terminal that takes part of
// a long line, returns a short count: the rest follows, while the logger's
// mutex keeps the pieces of one line together. A failed write gives up.
void WriteWhole(bool standardOutput, char8_t const* text, usize length)
{
    while (length != 0)
    {
        i64 const written = standardOutput ? sys::ConsoleWrite(text, length) : sys::ConsoleWriteError(text, length);
        if (written <= 0)
        {
            return;
        }
        text += written;
        length -= static_cast<usize>(written);
    }
}

bool GoesToStandardOutput(LogLevel level)
{
    return level == LogLevel::Trace || level == LogLevel::Debug || level == LogLevel::Info ||
           level == LogLevel::Warning;
}

} // namespace

namespace detail
{

void FormatLine(BasicString<char8_t>& out, LogLevel level, BasicStringView<char8_t> category,
                BasicStringView<char8_t> message)
{
    out.Clear();
    BasicStringView<char8_t> const name = LevelName(level);
    out.PushBack(u8'[');
    out.Append(name.Data(), name.Size());
    out.Append(u8"] ", 2);
    out.Append(category.Data(), category.Size());
    out.Append(u8": ", 2);
    out.Append(message.Data(), message.Size());
    out.PushBack(u8'\n');
}

} // namespace detail

void ConsoleSink::Write(LogLevel level, BasicStringView<char8_t> category, BasicStringView<char8_t> message)
{
    BasicString<char8_t> line;
    detail::FormatLine(line, level, category, message);
    WriteWhole(GoesToStandardOutput(level), line.Data(), line.Size());
}

} // namespace foundation::core
