/*
 * Serialises sink registration and message delivery on the logger's one mutex, so the list cannot
 * change while a message goes out and sinks receive messages one at a time. Logf tests the level
 * and formats, then comes through DispatchFormatted to Dispatch, which also keeps a warning tally
 * per thread.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Logging/ThreadWarnings.h"

namespace foundation::core
{

void Logger::AddSink(ILogSink* sink)
{
    if (sink == nullptr)
    {
        return;
    }
    m_mutex.Lock();
    m_sinks.PushBack(sink);
    m_mutex.Unlock();
}

void Logger::RemoveSink(ILogSink* sink)
{
    m_mutex.Lock();
    for (usize i = 0; i < m_sinks.Size(); ++i)
    {
        if (m_sinks[i] == sink)
        {
            m_sinks.RemoveAtSwap(i);
            break;
        }
    }
    m_mutex.Unlock();
}

namespace
{

thread_local u64 t_warningCount = 0;

} // namespace

u64 ThreadWarningCount() noexcept
{
    return t_warningCount;
}

void Logger::Dispatch(LogLevel level, BasicStringView<char8_t> category, BasicStringView<char8_t> message)
{
    // Counted before the lock, as the tally belongs to the calling thread alone, and even with no
    // sink registered; Off (6) counts too.
    if (static_cast<u8>(level) >= static_cast<u8>(LogLevel::Warning))
        ++t_warningCount;
    m_mutex.Lock();
    for (usize i = 0; i < m_sinks.Size(); ++i)
    {
        m_sinks[i]->Write(level, category, message);
    }
    m_mutex.Unlock();
}

Logger& GlobalLogger()
{
    static Logger logger;
    return logger;
}

namespace detail
{

void DispatchFormatted(Logger& logger, LogLevel level, BasicStringView<char8_t> category, FormatBuffer const& text)
{
    BasicString<char8_t> const message(text.View());
    logger.Dispatch(level, category, message.View());
}

} // namespace detail

} // namespace foundation::core
