/*
 * Declares the down and up passes of the bloom chain to the render graph and supplies their
 * pipelines and bind groups. The layouts, sampler and pipelines come from the initialize steps,
 * which must succeed before anything is declared. DeclareBloom then runs per view: it rebuilds
 * pipelines when a shader version moved, ages the bind group cache, creates the mips and adds one
 * pass per step through DeclareStep. Bind groups are made later, when the graph executes a pass
 * and its callback asks EnsureBindGroup for the view it samples.
 */
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Render/Passes/BloomPass.h"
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
using rendergraph::RGTextureDesc;

// Each test assumes the earlier ones failed, so the first side or limit that falls short decides
// the count. 1920 x 1080 with maxMips 7 gives 7; 800 x 500 gives 6, since 500 passes 288 but not
// 575; with maxMips 3, 1920 x 1080 stops at 3. The result is never 0, even for maxMips 0, and
// DeclareBloom relies on that when it computes levels - 1.
u32 BloomLevelCount(u32 width, u32 height, u32 maxMips) noexcept
{
    u32 const w = width;
    u32 const h = height;
    u32 const m = maxMips;
    if (w <= 17 || h <= 17 || m <= 1)
        return 1;
    if (w < 36 || h < 36 || m < 3)
        return 2;
    if (w < 72 || h < 72 || m < 4)
        return 3;
    if (w < 144 || h < 144 || m < 5)
        return 4;
    if (w < 288 || h < 288 || m < 6)
        return 5;
    if (w > 575 && h > 575 && m > 6)
        return 7;
    return 6;
}

BloomPass::BloomPass(rhi::Device& device, shaders::ShaderSystem& shaders) : m_device(&device), m_shaders(&shaders) {}

BloomPass::~BloomPass()
{
    Shutdown();
}

int BloomPass::Initialize()
{
    return InitializeInOneBatch(*this);
}

// Meaningful only after the batch filled by BeginInitialize has run, because the batch is what
// fills m_down and m_up.
int BloomPass::FinishInitialize()
{
    return m_down != nullptr && m_up != nullptr ? 0 : 1;
}

int BloomPass::BeginInitialize(PipelineBatch& batch)
{
    rhi::BindGroupLayoutEntry const entries[] = {
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2),
        rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Fragment)};
    if (!CreateFullscreenLayouts(*m_device, {entries, 2}, u8"bloom", sizeof(BloomPushBlock), m_groupLayout, m_pipelineLayout))
        return 1;
    m_sampler = CreateLinearClampSampler(*m_device, u8"bloom.sampler");
    if (m_sampler == nullptr)
        return 1;
    // Recorded before the pipelines are queued, so DeclareBloom rebuilds only if a shader version
    // changes after this point.
    m_versionSum = m_shaders->Version(u8"bloom_ds") + m_shaders->Version(u8"bloom_us");
    QueuePipelines(batch);
    return 0;
}

void BloomPass::QueuePipelines(PipelineBatch& batch)
{
    m_device->DestroyRenderPipeline(m_down);
    m_device->DestroyRenderPipeline(m_up);
    FullscreenPipelineDesc desc;
    desc.layout = m_pipelineLayout;
    desc.format = Format();
    desc.shader = u8"bloom_ds";
    desc.label = u8"bloom_ds";
    batch.Queue(*m_device, *m_shaders, desc, m_down);
    rhi::BlendComponent const add{rhi::BlendFactor::One, rhi::BlendFactor::One, rhi::BlendOperation::Add};
    desc.shader = u8"bloom_us";
    desc.label = u8"bloom_us";
    // Set after bloom_ds is queued, so that only the up pipeline adds. One, One, Add sums source
    // and target: 0.3 drawn over 0.2 leaves 0.5.
    desc.blend = rhi::BlendState{add, add};
    batch.Queue(*m_device, *m_shaders, desc, m_up);
}

// Runs its own batch to the end, so DeclareBloom can test the new pipelines right after the call.
void BloomPass::RebuildPipelines()
{
    PipelineBatch batch;
    QueuePipelines(batch);
    batch.Run();
}

RGHandle BloomPass::DeclareBloom(RenderGraph& graph, RGHandle source, u32 width, u32 height, f32 threshold, f32 knee,
                                 u32 maxMips)
{
    if (width <= 3 || height <= 3)
        return RGHandle::Invalid();
    u64 const sum = m_shaders->Version(u8"bloom_ds") + m_shaders->Version(u8"bloom_us");
    if (sum != m_versionSum)
    {
        RebuildPipelines();
        // Stored whether or not the build succeeded: after a failure bloom stays off until a
        // shader version changes again, instead of recompiling for every view.
        m_versionSum = sum;
    }
    if (m_down == nullptr || m_up == nullptr)
        return RGHandle::Invalid();
    // Must come before the passes are declared, because their callbacks stamp cache entries with
    // the clock that Age advances.
    Age(AgingFrame(graph));

    u32 const levels = BloomLevelCount(width, height, maxMips);
    // Index 0 is the source and 1 to levels are the mips, hence one element more than kMaxLevels.
    RGHandle mips[kMaxLevels + 1];
    u32 widths[kMaxLevels + 1];
    u32 heights[kMaxLevels + 1];
    mips[0] = source;
    widths[0] = width;
    heights[0] = height;
    for (u32 k = 1; k <= levels; ++k)
    {
        // Integer halving rounds down, so a height of 1080 runs 540, 270, 135, 67, 33, 16, 8.
        widths[k] = widths[k - 1] / 2 > 0 ? widths[k - 1] / 2 : 1;
        heights[k] = heights[k - 1] / 2 > 0 ? heights[k - 1] / 2 : 1;
        mips[k] = graph.CreateTransient(u8"bloom.mip", RGTextureDesc(Format(), widths[k], heights[k]));
    }
    for (u32 k = 1; k <= levels; ++k)
    {
        BloomPushBlock push;
        // The texel size is that of the texture being read, not of the target: level 1 of a 1920 x
        // 1080 view gets 1/1920 and 1/1080 while drawing at 960 x 540.
        push.texelSize[0] = 1.0f / f32(widths[k - 1]);
        push.texelSize[1] = 1.0f / f32(heights[k - 1]);
        push.threshold = threshold;
        push.knee = knee;
        push.applyThreshold = k == 1 ? 1 : 0;
        DeclareStep(graph, mips[k - 1], mips[k], widths[k], heights[k], push, false);
    }
    // Runs from the second smallest level down to 1, so mip k + 1 already holds the sum of the
    // levels below it when it is added to mip k. With 7 levels the first step reads mip 7 into mip
    // 6. With one level k starts at 0 and no up pass is declared.
    for (u32 k = levels - 1; k >= 1; --k)
    {
        BloomPushBlock push;
        push.texelSize[0] = 1.0f / f32(widths[k + 1]);
        push.texelSize[1] = 1.0f / f32(heights[k + 1]);
        push.threshold = 1.0f;
        push.knee = 0.5f;
        DeclareStep(graph, mips[k + 1], mips[k], widths[k], heights[k], push, true);
    }
    return mips[1];
}

void BloomPass::DeclareStep(RenderGraph& graph, RGHandle read, RGHandle target, u32 width, u32 height,
                            BloomPushBlock const& push, bool up)
{
    rendergraph::RenderGraphPass* pass = graph.AddPass(up ? u8"bloom.up" : u8"bloom.down", RGPassType::Render);
    if (pass == nullptr)
        return;
    rhi::RenderPipeline* const pipeline = up ? m_up : m_down;
    // An up step loads its target because the blend adds to what the down step left there; a down
    // step overwrites its target, so it clears.
    PassBuilder(*pass)
        .SetColorTarget(0, target, up ? rhi::LoadOp::Load : rhi::LoadOp::Clear, rhi::StoreOp::Store,
                        rhi::ClearColor{0.0f, 0.0f, 0.0f, 1.0f})
        .ReadTexture(read)
        .SetViewport(0, 0, width, height)
        .NeverCull()
        .SetExecute(
            [this, &graph, read, pipeline, push](rhi::RenderPassEncoder& encoder)
            {
                rhi::BindGroup* group =
                    EnsureBindGroup(graph.GetTextureView(read), graph.GetTextureGeneration(read));
                if (group == nullptr)
                    return;
                DrawFullscreen(encoder, pipeline, group, &push, sizeof(push));
            });
}

// The view's address alone does not identify a texture, so a cached group counts only if the
// generation matches too. Returns null for a null view or a failed creation, and the step then
// draws nothing.
rhi::BindGroup* BloomPass::EnsureBindGroup(rhi::TextureView* view, u64 generation)
{
    if (view == nullptr)
        return nullptr;
    Entry* entry = m_cache.Find(view);
    if (entry != nullptr)
    {
        if (entry->group != nullptr && entry->generation == generation)
        {
            entry->lastUse = m_clock.Now();
            return entry->group;
        }
        // A view address comes back with a new generation only after the
        // graph retired the old texture, so no frame still uses the group.
        m_device->DestroyBindGroup(entry->group);
    }
    rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::TextureEntry(view),
                                           rhi::BindGroupEntry::SamplerEntry(m_sampler)};
    rhi::BindGroupDesc desc;
    desc.layout = m_groupLayout;
    desc.entries = {entries, 2};
    desc.label = u8"bloom";
    rhi::BindGroup* group = nullptr;
    if (m_device->CreateBindGroup(desc, group) != core::ErrorCode::Ok)
    {
        if (entry != nullptr)
            entry->group = nullptr;
        return nullptr;
    }
    m_cache.InsertOrAssign(view, Entry{group, generation, m_clock.Now()});
    return group;
}

void BloomPass::Age(u32 frame)
{
    if (!m_clock.Advance(frame))
        return;
    // Keys are gathered first and removed afterwards, so the map does not change while it is
    // iterated. At most 16 groups go per call; the rest still count as idle and go in later
    // frames.
    rhi::TextureView* stale[16];
    usize count = 0;
    for (auto& entry : m_cache)
    {
        if (IdleLongerThan(m_clock.Now(), entry.value.lastUse, kIdleFramesBeforeEviction) && count < 16)
            stale[count++] = entry.key;
    }
    for (usize i = 0; i < count; ++i)
    {
        Entry* entry = m_cache.Find(stale[i]);
        m_device->DestroyBindGroup(entry->group);
        m_cache.Remove(stale[i]);
    }
}

// Also run by the destructor, so it can follow an explicit call; the cache is cleared to keep
// destroyed groups from being visited twice. Groups go before the layout they were made with.
void BloomPass::Shutdown()
{
    if (m_device == nullptr)
        return;
    for (auto& entry : m_cache)
        m_device->DestroyBindGroup(entry.value.group);
    m_cache.Clear();
    m_device->DestroyRenderPipeline(m_down);
    m_device->DestroyRenderPipeline(m_up);
    m_device->DestroySampler(m_sampler);
    m_device->DestroyPipelineLayout(m_pipelineLayout);
    m_device->DestroyBindGroupLayout(m_groupLayout);
}

} // namespace foundation::render
