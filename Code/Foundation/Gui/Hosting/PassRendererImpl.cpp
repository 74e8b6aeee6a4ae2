/*
 * Turns a scene root into draw commands for a render pass, finding or making the vector renderer
 * that fits the pass. A frame starts with BeginFrame, which rearms the single bake and the frame
 * start of each renderer. RecordBakes and Prepare then run while no pass is open, if bakes and
 * opacity layers are wanted, and Draw replays the prepared slice inside the pass. The vector
 * context is shared by all roots, so Prepare sets it up again for each one, while renderers, baker
 * and registered textures live on between frames.
 */
#include "Foundation/Gui/Hosting/PassRenderer.h"
#include "Foundation/Gui/Hosting/PictureBaker.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Vg/Batch.h"
#include "Foundation/Vg/Context.h"

namespace foundation::gui
{

namespace
{

bool SameKey(GuiPassRenderer::Entry const& entry, GuiPassView const& view)
{
    // Position, size, transform and frame index are left out, so views differing only in those
    // share one renderer.
    return entry.format == view.format && entry.stencilFormat == view.stencilFormat &&
           entry.sampleCount == view.sampleCount && entry.blendSpace == view.blendSpace;
}

} // namespace

// The frame count is raised to at least 1 because slots are computed modulo it.
GuiPassRenderer::GuiPassRenderer(core::IAllocator& allocator, rhi::Device& device, core::u32 framesInFlight,
                                 fonts::IFontService* fonts, VgShaderSet const& shaders,
                                 rhi::TextureFormat bakeFormat, vg::renderer::VGBlendSpace bakeBlendSpace)
    : m_allocator(allocator), m_device(device), m_framesInFlight(framesInFlight > 1 ? framesInFlight : 1),
      m_shaders(shaders), m_context(core::MakeUnique<vg::VGContext>(allocator, fonts)), m_entries(allocator),
      m_textures(allocator)
{
    // Unusable shaders leave the baker and its setup null; RendererFor then returns null and
    // Prepare gives nothing to draw.
    if (!m_shaders.IsUsable())
        return;
    // Each feature needs both shaders of its pair; one alone leaves it off.
    m_context->SetPerPixelGradients(m_shaders.gradRadial != nullptr && m_shaders.gradConic != nullptr);
    m_context->SetAnalyticBoxes(m_shaders.boxVertex != nullptr && m_shaders.boxPixel != nullptr);
    m_baker = core::MakeUnique<GpuPictureBaker>(allocator, allocator, device, fonts);
    m_bakeSetup = core::MakeUnique<PictureBakerSetup>(allocator);
    PictureBakerSetup& setup = *m_bakeSetup;
    setup.vertex = m_shaders.vertex;
    setup.pixel = m_shaders.pixel;
    setup.gradRadial = m_shaders.gradRadial;
    setup.gradConic = m_shaders.gradConic;
    setup.distanceField = m_shaders.distanceField;
    setup.format = bakeFormat;
    setup.blendSpace = bakeBlendSpace;
    setup.framesInFlight = m_framesInFlight;
    // Without a baker pictures are drawn as vectors.
    if (m_baker->Initialize(setup) != 0)
        m_baker.Reset();
}

GuiPassRenderer::~GuiPassRenderer()
{
    if (!m_entries.IsEmpty() || m_baker)
        m_device.WaitIdle();
    for (core::UniquePtr<Entry>& entry : m_entries)
    {
        // RemoveTarget calls into the renderer to unregister baked textures, so it comes before
        // Dispose.
        if (m_baker)
            m_baker->RemoveTarget(*entry);
        entry->Dispose();
    }
    if (m_baker)
        m_baker->Dispose();
    m_entries.Clear();
    m_baker.Reset();
    m_textures.Clear();
    m_context.Reset();
}

void GuiPassRenderer::SetFontService(fonts::IFontService* fonts)
{
    m_context->SetFontService(fonts);
    if (m_baker)
        m_baker->SetFontService(fonts);
}

void GuiPassRenderer::BeginFrame()
{
    ++m_frameCounter;
    m_bakesRecorded = false;
}

bool GuiPassRenderer::RecordBakes(rhi::CommandEncoder& encoder, core::u32 frameIndex)
{
    // A second call in the same frame does not reach the baker, so the clock that ages unused
    // pictures advances at most once per frame.
    if (!m_baker || m_bakesRecorded)
        return false;
    m_bakesRecorded = true;
    return m_baker->Record(encoder, static_cast<int>(frameIndex % m_framesInFlight));
}

GuiPassRenderer::Entry* GuiPassRenderer::FindRenderer(GuiPassView const& view) const
{
    for (core::UniquePtr<Entry> const& entry : m_entries)
        if (SameKey(*entry, view))
            return entry.Get();
    return nullptr;
}

GuiPassRenderer::Entry* GuiPassRenderer::RendererFor(GuiPassView const& view)
{
    Entry* entry = FindRenderer(view);
    if (entry == nullptr)
    {
        if (!m_shaders.IsUsable())
            return nullptr;
        core::UniquePtr<Entry> made = core::MakeUnique<Entry>(m_allocator, m_allocator);
        vg::renderer::VGTargetConfig config;
        config.samples = view.sampleCount > 1 ? view.sampleCount : 1;
        config.stencilFormat = view.stencilFormat;
        config.blendSpace = view.blendSpace;
        VgShaderSet const& s = m_shaders;
        if (made->Initialize(m_device, *s.vertex, *s.pixel, view.format, static_cast<int>(m_framesInFlight),
                             s.distanceField, s.gradRadial, s.gradConic, config, s.shadow, s.boxVertex, s.boxPixel,
                             s.layer, s.blurVertex, s.blurPixel) != 0)
        {
            // Nothing is cached on failure, so the next call with this view tries again.
            made->Dispose();
            return nullptr;
        }
        made->format = view.format;
        made->stencilFormat = view.stencilFormat;
        // The count is stored as given, not as config.samples: a view asking for 0 would otherwise
        // never match its entry and would get a new renderer on each call.
        made->sampleCount = view.sampleCount;
        made->blendSpace = view.blendSpace;
        if (m_baker)
        {
            // Pictures are baked in the blend space of the passes that draw
            // them: a picture blended in linear light and read back as
            // stored values (or the other way round) is wrong at its edges.
            // Until something is baked the baker follows the first renderer.
            if (m_entries.IsEmpty() && m_baker->Generation() == 0 && m_bakeSetup->blendSpace != view.blendSpace)
            {
                // Encoded takes UNORM, so blending works on the stored values; Linear takes sRGB,
                // so the GPU decodes before blending and encodes after. This also replaces the
                // format passed to the constructor.
                bool const encoded = view.blendSpace == vg::renderer::VGBlendSpace::Encoded;
                m_bakeSetup->blendSpace = view.blendSpace;
                m_bakeSetup->format =
                    encoded ? rhi::TextureFormat::RGBA8Unorm : rhi::TextureFormat::RGBA8UnormSrgb;
                // A failure leaves the baker unready: pictures stay vectors
                // (the context keeps its pointer to it).
                m_baker->Initialize(*m_bakeSetup);
            }
            m_baker->AddTarget(*made);
        }
        for (Texture const& texture : m_textures)
            made->RegisterExternalTexture(texture.image, texture.view);
        // The entry sits behind a UniquePtr, so this pointer, the baker's target pointer and the
        // one in Prepared survive growth of m_entries.
        entry = made.Get();
        m_entries.PushBack(std::move(made));
    }
    // The first use in a frame starts the renderer's frame; later views sharing it skip this. A
    // new entry holds the largest u64, so it is started at once, even before the first BeginFrame.
    if (entry->lastFrame != m_frameCounter)
    {
        entry->BeginFrame(static_cast<int>(view.frameIndex % m_framesInFlight));
        entry->lastFrame = m_frameCounter;
    }
    return entry;
}

GuiPassRenderer::Prepared GuiPassRenderer::Prepare(SceneRoot& root, GuiPassView const& view,
                                                   rhi::CommandEncoder* encoder)
{
    Prepared result;
    result.view = view;
    if (!m_shaders.IsUsable() || view.width == 0 || view.height == 0)
        return result;
    Entry* entry = RendererFor(view);
    if (entry == nullptr)
        return result;
    bool const stencilFills =
        view.stencilFormat != rhi::TextureFormat::Undefined && entry->StencilFillsSupported();
    // Layers are recorded on the encoder itself, so the context is told to use them only when
    // there is one.
    bool const layers = m_shaders.layer != nullptr && encoder != nullptr;
    vg::VGContext& vg = *m_context;
    // The context still holds the previous root's settings and batch, so what varies by view is
    // set again before DrawFrame.
    vg.SetStencilFills(stencilFills);
    vg.SetLayers(layers);
    vg.Clear();
    vg.SetTransform(view.transform);
    DrawContext draw(vg, 1.0f);
    root.DrawFrame(draw);
    vg::VGBatch& batch = vg.GetBatch();
    // The renderer is still null here, which Draw takes as nothing to do.
    if (batch.CommandCount() == 0)
        return result;
    int const slot = static_cast<int>(view.frameIndex % m_framesInFlight);
    // The batch belongs to the shared context and is cleared by the next Prepare, so it is turned
    // into a slice now.
    result.slice = entry->Prepare(batch, slot, view.width, view.height);
    result.renderer = entry;
    if (layers)
        entry->RenderLayers(*encoder, slot, result.slice);
    return result;
}

void GuiPassRenderer::Draw(rhi::RenderPassEncoder& pass, Prepared const& prepared)
{
    if (prepared.renderer == nullptr)
        return;
    GuiPassView const& view = prepared.view;
    prepared.renderer->Render(pass, view.x, view.y, view.width, view.height,
                              static_cast<int>(view.frameIndex % m_framesInFlight), prepared.slice);
}

void GuiPassRenderer::DrawInPass(SceneRoot& root, rhi::RenderPassEncoder& pass, GuiPassView const& view)
{
    Draw(pass, Prepare(root, view, nullptr));
}

void GuiPassRenderer::RegisterTexture(image::ImageData const* image, rhi::TextureView* view)
{
    if (image == nullptr || view == nullptr)
        return;
    // Dropping an older pair first keeps each image in the list at most once, which lets
    // UnregisterTexture stop at its first match.
    UnregisterTexture(image);
    m_textures.PushBack(Texture{image, view});
    for (core::UniquePtr<Entry>& entry : m_entries)
        entry->RegisterExternalTexture(image, view);
}

void GuiPassRenderer::UnregisterTexture(image::ImageData const* image)
{
    for (usize i = 0; i < m_textures.Size(); ++i)
    {
        if (m_textures[i].image != image)
            continue;
        for (core::UniquePtr<Entry>& entry : m_entries)
            entry->UnregisterExternalTexture(image);
        m_textures.RemoveAt(i);
        return;
    }
}

} // namespace foundation::gui
