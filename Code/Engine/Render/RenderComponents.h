#pragma once
// The render feature's scene components and settings: include this where
// the module's components are used.
#include "Engine/Render/CameraComponent.h"
#include "Engine/Render/DecalComponent.h"
#include "Engine/Render/EnvironmentSettings.h"
#include "Engine/Render/InstancedMeshComponent.h"
#include "Engine/Render/LightComponent.h"
#include "Engine/Render/MeshComponent.h"
#include "Engine/Render/PostProcessSettings.h"
#include "Engine/Render/ReflectionProbeComponent.h"
#include "Engine/Render/SpriteComponent.h"

namespace foundation::scene
{
class Scene;
}

namespace engine::render
{

// The render feature's scene systems, in this order: the mesh, instanced
// mesh, instance member, sprite, decal, camera, light and reflection probe
// managers, the environment system and the post-process system, which is
// returned.
PostProcessSystem* AddRenderSceneManagers(foundation::scene::Scene& scene);

} // namespace engine::render
