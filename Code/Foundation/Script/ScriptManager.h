#pragma once
// A script language back end as the engine sees it: binding the reflected
// types, making contexts, budgets, garbage collection, coroutines, the
// optional debugger and bytecode blobs.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script/ScriptContext.h"

namespace foundation::script
{

// Copied by value. The defaults are what both back ends start with.
struct ScriptBudget
{
    // Wall-clock limit of one call into script.
    f64 callSeconds = 5.0;
    // Cap on the script heap of one manager.
    u64 memoryBytes = 536870912;
    // Time given to one incremental garbage-collection step.
    f64 gcStepSeconds = 0.0005;
    // Time given to one step of binding what a run's scripts did not name
    // yet (a type takes about a millisecond).
    f64 bindStepSeconds = 0.002;
};

// A captured local or object member of a paused execution.
struct ScriptVariable
{
    core::String name;
    core::String type;
    core::String value;
    // Non-zero when CaptureObject can expand the value.
    u64 objectId = 0;
};

struct ScriptDeclarations
{
    core::String fileName;
    core::String text;
};

// How a back end describes the API it bound, for tools; the texts are the
// back end's.
enum class ScriptApiMemberKind : u8
{
    Method = 0,
    Property = 1,
    Operator = 3,
};

struct ScriptApiMember
{
    // Property name, method script name or operator symbol.
    core::String name;
    // Display text.
    core::String signature;
    bool isStatic = false;
    // A property without a setter.
    bool readOnly = false;
    ScriptApiMemberKind kind = ScriptApiMemberKind::Method;
};

struct ScriptApiType
{
    // The type's script name.
    core::String name;
    // The reflected type's id.
    u64 typeId = 0;
    // Left 0 by the back ends.
    u8 flag = 0;
    core::Array<ScriptApiMember> members;
};

enum class ScriptDebuggerState : u8
{
    // Execution resumed.
    Running = 0,
    // Stopped at a breakpoint or a break request.
    Paused = 1,
    // Stopped after a step.
    Stepped = 2,
    // The debugged execution finished or its context went away.
    Ended = 3,
};

// Capability bits. Only with the first are coroutines advanced and
// cancelled, only with the second is a debugger made.
inline constexpr u32 kScriptCapCoroutines = 1;
inline constexpr u32 kScriptCapDebugger = 2;

class IScriptDebuggerListener
{
public:
    virtual ~IScriptDebuggerListener() = default;
    virtual void OnDebuggerStateChanged(ScriptDebuggerState state) = 0;
};

class IScriptDebugger
{
public:
    virtual ~IScriptDebugger() = default;

    virtual void SetBreakpoint(core::StringView section, i32 line) = 0;
    virtual void RemoveBreakpoint(core::StringView section, i32 line) = 0;
    // Pause at the next line.
    virtual void Break() = 0;
    virtual void Continue() = 0;
    virtual void StepInto() = 0;
    virtual void StepOver() = 0;
    // Empty when nothing is paused.
    virtual core::Array<ScriptStackFrame> CaptureStackFrames() = 0;
    virtual core::Array<ScriptVariable> CaptureLocals(u32 frameIndex) = 0;
    virtual core::Array<ScriptVariable> CaptureObject(u64 objectId) = 0;
    virtual void SetListener(IScriptDebuggerListener* listener) = 0;
};

// No back end makes one and nothing calls it; the slot is kept for them.
class IScriptProfiler
{
public:
    virtual ~IScriptProfiler() = default;
};

class IScriptManager : public core::Object
{
public:
    ~IScriptManager() override;

    // Called once for every registered type, then FinalizeTypes, before the
    // first context.
    virtual void RegisterType(core::TypeInfo const& type) = 0;
    virtual void FinalizeTypes();
    // Before FinalizeTypes: a back end may then bind only what each compile
    // can name and leave the rest for CompleteBinding (or the compile that
    // needs it). Nothing by default.
    virtual void DeferBinding();
    virtual void CompleteBinding();
    // Binds waiting types in registration order until `seconds` are used,
    // at least one; whether any still wait. All at once by default.
    virtual bool CompleteBindingFor(f64 seconds);
    // Null on failure.
    virtual core::RefPtr<IScriptContext> CreateContext() = 0;
    // Whether the source compiles; its diagnostics go to the handler.
    virtual bool Check(core::StringView source, core::StringView name, IScriptErrorHandler& handler) = 0;
    virtual void SetBudget(ScriptBudget const& budget) = 0;
    virtual ScriptBudget Budget() const = 0;
    virtual void CollectGarbage();
    virtual void StepGarbage(f64 seconds);
    // Only with kScriptCapCoroutines.
    virtual void AdvanceCoroutines(f64 deltaSeconds);
    // Before an object of a class that uses coroutines is released.
    virtual void CancelCoroutinesFor(ScriptObject& object);
    virtual u32 Capabilities() const;
    virtual core::Array<ScriptApiType> DescribeBoundApi() const;
    virtual ScriptDeclarations Declarations() const;
    // Only with kScriptCapDebugger; null by default.
    virtual core::UniquePtr<IScriptDebugger> CreateDebugger();
    virtual core::UniquePtr<IScriptProfiler> CreateProfiler();
    // NotSupported by default.
    virtual core::Result<core::RefPtr<IScriptBlob>, core::ErrorCode> CompileToBlob(core::StringView source,
                                                                                   core::StringView name);
    // Null by default.
    virtual core::RefPtr<IScriptBlob> CreateBlob();
    // Every source followed by "\n".
    virtual core::String AssembleBehaviorModuleSource(core::Span<core::StringView const> sources) const;
};

} // namespace foundation::script
