// The player's cold start: from starting the process to the end of a run that
// presents its first frame and exits (the sample project, "--exit-after" a
// microsecond, so the first tick asks to exit and still draws), beside a
// program that opens an SDL window and presents one cleared frame through
// Vulkan (the floor). Both are whole processes, so both pay for loading,
// their window, device and swap chain, and their teardown. Needs a display
// (Xvfb will do); on lavapipe.
#include "PeerRatio.h"

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{

// A debug build's player takes about a minute to start under the sanitizers;
// one start of each side shows the benchmark runs.
#ifdef NDEBUG
constexpr int kStarts = 2;
constexpr int kRepetitions = 5;
#else
constexpr int kStarts = 1;
constexpr int kRepetitions = 1;
#endif

// The exit code, or -1 when the program did not start or end normally.
int RunToEnd(std::vector<std::string> const& command)
{
    std::vector<char*> argv;
    for (std::string const& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Their log lines are not what is measured.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    pid_t child = 0;
    int const spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void ColdStart(benchmark::State& state, std::vector<std::string> const& command)
{
    char const* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
    {
        state.SkipWithError("no display to open a window on (set DISPLAY or run under xvfb-run)");
        return;
    }
    for (auto _ : state)
    {
        if (RunToEnd(command) != 0)
        {
            state.SkipWithError("the program did not present its frame and exit with 0");
            break;
        }
    }
}

void PlayerColdStart(benchmark::State& state)
{
    ColdStart(state, {QUORAVEL_PLAYER, QUORAVEL_SOURCE_DIR "/Samples/Starter", "--exit-after", "0.000001"});
}

void FloorColdStart(benchmark::State& state)
{
    ColdStart(state, {QUORAVEL_FIRST_FRAME_FLOOR});
}

BENCHMARK(PlayerColdStart)
    ->Name("ColdStartToFirstFrame/Quoravel")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kStarts)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(FloorColdStart)
    ->Name("ColdStartToFirstFrame/SDL2+Vulkan")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kStarts)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

} // namespace

// Repetitions of the two sides alternate, so that the load of a shared
// machine falls on both alike.
int main(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    return quoravel::bench::RunWithPeerRatios(int(arguments.size()), arguments.data());
}
