// The particle renderer: fixed GPU objects and the soft dot, per-frame
// rings, billboard runs and trail draws, and the pipelines and bind groups
// it keeps. Everything a recorded draw may still use leaves through the
// render subsystem's retire queue.
#include "Engine/Particles/ParticleRenderer.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <cmath>
#include <cstring>

namespace engine::particles
{

namespace core = foundation::core;
using foundation::particles::ParticleBlendMode;

namespace
{

// SupportedCategories returns a span over this array, so it needs static lifetime; a local array
// would dangle once the call returned.
constexpr u16 kParticleCategories[] = {2};
constexpr core::StringView kBillboardShader = u8"particle";
constexpr core::StringView kTrailShader = u8"particletrail";
constexpr u32 kSoftDotSize = 64;
// Step by which RendererRoundUp raises a peak count before the rings are asked to hold it, so that
// small rises in the peak do not change the reservation.
constexpr u32 kRingStep = 8192;

// Maps a blend mode to an index below 4 for the pipeline arrays, the blend rows and the labels.
// Values 0 to 3 map to themselves and any other value, say 7, gives 0, so a bad mode in a record
// cannot index out of bounds.
u32 RendererSlot(ParticleBlendMode mode)
{
    u32 const value = u32(mode);
    return value < 4 ? value : 0;
}

// Rounds up to a multiple of kRingStep: 0 stays 0, 1 gives 8192, 8193 gives 16384. The sum is
// taken in 64 bits because count + 8191 can pass the 32-bit range; a result too large for u32
// becomes the largest u32.
u32 RendererRoundUp(u32 count)
{
    u64 const rounded = (u64(count) + kRingStep - 1) / kRingStep * kRingStep;
    return rounded > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(rounded);
}

} // namespace

// The caller supplies kSoftDotSize * kSoftDotSize * 4 = 16384 writable bytes; the rows are written
// without padding.
void FillSoftDotPixels(u8* pixels)
{
    for (u32 y = 0; y < kSoftDotSize; ++y)
        for (u32 x = 0; x < kSoftDotSize; ++x)
        {
            // 0.015625 is 1/64 and must change together with kSoftDotSize. The half-texel shift
            // samples texel centres, so the image is symmetric: x = 0 gives u = -0.984375 and x =
            // 63 gives +0.984375.
            float const u = 2.0f * ((float(x) + 0.5f) * 0.015625f) - 1.0f;
            float const v = 2.0f * ((float(y) + 0.5f) * 0.015625f) - 1.0f;
            float const t = 1.0f - std::sqrt(u * u + v * v);
            u8* const pixel = pixels + (y * kSoftDotSize + x) * 4;
            pixel[0] = pixel[1] = pixel[2] = 255;
            // The sign test comes before the squaring because t is negative outside the circle.
            // Corner texel (0, 0) has t of about -0.39, which squared would give alpha 39 instead
            // of 0. Texel (31, 31) has t of about 0.978 and gets alpha 243.
            pixel[3] = t >= 0.0f ? u8(t * t * 255.0f) : 0;
        }
}

// Resolve calls this once per call and copies the result into a view ring slot. Both matrices come
// from the context itself, so they are filled in even when ctx.view is null; the three projection
// terms need the view's camera.
ParticleViewUniforms MakeParticleViewUniforms(frender::RenderRecordContext const& ctx)
{
    ParticleViewUniforms block;
    block.viewProjection = ctx.viewProjection;
    block.view = ctx.viewMatrix;
    if (ctx.view != nullptr)
    {
        float const* const m = ctx.view->Camera().projection.m;
        block.projection10 = m[10];
        block.projection14 = m[14];
        block.projection11 = m[11];
    }
    return block;
}

// Creates no pipelines, layouts or textures itself; Initialize does that. A framesInFlight of 0 is
// stored as 1, so a pending bind group still outlives the frame that made it. The view ring is
// given 256 bytes per slot, the same range EnsureViewBindGroup binds, and the 144-byte view block
// fits inside it.
ParticleRenderer::ParticleRenderer(rhi::Device& device, foundation::shaders::ShaderSystem& shaders,
                                   u32 framesInFlight)
    : m_device(&device), m_shaders(&shaders), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1),
      m_instanceRing(device, framesInFlight, sizeof(ParticleBillboardInstance),
                     rhi::BufferUsage::CopyDst | rhi::BufferUsage::Vertex, u8"particle.instances"),
      m_trailVertexRing(device, framesInFlight, sizeof(TrailVertex),
                        rhi::BufferUsage::CopyDst | rhi::BufferUsage::Vertex, u8"particle.trailverts"),
      m_viewRing(device, framesInFlight, 256, 8, u8"particle.view", core::DefaultAllocator())
{
}

ParticleRenderer::~ParticleRenderer()
{
    Shutdown();
}

// Creates the objects that stay fixed for the renderer's life; pipelines, the view group and
// texture groups are made on first use. A failure returns at once and leaves the earlier objects
// in their members, where Shutdown finds and destroys them.
int ParticleRenderer::Initialize()
{
    rhi::Device& device = *m_device;
    rhi::BindGroupLayoutEntry view =
        rhi::BindGroupLayoutEntry::UniformBuffer(0, rhi::ShaderStage::Vertex | rhi::ShaderStage::Fragment);
    // With a dynamic offset one bind group serves all view slots: Resolve picks the slot through
    // dynamicOffsets[0] rather than making a group for each view.
    view.hasDynamicOffset = true;
    rhi::BindGroupLayoutDesc viewDesc;
    viewDesc.entries = {&view, 1};
    if (device.CreateBindGroupLayout(viewDesc, m_viewLayout) != core::ErrorCode::Ok)
        return 1;
    // Layout of group 1. EnsureTextureBindGroup fills it with a view and m_sampler in this same
    // order.
    rhi::BindGroupLayoutEntry const texture[] = {
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2),
        rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Fragment)};
    rhi::BindGroupLayoutDesc textureDesc;
    textureDesc.entries = {texture, 2};
    if (device.CreateBindGroupLayout(textureDesc, m_textureLayout) != core::ErrorCode::Ok)
        return 1;
    rhi::BindGroupLayoutEntry depth =
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2);
    // A 32-bit float depth texture cannot be assumed filterable, so the layout declares it
    // unfilterable and offers no sampler in this group.
    depth.sampleType = rhi::TextureSampleType::UnfilterableFloat;
    rhi::BindGroupLayoutDesc depthDesc;
    depthDesc.entries = {&depth, 1};
    if (device.CreateBindGroupLayout(depthDesc, m_depthLayout) != core::ErrorCode::Ok)
        return 1;
    // The position in this array is the group index: 0 view, 1 texture, 2 depth. The draws built
    // in Resolve fill bindGroups with the same numbers, so the two must change together.
    rhi::BindGroupLayout* const groups[] = {m_viewLayout, m_textureLayout, m_depthLayout};
    rhi::PipelineLayoutDesc layoutDesc;
    layoutDesc.bindGroupLayouts = {groups, 3};
    if (device.CreatePipelineLayout(layoutDesc, m_pipelineLayout) != core::ErrorCode::Ok)
        return 1;
    rhi::SamplerDesc sampler;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = rhi::AddressMode::ClampToEdge;
    if (device.CreateSampler(sampler, m_sampler) != core::ErrorCode::Ok)
        return 1;
    rhi::BufferDesc indices;
    // Six 16-bit indices of 2 bytes each.
    indices.size = 12;
    indices.usage = rhi::BufferUsage::CopyDst | rhi::BufferUsage::Index;
    indices.memory = rhi::MemoryLocation::CpuToGpu;
    indices.label = u8"particle.indices";
    if (device.CreateBuffer(indices, m_indexBuffer) != core::ErrorCode::Ok)
        return 1;
    // Unwritten indices would draw garbage: no memory fails the renderer.
    void* const quadMemory = m_indexBuffer->Map();
    if (quadMemory == nullptr)
        return 1;
    // The indices run straight through 0 to 5, not sharing corners, so the vertex shader sees six
    // distinct vertex numbers per instance. The vertex buffer advances per instance and holds no
    // corners; the vertex number is what tells them apart.
    u16 const quad[6] = {0, 1, 2, 3, 4, 5};
    std::memcpy(quadMemory, quad, sizeof quad);
    m_indexBuffer->Unmap();

    // Static storage keeps these 16384 bytes off the stack.
    static u8 pixels[kSoftDotSize * kSoftDotSize * 4];
    FillSoftDotPixels(pixels);
    rhi::TextureDesc dot;
    dot.dimension = rhi::TextureDimension::D2;
    dot.format = rhi::TextureFormat::RGBA8Unorm;
    dot.width = kSoftDotSize;
    dot.height = kSoftDotSize;
    dot.usage = rhi::TextureUsage::CopyDst | rhi::TextureUsage::Sampled;
    dot.label = u8"particle.softdot";
    if (device.CreateTexture(dot, m_softDotTexture) != core::ErrorCode::Ok)
        return 1;
    rhi::TextureViewDesc dotView;
    dotView.format = rhi::TextureFormat::RGBA8Unorm;
    dotView.dimension = rhi::TextureViewDimension::D2;
    if (device.CreateTextureView(m_softDotTexture, dotView, m_softDotView) != core::ErrorCode::Ok)
        return 1;
    if (rhi::Queue* queue = device.GetQueue(rhi::QueueType::Graphics, 0))
    {
        rhi::TransferBatch* batch = nullptr;
        if (queue->CreateTransferBatch(batch) == rhi::kStatusOk && batch != nullptr)
        {
            batch->WriteTexture(m_softDotTexture, core::Span<u8 const>(pixels, sizeof pixels),
                                rhi::TextureDataLayout{0, kSoftDotSize * 4, kSoftDotSize},
                                rhi::Extent3D{kSoftDotSize, kSoftDotSize, 1}, 0, 0);
            batch->Submit();
            queue->DestroyTransferBatch(batch);
        }
    }

    // The trail layout leaves out the depth group, so trail draws bind groups 0 and 1 and nothing
    // at index 2. Groups 0 and 1 use the same layouts as billboards, which lets both kinds of draw
    // share the view group and the cached texture groups.
    rhi::BindGroupLayout* const trailGroups[] = {m_viewLayout, m_textureLayout};
    rhi::PipelineLayoutDesc trailLayout;
    trailLayout.bindGroupLayouts = {trailGroups, 2};
    if (device.CreatePipelineLayout(trailLayout, m_trailPipelineLayout) != core::ErrorCode::Ok)
        return 1;
    rhi::BufferDesc trailIndices;
    // One 32-bit index for each of kTrailMaxIndices entries: 262144 * 4 = 1048576 bytes. 16-bit
    // indices would stop at 65535.
    trailIndices.size = u64(kTrailMaxIndices) * 4;
    trailIndices.usage = rhi::BufferUsage::CopyDst | rhi::BufferUsage::Index;
    trailIndices.memory = rhi::MemoryLocation::CpuToGpu;
    trailIndices.label = u8"particle.trailindices";
    if (device.CreateBuffer(trailIndices, m_trailIndexBuffer) != core::ErrorCode::Ok)
        return 1;
    auto* const identity = static_cast<u32*>(m_trailIndexBuffer->Map());
    if (identity == nullptr)
        return 1;
    // Index i names vertex i, so this one buffer serves trails of different lengths: a draw of n
    // vertices uses the first n indices, and the vertex buffer offset moves index 0 to the start
    // of that trail.
    for (u32 i = 0; i < kTrailMaxIndices; ++i)
        identity[i] = i;
    m_trailIndexBuffer->Unmap();
    return 0;
}

// Destroys objects directly instead of through the retire queue, so the GPU must have finished
// with them before the call. Handles are nulled and containers cleared on the way, which makes a
// second call, such as the destructor's after an explicit Shutdown, do nothing. It also copes with
// a half-finished Initialize. Bind groups and pipelines that are cached go before the layouts they
// were built from.
void ParticleRenderer::Shutdown()
{
    rhi::Device& device = *m_device;
    for (auto& entry : m_textureBindGroups)
        if (entry.value.group != nullptr)
            device.DestroyBindGroup(entry.value.group);
    m_textureBindGroups.Clear();
    if (m_viewBindGroup != nullptr)
        device.DestroyBindGroup(m_viewBindGroup);
    m_viewBindGroup = nullptr;
    for (CachedPipeline* slots : {m_pipelines, m_trailPipelines})
        for (int i = 0; i < 4; ++i)
        {
            if (slots[i].pipeline != nullptr)
                device.DestroyRenderPipeline(slots[i].pipeline);
            slots[i] = CachedPipeline{};
        }
    auto destroyBuffer = [&](rhi::Buffer*& buffer)
    {
        if (buffer != nullptr)
            device.DestroyBuffer(buffer);
        buffer = nullptr;
    };
    auto destroyLayout = [&](rhi::PipelineLayout*& layout)
    {
        if (layout != nullptr)
            device.DestroyPipelineLayout(layout);
        layout = nullptr;
    };
    auto destroyGroupLayout = [&](rhi::BindGroupLayout*& layout)
    {
        if (layout != nullptr)
            device.DestroyBindGroupLayout(layout);
        layout = nullptr;
    };
    destroyBuffer(m_trailIndexBuffer);
    destroyLayout(m_trailPipelineLayout);
    destroyBuffer(m_indexBuffer);
    if (m_softDotView != nullptr)
        device.DestroyTextureView(m_softDotView);
    m_softDotView = nullptr;
    if (m_softDotTexture != nullptr)
        device.DestroyTexture(m_softDotTexture);
    m_softDotTexture = nullptr;
    if (m_sampler != nullptr)
        device.DestroySampler(m_sampler);
    m_sampler = nullptr;
    // These depth groups refer to m_depthLayout, so they go before it. MakeDepthGroup queues a
    // group after its creation succeeded, which is why there is no null check.
    for (PendingBg& pending : m_pendingBindGroups)
        device.DestroyBindGroup(pending.group);
    m_pendingBindGroups.Clear();
    destroyLayout(m_pipelineLayout);
    destroyGroupLayout(m_depthLayout);
    destroyGroupLayout(m_textureLayout);
    destroyGroupLayout(m_viewLayout);
}

// The rings get the same queue so that what they replace is retired along with the renderer's own
// objects. With a null queue, RetirePipeline and RetireGroup wait for the device to go idle
// instead.
void ParticleRenderer::SetRetireQueue(frender::GpuRetireQueue* queue) noexcept
{
    m_retireQueue = queue;
    m_instanceRing.SetRetireQueue(queue);
    m_trailVertexRing.SetRetireQueue(queue);
    m_viewRing.SetRetireQueue(queue);
}

frender::Span<u16 const> ParticleRenderer::SupportedCategories() const
{
    return frender::Span<u16 const>(kParticleCategories, 1);
}

// Colour and alpha factors for one mode. The case numbers are RendererSlot values and must agree
// with the order of the labels in BlendLabel.
ParticleRenderer::Blend ParticleRenderer::BlendFor(ParticleBlendMode mode)
{
    using F = rhi::BlendFactor;
    constexpr rhi::BlendOperation add = rhi::BlendOperation::Add;
    switch (RendererSlot(mode))
    {
    case 1:
        // Adds the source scaled by its alpha and keeps the whole destination: source 0.8 at alpha
        // 0.5 over 0.3 gives 0.4 + 0.3 = 0.7.
        return {F::SrcAlpha, F::One, add, F::One, F::One, add};
    case 2:
        // The source colour already contains its alpha, so it is taken at full weight; scaling it
        // again would darken soft edges.
        return {F::One, F::OneMinusSrcAlpha, add, F::One, F::OneMinusSrcAlpha, add};
    case 3:
        // Source times destination: 0.5 over 0.6 gives 0.3, and a white source leaves the target
        // unchanged.
        return {F::Dst, F::Zero, add, F::DstAlpha, F::Zero, add};
    default:
        return {F::SrcAlpha, F::OneMinusSrcAlpha, add, F::One, F::OneMinusSrcAlpha, add};
    }
}

// Billboard and trail pipelines of the same mode carry the same label.
char const* ParticleRenderer::BlendLabel(ParticleBlendMode mode)
{
    static char const* const labels[] = {"particle.alpha", "particle.additive", "particle.premultiplied",
                                         "particle.multiply"};
    return labels[RendererSlot(mode)];
}

// Runs before the frame's Resolve calls. It sizes the rings from the peaks recorded by
// FinishFrame, opens them for frameIndex, resets the frame's counts, then drops bind groups that
// are old enough.
void ParticleRenderer::PrepareFrame(u32 drawItemCount, u32 frameIndex)
{
    u32 instances = RendererRoundUp(m_peakInstances);
    // The item count is just a floor, since one record can carry many instances. On a first frame
    // with 5 items the peak is 0 and 5 slots are requested; after a peak of 9000 the request is
    // 16384.
    instances = instances > drawItemCount ? instances : drawItemCount;
    m_instanceRing.Reserve(instances > 0 ? instances : 1);
    u32 const trailVertices = RendererRoundUp(m_peakTrailVertices);
    m_trailVertexRing.Reserve(trailVertices > 0 ? trailVertices : 1);
    m_instanceRing.BeginFrame(frameIndex);
    m_trailVertexRing.BeginFrame(frameIndex);
    m_viewRing.BeginFrame(frameIndex);
    m_instancesThisFrame = 0;
    m_trailVerticesThisFrame = 0;
    // Advance before the two clean-ups below, which measure age against this counter.
    ++m_frameCounter;
    core::usize kept = 0;
    for (core::usize i = 0; i < m_pendingBindGroups.Size(); ++i)
    {
        PendingBg pending = m_pendingBindGroups[i];
        // A group is kept until m_framesInFlight frames have passed since it was made. With 2
        // frames in flight, a group from frame 5 is kept at frame 6 and destroyed at frame 7, when
        // frame 5's commands are no longer in flight. Survivors move to the front in place; kept
        // is at most i, so no unread entry is overwritten.
        if (m_frameCounter < m_framesInFlight + pending.frame)
            m_pendingBindGroups[kept++] = pending;
        else
            m_device->DestroyBindGroup(pending.group);
    }
    m_pendingBindGroups.Resize(kept);
    ForgetIdleTextureGroups();
}

void ParticleRenderer::ForgetIdleTextureGroups()
{
    // Without this every texture view ever drawn would keep a group.
    core::Array<rhi::TextureView*> idle;
    // Keys are gathered first and removed afterwards, because removing entries would disturb the
    // iteration over the map.
    for (auto& entry : m_textureBindGroups)
        if (m_frameCounter - entry.value.lastUsed >= kTextureGroupIdleFrames)
            idle.PushBack(entry.key);
    for (rhi::TextureView* view : idle)
    {
        // The group is retired before its entry is removed, as the entry holds the last pointer to
        // it. Being idle on the CPU side says nothing about a retire queue's state, so the usual
        // path is used here too.
        RetireGroup(m_textureBindGroups.Find(view)->group);
        m_textureBindGroups.Remove(view);
    }
}

// Call after the frame's Resolve calls. The peaks rise but do not fall, and they include runs that
// found no room, so the next PrepareFrame asks for what this frame wanted rather than what it
// managed to draw.
void ParticleRenderer::FinishFrame()
{
    m_peakInstances = m_peakInstances > m_instancesThisFrame ? m_peakInstances : m_instancesThisFrame;
    m_peakTrailVertices = m_peakTrailVertices > m_trailVerticesThisFrame ? m_peakTrailVertices
                                                                         : m_trailVerticesThisFrame;
    m_instanceRing.EndFrame();
    m_trailVertexRing.EndFrame();
    m_viewRing.EndFrame();
}

// Makes a new group on each call and does not cache by view. The renderer keeps ownership: the
// group goes onto the pending list stamped with the current frame, and PrepareFrame destroys it
// later. Returns null for a null view or a failed creation.
rhi::BindGroup* ParticleRenderer::MakeDepthGroup(rhi::TextureView* view)
{
    if (view == nullptr)
        return nullptr;
    rhi::BindGroupEntry const entry = rhi::BindGroupEntry::TextureEntry(view);
    rhi::BindGroupDesc desc;
    desc.layout = m_depthLayout;
    desc.entries = {&entry, 1};
    rhi::BindGroup* group = nullptr;
    if (m_device->CreateBindGroup(desc, group) != core::ErrorCode::Ok)
        return nullptr;
    m_pendingBindGroups.PushBack(PendingBg{group, m_frameCounter});
    return group;
}

rhi::BindGroup* ParticleRenderer::AcquireDepthBindGroup(rhi::TextureView* view)
{
    return MakeDepthGroup(view);
}

// Turns sorted draw items into draws appended to out, in item order, because transparent blending
// depends on it. The view slot, view group and depth group are obtained once and shared by the
// draws of this call; if one of them is unavailable nothing is emitted.
void ParticleRenderer::Resolve(frender::RenderRecordContext const& ctx, frender::Span<frender::DrawItem const> items,
                               core::Array<frender::ResolvedDraw>& out)
{
    if (items.IsEmpty())
        return;
    // Set before the pipelines are requested: BuildPipeline reads this member for its depth state.
    m_depthFormat = ctx.depthFormat;
    rhi::BindGroup* const viewGroup = EnsureViewBindGroup();
    if (viewGroup == nullptr)
        return;
    ParticleViewUniforms const block = MakeParticleViewUniforms(ctx);
    u32 viewOffset = 0;
    if (!m_viewRing.SlotFor(&block, sizeof block, viewOffset))
        return;
    // The billboard pipeline layout has a group at index 2, so something must be bound there even
    // when the context has no auxiliary texture; the soft dot view fills the place.
    rhi::BindGroup* const depthGroup = MakeDepthGroup(ctx.auxTexture != nullptr ? ctx.auxTexture : m_softDotView);
    if (depthGroup == nullptr)
        return;
    u64 i = 0;
    while (i < items.Size())
    {
        // The record's kind is not known yet. Reading it as a billboard to test trail relies on
        // both record types having the same layout.
        auto const* const first = static_cast<ParticleBillboardRenderData const*>(items[i].data);
        if (first->trail)
        {
            EmitTrailDraw(ctx, static_cast<ParticleTrailRenderData const*>(items[i].data), viewGroup, viewOffset,
                          out);
            ++i;
            continue;
        }
        // Extends the run over following billboards with the same texture and blend mode. A trail
        // or a different billboard ends it, and later matches are not pulled forward, which would
        // change the draw order. Records A, A, B, A give three draws.
        u64 j = i + 1;
        // Summed in 64 bits so that many records cannot wrap the 32-bit count before the range
        // test below.
        u64 total = first->instanceCount;
        while (j < items.Size())
        {
            auto const* const next = static_cast<ParticleBillboardRenderData const*>(items[j].data);
            if (next->trail || next->texture != first->texture || next->blendMode != first->blendMode)
                break;
            total += next->instanceCount;
            ++j;
        }
        u64 const end = j;
        if (total == 0 || total > 0xFFFFFFFFull)
        {
            i = end;
            continue;
        }
        // Counted before the fit test, so a run that is skipped still raises the peak. If the ring
        // has 5 slots and a run needs 100, nothing is drawn now, the peak becomes 100, and the
        // next PrepareFrame requests 8192.
        m_instancesThisFrame += u32(total);
        // A run the ring has not grown to yet waits for the next frame, which
        // reserves the peak: the expected path, not one for the ring to warn of.
        bool const fits = u64(total) <= u64(m_instanceRing.SlotsPerFrame() - m_instanceRing.FrameAllocatedSlots());
        frender::DynamicUniformRing::SlotRange const range =
            fits ? m_instanceRing.AllocateRange(u32(total)) : frender::DynamicUniformRing::SlotRange{};
        if (!range.ok)
        {
            i = end;
            continue;
        }
        // Packs the records' instances back to back in the reserved range. Empty records and null
        // arrays are passed over, so copied may end below total; the draw uses copied and does not
        // reach unwritten slots.
        u32 copied = 0;
        for (u64 k = i; k < end; ++k)
        {
            auto const* const record = static_cast<ParticleBillboardRenderData const*>(items[k].data);
            if (record->instanceCount == 0 || record->instances == nullptr)
                continue;
            std::memcpy(range.cpu + u64(copied) * sizeof(ParticleBillboardInstance), record->instances,
                        u64(record->instanceCount) * sizeof(ParticleBillboardInstance));
            copied += record->instanceCount;
        }
        rhi::RenderPipeline* const pipeline = EnsurePipeline(ctx.colorFormat, first->blendMode);
        rhi::BindGroup* const textureGroup =
            EnsureTextureBindGroup(first->texture != nullptr ? first->texture : m_softDotView);
        if (pipeline != nullptr && textureGroup != nullptr && copied != 0)
        {
            frender::ResolvedDraw& draw = out.PushBack(frender::ResolvedDraw{});
            draw.pipeline = pipeline;
            draw.bindGroups[0] = viewGroup;
            draw.dynamicOffsets[0] = viewOffset;
            draw.hasDynamicOffset[0] = 1;
            draw.bindGroups[1] = textureGroup;
            draw.bindGroups[2] = depthGroup;
            // The byte offset makes the run's first instance instance 0 of the draw, so no
            // first-instance value is needed.
            draw.vertexBuffers[0] = {m_instanceRing.Buffer(), range.byteOffset};
            draw.indexBuffer = m_indexBuffer;
            draw.indexFormat = rhi::IndexFormat::Uint16;
            draw.indexCount = 6;
            draw.instanceCount = copied;
        }
        i = end;
    }
}

// Copies one trail into the trail ring and appends one draw for it. Trails are not merged. The
// caller passes the view group and offset it already holds, and the vertices are copied, so the
// record's array need not outlive this call.
void ParticleRenderer::EmitTrailDraw(frender::RenderRecordContext const& ctx, ParticleTrailRenderData const* record,
                                     rhi::BindGroup* viewGroup, u32 viewOffset, core::Array<frender::ResolvedDraw>& out)
{
    if (record == nullptr || record->vertexCount == 0 || record->vertices == nullptr)
        return;
    // The identity index buffer has kTrailMaxIndices entries; a larger count would read past its
    // end.
    u32 const count = record->vertexCount > kTrailMaxIndices ? kTrailMaxIndices : record->vertexCount;
    // As with billboards, the demand is counted before the fit test so that the ring can grow for
    // the next frame.
    m_trailVerticesThisFrame += count;
    bool const fits = count <= m_trailVertexRing.SlotsPerFrame() - m_trailVertexRing.FrameAllocatedSlots();
    frender::DynamicUniformRing::SlotRange const range =
        fits ? m_trailVertexRing.AllocateRange(count) : frender::DynamicUniformRing::SlotRange{};
    if (!range.ok)
        return;
    std::memcpy(range.cpu, record->vertices, u64(count) * sizeof(TrailVertex));
    rhi::RenderPipeline* const pipeline = EnsureTrailPipeline(ctx.colorFormat, record->blendMode);
    rhi::BindGroup* const textureGroup =
        EnsureTextureBindGroup(record->texture != nullptr ? record->texture : m_softDotView);
    if (pipeline == nullptr || textureGroup == nullptr)
    {
        // Logged once per renderer, as a missing pipeline would otherwise repeat the message for
        // each trail in each frame.
        if (!m_trailErrorLogged)
        {
            m_trailErrorLogged = true;
            rhi::LogErrorf("ParticleRenderer: trail pipeline%s unavailable - trails will not draw (see the backend's "
                           "shader/layout errors above)",
                           pipeline == nullptr ? "" : "'s texture bind group");
        }
        return;
    }
    frender::ResolvedDraw& draw = out.PushBack(frender::ResolvedDraw{});
    draw.pipeline = pipeline;
    draw.bindGroups[0] = viewGroup;
    draw.dynamicOffsets[0] = viewOffset;
    draw.hasDynamicOffset[0] = 1;
    draw.bindGroups[1] = textureGroup;
    draw.vertexBuffers[0] = {m_trailVertexRing.Buffer(), range.byteOffset};
    draw.indexBuffer = m_trailIndexBuffer;
    draw.indexFormat = rhi::IndexFormat::Uint32;
    draw.indexCount = count;
    draw.instanceCount = 1;
}

// Returns the cached group while the view ring's generation is unchanged. After a change the old
// group may refer to a replaced buffer, so it is retired and a new one is built.
rhi::BindGroup* ParticleRenderer::EnsureViewBindGroup()
{
    if (m_viewBindGroup != nullptr && m_viewBindGroupGeneration == m_viewRing.Generation())
        return m_viewBindGroup;
    if (m_viewBindGroup != nullptr)
    {
        RetireGroup(m_viewBindGroup);
        m_viewBindGroup = nullptr;
    }
    if (m_viewRing.Buffer() == nullptr)
        return nullptr;
    rhi::BindGroupEntry const entry = rhi::BindGroupEntry::BufferEntry(m_viewRing.Buffer(), 0, 256);
    rhi::BindGroupDesc desc;
    desc.layout = m_viewLayout;
    desc.entries = {&entry, 1};
    if (m_device->CreateBindGroup(desc, m_viewBindGroup) != core::ErrorCode::Ok)
    {
        // Stays null after a failure, so the next Resolve tries again instead of using a bad
        // handle.
        m_viewBindGroup = nullptr;
        return nullptr;
    }
    m_viewBindGroupGeneration = m_viewRing.Generation();
    return m_viewBindGroup;
}

// Caches one group per texture view. Each hit refreshes lastUsed, which keeps the entry from
// ForgetIdleTextureGroups. A failed creation stores nothing and is tried again on the next draw.
rhi::BindGroup* ParticleRenderer::EnsureTextureBindGroup(rhi::TextureView* view)
{
    if (view == nullptr)
        return nullptr;
    if (TexBindGroup* found = m_textureBindGroups.Find(view))
    {
        // The map is keyed by address, and a new view can be allocated where a destroyed one was;
        // the id tells them apart.
        if (found->viewId == view->UniqueId())
        {
            found->lastUsed = m_frameCounter;
            return found->group;
        }
        // The address names another view now; draws of frames in flight
        // may still read the old group.
        RetireGroup(found->group);
        m_textureBindGroups.Remove(view);
    }
    rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::TextureEntry(view),
                                           rhi::BindGroupEntry::SamplerEntry(m_sampler)};
    rhi::BindGroupDesc desc;
    desc.layout = m_textureLayout;
    desc.entries = {entries, 2};
    rhi::BindGroup* group = nullptr;
    if (m_device->CreateBindGroup(desc, group) != core::ErrorCode::Ok)
        return nullptr;
    m_textureBindGroups.InsertOrAssign(view, TexBindGroup{group, view->UniqueId(), m_frameCounter});
    return group;
}

// Expects a non-null pipeline. Without a queue it stalls until the device is idle, since submitted
// commands may still use the pipeline.
void ParticleRenderer::RetirePipeline(rhi::RenderPipeline* pipeline)
{
    if (m_retireQueue != nullptr)
    {
        m_retireQueue->Retire(pipeline);
        return;
    }
    m_device->WaitIdle();
    m_device->DestroyRenderPipeline(pipeline);
}

void ParticleRenderer::RetireGroup(rhi::BindGroup* group)
{
    if (group == nullptr)
        return;
    if (m_retireQueue != nullptr)
    {
        m_retireQueue->Retire(group);
        return;
    }
    m_device->WaitIdle();
    m_device->DestroyBindGroup(group);
}

rhi::RenderPipeline* ParticleRenderer::EnsurePipeline(rhi::TextureFormat format, ParticleBlendMode mode)
{
    return BuildPipeline(m_pipelines, false, format, mode);
}

rhi::RenderPipeline* ParticleRenderer::EnsureTrailPipeline(rhi::TextureFormat format, ParticleBlendMode mode)
{
    return BuildPipeline(m_trailPipelines, true, format, mode);
}

// Returns the slot's pipeline while format and shader version match, otherwise replaces it. There
// is one slot per blend mode, so a new colour format or a reloaded shader takes the old pipeline's
// place. A failure leaves the slot empty and returns null, and the next call tries again.
rhi::RenderPipeline* ParticleRenderer::BuildPipeline(CachedPipeline* slots, bool trail, rhi::TextureFormat format,
                                                     ParticleBlendMode mode)
{
    core::StringView const shader = trail ? kTrailShader : kBillboardShader;
    u64 const version = m_shaders->Version(shader);
    CachedPipeline& slot = slots[RendererSlot(mode)];
    if (slot.pipeline != nullptr && slot.format == format && slot.shaderVersion == version)
        return slot.pipeline;
    if (slot.pipeline != nullptr)
    {
        RetirePipeline(slot.pipeline);
        slot = CachedPipeline{};
    }
    rhi::ShaderModule* const vertex = m_shaders->GetVariant(shader, foundation::shaders::ShaderStage::Vertex, 0);
    rhi::ShaderModule* const pixel = m_shaders->GetVariant(shader, foundation::shaders::ShaderStage::Fragment, 0);
    if (vertex == nullptr || pixel == nullptr)
    {
        // A trail shader failure is reported by EmitTrailDraw, so this message is kept for
        // billboards.
        if (!trail && !m_shaderErrorLogged)
        {
            m_shaderErrorLogged = true;
            rhi::LogErrorf("ParticleRenderer: 'particle' shaders unresolved - billboard particles will not draw");
        }
        return nullptr;
    }
    // Declared outside the branches because the buffer layout refers to these elements until
    // CreateRenderPipeline has run.
    rhi::VertexAttribute attributes[5];
    rhi::VertexBufferLayout buffer;
    if (trail)
    {
        attributes[0] = rhi::VertexAttribute{rhi::VertexFormat::Float32x3, 0, 0};
        attributes[1] = rhi::VertexAttribute{rhi::VertexFormat::Float32x2, 12, 1};
        attributes[2] = rhi::VertexAttribute{rhi::VertexFormat::Float32x4, 20, 2};
        buffer = rhi::VertexBufferLayout{sizeof(TrailVertex), rhi::VertexStepMode::Vertex, {attributes, 3}};
    }
    else
    {
        // Covers the 80-byte instance as five four-float attributes at offsets 0, 16, 32, 48 and
        // 64, cutting across members: attribute 0 is position and size.x, attribute 1 is size.y,
        // rotation, orientation and softDistance. Reordering the struct changes what the shader
        // receives.
        for (u32 k = 0; k < 5; ++k)
            attributes[k] = rhi::VertexAttribute{rhi::VertexFormat::Float32x4, k * 16, k};
        buffer =
            rhi::VertexBufferLayout{sizeof(ParticleBillboardInstance), rhi::VertexStepMode::Instance, {attributes, 5}};
    }
    Blend const row = BlendFor(mode);
    rhi::BlendState blend;
    blend.color = {row.colorSource, row.colorDestination, row.colorOperation};
    blend.alpha = {row.alphaSource, row.alphaDestination, row.alphaOperation};
    rhi::ColorTargetState target;
    target.format = format;
    target.blend = blend;
    rhi::DepthStencilState depth;
    depth.format = m_depthFormat;
    depth.depthTestEnabled = true;
    // Particles are tested against the scene but write no depth; otherwise a nearly transparent
    // one could hide others drawn after it.
    depth.depthWriteEnabled = false;
    // GreaterEqual treats larger depth values as nearer, the reversed-depth convention.
    depth.depthCompare = rhi::CompareFunction::GreaterEqual;
    rhi::RenderPipelineDesc desc;
    desc.layout = trail ? m_trailPipelineLayout : m_pipelineLayout;
    desc.vertexModule = vertex;
    desc.vertexBuffers = {&buffer, 1};
    desc.fragment = rhi::FragmentState{pixel, {}, {&target, 1}};
    // Quads and trail strips can turn either side to the camera, so neither side is culled.
    desc.primitive.cullMode = rhi::CullMode::None;
    desc.depthStencil = depth;
    char const* const label = BlendLabel(mode);
    desc.label = core::StringView(reinterpret_cast<char8_t const*>(label));
    rhi::RenderPipeline* pipeline = nullptr;
    if (m_device->CreateRenderPipeline(desc, pipeline) != core::ErrorCode::Ok)
        return nullptr;
    slot = CachedPipeline{pipeline, format, version};
    return pipeline;
}

} // namespace engine::particles
