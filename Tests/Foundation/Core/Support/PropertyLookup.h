#pragma once
// Finds a reflected property by name for tests that then read or write it.
#include "Foundation/Core/Reflection/Reflection.h"

#include <gtest/gtest.h>

namespace foundation::core::testing
{

// A missing name fails the test and gives the first property, so that the
// caller can go on without a null check.
inline PropertyInfo const& PropertyNamed(TypeInfo const& type, char const* name)
{
    for (u32 i = 0; i < type.propertyCount; ++i)
    {
        if (NameEquals(type.properties[i].name, name))
            return type.properties[i];
    }
    ADD_FAILURE() << "no property " << name;
    return type.properties[0];
}

} // namespace foundation::core::testing
