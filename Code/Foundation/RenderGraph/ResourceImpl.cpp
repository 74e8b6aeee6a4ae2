/*
 * Answers how many mips and layers a resource record has, from its live texture before its
 * description, and destroys the GPU objects of transient records while leaving other lifetimes
 * untouched.
 */
#include "Foundation/RenderGraph/Resource.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rendergraph
{

RenderGraphResource::RenderGraphResource(core::IAllocator& allocator, StringView name_, RGResourceType type_,
                                         RGResourceLifetime lifetime_)
    : name(name_, allocator), type(type_), lifetime(lifetime_)
{
}

u32 RenderGraphResource::TotalMipLevels() const noexcept
{
    // A texture held by the persistent holder counts here too, ahead of the record's own.
    if (rhi::Texture const* current = CurrentTexture())
        return current->Desc().mipLevels;
    if (type == RGResourceType::Buffer)
        return 1;
    return textureDesc.mipLevels;
}

u32 RenderGraphResource::TotalArrayLayers() const noexcept
{
    if (rhi::Texture const* current = CurrentTexture())
        return current->Desc().arrayLayers;
    if (type == RGResourceType::Buffer)
        return 1;
    return textureDesc.arrayLayers;
}

void RenderGraphResource::ReleaseTransient(rhi::Device& device)
{
    if (lifetime != RGResourceLifetime::Transient)
        return;
    // Both views look into the texture, so they go before it.
    device.DestroyTextureView(depthOnlyView);
    device.DestroyTextureView(view);
    device.DestroyTexture(texture);
    device.DestroyBuffer(buffer);
}

} // namespace foundation::rendergraph
