#pragma once
// Image-based lighting of each rendered scene's sky: per scene a context with
// an environment cube (5 mips), a 5-level specular prefiltered cube and nine
// spherical-harmonic coefficients, re-rendered only when the sky changes, and
// one BRDF lookup texture shared by all scenes. The sky is procedural,
// analytic, a flat colour, the scene's own texture or a raw source image.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Render/Frame/RenderData.h"
#include "Foundation/RenderGraph/Types.h"
#include "Foundation/Rhi/Descriptors.h"

#include <cstddef>

namespace foundation::rhi
{
class BindGroup;
class BindGroupLayout;
class Buffer;
class CommandEncoder;
class ComputePipeline;
class Device;
class PipelineLayout;
class RenderPipeline;
class Sampler;
class ShaderModule;
class Texture;
class TextureView;
} // namespace foundation::rhi

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::shaders
{
class ShaderSystem;
}

namespace foundation::render
{

class GpuRetireQueue;
class PipelineBatch;

using core::Float3;
using core::f32;
using core::u32;
using core::u64;
using core::u8;
using core::usize;
using StringView = core::BasicStringView<char8_t>;
using rendergraph::RGHandle;

// The 80-byte push block of the environment passes; a format shared with the
// "ibl_*" pixel shaders. Filter passes fill face, roughness and intensity 1.
struct IBLPush
{
    u32 face = 0;
    u32 skyMode = 0;
    f32 roughness = 0.0f;
    f32 intensity = 0.0f;
    Float3 sunDirection;
    f32 sunAngularSize = 0.0f;
    Float3 horizon;
    f32 sunIntensity = 0.0f;
    Float3 zenith;
    f32 rotation = 0.0f;
    Float3 ground;
    f32 turbidity = 0.0f;
};

static_assert(sizeof(IBLPush) == 80 && offsetof(IBLPush, sunDirection) == 16 && offsetof(IBLPush, horizon) == 32 &&
              offsetof(IBLPush, zenith) == 48 && offsetof(IBLPush, ground) == 64 && offsetof(IBLPush, turbidity) == 76);

class IBLSystem
{
public:
    static constexpr u32 kEnvironmentSize = 256;
    static constexpr u32 kMips = 5;
    static constexpr u32 kBrdfSize = 256;
    static constexpr u32 kShBytes = 144;
    // A context not prepared for this many frames is destroyed.
    static constexpr u64 kIdleFrames = 601;

    struct Context
    {
        void const* sceneKey = nullptr;
        u64 uid = 0;
        u64 lastUsedFrame = 0;
        rhi::Texture* envTexture = nullptr;
        rhi::TextureView* envView = nullptr;
        rhi::TextureView* envMipView[kMips] = {};
        rhi::Texture* prefilterTexture = nullptr;
        rhi::TextureView* prefilterView = nullptr;
        u32 prefilterResolution = 0;
        rhi::Buffer* shBuffer = nullptr;
        rhi::BindGroup* envGroup = nullptr;
        rhi::BindGroup* envMipGroup[kMips] = {};
        rhi::BindGroup* shGroup = nullptr;
        rhi::BindGroup* equirectGroup = nullptr;
        rhi::BindGroup* cubeGroup = nullptr;
        u64 sourceUid = 0;
        rhi::ResourceState envState = rhi::ResourceState::Undefined;
        rhi::ResourceState prefilterState = rhi::ResourceState::Undefined;
        RGHandle prefilterHandle;
        RGHandle shHandle;
        RGHandle envHandle;
        SkySnapshot sky;
        Float3 sunDir{0.0f, -1.0f, 0.0f};
        bool dirty = true;
        u64 generation = 0;
        u64 seenSourceGeneration = 0;

        rhi::TextureView* PrefilterView() const noexcept { return prefilterView; }
        rhi::Buffer* ShBuffer() const noexcept { return shBuffer; }
        u64 Generation() const noexcept { return generation; }
        u64 Uid() const noexcept { return uid; }
        RGHandle PrefilterHandle() const noexcept { return prefilterHandle; }
        RGHandle ShHandle() const noexcept { return shHandle; }
        RGHandle EnvHandle() const noexcept { return envHandle; }
        rhi::TextureView* EnvView() const noexcept { return envView; }
        f32 SkyIntensity() const noexcept { return sky.skyIntensity; }
        f32 SkyBackgroundIntensity() const noexcept { return sky.skyBackgroundIntensity; }
        Float3 const& SunDir() const noexcept { return sunDir; }
        f32 SunIntensity() const noexcept { return sky.sunIntensity; }
        f32 SunAngularSize() const noexcept { return sky.sunAngularSize; }
        bool HasSunDisc() const noexcept;
    };

    IBLSystem(rhi::Device& device, shaders::ShaderSystem& shaders);
    ~IBLSystem();
    IBLSystem(IBLSystem const&) = delete;
    IBLSystem& operator=(IBLSystem const&) = delete;

    void SetRetireQueue(GpuRetireQueue* queue) noexcept { m_retire = queue; }
    void SetPrefilterResolution(u32 resolution) noexcept;
    u32 PrefilterResolution() const noexcept { return m_prefilterResolution; }

    int Initialize();
    // Initialize in its two steps (InitializeInOneBatch).
    int BeginInitialize(PipelineBatch& batch);
    int FinishInitialize();
    void BeginFrame(rendergraph::RenderGraph& graph);
    // Renders the BRDF lookup texture into this frame's graph the first time
    // (and after a shader reload): frames that light nothing never pay for it.
    void DeclareLookup(rendergraph::RenderGraph& graph);
    // Null when not ready or when the context cannot be made.
    Context* Prepare(void const* scene, SkySnapshot const& sky, Float3 const& sunDir, rendergraph::RenderGraph& graph);
    void Upload(rhi::CommandEncoder& encoder);
    // Ignored for a zero size, too little data or before Initialize.
    void SetEquirect(u32 width, u32 height, core::Span<f32 const> rgba);
    void SetCubemap(u32 size, core::Span<u8 const> rgba);

    rhi::Texture* BrdfTexture() const noexcept { return m_brdfTexture; }
    rhi::TextureView* BrdfView() const noexcept { return m_brdfView; }
    RGHandle BrdfHandle() const noexcept { return m_brdfHandle; }
    static constexpr u32 ShBytes() noexcept { return kShBytes; }
    static constexpr f32 MaxLod() noexcept { return 4.0f; }
    bool Ready() const noexcept { return m_ready; }
    usize ContextCount() const noexcept { return m_contexts.Size(); }
    Context const* ContextAt(usize index) const noexcept
    {
        return index < m_contexts.Size() ? m_contexts[index].Get() : nullptr;
    }
    u64 SourceGeneration() const noexcept { return m_sourceGeneration; }
    bool HasEquirectSource() const noexcept { return m_equirect.group != nullptr; }
    bool HasCubeSource() const noexcept { return m_cube.group != nullptr; }
    void Shutdown();

    static IBLPush MakeSkyPush(Context const& context, u32 face) noexcept;

private:
    // A raw source image: its texture, staging copy and bind group.
    struct RawSource
    {
        rhi::Texture* texture = nullptr;
        rhi::TextureView* view = nullptr;
        rhi::Buffer* staging = nullptr;
        rhi::BindGroup* group = nullptr;
        u32 width = 0;
        u32 height = 0;
        bool pending = false;
    };

    // False on the first missing shader or failed object; the pipelines
    // queued by then are still made.
    bool QueuePipelines(PipelineBatch& batch);
    bool PipelineSetMade() const noexcept;
    bool RebuildPipelinesForReload();
    bool EnsureEquirectPipeline();
    bool EnsureCubemapPipeline();
    // The sky, filter and lookup pipelines.
    void QueueFullscreenPipelines(PipelineBatch& batch);
    rhi::RenderPipeline* MakeFullscreenPipeline(StringView name, rhi::PipelineLayout* layout,
                                                rhi::TextureFormat format);
    // False when the shader is missing.
    bool QueueShPipeline(PipelineBatch& batch);
    void DestroyRenderPipelines();
    u64 ShaderVersions() const noexcept;

    bool CreateContextResources(Context& context);
    bool CreatePrefilter(Context& context);
    void DestroyContext(Context& context);
    void ProcessContext(Context& context, rendergraph::RenderGraph& graph);
    void DeclareBrdf(rendergraph::RenderGraph& graph, RGHandle brdf);
    void DeclareEnvMips(Context& context, rendergraph::RenderGraph& graph);
    void DeclareShProjection(Context& context, rendergraph::RenderGraph& graph);
    void DeclarePrefilter(Context& context, rendergraph::RenderGraph& graph);

    // Without a retire queue the device goes idle first, then the objects are destroyed.
    void ReleaseBegin();
    void Release(rhi::Texture*& texture);
    void Release(rhi::TextureView*& view);
    void Release(rhi::Buffer*& buffer);
    void Release(rhi::BindGroup*& group);
    void ReleaseSource(RawSource& source);
    void DestroySource(RawSource& source);
    bool InstallSource(RawSource& source, rhi::TextureDesc const& desc, rhi::TextureViewDimension dimension,
                       void const* bytes, u64 byteCount, bool equirect);

    GpuRetireQueue* m_retire = nullptr;
    u32 m_prefilterResolution = 256;
    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    core::Array<core::UniquePtr<Context>> m_contexts;
    u64 m_frame = 0;
    u64 m_uidCounter = 0;
    u64 m_renderCounter = 0;
    u64 m_sourceGeneration = 1;

    RawSource m_equirect;
    rhi::BindGroupLayout* m_equirectLayout = nullptr;
    rhi::PipelineLayout* m_equirectPipelineLayout = nullptr;
    rhi::RenderPipeline* m_equirectPipeline = nullptr;
    rhi::Sampler* m_equirectSampler = nullptr;

    RawSource m_cube;
    rhi::RenderPipeline* m_cubePipeline = nullptr;

    rhi::Texture* m_brdfTexture = nullptr;
    rhi::TextureView* m_brdfView = nullptr;
    rhi::Sampler* m_sampler = nullptr;
    rhi::BindGroupLayout* m_envLayout = nullptr;
    rhi::BindGroupLayout* m_shLayout = nullptr;
    rhi::Texture* m_dummyTexture = nullptr;
    rhi::TextureView* m_dummyView = nullptr;
    rhi::BindGroup* m_dummyGroup = nullptr;
    rhi::PipelineLayout* m_skyLayout = nullptr;
    rhi::PipelineLayout* m_filterLayout = nullptr;
    rhi::PipelineLayout* m_brdfLayout = nullptr;
    rhi::PipelineLayout* m_shPipelineLayout = nullptr;
    rhi::RenderPipeline* m_procedural = nullptr;
    rhi::RenderPipeline* m_analytic = nullptr;
    rhi::RenderPipeline* m_downsample = nullptr;
    rhi::RenderPipeline* m_prefilter = nullptr;
    rhi::RenderPipeline* m_brdf = nullptr;
    rhi::ComputePipeline* m_sh = nullptr;

    u64 m_shaderVersion = 0;
    rhi::ResourceState m_brdfState = rhi::ResourceState::Undefined;
    RGHandle m_brdfHandle;
    bool m_brdfRendered = false;
    bool m_ready = false;
    bool m_pipelinesBuilt = false;
};

} // namespace foundation::render
