#pragma once
// Buffers, textures with their layout tracking, views, samplers, timeline
// fences, query sets and acceleration structures. Every buffer and texture
// owns exactly one allocation of the size the driver asks for, bound at offset 0.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Device.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

class VkAdapterImpl;

// An exclusive buffer of `size` bytes; false (and a null handle) on failure.
bool createBuffer(VkDevice device, u64 size, VkBufferUsageFlags usage, VkBuffer& out);
// Unmaps (when mapped), frees and destroys a buffer with its one allocation,
// clearing each handle; null handles are skipped.
void releaseBuffer(VkDevice device, VkBuffer& buffer, VkDeviceMemory& memory, void*& mapped);

class VkBufferImpl final : public Buffer
{
public:
    VkBufferImpl() noexcept : Buffer(BufferDesc{}) {}

    int init(VkDevice device, VkAdapterImpl* adapter, BufferDesc const& desc);
    void cleanup(VkDevice device);

    // Non-coherent memory is invalidated before the pointer is handed out.
    void* Map() override;
    // Non-coherent memory is flushed; the memory stays mapped.
    void Unmap() override;

    VkBuffer handle() const noexcept { return m_buffer; }
    VkDeviceMemory memory() const noexcept { return m_memory; }
    u64 allocationSize() const noexcept { return m_allocationSize; }
    bool nonCoherent() const noexcept { return m_nonCoherent; }

private:
    u64 m_allocationSize = 0;
    VkBuffer m_buffer = VK_NULL_HANDLE;
    VkDeviceMemory m_memory = VK_NULL_HANDLE;
    void* m_mapped = nullptr;
    VkDevice m_device = VK_NULL_HANDLE;
    bool m_nonCoherent = false;
};

class VkTextureImpl final : public Texture
{
public:
    explicit VkTextureImpl(core::IAllocator& allocator) noexcept : Texture(TextureDesc{}), m_layouts(allocator) {}

    int init(VkDevice device, VkAdapterImpl* adapter, TextureDesc const& desc);
    // An image the texture does not own (swap-chain images); nothing is allocated.
    void initFromExisting(VkImage image, TextureDesc const& desc);
    void cleanup(VkDevice device);

    VkImage handle() const noexcept { return m_image; }
    VkFormat vkFormat() const noexcept;
    u64 allocationSize() const noexcept { return m_allocationSize; }

    VkImageLayout getSubresourceLayout(u32 mip, u32 layer) const;
    // A count of 0xFFFFFFFF means every remaining mip or layer.
    void setSubresourceLayout(u32 baseMip, u32 mipCount, u32 baseLayer, u32 layerCount, VkImageLayout layout);
    // True while every subresource shares one layout.
    bool hasUniformLayout() const noexcept { return m_layouts.IsEmpty(); }

    // Failed texture allocations so far (the warning is given every 90th).
    static u32 failedAllocations() noexcept;
    static u32 liveAllocations() noexcept;

private:
    VkImageLayout m_uniformLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    u64 m_allocationSize = 0;
    VkImage m_image = VK_NULL_HANDLE;
    VkDeviceMemory m_memory = VK_NULL_HANDLE;
    bool m_owned = false;
    // Mip + layer * mip count; empty while every subresource has the uniform layout.
    core::Array<VkImageLayout> m_layouts;
};

class VkTextureViewImpl final : public TextureView
{
public:
    VkTextureViewImpl(VkTextureImpl* texture, TextureViewDesc const& desc) noexcept : TextureView(texture, desc) {}

    int init(VkDevice device, VkTextureImpl* texture, TextureViewDesc const& desc);
    void cleanup(VkDevice device);

    VkImageView handle() const noexcept { return m_view; }
    VkTextureImpl* texture() const noexcept { return m_vkTexture; }
    TextureFormat Format() const noexcept { return m_format; }
    u32 Width() const noexcept { return m_width; }
    u32 Height() const noexcept { return m_height; }

private:
    VkTextureImpl* m_vkTexture = nullptr;
    VkImageView m_view = VK_NULL_HANDLE;
    TextureFormat m_format = TextureFormat::Undefined;
    u32 m_width = 1;
    u32 m_height = 1;
};

class VkSamplerImpl final : public Sampler
{
public:
    explicit VkSamplerImpl(SamplerDesc const& desc) noexcept : Sampler(desc) {}

    int init(VkDevice device, SamplerDesc const& desc);
    void cleanup(VkDevice device);
    VkSampler handle() const noexcept { return m_sampler; }

private:
    VkSampler m_sampler = VK_NULL_HANDLE;
};

// A timeline semaphore; the back end has no binary fences.
class VkFenceImpl final : public Fence
{
public:
    int init(VkDevice device, u64 initialValue);
    void cleanup(VkDevice device);

    // 0 when the query fails.
    u64 CompletedValue() override;
    // False on a time-out or any error.
    bool Wait(u64 value, u64 timeoutNs) override;

    VkSemaphore handle() const noexcept { return m_semaphore; }

private:
    VkSemaphore m_semaphore = VK_NULL_HANDLE;
    VkDevice m_device = VK_NULL_HANDLE;
};

class VkQuerySetImpl final : public QuerySet
{
public:
    explicit VkQuerySetImpl(QuerySetDesc const& desc) noexcept;

    int init(VkDevice device, QuerySetDesc const& desc);
    void cleanup(VkDevice device);
    VkQueryPool handle() const noexcept { return m_pool; }

private:
    VkQueryPool m_pool = VK_NULL_HANDLE;
};

// A ray-tracing acceleration structure over a buffer of its own.
class VkAccelStructImpl final : public AccelStruct
{
public:
    // 0 success, 1 failure; the buffer and memory made before a failure are left for cleanup.
    int init(VkDevice device, VkAdapterImpl* adapter, AccelStructDesc const& desc, u64 size);
    void cleanup(VkDevice device);

    u32 Type() const override { return u32(m_type); }
    u64 DeviceAddress() const override { return m_deviceAddress; }
    VkAccelerationStructureKHR handle() const noexcept { return m_accelStruct; }

private:
    VkAccelerationStructureKHR m_accelStruct = VK_NULL_HANDLE;
    VkBuffer m_buffer = VK_NULL_HANDLE;
    VkDeviceMemory m_memory = VK_NULL_HANDLE;
    VkDevice m_device = VK_NULL_HANDLE;
    AccelStructType m_type = AccelStructType::BottomLevel;
    u64 m_deviceAddress = 0;
};

} // namespace foundation::rhi::vk
