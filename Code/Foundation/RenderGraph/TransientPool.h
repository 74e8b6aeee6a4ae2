#pragma once
// Transient textures handed back at the end of a frame, handed out again to a
// later declaration with an identical description, and destroyed once nobody
// asked for them during several frames.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/RenderGraph/Descriptors.h"

namespace foundation::rhi
{
class Device;
class Texture;
class TextureView;
} // namespace foundation::rhi

namespace foundation::rendergraph
{

class TransientTexturePool
{
public:
    struct PooledTexture
    {
        PooledTexture() noexcept = default;
        PooledTexture(rhi::TextureDesc const& desc_, rhi::Texture* texture_, rhi::TextureView* view_,
                      u64 generation_, int idleFrames_) noexcept
            : desc(desc_), texture(texture_), view(view_), generation(generation_), idleFrames(idleFrames_)
        {
        }

        // The label is not kept: it names a resource of a frame that is over.
        rhi::TextureDesc desc;
        rhi::Texture* texture = nullptr;
        rhi::TextureView* view = nullptr;
        u64 generation = 0;
        int idleFrames = 0;
    };

    TransientTexturePool(core::IAllocator& allocator, rhi::Device& device) noexcept;
    ~TransientTexturePool();
    TransientTexturePool(TransientTexturePool const&) = delete;
    TransientTexturePool& operator=(TransientTexturePool const&) = delete;

    // Takes the oldest returned entry that matches; null and 0 and false without one.
    bool TryAcquire(rhi::TextureDesc const& desc, rhi::Texture*& texture, rhi::TextureView*& view, u64& generation);
    // Equal in everything but the label and the alternate view format.
    static bool DescriptorsMatch(rhi::TextureDesc const& a, rhi::TextureDesc const& b) noexcept
    {
        return a.dimension == b.dimension && a.format == b.format && a.width == b.width && a.height == b.height &&
               a.depth == b.depth && a.arrayLayers == b.arrayLayers && a.mipLevels == b.mipLevels &&
               a.sampleCount == b.sampleCount && a.usage == b.usage;
    }
    void ReturnToPool(rhi::TextureDesc const& desc, rhi::Texture* texture, rhi::TextureView* view, u64 generation)
    {
        Settle();
        // Without holes there is nothing to compact (the head only passes holes).
        if (m_holes != 0)
            Compact();
        Entry& entry = m_free.EmplaceBack(Entry{desc, texture, view, generation, m_frame});
        entry.desc.label = {};
        ++m_changes;
    }
    // A frame's returns of graph transients, their entries written in place:
    // BeginReturns makes room for `count` of them, and ReturnOne needs no
    // check for holes then, as nothing is handed out in between.
    void BeginReturns(usize count)
    {
        Settle();
        if (m_holes != 0)
            Compact();
        m_free.ReserveForGrowth(m_free.Size() + count);
    }
    void ReturnOne(RGTextureDesc const& desc, rhi::Texture* texture, rhi::TextureView* view, u64 generation)
    {
        m_free.EmplaceBack(desc, texture, view, generation, m_frame);
    }
    void EndReturns() noexcept { ++m_changes; }
    // A graph's returns into an empty pool, kept as the graph holds them
    // (its descriptions, not yet made into texture descriptions) until
    // anything but TakeAll looks at the entries: a steady frame hands them
    // back and takes them out again without the entries being built.
    struct BatchEntry
    {
        RGTextureDesc desc;
        rhi::Texture* texture;
        rhi::TextureView* view;
        u64 generation;
    };
    // Room for `count` returns, written in place and ended by EndBatch; null
    // when the pool is not empty or there is no room.
    BatchEntry* BeginBatch(usize count);
    // The first `count` entries written are the pool's, returned this frame.
    void EndBatch(usize count) noexcept
    {
        m_batchCount = count;
        m_batchReturned = m_frame;
        ++m_changes;
    }
    // The entries of a batch not yet built, oldest returned first; empty
    // once they are built.
    core::Span<BatchEntry const> Batch() const noexcept { return {m_batch.Data(), m_batchCount}; }
    // Hands out every free entry at once: what a run of TryAcquire calls
    // gives when request i matches entry i of Free() and there is one
    // request per entry.
    void TakeAll() noexcept
    {
        m_free.Clear();
        m_batchCount = 0;
        m_head = 0;
        m_holes = 0;
        ++m_changes;
    }
    // One frame older for every entry; an entry idle for more than
    // MaxIdleFrames() frames is destroyed, its view first.
    void EndFrame();
    void DestroyAll();

    int MaxIdleFrames() const noexcept { return m_maxIdleFrames; }
    // Oldest returned first.
    core::Span<PooledTexture const> Free();

    // A free entry as kept: the frame it was returned in stands for its idle count.
    struct Entry
    {
        Entry() noexcept = default;
        Entry(rhi::TextureDesc const& desc_, rhi::Texture* texture_, rhi::TextureView* view_, u64 generation_,
              u64 returned_) noexcept
            : desc(desc_), texture(texture_), view(view_), generation(generation_), returned(returned_)
        {
        }
        // The description built in place, without a label.
        Entry(RGTextureDesc const& from, rhi::Texture* texture_, rhi::TextureView* view_, u64 generation_,
              u64 returned_) noexcept
            : desc(from.ToTextureDesc({})), texture(texture_), view(view_), generation(generation_), returned(returned_)
        {
        }

        rhi::TextureDesc desc;
        rhi::Texture* texture = nullptr;
        rhi::TextureView* view = nullptr;
        u64 generation = 0;
        u64 returned = 0;
    };
    // Free entries; holes left by hand-outs do not count.
    usize Count() const noexcept { return m_free.Size() - m_holes + m_batchCount; }
    // Changes whenever entries are added, handed out or destroyed; not by ageing alone.
    u64 Changes() const noexcept { return m_changes; }
    // The free entries, oldest returned first, without their idle counts.
    core::Span<Entry const> Entries()
    {
        Settle();
        Compact();
        return {m_free.Data(), m_free.Size()};
    }

private:
    // Builds the entries of a pending batch, which is then the whole list.
    void Settle()
    {
        if (m_batchCount != 0)
            BuildBatch();
    }
    void BuildBatch();
    void Destroy(Entry& entry);
    // Drops the entries handed out since the last compaction, keeping the order of the rest.
    void Compact();

    int m_maxIdleFrames = 4;
    rhi::Device* m_device;
    // Entries handed out are left as holes (no texture) until the next
    // compaction, so that a frame's acquisitions do not each shift the list.
    // Appended in frame order: the oldest returned are in front, so ageing
    // looks only at the front.
    core::Array<Entry> m_free;
    // Free() as callers see it, made when asked.
    core::Array<PooledTexture> m_view;
    // EndFrame calls so far.
    u64 m_frame = 0;
    u64 m_changes = 0;
    // No entry before it is free.
    usize m_head = 0;
    usize m_holes = 0;
    // A batch not yet built (see BeginBatch): only while m_free is empty.
    core::Array<BatchEntry> m_batch;
    usize m_batchCount = 0;
    u64 m_batchReturned = 0;
};

} // namespace foundation::rendergraph
