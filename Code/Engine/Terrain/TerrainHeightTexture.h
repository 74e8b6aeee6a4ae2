#pragma once
// The heightfield's samples as a u16 texture, one per heightfield, rebuilt
// when its version moves; replaced objects wait in the retire queue.
#include "Foundation/Core/Containers/Array.h"

namespace foundation::heightfield
{
class Heightfield;
}

namespace foundation::render
{
class GpuRetireQueue;
}

namespace foundation::rhi
{
class Device;
class Texture;
class TextureView;
} // namespace foundation::rhi

namespace engine::terrain
{

// Drops, through `release`, the entries whose uid `keep` answers false for.
template <class Entry, class Keep, class Release>
void EvictTerrainEntries(foundation::core::Array<Entry>& entries, Keep const& keep, Release const& release)
{
    for (foundation::core::usize i = entries.Size(); i-- > 0;)
        if (!keep(entries[i].uid))
        {
            release(entries[i]);
            entries.RemoveAt(i);
        }
}

// One texture per source object keyed by its uid, rebuilt in place when the
// version moves; the height and hole caches differ only in what they upload.
class TerrainGridTextureCache
{
public:
    struct Entry
    {
        foundation::core::u64 uid = 0;
        foundation::core::u64 version = 0;
        foundation::rhi::Texture* texture = nullptr;
        foundation::rhi::TextureView* view = nullptr;
    };

    void SetRetireQueue(foundation::render::GpuRetireQueue* retire) { m_retire = retire; }
    foundation::core::usize Size() const { return m_entries.Size(); }
    void Clear(foundation::rhi::Device& device);
    // Retires (or destroys) the entries whose uid `keep` answers false for.
    template <class Keep>
    void Evict(foundation::rhi::Device& device, Keep keep)
    {
        EvictTerrainEntries(m_entries, keep, [&](Entry& entry) { RetireOrDestroy(device, entry); });
    }

protected:
    // A failed rebuild keeps the old version so the next call tries again.
    foundation::rhi::TextureView* GetOrBuild(foundation::rhi::Device& device, foundation::core::u64 uid,
                                             foundation::core::u64 version, foundation::core::u32 size,
                                             foundation::core::u32 bytesPerTexel, int format,
                                             foundation::core::Span<foundation::core::u8 const> bytes,
                                             char8_t const* label);

private:
    void RetireOrDestroy(foundation::rhi::Device& device, Entry& entry);

    foundation::core::Array<Entry> m_entries;
    foundation::render::GpuRetireQueue* m_retire = nullptr;
};

// The raw u16 samples, "terrain.height".
class TerrainHeightTextureCache : public TerrainGridTextureCache
{
public:
    // Null for an empty heightfield or one the device cannot hold.
    foundation::rhi::TextureView* GetOrCreate(foundation::rhi::Device& device,
                                              foundation::heightfield::Heightfield const& heightfield,
                                              foundation::core::u64 version);
};

} // namespace engine::terrain
