#pragma once
// Tone mapping: one full-screen pass that exposes a view's HDR colour (fixed
// or adapted), adds the bloom, applies the tone curve, an optional grading
// lookup strip and, for targets that store encoded values, the sRGB
// encoding, and may flip and rotate the output. In present mode it copies an
// LDR image to the output with the view's content rotation.
#include "Foundation/Core/Math/ContentFit.h"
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

using core::ContentRotation;
using core::Float2;
using rendergraph::RGHandle;

struct TonemapAutoExposure
{
    bool enabled = false;
    RGHandle handle;
    rhi::TextureView* view = nullptr;
    u64 generation = 0;
    f32 key = 0.18f;
    f32 minimum = 0.0625f;
    f32 maximum = 16.0f;
};

struct TonemapGrading
{
    rhi::TextureView* lut = nullptr;
    u64 generation = 0;
    // Texels per axis of the lookup; the strip is size^2 x size.
    f32 size = 0.0f;
    f32 intensity = 0.0f;
};

// A format shared with "tonemap".
struct TonemapPushBlock
{
    f32 exposure = 1.0f;
    f32 bloomIntensity = 0.0f;
    Float2 uvScale;
    Float2 uvOffset;
    f32 fifth = 0.0f;
    f32 showAuxiliary = 0.0f;
    // 2 present, 1 tone curve, 0 clamp.
    f32 mode = 0.0f;
    f32 flip = 0.0f;
    f32 autoExposure = 0.0f;
    f32 autoKey = 0.0f;
    f32 autoMinimum = 0.0f;
    f32 autoMaximum = 0.0f;
    f32 gradingIntensity = 0.0f;
    f32 gradingSize = 0.0f;
    f32 encodeSrgb = 0.0f;
    f32 rotation = 0.0f;
    u32 zero[2] = {0, 0};
};

static_assert(sizeof(TonemapPushBlock) == 80);

class TonemapPass
{
public:
    static constexpr u32 kBindSlots = 128;

    TonemapPass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight);
    ~TonemapPass();
    TonemapPass(TonemapPass const&) = delete;
    TonemapPass& operator=(TonemapPass const&) = delete;

    int Initialize();
    static rhi::TextureFormat HdrFormat() noexcept { return rhi::TextureFormat::RGBA16Float; }
    void DeclareTonemap(rendergraph::RenderGraph& graph, RGHandle hdr, RGHandle bloom, RGHandle auxiliary,
                        RGHandle target, bool clear, rhi::ClearColor const& clearColor, rhi::TextureFormat targetFormat,
                        core::i32 viewportX, core::i32 viewportY, u32 viewportWidth, u32 viewportHeight, u32 frameIndex,
                        u32 viewIndex, f32 exposure, f32 bloomIntensity, Float2 uvScale, Float2 uvOffset, f32 fifth,
                        bool showAuxiliary, bool toneCurve, bool flip, TonemapAutoExposure const& autoExposure,
                        TonemapGrading const& grading, bool presentMode, ContentRotation rotation);
    void Shutdown();

    // Present mode keeps bind slots of its own, apart from the tone-mapping step's.
    u32 BindSlotFor(u32 frameIndex, u32 viewIndex, bool presentMode) const noexcept
    {
        return frameIndex % m_framesInFlight + m_framesInFlight * ((viewIndex & 7) + (presentMode ? 8 : 0));
    }
    TonemapPushBlock const& LastPushBlock() const noexcept { return m_lastPush; }
    // Slots of views past eight.
    usize OwnSlotCount() const noexcept { return m_slots.OwnCount(); }
    FormatPipelineCache const& Pipelines() const noexcept { return m_pipelines; }

private:
    struct BindSlot
    {
        rhi::BindGroup* group = nullptr;
        rhi::TextureView* views[5] = {};
        u64 generations[5] = {};
    };

    rhi::BindGroup* EnsureBindGroup(BindSlot* bind, rhi::TextureView* const (&views)[5], u64 const (&generations)[5]);

    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    u32 m_framesInFlight;
    rhi::BindGroupLayout* m_groupLayout = nullptr;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
    FormatPipelineCache m_pipelines;
    rhi::Sampler* m_sampler = nullptr;
    ViewBindSlots<BindSlot, kBindSlots> m_slots;
    TonemapPushBlock m_lastPush;
};

} // namespace foundation::render
