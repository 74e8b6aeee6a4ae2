// Two per-frame paths of a running game, on the tests' own script back end:
// one frame of a game instance (script loads pumped, the game script's update
// ticked inside the run's deferral and flushed, the run's events drained)
// beside the floor of the same update called on the game object directly; and
// the script call Save.getInt through its reflected method inside a script
// call, store resolved through the context, beside reading the same value
// from the store's values directly.

#include "Engine/GameInstance/GameInstance.h"
#include "Engine/GameInstance/Run.h"
#include "Engine/Domain/DomainModule.h"
#include "Engine/GameInstance/Save.h"
#include "Foundation/Settings/SaveValues.h"
#include "PeerRatio.h"
#include "Support/Script/TestScriptBackend.h"

#include <cstring>

namespace
{

using namespace foundation;
using engine::runtime::GameInstance;
using script::testing::TestScriptCall;

// The test back end writes each call to a journal; emptied outside the
// measured time every this many iterations so that it stays small.
constexpr benchmark::IterationCount kJournalEvery = 4096;

core::Result<core::Variant, core::ErrorCode> Nothing(TestScriptCall&, core::Span<core::Variant>)
{
    return core::Variant();
}

struct RunningGame
{
    RunningGame()
    {
        engine::runtime::RunDomain()->registerScriptFacades();
        script::testing::TestScriptClass& game = catalog.classes["Game"];
        game.handlers["launch"] = &Nothing;
        game.handlers["update"] = &Nothing;
        game.handlers["exit"] = &Nothing;
        script::ScriptBackendRegistry::Get().Register(
            script::testing::TestScriptBackendDesc(script::testing::TestScriptOptions{&catalog, 0}));
        started = instance.StartScript(u8"class Game", u8"game.test");
        instance.Saves().Values().SetInt(u8"score", 42);
    }

    void ClearJournal()
    {
        if (instance.RunHost().Manager() != nullptr)
            script::testing::ClearTestScriptJournal(*instance.RunHost().Manager());
    }

    script::testing::TestScriptCatalog catalog;
    GameInstance instance;
    bool started = false;
};

void GameFrame_Quoravel(benchmark::State& state)
{
    RunningGame game;
    if (!game.started)
    {
        state.SkipWithError("the game script did not start");
        return;
    }
    for (auto _ : state)
    {
        game.instance.PumpScriptLoads();
        game.instance.TickScript(1.0f / 60.0f, 1.0f);
        game.instance.DrainRunEvents();
        if (state.iterations() % kJournalEvery == 0)
        {
            state.PauseTiming();
            game.ClearJournal();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(game.instance.RunTime());
}

void GameFrame_DirectUpdate(benchmark::State& state)
{
    RunningGame game;
    core::RefPtr<script::ScriptObject> object =
        game.started ? game.instance.ScriptContext()->CreateInstance(u8"Game", core::Span<core::Variant>())
                     : core::RefPtr<script::ScriptObject>();
    if (!object)
    {
        state.SkipWithError("no game object");
        return;
    }
    double clock = 0.0;
    for (auto _ : state)
    {
        clock += 1.0 / 60.0;
        core::Variant dt = core::Variant::From<float>(1.0f / 60.0f);
        benchmark::DoNotOptimize(object->Invoke(u8"update", core::Span<core::Variant>(&dt, 1)));
        if (state.iterations() % kJournalEvery == 0)
        {
            state.PauseTiming();
            game.ClearJournal();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(clock);
}

core::MethodInfo const* FindMethod(core::TypeInfo const& type, char const* name)
{
    for (core::u32 i = 0; i < type.methodCount; ++i)
        if (std::strcmp(type.methods[i].name, name) == 0)
            return &type.methods[i];
    return nullptr;
}

void SaveGetInt_Quoravel(benchmark::State& state)
{
    RunningGame game;
    core::MethodInfo const* getInt = FindMethod(engine::runtime::Save::StaticType(), "getInt");
    if (!game.started || getInt == nullptr)
    {
        state.SkipWithError("no script context or no getInt");
        return;
    }
    script::ScriptCallScope scope(game.instance.ScriptContext());
    core::Variant args[2] = {core::Variant::From(core::String(u8"score")), core::Variant::From(0)};
    for (auto _ : state)
        benchmark::DoNotOptimize(getInt->invoke(core::Instance(), core::Span<core::Variant>(args, 2)));
}

void SaveGetInt_Direct(benchmark::State& state)
{
    RunningGame game;
    settings::SaveValues& values = game.instance.Saves().Values();
    core::String key(u8"score");
    for (auto _ : state)
        benchmark::DoNotOptimize(values.GetInt(key.View(), 0));
}

} // namespace

BENCHMARK(GameFrame_Quoravel)->Name("GameFrame/Quoravel");
BENCHMARK(GameFrame_DirectUpdate)->Name("GameFrame/DirectUpdate");
BENCHMARK(SaveGetInt_Quoravel)->Name("SaveGetInt/Quoravel");
BENCHMARK(SaveGetInt_Direct)->Name("SaveGetInt/Direct");

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
