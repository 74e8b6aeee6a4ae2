/*
 * Negotiates format, present mode and usage against what the surface reports, then runs the
 * acquire and present cycle. Configure does the negotiation and is reached from both Initialize
 * and Resize. DropCurrent is the single place where a held frame is let go, and acquire, present,
 * resize and cleanup all pass through it. Int results use 0 for success, and Resize and
 * AcquireNextImage hand such codes on as their Status.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/WebGpu/WebGpuQueue.h"
#include "Foundation/Rhi/WebGpu/WebGpuSwapChain.h"

namespace foundation::rhi::webgpu
{
namespace
{

// The four formats surfaces are read as offering.
TextureFormat FromSurfaceFormat(WGPUTextureFormat format) noexcept
{
    for (TextureFormat known : {TextureFormat::RGBA8Unorm, TextureFormat::RGBA8UnormSrgb, TextureFormat::BGRA8Unorm,
                                TextureFormat::BGRA8UnormSrgb})
    {
        if (ToWgpuTextureFormat(known) == format)
            return known;
    }
    // Any other surface format collapses to Undefined, which the negotiation treats as unusable.
    return TextureFormat::Undefined;
}

char const* SurfaceFormatName(TextureFormat format) noexcept
{
    switch (format)
    {
    case TextureFormat::RGBA8Unorm:
        return "RGBA8Unorm";
    case TextureFormat::RGBA8UnormSrgb:
        return "RGBA8UnormSrgb";
    case TextureFormat::BGRA8Unorm:
        return "BGRA8Unorm";
    case TextureFormat::BGRA8UnormSrgb:
        return "BGRA8UnormSrgb";
    default:
        return "(other)";
    }
}

// The twin with the other channel order and the same sRGB-ness.
TextureFormat ChannelTwin(TextureFormat format) noexcept
{
    switch (format)
    {
    case TextureFormat::RGBA8Unorm:
        return TextureFormat::BGRA8Unorm;
    case TextureFormat::BGRA8Unorm:
        return TextureFormat::RGBA8Unorm;
    case TextureFormat::RGBA8UnormSrgb:
        return TextureFormat::BGRA8UnormSrgb;
    case TextureFormat::BGRA8UnormSrgb:
        return TextureFormat::RGBA8UnormSrgb;
    default:
        return TextureFormat::Undefined;
    }
}

WGPUPresentMode ToWgpuPresentMode(PresentMode mode) noexcept
{
    switch (mode)
    {
    case PresentMode::Immediate:
        return WGPUPresentMode_Immediate;
    case PresentMode::Mailbox:
        return WGPUPresentMode_Mailbox;
    case PresentMode::FifoRelaxed:
        return WGPUPresentMode_FifoRelaxed;
    default:
        return WGPUPresentMode_Fifo;
    }
}

// The surface's capabilities, freed when it goes out of scope.
class Capabilities
{
public:
    Capabilities(WebGpuApi const* api, WGPUSurface surface, WGPUAdapter adapter) : m_api(api)
    {
        m_read = m_api->wgpuSurfaceGetCapabilities(surface, adapter, &m_caps) == WGPUStatus_Success;
    }
    ~Capabilities()
    {
        // The member arrays are freed only after a successful query. Copying is deleted because
        // two copies would free the same arrays.
        if (m_read)
            m_api->wgpuSurfaceCapabilitiesFreeMembers(&m_caps);
    }
    Capabilities(Capabilities const&) = delete;
    Capabilities& operator=(Capabilities const&) = delete;

    bool Read() const noexcept { return m_read; }
    WGPUSurfaceCapabilities const& Get() const noexcept { return m_caps; }
    bool Lists(WGPUPresentMode mode) const noexcept
    {
        for (usize i = 0; i < m_caps.presentModeCount; ++i)
        {
            if (m_caps.presentModes[i] == mode)
                return true;
        }
        return false;
    }
    bool Lists(TextureFormat format) const noexcept
    {
        for (usize i = 0; i < m_caps.formatCount; ++i)
        {
            // Unrecognised surface formats also map to Undefined, so without the second test a
            // request for Undefined would match the first of them.
            if (FromSurfaceFormat(m_caps.formats[i]) == format && format != TextureFormat::Undefined)
                return true;
        }
        return false;
    }

private:
    WebGpuApi const* m_api;
    WGPUSurfaceCapabilities m_caps{};
    bool m_read = false;
};

} // namespace

TextureFormat WebGpuSwapChain::BaseColorFormat(TextureFormat format) noexcept
{
    // Only the two sRGB formats change; everything else passes through, so applying this twice
    // gives the same result as once.
    if (format == TextureFormat::BGRA8UnormSrgb)
        return TextureFormat::BGRA8Unorm;
    if (format == TextureFormat::RGBA8UnormSrgb)
        return TextureFormat::RGBA8Unorm;
    return format;
}

TextureFormat WebGpuSwapChain::SrgbColorFormat(TextureFormat format) noexcept
{
    if (format == TextureFormat::BGRA8Unorm)
        return TextureFormat::BGRA8UnormSrgb;
    if (format == TextureFormat::RGBA8Unorm)
        return TextureFormat::RGBA8UnormSrgb;
    return format;
}

int WebGpuSwapChain::Initialize(WebGpuApi const* api, WGPUAdapter adapter, WGPUDevice device,
                                WebGpuQueue* graphicsQueue, WebGpuSurface* surface, SwapChainDesc const& desc)
{
    m_api = api;
    m_adapter = adapter;
    m_device = device;
    m_queue = graphicsQueue;
    m_surface = surface;
    m_format = desc.format;
    m_presentMode = desc.presentMode;
    m_bufferCount = desc.bufferCount;
    return Configure(desc.width, desc.height);
}

bool WebGpuSwapChain::SupportsUsage(WGPUFlags usage)
{
    Capabilities const caps(m_api, m_surface->Handle(), m_adapter);
    // Tests for overlap: a mask with several bits passes as soon as one of them is offered. A
    // failed query counts as unsupported.
    return caps.Read() && (caps.Get().usages & usage) != 0;
}

WGPUPresentMode WebGpuSwapChain::SupportedPresentMode(PresentMode mode)
{
    Capabilities const caps(m_api, m_surface->Handle(), m_adapter);
    WGPUPresentMode const wanted = ToWgpuPresentMode(mode);
    if (!caps.Read())
        return WGPUPresentMode_Fifo;
    if (caps.Lists(wanted))
        return wanted;
    // Falls back to the other mode that does not queue frames before settling for Fifo. With Fifo
    // and Mailbox listed, a request for Immediate yields Mailbox, while FifoRelaxed yields Fifo.
    // Fifo needs no lookup because WebGPU requires every presentable surface to support it.
    if ((wanted == WGPUPresentMode_Immediate || wanted == WGPUPresentMode_Mailbox) &&
        caps.Lists(WGPUPresentMode_Mailbox))
        return WGPUPresentMode_Mailbox;
    return WGPUPresentMode_Fifo;
}

int WebGpuSwapChain::Configure(u32 width, u32 height)
{
    m_width = width;
    m_height = height;
    // A zero extent, as from a minimised window, cannot be configured in WebGPU. The size is
    // recorded and success returned, with the surface and m_configured left as they were.
    if (width == 0 || height == 0)
        return 0;
    WGPUFlags usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopyDst;
    // Copying out of the surface is optional, so it is requested only when offered; asking for an
    // unsupported usage would make the configuration invalid.
    if (SupportsUsage(WGPUTextureUsage_CopySrc))
        usage |= WGPUTextureUsage_CopySrc;
    WGPUPresentMode const presentMode = SupportedPresentMode(m_presentMode);

    {
        Capabilities const caps(m_api, m_surface->Handle(), m_adapter);
        // If the query fails, negotiation is skipped and the surface is configured with m_format
        // unchanged.
        if (caps.Read())
        {
            if (caps.Get().formatCount == 0)
            {
                LogError("[webgpu] this adapter cannot present to the window surface - set ENV_WEBGPU_ADAPTER=<index> "
                         "(adapter list logged at startup)");
                return 6;
            }
            TextureFormat chosen = m_format;
            // Preference runs from the exact format, to its channel twin, to the first recognised
            // entry. For a BGRA8UnormSrgb request against RGBA8Unorm and RGBA8UnormSrgb, the twin
            // RGBA8UnormSrgb wins although it is listed second, which keeps the sRGB encoding. If
            // no entry is recognised, the request stands.
            if (!caps.Lists(m_format))
            {
                TextureFormat const twin = ChannelTwin(m_format);
                if (twin != TextureFormat::Undefined && caps.Lists(twin))
                {
                    chosen = twin;
                }
                else
                {
                    for (usize i = 0; i < caps.Get().formatCount; ++i)
                    {
                        TextureFormat const listed = FromSurfaceFormat(caps.Get().formats[i]);
                        if (listed != TextureFormat::Undefined)
                        {
                            chosen = listed;
                            break;
                        }
                    }
                }
            }
            LogInfof("[RHI] swapchain surface format: requested %s, negotiated %s", SurfaceFormatName(m_format),
                     SurfaceFormatName(chosen));
            if (!IsSrgbFormat(chosen))
                LogWarningf("[RHI] swapchain negotiated a NON-sRGB format (%s) - the surface offered no sRGB target; "
                            "output may look washed out where the final pass assumes encode-on-write",
                            SurfaceFormatName(chosen));
            // Stored back so that Format() and the per-frame texture and view agree with the
            // configured surface. A later Resize negotiates from this value, not from the format
            // first requested.
            m_format = chosen;
        }
    }

    WGPUSurfaceConfiguration configuration{};
    configuration.device = m_device;
    configuration.format = ToWgpuTextureFormat(m_format);
    configuration.usage = usage;
    configuration.width = width;
    configuration.height = height;
    configuration.alphaMode = WGPUCompositeAlphaMode_Auto;
    configuration.presentMode = presentMode;
    m_api->wgpuSurfaceConfigure(m_surface->Handle(), &configuration);
    m_configured = true;
    return 0;
}

// Lets go of the view before the texture it was made from, then empties the wrapper while keeping
// its description. Calling it with nothing held is harmless to the surface texture, since the null
// check skips the release.
void WebGpuSwapChain::DropCurrent()
{
    m_view.Release();
    if (m_surfaceTexture != nullptr)
        m_api->wgpuTextureRelease(m_surfaceTexture);
    m_surfaceTexture = nullptr;
    m_texture.WrapExternal(m_api, nullptr, m_texture.Desc());
    m_held = false;
}

Status WebGpuSwapChain::AcquireNextImage()
{
    // A frame acquired but never presented is released here, before the next one is requested.
    DropCurrent();
    WGPUSurfaceTexture current{};
    m_api->wgpuSurfaceGetCurrentTexture(m_surface->Handle(), &current);
    if (current.status != WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal &&
        current.status != WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal)
    {
        // A failed acquire may still carry a texture reference, which must be released here
        // because it never reaches m_surfaceTexture.
        if (current.texture != nullptr)
            m_api->wgpuTextureRelease(current.texture);
        // Outdated and lost are reported as out of date, so the caller can tell them from other
        // failures such as a timeout.
        bool const outOfDate = current.status == WGPUSurfaceGetCurrentTextureStatus_Outdated ||
                               current.status == WGPUSurfaceGetCurrentTextureStatus_Lost;
        return outOfDate ? kStatusOutOfDate : kStatusUnknown;
    }
    // Ownership is recorded before the view is made, so the DropCurrent on the failure path below
    // also releases this texture.
    m_surfaceTexture = current.texture;
    u32 const width = m_api->wgpuTextureGetWidth(current.texture);
    u32 const height = m_api->wgpuTextureGetHeight(current.texture);
    // The texture's real size wins over the configured one: if 1280x720 was configured and the
    // texture is 1284x720, Width() reports 1284 from here on. A zero reading is ignored.
    if (width != 0 && height != 0 && (width != m_width || height != m_height))
    {
        m_width = width;
        m_height = height;
    }
    TextureDesc desc;
    desc.dimension = TextureDimension::D2;
    desc.format = m_format;
    desc.width = m_width;
    desc.height = m_height;
    desc.usage = TextureUsage::RenderTarget;
    m_texture.WrapExternal(m_api, current.texture, desc);
    TextureViewDesc view;
    view.format = m_format;
    view.dimension = TextureViewDimension::D2;
    int const made = m_view.Reinitialize(m_api, view);
    if (made != 0)
    {
        DropCurrent();
        return made;
    }
    // Set only once texture and view are both usable, since the getters and Present rely on it.
    // The counter moves here too, so failed acquires do not advance the image index.
    m_held = true;
    ++m_acquired;
    return kStatusOk;
}

Status WebGpuSwapChain::Present(Queue*)
{
    if (!m_held)
        return kStatusInvalidArgument;
    // Presenting comes before the drop, while the frame is still held. The drop then happens
    // whatever the status, so a failed present also needs a fresh acquire. The queue argument is
    // not used.
    WGPUStatus const status = m_api->wgpuSurfacePresent(m_surface->Handle());
    DropCurrent();
    return status == WGPUStatus_Success ? kStatusOk : kStatusUnknown;
}

Status WebGpuSwapChain::Resize(u32 width, u32 height)
{
    // The held texture belongs to the old configuration, so it is released before the surface is
    // configured again.
    DropCurrent();
    return Configure(width, height);
}

void WebGpuSwapChain::Cleanup()
{
    // Needs the surface handle still alive, so it must run before the WebGpuSurface is released.
    // Clearing m_configured makes a second call skip the unconfigure.
    DropCurrent();
    if (m_configured)
        m_api->wgpuSurfaceUnconfigure(m_surface->Handle());
    m_configured = false;
}

} // namespace foundation::rhi::webgpu
