// Script calls into the engine through the Luau binding: each iteration is
// one script loop of 1,000,000 calls, run as a script call of a context.
//   ReflectedCall  c:add(1) on a bound reflected object (the method thunk,
//                  Variant arguments and result), beside a hand-written
//                  lua_CFunction doing the same C++ work on the same object
//                  in the same VM, and beside AngelScript's generic dispatch
//                  of the same reflected method from its own script loop.
//   FacadeCall     e:position().x on the Entity facade, beside a
//                  lua_CFunction reading the same entity's position.
//   PropertyRead   c.count through the metatable's __index, beside a
//                  lua_CFunction returning the field.

#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Luau/FrontEnd/Vector.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "PeerRatio.h"
#include "../Script.AngelScript/AngelScriptLoops.h"

#include <angelscript.h>
#include <lua.hpp>

#include <cstdlib>
#include <memory>

namespace
{

using namespace foundation;
using namespace AngelScript;
using core::Variant;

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
    float count = 1.0f;
};

core::TypeInfo const& Counter::StaticType()
{
    static core::TypeData const data = core::TypeBuilder<Counter>("Counter", "rtti::luaubench", &core::Object::StaticType())
                                           .Property<&Counter::count>("count")
                                           .Method<&Counter::Add>("add")
                                           .Constructor<>()
                                           .Build();
    return data.info;
}

core::RefPtr<Counter>& TheCounter()
{
    static core::RefPtr<Counter> counter = core::MakeRef<Counter>(core::DefaultAllocator());
    return counter;
}

// Gives AngelScript's loop the counter, as scripts reach engine objects.
struct Bench
{
    static core::RefPtr<Counter> GetCounter() { return TheCounter(); }
};

// The hand-written floor: a raw pointer in a light userdata, no checks.
int NativeAdd(lua_State* state)
{
    auto* counter = static_cast<Counter*>(lua_touserdata(state, 1));
    lua_pushnumber(state, counter->Add(static_cast<int>(lua_tonumber(state, 2))));
    return 1;
}

int NativeCount(lua_State* state)
{
    lua_pushnumber(state, static_cast<Counter*>(lua_touserdata(state, 1))->count);
    return 1;
}

int NativePosition(lua_State* state)
{
    core::Float3 const position = static_cast<script::Entity*>(lua_touserdata(state, 1))->position();
    script::luau::PushVector(state, position.x, position.y, position.z);
    return 1;
}

char8_t const kLoops[] = u8R"(
function reflectedCalls(c) local sum = 0 for i = 1, 1000000 do sum = sum + c:add(1) end return sum end
function nativeCalls(c) local sum = 0 for i = 1, 1000000 do sum = sum + nativeAdd(c, 1) end return sum end
function facadeCalls(e) local sum = 0 for i = 1, 1000000 do sum = sum + e:position().x end return sum end
function nativeFacadeCalls(e) local sum = 0 for i = 1, 1000000 do sum = sum + nativePosition(e).x end return sum end
function propertyReads(c) local sum = 0 for i = 1, 1000000 do sum = sum + c.count end return sum end
function nativePropertyReads(c) local sum = 0 for i = 1, 1000000 do sum = sum + nativeCount(c) end return sum end
)";

// One Luau context binding Counter and the Entity facade, with the native
// floors as globals, and a scene holding the entity the facade calls reach.
struct LuauWorld
{
    LuauWorld()
    {
        core::RegisterCoreTypes();
        script::RegisterScriptFacadeReflection();
        manager = script::CreateLuauScriptManager(core::DefaultAllocator());
        manager->RegisterType(Counter::StaticType());
        manager->RegisterType(core::TypeOf<script::Entity>());
        manager->FinalizeTypes();
        // Checked as in every call, but a loaded machine or an instrumented
        // build must not run past it.
        manager->SetBudget({600.0, 536870912, 0.0005});
        context = manager->CreateContext();
        if (!context || context->Load(kLoops, u8"bench", {}) != core::ErrorCode::Ok)
            std::abort();
        auto* luau = static_cast<script::LuauScriptContext*>(context.Get());
        auto install = [](lua_State* state)
        {
            lua_pushcfunction(state, &NativeAdd);
            lua_setfield(state, LUA_GLOBALSINDEX, "nativeAdd");
            lua_pushcfunction(state, &NativeCount);
            lua_setfield(state, LUA_GLOBALSINDEX, "nativeCount");
            lua_pushcfunction(state, &NativePosition);
            lua_setfield(state, LUA_GLOBALSINDEX, "nativePosition");
        };
        if (luau->RunProtected(install) != 0)
            std::abort();
        scene = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"bench");
        entity = script::Entity(scene.get(), scene->CreateEntity(u8"probe"));
        scene->SetLocalPosition(entity.Handle(), {0.5f, 0.0f, 0.0f});
    }

    // Runs one loop with the reflected value, or with its raw pointer for the
    // native floors.
    void Run(char8_t const* loop, Variant argument)
    {
        auto result = context->Call(loop, core::Span<Variant>(&argument, 1));
        if (!result.HasValue())
            std::abort();
        benchmark::DoNotOptimize(result);
    }

    core::RefPtr<script::IScriptManager> manager;
    core::RefPtr<script::IScriptContext> context;
    std::unique_ptr<scene::Scene> scene;
    script::Entity entity;
};

LuauWorld& TheLuau()
{
    static LuauWorld world;
    return world;
}

// The native loops get the raw pointer as a light userdata, pushed as is.
void RunNative(char8_t const* loop, void* pointer)
{
    LuauWorld& world = TheLuau();
    auto* luau = static_cast<script::LuauScriptContext*>(world.context.Get());
    auto body = [&](lua_State* state)
    {
        lua_getfield(state, LUA_GLOBALSINDEX, reinterpret_cast<char const*>(loop));
        lua_pushlightuserdata(state, pointer);
        core::Variant result;
        luau->RunCallableInto(2, result);
        benchmark::DoNotOptimize(result);
    };
    if (luau->RunProtected(body) != 0)
        std::abort();
}

struct AngelScriptWorld
{
    AngelScriptWorld()
    {
        core::RegisterCoreTypes();
        static core::TypeData bench =
            core::TypeBuilder<Bench>("Bench", "rtti::luaubench").Method<&Bench::GetCounter>("counter").Build();
        core::FillInternedRecord<Bench>(bench.info);
        manager = script::angelscript::CreateScriptManager(core::DefaultAllocator());
        manager->RegisterType(Counter::StaticType());
        manager->RegisterType(core::TypeOf<Bench>());
        manager->FinalizeTypes();
        manager->SetBudget({600.0, 536870912, 0.0005});
        char const source[] = "int reflectedCalls() { Counter@ c = Bench::counter(); int sum = 0; "
                              "for (int i = 0; i < 1000000; ++i) sum += c.add(1); return sum; }";
        module = quoravel::bench::BuildAngelScriptLoops(As(), source, sizeof(source) - 1);
    }

    script::angelscript::AngelScriptManager& As()
    {
        return static_cast<script::angelscript::AngelScriptManager&>(*manager);
    }

    void Run() { quoravel::bench::RunAngelScriptLoop(As(), module, "int reflectedCalls()"); }

    core::RefPtr<script::IScriptManager> manager;
    asIScriptModule* module = nullptr;
};

AngelScriptWorld& TheAngelScript()
{
    static AngelScriptWorld world;
    return world;
}

void PerCall(benchmark::State& state)
{
    state.counters["per_call"] =
        benchmark::Counter(kCalls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ReflectedCall_Quoravel(benchmark::State& state)
{
    LuauWorld& world = TheLuau();
    for (auto _ : state)
        world.Run(u8"reflectedCalls", Variant::From(TheCounter()));
    PerCall(state);
}

void ReflectedCall_LuaCFunction(benchmark::State& state)
{
    TheLuau();
    for (auto _ : state)
        RunNative(u8"nativeCalls", TheCounter().Get());
    PerCall(state);
}

void ReflectedCall_AngelScript(benchmark::State& state)
{
    AngelScriptWorld& world = TheAngelScript();
    for (auto _ : state)
        world.Run();
    PerCall(state);
}

void FacadeCall_Quoravel(benchmark::State& state)
{
    LuauWorld& world = TheLuau();
    for (auto _ : state)
        world.Run(u8"facadeCalls", Variant::From(world.entity));
    PerCall(state);
}

void FacadeCall_LuaCFunction(benchmark::State& state)
{
    LuauWorld& world = TheLuau();
    for (auto _ : state)
        RunNative(u8"nativeFacadeCalls", &world.entity);
    PerCall(state);
}

void PropertyRead_Quoravel(benchmark::State& state)
{
    LuauWorld& world = TheLuau();
    for (auto _ : state)
        world.Run(u8"propertyReads", Variant::From(TheCounter()));
    PerCall(state);
}

void PropertyRead_LuaCFunction(benchmark::State& state)
{
    TheLuau();
    for (auto _ : state)
        RunNative(u8"nativePropertyReads", TheCounter().Get());
    PerCall(state);
}

} // namespace

BENCHMARK(ReflectedCall_Quoravel)->Name("ReflectedCall/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(ReflectedCall_LuaCFunction)->Name("ReflectedCall/LuaCFunction")->Unit(benchmark::kMillisecond);
BENCHMARK(ReflectedCall_AngelScript)->Name("ReflectedCall/AngelScript")->Unit(benchmark::kMillisecond);
BENCHMARK(FacadeCall_Quoravel)->Name("FacadeCall/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(FacadeCall_LuaCFunction)->Name("FacadeCall/LuaCFunction")->Unit(benchmark::kMillisecond);
BENCHMARK(PropertyRead_Quoravel)->Name("PropertyRead/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(PropertyRead_LuaCFunction)->Name("PropertyRead/LuaCFunction")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
