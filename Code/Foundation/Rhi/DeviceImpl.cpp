/*
 * Keeps a device's running totals and supplies the shared default behaviour of the interface
 * classes. Making and freeing resources raises and lowers the byte and object totals, while draws,
 * binds and transfers only grow, so a per-frame figure is one snapshot minus an earlier one. The
 * optional device calls refuse here unless a back end overrides them. The two transition helpers
 * wrap a single resource in a barrier group and hand it to the encoder's own Barrier.
 */
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi
{

namespace
{
// Starting at 1 leaves 0 free to mean "no view" in a cache key.
std::atomic<u64> g_nextTextureViewId{1};
} // namespace

void DeviceCounterBlock::BufferMade(u64 bytes) noexcept
{
    m_bufferBytes.fetch_add(bytes);
    m_bufferCount.fetch_add(1);
}

// The bytes must equal those given to BufferMade: the total is unsigned, so subtracting too much
// wraps to a huge number.
void DeviceCounterBlock::BufferFreed(u64 bytes) noexcept
{
    m_bufferBytes.fetch_sub(bytes);
    m_bufferCount.fetch_sub(1);
}

// A 4096-byte render target adds 4096 to the attachment total and nothing to the texture total,
// yet the count rises by one either way.
void DeviceCounterBlock::TextureMade(u64 bytes, bool attachment) noexcept
{
    (attachment ? m_attachmentBytes : m_textureBytes).fetch_add(bytes);
    m_textureCount.fetch_add(1);
}

// Needs the same size and attachment flag as the matching TextureMade, or one total stays too high
// and the other wraps.
void DeviceCounterBlock::TextureFreed(u64 bytes, bool attachment) noexcept
{
    (attachment ? m_attachmentBytes : m_textureBytes).fetch_sub(bytes);
    m_textureCount.fetch_sub(1);
}

// Each load is atomic but the set is not: a snapshot taken during recording may hold a draw
// without its pipeline bind.
DeviceCounterSnapshot DeviceCounterBlock::Snapshot() const noexcept
{
    DeviceCounterSnapshot snapshot;
    snapshot.draws = m_draws.load();
    snapshot.dispatches = m_dispatches.load();
    snapshot.renderPasses = m_renderPasses.load();
    snapshot.computePasses = m_computePasses.load();
    snapshot.pipelineBinds = m_pipelineBinds.load();
    snapshot.bindGroupBinds = m_bindGroupBinds.load();
    snapshot.transferBytes = m_transferBytes.load();
    snapshot.bufferBytes = m_bufferBytes.load();
    snapshot.textureBytes = m_textureBytes.load();
    snapshot.attachmentBytes = m_attachmentBytes.load();
    snapshot.bufferCount = m_bufferCount.load();
    snapshot.textureCount = m_textureCount.load();
    return snapshot;
}

void RecordedCounts::AddTo(DeviceCounterBlock& block) const noexcept
{
    block.Draws(draws);
    block.PipelineBinds(pipelineBinds);
    block.BindGroupBinds(bindGroupBinds);
}

u64 NextTextureViewUniqueId() noexcept
{
    // fetch_add returns the value before the addition, so concurrent callers get different ids.
    return g_nextTextureViewId.fetch_add(1);
}

bool IsAttachmentUsage(TextureUsage usage) noexcept
{
    return HasAny(usage, TextureUsage::RenderTarget | TextureUsage::DepthStencil);
}

AdapterInfo Adapter::Info()
{
    // The defaults stay in any field that GetInfo leaves alone.
    AdapterInfo info;
    GetInfo(info);
    return info;
}

ErrorCode Device::CreateMeshPipeline(MeshPipelineDesc const& desc, MeshPipeline*& out)
{
    (void)desc;
    out = nullptr;
    return ErrorCode::NotSupported;
}

ErrorCode Device::CreateAccelStruct(AccelStructDesc const& desc, AccelStruct*& out)
{
    (void)desc;
    out = nullptr;
    return ErrorCode::NotSupported;
}

ErrorCode Device::CreateRayTracingPipeline(RayTracingPipelineDesc const& desc, RayTracingPipeline*& out)
{
    (void)desc;
    out = nullptr;
    return ErrorCode::NotSupported;
}

ErrorCode Device::GetShaderGroupHandles(RayTracingPipeline* pipeline, u32 firstGroup, u32 groupCount, Span<u8> out)
{
    (void)pipeline, (void)firstGroup, (void)groupCount, (void)out;
    return ErrorCode::NotSupported;
}

void CommandEncoder::TransitionTexture(Texture* texture, ResourceState before, ResourceState after)
{
    TextureBarrier barrier;
    barrier.texture = texture;
    barrier.before = before;
    barrier.after = after;
    BarrierGroup group;
    // The span points at the local barrier, so the group is valid only during the Barrier call.
    group.textures = Span<TextureBarrier const>(&barrier, 1);
    Barrier(group);
}

void CommandEncoder::TransitionBuffer(Buffer* buffer, ResourceState before, ResourceState after)
{
    BufferBarrier barrier;
    barrier.buffer = buffer;
    barrier.before = before;
    barrier.after = after;
    BarrierGroup group;
    group.buffers = Span<BufferBarrier const>(&barrier, 1);
    Barrier(group);
}

} // namespace foundation::rhi
