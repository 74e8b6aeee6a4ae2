// The Luau front end beside LuaJIT alone. Compile: a 100 KB Luau source
// through parse, lowering, LuaJIT's load and the dump, beside LuaJIT's own
// parser loading the lowered text (the floor: the part of the work that
// LuaJIT does anyway). Run: lowered Luau code beside the same work written
// by hand in plain LuaJIT source, in one state with the JIT off for both.

#include "PeerRatio.h"

#include "Foundation/Script.Luau/FrontEnd/Compiler.h"
#include "Foundation/Script.Luau/FrontEnd/Library.h"
#include "Foundation/Script.Luau/FrontEnd/Lowering.h"
#include "Foundation/Script.Luau/FrontEnd/Parser.h"

#include <lua.hpp>

#include <string>

namespace
{

using namespace foundation;
using namespace foundation::script::luau;

core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// Game-script shaped code: typed functions, tables, loops with continue,
// compound assignments, interpolation and if-expressions.
std::string MakeSource(std::size_t bytes)
{
    // Functions of a module table: LuaJIT allows only 200 locals per function.
    std::string source = "type Item = {name: string, count: number, weight: number}\nlocal Module = {}\n";
    for (int i = 0; source.size() < bytes; ++i)
    {
        std::string const n = std::to_string(i);
        source += "function Module.update" + n + "(items: {Item}, scale: number): (number, string)\n"
                  "  local total: number = 0\n"
                  "  for index, item in items do\n"
                  "    if item.count == 0 then continue end\n"
                  "    total += item.count * item.weight // scale\n"
                  "    item.count -= 1\n"
                  "  end\n"
                  "  local label = if total > " + n + " then `heavy {total}` else \"light\"\n"
                  "  return total, label\n"
                  "end\n";
    }
    return source + "return Module\n";
}

std::string const& Source()
{
    static std::string const source = MakeSource(100 * 1024);
    return source;
}

std::string const& LoweredText()
{
    static std::string const text = [] {
        AstArena arena;
        ParseResult const parsed = Parser::Parse(View(Source()), arena);
        String const lowered = Lower(*parsed.root);
        return std::string(reinterpret_cast<char const*>(lowered.Data()), lowered.Size());
    }();
    return text;
}

void Compile_Quoravel(benchmark::State& state)
{
    std::string const& source = Source();
    if (Compile(View(source))[0] == 0)
        state.SkipWithError("the benchmark source does not compile");
    for (auto _ : state)
    {
        Bytecode bytes = Compile(View(source));
        benchmark::DoNotOptimize(bytes.Data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(Compile_Quoravel)->Name("Compile100KB/Quoravel")->Unit(benchmark::kMillisecond);

void Compile_LuaJit(benchmark::State& state)
{
    std::string const& text = LoweredText();
    lua_State* lua = luaL_newstate();
    for (auto _ : state)
    {
        int const status = luaL_loadbuffer(lua, text.data(), text.size(), "=bench");
        benchmark::DoNotOptimize(status);
        lua_pop(lua, 1);
    }
    lua_close(lua);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Source().size()));
}
BENCHMARK(Compile_LuaJit)->Name("Compile100KB/LuaJIT")->Unit(benchmark::kMillisecond);

constexpr char kLuauWork[] = R"(
local items = table.create(200, 0)
for i = 1, #items do items[i] = i end
return function()
  local total = 0
  for round = 1, 20 do
    for index, value in items do
      if value % 3 == 0 then continue end
      total += value // 2
    end
    local label = if total > 100 then "big" else "small"
    total += #label
  end
  return total
end
)";

constexpr char kLuaJitWork[] = R"(
local items = {}
for i = 1, 200 do items[i] = i end
local floor = math.floor
return function()
  local total = 0
  for round = 1, 20 do
    for index, value in next, items do
      if value % 3 ~= 0 then
        total = total + floor(value / 2)
      end
    end
    local label = total > 100 and "big" or "small"
    total = total + #label
  end
  return total
end
)";

// Luau's library for the lowered code, LuaJIT's own for the plain code;
// the JIT off for both. Leaves the work function on top.
lua_State* PrepareWork(bool luau)
{
    lua_State* lua = luaL_newstate();
    if (luau)
    {
        OpenLibraries(lua);
        Bytecode const bytes = Compile(core::StringView(reinterpret_cast<char8_t const*>(kLuauWork)));
        Load(lua, "=work", bytes.Data(), bytes.Size());
    }
    else
    {
        luaL_openlibs(lua);
        luaJIT_setmode(lua, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        luaL_loadstring(lua, kLuaJitWork);
    }
    lua_call(lua, 0, 1);
    return lua;
}

double Answer(lua_State* lua)
{
    lua_pushvalue(lua, -1);
    lua_call(lua, 0, 1);
    double const answer = lua_tonumber(lua, -1);
    lua_pop(lua, 1);
    return answer;
}

void RunWork(benchmark::State& state, bool luau)
{
    lua_State* lua = PrepareWork(luau);
    // Same answer, same work.
    lua_State* reference = PrepareWork(!luau);
    bool const agree = Answer(lua) == Answer(reference);
    lua_close(reference);
    if (!agree)
        state.SkipWithError("the two programs disagree");
    for (auto _ : state)
    {
        lua_pushvalue(lua, -1);
        lua_call(lua, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(lua, -1));
        lua_pop(lua, 1);
    }
    lua_close(lua);
}

void Run_Quoravel(benchmark::State& state)
{
    RunWork(state, true);
}
BENCHMARK(Run_Quoravel)->Name("RunLoweredLoop/Quoravel")->Unit(benchmark::kMicrosecond);

void Run_LuaJit(benchmark::State& state)
{
    RunWork(state, false);
}
BENCHMARK(Run_LuaJit)->Name("RunLoweredLoop/LuaJIT")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
