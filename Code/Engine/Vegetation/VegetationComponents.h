#pragma once
// What grows on a terrain: the vegetation component on the terrain's entity,
// its procedural layers (grown by the scatter from a placement source) and
// prop layers (instances placed by hand), their stored record under
// "terrainVegetation" with the upgrade of the oldest stored form, the binding
// of their references and their reflection.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Vegetation/Resource/VegetationMask.h"
#include "Foundation/Vegetation/Scatter.h"

namespace foundation::resource
{
class ResourceManager;
}

namespace engine::vegetation
{

using foundation::vegetation::ScatterLayer;
using foundation::vegetation::VegetationPlacement;

struct VegetationLayerBase
{
    foundation::core::BasicString<char8_t> name;
    foundation::resource::Ref<foundation::geometry::StaticMesh> mesh;
    // One per mesh slot; a single entry covers the whole mesh.
    foundation::core::Array<foundation::resource::Ref<foundation::materials::Material>> materials;
    foundation::core::Float2 scaleRange{0.8f, 1.2f};
    float maxSlopeDegrees = 35.0f;
    // Terrain-local heights.
    foundation::core::Float2 heightRange{-1000000.0f, 1000000.0f};
    bool alignToNormal = false;
    // Metres from the camera: full density inside the start, nothing beyond
    // the end.
    float fadeStart = 40.0f;
    float fadeEnd = 80.0f;
    bool castShadows = false;
    foundation::core::u32 maxInstancesPerChunk = 4096;
    bool visible = true;
    // A solid trunk per instance, scaled with it; radius 0 is scenery only.
    float collisionRadius = 0.0f;
    float collisionHeight = 0.0f;
    foundation::core::u8 collisionGroup = 0;

    // The drawing and placement limits shared by both layer kinds.
    void FillScatterLayer(ScatterLayer& layer) const;
};

struct ProceduralVegetationLayer : VegetationLayerBase
{
    VegetationPlacement placement = VegetationPlacement::Mask;
    // Terrain palette index followed by Splat placements.
    foundation::core::u32 splatLayer = 0;
    float splatThreshold = 0.25f;
    // Plane of the component's mask followed by Mask placements.
    foundation::core::u32 maskPlane = 0;
    // Instances per square metre.
    float density = 2.0f;

    ScatterLayer ToScatterLayer() const;
};

struct PropVegetationLayer : VegetationLayerBase
{
    // Terrain-local transforms: scaled axes in rows 0 to 2, position in row 3.
    foundation::core::Array<foundation::core::Float4x4> instances;

    // Density 0, so scattering it places nothing: the instances come from the
    // list, and the layer serves as cache key and carries the drawing fields.
    ScatterLayer ToScatterLayer() const;
};

struct TerrainVegetationComponent
{
    foundation::core::Array<ProceduralVegetationLayer> proceduralLayers;
    foundation::core::Array<PropVegetationLayer> propLayers;
    foundation::resource::Ref<foundation::vegetation::VegetationMask> mask;
    bool visible = true;
};

// The record: "proceduralLayers" and "propLayers" (each element a flat run
// of keys), "mask", "visible"; version 1 is read from its single "layers"
// list. Inside the component's versioned payload.
void Serialize(foundation::core::ISerializer& serializer, TerrainVegetationComponent& component);
// The keys every layer has; version 2 holds one "material", versions 1 to 3
// no collision keys.
void SerializeLayerBase(foundation::core::ISerializer& serializer, VegetationLayerBase& layer);
// "material": the materials become that one reference, none for a nil GUID.
void ReadSingleMaterial(foundation::core::ISerializer& serializer, VegetationLayerBase& layer);

// Meshes and materials of the procedural layers, then of the prop layers,
// then the mask; asynchronously while the manager's async binds are on.
void ResolveResources(foundation::resource::ResourceManager& manager, TerrainVegetationComponent& component);
void BindComponentResources(TerrainVegetationComponent& component, foundation::resource::ResourceManager& manager);

namespace legacy
{

// The layer of data version 1, kept for reading: one list held both kinds,
// placement 3 marking a hand-placed layer.
struct VegetationLayerV1 : VegetationLayerBase
{
    foundation::core::u8 placement = 3;
    foundation::core::u32 splatLayer = 0;
    float splatThreshold = 0.25f;
    foundation::core::u32 maskPlane = 0;
    float density = 2.0f;
    foundation::core::Array<foundation::core::Float4x4> instances;
};

void Serialize(foundation::core::ISerializer& serializer, VegetationLayerV1& layer);
// Empties both lists, then moves each old layer into the list of its kind,
// each list in stored order.
void SplitLayers(foundation::core::Array<VegetationLayerV1>& layers, TerrainVegetationComponent& component);

} // namespace legacy

// Reflection, once per process each: "VegetationPlacement" in
// "rtti::foundation::vegetation", the two layers and the component in
// "rtti::engine::vegetation".
void RttiRegisterEnum_VegetationPlacement();
void RttiRegisterValue_ProceduralVegetationLayer();
void RttiRegisterValue_PropVegetationLayer();
void RttiRegisterValue_TerrainVegetationComponent();
// All of the above with the element operations of both layer lists.
void RegisterVegetationComponentReflection();

// The fifteen properties both layer types list first.
template <class T>
void ReflectLayerBase(foundation::core::TypeBuilder<T>& builder);

} // namespace engine::vegetation
