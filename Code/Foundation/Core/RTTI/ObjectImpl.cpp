/*
 * Builds the root class's type record in a function-local static, ready whatever the static
 * initialisation order; its null base ends the base chain.
 */
#include "Foundation/Core/RTTI/Object.h"

namespace foundation::core
{

TypeInfo const& Object::StaticType()
{
    static TypeInfo const info = []
    {
        TypeInfo record{};
        record.id = ComputeTypeId("rtti::core", "Object");
        record.name = "Object";
        record.typeNamespace = "rtti::core";
        record.size = static_cast<u32>(sizeof(Object));
        record.alignment = static_cast<u32>(alignof(Object));
        return record;
    }();
    return info;
}

} // namespace foundation::core
