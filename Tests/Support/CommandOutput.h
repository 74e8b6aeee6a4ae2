#pragma once
// Runs an outside tool through the shell and keeps everything it printed on
// its standard output, for tests that hold our results against a peer's.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace foundation::testing
{

struct CommandOutput
{
    bool started = false;
    int status = -1; // as pclose gives it
    std::string text;

    bool Succeeded() const { return started && status == 0; }

    // The text's lines, without their line feeds.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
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
