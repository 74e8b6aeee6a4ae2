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

bool TransientTexturePool::DescriptorsMatch(rhi::TextureDesc const& a, rhi::TextureDesc const& b) noexcept
{
    return a.dimension == b.dimension && a.format == b.format && a.width == b.width && a.height == b.height &&
           a.depth == b.depth && a.arrayLayers == b.arrayLayers && a.mipLevels == b.mipLevels &&
           a.sampleCount == b.sampleCount && a.usage == b.usage;
}

bool TransientTexturePool::TryAcquire(rhi::TextureDesc const& desc, rhi::Texture*& texture, rhi::TextureView*& view,
                                      u64& generation)
{
    for (usize i = 0; i < m_free.Size(); ++i)
    {
        PooledTexture const& entry = m_free[i];
        if (!DescriptorsMatch(entry.desc, desc))
            continue;
        texture = entry.texture;
        view = entry.view;
        generation = entry.generation;
        m_free.RemoveAt(i);
        return true;
    }
    texture = nullptr;
    view = nullptr;
    generation = 0;
    return false;
}

void TransientTexturePool::ReturnToPool(rhi::TextureDesc const& desc, rhi::Texture* texture, rhi::TextureView* view,
                                        u64 generation)
{
    PooledTexture entry{desc, texture, view, generation, 0};
    entry.desc.label = {};
    m_free.PushBack(entry);
}

void TransientTexturePool::Destroy(PooledTexture& entry)
{
    m_device->DestroyTextureView(entry.view);
    m_device->DestroyTexture(entry.texture);
}

void TransientTexturePool::EndFrame()
{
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
    for (PooledTexture& entry : m_free)
        Destroy(entry);
    m_free.Clear();
}

} // namespace foundation::rendergraph
