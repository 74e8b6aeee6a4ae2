/*
 * Looks up the binding through the current context on every call, so nothing is cached here, and a
 * missing context, binding or resource callback each ends in null.
 */
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"

#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptContext.h"

namespace foundation::script
{

ScriptRuntimeBinding* CurrentRuntimeBinding()
{
    IScriptContext* context = detail::CurrentScriptContextSlot();
    return context != nullptr ? context->FindService<ScriptRuntimeBinding>() : nullptr;
}

resource::ResourceManager* CurrentScriptResources()
{
    ScriptRuntimeBinding* binding = CurrentRuntimeBinding();
    return binding != nullptr && binding->resources ? binding->resources() : nullptr;
}

} // namespace foundation::script
