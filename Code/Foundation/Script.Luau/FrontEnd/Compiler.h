#pragma once
// Compiling Luau source to bytecode and loading it into a LuaJIT state.
//
// Bytecode is LuaJIT's own (with debug information), not Luau's. A source
// that does not compile still gives bytecode: a zero byte followed by
// ":line: message", which Load reports as the load error, so the message
// carries the chunk name given at load time.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Script.Luau/FrontEnd/AstArena.h"

struct lua_State;

namespace foundation::script::luau
{

// The knobs callers set; this compiler has one translation. Debug
// information (lines and local names) is always kept.
struct CompileOptions
{
    int optimizationLevel = 1;
    int debugLevel = 2;
};

using Bytecode = core::Array<core::u8>;

// Never empty. Parse errors and what LuaJIT refuses of the lowered text
// (its limits: locals, upvalues, nesting) become error bytecode.
Bytecode Compile(StringView source, CompileOptions const& options = {},
                 core::IAllocator& allocator = core::DefaultAllocator());

// Loads bytecode made by Compile as a function named `chunkName` ("=name"
// shows as "name" in messages, "@file" as "file"). `environment` is the stack
// index of the table the function runs in, or 0 for the globals. Answers 0
// with the function pushed, or non-zero with the message pushed. Source text
// is refused: text goes through LoadSource. The bytecode must come from this
// build's Compile; LuaJIT does not verify it.
int Load(lua_State* state, char const* chunkName, void const* bytecode, core::usize size, int environment = 0);

// Compiles and loads in one step, without the bytecode in between.
int LoadSource(lua_State* state, StringView source, char const* chunkName);

// The ":line: message" of a source that does not compile, or empty when it
// does; for tools that want the message without a state.
String CompileError(StringView source);

} // namespace foundation::script::luau
