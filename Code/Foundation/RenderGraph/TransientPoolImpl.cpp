#include "Foundation/RenderGraph/TransientPool.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rendergraph
{

TransientTexturePool::TransientTexturePool(core::IAllocator& allocator, rhi::Device& device) noexcept
    : m_device(&device), m_free(allocator)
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
        PooledTexture& entry = m_free[i];
        if (entry.texture == nullptr || !DescriptorsMatch(entry.desc, desc))
            continue;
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
    return {m_free.Data(), m_free.Size()};
}

void TransientTexturePool::Destroy(PooledTexture& entry)
{
    m_device->DestroyTextureView(entry.view);
    m_device->DestroyTexture(entry.texture);
}

void TransientTexturePool::EndFrame()
{
    Compact();
    for (usize i = m_free.Size(); i-- > 0;)
    {
        PooledTexture& entry = m_free[i];
        if (++entry.idleFrames > m_maxIdleFrames)
        {
            Destroy(entry);
            m_free.RemoveAt(i);
        }
    }
}

void TransientTexturePool::DestroyAll()
{
    Compact();
    for (PooledTexture& entry : m_free)
        Destroy(entry);
    m_free.Clear();
}

} // namespace foundation::rendergraph
