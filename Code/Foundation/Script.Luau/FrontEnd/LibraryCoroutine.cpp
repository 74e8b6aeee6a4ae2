// coroutine.close on a VM without it: a closed coroutine is remembered in a
// weak set, and status and resume treat it as dead. The error that ended a
// coroutine is kept beside it, since resume hands it to the resumer.
#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"

#include <lua.hpp>

#include <initializer_list>

namespace foundation::script::luau::detail
{

namespace
{

// Only the addresses of these two constants matter: each is a unique light userdata key into the
// registry. They must stay distinct objects, and their equal values play no part.
char const kClosedKey = 0;
char const kErrorKey = 0;

void PushClosedSet(lua_State* state)
{
    lua_pushlightuserdata(state, const_cast<char*>(&kClosedKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
}

// Maps each failed coroutine to the error value that Resume caught. Close is the reader.
void PushErrors(lua_State* state)
{
    lua_pushlightuserdata(state, const_cast<char*>(&kErrorKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
}

// Weak keys let a coroutine be collected although it is listed here. Both tables must exist before
// the functions that look them up can run.
void MakeWeakSet(lua_State* state, char const& key)
{
    lua_pushlightuserdata(state, const_cast<char*>(&key));
    lua_createtable(state, 0, 0);
    lua_createtable(state, 0, 1);
    lua_pushliteral(state, "k");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

// The index must be absolute, because the set is pushed before the index is read. The stack is
// left as it was found.
bool IsClosed(lua_State* state, int index)
{
    PushClosedSet(state);
    lua_pushvalue(state, index);
    lua_rawget(state, -2);
    bool const closed = lua_toboolean(state, -1) != 0;
    lua_pop(state, 2);
    return closed;
}

int Close(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TTHREAD);
    lua_State* thread = lua_tothread(state, 1);
    if (thread == state)
        return luaL_error(state, "cannot close running coroutine");
    int const status = lua_status(thread);
    lua_Debug record;
    // Status 0 alone is ambiguous: it covers a coroutine not yet started, one that finished, and
    // one that is waiting on another it resumed. A live frame marks the last kind, and for the
    // others a non-empty stack means the body is still waiting to run.
    bool const started = lua_getstack(thread, 0, &record) != 0;
    bool const suspended = status == LUA_YIELD || (status == 0 && !started && lua_gettop(thread) > 0);
    bool const dead = status > LUA_YIELD || (status == 0 && !started && lua_gettop(thread) == 0);
    if (!suspended && !dead && !IsClosed(state, 1))
        return luaL_error(state, "cannot close normal coroutine");
    // Must be read before the coroutine is marked below, or IsClosed would be true. A second close
    // of a failed coroutine therefore returns plain true.
    bool const failed = status > LUA_YIELD && !IsClosed(state, 1);
    PushClosedSet(state);
    lua_pushvalue(state, 1);
    lua_pushboolean(state, 1);
    lua_rawset(state, -3);
    lua_pop(state, 1);
    if (failed)
    {
        lua_pushboolean(state, 0);
        PushErrors(state);
        lua_pushvalue(state, 1);
        lua_rawget(state, -2);
        // Drops the error table from between the two results, leaving false and the error.
        lua_remove(state, -2);
        return 2;
    }
    lua_pushboolean(state, 1);
    return 1;
}

// upvalue 1: LuaJIT's coroutine.status.
int Status(lua_State* state)
{
    if (lua_type(state, 1) == LUA_TTHREAD && IsClosed(state, 1))
    {
        lua_pushliteral(state, "dead");
        return 1;
    }
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    return 1;
}

// upvalue 1: LuaJIT's coroutine.resume.
int Resume(lua_State* state)
{
    if (lua_type(state, 1) == LUA_TTHREAD && IsClosed(state, 1))
    {
        lua_pushboolean(state, 0);
        lua_pushliteral(state, "cannot resume dead coroutine");
        return 2;
    }
    lua_State* thread = lua_tothread(state, 1);
    // The coroutine stays at the bottom, below the call and its results.
    lua_pushvalue(state, 1);
    lua_insert(state, 1);
    // For resume(co, 7) the stack is now co, co, 7, so count is 2. Once the original goes in at
    // index 2, the results start there: the success flag at 2 and the error at 3.
    int const count = lua_gettop(state) - 1;
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 2);
    lua_call(state, count, LUA_MULTRET);
    // A false flag alone is not enough, since resuming a finished coroutine also gives false while
    // its status stays 0.
    if (thread != nullptr && lua_gettop(state) >= 2 && !lua_toboolean(state, 2) && lua_status(thread) > LUA_YIELD)
    {
        PushErrors(state);
        lua_pushvalue(state, 1);
        lua_pushvalue(state, 3);
        lua_rawset(state, -3);
        lua_pop(state, 1);
    }
    lua_remove(state, 1);
    return lua_gettop(state);
}

} // namespace

void OpenCoroutine(lua_State* state)
{
    MakeWeakSet(state, kClosedKey);
    MakeWeakSet(state, kErrorKey);

    lua_getglobal(state, "coroutine");
    lua_pushcfunction(state, Close);
    lua_setfield(state, -2, "close");
    // The original has to be fetched before the field is overwritten, because it becomes the
    // wrapper's upvalue.
    lua_getfield(state, -1, "status");
    lua_pushcclosure(state, Status, 1);
    lua_setfield(state, -2, "status");
    lua_getfield(state, -1, "resume");
    lua_pushcclosure(state, Resume, 1);
    lua_setfield(state, -2, "resume");
    lua_pop(state, 1);
}

} // namespace foundation::script::luau::detail
