#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"

#include <lua.hpp>

#include <initializer_list>

#include <cstring>

namespace foundation::script::luau::detail
{

namespace
{

// An empty separator splits into single bytes; the default is ",".
int Split(lua_State* state)
{
    std::size_t length = 0;
    char const* text = luaL_checklstring(state, 1, &length);
    std::size_t separatorLength = 0;
    char const* separator = luaL_optlstring(state, 2, ",", &separatorLength);
    lua_newtable(state);
    int index = 0;
    if (separatorLength == 0)
    {
        for (std::size_t i = 0; i < length; ++i)
        {
            lua_pushlstring(state, text + i, 1);
            lua_rawseti(state, -2, ++index);
        }
        return 1;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i + separatorLength <= length;)
    {
        if (std::memcmp(text + i, separator, separatorLength) == 0)
        {
            lua_pushlstring(state, text + start, i - start);
            lua_rawseti(state, -2, ++index);
            i += separatorLength;
            start = i;
        }
        else
        {
            ++i;
        }
    }
    lua_pushlstring(state, text + start, length - start);
    lua_rawseti(state, -2, ++index);
    return 1;
}

} // namespace

void OpenString(lua_State* state)
{
    lua_getglobal(state, "string");
    // Functions are bytecode, and bytecode never comes from a script.
    lua_pushnil(state);
    lua_setfield(state, -2, "dump");
    lua_pushcfunction(state, Split);
    lua_setfield(state, -2, "split");
    lua_pop(state, 1);
}

} // namespace foundation::script::luau::detail
