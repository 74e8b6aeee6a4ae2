// Placing screen tiers on their target and drawing the GUI into the frame's
// screen and scene overlays through one pass renderer, with the previews that
// draw a stand-alone root into a texture.
#include "Engine/Gui/GuiResourceProvider.h"
#include "Engine/Gui/GuiSubsystem.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Gui/Hosting/PictureBaker.h"
#include "Foundation/Gui/Hosting/VgShaders.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"

#include <algorithm>

namespace engine::gui
{

namespace
{

core::Float4x4 QuarterTurnTransform(core::Float2 areaSize, core::Float2 contentSize, core::ContentRotation rotation)
{
    core::ContentFit const fit{core::Float2(0.0f, 0.0f), areaSize, contentSize, core::FitMode::Stretch, rotation};
    core::Float2 const p0 = fit.FromContent(core::Float2(0.0f, 0.0f));
    core::Float2 const p1 = fit.FromContent(core::Float2(1.0f, 0.0f));
    core::Float2 const p2 = fit.FromContent(core::Float2(0.0f, 1.0f));
    core::Float4x4 m = core::Float4x4::Identity();
    m(0, 0) = p1.x - p0.x;
    m(0, 1) = p1.y - p0.y;
    m(1, 0) = p2.x - p0.x;
    m(1, 1) = p2.y - p0.y;
    m(3, 0) = p0.x;
    m(3, 1) = p0.y;
    return m;
}

bool SameView(frender::ScreenOverlayView const& a, frender::ScreenOverlayView const& b)
{
    return a.targetWidth == b.targetWidth && a.targetHeight == b.targetHeight && a.colorFormat == b.colorFormat &&
           a.depthStencilFormat == b.depthStencilFormat && a.frameIndex == b.frameIndex &&
           a.twinView == b.twinView && a.safeArea.x == b.safeArea.x && a.safeArea.y == b.safeArea.y &&
           a.safeArea.width == b.safeArea.width && a.safeArea.height == b.safeArea.height &&
           a.rotation == b.rotation;
}

} // namespace

// ---- Placement ----

GuiScreenPlacement GuiSubsystem::PlaceScreen(core::Float2 resolution, core::FitMode mode,
                                             core::ScreenOrientation orientation, core::Float2 targetSize,
                                             core::Rectangle viewport)
{
    GuiScreenPlacement placement;
    if (targetSize.x <= 0.0f || targetSize.y <= 0.0f)
        return placement;
    bool const hasViewport = viewport.width > 0.0f && viewport.height > 0.0f;
    core::Float2 const areaOrigin = hasViewport ? core::Float2(viewport.x, viewport.y) : core::Float2(0.0f, 0.0f);
    core::Float2 const areaSize = hasViewport ? core::Float2(viewport.width, viewport.height) : targetSize;
    bool const turn = (orientation == core::ScreenOrientation::Landscape && areaSize.y > areaSize.x) ||
                      (orientation == core::ScreenOrientation::Portrait && areaSize.x > areaSize.y);
    bool const hasResolution = resolution.x > 0.0f && resolution.y > 0.0f;
    bool const wholeTarget = areaOrigin.x == 0.0f && areaOrigin.y == 0.0f && areaSize.x == targetSize.x &&
                             areaSize.y == targetSize.y;
    if (wholeTarget && !turn && !hasResolution)
        return placement;
    core::Float2 const content = hasResolution ? resolution
                                 : turn        ? core::Float2(areaSize.y, areaSize.x)
                                               : areaSize;
    core::FitMode const fitMode = hasResolution ? mode : core::FitMode::Stretch;
    core::ContentRotation const rotation = turn ? core::ContentRotation::Rotate270 : core::ContentRotation::Rotate0;
    core::ContentFit const fit{areaOrigin, areaSize, content, fitMode, rotation};
    core::Rectangle const dst = fit.DstRect();
    placement.placed = true;
    placement.rotation = rotation;
    placement.origin = core::Float2(dst.x, dst.y);
    placement.size = core::Float2(dst.width, dst.height);
    placement.layoutSize = turn ? core::Float2(dst.height, dst.width) : placement.size;
    float const s = fit.Scale().y;
    placement.scale = s > 0.0f ? 1.0f / s : 1.0f;
    if (turn)
        placement.transform = QuarterTurnTransform(placement.size, placement.layoutSize, rotation);
    return placement;
}

GuiScreenPlacement GuiSubsystem::PlaceOnTarget(GuiScreenPlacement const& placement, core::Float2 targetSize,
                                               core::ContentRotation rotation)
{
    GuiScreenPlacement result = placement;
    core::u32 const r = static_cast<core::u32>(rotation);
    if (r == 0 || targetSize.x <= 0.0f || targetSize.y <= 0.0f)
        return result;
    if (!result.placed)
    {
        result.placed = true;
        result.origin = core::Float2(0.0f, 0.0f);
        result.size = targetSize;
        result.layoutSize = targetSize;
        result.scale = 1.0f;
    }
    auto map = [&](core::Float2 p)
    {
        switch (r)
        {
        case 1: return core::Float2(targetSize.y - p.y, p.x);
        case 2: return core::Float2(targetSize.x - p.x, targetSize.y - p.y);
        case 3: return core::Float2(p.y, targetSize.x - p.x);
        default: return p;
        }
    };
    core::Float2 const a = map(result.origin);
    core::Float2 const b = map(core::Float2(result.origin.x + result.size.x, result.origin.y + result.size.y));
    core::Float2 const low(std::min(a.x, b.x), std::min(a.y, b.y));
    core::Float2 const high(std::max(a.x, b.x), std::max(a.y, b.y));
    result.origin = low;
    result.size = core::Float2(high.x - low.x, high.y - low.y);
    core::ContentRotation const turned =
        static_cast<core::ContentRotation>((static_cast<core::u32>(result.rotation) + r) % 4);
    result.rotation = turned;
    result.transform = turned != core::ContentRotation::Rotate0
                           ? QuarterTurnTransform(result.size, result.layoutSize, turned)
                           : core::Float4x4::Identity();
    return result;
}

core::Float2 GuiSubsystem::ScreenPointerPoint(ScreenTier const& tier, core::Float2 point)
{
    if (!tier.HasResolution())
        return point;
    bool const hasViewport = tier.viewportSize.x > 0.0f && tier.viewportSize.y > 0.0f;
    core::Float2 const areaOrigin = hasViewport ? tier.viewportOrigin : core::Float2(0.0f, 0.0f);
    core::Float2 const areaSize = hasViewport ? tier.viewportSize : tier.targetSize;
    core::ContentFit const fit{areaOrigin, areaSize, tier.resolution, tier.fitMode, tier.rotation};
    core::Rectangle const src = fit.SrcRect();
    float const s = fit.Scale().y;
    float const k = s > 0.0f ? 1.0f / s : 1.0f;
    return core::Float2((point.x - src.x) * k, (point.y - src.y) * k);
}

// ---- Preparation and drawing ----

fgui::GuiPassRenderer::Prepared PrepareScreenTier(fgui::GuiPassRenderer& renderer, fgui::SceneRoot& root,
                                                  GuiScreenPlacement const& placement, core::Float2 targetSize,
                                                  frender::ScreenOverlayView const& view,
                                                  foundation::rhi::CommandEncoder* encoder,
                                                  core::Function<void(fgui::SceneRoot&, core::Float2)> const& restyle)
{
    fgui::GuiPassView pass;
    pass.width = view.targetWidth;
    pass.height = view.targetHeight;
    pass.format = view.colorFormat;
    pass.stencilFormat = view.depthStencilFormat;
    pass.sampleCount = 1;
    // An sRGB attachment (the swap chain's own or its twin view) blends in
    // linear light; a UNORM one takes the authored values.
    pass.blendSpace = foundation::rhi::IsSrgbFormat(view.colorFormat) ? foundation::vg::renderer::VGBlendSpace::Linear
                                                                      : foundation::vg::renderer::VGBlendSpace::Encoded;
    pass.frameIndex = view.frameIndex;
    core::Float2 layoutSize = targetSize;
    float scale = 1.0f;
    if (placement.placed)
    {
        pass.x = static_cast<core::i32>(placement.origin.x);
        pass.y = static_cast<core::i32>(placement.origin.y);
        pass.width = static_cast<core::u32>(std::max(placement.size.x, 1.0f));
        pass.height = static_cast<core::u32>(std::max(placement.size.y, 1.0f));
        pass.transform = placement.transform;
        layoutSize = placement.layoutSize;
        scale = placement.scale;
    }
    if (root.GetDisplayScale() != scale)
        root.SetDisplayScale(scale);
    restyle(root, layoutSize);
    return renderer.Prepare(root, pass, encoder);
}

fgui::GuiPassRenderer* GuiSubsystem::PassRenderer() const
{
    return m_render ? m_render->renderer.Get() : nullptr;
}

bool GuiSubsystem::IsRenderReady() const
{
    fgui::GuiPassRenderer const* renderer = PassRenderer();
    return renderer != nullptr && renderer->IsUsable();
}

void GuiSubsystem::EnsureRenderReady(foundation::rhi::Device& device, int framesInFlight)
{
    if (m_render && m_render->device != nullptr)
        return;
    m_render = core::MakeUnique<RenderState>(m_allocator, m_allocator);
    m_render->device = &device;
    // First, as it needs neither the shaders nor the pass renderer: the
    // driver builds its resolve shader while they are made.
    m_render->PrimeResolve();
    if (!m_render->shaders.Load(device, m_dataFiles, m_shaderCacheFolder.View()))
    {
        core::Logf(core::LogLevel::Error, u8"GUI", u8"no shader compiler and no shader pack: the GUI will not draw");
        return;
    }
    core::u32 const frames = framesInFlight >= 2 ? static_cast<core::u32>(framesInFlight) : 1u;
    m_render->renderer = core::MakeUnique<fgui::GuiPassRenderer>(
        m_allocator, m_allocator, device, frames, Fonts(), m_render->shaders.Set(),
        foundation::rhi::TextureFormat::RGBA8UnormSrgb, foundation::vg::renderer::VGBlendSpace::Linear);
    m_context->SetPictureBaker(m_render->renderer->Baker());
    fgui::GuiPassRenderer* const renderer = m_render->renderer.Get();
    m_resources->SetTextureSink(
        [renderer](foundation::image::ImageData const* image, foundation::rhi::TextureView* view)
        {
            if (view != nullptr)
                renderer->RegisterTexture(image, view);
            else
                renderer->UnregisterTexture(image);
        });
}

void GuiSubsystem::PrepareTiers(foundation::rhi::CommandEncoder* encoder, frender::ScreenOverlayView const& view,
                                foundation::rhi::RenderPassEncoder* drawNow)
{
    RenderState& state = *m_render;
    fgui::GuiPassRenderer& renderer = *state.renderer;
    core::Float2 const window = view.WindowSize();
    auto const restyle = core::Function<void(fgui::SceneRoot&, core::Float2)>(
        [this](fgui::SceneRoot& root, core::Float2 size) { StyleAndLayOut(root, size); });
    auto prepare = [&](ScreenTier& tier)
    {
        tier.targetSize = window;
        tier.viewportOrigin = core::Float2(view.safeArea.x, view.safeArea.y);
        tier.viewportSize = core::Float2(view.safeArea.width, view.safeArea.height);
        GuiScreenPlacement const placement =
            PlaceScreen(tier.resolution, tier.fitMode, tier.orientation, window, view.safeArea);
        tier.rotation = placement.rotation;
        return PrepareScreenTier(renderer, *tier.root, PlaceOnTarget(placement, window, view.rotation), window, view,
                                 encoder, restyle);
    };
    ScreenTier* const run = m_runScreens && m_renderRun != 0 ? FindRunTier(m_renderRun) : nullptr;
    state.runPreparedValid = false;
    if (run != nullptr && run->root)
    {
        state.runPrepared = prepare(*run);
        state.runPreparedValid = true;
        if (drawNow != nullptr)
            renderer.Draw(*drawNow, state.runPrepared);
    }
    state.defaultPrepared = prepare(m_defaultTier);
    if (drawNow != nullptr)
        renderer.Draw(*drawNow, state.defaultPrepared);
}

void GuiSubsystem::PrepareOverlay(foundation::rhi::CommandEncoder& encoder, frender::ScreenOverlayView const& view)
{
    if (!IsRenderReady())
        return;
    RenderState& state = *m_render;
    state.preparedValid = false;
    state.renderer->RecordBakes(encoder, view.frameIndex);
    if (!m_defaultTier.root || view.targetWidth == 0 || view.targetHeight == 0)
        return;
    PrepareTiers(&encoder, view, nullptr);
    state.preparedView = view;
    state.preparedValid = true;
}

void GuiSubsystem::Render(foundation::rhi::RenderPassEncoder& pass, frender::ScreenOverlayView const& view)
{
    if (!IsRenderReady() || !m_defaultTier.root || view.targetWidth == 0 || view.targetHeight == 0)
        return;
    RenderState& state = *m_render;
    if (state.preparedValid && SameView(state.preparedView, view))
    {
        state.preparedValid = false;
        if (state.runPreparedValid)
            state.renderer->Draw(pass, state.runPrepared);
        state.renderer->Draw(pass, state.defaultPrepared);
        return;
    }
    state.preparedValid = false;
    PrepareTiers(nullptr, view, &pass);
}

void GuiSubsystem::Render(foundation::rhi::RenderPassEncoder& pass, frender::SceneOverlayView const& view)
{
    if (!IsRenderReady() || view.viewportWidth == 0 || view.viewportHeight == 0 || m_sceneTiers.IsEmpty())
        return;
    SceneTier* tier = nullptr;
    for (core::UniquePtr<SceneTier>& candidate : m_sceneTiers)
        if (candidate->scene == view.scene)
            tier = candidate.Get();
    if (tier == nullptr || !HasContent(*tier))
        return;
    PlaceBillboards(*tier, view);
    StyleAndLayOut(*tier->root, {static_cast<float>(view.viewportWidth), static_cast<float>(view.viewportHeight)});
    fgui::GuiPassView passView;
    passView.x = view.viewportX;
    passView.y = view.viewportY;
    passView.width = view.viewportWidth;
    passView.height = view.viewportHeight;
    passView.format = view.colorFormat;
    passView.stencilFormat = view.depthStencilFormat;
    passView.frameIndex = view.frameIndex;
    m_render->renderer->DrawInPass(*tier->root, pass, passView);
}

core::RefPtr<fgui::SceneRoot> GuiSubsystem::CreatePreview(core::StringView markup, core::StringView css,
                                                          core::Array<fgui::GuiDiagnostic>* diagnostics)
{
    if (markup.IsEmpty())
        return core::RefPtr<fgui::SceneRoot>();
    fgui::MarkupLoader loader = MakeMarkupLoader();
    loader.SetDiagnostics(diagnostics);
    core::RefPtr<fgui::Node> built = loader.LoadFromString(markup);
    if (!built)
        return core::RefPtr<fgui::SceneRoot>();
    core::RefPtr<fgui::SceneRoot> root = core::MakeRef<fgui::SceneRoot>(m_allocator, m_context);
    {
        fgui::Node::StyleWriteScope const scope(*root);
        fgui::LayoutStyle style = root->GetLayoutStyle();
        style.display = fgui::Display::Stack;
        root->SetLayoutStyle(style);
    }
    root->AddChild(built.Get());
    if (!css.IsEmpty())
        m_styles.SetSubtreeSheet(*built, fgui::CSSParser::Parse(css, u8"preview", nullptr));
    return root;
}

void GuiSubsystem::RenderPreview(fgui::SceneRoot& root, foundation::rhi::CommandEncoder& encoder,
                                 foundation::rhi::TextureView* target, foundation::rhi::TextureFormat format,
                                 core::u32 width, core::u32 height, core::u32 frameSlot)
{
    if (!IsRenderReady() || width == 0 || height == 0 || target == nullptr)
        return;
    fgui::GuiPassRenderer& renderer = *m_render->renderer;
    renderer.RecordBakes(encoder, frameSlot);
    StyleAndLayOut(root, core::Float2(float(width), float(height)));
    fgui::GuiPassView view;
    view.width = width;
    view.height = height;
    view.format = format;
    view.frameIndex = frameSlot;
    fgui::GuiPassRenderer::Prepared const prepared = renderer.Prepare(root, view, &encoder);
    foundation::rhi::RenderPassDesc desc;
    desc.colorAttachmentCount = 1;
    desc.colorAttachments[0].view = target;
    desc.colorAttachments[0].loadOp = foundation::rhi::LoadOp::Load;
    desc.colorAttachments[0].storeOp = foundation::rhi::StoreOp::Store;
    desc.label = u8"GUI preview";
    foundation::rhi::RenderPassEncoder* pass = encoder.BeginRenderPass(desc);
    if (pass == nullptr)
        return;
    renderer.Draw(*pass, prepared);
    pass->End();
}

} // namespace engine::gui
