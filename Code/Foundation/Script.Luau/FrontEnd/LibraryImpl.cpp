/*
 * Opens the standard libraries on a Lua state and reshapes the base library for Luau.
 * OpenLibraries runs OpenAll in a protected call, which opens LuaJIT's own libraries first, then
 * prepares the runtime helpers, then lets each Open function edit the resulting global tables.
 * That order matters, since the later steps wrap or extend functions the earlier ones installed.
 * Base functions that take a table go through wrappers that swap a frozen table for its contents
 * on reads and check writability on writes.
 */
#include "Foundation/Script.Luau/FrontEnd/Library.h"

#include "Foundation/Script.Luau/FrontEnd/Compiler.h"
#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"
#include "Foundation/Script.Luau/FrontEnd/LuaSupport.h"
#include "Foundation/Script.Luau/FrontEnd/RuntimeHelpers.h"

#include <lua.hpp>

#include <initializer_list>

#include <cstring>

namespace foundation::script::luau
{

namespace detail
{

namespace
{

int TypeOfFunction(lua_State* state)
{
    luaL_checkany(state, 1);
    lua_pushstring(state, TypeOf(state, 1));
    return 1;
}

// Measures without consulting __len. A frozen table is measured by its contents, which sit on top
// of the stack when PushFrozenContents returns true.
int RawLength(lua_State* state)
{
    int const type = lua_type(state, 1);
    if (type != LUA_TTABLE && type != LUA_TSTRING)
        return luaL_argerror(state, 1, "table or string expected");
    int const source = PushFrozenContents(state, 1) ? lua_gettop(state) : 1;
    lua_pushnumber(state, static_cast<lua_Number>(lua_objlen(state, source)));
    return 1;
}

// Source text only: bytecode is never loaded from a script.
int LoadString(lua_State* state)
{
    std::size_t length = 0;
    char const* source = luaL_checklstring(state, 1, &length);
    char const* chunkName = luaL_optstring(state, 2, source);
    // The escape byte opens the header of precompiled Lua chunks, so the first byte is enough to
    // turn them away.
    if (length > 0 && source[0] == '\x1B')
    {
        lua_pushnil(state);
        lua_pushliteral(state, "loadstring loads source text only, not bytecode");
        return 2;
    }
    if (LoadSource(state, StringView(reinterpret_cast<char8_t const*>(source), length), chunkName) != 0)
    {
        lua_pushnil(state);
        // The failed load left its message on top, and nil goes beneath it to give the usual nil,
        // message pair.
        lua_insert(state, -2);
        return 2;
    }
    return 1;
}

int CollectGarbage(lua_State* state)
{
    char const* option = luaL_optstring(state, 1, "collect");
    if (std::strcmp(option, "collect") == 0)
    {
        lua_gc(state, LUA_GCCOLLECT, 0);
        lua_pushnumber(state, 0);
        return 1;
    }
    if (std::strcmp(option, "count") == 0)
    {
        // LUA_GCCOUNT gives whole kilobytes and LUA_GCCOUNTB the remaining bytes, so 300 and 512
        // make 300.5.
        double const kilobytes = lua_gc(state, LUA_GCCOUNT, 0) + lua_gc(state, LUA_GCCOUNTB, 0) / 1024.0;
        lua_pushnumber(state, kilobytes);
        return 1;
    }
    return luaL_error(state, "collectgarbage must be called with 'count' or 'collect'");
}

// `next` itself steps loops written with it, so it calls no other function.
int FrozenAwareNext(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TTABLE);
    // Pads a missing key with nil, which starts the traversal, and drops extra arguments so the
    // key is on top for lua_next.
    lua_settop(state, 2);
    if (PushFrozenContents(state, 1))
        lua_replace(state, 1);
    if (lua_next(state, 1) != 0)
        return 2;
    lua_pushnil(state);
    return 1;
}

// upvalue 1: the original function; upvalue 2: true when it writes.
int FrozenAwareCall(lua_State* state)
{
    // Other types pass through untouched, which leaves the complaint about a bad argument to the
    // original function.
    if (lua_type(state, 1) == LUA_TTABLE)
    {
        if (lua_toboolean(state, lua_upvalueindex(2)))
        {
            CheckWritable(state, 1);
        }
        else if (PushFrozenContents(state, 1))
        {
            lua_replace(state, 1);
        }
    }
    return CallOriginal(state);
}

// upvalue 1: the base library's tostring, which hands back whatever
// __tostring returns.
int ToStringChecked(lua_State* state)
{
    luaL_checkany(state, 1);
    lua_settop(state, 1);
    CallOriginal(state);
    // An exact type test: lua_isstring would also accept a number returned by __tostring.
    if (lua_type(state, -1) != LUA_TSTRING)
        luaL_error(state, "'__tostring' must return a string");
    return 1;
}

} // namespace

// Expects the library table on top of the stack and leaves it there. The function being replaced
// becomes upvalue 1, so the field must already hold it.
void WrapFrozenAware(lua_State* state, char const* name, bool write)
{
    lua_getfield(state, -1, name);
    lua_pushboolean(state, write ? 1 : 0);
    lua_pushcclosure(state, FrozenAwareCall, 2);
    lua_setfield(state, -2, name);
}

void OpenBase(lua_State* state)
{
    // Pushes the globals as an ordinary table, so that WrapFrozenAware and the field writes can
    // address it relative to the top.
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    for (char const* name : {"dofile", "load", "loadfile", "gcinfo"})
    {
        lua_pushnil(state);
        lua_setfield(state, -2, name);
    }
    lua_pushcfunction(state, TypeOfFunction);
    lua_setfield(state, -2, "typeof");
    lua_pushcfunction(state, RawLength);
    lua_setfield(state, -2, "rawlen");
    lua_pushcfunction(state, LoadString);
    lua_setfield(state, -2, "loadstring");
    lua_pushcfunction(state, CollectGarbage);
    lua_setfield(state, -2, "collectgarbage");
    lua_getfield(state, -1, "tostring");
    lua_pushcclosure(state, ToStringChecked, 1);
    lua_setfield(state, -2, "tostring");
    lua_pushliteral(state, "Luau");
    lua_setfield(state, -2, "_VERSION");
    for (char const* name : {"rawget", "pairs", "ipairs", "unpack"})
        WrapFrozenAware(state, name, false);
    lua_pushcfunction(state, FrozenAwareNext);
    lua_setfield(state, -2, "next");
    WrapFrozenAware(state, "rawset", true);
    lua_pop(state, 1);
}

namespace
{

int OpenAll(lua_State* state)
{
    luaJIT_setmode(state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    // The coroutine table comes with luaopen_base, which is why it has no opener of its own here.
    for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_os, luaopen_debug})
    {
        lua_pushcfunction(state, open);
        lua_call(state, 0, 0);
    }
    // Before anything can replace the globals the helpers pick up.
    if (PrepareRuntimeHelpers(state) != 0)
        lua_error(state);
    // From here on each call edits tables that already exist. OpenPack and OpenCoroutine, for
    // example, fetch the string and coroutine globals and add to them.
    OpenBase(state);
    OpenTable(state);
    OpenString(state);
    OpenPack(state);
    OpenMath(state);
    OpenBit32(state);
    OpenUtf8(state);
    OpenOs(state);
    OpenDebug(state);
    OpenCoroutine(state);
    OpenVector(state);
    OpenBuffer(state);
    // Set again because OpenDebug opens the jit library in between, and that can change the engine
    // mode.
    luaJIT_setmode(state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    return 0;
}

} // namespace

} // namespace detail

// Returns 0 on success. Otherwise the result is the Lua error code, and the error value is left on
// top of the stack.
int OpenLibraries(lua_State* state)
{
    return lua_cpcall(state, detail::OpenAll, nullptr);
}

} // namespace foundation::script::luau
