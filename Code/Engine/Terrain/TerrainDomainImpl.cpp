/*
 * Describes the terrain domain as one constant module: its name, its reflection callback, its two
 * resource modules and a hook that adds the terrain component manager to a scene.
 */
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainSubsystem.h"

#include "Foundation/Heightfield/Resource/HeightfieldAsset.h"
#include "Foundation/Scene/Scene.h"

namespace engine::terrain
{

namespace core = foundation::core;

namespace
{

// Drops the manager pointer that AddTerrainSceneManagers returns, which gives the module a
// callback without a result.
void AddTerrainSceneManagersHook(foundation::scene::Scene& scene)
{
    AddTerrainSceneManagers(scene);
}

} // namespace

TerrainComponentManager* AddTerrainSceneManagers(foundation::scene::Scene& scene)
{
    return scene.AddSystem<TerrainComponentManager>();
}

DomainModule const* TerrainDomain()
{
    // Static because the module's span only points at this array, and the module outlives the
    // call; the count 2 given below must follow the entries.
    static foundation::resource::ResourceModule const* const kResources[] = {
        &foundation::terrain::kTerrainResourceModule, &foundation::heightfield::kHeightfieldResourceModule};
    static DomainModule const kModule{
        .name = core::BasicStringView<char8_t>(u8"terrain", 7),
        .dependsOn = {},
        .addSceneManagers = &AddTerrainSceneManagersHook,
        .registerComponentReflection = &RegisterTerrainComponentReflection,
        .registerScriptFacades = nullptr,
        .resources = core::Span<foundation::resource::ResourceModule const* const>(kResources, 2),
    };
    return &kModule;
}

} // namespace engine::terrain
