#pragma once
// Interface resource states as synchronization2 barriers, with each
// texture's tracked image layout as the old layout.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Device.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

class VkTextureImpl;

struct VkStageAccess
{
    VkPipelineStageFlags2 stages = 0;
    VkAccessFlags2 accesses = 0;
};

// Every bit's stages and accesses OR-ed; TOP_OF_PIPE when no bit names a stage.
VkStageAccess stageAccessOf(ResourceState state) noexcept;
// What a queue of the type can wait on: a stage mask masked empty becomes
// ALL_COMMANDS. Graphics queues keep everything.
VkStageAccess maskForQueue(VkStageAccess value, QueueType queue) noexcept;
// The first of Present, RenderTarget, DepthWrite, DepthRead, ShaderRead,
// ShaderWrite, CopySrc, CopyDst, General that the state holds; UNDEFINED
// for none. ShaderRead is the layout the texture is sampled in.
VkImageLayout layoutOf(ResourceState state, TextureFormat format, TextureUsage usage) noexcept;

// The barriers of one vkCmdPipelineBarrier2. A command pool keeps one, so
// that recording allocates only while its lists grow.
struct VkBarrierBatch
{
    explicit VkBarrierBatch(core::IAllocator& allocator) : memory(allocator), buffers(allocator), images(allocator) {}

    void clear() noexcept
    {
        memory.Clear();
        buffers.Clear();
        images.Clear();
    }

    core::Array<VkMemoryBarrier2> memory;
    core::Array<VkBufferMemoryBarrier2> buffers;
    core::Array<VkImageMemoryBarrier2> images;
};

// Replaces `out` with the group's barriers in its order and moves the
// textures' trackers to the new layouts. A texture range whose subresources
// are tracked in different layouts becomes one image barrier per run of one
// layout, so every barrier names the layout its subresources really are in.
void translateBarriers(BarrierGroup const& group, QueueType queue, VkBarrierBatch& out);
// One vkCmdPipelineBarrier2, also for an empty batch.
void recordBarriers(VkCommandBuffer commands, VkBarrierBatch const& batch);

// One image barrier over mips [baseMip, baseMip + mipCount) of every layer.
VkImageMemoryBarrier2 imageBarrier(VkTextureImpl const& texture, u32 baseMip, u32 mipCount, VkImageLayout oldLayout,
                                   VkImageLayout newLayout, VkStageAccess source, VkStageAccess destination) noexcept;

// What makes level 0 the source of mipmap generation: from its tracked
// layout, after any earlier write, since a pass, a shader or a copy may have
// written it.
VkImageMemoryBarrier2 mipmapSourceBarrier(VkTextureImpl const& texture) noexcept;

} // namespace foundation::rhi::vk
