#pragma once
// What the post-processing and debug passes share: full-screen pipelines made
// from one shader's vertex and pixel stages, the linear clamp sampler, the
// per-(view, frame in flight) slot rule, and pipelines kept by target format
// whose evicted entries wait out the frames that may still draw with them.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Render/Gpu/BindGroupCache.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi
{
class BindGroup;
class BindGroupLayout;
class TextureView;
class Device;
class PipelineLayout;
class RenderPassEncoder;
class RenderPipeline;
class Sampler;
} // namespace foundation::rhi

namespace foundation::shaders
{
class ShaderSystem;
}

namespace foundation::render
{

using core::f32;
using core::u32;
using core::u64;
using core::usize;
using StringView = core::BasicStringView<char8_t>;

// Floating-point and sRGB formats: what the shader writes is stored as
// linear light (or encoded by the hardware), so the shader must not encode.
bool StoresLinearValues(rhi::TextureFormat format) noexcept;

// One slot per view and frame in flight; distinct for up to eight views.
constexpr u32 ViewFrameSlot(u32 viewSlot, u32 frameIndex, u32 framesInFlight) noexcept
{
    return (viewSlot % 8) * framesInFlight + frameIndex % framesInFlight;
}

struct FullscreenPipelineDesc
{
    StringView shader;
    // When not empty, the vertex stage comes from this shader instead.
    StringView vertexShader;
    StringView label;
    rhi::PipelineLayout* layout = nullptr;
    rhi::TextureFormat format = rhi::TextureFormat::Undefined;
    core::Optional<rhi::BlendState> blend;
    // When not empty: these targets in order, blending off, instead of `format`.
    core::Span<rhi::TextureFormat const> targets;
    core::Optional<rhi::DepthStencilState> depthStencil;
    u32 sampleCount = 1;
};

// Three vertices, no vertex buffer, no culling, depth only as the desc
// says; null when either stage of the shader is missing or creation fails.
rhi::RenderPipeline* CreateFullscreenPipeline(rhi::Device& device, shaders::ShaderSystem& shaders,
                                              FullscreenPipelineDesc const& desc);

// One bind-group layout of `entries` and a pipeline layout over it with
// `pushBytes` of fragment-stage push constants; false on the first failure.
bool CreateFullscreenLayouts(rhi::Device& device, core::Span<rhi::BindGroupLayoutEntry const> entries, StringView label,
                             u32 pushBytes, rhi::BindGroupLayout*& groupLayout, rhi::PipelineLayout*& pipelineLayout);

// A pipeline layout over `group` with `pushBytes` of fragment-stage push
// constants (none for 0); null on failure.
rhi::PipelineLayout* CreateFullscreenPipelineLayout(rhi::Device& device, rhi::BindGroupLayout* group, u32 pushBytes,
                                                    StringView label);

// Binds the pipeline and group 0, pushes the fragment constants (none for 0
// bytes) and draws the triangle.
void DrawFullscreen(rhi::RenderPassEncoder& encoder, rhi::RenderPipeline* pipeline, rhi::BindGroup* group,
                    void const* push, u32 pushBytes);

// Linear filtering on all three axes, clamp to edge, LOD 0 to 1000; null on failure.
rhi::Sampler* CreateLinearClampSampler(rhi::Device& device, StringView label);
// The same with nearest filtering.
rhi::Sampler* CreatePointClampSampler(rhi::Device& device, StringView label);

// One bind group per slot, rebuilt when the sampled view or its graph
// generation changes; shared by the passes that sample one texture.
struct SingleViewBindSlot
{
    rhi::BindGroup* group = nullptr;
    rhi::TextureView* view = nullptr;
    u64 generation = 0;
};

// Rebuilds the slot's group over `view` (and `sampler` when given) unless it
// already samples that view at that generation; null for a null view or a
// failed creation.
rhi::BindGroup* EnsureSingleViewBindGroup(rhi::Device& device, rhi::BindGroupLayout* layout, SingleViewBindSlot& slot,
                                          rhi::TextureView* view, u64 generation, rhi::Sampler* sampler,
                                          StringView label);

// Bind slots of a pass, one per (view, frame in flight): views below
// `FixedViews` use a fixed array at the pass's slot rule. A later view would
// share one of those slots with an earlier view of the same frame and
// replace a group that view's recorded draw still uses, so it gets a slot of
// its own (so does a view whose index lies past the array), kept until
// Shutdown. Look slots up when the pass executes: a later lookup may move
// the views' own slots.
template <class Slot, u32 N, u32 FixedViews = 8>
class ViewBindSlots
{
public:
    explicit ViewBindSlots(core::IAllocator& allocator = core::DefaultAllocator()) noexcept : m_extra(allocator) {}

    // `index` into the fixed array for views below `FixedViews`, else the
    // slot of `ownKey`.
    Slot* Get(u32 view, u32 index, u64 ownKey)
    {
        if (view < FixedViews && index < N)
            return &m_fixed[index];
        if (Slot* found = m_extra.Find(ownKey))
            return found;
        return &m_extra.InsertOrAssign(ownKey, Slot{});
    }

    Slot const& At(u32 index) const noexcept { return m_fixed[index]; }
    usize OwnCount() const noexcept { return m_extra.Size(); }

    // Visits every slot, then empties them all.
    template <class Release>
    void Clear(Release&& release)
    {
        for (Slot& slot : m_fixed)
        {
            release(slot);
            slot = Slot{};
        }
        for (auto& entry : m_extra)
            release(entry.value);
        m_extra.Clear();
    }

private:
    Slot m_fixed[N];
    core::HashMap<u64, Slot> m_extra;
};

// The own-slot key of a view past eight.
constexpr u64 OwnSlotKey(u32 view, u32 frameIndex, u32 framesInFlight, bool second = false) noexcept
{
    return u64(view) << 32 | (second ? 0x80000000u : 0u) | (frameIndex % framesInFlight);
}

// Pipelines a frame in flight, or a pass declared earlier in the same frame,
// may still use: each waits a number of frames before it is destroyed.
class RetiredPipelines
{
public:
    explicit RetiredPipelines(core::IAllocator& allocator = core::DefaultAllocator()) noexcept : m_list(allocator) {}

    // Takes the pipeline and clears the caller's pointer; null is ignored.
    void Retire(rhi::RenderPipeline*& pipeline, u32 frames);
    // Ages the list once per aging frame (FrameAge.h).
    void Tick(rhi::Device& device, u32 frame) { m_list.Tick(device, frame); }
    void DestroyAll(rhi::Device& device) { m_list.DestroyAll(device); }
    usize Size() const noexcept { return m_list.Size(); }

private:
    RetiredBindGroups m_list;
};

// Up to four full-screen pipelines of one shader, one per target format: a
// fifth format replaces the first entry, whose pipeline is retired for
// frames in flight + 1 frames. A pipeline whose shader version changed is
// rebuilt in place and its old one destroyed at once (the device was waited
// on after the reload).
class FormatPipelineCache
{
public:
    static constexpr u32 kEntries = 4;

    struct Entry
    {
        rhi::RenderPipeline* pipeline = nullptr;
        rhi::TextureFormat format = rhi::TextureFormat::Undefined;
        u64 version = 0;
    };

    FormatPipelineCache(StringView shader, StringView label, u32 framesInFlight,
                        core::IAllocator& allocator = core::DefaultAllocator()) noexcept
        : m_shader(shader), m_label(label), m_framesInFlight(framesInFlight), m_retired(allocator)
    {
    }

    // Null when the shader lacks a stage (the cache is left as it was) or
    // creation fails (the chosen entry is left empty). `frame` is the aging
    // frame (FrameAge.h).
    rhi::RenderPipeline* Get(rhi::Device& device, shaders::ShaderSystem& shaders, rhi::PipelineLayout* layout,
                             rhi::TextureFormat format, u32 frame);
    void Destroy(rhi::Device& device);

    Entry const& At(u32 index) const noexcept { return m_entries[index]; }
    usize RetiredCount() const noexcept { return m_retired.Size(); }

private:
    StringView m_shader;
    StringView m_label;
    u32 m_framesInFlight;
    Entry m_entries[kEntries];
    RetiredPipelines m_retired;
};

} // namespace foundation::render
