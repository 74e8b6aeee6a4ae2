/*
 * Stops running scripts at a breakpoint, a step or a break request, lets a tool look at the stack
 * and values while they are held, and then runs the rest. ArmOn hooks an execution so that the
 * engine reports its lines to DebuggerLineCallback; OnLine decides whether to stop, records the
 * context and suspends it. The paused execution is then taken over through Adopt, and Resume
 * executes it again and settles how it ended. A paused context is either a coroutine, which is
 * settled through the manager, or an ordinary call, which the debugger itself must give back to
 * the engine, so several clean-up paths branch on that.
 */
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Script.AngelScript/AngelScriptContext.h"
#include "Foundation/Script.AngelScript/AngelScriptDebugger.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptNumbers.h"

#include <angelscript.h>

namespace foundation::script::angelscript
{

using namespace AngelScript;
using core::Variant;

namespace
{

core::StringView DebuggerViewOf(char const* text)
{
    // A null text becomes an empty view, so code without a section name can be compared with the
    // breakpoints like any other.
    return text != nullptr ? core::StringView(reinterpret_cast<char8_t const*>(text)) : core::StringView();
}

} // namespace

// ---- construction ----

AngelScriptDebugger::AngelScriptDebugger(AngelScriptManager* manager)
    : m_manager(manager), m_breakpoints(manager->MemoryAllocator()), m_objects(manager->MemoryAllocator()),
      m_allocator(&manager->MemoryAllocator())
{
    m_manager->SetActiveDebugger(this);
}

AngelScriptDebugger::~AngelScriptDebugger()
{
    if (m_manager != nullptr)
    {
        // A held coroutine is dropped through the manager, while a held call is aborted and
        // returned here. The fields are cleared before the drop, so a Forget for the same context
        // made during it finds no match and fires nothing.
        if (m_pausedContext != nullptr && m_manager->IsCoroutineContext(m_pausedContext))
        {
            asIScriptContext* held = m_pausedContext;
            m_pausedContext = nullptr;
            m_paused = false;
            m_manager->DropCoroutineContext(held);
        }
        else if (m_pausedContext != nullptr)
        {
            ReleaseHeldCall();
        }
        // Another debugger may have become the active one since the constructor ran, and its
        // registration must stay.
        if (m_manager->ActiveDebugger() == this)
            m_manager->SetActiveDebugger(nullptr);
    }
    FreeHeldArguments();
}

// Cuts the debugger loose while it lives on: with m_manager null, Resume, CaptureLocals and the
// line callback return at once. A held call is released while m_manager is still set, since
// telling it from a coroutine needs the manager. A held coroutine is only forgotten here, not
// dropped, and the listener hears nothing.
void AngelScriptDebugger::DetachFromManager()
{
    if (m_manager != nullptr && m_pausedContext != nullptr && !m_manager->IsCoroutineContext(m_pausedContext))
        ReleaseHeldCall();
    m_pausedContext = nullptr;
    m_paused = false;
    m_stepping = false;
    m_breakRequested = false;
    m_owner = nullptr;
    FreeHeldArguments();
    m_objects.Clear();
    m_manager = nullptr;
}

// Goes through m_allocator rather than the manager, because m_manager may already be null.
// Clearing the pointer makes a second call do nothing.
void AngelScriptDebugger::FreeHeldArguments()
{
    if (m_heldArguments != nullptr)
        m_allocator->Delete(m_heldArguments);
    m_heldArguments = nullptr;
}

// Ends a paused ordinary call without running its rest. It is aborted before it goes back, as a
// suspended context still holds its stack, and the line callback is removed because the engine may
// hand the context out again with a pointer to this debugger in it. The arguments are freed last,
// when the call can no longer use them.
void AngelScriptDebugger::ReleaseHeldCall()
{
    asIScriptContext* held = m_pausedContext;
    m_pausedContext = nullptr;
    m_paused = false;
    if (held != nullptr)
    {
        held->Abort();
        held->ClearLineCallback();
        held->GetEngine()->ReturnContext(held);
    }
    FreeHeldArguments();
}

// ---- breakpoints ----

void AngelScriptDebugger::SetBreakpoint(core::StringView section, i32 line)
{
    for (Breakpoint const& breakpoint : m_breakpoints)
    {
        // Setting the same place twice leaves one entry, which is why RemoveBreakpoint can stop at
        // its first match.
        if (breakpoint.line == line && breakpoint.section.View() == section)
            return;
    }
    Breakpoint& added = m_breakpoints.EmplaceBack();
    added.section = core::String(section);
    added.line = line;
}

void AngelScriptDebugger::RemoveBreakpoint(core::StringView section, i32 line)
{
    for (u64 i = 0; i < m_breakpoints.Size(); ++i)
    {
        if (m_breakpoints[i].line == line && m_breakpoints[i].section.View() == section)
        {
            m_breakpoints.RemoveAt(i);
            return;
        }
    }
}

bool AngelScriptDebugger::IsBreakpoint(char const* section, i32 line) const
{
    core::StringView const name = DebuggerViewOf(section);
    for (Breakpoint const& breakpoint : m_breakpoints)
    {
        if (breakpoint.line == line && breakpoint.section.View() == name)
            return true;
    }
    return false;
}

// ---- pausing ----

void AngelScriptDebugger::ArmOn(asIScriptContext* context, IScriptContext* owner)
{
    m_owner = owner;
    // The engine keeps this as a plain pointer and passes it back as the callback's second
    // argument, so the callback must be cleared on a context that outlives the debugger.
    if (context != nullptr)
        context->SetLineCallback(asFUNCTION(DebuggerLineCallback), this, asCALL_CDECL);
}

void DebuggerLineCallback(asIScriptContext* context, void* debugger)
{
    auto& self = *static_cast<AngelScriptDebugger*>(debugger);
    AngelScriptManager* manager = self.m_manager;
    // The library calls once more as an execution leaves, suspended or
    // ended: no line runs then.
    if (manager == nullptr || context->GetState() != asEXECUTION_ACTIVE)
        return;
    // Checked before WantsLines, so the budget holds even while the debugger has no use for lines.
    if (manager->StopIfOverBudget(context))
        return;
    if (!self.WantsLines())
        return;
    // The lines between a coroutine's wait and its suspension belong to the
    // wait.
    if (manager->IsWaitSuspending(context))
        return;
    self.OnLine(context);
}

void AngelScriptDebugger::OnLine(asIScriptContext* context)
{
    // One execution is held at a time; the others run on.
    if (m_pausedContext != nullptr && m_pausedContext != context)
        return;
    char const* section = nullptr;
    i32 const line = context->GetLineNumber(0, nullptr, &section);
    i32 const depth = static_cast<i32>(context->GetCallstackSize());
    // A function's first line is announced twice, on entry and by its
    // statement: a resumed execution does not stop again at the breakpoint
    // it was paused at before another line has run.
    bool const leaving = m_leavingLine && depth == m_leaveDepth && line == m_leaveLine;
    m_leavingLine = leaving;
    i32 reason = -1;
    if (m_breakRequested)
    {
        // A request is used up by the first line that gets here and goes before a step. Reason 1
        // is later reported as Stepped, reason 0 as Paused.
        m_breakRequested = false;
        reason = 1;
    }
    else if (m_stepping)
    {
        if ((m_stepMode == StepMode::Into || depth <= m_stepDepthLimit) && (depth != m_stepDepth || line != m_stepLine))
            reason = 1;
    }
    // Breakpoints count during a step too, so one inside a function that is being stepped over
    // still stops there.
    if (reason < 0 && !leaving && IsBreakpoint(section, line))
        reason = 0;
    if (reason < 0)
        return;
    // Adopt, Forget and Resume recognise a debugger pause by this pointer, as a script can also be
    // suspended for other causes. m_paused stays false until Adopt or Resume confirms the pause.
    m_pausedContext = context;
    m_pauseReason = reason;
    m_stepping = false;
    // The context the paused code runs for is the one current now; the last
    // armed execution may be another, nested one.
    m_owner = detail::CurrentScriptContextSlot();
    context->Suspend();
}

ScriptDebuggerState AngelScriptDebugger::PauseState() const noexcept
{
    return m_pauseReason == 1 ? ScriptDebuggerState::Stepped : ScriptDebuggerState::Paused;
}

// Returns false for a context that OnLine did not pause. The arguments change owner only on true;
// after false they are still the caller's to free.
bool AngelScriptDebugger::Adopt(asIScriptContext* context, CallArguments* arguments)
{
    if (context == nullptr || context != m_pausedContext)
        return false;
    m_paused = true;
    if (arguments != nullptr)
    {
        FreeHeldArguments();
        m_heldArguments = arguments;
    }
    FireState(PauseState());
    return true;
}

// For a paused context that ends outside Resume: the debugger lets go of it but neither aborts it
// nor returns it to the engine.
void AngelScriptDebugger::Forget(asIScriptContext* context)
{
    if (context == nullptr || context != m_pausedContext)
        return;
    m_pausedContext = nullptr;
    m_paused = false;
    FreeHeldArguments();
    FireState(ScriptDebuggerState::Ended);
}

void AngelScriptDebugger::ForgetContext(IScriptContext* owner)
{
    if (owner == nullptr || m_owner != owner)
        return;
    // Its coroutines are gone already; what is still held is a call.
    if (m_pausedContext != nullptr && m_manager != nullptr && !m_manager->IsCoroutineContext(m_pausedContext))
    {
        ReleaseHeldCall();
        FireState(ScriptDebuggerState::Ended);
    }
    // Resume opens its call scope with m_owner, so a context that is going away must not stay
    // here.
    m_owner = nullptr;
}

void AngelScriptDebugger::FireState(ScriptDebuggerState state)
{
    if (m_listener != nullptr)
        m_listener->OnDebuggerStateChanged(state);
}

// ---- resuming ----

void AngelScriptDebugger::Resume(StepMode mode)
{
    if (m_pausedContext == nullptr || m_manager == nullptr)
        return;
    asIScriptContext* context = m_pausedContext;
    if (mode != StepMode::Continue)
    {
        m_stepping = true;
        m_stepMode = mode;
        // The step is measured from where the script stands now, so this is read before Execute
        // moves it.
        m_stepDepth = static_cast<i32>(context->GetCallstackSize());
        m_stepDepthLimit = m_stepDepth;
        m_stepLine = context->GetLineNumber(0);
    }
    else
    {
        m_stepping = false;
    }
    m_leavingLine = true;
    m_leaveDepth = static_cast<i32>(context->GetCallstackSize());
    m_leaveLine = context->GetLineNumber(0);
    // Cleared before the listener hears Running, so a Resume called from there returns at once.
    // After Execute, a pointer that is set again can then only mean a new pause.
    m_paused = false;
    m_pausedContext = nullptr;
    // Object ids hold for one pause: numbering restarts at 1, so an id kept from an earlier pause
    // may name another value later.
    m_objects.Clear();
    m_nextObjectId = 1;
    // The held call's arguments live until the call ends.
    CallArguments* arguments = m_heldArguments;
    m_heldArguments = nullptr;
    // Asked before Execute, since the manager may no longer know a coroutine that dropped itself
    // while running.
    bool const coroutine = m_manager->IsCoroutineContext(context);
    FireState(ScriptDebuggerState::Running);

    // A coroutine may drop itself while it runs: its context lives until
    // the slice is settled.
    context->AddRef();
    int state = asEXECUTION_ERROR;
    {
        ScriptCallScope const scope(m_owner);
        AngelScriptManager::ExecuteClock const clock(*m_manager);
        state = context->Execute();
    }
    if (m_manager == nullptr)
    {
        // The manager went while the rest ran; nothing of it may be touched.
        context->Release();
        if (arguments != nullptr)
            m_allocator->Delete(arguments);
        return;
    }
    // Suspended alone is not enough, because a coroutine's wait suspends as well. Only if OnLine
    // has set m_pausedContext again is this a new pause, and the arguments are held once more.
    if (state == asEXECUTION_SUSPENDED && m_pausedContext == context)
    {
        m_paused = true;
        m_heldArguments = arguments;
        context->Release();
        FireState(PauseState());
        return;
    }
    if (coroutine)
    {
        m_manager->ReleaseHeldCoroutine(context, state);
        context->Release();
        if (arguments != nullptr)
            m_allocator->Delete(arguments);
        // A coroutine that waits again goes on with the frames.
        if (state != asEXECUTION_SUSPENDED)
            FireState(ScriptDebuggerState::Ended);
        return;
    }
    // The rest of an ordinary call: its result and faults are not reported.
    context->Release();
    // The Release above gave back only the reference taken before Execute; ReturnContext gives up
    // the call's own.
    context->ClearLineCallback();
    context->GetEngine()->ReturnContext(context);
    if (arguments != nullptr)
        m_allocator->Delete(arguments);
    FireState(ScriptDebuggerState::Ended);
}

// ---- inspection ----

core::Array<ScriptStackFrame> AngelScriptDebugger::CaptureStackFrames()
{
    if (m_pausedContext == nullptr)
        return {};
    return StackOf(m_pausedContext);
}

core::Array<ScriptVariable> AngelScriptDebugger::CaptureLocals(u32 stackLevel)
{
    core::Array<ScriptVariable> locals;
    if (m_pausedContext == nullptr || m_manager == nullptr || stackLevel >= m_pausedContext->GetCallstackSize())
        return locals;
    int const count = m_pausedContext->GetVarCount(stackLevel);
    // GetVarCount answers an error with a negative number, for which this signed loop does not
    // run.
    for (int i = 0; i < count; ++i)
    {
        asUINT const index = static_cast<asUINT>(i);
        char const* name = m_pausedContext->GetVarName(index, stackLevel);
        if (name == nullptr || name[0] == '\0')
            continue;
        ScriptVariable& variable = locals.EmplaceBack();
        variable.name = core::String(DebuggerViewOf(name));
        variable.type = core::String(DebuggerViewOf(m_pausedContext->GetVarDeclaration(index, stackLevel, false)));
        void* address = m_pausedContext->GetAddressOfVar(index, stackLevel);
        if (address == nullptr)
        {
            variable.value = core::String(u8"<uninitialized>");
            continue;
        }
        int const typeId = m_pausedContext->GetVarTypeId(index, stackLevel);
        DescribeValue(variable, m_manager->VariantFromTypedAddress(typeId, address));
    }
    return locals;
}

// Opens one level of an object whose id came from CaptureLocals or an earlier CaptureObject.
// Fields that are objects get ids of their own instead of being opened here, so objects that refer
// to each other in a circle cause no endless recursion. An unknown id gives an empty list.
core::Array<ScriptVariable> AngelScriptDebugger::CaptureObject(u64 id)
{
    core::Array<ScriptVariable> fields;
    Variant* kept = FindObject(id);
    if (kept == nullptr || kept->Type() == nullptr)
        return fields;
    // Kept values may move while fields are described.
    Variant value = *kept;
    core::TypeInfo const& type = *value.Type();
    core::Instance const instance = core::ToInstance(value);
    for (u32 i = 0; i < type.propertyCount; ++i)
    {
        core::PropertyInfo const& property = type.properties[i];
        if ((static_cast<u32>(property.flags) & static_cast<u32>(core::PropertyFlags::Nested)) != 0)
            continue;
        ScriptVariable& field = fields.EmplaceBack();
        field.name = core::String(DebuggerViewOf(property.name));
        // Numbers and text have no reflected name of their own.
        char const* typeName = property.type != nullptr ? PrimitiveDeclName(property.type) : nullptr;
        if (typeName == nullptr && property.type != nullptr)
            typeName = property.type->name;
        field.type = typeName != nullptr ? core::String(DebuggerViewOf(typeName)) : core::String(u8"?");
        // A field without a getter or a live instance is described from an empty variant and shows
        // as null.
        DescribeValue(field, property.get != nullptr && instance.Pointer() != nullptr ? property.get(instance)
                                                                                      : Variant());
    }
    return fields;
}

// Gives a fresh id even to an object stored before, so the list grows with each capture until
// Resume or a detach clears it.
u64 AngelScriptDebugger::StoreObject(Variant const& value)
{
    CapturedObject& kept = m_objects.EmplaceBack();
    kept.id = m_nextObjectId++;
    kept.value = value;
    return kept.id;
}

Variant* AngelScriptDebugger::FindObject(u64 id)
{
    for (CapturedObject& kept : m_objects)
    {
        if (kept.id == id)
            return &kept.value;
    }
    return nullptr;
}

void AngelScriptDebugger::DescribeValue(ScriptVariable& variable, Variant const& value)
{
    core::TypeInfo const* type = value.Type();
    if (type != nullptr && type->propertyCount > 0 && PrimitiveDeclName(type) == nullptr)
        variable.objectId = StoreObject(value);
    variable.value = DebugValueText(value);
}

// The quotes set the text "true" apart from the bool true, and an empty text from null. Bool is
// tested before numbers, so it reads as a word whatever the numeric conversion makes of it. What
// is left shows its type name, or "object" when there is none.
core::String DebugValueText(Variant const& value)
{
    if (value.IsEmpty())
        return core::String(u8"null");
    if (value.Is<core::String>() && value.Data() != nullptr)
    {
        core::String text(u8"\"");
        text.Append(static_cast<core::String const*>(value.Data())->View());
        text.Append(u8"\"");
        return text;
    }
    if (value.Is<bool>() && value.Data() != nullptr)
        return core::String(*static_cast<bool const*>(value.Data()) ? u8"true" : u8"false");
    bool isNumber = false;
    f64 const number = ScriptNumbers::Of(value, isNumber);
    if (isNumber)
        return core::Format(u8"{}", number);
    if (core::TypeInfo const* type = value.Type())
        return core::String(DebuggerViewOf(type->name));
    return core::String(u8"object");
}

} // namespace foundation::script::angelscript
