#pragma once
// The behaviour suites' driver for the Luau back end.
#include "Support/Script/BehaviorScriptDriver.h"

namespace foundation::script::testing
{

BehaviorBackend LuauBehaviorBackend();

} // namespace foundation::script::testing
