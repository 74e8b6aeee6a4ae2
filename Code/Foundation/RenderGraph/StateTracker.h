#pragma once
// One texture's resource states: a single state while every mip and layer
// agrees, one state per subresource otherwise.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rendergraph
{

class SubresourceStateTracker
{
public:
    // Counts are raised to at least 1.
    SubresourceStateTracker(core::IAllocator& allocator, u32 mips, u32 layers, rhi::ResourceState state);
    // As if made anew with these counts and state; the buffer is kept.
    void Reinitialize(u32 mips, u32 layers, rhi::ResourceState state) noexcept
    {
        m_mipCount = mips == 0 ? 1 : mips;
        m_layerCount = layers == 0 ? 1 : layers;
        m_uniformState = state;
        m_states.Clear();
    }

    u32 MipCount() const noexcept { return m_mipCount; }
    u32 LayerCount() const noexcept { return m_layerCount; }
    bool IsUniform() const noexcept { return m_states.IsEmpty(); }
    rhi::ResourceState UniformState() const noexcept { return m_uniformState; }
    // The uniform state for a uniform tracker or a subresource outside the texture.
    rhi::ResourceState GetState(u32 mip, u32 layer) const noexcept;

    // The end of [base, base + count) within total; a count of 0 or
    // 0xFFFFFFFF reaches to the total.
    static u32 ResolveEnd(u32 base, u32 count, u32 total) noexcept;
    void SetState(u32 baseMip, u32 mipCount, u32 baseLayer, u32 layerCount, rhi::ResourceState state);
    // Counts of 0 reach to the last mip or layer.
    void SetState(RGSubresourceRange range, rhi::ResourceState state);
    void SetAll(rhi::ResourceState state) noexcept
    {
        m_uniformState = state;
        m_states.Clear();
    }
    void TryCollapseToUniform();
    // Empty when uniform; indexed layer * MipCount() + mip.
    core::Array<rhi::ResourceState> CopyStates() const { return m_states; }
    // Restores saved per-subresource states when their count fits, else makes
    // the tracker uniform with `fallback`.
    void InitFromStates(core::Array<rhi::ResourceState> const& states, rhi::ResourceState fallback);

private:
    u32 m_mipCount;
    u32 m_layerCount;
    rhi::ResourceState m_uniformState;
    core::Array<rhi::ResourceState> m_states;
};

} // namespace foundation::rendergraph
