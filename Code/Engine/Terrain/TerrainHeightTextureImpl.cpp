/*
 * Keeps one single-level, square texture per heightfield uid and answers its view. GetOrBuild
 * returns the cached view while the version matches; otherwise it releases the old objects, builds
 * new ones and stores them in the same entry. The height cache adds only its source bytes, format
 * and label.
 */
#include "Engine/Terrain/TerrainHeightTexture.h"

#include "Engine/Terrain/TerrainGpuUpload.h"
#include "Foundation/Heightfield/Heightfield.h"

namespace engine::terrain
{

namespace core = foundation::core;
namespace rhi = foundation::rhi;

rhi::TextureView* TerrainGridTextureCache::GetOrBuild(rhi::Device& device, core::u64 uid, core::u64 version,
                                                      core::u32 size, core::u32 bytesPerTexel, int format,
                                                      core::Span<core::u8 const> bytes, char8_t const* label)
{
    Entry* found = nullptr;
    for (Entry& entry : m_entries)
        if (entry.uid == uid)
            found = &entry;
    // The view is tested too because a failed rebuild leaves an entry without objects, whose old
    // version could be asked for again.
    if (found != nullptr && found->version == version && found->view != nullptr)
        return found->view;
    if (found != nullptr)
        RetireOrDestroy(device, *found);

    // Built in a local and stored only on success, so a first build that fails adds no entry. The
    // found pointer stays usable because nothing is added to the array before it is written
    // through.
    Entry built{uid, version, nullptr, nullptr};
    if (!BuildTerrainTexture(device, static_cast<rhi::TextureFormat>(format),
                             TerrainTextureShape{size, size, 1, 1, bytesPerTexel}, bytes, rhi::StringView(label),
                             false, built.texture, built.view))
        return nullptr;
    if (found != nullptr)
    {
        *found = built;
        return found->view;
    }
    m_entries.PushBack(built);
    return built.view;
}

void TerrainGridTextureCache::Clear(rhi::Device& device)
{
    for (Entry& entry : m_entries)
        RetireOrDestroy(device, entry);
    m_entries.Clear();
}

void TerrainGridTextureCache::RetireOrDestroy(rhi::Device& device, Entry& entry)
{
    ReleaseTerrainTexture(device, m_retire, entry.texture, entry.view);
}

rhi::TextureView* TerrainHeightTextureCache::GetOrCreate(rhi::Device& device,
                                                         foundation::heightfield::Heightfield const& heightfield,
                                                         core::u64 version)
{
    if (heightfield.IsEmpty())
        return nullptr;
    core::Span<core::u16 const> const samples = heightfield.Samples();
    // Each sample takes two bytes, so a 65 x 65 field passes 4225 samples as 8450 bytes. A span
    // too short for the square is refused by BuildTerrainTexture, and the answer is null.
    return GetOrBuild(device, heightfield.Uid(), version, static_cast<core::u32>(heightfield.Size()), 2,
                      static_cast<int>(rhi::TextureFormat::R16Uint),
                      core::Span<core::u8 const>(reinterpret_cast<core::u8 const*>(samples.Data()), samples.Size() * 2),
                      u8"terrain.height");
}

} // namespace engine::terrain
