/*
 * Finds a stencil format the device accepts and keeps a pair of colour and stencil textures of
 * equal size and sample count for a pass. Configure comes first, as it sets the device, sample
 * count and format that Create needs; BeginPass then needs a successful Create. Each failed or
 * repeated Create goes through ReleaseTargets, so the object holds either a full set of targets or
 * none.
 */
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Vg/Renderer/PassTargets.h"

namespace foundation::vg::renderer
{

// Probes by really creating a tiny texture of each format in turn, so the answer holds for this
// sample count too. The order of the list is the order of preference.
rhi::TextureFormat PickStencilCapableFormat(rhi::Device& device, u32 samples)
{
    rhi::TextureFormat const formats[3] = {rhi::TextureFormat::Depth24PlusStencil8,
                                           rhi::TextureFormat::Depth32FloatStencil8, rhi::TextureFormat::Stencil8};
    for (rhi::TextureFormat const format : formats)
    {
        rhi::TextureDesc desc;
        desc.dimension = rhi::TextureDimension::D2;
        desc.format = format;
        desc.width = 4;
        desc.height = 4;
        desc.mipLevels = 1;
        desc.sampleCount = samples < 1 ? 1 : samples;
        desc.usage = rhi::TextureUsage::DepthStencil;
        desc.label = u8"VG stencil probe";
        rhi::Texture* texture = nullptr;
        if (device.CreateTexture(desc, texture) == core::ErrorCode::Ok && texture != nullptr)
        {
            // Only the success of the creation matters, so the probe is destroyed at once.
            device.DestroyTexture(texture);
            return format;
        }
    }
    return rhi::TextureFormat::Undefined;
}

void VGPassTargets::Configure(rhi::Device& device, u32 samples)
{
    // Comes before the device is replaced, because the old targets must be destroyed by the device
    // that made them.
    ReleaseTargets();
    m_device = &device;
    m_samples = samples;
    m_stencilFormat = PickStencilCapableFormat(device, samples);
}

VGTargetConfig VGPassTargets::ConfigFor(VGBlendSpace blendSpace) const
{
    VGTargetConfig config;
    config.blendSpace = blendSpace;
    if (m_device != nullptr)
    {
        // Falls back to one sample when no stencil format was found, since Create then refuses to
        // make multisampled targets: a request for 4 gives 1. A request for 0 also gives 1.
        config.samples = m_stencilFormat != rhi::TextureFormat::Undefined && m_samples > 0 ? m_samples : 1;
        config.stencilFormat = m_stencilFormat;
    }
    return config;
}

// Drops the old targets before checking its arguments, so a call with a zero size returns false
// and leaves none.
bool VGPassTargets::Create(rhi::TextureFormat format, u32 width, u32 height)
{
    ReleaseTargets();
    if (width == 0 || height == 0 || m_device == nullptr || m_stencilFormat == rhi::TextureFormat::Undefined)
        return false;
    u32 const samples = m_samples < 1 ? 1 : m_samples;
    rhi::TextureDesc color = rhi::TextureDesc::RenderTarget(format, width, height, samples, u8"VG MSAA color");
    color.usage = rhi::TextureUsage::RenderTarget;
    rhi::TextureDesc stencil = rhi::TextureDesc::RenderTarget(m_stencilFormat, width, height, samples, u8"VG stencil");
    stencil.usage = rhi::TextureUsage::DepthStencil;
    // The second texture is tried only if the first succeeded; whatever was made before a failure
    // is freed by ReleaseTargets below.
    bool ok = m_device->CreateTexture(color, m_colorTexture) == core::ErrorCode::Ok &&
              m_device->CreateTexture(stencil, m_stencilTexture) == core::ErrorCode::Ok;
    if (ok)
    {
        rhi::TextureViewDesc colorView;
        colorView.format = format;
        colorView.label = u8"VG MSAA color";
        rhi::TextureViewDesc stencilView;
        stencilView.format = m_stencilFormat;
        stencilView.label = u8"VG stencil";
        ok = m_device->CreateTextureView(m_colorTexture, colorView, m_colorView) == core::ErrorCode::Ok &&
             m_device->CreateTextureView(m_stencilTexture, stencilView, m_stencilView) == core::ErrorCode::Ok;
    }
    if (!ok)
    {
        ReleaseTargets();
        return false;
    }
    // Recorded only on success, so the stored size always describes live targets.
    m_colorFormat = format;
    m_width = width;
    m_height = height;
    return true;
}

// Needs an earlier successful Create, whose format it reuses. If the new targets can't be made the
// old ones are already gone, and further calls return false until Create succeeds.
bool VGPassTargets::Resize(u32 width, u32 height)
{
    if (!HasTargets())
        return false;
    if (width == m_width && height == m_height)
        return true;
    return Create(m_colorFormat, width, height);
}

// A zero size, as from a minimised window, asks for no resize, so the present targets are kept.
bool VGPassTargets::NeedsResize(u32 width, u32 height) const
{
    return width != 0 && height != 0 && HasTargets() && (width != m_width || height != m_height);
}

bool VGPassTargets::Matches(u32 width, u32 height) const
{
    return HasTargets() && width == m_width && height == m_height;
}

void VGPassTargets::ReleaseTargets()
{
    // Without targets the device is not touched: it may be gone by now.
    bool const any = m_colorView != nullptr || m_stencilView != nullptr || m_colorTexture != nullptr ||
                     m_stencilTexture != nullptr;
    if (m_device != nullptr && any)
    {
        // Views go before the textures they look into.
        m_device->DestroyTextureView(m_colorView);
        m_device->DestroyTextureView(m_stencilView);
        m_device->DestroyTexture(m_colorTexture);
        m_device->DestroyTexture(m_stencilTexture);
    }
    // Cleared handles make a second call harmless. The device and both formats are kept, so Create
    // and Resize can follow on from here.
    m_colorView = nullptr;
    m_stencilView = nullptr;
    m_colorTexture = nullptr;
    m_stencilTexture = nullptr;
    m_width = 0;
    m_height = 0;
}

void VGPassTargets::Destroy()
{
    ReleaseTargets();
    m_samples = 0;
}

// Only records the transitions and fills in the description; the caller begins the pass. Targets
// must exist, and the state of `resolveTarget` is left to the caller.
rhi::RenderPassDesc VGPassTargets::BeginPass(rhi::CommandEncoder& encoder, rhi::TextureView* resolveTarget,
                                             rhi::ClearColor clear, char8_t const* label)
{
    // Starting from Undefined gives up the last contents, which suits the clears below.
    encoder.TransitionTexture(m_colorTexture, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
    encoder.TransitionTexture(m_stencilTexture, rhi::ResourceState::Undefined, rhi::ResourceState::DepthWrite);
    rhi::RenderPassDesc desc;
    desc.colorAttachmentCount = 1;
    desc.colorAttachments[0].view = m_colorView;
    desc.colorAttachments[0].resolveTarget = resolveTarget;
    desc.colorAttachments[0].loadOp = rhi::LoadOp::Clear;
    // The samples are not needed once resolved, so only the caller's view keeps the picture.
    desc.colorAttachments[0].storeOp = rhi::StoreOp::Discard;
    desc.colorAttachments[0].clearValue = clear;
    rhi::RenderPassDepthStencilAttachment depth;
    depth.view = m_stencilView;
    depth.depthLoadOp = rhi::LoadOp::Clear;
    depth.depthStoreOp = rhi::StoreOp::Discard;
    depth.depthClearValue = 1.0f;
    depth.stencilLoadOp = rhi::LoadOp::Clear;
    depth.stencilStoreOp = rhi::StoreOp::Discard;
    depth.stencilClearValue = 0;
    desc.depthStencilAttachment = depth;
    desc.label = label != nullptr ? core::StringView(label) : core::StringView(u8"VG pass");
    return desc;
}

} // namespace foundation::vg::renderer
