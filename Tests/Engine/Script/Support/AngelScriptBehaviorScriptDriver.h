#pragma once
// The behaviour suites' driver for the AngelScript back end.
#include "Support/Script/BehaviorScriptDriver.h"

namespace foundation::script::testing
{

BehaviorBackend AngelScriptBehaviorBackend();

} // namespace foundation::script::testing
