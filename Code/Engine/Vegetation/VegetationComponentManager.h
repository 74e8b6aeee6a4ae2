#pragma once
// The vegetation components of one scene, stored under "terrainVegetation"
// and bound with the scene's resources, and the feature's domain record.
#include "Engine/Domain/DomainModule.h"
#include "Engine/Vegetation/VegetationComponents.h"
#include "Foundation/Scene/ComponentManager.h"

namespace engine::vegetation
{

class TerrainVegetationComponentManager final
    : public foundation::scene::SerializableComponentManager<TerrainVegetationComponent>
{
public:
    TerrainVegetationComponentManager();
};

// Adds the scene's vegetation manager.
TerrainVegetationComponentManager* AddVegetationSceneManagers(foundation::scene::Scene& scene);
// "vegetation": the manager, the reflection and the mask's resource module.
DomainModule const* VegetationDomain();

} // namespace engine::vegetation
