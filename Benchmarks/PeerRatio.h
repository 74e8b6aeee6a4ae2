#pragma once
// main() for benchmark programs that measure the engine beside a peer
// library: benchmarks named "<Case>/Quoravel" and "<Case>/<Peer>" are run as
// usual, then each pair is printed as the ratio of the engine's time to the
// peer's (below 1 means the engine is faster) and each library as a ratio to
// the fastest of its case.
//
// A program may ask for repetitions (the median then stands for each case)
// and for ratios of the measuring thread's CPU time. On a shared machine the
// wall-clock time of a single-threaded case also holds the time its thread
// waited for a processor, which has nothing to do with the code measured
// and made ratios swing by tens of percent between runs. Cases timed by the
// wall clock on purpose (several threads at work) keep that time.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quoravel::bench
{

struct PeerRatioOptions
{
    // 0 leaves the number to the command line (one run by default). With
    // repetitions every case also runs a tenth of a second unmeasured first,
    // so that no side meets caches and pages the other one warmed. A command
    // line that sets the repetitions or the minimum time overrides both.
    int repetitions = 0;
    bool threadCpuTime = false;
};

class PeerRatioReporter final : public benchmark::ConsoleReporter
{
public:
    explicit PeerRatioReporter(bool threadCpuTime) : m_threadCpuTime(threadCpuTime) {}

    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& run : runs)
        {
            // With repetitions the median stands for the case; a single run
            // stands for itself.
            bool const median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
                continue;
            benchmark::BenchmarkName caseName = run.run_name;
            caseName.repetitions.clear();
            std::string const name = caseName.str();
            std::size_t const slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            // "<Case>/<Library>" possibly followed by benchmark arguments.
            std::size_t const end = name.find('/', slash + 1);
            std::string const library = name.substr(slash + 1, end == std::string::npos ? end : end - slash - 1);
            std::string const key = name.substr(0, slash) + (end == std::string::npos ? "" : name.substr(end));
            double& time = m_times[key][library];
            bool const wallClock = !m_threadCpuTime || !run.run_name.time_type.empty();
            if (median || run.repetitions <= 1 || time == 0.0)
                time = wallClock ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
    }

    // Every library of a case as a ratio to the fastest of them (1.00 is the
    // fastest), then the engine against each peer.
    void PrintRatios() const
    {
        std::printf("\nRatios to the fastest of each case (1.00 is the fastest):\n");
        for (auto const& [key, libraries] : m_times)
        {
            double fastest = 0.0;
            for (auto const& [library, time] : libraries)
                if (time > 0 && (fastest == 0.0 || time < fastest))
                    fastest = time;
            if (fastest == 0.0 || libraries.size() < 2)
                continue;
            std::printf("  %s\n", key.c_str());
            for (auto const& [library, time] : libraries)
                std::printf("    %-12s %7.2f\n", library.c_str(), time / fastest);
        }
        std::printf("\nRatios (Quoravel time / peer time; below 1 is faster%s):\n",
                    m_threadCpuTime ? "; CPU time of the measuring thread unless real_time" : "");
        for (auto const& [key, libraries] : m_times)
        {
            auto const ours = libraries.find("Quoravel");
            if (ours == libraries.end())
                continue;
            for (auto const& [library, time] : libraries)
                if (library != "Quoravel" && time > 0)
                    std::printf("  %-40s vs %-10s %6.2f\n", key.c_str(), library.c_str(), ours->second / time);
        }
    }

private:
    bool m_threadCpuTime;
    std::map<std::string, std::map<std::string, double>> m_times;
};

// Every case meets the same warm heap, whatever ran before it. By default
// glibc maps large blocks afresh, raises that threshold after the first such
// block is freed and trims the heap's top, so a case ran on cold pages or on
// pages warmed by the case before it, and the ratios depended on the run
// order (a page fault costs microseconds on a virtual machine). With fixed
// thresholds and no trimming, freed memory stays in the heap for everyone.
inline void KeepHeapWarm()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest value glibc accepts
    mallopt(M_TRIM_THRESHOLD, -1);
}

inline int RunWithPeerRatios(int argc, char** argv, PeerRatioOptions const& options = {})
{
    KeepHeapWarm();
    // A command line that sets the time or the repetitions itself (the smoke
    // test runs each case for a moment) gets exactly what it asks for.
    bool const chosenOnCommandLine = std::any_of(argv + (argc > 0 ? 1 : 0), argv + argc,
                                                 [](char const* argument)
                                                 {
                                                     std::string_view const text(argument);
                                                     return text.starts_with("--benchmark_min_time") ||
                                                            text.starts_with("--benchmark_repetitions");
                                                 });
    bool const repeat = options.repetitions > 0 && !chosenOnCommandLine;
    std::string repetitions = "--benchmark_repetitions=" + std::to_string(options.repetitions);
    std::string aggregates = "--benchmark_display_aggregates_only=true";
    std::string warmUp = "--benchmark_min_warmup_time=0.1";
    // Repetitions of the cases run in a shuffled order, so that a change in
    // the machine's load during the run falls on both sides of a ratio.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i)
    {
        arguments.push_back(argv[i]);
        if (i == 0 && repeat)
        {
            arguments.push_back(repetitions.data());
            arguments.push_back(aggregates.data());
            arguments.push_back(warmUp.data());
            arguments.push_back(interleave.data());
        }
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    PeerRatioReporter reporter(options.threadCpuTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

} // namespace quoravel::bench
