#pragma once
// Runs the built player as a child process with chosen arguments, working
// folder and environment changes, and collects its exit code, both output
// streams and how long it ran.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace engine::player::testing
{

// A file's bytes; empty when it cannot be read.
inline std::string ReadWhole(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline bool Holds(std::string const& text, std::string const& part)
{
    return text.find(part) != std::string::npos;
}

struct ProcessResult
{
    // -1 when the process did not end by itself within the time allowed.
    int exitCode = -1;
    std::string output;
    std::string errors;
    double seconds = 0.0;
};

struct ProcessRequest
{
    std::vector<std::string> arguments;
    std::string workingDirectory;
    // A value of nullopt removes the variable.
    std::map<std::string, std::optional<std::string>> environment;
    // Far above a normal run: a loaded machine with sanitizers starts the player
    // slowly, and a test must not fail for that. Below CTest's own limit.
    double timeoutSeconds = 240.0;
    // The largest file the process may write, in bytes (none when negative):
    // a write past it fails, as on a full disk.
    long long fileSizeLimit = -1;
};

inline ProcessResult RunProcess(std::string const& program, ProcessRequest const& setup)
{
    ProcessResult result;
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return result;
    auto const start = std::chrono::steady_clock::now();
    pid_t const child = fork();
    if (child == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        if (!setup.workingDirectory.empty() && chdir(setup.workingDirectory.c_str()) != 0)
            _exit(126);
        for (auto const& [name, value] : setup.environment)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        if (setup.fileSizeLimit >= 0)
        {
            // A write that meets the limit is cut short; one that starts past
            // it would end the process instead.
            signal(SIGXFSZ, SIG_IGN);
            rlimit const limit{rlim_t(setup.fileSizeLimit), rlim_t(setup.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(125);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (std::string const& argument : setup.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0)
    {
        double const elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > setup.timeoutSeconds)
        {
            kill(child, SIGKILL);
            break;
        }
        if (poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            ssize_t const count = read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0)
                (i == 0 ? result.output : result.errors).append(buffer, std::size_t(count));
            else
            {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (fds[0].fd >= 0)
        close(fds[0].fd);
    if (fds[1].fd >= 0)
        close(fds[1].fd);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace engine::player::testing
