#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"
#include "Foundation/Script.Luau/FrontEnd/LuaSupport.h"

#include <lua.hpp>

#include <initializer_list>

#include <cmath>

namespace foundation::script::luau::detail
{

namespace
{

// Larger tables are refused before the VM is asked for them; the memory cap
// refuses smaller ones that do not fit.
constexpr lua_Number kMaxCreateSize = 67108864.0;

int Pack(lua_State* state)
{
    int const count = lua_gettop(state);
    lua_createtable(state, count, 1);
    lua_insert(state, 1);
    for (int i = count; i >= 1; --i)
        lua_rawseti(state, 1, i);
    lua_pushnumber(state, count);
    lua_setfield(state, 1, "n");
    return 1;
}

int TableCreate(lua_State* state)
{
    lua_Number const size = luaL_checknumber(state, 1);
    if (!(size >= 0 && size <= kMaxCreateSize) || size != std::floor(size))
        return luaL_argerror(state, 1, "size out of range");
    int const count = static_cast<int>(size);
    // The value is slot 2 and the new table slot 3, whether a value was given or not.
    lua_settop(state, 2);
    lua_createtable(state, count, 0);
    if (!lua_isnil(state, 2))
    {
        for (int i = 1; i <= count; ++i)
        {
            lua_pushvalue(state, 2);
            lua_rawseti(state, -2, i);
        }
    }
    return 1;
}

int Find(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TTABLE);
    luaL_checkany(state, 2);
    lua_Number const start = luaL_optnumber(state, 3, 1);
    if (!(start >= 1) || start != std::floor(start))
        return luaL_argerror(state, 3, "index out of range");
    int const source = PushFrozenContents(state, 1) ? lua_gettop(state) : 1;
    std::size_t const length = lua_objlen(state, source);
    for (std::size_t i = static_cast<std::size_t>(start <= static_cast<lua_Number>(length) ? start : length + 1.0);
         i <= length; ++i)
    {
        lua_rawgeti(state, source, static_cast<int>(i));
        bool const found = lua_rawequal(state, -1, 2) != 0;
        lua_pop(state, 1);
        if (found)
        {
            lua_pushnumber(state, static_cast<lua_Number>(i));
            return 1;
        }
    }
    lua_pushnil(state);
    return 1;
}

int Clear(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TTABLE);
    CheckWritable(state, 1);
    lua_settop(state, 1);
    ClearRawFields(state, 1);
    return 0;
}

// table.move(a1, f, e, t [, a2]) writes into a2 (or a1) and reads a1.
int MoveChecked(lua_State* state)
{
    int const target = lua_isnoneornil(state, 5) ? 1 : 5;
    if (lua_type(state, target) == LUA_TTABLE)
        CheckWritable(state, target);
    if (PushFrozenContents(state, 1))
    {
        if (target == 1)
        {
            lua_pushvalue(state, 1);
            lua_replace(state, 5);
            lua_settop(state, 5);
        }
        lua_replace(state, 1);
    }
    return CallOriginal(state);
}

// upvalue 1: LuaJIT's insert. A position may be any slot of the array or the
// one after it; LuaJIT's would write anywhere. The checks raise their errors
// here, so that they name the script's line.
int InsertChecked(lua_State* state)
{
    if (lua_type(state, 1) == LUA_TTABLE)
    {
        CheckWritable(state, 1);
        if (lua_gettop(state) == 3)
        {
            lua_Number const position = luaL_checknumber(state, 2);
            lua_Number const length = static_cast<lua_Number>(lua_objlen(state, 1));
            if (!(position >= 1 && position < length + 2))
                return luaL_error(state, "bad argument #2 to 'insert' (position out of bounds)");
        }
    }
    return CallOriginal(state);
}

} // namespace

void OpenTable(lua_State* state)
{
    lua_getglobal(state, "table");
    for (char const* name : {"concat", "foreach", "foreachi", "getn", "maxn"})
        WrapFrozenAware(state, name, false);
    for (char const* name : {"remove", "sort"})
        WrapFrozenAware(state, name, true);
    lua_getfield(state, -1, "insert");
    lua_pushcclosure(state, InsertChecked, 1);
    lua_setfield(state, -2, "insert");
    lua_getfield(state, -1, "move");
    if (lua_isfunction(state, -1))
    {
        lua_pushcclosure(state, MoveChecked, 1);
        lua_setfield(state, -2, "move");
    }
    else
    {
        lua_pop(state, 1);
    }
    lua_pushcfunction(state, Pack);
    lua_setfield(state, -2, "pack");
    // The base library's unpack, frozen-aware once OpenBase has wrapped it.
    lua_getglobal(state, "unpack");
    lua_setfield(state, -2, "unpack");
    lua_pushcfunction(state, TableCreate);
    lua_setfield(state, -2, "create");
    lua_pushcfunction(state, Find);
    lua_setfield(state, -2, "find");
    lua_pushcfunction(state, Clear);
    lua_setfield(state, -2, "clear");
    for (char const* name : {"setn"})
    {
        lua_pushnil(state);
        lua_setfield(state, -2, name);
    }
    lua_pop(state, 1);
    OpenFrozenTables(state);
}

} // namespace foundation::script::luau::detail
