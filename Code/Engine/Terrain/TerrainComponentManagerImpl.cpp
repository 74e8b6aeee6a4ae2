/*
 * Resolves the heightfield behind a terrain component and keeps the chunks and quadtree built from
 * it. Entries are keyed by the heightfield's Uid, so components sharing a heightfield share one
 * entry, and a changed Version replaces it at the next request. Eviction walks the live
 * components, collects the sources they still use and drops the other entries, those on the GPU
 * only while a device is set.
 */
#include "Engine/Terrain/TerrainComponentManager.h"

#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Scene/Scene.h"

#include <atomic>

namespace engine::terrain
{

namespace core = foundation::core;
namespace heightfield = foundation::heightfield;
namespace scene = foundation::scene;
using foundation::terrain::TerrainChunk;

void BindComponentResources(TerrainComponent& component, foundation::resource::ResourceManager& manager)
{
    component.terrain.Bind(manager);
}

heightfield::Heightfield* ResolveTerrainHeightfield(TerrainComponent const& component)
{
    foundation::terrain::TerrainResource* const asset = component.terrain.Get();
    return asset != nullptr ? asset->heightfield.Get() : nullptr;
}

TerrainComponentManager::TerrainComponentManager() : SerializableComponentManager(u8"terrain")
{
    // Repeated for every scene's manager, but only the first call in the process does any work.
    RttiRegisterValue_TerrainComponent();
}

// GPU objects must have gone through ClearGpu before.
TerrainComponentManager::~TerrainComponentManager() = default;

// The result points into m_chunkCaches, so it must not be held across an eviction or a rebuild.
// Null comes back only for a null heightfield.
TerrainComponentManager::ChunkCache* TerrainComponentManager::GetOrBuildChunks(
    heightfield::Heightfield const* heightfield)
{
    if (heightfield == nullptr)
        return nullptr;
    if (ChunkCache* cached = m_chunkCaches.Find(heightfield->Uid()); cached != nullptr &&
                                                                     cached->version == heightfield->Version())
        return cached;
    static std::atomic<core::u64> s_serials{0};
    ChunkCache built;
    built.version = heightfield->Version();
    // fetch_add returns the old value, so the first serial is 1 and 0 stays the mark of a record
    // never built. Relaxed order is enough because only uniqueness matters.
    built.serial = s_serials.fetch_add(1, std::memory_order_relaxed) + 1;
    foundation::terrain::BuildChunks(*heightfield, built.chunks);
    // Quads per side are one fewer than samples: if kChunkQuads were 32, a size of 129 would give
    // 128 / 32 = 4 chunks. Sizes 0 and 1 have no quads and give 0.
    int const perSide = heightfield->Size() > 1 ? (heightfield->Size() - 1) / foundation::terrain::kChunkQuads : 0;
    built.quadtree.Build(core::Span<TerrainChunk const>(built.chunks.Data(), built.chunks.Size()), perSide);
    for (TerrainChunk const& chunk : built.chunks)
    {
        built.bounds.Expand(chunk.bounds.min);
        built.bounds.Expand(chunk.bounds.max);
    }
    // Moved because a copy would get its own chunk buffer while its quadtree still spanned the old
    // one.
    return &m_chunkCaches.InsertOrAssign(heightfield->Uid(), std::move(built));
}

void TerrainComponentManager::EvictUnusedChunkCaches()
{
    // Sources any live component references, visible or not.
    core::Array<core::u64> fields;
    core::Array<core::u64> weights;
    core::Array<core::u64> palettes;
    core::Span<scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        TerrainComponent* const component = GetAt(i, owners[i]);
        foundation::terrain::TerrainResource const* const asset =
            component != nullptr ? component->terrain.Get() : nullptr;
        // A terrain whose asset is not loaded counts as no reference, so its cached data may go
        // and is built again when next asked for.
        if (asset == nullptr)
            continue;
        if (heightfield::Heightfield const* field = asset->heightfield.Get())
            fields.PushBack(field->Uid());
        if (foundation::terrain::SplatWeights const* map = asset->weights.Get())
            weights.PushBack(map->Uid());
        if (asset->palette != nullptr)
            palettes.PushBack(asset->palette->Uid());
    }
    // Makes a test for "still in use" that refers to its list without copying it, so the list must
    // outlive the test. Duplicates from components sharing an asset do no harm to the search.
    auto const among = [](core::Array<core::u64> const& uids)
    {
        return [&uids](core::u64 uid)
        {
            for (core::u64 each : uids)
                if (each == uid)
                    return true;
            return false;
        };
    };

    // Keys are gathered first, since removing entries inside the loop would change the map being
    // walked.
    core::Array<core::u64> unused;
    for (auto const& entry : m_chunkCaches)
        if (!among(fields)(entry.key))
            unused.PushBack(entry.key);
    for (core::u64 uid : unused)
        m_chunkCaches.Remove(uid);
    // The chunk caches hold no GPU objects and are trimmed regardless; the entries below need the
    // device for their release.
    if (m_device == nullptr)
        return;
    m_heightTextures.Evict(*m_device, among(fields));
    m_holeTextures.Evict(*m_device, among(fields));
    m_holedMeshes.Evict(*m_device, among(fields));
    m_splatTextures.Evict(*m_device, among(weights));
    m_paletteTextures.Evict(*m_device, among(palettes));
}

} // namespace engine::terrain
