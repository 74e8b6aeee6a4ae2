#pragma once
// One script context of a run: modules built from sources or loaded from
// bytecode, their globals and functions, and instances of their classes.
// Every load makes a new module; a module whose classes a newer one all
// redefines is retired, and discarded once no instance, delegate or coroutine
// uses it, which replaces scripts while the game runs. Calls run on pooled
// engine contexts under the manager's budget, with this context current on
// the thread; failures reach the error handler. Main thread only.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script.AngelScript/AngelScriptForward.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script/ScriptContext.h"

#include <cstddef>

namespace foundation::script::angelscript
{

class AngelScriptDelegate;
class AngelScriptObject;

class AngelScriptContext final : public IScriptContext
{
public:
    // Named "ctx" and the number.
    AngelScriptContext(core::RefPtr<AngelScriptManager> manager, u32 number);
    // Drops the coroutines it started and a call of it the debugger holds,
    // detaches its delegates and discards its modules.
    ~AngelScriptContext() override;
    AngelScriptContext(AngelScriptContext const&) = delete;
    AngelScriptContext& operator=(AngelScriptContext const&) = delete;

    // ---- the contract ----
    void SetErrorHandler(IScriptErrorHandler* handler) override { m_errorHandler = handler; }
    // Ok, InvalidArgument (the source does not build) or Internal (no module,
    // global initialisation or "main" failed). A failed load uses up its
    // module number too.
    core::ErrorCode Load(core::StringView source, core::StringView name,
                         core::Span<ScriptSection const> sections) override;
    // Cooked classes from their bytecode, each a module of its own; the
    // source classes together as the module `moduleName`.
    core::ErrorCode LoadBehaviorModule(core::Span<BehaviorModuleClass const> classes,
                                       core::StringView moduleName) override;
    // An AngelScriptScriptBlob; bytecode comes only from the game's cooked
    // classes and blobs (the library does not validate it).
    core::ErrorCode LoadBlob(IScriptBlob& blob) override;
    // Globals of the module loaded last only.
    void SetGlobal(core::StringView name, core::Variant const& value) override;
    core::Variant GetGlobal(core::StringView name) override;
    bool HasFunction(core::StringView name) const override;
    // NotFound, reporting nothing, unless a function of that name takes
    // exactly that many arguments.
    core::Result<core::Variant, core::ErrorCode> Call(core::StringView name, core::Span<core::Variant> args) override;
    core::RefPtr<ScriptObject> CreateInstance(core::StringView className, core::Span<core::Variant> args) override;

    // ---- services of the back end ----
    // Runs one function, a method of `object` (a script instance) when it is
    // not null. A call the debugger pauses answers Internal and stays held.
    core::Result<core::Variant, core::ErrorCode> ExecuteCall(asIScriptFunction* function, void* object,
                                                             core::Span<core::Variant> args);
    bool BindArgs(asIScriptContext* context, asIScriptFunction* function, core::Span<core::Variant> args,
                  CallArguments& scratch) const
    {
        return m_manager->BindArgsInto(context, function, args, scratch);
    }
    // Newest module first; with `argCount` not negative, the first function
    // of that many parameters, else the first of the name.
    asIScriptFunction* FindFunction(core::StringView name, int argCount) const;
    // Lines whose first text is "#include" compile as blanks.
    void AddSourceSection(asIScriptModule* module, core::StringView name, core::StringView source) const;
    int InitGlobals(asIScriptModule* module);
    void RetireModulesReplacedBy(asIScriptModule* module);
    // Waits while any script executes.
    void DiscardUnusedReplacedModules();
    // The stored form of an AngelScriptScriptBlob.
    core::ErrorCode LoadClassBytecode(core::Span<std::byte const> bytes);

    void ReportException(asIScriptContext* context);
    void ReportBudgetStop();
    void ReportCallError(core::String const& message);
    void ReportCoroutineFault(asIScriptContext* context, bool budgetStop);

    void TrackObject(AngelScriptObject* object);
    void UntrackObject(AngelScriptObject* object);
    void TrackDelegate(AngelScriptDelegate* delegate);
    void UntrackDelegate(AngelScriptDelegate* delegate);

    AngelScriptManager* Manager() const noexcept { return m_manager.Get(); }
    core::StringView Name() const noexcept { return m_name.View(); }
    // Load order, retired ones included until they are discarded.
    core::Span<asIScriptModule* const> Modules() const noexcept { return {m_modules.Data(), m_modules.Size()}; }
    asIScriptModule* CurrentModule() const noexcept { return m_currentModule; }

private:
    // The next numbered module, always made anew; null when the engine makes
    // none.
    asIScriptModule* NewNumberedModule();
    // Builds the module with messages captured (a source whose type name the
    // library cannot take is refused first), then finishes it.
    core::ErrorCode BuildAndFinish(asIScriptModule* module, core::Span<ScriptSection const> sources);
    core::ErrorCode FinishModule(asIScriptModule* module);
    bool IsModuleInUse(asIScriptModule* module) const;
    void Report(ScriptError const& error) const;
    // Whenever the modules change.
    void ForgetCalledFunction() noexcept;
    // Call of a name or count other than the last one's.
    [[gnu::noinline]] core::Result<core::Variant, core::ErrorCode> LookUpAndCall(core::StringView name,
                                                                                 core::Span<core::Variant> args);
    // ExecuteCall past its every-frame case: any kept context `warm` (it may
    // be null) takes arguments other than numbers.
    [[gnu::noinline]] core::Result<core::Variant, core::ErrorCode>
    ExecuteWithArguments(asIScriptFunction* function, void* object, core::Span<core::Variant> args,
                         AngelScriptManager::WarmContext* warm);
    // The report of an execution that did not finish: an exception, or the
    // budget's stop.
    void ReportFailedExecution(asIScriptContext* context, int state);

    core::RefPtr<AngelScriptManager> m_manager;
    IScriptErrorHandler* m_errorHandler = nullptr;
    core::String m_name;
    u32 m_moduleCounter = 0;
    asIScriptModule* m_currentModule = nullptr;
    core::Array<asIScriptModule*> m_modules;
    core::Array<AngelScriptDelegate*> m_delegates;
    core::Array<AngelScriptObject*> m_objects;
    core::Array<asIScriptModule*> m_retiredModules;
    // The last name Call looked up, with its argument count and answer.
    core::String m_calledName;
    int m_calledArgs = -1;
    asIScriptFunction* m_calledFunction = nullptr;
};

// The call stack of an engine context, innermost level first.
core::Array<ScriptStackFrame> StackOf(asIScriptContext* context);

} // namespace foundation::script::angelscript
