#pragma once
// The Luau back end's manager: the reflected types scripts may use, the live
// contexts, the coroutines of all of them, the active debugger, the budget
// every context reads at each check, garbage collection across contexts, and
// the tool operations (Check, CompileToBlob, the declaration text and the API
// description).
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Script/ScriptManager.h"

struct lua_State;

namespace foundation::script
{

class LuauScriptContext;
class LuauDebugger;

class LuauScriptManager final : public IScriptManager
{
public:
    // One coroutine of a context's VM, started with startCoroutine.
    struct Coroutine
    {
        LuauScriptContext* context = nullptr;
        lua_State* thread = nullptr;
        // Registry reference pinning the thread; -1 once released.
        i32 threadRef = -1;
        // Identity of the owner table given to startCoroutine, or null.
        void const* ownerTable = nullptr;
        f64 remaining = 0.0;
        // Registry reference of the waitUntil predicate; -1 when none.
        i32 predicateRef = -1;
        bool started = false;
        // Dropped at the end of the pass that marked it.
        bool cancelled = false;
    };

    // Outcomes of a resume.
    static constexpr int kFinished = 0;
    static constexpr int kSuspended = 1;
    static constexpr int kHeld = 2;
    static constexpr int kFailed = 3;

    LuauScriptManager() = default;
    // Contexts hold their manager, so none may be left; a debugger that
    // outlives the manager is detached and touches nothing afterwards.
    ~LuauScriptManager() override;

    LuauScriptManager(LuauScriptManager const&) = delete;
    LuauScriptManager& operator=(LuauScriptManager const&) = delete;

    // Once per type; a context binds the types present when it is made.
    void RegisterType(core::TypeInfo const& type) override;
    // Two types under one script name, or two methods a call cannot tell
    // apart, are logged and fail a fatal check.
    void FinalizeTypes() override;
    // Null when the context's VM cannot be made.
    core::RefPtr<IScriptContext> CreateContext() override;
    // Every problem goes to the handler: syntax errors, uses of types that
    // exist but are not bound here, and a failing load.
    bool Check(core::StringView source, core::StringView section, IScriptErrorHandler& handler) override;
    // Applies from the next check on, running calls included.
    void SetBudget(ScriptBudget const& budget) override { m_budget = budget; }
    ScriptBudget Budget() const override { return m_budget; }
    void CollectGarbage() override;
    // Collector steps within one slice shared by all contexts; never starts a
    // cycle, every context whose collector is mid-cycle gets at least one step.
    void StepGarbage(f64 seconds) override;
    // Every coroutine once: the first slice of one started before this pass,
    // the next slice of one whose wait ran out or whose predicate holds.
    // Coroutines started during the pass wait for the next; a call from
    // inside a coroutine does nothing.
    void AdvanceCoroutines(f64 deltaSeconds) override;
    // Ends the coroutines started with the object's table as owner.
    void CancelCoroutinesFor(ScriptObject& object) override;
    // Coroutines and a debugger, as the AngelScript back end.
    u32 Capabilities() const override { return 27; }
    // The classes and enums the binding gives scripts, for tools.
    core::Array<ScriptApiType> DescribeBoundApi() const override;
    // "engine.d.luau": the bound surface as Luau declarations.
    ScriptDeclarations Declarations() const override;
    // Becomes the active debugger; a debugger made before is released from
    // what it holds and detached.
    core::UniquePtr<IScriptDebugger> CreateDebugger() override;
    // InvalidArgument when the source does not compile or its bytecode does
    // not load; nothing is reported.
    core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> CompileToBlob(core::StringView source,
                                                                           core::StringView name) override;
    core::RefPtr<IScriptBlob> CreateBlob() override;

    core::Span<core::TypeInfo const* const> RegisteredTypes() const { return {m_types.Data(), m_types.Size()}; }
    core::Span<LuauScriptContext* const> Contexts() const { return {m_contexts.Data(), m_contexts.Size()}; }
    void TrackContext(LuauScriptContext* context);
    void UntrackContext(LuauScriptContext* context);

    LuauDebugger* ActiveDebugger() const { return m_activeDebugger; }
    void SetActiveDebugger(LuauDebugger* debugger) { m_activeDebugger = debugger; }

    // Appended to the running list, or to the pending one during a pass.
    void AddCoroutine(Coroutine const& coroutine);
    // The live record of that thread, running list first; null when none.
    Coroutine* FindCoroutine(lua_State* thread);
    // Ends every coroutine of a context that is going away.
    void DropCoroutinesOf(LuauScriptContext* context);
    // A held coroutine's thread ran on after the debugger resumed it: a
    // finished or failed one is dropped. Gives the outcome.
    int ContinueCoroutine(lua_State* thread, int status);
    // Drops the record of `thread`: at once outside a pass, else its
    // references are released and it goes at the end of the pass.
    void DropCoroutine(lua_State* thread);
    // The outcome of a resume of `thread` that gave `status`.
    int ClassifyResume(lua_State* thread, int status) const;
    u32 CoroutineCount() const { return static_cast<u32>(m_coroutines.Size() + m_pendingCoroutines.Size()); }

private:
    // Resumes a coroutine and settles its record; false once it is gone.
    bool ResumeCoroutine(lua_State* thread);
    // Reports a failure or tells the debugger of a break; true when the
    // record is to be dropped.
    bool ProcessCoroutineResume(lua_State* thread, int outcome);
    // The predicate's verdict: 1 true, 0 false, -1 failed (reported).
    int EvaluatePredicate(Coroutine& coroutine);
    void ReleaseCoroutine(Coroutine& coroutine);
    void SettleCoroutines();

    core::Array<Coroutine> m_coroutines;
    bool m_advancing = false;
    core::Array<Coroutine> m_pendingCoroutines;
    core::Array<core::TypeInfo const*> m_types;
    // Creation order, not owning.
    core::Array<LuauScriptContext*> m_contexts;
    // Not owning.
    LuauDebugger* m_activeDebugger = nullptr;
    ScriptBudget m_budget;
};

} // namespace foundation::script
