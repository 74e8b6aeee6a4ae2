/*
 * Adds a render-graph pass that filters one texture into another. Initialize makes the layouts and
 * the sampler and has to succeed before DeclareFxaa is called. DeclareFxaa picks the pipeline and
 * fills the push block at once, but leaves the bind group to the pass callback, where the source's
 * texture view is asked for. The callback holds the graph by reference and this object by pointer,
 * so both must outlive the graph's execution.
 */
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/Render/Passes/FxaaPass.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::render
{

using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGPassType;

// A count of 0 is taken as 1, here and in the pipeline cache alike, so both work with the same
// number of frames.
FxaaPass::FxaaPass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight)
    : m_device(&device), m_shaders(&shaders), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1),
      m_pipelines(u8"fxaa", u8"fxaa", framesInFlight > 0 ? framesInFlight : 1)
{
}

FxaaPass::~FxaaPass()
{
    Shutdown();
}

int FxaaPass::Initialize()
{
    // Both entries have index 0: textures and samplers are numbered separately.
    rhi::BindGroupLayoutEntry const entries[] = {
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2),
        rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Fragment)};
    if (!CreateFullscreenLayouts(*m_device, {entries, 2}, u8"fxaa", sizeof(FxaaPushBlock), m_groupLayout, m_pipelineLayout))
        return 1;
    m_sampler = CreateLinearClampSampler(*m_device, u8"fxaa.sampler");
    return m_sampler == nullptr ? 1 : 0;
}

void FxaaPass::DeclareFxaa(RenderGraph& graph, RGHandle source, RGHandle output, bool clear,
                           rhi::ClearColor const& clearColor, rhi::TextureFormat outputFormat, core::i32 viewportX,
                           core::i32 viewportY, u32 viewportWidth, u32 viewportHeight, u32 frameIndex, u32 viewSlot,
                           Float2 reciprocalSize, Float2 uvScale, Float2 uvOffset, f32 subpixel)
{
    rhi::RenderPipeline* const pipeline =
        m_pipelines.Get(*m_device, *m_shaders, m_pipelineLayout, outputFormat, AgingFrame(graph));
    // Without a pipeline no pass is added, so the output is not cleared either, even when clear is
    // true.
    if (pipeline == nullptr)
        return;
    // The two edge thresholds keep their defaults, 0.166 and 0.0312; the caller sets just the
    // subpixel amount.
    FxaaPushBlock push;
    push.reciprocalSize = reciprocalSize;
    push.uvScale = uvScale;
    push.uvOffset = uvOffset;
    push.subpixel = subpixel;
    push.linearOutput = StoresLinearValues(outputFormat) ? 1.0f : 0.0f;
    m_lastPush = push;
    u32 const slot = ViewFrameSlot(viewSlot, frameIndex, m_framesInFlight);
    u64 const own = OwnSlotKey(viewSlot, frameIndex, m_framesInFlight);
    rendergraph::RenderGraphPass* pass = graph.AddPass(u8"fxaa", RGPassType::Render);
    if (pass == nullptr)
        return;
    PassBuilder(*pass)
        .SetColorTarget(0, output, clear ? rhi::LoadOp::Clear : rhi::LoadOp::Load, rhi::StoreOp::Store, clearColor)
        .ReadTexture(source)
        .SetViewport(viewportX, viewportY, viewportWidth, viewportHeight)
        .NeverCull()
        .SetExecute(
            [this, &graph, source, pipeline, viewSlot, slot, own, push](rhi::RenderPassEncoder& encoder)
            {
                // The push block was captured by value, since m_lastPush is overwritten by the
                // next view's declaration before this runs.
                SingleViewBindSlot* bind = m_slots.Get(viewSlot, slot, own);
                if (bind == nullptr)
                    return;
                rhi::BindGroup* group =
                    EnsureSingleViewBindGroup(*m_device, m_groupLayout, *bind, graph.GetTextureView(source),
                                              graph.GetTextureGeneration(source), m_sampler, u8"fxaa");
                if (group == nullptr)
                    return;
                DrawFullscreen(encoder, pipeline, group, &push, sizeof(push));
            });
}

void FxaaPass::Shutdown()
{
    if (m_device == nullptr)
        return;
    // Bind groups go before their layout, and pipelines before the pipeline layout they were made
    // with.
    m_slots.Clear([this](SingleViewBindSlot& slot) { m_device->DestroyBindGroup(slot.group); });
    m_pipelines.Destroy(*m_device);
    m_device->DestroyPipelineLayout(m_pipelineLayout);
    m_device->DestroySampler(m_sampler);
    m_device->DestroyBindGroupLayout(m_groupLayout);
}

} // namespace foundation::render
