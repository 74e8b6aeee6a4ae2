/*
 * Keeps a cache of plant instances for each entity and layer, split by terrain chunk, so that an
 * edit need not rebuild everything. PrepareLayer compares uids, versions and hashes with those in
 * the cache: a different heightfield, mesh or scatter setting resets it, an edited input marks
 * chunks dirty, and a moved terrain only recomputes world matrices. BuildSet then fills one chunk,
 * by scattering or by picking the given prop instances that fall in it, and Compose derives the
 * world data. PrepareLayer must run before BuildSet, which relies on its chunks, seeds and terrain
 * matrix.
 */
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Terrain/SplatWeights.h"

#include <cmath>
#include <cstring>

namespace engine::vegetation
{

namespace core = foundation::core;
namespace heightfield = foundation::heightfield;
using foundation::scene::EntityHandle;

namespace
{

constexpr core::u64 kFnvOffset = 0xcbf29ce484222325ull;
constexpr core::u64 kFnvPrime = 0x100000001b3ull;
constexpr core::u64 kPropsHashStart = 0x9e3779b97f4a7c15ull;
constexpr int kChunkQuads = 64;
constexpr int kTerrainSearchDepth = 64;

// FNV-1a step over raw memory, with the running hash passed in so that calls can be chained.
// Padding bytes would be hashed too, so pass only data without any.
core::u64 MixBytes(core::u64 hash, void const* data, core::usize size)
{
    auto const* bytes = static_cast<core::u8 const*>(data);
    for (core::usize i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * kFnvPrime;
    return hash;
}

// Takes the low byte first by shifting, so the result does not depend on the machine's byte order:
// a 16-bit 0x0102 is mixed as 02, then 01.
template <class T>
core::u64 MixLittleEndian(core::u64 hash, T value)
{
    for (core::usize i = 0; i < sizeof(T); ++i)
        hash = (hash ^ static_cast<core::u8>(static_cast<core::u64>(value) >> (8 * i))) * kFnvPrime;
    return hash;
}

// "procedural layer 2", "prop layer 0".
core::String LayerLabel(core::u32 layerKey)
{
    // The key holds the layer number and, in kPropLayerBit, its kind; the bit is masked off before
    // the number is printed.
    core::String label;
    core::FormatToV(label, u8"{} layer {}", (layerKey & kPropLayerBit) != 0 ? u8"prop" : u8"procedural",
                    layerKey & ~kPropLayerBit);
    return label;
}

// A float clamped as a float, NaN as the low end, then made an integer.
int ClampedIndex(float value, int high)
{
    // Written as a negated test so that NaN, which fails every comparison, lands here with zero
    // and the negatives. The upper test also comes before the cast, so a huge float is never
    // converted.
    if (!(value > 0.0f))
        return 0;
    if (value >= static_cast<float>(high))
        return high;
    return static_cast<int>(value);
}

foundation::geometry::StaticMesh const* ResolvedMesh(VegetationLayerBase const& layer)
{
    return layer.mesh.Get();
}

} // namespace

void TerrainVegetationComponentManager::InvalidateRegion(heightfield::HeightfieldRegion const& region)
{
    // An empty region must not be queued. PrepareLayer takes a non-empty queue as the full extent
    // of an edit, so an empty region alone would leave changed chunks clean.
    if (!region.IsEmpty())
        m_pendingRegions.PushBack(region);
}

// Turns a footprint in 0 to 1 terrain coordinates into a region of grid samples, rounded outwards.
// With size 129 there are 128 quads, so u from 0.3 to 0.5 gives 38.4 and 64, stored as 38 and 64.
// Values outside 0 to 1 are clamped and NaN reads 0; a reversed range or a grid without quads
// queues nothing.
void TerrainVegetationComponentManager::InvalidateFootprint(float minU, float minV, float maxU, float maxV, int size)
{
    if (minU > maxU || minV > maxV || size < 2)
        return;
    int const n = size - 1;
    float const quads = static_cast<float>(n);
    auto const unit = [](float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; };
    heightfield::HeightfieldRegion region;
    region.minX = ClampedIndex(std::floor(unit(minU) * quads), n);
    region.minZ = ClampedIndex(std::floor(unit(minV) * quads), n);
    region.maxX = ClampedIndex(std::ceil(unit(maxU) * quads), n);
    region.maxZ = ClampedIndex(std::ceil(unit(maxV) * quads), n);
    InvalidateRegion(region);
}

core::u64 TerrainVegetationComponentManager::BuiltSetCount() const
{
    core::u64 count = 0;
    // Sets that were built but came out empty are left out, so this can be lower than the number
    // of BuildSet calls.
    for (auto const& entry : m_caches)
        for (ChunkSet const& set : entry.value.sets)
            count += set.built && !set.worldInstances.IsEmpty() ? 1 : 0;
    return count;
}

core::u64 TerrainVegetationComponentManager::InstanceCount() const
{
    core::u64 count = 0;
    for (auto const& entry : m_caches)
        for (ChunkSet const& set : entry.value.sets)
            count += set.built ? set.worldInstances.Size() : 0;
    // Dirty sets still count, because marking a set dirty keeps its old instances until BuildSet
    // replaces them.
    return count;
}

// Packs the handle with the index in the low half and the generation in the high half, then mixes
// in the layer key. The generation gives an entity that reuses an old index a different key from
// the one before it.
core::u64 TerrainVegetationComponentManager::CacheKey(EntityHandle entity, core::u32 layerKey)
{
    core::u64 const pick = static_cast<core::u64>(entity.index) | static_cast<core::u64>(entity.generation) << 32;
    return MixLittleEndian(pick, layerKey);
}

TerrainVegetationComponentManager::LayerCache* TerrainVegetationComponentManager::FindCache(EntityHandle entity,
                                                                                            core::u32 layerKey)
{
    return m_caches.Find(CacheKey(entity, layerKey));
}

TerrainVegetationComponentManager::LayerCache* TerrainVegetationComponentManager::CacheFor(EntityHandle entity,
                                                                                           core::u32 layerKey)
{
    core::u64 const key = CacheKey(entity, layerKey);
    if (LayerCache* found = m_caches.Find(key))
        return found;
    // A new cache has no chunks, and that is what makes PrepareLayer reset it on first use. Its
    // draw epoch comes from a shared counter, so no two caches hold the same one.
    LayerCache cache;
    cache.layerKey = layerKey;
    cache.drawEpoch = ++m_drawEpochs;
    return &m_caches.InsertNew(key, static_cast<LayerCache&&>(cache));
}

// Starts the cache over for one heightfield: new chunks, one set per chunk at the same index, and
// a new draw epoch. The scatter hash and mesh uid are not touched here; PrepareLayer stores them
// right after the call.
void TerrainVegetationComponentManager::ResetCache(LayerCache& cache, heightfield::Heightfield const& heightfield,
                                                   core::Guid const& entityId, core::u32 layerKey)
{
    cache.entityId = entityId;
    cache.layerKey = layerKey;
    cache.drawEpoch = ++m_drawEpochs;
    cache.heightfieldUid = heightfield.Uid();
    cache.heightfieldVersion = heightfield.Version();
    // Forces PrepareLayer to store the terrain matrix again, even if it has not changed.
    cache.hasTerrainWorld = false;
    cache.weightsUid = cache.weightsVersion = cache.maskUid = cache.maskVersion = 0;
    cache.chunks.Clear();
    foundation::terrain::BuildChunks(heightfield, cache.chunks);
    // Only whole chunks count: 257 samples are 256 quads, or 4 chunks per side.
    cache.chunksPerSide = heightfield.Size() >= 2 ? static_cast<core::u32>((heightfield.Size() - 1) / kChunkQuads) : 0;
    // Clearing first matters, since Resize alone could keep old sets with their instances.
    cache.sets.Clear();
    cache.sets.Resize(cache.chunks.Size());
    for (core::usize i = 0; i < cache.sets.Size(); ++i)
    {
        // The seed depends on the entity's id, the layer and the chunk's position, not on the
        // runtime handle or the build order. Rebuilding one chunk therefore scatters from the same
        // seed as before, while its neighbours have their own. A hash of 0 is replaced by 1, so a
        // seed is never zero.
        core::u64 seed = MixBytes(kFnvOffset, &entityId, sizeof(core::Guid));
        seed = MixLittleEndian(seed, layerKey);
        seed = MixLittleEndian(seed, static_cast<core::u32>(cache.chunks[i].chunkX));
        seed = MixLittleEndian(seed, static_cast<core::u32>(cache.chunks[i].chunkZ));
        cache.sets[i].seed = seed != 0 ? seed : 1;
    }
}

void TerrainVegetationComponentManager::DirtyAll(LayerCache& cache)
{
    for (ChunkSet& set : cache.sets)
        set.dirty = true;
}

// Brings the cache up to date with its inputs and returns it, or null when the mesh does not
// resolve. The order matters: a reset comes first because the later checks mark and compose the
// sets it creates. Chunks are only marked dirty here; BuildSet does the filling.
TerrainVegetationComponentManager::LayerCache* TerrainVegetationComponentManager::PrepareLayer(
    EntityHandle entity, core::Guid const& entityId, core::u32 layerKey, VegetationLayerBase const& layer,
    ScatterLayer const& scatterLayer, bool isProp, core::Span<core::Float4x4 const> propInstances,
    heightfield::Heightfield const& heightfield, foundation::terrain::SplatWeights const* weights,
    foundation::vegetation::VegetationMask const* mask, core::Float4x4 const& terrainWorld)
{
    LayerCache* cache = CacheFor(entity, layerKey);
    foundation::geometry::StaticMesh const* mesh = ResolvedMesh(layer);
    if (mesh == nullptr)
    {
        // A layer with no mesh chosen stays silent. A broken reference is logged once, and the
        // flag is cleared when the mesh resolves, so a later break is logged again.
        if (!layer.mesh.GetGuid().IsNil() && !cache->meshWarningLogged)
        {
            cache->meshWarningLogged = true;
            core::Logf(core::LogLevel::Warning, u8"Vegetation",
                       u8"{} ('{}'): its mesh reference does not resolve (a deleted, uncooked or stale asset) - "
                       u8"nothing will draw",
                       LayerLabel(layerKey), layer.name);
        }
        return nullptr;
    }
    cache->meshWarningLogged = false;

    core::u64 const scatterHash = foundation::vegetation::LayerScatterHash(scatterLayer);
    // These inputs affect the whole layer, so a difference in one of them discards all chunks
    // instead of marking some dirty.
    if (cache->chunks.IsEmpty() || cache->heightfieldUid != heightfield.Uid() || !(cache->entityId == entityId) ||
        cache->meshUid != mesh->uid || cache->scatterHash != scatterHash)
    {
        ResetCache(*cache, heightfield, entityId, layerKey);
        cache->scatterHash = scatterHash;
        cache->meshUid = mesh->uid;
        cache->overBudgetLogged = false;
    }

    // A missing map counts as uid 0 and version 0, so adding or removing one is noticed like an
    // edit.
    core::u64 const weightsUid = weights != nullptr ? weights->Uid() : 0;
    core::u64 const weightsVersion = weights != nullptr ? weights->Version() : 0;
    core::u64 const maskUid = mask != nullptr ? mask->Uid() : 0;
    core::u64 const maskVersion = mask != nullptr ? mask->Version() : 0;

    core::u64 propsHash = 0;
    if (isProp)
    {
        // The count and all matrices are hashed, so adding, removing or moving one prop is seen.
        // The non-zero start keeps an empty prop list apart from the 0 used for procedural layers.
        propsHash = MixLittleEndian(kPropsHashStart, static_cast<core::u64>(propInstances.Size()));
        propsHash = MixBytes(propsHash, propInstances.Data(), propInstances.Size() * sizeof(core::Float4x4));
    }
    if (propsHash != cache->propsHash)
    {
        // A moved prop may leave one chunk and enter another, and the hash cannot tell which, so
        // all are rebuilt.
        DirtyAll(*cache);
        cache->propsHash = propsHash;
    }

    if (heightfield.Version() != cache->heightfieldVersion || weightsUid != cache->weightsUid ||
        weightsVersion != cache->weightsVersion || maskUid != cache->maskUid || maskVersion != cache->maskVersion)
    {
        // Queued regions limit the rebuild to the chunks they touch; without any, the extent of
        // the edit is unknown and all chunks are marked. The queue is only read here, so the other
        // layers prepared afterwards see the same regions.
        if (!m_pendingRegions.IsEmpty())
        {
            core::Array<core::u32> touched;
            for (heightfield::HeightfieldRegion const& region : m_pendingRegions)
                foundation::vegetation::ChunksTouchedBy(region, static_cast<core::i32>(cache->chunksPerSide), touched);
            for (core::u32 index : touched)
                if (index < cache->sets.Size())
                    cache->sets[index].dirty = true;
        }
        else
        {
            DirtyAll(*cache);
        }
        cache->heightfieldVersion = heightfield.Version();
        cache->weightsUid = weightsUid;
        cache->weightsVersion = weightsVersion;
        cache->maskUid = maskUid;
        cache->maskVersion = maskVersion;
    }

    // Instances are kept in terrain space, so moving the terrain needs no new scatter. The matrix
    // is stored before the loop because Compose reads it from the cache; unbuilt sets are skipped,
    // as BuildSet composes them itself.
    if (cache->hasTerrainWorld && cache->terrainWorld == terrainWorld)
        return cache;
    cache->terrainWorld = terrainWorld;
    cache->hasTerrainWorld = true;
    for (ChunkSet& set : cache->sets)
        if (set.built)
            Compose(*cache, set);
    return cache;
}

// Rebuilds one chunk whether or not it is dirty, so the choice is the caller's. Prop layers scan
// the full instance list and keep what falls in this chunk.
void TerrainVegetationComponentManager::BuildSet(LayerCache& cache, core::u32 setIndex,
                                                 heightfield::Heightfield const& heightfield,
                                                 foundation::terrain::SplatWeights const* weights,
                                                 foundation::vegetation::VegetationMask const* mask,
                                                 ScatterLayer const& scatterLayer, core::AABB const& meshBounds,
                                                 bool isProp, core::Span<core::Float4x4 const> propInstances)
{
    ChunkSet& set = cache.sets[setIndex];
    foundation::terrain::TerrainChunk const& chunk = cache.chunks[setIndex];
    foundation::vegetation::ScatterResult result;
    if (!isProp)
    {
        foundation::vegetation::ScatterChunk(set.seed, chunk, heightfield, weights, mask, scatterLayer, meshBounds,
                                             result);
    }
    else
    {
        float const originX = cache.chunks[0].bounds.min.x;
        float const originZ = cache.chunks[0].bounds.min.z;
        // One pitch for every chunk: the chunks' own sizes differ in their
        // last bits where borders fall between floats, and two chunks that
        // divide by different sizes can both claim, or both refuse, an
        // instance on their shared border.
        core::AABB const& pitch = cache.chunks[0].bounds;
        float const cellWidth = std::fmax(pitch.max.x - pitch.min.x, 1e-6f);
        float const cellDepth = std::fmax(pitch.max.z - pitch.min.z, 1e-6f);
        // Props off the terrain are clamped into the border chunks. With 4 chunks per side, origin
        // -128 and width 64, x = 10 gives 138 / 64 = 2.16, column 2, while x = 500 gives 9 and is
        // clamped to column 3.
        int const last = static_cast<int>(cache.chunksPerSide) - 1;
        for (core::Float4x4 const& instance : propInstances)
        {
            // Elements 12 and 14 are the x and z translation, in the same terrain space as the
            // chunk bounds.
            float const x = instance.m[12];
            float const z = instance.m[14];
            int const column = ClampedIndex(std::floor((x - originX) / cellWidth), last);
            int const row = ClampedIndex(std::floor((z - originZ) / cellDepth), last);
            if (column != chunk.chunkX || row != chunk.chunkZ)
                continue;
            // Asked once per instance before the cell lookup, which a heightfield without holes
            // can skip.
            if (heightfield.HasHoles())
            {
                int cellX = 0;
                int cellZ = 0;
                heightfield.CellOfLocal(x, z, cellX, cellZ);
                if (heightfield.CellHasHole(cellX, cellZ))
                    continue;
            }
            result.instances.PushBack(instance);
        }
        result.bounds = chunk.bounds;
        // A prop's origin lies in the chunk but its mesh may stick out, so the box grows by the
        // largest scale times the mesh's reach, which holds for any rotation. Scale 2, centre
        // length 1 and extent length 5 give 2 * (1 + 5) = 12. A mesh box with max below min is
        // empty and adds nothing.
        if (!result.instances.IsEmpty() && meshBounds.max.x >= meshBounds.min.x)
        {
            float const pad = std::fmax(scatterLayer.scaleRange.x, scatterLayer.scaleRange.y) *
                              (core::Length(meshBounds.Center()) + core::Length(meshBounds.Extents()));
            result.bounds.min = result.bounds.min - core::Float3{pad, pad, pad};
            result.bounds.max = result.bounds.max + core::Float3{pad, pad, pad};
        }
    }
    // Logged once per reset of the cache, not once per chunk; PrepareLayer clears the flag.
    if (result.capped && !cache.overBudgetLogged)
    {
        cache.overBudgetLogged = true;
        core::Logf(core::LogLevel::Warning, u8"Vegetation",
                   u8"{} over budget: {} instances/m2 wanted, {} used (maxInstancesPerChunk = {})",
                   LayerLabel(cache.layerKey), scatterLayer.density, result.usedDensity,
                   scatterLayer.maxInstancesPerChunk);
    }
    set.localInstances = static_cast<core::Array<core::Float4x4>&&>(result.instances);
    set.localBounds = result.bounds;
    // Set even when no instance was placed, so an empty chunk counts as done. Compose comes after
    // the stores above because it reads the local instances and bounds.
    set.built = true;
    set.dirty = false;
    Compose(cache, set);
    ++m_buildCount;
}

void TerrainVegetationComponentManager::Compose(LayerCache const& cache, ChunkSet& set)
{
    set.worldInstances.Resize(set.localInstances.Size());
    // Local matrix first, then the terrain's: vectors are rows here, so the left factor applies
    // first.
    for (core::usize k = 0; k < set.localInstances.Size(); ++k)
        set.worldInstances[k] = set.localInstances[k] * cache.terrainWorld;
    core::AABB world = core::AABB::Empty();
    core::AABB const& local = set.localBounds;
    // The three bits of the counter pick min or max per axis: 5 is binary 101, so max x, min y,
    // max z. All eight corners are needed because a rotated box can have its extremes at any of
    // them.
    for (int corner = 0; corner < 8; ++corner)
    {
        core::Float3 const point{(corner & 1) != 0 ? local.max.x : local.min.x,
                                 (corner & 2) != 0 ? local.max.y : local.min.y,
                                 (corner & 4) != 0 ? local.max.z : local.min.z};
        world.Expand(core::TransformPoint(point, cache.terrainWorld));
    }
    set.worldCenter = world.Center();
    // Half the diagonal of the world box, so the sphere encloses it completely.
    set.worldRadius = core::Length(world.Extents());
    // Raised on each compose, after a rebuild and after a terrain move alike, so a stored revision
    // shows whether the world data is still current.
    ++set.revision;
}

// Looks for a terrain on the entity itself first, then on its parents, so the nearest one wins.
// The output handle is written only on success; callers must not read it after a null result.
terrain::TerrainComponent* FindTerrainFor(foundation::scene::Scene& scene, EntityHandle entity,
                                          EntityHandle& terrainEntity)
{
    auto* terrains = scene.GetSystem<terrain::TerrainComponentManager>();
    if (terrains == nullptr)
        return nullptr;
    EntityHandle current = entity;
    // The limit counts entities looked at, the start included, and also ends the walk if the
    // parent links ever form a loop.
    for (int looked = 0; looked < kTerrainSearchDepth && !current.IsNull(); ++looked)
    {
        if (terrain::TerrainComponent* component = terrains->Get(current))
        {
            terrainEntity = current;
            return component;
        }
        current = scene.GetParent(current);
    }
    return nullptr;
}

} // namespace engine::vegetation
