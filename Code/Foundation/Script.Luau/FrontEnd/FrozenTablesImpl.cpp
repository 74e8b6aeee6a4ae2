// table.freeze on a VM without read-only tables: the frozen table is left
// empty and its contents move to a hidden table behind a metatable that
// answers reads, refuses writes and forwards the original metatable's other
// metamethods. Raw access, iteration and length go through the hidden table
// (the library's raw functions, __iter and __len), so a frozen table reads
// as it did before.
#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"
#include "Foundation/Script.Luau/FrontEnd/LuaSupport.h"

#include <lua.hpp>

#include <initializer_list>

namespace foundation::script::luau::detail
{

namespace
{

// Their addresses are keys in the read-only metatable; scripts cannot make them.
char const kContentsKey = 0;
// Both keys hold the same value, but separate objects have separate addresses, and only the
// address counts.
char const kOriginalKey = 0;

// The cast is there because Lua takes a plain void pointer; nothing writes through it.
void PushKey(lua_State* state, char const& key)
{
    lua_pushlightuserdata(state, const_cast<char*>(&key));
}

// Serves as __newindex. Lua calls that only for keys the table lacks, which is every key here,
// because a frozen table is kept empty.
int RefuseWrite(lua_State* state)
{
    return luaL_error(state, "attempt to modify a readonly table");
}

// upvalue 1: the contents.
int FrozenLength(lua_State* state)
{
    // lua_objlen ignores metamethods, so this is the raw length of the hidden table.
    lua_pushnumber(state, static_cast<lua_Number>(lua_objlen(state, lua_upvalueindex(1))));
    return 1;
}

// Answers the usual triple of a generic for: the step function, the table to walk and the first
// key. The walk runs over the hidden table, since the frozen one has nothing in it.
int FrozenIterate(lua_State* state)
{
    lua_pushcfunction(state, RawNext);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_pushnil(state);
    return 3;
}

// Works in place, so existing references to the table see it frozen. The stack has fixed slots: 1
// the table, 2 its original metatable or nil, 3 the contents, 4 the new metatable. The refusals
// come before any field is moved, so a refused table keeps its contents.
int Freeze(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_settop(state, 1);
    // Pushes nothing when it answers false, which leaves slot 2 free for the metatable.
    if (PushFrozenContents(state, 1))
        return luaL_error(state, "table is already frozen");
    bool const hasMetatable = lua_getmetatable(state, 1) != 0; // 2: original metatable (or nothing)
    if (!hasMetatable)
        lua_pushnil(state);
    if (hasMetatable)
    {
        lua_getfield(state, 2, "__metatable");
        bool const locked = !lua_isnil(state, -1);
        lua_pop(state, 1);
        if (locked)
            return luaL_error(state, "table has a protected metatable");
    }

    lua_newtable(state); // 3: contents
    // Copy first, then clear. A key left behind in the original would be read and written
    // directly, without reaching __index or __newindex.
    CopyRawFields(state, 1, 3);
    ClearRawFields(state, 1);

    lua_newtable(state); // 4: the read-only metatable
    if (hasMetatable)
    {
        // Brings over the other metamethods, such as __call. It has to come before the fields
        // below, which replace the copied __index and __newindex.
        CopyRawFields(state, 2, 4);
        lua_getfield(state, 2, "__index");
        if (!lua_isnil(state, -1))
        {
            // Missing keys still fall back to the original __index.
            lua_createtable(state, 0, 1);
            // Puts the new table under the __index value so that lua_setfield can store it. A read
            // then goes from the frozen table to the contents and, if the key is missing there
            // too, to the original __index.
            lua_insert(state, -2);
            lua_setfield(state, -2, "__index");
            lua_setmetatable(state, 3);
        }
        else
        {
            lua_pop(state, 1);
        }
    }
    lua_pushvalue(state, 3);
    lua_setfield(state, 4, "__index");
    lua_pushcfunction(state, RefuseWrite);
    lua_setfield(state, 4, "__newindex");
    // Slot 4 already holds the copied metamethods, so an original __len is found here and kept;
    // __iter is treated the same way below.
    lua_getfield(state, 4, "__len");
    bool const ownLength = lua_isnil(state, -1);
    lua_pop(state, 1);
    if (ownLength)
    {
        lua_pushvalue(state, 3);
        lua_pushcclosure(state, FrozenLength, 1);
        lua_setfield(state, 4, "__len");
    }
    lua_getfield(state, 4, "__iter");
    bool const ownIteration = lua_isnil(state, -1);
    lua_pop(state, 1);
    if (ownIteration)
    {
        lua_pushvalue(state, 3);
        lua_pushcclosure(state, FrozenIterate, 1);
        lua_setfield(state, 4, "__iter");
    }
    PushKey(state, kContentsKey);
    lua_pushvalue(state, 3);
    lua_rawset(state, 4);
    PushKey(state, kOriginalKey);
    // Without an original metatable this value is nil, and reading the key back gives nil as well.
    lua_pushvalue(state, 2);
    lua_rawset(state, 4);
    lua_pushvalue(state, 4);
    lua_setmetatable(state, 1);
    lua_settop(state, 1);
    return 1;
}

// For a frozen table the contents stay on the stack below the boolean, but only the top value is
// returned.
int IsFrozen(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_pushboolean(state, PushFrozenContents(state, 1) ? 1 : 0);
    return 1;
}

// Makes a shallow copy that can be written to: a frozen source gives its hidden fields and its
// original metatable, not the read-only one.
int Clone(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_settop(state, 1);
    int source = 1;
    if (PushFrozenContents(state, 1))
    {
        source = 2;
        lua_getmetatable(state, 1);
        PushKey(state, kOriginalKey);
        lua_rawget(state, -2);
        lua_replace(state, -2); // 3: original metatable or nil
    }
    else if (lua_getmetatable(state, 1))
    {
        lua_getfield(state, -1, "__metatable");
        bool const locked = !lua_isnil(state, -1);
        lua_pop(state, 1);
        if (locked)
            return luaL_error(state, "table has a protected metatable");
    }
    else
    {
        lua_pushnil(state);
    }
    // The metatable or nil is on top in all branches, at slot 3 for a frozen source and slot 2
    // otherwise, so its place is read from the stack.
    int const metatable = lua_gettop(state);
    lua_createtable(state, static_cast<int>(lua_objlen(state, source)), 0);
    int const copy = lua_gettop(state);
    CopyRawFields(state, source, copy);
    if (!lua_isnil(state, metatable))
    {
        lua_pushvalue(state, metatable);
        lua_setmetatable(state, copy);
    }
    return 1;
}

// Replaces the base function so that freezing stays invisible: a frozen table shows the metatable
// it had before, or nil.
int GetMetatable(lua_State* state)
{
    luaL_checkany(state, 1);
    if (!lua_getmetatable(state, 1))
    {
        lua_pushnil(state);
        return 1;
    }
    if (lua_type(state, 1) == LUA_TTABLE)
    {
        PushKey(state, kContentsKey);
        lua_rawget(state, -2);
        bool const frozen = lua_type(state, -1) == LUA_TTABLE;
        lua_pop(state, 1);
        if (frozen)
        {
            PushKey(state, kOriginalKey);
            lua_rawget(state, -2);
            lua_replace(state, -2);
            if (lua_isnil(state, -1))
                return 1;
        }
    }
    // A __metatable field stands in for the metatable itself, as in the standard library.
    lua_getfield(state, -1, "__metatable");
    if (!lua_isnil(state, -1))
        return 1;
    lua_pop(state, 1);
    return 1;
}

// upvalue 1: the base library's setmetatable.
int SetMetatable(lua_State* state)
{
    // Other types go on to the original function, which reports its own argument errors. The check
    // pushes nothing when it passes, so the arguments arrive unchanged.
    if (lua_type(state, 1) == LUA_TTABLE)
        CheckWritable(state, 1);
    return CallOriginal(state);
}

} // namespace

// A table counts as frozen when its metatable holds a table under the contents key. True leaves
// just the contents pushed, false leaves the stack as it was. `index` may be relative, since it is
// used only before the first push.
bool PushFrozenContents(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TTABLE || !lua_getmetatable(state, index))
        return false;
    PushKey(state, kContentsKey);
    lua_rawget(state, -2);
    if (lua_type(state, -1) == LUA_TTABLE)
    {
        lua_replace(state, -2);
        return true;
    }
    lua_pop(state, 2);
    return false;
}

void CheckWritable(lua_State* state, int index)
{
    if (PushFrozenContents(state, index))
        luaL_error(state, "attempt to modify a readonly table");
}

// Needs the base and table libraries open already: it adds to the global `table` and keeps the
// existing setmetatable as an upvalue before replacing it.
void OpenFrozenTables(lua_State* state)
{
    lua_getglobal(state, "table");
    lua_pushcfunction(state, Freeze);
    lua_setfield(state, -2, "freeze");
    lua_pushcfunction(state, IsFrozen);
    lua_setfield(state, -2, "isfrozen");
    lua_pushcfunction(state, Clone);
    lua_setfield(state, -2, "clone");
    lua_pop(state, 1);
    lua_pushcfunction(state, GetMetatable);
    lua_setglobal(state, "getmetatable");
    lua_getglobal(state, "setmetatable");
    lua_pushcclosure(state, SetMetatable, 1);
    lua_setglobal(state, "setmetatable");
}

} // namespace foundation::script::luau::detail
