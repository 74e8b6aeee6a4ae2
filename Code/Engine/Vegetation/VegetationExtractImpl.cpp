// The vegetation manager as a render-data provider: per visible chunk set of
// every visible layer one instanced record in the frame arena, culled beyond
// the layer's fade end, thinned across its fade band, and built within one
// budget shared by the whole extraction. Caches no extraction reached go.
#include "Engine/Render/Extract.h"
#include "Engine/Terrain/TerrainComponents.h"
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Terrain/Resource/TerrainAsset.h"
#include "Foundation/Terrain/SplatWeights.h"

#include <cmath>
#include <cstdint>

namespace engine::vegetation
{

namespace core = foundation::core;
namespace frender = foundation::render;
using foundation::materials::Material;
using foundation::scene::EntityHandle;

namespace
{

// ExtractLayer hands its array of refs to a record as an array of raw pointers, so both element
// types need the same stride.
static_assert(sizeof(core::RefPtr<Material>) == sizeof(Material*), "submesh materials are read through the refs");

// Instances left of `count` at `distance` inside the fade band: one minus
// smoothstep across it, rounded.
core::u32 FadedCount(core::u32 count, float distance, float fadeStart, float fadeEnd)
{
    if (distance >= fadeEnd)
        return 0;
    // Negated so that a NaN distance or fade limit also ends here with the full count. Past this
    // point the divisor is above zero and t lies between 0 and 1.
    if (!(distance > fadeStart) || !(fadeEnd > fadeStart))
        return count;
    float const t = (distance - fadeStart) / (fadeEnd - fadeStart);
    // With 100 instances and a band from 40 to 60, a distance of 45 gives t = 0.25 and f =
    // 0.84375, so 84 remain. A small set can vanish before fadeEnd: 3 instances at 55 give
    // 0.46875, which rounds to 0.
    float const f = 1.0f - (3.0f - 2.0f * t) * t * t;
    if (f <= 0.0f)
        return 0;
    if (f >= 1.0f)
        return count;
    auto const faded = static_cast<core::u32>(f * static_cast<float>(count) + 0.5f);
    // Floats hold whole numbers exactly only up to 2^24, so for a huge count the product could
    // round to more than the array holds.
    return faded < count ? faded : count;
}

// The scene serial keeps one scene loaded twice from sharing a set; the
// cache's epoch keeps a reset cache from reusing its old sets' revisions.
core::u64 RenderSetKey(core::u64 serial, core::u64 seed, core::u32 epoch)
{
    core::u64 key = core::Fnv1a64(&serial, sizeof serial);
    key = core::Fnv1a64(&seed, sizeof seed, key);
    return core::Fnv1a64(&epoch, sizeof epoch, key);
}

// Marks the caches of a component that draws nothing now, being hidden, inactive or without usable
// terrain. Otherwise the sweep in ExtractRenderData would drop them.
void TouchLayers(TerrainVegetationComponentManager& manager, EntityHandle entity,
                 TerrainVegetationComponent const& component)
{
    for (core::u32 i = 0; i < component.proceduralLayers.Size(); ++i)
        manager.CacheFor(entity, i)->touched = true;
    // The bit keeps prop layer 0 and procedural layer 0 of one entity in separate caches.
    // ExtractComponent must form the same key.
    for (core::u32 i = 0; i < component.propLayers.Size(); ++i)
        manager.CacheFor(entity, i | kPropLayerBit)->touched = true;
}

void ExtractComponent(TerrainVegetationComponentManager& manager, foundation::scene::Scene& owner,
                      frender::ExtractedScene& scene, EntityHandle entity, TerrainVegetationComponent const& component,
                      core::u32& budget)
{
    EntityHandle terrainEntity;
    terrain::TerrainComponent const* const terrain =
        component.visible && owner.IsEffectivelyActive(entity) ? FindTerrainFor(owner, entity, terrainEntity)
                                                                : nullptr;
    foundation::terrain::TerrainResource const* const asset = terrain != nullptr ? terrain->terrain.Get() : nullptr;
    foundation::heightfield::Heightfield const* const field = asset != nullptr ? asset->heightfield.Get() : nullptr;
    if (field == nullptr || field->IsEmpty())
    {
        TouchLayers(manager, entity, component);
        return;
    }
    foundation::terrain::SplatWeights const* const weights = asset->weights.Get();
    foundation::vegetation::VegetationMask const* const mask = component.mask.Get();
    core::Guid const entityId = owner.GetEntityId(entity);
    core::Float4x4 const terrainWorld = owner.GetWorldMatrix(terrainEntity);
    for (core::u32 i = 0; i < component.proceduralLayers.Size(); ++i)
    {
        ProceduralVegetationLayer const& layer = component.proceduralLayers[i];
        manager.ExtractLayer(scene, entity, entityId, i, layer, layer.ToScatterLayer(), false, {}, *field, weights,
                             mask, terrainWorld, budget);
    }
    for (core::u32 i = 0; i < component.propLayers.Size(); ++i)
    {
        PropVegetationLayer const& layer = component.propLayers[i];
        manager.ExtractLayer(scene, entity, entityId, i | kPropLayerBit, layer, layer.ToScatterLayer(), true,
                             {layer.instances.Data(), layer.instances.Size()}, *field, weights, mask, terrainWorld,
                             budget);
    }
}

} // namespace

void TerrainVegetationComponentManager::ExtractRenderData(frender::ExtractedScene& scene)
{
    foundation::profiler::ScopedProfile profile("Vegetation.Extract");
    if (m_scene == nullptr)
        return;
    // Mark and sweep: flags are cleared here and set again for the layers components still own.
    // Caches of deleted entities or removed layer slots stay unmarked and are removed below.
    for (auto& entry : m_caches)
        entry.value.touched = false;
    // Passed by reference down to ExtractLayer, so earlier owners spend it first: with a budget of
    // 4, a component that builds 3 procedural sets leaves 1 for the next.
    core::u32 budget = m_buildBudget;
    core::Span<EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (TerrainVegetationComponent const* component = GetAt(i, owners[i]))
            ExtractComponent(*this, *m_scene, scene, owners[i], *component, budget);

    // Keys are gathered first because removing entries while iterating over the map would disturb
    // the iteration.
    core::Array<core::u64> stale;
    for (auto const& entry : m_caches)
        if (!entry.value.touched)
            stale.PushBack(entry.key);
    for (core::u64 key : stale)
        m_caches.Remove(key);
    m_pendingRegions.Clear();
}

void TerrainVegetationComponentManager::ExtractLayer(
    frender::ExtractedScene& scene, EntityHandle entity, core::Guid const& entityId, core::u32 layerKey,
    VegetationLayerBase const& layer, ScatterLayer const& scatterLayer, bool isProp,
    core::Span<core::Float4x4 const> propInstances, foundation::heightfield::Heightfield const& heightfield,
    foundation::terrain::SplatWeights const* weights, foundation::vegetation::VegetationMask const* mask,
    core::Float4x4 const& terrainWorld, core::u32& budget)
{
    // Touched before the visibility test, so a layer that is switched off keeps its cache.
    CacheFor(entity, layerKey)->touched = true;
    if (!layer.visible)
        return;
    LayerCache* const cache = PrepareLayer(entity, entityId, layerKey, layer, scatterLayer, isProp, propInstances,
                                           heightfield, weights, mask, terrainWorld);
    if (cache == nullptr)
        return;
    foundation::geometry::StaticMesh* const mesh = layer.mesh.Get();
    bool const hasOrigin = scene.HasViewOrigin();
    core::Float3 const origin = scene.ViewOrigin();
    float const maxScale = engine::render::WorldAxisScale(terrainWorld);

    // The cache holds its own refs because a record with several materials points straight into
    // this array. Assigning only changed slots spares needless reference counting.
    cache->materials.Resize(layer.materials.Size());
    for (core::usize k = 0; k < layer.materials.Size(); ++k)
    {
        Material* const material = layer.materials[k].Get();
        if (cache->materials[k].Get() != material)
            cache->materials[k] = core::RefPtr<Material>(material);
    }
    Material* const first = cache->materials.IsEmpty() ? nullptr : cache->materials[0].Get();
    bool const several = cache->materials.Size() > 1;
    // Groups equal mesh and material within this run only.
    auto const batchKey = static_cast<core::u32>(((reinterpret_cast<std::uintptr_t>(mesh) >> 4) * 435u +
                                                  (reinterpret_cast<std::uintptr_t>(first) >> 4)) &
                                                 0xFFFFFFu);
    core::u16 const category = engine::render::MaterialCategory(first);
    core::u64 const pickId = engine::render::PackEntity(entity);

    for (core::u32 i = 0; i < cache->sets.Size(); ++i)
    {
        ChunkSet& set = cache->sets[i];
        float distance = 0.0f;
        if (hasOrigin)
        {
            core::Float3 centre = set.worldCenter;
            float radius = set.worldRadius;
            // An unbuilt set has no world sphere yet, so one is made from its chunk's
            // terrain-local box. Extents of (3, 4, 0) with a maxScale of 2 give a radius of 10.
            if (!set.built)
            {
                core::AABB const& bounds = cache->chunks[i].bounds;
                centre = core::TransformPoint(bounds.Center(), terrainWorld);
                radius = core::Length(bounds.Extents()) * maxScale;
            }
            // Distance to the near side of the sphere, 0 inside it: a centre 100 away with radius
            // 30 counts as 70. Culling before building means a set out of range costs no budget.
            // Without a view origin nothing is culled or thinned.
            distance = std::fmax(0.0f, core::Length(origin - centre) - radius);
            if (distance >= layer.fadeEnd)
                continue;
        }
        if (set.dirty)
        {
            // Props rebuild whenever dirty, free of budget. Once the budget is spent, a dirty
            // procedural set keeps drawing its old instances, or is skipped if never built, and
            // stays dirty for a later extraction. Testing for 0 also keeps the unsigned budget
            // from wrapping.
            if (isProp || budget != 0)
            {
                BuildSet(*cache, i, heightfield, weights, mask, scatterLayer, mesh->bounds, isProp, propInstances);
                if (!isProp)
                    --budget;
            }
            else if (!set.built)
            {
                continue;
            }
        }
        auto const count = static_cast<core::u32>(set.worldInstances.Size());
        if (count == 0)
            continue;
        // Thinning lowers only the count of instances drawn from the set's array; instanceCapacity
        // keeps the full size. Moving through the fade band therefore needs no rebuild.
        core::u32 const drawn = hasOrigin ? FadedCount(count, distance, layer.fadeStart, layer.fadeEnd) : count;
        if (drawn == 0)
            continue;

        auto* const record = scene.Add<frender::MultiMeshRenderData>();
        if (record == nullptr)
            return;
        record->setKey = RenderSetKey(scene.SceneSerial(), set.seed, cache->drawEpoch);
        // Borrowed, not copied: the cache must not rebuild or drop this set while the frame's
        // records are still being read.
        record->instances = set.worldInstances.Data();
        record->instanceCount = drawn;
        record->instanceCapacity = count;
        record->fadeRange = core::Float2{layer.fadeStart, layer.fadeEnd};
        record->revision = set.revision;
        record->mesh = mesh;
        record->material = first;
        record->materials = several ? reinterpret_cast<Material* const*>(cache->materials.Data()) : nullptr;
        record->materialCount = several ? static_cast<core::u32>(cache->materials.Size()) : 0;
        record->boundsCenter = set.worldCenter;
        record->boundsRadius = set.worldRadius;
        record->entity = pickId;
        record->category = category;
        record->sortKey = batchKey;
        record->castsShadows = layer.castShadows ? 1 : 0;
    }
}

} // namespace engine::vegetation
