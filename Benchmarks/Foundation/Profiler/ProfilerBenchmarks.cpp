// Armed scopes and the frame harvest beside raw floors, and the capture
// files (Chrome trace, stream read, top scopes) beside RapidJSON, a memcpy
// parse and absl sums of the same work.

#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Profiler/Capture/ChromeTrace.h"
#include "Foundation/Profiler/FrameStatistics.h"
#include "Foundation/Profiler/ProfileStream.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "PeerRatio.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace foundation;
using core::u32;
using core::u64;

constexpr int kPairs = 1000;

// Scope pairs through the global profiler, armed; the frame thread (thread 0)
// harvests after each batch as a frame would.
void ScopePairs_Quoravel(benchmark::State& state)
{
    // All benchmark threads share this one profiler, so arming, frame calls and disarming are left
    // to thread 0 while every thread records scopes into it.
    profiler::Profiler& profiler = profiler::Profiler::Get();
    // Code ahead of the loop finishes on all threads before the library lets any of them iterate,
    // so the profiler is armed before the first scope opens.
    if (state.thread_index() == 0)
        profiler.Arm();
    for (auto _ : state)
    {
        // No barrier ties the other threads to this frame: with eight threads, the rest may be in
        // the middle of their own batches when thread 0 begins or ends it.
        if (state.thread_index() == 0)
            profiler.BeginFrame();
        for (int i = 0; i < kPairs; ++i)
        {
            // The scope closes at the end of each pass through the loop body, after the clobber,
            // so one pass is one complete begin and end pair.
            profiler::ScopedProfile scope("Bench.Pair");
            benchmark::ClobberMemory();
        }
        if (state.thread_index() == 0)
            profiler.EndFrame();
    }
    // The library holds every thread at the end of the loop until all have finished, so no scope
    // is still being recorded when this runs.
    if (state.thread_index() == 0)
        profiler.Disarm();
    // Each thread reports its own 1,000 pairs per iteration and the library adds them up, so eight
    // threads count 8,000.
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(ScopePairs_Quoravel)->Name("ScopePairs/Quoravel")->Threads(1)->Threads(8)->UseRealTime();

// The floor: two clock reads into a ring of this thread's, nothing else.
struct FloorEvent
{
    u32 name;
    u32 depth;
    u64 start;
    u64 end;
};
// The length must stay a power of two, because the index is wrapped with the mask 16383. At 24
// bytes an event the ring takes 384 KiB per thread.
thread_local FloorEvent t_floorRing[16384];

void ScopePairs_Floor(benchmark::State& state)
{
    // Runs on across batches and is never reset: sixteen batches fill 16,000 slots, and the
    // seventeenth wraps to slot 0 after 384 pairs.
    u64 head = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kPairs; ++i)
        {
            u64 const start = core::sys::GetTicks();
            benchmark::ClobberMemory();
            FloorEvent& event = t_floorRing[head++ & 16383];
            // The closing clock read sits inside the braces, so it happens after the clobber and
            // just before the event is stored. Start and end therefore enclose the same empty body
            // as the armed scope.
            event = FloorEvent{1, 0, start, core::sys::GetTicks()};
        }
        benchmark::DoNotOptimize(t_floorRing[head & 16383]);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(ScopePairs_Floor)->Name("ScopePairs/Floor")->Threads(1)->Threads(8)->UseRealTime();

// EndFrame harvesting 8 threads of 2,000 events each: worker threads fill
// their rings while the timing is paused.
class Recorders
{
public:
    static constexpr int kThreads = 8;
    static constexpr int kEvents = 2000;

    // Both barriers count the eight workers plus the one thread that calls Fill or the destructor.
    // The threads start in the body, when every member they touch is already initialised; the
    // profiler is held by reference and must outlive this object.
    explicit Recorders(profiler::Profiler& profiler) : m_profiler(profiler), m_start(kThreads + 1), m_done(kThreads + 1)
    {
        for (int t = 0; t < kThreads; ++t)
            m_threads.emplace_back(
                [this]
                {
                    for (;;)
                    {
                        // Workers park here between rounds, so nothing is recorded while the
                        // benchmark thread harvests.
                        m_start.arrive_and_wait();
                        // Tested straight after the start barrier, so a stopping worker leaves
                        // without recording and without arriving at m_done.
                        if (m_stop.load())
                            return;
                        for (int i = 0; i < kEvents; ++i)
                        {
                            m_profiler.BeginScope("Bench.Worker");
                            m_profiler.EndScope();
                        }
                        m_done.arrive_and_wait();
                    }
                });
    }
    // The flag has to be set before the arrival at m_start. In the other order a worker could miss
    // it, record another round and then wait at m_done for a ninth arrival that never comes.
    // Joining here keeps the barriers alive until the last worker has left them.
    ~Recorders()
    {
        m_stop.store(true);
        m_start.arrive_and_wait();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // Releases the workers for one round and returns when all eight have recorded their 2,000
    // pairs. Only one thread may call it at a time, since each barrier has a single place for the
    // caller.
    void Fill()
    {
        m_start.arrive_and_wait();
        m_done.arrive_and_wait();
    }

private:
    profiler::Profiler& m_profiler;
    std::barrier<> m_start;
    std::barrier<> m_done;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void EndFrame_Quoravel(benchmark::State& state)
{
    // A profiler of its own, apart from the global one. It is declared before the recorders, so
    // they are destroyed first and their threads are joined while it still exists.
    profiler::Profiler profiler(core::DefaultAllocator());
    profiler.Arm();
    Recorders recorders(profiler);
    for (auto _ : state)
    {
        state.PauseTiming();
        // Recording and BeginFrame both fall in the paused stretch, leaving EndFrame as the only
        // call on the clock. Fill returns with the workers heading back to m_start, so they do not
        // record during the harvest.
        recorders.Fill();
        profiler.BeginFrame();
        state.ResumeTiming();
        profiler.EndFrame();
    }
    profiler.Disarm();
    // One iteration stands for 8 * 2,000 = 16,000 events.
    state.SetItemsProcessed(state.iterations() * Recorders::kThreads * Recorders::kEvents);
}
BENCHMARK(EndFrame_Quoravel)->Name("EndFrame/Quoravel")->Unit(benchmark::kMicrosecond);

// The floor: the same bytes copied from eight rings into eight arrays.
void EndFrame_Floor(benchmark::State& state)
{
    // Both sides are allocated once, before timing, so an iteration is nothing but eight copies of
    // 2,000 * 24 = 48,000 bytes.
    std::vector<std::vector<FloorEvent>> rings(Recorders::kThreads, std::vector<FloorEvent>(Recorders::kEvents));
    std::vector<std::vector<FloorEvent>> frame(Recorders::kThreads, std::vector<FloorEvent>(Recorders::kEvents));
    for (auto _ : state)
    {
        for (int t = 0; t < Recorders::kThreads; ++t)
            std::memcpy(frame[t].data(), rings[t].data(), Recorders::kEvents * sizeof(FloorEvent));
        benchmark::DoNotOptimize(frame[Recorders::kThreads - 1].back());
    }
    state.SetItemsProcessed(state.iterations() * Recorders::kThreads * Recorders::kEvents);
}
BENCHMARK(EndFrame_Floor)->Name("EndFrame/Floor")->Unit(benchmark::kMicrosecond);

// 300 frames of 8 threads with 200 events each, two GPU passes and a counter,
// read back from a stream: the capture both trace writers work from.
struct CaptureData
{
    // The encoded bytes feed the two read benchmarks, while the decoded capture below feeds the
    // trace writers and the top-scope collectors.
    std::string stream;
    profiler::ProfileCapture capture{core::DefaultAllocator()};
};

// An in-memory source with fixed, repeatable contents, filled entirely by its constructor and then
// only read. A frame's number, a thread's index and a name's id are all plain positions in the
// vectors below.
class SyntheticSource final : public profiler::IProfileSource
{
public:
    SyntheticSource(u32 frames, u32 threads, u32 events)
    {
        // The position is the id that events carry, so id 5 reads as "Scope.5". The 64 here must
        // match the modulus used for the events.
        for (u32 n = 0; n < 64; ++n)
            m_names.push_back("Scope." + std::to_string(n));
        for (u32 t = 0; t < threads; ++t)
        {
            profiler::ThreadInfo info;
            info.index = t;
            info.name = core::Format(u8"Worker {}", t);
            m_threads.push_back(static_cast<profiler::ThreadInfo&&>(info));
        }
        profiler::CounterInfo counter;
        counter.name = core::BasicString<char8_t>(u8"Draws");
        m_counters.push_back(static_cast<profiler::CounterInfo&&>(counter));
        // With a frequency of 1,000,000,000 a tick is one nanosecond, so the step of 16,666,666
        // further down gives frames of about a sixtieth of a second.
        u64 tick = 1000;
        for (u32 f = 0; f < frames; ++f)
        {
            // This reference is good only until the next emplace_back, which may move the frames;
            // it is used within this pass alone.
            profiler::FrameRecord& frame = m_frames.emplace_back(core::DefaultAllocator());
            frame.number = f;
            frame.startTicks = tick;
            for (u32 t = 0; t < threads; ++t)
            {
                frame.threads.EmplaceBack(core::DefaultAllocator());
                profiler::ThreadFrame& thread = frame.threads[t];
                thread.thread = t;
                // Each step adds two events, a nested scope and the one around it, so 200 events
                // make 100 pairs set 2,000 ticks apart. The last pair ends 198,900 ticks into the
                // frame, well before the frame does.
                for (u32 e = 0; e < events; e += 2)
                {
                    u64 const start = tick + e * 1000;
                    // The inner scope goes in before its parent, the order in which scopes close,
                    // and the self-time sum in CollectTop_Absl depends on that. The inner one
                    // lasts 600 ticks and the outer 900, leaving the outer 300 of its own. As e is
                    // even, outer scopes have even name ids and inner ones odd.
                    thread.events.PushBack(profiler::ScopeEvent{(e + 1) % 64, 1, start + 100, start + 700});
                    thread.events.PushBack(profiler::ScopeEvent{e % 64, 0, start, start + 900});
                }
            }
            frame.hasGpu = true;
            // The two passes lie end to end, 4,000 and then 5,000 ticks long. Just the first is
            // given statistics, so the trace writers meet a pass with them and one without.
            frame.gpuPasses.PushBack(profiler::GpuPassEvent{2, 0, 0, tick, tick + 4000, true, 1, 2, 3, 4, 5, 6});
            frame.gpuPasses.PushBack(profiler::GpuPassEvent{3, 0, 0, tick + 4000, tick + 9000});
            frame.counters.PushBack(profiler::CounterValue{0, 120.0 + f});
            // Advancing before endTicks is set makes each frame end on the very tick where the
            // next one starts.
            tick += 16666666;
            frame.endTicks = tick;
        }
    }

    u64 TickFrequency() const override { return 1000000000; }
    bool HasFrames() const override { return !m_frames.empty(); }
    u64 OldestFrame() const override { return 0; }
    // With no frames the subtraction would wrap to the largest u64, so HasFrames has to be asked
    // first.
    u64 NewestFrame() const override { return m_frames.size() - 1; }
    // Numbers past the end give null; otherwise the pointer refers into m_frames and lasts as long
    // as this source.
    profiler::FrameRecord const* Frame(u64 number) const override
    {
        return number < m_frames.size() ? &m_frames[number] : nullptr;
    }
    // The view points into m_names without copying, so it must not outlive the source. An unknown
    // id gives an empty view.
    core::BasicStringView<char8_t> NameOf(u32 id) const override
    {
        return id < m_names.size() ? core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(m_names[id].data()),
                                                                    m_names[id].size())
                                   : core::BasicStringView<char8_t>();
    }
    u32 NameCount() const override { return static_cast<u32>(m_names.size()); }
    core::Span<profiler::ThreadInfo const> Threads() const override { return {m_threads.data(), m_threads.size()}; }
    core::Span<profiler::CounterInfo const> Counters() const override { return {m_counters.data(), m_counters.size()}; }

private:
    std::vector<std::string> m_names;
    std::vector<profiler::ThreadInfo> m_threads;
    std::vector<profiler::CounterInfo> m_counters;
    std::vector<profiler::FrameRecord> m_frames;
};

// Built on the first call and shared from then on. The benchmarks call it ahead of their loops, so
// generating 300 * 8 * 200 = 480,000 events is not timed.
CaptureData const& Capture()
{
    static CaptureData const data = []
    {
        CaptureData result;
        SyntheticSource const source(300, 8, 200);
        core::MemoryStream stream(core::DefaultAllocator());
        profiler::ProfileStreamWriter writer(core::DefaultAllocator(), stream);
        profiler::StreamHeader header;
        header.tickFrequency = source.TickFrequency();
        // The header goes in ahead of the frames, and its frequency is what later turns ticks into
        // time.
        writer.WriteHeader(header);
        // The 300 must not exceed the count given to the source, because Frame returns null past
        // the end and the result is dereferenced unchecked.
        for (u64 f = 0; f < 300; ++f)
            writer.WriteFrame(source, *source.Frame(f));
        result.stream.assign(reinterpret_cast<char const*>(stream.Bytes().Data()), stream.Bytes().Size());
        // Writing left the position at the end, so it is moved back before the same stream is
        // read.
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        result.capture.Read(stream);
        return result;
    }();
    return data;
}

void ChromeTrace_Quoravel(benchmark::State& state)
{
    profiler::ProfileCapture const& capture = Capture().capture;
    for (auto _ : state)
    {
        // Frames 0 to 299 cover the whole capture. The text is built anew and released in every
        // iteration, so its allocations count in the time.
        core::BasicString<char8_t> text = profiler::WriteChromeTrace(capture, 0, 299, u8"Bench");
        benchmark::DoNotOptimize(text.Data());
    }
}
BENCHMARK(ChromeTrace_Quoravel)->Name("ChromeTrace/Quoravel")->Unit(benchmark::kMillisecond);

// The same events, members and order through RapidJSON's writer.
void ChromeTrace_RapidJson(benchmark::State& state)
{
    profiler::ProfileCapture const& capture = Capture().capture;
    // Builds a new string on each call, so this copy is part of the time measured for every scope
    // and pass.
    auto name = [&](u32 id)
    {
        core::BasicStringView<char8_t> const text = capture.NameOf(id);
        return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
    };
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        // Times are written relative to the first frame's start, in microseconds. The scale is
        // 1,000,000 / 1,000,000,000 = 0.001, so frame 0 begins at 0 and frame 1, 16,666,666 ticks
        // later, at about 16,666.666.
        double const base = static_cast<double>(capture.Frame(0)->startTicks);
        double const scale = 1000000.0 / static_cast<double>(capture.TickFrequency());
        // Leaves the JSON object open so that the caller can add members of its own; each use
        // needs a matching EndObject.
        auto event = [&](std::string const& eventName, char const* phase, double tid)
        {
            writer.StartObject();
            writer.Key("name");
            writer.String(eventName.c_str(), static_cast<rapidjson::SizeType>(eventName.size()));
            writer.Key("ph");
            writer.String(phase);
            writer.Key("pid");
            writer.Int(1);
            writer.Key("tid");
            writer.Double(tid);
        };
        // Adds start and duration to an event and also leaves the object open, which lets a GPU
        // pass append its args.
        auto complete = [&](std::string const& eventName, double tid, u64 start, u64 end)
        {
            event(eventName, "X", tid);
            writer.Key("ts");
            writer.Double((static_cast<double>(start) - base) * scale);
            writer.Key("dur");
            // A scope that ends before it starts is written with length 0, since the unsigned
            // subtraction would wrap to a huge value. A nested scope of 600 ticks comes out as
            // 0.6.
            writer.Double(end < start ? 0.0 : static_cast<double>(end - start) * scale);
        };
        writer.StartObject();
        writer.Key("traceEvents");
        writer.StartArray();
        for (u64 f = 0; f < 300; ++f)
        {
            profiler::FrameRecord const& frame = *capture.Frame(f);
            // Rows are kept apart by tid: 0 for frames, thread index plus one for threads, and
            // 1,000,000 for GPU passes.
            complete("Frame " + std::to_string(f), 0, frame.startTicks, frame.endTicks);
            writer.EndObject();
            for (profiler::ThreadFrame const& thread : frame.threads)
                for (profiler::ScopeEvent const& scope : thread.events)
                {
                    complete(name(scope.nameId), thread.thread + 1.0, scope.startTicks, scope.endTicks);
                    writer.EndObject();
                }
            for (profiler::GpuPassEvent const& pass : frame.gpuPasses)
            {
                complete(name(pass.nameId), 1000000.0, pass.startTicks, pass.endTicks);
                if (pass.hasStatistics)
                {
                    writer.Key("args");
                    writer.StartObject();
                    writer.Key("input primitives");
                    writer.Uint64(pass.inputAssemblyPrimitives);
                    writer.Key("vertex invocations");
                    writer.Uint64(pass.vertexShaderInvocations);
                    writer.Key("fragment invocations");
                    writer.Uint64(pass.fragmentShaderInvocations);
                    writer.Key("compute invocations");
                    writer.Uint64(pass.computeShaderInvocations);
                    writer.EndObject();
                }
                writer.EndObject();
            }
            for (profiler::CounterValue const& value : frame.counters)
            {
                // The name is fixed because the capture holds a single counter. Its value is
                // placed at the start of the frame.
                event("Draws", "C", 0);
                writer.Key("ts");
                writer.Double((static_cast<double>(frame.startTicks) - base) * scale);
                writer.Key("args");
                writer.StartObject();
                writer.Key("value");
                writer.Double(value.value);
                writer.EndObject();
                writer.EndObject();
            }
        }
        writer.EndArray();
        writer.Key("displayTimeUnit");
        writer.String("ms");
        writer.EndObject();
        benchmark::DoNotOptimize(buffer.GetString());
    }
}
BENCHMARK(ChromeTrace_RapidJson)->Name("ChromeTrace/RapidJSON")->Unit(benchmark::kMillisecond);

void CaptureRead_Quoravel(benchmark::State& state)
{
    // Taking the bytes here builds the shared capture, if need be, before timing starts.
    std::string const& bytes = Capture().stream;
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.data(), bytes.size());
    for (auto _ : state)
    {
        // Each read leaves the position at the end, so without this the second iteration would
        // find nothing to read.
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        // A new capture per iteration puts its allocations and its destruction inside the measured
        // time.
        profiler::ProfileCapture capture(core::DefaultAllocator());
        capture.Read(stream);
        benchmark::DoNotOptimize(capture.FrameCount());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(CaptureRead_Quoravel)->Name("CaptureRead/Quoravel")->Unit(benchmark::kMicrosecond);

// The floor: the stream's bytes copied out of the memory stream into fresh
// storage, without looking at a field.
void CaptureRead_Floor(benchmark::State& state)
{
    std::string const& bytes = Capture().stream;
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.data(), bytes.size());
    for (auto _ : state)
    {
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        // The vector zero-fills its storage before the copy, so the floor pays for an allocation
        // and two passes over the memory.
        std::vector<char> copy(bytes.size());
        stream.Read(copy.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(CaptureRead_Floor)->Name("CaptureRead/Floor")->Unit(benchmark::kMicrosecond);

// Both ends are included, which makes 30 frames. The absl version divides by a literal 30.0f, so
// the two must change together.
constexpr profiler::FrameRange kTopRange{270, 299, false};

void CollectTop_Quoravel(benchmark::State& state)
{
    profiler::ProfileCapture const& capture = Capture().capture;
    // Kept outside the loop, so the same array is handed to every call.
    core::Array<profiler::TopEntry> top;
    for (auto _ : state)
    {
        profiler::CollectTop(capture, kTopRange, profiler::TopLane::Cpu, 12, top);
        benchmark::DoNotOptimize(top.Data());
    }
}
BENCHMARK(CollectTop_Quoravel)->Name("CollectTop/Quoravel")->Unit(benchmark::kMicrosecond);

// The same self times summed in an absl map, then the largest twelve.
void CollectTop_Absl(benchmark::State& state)
{
    profiler::ProfileCapture const& capture = Capture().capture;
    struct Sum
    {
        u64 self = 0;
        u64 calls = 0;
    };
    for (auto _ : state)
    {
        absl::flat_hash_map<u32, Sum> sums;
        // Slot d holds the time of finished scopes at depth d that no parent has claimed yet. This
        // works because children come before their parents in the event list.
        std::vector<u64> child;
        for (u64 f = kTopRange.first; f <= kTopRange.last; ++f)
        {
            profiler::FrameRecord const& frame = *capture.Frame(f);
            for (profiler::ThreadFrame const& thread : frame.threads)
            {
                // Cleared for each thread and frame so that leftover time cannot leak into another
                // thread's scopes. Four slots serve depths 0 to 2 without growing.
                child.assign(4, 0);
                for (profiler::ScopeEvent const& scope : thread.events)
                {
                    // A scope reads the slot one below its own depth, so depth + 2 slots must
                    // exist before it is indexed.
                    if (child.size() < scope.depth + 2u)
                        child.resize(scope.depth + 2u, 0);
                    u64 const duration = scope.endTicks - scope.startTicks;
                    // An inner scope of 600 ticks at depth 1 finds 0 in slot 2 and puts 600 in
                    // slot 1. Its parent of 900 at depth 0 then takes the 600, empties slot 1 and
                    // keeps 300 as self time. Without the emptying, the next parent would be
                    // charged for the same child again.
                    u64 const nested = child[scope.depth + 1];
                    child[scope.depth + 1] = 0;
                    child[scope.depth] += duration;
                    Sum& sum = sums[scope.nameId];
                    // Held at 0 when the children add up to more than the scope itself, as the
                    // unsigned difference would wrap.
                    sum.self += nested > duration ? 0 : duration - nested;
                    ++sum.calls;
                }
            }
        }
        std::vector<std::pair<float, u32>> ranked;
        ranked.reserve(sums.size());
        // Ticks become milliseconds per frame. Id 1 occurs four times per thread at 600 ticks, so
        // over 8 threads and 30 frames it sums to 576,000 ticks, or 0.576 ms, and 0.0192 ms per
        // frame.
        for (auto const& [name, sum] : sums)
            ranked.push_back({static_cast<float>(sum.self * 1000.0 / 1e9) / 30.0f, name});
        // Keeps the middle iterator within the vector when there are fewer than twelve names.
        std::size_t const kept = std::min<std::size_t>(12, ranked.size());
        // Just the first twelve end up in order, largest first; names with equal times may come in
        // any order.
        std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept), ranked.end(),
                          [](auto const& a, auto const& b) { return a.first > b.first; });
        benchmark::DoNotOptimize(ranked.data());
    }
}
BENCHMARK(CollectTop_Absl)->Name("CollectTop/absl")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Ratios of thread CPU time for the single-threaded cases, median of five;
    // the scope pairs are timed by the wall clock (several threads at once).
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = false});
}
