/*
 * Records render-pass commands into a Vulkan command buffer and counts draws and binds as it goes.
 * The recorder remembers the current pipeline, because bind groups and push constants need its
 * layout; a pipeline therefore has to be set before either. Counts go through a sink, either to a
 * bundle's own tally or straight to the device's counters. The pass encoder forwards to the same
 * recorder and adds dynamic state, queries, bundle execution and mesh draws, whose entry points
 * are looked up on first use.
 */
#include "Foundation/Rhi/Vulkan/VkPassEncoders.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"

namespace foundation::rhi::vk
{

namespace
{
// A stride of 0 selects the command's default: StrideOr(0, 16) gives 16, StrideOr(32, 16) gives
// 32.
u32 StrideOr(u32 stride, u32 fallback) noexcept
{
    return stride != 0 ? stride : fallback;
}
} // namespace

// Vulkan's clip space has y pointing down; a negative height, starting from the bottom edge, turns
// it up. With y 0 and height 720 the result is y 720 and height -720, so clip y +1 lands on row 0
// and -1 on row 720.
VkViewport flippedViewport(f32 x, f32 y, f32 width, f32 height, f32 minDepth, f32 maxDepth) noexcept
{
    return VkViewport{x, y + height, width, -height, minDepth, maxDepth};
}

// The recorded tally wins over the device, so a bundle's draws reach the device counters when it
// is executed, not while it is recorded. With neither target the count is dropped.
void VkCountSink::draws(u64 count) const noexcept
{
    if (recorded != nullptr)
        recorded->draws += count;
    else if (device != nullptr)
        device->Draws(count);
}

void VkCountSink::pipelineBind() const noexcept
{
    if (recorded != nullptr)
        ++recorded->pipelineBinds;
    else if (device != nullptr)
        device->PipelineBinds(1);
}

void VkCountSink::bindGroupBind() const noexcept
{
    if (recorded != nullptr)
        ++recorded->bindGroupBinds;
    else if (device != nullptr)
        device->BindGroupBinds(1);
}

void VkDrawRecorder::begin(VkCommandBuffer commands, VkCountSink sink) noexcept
{
    m_commands = commands;
    m_sink = sink;
    // Bindings don't carry over from one command buffer to another, so a pipeline remembered from
    // an earlier recording must not supply a layout here.
    forgetPipelines();
}

void VkDrawRecorder::setPipeline(RenderPipeline* pipeline)
{
    m_pipeline = static_cast<VkRenderPipelineImpl*>(pipeline);
    // At most one of the two pointers is set at a time; layout() tests m_pipeline first and would
    // return a stale layout if both were kept.
    m_meshPipeline = nullptr;
    if (m_pipeline != nullptr)
        vkCmdBindPipeline(m_commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_pipeline->handle());
    m_sink.pipelineBind();
}

void VkDrawRecorder::setMeshPipeline(MeshPipeline* pipeline)
{
    m_meshPipeline = static_cast<VkMeshPipelineImpl*>(pipeline);
    m_pipeline = nullptr;
    if (m_meshPipeline != nullptr)
        vkCmdBindPipeline(m_commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_meshPipeline->handle());
    m_sink.pipelineBind();
}

void VkDrawRecorder::forgetPipelines() noexcept
{
    m_pipeline = nullptr;
    m_meshPipeline = nullptr;
}

// Null until a pipeline of either kind is set, which callers treat as nothing to bind against.
VkPipelineLayoutImpl* VkDrawRecorder::layout() const noexcept
{
    if (m_pipeline != nullptr)
        return m_pipeline->vkLayout();
    return m_meshPipeline != nullptr ? m_meshPipeline->vkLayout() : nullptr;
}

void VkDrawRecorder::setBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets)
{
    VkPipelineLayoutImpl* const current = layout();
    // Without a pipeline there is no layout to bind with, so the call is dropped and not counted.
    // A group set before its pipeline is not remembered and has to be set again afterwards.
    if (current == nullptr || group == nullptr)
        return;
    VkDescriptorSet const set = static_cast<VkBindGroupImpl*>(group)->handle();
    vkCmdBindDescriptorSets(m_commands, VK_PIPELINE_BIND_POINT_GRAPHICS, current->handle(), index, 1, &set,
                            u32(dynamicOffsets.Size()), dynamicOffsets.Data());
    m_sink.bindGroupBind();
}

void VkDrawRecorder::setPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data)
{
    VkPipelineLayoutImpl* const current = layout();
    // Dropped without a pipeline, as in setBindGroup; the data is not kept for a later one.
    if (current == nullptr)
        return;
    vkCmdPushConstants(m_commands, current->handle(), toVkShaderStages(stages), offset, size, data);
}

void VkDrawRecorder::setVertexBuffer(u32 slot, Buffer* buffer, u64 offset)
{
    if (buffer == nullptr)
        return;
    VkBuffer const handle = static_cast<VkBufferImpl*>(buffer)->handle();
    VkDeviceSize const offsets[] = {offset};
    vkCmdBindVertexBuffers(m_commands, slot, 1, &handle, offsets);
}

void VkDrawRecorder::setIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset)
{
    if (buffer == nullptr)
        return;
    // Every format other than Uint16 is read as 32-bit indices.
    vkCmdBindIndexBuffer(m_commands, static_cast<VkBufferImpl*>(buffer)->handle(), offset,
                         format == IndexFormat::Uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
}

void VkDrawRecorder::draw(u32 vertexCount, u32 instanceCount, u32 firstVertex, u32 firstInstance)
{
    vkCmdDraw(m_commands, vertexCount, instanceCount, firstVertex, firstInstance);
    // One call is one draw, whatever the instance count: 500 instances still add 1.
    m_sink.draws(1);
}

void VkDrawRecorder::drawIndexed(u32 indexCount, u32 instanceCount, u32 firstIndex, i32 baseVertex, u32 firstInstance)
{
    vkCmdDrawIndexed(m_commands, indexCount, instanceCount, firstIndex, baseVertex, firstInstance);
    m_sink.draws(1);
}

void VkDrawRecorder::drawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride)
{
    if (buffer == nullptr)
        return;
    vkCmdDrawIndirect(m_commands, static_cast<VkBufferImpl*>(buffer)->handle(), offset, drawCount,
                      StrideOr(stride, kDrawIndirectStride));
    // Counts the commands read from the buffer, so a drawCount of 8 adds 8 with a single Vulkan
    // call.
    m_sink.draws(drawCount);
}

void VkDrawRecorder::drawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride)
{
    if (buffer == nullptr)
        return;
    vkCmdDrawIndexedIndirect(m_commands, static_cast<VkBufferImpl*>(buffer)->handle(), offset, drawCount,
                             StrideOr(stride, kDrawIndexedIndirectStride));
    m_sink.draws(drawCount);
}

// Counts go directly to the device's counters here. The device is kept for the mesh entry point
// lookup in meshDraws(). Rendering itself is not started, so the caller must have begun it for
// End() to close.
void VkRenderPassEncoderImpl::begin(VkCommandBuffer commands, VkDevice device, DeviceCounterBlock* counters) noexcept
{
    m_draw.begin(commands, VkCountSink{counters, nullptr});
    m_device = device;
}

void VkRenderPassEncoderImpl::SetViewport(f32 x, f32 y, f32 width, f32 height, f32 minDepth, f32 maxDepth)
{
    VkViewport const viewport = flippedViewport(x, y, width, height, minDepth, maxDepth);
    vkCmdSetViewport(m_draw.commands(), 0, 1, &viewport);
}

void VkRenderPassEncoderImpl::SetScissor(i32 x, i32 y, u32 width, u32 height)
{
    VkRect2D const scissor{{x, y}, {width, height}};
    vkCmdSetScissor(m_draw.commands(), 0, 1, &scissor);
}

void VkRenderPassEncoderImpl::SetBlendConstant(f32 r, f32 g, f32 b, f32 a)
{
    f32 const constants[4] = {r, g, b, a};
    vkCmdSetBlendConstants(m_draw.commands(), constants);
}

void VkRenderPassEncoderImpl::SetStencilReference(u32 reference)
{
    // Front and back faces share one reference value.
    vkCmdSetStencilReference(m_draw.commands(), VK_STENCIL_FACE_FRONT_AND_BACK, reference);
}

void VkRenderPassEncoderImpl::ExecuteBundles(Span<RenderBundle* const> bundles)
{
    // Handles are gathered in a fixed stack array, avoiding an allocation, and submitted in the
    // order given: 150 bundles become calls of 64, 64 and 22.
    constexpr usize kBatch = 64;
    VkCommandBuffer secondaries[kBatch];
    u32 count = 0;
    auto flush = [&]()
    {
        // Vulkan requires a count above zero. The last flush finds none left when the bundles
        // filled whole batches, or when the span was empty or held only nulls.
        if (count != 0)
            vkCmdExecuteCommands(m_draw.commands(), count, secondaries);
        count = 0;
    };
    for (RenderBundle* bundle : bundles)
    {
        if (bundle == nullptr)
            continue;
        auto* vkBundle = static_cast<VkRenderBundleImpl*>(bundle);
        // A bundle's counts were only tallied during recording, so they are added on each
        // execution; a bundle listed twice counts twice.
        if (m_draw.sink().device != nullptr)
            vkBundle->counts().AddTo(*m_draw.sink().device);
        secondaries[count++] = vkBundle->handle();
        if (count == kBatch)
            flush();
    }
    flush();
}

void VkRenderPassEncoderImpl::WriteTimestamp(QuerySet* set, u32 index)
{
    if (set == nullptr)
        return;
    // Bottom of pipe makes the timestamp wait until the commands recorded before it have
    // completed.
    vkCmdWriteTimestamp(m_draw.commands(), VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
                        static_cast<VkQuerySetImpl*>(set)->handle(), index);
}

void VkRenderPassEncoderImpl::BeginOcclusionQuery(QuerySet* set, u32 index)
{
    if (set == nullptr)
        return;
    // Without the precise flag the result only tells zero from non-zero samples passed; it is not
    // an exact sample count.
    vkCmdBeginQuery(m_draw.commands(), static_cast<VkQuerySetImpl*>(set)->handle(), index, 0);
}

void VkRenderPassEncoderImpl::EndOcclusionQuery(QuerySet* set, u32 index)
{
    if (set == nullptr)
        return;
    vkCmdEndQuery(m_draw.commands(), static_cast<VkQuerySetImpl*>(set)->handle(), index);
}

void VkRenderPassEncoderImpl::End()
{
    vkCmdEndRendering(m_draw.commands());
    // Bind groups and push constants set after the pass are ignored until a new pipeline is set.
    m_draw.forgetPipelines();
}

void VkRenderPassEncoderImpl::setMeshDrawEntryPoints(VkMeshDrawEntryPoints const& entryPoints) noexcept
{
    m_meshDraws = entryPoints;
    // Marks the given set as final, so meshDraws() won't overwrite it, even where its pointers are
    // null.
    m_meshDrawsFetched = true;
}

VkMeshDrawEntryPoints const& VkRenderPassEncoderImpl::meshDraws()
{
    // A flag rather than a null test, because a device without the mesh shader extension yields
    // null pointers, which would otherwise be looked up again on every draw.
    if (!m_meshDrawsFetched)
    {
        m_meshDraws.drawMeshTasks =
            reinterpret_cast<PFN_vkCmdDrawMeshTasksEXT>(vkGetDeviceProcAddr(m_device, "vkCmdDrawMeshTasksEXT"));
        m_meshDraws.drawMeshTasksIndirect = reinterpret_cast<PFN_vkCmdDrawMeshTasksIndirectEXT>(
            vkGetDeviceProcAddr(m_device, "vkCmdDrawMeshTasksIndirectEXT"));
        m_meshDraws.drawMeshTasksIndirectCount = reinterpret_cast<PFN_vkCmdDrawMeshTasksIndirectCountEXT>(
            vkGetDeviceProcAddr(m_device, "vkCmdDrawMeshTasksIndirectCountEXT"));
        m_meshDrawsFetched = true;
    }
    return m_meshDraws;
}

void VkRenderPassEncoderImpl::DrawMeshTasks(u32 x, u32 y, u32 z)
{
    auto const draw = meshDraws().drawMeshTasks;
    // With no entry point the draw is skipped and not counted.
    if (draw == nullptr)
        return;
    draw(m_draw.commands(), x, y, z);
    m_draw.sink().draws(1);
}

void VkRenderPassEncoderImpl::DrawMeshTasksIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride)
{
    auto const draw = meshDraws().drawMeshTasksIndirect;
    if (draw == nullptr || buffer == nullptr)
        return;
    draw(m_draw.commands(), static_cast<VkBufferImpl*>(buffer)->handle(), offset, drawCount,
         StrideOr(stride, kDrawMeshTasksIndirectStride));
    m_draw.sink().draws(drawCount);
}

void VkRenderPassEncoderImpl::DrawMeshTasksIndirectCount(Buffer* buffer, u64 offset, Buffer* countBuffer,
                                                         u64 countOffset, u32 maxDrawCount, u32 stride)
{
    auto const draw = meshDraws().drawMeshTasksIndirectCount;
    if (draw == nullptr || buffer == nullptr || countBuffer == nullptr)
        return;
    draw(m_draw.commands(), static_cast<VkBufferImpl*>(buffer)->handle(), offset,
         static_cast<VkBufferImpl*>(countBuffer)->handle(), countOffset, maxDrawCount,
         StrideOr(stride, kDrawMeshTasksIndirectStride));
    // The real count sits in a GPU buffer and is unknown while recording, so the upper limit is
    // counted: a limit of 100 adds 100 even if the buffer says 12.
    m_draw.sink().draws(maxDrawCount);
}

} // namespace foundation::rhi::vk
