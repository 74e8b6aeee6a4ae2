// The event and reactive hot paths: a click routed through a 24-deep path
// with one capture and one bubble listener per node, beside calling those
// 48 functions in order (the floor); a data-model write read by 1,000
// effects plus one scheduler drain, beside a libsigc++ signal with 1,000
// slots; the action manager's update of 10,000 tick actions, beside calling
// 10,000 functions (the floor).
#include "Foundation/Gui/Nodes/ActionManager.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "PeerRatio.h"

#include <sigc++/sigc++.h>

#include <memory>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// The fixture and the floor both take their size from these constants, while the registered names
// "DataSet1000" and "ActionUpdate10000" spell the counts out, so a new value here needs new names
// below.
constexpr int kDepth = 24;
constexpr int kReaders = 1000;
constexpr int kActions = 10000;

// ---- Routing ----

struct RouteFixture
{
    // Builds a single chain: node i becomes the child of node i - 1, which leaves nodes.back() as
    // the deepest node and the one whose route is longest. The listeners capture this, so a
    // fixture that was copied or moved would still have them counting in the old object.
    RouteFixture()
    {
        for (int i = 0; i < kDepth; ++i)
        {
            nodes.push_back(core::MakeRef<Node>(core::DefaultAllocator()));
            if (i != 0)
                nodes[i - 1]->AddChild(nodes[i].Get());
            // The two registrations differ in the last flag alone, which gives each node its one
            // listener per phase.
            nodes[i]->AddEventListener(EventType::Click, [this](Event const&) { ++calls; }, true);
            nodes[i]->AddEventListener(EventType::Click, [this](Event const&) { ++calls; }, false);
        }
    }
    std::vector<core::RefPtr<Node>> nodes;
    u64 calls = 0;
};

void RouteClick_Quoravel(benchmark::State& state)
{
    RouteFixture fixture;
    Node* target = fixture.nodes.back().Get();
    for (auto _ : state)
    {
        // Built afresh on each pass, as in the floor, so both sides pay for the event and no stop
        // flag carries over from the click before.
        MouseEvent click(EventType::Click, target, {1.0f, 1.0f}, MouseButton::Left, 0);
        benchmark::DoNotOptimize(target->RouteEvent(click));
    }
    benchmark::DoNotOptimize(fixture.calls);
}
BENCHMARK(RouteClick_Quoravel)->Name("RouteClick/Quoravel")->Unit(benchmark::kNanosecond);

void RouteClick_Floor(benchmark::State& state)
{
    u64 calls = 0;
    std::vector<core::Function<void(Event const&)>> functions;
    for (int i = 0; i < 2 * kDepth; ++i)
        functions.emplace_back([&calls](Event const&) { ++calls; });
    // Nothing is routed here, so the event needs no target node.
    Node* none = nullptr;
    for (auto _ : state)
    {
        MouseEvent click(EventType::Click, none, {1.0f, 1.0f}, MouseButton::Left, 0);
        for (auto& function : functions)
            function(click);
        benchmark::DoNotOptimize(click.m_stopped);
    }
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(RouteClick_Floor)->Name("RouteClick/floor")->Unit(benchmark::kNanosecond);

// ---- Data model notification ----

void DataSet_Quoravel(benchmark::State& state)
{
    // Model, scheduler and sum are declared ahead of the effects that capture them. Locals are
    // destroyed in reverse order, so the effects go first, while what they refer to still exists.
    auto model = core::MakeRef<DataModel>(core::DefaultAllocator());
    EffectScheduler scheduler;
    i64 sum = 0;
    std::vector<std::unique_ptr<Effect>> readers;
    for (int i = 0; i < kReaders; ++i)
    {
        readers.push_back(std::make_unique<Effect>(
            [&] {
                // Starts at 0.0 so that sum never takes in an uninitialised number.
                core::f64 number = 0.0;
                detail::NumberOf(model->Get(u8"score"), number);
                sum += static_cast<i64>(number);
            },
            [&scheduler] { return &scheduler; }));
    }
    i32 value = 0;
    for (auto _ : state)
    {
        // Counting up means no pass writes the value already stored. Set and Drain are timed
        // together, since the effects are tied to this scheduler and their work belongs to the
        // cost of the write.
        model->Set(u8"score", core::Variant::From<i32>(++value));
        scheduler.Drain();
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(DataSet_Quoravel)->Name("DataSet1000/Quoravel")->Unit(benchmark::kMicrosecond);

void DataSet_Sigc(benchmark::State& state)
{
    // A signal calls its slots before emit returns, so this side has no drain step. Three
    // emissions add (1 + 2 + 3) * 1,000 = 6,000 to sum.
    sigc::signal<void(int)> changed;
    i64 sum = 0;
    for (int i = 0; i < kReaders; ++i)
        changed.connect([&sum](int v) { sum += v; });
    int value = 0;
    for (auto _ : state)
        changed.emit(++value);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(DataSet_Sigc)->Name("DataSet1000/libsigc++")->Unit(benchmark::kMicrosecond);

// ---- Actions ----

void ActionUpdate_Quoravel(benchmark::State& state)
{
    ActionManager manager;
    u64 ticks = 0;
    // Actions are added once, outside the timed loop, so the figure relies on all of them staying
    // in the manager from one Update to the next.
    for (int i = 0; i < kActions; ++i)
        manager.AddAction(core::MakeRef<TickAction>(core::DefaultAllocator(), [&ticks](core::Duration) {
            ++ticks;
            return true;
        }));
    for (auto _ : state)
        manager.Update(16'000'000, nullptr);
    benchmark::DoNotOptimize(ticks);
}
BENCHMARK(ActionUpdate_Quoravel)->Name("ActionUpdate10000/Quoravel")->Unit(benchmark::kMicrosecond);

void ActionUpdate_Floor(benchmark::State& state)
{
    u64 ticks = 0;
    std::vector<core::Function<bool(core::Duration)>> functions;
    for (int i = 0; i < kActions; ++i)
        functions.emplace_back([&ticks](core::Duration) {
            ++ticks;
            return true;
        });
    for (auto _ : state)
    {
        // Passes the same duration as the manager's Update and consumes each returned bool, so the
        // calls keep a visible result.
        for (auto& function : functions)
            benchmark::DoNotOptimize(function(16'000'000));
    }
    benchmark::DoNotOptimize(ticks);
}
BENCHMARK(ActionUpdate_Floor)->Name("ActionUpdate10000/floor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
