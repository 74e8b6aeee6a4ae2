/*
 * Describes the vegetation feature to the engine as a static DomainModule: a hook that adds the
 * vegetation manager to a scene, the reflection entry point and one resource module.
 */
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Scene/Scene.h"

namespace engine::vegetation
{

namespace core = foundation::core;

namespace
{

// Adapts AddVegetationSceneManagers, which returns the manager, to a hook that returns nothing.
void AddVegetationSceneManagersHook(foundation::scene::Scene& scene)
{
    AddVegetationSceneManagers(scene);
}

} // namespace

TerrainVegetationComponentManager::TerrainVegetationComponentManager()
    : SerializableComponentManager(u8"terrainVegetation")
{
    RegisterVegetationComponentReflection();
}

TerrainVegetationComponentManager* AddVegetationSceneManagers(foundation::scene::Scene& scene)
{
    return scene.AddSystem<TerrainVegetationComponentManager>();
}

DomainModule const* VegetationDomain()
{
    static foundation::resource::ResourceModule const* const kResources[] = {
        &foundation::vegetation::kVegetationResourceModule};
    // Static, like kResources, because the returned pointer and the span outlive the call. The 10
    // is the length of "vegetation" and must change with it.
    static DomainModule const kModule{
        .name = core::BasicStringView<char8_t>(u8"vegetation", 10),
        .dependsOn = {},
        .addSceneManagers = &AddVegetationSceneManagersHook,
        .registerComponentReflection = &RegisterVegetationComponentReflection,
        .registerScriptFacades = nullptr,
        .resources = core::Span<foundation::resource::ResourceModule const* const>(kResources, 1),
    };
    return &kModule;
}

} // namespace engine::vegetation
