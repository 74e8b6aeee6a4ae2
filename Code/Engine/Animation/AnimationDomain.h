#pragma once
// The "animation" domain: the animation scene managers every composed scene
// gets, the reflection of the animation types and the animation resource
// modules.
#include "Engine/Domain/DomainModule.h"

namespace foundation::scene
{
class Scene;
}

namespace engine::animation
{

engine::DomainModule const& AnimationDomain();
// In creation order; each manager's update order decides when it runs.
void AddAnimationSceneManagers(foundation::scene::Scene& scene);
// Once per process, whichever caller comes first.
void RegisterAnimationComponentReflection();
// Reflection first; then the component types scripts reach.
void RegisterAnimationScriptFacade();
// "RootMotionMode" in "rtti::engine::animation", one byte.
void RttiRegisterEnum_RootMotionMode();

} // namespace engine::animation
