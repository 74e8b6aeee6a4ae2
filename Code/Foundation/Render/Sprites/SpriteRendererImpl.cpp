// The sprite renderer: its layouts, sampler and quad indices, the per-frame
// instance and view rings, batching by texture and blend mode, and the
// pipelines and texture groups it keeps.
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Sprites/SpriteRenderer.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <cstring>

namespace foundation::render
{

namespace
{

constexpr u16 kSpriteCategories[] = {2};
constexpr StringView kSpriteShader = u8"sprite";

} // namespace

// Packs a draw record into the six float4 values that EnsurePipeline declares as vertex
// attributes. The field order and the attribute offsets there must change together.
SpriteInstance MakeSpriteInstance(SpriteRenderData const& sprite) noexcept
{
    SpriteInstance instance;
    // The sprite is placed at the centre of its bounds, and the spare fourth component carries the
    // width.
    instance.positionSizeX = {sprite.boundsCenter.x, sprite.boundsCenter.y, sprite.boundsCenter.z, sprite.size.x};
    f32 orientation = 0.0f;
    // The bits are copied, not converted: orientation 3 travels as the bit pattern 0x00000003, not
    // as 3.0, so the shader has to reinterpret it as an integer.
    std::memcpy(&orientation, &sprite.orientation, 4);
    instance.sizeYOrientation = {sprite.size.y, orientation, 0.0f, 0.0f};
    instance.tint = sprite.tint;
    instance.uvRect = sprite.uvRect;
    instance.axisX = {sprite.axisX.x, sprite.axisX.y, sprite.axisX.z, 0.0f};
    instance.axisY = {sprite.axisY.x, sprite.axisY.y, sprite.axisY.z, 0.0f};
    return instance;
}

SpriteRenderer::SpriteRenderer(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight,
                               core::IAllocator& allocator)
    : m_device(device), m_shaders(shaders),
      m_instanceRing(device, framesInFlight, sizeof(SpriteInstance), rhi::BufferUsage::Vertex | rhi::BufferUsage::CopyDst,
                     u8"sprite.instances"),
      m_viewRing(device, framesInFlight, 256, 8, u8"sprite.view", allocator), m_pipelines(allocator),
      m_textureGroups(allocator)
{
}

SpriteRenderer::~SpriteRenderer()
{
    Shutdown();
}

int SpriteRenderer::Initialize()
{
    rhi::BindGroupLayoutEntry view = rhi::BindGroupLayoutEntry::UniformBuffer(0, rhi::ShaderStage::Vertex);
    // With a dynamic offset one bind group serves every view slot in the ring; Resolve supplies
    // the offset with each draw.
    view.hasDynamicOffset = true;
    rhi::BindGroupLayoutDesc viewDesc;
    viewDesc.entries = {&view, 1};
    // Each failure returns at once and leaves the earlier objects in their members, where Shutdown
    // finds them and skips those still null.
    if (m_device.CreateBindGroupLayout(viewDesc, m_viewLayout) != core::ErrorCode::Ok)
        return 1;
    rhi::BindGroupLayoutEntry const texture[] = {
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2),
        rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Fragment)};
    rhi::BindGroupLayoutDesc textureDesc;
    textureDesc.entries = {texture, 2};
    if (m_device.CreateBindGroupLayout(textureDesc, m_textureLayout) != core::ErrorCode::Ok)
        return 1;
    // The order sets the group indices: 0 for the view, 1 for the texture, as Resolve fills them
    // in.
    rhi::BindGroupLayout* const groups[] = {m_viewLayout, m_textureLayout};
    rhi::PipelineLayoutDesc layoutDesc;
    layoutDesc.bindGroupLayouts = {groups, 2};
    if (m_device.CreatePipelineLayout(layoutDesc, m_pipelineLayout) != core::ErrorCode::Ok)
        return 1;
    rhi::SamplerDesc sampler;
    // Clamping keeps a sprite whose rectangle reaches 0 or 1 from picking up texels of the
    // opposite edge.
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = rhi::AddressMode::ClampToEdge;
    if (m_device.CreateSampler(sampler, m_sampler) != core::ErrorCode::Ok)
        return 1;
    rhi::BufferDesc indices;
    // Six 16-bit indices.
    indices.size = 12;
    indices.usage = rhi::BufferUsage::Index | rhi::BufferUsage::CopyDst;
    indices.memory = rhi::MemoryLocation::CpuToGpu;
    indices.label = u8"sprite.indices";
    if (m_device.CreateBuffer(indices, m_indexBuffer) != core::ErrorCode::Ok)
        return 1;
    if (void* mapped = m_indexBuffer->Map())
    {
        // The indices merely count up, because the shader derives each corner from the vertex
        // index and an indexed draw passes it these values.
        u16 const quad[6] = {0, 1, 2, 3, 4, 5};
        std::memcpy(mapped, quad, sizeof(quad));
        m_indexBuffer->Unmap();
    }
    return 0;
}

void SpriteRenderer::Shutdown()
{
    // Everything is destroyed directly, without the retire queue or a wait, so the GPU must have
    // finished with it before this is called. Bind groups and pipelines precede the layouts they
    // were built from.
    for (auto& entry : m_textureGroups)
        if (entry.value.bindGroup != nullptr)
            m_device.DestroyBindGroup(entry.value.bindGroup);
    m_textureGroups.Clear();
    if (m_viewBindGroup != nullptr)
        m_device.DestroyBindGroup(m_viewBindGroup);
    m_viewBindGroupGeneration = -1;
    for (PipelineEntry& entry : m_pipelines)
        if (entry.pipeline != nullptr)
            m_device.DestroyRenderPipeline(entry.pipeline);
    m_pipelines.Clear();
    if (m_indexBuffer != nullptr)
        m_device.DestroyBuffer(m_indexBuffer);
    if (m_sampler != nullptr)
        m_device.DestroySampler(m_sampler);
    if (m_pipelineLayout != nullptr)
        m_device.DestroyPipelineLayout(m_pipelineLayout);
    if (m_viewLayout != nullptr)
        m_device.DestroyBindGroupLayout(m_viewLayout);
    if (m_textureLayout != nullptr)
        m_device.DestroyBindGroupLayout(m_textureLayout);
}

void SpriteRenderer::SetRetireQueue(GpuRetireQueue* queue) noexcept
{
    // The rings get the same queue as the renderer's own bind group. With a null queue
    // EnsureViewBindGroup falls back to waiting for the device.
    m_retireQueue = queue;
    m_instanceRing.SetRetireQueue(queue);
    m_viewRing.SetRetireQueue(queue);
}

Span<u16 const> SpriteRenderer::SupportedCategories() const
{
    // The span points at a static array, so it stays valid after the call; its length must follow
    // the array's.
    return Span<u16 const>(kSpriteCategories, 1);
}

void SpriteRenderer::PrepareFrame(u32 totalDrawItems, u32 frameIndex)
{
    // Space for the frame's items is requested before the frame opens, with a minimum of one slot
    // for a frame without any. Resolve allocates from both rings and therefore belongs between
    // this call and FinishFrame.
    m_instanceRing.Reserve(totalDrawItems > 0 ? totalDrawItems : 1);
    m_instanceRing.BeginFrame(frameIndex);
    m_viewRing.BeginFrame(frameIndex);
}

void SpriteRenderer::FinishFrame()
{
    m_instanceRing.EndFrame();
    m_viewRing.EndFrame();
}

// Writes the view block once, then turns each run of matching neighbours into one instanced draw
// appended to the output.
void SpriteRenderer::Resolve(RenderRecordContext const& ctx, Span<DrawItem const> items,
                             core::Array<ResolvedDraw>& out)
{
    // Leaving early keeps an empty list from using up a view slot.
    if (items.IsEmpty())
        return;
    // EnsurePipeline reads this member when it builds a pipeline, so it has to be set before the
    // loop.
    m_depthFormat = ctx.depthFormat;
    rhi::BindGroup* const viewGroup = EnsureViewBindGroup();
    if (viewGroup == nullptr)
        return;
    SpriteViewBlock const block{ctx.viewProjection, ctx.viewMatrix};
    u32 viewOffset = 0;
    // Without a slot for the matrices none of this view's sprites can be drawn.
    if (!m_viewRing.SlotFor(&block, sizeof(block), viewOffset))
        return;
    u64 i = 0;
    while (i < items.Size())
    {
        auto const& first = *static_cast<SpriteRenderData const*>(items[i].data);
        // Only neighbours are merged, so the items keep their order, which alpha blending depends
        // on. Textures A, A, B, A with equal blending give three draws of 2, 1 and 1 instances; a
        // change of blend mode ends a run as well.
        u64 j = i + 1;
        while (j < items.Size())
        {
            auto const& next = *static_cast<SpriteRenderData const*>(items[j].data);
            if (next.texture != first.texture || next.additive != first.additive)
                break;
            ++j;
        }
        u32 const count = u32(j - i);
        DynamicUniformRing::SlotRange const range = m_instanceRing.AllocateRange(count);
        // If the ring has no room, only this run is dropped and the loop goes on with the next.
        if (range.ok)
        {
            auto* instances = reinterpret_cast<SpriteInstance*>(range.cpu);
            for (u32 k = 0; k < count; ++k)
            {
                // Each record is put together in a local and copied over in one go, so the ring's
                // memory is only written, never read back.
                SpriteInstance const instance =
                    MakeSpriteInstance(*static_cast<SpriteRenderData const*>(items[i + k].data));
                std::memcpy(&instances[k], &instance, sizeof(instance));
            }
            // One lookup is enough for the run, as all its sprites share texture and blend mode.
            // If either result is null, the instances already written simply go undrawn.
            rhi::RenderPipeline* const pipeline = EnsurePipeline(ctx.colorFormat, first.additive);
            rhi::BindGroup* const textureGroup = EnsureTextureBindGroup(first.texture);
            if (pipeline != nullptr && textureGroup != nullptr)
            {
                ResolvedDraw& draw = out.PushBack(ResolvedDraw{});
                draw.pipeline = pipeline;
                draw.bindGroups[0] = viewGroup;
                draw.dynamicOffsets[0] = viewOffset;
                draw.hasDynamicOffset[0] = 1;
                draw.bindGroups[1] = textureGroup;
                // Binding the buffer at the range's own offset makes instance 0 the first sprite
                // of the run, so the draw needs no first-instance value.
                draw.vertexBuffers[0] = {m_instanceRing.Buffer(), range.byteOffset};
                draw.indexBuffer = m_indexBuffer;
                draw.indexFormat = rhi::IndexFormat::Uint16;
                draw.indexCount = 6;
                draw.instanceCount = count;
            }
        }
        // Reached after dropped runs too, so the loop always moves on by at least one item.
        i = j;
    }
}

rhi::BindGroup* SpriteRenderer::EnsureViewBindGroup()
{
    // The group refers to the ring's buffer, so it is kept only while the ring's generation is the
    // one it was made for.
    if (m_viewBindGroup != nullptr && m_viewBindGroupGeneration == i64(m_viewRing.Generation()))
        return m_viewBindGroup;
    if (m_viewBindGroup != nullptr)
    {
        // Frames in flight may still use the old group. The queue takes it over without a stall;
        // without a queue the device has to go idle before it can be destroyed.
        if (m_retireQueue != nullptr)
            m_retireQueue->Retire(m_viewBindGroup);
        else
        {
            m_device.WaitIdle();
            m_device.DestroyBindGroup(m_viewBindGroup);
        }
        m_viewBindGroup = nullptr;
    }
    if (m_viewRing.Buffer() == nullptr)
        return nullptr;
    // The range is one 256-byte slot, the size given to the ring in the constructor, and the
    // 128-byte view block fills its first half. The base stays 0 because the dynamic offset
    // selects the slot.
    rhi::BindGroupEntry const entry = rhi::BindGroupEntry::BufferEntry(m_viewRing.Buffer(), 0, 256);
    rhi::BindGroupDesc desc;
    desc.layout = m_viewLayout;
    desc.entries = {&entry, 1};
    if (m_device.CreateBindGroup(desc, m_viewBindGroup) != core::ErrorCode::Ok)
    {
        m_viewBindGroup = nullptr;
        return nullptr;
    }
    // Noted only on success, so a failed creation is tried again on the next call.
    m_viewBindGroupGeneration = i64(m_viewRing.Generation());
    return m_viewBindGroup;
}

rhi::RenderPipeline* SpriteRenderer::EnsurePipeline(rhi::TextureFormat format, bool additive)
{
    u64 const version = m_shaders.Version(kSpriteShader);
    PipelineEntry* entry = nullptr;
    // Colour format and blend mode identify an entry; the shader version is checked separately, so
    // a reloaded shader reuses its entry instead of adding one.
    for (PipelineEntry& candidate : m_pipelines)
        if (candidate.format == format && candidate.additive == additive)
            entry = &candidate;
    if (entry != nullptr && entry->pipeline != nullptr && entry->shaderVersion == version)
        return entry->pipeline;
    // The new entry starts without a pipeline. If the shaders cannot be had below, later calls
    // find it and try again rather than adding a duplicate.
    if (entry == nullptr)
        entry = &m_pipelines.PushBack(PipelineEntry{nullptr, format, additive, version});
    if (entry->pipeline != nullptr)
    {
        // Built with an older shader; frames in flight may still draw with it.
        m_device.WaitIdle();
        m_device.DestroyRenderPipeline(entry->pipeline);
    }
    rhi::ShaderModule* const vertex = m_shaders.GetVariant(kSpriteShader, shaders::ShaderStage::Vertex, 0);
    rhi::ShaderModule* const fragment = m_shaders.GetVariant(kSpriteShader, shaders::ShaderStage::Fragment, 0);
    if (vertex == nullptr || fragment == nullptr)
        return nullptr;
    rhi::VertexAttribute attributes[6];
    // Locations 0 to 5 at offsets 0, 16 and so on up to 80, which together fill the 96-byte
    // instance.
    for (u32 k = 0; k < 6; ++k)
        attributes[k] = rhi::VertexAttribute{rhi::VertexFormat::Float32x4, k * 16, k};
    // Stepping per instance gives all six vertices of a quad the same record.
    rhi::VertexBufferLayout const buffer{sizeof(SpriteInstance), rhi::VertexStepMode::Instance, {attributes, 6}};
    rhi::BlendState blend;
    // Source 1.0 with alpha 0.5 over a destination of 0.4 gives 0.5 + 0.2 = 0.7 in alpha mode and
    // 0.5 + 0.4 = 0.9 in additive mode.
    blend.color = {rhi::BlendFactor::SrcAlpha, additive ? rhi::BlendFactor::One : rhi::BlendFactor::OneMinusSrcAlpha,
                   rhi::BlendOperation::Add};
    // The source alpha is not multiplied by itself: 0.5 over 0.5 accumulates to 0.75, or to 1.0 in
    // additive mode.
    blend.alpha = {rhi::BlendFactor::One, additive ? rhi::BlendFactor::One : rhi::BlendFactor::OneMinusSrcAlpha,
                   rhi::BlendOperation::Add};
    rhi::ColorTargetState target;
    target.format = format;
    target.blend = blend;
    rhi::DepthStencilState depth;
    depth.format = m_depthFormat;
    depth.depthTestEnabled = true;
    // The transparent and world-UI passes bind depth read-only.
    depth.depthWriteEnabled = false;
    // Depth is reversed, with nearer surfaces having larger values; a sprite at exactly the stored
    // depth still passes.
    depth.depthCompare = rhi::CompareFunction::GreaterEqual;
    rhi::RenderPipelineDesc desc;
    desc.layout = m_pipelineLayout;
    desc.vertexModule = vertex;
    desc.vertexBuffers = {&buffer, 1};
    desc.fragment = rhi::FragmentState{fragment, {}, {&target, 1}};
    // World-aligned and entity-oriented sprites can be seen from behind, so neither side is
    // culled.
    desc.primitive.cullMode = rhi::CullMode::None;
    desc.depthStencil = depth;
    desc.label = additive ? StringView(u8"sprite.additive") : StringView(u8"sprite.alpha");
    entry->shaderVersion = version;
    // A failed creation leaves a null pipeline, which alone makes the next call try again, even
    // though the version already matches.
    if (m_device.CreateRenderPipeline(desc, entry->pipeline) != core::ErrorCode::Ok)
        entry->pipeline = nullptr;
    return entry->pipeline;
}

rhi::BindGroup* SpriteRenderer::EnsureTextureBindGroup(rhi::TextureView* view)
{
    // A sprite without a texture gets no group, and Resolve then emits no draw for its run.
    if (view == nullptr)
        return nullptr;
    if (TextureGroup* found = m_textureGroups.Find(view))
    {
        // The map is keyed by address, which a new view can take over after the old one is
        // destroyed; the unique id tells the two apart.
        if (found->viewId == view->UniqueId())
            return found->bindGroup;
        // The address names another view now.
        m_device.DestroyBindGroup(found->bindGroup);
        m_textureGroups.Remove(view);
    }
    rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::TextureEntry(view),
                                           rhi::BindGroupEntry::SamplerEntry(m_sampler)};
    rhi::BindGroupDesc desc;
    desc.layout = m_textureLayout;
    desc.entries = {entries, 2};
    rhi::BindGroup* group = nullptr;
    if (m_device.CreateBindGroup(desc, group) != core::ErrorCode::Ok)
        return nullptr;
    // Only successful groups are stored, together with the id that later lookups compare, so a
    // failure is not remembered.
    m_textureGroups.InsertOrAssign(view, TextureGroup{group, view->UniqueId()});
    return group;
}

} // namespace foundation::render
