/*
 * Creates the adapter and device wrappers and submits frames, unwrapping the swap chain and fences
 * for the inner queue. A frame is submitted in two stages: the first resolves handles and may
 * refuse, the second updates tracking and only logs what it finds.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/Tracking.h"
#include "Foundation/Rhi/Validation/Wiring.h"

namespace foundation::rhi::validation
{

ValidatedAdapter* ValidatedBackend::CreateValidatedAdapter(Adapter* inner, core::IAllocator& allocator)
{
    return allocator.New<ValidatedAdapter>(inner, allocator);
}

ErrorCode ValidatedAdapter::CreateDevice(DeviceDesc const& desc, Device*& out)
{
    Device* inner = nullptr;
    ErrorCode const result = m_inner->CreateDevice(desc, inner);
    // Cleared before any return, so a caller never reads a stale pointer after a failure.
    out = nullptr;
    if (result != ErrorCode::Ok || inner == nullptr)
        return result;
    ValidatedDevice* device = m_allocator.New<ValidatedDevice>(inner, m_allocator);
    if (device == nullptr)
    {
        // Handing out the bare device would bypass the layer; Ok with no device would be a lie.
        inner->Destroy();
        return ErrorCode::Unknown;
    }
    out = device;
    return ErrorCode::Ok;
}

void ValidatedQueue::SubmitFrame(Span<CommandBuffer* const> buffers, SwapChain& swapChain,
                                 Span<Fence* const> waitFences, Span<u64 const> waitValues, Fence* signalFence,
                                 u64 signalValue)
{
    // Everything handed in is resolved first, so a refused frame leaves the swap chain's state alone.
    ValidatedSwapChain* chain = m_device.FindSwapChain(&swapChain);
    if (chain == nullptr)
    {
        ReportForeign("Queue::submitFrame", "the swapchain");
        return;
    }
    ValidatedFence* fence = nullptr;
    // A refused wait fence ends the check early, leaving the signal fence unresolved.
    if (!unwrapWaitFences("Queue::submitFrame", waitFences) ||
        !resolveSignalFence("Queue::submitFrame", signalFence, fence))
        return;

    // From here on problems are logged but the frame still goes to the inner queue, even without
    // an acquired image.
    if (!chain->NoteFrameSubmitted())
        LogError("[Validation] Queue::submitFrame: the swapchain has no image acquired");
    if (waitFences.Size() != waitValues.Size())
        LogError("[Validation] Queue::submitFrame: waitFences and waitValues count mismatch");
    if (signalFence == nullptr)
        LogError("[Validation] Queue::submitFrame: signalFence is null");
    Span<CommandBuffer* const> const kept = withoutNulls("Queue::submitFrame", buffers);
    // fence stays null when no signal fence was given; then nothing is tracked and the inner queue
    // gets null too.
    if (fence != nullptr)
        fence->trackSignal(signalValue);
    // The wait fences come from m_waitFences, not from the caller's span, whose entries are
    // wrappers; waitValues is passed on untouched and pairs with them by index.
    m_inner->SubmitFrame(kept, *chain->inner(), Span<Fence* const>(m_waitFences.Data(), m_waitFences.Size()),
                         waitValues, fence != nullptr ? fence->inner() : nullptr, signalValue);
}

} // namespace foundation::rhi::validation
