/*
 * Compiles script source into a module of its own, runs its functions by declaration and reports
 * state, exception text and result to the test. The build happens in the constructor of
 * ScriptModule, so a test checks Built() before it runs anything; messages from the build land in
 * errors. A run borrows a context from the engine, arms the budget, executes under a clock, reads
 * what it needs and only then gives the context back.
 */
#pragma once
// Builds a module on a manager's engine and runs its functions the way the
// back end runs a script call: on a pooled engine context, under the budget's
// line callback and an execute clock, inside a call scope of no context.
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Support/StdText.h"

#include <angelscript.h>
#include <string>
#include <vector>

namespace foundation::script::angelscript::testing
{

using foundation::testing::Text;
using foundation::testing::View;

struct RunOutcome
{
    // Starts as an error, so a run that never began, such as one whose function was not found,
    // does not count as finished.
    int state = AngelScript::asEXECUTION_ERROR;
    std::string exception;
    bool budgetStopped = false;
    // The function's result through the back end's own conversion.
    core::Variant result;

    bool Finished() const { return state == AngelScript::asEXECUTION_FINISHED; }
};

// Collects what a build or check reports.
class ErrorList final : public IScriptErrorHandler
{
public:
    void OnError(ScriptError const& error) override
    {
        kinds.push_back(error.kind);
        sections.push_back(Text(error.section));
        lines.push_back(error.line);
        texts.push_back(Text(error.text));
        stacks.emplace_back(error.stack.begin(), error.stack.end());
    }

    // Parallel lists: entry i of each belongs to the same error, because OnError appends to all
    // five.
    std::vector<ScriptErrorKind> kinds;
    std::vector<std::string> sections;
    std::vector<int> lines;
    std::vector<std::string> texts;
    std::vector<std::vector<ScriptStackFrame>> stacks;
};

// Owns one engine module and discards it at the end, which is why copying is deleted: two owners
// would discard the same module. The manager is held by reference and must outlive this object.
class ScriptModule
{
public:
    ScriptModule(AngelScriptManager& manager, std::string const& source) : m_manager(manager)
    {
        // The counter gives each module its own name. asGM_ALWAYS_CREATE replaces a module of the
        // same name, so a repeated name would throw away one that may still be in use.
        static int counter = 0;
        std::string const name = "test:" + std::to_string(counter++);
        m_module = manager.Engine()->GetModule(name.c_str(), AngelScript::asGM_ALWAYS_CREATE);
        m_module->AddScriptSection("test", source.data(), source.size());
        // The prelude is a second section of the same build, so the script can use what it
        // declares, and messages about it carry a section name other than "test".
        core::StringView const prelude = AngelScriptCoroutineModulePrelude();
        m_module->AddScriptSection("__coroutine_support", reinterpret_cast<char const*>(prelude.Data()),
                                   prelude.Size());
        // The capture has to enclose Build, as the messages raised between its begin and end are
        // those handed to errors.
        manager.BeginMessageCapture();
        m_built = m_module->Build() >= 0;
        manager.EndMessageCapture(&errors, ScriptErrorKind::Compile);
        // This runs the initialisers of the script's global variables. A failure there makes
        // Built() false as well, although the capture has already ended.
        if (m_built)
            m_built = m_module->ResetGlobalVars() >= 0;
    }
    ~ScriptModule()
    {
        if (m_module != nullptr)
            m_module->Discard();
    }
    ScriptModule(ScriptModule const&) = delete;
    ScriptModule& operator=(ScriptModule const&) = delete;

    bool Built() const { return m_built; }
    AngelScript::asIScriptModule* Module() const { return m_module; }

    // Runs the function of that declaration with no arguments.
    RunOutcome Run(char const* declaration)
    {
        RunOutcome outcome;
        AngelScript::asIScriptFunction* function = m_module->GetFunctionByDecl(declaration);
        // The declaration has to match in full: asking for "int f()" when the script has "void
        // f()" finds nothing. The outcome then keeps its error state and names the declaration.
        if (function == nullptr)
        {
            outcome.exception = std::string("no function ") + declaration;
            return outcome;
        }
        AngelScript::asIScriptEngine* engine = m_manager.Engine();
        // Borrowed from the engine, so it has to go back through ReturnContext; no return
        // statement lies between the two.
        AngelScript::asIScriptContext* context = engine->RequestContext();
        context->Prepare(function);
        m_manager.ArmBudget(context);
        {
            // The inner block ends the clock as soon as Execute returns, before the result is
            // converted.
            AngelScriptManager::ExecuteClock clock(m_manager);
            outcome.state = context->Execute();
        }
        if (outcome.state == AngelScript::asEXECUTION_EXCEPTION && context->GetExceptionString() != nullptr)
            outcome.exception = context->GetExceptionString();
        outcome.budgetStopped = m_manager.TakeBudgetStop(context);
        // The return value lives in the context and exists only after a finished run, so it is
        // converted here, before the context goes back.
        if (outcome.Finished())
            outcome.result =
                m_manager.VariantFromTypedAddress(function->GetReturnTypeId(), context->GetAddressOfReturnValue());
        engine->ReturnContext(context);
        return outcome;
    }

    ErrorList errors;

private:
    AngelScriptManager& m_manager;
    AngelScript::asIScriptModule* m_module = nullptr;
    bool m_built = false;
};

// An unchecked downcast: the manager has to come from the AngelScript back end.
inline AngelScriptManager& AsManager(core::RefPtr<IScriptManager> const& manager)
{
    return static_cast<AngelScriptManager&>(*manager);
}

} // namespace foundation::script::angelscript::testing
