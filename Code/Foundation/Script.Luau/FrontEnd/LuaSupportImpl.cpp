/*
 * Helpers over the Lua C API that reproduce tostring, typeof and next, forward a call through an
 * upvalue, copy or clear table fields and shorten chunk names. Value printing falls back on the
 * type lookup for its "type: address" form. They keep no state of their own: values pass through
 * the caller's Lua stack, text through its buffer.
 */
#include "Foundation/Script.Luau/FrontEnd/LuaSupport.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>

namespace foundation::script::luau::detail
{

void PushToString(lua_State* state, int index)
{
    // A relative index is made absolute, since the pushes below would shift it. With three values
    // on the stack, -1 becomes 3 - 1 + 1 = 3; pseudo-indexes stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(state) + index + 1;
    if (luaL_callmeta(state, index, "__tostring"))
    {
        if (!lua_isstring(state, -1))
            luaL_error(state, "'__tostring' must return a string");
        return;
    }
    switch (lua_type(state, index))
    {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        lua_pushvalue(state, index);
        // Converts the copy, never the caller's value.
        lua_tolstring(state, -1, nullptr);
        return;
    case LUA_TBOOLEAN: lua_pushstring(state, lua_toboolean(state, index) ? "true" : "false"); return;
    case LUA_TNIL: lua_pushliteral(state, "nil"); return;
    default: lua_pushfstring(state, "%s: %p", TypeOf(state, index), lua_topointer(state, index)); return;
    }
}

char const* TypeOf(lua_State* state, int index)
{
    if (lua_type(state, index) == LUA_TUSERDATA && lua_getmetatable(state, index))
    {
        lua_pushliteral(state, "__type");
        lua_rawget(state, -2);
        char const* name = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : nullptr;
        // The name stays alive in the metatable after the pop.
        lua_pop(state, 2);
        if (name != nullptr)
            return name;
    }
    return luaL_typename(state, index);
}

int RawNext(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_settop(state, 2);
    if (lua_next(state, 1) != 0)
        return 2;
    lua_pushnil(state);
    return 1;
}

int CallOriginal(lua_State* state)
{
    int const count = lua_gettop(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, count, LUA_MULTRET);
    return lua_gettop(state);
}

void CopyRawFields(lua_State* state, int from, int to)
{
    lua_pushnil(state);
    while (lua_next(state, from) != 0)
    {
        // The key is doubled, giving key, key, value: lua_rawset takes the upper pair and the
        // remaining key lets lua_next continue.
        lua_pushvalue(state, -2);
        lua_insert(state, -2);
        lua_rawset(state, to);
    }
}

void ClearRawFields(lua_State* state, int index)
{
    // Assigning nil to present keys during a traversal is allowed.
    lua_pushnil(state);
    while (lua_next(state, index) != 0)
    {
        lua_pop(state, 1);
        lua_pushvalue(state, -1);
        lua_pushnil(state);
        lua_rawset(state, index);
    }
}

void ChunkId(char* out, std::size_t capacity, char const* chunkName)
{
    if (capacity == 0)
        return;
    if (chunkName == nullptr)
        chunkName = "?";
    if (chunkName[0] == '=' || chunkName[0] == '@')
    {
        std::snprintf(out, capacity, "%s", chunkName + 1);
        return;
    }
    std::size_t line = std::strcspn(chunkName, "\r\n");
    if (line > 40)
        line = 40;
    // Text after the first line also counts as cut, so "a\nb" shows as [string "a..."].
    bool const cut = chunkName[line] != '\0';
    std::snprintf(out, capacity, "[string \"%.*s%s\"]", static_cast<int>(line), chunkName, cut ? "..." : "");
}

} // namespace foundation::script::luau::detail
