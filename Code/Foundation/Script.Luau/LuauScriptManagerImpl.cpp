/*
 * Keeps the registered types and the live contexts, and runs full or time-sliced garbage
 * collection over those contexts. Contexts are held as raw pointers between TrackContext and
 * UntrackContext, so one must be untracked before it is destroyed. Both collection paths leave an
 * idle mark and a memory threshold on the context, which StepGarbage reads later to pass over
 * collectors with no cycle under way.
 */
#include "Foundation/Script.Luau/LuauScriptManager.h"

#include "Foundation/Core/Debug.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Script.Luau/LuauDebugger.h"
#include "Foundation/Script.Luau/LuauScriptBlob.h"
#include "Foundation/Script.Luau/LuauScriptContext.h"
#include "Foundation/Script/RegisterTypes.h"

#include <lua.hpp>

#include "Foundation/Script.Luau/LuauVm.h"

namespace foundation::script
{

LuauScriptManager::~LuauScriptManager()
{
    FOUNDATION_ASSERT(m_contexts.IsEmpty());
    if (m_activeDebugger != nullptr)
        m_activeDebugger->DetachFromManager();
}

void LuauScriptManager::RegisterType(core::TypeInfo const& type)
{
    // Types are compared by address, so registering one again changes nothing. The pointer is
    // kept, so the type must outlive its use here.
    for (core::TypeInfo const* held : m_types)
    {
        if (held == &type)
            return;
    }
    m_types.PushBack(&type);
}

void LuauScriptManager::FinalizeTypes()
{
    ValidateScriptMethodNames(RegisteredTypes());
    ValidateScriptTypeNames(RegisteredTypes());
}

core::RefPtr<IScriptContext> LuauScriptManager::CreateContext()
{
    core::RefPtr<LuauScriptContext> context =
        core::MakeRef<LuauScriptContext>(MemoryAllocator(), core::RefPtr<LuauScriptManager>(this));
    if (!context || !context->IsReady())
        return {};
    return core::RefPtr<IScriptContext>(std::move(context));
}

void LuauScriptManager::TrackContext(LuauScriptContext* context)
{
    m_contexts.PushBack(context);
    // Covers a context that is tracked while a debugger is already active.
    if (m_activeDebugger != nullptr)
        context->InstallDebugHooks(m_activeDebugger);
}

void LuauScriptManager::UntrackContext(LuauScriptContext* context)
{
    // Coroutine records point at the context and its threads, so they go while both still exist.
    DropCoroutinesOf(context);
    luauvm::RemoveFirst(m_contexts, context);
}

core::UniquePtr<IScriptDebugger> LuauScriptManager::CreateDebugger()
{
    if (m_activeDebugger != nullptr)
        m_activeDebugger->Release();
    return core::UniquePtr<IScriptDebugger>(core::MakeUnique<LuauDebugger>(MemoryAllocator(), this));
}

void LuauScriptManager::CollectGarbage()
{
    for (LuauScriptContext* context : m_contexts)
    {
        lua_gc(context->State(), LUA_GCCOLLECT, 0);
        context->m_gcIdle = true;
        // Measured after the collection: with 50,000,000 bytes left and a pause of 200 percent,
        // the context stays idle until it reaches 100,000,000.
        context->m_gcIdleUntil = context->m_memoryInUse / 100 * context->m_gcPausePercent;
    }
}

void LuauScriptManager::StepGarbage(f64 seconds)
{
    u64 const start = core::sys::GetTicks();
    f64 const ticks = seconds > 0.0 ? seconds * static_cast<f64>(core::sys::GetTickFrequency()) : 0.0;
    // Converting a double beyond the u64 range is undefined, so huge values become the maximum.
    // Zero, negative or NaN seconds give a slice of 0.
    u64 const slice = ticks < 1.8e19 ? static_cast<u64>(ticks) : ~u64(0);
    for (LuauScriptContext* context : m_contexts)
    {
        // LuaJIT has no query for a collector between cycles: after a step
        // that ended one, the collector counts as idle until the VM grows
        // past its pause, where LuaJIT would start the next cycle itself.
        if (context->m_gcIdle && context->m_memoryInUse < context->m_gcIdleUntil)
            continue;
        context->m_gcIdle = false;
        for (;;)
        {
            if (lua_gc(context->State(), LUA_GCSTEP, 0) != 0)
            {
                context->m_gcIdle = true;
                context->m_gcIdleUntil = context->m_memoryInUse / 100 * context->m_gcPausePercent;
                break;
            }
            // Tested after the step, against the one shared start time: once the first context
            // uses up the slice, later ones not skipped as idle stop after a single step.
            if (core::sys::GetTicks() - start >= slice)
                break;
        }
    }
}

core::RefPtr<IScriptBlob> LuauScriptManager::CreateBlob()
{
    return core::MakeRef<LuauScriptBlob>(MemoryAllocator());
}

} // namespace foundation::script
