/*
 * Adds a full-screen render pass that shows a texture inside a viewport of a target, with the
 * display settings passed as push constants. Initialize must succeed first, because it creates the
 * layouts that the pipeline and bind groups are built from. DeclareDebugBlit then picks the
 * pipeline and packs the settings while the graph is being built, and leaves texture views and the
 * bind group to the execute callback. Bind groups are kept in slots chosen by view and frame in
 * flight, and Shutdown releases them with the pipelines and layouts.
 */
#include "Foundation/Render/Debug/DebugBlitPass.h"
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::render
{

using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGPassType;

DebugBlitPushBlock MakeDebugBlitPushBlock(f32 sourceWidth, f32 sourceHeight, bool sourceIsDepth,
                                          ViewDebugView const& view) noexcept
{
    DebugBlitPushBlock push;
    push.sourceWidth = sourceWidth;
    push.sourceHeight = sourceHeight;
    push.rangeMin = view.rangeMin;
    push.rangeMax = view.rangeMax;
    push.depthNear = view.depthNear;
    push.depthFar = view.depthFar;
    // The mode takes the low three bits, so 9 would be stored as 1, and the linear-depth flag must
    // lie above them for the sum to act as a bitwise or. The flag needs both a depth source and
    // the view's request, so a colour source ignores depthLinear.
    push.mode = (u32(view.mode) & 7) + (sourceIsDepth && view.depthLinear ? kDebugBlitLinearDepth : 0);
    return push;
}

// A count of 0 becomes 1, for the pipelines as well as for the slot calculations.
DebugBlitPass::DebugBlitPass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight)
    : m_device(&device), m_shaders(&shaders), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1),
      m_pipelines(u8"debug_blit", u8"debug.blit", framesInFlight > 0 ? framesInFlight : 1)
{
}

DebugBlitPass::~DebugBlitPass()
{
    Shutdown();
}

// Returns 0 when both layouts were created and 1 otherwise.
int DebugBlitPass::Initialize()
{
    rhi::BindGroupLayoutEntry texture =
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2);
    // Read with Load: depth and 32-bit float sources cannot be filtered.
    texture.sampleType = rhi::TextureSampleType::UnfilterableFloat;
    return CreateFullscreenLayouts(*m_device, {&texture, 1}, u8"debug.blit", sizeof(DebugBlitPushBlock), m_groupLayout,
                                   m_pipelineLayout)
               ? 0
               : 1;
}

void DebugBlitPass::DeclareDebugBlit(RenderGraph& graph, RGHandle source, RGHandle target,
                                     rhi::TextureFormat targetFormat, core::i32 viewportX, core::i32 viewportY,
                                     u32 viewportWidth, u32 viewportHeight, u32 frameIndex, u32 viewSlot,
                                     f32 sourceWidth, f32 sourceHeight, bool sourceIsDepth, ViewDebugView const& view)
{
    // Fetched before the pass is added, so a missing pipeline leaves the graph unchanged.
    rhi::RenderPipeline* const pipeline =
        m_pipelines.Get(*m_device, *m_shaders, m_pipelineLayout, targetFormat, AgingFrame(graph));
    if (pipeline == nullptr)
        return;
    DebugBlitPushBlock const push = MakeDebugBlitPushBlock(sourceWidth, sourceHeight, sourceIsDepth, view);
    u32 const slot = ViewFrameSlot(viewSlot, frameIndex, m_framesInFlight);
    u64 const own = OwnSlotKey(viewSlot, frameIndex, m_framesInFlight);
    rendergraph::RenderGraphPass* pass = graph.AddPass(u8"debug.blit", RGPassType::Render);
    if (pass == nullptr)
        return;
    // Load keeps what the target already holds, since the viewport may cover only part of it.
    PassBuilder(*pass)
        .SetColorTarget(0, target, rhi::LoadOp::Load, rhi::StoreOp::Store)
        .ReadTexture(source)
        .SetViewport(viewportX, viewportY, viewportWidth, viewportHeight)
        .NeverCull()
        .SetExecute(
            [this, &graph, source, sourceIsDepth, pipeline, viewSlot, slot, own, push](rhi::RenderPassEncoder& encoder)
            {
                // Runs when the graph executes, so this pass object and the graph, held by pointer
                // and reference, must still exist then. The push block is a copy and may outlive
                // the caller's view settings.
                SingleViewBindSlot* bind = m_slots.Get(viewSlot, slot, own);
                if (bind == nullptr)
                    return;
                // A depth source prefers its depth-only view and falls back to the ordinary view
                // when there is none.
                rhi::TextureView* textureView = sourceIsDepth ? graph.GetDepthOnlyTextureView(source) : nullptr;
                if (textureView == nullptr)
                    textureView = graph.GetTextureView(source);
                rhi::BindGroup* group =
                    EnsureSingleViewBindGroup(*m_device, m_groupLayout, *bind, textureView,
                                              graph.GetTextureGeneration(source), nullptr, u8"debug.blit");
                if (group == nullptr)
                    return;
                DrawFullscreen(encoder, pipeline, group, &push, sizeof(push));
            });
}

void DebugBlitPass::Shutdown()
{
    if (m_device == nullptr)
        return;
    // Bind groups go first, while the layout they were made with still exists.
    m_slots.Clear([this](SingleViewBindSlot& slot) { m_device->DestroyBindGroup(slot.group); });
    m_pipelines.Destroy(*m_device);
    m_device->DestroyPipelineLayout(m_pipelineLayout);
    m_device->DestroyBindGroupLayout(m_groupLayout);
}

} // namespace foundation::render
