/*
 * Keeps one state for a whole texture and splits it into an array when a partial write differs. An
 * empty m_states is what marks the tracker uniform, so SetAll clears it. Writes that touch the
 * array, and restores whose count fits, end in TryCollapseToUniform, which goes back to one state
 * once the entries agree.
 */
#include "Foundation/RenderGraph/StateTracker.h"

namespace foundation::rendergraph
{

SubresourceStateTracker::SubresourceStateTracker(core::IAllocator& allocator, u32 mips, u32 layers,
                                                 rhi::ResourceState state)
    : m_mipCount(mips == 0 ? 1 : mips), m_layerCount(layers == 0 ? 1 : layers), m_uniformState(state),
      m_states(allocator)
{
}

rhi::ResourceState SubresourceStateTracker::GetState(u32 mip, u32 layer) const noexcept
{
    if (IsUniform() || mip >= m_mipCount || layer >= m_layerCount)
        return m_uniformState;
    // With 3 mips, layer 1 mip 2 is entry 1 * 3 + 2 = 5.
    return m_states[static_cast<usize>(layer) * m_mipCount + mip];
}

u32 SubresourceStateTracker::ResolveEnd(u32 base, u32 count, u32 total) noexcept
{
    if (count == 0 || count == 0xFFFFFFFFu)
        return total;
    // Summed in 64 bits: base 2 with count 0xFFFFFFFE would wrap to 0 in 32.
    u64 const end = static_cast<u64>(base) + count;
    return end < total ? static_cast<u32>(end) : total;
}

void SubresourceStateTracker::SetState(u32 baseMip, u32 mipCount, u32 baseLayer, u32 layerCount,
                                       rhi::ResourceState state)
{
    u32 const endMip = ResolveEnd(baseMip, mipCount, m_mipCount);
    u32 const endLayer = ResolveEnd(baseLayer, layerCount, m_layerCount);
    if (baseMip == 0 && baseLayer == 0 && endMip == m_mipCount && endLayer == m_layerCount)
    {
        SetAll(state);
        return;
    }
    if (IsUniform())
    {
        if (state == m_uniformState)
            return;
        // Subresources outside the range keep the old uniform state, so it fills the array first.
        m_states.Resize(static_cast<usize>(m_mipCount) * m_layerCount, m_uniformState);
    }
    // A base at or past the end leaves the loops empty, and the collapse below undoes a split just
    // made.
    for (u32 layer = baseLayer; layer < endLayer; ++layer)
        for (u32 mip = baseMip; mip < endMip; ++mip)
            m_states[static_cast<usize>(layer) * m_mipCount + mip] = state;
    TryCollapseToUniform();
}

void SubresourceStateTracker::SetState(RGSubresourceRange range, rhi::ResourceState state)
{
    SetState(range.baseMip, range.mipCount == 0 ? 0xFFFFFFFFu : range.mipCount, range.baseLayer,
             range.layerCount == 0 ? 0xFFFFFFFFu : range.layerCount, state);
}

void SubresourceStateTracker::TryCollapseToUniform()
{
    if (IsUniform())
        return;
    rhi::ResourceState const first = m_states[0];
    for (rhi::ResourceState state : m_states)
        if (state != first)
            return;
    SetAll(first);
}

void SubresourceStateTracker::InitFromStates(core::Array<rhi::ResourceState> const& states, rhi::ResourceState fallback)
{
    // A copy taken from a uniform tracker is empty and never fits, as both counts are at least 1,
    // so it ends in the fallback.
    if (states.Size() != static_cast<usize>(m_mipCount) * m_layerCount)
    {
        SetAll(fallback);
        return;
    }
    m_states = states;
    TryCollapseToUniform();
}

} // namespace foundation::rendergraph
