#pragma once
// A LuaJIT state with the Luau library, and running Luau text in it as the
// back end does: Compile, Load, call. Results and errors come back as text.
#include "Foundation/Script.Luau/FrontEnd/Compiler.h"
#include "Foundation/Script.Luau/FrontEnd/Library.h"

#include <lua.hpp>

#include <string>
#include <string_view>

namespace foundation::script::luau::testing
{

inline StringView View(std::string_view text)
{
    return StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

inline std::string Text(StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

class LuauState
{
public:
    LuauState() : m_state(luaL_newstate())
    {
        if (OpenLibraries(m_state) != 0)
            m_state = nullptr;
    }
    ~LuauState()
    {
        if (m_state != nullptr)
            lua_close(m_state);
    }
    LuauState(LuauState const&) = delete;
    LuauState& operator=(LuauState const&) = delete;

    lua_State* State() const { return m_state; }

    // "a, b" from the chunk's results as tostring shows them, or
    // "error: message" when it fails to compile, load or run.
    std::string Run(std::string_view source, char const* chunkName = "=test")
    {
        Bytecode const bytes = Compile(View(source));
        if (Load(m_state, chunkName, bytes.Data(), bytes.Size()) != 0)
            return Failure();
        return Call();
    }

    // Runs the function on top of the stack.
    std::string Call()
    {
        int const base = lua_gettop(m_state) - 1;
        if (lua_pcall(m_state, 0, LUA_MULTRET, 0) != 0)
            return Failure();
        std::string text;
        int const top = lua_gettop(m_state);
        lua_getglobal(m_state, "tostring");
        for (int i = base + 1; i <= top; ++i)
        {
            lua_pushvalue(m_state, -1);
            lua_pushvalue(m_state, i);
            lua_call(m_state, 1, 1);
            if (!text.empty())
                text += ", ";
            text += lua_tostring(m_state, -1);
            lua_pop(m_state, 1);
        }
        lua_settop(m_state, base);
        return text;
    }

private:
    std::string Failure()
    {
        char const* message = lua_tostring(m_state, -1);
        std::string text = std::string("error: ") + (message != nullptr ? message : "(not a string)");
        lua_pop(m_state, 1);
        return text;
    }

    lua_State* m_state;
};

} // namespace foundation::script::luau::testing
