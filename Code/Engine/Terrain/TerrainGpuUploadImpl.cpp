/*
 * Creates, fills and releases the textures and buffers that the terrain caches hold.
 * BuildTerrainTexture first checks the shape against the device's limits and the byte count
 * against the shape, then creates texture and view, and last uploads every level through a
 * transfer batch on the graphics queue. BuildTerrainBuffer writes its bytes through a mapping
 * instead. The release functions take the caller's pointers by reference and either hand the
 * objects to the retire queue or destroy them at once. Nothing is kept here between calls.
 */
#include "Engine/Terrain/TerrainGpuUpload.h"

#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"

#include <cstring>

namespace engine::terrain
{

namespace core = foundation::core;
namespace rhi = foundation::rhi;
using core::u32;
using core::u64;

namespace
{

// Halves the side per level and stops at 1: a side of 5 gives 5, 2, 1, 1. The test for 32 comes
// first because shifting a 32-bit value by 32 or more is undefined in C++.
u32 TerrainLevelSide(u32 side, u32 level)
{
    return level >= 32 || (side >> level) == 0 ? 1u : side >> level;
}

} // namespace

bool TerrainTextureFits(rhi::Device& device, TerrainTextureShape const& shape)
{
    rhi::AdapterInfo::Features const& limits = device.EnabledFeatures();
    u32 const largest = shape.width > shape.height ? shape.width : shape.height;
    if (shape.width == 0 || shape.height == 0 || largest > limits.maxTextureDimension2D)
        return false;
    if (shape.layers == 0 || shape.layers > limits.maxTextureArrayLayers)
        return false;
    // Counts the levels until the largest side has shrunk to 1. For 256, the shift by 8 still
    // leaves 1 and the shift by 9 leaves 0, so the loop ends at 9.
    u32 maxMips = 1;
    while (maxMips < 32 && (largest >> maxMips) != 0)
        ++maxMips;
    return shape.mips >= 1 && shape.mips <= maxMips;
}

bool BuildTerrainTexture(rhi::Device& device, rhi::TextureFormat format, TerrainTextureShape const& shape,
                         core::Span<core::u8 const> bytes, rhi::StringView label, bool arrayView,
                         rhi::Texture*& texture, rhi::TextureView*& view)
{
    // Cleared before the first check, so a refusal never leaves the caller with stale pointers.
    texture = nullptr;
    view = nullptr;
    if (!TerrainTextureFits(device, shape))
        return false;
    // The bytes must cover every level of every layer.
    u64 needed = 0;
    // Adds up one layer in 64 bits, since the product of two sides and the texel size can exceed
    // 32. A 4 x 4 shape with three levels of one byte needs 16 + 4 + 1 = 21 bytes, and 42 with two
    // layers.
    for (u32 level = 0; level < shape.mips; ++level)
        needed += u64(TerrainLevelSide(shape.width, level)) * TerrainLevelSide(shape.height, level) *
                  shape.bytesPerTexel;
    if (needed * shape.layers > bytes.Size())
        return false;

    rhi::TextureDesc desc;
    desc.format = format;
    desc.width = shape.width;
    desc.height = shape.height;
    desc.mipLevels = shape.mips;
    desc.arrayLayers = shape.layers;
    desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::CopyDst;
    desc.label = label;
    if (device.CreateTexture(desc, texture) != core::ErrorCode::Ok || texture == nullptr)
    {
        texture = nullptr;
        return false;
    }
    rhi::TextureViewDesc viewDesc;
    viewDesc.dimension = arrayView ? rhi::TextureViewDimension::D2Array : rhi::TextureViewDimension::D2;
    viewDesc.mipLevelCount = 0;
    viewDesc.arrayLayerCount = 0;
    viewDesc.label = label;
    if (device.CreateTextureView(texture, viewDesc, view) != core::ErrorCode::Ok || view == nullptr)
    {
        view = nullptr;
        device.DestroyTexture(texture);
        return false;
    }

    rhi::Queue* const queue = device.GetQueue(rhi::QueueType::Graphics, 0);
    rhi::TransferBatch* batch = nullptr;
    if (queue == nullptr || queue->CreateTransferBatch(batch) != 0 || batch == nullptr)
        return true;
    // The loops must run in the order the bytes are stored, layer outside and level inside,
    // because the offset only moves forward. With 4 x 4 texels of one byte and two levels, layer 1
    // starts at byte 20. The size check above keeps each slice inside the span.
    u64 offset = 0;
    for (u32 layer = 0; layer < shape.layers; ++layer)
        for (u32 level = 0; level < shape.mips; ++level)
        {
            u32 const w = TerrainLevelSide(shape.width, level);
            u32 const h = TerrainLevelSide(shape.height, level);
            u64 const size = u64(w) * h * shape.bytesPerTexel;
            rhi::TextureDataLayout layout;
            // Rows are read as tightly packed, without padding between them.
            layout.bytesPerRow = w * shape.bytesPerTexel;
            layout.rowsPerImage = h;
            batch->WriteTexture(texture, core::Span<core::u8 const>(bytes.Data() + offset, static_cast<core::usize>(size)), layout, rhi::Extent3D{w, h, 1}, level, layer);
            offset += size;
        }
    (void)batch->Submit();
    queue->DestroyTransferBatch(batch);
    return true;
}

rhi::Buffer* BuildTerrainBuffer(rhi::Device& device, rhi::BufferUsage usage, core::Span<core::u8 const> bytes,
                                rhi::StringView label)
{
    rhi::BufferDesc desc;
    desc.size = bytes.Size();
    desc.usage = usage | rhi::BufferUsage::CopyDst;
    desc.memory = rhi::MemoryLocation::CpuToGpu;
    desc.label = label;
    rhi::Buffer* buffer = nullptr;
    // The empty test comes first, so the device is never asked for a buffer of size zero.
    if (bytes.IsEmpty() || device.CreateBuffer(desc, buffer) != core::ErrorCode::Ok || buffer == nullptr)
        return nullptr;
    if (void* mapped = buffer->Map())
    {
        std::memcpy(mapped, bytes.Data(), bytes.Size());
        buffer->Unmap();
    }
    return buffer;
}

void ReleaseTerrainTexture(rhi::Device& device, foundation::render::GpuRetireQueue* retire, rhi::Texture*& texture,
                           rhi::TextureView*& view)
{
    if (retire != nullptr)
    {
        // The view goes before the texture it looks into, here as in the direct path below.
        // Nulling the caller's pointers keeps a later release from retiring the same objects
        // again.
        retire->Retire(view);
        retire->Retire(texture);
        view = nullptr;
        texture = nullptr;
        return;
    }
    device.DestroyTextureView(view);
    device.DestroyTexture(texture);
}

void ReleaseTerrainBuffer(rhi::Device& device, foundation::render::GpuRetireQueue* retire, rhi::Buffer*& buffer)
{
    if (retire != nullptr)
    {
        retire->Retire(buffer);
        buffer = nullptr;
        return;
    }
    device.DestroyBuffer(buffer);
}

} // namespace engine::terrain
