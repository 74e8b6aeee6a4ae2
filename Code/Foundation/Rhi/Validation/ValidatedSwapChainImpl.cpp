/*
 * Tracks one acquired image at a time with two flags: a successful acquire sets the first and
 * clears the second, NoteFrameSubmitted sets the second, and Present clears the first. Steps out
 * of order are logged but still forwarded; only a foreign queue stops a present.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/Tracking.h"
#include "Foundation/Rhi/Validation/ValidatedDevice.h"
#include "Foundation/Rhi/Validation/ValidatedQueue.h"
#include "Foundation/Rhi/Validation/ValidatedSwapChain.h"

namespace foundation::rhi::validation
{

Status ValidatedSwapChain::AcquireNextImage()
{
    if (m_imageAcquired)
        LogWarningf("[Validation] SwapChain::acquireNextImage: image already acquired");
    Status const status = m_inner->AcquireNextImage();
    // A failed acquire leaves both flags as they were.
    if (status == kStatusOk)
    {
        m_imageAcquired = true;
        m_frameSubmitted = false;
    }
    return status;
}

bool ValidatedSwapChain::NoteFrameSubmitted() noexcept
{
    if (m_imageAcquired)
        m_frameSubmitted = true;
    return m_imageAcquired;
}

Status ValidatedSwapChain::Present(Queue* queue)
{
    // A null queue is passed on as null. A foreign one returns before any flag changes, so the
    // image still counts as acquired.
    Queue* innerQueue = nullptr;
    if (queue != nullptr)
    {
        ValidatedQueue* validated = m_device.FindQueue(queue);
        if (validated == nullptr)
        {
            ReportForeign("SwapChain::present", "the queue");
            return kStatusUnknown;
        }
        innerQueue = validated->inner();
    }
    if (m_imageAcquired && !m_frameSubmitted)
        LogError("[Validation] SwapChain::present: the image's frame was not submitted with Queue::SubmitFrame "
                 "(nothing waits on its acquire or signals its present)");
    if (!m_imageAcquired)
        LogWarningf("[Validation] SwapChain::present: no image acquired");
    // Cleared before the inner result is known, so the image counts as gone even if presenting
    // fails.
    m_imageAcquired = false;
    return m_inner->Present(innerQueue);
}

Status ValidatedSwapChain::Resize(u32 width, u32 height)
{
    if (m_imageAcquired)
        LogError("[Validation] SwapChain::resize: cannot resize while image is acquired");
    if (width == 0 || height == 0)
        LogError("[Validation] SwapChain::resize: dimensions are zero");
    return m_inner->Resize(width, height);
}

} // namespace foundation::rhi::validation
