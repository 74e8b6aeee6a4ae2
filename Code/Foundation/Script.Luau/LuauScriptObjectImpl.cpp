#include "Foundation/Script.Luau/LuauScriptObject.h"

#include "Foundation/Script.Luau/LuauScriptContext.h"

#include <lua.hpp>

namespace foundation::script
{

namespace
{

using core::ErrorCode;
using core::StringView;
using core::Variant;

bool IsAssignment(StringView name, core::Span<Variant> args)
{
    return args.Size() == 1 && !name.IsEmpty() && name[name.Size() - 1] == u8'=';
}

} // namespace

LuauScriptObject::LuauScriptObject(core::RefPtr<LuauScriptContext> context, i32 ref)
    : m_context(std::move(context)), m_ref(ref)
{
}

LuauScriptObject::~LuauScriptObject()
{
    // Releasing a reference never allocates, so it needs no protection.
    luaL_unref(m_context->State(), LUA_REGISTRYINDEX, m_ref);
}

core::Result<Variant, ErrorCode> LuauScriptObject::Invoke(StringView name, core::Span<Variant> args)
{
    LuauScriptContext& context = *m_context;
    core::String const key(IsAssignment(name, args) ? name.SubStr(0, name.Size() - 1) : name);
    bool const assignment = IsAssignment(name, args);
    bool found = false;
    Variant result;
    auto body = [&](lua_State* state)
    {
        lua_rawgeti(state, LUA_REGISTRYINDEX, m_ref);
        if (assignment)
        {
            context.PushVariant(state, args[0]);
            lua_setfield(state, -2, reinterpret_cast<char const*>(key.Data()));
            found = true;
            return;
        }
        lua_pushlstring(state, reinterpret_cast<char const*>(key.Data()), key.Size());
        lua_gettable(state, -2);
        if (!lua_isfunction(state, -1))
            return;
        found = true;
        lua_insert(state, -2);
        luaL_checkstack(state, static_cast<int>(args.Size() > 1000000 ? 1000000 : args.Size()),
                        "too many arguments for a script call");
        for (Variant const& arg : args)
            context.PushVariant(state, arg);
        if (context.RunCallable(static_cast<int>(args.Size()) + 2) != 0)
            lua_error(state);
        if (!lua_isnil(state, -1))
            result = context.ToVariant(state, -1);
    };
    if (context.RunProtected(body) != 0)
    {
        context.ReportTopOfStack(ScriptErrorKind::Runtime, name);
        return ErrorCode::Unknown;
    }
    if (!found)
        return ErrorCode::NotFound;
    return result;
}

core::Result<Variant, ErrorCode> LuauScriptObject::GetProperty(StringView name)
{
    LuauScriptContext& context = *m_context;
    bool found = false;
    Variant result;
    auto body = [&](lua_State* state)
    {
        lua_rawgeti(state, LUA_REGISTRYINDEX, m_ref);
        lua_pushlstring(state, reinterpret_cast<char const*>(name.Data()), name.Size());
        lua_rawget(state, -2);
        int const type = lua_type(state, -1);
        if (type == LUA_TNIL || type == LUA_TFUNCTION)
            return;
        found = true;
        result = context.ToVariant(state, -1);
    };
    if (context.RunProtected(body) != 0)
    {
        context.ReportTopOfStack(ScriptErrorKind::Runtime, name);
        return ErrorCode::Unknown;
    }
    if (!found)
        return ErrorCode::NotFound;
    return result;
}

void const* LuauScriptObject::TablePointer() const
{
    lua_State* state = m_context->State();
    lua_rawgeti(state, LUA_REGISTRYINDEX, m_ref);
    void const* pointer = lua_topointer(state, -1);
    lua_pop(state, 1);
    return pointer;
}

} // namespace foundation::script
