#include "Foundation/RenderGraph/TransientPool.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rendergraph
{

TransientTexturePool::TransientTexturePool(core::IAllocator& allocator, rhi::Device& device) noexcept
    : m_device(&device), m_free(allocator), m_view(allocator), m_batch(allocator)
{
}

TransientTexturePool::~TransientTexturePool()
{
    DestroyAll();
}

bool TransientTexturePool::TryAcquire(rhi::TextureDesc const& desc, rhi::Texture*& texture, rhi::TextureView*& view,
                                      u64& generation)
{
    Settle();
    for (usize i = m_head; i < m_free.Size(); ++i)
    {
        Entry& entry = m_free[i];
        if (entry.texture == nullptr || !DescriptorsMatch(entry.desc, desc))
            continue;
        ++m_changes;
        texture = entry.texture;
        view = entry.view;
        generation = entry.generation;
        entry.texture = nullptr;
        entry.view = nullptr;
        ++m_holes;
        while (m_head < m_free.Size() && m_free[m_head].texture == nullptr)
            ++m_head;
        return true;
    }
    texture = nullptr;
    view = nullptr;
    generation = 0;
    return false;
}

TransientTexturePool::BatchEntry* TransientTexturePool::BeginBatch(usize count)
{
    if (Count() != 0)
        return nullptr;
    Compact();
    // Room for the entries the batch may be built into, so that building it
    // never asks for memory.
    m_free.ReserveForGrowth(count);
    if (m_free.Capacity() < count)
        return nullptr;
    if (m_batch.Size() < count)
    {
        m_batch.Resize(count);
        if (m_batch.Size() < count)
            return nullptr;
    }
    return m_batch.Data();
}

void TransientTexturePool::BuildBatch()
{
    usize const count = m_batchCount;
    m_batchCount = 0;
    // Into the room BeginBatch made; nothing was added since.
    m_free.ReserveForGrowth(m_free.Size() + count);
    for (usize i = 0; i < count; ++i)
    {
        BatchEntry const& entry = m_batch[i];
        m_free.EmplaceBack(entry.desc, entry.texture, entry.view, entry.generation, m_batchReturned);
    }
}

void TransientTexturePool::Compact()
{
    if (m_holes != 0)
    {
        usize kept = 0;
        for (usize i = 0; i < m_free.Size(); ++i)
            if (m_free[i].texture != nullptr)
                m_free[kept++] = m_free[i];
        m_free.Resize(kept);
    }
    m_head = 0;
    m_holes = 0;
}

core::Span<TransientTexturePool::PooledTexture const> TransientTexturePool::Free()
{
    Settle();
    Compact();
    m_view.Clear();
    m_view.Reserve(m_free.Size());
    for (Entry const& entry : m_free)
        m_view.EmplaceBack(entry.desc, entry.texture, entry.view, entry.generation,
                           static_cast<int>(m_frame - entry.returned));
    return {m_view.Data(), m_view.Size()};
}

void TransientTexturePool::Destroy(Entry& entry)
{
    m_device->DestroyTextureView(entry.view);
    m_device->DestroyTexture(entry.texture);
}

void TransientTexturePool::EndFrame()
{
    ++m_frame;
    // A batch came back in one frame: it expires as a whole.
    if (m_batchCount != 0)
    {
        if (m_frame - m_batchReturned <= static_cast<u64>(m_maxIdleFrames))
            return;
        BuildBatch();
    }
    // Entries are in return order, so the ones idle too long are a prefix
    // (holes, handed out already, may sit among them). They are destroyed
    // last first, as a walk from the back would meet them.
    usize const size = m_free.Size();
    usize expired = 0;
    while (expired < size && (m_free[expired].texture == nullptr ||
                              m_frame - m_free[expired].returned > static_cast<u64>(m_maxIdleFrames)))
        ++expired;
    while (expired > 0 && m_free[expired - 1].texture == nullptr)
        --expired;
    if (expired == 0)
        return;
    for (usize i = expired; i-- > 0;)
    {
        Entry& entry = m_free[i];
        if (entry.texture == nullptr)
            continue;
        Destroy(entry);
        entry.texture = nullptr;
        entry.view = nullptr;
        ++m_holes;
    }
    ++m_changes;
    Compact();
}

void TransientTexturePool::DestroyAll()
{
    Settle();
    Compact();
    for (Entry& entry : m_free)
        Destroy(entry);
    m_free.Clear();
    ++m_changes;
}

} // namespace foundation::rendergraph
