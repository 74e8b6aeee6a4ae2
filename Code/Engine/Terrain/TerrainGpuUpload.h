#pragma once
// Shared by the terrain's GPU caches: one texture built, filled and viewed,
// refused when the device cannot hold its size; objects let go through the
// retire queue or, without one, at once.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::render
{
class GpuRetireQueue;
}

namespace foundation::rhi
{
class Buffer;
class Device;
class Texture;
class TextureView;
} // namespace foundation::rhi

namespace engine::terrain
{

struct TerrainTextureShape
{
    foundation::core::u32 width = 0;
    foundation::core::u32 height = 0;
    foundation::core::u32 mips = 1;
    foundation::core::u32 layers = 1;
    foundation::core::u32 bytesPerTexel = 1;
};

// Sizes within the device's 2D limit, layers within its array limit and
// 1 <= mips <= floor(log2(largest side)) + 1.
bool TerrainTextureFits(foundation::rhi::Device& device, TerrainTextureShape const& shape);

// `bytes` holds the layers one after another, each its levels from the
// largest down. A refused texture or view leaves both null and answers false;
// a missing queue or batch leaves the texture unfilled.
bool BuildTerrainTexture(foundation::rhi::Device& device, foundation::rhi::TextureFormat format,
                         TerrainTextureShape const& shape, foundation::core::Span<foundation::core::u8 const> bytes,
                         foundation::rhi::StringView label, bool arrayView, foundation::rhi::Texture*& texture,
                         foundation::rhi::TextureView*& view);

// A CPU-written buffer holding `bytes`; null when refused.
foundation::rhi::Buffer* BuildTerrainBuffer(foundation::rhi::Device& device, foundation::rhi::BufferUsage usage,
                                            foundation::core::Span<foundation::core::u8 const> bytes,
                                            foundation::rhi::StringView label);

void ReleaseTerrainTexture(foundation::rhi::Device& device, foundation::render::GpuRetireQueue* retire,
                           foundation::rhi::Texture*& texture, foundation::rhi::TextureView*& view);
void ReleaseTerrainBuffer(foundation::rhi::Device& device, foundation::render::GpuRetireQueue* retire,
                          foundation::rhi::Buffer*& buffer);

} // namespace engine::terrain
