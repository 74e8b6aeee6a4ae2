#pragma once
// The AngelScript back end's manager: one engine with its fixed properties,
// the string and array add-ons and the coroutine and delegate surfaces; the
// capped heap, the message capture, the call budget, the pool of engine
// contexts, garbage collection, checking and compiling to bytecode; the
// binding of reflected types, the conversion of values between Variant and
// script memory, and the declaration text and API description for editors.
// Main thread only.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/System/CycleClock.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script.AngelScript/AngelScriptForward.h"
#include "Foundation/Script.AngelScript/AngelScriptString.h"
#include "Foundation/Script/ScriptManager.h"

#include <string_view>

namespace foundation::script::angelscript
{

using core::i32;
using core::u32;
using core::u64;
using core::u8;

// The most parameters a script call carries: a function with 16 can be
// called, one with 17 cannot.
inline constexpr u32 kMaxArgs = 16;

class AngelScriptContext;
class AngelScriptDebugger;
class AngelScriptManager;

// What a registered generic function does; its auxiliary record tells the
// dispatcher which type and member it serves.
enum class BindingKind : u32
{
    Factory = 0,
    ValueConstruct = 1,
    PropertyGet = 2,
    PropertySet = 3,
    Method = 4,
    ContainerCount = 5,
    ContainerAt = 6,
    ContainerAdd = 7,
    ContainerRemoveAt = 8,
    ContainerMove = 9,
    NestedGet = 10,
    Operator = 11,
    CompoundOperator = 12,
};

// Made with the manager's allocator, never changed after registration, freed
// after the engine is gone.
struct Binding
{
    BindingKind kind = BindingKind::Method;
    AngelScriptManager* manager = nullptr;
    core::TypeInfo const* type = nullptr;
    // Null for the zero-filling default constructor.
    core::ConstructorInfo const* constructor = nullptr;
    core::PropertyInfo const* property = nullptr;
    core::MethodInfo const* method = nullptr;
};

// The script object of every reference type: a Variant standing for the
// engine value, counted by script references. Main thread only, so the count
// is plain.
struct BoxedVariant
{
    core::Variant value;
    u32 refCount = 1;
    core::IAllocator* allocator = nullptr;
};

// What the engine keeps the address of while a call runs (string arguments,
// numbers and values behind references, boxes), one slot per parameter. It
// outlives the execution: for a call the debugger pauses, until its resume.
struct CallArguments
{
    CallArguments() noexcept {}
    // Drops every box and string made.
    ~CallArguments()
    {
        if ((m_madeStrings | m_keptBoxes) != 0)
            DropMade();
    }
    CallArguments(CallArguments const&) = delete;
    CallArguments& operator=(CallArguments const&) = delete;

    // The string slot of a parameter, made empty on first use: most calls
    // carry no string, and a call is made every frame for every handler.
    ScriptString& String(u32 index);
    // Keeps a box until the arguments go.
    void Keep(u32 index, BoxedVariant* box) noexcept;

    u64 numbers[kMaxArgs];
    // Copies of value-type arguments behind references, which the script may
    // write to. Reserved for kMaxArgs before the first, so none moves.
    core::Array<core::Variant> values;

private:
    void DropMade() noexcept;

    alignas(ScriptString) unsigned char m_strings[kMaxArgs][sizeof(ScriptString)];
    BoxedVariant* m_boxes[kMaxArgs];
    u32 m_madeStrings = 0;
    u32 m_keptBoxes = 0;
};

// Reports a coroutine's fault through its owner (an AngelScriptContext), or
// on standard error without one.
void ReportCoroutineFault(IScriptContext* owner, asIScriptContext* context, bool budgetStop);

// Types the engine holds as plain bytes: trivially copyable records with
// value operations that are not components (held by reference), containers
// or enums.
bool IsPlainValueType(core::TypeInfo const* type);

// An ASCII letter or "_", then letters, digits or "_", and not one of the
// language's reserved words: a name the engine accepts for a type or member.
bool IsScriptIdentifier(char const* name);

// The script name of a built-in native type's record, or null.
char const* PrimitiveDeclName(core::TypeInfo const* type);

// A null text appends nothing.
void AppendAscii(core::String& out, char const* text);

// Moves `value` into a new box with one reference; null when the allocator
// has no room.
BoxedVariant* NewBox(core::IAllocator& allocator, core::Variant value);
// Drops one reference; the last destroys the value and frees the box.
void ReleaseBox(BoxedVariant* box);

// An int64 or uint64 Variant as the expected type: the low bits for an
// integer, the value for a float or double, not zero for a bool; a copy for
// no expected type or any other.
core::Variant CoerceInteger(core::Variant const& integer, core::TypeInfo const* expected);
// The bytes of a held string into `target`; the empty text for anything
// else. False when the cap refuses the storage.
bool AssignVariantText(ScriptString& target, core::Variant const& value);
// The value's bytes when it reaches an object of exactly that type, else
// zero bytes.
void WriteValueBytes(core::TypeInfo const& type, void* destination, core::Variant const& value);
// A number at the width of a primitive type id: its truth for bool, the low
// bits of its saturated 64-bit truncation (NaN is 0) for integers, where a
// 64-bit integer that `exactFrom` holds is taken as it is.
void StoreNumber(void* slot, int typeId, f64 number, core::Variant const* exactFrom);
// Drops the reference every handle argument of a generic call brings.
void ReleaseHandleArgs(asIScriptGeneric* generic, AngelScriptManager const* manager);

// The engine's text of a message, with the value-type hint after the one
// message that needs it.
core::String AngelScriptMessageText(core::StringView text);

// The prelude every module is built with (101 bytes, ending in a line feed).
core::StringView AngelScriptCoroutineModulePrelude();
// The library version bytecode is compiled for (and loads into only).
i32 AngelScriptBytecodeVersion();
// A blob of the module's bytecode with debug information, or null (a null
// module, a failed save).
core::RefPtr<IScriptBlob> AngelScriptBlobFromModule(void* module, core::IAllocator& allocator);
// The engine of a manager of this back end, else null.
void* AngelScriptEngineHandle(IScriptManager& manager);

class AngelScriptManager final : public IScriptManager
{
public:
    struct CapturedMessage
    {
        core::String section;
        i32 line = 0;
        // -1 when the engine gave none.
        i32 column = -1;
        core::String text;
        bool warning = false;
    };

    struct RegisteredType
    {
        core::TypeInfo const* type = nullptr;
        int typeId = 0;
    };

    // Opens around every engine execution; nested executions share the
    // outermost one's start and line count.
    class ExecuteClock
    {
    public:
        // Inline: every call into script opens one.
        explicit ExecuteClock(AngelScriptManager& manager) noexcept;
        ~ExecuteClock() { --m_manager.m_executeDepth; }
        ExecuteClock(ExecuteClock const&) = delete;
        ExecuteClock& operator=(ExecuteClock const&) = delete;

    private:
        AngelScriptManager& m_manager;
    };

    AngelScriptManager();
    ~AngelScriptManager() override;
    AngelScriptManager(AngelScriptManager const&) = delete;
    AngelScriptManager& operator=(AngelScriptManager const&) = delete;

    // One coroutine, started by "startCoroutine" and resumed frame by frame.
    struct Coroutine
    {
        // Made for the coroutine alone; the record holds its reference.
        asIScriptContext* context = nullptr;
        // Seconds left before it may resume.
        f64 remaining = 0.0;
        // The instance whose method it runs, or null; one reference held.
        asIScriptObject* object = nullptr;
        // The context current when it started, through which its faults are
        // reported. Not counted: the context drops its coroutines when it
        // goes.
        IScriptContext* owner = nullptr;
        // The debugger holds it paused.
        bool held = false;
        // Its last suspension is its own wait.
        bool waiting = false;
    };

    // ---- the contract ----
    void RegisterType(core::TypeInfo const& type) override;
    void FinalizeTypes() override;
    // Every type is still declared at once (its id, its enums, its static
    // methods and a box type's counting); the rest of a type is bound when a
    // compile's sources name it or a bound member reaches it.
    void DeferBinding() override;
    void CompleteBinding() override;
    // One type and what it reaches at a time, the clock read after each.
    bool CompleteBindingFor(f64 seconds) override;
    // Finalizes the types first; contexts are numbered from 0.
    core::RefPtr<IScriptContext> CreateContext() override;
    bool Check(core::StringView source, core::StringView name, IScriptErrorHandler& handler) override;
    void SetBudget(ScriptBudget const& budget) override;
    ScriptBudget Budget() const override;
    void CollectGarbage() override;
    void StepGarbage(f64 seconds) override;
    u32 Capabilities() const override;
    core::Array<ScriptApiType> DescribeBoundApi() const override;
    ScriptDeclarations Declarations() const override;
    core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> CompileToBlob(core::StringView source,
                                                                           core::StringView name) override;
    core::RefPtr<IScriptBlob> CreateBlob() override;
    // AssembleBehaviorModuleSource is the contract's: every source and a line feed.
    // The debugger becomes the active one at once.
    core::UniquePtr<IScriptDebugger> CreateDebugger() override;
    // Counts waits down and resumes the coroutines that are due, each at most
    // once, in start order.
    void AdvanceCoroutines(f64 deltaSeconds) override;
    // Drops every coroutine running on the object's instance.
    void CancelCoroutinesFor(ScriptObject& object) override;

    // ---- calls ----
    // The arguments of a call, by the parameters' type ids; a parameter
    // without an argument gets the empty value's. False, binding nothing,
    // for a function of more than kMaxArgs parameters.
    bool BindArgsInto(asIScriptContext* context, asIScriptFunction* function, core::Span<core::Variant> args,
                      CallArguments& scratch) const;
    // The line callback an execution for `owner` runs under: the debugger's
    // when one is active, else the budget's.
    void ArmExecution(asIScriptContext* context, IScriptContext* owner);
    // Runs a delegate's function on a pooled context under the budget; no
    // debugger stops in it. Failures are Internal, the budget stop and too
    // many parameters written to standard error.
    core::Result<core::Variant, core::ErrorCode> ExecuteDelegate(asIScriptFunction* function,
                                                                 core::Span<core::Variant> args);
    // The function a function-handle argument of a "?&in" parameter stands
    // for: the function object itself, or the address of a handle variable.
    static asIScriptFunction* ResolveDelegateArgFunction(asIScriptGeneric* generic, asIScriptFunction* value);

    // ---- coroutines ----
    // Starts a coroutine and runs it to its first suspension.
    void StartCoroutine(asIScriptFunction* function);
    // The body of "wait": suspends the running script, a coroutine marked as
    // waiting for that long.
    int CoroutineWaitCurrent(float seconds);
    // The index of the coroutine of that engine context, or -1.
    i32 FindCoroutine(asIScriptContext* context) const;
    bool IsCoroutineContext(asIScriptContext* context) const { return FindCoroutine(context) >= 0; }
    bool IsWaitSuspending(asIScriptContext* context) const;
    // Whether a coroutine still runs code of the module.
    bool CoroutineRunsCodeOf(asIScriptModule const* module) const;
    // Executes one slice under an execute clock; the state it ended in.
    int ExecuteCoroutineSlice(asIScriptContext* context);
    // After a slice ended suspended: whether the debugger paused it (it is
    // then held and the pause reported).
    bool HoldIfDebuggerPaused(asIScriptContext* context);
    // Settles a slice that did not end suspended: reports a fault through the
    // owner and drops the coroutine.
    void ResolveCoroutineExecution(asIScriptContext* context, int executeResult);
    void ReleaseHeldCoroutine(asIScriptContext* context, int executeResult);
    void DropCoroutineContext(asIScriptContext* context);
    void DropCoroutineAt(u64 index);
    // From the last to the first.
    void DropAllCoroutines();
    // Every coroutine that context started, when it goes away.
    void DropCoroutinesOwnedBy(IScriptContext* owner);
    core::Span<Coroutine const> Coroutines() const noexcept { return {m_coroutines.Data(), m_coroutines.Size()}; }

    // ---- the debugger ----
    void SetActiveDebugger(AngelScriptDebugger* debugger) noexcept { m_activeDebugger = debugger; }
    AngelScriptDebugger* ActiveDebugger() const noexcept { return m_activeDebugger; }

    // ---- the budget ----
    // Installs BudgetLineCallback with this manager.
    void ArmBudget(asIScriptContext* context);
    // The budget check of the line callback; true when it aborted the context.
    bool StopIfOverBudget(asIScriptContext* context);
    // True (and the record cleared) when the budget stopped that context last.
    bool TakeBudgetStop(asIScriptContext* context);
    // "script call stopped: ran past its {} s budget".
    core::String BudgetStopMessage() const;
    // "'{}' takes {} parameters; a call carries at most {}".
    static core::String TooManyParametersMessage(asIScriptFunction* function);
    // More than kMaxArgs parameters is logged and refused.
    static bool FitsCall(char const* typeName, char const* methodName, u32 parameterCount);
    i32 ExecuteDepth() const noexcept { return m_executeDepth; }

    // ---- engine messages ----
    // Drops what was captured before.
    void BeginMessageCapture();
    // Hands every captured message to the handler (warnings as Warning, the
    // rest as `kind`), or writes the errors to standard error without one.
    void EndMessageCapture(IScriptErrorHandler* handler, ScriptErrorKind kind);
    // The library stops the process on some invalid sources: while
    // capturing, a module whose sources nest too deep, or whose build ends
    // the child process it is tried in first (AngelScriptTrialBuild.h), gets
    // an error message naming the section and line, and true says it must
    // not be built. The module's sections are added already, with their
    // include lines blanked where `includesBlanked` says so.
    bool CaptureRefusedBuild(asIScriptModule* module, core::Span<ScriptSection const> sources, bool includesBlanked);
    core::Span<CapturedMessage const> CapturedMessages() const noexcept
    {
        return {m_capturedMessages.Data(), m_capturedMessages.Size()};
    }

    // ---- pooled engine contexts ----
    u64 PooledContextCount() const noexcept { return m_contextPool.Size(); }

    // A context that ran a function to its end, kept prepared for it (and
    // armed with the budget where a call needs it): the library skips most
    // of a Prepare for the same function. It holds the function and, for a
    // method, the instance (whose handle releases it first); never a
    // returned object.
    struct WarmContext
    {
        // Null: the slot is free.
        asIScriptContext* context = nullptr;
        asIScriptFunction* function = nullptr;
        void* object = nullptr;
        u64 lastUse = 0;
        int returnTypeId = 0;
        u32 paramCount = 0;
        // Every parameter a number passed by value.
        bool numbersOnly = false;
        // Taken by a call that runs; not handed out again until it ends.
        bool running = false;
        // What it holds must go when that call ends.
        bool stale = false;
        // The budget's line callback is set on it.
        bool armed = false;
        // The function can neither loop nor leave its own code (for a
        // method, as the class `straightType` runs it; null for a function
        // that is not virtual): at the outermost level it meets fewer lines
        // than a budget check takes and runs without the line callback.
        bool straight = false;
        asITypeInfo* straightType = nullptr;
        int paramTypeIds[kMaxArgs] = {};
    };
    // The kept context of that function, now running; null when none is
    // kept or a debugger is active. The slot taken last is tried first: a
    // handler called every frame finds its own without a search.
    WarmContext* TakeWarmContext(asIScriptFunction* function) noexcept
    {
        WarmContext* const last = m_lastWarm;
        if (last->context != nullptr && last->function == function && !last->running && m_activeDebugger == nullptr)
        {
            last->running = true;
            return last;
        }
        return SearchWarmContext(function);
    }
    // After a call finished `function` on `context`: keeps the context
    // prepared, or returns it to the pool when it cannot be kept (a debugger
    // is active, the function returns an object). `taken` is the slot the
    // context came from, else null.
    void KeepWarmContext(asIScriptContext* context, asIScriptFunction* function, void* object, WarmContext* taken)
    {
        // The every-frame case: the slot it came from takes it back.
        if (taken != nullptr && !taken->stale && m_activeDebugger == nullptr && m_budgetStoppedContext != context)
        {
            taken->running = false;
            taken->object = object;
            taken->lastUse = ++m_warmClock;
            return;
        }
        KeepOrReturnContext(context, function, object, taken);
    }
    // Returns every kept context to the pool (unprepared). Before a module
    // goes: a kept context must not hold its code.
    void ReleaseWarmContexts() noexcept;
    // Before an instance's handle drops it: kept contexts holding it let go.
    void ReleaseWarmContextsOf(void const* object) noexcept;
    u32 WarmContextCount() const noexcept;
    void KeepOrReturnContext(asIScriptContext* context, asIScriptFunction* function, void* object, WarmContext* taken);
    WarmContext* SearchWarmContext(asIScriptFunction* function) noexcept;
    // Whether a run of `function` (a method of `object` when that is not
    // null) meets no loop, no call and no object's lifetime; `type` is then
    // the class it was read for, or null when any object runs the same code.
    static bool RunsStraight(asIScriptFunction* function, void* object, asITypeInfo*& type);

    // ---- surfaces registered at construction ----
    void RegisterCoroutineSurface();
    void RegisterDelegateSurface();
    // Whether the id (handle bits ignored) names a funcdef.
    bool IsFuncdefTypeId(int typeId) const;

    asIScriptEngine* Engine() const noexcept { return m_engine; }
    int StringTypeId() const noexcept { return m_stringTypeId; }

    // ---- type binding ----
    // What one pass over a type's methods registers.
    enum class MethodPass : u8
    {
        All,
        // The static methods (global functions) alone.
        Statics,
        // All but the static methods, which a Statics pass registered.
        Members,
    };
    // Before a build of these sources: binds every waiting type an
    // identifier in them names (inside strings and comments too), and what
    // those types' members reach.
    void BindNamedBy(core::Span<ScriptSection const> sources);
    // Types whose members wait, and bound types some of whose property
    // accessors or methods wait for a build that names them.
    bool HasWaitingTypes() const noexcept { return m_waitingCount + m_waitingMemberTypes != 0; }
    u64 WaitingTypeCount() const noexcept { return m_waitingCount + m_waitingMemberTypes; }
    // Whether binding what waits could register a member under `name` that
    // returns nothing (a method without a result, a setter, a container's
    // remove or move); false only when none could.
    bool WaitingTypesMayBindVoid(core::StringView name) const;
    // The identifiers of the sources a build is about to compile, sorted,
    // with the property names their accessor and container forms stand for.
    // Null where one is asked for: every member counts as named.
    struct NamedWords
    {
        core::Array<std::string_view> sorted;
        bool Names(char const* name) const;
    };
    void DeclareType(core::TypeInfo const& type);
    void DeclareEnum(core::TypeInfo const& type);
    void DeclareReferencedEnums(core::TypeInfo const& type);
    // Frees about as many function ids as binding the fields of `types` takes.
    void ReserveFunctionIds(core::Span<core::TypeInfo const* const> types, NamedWords const* words);
    // A box type's opAssign, then every property's field, or its accessors
    // once `words` names it.
    void BindFields(core::TypeInfo const& type, NamedWords const* words = nullptr);
    // The constructors or box behaviours, then the methods (an instance
    // method once `words` names it).
    void BindType(core::TypeInfo const& type, MethodPass pass = MethodPass::All, NamedWords const* words = nullptr);
    // Binds the waiting types among `named` and what their members reach, in
    // registration order.
    void BindWaiting(core::Span<core::TypeInfo const* const> named, NamedWords const* words);
    // The waiting accessors and methods of the type at `index` in m_types
    // that `words` names.
    void BindWaitingMembers(u64 index, NamedWords const* words);
    // The same for every type.
    void BindAllWaitingMembers(NamedWords const* words);
    // The properties (for their accessors) and the instance methods of a
    // bound type, in chain order, that no build has named yet, with the
    // declarations the type registered so far.
    struct WaitingMembers
    {
        core::Array<core::PropertyInfo const*> properties;
        core::Array<core::MethodInfo const*> methods;
        core::Array<core::String> used;
        bool IsEmpty() const noexcept { return properties.IsEmpty() && methods.IsEmpty(); }
    };
    // What `type` has waiting; null where nothing can wait (an eager
    // binding, or every member bound at once).
    WaitingMembers* WaitingFor(core::TypeInfo const& type, NamedWords const* words);
    // Keeps m_waitingMemberTypes in step once `members` changed.
    void CountWaiting(WaitingMembers const& members, bool waitedBefore);
    // Where in the eager binding's order each method of a declared type
    // stands: the declaration text lists them so, however late each came.
    core::Array<u32> MethodOrder(asITypeInfo const& type,
                                 core::HashMap<void const*, u32> const& bindings) const;
    void BindValueConstructors(char const* typeName, core::TypeInfo const& type, core::Array<core::String>& used);
    void BindBoxBehaviours(char const* typeName, core::TypeInfo const& type, core::Array<core::String>& used);
    void BindProperties(char const* typeName, core::TypeInfo const& type, NamedWords const* words);
    void BindPropertyAccessors(char const* typeName, core::TypeInfo const& type, core::PropertyInfo const& property);
    void BindMethods(char const* typeName, core::TypeInfo const& type, core::Array<core::String>& used,
                     bool isValueType, MethodPass pass, WaitingMembers* waiting, NamedWords const* words);
    void BindMethod(char const* typeName, core::TypeInfo const& type, core::MethodInfo const& method,
                    core::Array<core::String>& used, core::Array<core::String>& usedStatic, MethodPass pass);
    bool BindValueField(char const* typeName, core::TypeInfo const& owner, core::PropertyInfo const& property);
    void RegisterNestedGetter(char const* typeName, core::TypeInfo const& owner, core::PropertyInfo const& property);
    void RegisterContainerMethods(char const* typeName, core::TypeInfo const& owner,
                                  core::PropertyInfo const& property);
    void RegisterOperator(char const* typeName, core::TypeInfo const& type, core::MethodInfo const& method,
                          core::Array<core::String>& used);
    // Own properties, then each base's; a name already listed hides later ones.
    static core::Array<core::PropertyInfo const*> ChainProperties(core::TypeInfo const& type);
    // Own methods, then the non-static methods of each base.
    static core::Array<core::MethodInfo const*> ChainMethods(core::TypeInfo const& type);
    static bool IsUsed(core::Array<core::String> const& used, core::String const& declaration);
    Binding* MakeBinding(Binding const& binding);
    // The declaration of a type as a result or field (`asParameter` false) or
    // a parameter; false, appending nothing, when it cannot be declared.
    bool AppendDeclType(core::String& out, core::TypeInfo const* type, bool asParameter) const;
    bool IsDeclared(core::TypeInfo const* type) const;
    // The declared entry of an engine type id (handle bits ignored), or null.
    RegisteredType const* FindDeclared(int typeId) const;
    core::TypeInfo const* TypeInfoForTypeId(int typeId) const;
    static bool HasObjectProperty(asITypeInfo const& type, char const* name);
    core::Span<RegisteredType const> DeclaredTypes() const noexcept
    {
        return {m_declaredTypes.Data(), m_declaredTypes.Size()};
    }
    core::Span<core::TypeInfo const* const> Types() const noexcept { return {m_types.Data(), m_types.Size()}; }

    // ---- value conversion ----
    core::Variant ValueFromArg(asIScriptGeneric* generic, u32 index, core::TypeInfo const* expected) const;
    // ValueFromArg, then the reference a handle passed by value brings is
    // dropped (ReleaseHandleArgs for one argument): one query of the argument.
    core::Variant TakeArg(asIScriptGeneric* generic, u32 index, core::TypeInfo const* expected) const;
    // Drops the reference of one handle argument passed by value.
    void ReleaseHandleArg(asIScriptGeneric* generic, u32 index, int typeId) const;
    core::Variant ListFromArg(asIScriptGeneric* generic, u32 index, core::TypeInfo const& containerType) const;
    core::Variant ValueFromAddress(int typeId, void const* address, core::TypeInfo const* expected) const;
    static bool ArgIsInReference(asIScriptGeneric* generic, u32 index);
    void SetGenericReturn(asIScriptGeneric* generic, core::Variant const& value) const;
    // One reference owned by the caller, or null.
    CScriptArray* BuildScriptArray(asITypeInfo* arrayType, core::TypeInfo const& containerType,
                                   core::Variant const& container) const;
    void WriteScalarElement(CScriptArray& array, u32 index, int elementTypeId, core::Variant const& value) const;
    core::Variant VariantFromTypedAddress(int typeId, void* address) const;
    bool WriteTypedAddress(int typeId, void* address, core::Variant const& value) const;

    // ---- declaration text and API description ----
    bool BuildMemberSignature(core::String& out, core::TypeInfo const& type, core::MethodInfo const& method) const;
    bool BuildOperatorSignature(core::String& out, core::TypeInfo const& type, core::MethodInfo const& method) const;
    bool AppendParams(core::String& out, core::ParamInfo const* params, u32 count, bool withNames) const;

private:
    friend class ExecuteClock;
    friend void BudgetLineCallback(asIScriptContext* context, void* manager);
    friend void OnMessage(asSMessageInfo const* message, void* manager);
    friend asIScriptContext* RequestPooledContext(asIScriptEngine* engine, void* manager);
    friend void ReturnPooledContext(asIScriptEngine* engine, asIScriptContext* context, void* manager);

    [[gnu::noinline]] bool RunBudgetCheck(asIScriptContext* context);
    // The monotonic clock's ticks, where the cycle counter is not read instead.
    static u64 TicksNow() noexcept;
    u64 TicksSinceExecuteStart() const noexcept;
    void AddDeclared(core::TypeInfo const& type, int typeId);
    // A string, a declared value, enum or handle at an address; a reference
    // type's box itself only with `boxItself`.
    core::Variant StoredValue(int typeId, void const* address, bool boxItself) const;
    core::Variant ConvertArg(asIScriptGeneric* generic, u32 index, int typeId, bool inReference,
                             core::TypeInfo const* expected) const;
    // The steps of Check and CompileToBlob: a fresh module with the source
    // and the prelude, built with messages captured. Null without a module.
    asIScriptModule* BuildCheckedModule(char const* moduleName, core::StringView source, core::StringView name,
                                        int& buildResult);

    ScriptBudget m_budget;
    i32 m_executeDepth = 0;
    // Ticks, or the processor's cycles where those are read instead.
    u64 m_executeStart = 0;
    bool m_startInCycles = false;
    i32 m_linesSinceCheck = 0;
    // Set by the first stop of the outermost execution: from then on every
    // line stops the context it runs in, until that execution ends.
    bool m_budgetExpired = false;
    asIScriptEngine* m_engine = nullptr;
    int m_stringTypeId = -1;
    bool m_typesFinalized = false;
    bool m_deferBinding = false;
    // By index into m_types: 1 while the type's members wait to be bound.
    core::Array<u8> m_waiting;
    u64 m_waitingCount = 0;
    // By index into m_types.
    core::Array<WaitingMembers> m_waitingMembers;
    u64 m_waitingMemberTypes = 0;
    // Static operator methods whose member forms a Members pass registers.
    core::HashMap<core::MethodInfo const*, u32> m_operatorsDue;
    bool m_capturingMessages = false;
    u32 m_nextContextId = 0;
    core::Array<core::TypeInfo const*> m_types;
    core::Array<RegisteredType> m_declaredTypes;
    core::Array<Binding*> m_bindings;
    // Indexes into m_types and m_declaredTypes: binding looks types up for
    // every member of thousands of types. The first entry of an id wins.
    core::HashMap<core::TypeInfo const*, u32> m_typeIndex;
    core::HashMap<core::TypeInfo const*, u32> m_declaredByType;
    core::HashMap<int, u32> m_declaredById;
    core::Array<CapturedMessage> m_capturedMessages;
    core::Array<Coroutine> m_coroutines;
    core::Array<asIScriptContext*> m_readyCoroutines;
    AngelScriptDebugger* m_activeDebugger = nullptr;
    asIScriptContext* m_budgetStoppedContext = nullptr;
    core::Array<asIScriptContext*> m_contextPool;
    // Keeping a fifth returns the least recently used to the pool.
    static constexpr u32 kWarmContexts = 4;
    WarmContext m_warm[kWarmContexts];
    // One of m_warm, never null.
    WarmContext* m_lastWarm = &m_warm[0];
    u64 m_warmClock = 0;
};

inline AngelScriptManager::ExecuteClock::ExecuteClock(AngelScriptManager& manager) noexcept : m_manager(manager)
{
    if (m_manager.m_executeDepth++ == 0)
    {
        m_manager.m_executeStart = m_manager.m_startInCycles ? core::sys::ReadCycles() : TicksNow();
        m_manager.m_linesSinceCheck = 0;
        m_manager.m_budgetExpired = false;
    }
}

// The line callback of the budget (plain calling convention).
void BudgetLineCallback(asIScriptContext* context, void* manager);
// The engine's message callback (plain calling convention).
void OnMessage(asSMessageInfo const* message, void* manager);
// The engine's context callbacks: the pool of at most 8 idle contexts.
asIScriptContext* RequestPooledContext(asIScriptEngine* engine, void* manager);
void ReturnPooledContext(asIScriptEngine* engine, asIScriptContext* context, void* manager);

// Makes an AngelScriptManager with the allocator.
core::RefPtr<IScriptManager> CreateScriptManager(core::IAllocator& allocator);
// Registers "angelscript" ("AngelScript", extension "as") with the back-end
// registry, replacing an earlier record of that language.
void RegisterAngelScriptBackend();

} // namespace foundation::script::angelscript
