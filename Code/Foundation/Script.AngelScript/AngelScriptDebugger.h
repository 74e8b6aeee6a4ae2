#pragma once
// The AngelScript debugger: breakpoints by section and line, break requests,
// step into and step over, and inspection of the paused call stack, locals
// and object fields. A pause does not block: the paused engine context is
// suspended and kept (a call then answers Internal, a coroutine stays held)
// until Continue, StepInto or StepOver runs it on. While it exists it is its
// manager's active debugger; the manager detaches it when it goes first.
// Main thread only.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script.AngelScript/AngelScriptForward.h"
#include "Foundation/Script/ScriptManager.h"

namespace foundation::script::angelscript
{

class AngelScriptManager;
struct CallArguments;

class AngelScriptDebugger final : public IScriptDebugger
{
public:
    enum class StepMode : i32
    {
        Continue = 0,
        Into = 1,
        Over = 2,
    };

    struct Breakpoint
    {
        // As the engine names the section; compared byte for byte.
        core::String section;
        i32 line = 0;
    };

    // A value kept for CaptureObject until the next resume.
    struct CapturedObject
    {
        u64 id = 0;
        core::Variant value;
    };

    // Becomes the manager's active debugger.
    explicit AngelScriptDebugger(AngelScriptManager* manager);
    // Ends what it holds (a held coroutine is dropped, a held call aborted),
    // reporting nothing, and stops being the active debugger.
    ~AngelScriptDebugger() override;
    AngelScriptDebugger(AngelScriptDebugger const&) = delete;
    AngelScriptDebugger& operator=(AngelScriptDebugger const&) = delete;

    // ---- the interface ----
    void SetBreakpoint(core::StringView section, i32 line) override;
    void RemoveBreakpoint(core::StringView section, i32 line) override;
    void Break() override { m_breakRequested = true; }
    void Continue() override { Resume(StepMode::Continue); }
    void StepInto() override { Resume(StepMode::Into); }
    void StepOver() override { Resume(StepMode::Over); }
    core::Array<ScriptStackFrame> CaptureStackFrames() override;
    core::Array<ScriptVariable> CaptureLocals(u32 stackLevel) override;
    core::Array<ScriptVariable> CaptureObject(u64 id) override;
    void SetListener(IScriptDebuggerListener* listener) override { m_listener = listener; }

    // ---- for the manager, the contexts and the coroutines ----
    AngelScriptManager* Manager() const noexcept { return m_manager; }
    void Resume(StepMode mode);
    // Installs the debugger's line callback for an execution of `owner`.
    void ArmOn(asIScriptContext* context, IScriptContext* owner);
    // After an execution ended suspended: true, with the pause reported, when
    // this debugger paused it. A call's argument storage is handed over with
    // it and kept until the held execution ends.
    bool Adopt(asIScriptContext* context, CallArguments* arguments = nullptr);
    // The paused context is being dropped: the pause ends as Ended.
    void Forget(asIScriptContext* context);
    // The script context is going away: a call of it that is held is aborted
    // (Ended) and it is no longer made current.
    void ForgetContext(IScriptContext* owner);
    // The manager is going away: what is held is given up without a report,
    // and afterwards the debugger touches nothing.
    void DetachFromManager();
    void FireState(ScriptDebuggerState state);
    bool IsPaused() const noexcept { return m_paused; }
    asIScriptContext* PausedContext() const noexcept { return m_pausedContext; }
    void OnLine(asIScriptContext* context);
    bool IsBreakpoint(char const* section, i32 line) const;
    u64 StoreObject(core::Variant const& value);
    core::Variant* FindObject(u64 id);
    void DescribeValue(ScriptVariable& variable, core::Variant const& value);

private:
    // Whether a line may pause now: without breakpoints, a break request or
    // a step, lines cost only the budget check.
    bool WantsLines() const noexcept { return m_breakRequested || m_stepping || !m_breakpoints.IsEmpty(); }
    // The state a pause reports: Stepped after a step or a break request.
    ScriptDebuggerState PauseState() const noexcept;
    void FreeHeldArguments();
    // Aborts a held call and returns its context to the pool.
    void ReleaseHeldCall();

    friend void DebuggerLineCallback(asIScriptContext* context, void* debugger);

    AngelScriptManager* m_manager = nullptr;
    IScriptDebuggerListener* m_listener = nullptr;
    // The script context of the held execution, made current while it
    // resumes.
    IScriptContext* m_owner = nullptr;
    asIScriptContext* m_pausedContext = nullptr;
    core::Array<Breakpoint> m_breakpoints;
    core::Array<CapturedObject> m_objects;
    u64 m_nextObjectId = 1;
    // 0 a breakpoint, 1 a step or a break request.
    i32 m_pauseReason = 0;
    StepMode m_stepMode = StepMode::Continue;
    i32 m_stepLine = -1;
    i32 m_stepDepth = 0;
    i32 m_stepDepthLimit = 0;
    bool m_paused = false;
    bool m_stepping = false;
    bool m_breakRequested = false;
    // Where the last resume started, until another line runs there.
    bool m_leavingLine = false;
    i32 m_leaveDepth = 0;
    i32 m_leaveLine = -1;
    // The argument storage of a held call, made with the manager's
    // allocator, which the debugger was made with too.
    CallArguments* m_heldArguments = nullptr;
    core::IAllocator* m_allocator = nullptr;
};

// The debugger's line callback (plain calling convention): the budget check,
// then the pause decision unless the line belongs to a coroutine's wait.
void DebuggerLineCallback(asIScriptContext* context, void* debugger);
// "null", the text in double quotes, "true"/"false", a number, the type's
// name, or "object" for a value without a type.
core::String DebugValueText(core::Variant const& value);

} // namespace foundation::script::angelscript
