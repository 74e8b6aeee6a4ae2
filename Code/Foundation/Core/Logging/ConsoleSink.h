#pragma once
// Log sink that prints one line per message to the console.

#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{

// Trace to Warning go to standard output; Error, Fatal, Off and unknown levels to standard error.
class ConsoleSink : public ILogSink
{
public:
    void Write(LogLevel level, BasicStringView<char8_t> category, BasicStringView<char8_t> message) override;
};

namespace detail
{

// "[Level] Category: message" and a line feed; a level without a name prints as "?".
void FormatLine(BasicString<char8_t>& out, LogLevel level, BasicStringView<char8_t> category,
                BasicStringView<char8_t> message);

} // namespace detail

} // namespace foundation::core
