#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/AnimationResource.h"
#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"

namespace foundation::animation
{

void RegisterAnimationResourceTypes()
{
    core::GlobalTypeRegistry().Register(Skeleton::StaticType(), core::kRuntimeTypeDomain);
    core::GlobalTypeRegistry().Register(AnimationClip::StaticType(), core::kRuntimeTypeDomain);
}

} // namespace foundation::animation
