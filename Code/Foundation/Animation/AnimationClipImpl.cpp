#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"

namespace foundation::animation
{

core::TypeInfo const& AnimationClip::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<AnimationClip>("AnimationClip", "rtti::animation", &core::Object::StaticType(), 0);
    return info;
}

} // namespace foundation::animation
