/*
 * Draws decals by writing one uniform slot for each at declaration and issuing one triangle for
 * each when the graph executes the pass. A frame runs BeginFrame, which ages the caches and opens
 * the ring, then DeclareDecals per view, then EndFrame. DeclareDecals keeps the pipeline in step
 * with the shader version and sample count, fills slots and hands the list of draws to the pass
 * callback. The callback binds depth, uniforms and texture as groups 0, 1 and 2, creating depth
 * and texture groups on demand. Replaced pipelines and depth groups go through m_retired, which
 * BeginFrame ticks.
 */
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Render/Passes/DecalPass.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <cmath>
#include <cstring>

namespace foundation::render
{

using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGPassType;

namespace
{

constexpr StringView kDecalShader = u8"decal";
constexpr u32 kRetireFrames = 3;
// Texture groups of views no decal used for this many frames are retired:
// GUI canvas targets re-created on resize would otherwise stay forever.
constexpr u32 kDecalIdleFrames = 64;

// Turns the device's error code into a null pointer, which is what BeginInitialize tests after
// each layout.
rhi::BindGroupLayout* MakeLayout(rhi::Device& device, rhi::BindGroupLayoutEntry const* entries, usize count,
                                 StringView label)
{
    rhi::BindGroupLayout* layout = nullptr;
    if (device.CreateBindGroupLayout({{entries, count}, label}, layout) != core::ErrorCode::Ok)
        return nullptr;
    return layout;
}

} // namespace

// Sets up the ring with 256-byte slots, which leaves 16 bytes spare after the 240-byte block.
// Layouts, samplers and the pipeline wait for initialization.
DecalPass::DecalPass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight)
    : m_device(&device), m_shaders(&shaders),
      m_ring(device, framesInFlight, kSlotBytes, rhi::BufferUsage::Uniform | rhi::BufferUsage::CopyDst,
             u8"decal.uniforms")
{
}

DecalPass::~DecalPass()
{
    Shutdown();
}

int DecalPass::Initialize()
{
    return InitializeInOneBatch(*this);
}

// Creates what every decal draw shares and queues the first pipeline for one sample per pixel. Any
// failure returns 1 at once and leaves the objects made so far in their members, where Shutdown
// releases them.
int DecalPass::BeginInitialize(PipelineBatch& batch)
{
    rhi::ShaderStage const fragment = rhi::ShaderStage::Fragment;
    rhi::BindGroupLayoutEntry depth[2] = {
        rhi::BindGroupLayoutEntry::SampledTexture(0, fragment, rhi::TextureViewDimension::D2),
        rhi::BindGroupLayoutEntry::Sampler(0, fragment)};
    // Depth is read as an unfilterable float, which may only be paired with a non-filtering
    // sampler; the two settings must change together, along with the point sampler bound here.
    depth[0].sampleType = rhi::TextureSampleType::UnfilterableFloat;
    depth[1].nonFiltering = true;
    rhi::BindGroupLayoutEntry uniform = rhi::BindGroupLayoutEntry::UniformBuffer(0, fragment);
    // A dynamic offset lets one bind group serve all decals: each draw passes its own slot offset
    // instead of needing a group of its own.
    uniform.hasDynamicOffset = true;
    rhi::BindGroupLayoutEntry const texture[2] = {
        rhi::BindGroupLayoutEntry::SampledTexture(0, fragment, rhi::TextureViewDimension::D2),
        rhi::BindGroupLayoutEntry::Sampler(0, fragment)};
    m_depthLayout = MakeLayout(*m_device, depth, 2, u8"decal.depth");
    if (m_depthLayout == nullptr)
        return 1;
    m_uniformLayout = MakeLayout(*m_device, &uniform, 1, u8"decal.uniform");
    if (m_uniformLayout == nullptr)
        return 1;
    m_textureLayout = MakeLayout(*m_device, texture, 2, u8"decal.texture");
    if (m_textureLayout == nullptr)
        return 1;
    // The order fixes the group numbers used by the SetBindGroup calls in DeclareDecals: 0 depth,
    // 1 uniforms, 2 texture.
    rhi::BindGroupLayout* const groups[3] = {m_depthLayout, m_uniformLayout, m_textureLayout};
    rhi::PipelineLayoutDesc layout;
    layout.bindGroupLayouts = {groups, 3};
    layout.label = kDecalShader;
    if (m_device->CreatePipelineLayout(layout, m_pipelineLayout) != core::ErrorCode::Ok)
        return 1;
    m_point = CreatePointClampSampler(*m_device, u8"decal.point");
    if (m_point == nullptr)
        return 1;
    m_linear = CreateLinearClampSampler(*m_device, u8"decal.linear");
    if (m_linear == nullptr)
        return 1;
    // Version and sample count describe the pipeline queued next; DeclareDecals compares against
    // both to decide on a rebuild.
    m_version = m_shaders->Version(kDecalShader);
    m_sampleCount = 1;
    QueuePipeline(batch, 1);
    return 0;
}

// Call after the batch has run, since m_pipeline is filled by it.
int DecalPass::FinishInitialize()
{
    return m_pipeline == nullptr ? 1 : 0;
}

void DecalPass::Shutdown()
{
    for (auto& slot : m_textureGroups)
        m_device->DestroyBindGroup(slot.value.group);
    m_textureGroups.Clear();
    m_retired.DestroyAll(*m_device);
    m_device->DestroyBindGroup(m_depthGroup);
    m_device->DestroyBindGroup(m_uniformGroup);
    // Forgetting the generation and the depth view keeps EnsureUniformGroup and EnsureDepthGroup
    // from matching state that belonged to destroyed groups.
    m_uniformGeneration = 0xFFFFFFFFu;
    m_depthView = nullptr;
    m_device->DestroyRenderPipeline(m_pipeline);
    m_device->DestroySampler(m_point);
    m_device->DestroySampler(m_linear);
    m_device->DestroyPipelineLayout(m_pipelineLayout);
    m_device->DestroyBindGroupLayout(m_depthLayout);
    m_device->DestroyBindGroupLayout(m_uniformLayout);
    m_device->DestroyBindGroupLayout(m_textureLayout);
}

void DecalPass::QueuePipeline(PipelineBatch& batch, u32 sampleCount)
{
    FullscreenPipelineDesc desc;
    desc.shader = kDecalShader;
    desc.label = kDecalShader;
    desc.layout = m_pipelineLayout;
    // Has to equal the format of the colour target given to DeclareDecals, just as sampleCount has
    // to equal its sample count.
    desc.format = rhi::TextureFormat::RGBA16Float;
    rhi::BlendState blend;
    // Ordinary alpha blending: a decal of 0.8 with alpha 0.25 over a scene value of 0.4 gives 0.2
    // + 0.3 = 0.5. The alpha channel uses One for the source, so a target alpha of 1 stays 1 (0.25
    // + 0.75).
    blend.color = {rhi::BlendFactor::SrcAlpha, rhi::BlendFactor::OneMinusSrcAlpha, rhi::BlendOperation::Add};
    blend.alpha = {rhi::BlendFactor::One, rhi::BlendFactor::OneMinusSrcAlpha, rhi::BlendOperation::Add};
    desc.blend = blend;
    desc.sampleCount = sampleCount;
    batch.Queue(*m_device, *m_shaders, desc, m_pipeline);
}

void DecalPass::Tick(u32 frame)
{
    // The scan for idle texture groups is skipped whenever the retire list reports that this tick
    // did not advance it.
    if (!m_retired.Tick(*m_device, frame))
        return;
    for (auto& slot : m_textureGroups)
    {
        if (IdleLongerThan(frame, slot.value.lastUse, kDecalIdleFrames))
        {
            rhi::TextureView* const key = slot.key;
            m_retired.Retire(slot.value.group, kRetireFrames);
            m_textureGroups.Remove(key);
        }
    }
}

void DecalPass::BeginFrame(u32 frameIndex, u32 agingFrame)
{
    // Ticks first, so groups used in this frame are stamped with the new frame number.
    Tick(agingFrame);
    // Tried again each frame until it succeeds, then never repeated. While the ring has no buffer,
    // DeclareDecals returns without drawing.
    if (!m_reserved)
        m_reserved = m_ring.Reserve(kSlotsPerFrame);
    m_ring.BeginFrame(frameIndex);
}

// Belongs after the frame's last DeclareDecals, which takes its slots from the ring opened by
// BeginFrame.
void DecalPass::EndFrame()
{
    m_ring.EndFrame();
}

// Pure function of its arguments. Width and height must not be 0, as both are divided by;
// DeclareDecals returns early in that case.
DecalUniformBlock DecalPass::MakeUniformBlock(DecalInstance const& decal, Float4x4 const& inverseViewProjection,
                                              u32 width, u32 height, bool clipSpaceYFlip)
{
    DecalUniformBlock block;
    // At any scale: a decal a centimetre across is far from singular.
    Float4x4 const inverse = InverseAtAnyScale(decal.transform);
    // 64 bytes are the 16 floats of one matrix.
    std::memcpy(block.transform, decal.transform.Data(), 64);
    std::memcpy(block.inverseTransform, inverse.Data(), 64);
    std::memcpy(block.inverseViewProjection, inverseViewProjection.Data(), 64);
    block.color[0] = decal.color.x;
    block.color[1] = decal.color.y;
    block.color[2] = decal.color.z;
    block.color[3] = decal.color.w;
    block.texelSize[0] = 1.0f / f32(width);
    block.texelSize[1] = 1.0f / f32(height);
    // The angles are in radians. Cosine falls as the angle grows from 0 to pi, so the order turns
    // round: a fade from 60 to 90 degrees becomes 0.5 down to 0.
    block.cosFadeStart = std::cos(decal.fadeStart);
    block.cosFadeEnd = std::cos(decal.fadeEnd);
    block.clipYSign = clipSpaceYFlip ? -1.0f : 1.0f;
    return block;
}

void DecalPass::DeclareDecals(RenderGraph& graph, RGHandle color, RGHandle depth,
                              core::Span<DecalInstance const> decals, Float4x4 const& viewProjection, u32 width,
                              u32 height, int viewportX, int viewportY, u32 viewportWidth, u32 viewportHeight,
                              u32 sampleCount)
{
    // Reset before any early return, so a view that draws nothing does not report the previous
    // view's count.
    m_lastDrawn = 0;
    if (decals.IsEmpty() || width == 0 || height == 0 || m_ring.Buffer() == nullptr)
        return;
    sampleCount = sampleCount == 0 ? 1 : sampleCount;
    u64 const version = m_shaders->Version(kDecalShader);
    // The pipeline depends on the shader version and the sample count, so a change in either
    // replaces it. A missing pipeline is also tried again on each call. Views with different
    // sample counts in one frame therefore rebuild it back and forth.
    if (version != m_version || sampleCount != m_sampleCount || m_pipeline == nullptr)
    {
        // Retired rather than destroyed, because passes declared earlier may still hold this
        // pipeline in their callbacks.
        m_retired.Retire(m_pipeline, kRetireFrames);
        PipelineBatch batch;
        QueuePipeline(batch, sampleCount);
        batch.Run();
        m_version = version;
        m_sampleCount = sampleCount;
    }
    if (m_pipeline == nullptr)
        return;
    // At any scale: a wide orthographic view is far from singular.
    Float4x4 const inverseViewProjection = InverseAtAnyScale(viewProjection);
    bool const flip = m_device->NeedsClipSpaceYFlip();
    core::Array<Draw> draws;
    for (DecalInstance const& decal : decals)
    {
        // Checked before a slot is taken, so a decal without a texture uses no ring space, and
        // EnsureTextureGroup can rely on a non-null view.
        if (decal.texture == nullptr)
            continue;
        DynamicUniformRing::SlotRange const slot = m_ring.Allocate();
        // A full ring ends the loop: decals later in the span are left out, while those already
        // written are still drawn.
        if (!slot.ok)
            break;
        DecalUniformBlock const block = MakeUniformBlock(decal, inverseViewProjection, width, height, flip);
        std::memcpy(slot.cpu, &block, sizeof(block));
        draws.PushBack(Draw{slot.byteOffset, decal.texture});
    }
    m_lastDrawn = u32(draws.Size());
    // The uniform group is made here, at declaration, so that no pass is added when it cannot be
    // created.
    if (draws.IsEmpty() || !EnsureUniformGroup())
        return;
    rendergraph::RenderGraphPass* pass = graph.AddPass(u8"decal", RGPassType::Render);
    if (pass == nullptr)
        return;
    rhi::RenderPipeline* const pipeline = m_pipeline;
    PassBuilder(*pass)
        .SetColorTarget(0, color, rhi::LoadOp::Load, rhi::StoreOp::Store)
        .ReadTexture(depth)
        .SetViewport(viewportX, viewportY, viewportWidth, viewportHeight)
        .NeverCull()
        .SetExecute(
            [this, &graph, pipeline, depth, draws = std::move(draws)](rhi::RenderPassEncoder& encoder)
            {
                rhi::BindGroup* depthGroup =
                    EnsureDepthGroup(SampledView(graph, depth), graph.GetTextureGeneration(depth));
                if (depthGroup == nullptr || m_uniformGroup == nullptr)
                    return;
                encoder.SetPipeline(pipeline);
                encoder.SetBindGroup(0, depthGroup, {});
                for (Draw const& draw : draws)
                {
                    rhi::BindGroup* textureGroup = EnsureTextureGroup(draw.texture);
                    // Only this decal is skipped; the others still draw.
                    if (textureGroup == nullptr)
                        continue;
                    encoder.SetBindGroup(1, m_uniformGroup, {&draw.offset, 1});
                    encoder.SetBindGroup(2, textureGroup, {});
                    encoder.Draw(3, 1, 0, 0);
                }
            });
}

// Rebuilds the group when the ring's generation shows that its buffer was replaced. On failure the
// generation is set to the invalid value, so the next declaration tries again.
bool DecalPass::EnsureUniformGroup()
{
    if (m_uniformGroup != nullptr && m_uniformGeneration == m_ring.Generation())
        return true;
    // The ring replaces its buffer only while reserving, before any decal drew.
    m_device->DestroyBindGroup(m_uniformGroup);
    // Binds one slot's worth from the start of the buffer; the draw's dynamic offset shifts that
    // window, so an offset of 512 reads the third slot.
    rhi::BindGroupEntry const entry = rhi::BindGroupEntry::BufferEntry(m_ring.Buffer(), 0, kSlotBytes);
    m_uniformGroup = CreateBindGroup(*m_device, m_uniformLayout, {&entry, 1}, u8"decal.uniform");
    m_uniformGeneration = m_uniformGroup != nullptr ? m_ring.Generation() : 0xFFFFFFFFu;
    return m_uniformGroup != nullptr;
}

// Keeps a single group, for the depth view used last. Views that alternate between different depth
// textures make a new group each time.
rhi::BindGroup* DecalPass::EnsureDepthGroup(rhi::TextureView* view, u64 generation)
{
    if (view == nullptr)
        return nullptr;
    if (m_depthGroup != nullptr && m_depthView == view && m_depthGeneration == generation)
        return m_depthGroup;
    // The old group may already be bound in a pass recorded earlier in this frame, so it is
    // retired instead of destroyed.
    m_retired.Retire(m_depthGroup, kRetireFrames);
    rhi::BindGroupEntry const entries[2] = {rhi::BindGroupEntry::TextureEntry(view),
                                            rhi::BindGroupEntry::SamplerEntry(m_point)};
    m_depthGroup = CreateBindGroup(*m_device, m_depthLayout, {entries, 2}, u8"decal.depth");
    // Left null after a failed creation, so the next call cannot match and tries again.
    m_depthView = m_depthGroup != nullptr ? view : nullptr;
    m_depthGeneration = generation;
    return m_depthGroup;
}

// Caches one group per texture view, keyed by address and checked against the view's unique id,
// since an address can be reused by another view. Requires a non-null view.
rhi::BindGroup* DecalPass::EnsureTextureGroup(rhi::TextureView* view)
{
    u64 const id = view->UniqueId();
    if (TexBindGroup* entry = m_textureGroups.Find(view))
    {
        if (entry->uniqueId == id && entry->group != nullptr)
        {
            // Stamped with the last tick, the same counter that Tick compares against, so a
            // texture in regular use does not become idle.
            entry->lastUse = m_retired.LastTick();
            return entry->group;
        }
        // A new view at an old address: the old one, and its group's use, are gone.
        m_device->DestroyBindGroup(entry->group);
        m_textureGroups.Remove(view);
    }
    rhi::BindGroupEntry const entries[2] = {rhi::BindGroupEntry::TextureEntry(view),
                                            rhi::BindGroupEntry::SamplerEntry(m_linear)};
    rhi::BindGroup* group = CreateBindGroup(*m_device, m_textureLayout, {entries, 2}, u8"decal.texture");
    // A failed creation is not cached, so the next draw with this view tries again.
    if (group != nullptr)
        m_textureGroups.InsertOrAssign(view, TexBindGroup{group, id, m_retired.LastTick()});
    return group;
}

} // namespace foundation::render
