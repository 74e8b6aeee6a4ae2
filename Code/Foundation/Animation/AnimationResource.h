#pragma once
// The registration of the animation types that assets are built into.
namespace foundation::animation
{

// Skeleton and AnimationClip in the global type registry (runtime domain).
// Registering again adds nothing.
void RegisterAnimationResourceTypes();

} // namespace foundation::animation
