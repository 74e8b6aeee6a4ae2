#pragma once
// Runs a Python script as the outside reference for a test: the script
// writes its cases and expected results as lines of text into a file the
// test then reads back.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace foundation::testing
{

inline constexpr char const* kPythonPeer = "/usr/bin/python3";

inline bool HasPythonPeer()
{
    return access(kPythonPeer, X_OK) == 0;
}

// The script's exit status, -1 when it could not run.
inline int RunPythonPeer(char const* script, std::vector<std::string> const& arguments)
{
    std::vector<char const*> argv{kPythonPeer, "-c", script};
    for (std::string const& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, kPythonPeer, nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0)
        return -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the script with an output file as its last argument and returns the
// lines it wrote; empty when it failed.
inline std::vector<std::string> PythonPeerLines(char const* script, std::vector<std::string> arguments)
{
    std::filesystem::path const out =
        std::filesystem::temp_directory_path() /
        ("quoravel-peer-" + std::to_string(getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(script)));
    arguments.push_back(out.string());
    std::vector<std::string> lines;
    if (RunPythonPeer(script, arguments) == 0)
    {
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    std::filesystem::remove(out);
    return lines;
}

} // namespace foundation::testing
