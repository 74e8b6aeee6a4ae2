/*
 * Keeps a pair of 1 x 1 R16Float textures per view and declares the draw that fills one while
 * reading the other. Initialize must succeed before the first DeclareExposure, because the
 * pipeline and the bind groups are built from its layouts and sampler. A declaration settles the
 * pipeline, the view's textures and the history flags at once, then flips the pair. The bind group
 * waits until the graph runs the pass, when the HDR view can be asked for. An empty result means
 * that nothing was declared and the view's history was left as it was.
 */
#include "Foundation/Render/Passes/ExposurePass.h"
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

ExposurePass::ExposurePass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight)
    : m_device(&device), m_shaders(&shaders), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1)
{
    // States for the first eight view indices exist from the start, but their textures are created
    // by the first declaration that uses them.
    m_states.Resize(kStates);
}

ExposurePass::~ExposurePass()
{
    Shutdown();
}

int ExposurePass::Initialize()
{
    // The two textures are the HDR image at 0 and the previous value at 1. EnsureBindGroup lists
    // its entries in this same order, so a change here has to be made there too.
    rhi::BindGroupLayoutEntry const entries[] = {
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2),
        rhi::BindGroupLayoutEntry::SampledTexture(1, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2),
        rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Fragment)};
    if (!CreateFullscreenLayouts(*m_device, {entries, 3}, u8"exposure", sizeof(ExposurePushBlock), m_groupLayout, m_pipelineLayout))
        return 1;
    m_sampler = CreateLinearClampSampler(*m_device, u8"exposure.sampler");
    return m_sampler == nullptr ? 1 : 0;
}

// Rebuilds the pipeline when the shader's version differs from the one it was built with. Until
// both stages have a variant it returns false without touching the old pipeline or m_version, so
// the next declaration tries again.
bool ExposurePass::EnsurePipeline()
{
    u64 const version = m_shaders->Version(u8"exposure_measure");
    if (m_pipeline != nullptr && version == m_version)
        return true;
    if (m_shaders->GetVariant(u8"exposure_measure", shaders::ShaderStage::Vertex, 0) == nullptr ||
        m_shaders->GetVariant(u8"exposure_measure", shaders::ShaderStage::Fragment, 0) == nullptr)
        return false;
    m_device->DestroyRenderPipeline(m_pipeline);
    FullscreenPipelineDesc desc;
    desc.shader = u8"exposure_measure";
    desc.label = u8"exposure.measure";
    desc.layout = m_pipelineLayout;
    desc.format = rhi::TextureFormat::R16Float;
    m_pipeline = CreateFullscreenPipeline(*m_device, *m_shaders, desc);
    if (m_pipeline == nullptr)
        return false;
    // Recorded only after a successful build; a failed one leaves m_pipeline null, which forces
    // another attempt whatever the version.
    m_version = version;
    return true;
}

bool ExposurePass::EnsureState(ViewState& state)
{
    if (state.texture[0] != nullptr)
        return true;
    rhi::TextureDesc desc;
    desc.format = rhi::TextureFormat::R16Float;
    desc.width = 1;
    desc.height = 1;
    desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::RenderTarget;
    desc.label = u8"exposure.adapted";
    rhi::TextureViewDesc viewDesc;
    viewDesc.format = rhi::TextureFormat::R16Float;
    for (u32 i = 0; i < 2; ++i)
    {
        if (m_device->CreateTexture(desc, state.texture[i]) != core::ErrorCode::Ok ||
            m_device->CreateTextureView(state.texture[i], viewDesc, state.view[i]) != core::ErrorCode::Ok)
        {
            // The pair is usable only as a whole, so a failure on the second texture also gives up
            // the first.
            DestroyState(state);
            state.valid = false;
            return false;
        }
    }
    state.state[0] = rhi::ResourceState::Undefined;
    state.state[1] = rhi::ResourceState::Undefined;
    state.current = 0;
    state.valid = false;
    state.snapped = false;
    // A step of two leaves room for the texture index that DeclareExposure adds. With a generation
    // of 2 the textures report 2 and 3, and after a re-creation 4 and 5, so no value returns for a
    // different texture.
    state.generation += 2;
    return true;
}

void ExposurePass::DestroyState(ViewState& state)
{
    for (u32 i = 0; i < 2; ++i)
    {
        m_device->DestroyTextureView(state.view[i]);
        m_device->DestroyTexture(state.texture[i]);
    }
}

ExposureResult ExposurePass::DeclareExposure(RenderGraph& graph, RGHandle hdr, u32 viewIndex, u32 frameIndex,
                                             Float2 uvScale, Float2 uvOffset, f32 deltaTime, f32 speed,
                                             u64 historyKey)
{
    ExposureResult result;
    if (!EnsurePipeline())
        return result;
    if (viewIndex >= kMaxHistorySlots)
        return result;
    // The limit is checked before this loop, so an oversized index cannot grow the array. Growth
    // may move the states, which is why the reference is taken afterwards and the pass callback
    // copies the view pointer instead of holding the state.
    while (m_states.Size() <= viewIndex)
        m_states.PushBack(ViewState{});
    ViewState& state = m_states[viewIndex];
    if (!EnsureState(state))
        return result;
    // A changed key means the stored brightness belongs to something else, so it is dropped. With
    // an unchanged key the view snaps only if its history is not valid, as on first use or after
    // InvalidateHistory.
    if (historyKey == state.historyKey)
    {
        state.snapped = !state.valid;
    }
    else
    {
        state.valid = false;
        state.historyKey = historyKey;
        state.snapped = true;
    }
    u32 const c = state.current;
    // The index is 0 or 1, so the exclusive or gives the other texture: 0 reads from 1, and 1
    // reads from 0.
    u32 const p = c ^ 1;
    RGHandle const previous = graph.ImportTarget(u8"exposure.prev", state.texture[p], state.view[p],
                                                 rhi::ResourceState::ShaderRead, state.state[p]);
    // The import above needs the state the texture was left in, so the record is updated only
    // after it. On first use that state is Undefined and the contents mean nothing, which the zero
    // history weight covers.
    state.state[p] = rhi::ResourceState::ShaderRead;
    RGHandle const current = graph.ImportTarget(u8"exposure.cur", state.texture[c], state.view[c],
                                                rhi::ResourceState::ShaderRead, state.state[c]);
    state.state[c] = rhi::ResourceState::ShaderRead;

    ExposurePushBlock push;
    push.uvScale = uvScale;
    push.uvOffset = uvOffset;
    // Negative time or speed counts as zero, so the amount is never negative: 0.02 s at speed 3
    // gives 0.06, and -0.02 s gives 0.
    push.adaptationAmount = (deltaTime > 0.0f ? deltaTime : 0.0f) * (speed > 0.0f ? speed : 0.0f);
    push.historyWeight = state.valid ? 1.0f : 0.0f;
    m_lastPush = push;
    u32 const slot = ViewFrameSlot(viewIndex, frameIndex, m_framesInFlight);
    u64 const own = OwnSlotKey(viewIndex, frameIndex, m_framesInFlight);
    rhi::TextureView* const previousView = state.view[p];
    rhi::RenderPipeline* const pipeline = m_pipeline;

    if (rendergraph::RenderGraphPass* pass = graph.AddPass(u8"exposure.measure", RGPassType::Render))
    {
        PassBuilder(*pass)
            .SetColorTarget(0, current, rhi::LoadOp::Clear, rhi::StoreOp::Store,
                            rhi::ClearColor{0.0f, 0.0f, 0.0f, 1.0f})
            .ReadTexture(hdr)
            .ReadTexture(previous)
            .SetViewport(0, 0, 1, 1)
            .NeverCull()
            .SetExecute(
                [this, &graph, hdr, previousView, pipeline, push, viewIndex, slot, own](rhi::RenderPassEncoder& encoder)
                {
                    // Runs while the graph executes, so the graph and this object must still exist
                    // then. The other captures are copies, and later declarations do not change
                    // them.
                    rhi::BindGroup* group = EnsureBindGroup(m_slots.Get(viewIndex, slot, own), graph.GetTextureView(hdr),
                                                            previousView, graph.GetTextureGeneration(hdr));
                    if (group == nullptr)
                        return;
                    DrawFullscreen(encoder, pipeline, group, &push, sizeof(push));
                });
    }
    state.valid = true;
    // The texture just declared as target becomes the next frame's previous one. The result below
    // still uses c, the texture written this frame.
    state.current = p;
    result.handle = current;
    result.view = state.view[c];
    result.generation = c + state.generation;
    return result;
}

rhi::BindGroup* ExposurePass::EnsureBindGroup(BindSlot* slot, rhi::TextureView* hdr, rhi::TextureView* previous,
                                              u64 generation)
{
    if (slot == nullptr || hdr == nullptr || previous == nullptr)
        return nullptr;
    BindSlot& bind = *slot;
    // Pointers alone are not enough for a match, since a new texture view may get the address of a
    // destroyed one. The generation tells the two apart.
    if (bind.group != nullptr && bind.hdr == hdr && bind.previous == previous && bind.generation == generation)
        return bind.group;
    // The slot was last used F frames ago; that frame has completed.
    m_device->DestroyBindGroup(bind.group);
    rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::TextureEntry(hdr),
                                           rhi::BindGroupEntry::TextureEntry(previous),
                                           rhi::BindGroupEntry::SamplerEntry(m_sampler)};
    rhi::BindGroupDesc desc;
    desc.layout = m_groupLayout;
    desc.entries = {entries, 3};
    desc.label = u8"exposure";
    if (m_device->CreateBindGroup(desc, bind.group) != core::ErrorCode::Ok)
    {
        // The old group is already destroyed, so the whole slot is reset; otherwise a later call
        // with the same views could match it and return a dead group.
        bind = BindSlot{};
        return nullptr;
    }
    bind.hdr = hdr;
    bind.previous = previous;
    bind.generation = generation;
    return bind.group;
}

void ExposurePass::InvalidateHistory(u32 viewIndex) noexcept
{
    // Only the flag is cleared. The textures stay, and the next declaration gives the old value a
    // weight of zero and reports the view as snapped. An index without a state is ignored.
    if (viewIndex < m_states.Size())
        m_states[viewIndex].valid = false;
}

void ExposurePass::Shutdown()
{
    if (m_device == nullptr)
        return;
    // Bind groups refer to the texture views, the sampler and the layout, so they are released
    // before all of these.
    m_slots.Clear([this](BindSlot& slot) { m_device->DestroyBindGroup(slot.group); });
    for (ViewState& state : m_states)
        DestroyState(state);
    m_device->DestroyRenderPipeline(m_pipeline);
    m_device->DestroySampler(m_sampler);
    m_device->DestroyPipelineLayout(m_pipelineLayout);
    m_device->DestroyBindGroupLayout(m_groupLayout);
}

} // namespace foundation::render
