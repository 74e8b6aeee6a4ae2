/*
 * Draws a view's final colour into its target with one full-screen triangle pass whose settings
 * are fixed at declaration. DeclareTonemap picks the pipeline for the target's format, fills the
 * push block and hands both by value to the execute callback. The callback looks up the graph's
 * views and has EnsureBindGroup reuse or rebuild the group held in a slot chosen by frame, view
 * and mode. Those slots come round again with the frames in flight, which is the basis for
 * replacing a group without a wait. Initialize has to succeed before the first declaration.
 */
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/Render/Passes/TonemapPass.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

namespace foundation::render
{

using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGPassType;

// A count of zero is raised to 1 because BindSlotFor takes a remainder by it; the pipeline cache
// gets the same corrected count.
TonemapPass::TonemapPass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight)
    : m_device(&device), m_shaders(&shaders), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1),
      m_pipelines(u8"tonemap", u8"tonemap", framesInFlight > 0 ? framesInFlight : 1)
{
}

TonemapPass::~TonemapPass()
{
    Shutdown();
}

int TonemapPass::Initialize()
{
    // Bindings 0 to 4 are HDR colour, bloom, auxiliary, exposure and grading strip, in the order
    // of the callback's views array. The sampler is numbered from 0 again because samplers have a
    // range of their own.
    rhi::BindGroupLayoutEntry entries[6];
    for (u32 i = 0; i < 5; ++i)
        entries[i] =
            rhi::BindGroupLayoutEntry::SampledTexture(i, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2);
    entries[5] = rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Fragment);
    if (!CreateFullscreenLayouts(*m_device, {entries, 6}, u8"tonemap", sizeof(TonemapPushBlock), m_groupLayout, m_pipelineLayout))
        return 1;
    // Despite its label this is the group's only sampler, available for every texture in it.
    m_sampler = CreateLinearClampSampler(*m_device, u8"tonemap.bloomSampler");
    return m_sampler == nullptr ? 1 : 0;
}

void TonemapPass::DeclareTonemap(RenderGraph& graph, RGHandle hdr, RGHandle bloom, RGHandle auxiliary,
                                 RGHandle target, bool clear, rhi::ClearColor const& clearColor,
                                 rhi::TextureFormat targetFormat, core::i32 viewportX, core::i32 viewportY,
                                 u32 viewportWidth, u32 viewportHeight, u32 frameIndex, u32 viewIndex, f32 exposure,
                                 f32 bloomIntensity, Float2 uvScale, Float2 uvOffset, f32 fifth, bool showAuxiliary,
                                 bool toneCurve, bool flip, TonemapAutoExposure const& autoExposure,
                                 TonemapGrading const& grading, bool presentMode, ContentRotation rotation)
{
    // A pipeline must match the format of the target it draws to, so there is one per format.
    // Without one nothing is declared, and the target is not even cleared.
    rhi::RenderPipeline* const pipeline =
        m_pipelines.Get(*m_device, *m_shaders, m_pipelineLayout, targetFormat, AgingFrame(graph));
    if (pipeline == nullptr)
        return;
    // Enabling adaptation is not enough: without an exposure view the flag sent to the shader
    // stays 0.
    bool const useAuto = autoExposure.enabled && autoExposure.view != nullptr;
    // A lookup needs at least two texels per axis to interpolate between. Size 16 means a strip of
    // 256 x 16; size 1 turns grading off.
    bool const useGrading = grading.lut != nullptr && grading.size >= 2.0f;

    TonemapPushBlock push;
    push.exposure = exposure;
    push.bloomIntensity = bloomIntensity;
    push.uvScale = uvScale;
    push.uvOffset = uvOffset;
    push.fifth = fifth;
    push.showAuxiliary = showAuxiliary ? 1.0f : 0.0f;
    // Present mode wins over the tone curve: with both set the value is 2.
    push.mode = presentMode ? 2.0f : (toneCurve ? 1.0f : 0.0f);
    // The condition covers both parts, so a requested flip has an effect only on devices whose
    // clip space needs it.
    push.flip = flip && m_device->NeedsClipSpaceYFlip() ? 1.0f : 0.0f;
    push.autoExposure = useAuto ? 1.0f : 0.0f;
    push.autoKey = autoExposure.key;
    push.autoMinimum = autoExposure.minimum;
    push.autoMaximum = autoExposure.maximum;
    push.gradingIntensity = useGrading ? grading.intensity : 0.0f;
    push.gradingSize = useGrading ? grading.size : 0.0f;
    // Formats that take linear values are left alone, since encoding here as well would apply the
    // curve twice. For the others, linear 0.5 is stored as about 0.735.
    push.encodeSrgb = StoresLinearValues(targetFormat) ? 0.0f : 1.0f;
    push.rotation = f32(u32(rotation));
    m_lastPush = push;
    // With 2 frames in flight, frame 5 and view 3 give slot 1 + 2 * 3 = 7, or 1 + 2 * 11 = 23 in
    // present mode. View 11 would wrap onto view 3's index, so the separate key is passed along
    // for views past eight.
    u32 const slot = BindSlotFor(frameIndex, viewIndex, presentMode);
    u64 const own = OwnSlotKey(viewIndex, frameIndex, m_framesInFlight, presentMode);

    rendergraph::RenderGraphPass* pass = graph.AddPass(u8"tonemap", RGPassType::Render);
    if (pass == nullptr)
        return;
    PassBuilder builder(*pass);
    builder.SetColorTarget(0, target, clear ? rhi::LoadOp::Clear : rhi::LoadOp::Load, rhi::StoreOp::Store, clearColor)
        .ReadTexture(hdr)
        .ReadTexture(bloom)
        .ReadTexture(auxiliary);
    // Declaring the read makes the graph order this pass after the one writing the exposure. A
    // view may also come without a handle, and then there is nothing to declare.
    if (useAuto && autoExposure.handle.IsValid())
        builder.ReadTexture(autoExposure.handle);
    rhi::TextureView* const exposureView = useAuto ? autoExposure.view : nullptr;
    u64 const exposureGeneration = useAuto ? autoExposure.generation : 0;
    rhi::TextureView* const gradingView = useGrading ? grading.lut : nullptr;
    u64 const gradingGeneration = useGrading ? grading.generation : 0;
    builder.SetViewport(viewportX, viewportY, viewportWidth, viewportHeight)
        .NeverCull()
        .SetExecute(
            [this, &graph, hdr, bloom, auxiliary, pipeline, viewIndex, slot, own, push, exposureView,
             exposureGeneration, gradingView, gradingGeneration](rhi::RenderPassEncoder& encoder)
            {
                // The HDR view stands in for a missing exposure or grading texture, because the
                // layout wants all five and EnsureBindGroup refuses a null one. Its generation is
                // substituted too, so the comparison with the cached group stays consistent.
                rhi::TextureView* const hdrView = graph.GetTextureView(hdr);
                u64 const hdrGeneration = graph.GetTextureGeneration(hdr);
                rhi::TextureView* const views[5] = {hdrView, graph.GetTextureView(bloom),
                                                    graph.GetTextureView(auxiliary),
                                                    exposureView != nullptr ? exposureView : hdrView,
                                                    gradingView != nullptr ? gradingView : hdrView};
                u64 const generations[5] = {hdrGeneration, graph.GetTextureGeneration(bloom),
                                            graph.GetTextureGeneration(auxiliary),
                                            exposureView != nullptr ? exposureGeneration : hdrGeneration,
                                            gradingView != nullptr ? gradingGeneration : hdrGeneration};
                rhi::BindGroup* group = EnsureBindGroup(m_slots.Get(viewIndex, slot, own), views, generations);
                if (group == nullptr)
                    return;
                DrawFullscreen(encoder, pipeline, group, &push, sizeof(push));
            });
}

rhi::BindGroup* TonemapPass::EnsureBindGroup(BindSlot* slot, rhi::TextureView* const (&views)[5],
                                             u64 const (&generations)[5])
{
    if (slot == nullptr)
        return nullptr;
    for (rhi::TextureView* view : views)
    {
        if (view == nullptr)
            return nullptr;
    }
    BindSlot& bind = *slot;
    // A group is reused only if all five views and generations match; the generation catches a
    // texture recreated at the same address. Switching grading off swaps the fifth view from the
    // strip to the HDR colour and so forces a rebuild.
    bool same = bind.group != nullptr;
    for (u32 i = 0; i < 5 && same; ++i)
        same = bind.views[i] == views[i] && bind.generations[i] == generations[i];
    if (same)
        return bind.group;
    // The slot is used again only F frames later, so its old group is idle.
    m_device->DestroyBindGroup(bind.group);
    rhi::BindGroupEntry entries[6];
    for (u32 i = 0; i < 5; ++i)
        entries[i] = rhi::BindGroupEntry::TextureEntry(views[i]);
    entries[5] = rhi::BindGroupEntry::SamplerEntry(m_sampler);
    rhi::BindGroupDesc desc;
    desc.layout = m_groupLayout;
    desc.entries = {entries, 6};
    desc.label = u8"tonemap";
    if (m_device->CreateBindGroup(desc, bind.group) != core::ErrorCode::Ok)
    {
        // The old group is already gone, so the whole slot is reset and the next call starts
        // afresh.
        bind = BindSlot{};
        return nullptr;
    }
    // Recorded only after the group exists, so the slot describes exactly what its group binds.
    for (u32 i = 0; i < 5; ++i)
    {
        bind.views[i] = views[i];
        bind.generations[i] = generations[i];
    }
    return bind.group;
}

void TonemapPass::Shutdown()
{
    if (m_device == nullptr)
        return;
    // Bind groups and pipelines go before the layouts and the sampler they were made from.
    m_slots.Clear([this](BindSlot& slot) { m_device->DestroyBindGroup(slot.group); });
    m_pipelines.Destroy(*m_device);
    m_device->DestroyPipelineLayout(m_pipelineLayout);
    m_device->DestroySampler(m_sampler);
    m_device->DestroyBindGroupLayout(m_groupLayout);
}

} // namespace foundation::render
