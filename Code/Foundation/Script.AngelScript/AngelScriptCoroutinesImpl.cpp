#include "Foundation/Script.AngelScript/AngelScriptDispatch.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"

#include <angelscript.h>

namespace foundation::script::angelscript
{

using namespace AngelScript;

void AngelScriptManager::RegisterCoroutineSurface()
{
    if (m_engine == nullptr)
        return;
    m_engine->RegisterFuncdef("void ScriptCoroutine()");
    m_engine->RegisterFuncdef("bool CoroutinePredicate()");
    m_engine->RegisterGlobalFunction("void startCoroutine(ScriptCoroutine@ fn)", asFUNCTION(CoroutineStartDispatch),
                                     asCALL_GENERIC, this);
    m_engine->RegisterGlobalFunction("void wait(float seconds)", asFUNCTION(CoroutineWaitDispatch), asCALL_GENERIC,
                                     this);
}

void CoroutineStartDispatch(asIScriptGeneric* generic)
{
    // The callee owns a handle argument. The manager keeps no coroutine list
    // yet, so the body is not run.
    if (auto* function = static_cast<asIScriptFunction*>(generic->GetArgAddress(0)))
        function->Release();
}

void CoroutineWaitDispatch(asIScriptGeneric* generic)
{
    if (generic->GetAuxiliary() == nullptr)
        return;
    // Outside a coroutine a wait suspends the running call, which its caller
    // ends as a failed call.
    if (asIScriptContext* context = asGetActiveContext())
        context->Suspend();
}

} // namespace foundation::script::angelscript
