/*
 * Decides at each reported line whether a script thread should stop, suspends it there, and lets a
 * listener inspect and resume it. A stop has two halves: the line hook records why and where and
 * yields, then whoever resumed the thread recognises that yield through m_breakingThread and calls
 * OnBroke, which makes the thread held. Resuming drops the hold and everything captured under it,
 * arms the step and skip state for the next lines, and runs the thread until it ends, yields or
 * stops again. Coroutines are settled by the manager, call threads here. A null m_manager marks a
 * debugger that has let go.
 */
#include "Foundation/Script.Luau/LuauDebugger.h"

#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Script.Luau/FrontEnd/Lowering.h"
#include "Foundation/Script.Luau/FrontEnd/RuntimeHelpers.h"
#include "Foundation/Script.Luau/FrontEnd/Vector.h"
#include "Foundation/Script.Luau/LuauScriptContext.h"
#include "Foundation/Script.Luau/LuauScriptManager.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptNumbers.h"

#include <lua.hpp>

#include "Foundation/Script.Luau/LuauVm.h"

#include <cstring>

namespace foundation::script
{

namespace
{

using core::StringView;
using core::Variant;

// Counts native levels too, since lua_getstack does not tell them apart. With levels 0, 1 and 2 in
// use the result is 3. Steps and the skip line compare these depths.
i32 StackDepth(lua_State* thread)
{
    lua_Debug info;
    i32 depth = 0;
    while (lua_getstack(thread, depth, &info) != 0)
        ++depth;
    return depth;
}

// Fills level.what as a side effect. A level whose information cannot be read counts as a script
// level.
bool IsNativeLevel(lua_State* thread, lua_Debug& level)
{
    return lua_getinfo(thread, "S", &level) != 0 && level.what != nullptr && std::strcmp(level.what, "C") == 0;
}

// The lowering's iterator helper, which generic loops keep in a local named
// "next" (see the front end's README).
void const* IteratorHelper(lua_State* state)
{
    // Finds the helper's place by name first, so that nothing has been pushed yet if the name is
    // missing or the stack cannot grow.
    usize index = 0;
    while (index < luau::kRuntimeHelperCount && std::strcmp(luau::kRuntimeHelperNames[index], "__l_iter") != 0)
        ++index;
    if (index == luau::kRuntimeHelperCount || lua_checkstack(state, static_cast<int>(luau::kRuntimeHelperCount)) == 0)
        return nullptr;
    luau::detail::PushRuntimeHelpers(state);
    // The helpers now lie on top of the stack in the order of their names. With 5 helpers and
    // index 2 the slot is -3, the third one pushed.
    int const slot = -static_cast<int>(luau::kRuntimeHelperCount) + static_cast<int>(index);
    // The pointer serves only as an identity to compare with, so it may outlive the pop.
    void const* helper = lua_topointer(state, slot);
    lua_pop(state, static_cast<int>(luau::kRuntimeHelperCount));
    return helper;
}

// The VM's temporaries start with '(' and the lowering's own locals with
// "__l_" (user names never do); its loop local "next" holds the helper.
bool IsHiddenLocal(char const* name, lua_State* thread, void const* iteratorHelper)
{
    if (name[0] == '(' || std::strncmp(name, "__l_", 4) == 0)
        return true;
    // Expects the local's value on top of the stack, where lua_getlocal leaves it. A script's own
    // variable called "next" stays visible unless it holds that very helper.
    return std::strcmp(name, "next") == 0 && iteratorHelper != nullptr && lua_topointer(thread, -1) == iteratorHelper;
}

core::String NumberText(f64 number)
{
    return core::Format(u8"{}", number);
}

} // namespace

LuauDebugger::LuauDebugger(LuauScriptManager* manager) : m_manager(manager)
{
    m_manager->SetActiveDebugger(this);
    for (LuauScriptContext* context : m_manager->Contexts())
        context->InstallDebugHooks(this);
}

LuauDebugger::~LuauDebugger()
{
    Release();
}

// A second call returns at once, because the first one ends by clearing m_manager. The destructor
// relies on this when the debugger was released or detached before.
void LuauDebugger::Release()
{
    if (m_manager == nullptr)
        return;
    LuauScriptManager* manager = m_manager;
    for (LuauScriptContext* context : manager->Contexts())
        context->RemoveDebugHooks();
    // Copied out because ClearHold resets both members, and the thread still has to be dropped or
    // discarded.
    lua_State* held = m_heldThread;
    LuauScriptContext* context = m_heldContext;
    ClearHold();
    if (held != nullptr && context != nullptr)
    {
        if (manager->FindCoroutine(held) != nullptr)
        {
            manager->DropCoroutine(held);
        }
        else
        {
            // A suspended LuaJIT thread cannot be reset for the pool: it is
            // given up instead.
            auto body = [&](lua_State*) { context->DiscardThread(held); };
            // A failed protected call leaves its error value on the stack. It is popped unreported
            // to keep the VM's stack level.
            if (context->RunProtected(body) != 0)
                lua_pop(context->State(), 1);
        }
    }
    // Another debugger may have become the active one since, and its registration must stay.
    if (manager->ActiveDebugger() == this)
        manager->SetActiveDebugger(nullptr);
    m_manager = nullptr;
}

// Leaves hooks, contexts and the held thread alone, and tells the listener nothing.
void LuauDebugger::DetachFromManager()
{
    ClearHold();
    m_manager = nullptr;
}

void LuauDebugger::ForgetContext(LuauScriptContext* context)
{
    if (m_heldContext != context)
        return;
    ClearHold();
    FireState(ScriptDebuggerState::Ended);
}

// Also forgets the captured objects, so ids handed out during this stop find nothing afterwards.
void LuauDebugger::ClearHold()
{
    m_heldThread = nullptr;
    m_heldContext = nullptr;
    m_objects.Clear();
    m_innerLocals.Clear();
}

bool LuauDebugger::WantsLines() const
{
    // The skip line counts as a reason of its own: OnStep has to see further lines to notice that
    // the thread has left it. After a Continue without breakpoints, lines are therefore still
    // reported until then.
    return m_breakRequested || m_stepping || m_pendingBreak || m_skipLine >= 0 || !m_breakpoints.IsEmpty();
}

void LuauDebugger::UpdateLineEvents()
{
    bool const wanted = WantsLines();
    // Contexts are touched only when the answer changes: the first breakpoint switches events on,
    // a second one changes nothing. Every change to a field WantsLines reads should be followed by
    // this call.
    if (m_manager == nullptr || wanted == m_linesOn)
        return;
    m_linesOn = wanted;
    for (LuauScriptContext* context : m_manager->Contexts())
        context->SetLineEvents(wanted);
}

void LuauDebugger::FireState(ScriptDebuggerState state)
{
    if (m_listener != nullptr)
        m_listener->OnDebuggerStateChanged(state);
}

// --- breakpoints and requests -----------------------------------------------

void LuauDebugger::SetBreakpoint(StringView section, i32 line)
{
    // Duplicates are refused, which is why RemoveBreakpoint can stop at its first match.
    if (IsBreakpoint(section, line))
        return;
    m_breakpoints.PushBack(Breakpoint{core::String(section), line});
    UpdateLineEvents();
}

void LuauDebugger::RemoveBreakpoint(StringView section, i32 line)
{
    for (usize i = 0; i < m_breakpoints.Size(); ++i)
    {
        if (m_breakpoints[i].line == line && m_breakpoints[i].section.View() == section)
        {
            m_breakpoints.RemoveAt(i);
            UpdateLineEvents();
            return;
        }
    }
}

bool LuauDebugger::IsBreakpoint(StringView section, i32 line) const
{
    for (Breakpoint const& breakpoint : m_breakpoints)
    {
        if (breakpoint.line == line && breakpoint.section.View() == section)
            return true;
    }
    return false;
}

void LuauDebugger::Break()
{
    m_breakRequested = true;
    UpdateLineEvents();
}

void LuauDebugger::Continue()
{
    Resume(kContinue);
}

void LuauDebugger::StepInto()
{
    Resume(kStepInto);
}

void LuauDebugger::StepOver()
{
    Resume(kStepOver);
}

// --- stopping ---------------------------------------------------------------

void LuauDebugger::OnStep(LuauScriptContext& context, lua_State* thread, lua_Debug* info)
{
    (void)context;
    // While one thread is held, lines of other threads pass without stopping, so there is at most
    // one held thread at a time.
    if (m_manager == nullptr || m_heldThread != nullptr)
        return;
    if (!m_breakRequested && !m_stepping && !m_pendingBreak && m_skipLine < 0 && m_breakpoints.IsEmpty())
        return;
    i32 const line = info->currentline;
    i32 const depth = StackDepth(thread);
    if (m_skipLine >= 0 && depth <= m_skipDepth && line != m_skipLine)
    {
        m_skipLine = -1;
        UpdateLineEvents();
    }
    bool const atSkip = m_skipLine >= 0 && line == m_skipLine && depth == m_skipDepth;
    // A break request is tested before the skip line matters, so it can stop on the line just
    // resumed. It is used up here; if the thread cannot yield, Stop keeps it alive as a pending
    // break.
    if (m_breakRequested)
    {
        m_breakRequested = false;
        Stop(thread, line, 1);
        return;
    }
    bool const stepHit = m_stepping && (line != m_stepLine || depth != m_stepDepth) &&
                         (depth <= m_stepDepth || m_stepMode == kStepInto);
    // A step that lands on a breakpoint is reported as a step, since this branch is left out for
    // it.
    if (!atSkip && !stepHit)
    {
        // Line numbers are compared first, so the section name is only fetched when some
        // breakpoint has this line.
        bool lineHasBreakpoint = false;
        for (Breakpoint const& breakpoint : m_breakpoints)
            lineHasBreakpoint = lineHasBreakpoint || breakpoint.line == line;
        if (lineHasBreakpoint)
        {
            StringView section;
            if (lua_getinfo(thread, "S", info) != 0)
                section = luauvm::ViewOf(info->short_src);
            if (IsBreakpoint(section, line))
            {
                Stop(thread, line, 0);
                return;
            }
        }
    }
    // A stop that was put off is tried again on each following line with its first reason, until
    // one of them can yield or another stop succeeds.
    if (stepHit)
        Stop(thread, line, 1);
    else if (m_pendingBreak)
        Stop(thread, line, m_pendingReason);
}

void LuauDebugger::Stop(lua_State* thread, i32 line, i32 reason)
{
    // Returning here leaves m_stepping and the skip line as they were; only a stop that takes
    // place clears them.
    if (lua_isyieldable(thread) == 0)
    {
        // Inside a native call: the stop waits for a line that can yield.
        m_pendingBreak = true;
        m_pendingReason = reason;
        UpdateLineEvents();
        return;
    }
    m_pendingBreak = false;
    m_stepping = false;
    m_skipLine = -1;
    UpdateLineEvents();
    m_reason = reason;
    m_brokenLine = line;
    // Must come before LocalsAt, which stores the objects of this stop and hands out their ids.
    m_objects.Clear();
    lua_Debug level;
    if (lua_getstack(thread, 0, &level) != 0)
        m_innerLocals = LocalsAt(thread, level);
    else
        m_innerLocals.Clear();
    // Everything OnBroke and the capture calls need is in members by now, because the yield below
    // does not come back to this function.
    m_breakingThread = thread;
    // From a hook LuaJIT yields by unwinding to the resume, which returns
    // the yield status; the resumer tells it from a script's own yield by
    // m_breakingThread.
    lua_yield(thread, 0);
}

void LuauDebugger::OnBroke(LuauScriptContext* context, lua_State* thread)
{
    // Cleared first: if it stayed set, a later ordinary yield of the same thread would be taken
    // for another stop.
    m_breakingThread = nullptr;
    m_heldThread = thread;
    m_heldContext = context;
    // The hold is complete before the listener hears of it, so it can capture frames from its
    // callback. A break request arrives as Stepped, like a step; a breakpoint arrives as Paused.
    FireState(m_reason == 1 ? ScriptDebuggerState::Stepped : ScriptDebuggerState::Paused);
}

void LuauDebugger::Resume(StepMode mode)
{
    if (m_manager == nullptr || m_heldThread == nullptr || m_heldContext == nullptr)
        return;
    lua_State* thread = m_heldThread;
    // The rest of the thread may drop the last reference to its context;
    // the VM closes once the resume has been settled.
    core::RefPtr<LuauScriptContext> const hold(m_heldContext);
    LuauScriptContext& context = *hold;
    // Measured while the thread is still suspended, since running it changes the stack. Step and
    // skip both use this depth and the line of the stop as their starting point.
    i32 const depth = StackDepth(thread);
    m_stepping = mode != kContinue;
    if (m_stepping)
    {
        m_stepMode = mode;
        m_stepDepth = depth;
        m_stepLine = m_brokenLine;
    }
    m_skipLine = m_brokenLine;
    m_skipDepth = depth;
    UpdateLineEvents();
    bool const isCoroutine = m_manager->FindCoroutine(thread) != nullptr;
    // The hold has to end before the thread runs, because OnStep ignores every line while one is
    // set.
    ClearHold();
    FireState(ScriptDebuggerState::Running);

    if (isCoroutine)
    {
        int status = 0;
        {
            ScriptCallScope scope(&context);
            LuauScriptContext::VmCall call(context);
            status = context.ResumeThread(thread, 0);
        }
        // The slice may have led to Release or DetachFromManager, so the manager is looked up
        // again. Otherwise ContinueCoroutine settles the record and, on a new stop, calls OnBroke
        // itself.
        int const outcome = m_manager != nullptr ? m_manager->ContinueCoroutine(thread, status)
                                                 : LuauScriptManager::kFinished;
        // A suspended coroutine still has slices to come and a held one has already announced its
        // stop, so only a finished or failed one reports Ended.
        if (outcome != LuauScriptManager::kSuspended && outcome != LuauScriptManager::kHeld)
            FireState(ScriptDebuggerState::Ended);
        return;
    }

    // A call thread: its result is dropped, the engine's Call returned
    // already.
    int status = 0;
    bool held = false;
    auto body = [&](lua_State*)
    {
        // Errors of the script come back as a status. RunProtected fails only for errors raised
        // around the resume, such as in ReleaseThread.
        status = context.ResumeThread(thread, 0);
        if (status == LUA_YIELD && m_breakingThread == thread)
        {
            held = true;
            return;
        }
        if (status == 0)
            context.ReleaseThread(thread);
    };
    if (context.RunProtected(body) != 0)
        context.ReportTopOfStack(ScriptErrorKind::Runtime, u8"debug");
    // A call thread has no coroutine record, so the hold is set here and not by the manager.
    if (held)
    {
        OnBroke(&context, thread);
        return;
    }
    if (status == LUA_YIELD)
        context.ReportError(ScriptErrorKind::Runtime, u8"debug", u8"script call yielded outside a coroutine", {});
    else if (status != 0)
        context.ReportThreadFailure(thread, u8"debug");
    // Reporting comes before this because it reads from the thread. Only a thread that ran to its
    // end was released for reuse; after a failure or a stray yield it is discarded.
    if (status != 0)
    {
        auto discard = [&](lua_State*) { context.DiscardThread(thread); };
        if (context.RunProtected(discard) != 0)
            lua_pop(context.State(), 1);
    }
    FireState(ScriptDebuggerState::Ended);
}

// --- inspection -------------------------------------------------------------

core::Array<ScriptStackFrame> LuauDebugger::CaptureStackFrames()
{
    if (m_heldThread == nullptr || m_heldContext == nullptr)
        return {};
    core::Array<ScriptStackFrame> frames = m_heldContext->StackOf(m_heldThread);
    // A suspended thread shows its innermost frame at the instruction
    // before the one it stopped at.
    if (!frames.IsEmpty())
        frames[0].line = m_brokenLine;
    return frames;
}

core::Array<ScriptVariable> LuauDebugger::CaptureLocals(u32 frameIndex)
{
    if (m_heldThread == nullptr || m_heldContext == nullptr)
        return {};
    // Handed out as a copy of what Stop read, so repeated calls show the same values and object
    // ids.
    if (frameIndex == 0)
        return core::Array<ScriptVariable>(m_innerLocals);
    lua_Debug level;
    u32 scriptFrame = 0;
    for (int i = 0; lua_getstack(m_heldThread, i, &level) != 0; ++i)
    {
        if (IsNativeLevel(m_heldThread, level))
            continue;
        // Native levels do not advance the index. With the levels script, native, script, index 1
        // means level 2. An index past the last script frame gives an empty list.
        if (scriptFrame++ == frameIndex)
            return LocalsAt(m_heldThread, level);
    }
    return {};
}

core::Array<ScriptVariable> LuauDebugger::LocalsAt(lua_State* thread, lua_Debug& level)
{
    core::Array<ScriptVariable> locals;
    if (lua_checkstack(thread, 2) == 0)
        return locals;
    void const* helper = IteratorHelper(thread);
    for (int i = 1;; ++i)
    {
        // Each successful call pushes the value, which is popped below whether the local is shown
        // or hidden. Past the last local it returns null and pushes nothing, so the loop can leave
        // without a pop.
        char const* name = lua_getlocal(thread, &level, i);
        if (name == nullptr)
            break;
        if (!IsHiddenLocal(name, thread, helper))
        {
            ScriptVariable& variable = locals.EmplaceBack();
            variable.name = core::String(luauvm::ViewOf(name));
            DescribeLuaValue(variable, thread, -1);
        }
        lua_pop(thread, 1);
    }
    return locals;
}

void LuauDebugger::DescribeLuaValue(ScriptVariable& variable, lua_State* state, int index)
{
    auto set = [&](char8_t const* type, core::String value)
    {
        variable.type = core::String(type);
        variable.value = std::move(value);
    };
    switch (lua_type(state, index))
    {
    case LUA_TNIL: set(u8"nil", core::String(u8"nil")); return;
    case LUA_TBOOLEAN: set(u8"boolean", core::String(lua_toboolean(state, index) != 0 ? u8"true" : u8"false")); return;
    case LUA_TNUMBER: set(u8"number", NumberText(lua_tonumber(state, index))); return;
    case LUA_TSTRING:
    {
        usize length = 0;
        char const* text = lua_tolstring(state, index, &length);
        set(u8"string", core::String(luauvm::ViewOf(text, length)));
        return;
    }
    // Tables get no object id, so CaptureObject cannot open them.
    case LUA_TTABLE: set(u8"table", core::String(u8"<table>")); return;
    case LUA_TFUNCTION: set(u8"function", core::String(u8"<function>")); return;
    case LUA_TUSERDATA:
    {
        // Vectors are userdata as well, so they are recognised before the value is tried as a
        // variant.
        if (luau::VectorUserdata const* vector = luau::ToVector(state, index))
        {
            set(u8"vector", core::Format(u8"({}, {}, {})", vector->x, vector->y, vector->z));
            return;
        }
        Variant const* held = luauvm::VariantAt(state, index);
        if (held != nullptr && held->Type() != nullptr && held->Type()->name != nullptr)
        {
            // DescribeVariant fills in the value and the object id but not the type, so each
            // caller sets the type itself.
            variable.type = core::String(luauvm::ViewOf(held->Type()->name));
            DescribeVariant(variable, *held);
            return;
        }
        set(u8"userdata", core::String(u8"<userdata>"));
        return;
    }
    // Threads and light userdata, among others, end up here.
    default: set(u8"value", core::String(u8"?")); return;
    }
}

void LuauDebugger::DescribeVariant(ScriptVariable& variable, Variant const& value)
{
    if (value.IsEmpty())
    {
        variable.value = core::String(u8"nil");
        return;
    }
    // Tested ahead of the number branch, so a flag reads as true or false whatever ScriptNumbers
    // makes of it.
    if (value.Is<bool>())
    {
        variable.value = core::String(*static_cast<bool const*>(value.Data()) ? u8"true" : u8"false");
        return;
    }
    // Every number shows its value, not only doubles: a float property read
    // for CaptureObject is worth more than the word "float".
    bool isNumber = false;
    f64 const number = ScriptNumbers::Of(value, isNumber);
    if (isNumber)
    {
        variable.value = NumberText(number);
        return;
    }
    if (value.Is<core::String>())
    {
        variable.value = *static_cast<core::String const*>(value.Data());
        return;
    }
    if (value.Is<core::Float3>())
    {
        auto const& vector = *static_cast<core::Float3 const*>(value.Data());
        variable.value = core::Format(u8"({}, {}, {})", vector.x, vector.y, vector.z);
        return;
    }
    core::TypeInfo const* type = value.Type();
    if (type == nullptr || type->name == nullptr)
    {
        variable.value = core::String(u8"?");
        return;
    }
    variable.value = core::String(luauvm::ViewOf(type->name));
    // Only a type with properties gets an id. Strings and Float3 values returned above and show
    // their content instead.
    if (type->propertyCount > 0)
        variable.objectId = StoreObject(value);
}

u64 LuauDebugger::StoreObject(Variant const& value)
{
    // The counter is not reset between stops, so an id kept from an earlier stop cannot name a
    // newer object. Storing the same value twice gives two ids.
    u64 const id = m_nextObjectId++;
    CapturedObject& stored = m_objects.EmplaceBack();
    stored.id = id;
    stored.value = value;
    return id;
}

// The pointer is good only until the next StoreObject, which may move the list.
Variant* LuauDebugger::FindObject(u64 id)
{
    for (CapturedObject& stored : m_objects)
    {
        if (stored.id == id)
            return &stored.value;
    }
    return nullptr;
}

core::Array<ScriptVariable> LuauDebugger::CaptureObject(u64 objectId)
{
    core::Array<ScriptVariable> members;
    // Unknown ids, including those from before the last resume, give an empty list.
    Variant* stored = FindObject(objectId);
    if (stored == nullptr || stored->Type() == nullptr)
        return members;
    // A copy: describing members stores more objects, which moves the list.
    Variant value = *stored;
    core::TypeInfo const& type = *value.Type();
    core::Instance const instance = core::ToInstance(value);
    if (instance.Pointer() == nullptr)
        return members;
    for (u32 i = 0; i < type.propertyCount; ++i)
    {
        core::PropertyInfo const& property = type.properties[i];
        // Properties without a name or a getter and nested ones are left out, so the list can be
        // shorter than propertyCount.
        if (property.name == nullptr || core::HasFlag(property.flags, core::PropertyFlags::Nested) ||
            property.get == nullptr)
        {
            continue;
        }
        ScriptVariable& member = members.EmplaceBack();
        member.name = core::String(luauvm::ViewOf(property.name));
        char const* typeName = luauvm::DisplayTypeName(property.type);
        member.type = core::String(luauvm::ViewOf(typeName != nullptr ? typeName : "?"));
        // A member that is itself an object is only stored under a new id, not opened. Each call
        // goes one level deep, so objects that refer to each other cannot make it run on.
        DescribeVariant(member, property.get(instance));
    }
    return members;
}

} // namespace foundation::script
