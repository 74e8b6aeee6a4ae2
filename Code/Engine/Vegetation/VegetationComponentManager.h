#pragma once
// The vegetation components of one scene, stored under "terrainVegetation"
// and bound with the scene's resources, the layer caches that turn their
// layers into instances per terrain chunk, and the feature's domain record.
#include "Engine/Domain/DomainModule.h"
#include "Engine/Vegetation/VegetationComponents.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Render/Frame/RenderData.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/SceneCapabilities.h"
#include "Foundation/Terrain/TerrainChunks.h"

namespace foundation::terrain
{
class SplatWeights;
}

namespace engine::terrain
{
struct TerrainComponent;
}

namespace engine::vegetation
{

// A layer's key in the caches: its procedural index, or its prop index with
// the top bit set.
inline constexpr foundation::core::u32 kPropLayerBit = 0x80000000u;

class TerrainVegetationComponentManager final
    : public foundation::scene::SerializableComponentManager<TerrainVegetationComponent>,
      public foundation::render::IRenderDataProvider,
      public foundation::scene::IStaticColliderSource
{
public:
    // One layer's instances on one terrain chunk.
    struct ChunkSet
    {
        // The chunk's scatter seed; the renderer keeps the set's instance
        // buffer under a key made from it.
        foundation::core::u64 seed = 0;
        // Bumped by every Compose.
        foundation::core::u32 revision = 0;
        bool built = false;
        bool dirty = true;
        foundation::core::Array<foundation::core::Float4x4> worldInstances;
        // Terrain-local, in placement order.
        foundation::core::Array<foundation::core::Float4x4> localInstances;
        foundation::core::AABB localBounds = foundation::core::AABB::Empty();
        foundation::core::Float3 worldCenter{0.0f, 0.0f, 0.0f};
        float worldRadius = 0.0f;
    };

    // One (entity, layer): the chunks of its terrain and a set per chunk.
    struct LayerCache
    {
        foundation::core::Guid entityId;
        foundation::core::u32 layerKey = 0;
        foundation::core::u64 heightfieldUid = 0;
        foundation::core::u64 heightfieldVersion = 0;
        foundation::core::u64 weightsUid = 0;
        foundation::core::u64 weightsVersion = 0;
        foundation::core::u64 maskUid = 0;
        foundation::core::u64 maskVersion = 0;
        foundation::core::u64 propsHash = 0;
        foundation::core::u64 scatterHash = 0;
        foundation::core::u64 meshUid = 0;
        foundation::core::Float4x4 terrainWorld = foundation::core::Float4x4::Identity();
        bool hasTerrainWorld = false;
        foundation::core::u32 chunksPerSide = 0;
        // Row-major: chunkZ * chunksPerSide + chunkX; sets alike.
        foundation::core::Array<foundation::terrain::TerrainChunk> chunks;
        foundation::core::Array<ChunkSet> sets;
        bool touched = false;
        bool overBudgetLogged = false;
        bool meshWarningLogged = false;
        foundation::core::Array<foundation::core::RefPtr<foundation::materials::Material>> materials;
        // New with every reset and every new cache; mixed into the renderer's
        // set keys, whose revisions restart with the sets.
        foundation::core::u32 drawEpoch = 0;
    };

    TerrainVegetationComponentManager();

    foundation::scene::IStaticColliderSource* AsStaticColliderSource() override { return this; }
    void OnSceneCreate(foundation::scene::Scene& scene) override { m_scene = &scene; }
    bool IsSimulationOnly() const override { return false; }
    foundation::scene::Scene* OwningScene() const { return m_scene; }

    void SetBuildBudget(foundation::core::u32 budget) { m_buildBudget = budget; }
    foundation::core::u32 BuildBudget() const { return m_buildBudget; }
    foundation::core::u64 BuildCount() const { return m_buildCount; }

    // Edited heightfield samples whose chunks rebuild with the next version
    // change; an empty region is ignored.
    void InvalidateRegion(foundation::heightfield::HeightfieldRegion const& region);
    // The same for a footprint in 0..1 terrain coordinates (u along x, v
    // along z) over `size` samples per side.
    void InvalidateFootprint(float minU, float minV, float maxU, float maxV, int size);
    foundation::core::Span<foundation::heightfield::HeightfieldRegion const> PendingRegions() const
    {
        return {m_pendingRegions.Data(), m_pendingRegions.Size()};
    }
    void ClearPendingRegions() { m_pendingRegions.Clear(); }

    // Built sets with at least one instance, and the instances of built sets.
    foundation::core::u64 BuiltSetCount() const;
    foundation::core::u64 InstanceCount() const;

    static foundation::core::u64 CacheKey(foundation::scene::EntityHandle entity, foundation::core::u32 layerKey);
    // Never null: made with a new cache's values when missing.
    LayerCache* CacheFor(foundation::scene::EntityHandle entity, foundation::core::u32 layerKey);
    LayerCache* FindCache(foundation::scene::EntityHandle entity, foundation::core::u32 layerKey);
    // Cuts the chunk list anew and forgets every set.
    void ResetCache(LayerCache& cache, foundation::heightfield::Heightfield const& heightfield,
                    foundation::core::Guid const& entityId, foundation::core::u32 layerKey);
    static void DirtyAll(LayerCache& cache);

    // Brings the cache in line with the layer, its terrain's data and world
    // matrix; null when the layer's mesh does not resolve.
    LayerCache* PrepareLayer(foundation::scene::EntityHandle entity, foundation::core::Guid const& entityId,
                             foundation::core::u32 layerKey, VegetationLayerBase const& layer,
                             ScatterLayer const& scatterLayer, bool isProp,
                             foundation::core::Span<foundation::core::Float4x4 const> propInstances,
                             foundation::heightfield::Heightfield const& heightfield,
                             foundation::terrain::SplatWeights const* weights,
                             foundation::vegetation::VegetationMask const* mask,
                             foundation::core::Float4x4 const& terrainWorld);
    void BuildSet(LayerCache& cache, foundation::core::u32 setIndex,
                  foundation::heightfield::Heightfield const& heightfield,
                  foundation::terrain::SplatWeights const* weights, foundation::vegetation::VegetationMask const* mask,
                  ScatterLayer const& scatterLayer, foundation::core::AABB const& meshBounds, bool isProp,
                  foundation::core::Span<foundation::core::Float4x4 const> propInstances);
    // World transforms and bounds from the local ones; revision + 1.
    static void Compose(LayerCache const& cache, ChunkSet& set);

    // Drawing: one instanced record per visible chunk set of every visible
    // layer, culled and thinned by distance from the view; at most the build
    // budget of procedural sets scattered per call. Stale caches go after it.
    void ExtractRenderData(foundation::render::ExtractedScene& scene) override;
    // One layer's records; `budget` is what this extraction has left to build.
    void ExtractLayer(foundation::render::ExtractedScene& scene, foundation::scene::EntityHandle entity,
                      foundation::core::Guid const& entityId, foundation::core::u32 layerKey,
                      VegetationLayerBase const& layer, ScatterLayer const& scatterLayer, bool isProp,
                      foundation::core::Span<foundation::core::Float4x4 const> propInstances,
                      foundation::heightfield::Heightfield const& heightfield,
                      foundation::terrain::SplatWeights const* weights,
                      foundation::vegetation::VegetationMask const* mask,
                      foundation::core::Float4x4 const& terrainWorld, foundation::core::u32& budget);

    // One upright capsule per instance of every layer with a trunk radius,
    // building every dirty set they need at once; false while a terrain,
    // heightfield, splat weights, mask or mesh they need has not loaded.
    bool CollectStaticCapsules(foundation::scene::Scene& scene,
                               foundation::core::Array<foundation::scene::StaticCapsule>& capsules) override;

private:
    foundation::scene::Scene* m_scene = nullptr;
    foundation::core::u32 m_buildBudget = 4;
    foundation::core::u64 m_buildCount = 0;
    foundation::core::HashMap<foundation::core::u64, LayerCache> m_caches;
    foundation::core::Array<foundation::heightfield::HeightfieldRegion> m_pendingRegions;
    foundation::core::u32 m_drawEpochs = 0;
};

// The terrain the entity's vegetation grows on: its own, else that of its
// nearest ancestor (64 entities looked at in all); `terrainEntity` receives
// the holder and is left alone when there is none.
terrain::TerrainComponent* FindTerrainFor(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                                          foundation::scene::EntityHandle& terrainEntity);

// Adds the scene's vegetation manager.
TerrainVegetationComponentManager* AddVegetationSceneManagers(foundation::scene::Scene& scene);
// "vegetation": the manager, the reflection and the mask's resource module.
DomainModule const* VegetationDomain();

} // namespace engine::vegetation
