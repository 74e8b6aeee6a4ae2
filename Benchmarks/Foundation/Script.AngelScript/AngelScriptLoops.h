#pragma once
// How the script-call benchmarks run AngelScript loops: a module of the
// loops beside the back end's coroutine prelude, and each call of one of its
// functions made as the back end makes a script call (a pooled context, the
// budget's line callback and an execute clock).
#include "Foundation/Script.AngelScript/AngelScriptScript.h"

#include <angelscript.h>
#include <cstddef>
#include <cstdlib>

namespace quoravel::bench
{

inline AngelScript::asIScriptModule* BuildAngelScriptLoops(foundation::script::angelscript::AngelScriptManager& manager,
                                                           char const* source, std::size_t size)
{
    AngelScript::asIScriptModule* module = manager.Engine()->GetModule("bench", AngelScript::asGM_ALWAYS_CREATE);
    module->AddScriptSection("bench", source, size);
    foundation::core::StringView const prelude = foundation::script::angelscript::AngelScriptCoroutineModulePrelude();
    module->AddScriptSection("__coroutine_support", reinterpret_cast<char const*>(prelude.Data()), prelude.Size());
    if (module->Build() < 0)
        std::abort();
    return module;
}

inline void RunAngelScriptLoop(foundation::script::angelscript::AngelScriptManager& manager,
                               AngelScript::asIScriptModule* module, char const* declaration)
{
    AngelScript::asIScriptEngine* engine = manager.Engine();
    AngelScript::asIScriptContext* context = engine->RequestContext();
    context->Prepare(module->GetFunctionByDecl(declaration));
    manager.ArmBudget(context);
    int result = 0;
    {
        foundation::script::angelscript::AngelScriptManager::ExecuteClock clock(manager);
        result = context->Execute();
    }
    engine->ReturnContext(context);
    if (result != AngelScript::asEXECUTION_FINISHED)
        std::abort();
}

} // namespace quoravel::bench
