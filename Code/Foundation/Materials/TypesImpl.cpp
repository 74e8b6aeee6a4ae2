/*
 * Looks a property's byte size up by enum value, so the table order must match
 * MaterialPropertyType; Float3 gives 12.
 */
#include "Foundation/Materials/Types.h"

namespace foundation::materials
{

u32 MaterialPropertyDef::SizeOf(MaterialPropertyType type) noexcept
{
    static constexpr u32 kSizes[] = {4, 8, 12, 16, 4, 8, 12, 16, 64, 0, 0, 0, 16, 16};
    u32 const index = u32(type);
    return index < sizeof(kSizes) / sizeof(kSizes[0]) ? kSizes[index] : 0;
}

} // namespace foundation::materials
