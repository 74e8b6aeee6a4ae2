#pragma once
// The multisampled colour and stencil targets of a main vector pass, made at
// the window size and resolved into the caller's view, and the stencil format
// a device can render with.
#include "Foundation/Rhi/Descriptors.h"
#include "Foundation/Vg/Renderer/Renderer.h"

namespace foundation::vg::renderer
{

// The first of D24S8, D32FS8 and S8 the device makes at that sample count; Undefined for none.
rhi::TextureFormat PickStencilCapableFormat(rhi::Device& device, u32 samples);

class VGPassTargets
{
public:
    VGPassTargets() = default;
    ~VGPassTargets() { Destroy(); }
    VGPassTargets(VGPassTargets const&) = delete;
    VGPassTargets& operator=(VGPassTargets const&) = delete;

    void Configure(rhi::Device& device, u32 samples);
    VGTargetConfig ConfigFor(VGBlendSpace blendSpace) const;
    bool Create(rhi::TextureFormat format, u32 width, u32 height);
    bool Resize(u32 width, u32 height);
    bool NeedsResize(u32 width, u32 height) const;
    bool Matches(u32 width, u32 height) const;
    bool IsValid() const noexcept { return m_device != nullptr && m_stencilFormat != rhi::TextureFormat::Undefined; }
    u32 Samples() const noexcept { return m_samples; }
    rhi::TextureFormat StencilFormat() const noexcept { return m_stencilFormat; }
    void ReleaseTargets();
    void Destroy();
    // Transitions the targets and describes a pass resolving into `resolveTarget`.
    rhi::RenderPassDesc BeginPass(rhi::CommandEncoder& encoder, rhi::TextureView* resolveTarget, rhi::ClearColor clear,
                                  char8_t const* label);

    rhi::TextureView* ColorView() const noexcept { return m_colorView; }
    rhi::TextureView* StencilView() const noexcept { return m_stencilView; }

private:
    bool HasTargets() const noexcept { return m_colorTexture != nullptr && m_stencilTexture != nullptr; }

    rhi::Device* m_device = nullptr;
    rhi::Texture* m_colorTexture = nullptr;
    rhi::TextureView* m_colorView = nullptr;
    rhi::Texture* m_stencilTexture = nullptr;
    rhi::TextureView* m_stencilView = nullptr;
    rhi::TextureFormat m_colorFormat = rhi::TextureFormat::Undefined;
    u32 m_samples = 0;
    rhi::TextureFormat m_stencilFormat = rhi::TextureFormat::Undefined;
    u32 m_width = 0;
    u32 m_height = 0;
};

} // namespace foundation::vg::renderer
