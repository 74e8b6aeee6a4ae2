// The sample played for minutes: the player's resident memory after the
// first 30 s may not grow by more than 5 %. Too long for the default run:
// run it with --gtest_also_run_disabled_tests under an X server. The player
// is QUORAVEL_SOAK_PLAYER when set (an optimised build gives the figure
// users see) and the length QUORAVEL_SOAK_SECONDS (600 by default).
#include "Support/BuiltFiles.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace engine::player::testing
{
namespace
{

// VmRSS of the process in KiB, 0 once it is gone.
long SoakResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

TEST(PlayerSoakTest, DISABLED_TheSamplesResidentMemoryStaysWithinFivePercentOfItsSizeAfterThirtySeconds)
{
    char const* const chosen = std::getenv("QUORAVEL_SOAK_PLAYER");
    std::string const player = chosen != nullptr ? chosen : ::foundation::testing::BuiltFile(QUORAVEL_PLAYER);
    char const* const length = std::getenv("QUORAVEL_SOAK_SECONDS");
    int const seconds = length != nullptr ? std::atoi(length) : 600;
    ASSERT_GT(seconds, 40);
    char const* source = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    std::string const sample = std::string(source != nullptr ? source : ".") + "/Samples/Starter";
    // The player's own timer counts frame time, which a slow software
    // device stretches: the soak ends it after `seconds` of wall time.
    std::string const exitAfter = std::to_string(seconds * 100);

    pid_t const child = fork();
    if (child == 0)
    {
        int const quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        execl(player.c_str(), player.c_str(), sample.c_str(), "--exit-after", exitAfter.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    auto const start = std::chrono::steady_clock::now();
    long baseline = 0;
    long peak = 0;
    long last = 0;
    int status = 0;
    bool ended = false;
    while (!ended)
    {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        if (waitpid(child, &status, WNOHANG) != 0)
        {
            ended = true;
            break;
        }
        double const elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        long const rss = SoakResidentKiB(child);
        if (rss == 0)
            continue;
        last = rss;
        if (elapsed >= 30.0 && baseline == 0)
            baseline = rss;
        if (baseline != 0)
            peak = std::max(peak, rss);
        if (elapsed >= double(seconds))
            break;
    }
    ASSERT_FALSE(ended) << "the player ended before the soak did";
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
    ASSERT_GT(baseline, 0) << "the player ended before 30 s";
    double const growth = double(peak - baseline) / double(baseline);
    std::printf("resident memory at 30 s: %ld KiB, largest after: %ld KiB, at the end: %ld KiB (%+.2f %%)\n",
                baseline, peak, last, 100.0 * growth);
    EXPECT_LE(growth, 0.05);
}

} // namespace
} // namespace engine::player::testing
