#pragma once
// One GUI root rendered into a texture of its own, synchronously and outside
// the frame, to be used as a texture or read back as a picture. The window
// host lends the device, fonts, shaders, style manager, picture baker and
// clear colour.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Graphics/ScreenshotCapture.h"
#include "Foundation/Vg/Renderer/PassTargets.h"

namespace foundation::image
{
class Image;
}

namespace foundation::vg
{
class VGContext;
}

namespace foundation::gui
{

class GuiHost;
class SceneRoot;

class GuiOffscreen
{
public:
    static constexpr core::u32 kSamples = 4;

    // Milliseconds.
    struct Times
    {
        double draw = 0.0;
        double prepare = 0.0;
        // Layers, the pass, submission and the wait.
        double render = 0.0;
    };

    GuiOffscreen(core::IAllocator& allocator, GuiHost& host, core::u32 width, core::u32 height,
                 rhi::TextureFormat format, vg::renderer::VGBlendSpace blendSpace);
    // Waits for the device first.
    ~GuiOffscreen();
    GuiOffscreen(GuiOffscreen const&) = delete;
    GuiOffscreen& operator=(GuiOffscreen const&) = delete;

    bool IsReady() const noexcept { return m_ready; }
    core::u32 Width() const noexcept { return m_width; }
    core::u32 Height() const noexcept { return m_height; }
    rhi::Texture* Texture() const noexcept { return m_texture; }
    // Drew multisampled with stencil clipping.
    bool Multisampled() const noexcept { return m_targets.Matches(m_width, m_height); }

    // Renders into the texture; times may be null.
    bool Draw(SceneRoot& root, Times* times);
    // Renders and reads the texture back into `out`.
    bool Picture(SceneRoot& root, core::StringView label, image::Image* out, Times* times);
    bool Render(SceneRoot& root, core::StringView label, image::Image* out, Times* times);
    // The host's clear colour as the pass clears with it.
    rhi::ClearColor ClearColor() const;

private:
    core::IAllocator& m_allocator;
    GuiHost& m_host;
    vg::renderer::VGRenderer m_renderer;
    vg::renderer::VGPassTargets m_targets;
    core::UniquePtr<vg::VGContext> m_context;
    rhi::Texture* m_texture = nullptr;
    rhi::TextureView* m_view = nullptr;
    rhi::CommandPool* m_commandPool = nullptr;
    rhi::Fence* m_fence = nullptr;
    core::u64 m_fenceValue = 0;
    rhi::capture::ScreenshotCapture m_capture;
    core::u32 m_width;
    core::u32 m_height;
    rhi::TextureFormat m_format;
    vg::renderer::VGBlendSpace m_blendSpace;
    bool m_ready = false;
};

} // namespace foundation::gui
