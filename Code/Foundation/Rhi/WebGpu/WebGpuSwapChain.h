/*
 * Keeps one frame's surface texture at a time behind a fixed texture and view pair that is
 * rewrapped on each acquire. Initialize stores the borrowed handles and configures the surface;
 * frames then alternate AcquireNextImage and Present, with Resize in between when the window
 * changes. The current texture getters return null unless an image is held.
 */
#pragma once
// The swap chain over a window surface: configures it (format, present mode,
// usage), acquires the surface texture each frame as a wrapped texture with
// a view, and presents it.
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/WebGpu/WebGpuApi.h"
#include "Foundation/Rhi/WebGpu/WebGpuResources.h"
#include "Foundation/Rhi/WebGpu/WebGpuSurface.h"

namespace foundation::rhi::webgpu
{

class WebGpuQueue;

class WebGpuSwapChain final : public SwapChain
{
public:
    // The view is built on the address of its sibling m_texture, so a copied object would have a
    // view tied to the source's texture.
    WebGpuSwapChain() noexcept : m_texture(TextureDesc{}), m_view(&m_texture, TextureViewDesc{}) {}

    int Initialize(WebGpuApi const* api, WGPUAdapter adapter, WGPUDevice device, WebGpuQueue* graphicsQueue,
                   WebGpuSurface* surface, SwapChainDesc const& desc);
    int Configure(u32 width, u32 height);
    void Cleanup();
    void DropCurrent();
    bool SupportsUsage(WGPUFlags usage);
    WGPUPresentMode SupportedPresentMode(PresentMode mode);

    TextureFormat Format() const override { return m_format; }
    u32 Width() const override { return m_width; }
    u32 Height() const override { return m_height; }
    u32 BufferCount() const override { return m_bufferCount; }
    // Counts successful acquires, so with three buffers the first image has index 1, then 2, then
    // 0; a zero count skips the modulo.
    u32 CurrentImageIndex() const override { return m_bufferCount == 0 ? 0 : u32(m_acquired % m_bufferCount); }
    Status AcquireNextImage() override;
    Texture* CurrentTexture() override { return m_held ? &m_texture : nullptr; }
    TextureView* CurrentTextureView() override { return m_held ? &m_view : nullptr; }
    TextureFormat AlternateViewFormat() const override { return TextureFormat::Undefined; }
    TextureView* CurrentAlternateTextureView() override { return nullptr; }
    u32 PreRotation() const override { return 0; }
    Status Present(Queue* queue) override;
    Status Resize(u32 width, u32 height) override;

    bool Configured() const noexcept { return m_configured; }

    static TextureFormat BaseColorFormat(TextureFormat format) noexcept;
    static TextureFormat SrgbColorFormat(TextureFormat format) noexcept;

private:
    WebGpuApi const* m_api = nullptr;
    WGPUAdapter m_adapter = nullptr;
    WGPUDevice m_device = nullptr;
    WebGpuQueue* m_queue = nullptr;
    WebGpuSurface* m_surface = nullptr;
    // Starts as the requested format and is overwritten by the negotiated one.
    TextureFormat m_format = TextureFormat::Undefined;
    PresentMode m_presentMode = PresentMode::Fifo;
    u32 m_width = 0;
    u32 m_height = 0;
    u32 m_bufferCount = 0;
    u64 m_acquired = 0;
    bool m_configured = false;
    bool m_held = false;
    // Reference owned from acquire until DropCurrent releases it.
    WGPUTexture m_surfaceTexture = nullptr;
    WebGpuTexture m_texture;
    WebGpuTextureView m_view;
};

} // namespace foundation::rhi::webgpu
