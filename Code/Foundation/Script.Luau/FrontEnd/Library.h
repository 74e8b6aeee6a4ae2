#pragma once
// Luau's standard library in a LuaJIT state, and nothing more: the base
// functions (with typeof, rawlen, and loadstring of source text through this
// front end), coroutine, table, string, math, bit32, utf8, os (clock, date,
// difftime, time), debug (info, traceback), collectgarbage ("collect",
// "count") and vector. LuaJIT's io, package, require, load, dofile,
// loadfile, ffi and jit, and every other os and debug function, stay out of
// reach. The JIT is turned off: hooks never run inside compiled traces, and
// the budget and the debugger depend on hooks.
struct lua_State;

namespace foundation::script::luau
{

// Runs protected: answers 0, or non-zero with the message pushed (out of memory).
int OpenLibraries(lua_State* state);

} // namespace foundation::script::luau
