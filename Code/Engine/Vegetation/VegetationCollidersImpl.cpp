// The trunks the vegetation hands to physics: one upright capsule per
// instance of every layer with a collision radius. Hidden vegetation still
// collides; what is not loaded yet makes the answer incomplete, so physics
// asks again later instead of keeping a world without those trunks.
#include "Engine/Terrain/TerrainComponents.h"
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Terrain/Resource/TerrainAsset.h"

#include <cmath>

namespace engine::vegetation
{

namespace core = foundation::core;
using foundation::scene::EntityHandle;
using foundation::scene::StaticCapsule;

namespace
{

// Asked before any terrain is looked up, so a component with scenery layers alone never holds the
// answer back while its terrain loads. One layer with a positive radius in either list is enough.
bool HasTrunks(TerrainVegetationComponent const& component)
{
    for (ProceduralVegetationLayer const& layer : component.proceduralLayers)
        if (layer.collisionRadius > 0.0f)
            return true;
    for (PropVegetationLayer const& layer : component.propLayers)
        if (layer.collisionRadius > 0.0f)
            return true;
    return false;
}

// The inputs every colliding layer of one component shares.
struct TerrainInputs
{
    EntityHandle entity;
    core::Guid entityId;
    // Must be set and non-empty before a layer is collected, because it is dereferenced without a
    // check. The weights and the mask may stay null when none is assigned.
    foundation::heightfield::Heightfield const* heightfield = nullptr;
    foundation::terrain::SplatWeights const* weights = nullptr;
    foundation::vegetation::VegetationMask const* mask = nullptr;
    core::Float4x4 terrainWorld = core::Float4x4::Identity();
};

} // namespace

bool TerrainVegetationComponentManager::CollectStaticCapsules(foundation::scene::Scene& scene,
                                                              core::Array<StaticCapsule>& capsules)
{
    (void)scene;
    // Without an owning scene there is nothing to wait for, so the answer counts as complete. The
    // walk below uses this stored scene, not the parameter.
    if (m_scene == nullptr)
        return true;
    foundation::scene::Scene& owner = *m_scene;
    bool complete = true;

    // One layer's capsules; false when its mesh has not loaded yet.
    auto const collectLayer = [&](TerrainInputs const& inputs, core::u32 layerKey, VegetationLayerBase const& layer,
                                  ScatterLayer const& scatterLayer, bool isProp,
                                  core::Span<core::Float4x4 const> propInstances)
    {
        // Written as a negated comparison so that a NaN radius is turned away along with zero and
        // negative ones.
        if (!(layer.collisionRadius > 0.0f))
            return true;
        foundation::geometry::StaticMesh const* mesh = layer.mesh.Get();
        // A set GUID without a mesh is still loading, so the caller has to ask again. A nil GUID
        // has nothing to wait for and goes on to PrepareLayer.
        if (!layer.mesh.GetGuid().IsNil() && mesh == nullptr)
            return false;
        LayerCache* cache = PrepareLayer(inputs.entity, inputs.entityId, layerKey, layer, scatterLayer, isProp,
                                         propInstances, *inputs.heightfield, inputs.weights, inputs.mask,
                                         inputs.terrainWorld);
        // No cache means the layer has no usable mesh. Leaving here also protects the read of
        // mesh->bounds below, which a nil reference would otherwise reach with a null pointer.
        if (cache == nullptr)
            return true;
        for (core::u32 i = 0; i < cache->sets.Size(); ++i)
        {
            // Sets that are not dirty keep their instances. Dirty ones are built here whatever the
            // build budget, since a set left out would be missing trunks.
            if (cache->sets[i].dirty)
                BuildSet(*cache, i, *inputs.heightfield, inputs.weights, inputs.mask, scatterLayer, mesh->bounds,
                         isProp, propInstances);
            for (core::Float4x4 const& world : cache->sets[i].worldInstances)
            {
                // The instance's scale along its x axis, the terrain's included.
                float const scale = std::sqrt(world.m[0] * world.m[0] + world.m[1] * world.m[1] +
                                              world.m[2] * world.m[2]);
                // With a terrain scaled by 2 and an instance scaled by 1.5, both uniformly, scale
                // is 3: a radius of 0.2 becomes 0.6 and a height of 4 becomes 12.
                StaticCapsule capsule;
                capsule.basePosition = {world.m[12], world.m[13], world.m[14]};
                capsule.radius = scale * layer.collisionRadius;
                capsule.height = scale * layer.collisionHeight;
                capsule.collisionGroup = layer.collisionGroup;
                capsules.PushBack(capsule);
            }
        }
        return true;
    };

    core::Span<EntityHandle const> const owners = OwnerHandles();
    for (core::u32 dense = 0; dense < owners.Size(); ++dense)
    {
        EntityHandle const entity = owners[dense];
        TerrainVegetationComponent* component = GetAt(dense, entity);
        if (component == nullptr || !HasTrunks(*component) || !owner.IsEffectivelyActive(entity))
            continue;
        EntityHandle terrainEntity = entity;
        terrain::TerrainComponent* terrain = FindTerrainFor(owner, entity, terrainEntity);
        // An entity with no terrain has nowhere to grow, which is final and leaves the answer
        // complete. Terrain data not there yet, below, does not.
        if (terrain == nullptr)
            continue;
        foundation::terrain::TerrainResource const* asset = terrain->terrain.Get();
        TerrainInputs inputs;
        inputs.heightfield = asset != nullptr ? asset->heightfield.Get() : nullptr;
        if (inputs.heightfield == nullptr || inputs.heightfield->IsEmpty())
        {
            complete = false;
            continue;
        }
        inputs.weights = asset->weights.Get();
        inputs.mask = component->mask.Get();
        // Null is accepted for a nil reference but not for one with a GUID, whose data is still to
        // come. The whole component then waits.
        if ((!asset->weights.GetGuid().IsNil() && inputs.weights == nullptr) ||
            (!component->mask.GetGuid().IsNil() && inputs.mask == nullptr))
        {
            complete = false;
            continue;
        }
        inputs.entity = entity;
        inputs.entityId = owner.GetEntityId(entity);
        // Taken from the terrain's holder, which may be an ancestor of the entity, because
        // instances are stored in terrain-local space.
        inputs.terrainWorld = owner.GetWorldMatrix(terrainEntity);

        for (core::u32 i = 0; i < component->proceduralLayers.Size(); ++i)
        {
            ProceduralVegetationLayer const& layer = component->proceduralLayers[i];
            // A layer still loading does not stop the others; their capsules are added all the
            // same.
            if (!collectLayer(inputs, i, layer, layer.ToScatterLayer(), false, {}))
                complete = false;
        }
        for (core::u32 i = 0; i < component->propLayers.Size(); ++i)
        {
            PropVegetationLayer const& layer = component->propLayers[i];
            // The top bit keeps the two lists apart in the caches: prop layer 2 gets key
            // 0x80000002, procedural layer 2 gets key 2.
            if (!collectLayer(inputs, i | kPropLayerBit, layer, layer.ToScatterLayer(), true,
                              {layer.instances.Data(), layer.instances.Size()}))
                complete = false;
        }
    }
    // On false the array still holds the capsules gathered so far, after whatever the caller had
    // in it.
    return complete;
}

} // namespace engine::vegetation
