/*
 * Adds the render module's component managers and settings systems to a scene in one fixed order,
 * and passes on the post-process system from the last AddSystem call so the caller needs no
 * lookup.
 */
#include "Engine/Render/RenderComponents.h"

#include "Foundation/Scene/Scene.h"

namespace engine::render
{

PostProcessSystem* AddRenderSceneManagers(foundation::scene::Scene& scene)
{
    scene.AddSystem<MeshComponentManager>();
    scene.AddSystem<InstancedMeshComponentManager>();
    scene.AddSystem<InstanceMemberComponentManager>();
    scene.AddSystem<SpriteComponentManager>();
    scene.AddSystem<DecalComponentManager>();
    scene.AddSystem<CameraComponentManager>();
    scene.AddSystem<LightComponentManager>();
    scene.AddSystem<ReflectionProbeComponentManager>();
    scene.AddSystem<EnvironmentSystem>();
    return scene.AddSystem<PostProcessSystem>();
}

} // namespace engine::render
