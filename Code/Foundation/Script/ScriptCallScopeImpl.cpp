#include "Foundation/Script/ScriptCallScope.h"

namespace foundation::script::detail
{

IScriptContext*& CurrentScriptContextSlot() noexcept
{
    thread_local IScriptContext* current = nullptr;
    return current;
}

} // namespace foundation::script::detail
