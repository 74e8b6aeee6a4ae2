#pragma once
// socat as an outside UDP peer: sends the given bytes (one datagram per
// `blockSize` bytes) to a local port and records every answer, while the
// caller's pump keeps the transport under test running.
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace foundation::net::testpeers
{

inline bool HaveSocat()
{
    return access("/usr/bin/socat", X_OK) == 0;
}

struct SocatResult
{
    bool ran = false;
    std::vector<unsigned char> answers;
};

inline SocatResult SocatExchange(unsigned short port, std::vector<unsigned char> const& input, std::size_t blockSize,
                                 std::function<void()> const& pump)
{
    SocatResult result;
    char inPath[] = "/tmp/quoravel-socat-in-XXXXXX";
    char outPath[] = "/tmp/quoravel-socat-out-XXXXXX";
    int const in = mkstemp(inPath);
    int const out = mkstemp(outPath);
    if (in < 0 || out < 0)
        return result;
    if (!input.empty() && write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return result;
    lseek(in, 0, SEEK_SET);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    std::string const block = std::to_string(blockSize);
    std::string const target = "UDP:127.0.0.1:" + std::to_string(port);
    char const* argv[] = {"socat", "-t", "0.3", "-b", block.c_str(), "STDIO", target.c_str(), nullptr};
    pid_t child = 0;
    int const spawned =
        posix_spawn(&child, "/usr/bin/socat", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0)
    {
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0)
        {
            pump();
            usleep(200);
        }
        result.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        lseek(out, 0, SEEK_SET);
        unsigned char buffer[4096];
        ssize_t got = 0;
        while ((got = read(out, buffer, sizeof(buffer))) > 0)
            result.answers.insert(result.answers.end(), buffer, buffer + got);
    }
    close(in);
    close(out);
    unlink(inPath);
    unlink(outPath);
    return result;
}

} // namespace foundation::net::testpeers
