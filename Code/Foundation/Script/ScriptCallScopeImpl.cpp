/*
 * Defines each thread's current script context, null until a scope sets it.
 */
#include "Foundation/Script/ScriptCallScope.h"

namespace foundation::script::detail
{

constinit thread_local IScriptContext* g_currentScriptContext [[gnu::tls_model("initial-exec")]] = nullptr;

} // namespace foundation::script::detail
