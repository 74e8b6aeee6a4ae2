// libFuzzer target of the Luau front end: source text through lexing,
// parsing, lowering and loading, then a short run, and through the back
// end's Check. Beyond "no crash, no sanitizer report" it checks what the
// lowering promises: a source the parser accepts lowers to text that LuaJIT
// loads, unless the text meets one of LuaJIT's own size limits; and what
// Check promises: true exactly when nothing was reported, one report at the
// parser's line for a syntax error. Running is bounded by an instruction
// budget and a memory cap, so scripts that loop or allocate forever end
// quickly.

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Luau/FrontEnd/Compiler.h"
#include "Foundation/Script.Luau/FrontEnd/Library.h"
#include "Foundation/Script.Luau/FrontEnd/Lowering.h"
#include "Foundation/Script.Luau/FrontEnd/Parser.h"
#include "Foundation/Script.Luau/LuauScript.h"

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

struct Gadget
{
    int size = 0;
};

// A reflected type the program has but the checking manager does not bind,
// so that Check walks the global names of every input ("Gadget" in seeds).
void RegisterUnboundType()
{
    static core::TypeData const data = []
    {
        core::TypeData built = core::TypeBuilder<Gadget>("Gadget", "rtti::fuzz").Build();
        core::GlobalTypeRegistry().Register(built.info);
        return built;
    }();
    (void)data;
}

class CheckReports final : public script::IScriptErrorHandler
{
public:
    void OnError(script::ScriptError const& error) override
    {
        Require(error.kind == script::ScriptErrorKind::Compile);
        Require(error.line >= 1 || error.line == -1);
        Require(error.stack.IsEmpty());
        if (count++ == 0)
            firstLine = error.line;
    }

    int count = 0;
    core::i32 firstLine = 0;
};

void CheckSource(core::StringView source, ParseResult const& parsed)
{
    RegisterUnboundType();
    static core::RefPtr<script::IScriptManager> const manager =
        script::CreateLuauScriptManager(core::DefaultAllocator());
    CheckReports reports;
    bool const built = manager->Check(source, u8"fuzz", reports);
    Require(built == (reports.count == 0));
    if (parsed.root == nullptr)
    {
        Require(reports.count == 1);
        Require(reports.firstLine == static_cast<core::i32>(parsed.errors[0].location.begin.line));
    }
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
        CheckSource(source, parsed);
        return 0;
    }
    String const lowered = Lower(*parsed.root);
    lua_State* state = luaL_newstate();
    if (luaL_loadbuffer(state, reinterpret_cast<char const*>(lowered.Data()), lowered.Size(), "=lowered") != 0)
        Require(IsLuaJitLimit(lua_tostring(state, -1)));
    lua_close(state);
    RunBounded(source);
    CheckSource(source, parsed);
    return 0;
}
