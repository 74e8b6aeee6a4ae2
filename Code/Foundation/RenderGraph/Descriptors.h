#pragma once
// Descriptions of the textures and buffers a render graph makes for a frame.
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rendergraph
{

// How a transient texture's size follows the graph's output size.
enum class SizeMode : u8
{
    Full = 0,
    Half = 1,
    Quarter = 2,
    // The stored width and height.
    Absolute = 3,
};

struct RGTextureDesc
{
    RGTextureDesc() noexcept = default;
    // The size is resolved against the output size when the texture is declared.
    RGTextureDesc(rhi::TextureFormat format_, SizeMode sizeMode_) noexcept : format(format_), sizeMode(sizeMode_) {}
    RGTextureDesc(rhi::TextureFormat format_, u32 width_, u32 height_) noexcept
        : format(format_), sizeMode(SizeMode::Absolute), width(width_), height(height_)
    {
    }

    rhi::TextureFormat format = rhi::TextureFormat::Undefined;
    SizeMode sizeMode = SizeMode::Full;
    u32 width = 0;
    u32 height = 0;
    u32 arrayLayers = 1;
    u32 mipLevels = 1;
    u32 sampleCount = 1;
    // Usage beyond what the graph adds itself (sampling and the attachment kind).
    rhi::TextureUsage usage = rhi::TextureUsage::None;

    // Sets width and height from the output size by the size mode, each at
    // least 1; an unknown mode leaves them as they are.
    void Resolve(u32 outputWidth, u32 outputHeight) noexcept
    {
        // Full, Half and Quarter divide the output size by 1, 2 and 4.
        if (static_cast<u8>(sizeMode) <= static_cast<u8>(SizeMode::Quarter))
        {
            u32 const shift = static_cast<u8>(sizeMode);
            width = outputWidth >> shift;
            height = outputHeight >> shift;
        }
        else if (sizeMode != SizeMode::Absolute)
        {
            return;
        }
        width = width == 0 ? 1 : width;
        height = height == 0 ? 1 : height;
    }
    // A 2-D texture of this description; the label is viewed, not copied.
    rhi::TextureDesc ToTextureDesc(StringView label) const noexcept
    {
        rhi::TextureDesc desc;
        desc.dimension = rhi::TextureDimension::D2;
        desc.format = format;
        desc.width = width;
        desc.height = height;
        desc.depth = 1;
        desc.arrayLayers = arrayLayers;
        desc.mipLevels = mipLevels;
        desc.sampleCount = sampleCount;
        desc.usage = usage;
        desc.alternateViewFormat = rhi::TextureFormat::Undefined;
        desc.label = label;
        return desc;
    }
};

struct RGBufferDesc
{
    u64 size = 0;
    rhi::BufferUsage usage = rhi::BufferUsage::None;
};

} // namespace foundation::rendergraph
