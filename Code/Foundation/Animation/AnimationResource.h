#pragma once
// The animation resource module: the registration of the animation types
// and the factories assets are built through.
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::animation
{

// SkeletonSource (serializable), Skeleton, AnimationClipSource
// (serializable) and AnimationClip in the global registries (runtime
// domain). Registering again adds nothing.
void RegisterAnimationResourceTypes();

// SkeletonFactory, then AnimationClipFactory, each made with the allocator.
extern resource::ResourceFactoryDesc const kAnimationResourceFactories[2];
// "animation", registering with RegisterAnimationResourceTypes.
extern resource::ResourceModule const kAnimationResourceModule;

} // namespace foundation::animation
