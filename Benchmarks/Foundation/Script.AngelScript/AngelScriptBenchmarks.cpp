// Script calls into the engine through the AngelScript back end: 1,000,000
// calls from one script loop of a bound reflected method (generic dispatch,
// Variant arguments and result), beside the same loop over a function the
// library calls with its native calling convention (asCALL_CDECL), and beside
// the reflected invoker called 1,000,000 times from C++ (the floor under the
// dispatch). The second case passes a string and a Float2 to each call, so
// that the value conversion is measured beside the native convention's
// references to the same values.

#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "AngelScriptLoops.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"
#include "PeerRatio.h"

#include <angelscript.h>
#include <cstdlib>

namespace
{

using namespace foundation;
using namespace AngelScript;
using core::Variant;
using script::angelscript::AngelScriptManager;
using script::angelscript::ScriptString;

constexpr int kCalls = 1000000;

class Counter final : public core::Object
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    int Add(int value)
    {
        total += value;
        return value;
    }
    long total = 0;
};

core::TypeInfo const& Counter::StaticType()
{
    static core::TypeData const data =
        core::TypeBuilder<Counter>("Counter", "rtti::asbench", &core::Object::StaticType())
            .Method<&Counter::Add>("add")
            .Build();
    return data.info;
}

core::RefPtr<Counter>& TheCounter()
{
    static core::RefPtr<Counter> counter = core::MakeRef<Counter>(core::DefaultAllocator());
    return counter;
}

struct Bench
{
    static core::RefPtr<Counter> GetCounter() { return TheCounter(); }
    static float Measure(core::String name, core::Float2 point) { return static_cast<float>(name.Size()) + point.x; }
};

int NativeAdd(int value)
{
    return TheCounter()->Add(value);
}

float NativeMeasure(ScriptString const& name, core::Float2 const& point)
{
    return static_cast<float>(name.Size()) + point.x;
}

// One manager with the reflected surface and the native peers, and a module
// of the loops.
struct Engine
{
    Engine()
    {
        core::RegisterCoreTypes();
        static core::TypeData bench = core::TypeBuilder<Bench>("Bench", "rtti::asbench")
                                          .Method<&Bench::GetCounter>("counter")
                                          .Method<&Bench::Measure>("measure")
                                          .Build();
        core::FillInternedRecord<Bench>(bench.info);
        manager = script::angelscript::CreateScriptManager(core::DefaultAllocator());
        manager->RegisterType(core::TypeOf<core::Float2>());
        manager->RegisterType(Counter::StaticType());
        manager->RegisterType(core::TypeOf<Bench>());
        manager->FinalizeTypes();
        // The budget is checked as in every call, but a loaded machine or an
        // instrumented build must not run past it.
        manager->SetBudget({600.0, 536870912, 0.0005});
        asIScriptEngine* engine = As().Engine();
        if (engine->RegisterGlobalFunction("int nativeAdd(int)", asFUNCTION(NativeAdd), asCALL_CDECL) < 0 ||
            engine->RegisterGlobalFunction("float nativeMeasure(const string &in, const Float2 &in)",
                                           asFUNCTION(NativeMeasure), asCALL_CDECL) < 0)
            std::abort();
        char const source[] = R"(
int reflectedCalls() { Counter@ c = Bench::counter(); int sum = 0; for (int i = 0; i < 1000000; ++i) sum += c.add(1); return sum; }
int nativeCalls() { int sum = 0; for (int i = 0; i < 1000000; ++i) sum += nativeAdd(1); return sum; }
float reflectedValues() { string name = "probe"; Float2 p(1, 2); float sum = 0; for (int i = 0; i < 1000000; ++i) sum += Bench::measure(name, p); return sum; }
float nativeValues() { string name = "probe"; Float2 p(1, 2); float sum = 0; for (int i = 0; i < 1000000; ++i) sum += nativeMeasure(name, p); return sum; }
)";
        module = quoravel::bench::BuildAngelScriptLoops(As(), source, sizeof(source) - 1);
    }

    AngelScriptManager& As() { return static_cast<AngelScriptManager&>(*manager); }

    void Run(char const* declaration) { quoravel::bench::RunAngelScriptLoop(As(), module, declaration); }

    core::RefPtr<script::IScriptManager> manager;
    asIScriptModule* module = nullptr;
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

void Calls(benchmark::State& state)
{
    state.counters["per_call"] =
        benchmark::Counter(kCalls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ReflectedMethod_Quoravel(benchmark::State& state)
{
    Engine& engine = TheEngine();
    for (auto _ : state)
        engine.Run("int reflectedCalls()");
    Calls(state);
}

void ReflectedMethod_NativeCdecl(benchmark::State& state)
{
    Engine& engine = TheEngine();
    for (auto _ : state)
        engine.Run("int nativeCalls()");
    Calls(state);
}

void ReflectedMethod_Invoker(benchmark::State& state)
{
    (void)TheEngine();
    core::TypeInfo const& type = Counter::StaticType();
    core::MethodInfo const& add = type.methods[0];
    Counter* counter = TheCounter().Get();
    for (auto _ : state)
    {
        int sum = 0;
        for (int i = 0; i < kCalls; ++i)
        {
            Variant argument = Variant::From<int>(1);
            core::Result<Variant, core::ErrorCode> result = add.invoke(core::Instance(counter, &type), {&argument, 1});
            sum += *static_cast<int const*>(result.Value().Data());
        }
        benchmark::DoNotOptimize(sum);
    }
    Calls(state);
}

void ValueArguments_Quoravel(benchmark::State& state)
{
    Engine& engine = TheEngine();
    for (auto _ : state)
        engine.Run("float reflectedValues()");
    Calls(state);
}

void ValueArguments_NativeCdecl(benchmark::State& state)
{
    Engine& engine = TheEngine();
    for (auto _ : state)
        engine.Run("float nativeValues()");
    Calls(state);
}

BENCHMARK(ReflectedMethod_Quoravel)->Name("ReflectedMethod/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(ReflectedMethod_NativeCdecl)->Name("ReflectedMethod/NativeCdecl")->Unit(benchmark::kMillisecond);
BENCHMARK(ReflectedMethod_Invoker)->Name("ReflectedMethod/Invoker")->Unit(benchmark::kMillisecond);
BENCHMARK(ValueArguments_Quoravel)->Name("ValueArguments/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(ValueArguments_NativeCdecl)->Name("ValueArguments/NativeCdecl")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
