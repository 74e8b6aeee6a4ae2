#pragma once
// The terrain feature's domain: the scene manager it adds to every scene,
// its reflection and its resource modules.
#include "Engine/Domain/DomainModule.h"

namespace engine::terrain
{

class TerrainComponentManager;

TerrainComponentManager* AddTerrainSceneManagers(foundation::scene::Scene& scene);
// "terrain": its manager, reflection and the "terrain" then "heightfield"
// resource modules; one record for the process.
DomainModule const* TerrainDomain();

} // namespace engine::terrain
