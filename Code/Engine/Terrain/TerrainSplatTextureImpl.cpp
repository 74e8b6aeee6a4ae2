/*
 * Uploads painted weight maps and layer palettes to the GPU and keeps the results in two caches.
 * Both find an entry by the uid of its source and rebuild it in place when a stamp differs: the
 * caller's version for a weight map, a hash of the tile scales for a palette. A rebuild passes the
 * old resources to the release helpers, with the retire queue, before Build writes new pointers
 * into the same entry. Stamps are stored only after a build succeeds, and a failed build returns
 * null views.
 */
#include "Engine/Terrain/TerrainSplatTexture.h"

#include "Engine/Terrain/TerrainGpuUpload.h"
#include "Foundation/Terrain/Resource/TerrainAsset.h"
#include "Foundation/Terrain/SplatWeights.h"

#include <cstring>

namespace engine::terrain
{

namespace core = foundation::core;
namespace rhi = foundation::rhi;
using foundation::terrain::SplatWeights;
using foundation::terrain::TerrainPaletteData;

TerrainSplatTextureCache::Views TerrainSplatTextureCache::GetOrCreate(rhi::Device& device,
                                                                      SplatWeights const& weights, core::u64 version)
{
    if (weights.IsEmpty())
        return {};
    Entry* found = nullptr;
    for (Entry& entry : m_entries)
        if (entry.uid == weights.Uid())
            found = &entry;
    // A matching version alone is no hit: the weights view must exist too, so an entry left
    // without textures by a failed rebuild is built again.
    if (found != nullptr && found->version == version && found->weightsView != nullptr)
        return {found->weightsView, found->indicesView};
    if (found != nullptr)
    {
        // Must run before Build, which overwrites these pointers and would lose the old textures.
        RetireOrDestroy(device, *found);
        if (!Build(device, weights, *found))
            return {};
        // Written only on success. If going from version 3 to 4 fails, the entry still says 3 and
        // the next call with 4 tries again.
        found->version = version;
        return {found->weightsView, found->indicesView};
    }
    Entry built;
    built.uid = weights.Uid();
    built.version = version;
    if (!Build(device, weights, built))
        return {};
    // A first build joins the cache only once it has succeeded, so a failure adds no entry. The
    // array's copy of the pointers is the one released later.
    m_entries.PushBack(built);
    return {built.weightsView, built.indicesView};
}

// Both textures share one shape, so a texel's four weights line up with its four indices. Weights
// are normalised, so byte 255 reads as 1.0 in a shader; indices are integers, so byte 3 reads as
// 3.
bool TerrainSplatTextureCache::Build(rhi::Device& device, SplatWeights const& weights, Entry& entry)
{
    TerrainTextureShape const shape{static_cast<core::u32>(weights.Width()), static_cast<core::u32>(weights.Height()),
                                    1, 1, 4};
    if (!BuildTerrainTexture(device, rhi::TextureFormat::RGBA8Unorm, shape, weights.Weights(),
                             u8"terrain.splat.weights", false, entry.weightsTexture, entry.weightsView))
        return false;
    if (!BuildTerrainTexture(device, rhi::TextureFormat::RGBA8Uint, shape, weights.Indices(),
                             u8"terrain.splat.indices", false, entry.indicesTexture, entry.indicesView))
    {
        // The weights texture already exists here. A first build holds it only in the caller's
        // local entry, so it would leak if not released now.
        RetireOrDestroy(device, entry);
        return false;
    }
    return true;
}

void TerrainSplatTextureCache::Clear(rhi::Device& device)
{
    for (Entry& entry : m_entries)
        RetireOrDestroy(device, entry);
    m_entries.Clear();
}

void TerrainSplatTextureCache::RetireOrDestroy(rhi::Device& device, Entry& entry)
{
    ReleaseTerrainTexture(device, m_retire, entry.weightsTexture, entry.weightsView);
    ReleaseTerrainTexture(device, m_retire, entry.indicesTexture, entry.indicesView);
}

// Works on the bits, not the values: 0.0 and -0.0 hash differently, and a NaN with unchanged bits
// does not force a rebuild. Order counts, and an empty span returns the start value.
core::u64 TerrainPaletteTextureCache::HashScales(core::Span<float const> tileScales)
{
    core::u64 hash = 14695981039346656037ull;
    for (float scale : tileScales)
    {
        core::u32 word = 0;
        std::memcpy(&word, &scale, 4);
        hash ^= word;
        hash *= 1099511628211ull;
    }
    return hash;
}

PaletteTextures TerrainPaletteTextureCache::MakeGpu(Entry const& entry)
{
    // The view order must match the table in Build: albedo, normal, ORM, height, mask.
    return PaletteTextures{entry.views[0], entry.views[1], entry.views[2], entry.views[3],
                           entry.views[4], entry.tileScales, entry.generation};
}

PaletteTextures TerrainPaletteTextureCache::GetOrCreate(rhi::Device& device, TerrainPaletteData const& palette,
                                                        core::Span<float const> tileScales)
{
    if (!palette.IsValid())
        return {};
    core::u64 const hash = HashScales(tileScales);
    for (Entry& entry : m_entries)
        if (entry.uid == palette.Uid())
        {
            // Pixels are not compared, so a palette whose bytes change is noticed only if its uid
            // changes as well.
            if (entry.scalesHash == hash && entry.views[0] != nullptr)
                return MakeGpu(entry);
            Destroy(device, entry);
            if (!Build(device, palette, tileScales, entry))
                return {};
            entry.scalesHash = hash;
            ++entry.generation;
            return MakeGpu(entry);
        }
    Entry built;
    built.uid = palette.Uid();
    built.scalesHash = hash;
    built.generation = 1;
    if (!Build(device, palette, tileScales, built))
        return {};
    m_entries.PushBack(built);
    return MakeGpu(built);
}

bool TerrainPaletteTextureCache::Build(rhi::Device& device, TerrainPaletteData const& palette,
                                       core::Span<float const> tileScales, Entry& entry)
{
    // One row per palette map; a row's position is its slot in the entry's textures and views.
    // Albedo is stored as sRGB colour and decoded on sampling, while the other maps hold plain
    // data that must be read unchanged.
    struct Map
    {
        core::Array<core::u8> const* bytes;
        bool present;
        rhi::TextureFormat format;
        char8_t const* label;
    };
    Map const maps[kMaps] = {
        {&palette.albedo, true, rhi::TextureFormat::RGBA8UnormSrgb, u8"terrain.palette"},
        {&palette.normal, palette.HasNormal(), rhi::TextureFormat::RGBA8Unorm, u8"terrain.palette.normal"},
        {&palette.orm, palette.HasOrm(), rhi::TextureFormat::RGBA8Unorm, u8"terrain.palette.orm"},
        {&palette.height, palette.HasHeight(), rhi::TextureFormat::RGBA8Unorm, u8"terrain.palette.height"},
        {&palette.mask, palette.HasMask(), rhi::TextureFormat::RGBA8Unorm, u8"terrain.palette.mask"},
    };
    TerrainTextureShape const shape{palette.size, palette.size, palette.mipCount, palette.layerCount, 4};
    for (int i = 0; i < kMaps; ++i)
    {
        // The slot stays null, which tells the user of PaletteTextures that the map is absent.
        if (!maps[i].present)
            continue;
        if (!BuildTerrainTexture(device, maps[i].format, shape, *maps[i].bytes, maps[i].label, true,
                                 entry.textures[i], entry.views[i]))
        {
            Destroy(device, entry);
            return false;
        }
    }
    core::Array<float> scales;
    // One float per layer, whatever the caller passed: 4 layers with scales {2, 3} give {2, 3, 1,
    // 1}, 16 bytes. Scales beyond the layer count are dropped here but still count in the hash.
    for (core::u32 layer = 0; layer < palette.layerCount; ++layer)
        scales.PushBack(layer < tileScales.Size() ? tileScales[layer] : 1.0f);
    entry.tileScales = BuildTerrainBuffer(
        device, rhi::BufferUsage::StorageRead,
        core::Span<core::u8 const>(reinterpret_cast<core::u8 const*>(scales.Data()), scales.Size() * 4),
        u8"terrain.tileScales");
    if (entry.tileScales == nullptr)
    {
        Destroy(device, entry);
        return false;
    }
    return true;
}

void TerrainPaletteTextureCache::Clear(rhi::Device& device)
{
    for (Entry& entry : m_entries)
        Destroy(device, entry);
    m_entries.Clear();
}

void TerrainPaletteTextureCache::Destroy(rhi::Device& device, Entry& entry)
{
    // Visits all five slots, so the release helper also receives null pairs for maps the palette
    // lacks or a build that stopped early.
    for (int i = 0; i < kMaps; ++i)
        ReleaseTerrainTexture(device, m_retire, entry.textures[i], entry.views[i]);
    ReleaseTerrainBuffer(device, m_retire, entry.tileScales);
}

} // namespace engine::terrain
