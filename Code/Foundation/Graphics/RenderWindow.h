#pragma once
// What the graphics device keeps for every shell window drawn to: a surface,
// a swap chain, and one command pool and fence per frame in flight; and the
// FrameContext handed to the application for each acquired image.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Graphics/GraphicsDevice.h"

namespace foundation::graphics
{

using core::u64;

struct RenderWindowDesc
{
    rhi::TextureFormat format = rhi::TextureFormat::BGRA8UnormSrgb;
    rhi::PresentMode presentMode = rhi::PresentMode::Fifo;
    u32 bufferCount = 2;
    bool preRotate = true;
};

// Per-window state a client (the GUI host) attaches; only destroyed here.
class IRenderWindowData
{
public:
    virtual ~IRenderWindowData() = default;
};

class RenderWindow;

struct FrameContext
{
    // False: no frame this time, and nothing else is set.
    bool valid = false;
    RenderWindow* window = nullptr;
    u32 frameIndex = 0;
    u32 width = 0;
    u32 height = 0;
    u32 preRotation = 0;
    // width and height swapped for one or three quarter turns.
    u32 drawWidth = 0;
    u32 drawHeight = 0;
    // The back buffer is already in the RenderTarget state.
    rhi::CommandEncoder* encoder = nullptr;
    rhi::CommandPool* pool = nullptr;
    rhi::Texture* backbuffer = nullptr;
    rhi::TextureView* backbufferView = nullptr;
    rhi::TextureView* backbufferAlternateView = nullptr;
    rhi::RenderPassEncoder* pass = nullptr;
    // The image has not been drawn since the swap chain made it: nothing of
    // an earlier frame is in it for a first pass to keep.
    bool backbufferFresh = false;

    // Null without an encoder.
    rhi::RenderPassEncoder* BeginBackbufferPass(rhi::ClearColor clear);
    rhi::RenderPassEncoder* BeginBackbufferPass(rhi::ClearColor clear, rhi::TextureView* target);
    void EndBackbufferPass();
    void Clear(float r, float g, float b, float a);
};

// States: presenting, needing a resize, or suspended (no swap chain, after
// the application went to the background; BeginFrame rebuilds it).
class RenderWindow
{
public:
    RenderWindow(GraphicsDevice& device, shell::IWindow& window, RenderWindowDesc const& desc, rhi::Surface* surface,
                 rhi::SwapChain* swapChain, core::Array<rhi::CommandPool*> pools, core::Array<rhi::Fence*> fences);
    RenderWindow(RenderWindow const&) = delete;
    RenderWindow& operator=(RenderWindow const&) = delete;
    // Waits for idle; destroys the pools, fences, swap chain, surface and data.
    ~RenderWindow();

    // Invalid while minimized, suspended without a native window, lost, or
    // when the image cannot be acquired.
    FrameContext BeginFrame();
    // Submits and presents a valid frame; does nothing for an invalid one.
    void EndFrame(FrameContext& frame);

    // The check the host makes before BeginFrame: a changed non-zero pixel
    // size, or a pending resize, waits for idle and resizes the swap chain.
    void CheckResize();
    // Entering the background: waits for idle, destroys the swap chain and surface.
    void Suspend();

    bool IsSuspended() const noexcept { return m_swapChain == nullptr; }
    bool NeedsResize() const noexcept { return m_needsResize; }
    shell::IWindow& Window() noexcept { return *m_window; }
    rhi::SwapChain* Swap() noexcept { return m_swapChain; }
    rhi::Surface* GetSurface() noexcept { return m_surface; }
    // The window's pixel size when the swap chain was last sized.
    u32 SizedWidth() const noexcept { return m_width; }
    u32 SizedHeight() const noexcept { return m_height; }
    // What the frame in flight `index` last signalled, 0 before its first frame.
    u64 FenceValue(u32 index) const noexcept { return index < m_fenceValues.Size() ? m_fenceValues[index] : 0; }
    rhi::Fence* FrameFence(u32 index) const noexcept { return index < m_fences.Size() ? m_fences[index] : nullptr; }
    rhi::CommandPool* FramePool(u32 index) const noexcept { return index < m_pools.Size() ? m_pools[index] : nullptr; }

    IRenderWindowData* Data() noexcept { return m_data.Get(); }
    // Destroys the previous data.
    void SetData(core::UniquePtr<IRenderWindowData> data)
    {
        m_data = static_cast<core::UniquePtr<IRenderWindowData>&&>(data);
    }

private:
    bool ResizeSwapChain(u32 width, u32 height);

    GraphicsDevice* m_device;
    shell::IWindow* m_window;
    RenderWindowDesc m_desc;
    rhi::Surface* m_surface;
    rhi::SwapChain* m_swapChain;
    bool m_needsResize = false;
    core::Array<rhi::CommandPool*> m_pools;
    core::Array<rhi::Fence*> m_fences;
    core::Array<u64> m_fenceValues;
    u32 m_width = 0;
    u32 m_height = 0;
    core::UniquePtr<IRenderWindowData> m_data;
    // The swap chain's images drawn so far; emptied when its images are remade.
    core::Array<rhi::Texture const*> m_drawnImages;
};

} // namespace foundation::graphics
