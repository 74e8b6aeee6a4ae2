/*
 * Construction adds the object to the global logger's sinks and destruction removes it; in
 * between, each message handed to it is copied into `lines` in order of arrival, for tests to read
 * directly or filter through Messages.
 */
#pragma once
// Records what reaches the global logger while it lives.
#include "Foundation/Core/Logging/Logger.h"

#include <string>
#include <vector>

namespace foundation::testing
{

struct LoggedLine
{
    core::LogLevel level;
    std::string category;
    std::string message;
};

class LogCapture final : public core::ILogSink
{
public:
    LogCapture() { core::GlobalLogger().AddSink(this); }
    ~LogCapture() override { core::GlobalLogger().RemoveSink(this); }
    // The logger knows a sink by its address, so a copy would be unregistered yet still try to
    // remove itself.
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    void Write(core::LogLevel level, core::BasicStringView<char8_t> category,
               core::BasicStringView<char8_t> message) override
    {
        lines.push_back({level, Text(category), Text(message)});
    }

    // Lines of that level and category.
    std::vector<std::string> Messages(core::LogLevel level, char const* category) const
    {
        std::vector<std::string> found;
        for (LoggedLine const& line : lines)
            if (line.level == level && line.category == category)
                found.push_back(line.message);
        return found;
    }

    std::vector<LoggedLine> lines;

private:
    // Copies by size, since a view need not end in a zero.
    static std::string Text(core::BasicStringView<char8_t> text)
    {
        return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
    }
};

} // namespace foundation::testing
