/*
 * Turns engine resource states into Vulkan barriers and records them. translateBarriers fills a
 * batch: stageAccessOf maps each state to stages and accesses, maskForQueue cuts these to what the
 * queue can name, and textures also get a new layout from layoutOf. An image's old layout comes
 * from the one tracked in the texture, not from the caller's before state, and the tracker is
 * updated during translation. A translated batch must therefore be recorded with recordBarriers,
 * in the order of translation. imageBarrier and mipmapSourceBarrier build single barriers and
 * never change the tracker.
 */
#include "Foundation/Rhi/Vulkan/VkBarriers.h"
#include "Foundation/Rhi/Vulkan/VkFormats.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"

namespace foundation::rhi::vk
{

namespace
{
// What one state bit means to Vulkan. A state may hold several bits, so matching rows are combined
// rather than one picked.
struct StateRow
{
    ResourceState bit;
    VkPipelineStageFlags2 stages;
    VkAccessFlags2 accesses;
};

// A state does not say which shader uses the resource, so graphics and compute are both named; on
// a compute queue maskForQueue leaves just the compute stage.
constexpr VkPipelineStageFlags2 kShaderStages =
    VK_PIPELINE_STAGE_2_ALL_GRAPHICS_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
// Depth may be tested and written before or after the fragment shader runs, so both test stages
// are needed.
constexpr VkPipelineStageFlags2 kFragmentTests =
    VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;

// Attachment rows carry reads as well as writes, since blending and depth tests read what is
// already there. Present needs no access because presentation is synchronised by semaphores. A new
// bit in ResourceState needs a row here, or stageAccessOf gives it top of pipe and no access.
constexpr StateRow kRows[] = {
    {ResourceState::VertexBuffer, VK_PIPELINE_STAGE_2_VERTEX_INPUT_BIT, VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT},
    {ResourceState::IndexBuffer, VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT, VK_ACCESS_2_INDEX_READ_BIT},
    {ResourceState::UniformBuffer, kShaderStages, VK_ACCESS_2_UNIFORM_READ_BIT},
    {ResourceState::ShaderRead, kShaderStages, VK_ACCESS_2_SHADER_READ_BIT},
    {ResourceState::ShaderWrite, kShaderStages, VK_ACCESS_2_SHADER_WRITE_BIT},
    {ResourceState::RenderTarget, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
     VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT},
    {ResourceState::DepthWrite, kFragmentTests,
     VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT},
    // Read-only depth is also sampled (shadow maps, depth placeholders): a
    // barrier into it must make the write visible to the shaders as well.
    {ResourceState::DepthRead, kFragmentTests | kShaderStages,
     VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_SHADER_READ_BIT},
    {ResourceState::IndirectArgument, VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT, VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT},
    {ResourceState::CopySrc, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT},
    {ResourceState::CopyDst, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT},
    {ResourceState::Present, VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT, VK_ACCESS_2_NONE},
    {ResourceState::TopOfPipe, VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE},
    {ResourceState::General, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
     VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT},
    {ResourceState::AccelStructRead,
     VK_PIPELINE_STAGE_2_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
     VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR},
    {ResourceState::AccelStructWrite, VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
     VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR},
};

// Stages kept on a compute queue. Vulkan rejects a barrier naming a stage the queue family does
// not support, so ALL_GRAPHICS and the other graphics stages are cut.
constexpr VkPipelineStageFlags2 kComputeStages =
    VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT | VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT |
    VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT |
    VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT | VK_PIPELINE_STAGE_2_HOST_BIT | VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT |
    VK_PIPELINE_STAGE_2_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR |
    VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_RESOLVE_BIT | VK_PIPELINE_STAGE_2_BLIT_BIT |
    VK_PIPELINE_STAGE_2_CLEAR_BIT;
// Goes with kComputeStages: an access is valid just beside a stage that can perform it, so vertex,
// index and attachment accesses are left out. A stage added above may need its accesses added
// here.
constexpr VkAccessFlags2 kComputeAccesses =
    VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_2_UNIFORM_READ_BIT | VK_ACCESS_2_SHADER_READ_BIT |
    VK_ACCESS_2_SHADER_WRITE_BIT | VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT |
    VK_ACCESS_2_HOST_READ_BIT | VK_ACCESS_2_HOST_WRITE_BIT | VK_ACCESS_2_MEMORY_READ_BIT |
    VK_ACCESS_2_MEMORY_WRITE_BIT | VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR |
    VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR | VK_ACCESS_2_SHADER_SAMPLED_READ_BIT |
    VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
// Holds no shader stage, so a ShaderRead state loses all its stages here and takes the fallback in
// maskForQueue.
constexpr VkPipelineStageFlags2 kTransferStages =
    VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT | VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT |
    VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT | VK_PIPELINE_STAGE_2_HOST_BIT | VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT |
    VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_CLEAR_BIT;
constexpr VkAccessFlags2 kTransferAccesses = VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT |
                                             VK_ACCESS_2_HOST_READ_BIT | VK_ACCESS_2_HOST_WRITE_BIT |
                                             VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;

// What waits on work nothing names: any earlier command and any write.
constexpr VkStageAccess kUnknownWriter{VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_WRITE_BIT};

// A count of 0xFFFFFFFF, or one past the end, means to the end.
u32 RangeEnd(u32 base, u32 count, u32 total) noexcept
{
    // Needs base <= total, or the subtraction wraps. Comparing count with the room left avoids an
    // overflow in base + count: base 2, count 3, total 4 gives 3 > 2, so the end is 4.
    return count == 0xFFFFFFFFu || count > total - base ? total : base + count;
}

// Appends the barriers for one texture range, split where the levels or layers leave different
// layouts, then stores the new layout in the texture. source and destination arrive already masked
// for the queue.
void AddTextureBarriers(TextureBarrier const& barrier, VkStageAccess source, VkStageAccess destination,
                        core::Array<VkImageMemoryBarrier2>& out)
{
    auto* texture = static_cast<VkTextureImpl*>(barrier.texture);
    TextureDesc const& desc = texture->Desc();
    // A count of 0 in the description stands for one level or layer.
    u32 const mips = desc.mipLevels == 0 ? 1 : desc.mipLevels;
    u32 const layers = desc.arrayLayers == 0 ? 1 : desc.arrayLayers;
    // RangeEnd relies on this check, as its subtraction needs a base inside the texture. An empty
    // or outside range adds no barrier and leaves the tracked layout alone.
    if (barrier.baseMipLevel >= mips || barrier.baseArrayLayer >= layers || barrier.mipLevelCount == 0 ||
        barrier.arrayLayerCount == 0)
        return;
    u32 const mipEnd = RangeEnd(barrier.baseMipLevel, barrier.mipLevelCount, mips);
    u32 const layerEnd = RangeEnd(barrier.baseArrayLayer, barrier.arrayLayerCount, layers);
    VkImageLayout const wanted = layoutOf(barrier.after, desc.format, desc.usage);
    bool const unknownBefore = barrier.before == ResourceState::Undefined;

    auto add = [&](u32 baseMip, u32 mipCount, u32 baseLayer, u32 layerCount, VkImageLayout oldLayout)
    {
        VkImageMemoryBarrier2& image = out.EmplaceBack();
        image = VkImageMemoryBarrier2{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
        // Without a known earlier use, the barrier waits on all earlier commands and any write. A
        // tracked UNDEFINED layout counts as unknown even when the caller names a before state.
        // These flags are valid on each queue type, so they need no mask.
        VkStageAccess const from = unknownBefore || oldLayout == VK_IMAGE_LAYOUT_UNDEFINED ? kUnknownWriter : source;
        image.srcStageMask = from.stages;
        image.srcAccessMask = from.accesses;
        image.dstStageMask = destination.stages;
        image.dstAccessMask = destination.accesses;
        image.oldLayout = oldLayout;
        // A state without a layout of its own leaves the layout as it is:
        // Vulkan allows no transition to UNDEFINED.
        image.newLayout = wanted != VK_IMAGE_LAYOUT_UNDEFINED ? wanted : oldLayout;
        // Ignored families on both sides mean that no queue family ownership is transferred.
        image.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        image.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        image.image = texture->handle();
        image.subresourceRange = {aspectOf(desc.format), baseMip, mipCount, baseLayer, layerCount};
    };

    // With one layout throughout, a single barrier covers the range, and level 0 of layer 0 speaks
    // for the rest.
    if (texture->hasUniformLayout())
        add(barrier.baseMipLevel, barrier.mipLevelCount, barrier.baseArrayLayer, barrier.arrayLayerCount,
            texture->getSubresourceLayout(0, 0));
    else
    {
        // One barrier per run of mips in one layout; a layer whose runs match
        // the layer before it widens that layer's barriers instead.
        usize previousFirst = out.Size();
        // previousFirst and previousCount mark the barriers that later layers are compared with
        // and may widen. Each layer yields at least one barrier, so 0 matches none.
        usize previousCount = 0;
        for (u32 layer = barrier.baseArrayLayer; layer < layerEnd; ++layer)
        {
            usize const first = out.Size();
            for (u32 mip = barrier.baseMipLevel; mip < mipEnd;)
            {
                VkImageLayout const layout = texture->getSubresourceLayout(mip, layer);
                u32 end = mip + 1;
                // Extends the run while the layout stays the same: four levels in layouts A, A, B,
                // B give two barriers, levels 0 to 1 and levels 2 to 3.
                while (end < mipEnd && texture->getSubresourceLayout(end, layer) == layout)
                    ++end;
                add(mip, end - mip, layer, 1, layout);
                mip = end;
            }
            usize const count = out.Size() - first;
            // Equal counts are not enough: the runs may still split at other levels or leave other
            // layouts.
            bool same = count == previousCount;
            for (usize i = 0; same && i < count; ++i)
            {
                VkImageMemoryBarrier2 const& now = out[first + i];
                VkImageMemoryBarrier2 const& before = out[previousFirst + i];
                // Old layout and level range suffice, since apart from the layers the other fields
                // follow from the old layout or are the same for the whole call.
                same = now.oldLayout == before.oldLayout &&
                       now.subresourceRange.baseMipLevel == before.subresourceRange.baseMipLevel &&
                       now.subresourceRange.levelCount == before.subresourceRange.levelCount;
            }
            // This layer directly follows those already covered, so raising layerCount takes it in
            // and its own barriers are dropped. previousFirst stays put, so further layers widen
            // the same entries: six equal layers of two runs each end as 2 barriers of 6 layers
            // instead of 12.
            if (same && layer != barrier.baseArrayLayer)
            {
                for (usize i = 0; i < count; ++i)
                    ++out[previousFirst + i].subresourceRange.layerCount;
                out.Resize(first);
                continue;
            }
            previousFirst = first;
            previousCount = count;
        }
    }
    // Has to come after the loops, which still read the old layouts. For UNDEFINED no transition
    // was recorded, so the tracked layout already holds.
    if (wanted != VK_IMAGE_LAYOUT_UNDEFINED)
        texture->setSubresourceLayout(barrier.baseMipLevel, barrier.mipLevelCount, barrier.baseArrayLayer,
                                      barrier.arrayLayerCount, wanted);
}
} // namespace

// Joins the rows of each bit in the state, so CopySrc | ShaderRead covers the transfer and shader
// stages together.
VkStageAccess stageAccessOf(ResourceState state) noexcept
{
    VkStageAccess result;
    for (StateRow const& row : kRows)
    {
        if (HasAny(state, row.bit))
        {
            result.stages |= row.stages;
            result.accesses |= row.accesses;
        }
    }
    // Reached when no row matches and for TopOfPipe alone, whose row has no stages. The accesses
    // stay empty, as this stage performs none.
    if (result.stages == 0)
        result.stages = VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT;
    return result;
}

// Drops the stages and accesses that the queue cannot name. For a graphics queue both masks stay
// all ones and the value passes unchanged.
VkStageAccess maskForQueue(VkStageAccess value, QueueType queue) noexcept
{
    VkPipelineStageFlags2 stages = ~VkPipelineStageFlags2(0);
    VkAccessFlags2 accesses = ~VkAccessFlags2(0);
    if (queue == QueueType::Compute)
    {
        stages = kComputeStages;
        accesses = kComputeAccesses;
    }
    else if (queue == QueueType::Transfer)
    {
        stages = kTransferStages;
        accesses = kTransferAccesses;
    }
    VkStageAccess result{value.stages & stages, value.accesses & accesses};
    // RenderTarget on a compute queue has just the colour output stage, which is cut. ALL_COMMANDS
    // then keeps the execution order, while the attachment accesses are gone.
    if (result.stages == 0)
        result.stages = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    return result;
}

// An image has one layout at a time, so for combined states the first match wins, unlike in
// stageAccessOf. DepthWrite | DepthRead gives the attachment layout, which permits reads too.
// Reordering these tests changes the result for combined states.
VkImageLayout layoutOf(ResourceState state, TextureFormat format, TextureUsage usage) noexcept
{
    if (HasAny(state, ResourceState::Present))
        return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    if (HasAny(state, ResourceState::RenderTarget))
        return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    if (HasAny(state, ResourceState::DepthWrite))
        return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    if (HasAny(state, ResourceState::DepthRead))
        return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    // The layout descriptors and uploads name for sampled textures.
    if (HasAny(state, ResourceState::ShaderRead))
        return sampledLayoutOf(format, usage);
    if (HasAny(state, ResourceState::ShaderWrite))
        return VK_IMAGE_LAYOUT_GENERAL;
    if (HasAny(state, ResourceState::CopySrc))
        return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    if (HasAny(state, ResourceState::CopyDst))
        return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    if (HasAny(state, ResourceState::General))
        return VK_IMAGE_LAYOUT_GENERAL;
    // Buffer states and TopOfPipe end here; AddTextureBarriers takes it as "keep the current
    // layout", not as a target.
    return VK_IMAGE_LAYOUT_UNDEFINED;
}

// Rebuilds the batch from nothing, so one batch can serve many calls and holds just the latest
// group. Tracked layouts change while the group is read, so a later entry for the same texture
// starts from the layout an earlier one left.
void translateBarriers(BarrierGroup const& group, QueueType queue, VkBarrierBatch& out)
{
    out.clear();
    for (MemoryBarrier const& barrier : group.memoryBarriers)
    {
        VkStageAccess const source = maskForQueue(stageAccessOf(barrier.before), queue);
        VkStageAccess const destination = maskForQueue(stageAccessOf(barrier.after), queue);
        VkMemoryBarrier2& memory = out.memory.EmplaceBack();
        memory = VkMemoryBarrier2{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
        memory.srcStageMask = source.stages;
        memory.srcAccessMask = source.accesses;
        memory.dstStageMask = destination.stages;
        memory.dstAccessMask = destination.accesses;
    }
    for (BufferBarrier const& barrier : group.buffers)
    {
        // Skipped before an entry is added, so the batch never holds a half-filled barrier.
        if (barrier.buffer == nullptr)
            continue;
        VkStageAccess const source = maskForQueue(stageAccessOf(barrier.before), queue);
        VkStageAccess const destination = maskForQueue(stageAccessOf(barrier.after), queue);
        VkBufferMemoryBarrier2& buffer = out.buffers.EmplaceBack();
        buffer = VkBufferMemoryBarrier2{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
        buffer.srcStageMask = source.stages;
        buffer.srcAccessMask = source.accesses;
        buffer.dstStageMask = destination.stages;
        buffer.dstAccessMask = destination.accesses;
        buffer.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        buffer.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        buffer.buffer = static_cast<VkBufferImpl*>(barrier.buffer)->handle();
        buffer.offset = barrier.offset;
        buffer.size = barrier.size;
    }
    for (TextureBarrier const& barrier : group.textures)
    {
        if (barrier.texture == nullptr)
            continue;
        AddTextureBarriers(barrier, maskForQueue(stageAccessOf(barrier.before), queue),
                           maskForQueue(stageAccessOf(barrier.after), queue), out.images);
    }
}

// Vulkan reads the arrays during the call, so the batch may be cleared straight afterwards. An
// empty batch is valid and adds no dependency.
void recordBarriers(VkCommandBuffer commands, VkBarrierBatch const& batch)
{
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = u32(batch.memory.Size());
    dependency.pMemoryBarriers = batch.memory.Data();
    dependency.bufferMemoryBarrierCount = u32(batch.buffers.Size());
    dependency.pBufferMemoryBarriers = batch.buffers.Data();
    dependency.imageMemoryBarrierCount = u32(batch.images.Size());
    dependency.pImageMemoryBarriers = batch.images.Data();
    vkCmdPipelineBarrier2(commands, &dependency);
}

// Covers all array layers of the given levels, so each of them must be in oldLayout. The tracked
// layout is neither read nor updated: the caller has to store the new one with
// setSubresourceLayout.
VkImageMemoryBarrier2 imageBarrier(VkTextureImpl const& texture, u32 baseMip, u32 mipCount, VkImageLayout oldLayout,
                                   VkImageLayout newLayout, VkStageAccess source, VkStageAccess destination) noexcept
{
    VkImageMemoryBarrier2 image{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    image.srcStageMask = source.stages;
    image.srcAccessMask = source.accesses;
    image.dstStageMask = destination.stages;
    image.dstAccessMask = destination.accesses;
    image.oldLayout = oldLayout;
    image.newLayout = newLayout;
    image.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    image.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    image.image = texture.handle();
    image.subresourceRange = {aspectOf(texture.Desc().format), baseMip, mipCount, 0, VK_REMAINING_ARRAY_LAYERS};
    return image;
}

// Takes level 0 of all layers to copy source. The layout of layer 0 is used for them all, so level
// 0 must share one layout across the layers. The earlier use is not known here, hence the wait on
// any write.
VkImageMemoryBarrier2 mipmapSourceBarrier(VkTextureImpl const& texture) noexcept
{
    return imageBarrier(texture, 0, 1, texture.getSubresourceLayout(0, 0), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        kUnknownWriter,
                        VkStageAccess{VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT});
}

} // namespace foundation::rhi::vk
