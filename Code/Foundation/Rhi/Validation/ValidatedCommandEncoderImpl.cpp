/*
 * Checks each recording command and hands it to the inner encoder, following the pass state so
 * that encoder commands are accepted only between passes. A Begin method moves the state from
 * Recording to its pass, onPassEnded moves it back, and Finish ends it. Most commands first test
 * the state, then their arguments, and a refused one never reaches the inner encoder. Errors
 * usually refuse the call, while warnings let it through. Debug labels and the statistics query
 * have their own bookkeeping, which Finish looks at last.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/ValidatedCommandEncoder.h"
#include "Foundation/Rhi/Validation/ValidatedRenderBundleEncoder.h"

namespace foundation::rhi::validation
{

namespace
{

// Names only the two open-pass states. checkState has a separate message for Finished, and
// Recording is the state it expects, so neither needs a text here.
char const* StateText(EncoderState state) noexcept
{
    switch (state)
    {
    case EncoderState::InRenderPass:
        return "InRenderPass";
    case EncoderState::InComputePass:
        return "InComputePass";
    default:
        return "?";
    }
}

} // namespace

// The pass wrappers receive this before m_bundleEncoders, which is declared after them, has been
// constructed. Their constructors must not reach that list through the pointer.
ValidatedCommandEncoder::ValidatedCommandEncoder(CommandEncoder* inner, ValidatedDevice& device,
                                                 core::IAllocator& allocator) noexcept
    : m_inner(inner), m_device(device), m_allocator(allocator), m_renderPass(this), m_computePass(this)
{
}

// Deletes the wrappers only and leaves the inner bundle encoders alone. Pointers handed out by
// CreateRenderBundleEncoder end with this object.
ValidatedCommandEncoder::~ValidatedCommandEncoder()
{
    for (ValidatedRenderBundleEncoder* encoder : m_bundleEncoders)
        m_allocator.Delete(encoder);
}

// The text names Recording whatever is passed, so expected has to be Recording for the message to
// be true, as it is in each call here. A Barrier inside a render pass logs "barrier: wrong state
// (expected Recording, got InRenderPass)" and is dropped.
bool ValidatedCommandEncoder::checkState(char const* name, EncoderState expected) const
{
    if (m_state == expected)
        return true;
    if (m_state == EncoderState::Finished)
        LogErrorf("[Validation] %s: encoder already finished", name);
    else
        LogErrorf("[Validation] %s: wrong state (expected Recording, got %s)", name, StateText(m_state));
    return false;
}

RenderPassEncoder* ValidatedCommandEncoder::BeginRenderPass(RenderPassDesc const& desc)
{
    // A refusal still returns the wrapper and not null, so a caller that records without testing
    // the result does not dereference a null pointer.
    if (!checkState("beginRenderPass", EncoderState::Recording))
        return &m_renderPass;
    // The attachment is optional, and one that is present without a view counts as no depth.
    bool const depth = desc.depthStencilAttachment.HasValue() && desc.depthStencilAttachment->view != nullptr;
    if (desc.colorAttachmentCount == 0 && !depth)
        LogWarningf("[Validation] beginRenderPass: no color or depth attachment");
    // The description holds MaxColorAttachments entries whatever the count says.
    u64 const colors =
        desc.colorAttachmentCount < MaxColorAttachments ? desc.colorAttachmentCount : MaxColorAttachments;
    // Null views are reported one by one, and the pass is begun all the same. If the array had
    // room for 8, a count of 12 would check entries 0 to 7 and read nothing past the end.
    for (u64 index = 0; index < colors; ++index)
        if (desc.colorAttachments[index].view == nullptr)
            LogErrorf("[Validation] beginRenderPass: color attachment %d view is null", int(index));
    RenderPassEncoder* inner = m_inner->BeginRenderPass(desc);
    if (inner == nullptr)
        return &m_renderPass;
    // Set only once the inner pass exists. When the inner encoder returns null, the state stays
    // Recording and further commands are still accepted.
    m_state = EncoderState::InRenderPass;
    // One wrapper serves all render passes of this encoder in turn, so it is given the new inner
    // pass each time. A pointer kept from an earlier pass is the same object.
    m_renderPass.begin(inner, this);
    return &m_renderPass;
}

// Follows the same steps as BeginRenderPass, including the non-null result on refusal, but has no
// attachments to check.
ComputePassEncoder* ValidatedCommandEncoder::BeginComputePass(StringView label)
{
    if (!checkState("beginComputePass", EncoderState::Recording))
        return &m_computePass;
    ComputePassEncoder* inner = m_inner->BeginComputePass(label);
    if (inner == nullptr)
        return &m_computePass;
    m_state = EncoderState::InComputePass;
    m_computePass.begin(inner, this);
    return &m_computePass;
}

// Gives null when refused, unlike the two Begin methods, so callers must test the result. The list
// is passed along so that the new wrapper is kept for the destructor to delete.
RenderBundleEncoder* ValidatedCommandEncoder::CreateRenderBundleEncoder(RenderBundleDesc const& desc)
{
    if (!checkState("createRenderBundleEncoder", EncoderState::Recording))
        return nullptr;
    return WrapBundleEncoder(m_inner->CreateRenderBundleEncoder(desc), desc, m_device, m_allocator, m_bundleEncoders);
}

// Only the state is checked; the barriers in the group go on as given.
void ValidatedCommandEncoder::Barrier(BarrierGroup const& group)
{
    if (checkState("barrier", EncoderState::Recording))
        m_inner->Barrier(group);
}

void ValidatedCommandEncoder::CopyBufferToBuffer(Buffer* src, u64 srcOffset, Buffer* dst, u64 dstOffset, u64 size)
{
    // The state is tested before the arguments, so a call inside a pass gives one report about the
    // state and none about null pointers.
    if (!checkState("copyBufferToBuffer", EncoderState::Recording))
        return;
    if (src == nullptr)
        return LogError("[Validation] copyBufferToBuffer: src is null");
    if (dst == nullptr)
        return LogError("[Validation] copyBufferToBuffer: dst is null");
    // An empty copy is harmless enough to be only warned about, and is still handed on.
    if (size == 0)
        LogWarningf("[Validation] copyBufferToBuffer: size is 0");
    m_inner->CopyBufferToBuffer(src, srcOffset, dst, dstOffset, size);
}

// The two pointers are tested separately so that the report says which one is null. The region
// goes on as given.
void ValidatedCommandEncoder::CopyBufferToTexture(Buffer* src, Texture* dst, BufferTextureCopyRegion const& region)
{
    if (!checkState("copyBufferToTexture", EncoderState::Recording))
        return;
    if (src == nullptr)
        return LogError("[Validation] copyBufferToTexture: src is null");
    if (dst == nullptr)
        return LogError("[Validation] copyBufferToTexture: dst is null");
    m_inner->CopyBufferToTexture(src, dst, region);
}

void ValidatedCommandEncoder::CopyTextureToBuffer(Texture* src, Buffer* dst, BufferTextureCopyRegion const& region)
{
    if (!checkState("copyTextureToBuffer", EncoderState::Recording))
        return;
    if (src == nullptr)
        return LogError("[Validation] copyTextureToBuffer: src is null");
    if (dst == nullptr)
        return LogError("[Validation] copyTextureToBuffer: dst is null");
    m_inner->CopyTextureToBuffer(src, dst, region);
}

void ValidatedCommandEncoder::CopyTextureToTexture(Texture* src, Texture* dst, TextureCopyRegion const& region)
{
    if (!checkState("copyTextureToTexture", EncoderState::Recording))
        return;
    if (src == nullptr)
        return LogError("[Validation] copyTextureToTexture: src is null");
    if (dst == nullptr)
        return LogError("[Validation] copyTextureToTexture: dst is null");
    m_inner->CopyTextureToTexture(src, dst, region);
}

// Either null pointer refuses the call, with one message for both.
void ValidatedCommandEncoder::Blit(Texture* src, Texture* dst)
{
    if (!checkState("blit", EncoderState::Recording))
        return;
    if (src == nullptr || dst == nullptr)
        return LogError("[Validation] blit: src or dst is null");
    m_inner->Blit(src, dst);
}

void ValidatedCommandEncoder::GenerateMipmaps(Texture* texture)
{
    if (!checkState("generateMipmaps", EncoderState::Recording))
        return;
    if (texture == nullptr)
        return LogError("[Validation] generateMipmaps: texture is null");
    m_inner->GenerateMipmaps(texture);
}

void ValidatedCommandEncoder::ResolveTexture(Texture* src, Texture* dst)
{
    if (!checkState("resolveTexture", EncoderState::Recording))
        return;
    if (src == nullptr || dst == nullptr)
        return LogError("[Validation] resolveTexture: src or dst is null");
    m_inner->ResolveTexture(src, dst);
}

// Tests the set alone; first and count are passed on as they are.
void ValidatedCommandEncoder::ResetQuerySet(QuerySet* set, u32 first, u32 count)
{
    if (!checkState("resetQuerySet", EncoderState::Recording))
        return;
    if (set == nullptr)
        return LogError("[Validation] resetQuerySet: querySet is null");
    m_inner->ResetQuerySet(set, first, count);
}

// For timestamps between passes. Inside a pass this is refused, and the pass encoder's own
// WriteTimestamp is the one to use.
void ValidatedCommandEncoder::WriteTimestamp(QuerySet* set, u32 index)
{
    if (!checkState("writeTimestamp", EncoderState::Recording))
        return;
    if (set == nullptr)
        return LogError("[Validation] writeTimestamp: querySet is null");
    m_inner->WriteTimestamp(set, index);
}

// At most one query can be open, and a non-null m_statsQuerySet is what marks it as open.
void ValidatedCommandEncoder::BeginPipelineStatisticsQuery(QuerySet* set, u32 index)
{
    if (!checkState("beginPipelineStatisticsQuery", EncoderState::Recording))
        return;
    // The null test has to come first, because Type is called on the set.
    if (set == nullptr || set->Type() != QueryType::PipelineStatistics)
        return LogError("[Validation] beginPipelineStatisticsQuery: needs a PipelineStatistics query set");
    if (m_statsQuerySet != nullptr)
        return LogError("[Validation] beginPipelineStatisticsQuery: one is already open (they do not nest)");
    // Set and index are both remembered, since End must name the same pair.
    m_statsQuerySet = set;
    m_statsQueryIndex = index;
    m_inner->BeginPipelineStatisticsQuery(set, index);
}

void ValidatedCommandEncoder::EndPipelineStatisticsQuery(QuerySet* set, u32 index)
{
    if (!checkState("endPipelineStatisticsQuery", EncoderState::Recording))
        return;
    // With no query open, m_statsQuerySet is null and no set can match. After a Begin with index
    // 2, an End with index 3 is refused and the query stays open until an End with index 2
    // arrives.
    if (set == nullptr || set != m_statsQuerySet || index != m_statsQueryIndex)
        return LogError("[Validation] endPipelineStatisticsQuery: does not match the open query");
    m_statsQuerySet = nullptr;
    m_inner->EndPipelineStatisticsQuery(set, index);
}

void ValidatedCommandEncoder::ResolveQuerySet(QuerySet* set, u32 first, u32 count, Buffer* dst, u64 dstOffset)
{
    if (!checkState("resolveQuerySet", EncoderState::Recording))
        return;
    if (set == nullptr)
        return LogError("[Validation] resolveQuerySet: querySet is null");
    if (dst == nullptr)
        return LogError("[Validation] resolveQuerySet: dst is null");
    m_inner->ResolveQuerySet(set, first, count, dst, dstOffset);
}

// Labels may be opened and closed inside a pass as well, so this tests for Finished itself instead
// of calling checkState, which would refuse an open pass.
void ValidatedCommandEncoder::BeginDebugLabel(StringView name, f32 r, f32 g, f32 b, f32 a)
{
    if (m_state == EncoderState::Finished)
        return LogError("[Validation] beginDebugLabel: encoder finished");
    ++m_labelDepth;
    m_inner->BeginDebugLabel(name, r, g, b, a);
}

void ValidatedCommandEncoder::EndDebugLabel()
{
    if (m_state == EncoderState::Finished)
        return LogError("[Validation] endDebugLabel: encoder finished");
    // Keeps the depth from going below zero and the inner encoder's labels balanced. For begin,
    // end, end, the first two are handed on and the last is only reported.
    if (m_labelDepth <= 0)
        return LogError("[Validation] endDebugLabel: no matching begin");
    --m_labelDepth;
    m_inner->EndDebugLabel();
}

// Allowed in a pass like the other labels, and leaves the depth alone because it opens nothing.
// After Finish it is dropped without a report.
void ValidatedCommandEncoder::InsertDebugLabel(StringView name, f32 r, f32 g, f32 b, f32 a)
{
    if (m_state != EncoderState::Finished)
        m_inner->InsertDebugLabel(name, r, g, b, a);
}

// Closes recording in a fixed order: end an open pass, report what else is open, mark everything
// finished, then finish the inner encoder. Mistakes found on the way are reported but still yield
// a command buffer; only a second Finish gives null.
CommandBuffer* ValidatedCommandEncoder::Finish()
{
    if (m_state == EncoderState::Finished)
    {
        LogError("[Validation] finish: encoder already finished");
        return nullptr;
    }
    // Back ends cannot finish inside a pass (Vulkan forbids ending a command
    // buffer in a render pass), so the open pass is ended first.
    if (m_state == EncoderState::InRenderPass)
    {
        LogError("[Validation] finish: render pass still open");
        m_renderPass.endForParent();
    }
    else if (m_state == EncoderState::InComputePass)
    {
        LogError("[Validation] finish: compute pass still open");
        m_computePass.endForParent();
    }
    // Open labels and an open query are only reported. Nothing is closed on the inner encoder for
    // them.
    if (m_labelDepth > 0)
        LogWarningf("[Validation] finish: %d debug label(s) not closed", int(m_labelDepth));
    if (m_statsQuerySet != nullptr)
        LogError("[Validation] finish: a pipeline statistics query is still open");
    // Has to come after the open pass was ended, because onPassEnded puts the state back to
    // Recording and would undo it.
    m_state = EncoderState::Finished;
    // Both wrappers are marked, whichever was in use, because the caller may still hold pointers
    // to them after the encoder is finished.
    m_renderPass.markEnded();
    m_computePass.markEnded();
    return m_inner->Finish();
}

void ValidatedCommandEncoder::BuildBottomLevelAccelStruct(AccelStruct* dst, Buffer* scratch, u64 scratchOffset,
                                                          Span<AccelStructGeometryTriangles const> triangles,
                                                          Span<AccelStructGeometryAABBs const> boxes)
{
    if (!checkState("buildBLAS", EncoderState::Recording))
        return;
    if (dst == nullptr)
        return LogError("[Validation] buildBLAS: dst is null");
    if (scratch == nullptr)
        return LogError("[Validation] buildBLAS: scratch is null");
    // The extension is fetched from the inner encoder on each call, since this wrapper offers its
    // own even when the inner one has none. Null therefore means that the inner encoder cannot
    // trace rays.
    RayTracingEncoderExt* extension = m_inner->AsRayTracingExt();
    if (extension == nullptr)
        return LogError("[Validation] buildBLAS: inner encoder does not support ray tracing");
    extension->BuildBottomLevelAccelStruct(dst, scratch, scratchOffset, triangles, boxes);
}

void ValidatedCommandEncoder::BuildTopLevelAccelStruct(AccelStruct* dst, Buffer* scratch, u64 scratchOffset,
                                                       Buffer* instances, u64 instancesOffset, u32 instanceCount)
{
    if (!checkState("buildTLAS", EncoderState::Recording))
        return;
    // One message covers all three pointers, so the report does not say which was null. The
    // instance count is not looked at.
    if (dst == nullptr || scratch == nullptr || instances == nullptr)
        return LogError("[Validation] buildTLAS: null argument");
    RayTracingEncoderExt* extension = m_inner->AsRayTracingExt();
    if (extension == nullptr)
        return LogError("[Validation] buildTLAS: inner encoder does not support ray tracing");
    extension->BuildTopLevelAccelStruct(dst, scratch, scratchOffset, instances, instancesOffset, instanceCount);
}

void ValidatedCommandEncoder::SetRayTracingPipeline(RayTracingPipeline* pipeline)
{
    if (!checkState("setRayTracingPipeline", EncoderState::Recording))
        return;
    if (pipeline == nullptr)
        return LogError("[Validation] setRayTracingPipeline: pipeline is null");
    // Stays set for the rest of the encoder's life, as nothing here clears it. The bind group,
    // push constant and trace commands rely on it.
    m_rtPipelineBound = true;
    if (RayTracingEncoderExt* extension = m_inner->AsRayTracingExt())
        extension->SetRayTracingPipeline(pipeline);
}

void ValidatedCommandEncoder::SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets)
{
    if (!checkState("RT setBindGroup", EncoderState::Recording))
        return;
    if (group == nullptr)
        return LogError("[Validation] RT setBindGroup: group is null");
    // A missing pipeline is only warned about here and the group is still handed on, whereas
    // TraceRays refuses the call.
    if (!m_rtPipelineBound)
        LogWarningf("[Validation] RT setBindGroup: no RT pipeline bound");
    if (RayTracingEncoderExt* extension = m_inner->AsRayTracingExt())
        extension->SetBindGroup(index, group, dynamicOffsets);
}

void ValidatedCommandEncoder::SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data)
{
    if (!checkState("RT setPushConstants", EncoderState::Recording))
        return;
    if (!m_rtPipelineBound)
        LogWarningf("[Validation] RT setPushConstants: no RT pipeline bound");
    // Null data is accepted when there is nothing to read: size 0 goes on, while size 16 with null
    // data is refused. The pipeline warning comes earlier, so one call can log both.
    if (data == nullptr && size > 0)
        return LogError("[Validation] RT setPushConstants: data is null");
    if (RayTracingEncoderExt* extension = m_inner->AsRayTracingExt())
        extension->SetPushConstants(stages, offset, size, data);
}

void ValidatedCommandEncoder::TraceRays(Buffer* raygenTable, u64 raygenOffset, u64 raygenStride, Buffer* missTable,
                                        u64 missOffset, u64 missStride, Buffer* hitTable, u64 hitOffset, u64 hitStride,
                                        u32 width, u32 height, u32 depth)
{
    if (!checkState("traceRays", EncoderState::Recording))
        return;
    if (!m_rtPipelineBound)
        return LogError("[Validation] traceRays: no RT pipeline bound");
    // Only the ray generation table is required. The miss and hit tables may be null and are
    // handed on that way.
    if (raygenTable == nullptr)
        return LogError("[Validation] traceRays: raygenSBT is null");
    if (RayTracingEncoderExt* extension = m_inner->AsRayTracingExt())
        extension->TraceRays(raygenTable, raygenOffset, raygenStride, missTable, missOffset, missStride, hitTable,
                             hitOffset, hitStride, width, height, depth);
}

} // namespace foundation::rhi::validation
