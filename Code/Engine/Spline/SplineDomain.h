#pragma once
// The spline feature's domain record: its two component managers, their
// reflection and the scripts' spline queries; no resources.
#include "Engine/Domain/DomainModule.h"

namespace foundation::scene
{
class Scene;
}

namespace engine::spline
{

// The spline manager, then the path-follow manager.
void AddSplineSceneManagers(foundation::scene::Scene& scene);
// "spline", the same record at every call.
DomainModule const* SplineDomain();

} // namespace engine::spline
