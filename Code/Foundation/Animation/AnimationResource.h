#pragma once
// The animation resource module: the registration of the animation types
// and the factories assets are built through.
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::animation
{

// SkeletonSource (serializable), Skeleton, AnimationClipSource
// (serializable), AnimationClip, AnimationGraphSource (serializable) and
// AnimationGraph in the global registries (runtime domain). Registering
// again adds nothing.
void RegisterAnimationResourceTypes();

// SkeletonFactory, AnimationClipFactory, then AnimationGraphFactory, each
// made with the allocator.
extern resource::ResourceFactoryDesc const kAnimationResourceFactories[3];
// "animation", registering with RegisterAnimationResourceTypes.
extern resource::ResourceModule const kAnimationResourceModule;

} // namespace foundation::animation
