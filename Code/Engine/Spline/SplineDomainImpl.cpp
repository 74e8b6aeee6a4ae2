/*
 * Gathers the spline feature's hooks in one constant record, through which a scene gets its
 * managers and the process its reflection and script types.
 */
#include "Engine/Spline/SplineDomain.h"

#include "Engine/Spline/SplineComponents.h"
#include "Engine/Spline/SplineScriptFacade.h"
#include "Foundation/Scene/Scene.h"

namespace engine::spline
{

void AddSplineSceneManagers(foundation::scene::Scene& scene)
{
    scene.AddSystem<SplineComponentManager>();
    scene.AddSystem<PathFollowComponentManager>();
}

DomainModule const* SplineDomain()
{
    // Built on the first call and never destroyed before exit, so the pointer can be kept; 6
    // counts the letters of the name without the terminator.
    static DomainModule const kModule{
        .name = core::BasicStringView<char8_t>(u8"spline", 6),
        .dependsOn = {},
        .addSceneManagers = &AddSplineSceneManagers,
        .registerComponentReflection = &RegisterSplineComponentReflection,
        .registerScriptFacades = &RegisterSplineScriptFacade,
        .resources = {},
    };
    return &kModule;
}

} // namespace engine::spline
