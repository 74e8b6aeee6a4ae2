/*
 * Runs script coroutines, with one engine context per coroutine that is suspended and executed
 * again until it ends. A start from script adds a record to the manager's list and runs the first
 * slice at once; a wait stores the remaining seconds and suspends that slice. The frame step
 * counts the seconds down and resumes the due contexts. A slice that comes back is left suspended,
 * held for the debugger, or resolved, which reports a fault and drops the record. Script code can
 * change the list during a slice or a drop, so records are found again by context pointer.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Script.AngelScript/AngelScriptContext.h"
#include "Foundation/Script.AngelScript/AngelScriptDebugger.h"
#include "Foundation/Script.AngelScript/AngelScriptDispatch.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.AngelScript/AngelScriptObject.h"
#include "Foundation/Script/ScriptCallScope.h"

#include <angelscript.h>
#include <cstring>

namespace foundation::script::angelscript
{

using namespace AngelScript;

namespace
{

// A coroutine becomes due when less than a tenth of a millisecond remains.
constexpr f64 kDueSeconds = 0.0001;
constexpr char kCoroutineBudgetStop[] = "coroutine stopped: ran past its budget";
static_assert(sizeof(kCoroutineBudgetStop) - 1 == 38);

void WriteError(char const* text, u64 size)
{
    core::sys::ConsoleWriteError(reinterpret_cast<char8_t const*>(text), size);
}

} // namespace

void AngelScriptManager::RegisterCoroutineSurface()
{
    if (m_engine == nullptr)
        return;
    // The funcdef has to exist before startCoroutine is registered, because that declaration names
    // it as a parameter type.
    m_engine->RegisterFuncdef("void ScriptCoroutine()");
    m_engine->RegisterFuncdef("bool CoroutinePredicate()");
    // The manager travels as the auxiliary pointer, which is how the plain dispatch functions get
    // back to it.
    m_engine->RegisterGlobalFunction("void startCoroutine(ScriptCoroutine@ fn)", asFUNCTION(CoroutineStartDispatch),
                                     asCALL_GENERIC, this);
    m_engine->RegisterGlobalFunction("void wait(float seconds)", asFUNCTION(CoroutineWaitDispatch), asCALL_GENERIC,
                                     this);
}

void CoroutineStartDispatch(asIScriptGeneric* generic)
{
    auto* function = static_cast<asIScriptFunction*>(generic->GetArgAddress(0));
    if (auto* manager = static_cast<AngelScriptManager*>(generic->GetAuxiliary()))
        manager->StartCoroutine(function);
    // The callee owns a handle argument.
    if (function != nullptr)
        function->Release();
}

void CoroutineWaitDispatch(asIScriptGeneric* generic)
{
    float const seconds = generic->GetArgFloat(0);
    if (auto* manager = static_cast<AngelScriptManager*>(generic->GetAuxiliary()))
        manager->CoroutineWaitCurrent(seconds);
}

// ---- starting and waiting ----

void AngelScriptManager::StartCoroutine(asIScriptFunction* function)
{
    if (function == nullptr || m_engine == nullptr)
        return;
    void* object = nullptr;
    if (function->GetFuncType() == asFUNC_DELEGATE)
    {
        // Read the bound object before function is replaced, since only the delegate knows it.
        object = function->GetDelegateObject();
        function = function->GetDelegateFunction();
        if (function == nullptr)
            return;
    }
    // Coroutines own their context for their whole life; the pool is for
    // ordinary calls.
    asIScriptContext* context = m_engine->CreateContext();
    if (context == nullptr)
        return;
    // A failed Prepare ends the start quietly: nothing has been recorded yet, so only the context
    // has to be released.
    if (context->Prepare(function) < 0)
    {
        context->Release();
        return;
    }
    if (object != nullptr)
    {
        context->SetObject(object);
        // This reference belongs to the record and keeps the object alive after the delegate is
        // released; DropCoroutineAt gives it back.
        static_cast<asIScriptObject*>(object)->AddRef();
    }
    IScriptContext* owner = detail::CurrentScriptContextSlot();
    // The record must be in the list before the first slice runs, or a wait in that slice would
    // not find its coroutine.
    Coroutine& record = m_coroutines.EmplaceBack();
    record.context = context;
    record.object = static_cast<asIScriptObject*>(object);
    record.owner = owner;
    ArmExecution(context, owner);
    // The slice may drop its own coroutine (a script that cancels its
    // object's coroutines): the context lives until the slice is settled.
    context->AddRef();
    // Nested in a script call, the first slice counts against its budget.
    int const state = ExecuteCoroutineSlice(context);
    if (state != asEXECUTION_SUSPENDED)
        ResolveCoroutineExecution(context, state);
    else
        HoldIfDebuggerPaused(context);
    context->Release();
}

// Stores the delay and suspends the innermost running context; Execute then returns
// asEXECUTION_SUSPENDED to whoever ran the slice. A delay of zero or less is due at the next
// AdvanceCoroutines.
int AngelScriptManager::CoroutineWaitCurrent(float seconds)
{
    asIScriptContext* context = asGetActiveContext();
    if (context == nullptr)
        return asERROR;
    i32 const index = FindCoroutine(context);
    if (index >= 0)
    {
        Coroutine& record = m_coroutines[static_cast<u64>(index)];
        record.remaining = static_cast<f64>(seconds);
        record.waiting = true;
    }
    // Outside a coroutine this ends the running call as a failed one.
    return context->Suspend();
}

// ---- frames ----

void AngelScriptManager::AdvanceCoroutines(f64 deltaSeconds)
{
    m_readyCoroutines.Clear();
    if (m_coroutines.IsEmpty())
        return;
    // With wait(0.05) and steps of 0.016, three steps leave 0.002, which is not yet due, and the
    // fourth gives -0.014 and resumes. The overshoot is not carried over, as the next wait assigns
    // a new value.
    for (Coroutine& record : m_coroutines)
    {
        // Time stands still for a coroutine the debugger holds.
        if (!record.held)
            record.remaining -= deltaSeconds;
    }
    for (Coroutine const& record : m_coroutines)
    {
        // Contexts are collected first, so a coroutine started by a resume below is not resumed
        // again in the same pass.
        if (!record.held && record.remaining <= kDueSeconds)
            m_readyCoroutines.PushBack(record.context);
    }
    // A resume may start, cancel or drop coroutines: each is looked up again.
    for (u64 i = 0; i < m_readyCoroutines.Size(); ++i)
    {
        asIScriptContext* context = m_readyCoroutines[i];
        i32 const index = FindCoroutine(context);
        // Dropped by an earlier resume in this pass; the pointer has only been compared, not
        // followed.
        if (index < 0)
            continue;
        IScriptContext* owner = m_coroutines[static_cast<u64>(index)].owner;
        m_coroutines[static_cast<u64>(index)].waiting = false;
        ScriptCallScope const scope(owner);
        ArmExecution(context, owner);
        context->AddRef();
        int const state = ExecuteCoroutineSlice(context);
        if (state == asEXECUTION_SUSPENDED)
            HoldIfDebuggerPaused(context);
        else
            ResolveCoroutineExecution(context, state);
        context->Release();
    }
}

int AngelScriptManager::ExecuteCoroutineSlice(asIScriptContext* context)
{
    // The clock is a local, so it covers the whole Execute call and ends after the result is
    // known.
    ExecuteClock const clock(*this);
    return context->Execute();
}

bool AngelScriptManager::HoldIfDebuggerPaused(asIScriptContext* context)
{
    // Adopt refuses a suspension the debugger did not cause, such as a plain wait, and the
    // coroutine then keeps counting down.
    if (m_activeDebugger == nullptr || !m_activeDebugger->Adopt(context))
        return false;
    i32 const index = FindCoroutine(context);
    if (index >= 0)
        m_coroutines[static_cast<u64>(index)].held = true;
    return true;
}

void AngelScriptManager::ResolveCoroutineExecution(asIScriptContext* context, int executeResult)
{
    // A suspended coroutine has not ended, so its record stays.
    if (executeResult == asEXECUTION_SUSPENDED)
        return;
    i32 const index = FindCoroutine(context);
    // Read the owner now, because the record is gone after the drop below.
    IScriptContext* owner = index >= 0 ? m_coroutines[static_cast<u64>(index)].owner : nullptr;
    if (executeResult == asEXECUTION_EXCEPTION)
        ReportCoroutineFault(owner, context, false);
    else if (executeResult == asEXECUTION_ABORTED && TakeBudgetStop(context))
        ReportCoroutineFault(owner, context, true);
    // The report may have run script code that changed the list.
    DropCoroutineContext(context);
    // A module replaced while the coroutine ran its code may go now.
    if (auto* angelScript = dynamic_cast<AngelScriptContext*>(owner))
        angelScript->DiscardUnusedReplacedModules();
}

void ReportCoroutineFault(IScriptContext* owner, asIScriptContext* context, bool budgetStop)
{
    // The cast also yields null for a null owner, so such faults go to the console instead.
    if (auto* angelScript = dynamic_cast<AngelScriptContext*>(owner))
    {
        angelScript->ReportCoroutineFault(context, budgetStop);
        return;
    }
    if (budgetStop)
    {
        WriteError(kCoroutineBudgetStop, sizeof(kCoroutineBudgetStop) - 1);
        return;
    }
    char const* text = context != nullptr ? context->GetExceptionString() : nullptr;
    if (text != nullptr)
        WriteError(text, std::strlen(text));
}

void AngelScriptManager::ReleaseHeldCoroutine(asIScriptContext* context, int executeResult)
{
    i32 const index = FindCoroutine(context);
    // Cleared before resolving: if the resumed run ended in another wait, the record stays and
    // counts down again, and if it finished, the drop does not call Forget.
    if (index >= 0)
        m_coroutines[static_cast<u64>(index)].held = false;
    ResolveCoroutineExecution(context, executeResult);
}

// ---- ending ----

void AngelScriptManager::DropCoroutineAt(u64 index)
{
    if (index >= m_coroutines.Size())
        return;
    // A copy, because RemoveAt destroys the element while its context and object are still needed.
    Coroutine const record = m_coroutines[index];
    // Out of the list before anything runs: releasing the object may run
    // script code that looks coroutines up.
    m_coroutines.RemoveAt(index);
    // The debugger must let go while the context is still alive.
    if (record.held && m_activeDebugger != nullptr && m_activeDebugger->PausedContext() == record.context)
        m_activeDebugger->Forget(record.context);
    // When a coroutine drops itself, this makes its running Execute stop; the extra reference
    // taken around the slice keeps the context valid until then.
    record.context->Abort();
    record.context->Release();
    if (record.object != nullptr)
        record.object->Release();
}

void AngelScriptManager::DropCoroutineContext(asIScriptContext* context)
{
    i32 const index = FindCoroutine(context);
    if (index >= 0)
        DropCoroutineAt(static_cast<u64>(index));
}

void AngelScriptManager::DropAllCoroutines()
{
    // The size is read again each time, so coroutines started while an object is released are
    // dropped too.
    while (!m_coroutines.IsEmpty())
        DropCoroutineAt(m_coroutines.Size() - 1);
}

void AngelScriptManager::DropCoroutinesOwnedBy(IScriptContext* owner)
{
    for (u64 i = m_coroutines.Size(); i-- > 0;)
    {
        // One drop can remove further records. From three records, dropping index 2 may leave one;
        // index 1 is then out of range and skipped, and index 0 is still checked.
        if (i < m_coroutines.Size() && m_coroutines[i].owner == owner)
            DropCoroutineAt(i);
    }
}

void AngelScriptManager::CancelCoroutinesFor(ScriptObject& object)
{
    auto* angelScript = dynamic_cast<AngelScriptObject*>(&object);
    asIScriptObject* instance = angelScript != nullptr ? angelScript->ScriptInstance() : nullptr;
    // Coroutines started from a plain function have a null object, so a null instance would match
    // and cancel them all.
    if (instance == nullptr)
        return;
    for (u64 i = m_coroutines.Size(); i-- > 0;)
    {
        if (i < m_coroutines.Size() && m_coroutines[i].object == instance)
            DropCoroutineAt(i);
    }
}

// ---- queries ----

i32 AngelScriptManager::FindCoroutine(asIScriptContext* context) const
{
    for (u64 i = 0; i < m_coroutines.Size(); ++i)
    {
        if (m_coroutines[i].context == context)
            return static_cast<i32>(i);
    }
    // Callers test for a negative index before using it.
    return -1;
}

bool AngelScriptManager::IsWaitSuspending(asIScriptContext* context) const
{
    // The flag is set by the wait and cleared just before the resume.
    i32 const index = FindCoroutine(context);
    return index >= 0 && m_coroutines[static_cast<u64>(index)].waiting;
}

bool AngelScriptManager::CoroutineRunsCodeOf(asIScriptModule const* module) const
{
    for (Coroutine const& record : m_coroutines)
    {
        if (record.object != nullptr && record.object->GetObjectType() != nullptr &&
            record.object->GetObjectType()->GetModule() == module)
            return true;
        asUINT const levels = record.context->GetCallstackSize();
        if (levels == 0)
            continue;
        // Level 0 is the innermost function, so the last level is the one the coroutine was
        // started with: with three levels, that is GetFunction(2).
        asIScriptFunction* entry = record.context->GetFunction(levels - 1);
        if (entry != nullptr && entry->GetModule() == module)
            return true;
    }
    return false;
}

} // namespace foundation::script::angelscript
