/*
 * Owns a texture, view and sampler on behalf of a device: Adopt takes them over, and the
 * destructor or the next Adopt destroys them.
 */
#include "Foundation/Texture/Resource/Texture.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"

#include <atomic>

namespace foundation::texture
{

namespace
{

// Starts at 1, so 0 is not handed out as an id.
std::atomic<core::u64> g_nextUid{1};

} // namespace

core::TypeInfo const& Texture::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<Texture>("Texture", "rtti::texture", &core::Object::StaticType(), 0);
    return info;
}

Texture::~Texture()
{
    DestroyGpuObjects();
}

void Texture::DestroyGpuObjects() noexcept
{
    // A null device means nothing was ever adopted.
    if (m_device == nullptr)
        return;
    m_device->DestroyTextureView(m_view);
    m_device->DestroySampler(m_sampler);
    m_device->DestroyTexture(m_gpuTexture);
}

void Texture::Adopt(rhi::Device* device, rhi::Texture* texture, rhi::TextureView* view, rhi::Sampler* sampler,
                    core::u32 width, core::u32 height, rhi::TextureFormat format, bool isCube)
{
    // Must run before the members change, as it needs the old device and the old objects.
    DestroyGpuObjects();
    m_device = device;
    m_gpuTexture = texture;
    m_view = view;
    m_sampler = sampler;
    m_width = width;
    m_height = height;
    m_format = format;
    m_cube = isCube;
    m_uid = NextUid();
}

core::u64 Texture::NextUid() noexcept
{
    // Relaxed order is enough: the ids need only be unique, and they order no other memory.
    return g_nextUid.fetch_add(1, std::memory_order_relaxed);
}

} // namespace foundation::texture
