#pragma once
// main() for benchmark programs that measure the engine beside a peer
// library: benchmarks named "<Case>/Quoravel" and "<Case>/<Peer>" are run as
// usual, then each pair is printed as the ratio of the engine's time to the
// peer's (below 1 means the engine is faster) and each library as a ratio to
// the fastest of its case.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

namespace quoravel::bench
{

class PeerRatioReporter final : public benchmark::ConsoleReporter
{
public:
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
            if (median || run.repetitions <= 1 || time == 0.0)
                time = run.GetAdjustedRealTime();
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
        std::printf("\nRatios (Quoravel time / peer time; below 1 is faster):\n");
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

inline int RunWithPeerRatios(int argc, char** argv)
{
    KeepHeapWarm();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PeerRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

} // namespace quoravel::bench
