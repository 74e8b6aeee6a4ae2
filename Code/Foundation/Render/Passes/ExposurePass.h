#pragma once
// Auto exposure: one full-screen pass per view renders a single pixel, the
// adapted brightness, from the view's HDR image and the previous frame's
// value, into one of two 1 x 1 textures that swap roles every frame. Tone
// mapping samples the texture written this frame.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rhi
{
class BindGroup;
class BindGroupLayout;
class Texture;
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

// A format shared with "exposure_measure".
struct ExposurePushBlock
{
    Float2 uvScale;
    Float2 uvOffset;
    f32 adaptationAmount = 0.0f;
    f32 historyWeight = 0.0f;
    u32 zero[2] = {0, 0};
};

static_assert(sizeof(ExposurePushBlock) == 32);

struct ExposureResult
{
    RGHandle handle;
    rhi::TextureView* view = nullptr;
    u64 generation = 0;
};

class ExposurePass
{
public:
    static constexpr u32 kStates = 8;
    static constexpr u32 kBindSlots = 64;

    struct ViewState
    {
        rhi::Texture* texture[2] = {nullptr, nullptr};
        rhi::TextureView* view[2] = {nullptr, nullptr};
        rhi::ResourceState state[2] = {rhi::ResourceState::Undefined, rhi::ResourceState::Undefined};
        u32 current = 0;
        bool valid = false;
        bool snapped = false;
        u64 historyKey = 0;
        u64 generation = 0;
    };

    ExposurePass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight);
    ~ExposurePass();
    ExposurePass(ExposurePass const&) = delete;
    ExposurePass& operator=(ExposurePass const&) = delete;

    int Initialize();
    ExposureResult DeclareExposure(rendergraph::RenderGraph& graph, RGHandle hdr, u32 viewIndex, u32 frameIndex,
                                   Float2 uvScale, Float2 uvOffset, f32 deltaTime, f32 speed, u64 historyKey);
    void InvalidateHistory(u32 viewIndex) noexcept;
    bool Snapped(u32 viewIndex) const noexcept { return State(viewIndex).snapped; }
    void Shutdown();

    // Views are the frame composer's history slots; an empty state for a
    // slot never used.
    ViewState const& State(u32 viewIndex) const noexcept
    {
        return viewIndex < m_states.Size() ? m_states[viewIndex] : m_emptyState;
    }
    // The push block the last declaration gave its pass.
    ExposurePushBlock const& LastPushBlock() const noexcept { return m_lastPush; }

private:
    struct BindSlot
    {
        rhi::BindGroup* group = nullptr;
        rhi::TextureView* hdr = nullptr;
        rhi::TextureView* previous = nullptr;
        u64 generation = 0;
    };

    bool EnsurePipeline();
    bool EnsureState(ViewState& state);
    void DestroyState(ViewState& state);
    rhi::BindGroup* EnsureBindGroup(BindSlot* bind, rhi::TextureView* hdr, rhi::TextureView* previous,
                                    u64 generation);

    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    u32 m_framesInFlight;
    rhi::BindGroupLayout* m_groupLayout = nullptr;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
    rhi::RenderPipeline* m_pipeline = nullptr;
    u64 m_version = 0;
    rhi::Sampler* m_sampler = nullptr;
    // Eight to begin with, more for a frame with more views.
    core::Array<ViewState> m_states;
    ViewState m_emptyState;
    ViewBindSlots<BindSlot, kBindSlots> m_slots;
    ExposurePushBlock m_lastPush;
};

} // namespace foundation::render
