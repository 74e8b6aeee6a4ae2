/*
 * Records a render bundle through an inner encoder, logging misuse and dropping the calls that
 * cannot go on. SetPipeline opens the way for draws, which ask checkDrawReady first. Finish closes
 * recording for good, wraps the inner bundle and registers the wrapper with the device. The
 * encoder keeps ownership of that wrapper and deletes it in its destructor, so a bundle must not
 * be used after its encoder is gone.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/ValidatedDevice.h"
#include "Foundation/Rhi/Validation/ValidatedRenderBundleEncoder.h"

namespace foundation::rhi::validation
{

// A null inner encoder or a failed allocation returns null and leaves owned untouched, so this
// function never puts a null entry in the list.
ValidatedRenderBundleEncoder* WrapBundleEncoder(RenderBundleEncoder* inner, RenderBundleDesc const& desc,
                                                ValidatedDevice& device, core::IAllocator& allocator,
                                                core::Array<ValidatedRenderBundleEncoder*>& owned)
{
    if (inner == nullptr)
        return nullptr;
    ValidatedRenderBundleEncoder* encoder = allocator.New<ValidatedRenderBundleEncoder>(inner, desc, device, allocator);
    if (encoder != nullptr)
        owned.PushBack(encoder);
    return encoder;
}

ValidatedRenderBundleEncoder::~ValidatedRenderBundleEncoder()
{
    // m_bundle is set only by a Finish that succeeded. The device has to forget the wrapper before
    // it is deleted, or it would keep a pointer to freed memory.
    if (m_bundle != nullptr)
    {
        m_device.ForgetBundle(m_bundle);
        m_allocator.Delete(m_bundle);
    }
}

// Only the first failing check is logged. Viewport and scissor are not looked at here;
// ExecuteBundles on the render pass warns about them.
bool ValidatedRenderBundleEncoder::checkDrawReady(char const* name) const
{
    if (m_finished)
        LogErrorf("[Validation] %s: bundle already finished", name);
    else if (!m_pipelineBound)
        LogErrorf("[Validation] %s: no pipeline bound", name);
    else
        return true;
    return false;
}

void ValidatedRenderBundleEncoder::SetPipeline(RenderPipeline* pipeline)
{
    if (m_finished)
        return LogError("[Validation] bundle setPipeline: bundle already finished");
    if (pipeline == nullptr)
        return LogError("[Validation] bundle setPipeline: pipeline is null");
    // Nothing clears this flag again, so one accepted pipeline satisfies the check for every later
    // draw in the bundle.
    m_pipelineBound = true;
    m_inner->SetPipeline(pipeline);
}

void ValidatedRenderBundleEncoder::SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets)
{
    if (m_finished)
        return LogError("[Validation] bundle setBindGroup: bundle already finished");
    if (group == nullptr)
        return LogError("[Validation] bundle setBindGroup: group is null");
    m_inner->SetBindGroup(index, group, dynamicOffsets);
}

void ValidatedRenderBundleEncoder::SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data)
{
    if (m_finished)
        return LogError("[Validation] bundle setPushConstants: bundle already finished");
    // Null data with size 0 passes this check and is forwarded.
    if (data == nullptr && size > 0)
        return LogError("[Validation] bundle setPushConstants: data is null but size > 0");
    // Misalignment is reported but does not stop the call: offset 6 leaves a remainder of 2, gets
    // logged and still reaches the inner encoder.
    if (offset % 4 != 0)
        LogError("[Validation] bundle setPushConstants: offset must be 4-byte aligned");
    if (size % 4 != 0)
        LogError("[Validation] bundle setPushConstants: size must be 4-byte aligned");
    m_inner->SetPushConstants(stages, offset, size, data);
}

void ValidatedRenderBundleEncoder::SetVertexBuffer(u32 slot, Buffer* buffer, u64 offset)
{
    if (m_finished)
        return LogError("[Validation] bundle setVertexBuffer: bundle already finished");
    if (buffer == nullptr)
        return LogError("[Validation] bundle setVertexBuffer: buffer is null");
    m_inner->SetVertexBuffer(slot, buffer, offset);
}

void ValidatedRenderBundleEncoder::SetIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset)
{
    if (m_finished)
        return LogError("[Validation] bundle setIndexBuffer: bundle already finished");
    if (buffer == nullptr)
        return LogError("[Validation] bundle setIndexBuffer: buffer is null");
    m_inner->SetIndexBuffer(buffer, format, offset);
}

void ValidatedRenderBundleEncoder::Draw(u32 vertexCount, u32 instanceCount, u32 firstVertex, u32 firstInstance)
{
    if (!checkDrawReady("bundle draw"))
        return;
    // Drawing nothing is allowed, so it only warns and the call is still forwarded.
    if (vertexCount == 0)
        LogWarningf("[Validation] bundle draw: vertexCount is 0");
    m_inner->Draw(vertexCount, instanceCount, firstVertex, firstInstance);
}

void ValidatedRenderBundleEncoder::DrawIndexed(u32 indexCount, u32 instanceCount, u32 firstIndex, i32 baseVertex,
                                               u32 firstInstance)
{
    if (!checkDrawReady("bundle drawIndexed"))
        return;
    if (indexCount == 0)
        LogWarningf("[Validation] bundle drawIndexed: indexCount is 0");
    m_inner->DrawIndexed(indexCount, instanceCount, firstIndex, baseVertex, firstInstance);
}

void ValidatedRenderBundleEncoder::DrawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride)
{
    if (!checkDrawReady("bundle drawIndirect"))
        return;
    if (buffer == nullptr)
        return LogError("[Validation] bundle drawIndirect: buffer is null");
    m_inner->DrawIndirect(buffer, offset, drawCount, stride);
}

void ValidatedRenderBundleEncoder::DrawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride)
{
    if (!checkDrawReady("bundle drawIndexedIndirect"))
        return;
    if (buffer == nullptr)
        return LogError("[Validation] bundle drawIndexedIndirect: buffer is null");
    m_inner->DrawIndexedIndirect(buffer, offset, drawCount, stride);
}

RenderBundle* ValidatedRenderBundleEncoder::Finish()
{
    // A repeated call hands back the first call's bundle, or null if that call failed.
    if (m_finished)
    {
        LogError("[Validation] bundle finish: already finished");
        return m_bundle;
    }
    // Set before the inner Finish runs, so a failure closes the encoder too and cannot be retried.
    m_finished = true;
    RenderBundle* inner = m_inner->Finish();
    if (inner == nullptr)
    {
        LogError("[Validation] bundle finish: inner returned null");
        return nullptr;
    }
    ValidatedRenderBundle* bundle = m_allocator.New<ValidatedRenderBundle>(inner, m_setsViewport);
    if (bundle == nullptr)
        return nullptr;
    // ExecuteBundles looks bundles up through the device; an unregistered one would be reported as
    // foreign.
    m_device.AddBundle(bundle);
    m_bundle = bundle;
    return bundle;
}

} // namespace foundation::rhi::validation
