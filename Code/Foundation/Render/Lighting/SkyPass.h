#pragma once
// The sky behind a view's opaque scene: one full-screen triangle, tested
// against the scene depth without writing it, that samples the scene's
// environment cube and draws the sun disc into the HDR colour and writes the
// sky's screen motion into an RG16Float target.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/RenderGraph/Types.h"

#include <cstddef>

namespace foundation::rhi
{
class Buffer;
} // namespace foundation::rhi

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::render
{

using core::Float2;
using core::Float3;
using core::Float4x4;
using core::i32;
using rendergraph::RGHandle;

// The uniform block "sky.ubo"; a format shared with "sky".
struct GpuSky
{
    Float4x4 inverseViewProjection = Float4x4::Identity();
    Float4x4 motionMatrix = Float4x4::Identity();
    Float3 cameraPosition;
    f32 backgroundIntensity = 1.0f;
    Float3 sunDirection;
    f32 sunAngularSize = 0.0f;
    Float3 sunColor;
    f32 sunIntensity = 0.0f;
    Float2 jitter;
    Float2 previousJitter;
    // -1 when the device flips clip-space y.
    f32 clipYSign = 1.0f;
    u32 zero[3] = {0, 0, 0};
};

static_assert(sizeof(GpuSky) == 208 && offsetof(GpuSky, cameraPosition) == 128 &&
              offsetof(GpuSky, sunDirection) == 144 && offsetof(GpuSky, sunColor) == 160 &&
              offsetof(GpuSky, jitter) == 176 && offsetof(GpuSky, clipYSign) == 192);

struct SkyDeclaration
{
    RGHandle color;
    RGHandle motion;
    RGHandle depth;
    // Read for ordering; `environmentView` is what is bound.
    RGHandle environment;
    rhi::TextureView* environmentView = nullptr;
    rhi::TextureFormat colorFormat = rhi::TextureFormat::RGBA16Float;
    rhi::TextureFormat depthFormat = rhi::TextureFormat::Depth32Float;
    Float4x4 inverseViewProjection = Float4x4::Identity();
    Float4x4 motionMatrix = Float4x4::Identity();
    Float2 jitter;
    Float2 previousJitter;
    Float3 cameraPosition;
    f32 backgroundIntensity = 1.0f;
    Float3 sunDirection;
    f32 sunAngularSize = 0.0f;
    Float3 sunColor;
    f32 sunIntensity = 0.0f;
    i32 viewportX = 0;
    i32 viewportY = 0;
    u32 viewportWidth = 0;
    u32 viewportHeight = 0;
    u32 frameIndex = 0;
    u32 viewIndex = 0;
    // The environment's owner (its IBL context uid).
    u64 environmentKey = 0;
    u32 sampleCount = 1;
    rendergraph::RGSubresourceRange colorRange;
};

class SkyPass
{
public:
    static constexpr u32 kSlots = 64;

    struct BindSlot
    {
        rhi::Buffer* uniforms = nullptr;
        rhi::BindGroup* group = nullptr;
        rhi::TextureView* environmentView = nullptr;
        u64 environmentKey = 0;
    };

    SkyPass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight);
    ~SkyPass();
    SkyPass(SkyPass const&) = delete;
    SkyPass& operator=(SkyPass const&) = delete;

    int Initialize();
    // Declares nothing without a pipeline or an environment view.
    void DeclareSky(rendergraph::RenderGraph& graph, SkyDeclaration const& sky);
    void Shutdown();

    // Views below this index (probe-capture faces above it) have fixed slots
    // where the frames in flight leave room; the others slots of their own.
    static constexpr u32 kFixedViews = 16;
    // A view's fixed slot in a frame; kSlots and above are none.
    u32 SlotFor(u32 frameIndex, u32 viewIndex) const noexcept
    {
        return viewIndex < kFixedViews ? frameIndex % m_framesInFlight + viewIndex * m_framesInFlight : kSlots;
    }
    rhi::RenderPipeline* Pipeline() const noexcept { return m_pipeline; }
    usize RetiredCount() const noexcept { return m_retired.Size(); }
    BindSlot const& Slot(u32 slot) const noexcept { return m_slots.At(slot % kSlots); }
    usize OwnSlotCount() const noexcept { return m_slots.OwnCount(); }
    GpuSky const& LastBlock() const noexcept { return m_lastBlock; }

private:
    bool EnsurePipeline(rhi::TextureFormat color, rhi::TextureFormat depth, u32 samples);
    rhi::BindGroup* EnsureBindGroup(BindSlot* bind, rhi::TextureView* environment, u64 key, GpuSky const& block);

    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    u32 m_framesInFlight;
    rhi::BindGroupLayout* m_groupLayout = nullptr;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
    rhi::RenderPipeline* m_pipeline = nullptr;
    rhi::TextureFormat m_colorFormat = rhi::TextureFormat::Undefined;
    rhi::TextureFormat m_depthFormat = rhi::TextureFormat::Undefined;
    u32 m_sampleCount = 1;
    u64 m_version = 0;
    RetiredPipelines m_retired;
    rhi::Sampler* m_sampler = nullptr;
    ViewBindSlots<BindSlot, kSlots, kFixedViews> m_slots;
    GpuSky m_lastBlock;
};

} // namespace foundation::render
