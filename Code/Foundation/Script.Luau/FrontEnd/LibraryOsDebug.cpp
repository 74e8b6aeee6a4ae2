#include "Foundation/Script.Luau/FrontEnd/LibraryParts.h"

#include <lua.hpp>

#include <cstring>
#include <initializer_list>

namespace foundation::script::luau::detail
{

namespace
{

// Keeps only `names` of the library table `library` (opened by LuaJIT) and
// installs the result as the global `library`.
void KeepOnly(lua_State* state, char const* library, std::initializer_list<char const*> names)
{
    lua_getglobal(state, library);
    lua_createtable(state, 0, static_cast<int>(names.size()));
    for (char const* name : names)
    {
        lua_getfield(state, -2, name);
        lua_setfield(state, -2, name);
    }
    lua_setglobal(state, library);
    lua_pop(state, 1);
}

// Reads the options of debug.info for one function or stack level; `level`
// is the activation record when the target is a level.
int PushInfo(lua_State* state, lua_State* target, lua_Debug& record, bool isLevel, char const* options)
{
    // upvalue 1: jit.util.funcinfo, which tells vararg functions apart.
    int count = 0;
    for (char const* option = options; *option != '\0'; ++option)
    {
        luaL_checkstack(state, 2, "too many options");
        switch (*option)
        {
        case 's':
            lua_pushstring(state, record.short_src);
            ++count;
            break;
        case 'l':
            lua_pushnumber(state, isLevel ? record.currentline : record.linedefined);
            ++count;
            break;
        case 'n':
            if (record.name != nullptr)
                lua_pushstring(state, record.name);
            else
                lua_pushnil(state);
            ++count;
            break;
        case 'a':
        {
            // The function sits on top of `target`'s stack (moved to ours below).
            lua_pushvalue(state, -count - 1);
            int parameters = 0;
            bool vararg = std::strcmp(record.what, "C") == 0;
            if (!vararg && lua_isfunction(state, lua_upvalueindex(1)))
            {
                lua_pushvalue(state, lua_upvalueindex(1));
                lua_pushvalue(state, -2);
                lua_call(state, 1, 1);
                if (lua_istable(state, -1))
                {
                    lua_getfield(state, -1, "params");
                    parameters = static_cast<int>(lua_tointeger(state, -1));
                    lua_getfield(state, -2, "isvararg");
                    vararg = lua_toboolean(state, -1) != 0;
                    lua_pop(state, 2);
                }
                lua_pop(state, 1);
            }
            lua_pop(state, 1);
            lua_pushnumber(state, parameters);
            lua_pushboolean(state, vararg ? 1 : 0);
            count += 2;
            break;
        }
        case 'f':
            lua_pushvalue(state, -count - 1);
            ++count;
            break;
        default: return luaL_argerror(state, 2, "invalid option");
        }
    }
    (void)target;
    return count;
}

// debug.info([thread,] level or function, options)
int Info(lua_State* state)
{
    int argument = 1;
    lua_State* target = state;
    if (lua_type(state, 1) == LUA_TTHREAD)
    {
        target = lua_tothread(state, 1);
        argument = 2;
    }
    char const* options = luaL_checkstring(state, argument + 1);
    for (char const* option = options; *option != '\0'; ++option)
    {
        if (std::strchr("slnaf", *option) == nullptr)
            return luaL_argerror(state, argument + 1, "invalid option");
    }
    lua_Debug record;
    std::memset(&record, 0, sizeof(record));
    if (lua_isfunction(state, argument))
    {
        lua_pushvalue(state, argument);
        lua_pushvalue(state, -1);
        lua_getinfo(state, ">Sn", &record);
        // The function stays below the results for 'a' and 'f'.
        int const count = PushInfo(state, target, record, false, options);
        lua_remove(state, -count - 1);
        return count;
    }
    lua_Number const levelNumber = luaL_checknumber(state, argument);
    if (!(levelNumber >= 0 && levelNumber < 1e6))
        return luaL_argerror(state, argument, "level out of range");
    // Level 0 is debug.info itself when asked about the running thread.
    int const level = static_cast<int>(levelNumber);
    if (lua_getstack(target, level, &record) == 0)
        return 0;
    lua_getinfo(target, "Slnf", &record);
    if (target != state)
        lua_xmove(target, state, 1);
    int const count = PushInfo(state, target, record, true, options);
    lua_remove(state, -count - 1);
    return count;
}

} // namespace

void OpenOs(lua_State* state)
{
    KeepOnly(state, "os", {"clock", "date", "difftime", "time"});
}

void OpenDebug(lua_State* state)
{
    lua_getglobal(state, "debug");
    lua_getfield(state, -1, "traceback");
    lua_createtable(state, 0, 2);
    lua_insert(state, -2);
    lua_setfield(state, -2, "traceback");
    // jit.util.funcinfo is the one way to learn whether a function is
    // vararg; the jit library is opened for it and then made unreachable.
    lua_pushcfunction(state, luaopen_jit);
    lua_call(state, 0, 0);
    // jit.util is preloaded, not loaded: open it by hand.
    lua_getfield(state, LUA_REGISTRYINDEX, "_PRELOAD");
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        lua_newtable(state);
    }
    lua_getfield(state, -1, "jit.util");
    if (lua_isfunction(state, -1))
    {
        lua_pushliteral(state, "jit.util");
        lua_call(state, 1, 1);
    }
    if (lua_istable(state, -1))
        lua_getfield(state, -1, "funcinfo");
    else
        lua_pushnil(state);
    lua_pushcclosure(state, Info, 1);
    lua_setfield(state, -4, "info");
    lua_pop(state, 1);
    for (char const* name : {"jit.util", "jit.profile"})
    {
        lua_pushnil(state);
        lua_setfield(state, -2, name);
    }
    lua_pop(state, 1);
    lua_getfield(state, LUA_REGISTRYINDEX, "_LOADED");
    for (char const* name : {"jit", "jit.util", "jit.opt", "jit.profile"})
    {
        lua_pushnil(state);
        lua_setfield(state, -2, name);
    }
    lua_pop(state, 1);
    lua_pushnil(state);
    lua_setglobal(state, "jit");
    lua_setglobal(state, "debug");
    lua_pop(state, 1);
}

} // namespace foundation::script::luau::detail
