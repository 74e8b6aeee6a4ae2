#pragma once
// What a heightfield with holes needs on the GPU: its hole bytes as a
// texture, and index lists for the chunks that are partly holed.
#include "Engine/Terrain/TerrainHeightTexture.h"
#include "Engine/Terrain/TerrainRenderData.h"
#include "Foundation/Terrain/TerrainChunks.h"

namespace engine::terrain
{

// The hole byte of each sample, "terrain.holes".
class TerrainHoleTextureCache : public TerrainGridTextureCache
{
public:
    foundation::rhi::TextureView* GetOrCreate(foundation::rhi::Device& device,
                                              foundation::heightfield::Heightfield const& heightfield,
                                              foundation::core::u64 version);
};

class TerrainHoledMeshCache
{
public:
    struct Entry
    {
        foundation::core::u64 uid = 0;
        foundation::core::u64 version = 0;
        foundation::core::Array<HoledChunkMesh> meshes;
    };

    ~TerrainHoledMeshCache() = default;

    // One mesh per chunk with holes that is not all holes; a heightfield
    // without holes and without an entry answers empty and gets none.
    foundation::core::Span<HoledChunkMesh const> GetOrBuild(
        foundation::rhi::Device& device, foundation::heightfield::Heightfield const& heightfield,
        foundation::core::Span<foundation::terrain::TerrainChunk const> chunks, foundation::core::u64 version);
    foundation::core::usize MeshCount(foundation::core::u64 uid) const;
    void SetRetireQueue(foundation::render::GpuRetireQueue* retire) { m_retire = retire; }
    foundation::core::usize Size() const { return m_entries.Size(); }
    void Clear(foundation::rhi::Device& device);
    template <class Keep>
    void Evict(foundation::rhi::Device& device, Keep keep)
    {
        EvictTerrainEntries(m_entries, keep, [&](Entry& entry) { Release(device, entry); });
    }

private:
    void Build(foundation::rhi::Device& device, foundation::heightfield::Heightfield const& heightfield,
               foundation::core::Span<foundation::terrain::TerrainChunk const> chunks, Entry& entry);
    void Release(foundation::rhi::Device& device, Entry& entry);

    foundation::core::Array<Entry> m_entries;
    foundation::render::GpuRetireQueue* m_retire = nullptr;
};

} // namespace engine::terrain
