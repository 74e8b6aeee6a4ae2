// The overlay's refresh and the frame strip's column times over a live
// 300-frame history of 8 threads, beside floors doing the same sums by hand.

#include "Foundation/Profiler/Gui/FrameStrip.h"
#include "Foundation/Profiler/Gui/ProfilerOverlay.h"
#include "PeerRatio.h"

#include <absl/container/flat_hash_map.h>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace foundation;
using core::u32;
using core::u64;

constexpr int kViewThreads = 8;
constexpr int kViewEvents = 500;
constexpr int kViewFrames = 300;

// 300 frames: each of 8 threads records 100 outer scopes holding 4 inner
// ones, over 20 names.
struct LiveHistory
{
    profiler::Profiler profiler{core::DefaultAllocator()};
    profiler::LiveProfileSource source{profiler};
    u32 chosen = 0;

    LiveHistory()
    {
        static char const* const kNames[20] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
                                               "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"};
        profiler.Arm();
        std::barrier<> start(kViewThreads + 1);
        std::barrier<> done(kViewThreads + 1);
        std::vector<std::thread> threads;
        for (int t = 0; t < kViewThreads; ++t)
            threads.emplace_back(
                [&, t]
                {
                    for (int f = 0; f < kViewFrames; ++f)
                    {
                        start.arrive_and_wait();
                        for (int outer = 0; outer < kViewEvents / 5; ++outer)
                        {
                            profiler.BeginScope(kNames[(outer + t) % 10]);
                            for (int inner = 0; inner < 4; ++inner)
                            {
                                profiler.BeginScope(kNames[10 + (outer + inner) % 10]);
                                profiler.EndScope();
                            }
                            profiler.EndScope();
                        }
                        done.arrive_and_wait();
                    }
                });
        for (int f = 0; f < kViewFrames; ++f)
        {
            profiler.BeginFrame();
            start.arrive_and_wait();
            done.arrive_and_wait();
            profiler.EndFrame();
        }
        for (std::thread& thread : threads)
            thread.join();
        for (u32 id = 0; id < profiler.NameCount(); ++id)
            if (profiler.NameOf(id) == core::StringView(u8"C"))
                chosen = id;
    }
};

LiveHistory& History()
{
    static LiveHistory history;
    return history;
}

void OverlayCompute_Quoravel(benchmark::State& state)
{
    LiveHistory& history = History();
    core::RefPtr<profiler::gui::ProfileFocus> focus =
        core::MakeRef<profiler::gui::ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<profiler::gui::ProfilerOverlay> overlay = core::MakeRef<profiler::gui::ProfilerOverlay>(core::DefaultAllocator());
    overlay->SetSize(core::Float2{1280.0f, 720.0f});
    overlay->SetProfileFocus(focus);
    focus->SetSource(&history.source);
    for (auto _ : state)
    {
        overlay->Compute();
        benchmark::DoNotOptimize(overlay->Scopes().Data());
    }
}
BENCHMARK(OverlayCompute_Quoravel)->Name("OverlayCompute/Quoravel")->Unit(benchmark::kMicrosecond);

// The floor: the self times of the newest 30 frames summed by name in an
// absl map, as the overlay's scope list needs at the least.
void OverlayCompute_Absl(benchmark::State& state)
{
    LiveHistory& history = History();
    profiler::IProfileSource const& source = history.source;
    for (auto _ : state)
    {
        absl::flat_hash_map<u32, u64> sums;
        std::vector<u64> child;
        u64 const newest = source.NewestFrame();
        for (u64 f = newest - 29; f <= newest; ++f)
        {
            profiler::FrameRecord const* frame = source.Frame(f);
            if (frame == nullptr)
                continue;
            for (profiler::ThreadFrame const& thread : frame->threads)
            {
                child.assign(4, 0);
                for (profiler::ScopeEvent const& scope : thread.events)
                {
                    if (child.size() < scope.depth + 2u)
                        child.resize(scope.depth + 2u, 0);
                    u64 const duration = scope.endTicks - scope.startTicks;
                    u64 const nested = child[scope.depth + 1];
                    child[scope.depth + 1] = 0;
                    child[scope.depth] += duration;
                    sums[scope.nameId] += nested > duration ? 0 : duration - nested;
                }
            }
        }
        benchmark::DoNotOptimize(sums.size());
    }
}
BENCHMARK(OverlayCompute_Absl)->Name("OverlayCompute/absl")->Unit(benchmark::kMicrosecond);

void ColumnTimes_Quoravel(benchmark::State& state)
{
    LiveHistory& history = History();
    core::RefPtr<profiler::gui::ProfileFocus> focus =
        core::MakeRef<profiler::gui::ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<profiler::gui::FrameAxis> axis = core::MakeRef<profiler::gui::FrameAxis>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<profiler::gui::FrameStrip> strip = core::MakeRef<profiler::gui::FrameStrip>(core::DefaultAllocator());
    strip->SetSize(core::Float2{128.0f + 800.0f, 64.0f});
    strip->SetProfileFocus(focus);
    strip->SetFrameAxis(axis);
    focus->SetSource(&history.source);
    focus->ChooseName(history.chosen, false);
    core::Array<profiler::gui::FrameColumn> columns(core::DefaultAllocator());
    core::Array<profiler::gui::FrameColumnTimes> times(core::DefaultAllocator());
    strip->GetColumns(columns);
    for (auto _ : state)
    {
        strip->GetColumnTimes(columns, times);
        benchmark::DoNotOptimize(times.Data());
    }
}
BENCHMARK(ColumnTimes_Quoravel)->Name("ColumnTimes/Quoravel")->Unit(benchmark::kMicrosecond);

// The floor: one plain loop over the same frames taking the frame time and
// the chosen name's time, without the recursion test.
void ColumnTimes_Floor(benchmark::State& state)
{
    LiveHistory& history = History();
    profiler::IProfileSource const& source = history.source;
    std::vector<float> frameMs(kViewFrames);
    std::vector<float> shareMs(kViewFrames);
    double const msPerTick = 1000.0 / static_cast<double>(source.TickFrequency());
    for (auto _ : state)
    {
        u64 const oldest = source.OldestFrame();
        for (u64 f = oldest; f <= source.NewestFrame(); ++f)
        {
            profiler::FrameRecord const* frame = source.Frame(f);
            if (frame == nullptr)
                continue;
            u64 ticks = 0;
            for (profiler::ThreadFrame const& thread : frame->threads)
                for (profiler::ScopeEvent const& scope : thread.events)
                    if (scope.nameId == history.chosen)
                        ticks += scope.endTicks - scope.startTicks;
            frameMs[f - oldest] = static_cast<float>(static_cast<double>(frame->endTicks - frame->startTicks) * msPerTick);
            shareMs[f - oldest] = static_cast<float>(static_cast<double>(ticks) * msPerTick);
        }
        benchmark::DoNotOptimize(shareMs.data());
    }
}
BENCHMARK(ColumnTimes_Floor)->Name("ColumnTimes/Floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
