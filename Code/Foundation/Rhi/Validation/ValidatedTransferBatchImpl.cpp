/*
 * Checks uploads before they reach the inner batch and counts the accepted ones in
 * m_pendingWrites. Both submits and Reset set the count back to zero, so it covers only the writes
 * since the last of these. Destroy raises a flag that makes later writes and submits fail.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/Tracking.h"
#include "Foundation/Rhi/Validation/ValidatedDevice.h"
#include "Foundation/Rhi/Validation/ValidatedFence.h"
#include "Foundation/Rhi/Validation/ValidatedQueue.h"
#include "Foundation/Rhi/Validation/ValidatedTransferBatch.h"

namespace foundation::rhi::validation
{

void ValidatedTransferBatch::WriteBuffer(Buffer* dst, u64 dstOffset, Span<u8 const> data)
{
    if (m_destroyed)
        return LogError("[Validation] TransferBatch::writeBuffer: batch already destroyed");
    if (dst == nullptr)
        return LogError("[Validation] TransferBatch::writeBuffer: dst is null");
    // An empty write is skipped with a warning and not counted, so a batch holding nothing else
    // still reports "no pending writes" on submit.
    if (data.IsEmpty())
        return LogWarningf("[Validation] TransferBatch::writeBuffer: data is empty");
    ++m_pendingWrites;
    m_inner->WriteBuffer(dst, dstOffset, data);
}

void ValidatedTransferBatch::WriteTexture(Texture* dst, Span<u8 const> data, TextureDataLayout const& layout,
                                          Extent3D extent, u32 mipLevel, u32 arrayLayer)
{
    if (m_destroyed)
        return LogError("[Validation] TransferBatch::writeTexture: batch already destroyed");
    if (dst == nullptr)
        return LogError("[Validation] TransferBatch::writeTexture: dst is null");
    if (data.IsEmpty())
        return LogWarningf("[Validation] TransferBatch::writeTexture: data is empty");
    // Only width and height are checked; the depth goes through as given.
    if (extent.width == 0 || extent.height == 0)
        return LogError("[Validation] TransferBatch::writeTexture: extent is zero");
    ++m_pendingWrites;
    m_inner->WriteTexture(dst, data, layout, extent, mipLevel, arrayLayer);
}

Status ValidatedTransferBatch::Submit()
{
    if (m_destroyed)
    {
        LogError("[Validation] TransferBatch::submit: batch already destroyed");
        return kStatusUnknown;
    }
    // Submitting nothing is still forwarded, so the caller gets the inner batch's status.
    if (m_pendingWrites == 0)
        LogWarningf("[Validation] TransferBatch::submit: no pending writes");
    // Cleared whatever the inner submit returns, so a second submit without new writes warns even
    // after a failure.
    m_pendingWrites = 0;
    return m_inner->Submit();
}

Status ValidatedTransferBatch::SubmitAsync(Fence* fence, u64 value)
{
    if (m_destroyed)
    {
        LogError("[Validation] TransferBatch::submitAsync: batch already destroyed");
        return kStatusUnknown;
    }
    // The fence is resolved before the count is touched, so a refused call keeps the pending
    // writes for another try.
    if (fence == nullptr)
    {
        LogError("[Validation] TransferBatch::submitAsync: fence is null");
        return kStatusUnknown;
    }
    ValidatedFence* validated = m_queue.device().FindFence(fence);
    if (validated == nullptr)
    {
        ReportForeign("TransferBatch::submitAsync", "the fence");
        return kStatusUnknown;
    }
    if (m_pendingWrites == 0)
        LogWarningf("[Validation] TransferBatch::submitAsync: no pending writes");
    m_pendingWrites = 0;
    // The value is recorded on the fence's wrapper before the submit and stays recorded even if
    // the submit fails. The inner batch is given the inner fence, not the wrapper.
    validated->trackSignal(value);
    return m_inner->SubmitAsync(validated->inner(), value);
}

void ValidatedTransferBatch::Reset()
{
    m_pendingWrites = 0;
    m_inner->Reset();
}

void ValidatedTransferBatch::Destroy()
{
    if (m_destroyed)
        return LogWarningf("[Validation] TransferBatch::destroy: already destroyed");
    // Set first, so the inner batch is destroyed only once however often this is called.
    m_destroyed = true;
    m_inner->Destroy();
}

} // namespace foundation::rhi::validation
