#pragma once
// What a game puts on an entity to have a terrain: the terrain asset and
// three drawing settings, stored under "terrain".
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Terrain/Resource/TerrainAsset.h"

namespace engine::terrain
{

struct TerrainComponent
{
    foundation::resource::Ref<foundation::terrain::TerrainResource> terrain;
    // Stored and reflected; the drawing path does not read it.
    bool castShadows = true;
    bool visible = true;
    // Positive picks coarser chunk levels.
    float lodBias = 0.0f;
};

// "terrain", "castShadows", "visible", "lodBias"; reading another asset id
// drops the bound terrain.
void Serialize(foundation::core::ISerializer& serializer, TerrainComponent& component);

// "TerrainComponent" in "rtti::engine::terrain", a value type; once per process.
void RttiRegisterValue_TerrainComponent();
void RegisterTerrainComponentReflection();
void BindComponentResources(TerrainComponent& component, foundation::resource::ResourceManager& manager);

} // namespace engine::terrain
