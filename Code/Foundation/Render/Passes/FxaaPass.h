#pragma once
// Fast approximate anti-aliasing: one full-screen draw from a tone-mapped
// source into the view's output. Pipelines are kept per output format, bind
// groups in fixed slots per view and frame in flight.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rhi
{
class BindGroup;
class BindGroupLayout;
class TextureView;
} // namespace foundation::rhi

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::render
{

using core::Float2;
using rendergraph::RGHandle;

// A format shared with "fxaa".
struct FxaaPushBlock
{
    Float2 reciprocalSize;
    Float2 uvScale;
    Float2 uvOffset;
    f32 subpixel = 0.75f;
    f32 edgeThreshold = 0.166f;
    f32 edgeThresholdMin = 0.0312f;
    // 1 when the output stores linear values (the shader then decodes nothing).
    f32 linearOutput = 0.0f;
};

static_assert(sizeof(FxaaPushBlock) == 40);

class FxaaPass
{
public:
    static constexpr u32 kBindSlots = 64;

    FxaaPass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight);
    ~FxaaPass();
    FxaaPass(FxaaPass const&) = delete;
    FxaaPass& operator=(FxaaPass const&) = delete;

    int Initialize();
    void DeclareFxaa(rendergraph::RenderGraph& graph, RGHandle source, RGHandle output, bool clear,
                     rhi::ClearColor const& clearColor, rhi::TextureFormat outputFormat, core::i32 viewportX,
                     core::i32 viewportY, u32 viewportWidth, u32 viewportHeight, u32 frameIndex, u32 viewSlot,
                     Float2 reciprocalSize, Float2 uvScale, Float2 uvOffset, f32 subpixel);
    void Shutdown();

    FxaaPushBlock const& LastPushBlock() const noexcept { return m_lastPush; }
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
    rhi::Sampler* m_sampler = nullptr;
    ViewBindSlots<SingleViewBindSlot, kBindSlots> m_slots;
    FxaaPushBlock m_lastPush;
};

} // namespace foundation::render
