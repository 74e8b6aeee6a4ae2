#include "Engine/Terrain/TerrainComponents.h"

#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Scene/Scene.h"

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
    RttiRegisterValue_TerrainComponent();
}

TerrainComponentManager::~TerrainComponentManager() = default;

TerrainComponentManager::ChunkCache* TerrainComponentManager::GetOrBuildChunks(
    heightfield::Heightfield const* heightfield)
{
    if (heightfield == nullptr)
        return nullptr;
    if (ChunkCache* cached = m_chunkCaches.Find(heightfield->Uid()); cached != nullptr &&
                                                                     cached->version == heightfield->Version())
        return cached;
    ChunkCache built;
    built.version = heightfield->Version();
    foundation::terrain::BuildChunks(*heightfield, built.chunks);
    int const perSide = heightfield->Size() > 1 ? (heightfield->Size() - 1) / foundation::terrain::kChunkQuads : 0;
    built.quadtree.Build(core::Span<TerrainChunk const>(built.chunks.Data(), built.chunks.Size()), perSide);
    for (TerrainChunk const& chunk : built.chunks)
    {
        built.bounds.Expand(chunk.bounds.min);
        built.bounds.Expand(chunk.bounds.max);
    }
    return &m_chunkCaches.InsertOrAssign(heightfield->Uid(), std::move(built));
}

void TerrainComponentManager::EvictUnusedChunkCaches()
{
    core::Array<core::u64> unused;
    for (auto const& entry : m_chunkCaches)
    {
        bool used = false;
        core::Span<scene::EntityHandle const> const owners = OwnerHandles();
        for (core::u32 i = 0; i < owners.Size() && !used; ++i)
            if (TerrainComponent* component = GetAt(i, owners[i]))
                if (heightfield::Heightfield const* field = ResolveTerrainHeightfield(*component))
                    used = field->Uid() == entry.key;
        if (!used)
            unused.PushBack(entry.key);
    }
    for (core::u64 uid : unused)
        m_chunkCaches.Remove(uid);
}

} // namespace engine::terrain
