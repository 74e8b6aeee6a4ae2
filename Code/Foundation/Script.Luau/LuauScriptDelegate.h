#pragma once
// A Luau function handed to the engine as a value. It does not keep its
// context alive: the context detaches it when it goes, and from then on
// Invoke answers Internal.
#include "Foundation/Script/ScriptDelegate.h"

struct lua_State;

namespace foundation::script
{

class LuauScriptContext;

class LuauScriptDelegate final : public IScriptDelegate
{
public:
    LuauScriptDelegate(LuauScriptContext* context, lua_State* state, i32 ref);
    ~LuauScriptDelegate() override;

    LuauScriptDelegate(LuauScriptDelegate const&) = delete;
    LuauScriptDelegate& operator=(LuauScriptDelegate const&) = delete;

    // Runs on the main state, not on a pooled thread: the function cannot
    // yield. A failure is reported with the section "delegate".
    core::Result<core::Variant, core::ErrorCode> Invoke(core::Span<core::Variant> args) override;

    // Forgets the context, state and reference without touching the VM.
    void Detach();
    bool IsAttached() const { return m_context != nullptr && m_ref != -1; }

private:
    LuauScriptContext* m_context;
    lua_State* m_state;
    i32 m_ref;
};

} // namespace foundation::script
