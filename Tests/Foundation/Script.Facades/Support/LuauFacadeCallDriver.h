#pragma once
// The facade suite's driver for the Luau back end.
#include "Support/Script/FacadeCallDriver.h"

namespace foundation::script::testing
{

FacadeBackend LuauFacadeBackend();

} // namespace foundation::script::testing
