/*
 * Runs one AngelScript engine on behalf of the script interface: sets it up on the capped heap,
 * builds and checks modules, limits how long a call may run, and recycles engine contexts. A build
 * first passes through source scans and a trial in a child process, while engine messages collect
 * in a list that the caller of the build then empties. During execution a line callback counts
 * lines and now and then compares the elapsed time with the budget; a stop is remembered by
 * context until the caller takes it. Contexts that have run either stay prepared in a warm slot
 * for their function or go back through the engine's callbacks to a small pool. Teardown runs in
 * the reverse direction, from warm slots to pool to engine, and that order matters.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/System/CycleClock.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Script.AngelScript/AngelScriptBlob.h"
#include "Foundation/Script.AngelScript/AngelScriptContext.h"
#include "Foundation/Script.AngelScript/AngelScriptDebugger.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.AngelScript/AngelScriptMemory.h"
#include "Foundation/Script.AngelScript/AngelScriptSourceScan.h"
#include "Foundation/Script.AngelScript/AngelScriptString.h"
#include "Foundation/Script.AngelScript/AngelScriptTrialBuild.h"
#include "Foundation/Script.AngelScript/AngelScriptTrialRecord.h"
#include "Foundation/Script/BackendRegistry.h"

#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <array>
#include <cstring>

namespace foundation::script::angelscript
{

using namespace AngelScript;

namespace
{

// Compiled into checked modules as a section of its own. The assertion below pins the length
// without the closing NUL, so a change to this text needs the number changed with it.
constexpr char kPrelude[] =
    "namespace Coroutine { void waitUntil(CoroutinePredicate@ pred) { while (!pred()) { wait(0.0f); } } }\n";
static_assert(sizeof(kPrelude) - 1 == 101);

constexpr char kPreludeSection[] = "__coroutine_support";
// Limits idle contexts, not contexts in use: with 8 waiting, the next one returned is released
// instead of stored.
constexpr u32 kContextPoolSize = 8;
// A build that takes longer in the child is not refused for it (it is then
// built in this process): a lock some other thread held at the fork, which
// the child can never take, looks alike. The sanitizer build's allocator
// does not guard its locks across a fork.
constexpr u32 kTrialBuildMilliseconds = 10000;
constexpr i32 kLinesPerBudgetCheck = 256;

constexpr char kValueHandleMessage[] = "Object handle is not supported for this type";
constexpr char kValueHandleHint[] =
    " (Float3, Color, Guid, Entity, Scene and the other plain types are values: write 'Color tint', not 'Color@ "
    "tint', and 'tint = c', not '@tint = c')";
static_assert(sizeof(kValueHandleMessage) - 1 == 44);
static_assert(sizeof(kValueHandleHint) - 1 == 146);

core::StringView ManagerViewOf(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text));
}

void WriteError(core::StringView text)
{
    core::sys::ConsoleWriteError(text.Data(), text.Size());
}

// Every outermost execution notes when it began, and most end long before a
// budget check reads that back. Where the processor's cycle counter is the
// system's own clock, the start is that counter; a check turns the cycles
// since then into ticks at the rate the two kept between the process's
// first reading and this one.
struct CycleClock
{
    bool usable = false;
    core::sys::CycleReading first;
};

CycleClock const& ProcessCycleClock() noexcept
{
    // Initialised on the first call and fixed from then on. The manager's constructor makes that
    // call, so this base reading is taken before that manager runs any script.
    static CycleClock const clock = []
    {
        CycleClock made;
        made.usable = core::sys::CycleCounterIsTheClock();
        made.first.ticks = core::sys::GetTicks();
        made.first.cycles = core::sys::ReadCycles();
        return made;
    }();
    return clock;
}

} // namespace

// ---- free functions of the module ----

core::StringView AngelScriptCoroutineModulePrelude()
{
    return core::StringView(reinterpret_cast<char8_t const*>(kPrelude), sizeof(kPrelude) - 1);
}

i32 AngelScriptBytecodeVersion()
{
    return ANGELSCRIPT_VERSION;
}

// Gives null both for a manager of another backend and for an AngelScript manager whose engine
// could not be made.
void* AngelScriptEngineHandle(IScriptManager& manager)
{
    auto* angelScript = dynamic_cast<AngelScriptManager*>(&manager);
    return angelScript != nullptr ? angelScript->Engine() : nullptr;
}

// The comparison is for the whole text, so a message that merely contains the sentence stays as it
// is. On a match the result is 44 + 146 = 190 characters.
core::String AngelScriptMessageText(core::StringView text)
{
    core::String result(text);
    if (text == ManagerViewOf(kValueHandleMessage))
        result.Append(ManagerViewOf(kValueHandleHint));
    return result;
}

core::RefPtr<IScriptManager> CreateScriptManager(core::IAllocator& allocator)
{
    return core::MakeRef<AngelScriptManager>(allocator);
}

void RegisterAngelScriptBackend()
{
    ScriptBackendDesc desc;
    desc.language = core::String(u8"angelscript");
    desc.displayName = core::String(u8"AngelScript");
    desc.extensions.PushBack(core::String(u8"as"));
    desc.factory = [](core::IAllocator& allocator) { return CreateScriptManager(allocator); };
    ScriptBackendRegistry::Get().Register(static_cast<ScriptBackendDesc&&>(desc));
}

// ---- construction and teardown ----

AngelScriptManager::AngelScriptManager()
    : m_types(MemoryAllocator()), m_declaredTypes(MemoryAllocator()), m_bindings(MemoryAllocator()),
      m_typeIndex(MemoryAllocator()), m_declaredByType(MemoryAllocator()), m_declaredById(MemoryAllocator()),
      m_capturedMessages(MemoryAllocator()), m_coroutines(MemoryAllocator()), m_readyCoroutines(MemoryAllocator()),
      m_contextPool(MemoryAllocator())
{
    // Before the first engine: the library takes every block from the
    // capped heap, and mixing heaps would free blocks it never counted.
    memory::Install();
    // The heap is shared by the whole process, so this replaces whatever cap an earlier manager
    // set.
    memory::SetCap(m_budget.memoryBytes);
    m_startInCycles = ProcessCycleClock().usable;
    // The function-local static makes this run once per process, however many managers are
    // constructed.
    static bool const prepared = []
    {
        asPrepareMultithread(nullptr);
        return true;
    }();
    (void)prepared;

    m_engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    // The manager still exists after this, with a null engine. That is why operations such as
    // Check and CollectGarbage test the engine before using it.
    if (m_engine == nullptr)
    {
        core::Logf(core::LogLevel::Error, u8"Script", u8"AngelScript: the library made no engine (version {})",
                   static_cast<i32>(ANGELSCRIPT_VERSION));
        return;
    }
    // Installed before anything is registered, so complaints about the registrations below are
    // heard. No capture is active yet, so they go to the console.
    m_engine->SetMessageCallback(asFUNCTION(OnMessage), this, asCALL_CDECL);
    // Globals are initialised by the context after the build, under the budget.
    m_engine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, 0);
    // These two limits turn runaway recursion into a script exception before the stack can grow
    // without bound.
    m_engine->SetEngineProperty(asEP_MAX_CALL_STACK_SIZE, 20000);
    m_engine->SetEngineProperty(asEP_MAX_STACK_SIZE, 1048576);

    // The string type has to exist before its id can be looked up. The `true` given to the array
    // registration makes it the default array type, so scripts may write `int[]`.
    RegisterScriptString(m_engine);
    m_stringTypeId = m_engine->GetTypeIdByDecl("string");
    RegisterScriptArray(m_engine, true);
    RegisterCoroutineSurface();
    RegisterDelegateSurface();
    m_engine->SetContextCallbacks(&RequestPooledContext, &ReturnPooledContext, this);
}

AngelScriptManager::~AngelScriptManager()
{
    // Must come while the context callbacks are still installed: warm contexts are returned
    // through them into the pool, which is emptied further down. After the callbacks are cleared,
    // nothing would bring those contexts there.
    DropAllCoroutines();
    ReleaseWarmContexts();
    // A debugger that outlives its manager touches nothing afterwards.
    if (m_activeDebugger != nullptr)
        m_activeDebugger->DetachFromManager();
    m_activeDebugger = nullptr;
    if (m_engine != nullptr)
    {
        // Contexts the engine wants while it shuts down are its own.
        m_engine->SetContextCallbacks(nullptr, nullptr, nullptr);
        // A context holds a reference to its engine, so the pooled ones are let go before the
        // engine is shut down.
        for (asIScriptContext* context : m_contextPool)
            context->Release();
        m_contextPool.Clear();
        m_engine->ShutDownAndRelease();
        m_engine = nullptr;
    }
    // The engine referred to the records until it was gone.
    for (Binding* binding : m_bindings)
        MemoryAllocator().Delete(binding);
    m_bindings.Clear();
}

// ---- contract operations ----

core::RefPtr<IScriptContext> AngelScriptManager::CreateContext()
{
    FinalizeTypes();
    u32 const number = m_nextContextId++;
    return core::MakeRef<AngelScriptContext>(MemoryAllocator(), core::RefPtr<AngelScriptManager>(this), number);
}

core::UniquePtr<IScriptDebugger> AngelScriptManager::CreateDebugger()
{
    // It shows values of any type.
    CompleteBinding();
    core::IAllocator& allocator = MemoryAllocator();
    return core::UniquePtr<IScriptDebugger>(allocator.New<AngelScriptDebugger>(this), &allocator);
}

// The memory cap applies at once. The time limit is read at each budget check, so a call already
// running is measured against the new value from its original start; once it has been marked
// expired, a larger budget does not revive it here.
void AngelScriptManager::SetBudget(ScriptBudget const& budget)
{
    m_budget = budget;
    memory::SetCap(budget.memoryBytes);
}

ScriptBudget AngelScriptManager::Budget() const
{
    return m_budget;
}

u32 AngelScriptManager::Capabilities() const
{
    return 27;
}

void AngelScriptManager::CollectGarbage()
{
    if (m_engine == nullptr)
        return;
    // One full cycle runs to its end regardless of time; StepGarbage is the variant that spreads
    // the work.
    m_engine->GarbageCollect(asGC_FULL_CYCLE, 1);
}

// Bounded twice: by time, and by one step for each object the collector knew at the start. With a
// frequency of 1000000 ticks per second, 0.002 seconds gives a limit of 2000 ticks. Zero or
// negative seconds give a limit of 0 and no step runs. The clock is read between steps, so a
// single long step can pass the limit.
void AngelScriptManager::StepGarbage(f64 seconds)
{
    if (m_engine == nullptr)
        return;
    asUINT known = 0;
    m_engine->GetGCStatistics(&known);
    u64 const start = core::sys::GetTicks();
    if (known == 0)
        return;
    f64 const ticks = seconds * static_cast<f64>(core::sys::GetTickFrequency());
    u64 const limit = ticks > 0.0 ? static_cast<u64>(ticks) : 0;
    for (asUINT step = 0; step < known && core::sys::GetTicks() - start < limit; ++step)
        m_engine->GarbageCollect(asGC_ONE_STEP | asGC_DESTROY_GARBAGE | asGC_DETECT_GARBAGE, 1);
}

// Null means there was no engine or no module, and no capture was started. Otherwise the module
// comes back even when the build failed, and the caller has two duties: end the message capture
// and discard the module. `buildResult` is negative on failure.
asIScriptModule* AngelScriptManager::BuildCheckedModule(char const* moduleName, core::StringView source,
                                                        core::StringView name, int& buildResult)
{
    buildResult = asERROR;
    if (m_engine == nullptr)
        return nullptr;
    ScriptSection const checked{name, source};
    BindNamedBy({&checked, 1});
    // Replaces a module left under the same name, so nothing from an earlier build takes part in
    // this one.
    asIScriptModule* module = m_engine->GetModule(moduleName, asGM_ALWAYS_CREATE);
    if (module == nullptr)
        return nullptr;
    // The library reads the section name up to a NUL, which a view does not promise, hence the
    // copy.
    core::String const sectionName(name);
    // The library measures a section of length 0 up to a NUL, which a view
    // need not have.
    char const* code = source.IsEmpty() ? "" : reinterpret_cast<char const*>(source.Data());
    module->AddScriptSection(reinterpret_cast<char const*>(sectionName.Data()), code, source.Size());
    // Kept apart from the user's section so that line numbers in messages about the user's source
    // do not shift.
    module->AddScriptSection(kPreludeSection, kPrelude, sizeof(kPrelude) - 1);
    // Must precede CaptureRefusedBuild: beginning a capture empties the list, and the reasons for
    // a refusal are put into that same list.
    BeginMessageCapture();
    // A refused source never reaches Build in this process; it is reported as an ordinary build
    // error.
    buildResult = CaptureRefusedBuild(module, {&checked, 1}, false) ? asERROR : module->Build();
    return module;
}

bool AngelScriptManager::Check(core::StringView source, core::StringView name, IScriptErrorHandler& handler)
{
    if (m_engine == nullptr)
        return false;
    // The property belongs to the engine, not to the module, so the old value is put back on both
    // ways out. It is 0 during the build so that checking a source does not run its global
    // initialisers.
    asPWORD const initGlobals = m_engine->GetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD);
    m_engine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, 0);
    int built = asERROR;
    asIScriptModule* module = BuildCheckedModule("__check", source, name, built);
    if (module == nullptr)
    {
        m_engine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, initGlobals);
        return false;
    }
    EndMessageCapture(&handler, ScriptErrorKind::Compile);
    m_engine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, initGlobals);
    module->Discard();
    // Warnings reach the handler but do not make the check fail; a negative build result does.
    return built >= 0;
}

// InvalidArgument means the source did not build; Internal means the engine, the module or the
// blob could not be had. There is no handler here, so error texts go to the console and warnings
// are dropped.
core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> AngelScriptManager::CompileToBlob(core::StringView source,
                                                                                           core::StringView name)
{
    int built = asERROR;
    asIScriptModule* module = BuildCheckedModule("__blobcompile", source, name, built);
    if (module == nullptr)
        return core::ErrorCode::Internal;
    m_capturingMessages = false;
    for (CapturedMessage const& message : m_capturedMessages)
    {
        if (!message.warning)
            WriteError(message.text.View());
    }
    m_capturedMessages.Clear();
    if (built < 0)
    {
        module->Discard();
        return core::ErrorCode::InvalidArgument;
    }
    // Taken before the discard, since the compiled code goes away with the module.
    core::RefPtr<IScriptBlob> blob = AngelScriptBlobFromModule(module, MemoryAllocator());
    module->Discard();
    if (!blob)
        return core::ErrorCode::Internal;
    return blob;
}

core::RefPtr<IScriptBlob> AngelScriptManager::CreateBlob()
{
    return core::MakeRef<AngelScriptScriptBlob>(MemoryAllocator(), MemoryAllocator());
}

// ---- engine messages ----

void OnMessage(asSMessageInfo const* message, void* manager)
{
    // Information messages are dropped here, so they appear neither on the console nor in a
    // capture.
    if (message == nullptr || manager == nullptr || message->type == asMSGTYPE_INFORMATION)
        return;
    auto& self = *static_cast<AngelScriptManager*>(manager);
    char const* text = message->message != nullptr ? message->message : "";
    // Outside a capture the library's text is written at once and unchanged; the hint about value
    // types is added to captured messages alone.
    if (!self.m_capturingMessages)
    {
        WriteError(ManagerViewOf(text));
        return;
    }
    AngelScriptManager::CapturedMessage& captured = self.m_capturedMessages.EmplaceBack();
    captured.section = core::String(ManagerViewOf(message->section));
    captured.line = message->row;
    // Columns count from 1. A column of 0 or less means none is known and is stored as -1.
    captured.column = message->col >= 1 ? message->col : -1;
    captured.text = AngelScriptMessageText(ManagerViewOf(text));
    captured.warning = message->type == asMSGTYPE_WARNING;
}

namespace
{

bool ReturnsNothing(asIScriptFunction const* function, core::StringView name)
{
    return function != nullptr && function->GetReturnTypeId() == asTYPEID_VOID &&
           ManagerViewOf(function->GetName()) == name;
}

// Whether the engine binds a function, method or funcdef under `name` that
// returns nothing.
bool EngineReturnsNothing(core::StringView name, void* user)
{
    // The user pointer is the manager: CaptureRefusedBuild passes this function together with
    // `this` to the source scan.
    auto* const manager = static_cast<AngelScriptManager*>(user);
    asIScriptEngine const* const engine = manager->Engine();
    if (engine == nullptr)
        return false;
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i)
    {
        if (ReturnsNothing(engine->GetGlobalFunctionByIndex(i), name))
            return true;
    }
    for (asUINT i = 0; i < engine->GetFuncdefCount(); ++i)
    {
        asITypeInfo const* funcdef = engine->GetFuncdefByIndex(i);
        if (funcdef != nullptr && ManagerViewOf(funcdef->GetName()) == name &&
            funcdef->GetFuncdefSignature() != nullptr &&
            funcdef->GetFuncdefSignature()->GetReturnTypeId() == asTYPEID_VOID)
            return true;
    }
    for (asUINT i = 0; i < engine->GetObjectTypeCount(); ++i)
    {
        asITypeInfo const* type = engine->GetObjectTypeByIndex(i);
        for (asUINT m = 0; type != nullptr && m < type->GetMethodCount(); ++m)
        {
            if (ReturnsNothing(type->GetMethodByIndex(m, false), name))
                return true;
        }
    }
    // A type not bound yet may hold one.
    if (manager->HasWaitingTypes() && manager->WaitingTypesMayBindVoid(name))
    {
        // The tables searched above hold bound types, so the waiting ones are bound and the search
        // starts over. This comes last, so a name already found forces no binding.
        manager->CompleteBinding();
        return EngineReturnsNothing(name, user);
    }
    return false;
}

} // namespace

// True means the module must not be built here, and at least one captured message then says why.
// The stages go from the nesting scan, over the record of finished trials, to a trial in a child
// process, and to a search for the cause if that trial was stopped. Call it inside a message
// capture.
bool AngelScriptManager::CaptureRefusedBuild(asIScriptModule* module, core::Span<ScriptSection const> sources,
                                             bool includesBlanked)
{
    // The text is moved out of `found`, so the refusal must not be read again after this call.
    auto const capture = [this](ScriptSection const& section, SourceRefusal& found)
    {
        CapturedMessage& message = m_capturedMessages.EmplaceBack();
        message.section = core::String(section.name);
        message.line = found.line;
        message.text = std::move(found.text);
    };
    bool refused = false;
    // Every section is scanned before the return, so all of them report their excess nesting in
    // one go. A source refused here is not given to the compiler even in the child.
    for (ScriptSection const& section : sources)
    {
        SourceRefusal found = FindExcessNesting(section.text);
        if (found.line == 0)
            continue;
        capture(section, found);
        refused = true;
    }
    if (refused)
        return true;
    // A build whose every input is as it was when a trial of it finished
    // finishes again.
    TrialKey key;
    // Without a key the trial takes place every time and its outcome is not recorded.
    bool const keyed = TrialKeyFor(module, sources, includesBlanked, key);
    if (keyed && TrialRecorded(key))
        return false;
    // A finished trial is the one outcome worth recording. Unknown may come from a passing
    // condition such as the time limit, so the same source is tried again next time.
    TrialBuild const trial = TrialBuildInChild(module, kTrialBuildMilliseconds);
    if (keyed && trial == TrialBuild::Finished)
        RecordTrial(key);
    if (trial == TrialBuild::Unknown)
        core::Logf(core::LogLevel::Warning, u8"Script",
                   u8"AngelScript: '{}' could not be tried in a child process first; it is built in this one",
                   sources.IsEmpty() ? core::StringView() : sources[0].name);
    // Finished and Unknown both go on to the real build; Unknown has merely left a warning in the
    // log.
    if (trial != TrialBuild::Stopped)
        return false;
    // The scan names the line of the likeliest cause; a name declared in one
    // section may be used in another.
    DeclaredNames declared;
    for (ScriptSection const& section : sources)
        CollectDeclaredNames(section.text, declared);
    bool explained = false;
    for (ScriptSection const& section : sources)
    {
        SourceRefusal found =
            FindRefusedConstruct(section.text, declared, EngineVoidNames{&EngineReturnsNothing, this});
        if (found.line == 0)
            continue;
        capture(section, found);
        explained = true;
    }
    if (!explained)
    {
        CapturedMessage& message = m_capturedMessages.EmplaceBack();
        message.section = core::String(sources.IsEmpty() ? core::StringView() : sources[0].name);
        message.line = 1;
        message.text = core::String(u8"the compiler ended abnormally on this source; it is not built");
    }
    return true;
}

void AngelScriptManager::BeginMessageCapture()
{
    m_capturedMessages.Clear();
    m_capturingMessages = true;
}

void AngelScriptManager::EndMessageCapture(IScriptErrorHandler* handler, ScriptErrorKind kind)
{
    // Switched off before the handler runs. A message the engine raises from inside the handler
    // then goes to the console instead of growing the list this loop is walking.
    m_capturingMessages = false;
    for (CapturedMessage const& message : m_capturedMessages)
    {
        if (handler != nullptr)
        {
            ScriptError error;
            // A warning stays a warning whatever kind the caller asked for; `kind` applies to the
            // rest.
            error.kind = message.warning ? ScriptErrorKind::Warning : kind;
            error.section = message.section.View();
            error.line = message.line;
            error.text = message.text.View();
            handler->OnError(error);
        }
        else if (!message.warning)
        {
            WriteError(message.text.View());
        }
    }
    m_capturedMessages.Clear();
}

// ---- the budget ----

u64 AngelScriptManager::TicksNow() noexcept
{
    return core::sys::GetTicks();
}

// `m_executeStart` holds cycles or ticks depending on `m_startInCycles`, so the code that sets the
// start must follow the same flag. Mixing the two units would make the difference meaningless.
u64 AngelScriptManager::TicksSinceExecuteStart() const noexcept
{
    u64 const now = core::sys::GetTicks();
    if (!m_startInCycles)
        return now - m_executeStart;
    // Read next to `now` so that both describe the same moment. If 3000 cycles and 1000 ticks have
    // passed since the first reading, the rate is 3 to 1, and a start 600 cycles ago comes out as
    // 200 ticks.
    u64 const cycles = core::sys::ReadCycles();
    return core::sys::CyclesToTicks(m_executeStart, ProcessCycleClock().first, {cycles, now});
}

// True means the context has been told to stop. The clock is consulted at every 256th counted
// line; a call made in between just adds one to the count. Outside any execution it does nothing.
bool AngelScriptManager::RunBudgetCheck(asIScriptContext* context)
{
    if (m_executeDepth == 0)
        return false;
    if (!m_budgetExpired)
    {
        if (++m_linesSinceCheck < kLinesPerBudgetCheck)
            return false;
        m_linesSinceCheck = 0;
        f64 const elapsed =
            static_cast<f64>(TicksSinceExecuteStart()) / static_cast<f64>(core::sys::GetTickFrequency());
        // Time equal to the budget is still allowed: with 2.0 seconds, a check at exactly 2.0 goes
        // on and one at 2.01 stops. A budget of 0 stops at the first check that measures any time
        // at all.
        if (m_budget.callSeconds >= elapsed)
            return false;
        // Stays set for later checks, so when one context has been aborted, an outer one that
        // continues is stopped at its next line as well.
        m_budgetExpired = true;
        // The callback's count test alone then sends every line here.
        m_linesSinceCheck = kLinesPerBudgetCheck;
    }
    // Lets TakeBudgetStop tell this abort from one with another cause. It holds one context, the
    // latest stopped.
    m_budgetStoppedContext = context;
    if (context != nullptr)
        context->Abort();
    return true;
}

void BudgetLineCallback(asIScriptContext* context, void* manager)
{
    // Runs for every line: the count alone until a check is due, with the
    // check out of line so that this stays a leaf. An expired budget holds
    // the count at the check, so every line goes on to it; a line outside
    // any execution may count, as the outermost start resets the count and
    // the check itself does nothing there.
    auto* self = static_cast<AngelScriptManager*>(manager);
    if (self == nullptr)
        return;
    // Stops one short because RunBudgetCheck adds the last line itself. Starting from 0, 255 lines
    // bring the count to 255 here; the 256th goes on to the check, which raises it to 256 and
    // reads the clock.
    if (self->m_linesSinceCheck < kLinesPerBudgetCheck - 1)
    {
        ++self->m_linesSinceCheck;
        return;
    }
    self->RunBudgetCheck(context);
}

void AngelScriptManager::ArmBudget(asIScriptContext* context)
{
    if (context != nullptr)
        context->SetLineCallback(asFUNCTION(BudgetLineCallback), this, asCALL_CDECL);
}

// A context has a single line callback, so the debugger's arming takes the place of the budget's.
// StopIfOverBudget offers the same check to code that occupies the callback instead.
void AngelScriptManager::ArmExecution(asIScriptContext* context, IScriptContext* owner)
{
    if (m_activeDebugger != nullptr)
        m_activeDebugger->ArmOn(context, owner);
    else
        ArmBudget(context);
}

bool AngelScriptManager::StopIfOverBudget(asIScriptContext* context)
{
    return RunBudgetCheck(context);
}

// Answers true once per stop, because asking clears the record. A null context never matches.
bool AngelScriptManager::TakeBudgetStop(asIScriptContext* context)
{
    if (m_budgetStoppedContext == nullptr || m_budgetStoppedContext != context)
        return false;
    m_budgetStoppedContext = nullptr;
    return true;
}

core::String AngelScriptManager::BudgetStopMessage() const
{
    return core::Format(u8"script call stopped: ran past its {} s budget", m_budget.callSeconds);
}

core::String AngelScriptManager::TooManyParametersMessage(asIScriptFunction* function)
{
    char const* name = function != nullptr ? function->GetName() : "";
    u32 const count = function != nullptr ? function->GetParamCount() : 0;
    return core::Format(u8"'{}' takes {} parameters; a call carries at most {}", ManagerViewOf(name), count, kMaxArgs);
}

// Exactly `kMaxArgs` parameters still fit. Beyond that the refusal is logged here, and the caller
// has to leave the method unbound.
bool AngelScriptManager::FitsCall(char const* typeName, char const* methodName, u32 parameterCount)
{
    if (parameterCount <= kMaxArgs)
        return true;
    core::Logf(core::LogLevel::Error, u8"Script",
               u8"AngelScript: {}.{} takes {} parameters, more than the {} a call carries; not bound",
               ManagerViewOf(typeName), ManagerViewOf(methodName), parameterCount, kMaxArgs);
    return false;
}

// ---- pooled engine contexts ----

asIScriptContext* RequestPooledContext(asIScriptEngine* engine, void* manager)
{
    auto& self = *static_cast<AngelScriptManager*>(manager);
    // Takes the context returned last. Such a context carries no line callback, so it has to be
    // armed again before a run that needs the budget.
    if (!self.m_contextPool.IsEmpty())
    {
        asIScriptContext* context = self.m_contextPool.Back();
        self.m_contextPool.PopBack();
        return context;
    }
    return engine->CreateContext();
}

void ReturnPooledContext(asIScriptEngine* engine, asIScriptContext* context, void* manager)
{
    (void)engine;
    if (context == nullptr)
        return;
    auto& self = *static_cast<AngelScriptManager*>(manager);
    // Contexts are reused by address; a record left behind would make a later run on this one look
    // stopped by the budget.
    if (self.m_budgetStoppedContext == context)
        self.m_budgetStoppedContext = nullptr;
    context->ClearLineCallback();
    // A suspended context does not unprepare; it is not handed out again.
    if (self.m_contextPool.Size() >= kContextPoolSize || context->Unprepare() < 0)
    {
        // Reached when the pool is full, in which case Unprepare is not even attempted, or when
        // unpreparing failed.
        context->Release();
        return;
    }
    self.m_contextPool.PushBack(context);
}

// ---- contexts kept prepared ----

namespace
{

// Relies on the library numbering its built-in types in one run from bool to double. Void lies
// below that range, so callers that accept it test for it separately; enums, handles and objects
// lie above it and are rejected.
bool IsPrimitiveTypeId(int typeId)
{
    return typeId >= asTYPEID_BOOL && typeId <= asTYPEID_DOUBLE;
}

// Well under a budget check's count: the entry and the end of an execution
// reach the line callback too.
constexpr u32 kMaxStraightLines = 64;

// Instructions that touch numbers, variables and the registers alone, or at
// most raise an exception. Anything else (calls, objects made, copied or
// freed, jump tables) counts as leaving the function's own code.
constexpr asEBCInstr kStraightInstructions[] = {
    asBC_PopPtr,   asBC_PshGPtr,   asBC_PshC4,     asBC_PshV4,     asBC_PSF,      asBC_SwapPtr,  asBC_NOT,
    asBC_PshG4,    asBC_LdGRdR4,   asBC_RET,       asBC_TZ,        asBC_TNZ,      asBC_TS,       asBC_TNS,
    asBC_TP,       asBC_TNP,       asBC_NEGi,      asBC_NEGf,      asBC_NEGd,     asBC_INCi16,   asBC_INCi8,
    asBC_DECi16,   asBC_DECi8,     asBC_INCi,      asBC_DECi,      asBC_INCf,     asBC_DECf,     asBC_INCd,
    asBC_DECd,     asBC_IncVi,     asBC_DecVi,     asBC_BNOT,      asBC_BAND,     asBC_BOR,      asBC_BXOR,
    asBC_BSLL,     asBC_BSRL,      asBC_BSRA,      asBC_PshC8,     asBC_PshVPtr,  asBC_PshV8,    asBC_PopRPtr,
    asBC_PshRPtr,  asBC_PshNull,   asBC_CMPd,      asBC_CMPu,      asBC_CMPf,     asBC_CMPi,     asBC_CMPIi,
    asBC_CMPIf,    asBC_CMPIu,     asBC_CmpPtr,    asBC_SetV1,     asBC_SetV2,    asBC_SetV4,    asBC_SetV8,
    asBC_SetG4,    asBC_CpyVtoV4,  asBC_CpyVtoV8,  asBC_CpyVtoR4,  asBC_CpyVtoR8, asBC_CpyVtoG4, asBC_CpyRtoV4,
    asBC_CpyRtoV8, asBC_CpyGtoV4,  asBC_WRTV1,     asBC_WRTV2,     asBC_WRTV4,    asBC_WRTV8,    asBC_RDR1,
    asBC_RDR2,     asBC_RDR4,      asBC_RDR8,      asBC_LDG,       asBC_LDV,      asBC_PGA,      asBC_VAR,
    asBC_ClrHi,    asBC_LoadThisR, asBC_LoadRObjR, asBC_LoadVObjR, asBC_ADDSi,    asBC_CHKREF,   asBC_ChkRefS,
    asBC_ChkNullV, asBC_ChkNullS,  asBC_iTOf,      asBC_fTOi,      asBC_uTOf,     asBC_fTOu,     asBC_sbTOi,
    asBC_swTOi,    asBC_ubTOi,     asBC_uwTOi,     asBC_dTOi,      asBC_dTOu,     asBC_dTOf,     asBC_iTOd,
    asBC_uTOd,     asBC_fTOd,      asBC_iTOb,      asBC_iTOw,      asBC_i64TOi,   asBC_uTOi64,   asBC_iTOi64,
    asBC_fTOi64,   asBC_dTOi64,    asBC_fTOu64,    asBC_dTOu64,    asBC_i64TOf,   asBC_u64TOf,   asBC_i64TOd,
    asBC_u64TOd,   asBC_ADDi,      asBC_SUBi,      asBC_MULi,      asBC_DIVi,     asBC_MODi,     asBC_DIVu,
    asBC_MODu,     asBC_ADDf,      asBC_SUBf,      asBC_MULf,      asBC_DIVf,     asBC_MODf,     asBC_ADDd,
    asBC_SUBd,     asBC_MULd,      asBC_DIVd,      asBC_MODd,      asBC_ADDIi,    asBC_SUBIi,    asBC_MULIi,
    asBC_ADDIf,    asBC_SUBIf,     asBC_MULIf,     asBC_NEGi64,    asBC_INCi64,   asBC_DECi64,   asBC_BNOT64,
    asBC_ADDi64,   asBC_SUBi64,    asBC_MULi64,    asBC_DIVi64,    asBC_MODi64,   asBC_DIVu64,   asBC_MODu64,
    asBC_BAND64,   asBC_BOR64,     asBC_BXOR64,    asBC_BSLL64,    asBC_BSRL64,   asBC_BSRA64,   asBC_CMPi64,
    asBC_CMPu64,   asBC_POWi,      asBC_POWu,      asBC_POWf,      asBC_POWd,     asBC_POWdi,    asBC_POWi64,
    asBC_POWu64};
constexpr asEBCInstr kJumps[] = {asBC_JMP, asBC_JZ,  asBC_JNZ,   asBC_JS,    asBC_JNS,
                                 asBC_JP,  asBC_JNP, asBC_JLowZ, asBC_JLowNZ};

enum class Step : u8
{
    // Has to remain the first enumerator: the table starts zeroed, so an opcode in neither list
    // counts as leaving the function.
    Leaves,
    Runs,
    Jumps,
};

// One entry for every value of an opcode byte, so a lookup needs no range check.
constexpr std::array<Step, 256> MakeSteps()
{
    std::array<Step, 256> steps{};
    for (asEBCInstr const op : kStraightInstructions)
        steps[op] = Step::Runs;
    for (asEBCInstr const op : kJumps)
        steps[op] = Step::Jumps;
    return steps;
}

constexpr std::array<Step, 256> kSteps = MakeSteps();

// The code a call of `function` on `object` runs: a virtual method's is the
// one the object's class holds in its place.
asIScriptFunction* CodeRun(asIScriptFunction* function, void* object, asITypeInfo*& type)
{
    // Stays null when the answer does not depend on the object. For a virtual method it becomes
    // the object's class, and the code found holds for that class alone.
    type = nullptr;
    if (function->GetFuncType() == asFUNC_SCRIPT)
        return function;
    if (function->GetFuncType() != asFUNC_VIRTUAL || object == nullptr)
        return nullptr;
    type = static_cast<asIScriptObject*>(object)->GetObjectType();
    // The same index names a method twice: with `true` its virtual entry, with `false` the code
    // behind it. If the virtual entry at index 2 is `function` and the class overrides it, index 2
    // with `false` yields the override.
    for (asUINT i = 0; type != nullptr && i < type->GetMethodCount(); ++i)
    {
        if (type->GetMethodByIndex(i, true) == function)
            return type->GetMethodByIndex(i, false);
    }
    return nullptr;
}

} // namespace

// Decides whether a call is short enough to run without the line callback. It accepts a script
// function whose variables are all numbers, which stays in its own code, jumps forward alone and
// has at most 64 line marks. `type` tells which class the answer is valid for, null meaning it
// does not depend on one.
bool AngelScriptManager::RunsStraight(asIScriptFunction* function, void* object, asITypeInfo*& type)
{
    asIScriptFunction* const code = CodeRun(function, object, type);
    if (code == nullptr || code->GetFuncType() != asFUNC_SCRIPT)
        return false;
    // Every variable a number: an exception frees nothing on its way out.
    for (asUINT i = 0; i < code->GetVarCount(); ++i)
    {
        int typeId = 0;
        if (code->GetVar(i, nullptr, &typeId) < 0 || !IsPrimitiveTypeId(typeId))
            return false;
    }
    asUINT length = 0;
    asDWORD* const bytecode = code->GetByteCode(&length);
    if (bytecode == nullptr)
        return false;
    u32 lines = 0;
    for (asUINT at = 0; at < length;)
    {
        asDWORD* const instruction = &bytecode[at];
        asBYTE const op = *reinterpret_cast<asBYTE const*>(instruction);
        int const size = asBCTypeSize[asBCInfo[op].type];
        // A size of 0 would leave `at` where it is and the loop would never end.
        if (size <= 0)
            return false;
        // This instruction is where the line callback gets its turn. It is in neither table, so it
        // must be tested before them. The 65th one makes the function too long.
        if (op == asBC_SUSPEND)
        {
            if (++lines > kMaxStraightLines)
                return false;
        }
        // Forward jumps only: each instruction runs at most once.
        else if (kSteps[op] == Step::Jumps)
        {
            // The offset counts from the following instruction, so 0 or more leads onward and a
            // negative one would be a loop.
            if (asBC_INTARG(instruction) < 0)
                return false;
        }
        else if (kSteps[op] != Step::Runs)
        {
            return false;
        }
        at += static_cast<asUINT>(size);
    }
    return true;
}

// Matches by function, not by object. The slot is marked running so that a recursive call cannot
// take the same context; it gets another slot or null. The mark is lifted by handing the slot to
// KeepOrReturnContext as `taken`.
AngelScriptManager::WarmContext* AngelScriptManager::SearchWarmContext(asIScriptFunction* function) noexcept
{
    if (m_activeDebugger != nullptr)
        return nullptr;
    for (WarmContext& slot : m_warm)
    {
        if (slot.context != nullptr && slot.function == function && !slot.running)
        {
            slot.running = true;
            m_lastWarm = &slot;
            return &slot;
        }
    }
    return nullptr;
}

// Ends the use of a context after a run. With `taken` set, the context came from a warm slot and
// normally stays there; otherwise it is a fresh one that may win a slot or goes back to the pool.
void AngelScriptManager::KeepOrReturnContext(asIScriptContext* context, asIScriptFunction* function, void* object,
                                             WarmContext* taken)
{
    if (m_budgetStoppedContext == context)
        m_budgetStoppedContext = nullptr;
    if (taken != nullptr)
    {
        taken->running = false;
        // The slot was released while it was running, or a debugger was attached since; the return
        // put off then is carried out here.
        if (taken->stale || m_activeDebugger != nullptr)
        {
            taken->context = nullptr;
            taken->stale = false;
            m_engine->ReturnContext(context);
            return;
        }
        // The slot may have been used with a different object this time, and ReleaseWarmContextsOf
        // finds slots by this field.
        taken->object = object;
        taken->lastUse = ++m_warmClock;
        return;
    }
    // A returned object would live on in the context until its next
    // Prepare; such a function is never kept.
    int const returnTypeId = function->GetReturnTypeId();
    WarmContext* slot = nullptr;
    // The first empty slot wins; failing that, the idle one used longest ago. With last uses 12, 7
    // and 9 the slot with 7 gives way. If all are running, none is found and the context is
    // returned.
    for (WarmContext& each : m_warm)
    {
        if (each.running)
            continue;
        if (each.context == nullptr)
        {
            slot = &each;
            break;
        }
        if (slot == nullptr || each.lastUse < slot->lastUse)
            slot = &each;
    }
    if (slot == nullptr || m_activeDebugger != nullptr ||
        (returnTypeId != asTYPEID_VOID && !IsPrimitiveTypeId(returnTypeId)))
    {
        context->GetEngine()->ReturnContext(context);
        return;
    }
    if (slot->context != nullptr)
        m_engine->ReturnContext(slot->context);
    slot->context = context;
    slot->function = function;
    slot->object = object;
    slot->lastUse = ++m_warmClock;
    m_lastWarm = slot;
    slot->returnTypeId = returnTypeId;
    slot->paramCount = function->GetParamCount();
    // Checked before the loop so that the parameter ids are not indexed beyond `kMaxArgs`.
    slot->numbersOnly = slot->paramCount <= kMaxArgs;
    for (u32 i = 0; i < slot->paramCount && slot->numbersOnly; ++i)
    {
        asDWORD flags = 0;
        function->GetParam(i, &slot->paramTypeIds[i], &flags);
        // The mask covers in, out and inout references: a number passed by reference arrives as an
        // address and does not count. The loop ends at the first mismatch, so the stored ids mean
        // something only while `numbersOnly` holds.
        slot->numbersOnly = IsPrimitiveTypeId(slot->paramTypeIds[i]) && (flags & asTM_INOUTREF) == 0;
    }
    // It ran armed; a straight function's first outermost call clears that.
    slot->armed = true;
    // If the parameters are not all numbers the test is skipped and `straightType` keeps its old
    // value, so it may be read only when `straight` is true.
    slot->straight = slot->numbersOnly && RunsStraight(function, object, slot->straightType);
}

void AngelScriptManager::ReleaseWarmContexts() noexcept
{
    for (WarmContext& slot : m_warm)
    {
        if (slot.running)
        {
            // A context cannot be given back in the middle of its execution; KeepOrReturnContext
            // does it when the run ends.
            slot.stale = true;
        }
        else if (slot.context != nullptr)
        {
            asIScriptContext* context = slot.context;
            // Emptied before the return, because unpreparing can let go of objects; a search made
            // meanwhile must not find a context that is on its way out.
            slot.context = nullptr;
            m_engine->ReturnContext(context);
        }
    }
}

// Compares addresses alone and does not touch the object. Passing null picks the slots whose last
// run had no object.
void AngelScriptManager::ReleaseWarmContextsOf(void const* object) noexcept
{
    for (WarmContext& slot : m_warm)
    {
        if (slot.context == nullptr || slot.object != object)
            continue;
        if (slot.running)
        {
            slot.stale = true;
            continue;
        }
        asIScriptContext* context = slot.context;
        slot.context = nullptr;
        m_engine->ReturnContext(context);
    }
}

// Running slots are counted too, since they keep their context while in use.
u32 AngelScriptManager::WarmContextCount() const noexcept
{
    u32 count = 0;
    for (WarmContext const& slot : m_warm)
        count += slot.context != nullptr ? 1 : 0;
    return count;
}

} // namespace foundation::script::angelscript
