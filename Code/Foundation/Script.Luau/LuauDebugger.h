#pragma once
// The Luau debugger: breakpoints by section and line, break requests, step
// into and step over, and inspection of the stopped thread. While it exists
// it is its manager's active debugger and every context's VM reports the
// lines its call and coroutine threads run to it. A stop suspends the
// running thread ("held") until Continue, StepInto or StepOver; where the
// thread cannot be suspended (inside a native call) the stop waits for the
// first line where it can.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script/ScriptManager.h"

struct lua_State;
struct lua_Debug;

namespace foundation::script
{

class LuauScriptContext;
class LuauScriptManager;

class LuauDebugger final : public IScriptDebugger
{
public:
    enum StepMode : i32
    {
        kContinue = 0,
        kStepInto = 1,
        kStepOver = 2,
    };

    struct Breakpoint
    {
        core::String section;
        i32 line = 0;
    };

    struct CapturedObject
    {
        u64 id = 0;
        core::Variant value;
    };

    // Becomes the manager's active debugger and hooks every context.
    explicit LuauDebugger(LuauScriptManager* manager);
    // Unhooks every context; a held coroutine ends, a held call thread is
    // given up.
    ~LuauDebugger() override;

    LuauDebugger(LuauDebugger const&) = delete;
    LuauDebugger& operator=(LuauDebugger const&) = delete;

    // An empty section matches a chunk without a name.
    void SetBreakpoint(core::StringView section, i32 line) override;
    void RemoveBreakpoint(core::StringView section, i32 line) override;
    // Stops at the next line a call or coroutine thread runs.
    void Break() override;
    void Continue() override;
    void StepInto() override;
    void StepOver() override;
    // Innermost first; empty when nothing is held.
    core::Array<ScriptStackFrame> CaptureStackFrames() override;
    // The locals of the frame CaptureStackFrames lists at that index, without
    // the VM's and the lowering's own.
    core::Array<ScriptVariable> CaptureLocals(u32 frameIndex) override;
    // The properties of a value shown since the last resume.
    core::Array<ScriptVariable> CaptureObject(u64 objectId) override;
    void SetListener(IScriptDebuggerListener* listener) override { m_listener = listener; }

    bool IsBreakpoint(core::StringView section, i32 line) const;
    bool HasHeldThread() const { return m_heldThread != nullptr; }
    lua_State* HeldThread() const { return m_heldThread; }
    LuauScriptContext* HeldContext() const { return m_heldContext; }
    // The thread whose stop is unwinding to its resume right now.
    lua_State* BreakingThread() const { return m_breakingThread; }
    // Whether any line could stop now: VMs report lines only then, so a
    // debugger that waits for nothing costs scripts nothing.
    bool WantsLines() const;

    // The line hook of a thread the engine is resuming.
    void OnStep(LuauScriptContext& context, lua_State* thread, lua_Debug* info);
    // A resume ended in this debugger's stop: the thread is held.
    void OnBroke(LuauScriptContext* context, lua_State* thread);
    // The context is going away: a hold on its thread ends without resuming.
    void ForgetContext(LuauScriptContext* context);
    // Gives up what it holds and unhooks; afterwards it touches nothing.
    void Release();
    // The manager is going away; afterwards the debugger touches nothing.
    void DetachFromManager();

private:
    void Resume(StepMode mode);
    // Turns the contexts' line events on or off as WantsLines changes.
    void UpdateLineEvents();
    void Stop(lua_State* thread, i32 line, i32 reason);
    void ClearHold();
    void FireState(ScriptDebuggerState state);
    u64 StoreObject(core::Variant const& value);
    core::Variant* FindObject(u64 id);
    // Locals of the level, skipping hidden names; the value of each is
    // pushed on `thread` and popped again.
    core::Array<ScriptVariable> LocalsAt(lua_State* thread, lua_Debug& level);
    void DescribeLuaValue(ScriptVariable& variable, lua_State* state, int index);
    void DescribeVariant(ScriptVariable& variable, core::Variant const& value);

    LuauScriptManager* m_manager;
    IScriptDebuggerListener* m_listener = nullptr;
    core::Array<Breakpoint> m_breakpoints;
    lua_State* m_heldThread = nullptr;
    LuauScriptContext* m_heldContext = nullptr;
    bool m_breakRequested = false;
    bool m_stepping = false;
    StepMode m_stepMode = kContinue;
    i32 m_stepLine = -1;
    i32 m_stepDepth = 0;
    i32 m_brokenLine = -1;
    i32 m_skipLine = -1;
    i32 m_skipDepth = 0;
    bool m_pendingBreak = false;
    i32 m_pendingReason = 0;
    // 0 a breakpoint, 1 a step or a break request.
    i32 m_reason = 0;
    core::Array<CapturedObject> m_objects;
    u64 m_nextObjectId = 1;
    lua_State* m_breakingThread = nullptr;
    // The innermost frame's locals, read where the thread stopped: a
    // suspended thread shows that frame as of the instruction before.
    core::Array<ScriptVariable> m_innerLocals;
    bool m_linesOn = false;
};

} // namespace foundation::script
