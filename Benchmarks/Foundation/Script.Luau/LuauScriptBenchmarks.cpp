// Engine to script calls: 1,000,000 IScriptContext::Call of a Luau function
// per iteration (an empty one, and one adding its two arguments), beside the
// same calls through a plain foundation::core::Function (the floor of any
// call the engine makes) and beside LuaJIT's own C API calling the same
// lowered function in a bare state (lua_getfield and lua_pcall: what the
// back end adds on top is the protection, the pooled thread, the budget
// clock, the call scope and the Variant conversions).

#include "PeerRatio.h"

#include "Foundation/Core/Function.h"
#include "Foundation/Script.Luau/FrontEnd/Compiler.h"
#include "Foundation/Script.Luau/FrontEnd/Library.h"
#include "Foundation/Script.Luau/LuauScript.h"

#include <lua.hpp>

#include <cstdlib>

namespace
{

using namespace foundation;
using core::Variant;

constexpr int kCalls = 1000000;

char8_t const kSource[] = u8"function empty() end\n"
                          u8"function add(a, b) return a + b end\n";

core::RefPtr<script::IScriptContext> MakeContext(core::RefPtr<script::IScriptManager>& manager)
{
    manager = script::CreateLuauScriptManager(core::DefaultAllocator());
    manager->FinalizeTypes();
    core::RefPtr<script::IScriptContext> context = manager->CreateContext();
    if (!context || context->Load(kSource, u8"bench", {}) != core::ErrorCode::Ok)
        std::abort();
    return context;
}

lua_State* MakeBareState()
{
    lua_State* state = luaL_newstate();
    if (state == nullptr || script::luau::OpenLibraries(state) != 0)
        std::abort();
    script::luau::Bytecode const bytes = script::luau::Compile(kSource);
    if (script::luau::Load(state, "=bench", bytes.Data(), bytes.Size()) != 0 || lua_pcall(state, 0, 0, 0) != 0)
        std::abort();
    return state;
}

void EmptyCall_Quoravel(benchmark::State& state)
{
    core::RefPtr<script::IScriptManager> manager;
    core::RefPtr<script::IScriptContext> context = MakeContext(manager);
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
        {
            auto result = context->Call(u8"empty", {});
            benchmark::DoNotOptimize(result);
        }
    }
}

void EmptyCall_LuaJit(benchmark::State& state)
{
    lua_State* lua = MakeBareState();
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
        {
            lua_getfield(lua, LUA_GLOBALSINDEX, "empty");
            if (lua_pcall(lua, 0, 1, 0) != 0)
                std::abort();
            lua_pop(lua, 1);
        }
    }
    lua_close(lua);
}

void EmptyCall_Function(benchmark::State& state)
{
    core::Function<void()> call = [] { benchmark::ClobberMemory(); };
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
            call();
    }
}

void AddCall_Quoravel(benchmark::State& state)
{
    core::RefPtr<script::IScriptManager> manager;
    core::RefPtr<script::IScriptContext> context = MakeContext(manager);
    double sum = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
        {
            Variant args[] = {Variant::From(static_cast<double>(i)), Variant::From(1.0)};
            auto result = context->Call(u8"add", core::Span<Variant>(args, 2));
            sum += *static_cast<double const*>(result.Value().Data());
        }
    }
    benchmark::DoNotOptimize(sum);
}

void AddCall_LuaJit(benchmark::State& state)
{
    lua_State* lua = MakeBareState();
    double sum = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
        {
            lua_getfield(lua, LUA_GLOBALSINDEX, "add");
            lua_pushnumber(lua, static_cast<double>(i));
            lua_pushnumber(lua, 1.0);
            if (lua_pcall(lua, 2, 1, 0) != 0)
                std::abort();
            sum += lua_tonumber(lua, -1);
            lua_pop(lua, 1);
        }
    }
    benchmark::DoNotOptimize(sum);
    lua_close(lua);
}

void AddCall_Function(benchmark::State& state)
{
    core::Function<double(double, double)> add = [](double a, double b) { return a + b; };
    double sum = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
            sum += add(static_cast<double>(i), 1.0);
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(EmptyCall_Quoravel)->Name("EmptyCall/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyCall_LuaJit)->Name("EmptyCall/LuaJIT")->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyCall_Function)->Name("EmptyCall/Function")->Unit(benchmark::kMillisecond);
BENCHMARK(AddCall_Quoravel)->Name("AddCall/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(AddCall_LuaJit)->Name("AddCall/LuaJIT")->Unit(benchmark::kMillisecond);
BENCHMARK(AddCall_Function)->Name("AddCall/Function")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
