/*
 * Compares names that may be null and finds an attribute by a linear scan.
 */
#include "Foundation/Core/Reflection/TypeData.h"

namespace foundation::core
{

bool NameEquals(char const* a, char const* b) noexcept
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    for (; *a != '\0' && *a == *b; ++a, ++b)
    {
    }
    // After "ab" against "abc" this compares '\0' with 'c', so a prefix does not match.
    return *a == *b;
}

Attribute const* FindAttribute(Attribute const* attributes, u32 count, char const* name) noexcept
{
    for (u32 i = 0; i < count; ++i)
    {
        if (NameEquals(attributes[i].name, name))
            return &attributes[i];
    }
    return nullptr;
}

} // namespace foundation::core
