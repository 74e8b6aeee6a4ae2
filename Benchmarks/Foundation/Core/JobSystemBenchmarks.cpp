// The job system beside oneTBB and a plain loop, in one run: ParallelFor over
// many tiny items and over fewer heavy ones, and fork/join of empty jobs.
// Fork/join also runs beside the least any scheduler pays that allocates
// each job's closure on the scheduling thread, as the job system does. After
// the table each case prints the job system's time over each peer's.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "PeerRatio.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <thread>
#include <vector>

namespace core = foundation::core;

namespace
{

constexpr unsigned kTinyItems = 1'000'000;
constexpr unsigned kHeavyItems = 1'000;
constexpr unsigned kEmptyJobs = 1'000;
// About ten microseconds of arithmetic per heavy item.
constexpr int kHeavySteps = 4'000;

// As many threads as oneTBB's default arena: its workers and the caller.
// The arena counts the processors this process may run on, the job
// system's default the ones online, so under an affinity mask the default
// would put more threads on fewer processors than the peer has.
core::JobSystem& Jobs()
{
    static core::JobSystem jobs(core::DefaultAllocator(),
                                static_cast<unsigned>(std::max(tbb::this_task_arena::max_concurrency() - 1, 1)));
    return jobs;
}

std::vector<float>& TinyData()
{
    static std::vector<float> data(kTinyItems, 1.0f);
    return data;
}

inline void TinyItem(float* data, unsigned i)
{
    data[i] = data[i] * 0.5f + 1.0f;
}

inline float HeavyItem(unsigned i)
{
    float value = static_cast<float>(i);
    for (int step = 0; step < kHeavySteps; ++step)
        value = std::sqrt(value * value + 1.0f) * 0.999f;
    return value;
}

std::vector<float>& HeavyResults()
{
    static std::vector<float> results(kHeavyItems);
    return results;
}

// The three ways of running one loop over [0, count).
struct Quoravel
{
    template <class Body>
    static void For(unsigned count, Body const& body)
    {
        Jobs().ParallelFor(count, body, 0);
    }
};

struct OneTbb
{
    template <class Body>
    static void For(unsigned count, Body const& body)
    {
        tbb::parallel_for(tbb::blocked_range<unsigned>(0, count),
                          [&body](tbb::blocked_range<unsigned> const& range)
                          {
                              for (unsigned i = range.begin(); i != range.end(); ++i)
                                  body(i);
                          });
    }
};

struct Serial
{
    template <class Body>
    static void For(unsigned count, Body const& body)
    {
        for (unsigned i = 0; i < count; ++i)
            body(i);
    }
};

template <class Runner>
void TinyItems(benchmark::State& state)
{
    float* data = TinyData().data();
    for (auto _ : state)
    {
        Runner::For(kTinyItems, [data](unsigned i) { TinyItem(data, i); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTinyItems);
}

template <class Runner>
void HeavyItems(benchmark::State& state)
{
    float* results = HeavyResults().data();
    for (auto _ : state)
    {
        Runner::For(kHeavyItems, [results](unsigned i) { results[i] = HeavyItem(i); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kHeavyItems);
}

void EmptyBody() {}

// Called through a pointer the compiler cannot see through, so the serial
// case still makes its calls.
void (*volatile g_emptyBody)() = &EmptyBody;

void ForkJoinEmpty_Quoravel(benchmark::State& state)
{
    core::JobSystem& jobs = Jobs();
    for (auto _ : state)
    {
        core::Counter counter(static_cast<int>(kEmptyJobs));
        for (unsigned i = 0; i < kEmptyJobs; ++i)
            jobs.Schedule(jobs.MakeJob([] { g_emptyBody(); }, &counter));
        jobs.Wait(counter);
    }
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}

void ForkJoinEmpty_OneTbb(benchmark::State& state)
{
    for (auto _ : state)
    {
        tbb::task_group group;
        for (unsigned i = 0; i < kEmptyJobs; ++i)
            group.run([] { g_emptyBody(); });
        group.wait();
    }
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}

void ForkJoinEmpty_Serial(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (unsigned i = 0; i < kEmptyJobs; ++i)
            g_emptyBody();
    }
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}

// The floor under fork/join with one closure per job made on the scheduling
// thread and freed by the thread that ran it: the same closures made the
// same way (recycled blocks), dealt in turn to one single-producer ring per
// worker, with no locks, no stealing and no sleeping. The workers spin only
// while the case runs.
class AllocationFloor
{
public:
    explicit AllocationFloor(unsigned workers) : m_rings(workers)
    {
        for (unsigned i = 0; i < workers; ++i)
            m_threads.emplace_back([this, i] { Work(m_rings[i]); });
    }

    ~AllocationFloor()
    {
        m_stop.store(true, std::memory_order_relaxed);
        for (std::thread& thread : m_threads)
            thread.join();
    }

    void ForkJoin(unsigned jobs)
    {
        core::JobSystem& system = Jobs();
        m_remaining.store(static_cast<int>(jobs), std::memory_order_relaxed);
        for (unsigned i = 0; i < jobs; ++i)
        {
            Ring& ring = m_rings[i % m_rings.size()];
            unsigned const tail = ring.tail.load(std::memory_order_relaxed);
            while (tail - ring.head.load(std::memory_order_acquire) == kRingSize)
                Pause();
            ring.slots[tail % kRingSize] = system.MakeJob([] { g_emptyBody(); }, nullptr);
            ring.tail.store(tail + 1, std::memory_order_release);
        }
        while (m_remaining.load(std::memory_order_acquire) != 0)
            Pause();
    }

private:
    static constexpr unsigned kRingSize = 1024;

    struct alignas(64) Ring
    {
        std::atomic<unsigned> head{0};
        alignas(64) std::atomic<unsigned> tail{0};
        core::detail::JobItem slots[kRingSize];
    };

    static void Pause() { __builtin_ia32_pause(); }

    void Work(Ring& ring)
    {
        while (!m_stop.load(std::memory_order_relaxed))
        {
            unsigned const head = ring.head.load(std::memory_order_relaxed);
            if (head == ring.tail.load(std::memory_order_acquire))
            {
                Pause();
                continue;
            }
            core::detail::JobItem const job = ring.slots[head % kRingSize];
            ring.head.store(head + 1, std::memory_order_release);
            job.invoke(job.data);
            job.destroy(job.data, core::DefaultAllocator());
            m_remaining.fetch_sub(1, std::memory_order_acq_rel);
        }
    }

    std::vector<Ring> m_rings;
    std::vector<std::thread> m_threads;
    alignas(64) std::atomic<int> m_remaining{0};
    std::atomic<bool> m_stop{false};
};

void ForkJoinEmpty_AllocationFloor(benchmark::State& state)
{
    AllocationFloor floor(Jobs().WorkerCount());
    for (auto _ : state)
        floor.ForkJoin(kEmptyJobs);
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}

} // namespace

// Several threads work for the main one, so only wall-clock time compares.
BENCHMARK(TinyItems<Quoravel>)->Name("JobSystemTinyItems/Quoravel")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(TinyItems<OneTbb>)->Name("JobSystemTinyItems/OneTbb")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(TinyItems<Serial>)->Name("JobSystemTinyItems/Serial")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(HeavyItems<Quoravel>)->Name("JobSystemHeavyItems/Quoravel")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(HeavyItems<OneTbb>)->Name("JobSystemHeavyItems/OneTbb")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(HeavyItems<Serial>)->Name("JobSystemHeavyItems/Serial")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ForkJoinEmpty_Quoravel)
    ->Name("JobSystemForkJoinEmpty/Quoravel")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ForkJoinEmpty_OneTbb)->Name("JobSystemForkJoinEmpty/OneTbb")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ForkJoinEmpty_AllocationFloor)
    ->Name("JobSystemForkJoinEmpty/AllocationFloor")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ForkJoinEmpty_Serial)->Name("JobSystemForkJoinEmpty/Serial")->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Wall-clock time, median of five: one run swings with the machine's load.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5});
}
