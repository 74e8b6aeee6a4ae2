/*
 * Lets engine code call, assign and read a Luau table through a registry reference that keeps the
 * table alive. Calls, assignments and reads each push the table inside a body handed to the
 * context's RunReportedCall, which takes the result from there. The shared context is held as long
 * as the object, since even the destructor needs its state.
 */
#include "Foundation/Script.Luau/LuauScriptObject.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Luau/LuauScriptContext.h"

#include <lua.hpp>

namespace foundation::script
{

namespace
{

using core::ErrorCode;
using core::StringView;
using core::Variant;

// With one argument, "health=" is an assignment to "health"; with none or two it is looked up as a
// method of that full name.
bool IsAssignment(StringView name, core::Span<Variant> args)
{
    return args.Size() == 1 && !name.IsEmpty() && name[name.Size() - 1] == u8'=';
}

} // namespace

core::TypeInfo const& LuauScriptObject::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<LuauScriptObject>("LuauScriptObject", "rtti::script", &core::Object::StaticType(), 0);
    return info;
}

// Takes over a reference already made in the registry; the destructor releases it, so no two
// objects may share one.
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
    bool const assignment = IsAssignment(name, args);
    // An owned copy, because lua_setfield needs terminated text and the cut view of "health="
    // would still run on into the "=".
    core::String const key(assignment ? name.SubStr(0, name.Size() - 1) : name);
    auto body = [&](lua_State* state, Variant& result)
    {
        lua_rawgeti(state, LUA_REGISTRYINDEX, m_ref);
        if (assignment)
        {
            context.PushVariant(state, args[0]);
            lua_setfield(state, -2, reinterpret_cast<char const*>(key.Data()));
            return true;
        }
        lua_pushlstring(state, reinterpret_cast<char const*>(key.Data()), key.Size());
        // Honours __index, so inherited methods are found too.
        lua_gettable(state, -2);
        if (!lua_isfunction(state, -1))
            return false;
        // The method, then the instance as self.
        lua_insert(state, -2);
        context.RunCallableInto(context.PushArguments(state, args) + 2, result);
        return true;
    };
    return context.RunReportedCall(name, body);
}

core::Result<Variant, ErrorCode> LuauScriptObject::GetProperty(StringView name)
{
    LuauScriptContext& context = *m_context;
    auto body = [&](lua_State* state, Variant& result)
    {
        lua_rawgeti(state, LUA_REGISTRYINDEX, m_ref);
        lua_pushlstring(state, reinterpret_cast<char const*>(name.Data()), name.Size());
        // Raw, unlike the look-up in Invoke: only the table's own fields count and no metamethod
        // runs.
        lua_rawget(state, -2);
        int const type = lua_type(state, -1);
        // Tests the type rather than truth, so a stored false is still read as a value.
        if (type == LUA_TNIL || type == LUA_TFUNCTION)
            return false;
        result = context.ToVariant(state, -1);
        return true;
    };
    return context.RunReportedCall(name, body);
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
