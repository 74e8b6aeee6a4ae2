#pragma once
// One Luau virtual machine of a manager: everything the context loads shares
// one global table. Every entry into script code runs protected, under the
// call-time budget (checked by the VM's count hook) and with the VM's memory
// counted against the manager's cap. Luau runs on LuaJIT here.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/System/CycleClock.h"
#include "Foundation/Script/ScriptContext.h"
#include "Foundation/Script.Luau/LuauScriptManager.h"

#include <cstddef>

struct lua_State;
struct lua_Debug;

namespace foundation::script
{

class LuauDebugger;
class LuauScriptDelegate;

class LuauScriptContext final : public IScriptContext
{
public:
    // Counts one entry into script code; only the outermost one starts the
    // budget clock, so nested calls share the outer call's budget.
    class VmCall
    {
    public:
        explicit VmCall(LuauScriptContext& context);
        ~VmCall();
        VmCall(VmCall const&) = delete;
        VmCall& operator=(VmCall const&) = delete;

    private:
        LuauScriptContext& m_context;
    };

    explicit LuauScriptContext(core::RefPtr<LuauScriptManager> manager);
    ~LuauScriptContext() override;

    LuauScriptContext(LuauScriptContext const&) = delete;
    LuauScriptContext& operator=(LuauScriptContext const&) = delete;

    // False when the VM could not be made (memory, or a cap below what the
    // libraries need); such a context is never handed out.
    bool IsReady() const { return m_ready; }

    // Null restores console output (the message and a line feed on stderr).
    void SetErrorHandler(IScriptErrorHandler* handler) override { m_errorHandler = handler; }
    // Ok, InvalidArgument (did not compile or load) or Unknown (the chunk's
    // top level raised). Sections are not used by this back end.
    core::ErrorCode Load(core::StringView source, core::StringView name,
                         core::Span<ScriptSection const> sections) override;
    // Every class as a chunk of its own, named by the class; a cooked class
    // loads its stored bytecode. Stops at the first failure.
    core::ErrorCode LoadBehaviorModule(core::Span<BehaviorModuleClass const> classes,
                                       core::StringView moduleName) override;
    // A LuauScriptBlob, run as the chunk "blob"; InvalidArgument for an empty
    // or foreign blob.
    core::ErrorCode LoadBlob(IScriptBlob& blob) override;
    // Through the globals table's metamethods, if a script gave it any.
    void SetGlobal(core::StringView name, core::Variant const& value) override;
    core::Variant GetGlobal(core::StringView name) override;
    bool HasFunction(core::StringView name) const override;
    // NotFound, unreported, when the global is no function; Unknown for a
    // failure, which is reported.
    core::Result<core::Variant, core::ErrorCode> Call(core::StringView name, core::Span<core::Variant> args) override;
    // className.new(args...), which must return a table.
    core::RefPtr<ScriptObject> CreateInstance(core::StringView className,
                                              core::Span<core::Variant> constructorArgs) override;

    lua_State* State() const { return m_state; }
    LuauScriptManager& Manager() const { return *m_manager; }
    // The debugger whose hook this VM carries, or null.
    LuauDebugger* Debugger() const { return m_debugger; }
    // True while a call is open and has run past the budget.
    bool OverTimeBudget() const;
    // True once the budget stopped the outermost call that is open or ended
    // last; from the stop until that call is over, every instruction stops
    // it again, inside protected calls too.
    bool BudgetStopped() const { return m_budgetStopped; }
    // A resume status that counts a thread finishing or yielding after a
    // budget stop as failed: a script that caught the stop must not seem to
    // have ended well.
    int StatusAfterBudget(int status) const;
    f64 CallBudgetSeconds() const { return m_manager->Budget().callSeconds; }
    u64 MemoryInUse() const { return m_memoryInUse; }

    // What the binding of reflected types found last, to find it again by
    // pointer comparisons. Keys are interned strings kept by the member
    // table that holds them. The payload is a live reflected value: its
    // finalizer forgets it, and so does the freeing of its block when the
    // finalizer could not run.
    struct BindingLookups
    {
        // The property read last through a type's "__index", and its entry.
        void const* propertyKey = nullptr;
        void const* propertyEntry = nullptr;
        // The method found last, and the type of the member table holding
        // it; the method itself is kept by that type's "__index".
        void const* methodKey = nullptr;
        core::TypeInfo const* methodType = nullptr;
        // The userdata block that passed as a reflected value last, and its value.
        void const* payloadBlock = nullptr;
        core::Variant* payload = nullptr;
    };
    BindingLookups& Lookups() { return m_lookups; }

    // Runs `body` on the main state inside a protected call, a call scope on
    // this context and a VmCall; a Lua error raised anywhere in it (script
    // code, a metamethod, running out of memory while pushing) ends it. The
    // main stack is as before afterwards, with the error value on top when
    // the result is not 0. Everything that touches the VM outside script
    // code goes through here: an unprotected Lua error ends the process.
    template <class Body>
    int RunProtected(Body& body)
    {
        return RunProtectedCall([](lua_State* state, void* data) { (*static_cast<Body*>(data))(state); }, &body);
    }
    int RunProtectedCall(void (*body)(lua_State*, void*), void* data);

    // Threads for calls, pooled last in, first out. Call inside protected code.
    lua_State* AcquireThread();
    // Empties a thread that finished and pools it.
    void ReleaseThread(lua_State* thread);
    // Unpins a thread that failed or was left suspended: LuaJIT cannot
    // resume or reset it.
    void DiscardThread(lua_State* thread);
    // The function and its count - 1 arguments on top of the main stack run
    // on a pooled thread. Leaves exactly one value on the main stack: the
    // first result (nil for none) with 0, or the error value with a non-zero
    // status. Call inside RunProtected, whose call scope and VmCall it runs
    // under.
    int RunCallable(int count);
    // lua_resume of a call or coroutine thread of this VM; while a debugger
    // is attached the thread reaches its step hook for the length of the
    // resume (threads resumed otherwise, the main state and coroutines a
    // script makes itself never stop). The caller holds the call scope and a
    // VmCall.
    int ResumeThread(lua_State* thread, int count);

    // Pushes the converted arguments (protected code only) and gives their
    // count.
    int PushArguments(lua_State* state, core::Span<core::Variant const> args);
    // RunCallable inside protected code: a failure raises its error on, the
    // first result goes to `result` (nil leaves it empty).
    void RunCallableInto(int count, core::Variant& result);
    // Runs `body(state, result)` protected; false from it (nothing to call)
    // gives NotFound, a raised error is reported as a runtime error under
    // `section` and gives Unknown.
    template <class Body>
    core::Result<core::Variant, core::ErrorCode> RunReportedCall(core::StringView section, Body& body)
    {
        bool found = false;
        core::Variant result;
        auto run = [&](lua_State* state) { found = body(state, result); };
        if (RunProtected(run) != 0)
        {
            ReportTopOfStack(ScriptErrorKind::Runtime, section);
            return core::ErrorCode::Unknown;
        }
        if (!found)
            return core::ErrorCode::NotFound;
        return result;
    }

    core::ErrorCode LoadCompiledChunk(void const* bytes, usize size, core::StringView name);
    // The stored form of a LuauScriptBlob (binary serializer).
    core::ErrorCode LoadSerializedBlobChunk(core::Span<std::byte const> data, core::StringView name);

    // A runtime error without a stack takes the one the last failed call
    // left; the line is parsed from the message.
    void ReportError(ScriptErrorKind kind, core::StringView section, core::StringView message,
                     core::Span<ScriptStackFrame const> stack);
    // Reports the string on top of the main stack (empty when it is not a
    // string) and pops it.
    void ReportTopOfStack(ScriptErrorKind kind, core::StringView section);
    // A runtime error with the message on top of a failed thread (empty when
    // it is not a string) and that thread's stack.
    void ReportThreadFailure(lua_State* thread, core::StringView section);
    // Innermost script frame first; native frames are skipped.
    core::Array<ScriptStackFrame> StackOf(lua_State* thread);
    // The stack of a thread that failed, its error value on top.
    core::Array<ScriptStackFrame> FailedStackOf(lua_State* thread);
    // The digits after the first ':' whose run of digits ends in another
    // ':' ("chunk:12: text" gives 12), or -1.
    static i32 MessageLine(core::StringView message);

    void TrackDelegate(LuauScriptDelegate* delegate);
    void UntrackDelegate(LuauScriptDelegate* delegate);

    // The debugger's hook: line events, while it wants them, reach it.
    void InstallDebugHooks(LuauDebugger* debugger);
    void RemoveDebugHooks();
    void SetLineEvents(bool on) { SetHook(on); }

    // Engine to script: exactly one value pushed on `state` (any thread of
    // this VM). May raise a Lua error (memory): protected code only.
    void PushVariant(lua_State* state, core::Variant const& value);
    // Script to engine, without popping. A function becomes a new delegate.
    // May raise a Lua error (memory): protected code only.
    core::Variant ToVariant(lua_State* state, int index);
    // For a receiver of type `hint` (null: none): containers from tables,
    // numbers in the hinted numeric type, member references detached.
    core::Variant ToVariantForParam(lua_State* state, int index, core::TypeInfo const* hint);

    // The VM's allocation function: counts every byte and refuses growth past
    // the manager's cap.
    static void* Allocate(void* context, void* block, usize oldSize, usize newSize);

private:
    static void VmHook(lua_State* state, lua_Debug* info);
    void ResolveCallStart() const;
    // The start of the outermost entry into script code, from which the
    // budget counts, and the end of any entry, after which the outermost's
    // checks go back to their usual pace. VmCall and the direct call share
    // them.
    void StartOutermostCall();
    void EndCall();
    static void BudgetInterrupt(lua_State* state, int gc);
    static int SetUpState(lua_State* state);
    // Count events every kBudgetCheckInstructions, or every instruction
    // while a stopped call is open; line events while `lines`.
    void SetHook(bool lines);
    bool IsStepping(lua_State* thread) const;
    // Call through a protected entry, which Call skips when nothing on its
    // way can raise: the global read through a pinned name without
    // metamethods, bool or number arguments, a pooled thread.
    core::Result<core::Variant, core::ErrorCode> ProtectedCall(core::StringView name, core::Span<core::Variant> args);
    // Call's ways without a protected entry: the first, which takes the
    // thread; every other; and the rarer turns, out of line.
    core::Result<core::Variant, core::ErrorCode> FirstDirectCall(core::StringView name, core::Span<core::Variant> args);
    core::Result<core::Variant, core::ErrorCode> DirectCall(lua_State* thread, core::StringView name,
                                                            core::Span<core::Variant> args);
    bool PushDirectNumber(lua_State* thread, core::Variant const& arg);
    core::Result<core::Variant, core::ErrorCode> NoDirectFunction(lua_State* thread, int top, core::StringView name,
                                                                  core::Span<core::Variant> args);
    core::Result<core::Variant, core::ErrorCode> DirectCallResult(lua_State* thread, core::StringView name);
    core::Result<core::Variant, core::ErrorCode> DirectCallFailed(lua_State* thread, int status,
                                                                  core::StringView name);
    // The registry reference of the interned name, or LUA_NOREF.
    int PinnedName(core::StringView name) const;
    void PinName(core::StringView name);

    // The globals startCoroutine, waitSeconds and waitUntil.
    void InstallCoroutineApi();
    // Enums first, then the class types CollectEmittableTypes picks.
    void EmitRegisteredTypes();
    void EmitType(core::TypeInfo const& type);
    void EmitEnum(core::TypeInfo const& type);

    core::RefPtr<LuauScriptManager> m_manager;
    lua_State* m_state = nullptr;
    IScriptErrorHandler* m_errorHandler = nullptr;
    // The stack of the last failed call, consumed by the next report.
    core::Array<ScriptStackFrame> m_lastStack;
    LuauDebugger* m_debugger = nullptr;
    // Threads being resumed by the engine while a debugger is attached.
    core::Array<lua_State*> m_steppingThreads;
    i32 m_callDepth = 0;
    // With the cycle counter as the budget's clock, an outermost call notes
    // the counter; its start in ticks is worked out at its first budget
    // check, from the counter's rate since the anchor pair.
    mutable u64 m_callStartTicks = 0;
    u64 m_callStartCycles = 0;
    mutable core::sys::CycleReading m_anchor;
    mutable bool m_callStartResolved = true;
    bool m_cycleClock = false;
    bool m_lineEvents = false;
    // The stop of the outermost call: the message of its latest raise, and
    // whether the call reported it. Cleared when the next outermost call
    // starts.
    bool m_budgetStopped = false;
    bool m_budgetStopReported = false;
    core::String m_budgetMessage;
    u64 m_memoryInUse = 0;
    BindingLookups m_lookups;
    // Not owning; detached when the context goes.
    core::Array<LuauScriptDelegate*> m_delegates;
    core::Array<lua_State*> m_freeThreads;
    // The thread of Call's direct calls, taken from the pool once and kept
    // (reset) between them; null until the first or after a failed one.
    lua_State* m_directThread = nullptr;
    // Names Call was asked for, interned in the VM and pinned in the
    // registry: the first few only.
    struct PinnedCallName
    {
        core::String name;
        // Up to sixteen of the name's bytes (NameKey), to tell it from
        // another in a few compares.
        u64 key[2] = {0, 0};
        int ref = -1;
    };
    core::Array<PinnedCallName> m_pinnedNames;
    // Registry reference of the native function RunProtectedCall enters.
    int m_protectedEntry = -1;
    // The collector's idle test: after a step that ended a cycle, idle until
    // the VM's memory grows past the collector's pause.
    bool m_gcIdle = true;
    u64 m_gcIdleUntil = 0;
    u32 m_gcPausePercent = 200;
    bool m_ready = false;

    friend class LuauScriptManager;
};

} // namespace foundation::script
