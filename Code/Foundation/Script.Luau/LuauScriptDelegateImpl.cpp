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
    // The call may drop the last reference to the context (a handler that
    // unloads its own level): the VM must outlive the running call.
    core::RefPtr<LuauScriptContext> const hold(m_context);
    LuauScriptContext& context = *hold;
    auto body = [&](lua_State* state, core::Variant& result)
    {
        luaL_checkstack(state, 1, "no room to call a delegate");
        lua_rawgeti(state, LUA_REGISTRYINDEX, m_ref);
        int const count = context.PushArguments(state, args);
        // Directly on the main state inside a native call: a yield fails.
        lua_call(state, count, 1);
        if (!lua_isnil(state, -1))
            result = context.ToVariant(state, -1);
        return true;
    };
    return context.RunReportedCall(u8"delegate", body);
}

} // namespace foundation::script
