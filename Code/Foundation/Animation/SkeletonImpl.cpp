#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"

namespace foundation::animation
{

core::TypeInfo const& Skeleton::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<Skeleton>("Skeleton", "rtti::animation", &core::Object::StaticType(), 0);
    return info;
}

} // namespace foundation::animation
