#pragma once
// Which script context is running on this thread. Back ends open a scope
// around every entry into script code; facade methods read the slot to find
// the services of the run that called them.
#include "Foundation/Script/ScriptContext.h"

namespace foundation::script
{

namespace detail
{

// The calling thread's slot; null outside script calls. Read on every call
// into script and by facade methods, so it is reached without a call.
extern constinit thread_local IScriptContext* g_currentScriptContext [[gnu::tls_model("initial-exec")]];

inline IScriptContext*& CurrentScriptContextSlot() noexcept
{
    return g_currentScriptContext;
}

} // namespace detail

// Makes a context current until it ends, then restores the one before, so
// that a call into another context from engine code returns to the first.
class ScriptCallScope
{
public:
    // The slot is found once: every call into script opens a scope.
    explicit ScriptCallScope(IScriptContext* context) noexcept
        : m_slot(detail::CurrentScriptContextSlot()), m_previous(m_slot)
    {
        m_slot = context;
    }
    ~ScriptCallScope() { m_slot = m_previous; }

    ScriptCallScope(ScriptCallScope const&) = delete;
    ScriptCallScope& operator=(ScriptCallScope const&) = delete;

private:
    IScriptContext*& m_slot;
    IScriptContext* m_previous;
};

} // namespace foundation::script
