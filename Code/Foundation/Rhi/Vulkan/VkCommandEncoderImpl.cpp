/*
 * Records copies, passes, queries and labels into one command buffer that is already in the
 * recording state. Copy, blit and resolve commands name fixed transfer layouts and do not
 * transition, so Barrier must have put the textures into CopySrc or CopyDst before.
 * BeginRenderPass and GenerateMipmaps also update the layout tracked in the texture, from which
 * later barriers take their old layout. Finish ends the buffer, wraps it and passes it to the
 * pool; nothing may be recorded after that.
 */
#include "Foundation/Rhi/Vulkan/VkBarriers.h"
#include "Foundation/Rhi/Vulkan/VkCommandBuffer.h"
#include "Foundation/Rhi/Vulkan/VkCommandEncoder.h"
#include "Foundation/Rhi/Vulkan/VkCommandPool.h"
#include "Foundation/Rhi/Vulkan/VkFormats.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"

#include <cstring>

namespace foundation::rhi::vk
{

namespace
{
// Any value other than Load and DontCare clears, so an unexpected one gives defined contents.
VkAttachmentLoadOp ToVkLoadOp(LoadOp op) noexcept
{
    switch (op)
    {
    case LoadOp::Load:
        return VK_ATTACHMENT_LOAD_OP_LOAD;
    case LoadOp::DontCare:
        return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    default:
        return VK_ATTACHMENT_LOAD_OP_CLEAR;
    }
}

VkAttachmentStoreOp ToVkStoreOp(StoreOp op) noexcept
{
    return op == StoreOp::Store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

// Vulkan accepts no image or render area with a zero side.
u32 VkAtLeastOne(u32 value) noexcept
{
    return value != 0 ? value : 1;
}

// Halves once per level and stops at 1: size 300 at mip 3 is 37, size 5 at mip 3 is 0 and becomes
// 1. Shifting a 32-bit value by 32 or more is undefined, hence the test.
u32 MipSize(u32 size, u32 mip) noexcept
{
    return mip < 32 ? VkAtLeastOne(size >> mip) : 1;
}

// The aspect comes from the texture's format, so the same helper serves colour and depth textures.
VkImageSubresourceLayers Layers(Texture const* texture, u32 mip, u32 layer, u32 count) noexcept
{
    return VkImageSubresourceLayers{aspectOf(texture->Desc().format), mip, layer, count};
}

// A copy region as Vulkan takes it. Row lengths are in texels, known only
// for uncompressed formats.
VkBufferImageCopy ToVkCopy(Texture const* texture, BufferTextureCopyRegion const& region, bool imageHeightAlways)
{
    TextureFormat const format = texture->Desc().format;
    // Goes by the numeric value of the enum, so reordering or inserting entries in TextureFormat
    // can move a format to the wrong side.
    bool const uncompressed = u32(format) >= 1 && u32(format) <= 45;
    VkBufferImageCopy copy{};
    copy.bufferOffset = region.bufferOffset;
    // Zero tells Vulkan that the rows are tightly packed, with their length taken from the copy
    // extent.
    copy.bufferRowLength = uncompressed ? rowLengthInTexels(format, region.bytesPerRow) : 0;
    // imageHeightAlways keeps rowsPerImage for the remaining formats too; CopyTextureToBuffer asks
    // for that, CopyBufferToTexture does not.
    copy.bufferImageHeight = uncompressed || imageHeightAlways ? region.rowsPerImage : 0;
    copy.imageSubresource = Layers(texture, region.mipLevel, region.arrayLayer, 1);
    copy.imageOffset = {i32(region.originX), i32(region.originY), i32(region.originZ)};
    copy.imageExtent = {region.extent.width, region.extent.height, region.extent.depth};
    return copy;
}

// Names are cut to 255 bytes into `text`, which the label points at.
VkDebugUtilsLabelEXT MakeLabel(StringView name, f32 r, f32 g, f32 b, f32 a, char (&text)[256]) noexcept
{
    // Leaves the last of the 256 bytes for the terminator: a 300-byte name keeps its first 255
    // bytes. Vulkan reads up to the terminator, while the view carries a length. The text must
    // outlive the use of the returned label.
    usize const length = name.Size() < 255 ? name.Size() : 255;
    std::memcpy(text, name.Data(), length);
    text[length] = '\0';
    VkDebugUtilsLabelEXT label{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT};
    label.pLabelName = text;
    label.color[0] = r;
    label.color[1] = g;
    label.color[2] = b;
    label.color[3] = a;
    return label;
}

// Records a plain array without a VkBarrierBatch. The array is read during the call, so it may
// live on the caller's stack.
void RecordImageBarriers(VkCommandBuffer commands, VkImageMemoryBarrier2 const* barriers, u32 count)
{
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.imageMemoryBarrierCount = count;
    dependency.pImageMemoryBarriers = barriers;
    vkCmdPipelineBarrier2(commands, &dependency);
}
} // namespace

// Just one view sets the size. Vulkan wants the area to lie inside each attachment, so the others
// must be at least as large.
VkExtent2D renderAreaOf(RenderPassDesc const& desc) noexcept
{
    TextureView* view = nullptr;
    if (desc.colorAttachmentCount > 0)
        view = desc.colorAttachments[0].view;
    else if (desc.depthStencilAttachment.HasValue())
        view = desc.depthStencilAttachment->view;
    if (view == nullptr)
        return VkExtent2D{1, 1};
    auto const* vkView = static_cast<VkTextureViewImpl const*>(view);
    return VkExtent2D{VkAtLeastOne(vkView->Width()), VkAtLeastOne(vkView->Height())};
}

// Begins nothing and owns none of the pointers. counters may be null and is tested before use;
// pool is used untested by Barrier, CreateRenderBundleEncoder and Finish.
VkCommandEncoderImpl::VkCommandEncoderImpl(VkCommandBuffer commands, VkDevice device, VkCommandPoolImpl* pool,
                                           DeviceCounterBlock* counters, core::IAllocator& allocator) noexcept
    : m_commands(commands), m_device(device), m_pool(pool), m_allocator(allocator), m_counters(counters)
{
}

// Describes the attachments for dynamic rendering, begins it and returns the encoder's own pass
// object. That object is started afresh by each call, so one pass must end before the next begins.
RenderPassEncoder* VkCommandEncoderImpl::BeginRenderPass(RenderPassDesc const& desc)
{
    VkRenderingAttachmentInfo colors[MaxColorAttachments];
    // Keeps the loop inside the fixed array; attachments beyond the limit are ignored.
    u32 const colorCount =
        desc.colorAttachmentCount < MaxColorAttachments ? u32(desc.colorAttachmentCount) : MaxColorAttachments;
    for (u32 i = 0; i < colorCount; ++i)
    {
        RenderPassColorAttachment const& attachment = desc.colorAttachments[i];
        auto* view = static_cast<VkTextureViewImpl*>(attachment.view);
        VkRenderingAttachmentInfo& info = colors[i];
        info = VkRenderingAttachmentInfo{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        // A null view leaves the slot unused but in place, so later attachments keep their shader
        // output index.
        info.imageView = view != nullptr ? view->handle() : VK_NULL_HANDLE;
        info.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Vulkan allows averaging for float and normalised formats, not for integer ones. The
        // resolve target must already be in the layout named here; unlike the view's, its tracked
        // layout is not touched.
        if (attachment.resolveTarget != nullptr)
        {
            info.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
            info.resolveImageView = static_cast<VkTextureViewImpl*>(attachment.resolveTarget)->handle();
            info.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        }
        info.loadOp = ToVkLoadOp(attachment.loadOp);
        info.storeOp = ToVkStoreOp(attachment.storeOp);
        ClearColor const& clear = attachment.clearValue;
        info.clearValue.color = VkClearColorValue{{clear.r, clear.g, clear.b, clear.a}};
        // Stores the layout the pass uses without a transition, so the next Barrier starts from
        // it. One level and one layer match the single layer rendered below.
        if (view != nullptr && view->texture() != nullptr)
            view->texture()->setSubresourceLayout(view->Desc().baseMipLevel, 1, view->Desc().baseArrayLayer, 1,
                                                  VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    }

    VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
    rendering.renderArea = VkRect2D{{0, 0}, renderAreaOf(desc)};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = colorCount;
    rendering.pColorAttachments = colors;

    // Vulkan takes depth and stencil separately, even when one view holds both. Both structs must
    // live until vkCmdBeginRendering, as rendering points at them, and an aspect that is absent
    // leaves its pointer null.
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    VkRenderingAttachmentInfo stencil{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    if (desc.depthStencilAttachment.HasValue() && desc.depthStencilAttachment->view != nullptr)
    {
        RenderPassDepthStencilAttachment const& attachment = desc.depthStencilAttachment.Value();
        auto* view = static_cast<VkTextureViewImpl*>(attachment.view);
        // One layout serves both aspects, so depthReadOnly makes stencil read-only as well.
        VkImageLayout const layout = attachment.depthReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                              : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        if (view->texture() != nullptr)
            view->texture()->setSubresourceLayout(view->Desc().baseMipLevel, 1, view->Desc().baseArrayLayer, 1, layout);
        VkClearValue clear{};
        clear.depthStencil = VkClearDepthStencilValue{attachment.depthClearValue, attachment.stencilClearValue};
        // Decided by the view's format: a combined format fills both structs, a depth-only format
        // just this one.
        if (HasDepthAspect(view->Format()))
        {
            depth.imageView = view->handle();
            depth.imageLayout = layout;
            depth.loadOp = ToVkLoadOp(attachment.depthLoadOp);
            depth.storeOp = ToVkStoreOp(attachment.depthStoreOp);
            depth.clearValue = clear;
            rendering.pDepthAttachment = &depth;
        }
        if (HasStencilAspect(view->Format()))
        {
            stencil.imageView = view->handle();
            stencil.imageLayout = layout;
            stencil.loadOp = ToVkLoadOp(attachment.stencilLoadOp);
            stencil.storeOp = ToVkStoreOp(attachment.stencilStoreOp);
            stencil.clearValue = clear;
            rendering.pStencilAttachment = &stencil;
        }
    }
    // With this flag Vulkan accepts no draws recorded inline in the pass, just secondary command
    // buffers.
    if (desc.bundlesOnly)
        rendering.flags = VK_RENDERING_CONTENTS_SECONDARY_COMMAND_BUFFERS_BIT;
    vkCmdBeginRendering(m_commands, &rendering);
    if (m_counters != nullptr)
        m_counters->RenderPass();
    m_renderPass.begin(m_commands, m_device, m_counters);
    return &m_renderPass;
}

// Vulkan has no compute pass to begin, so no command is recorded here and the label is not used.
// The returned object belongs to the encoder and is reused by the next call.
ComputePassEncoder* VkCommandEncoderImpl::BeginComputePass(StringView)
{
    if (m_counters != nullptr)
        m_counters->ComputePass();
    m_computePass.begin(m_commands, m_counters);
    return &m_computePass;
}

RenderBundleEncoder* VkCommandEncoderImpl::CreateRenderBundleEncoder(RenderBundleDesc const& desc)
{
    return m_pool->CreateRenderBundleEncoder(desc);
}

// The batch belongs to the pool and is cleared by each translation, so it has to be recorded
// before the next Barrier on any encoder of that pool. Translation has already moved the tracked
// layouts on, so leaving out the recording would make them wrong.
void VkCommandEncoderImpl::Barrier(BarrierGroup const& group)
{
    VkBarrierBatch& batch = m_pool->barrierBatch();
    translateBarriers(group, m_pool->queueType(), batch);
    recordBarriers(m_commands, batch);
}

// Offsets and size go to Vulkan unchecked; it requires a size above 0 and ranges inside both
// buffers.
void VkCommandEncoderImpl::CopyBufferToBuffer(Buffer* src, u64 srcOffset, Buffer* dst, u64 dstOffset, u64 size)
{
    if (src == nullptr || dst == nullptr)
        return;
    VkBufferCopy const region{srcOffset, dstOffset, size};
    vkCmdCopyBuffer(m_commands, static_cast<VkBufferImpl*>(src)->handle(), static_cast<VkBufferImpl*>(dst)->handle(), 1,
                    &region);
}

// Copies into one level and one array layer of dst, which must be in CopyDst.
void VkCommandEncoderImpl::CopyBufferToTexture(Buffer* src, Texture* dst, BufferTextureCopyRegion const& region)
{
    if (src == nullptr || dst == nullptr)
        return;
    VkBufferImageCopy const copy = ToVkCopy(dst, region, false);
    vkCmdCopyBufferToImage(m_commands, static_cast<VkBufferImpl*>(src)->handle(),
                           static_cast<VkTextureImpl*>(dst)->handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
}

// src must be in CopySrc. Passing true keeps the caller's rowsPerImage for each format.
void VkCommandEncoderImpl::CopyTextureToBuffer(Texture* src, Buffer* dst, BufferTextureCopyRegion const& region)
{
    if (src == nullptr || dst == nullptr)
        return;
    VkBufferImageCopy const copy = ToVkCopy(src, region, true);
    vkCmdCopyImageToBuffer(m_commands, static_cast<VkTextureImpl*>(src)->handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           static_cast<VkBufferImpl*>(dst)->handle(), 1, &copy);
}

void VkCommandEncoderImpl::CopyTextureToTexture(Texture* src, Texture* dst, TextureCopyRegion const& region)
{
    if (src == nullptr || dst == nullptr)
        return;
    // Zeroed offsets make the copy start at the origin of both levels. One layer is copied,
    // without scaling or format conversion.
    VkImageCopy copy{};
    copy.srcSubresource = Layers(src, region.srcMipLevel, region.srcArrayLayer, 1);
    copy.dstSubresource = Layers(dst, region.dstMipLevel, region.dstArrayLayer, 1);
    copy.extent = {region.extent.width, region.extent.height, region.extent.depth};
    vkCmdCopyImage(m_commands, static_cast<VkTextureImpl*>(src)->handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                   static_cast<VkTextureImpl*>(dst)->handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
}

// Stretches level 0 of the first layer of src over the same part of dst, so 1920 x 1080 into 960 x
// 540 halves the picture. Linear filtering must be supported by the source format, which rules out
// depth formats.
void VkCommandEncoderImpl::Blit(Texture* src, Texture* dst)
{
    if (src == nullptr || dst == nullptr)
        return;
    VkImageBlit blit{};
    blit.srcSubresource = Layers(src, 0, 0, 1);
    // srcOffsets[0] stays zero, so the two corners span the whole level. The same holds for the
    // target.
    blit.srcOffsets[1] = {i32(src->Desc().width), i32(src->Desc().height), 1};
    blit.dstSubresource = Layers(dst, 0, 0, 1);
    blit.dstOffsets[1] = {i32(dst->Desc().width), i32(dst->Desc().height), 1};
    vkCmdBlitImage(m_commands, static_cast<VkTextureImpl*>(src)->handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                   static_cast<VkTextureImpl*>(dst)->handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
                   VK_FILTER_LINEAR);
}

// Fills each level by blitting the one above it, all layers at once. Level 0 must hold the picture
// before the call.
void VkCommandEncoderImpl::GenerateMipmaps(Texture* texture)
{
    // A texture with one level returns here with its layout unchanged, so it does not end up in
    // the copy source layout.
    if (texture == nullptr || texture->Desc().mipLevels <= 1)
        return;
    auto* vkTexture = static_cast<VkTextureImpl*>(texture);
    TextureDesc const& desc = texture->Desc();
    u32 const layers = VkAtLeastOne(desc.arrayLayers);
    constexpr VkStageAccess kTransferRead{VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT};
    constexpr VkStageAccess kTransferWrite{VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT};
    // Used where the old layout is UNDEFINED: the old texels are dropped, so there are no earlier
    // writes to make visible.
    constexpr VkStageAccess kNothing{VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, VK_ACCESS_2_NONE};

    // The first step reads level 0, whose layout comes from the tracker. Later steps know the
    // layout of their source, because the loop has just written it.
    VkImageMemoryBarrier2 barriers[2] = {
        mipmapSourceBarrier(*vkTexture),
        imageBarrier(*vkTexture, 1, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kNothing,
                     kTransferWrite),
    };
    for (u32 mip = 1; mip < desc.mipLevels; ++mip)
    {
        if (mip > 1)
        {
            // The level written by the last blit becomes the source of this one. The barrier makes
            // its texels visible before they are read; without it the blit could read unfinished
            // data.
            barriers[0] = imageBarrier(*vkTexture, mip - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                       VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kTransferWrite, kTransferRead);
            barriers[1] = imageBarrier(*vkTexture, mip, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kNothing, kTransferWrite);
        }
        // Both transitions must come before the blit, which needs its source and target levels in
        // different layouts.
        RecordImageBarriers(m_commands, barriers, 2);
        VkImageBlit blit{};
        blit.srcSubresource = Layers(texture, mip - 1, 0, layers);
        // Each side shrinks on its own and stops at 1: for 256 x 16, step 5 blits level 4 at 16 x
        // 1 into level 5 at 8 x 1.
        blit.srcOffsets[1] = {i32(MipSize(desc.width, mip - 1)), i32(MipSize(desc.height, mip - 1)), 1};
        blit.dstSubresource = Layers(texture, mip, 0, layers);
        blit.dstOffsets[1] = {i32(MipSize(desc.width, mip)), i32(MipSize(desc.height, mip)), 1};
        vkCmdBlitImage(m_commands, vkTexture->handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, vkTexture->handle(),
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
    }
    // The last level is written but never read by the loop, so it is still a copy target. With
    // four levels, the loop leaves 0 to 2 as sources and this moves level 3.
    VkImageMemoryBarrier2 const last =
        imageBarrier(*vkTexture, desc.mipLevels - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                     VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kTransferWrite, kTransferRead);
    RecordImageBarriers(m_commands, &last, 1);
    // imageBarrier leaves the tracker alone, so the result is stored here for all levels and
    // layers. Otherwise the next Barrier would name a stale old layout.
    vkTexture->setSubresourceLayout(0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
}

// Resolves level 0 of the first layer. The size comes from src, so dst must be single-sampled and
// at least as large.
void VkCommandEncoderImpl::ResolveTexture(Texture* src, Texture* dst)
{
    if (src == nullptr || dst == nullptr)
        return;
    VkImageResolve resolve{};
    resolve.srcSubresource = Layers(src, 0, 0, 1);
    resolve.dstSubresource = Layers(dst, 0, 0, 1);
    resolve.extent = {src->Desc().width, src->Desc().height, 1};
    vkCmdResolveImage(m_commands, static_cast<VkTextureImpl*>(src)->handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                      static_cast<VkTextureImpl*>(dst)->handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &resolve);
}

// Vulkan requires queries to be reset before they are used again, and the reset has to be recorded
// outside a render pass.
void VkCommandEncoderImpl::ResetQuerySet(QuerySet* set, u32 first, u32 count)
{
    if (set == nullptr)
        return;
    vkCmdResetQueryPool(m_commands, static_cast<VkQuerySetImpl*>(set)->handle(), first, count);
}

// Bottom of pipe writes the time once all earlier commands have completed, so two timestamps
// enclose the work between them.
void VkCommandEncoderImpl::WriteTimestamp(QuerySet* set, u32 index)
{
    if (set == nullptr)
        return;
    vkCmdWriteTimestamp(m_commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, static_cast<VkQuerySetImpl*>(set)->handle(),
                        index);
}

// Must be matched by EndPipelineStatisticsQuery with the same set and index in this command
// buffer.
void VkCommandEncoderImpl::BeginPipelineStatisticsQuery(QuerySet* set, u32 index)
{
    if (set == nullptr)
        return;
    vkCmdBeginQuery(m_commands, static_cast<VkQuerySetImpl*>(set)->handle(), index, 0);
}

void VkCommandEncoderImpl::EndPipelineStatisticsQuery(QuerySet* set, u32 index)
{
    if (set == nullptr)
        return;
    vkCmdEndQuery(m_commands, static_cast<VkQuerySetImpl*>(set)->handle(), index);
}

void VkCommandEncoderImpl::ResolveQuerySet(QuerySet* set, u32 first, u32 count, Buffer* dst, u64 dstOffset)
{
    if (set == nullptr || dst == nullptr)
        return;
    // With 64-bit results each value takes 8 bytes, so 48 bytes hold six counters; a set with more
    // would overlap the next query. Results start at dstOffset whatever first is: two statistics
    // queries from index 4 land at dstOffset and dstOffset + 48.
    u64 const stride = set->Type() == QueryType::PipelineStatistics ? 48 : 8;
    // The wait flag holds the copy back until the results are available, so each query in the
    // range must have been written, or the copy never completes.
    vkCmdCopyQueryPoolResults(m_commands, static_cast<VkQuerySetImpl*>(set)->handle(), first, count,
                              static_cast<VkBufferImpl*>(dst)->handle(), dstOffset, stride,
                              VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
}

// Does nothing when the entry point is absent. Each label opened here needs an EndDebugLabel.
void VkCommandEncoderImpl::BeginDebugLabel(StringView name, f32 r, f32 g, f32 b, f32 a)
{
    fetchLabelEntryPoints();
    if (m_beginLabel == nullptr)
        return;
    // Holds the name label points at, so it has to stay alive until the call below.
    char text[256];
    VkDebugUtilsLabelEXT const label = MakeLabel(name, r, g, b, a, text);
    m_beginLabel(m_commands, &label);
}

void VkCommandEncoderImpl::EndDebugLabel()
{
    fetchLabelEntryPoints();
    if (m_endLabel != nullptr)
        m_endLabel(m_commands);
}

void VkCommandEncoderImpl::InsertDebugLabel(StringView name, f32 r, f32 g, f32 b, f32 a)
{
    fetchLabelEntryPoints();
    if (m_insertLabel == nullptr)
        return;
    char text[256];
    VkDebugUtilsLabelEXT const label = MakeLabel(name, r, g, b, a, text);
    m_insertLabel(m_commands, &label);
}

// Called first by each label method, so the pointers are looked up on first use. Null means that
// the debug utils extension is not enabled.
void VkCommandEncoderImpl::fetchLabelEntryPoints()
{
    // A look-up by name walks the loader's and the driver's tables: once per encoder, not per label.
    if (m_labelEntryPointsFetched)
        return;
    m_beginLabel = reinterpret_cast<PFN_vkCmdBeginDebugUtilsLabelEXT>(
        vkGetDeviceProcAddr(m_device, "vkCmdBeginDebugUtilsLabelEXT"));
    m_endLabel =
        reinterpret_cast<PFN_vkCmdEndDebugUtilsLabelEXT>(vkGetDeviceProcAddr(m_device, "vkCmdEndDebugUtilsLabelEXT"));
    m_insertLabel = reinterpret_cast<PFN_vkCmdInsertDebugUtilsLabelEXT>(
        vkGetDeviceProcAddr(m_device, "vkCmdInsertDebugUtilsLabelEXT"));
    // A flag of its own is needed because null is a valid answer: testing the pointers would
    // repeat the look-up for each label when the extension is absent.
    m_labelEntryPointsFetched = true;
}

// On failure nothing is allocated or given to the pool. On success the wrapper holds the same
// Vulkan handle and is handed to the pool before the caller gets it.
CommandBuffer* VkCommandEncoderImpl::Finish()
{
    if (vkEndCommandBuffer(m_commands) != VK_SUCCESS)
        return nullptr;
    VkCommandBufferImpl* buffer = m_allocator.New<VkCommandBufferImpl>(m_commands);
    m_pool->adoptFinished(buffer);
    return buffer;
}

} // namespace foundation::rhi::vk
