/*
 * Runs the frame cycle of one window. BeginFrame rebuilds a suspended presentation if needed,
 * waits until the GPU has finished the last use of this frame slot, acquires an image and opens an
 * encoder; the application records through the FrameContext; EndFrame submits, signals the slot's
 * fence and presents. Both halves share the per-slot fence values and the resize flag, which
 * either sets when the swap chain is out of date. GraphicsDevice::AdvanceFrame must come after
 * EndFrame, since it selects the next slot.
 */
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Shell/Window.h"

namespace foundation::graphics
{

namespace
{

constexpr u64 kNoTimeout = ~u64(0);

} // namespace

RenderWindow::RenderWindow(GraphicsDevice& device, shell::IWindow& window, RenderWindowDesc const& desc,
                           rhi::Surface* surface, rhi::SwapChain* swapChain, core::Array<rhi::CommandPool*> pools,
                           core::Array<rhi::Fence*> fences)
    : m_device(&device), m_window(&window), m_desc(desc), m_surface(surface), m_swapChain(swapChain),
      m_pools(static_cast<core::Array<rhi::CommandPool*>&&>(pools)),
      m_fences(static_cast<core::Array<rhi::Fence*>&&>(fences)), m_fenceValues(device.Allocator()),
      m_width(window.PixelWidth()), m_height(window.PixelHeight()), m_drawnImages(device.Allocator())
{
    // Zero means that the slot has never been submitted; BeginFrame skips the fence wait for it.
    m_fenceValues.Resize(m_fences.Size(), 0);
}

RenderWindow::~RenderWindow()
{
    rhi::Device* device = m_device->Raw();
    // Pools, fences and images may still be in use by submitted frames.
    device->WaitIdle();
    for (rhi::CommandPool*& pool : m_pools)
        device->DestroyCommandPool(pool);
    for (rhi::Fence*& fence : m_fences)
        device->DestroyFence(fence);
    device->DestroySwapChain(m_swapChain);
    device->DestroySurface(m_surface);
    m_data.Reset();
}

bool RenderWindow::ResizeSwapChain(u32 width, u32 height)
{
    m_device->Raw()->WaitIdle();
    // On failure the flag stays set and the recorded size stays old, so the next CheckResize or
    // BeginFrame tries again.
    m_needsResize = m_swapChain->Resize(width, height) != rhi::kStatusOk;
    if (m_needsResize)
        return false;
    // The old images are gone, and a new one could have the address of an old one and wrongly
    // count as already drawn.
    m_drawnImages.Clear();
    m_width = width;
    m_height = height;
    return true;
}

void RenderWindow::CheckResize()
{
    if (m_swapChain == nullptr)
        return;
    u32 const width = m_window->PixelWidth();
    u32 const height = m_window->PixelHeight();
    // A zero size cannot be given to a swap chain; BeginFrame skips frames until it is not.
    if (width == 0 || height == 0)
        return;
    if (m_needsResize || width != m_width || height != m_height)
        ResizeSwapChain(width, height);
}

void RenderWindow::Suspend()
{
    rhi::Device* device = m_device->Raw();
    device->WaitIdle();
    // Nothing here clears m_swapChain by hand: the suspended state, a null swap chain, depends on
    // this call resetting the pointer it is given.
    device->DestroySwapChain(m_swapChain);
    device->DestroySurface(m_surface);
    m_drawnImages.Clear();
}

FrameContext RenderWindow::BeginFrame()
{
    FrameContext frame;
    if (m_window->IsMinimized() || m_window->Width() == 0 || m_window->Height() == 0)
        return frame;

    rhi::Device* device = m_device->Raw();
    if (m_swapChain == nullptr)
    {
        if (device->IsLost())
            return frame;
        // The window stays suspended, and the next BeginFrame checks again.
        if (m_window->Native().window == 0)
            return frame;
        // Whatever was left of an earlier presentation goes first.
        device->DestroySurface(m_surface);
        if (!m_device->MakePresentation(*m_window, m_desc, m_surface, m_swapChain))
            return frame;
        m_drawnImages.Clear();
        m_width = m_window->PixelWidth();
        m_height = m_window->PixelHeight();
    }
    if (device->IsLost())
        return frame;

    u32 const index = m_device->CurrentFrame();
    if (index >= m_pools.Size() || index >= m_fences.Size())
        return frame;
    // The slot's pool is reset below, which is only allowed once its last commands have finished.
    // With two frames in flight, the third frame returns to slot 0 and waits for what the first
    // one signalled.
    if (m_fenceValues[index] != 0)
    {
        profiler::ScopedProfile scope("Render.Acquire.Fence");
        m_fences[index]->Wait(m_fenceValues[index], kNoTimeout);
    }

    if (m_needsResize)
    {
        u32 const width = m_window->PixelWidth();
        u32 const height = m_window->PixelHeight();
        if (width == 0 || height == 0)
            return frame;
        if (!ResizeSwapChain(width, height))
            return frame;
    }

    rhi::Status acquired = rhi::kStatusOk;
    {
        profiler::ScopedProfile scope("Render.Acquire.Image");
        acquired = m_swapChain->AcquireNextImage();
    }
    if (acquired != rhi::kStatusOk)
    {
        // Only this status asks for a resize, done by the next BeginFrame even if the window size
        // is unchanged. Other failures just drop the frame.
        if (acquired == rhi::kStatusOutOfDate)
            m_needsResize = true;
        return frame;
    }

    rhi::CommandPool* pool = m_pools[index];
    pool->Reset();
    rhi::CommandEncoder* encoder = nullptr;
    if (pool->CreateEncoder(encoder) != rhi::kStatusOk || encoder == nullptr)
        return frame;

    rhi::Texture* backbuffer = m_swapChain->CurrentTexture();
    encoder->TransitionTexture(backbuffer, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);

    frame.valid = true;
    frame.window = this;
    frame.frameIndex = index;
    frame.width = m_swapChain->Width();
    frame.height = m_swapChain->Height();
    frame.preRotation = m_swapChain->PreRotation();
    // preRotation counts quarter turns: with 1, a 1080 x 2400 image is drawn as 2400 x 1080, while
    // 0 and 2 keep the sides.
    bool const turned = frame.preRotation == 1 || frame.preRotation == 3;
    frame.drawWidth = turned ? frame.height : frame.width;
    frame.drawHeight = turned ? frame.width : frame.height;
    frame.encoder = encoder;
    frame.pool = pool;
    frame.backbuffer = backbuffer;
    frame.backbufferView = m_swapChain->CurrentTextureView();
    frame.backbufferAlternateView = m_swapChain->CurrentAlternateTextureView();
    frame.backbufferFresh = true;
    // One match in the list is enough to clear the flag. An image is listed when it is first
    // handed out, so it is fresh for one frame only, until a resize or rebuild empties the list.
    for (rhi::Texture const* drawn : m_drawnImages)
        frame.backbufferFresh = frame.backbufferFresh && drawn != backbuffer;
    if (frame.backbufferFresh)
        m_drawnImages.PushBack(backbuffer);
    return frame;
}

void RenderWindow::EndFrame(FrameContext& frame)
{
    // The encoder is nulled at the end, so a second call with the same frame does nothing.
    if (!frame.valid || frame.encoder == nullptr || m_swapChain == nullptr)
        return;
    // A pass left open would make Finish record into a pass.
    frame.EndBackbufferPass();

    frame.encoder->TransitionTexture(frame.backbuffer, rhi::ResourceState::RenderTarget, rhi::ResourceState::Present);
    rhi::CommandBuffer* commands = frame.encoder->Finish();

    u32 const index = frame.frameIndex;
    // Incremented before use, so the first submission signals 1 and 0 keeps its meaning of never
    // submitted. Each slot counts on its own fence.
    u64 const value = ++m_fenceValues[index];
    rhi::Queue* queue = m_device->GfxQueue();
    rhi::CommandBuffer* const buffers[] = {commands};
    // Without a command buffer the span is empty, but the submission still carries the fence and
    // value that the next BeginFrame on this slot waits for.
    queue->SubmitFrame(core::Span<rhi::CommandBuffer* const>(buffers, commands != nullptr ? 1 : 0), *m_swapChain,
                       m_fences[index], value);
    if (m_swapChain->Present(queue) == rhi::kStatusOutOfDate)
        m_needsResize = true;

    // Only the encoder goes here; the pool is reset after the fence wait, when this slot comes
    // round again.
    frame.pool->DestroyEncoder(frame.encoder);
    frame.encoder = nullptr;
}

rhi::RenderPassEncoder* FrameContext::BeginBackbufferPass(rhi::ClearColor clear)
{
    return BeginBackbufferPass(clear, backbufferView);
}

rhi::RenderPassEncoder* FrameContext::BeginBackbufferPass(rhi::ClearColor clear, rhi::TextureView* target)
{
    if (encoder == nullptr)
        return nullptr;
    rhi::RenderPassDesc desc;
    desc.colorAttachments[0].view = target;
    desc.colorAttachments[0].loadOp = rhi::LoadOp::Clear;
    desc.colorAttachments[0].storeOp = rhi::StoreOp::Store;
    desc.colorAttachments[0].clearValue = clear;
    desc.colorAttachmentCount = 1;
    // Kept in `pass` so that EndBackbufferPass, or EndFrame if the caller forgets, can close it.
    // An open pass must be ended before another begins, because this overwrites the pointer.
    pass = encoder->BeginRenderPass(desc);
    return pass;
}

void FrameContext::EndBackbufferPass()
{
    if (pass == nullptr)
        return;
    pass->End();
    // Nulling it makes a repeated call harmless, which EndFrame relies on when it ends the pass
    // unconditionally.
    pass = nullptr;
}

void FrameContext::Clear(float r, float g, float b, float a)
{
    // An empty pass is enough, since its load operation does the clearing. Without an encoder no
    // pass is begun.
    BeginBackbufferPass(rhi::ClearColor{r, g, b, a});
    EndBackbufferPass();
}

} // namespace foundation::graphics
