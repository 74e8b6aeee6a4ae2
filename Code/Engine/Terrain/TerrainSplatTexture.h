#pragma once
// The painted layers on the GPU: a weight map's weights and indices as two
// textures, and a palette's texture arrays with its per-layer tile scales.
#include "Engine/Terrain/TerrainHeightTexture.h"

namespace foundation::rhi
{
class Buffer;
}

namespace foundation::terrain
{
class SplatWeights;
class TerrainPaletteData;
} // namespace foundation::terrain

namespace engine::terrain
{

class TerrainSplatTextureCache
{
public:
    struct Entry
    {
        foundation::core::u64 uid = 0;
        foundation::core::u64 version = 0;
        foundation::rhi::Texture* weightsTexture = nullptr;
        foundation::rhi::TextureView* weightsView = nullptr;
        foundation::rhi::Texture* indicesTexture = nullptr;
        foundation::rhi::TextureView* indicesView = nullptr;
    };
    struct Views
    {
        foundation::rhi::TextureView* weightsView = nullptr;
        foundation::rhi::TextureView* indicesView = nullptr;
    };

    // Both null for an empty map or a refused build.
    Views GetOrCreate(foundation::rhi::Device& device, foundation::terrain::SplatWeights const& weights,
                      foundation::core::u64 version);
    void SetRetireQueue(foundation::render::GpuRetireQueue* retire) { m_retire = retire; }
    foundation::core::usize Size() const { return m_entries.Size(); }
    void Clear(foundation::rhi::Device& device);
    template <class Keep>
    void Evict(foundation::rhi::Device& device, Keep keep)
    {
        EvictTerrainEntries(m_entries, keep, [&](Entry& entry) { RetireOrDestroy(device, entry); });
    }

private:
    bool Build(foundation::rhi::Device& device, foundation::terrain::SplatWeights const& weights, Entry& entry);
    void RetireOrDestroy(foundation::rhi::Device& device, Entry& entry);

    foundation::core::Array<Entry> m_entries;
    foundation::render::GpuRetireQueue* m_retire = nullptr;
};

// 2D-array views, null for a map the palette lacks.
struct PaletteTextures
{
    foundation::rhi::TextureView* albedoView = nullptr;
    foundation::rhi::TextureView* normalView = nullptr;
    foundation::rhi::TextureView* ormView = nullptr;
    foundation::rhi::TextureView* heightView = nullptr;
    foundation::rhi::TextureView* maskView = nullptr;
    foundation::rhi::Buffer* tileScales = nullptr;
    foundation::core::u64 generation = 0;
};

class TerrainPaletteTextureCache
{
public:
    // Albedo, normal, ORM, height, mask.
    static constexpr int kMaps = 5;
    struct Entry
    {
        foundation::core::u64 uid = 0;
        foundation::core::u64 scalesHash = 0;
        // 1 when first built, plus 1 per rebuild.
        foundation::core::u64 generation = 0;
        foundation::rhi::Texture* textures[kMaps] = {};
        foundation::rhi::TextureView* views[kMaps] = {};
        foundation::rhi::Buffer* tileScales = nullptr;
    };

    // Rebuilt when the tile scales change; layers past the given scales read 1.0.
    PaletteTextures GetOrCreate(foundation::rhi::Device& device, foundation::terrain::TerrainPaletteData const& palette,
                                foundation::core::Span<float const> tileScales);
    // FNV-1a over the scales as 32-bit words.
    static foundation::core::u64 HashScales(foundation::core::Span<float const> tileScales);
    static PaletteTextures MakeGpu(Entry const& entry);
    void SetRetireQueue(foundation::render::GpuRetireQueue* retire) { m_retire = retire; }
    foundation::core::usize Size() const { return m_entries.Size(); }
    void Clear(foundation::rhi::Device& device);
    template <class Keep>
    void Evict(foundation::rhi::Device& device, Keep keep)
    {
        EvictTerrainEntries(m_entries, keep, [&](Entry& entry) { Destroy(device, entry); });
    }

private:
    bool Build(foundation::rhi::Device& device, foundation::terrain::TerrainPaletteData const& palette,
               foundation::core::Span<float const> tileScales, Entry& entry);
    void Destroy(foundation::rhi::Device& device, Entry& entry);

    foundation::core::Array<Entry> m_entries;
    foundation::render::GpuRetireQueue* m_retire = nullptr;
};

} // namespace engine::terrain
