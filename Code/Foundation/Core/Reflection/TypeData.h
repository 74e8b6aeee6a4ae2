#pragma once
// The records that hold values (attributes, constants) and TypeData, which
// owns the lists a built TypeInfo points into.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Variant.h"

namespace foundation::core
{

// Names are compared as whole strings, byte by byte.
struct Attribute
{
    char const* name = nullptr;
    alignas(16) Variant value;
};

struct ConstantInfo
{
    char const* name = nullptr;
    TypeInfo const* type = nullptr;
    alignas(16) Variant value;
};

// Move-only: `info` points into the arrays' storage, which a move hands over
// unchanged and a copy would not.
struct TypeData
{
    Array<PropertyInfo> properties;
    Array<Array<Attribute>> propertyAttributes;
    Array<MethodInfo> methods;
    Array<Attribute> attributes;
    Array<ConstantInfo> constants;
    Array<ConstructorInfo> constructors;
    Array<Array<ParamInfo>> paramLists;
    TypeInfo info;

    TypeData() = default;
    TypeData(TypeData&&) = default;
    TypeData& operator=(TypeData&&) = default;
    TypeData(TypeData const&) = delete;
    TypeData& operator=(TypeData const&) = delete;
};

// Whole-string, byte-by-byte comparison; two nulls are equal.
bool NameEquals(char const* a, char const* b) noexcept;

// The first attribute of that name, or null.
Attribute const* FindAttribute(Attribute const* attributes, u32 count, char const* name) noexcept;

} // namespace foundation::core
