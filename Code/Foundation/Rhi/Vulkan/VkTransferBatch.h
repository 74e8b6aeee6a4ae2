#pragma once
// Uploads through persistently mapped staging buffers. A write that does not
// fit goes to a further buffer, the earlier ones kept until the batch is
// reset or destroyed, so what is staged is never copied again; each copy
// names its buffer and offset.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Device.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

class VkTransferBatchImpl final : public TransferBatch
{
public:
    VkTransferBatchImpl(VkDevice device, VkPhysicalDevice physicalDevice, VkQueue queue, u32 familyIndex,
                        DeviceCounterBlock* counters, core::IAllocator& allocator);
    ~VkTransferBatchImpl() override;

    void WriteBuffer(Buffer* dst, u64 dstOffset, Span<u8 const> data) override;
    // Leaves the written mip level and layer in the layout it is sampled in
    // (SHADER_READ_ONLY_OPTIMAL, DEPTH_STENCIL_READ_ONLY_OPTIMAL for depth attachments), and the texture's
    // tracker says so.
    // Textures with both depth and stencil are refused (and Submit reports it).
    void WriteTexture(Texture* dst, Span<u8 const> data, TextureDataLayout const& layout, Extent3D extent,
                      u32 mipLevel, u32 arrayLayer) override;
    // 1 also when a write since the last Reset was dropped for want of staging memory.
    Status Submit() override;
    Status SubmitAsync(Fence* fence, u64 value) override;
    void Reset() override;
    void Destroy() override;

    // Of all the staging buffers.
    u64 stagingCapacity() const noexcept { return m_retiredCapacity + m_stagingCapacity; }
    // In the buffer being written.
    u64 writeOffset() const noexcept { return m_writeOffset; }
    usize pendingBufferCopies() const noexcept { return m_bufferCopies.Size(); }
    usize pendingTextureCopies() const noexcept { return m_textureCopies.Size(); }
    // Tests stand in a staging buffer that cannot grow past this size.
    void setStagingLimit(u64 bytes) noexcept { m_stagingLimit = bytes; }

private:
    struct BufCopy
    {
        Buffer* dst = nullptr;
        u64 dstOffset = 0;
        u64 stagingOffset = 0;
        u64 size = 0;
        // The staging buffer: an index into m_retired, or m_retired's size for the current one.
        usize chunk = 0;
    };
    struct TexCopy
    {
        Texture* dst = nullptr;
        u64 stagingOffset = 0;
        u32 mipLevel = 0;
        u32 arrayLayer = 0;
        Extent3D extent;
        TextureDataLayout layout;
        usize chunk = 0;
    };
    // A staging buffer written full, kept for the copies that read it.
    struct Chunk
    {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        u8* mapped = nullptr;
        u64 capacity = 0;
    };

    bool ensureStagingBuffer(u64 required);
    // A new mapped buffer of that size; false, with nothing made, when there is none.
    bool makeStaging(u64 capacity, Chunk& out);
    VkBuffer chunkBuffer(usize chunk) const noexcept
    {
        return chunk < m_retired.Size() ? m_retired[chunk].buffer : m_staging;
    }
    void releaseRetired();
    // Copies the data to the write offset and advances it; false (and the loss
    // is remembered) when the staging buffer cannot hold it.
    bool stage(Span<u8 const> data, u64& stagingOffset);
    VkCommandBuffer recordCommands();
    void releaseStaging();

    VkDevice m_device;
    VkPhysicalDevice m_physicalDevice;
    VkQueue m_queue;
    u32 m_familyIndex;
    VkCommandPool m_pool = VK_NULL_HANDLE;
    VkBuffer m_staging = VK_NULL_HANDLE;
    VkDeviceMemory m_stagingMemory = VK_NULL_HANDLE;
    u8* m_mapped = nullptr;
    u64 m_writeOffset = 0;
    u64 m_stagingCapacity = 0;
    core::Array<Chunk> m_retired;
    u64 m_retiredCapacity = 0;
    core::Array<BufCopy> m_bufferCopies;
    core::Array<TexCopy> m_textureCopies;
    Fence* m_pendingFence = nullptr;
    u64 m_pendingValue = 0;
    DeviceCounterBlock* m_counters;
    u64 m_stagingLimit = ~u64(0);
    bool m_dropped = false;
};

} // namespace foundation::rhi::vk
