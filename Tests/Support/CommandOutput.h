#pragma once
// Runs an outside tool through the shell and keeps everything it printed on
// its standard output, for tests that hold our results against a peer's.
#include <cstdio>
#include <string>

namespace foundation::testing
{

struct CommandOutput
{
    bool started = false;
    int status = -1; // as pclose gives it
    std::string text;

    bool Succeeded() const { return started && status == 0; }
};

inline CommandOutput RunCommand(std::string const& command)
{
    CommandOutput result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    result.started = true;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) != 0;)
        result.text.append(buffer, got);
    result.status = pclose(pipe);
    return result;
}

} // namespace foundation::testing
