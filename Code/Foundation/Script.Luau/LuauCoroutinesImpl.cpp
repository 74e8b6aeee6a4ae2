// Coroutines of Luau scripts: startCoroutine, waitSeconds and waitUntil in
// every context, and the manager's one list of them for all its contexts,
// advanced once per frame. A coroutine is a thread of its context's VM,
// pinned in the registry while its record lives.
//
// During a pass no record leaves or joins the running list: finished and
// cancelled ones are marked and dropped at the end, new ones wait in the
// pending list, so a record stays where it is while its slice runs.
#include "Foundation/Script.Luau/LuauDebugger.h"
#include "Foundation/Script.Luau/LuauScriptContext.h"
#include "Foundation/Script.Luau/LuauScriptManager.h"
#include "Foundation/Script.Luau/LuauScriptObject.h"
#include "Foundation/Script/ScriptCallScope.h"

#include <lua.hpp>

#include "Foundation/Script.Luau/LuauVm.h"

namespace foundation::script
{

namespace
{

using Coroutine = LuauScriptManager::Coroutine;

LuauScriptContext& ContextOf(lua_State* state)
{
    return *static_cast<LuauScriptContext*>(lua_touserdata(state, lua_upvalueindex(1)));
}

void Unref(LuauScriptContext& context, i32& ref)
{
    if (ref == -1)
        return;
    luaL_unref(context.State(), LUA_REGISTRYINDEX, ref);
    ref = -1;
}

// startCoroutine(fn) or startCoroutine(fn, owner): the first slice runs at
// the next AdvanceCoroutines, never now.
int StartCoroutineThunk(lua_State* state)
{
    if (lua_type(state, 1) != LUA_TFUNCTION)
        return luaL_error(state, "startCoroutine expects a function");
    LuauScriptContext& context = ContextOf(state);
    lua_State* thread = lua_newthread(state);
    int const ref = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushvalue(state, 1);
    lua_xmove(state, thread, 1);
    Coroutine coroutine;
    coroutine.context = &context;
    coroutine.thread = thread;
    coroutine.threadRef = ref;
    coroutine.ownerTable = lua_gettop(state) >= 2 && lua_istable(state, 2) ? lua_topointer(state, 2) : nullptr;
    context.Manager().AddCoroutine(coroutine);
    return 0;
}

int WaitSecondsThunk(lua_State* state)
{
    LuauScriptContext& context = ContextOf(state);
    Coroutine* coroutine = context.Manager().FindCoroutine(state);
    if (coroutine == nullptr)
        return luaL_error(state, "waitSeconds outside a startCoroutine coroutine");
    coroutine->remaining = lua_isnumber(state, 1) != 0 ? lua_tonumber(state, 1) : 0.0;
    Unref(context, coroutine->predicateRef);
    return lua_yield(state, 0);
}

int WaitUntilThunk(lua_State* state)
{
    LuauScriptContext& context = ContextOf(state);
    Coroutine* coroutine = context.Manager().FindCoroutine(state);
    if (coroutine == nullptr || lua_type(state, 1) != LUA_TFUNCTION)
        return luaL_error(state, "waitUntil expects a predicate, inside a coroutine");
    lua_pushvalue(state, 1);
    int const ref = luaL_ref(state, LUA_REGISTRYINDEX);
    // Found again: pinning may have run script code (a collector step).
    coroutine = context.Manager().FindCoroutine(state);
    if (coroutine == nullptr)
    {
        luaL_unref(state, LUA_REGISTRYINDEX, ref);
        return luaL_error(state, "waitUntil expects a predicate, inside a coroutine");
    }
    Unref(context, coroutine->predicateRef);
    coroutine->predicateRef = ref;
    coroutine->remaining = 0.0;
    return lua_yield(state, 0);
}

} // namespace

void LuauScriptContext::InstallCoroutineApi()
{
    lua_State* state = m_state;
    struct Entry
    {
        char const* name;
        lua_CFunction function;
    };
    Entry const entries[] = {
        {"startCoroutine", &StartCoroutineThunk},
        {"waitSeconds", &WaitSecondsThunk},
        {"waitUntil", &WaitUntilThunk},
    };
    for (Entry const& entry : entries)
    {
        lua_pushlightuserdata(state, this);
        lua_pushcclosure(state, entry.function, 1);
        lua_setfield(state, LUA_GLOBALSINDEX, entry.name);
    }
}

void LuauScriptManager::AddCoroutine(Coroutine const& coroutine)
{
    (m_advancing ? m_pendingCoroutines : m_coroutines).PushBack(coroutine);
}

LuauScriptManager::Coroutine* LuauScriptManager::FindCoroutine(lua_State* thread)
{
    // A record whose thread is released may name a thread address that a
    // new thread has taken since.
    for (Coroutine& coroutine : m_coroutines)
    {
        if (coroutine.thread == thread && coroutine.threadRef != -1)
            return &coroutine;
    }
    for (Coroutine& coroutine : m_pendingCoroutines)
    {
        if (coroutine.thread == thread && coroutine.threadRef != -1)
            return &coroutine;
    }
    return nullptr;
}

int LuauScriptManager::ClassifyResume(lua_State* thread, int status) const
{
    if (status == 0)
        return kFinished;
    if (status == LUA_YIELD)
    {
        // The debugger's stop is a yield from its hook; it marks the thread.
        bool const broke = m_activeDebugger != nullptr && m_activeDebugger->BreakingThread() == thread;
        return broke ? kHeld : kSuspended;
    }
    return kFailed;
}

void LuauScriptManager::ReleaseCoroutine(Coroutine& coroutine)
{
    if (coroutine.context == nullptr)
        return;
    Unref(*coroutine.context, coroutine.predicateRef);
    Unref(*coroutine.context, coroutine.threadRef);
}

void LuauScriptManager::DropCoroutine(lua_State* thread)
{
    for (usize i = 0; i < m_coroutines.Size(); ++i)
    {
        Coroutine& coroutine = m_coroutines[i];
        if (coroutine.thread != thread || coroutine.threadRef == -1)
            continue;
        ReleaseCoroutine(coroutine);
        if (m_advancing)
            coroutine.cancelled = true;
        else
            m_coroutines.RemoveAt(i);
        return;
    }
}

bool LuauScriptManager::ProcessCoroutineResume(lua_State* thread, int outcome)
{
    Coroutine* coroutine = FindCoroutine(thread);
    switch (outcome)
    {
    case kSuspended: return false;
    case kHeld:
        if (m_activeDebugger == nullptr || coroutine == nullptr)
            return true;
        m_activeDebugger->OnBroke(coroutine->context, thread);
        return false;
    case kFailed:
        if (coroutine != nullptr)
            coroutine->context->ReportThreadFailure(thread, u8"coroutine");
        return true;
    default: return true;
    }
}

bool LuauScriptManager::ResumeCoroutine(lua_State* thread)
{
    Coroutine* coroutine = FindCoroutine(thread);
    if (coroutine == nullptr)
        return false;
    // A slice may drop the last reference to its own context; the VM is
    // closed once the slice has been settled, which drops the record.
    core::RefPtr<LuauScriptContext> const hold(coroutine->context);
    LuauScriptContext& context = *hold;
    // Values a plain coroutine.yield handed out are not passed back in.
    if (lua_status(thread) == LUA_YIELD)
        lua_settop(thread, 0);
    int status = 0;
    {
        ScriptCallScope scope(&context);
        LuauScriptContext::VmCall call(context);
        status = context.StatusAfterBudget(context.ResumeThread(thread, 0));
    }
    if (ProcessCoroutineResume(thread, ClassifyResume(thread, status)))
    {
        DropCoroutine(thread);
        return false;
    }
    return true;
}

int LuauScriptManager::ContinueCoroutine(lua_State* thread, int status)
{
    if (Coroutine const* coroutine = FindCoroutine(thread); coroutine != nullptr && coroutine->context != nullptr)
        status = coroutine->context->StatusAfterBudget(status);
    int const outcome = ClassifyResume(thread, status);
    if (ProcessCoroutineResume(thread, outcome))
        DropCoroutine(thread);
    return outcome;
}

int LuauScriptManager::EvaluatePredicate(Coroutine& coroutine)
{
    core::RefPtr<LuauScriptContext> const hold(coroutine.context);
    LuauScriptContext& context = *hold;
    i32 const ref = coroutine.predicateRef;
    bool holds = false;
    // Protected and under the call scope, like the slice it guards: engine
    // calls the predicate makes find their context.
    auto body = [&](lua_State* state)
    {
        lua_rawgeti(state, LUA_REGISTRYINDEX, ref);
        lua_call(state, 0, 1);
        holds = lua_toboolean(state, -1) != 0;
    };
    if (context.RunProtected(body) != 0)
    {
        context.ReportTopOfStack(ScriptErrorKind::Runtime, u8"coroutine");
        return -1;
    }
    return holds ? 1 : 0;
}

void LuauScriptManager::AdvanceCoroutines(f64 deltaSeconds)
{
    if (m_advancing)
        return;
    m_advancing = true;
    auto const isHeld = [this](lua_State* thread)
    { return m_activeDebugger != nullptr && m_activeDebugger->HeldThread() == thread; };
    for (usize i = 0; i < m_coroutines.Size(); ++i)
    {
        // The running list does not move during the pass.
        Coroutine& coroutine = m_coroutines[i];
        lua_State* const thread = coroutine.thread;
        if (coroutine.cancelled || coroutine.threadRef == -1 || isHeld(thread))
            continue;
        bool alive = false;
        if (!coroutine.started)
        {
            coroutine.started = true;
            alive = ResumeCoroutine(thread);
            if (alive && !coroutine.cancelled && !isHeld(thread) && coroutine.predicateRef == -1)
            {
                // The first slice's wait counts this frame's step at once.
                coroutine.remaining -= deltaSeconds;
                if (coroutine.remaining <= 0.0)
                    alive = ResumeCoroutine(thread);
            }
        }
        else if (coroutine.predicateRef == -1)
        {
            coroutine.remaining -= deltaSeconds;
            if (coroutine.remaining > 0.0)
                continue;
            alive = ResumeCoroutine(thread);
        }
        else
        {
            int const verdict = EvaluatePredicate(coroutine);
            if (verdict < 0)
            {
                DropCoroutine(thread);
                continue;
            }
            if (verdict == 0 || coroutine.cancelled)
                continue;
            Unref(*coroutine.context, coroutine.predicateRef);
            alive = ResumeCoroutine(thread);
        }
        // Cancelled by its own slice: its thread is no longer running now.
        if (alive && coroutine.cancelled)
            ReleaseCoroutine(coroutine);
    }
    m_advancing = false;
    SettleCoroutines();
}

void LuauScriptManager::SettleCoroutines()
{
    for (usize i = 0; i < m_coroutines.Size();)
    {
        if (m_coroutines[i].cancelled)
        {
            ReleaseCoroutine(m_coroutines[i]);
            m_coroutines.RemoveAt(i);
        }
        else
        {
            ++i;
        }
    }
    for (Coroutine const& coroutine : m_pendingCoroutines)
        m_coroutines.PushBack(coroutine);
    m_pendingCoroutines.Clear();
}

void LuauScriptManager::CancelCoroutinesFor(ScriptObject& object)
{
    if (!core::IsSameOrDerivedFrom(&object.GetType(), LuauScriptObject::StaticType()))
        return;
    auto& luau = static_cast<LuauScriptObject&>(object);
    LuauScriptContext* context = &luau.Context();
    if (&context->Manager() != this)
        return;
    void const* owner = luau.TablePointer();
    if (owner == nullptr)
        return;
    for (usize i = 0; i < m_pendingCoroutines.Size();)
    {
        Coroutine& coroutine = m_pendingCoroutines[i];
        if (coroutine.context == context && coroutine.ownerTable == owner)
        {
            ReleaseCoroutine(coroutine);
            m_pendingCoroutines.RemoveAt(i);
        }
        else
        {
            ++i;
        }
    }
    for (usize i = 0; i < m_coroutines.Size();)
    {
        Coroutine& coroutine = m_coroutines[i];
        if (coroutine.context != context || coroutine.ownerTable != owner || coroutine.cancelled)
        {
            ++i;
            continue;
        }
        if (m_advancing)
        {
            // Its thread may be the one running now: the references stay
            // until the end of the pass.
            coroutine.cancelled = true;
            ++i;
        }
        else
        {
            ReleaseCoroutine(coroutine);
            m_coroutines.RemoveAt(i);
        }
    }
}

void LuauScriptManager::DropCoroutinesOf(LuauScriptContext* context)
{
    for (usize i = 0; i < m_pendingCoroutines.Size();)
    {
        if (m_pendingCoroutines[i].context == context)
        {
            ReleaseCoroutine(m_pendingCoroutines[i]);
            m_pendingCoroutines.RemoveAt(i);
        }
        else
        {
            ++i;
        }
    }
    for (usize i = 0; i < m_coroutines.Size();)
    {
        Coroutine& coroutine = m_coroutines[i];
        if (coroutine.context != context)
        {
            ++i;
            continue;
        }
        // The VM is about to close: its references go now in every case.
        ReleaseCoroutine(coroutine);
        if (m_advancing)
        {
            coroutine.cancelled = true;
            coroutine.context = nullptr;
            ++i;
        }
        else
        {
            m_coroutines.RemoveAt(i);
        }
    }
}

} // namespace foundation::script
