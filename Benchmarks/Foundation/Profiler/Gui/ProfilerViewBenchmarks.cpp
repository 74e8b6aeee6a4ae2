// The overlay's refresh, the frame strip's column times and the scope tree
// over a live 300-frame history of 8 threads, and the timeline's layout over
// 30 frames of 2,000 events a thread, beside floors doing the same work by hand.

#include "Foundation/Profiler/Gui/FrameStrip.h"
#include "Foundation/Profiler/Gui/ProfilerOverlay.h"
#include "Foundation/Profiler/Gui/ProfileTimeline.h"
#include "Foundation/Profiler/Gui/ScopeTree.h"
#include "PeerRatio.h"

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <algorithm>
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

// Each frame, each of 8 threads records events / 5 outer scopes holding 4
// inner ones, over 20 names.
struct LiveHistory
{
    // Declared ahead of the source, which is constructed from it and so must be destroyed first.
    profiler::Profiler profiler{core::DefaultAllocator()};
    profiler::LiveProfileSource source{profiler};
    u32 chosen = 0;

    // Records the whole history before returning. The constructing thread opens and closes the
    // frames while eight threads fill them, with two barriers keeping both sides in step.
    explicit LiveHistory(int frames = kViewFrames, int events = kViewEvents)
    {
        static char const* const kNames[20] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
                                               "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"};
        profiler.Arm();
        // One place more than there are recording threads, for the constructing thread, which
        // waits at both barriers too.
        std::barrier<> start(kViewThreads + 1);
        std::barrier<> done(kViewThreads + 1);
        std::vector<std::thread> threads;
        for (int t = 0; t < kViewThreads; ++t)
            threads.emplace_back(
                [&, t]
                {
                    for (int f = 0; f < frames; ++f)
                    {
                        start.arrive_and_wait();
                        // Five events per pass, one outer scope and four inner ones: 500 events
                        // make 100 passes, 2,000 make 400.
                        for (int outer = 0; outer < events / 5; ++outer)
                        {
                            // Outer scopes use the first ten names, shifted by thread: pass 9 on
                            // thread 3 gives index 2, "C". Inner ones use the last ten, so no name
                            // is ever nested inside itself.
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
        for (int f = 0; f < frames; ++f)
        {
            profiler.BeginFrame();
            // The threads are let go after the frame has begun, and the frame is closed after all
            // of them have reached the second barrier, so every scope falls inside its frame.
            start.arrive_and_wait();
            done.arrive_and_wait();
            profiler.EndFrame();
        }
        // The lambdas hold references to the barriers and arguments of this constructor, so the
        // threads must end before it returns.
        for (std::thread& thread : threads)
            thread.join();
        // Finds the id given to "C", an outer name that occurs 10 times per thread and frame at
        // 500 events. Without a match the id stays 0.
        for (u32 id = 0; id < profiler.NameCount(); ++id)
            if (profiler.NameOf(id) == core::StringView(u8"C"))
                chosen = id;
    }
};

LiveHistory& History()
{
    // Built on the first call and then shared. The benchmarks call this ahead of their timed
    // loops, so recording is not measured.
    static LiveHistory history;
    return history;
}

// 30 frames of 8 threads of 2,000 events.
LiveHistory& DenseHistory()
{
    // 480,000 events in all, held apart from the longer history so that each view is measured on
    // its own shape of data.
    static LiveHistory history(30, 2000);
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
        // The overlay reads the history through the focus it was given. Setup is done once, and
        // this call is the timed work.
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
        // Thirty frames with both ends included. The newest number must be at least 29, or the
        // unsigned subtraction wraps and the loop visits no frame.
        for (u64 f = newest - 29; f <= newest; ++f)
        {
            profiler::FrameRecord const* frame = source.Frame(f);
            if (frame == nullptr)
                continue;
            for (profiler::ThreadFrame const& thread : frame->threads)
            {
                // Entry d holds the ticks of finished scopes at depth d that no parent has claimed
                // yet. It starts from zero for each thread of each frame.
                child.assign(4, 0);
                // Depends on children being stored before their parent. Two children of 10 and 15
                // ticks leave 25 at depth 1; a parent of 40 then takes those 25, keeps 15 as self
                // time and adds 40 at its own depth.
                for (profiler::ScopeEvent const& scope : thread.events)
                {
                    // The scope reads the entry one below its own depth, so the array must have
                    // depth + 2 entries.
                    if (child.size() < scope.depth + 2u)
                        child.resize(scope.depth + 2u, 0);
                    u64 const duration = scope.endTicks - scope.startTicks;
                    u64 const nested = child[scope.depth + 1];
                    // Claimed time is cleared, or the next scope at this depth would subtract it
                    // again.
                    child[scope.depth + 1] = 0;
                    child[scope.depth] += duration;
                    // Clamped at zero, because an unsigned difference would wrap to a huge sum if
                    // the children came out longer than the parent.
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
    // The columns are worked out once, outside the loop, so the timing covers filling in their
    // times and not the choice of columns.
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
    // Indexed by distance from the oldest frame, so the source must not span more than 300 frames.
    // The history records exactly that many.
    std::vector<float> frameMs(kViewFrames);
    std::vector<float> shareMs(kViewFrames);
    // Ticks to milliseconds: at 10,000,000 ticks a second, one tick is 0.0001 ms.
    double const msPerTick = 1000.0 / static_cast<double>(source.TickFrequency());
    for (auto _ : state)
    {
        u64 const oldest = source.OldestFrame();
        for (u64 f = oldest; f <= source.NewestFrame(); ++f)
        {
            profiler::FrameRecord const* frame = source.Frame(f);
            if (frame == nullptr)
                continue;
            // Summed over all threads, which run side by side, so the result can exceed the
            // frame's own time. A name nested in itself would count twice, which the recorded
            // names rule out.
            u64 ticks = 0;
            for (profiler::ThreadFrame const& thread : frame->threads)
                for (profiler::ScopeEvent const& scope : thread.events)
                    if (scope.nameId == history.chosen)
                        ticks += scope.endTicks - scope.startTicks;
            // The subtraction is done on whole ticks and the result converted afterwards, so large
            // tick values lose no precision.
            frameMs[f - oldest] = static_cast<float>(static_cast<double>(frame->endTicks - frame->startTicks) * msPerTick);
            shareMs[f - oldest] = static_cast<float>(static_cast<double>(ticks) * msPerTick);
        }
        benchmark::DoNotOptimize(shareMs.data());
    }
}
BENCHMARK(ColumnTimes_Floor)->Name("ColumnTimes/Floor")->Unit(benchmark::kMicrosecond);

// The timeline's full rebuild over every frame at 1,600 px of plot.
void TimelineCompute_Quoravel(benchmark::State& state)
{
    LiveHistory& history = DenseHistory();
    core::RefPtr<profiler::gui::ProfileFocus> focus =
        core::MakeRef<profiler::gui::ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<profiler::gui::ProfileTimeline> timeline =
        core::MakeRef<profiler::gui::ProfileTimeline>(core::DefaultAllocator());
    // The plot is what remains after 128 px of the width, which matches the 1,600 px the floor
    // scales to.
    timeline->SetSize(core::Float2{128.0f + 1600.0f, 800.0f});
    timeline->SetProfileFocus(focus);
    focus->SetSource(&history.source);
    focus->SetFrames(profiler::FrameRange{history.source.OldestFrame(), history.source.NewestFrame(), false});
    for (auto _ : state)
    {
        // Repeated in every iteration, ahead of Compute, so that each one measures a rebuild and
        // not a layout left from the last.
        timeline->OnProfileSourceChanged();
        timeline->Compute();
        benchmark::DoNotOptimize(timeline->Bars().Data());
    }
}
BENCHMARK(TimelineCompute_Quoravel)->Name("TimelineCompute/Quoravel")->Unit(benchmark::kMicrosecond);

// The floor: one pass turning every event into a rectangle, no merging.
void TimelineCompute_Floor(benchmark::State& state)
{
    LiveHistory& history = DenseHistory();
    profiler::IProfileSource const& source = history.source;
    struct Box
    {
        float x, y, w, h;
    };
    std::vector<Box> boxes;
    for (auto _ : state)
    {
        // Clearing keeps the capacity, so after the first iteration the vector no longer has to
        // grow.
        boxes.clear();
        u64 const oldest = source.OldestFrame();
        u64 const newest = source.NewestFrame();
        double const begin = static_cast<double>(source.Frame(oldest)->startTicks);
        // Pixels per tick over the whole span. For 3,200,000 ticks this is 0.0005, and a scope of
        // 4,000 ticks comes out 2 px wide.
        double const scale = 1600.0 / (static_cast<double>(source.Frame(newest)->endTicks) - begin);
        for (u64 f = oldest; f <= newest; ++f)
        {
            profiler::FrameRecord const* frame = source.Frame(f);
            if (frame == nullptr)
                continue;
            for (profiler::ThreadFrame const& thread : frame->threads)
                for (profiler::ScopeEvent const& scope : thread.events)
                {
                    // The start is subtracted in double before narrowing, since a float has too
                    // few digits to tell large tick values apart.
                    float const x0 = static_cast<float>((static_cast<double>(scope.startTicks) - begin) * scale);
                    float const x1 = static_cast<float>((static_cast<double>(scope.endTicks) - begin) * scale);
                    // Threads are 100 px apart and depths 18 px, with 16 px boxes leaving a 2 px
                    // gap: thread 2 at depth 1 sits at 218. The history has just depths 0 and 1,
                    // so threads do not run into each other.
                    boxes.push_back(Box{x0, static_cast<float>(thread.thread * 100 + scope.depth * 18), x1 - x0, 16.0f});
                }
        }
        benchmark::DoNotOptimize(boxes.data());
    }
}
BENCHMARK(TimelineCompute_Floor)->Name("TimelineCompute/Floor")->Unit(benchmark::kMicrosecond);

void ScopeTreeBuild_Quoravel(benchmark::State& state)
{
    LiveHistory& history = History();
    profiler::FrameRange const range{history.source.OldestFrame(), history.source.NewestFrame(), false};
    // One tree serves all iterations, so from the second on Build works on a tree that is already
    // filled.
    profiler::gui::ScopeTree tree;
    for (auto _ : state)
    {
        tree.Build(history.source, range, profiler::gui::MarkedSpan{});
        benchmark::DoNotOptimize(tree.nodes.Data());
    }
}
BENCHMARK(ScopeTreeBuild_Quoravel)->Name("ScopeTreeBuild/Quoravel")->Unit(benchmark::kMicrosecond);

// The floor: calls and totals summed by path hash in an absl map, the path
// kept on a stack by depth from events in start order.
void ScopeTreeBuild_Absl(benchmark::State& state)
{
    LiveHistory& history = History();
    profiler::IProfileSource const& source = history.source;
    struct Sum
    {
        u64 calls = 0;
        u64 total = 0;
    };
    // Both vectors live outside the loop to reuse their storage, while the map is made anew in
    // each iteration so that sums do not carry over.
    std::vector<u64> path;
    std::vector<u32> order;
    for (auto _ : state)
    {
        absl::flat_hash_map<u64, Sum> sums;
        for (u64 f = source.OldestFrame(); f <= source.NewestFrame(); ++f)
        {
            profiler::FrameRecord const* frame = source.Frame(f);
            if (frame == nullptr)
                continue;
            for (profiler::ThreadFrame const& thread : frame->threads)
            {
                // The events are read through a const reference, so indices are sorted in their
                // place.
                order.resize(thread.events.Size());
                for (u32 i = 0; i < order.size(); ++i)
                    order[i] = i;
                std::stable_sort(order.begin(), order.end(),
                                 [&](u32 a, u32 b)
                                 {
                                     profiler::ScopeEvent const& x = thread.events[a];
                                     profiler::ScopeEvent const& y = thread.events[b];
                                     // On equal start ticks the shallower scope goes first, so a
                                     // parent comes before a child that began on the same tick.
                                     // The path below depends on this.
                                     return x.startTicks != y.startTicks ? x.startTicks < y.startTicks : x.depth < y.depth;
                                 });
                // The bottom entry stands for the thread, so the same chain of names on two
                // threads gets two sums.
                path.assign(1, thread.thread + 1);
                for (u32 i : order)
                {
                    profiler::ScopeEvent const& scope = thread.events[i];
                    // Cuts the path back to the scope's parent. After an inner scope the path
                    // holds thread, outer and inner; another inner scope cuts it to two entries, a
                    // new outer scope to one. The minimum keeps a skipped depth from padding it
                    // with zeros.
                    path.resize(std::min<std::size_t>(path.size(), scope.depth + 1u));
                    // Hashing the parent's hash with the name makes one number stand for the whole
                    // chain. Each thread has 10 outer paths with 4 inner names under each, so 50
                    // sums, or 400 over eight threads.
                    u64 const hash = absl::HashOf(path.back(), scope.nameId);
                    path.push_back(hash);
                    Sum& sum = sums[hash];
                    sum.calls += 1;
                    // The total includes time spent in children; unlike the overlay's floor,
                    // nothing is subtracted.
                    sum.total += scope.endTicks - scope.startTicks;
                }
            }
        }
        benchmark::DoNotOptimize(sums.size());
    }
}
BENCHMARK(ScopeTreeBuild_Absl)->Name("ScopeTreeBuild/absl")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
