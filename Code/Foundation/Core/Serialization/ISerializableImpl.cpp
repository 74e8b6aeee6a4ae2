/*
 * Builds ISerializable's type record once, on the first call, with Object's record as its base.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializable.h"

namespace foundation::core
{

TypeInfo const& ISerializable::StaticType()
{
    static TypeInfo const info = MakeTypeInfo<ISerializable>("ISerializable", "rtti::core", &Object::StaticType(), 0);
    return info;
}

} // namespace foundation::core
