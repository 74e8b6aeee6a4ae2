#pragma once
// Draws GUI roots into render passes somebody else owns: one vector renderer
// per target configuration, one shared vector context, and the textures whose
// owners registered them. Work needing an encoder outside a pass (baking,
// opacity layers) happens in Prepare; the pass only replays the slice.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Gui/Hosting/VgShaders.h"
#include "Foundation/Rhi/Descriptors.h"
#include "Foundation/Vg/Renderer/Renderer.h"

namespace foundation::fonts
{
class IFontService;
}

namespace foundation::image
{
class ImageData;
}

namespace foundation::vg
{
class VGContext;
}

namespace foundation::gui
{

class GpuPictureBaker;
class SceneRoot;
struct PictureBakerSetup;

struct GuiPassView
{
    core::i32 x = 0;
    core::i32 y = 0;
    // Either 0: nothing is drawn.
    core::u32 width = 0;
    core::u32 height = 0;
    rhi::TextureFormat format = rhi::TextureFormat::Undefined;
    // Undefined: the pass has no stencil attachment.
    rhi::TextureFormat stencilFormat = rhi::TextureFormat::Undefined;
    // 0 is drawn as 1 but keyed as given.
    core::u32 sampleCount = 1;
    vg::renderer::VGBlendSpace blendSpace = vg::renderer::VGBlendSpace::Linear;
    // The caller's frame-in-flight slot, taken modulo the frames in flight.
    core::u32 frameIndex = 0;
    core::Float4x4 transform = core::Float4x4::Identity();
};

class GuiPassRenderer
{
public:
    struct Prepared
    {
        // Null: nothing to draw.
        vg::renderer::VGRenderer* renderer = nullptr;
        vg::renderer::VGRenderSlice slice;
        GuiPassView view;
    };

    struct Entry : vg::renderer::VGRenderer
    {
        explicit Entry(core::IAllocator& allocator) : VGRenderer(allocator) {}

        rhi::TextureFormat format = rhi::TextureFormat::Undefined;
        rhi::TextureFormat stencilFormat = rhi::TextureFormat::Undefined;
        core::u32 sampleCount = 1;
        vg::renderer::VGBlendSpace blendSpace = vg::renderer::VGBlendSpace::Linear;
        core::u64 lastFrame = ~core::u64(0);
    };

    struct Texture
    {
        image::ImageData const* image = nullptr;
        rhi::TextureView* view = nullptr;
    };

    GuiPassRenderer(core::IAllocator& allocator, rhi::Device& device, core::u32 framesInFlight,
                    fonts::IFontService* fonts, VgShaderSet const& shaders, rhi::TextureFormat bakeFormat,
                    vg::renderer::VGBlendSpace bakeBlendSpace);
    // Waits for the device before any GPU object goes.
    ~GuiPassRenderer();
    GuiPassRenderer(GuiPassRenderer const&) = delete;
    GuiPassRenderer& operator=(GuiPassRenderer const&) = delete;

    bool IsUsable() const noexcept { return m_shaders.IsUsable(); }
    core::u32 FramesInFlight() const noexcept { return m_framesInFlight; }
    // Null when the baker would not initialise; drawables then draw pictures as vectors.
    GpuPictureBaker* Baker() const noexcept { return m_baker.Get(); }
    void SetFontService(fonts::IFontService* fonts);

    void BeginFrame();
    // Once per frame at most; false without a baker.
    bool RecordBakes(rhi::CommandEncoder& encoder, core::u32 frameIndex);
    // A null encoder (inside a pass) renders no opacity layers.
    Prepared Prepare(SceneRoot& root, GuiPassView const& view, rhi::CommandEncoder* encoder);
    void Draw(rhi::RenderPassEncoder& pass, Prepared const& prepared);
    void DrawInPass(SceneRoot& root, rhi::RenderPassEncoder& pass, GuiPassView const& view);

    // Re-registering an image replaces its view; renderers made later get every pair.
    void RegisterTexture(image::ImageData const* image, rhi::TextureView* view);
    void UnregisterTexture(image::ImageData const* image);
    core::usize TextureCount() const noexcept { return m_textures.Size(); }

    // Made on first use; null when the renderer would not initialise.
    Entry* RendererFor(GuiPassView const& view);
    Entry* FindRenderer(GuiPassView const& view) const;
    Entry* Find(GuiPassView const& view) const { return FindRenderer(view); }
    core::usize RendererCount() const noexcept { return m_entries.Size(); }
    vg::VGContext& Context() noexcept { return *m_context; }

private:
    core::IAllocator& m_allocator;
    rhi::Device& m_device;
    core::u32 m_framesInFlight = 1;
    VgShaderSet m_shaders;
    core::UniquePtr<vg::VGContext> m_context;
    core::UniquePtr<GpuPictureBaker> m_baker;
    // What the baker was set up with; it follows the first renderer's blend space.
    core::UniquePtr<PictureBakerSetup> m_bakeSetup;
    core::Array<core::UniquePtr<Entry>> m_entries;
    core::Array<Texture> m_textures;
    core::u64 m_frameCounter = 0;
    bool m_bakesRecorded = false;
};

} // namespace foundation::gui
