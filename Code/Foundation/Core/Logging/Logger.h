#pragma once
// The engine's log: levels, sinks and the process-wide logger.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Core/Threading/Mutex.h"

#include <atomic>
#include <type_traits>

namespace foundation::core
{

enum class LogLevel : u8
{
    Trace = 0,
    Debug = 1,
    Info = 2,
    Warning = 3,
    Error = 4,
    Fatal = 5,
    Off = 6,
};

// Sinks are called with the logger's mutex held: a sink must not log through the same logger, nor add or remove sinks.
class ILogSink
{
public:
    virtual ~ILogSink() = default;
    virtual void Write(LogLevel level, BasicStringView<char8_t> category, BasicStringView<char8_t> message) = 0;
};

class Logger
{
public:
    Logger() = default;
    Logger(Logger const&) = delete;
    Logger& operator=(Logger const&) = delete;

    // Sinks are not owned and must stay alive while registered; null is ignored.
    void AddSink(ILogSink* sink);
    // Removes the first matching entry; the last entry takes its place.
    void RemoveSink(ILogSink* sink);

    void SetMinLevel(LogLevel level) { m_minLevel.exchange(level); }
    LogLevel MinLevel() const { return m_minLevel.load(); }
    bool IsEnabled(LogLevel level) const { return static_cast<u8>(level) >= static_cast<u8>(m_minLevel.load()); }

    // Hands the message to every sink in list order; does not test the level.
    void Dispatch(LogLevel level, BasicStringView<char8_t> category, BasicStringView<char8_t> message);

private:
    Array<ILogSink*> m_sinks;
    std::atomic<LogLevel> m_minLevel{LogLevel::Info};
    Mutex m_mutex;
};

// Made on first use, destroyed at process exit.
Logger& GlobalLogger();

namespace detail
{

void DispatchFormatted(Logger& logger, LogLevel level, BasicStringView<char8_t> category, FormatBuffer const& text);

} // namespace detail

// Formats on the caller's thread without a lock; a disabled level costs one atomic read and nothing is formatted.
template <typename... Args>
void Logf(LogLevel level, BasicStringView<char8_t> category, BasicFormatString<std::type_identity_t<Args>...> format,
          Args const&... args)
{
    Logger& logger = GlobalLogger();
    if (!logger.IsEnabled(level))
    {
        return;
    }
    FormatBuffer buffer;
    FormatToV(buffer, format.Get(), args...);
    detail::DispatchFormatted(logger, level, category, buffer);
}

} // namespace foundation::core
