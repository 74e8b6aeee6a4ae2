#include "Foundation/Script.Luau/FrontEnd/RuntimeHelpers.h"

#include "Foundation/Script.Luau/FrontEnd/LuaSupport.h"
#include "Foundation/Script.Luau/FrontEnd/Lowering.h"

#include <lua.hpp>

#include <cmath>

namespace foundation::script::luau::detail
{

namespace
{

// Its address is the registry key of the helper table.
char const kHelpersKey = 0;

int Length(lua_State* state)
{
    int const type = lua_type(state, 1);
    if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && luaL_callmeta(state, 1, "__len"))
        return 1;
    if (type == LUA_TTABLE || type == LUA_TSTRING)
    {
        lua_pushnumber(state, static_cast<lua_Number>(lua_objlen(state, 1)));
        return 1;
    }
    return luaL_error(state, "attempt to get length of a %s value", TypeOf(state, 1));
}

int FloorDivide(lua_State* state)
{
    if (lua_isnumber(state, 1) && lua_isnumber(state, 2))
    {
        lua_pushnumber(state, std::floor(lua_tonumber(state, 1) / lua_tonumber(state, 2)));
        return 1;
    }
    for (int operand = 1; operand <= 2; ++operand)
    {
        if (luaL_getmetafield(state, operand, "__idiv"))
        {
            lua_pushvalue(state, 1);
            lua_pushvalue(state, 2);
            lua_call(state, 2, 1);
            return 1;
        }
    }
    int const bad = lua_isnumber(state, 1) ? 2 : 1;
    return luaL_error(state, "attempt to perform arithmetic (idiv) on %s", TypeOf(state, bad));
}

// upvalue 1: the `next` the loop steps with.
int Iterate(lua_State* state)
{
    int const count = lua_gettop(state);
    int const type = lua_type(state, 1);
    if (type == LUA_TFUNCTION)
        return count;
    if (type == LUA_TTABLE || type == LUA_TUSERDATA)
    {
        if (luaL_getmetafield(state, 1, "__iter"))
        {
            lua_pushvalue(state, 1);
            lua_call(state, 1, 3);
            return 3;
        }
        // A callable table is called, as loops written for plain Lua expect.
        if (luaL_getmetafield(state, 1, "__call"))
        {
            lua_pop(state, 1);
            return count;
        }
        if (type == LUA_TTABLE)
        {
            lua_pushvalue(state, lua_upvalueindex(1));
            lua_pushvalue(state, 1);
            lua_pushnil(state);
            return 3;
        }
    }
    if (count == 0)
        lua_pushnil(state);
    return luaL_error(state, "attempt to iterate over a %s value", TypeOf(state, 1));
}

// Odd arguments are the literal pieces, even ones the values between them.
int Interpolate(lua_State* state)
{
    int const count = lua_gettop(state);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    for (int i = 1; i <= count; ++i)
    {
        if (i % 2 == 1)
        {
            std::size_t length = 0;
            char const* text = lua_tolstring(state, i, &length);
            luaL_addlstring(&buffer, text, length);
            continue;
        }
        PushToString(state, i);
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    return 1;
}

// o, name, arguments... -> o[name](o, arguments...)
int Invoke(lua_State* state)
{
    int const count = lua_gettop(state);
    lua_pushvalue(state, 2);
    lua_gettable(state, 1);
    lua_replace(state, 2);
    lua_pushvalue(state, 1);
    lua_pushvalue(state, 2);
    lua_replace(state, 1);
    lua_replace(state, 2);
    lua_call(state, count - 1, LUA_MULTRET);
    return lua_gettop(state);
}

int MakeHelpers(lua_State* state)
{
    lua_createtable(state, static_cast<int>(kRuntimeHelperCount), 0);
    lua_pushcfunction(state, Length);
    lua_rawseti(state, -2, 1);
    lua_pushcfunction(state, FloorDivide);
    lua_rawseti(state, -2, 2);
    // The base library's `next` is the VM's fast one; a state without it
    // gets ours.
    lua_getglobal(state, "next");
    if (lua_type(state, -1) != LUA_TFUNCTION)
    {
        lua_pop(state, 1);
        lua_pushcfunction(state, RawNext);
    }
    lua_pushcclosure(state, Iterate, 1);
    lua_rawseti(state, -2, 3);
    lua_pushcfunction(state, Interpolate);
    lua_rawseti(state, -2, 4);
    lua_pushcfunction(state, Invoke);
    lua_rawseti(state, -2, 5);
    lua_pushlightuserdata(state, const_cast<char*>(&kHelpersKey));
    lua_insert(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
    return 0;
}

bool HasHelpers(lua_State* state)
{
    lua_pushlightuserdata(state, const_cast<char*>(&kHelpersKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
    bool const present = lua_type(state, -1) == LUA_TTABLE;
    lua_pop(state, 1);
    return present;
}

} // namespace

int PrepareRuntimeHelpers(lua_State* state)
{
    if (HasHelpers(state))
        return 0;
    return lua_cpcall(state, MakeHelpers, nullptr);
}

void PushRuntimeHelpers(lua_State* state)
{
    lua_pushlightuserdata(state, const_cast<char*>(&kHelpersKey));
    lua_rawget(state, LUA_REGISTRYINDEX);
    for (int i = 1; i <= static_cast<int>(kRuntimeHelperCount); ++i)
        lua_rawgeti(state, -i, i);
    lua_remove(state, -static_cast<int>(kRuntimeHelperCount) - 1);
}

} // namespace foundation::script::luau::detail
