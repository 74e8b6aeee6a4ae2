/*
 * Draws a GUI root to a texture in one blocking call. The constructor builds the GPU objects step
 * by step and sets m_ready only at the end; Render refuses to run without it. Draw and Picture
 * both lead to Render, which lays out the root, records its drawing, submits it and waits on the
 * fence before any readback. Because it waits, frame slot 0 is enough. Device, shaders, fonts and
 * picture baker belong to the GuiHost, which must outlive the object.
 */
#include "Foundation/Core/Time/Time.h"
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Gui/Hosting/GuiHost.h"
#include "Foundation/Gui/Hosting/Offscreen.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Vg/Context.h"

namespace foundation::gui
{

namespace
{

// The stopwatch counts nanoseconds, so 2,500,000 gives 2.5.
double Milliseconds(core::Stopwatch const& watch)
{
    return static_cast<double>(watch.Elapsed()) / 1e6;
}

} // namespace

GuiOffscreen::GuiOffscreen(core::IAllocator& allocator, GuiHost& host, core::u32 width, core::u32 height,
                           rhi::TextureFormat format, vg::renderer::VGBlendSpace blendSpace)
    : m_allocator(allocator), m_host(host), m_renderer(allocator), m_width(width), m_height(height),
      m_format(format), m_blendSpace(blendSpace)
{
    rhi::Device* device = host.Graphics().Raw();
    VgShaderSet const& s = host.Shaders();
    // This and the later early returns leave m_ready false. What was created up to then is
    // released by the destructor.
    if (device == nullptr || width == 0 || height == 0 || !s.IsUsable())
        return;
    rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(format, width, height, 1, u8"GUI offscreen");
    // Picture copies the texture out, which needs this usage on top of the render target's.
    desc.usage = desc.usage | rhi::TextureUsage::CopySrc;
    if (device->CreateTexture(desc, m_texture) != core::ErrorCode::Ok)
    {
        // Handles are set back to null on failure because the destructor destroys whatever is not
        // null.
        m_texture = nullptr;
        return;
    }
    rhi::TextureViewDesc viewDesc;
    viewDesc.format = format;
    viewDesc.label = u8"GUI offscreen";
    if (device->CreateTextureView(m_texture, viewDesc, m_view) != core::ErrorCode::Ok)
    {
        m_view = nullptr;
        return;
    }
    if (device->CreateCommandPool(rhi::QueueType::Graphics, m_commandPool) != core::ErrorCode::Ok)
    {
        m_commandPool = nullptr;
        return;
    }
    if (device->CreateFence(0, m_fence) != core::ErrorCode::Ok)
    {
        m_fence = nullptr;
        return;
    }
    m_targets.Configure(*device, kSamples);
    // Starts as a plain config that only carries the blend space. It is replaced only if the
    // multisampled targets could be created, so the renderer's config matches the pass that Render
    // will begin.
    vg::renderer::VGTargetConfig config;
    config.blendSpace = blendSpace;
    if (m_targets.IsValid() && m_targets.Create(format, width, height))
        config = m_targets.ConfigFor(blendSpace);
    // One frame in flight is enough, as each Render waits for its own submission.
    if (m_renderer.Initialize(*device, *s.vertex, *s.pixel, format, 1, s.distanceField, s.gradRadial, s.gradConic,
                              config, s.shadow, s.boxVertex, s.boxPixel, s.layer, s.blurVertex, s.blurPixel) != 0)
        return;
    m_context = core::MakeUnique<vg::VGContext>(allocator, host.FontService());
    m_context->SetPerPixelGradients(s.gradRadial != nullptr && s.gradConic != nullptr);
    m_context->SetAnalyticBoxes(s.boxVertex != nullptr && s.boxPixel != nullptr);
    m_context->SetLayers(s.layer != nullptr);
    m_context->SetStencilFills(m_renderer.StencilFillsSupported());
    // The baker is shared with the host's windows. Without one, the object still becomes ready.
    if (host.EnsureBaker(format, blendSpace))
        host.Baker()->AddTarget(m_renderer);
    m_ready = true;
}

GuiOffscreen::~GuiOffscreen()
{
    rhi::Device* device = m_host.Graphics().Raw();
    if (device == nullptr)
        return;
    // The GPU must be finished before anything below is destroyed.
    device->WaitIdle();
    m_capture.Release(*device);
    // The baker lives on in the host, so it must drop this renderer before the renderer is
    // disposed.
    if (GpuPictureBaker* baker = m_host.Baker())
        baker->RemoveTarget(m_renderer);
    if (m_renderer.IsInitialized())
        m_renderer.Dispose();
    m_targets.Destroy();
    if (m_fence != nullptr)
        device->DestroyFence(m_fence);
    if (m_commandPool != nullptr)
        device->DestroyCommandPool(m_commandPool);
    // The view goes before the texture it looks into.
    if (m_view != nullptr)
        device->DestroyTextureView(m_view);
    if (m_texture != nullptr)
        device->DestroyTexture(m_texture);
    m_context.Reset();
}

// The host's colour is sRGB. Encoded blending clears with it as it is; linear blending needs it
// converted first, so a channel of 0.5 becomes about 0.214.
rhi::ClearColor GuiOffscreen::ClearColor() const
{
    core::Color c = m_host.GetClearColor();
    if (m_blendSpace != vg::renderer::VGBlendSpace::Encoded)
        c = core::SrgbToLinear(c);
    return rhi::ClearColor{c.r, c.g, c.b, c.a};
}

bool GuiOffscreen::Draw(SceneRoot& root, Times* times)
{
    return Render(root, {}, nullptr, times);
}

bool GuiOffscreen::Picture(SceneRoot& root, core::StringView label, image::Image* out, Times* times)
{
    return Render(root, label, out, times);
}

// With a null out it only draws; otherwise it also reads the texture back. False means not ready,
// no encoder, a failed submission or wait, or a failed readback.
bool GuiOffscreen::Render(SceneRoot& root, core::StringView label, image::Image* out, Times* times)
{
    if (!m_ready)
        return false;
    rhi::Device& device = *m_host.Graphics().Raw();
    // The baker's slot 0 is shared with window frames, which may still be in flight.
    device.WaitIdle();

    root.SetViewportSize({float(m_width), float(m_height)});
    // The root takes this texture's size as its viewport before layout. A null manager selects the
    // host's own styles.
    m_host.StyleAndLayOut(root, nullptr);
    root.NeedsFrame();

    core::Stopwatch draw = core::Stopwatch::StartNew();
    vg::VGContext& vg = *m_context;
    vg.Clear();
    DrawContext ctx(vg, 1.0f);
    root.DrawFrame(ctx);
    draw.Stop();

    m_commandPool->Reset();
    rhi::CommandEncoder* encoder = nullptr;
    if (m_commandPool->CreateEncoder(encoder) != rhi::kStatusOk || encoder == nullptr)
        return false;
    // Baking is recorded ahead of the layers and the main pass, so the GPU runs it first. Its
    // recording falls between the stopwatches and counts in none of the times.
    GpuPictureBaker* baker = m_host.Baker();
    if (baker != nullptr && baker->IsInitialized())
        baker->Record(*encoder, 0);

    core::Stopwatch prepare = core::Stopwatch::StartNew();
    m_renderer.BeginFrame(0);
    vg::renderer::VGRenderSlice const slice = m_renderer.Prepare(vg.GetBatch(), 0, m_width, m_height);
    prepare.Stop();

    core::Stopwatch render = core::Stopwatch::StartNew();
    // Layers are rendered before the main pass begins, because render passes can't be nested.
    m_renderer.RenderLayers(*encoder, 0, slice);
    // Undefined as the old state discards the previous picture. That is fine because the pass
    // clears, and it lets the same line serve the first and later renders.
    encoder->TransitionTexture(m_texture, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
    rhi::ClearColor const clear = ClearColor();
    rhi::RenderPassDesc desc;
    // Uses the multisampled targets if they exist at this size; otherwise the pass draws straight
    // into the texture's view.
    if (m_targets.Matches(m_width, m_height))
        desc = m_targets.BeginPass(*encoder, m_view, clear, u8"GUI offscreen");
    else
    {
        desc.colorAttachmentCount = 1;
        desc.colorAttachments[0].view = m_view;
        desc.colorAttachments[0].loadOp = rhi::LoadOp::Clear;
        desc.colorAttachments[0].clearValue = clear;
        desc.label = u8"GUI offscreen";
    }
    if (rhi::RenderPassEncoder* pass = encoder->BeginRenderPass(desc))
    {
        m_renderer.Render(*pass, m_width, m_height, 0, slice);
        pass->End();
    }
    bool captured = true;
    if (out != nullptr)
    {
        // The copy is recorded after the pass and before the transition below, while the texture
        // is still in the RenderTarget state passed here.
        m_capture.Request(label);
        captured = m_capture.Record(device, *encoder, m_texture, m_format, m_width, m_height,
                                    rhi::ResourceState::RenderTarget, 0, 0, core::ContentRotation::Rotate0);
    }
    // Leaves the texture ready to be sampled through Texture().
    encoder->TransitionTexture(m_texture, rhi::ResourceState::RenderTarget, rhi::ResourceState::ShaderRead);
    rhi::CommandBuffer* commands = encoder->Finish();
    bool submitted = false;
    if (commands != nullptr)
    {
        // The fence starts at 0 and each submission signals the next number: the first waits for
        // 1, the second for 2. The wait has no time limit.
        ++m_fenceValue;
        device.GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, m_fence, m_fenceValue);
        submitted = m_fence->Wait(m_fenceValue, ~core::u64(0));
    }
    render.Stop();
    // Comes after the wait, when the GPU no longer uses the recorded commands.
    m_commandPool->DestroyEncoder(encoder);

    // The times are filled in even if the submission failed.
    if (times != nullptr)
    {
        times->draw = Milliseconds(draw);
        times->prepare = Milliseconds(prepare);
        times->render = Milliseconds(render);
    }
    // A failed submission or wait is not reported as a drawn texture.
    if (!submitted)
    {
        m_capture.Release();
        return false;
    }
    if (out == nullptr)
        return true;
    // The texture has been drawn at this point, but a picture was asked for and its copy could not
    // be recorded.
    if (!captured)
        return false;
    // Reading the copy is valid only now that the fence wait has succeeded.
    return m_capture.Complete(device, m_allocator, *out) == core::ErrorCode::Ok;
}

} // namespace foundation::gui
