#include "Foundation/Script.Luau/LuauScriptDelegate.h"

#include "Foundation/Script.Luau/LuauScriptContext.h"

#include <lua.hpp>

namespace foundation::script
{

LuauScriptDelegate::LuauScriptDelegate(LuauScriptContext* context, lua_State* state, i32 ref)
    : m_context(context), m_state(state), m_ref(ref)
{
}

LuauScriptDelegate::~LuauScriptDelegate()
{
    if (!IsAttached())
        return;
    m_context->UntrackDelegate(this);
    luaL_unref(m_state, LUA_REGISTRYINDEX, m_ref);
}

void LuauScriptDelegate::Detach()
{
    m_context = nullptr;
    m_state = nullptr;
    m_ref = -1;
}

core::Result<core::Variant, core::ErrorCode> LuauScriptDelegate::Invoke(core::Span<core::Variant> args)
{
    if (!IsAttached())
        return core::ErrorCode::Internal;
    LuauScriptContext& context = *m_context;
    core::Variant result;
    auto body = [&](lua_State* state)
    {
        luaL_checkstack(state, static_cast<int>(args.Size() > 1000000 ? 1000000 : args.Size()) + 1,
                        "too many arguments for a script call");
        lua_rawgeti(state, LUA_REGISTRYINDEX, m_ref);
        for (core::Variant const& arg : args)
            context.PushVariant(state, arg);
        // Directly on the main state inside a native call: a yield fails.
        lua_call(state, static_cast<int>(args.Size()), 1);
        if (!lua_isnil(state, -1))
            result = context.ToVariant(state, -1);
    };
    if (context.RunProtected(body) != 0)
    {
        context.ReportTopOfStack(ScriptErrorKind::Runtime, u8"delegate");
        return core::ErrorCode::Unknown;
    }
    return result;
}

} // namespace foundation::script
