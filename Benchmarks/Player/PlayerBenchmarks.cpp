// The player's cold start: from starting the process to the end of a run that
// presents its first frame and exits (the sample project, "--exit-after" a
// microsecond, so the first tick asks to exit and still draws), beside a
// program that opens an SDL window and presents one cleared frame through
// Vulkan (the floor). Both are whole processes, so both pay for loading,
// their window, device and swap chain, and their teardown. Needs a display
// (Xvfb will do); on lavapipe.
//
// Two kinds of start: a later one, whose user folders hold what an earlier
// start of the same player left (compiled shaders, the pipeline cache), and
// a first-ever one, each over user folders made empty for it. The driver's
// own shader cache is the machine's in both.
#include "PeerRatio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{

// A debug build's player takes about a minute to start under the sanitizers;
// one start of each side shows the benchmark runs. Each repetition is one
// start, so the slowest start ("max") can be held against the median.
#ifdef NDEBUG
constexpr int kStarts = 1;
constexpr int kRepetitions = 10;
#else
constexpr int kStarts = 1;
constexpr int kRepetitions = 1;
#endif

// The process's environment with the user data and cache folders inside
// `userFolders`; the driver's shader cache stays where it was.
std::vector<std::string> EnvironmentFor(std::string const& userFolders)
{
    std::vector<std::string> entries;
    std::string driverCache;
    char const* const cacheHome = std::getenv("XDG_CACHE_HOME");
    char const* const home = std::getenv("HOME");
    if (cacheHome != nullptr && cacheHome[0] != '\0')
        driverCache = std::string(cacheHome) + "/mesa_shader_cache";
    else if (home != nullptr && home[0] != '\0')
        driverCache = std::string(home) + "/.cache/mesa_shader_cache";
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        bool const replaced = std::strncmp(*entry, "XDG_CACHE_HOME=", 15) == 0 ||
                              std::strncmp(*entry, "XDG_DATA_HOME=", 14) == 0;
        if (std::strncmp(*entry, "MESA_SHADER_CACHE_DIR=", 22) == 0)
            driverCache.clear();
        if (!replaced)
            entries.emplace_back(*entry);
    }
    entries.push_back("XDG_CACHE_HOME=" + userFolders + "/cache");
    entries.push_back("XDG_DATA_HOME=" + userFolders + "/data");
    if (!driverCache.empty())
        entries.push_back("MESA_SHADER_CACHE_DIR=" + driverCache);
    return entries;
}

std::string MakeUserFolders()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "coldstart-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// The exit code, or -1 when the program did not start or end normally.
int RunToEnd(std::vector<std::string> const& command, std::vector<std::string> const& environment)
{
    std::vector<char*> envp;
    for (std::string const& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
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
    int const spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

enum class Start
{
    Later,
    FirstEver,
};

void ColdStart(benchmark::State& state, std::vector<std::string> const& command, Start start)
{
    char const* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
    {
        state.SkipWithError("no display to open a window on (set DISPLAY or run under xvfb-run)");
        return;
    }
    std::string const kept = start == Start::Later ? MakeUserFolders() : std::string();
    // A later start finds what one start before it left.
    if (start == Start::Later && (kept.empty() || RunToEnd(command, EnvironmentFor(kept)) != 0))
        state.SkipWithError("the program did not present its frame and exit with 0");
    for (auto _ : state)
    {
        if (start == Start::Later && kept.empty())
            break;
        state.PauseTiming();
        std::string const folders = start == Start::Later ? kept : MakeUserFolders();
        std::vector<std::string> const environment = EnvironmentFor(folders);
        state.ResumeTiming();
        int const code = RunToEnd(command, environment);
        state.PauseTiming();
        if (start == Start::FirstEver)
            std::filesystem::remove_all(folders);
        state.ResumeTiming();
        if (code != 0)
        {
            state.SkipWithError("the program did not present its frame and exit with 0");
            break;
        }
    }
    if (!kept.empty())
        std::filesystem::remove_all(kept);
}

std::vector<std::string> const kPlayer = {QUORAVEL_PLAYER, QUORAVEL_SOURCE_DIR "/Samples/Starter", "--exit-after",
                                          "0.000001"};
std::vector<std::string> const kFloor = {QUORAVEL_FIRST_FRAME_FLOOR};

void PlayerLaterStart(benchmark::State& state)
{
    ColdStart(state, kPlayer, Start::Later);
}

void FloorLaterStart(benchmark::State& state)
{
    ColdStart(state, kFloor, Start::Later);
}

void PlayerFirstStart(benchmark::State& state)
{
    ColdStart(state, kPlayer, Start::FirstEver);
}

void FloorFirstStart(benchmark::State& state)
{
    ColdStart(state, kFloor, Start::FirstEver);
}

void Starts(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(kStarts)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("max", [](std::vector<double> const& starts)
                            { return *std::max_element(starts.begin(), starts.end()); })
        ->ReportAggregatesOnly(true);
}

BENCHMARK(PlayerLaterStart)->Name("ColdStartToFirstFrame/Quoravel")->Apply(Starts);
BENCHMARK(FloorLaterStart)->Name("ColdStartToFirstFrame/SDL2+Vulkan")->Apply(Starts);
BENCHMARK(PlayerFirstStart)->Name("FirstEverStartToFirstFrame/Quoravel")->Apply(Starts);
BENCHMARK(FloorFirstStart)->Name("FirstEverStartToFirstFrame/SDL2+Vulkan")->Apply(Starts);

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
