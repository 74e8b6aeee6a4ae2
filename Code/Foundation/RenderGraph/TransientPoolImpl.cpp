#include "Foundation/RenderGraph/TransientPool.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rendergraph
{

TransientTexturePool::TransientTexturePool(core::IAllocator& allocator, rhi::Device& device) noexcept
    : m_device(&device), m_free(allocator), m_view(allocator)
{
}

TransientTexturePool::~TransientTexturePool()
{
    DestroyAll();
}

bool TransientTexturePool::TryAcquire(rhi::TextureDesc const& desc, rhi::Texture*& texture, rhi::TextureView*& view,
                                      u64& generation)
{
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
    Compact();
    for (Entry& entry : m_free)
        Destroy(entry);
    m_free.Clear();
    ++m_changes;
}

} // namespace foundation::rendergraph
