#pragma once
// The handler names the scene systems call themselves, which are never event
// handlers.
#include "Foundation/Core/Text/String.h"

namespace engine::script
{

// Byte for byte: "onStart", "onUpdate", "onEnable", "onDisable", "onDestroy",
// "onFixedUpdate", "onStop", "onContactBegin", "onContactEnd",
// "onTriggerEnter", "onTriggerExit".
bool IsReservedHandler(foundation::core::BasicStringView<char8_t> name) noexcept;

} // namespace engine::script
