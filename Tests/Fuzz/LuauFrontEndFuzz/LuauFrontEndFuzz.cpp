// libFuzzer target of the Luau front end: source text through lexing,
// parsing, lowering and loading, then a short run. Beyond "no crash, no
// sanitizer report" it checks what the lowering promises: a source the
// parser accepts lowers to text that LuaJIT loads, unless the text meets one
// of LuaJIT's own size limits. Running is bounded by an instruction budget
// and a memory cap, so scripts that loop or allocate forever end quickly.

#include "Foundation/Script.Luau/FrontEnd/Compiler.h"
#include "Foundation/Script.Luau/FrontEnd/Library.h"
#include "Foundation/Script.Luau/FrontEnd/Lowering.h"
#include "Foundation/Script.Luau/FrontEnd/Parser.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

using namespace foundation;
using namespace foundation::script::luau;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// LuaJIT's limits (locals, upvalues, constants, nesting, jump distance) are
// not faults of the lowering.
bool IsLuaJitLimit(char const* message)
{
    char const* const limits[] = {"too many", "more than", "too complex", "overflow", "syntax levels", "not enough memory"};
    for (char const* limit : limits)
    {
        if (std::strstr(message, limit) != nullptr)
            return true;
    }
    return false;
}

struct Heap
{
    std::size_t used = 0;
};

constexpr std::size_t kMemoryCap = 32u << 20;

void* Allocate(void* userData, void* block, std::size_t oldSize, std::size_t newSize)
{
    auto& heap = *static_cast<Heap*>(userData);
    if (block == nullptr)
        oldSize = 0;
    if (newSize == 0)
    {
        std::free(block);
        heap.used -= oldSize;
        return nullptr;
    }
    if (newSize > oldSize && heap.used + (newSize - oldSize) > kMemoryCap)
        return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown != nullptr)
        heap.used = heap.used + newSize - oldSize;
    return grown;
}

void StopRunaway(lua_State* state, lua_Debug*)
{
    luaL_error(state, "instruction budget spent");
}

int Silent(lua_State*)
{
    return 0;
}

void RunBounded(core::StringView source)
{
    Heap heap;
    lua_State* state = lua_newstate(Allocate, &heap);
    if (state == nullptr)
        return;
    if (OpenLibraries(state) == 0)
    {
        lua_pushcfunction(state, Silent);
        lua_setglobal(state, "print");
        Bytecode const bytes = Compile(source);
        if (Load(state, "=fuzz", bytes.Data(), bytes.Size()) == 0)
        {
            lua_sethook(state, StopRunaway, LUA_MASKCOUNT, 20000);
            lua_pcall(state, 0, 0, 0);
        }
    }
    lua_close(state);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    core::StringView const source(reinterpret_cast<char8_t const*>(data), size);
    AstArena arena;
    ParseResult const parsed = Parser::Parse(source, arena);
    if (parsed.root == nullptr)
    {
        Require(parsed.errors.Size() == 1);
        Require(parsed.errors[0].location.begin.line >= 1 && parsed.errors[0].location.begin.column >= 1);
        Require(!parsed.errors[0].message.IsEmpty());
        Require(!CompileError(source).IsEmpty());
        return 0;
    }
    String const lowered = Lower(*parsed.root);
    lua_State* state = luaL_newstate();
    if (luaL_loadbuffer(state, reinterpret_cast<char const*>(lowered.Data()), lowered.Size(), "=lowered") != 0)
        Require(IsLuaJitLimit(lua_tostring(state, -1)));
    lua_close(state);
    RunBounded(source);
    return 0;
}
