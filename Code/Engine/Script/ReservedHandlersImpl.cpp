/*
 * Answers whether a name belongs to a fixed set of handler names by comparing it with each in
 * turn; a match must be exact, case included, so neither "onstart" nor "onStartLate" counts as
 * reserved.
 */
#include "Engine/Script/ReservedHandlers.h"

namespace engine::script
{

bool IsReservedHandler(foundation::core::BasicStringView<char8_t> name) noexcept
{
    static char8_t const* const kReserved[] = {u8"onStart",        u8"onUpdate",     u8"onEnable",
                                               u8"onDisable",      u8"onDestroy",    u8"onFixedUpdate",
                                               u8"onStop",         u8"onContactBegin", u8"onContactEnd",
                                               u8"onTriggerEnter", u8"onTriggerExit"};
    for (char8_t const* reserved : kReserved)
        if (name == foundation::core::BasicStringView<char8_t>(reserved))
            return true;
    return false;
}

} // namespace engine::script
