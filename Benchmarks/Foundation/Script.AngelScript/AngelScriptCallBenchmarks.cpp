// Engine calls into script through the AngelScript back end: 1,000,000
// context Calls of an empty script function, and 1,000,000 Invokes of a
// script object's handler with one number (the way behaviours are ticked
// every frame), each beside the same count of plain C++ calls through a
// foundation::core::Function of the same shape (the floor: no script at all)
// and beside the library's own call on one kept engine context (Prepare,
// SetArg, Execute: the script engine's floor, without name lookup, pooling,
// budget, Variant conversion or error reports).

#include "Foundation/Core/Function.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Script.AngelScript/AngelScriptContext.h"
#include "Foundation/Script.AngelScript/AngelScriptObject.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"
#include "PeerRatio.h"

#include <angelscript.h>
#include <cstdlib>

namespace
{

using namespace foundation;
using namespace AngelScript;
using core::ErrorCode;
using core::Result;
using core::Variant;

constexpr int kCalls = 1000000;

using Handler = core::Function<Result<Variant, ErrorCode>(core::Span<Variant>)>;

struct Scripts
{
    Scripts()
    {
        core::RegisterCoreTypes();
        manager = script::angelscript::CreateScriptManager(core::DefaultAllocator());
        // A loaded machine or an instrumented build must not run past it.
        manager->SetBudget({600.0, 536870912, 0.0005});
        context = manager->CreateContext();
        if (!context || context->Load(u8"void empty() {}\n"
                                      u8"class Mover { double total = 0; void onUpdate(double dt) { total += dt; } }\n",
                                      u8"bench.as", {}) != ErrorCode::Ok)
            std::abort();
        mover = context->CreateInstance(u8"Mover", {});
        if (!mover)
            std::abort();
        auto& angelScript = static_cast<script::angelscript::AngelScriptContext&>(*context);
        empty = angelScript.FindFunction(u8"empty", 0);
        instance = static_cast<script::angelscript::AngelScriptObject&>(*mover).ScriptInstance();
        onUpdate = instance->GetObjectType()->GetMethodByName("onUpdate");
        raw = angelScript.Manager()->Engine()->CreateContext();
        if (empty == nullptr || onUpdate == nullptr || raw == nullptr)
            std::abort();
    }
    ~Scripts() { raw->Release(); }

    core::RefPtr<script::IScriptManager> manager;
    core::RefPtr<script::IScriptContext> context;
    core::RefPtr<script::ScriptObject> mover;
    asIScriptFunction* empty = nullptr;
    asIScriptObject* instance = nullptr;
    asIScriptFunction* onUpdate = nullptr;
    asIScriptContext* raw = nullptr;
};

Scripts& TheScripts()
{
    static Scripts scripts;
    return scripts;
}

void Calls(benchmark::State& state)
{
    state.counters["per_call"] =
        benchmark::Counter(kCalls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void EmptyCall_Quoravel(benchmark::State& state)
{
    Scripts& scripts = TheScripts();
    for (auto _ : state)
    {
        int ok = 0;
        for (int i = 0; i < kCalls; ++i)
            ok += scripts.context->Call(u8"empty", {}).HasValue() ? 1 : 0;
        if (ok != kCalls)
            state.SkipWithError("a call failed");
    }
    Calls(state);
}

void EmptyCall_Function(benchmark::State& state)
{
    (void)TheScripts();
    Handler empty = [](core::Span<Variant>) -> Result<Variant, ErrorCode> { return Variant(); };
    benchmark::DoNotOptimize(empty);
    for (auto _ : state)
    {
        int ok = 0;
        for (int i = 0; i < kCalls; ++i)
            ok += empty(core::Span<Variant>()).HasValue() ? 1 : 0;
        benchmark::DoNotOptimize(ok);
    }
    Calls(state);
}

void EmptyCall_RawContext(benchmark::State& state)
{
    Scripts& scripts = TheScripts();
    for (auto _ : state)
    {
        int ok = 0;
        for (int i = 0; i < kCalls; ++i)
        {
            scripts.raw->Prepare(scripts.empty);
            ok += scripts.raw->Execute() == asEXECUTION_FINISHED ? 1 : 0;
        }
        if (ok != kCalls)
            state.SkipWithError("a call failed");
    }
    Calls(state);
}

void HandlerInvoke_Quoravel(benchmark::State& state)
{
    Scripts& scripts = TheScripts();
    for (auto _ : state)
    {
        int ok = 0;
        for (int i = 0; i < kCalls; ++i)
        {
            Variant dt = Variant::From<double>(0.016);
            ok += scripts.mover->Invoke(u8"onUpdate", {&dt, 1}).HasValue() ? 1 : 0;
        }
        if (ok != kCalls)
            state.SkipWithError("an invoke failed");
    }
    Calls(state);
}

void HandlerInvoke_Function(benchmark::State& state)
{
    (void)TheScripts();
    double total = 0;
    Handler onUpdate = [&total](core::Span<Variant> args) -> Result<Variant, ErrorCode>
    {
        total += *static_cast<double const*>(args[0].Data());
        return Variant();
    };
    benchmark::DoNotOptimize(onUpdate);
    for (auto _ : state)
    {
        int ok = 0;
        for (int i = 0; i < kCalls; ++i)
        {
            Variant dt = Variant::From<double>(0.016);
            ok += onUpdate({&dt, 1}).HasValue() ? 1 : 0;
        }
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(total);
    }
    Calls(state);
}

BENCHMARK(EmptyCall_Quoravel)->Name("EmptyCall/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyCall_Function)->Name("EmptyCall/Function")->Unit(benchmark::kMillisecond);
void HandlerInvoke_RawContext(benchmark::State& state)
{
    Scripts& scripts = TheScripts();
    for (auto _ : state)
    {
        int ok = 0;
        for (int i = 0; i < kCalls; ++i)
        {
            scripts.raw->Prepare(scripts.onUpdate);
            scripts.raw->SetObject(scripts.instance);
            scripts.raw->SetArgDouble(0, 0.016);
            ok += scripts.raw->Execute() == asEXECUTION_FINISHED ? 1 : 0;
        }
        if (ok != kCalls)
            state.SkipWithError("an invoke failed");
    }
    Calls(state);
}

BENCHMARK(EmptyCall_RawContext)->Name("EmptyCall/RawContext")->Unit(benchmark::kMillisecond);
BENCHMARK(HandlerInvoke_RawContext)->Name("HandlerInvoke/RawContext")->Unit(benchmark::kMillisecond);
BENCHMARK(HandlerInvoke_Quoravel)->Name("HandlerInvoke/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(HandlerInvoke_Function)->Name("HandlerInvoke/Function")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
