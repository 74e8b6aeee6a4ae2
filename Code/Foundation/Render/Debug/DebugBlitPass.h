#pragma once
// Shows one render-graph texture of a view in place of its picture: one
// full-screen draw reads the texture's texels with "debug_blit" and writes
// the view's final colour target.
#include "Foundation/Render/Api/ViewRecords.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::render
{

using rendergraph::RGHandle;

// A format shared with "debug_blit".
struct DebugBlitPushBlock
{
    f32 scale[2] = {1.0f, 1.0f};
    f32 offset[2] = {0.0f, 0.0f};
    f32 sourceWidth = 0.0f;
    f32 sourceHeight = 0.0f;
    f32 rangeMin = 0.0f;
    f32 rangeMax = 1.0f;
    f32 depthNear = 0.1f;
    f32 depthFar = 1000.0f;
    // The low three bits of the view's mode, plus 16 for a linearised depth source.
    u32 mode = 0;
    u32 zero = 0;
};

static_assert(sizeof(DebugBlitPushBlock) == 48);

inline constexpr u32 kDebugBlitLinearDepth = 16;

DebugBlitPushBlock MakeDebugBlitPushBlock(f32 sourceWidth, f32 sourceHeight, bool sourceIsDepth,
                                          ViewDebugView const& view) noexcept;

class DebugBlitPass
{
public:
    static constexpr u32 kBindSlots = 64;

    DebugBlitPass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight);
    ~DebugBlitPass();
    DebugBlitPass(DebugBlitPass const&) = delete;
    DebugBlitPass& operator=(DebugBlitPass const&) = delete;

    int Initialize();
    void DeclareDebugBlit(rendergraph::RenderGraph& graph, RGHandle source, RGHandle target,
                          rhi::TextureFormat targetFormat, core::i32 viewportX, core::i32 viewportY, u32 viewportWidth,
                          u32 viewportHeight, u32 frameIndex, u32 viewSlot, f32 sourceWidth, f32 sourceHeight,
                          bool sourceIsDepth, ViewDebugView const& view);
    void Shutdown();

    FormatPipelineCache const& Pipelines() const noexcept { return m_pipelines; }
    SingleViewBindSlot const& Slot(u32 index) const noexcept { return m_slots.At(index); }
    // Slots of views past eight.
    usize OwnSlotCount() const noexcept { return m_slots.OwnCount(); }

private:
    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    u32 m_framesInFlight;
    rhi::BindGroupLayout* m_groupLayout = nullptr;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
    FormatPipelineCache m_pipelines;
    ViewBindSlots<SingleViewBindSlot, kBindSlots> m_slots;
};

} // namespace foundation::render
