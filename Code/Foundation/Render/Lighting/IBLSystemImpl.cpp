/*
 * Renders each scene's sky into an environment cube and derives from it the cube's lower mips, the
 * spherical-harmonic buffer and the prefiltered cube, all as render graph passes. In a frame
 * BeginFrame comes first: it handles shader reloads, drops idle contexts and imports the lookup
 * texture. Prepare then finds or makes the scene's context, decides whether its sky is dirty and
 * declares the passes if so. SetEquirect and SetCubemap only fill staging buffers; Upload must
 * record their copies before the sky passes that sample them execute.
 */
#include "Foundation/Render/Gpu/BindGroupCache.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Render/Lighting/IBLSystem.h"
#include "Foundation/Render/Lighting/SkyMode.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <cstring>
#include <utility>

namespace foundation::render
{

using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGPassType;
using rendergraph::RGSubresourceRange;
using rhi::TextureFormat;

namespace
{

// The vertex stage shared by the fullscreen pipelines. Each name here is also listed in
// ShaderVersions; a shader left out there could be reloaded without the pipelines being rebuilt.
constexpr StringView kVertex = u8"ibl_fs";
constexpr StringView kProcedural = u8"ibl_procenv";
constexpr StringView kAnalytic = u8"ibl_analytic";
constexpr StringView kEquirect = u8"ibl_equirect";
constexpr StringView kCubemap = u8"ibl_cubemap";
constexpr StringView kDownsample = u8"ibl_downsample";
constexpr StringView kPrefilter = u8"ibl_prefilter";
constexpr StringView kBrdf = u8"ibl_brdf";
constexpr StringView kSh = u8"ibl_sh";
constexpr rhi::ClearColor kClear{0.0f, 0.0f, 0.0f, 1.0f};
// The results can also be copied out, for inspection and tests.
constexpr rhi::TextureUsage kCopyableTarget =
    rhi::TextureUsage::Sampled | rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc;

bool SameFloat3(Float3 const& a, Float3 const& b) noexcept
{
    // Exact comparison on purpose of the dirty test: the smallest change of a colour or direction
    // counts, while 0.0 and -0.0 are the same.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Floats by equality, so a NaN always differs.
bool SkyChanged(SkySnapshot const& a, SkySnapshot const& b) noexcept
{
    // A true result costs a full re-render of the context, so these are inputs of the sky image.
    // skyBackgroundIntensity is left out because no pass here reads it; Prepare still stores its
    // new value in the context.
    return a.skyMode != b.skyMode || a.skyIntensity != b.skyIntensity || a.skyRotation != b.skyRotation ||
           a.skyTextureUid != b.skyTextureUid || !SameFloat3(a.skyHorizon, b.skyHorizon) ||
           !SameFloat3(a.skyZenith, b.skyZenith) || !SameFloat3(a.skyGround, b.skyGround) ||
           a.sunIntensity != b.sunIntensity || a.turbidity != b.turbidity;
}

bool UsesTextureSource(u32 mode) noexcept
{
    // These two modes sample an image. Prepare uses this to decide whether a newly installed raw
    // source matters to a context.
    return mode == u32(SkyMode::HDREquirect) || mode == u32(SkyMode::Cubemap);
}

} // namespace

bool IBLSystem::Context::HasSunDisc() const noexcept
{
    // Goes by the mode that was asked for, not by the pipeline ProcessContext ends up choosing.
    return !UsesTextureSource(sky.skyMode);
}

IBLSystem::IBLSystem(rhi::Device& device, shaders::ShaderSystem& shaders) : m_device(&device), m_shaders(&shaders) {}

IBLSystem::~IBLSystem()
{
    Shutdown();
}

void IBLSystem::SetPrefilterResolution(u32 resolution) noexcept
{
    // Clamped to 32..1024: 16 becomes 32, 4096 becomes 1024 and 300 stays 300. The value takes
    // effect per context at its next Prepare, which sees the difference and replaces the
    // prefiltered cube.
    m_prefilterResolution = resolution < 32 ? 32 : (resolution > 1024 ? 1024 : resolution);
}

u64 IBLSystem::ShaderVersions() const noexcept
{
    StringView const names[] = {kVertex, kProcedural, kAnalytic, kEquirect, kCubemap,
                                kDownsample, kPrefilter, kBrdf, kSh};
    // One number stands for all nine shaders. It changes when any version grows, provided that
    // versions do not go down, since a rise and an equal fall would cancel out.
    u64 sum = 0;
    for (StringView name : names)
        sum += m_shaders->Version(name);
    return sum;
}

IBLPush IBLSystem::MakeSkyPush(Context const& context, u32 face) noexcept
{
    IBLPush push;
    push.face = face;
    push.skyMode = context.sky.skyMode;
    push.roughness = 0.0f;
    // The sky's intensity enters the cube here. The downsample and prefilter passes work on that
    // cube and send 1, so they do not pass the sky's value on a second time.
    push.intensity = context.sky.skyIntensity;
    push.sunDirection = context.sunDir;
    push.sunAngularSize = context.sky.sunAngularSize;
    push.horizon = context.sky.skyHorizon;
    push.sunIntensity = context.sky.sunIntensity;
    push.zenith = context.sky.skyZenith;
    push.rotation = context.sky.skyRotation;
    push.ground = context.sky.skyGround;
    push.turbidity = context.sky.turbidity;
    return push;
}

// --- Pipelines -------------------------------------------------------------

rhi::RenderPipeline* IBLSystem::MakeFullscreenPipeline(StringView name, rhi::PipelineLayout* layout,
                                                       TextureFormat format)
{
    // Makes the pipeline at once instead of queueing it. This serves the two texture skies, whose
    // pipelines are made when first needed, outside an initialization batch.
    FullscreenPipelineDesc desc;
    desc.vertexShader = kVertex;
    desc.shader = name;
    desc.label = name;
    desc.layout = layout;
    desc.format = format;
    return CreateFullscreenPipeline(*m_device, *m_shaders, desc);
}

void IBLSystem::QueueFullscreenPipelines(PipelineBatch& batch)
{
    // names, layouts and slots are parallel arrays, so index i must mean the same pipeline in
    // each. Index 4 is the lookup, the one with a two-channel target; its format has to match the
    // texture made in BeginInitialize.
    StringView const names[5] = {kProcedural, kAnalytic, kDownsample, kPrefilter, kBrdf};
    rhi::PipelineLayout* const layouts[5] = {m_skyLayout, m_skyLayout, m_filterLayout, m_filterLayout, m_brdfLayout};
    FullscreenPipelineDesc descs[5];
    for (u32 i = 0; i < 5; ++i)
    {
        descs[i].vertexShader = kVertex;
        descs[i].shader = names[i];
        descs[i].label = names[i];
        descs[i].layout = layouts[i];
        descs[i].format = i == 4 ? TextureFormat::RG16Float : TextureFormat::RGBA16Float;
    }
    // The batch receives the members themselves and fills them when it runs, so the pipelines are
    // not there yet when this method returns.
    rhi::RenderPipeline** const slots[5] = {&m_procedural, &m_analytic, &m_downsample, &m_prefilter, &m_brdf};
    for (u32 i = 0; i < 5; ++i)
        batch.Queue(*m_device, *m_shaders, descs[i], *slots[i]);
}

bool IBLSystem::QueueShPipeline(PipelineBatch& batch)
{
    rhi::ShaderModule* module = m_shaders->GetVariant(kSh, shaders::ShaderStage::Compute, 0);
    if (module == nullptr)
        return false;
    rhi::ComputePipelineDesc desc;
    desc.layout = m_shPipelineLayout;
    desc.module = module;
    desc.label = u8"ibl.sh";
    batch.Queue(*m_device, desc, m_sh);
    return true;
}

bool IBLSystem::PipelineSetMade() const noexcept
{
    // The equirect and cubemap pipelines are not part of the set: they are made on demand, and a
    // system without them is still ready.
    return m_procedural != nullptr && m_analytic != nullptr && m_downsample != nullptr && m_prefilter != nullptr &&
           m_brdf != nullptr && m_sh != nullptr;
}

// Makes the shared layouts first, then queues the pipelines built on them. The order decides what
// survives a failure: the render pipelines are queued before the compute shader is looked up, so
// they are made even if that shader is missing. Objects already created stay in their members for
// Shutdown to destroy.
bool IBLSystem::QueuePipelines(PipelineBatch& batch)
{
    if (m_shaders->GetVariant(kVertex, shaders::ShaderStage::Vertex, 0) == nullptr)
        return false;
    // The procedural and analytic pipelines use a layout with an environment group, so a group has
    // to be bound even when no source image exists. This small cube fills that place through
    // m_dummyGroup.
    rhi::TextureDesc dummy;
    dummy.format = TextureFormat::RGBA8Unorm;
    dummy.arrayLayers = 6;
    dummy.usage = rhi::TextureUsage::CopyDst | rhi::TextureUsage::Sampled;
    dummy.label = u8"ibl.dummy_env";
    rhi::TextureViewDesc cube;
    cube.dimension = rhi::TextureViewDimension::Cube;
    cube.arrayLayerCount = 6;
    if (m_device->CreateTexture(dummy, m_dummyTexture) != core::ErrorCode::Ok ||
        m_device->CreateTextureView(m_dummyTexture, cube, m_dummyView) != core::ErrorCode::Ok)
        return false;
    // One cube and one sampler. The same layout serves the dummy, the whole environment, its
    // single mips and cube sky sources, which lets their groups be swapped without another
    // pipeline layout.
    rhi::BindGroupLayoutEntry const envEntries[] = {
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::Cube),
        rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Fragment)};
    if (m_device->CreateBindGroupLayout({{envEntries, 2}, u8"ibl.environment"}, m_envLayout) != core::ErrorCode::Ok)
        return false;
    rhi::BindGroupEntry const dummyEntries[] = {rhi::BindGroupEntry::TextureEntry(m_dummyView),
                                                rhi::BindGroupEntry::SamplerEntry(m_sampler)};
    m_dummyGroup = CreateBindGroup(*m_device, m_envLayout, {dummyEntries, 2}, u8"ibl.dummy_env");
    m_skyLayout = CreateFullscreenPipelineLayout(*m_device, m_envLayout, sizeof(IBLPush), u8"ibl.sky");
    m_filterLayout = CreateFullscreenPipelineLayout(*m_device, m_envLayout, sizeof(IBLPush), u8"ibl.filter");
    // Left without groups or push constants, since the lookup is drawn from no input at all;
    // DeclareBrdf passes null for both.
    rhi::PipelineLayoutDesc brdf;
    brdf.label = u8"ibl.brdf";
    if (m_dummyGroup == nullptr || m_skyLayout == nullptr || m_filterLayout == nullptr ||
        m_device->CreatePipelineLayout(brdf, m_brdfLayout) != core::ErrorCode::Ok)
        return false;
    QueueFullscreenPipelines(batch);
    // From here on BeginFrame rebuilds the pipelines after a shader change, even if the compute
    // part below fails.
    m_pipelinesBuilt = true;
    if (m_shaders->GetVariant(kSh, shaders::ShaderStage::Compute, 0) == nullptr)
        return false;
    // The order must match shEntries in CreateContextResources: cube, sampler, coefficient buffer.
    rhi::BindGroupLayoutEntry const shEntries[] = {
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Compute, rhi::TextureViewDimension::Cube),
        rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Compute),
        rhi::BindGroupLayoutEntry::StorageBuffer(0, rhi::ShaderStage::Compute, false, 16)};
    if (m_device->CreateBindGroupLayout({{shEntries, 3}, u8"ibl.sh"}, m_shLayout) != core::ErrorCode::Ok)
        return false;
    rhi::PipelineLayoutDesc sh;
    sh.bindGroupLayouts = {&m_shLayout, 1};
    sh.label = u8"ibl.sh";
    if (m_device->CreatePipelineLayout(sh, m_shPipelineLayout) != core::ErrorCode::Ok)
        return false;
    return QueueShPipeline(batch);
}

// Covers the compute pipeline and the two on-demand pipelines as well. After a reload those two
// come back through EnsureEquirectPipeline and EnsureCubemapPipeline, while their layouts and
// sampler are kept.
void IBLSystem::DestroyRenderPipelines()
{
    m_device->DestroyRenderPipeline(m_procedural);
    m_device->DestroyRenderPipeline(m_analytic);
    m_device->DestroyRenderPipeline(m_downsample);
    m_device->DestroyRenderPipeline(m_prefilter);
    m_device->DestroyRenderPipeline(m_brdf);
    m_device->DestroyRenderPipeline(m_equirectPipeline);
    m_device->DestroyRenderPipeline(m_cubePipeline);
    m_device->DestroyComputePipeline(m_sh);
}

bool IBLSystem::RebuildPipelinesForReload()
{
    // Looked up before anything is destroyed, so a missing shader leaves the old pipelines in
    // place, though the system counts as not ready.
    if (m_shaders->GetVariant(kVertex, shaders::ShaderStage::Vertex, 0) == nullptr ||
        m_shaders->GetVariant(kSh, shaders::ShaderStage::Compute, 0) == nullptr)
        return false;
    // The render subsystem waited for the device after the reload.
    DestroyRenderPipelines();
    PipelineBatch batch;
    QueueFullscreenPipelines(batch);
    // The render pipelines are queued and made regardless of this result, but without the compute
    // pipeline the method reports failure.
    bool const sh = m_shPipelineLayout != nullptr && QueueShPipeline(batch);
    batch.Run();
    return sh && PipelineSetMade();
}

// Builds in the order layout, pipeline layout, pipeline, sampler, each step needing the one before
// or standing alone. Layouts kept from an earlier call are reused, so a retry or a shader reload
// repeats just the missing steps.
bool IBLSystem::EnsureEquirectPipeline()
{
    if (m_equirectPipeline != nullptr)
        return true;
    if (m_shaders->GetVariant(kVertex, shaders::ShaderStage::Vertex, 0) == nullptr)
        return false;
    if (m_equirectLayout == nullptr)
    {
        rhi::BindGroupLayoutEntry const entries[] = {
            rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2),
            rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Fragment)};
        if (m_device->CreateBindGroupLayout({{entries, 2}, u8"ibl.equirect"}, m_equirectLayout) !=
            core::ErrorCode::Ok)
        {
            m_equirectLayout = nullptr;
            return false;
        }
    }
    if (m_equirectPipelineLayout == nullptr)
    {
        m_equirectPipelineLayout =
            CreateFullscreenPipelineLayout(*m_device, m_equirectLayout, sizeof(IBLPush), u8"ibl.equirect");
        if (m_equirectPipelineLayout == nullptr)
            return false;
    }
    m_equirectPipeline = MakeFullscreenPipeline(kEquirect, m_equirectPipelineLayout, TextureFormat::RGBA16Float);
    if (m_equirectPipeline == nullptr)
        return false;
    if (m_equirectSampler == nullptr)
    {
        rhi::SamplerDesc desc;
        // A full turn of the horizon spans the image's width, so U repeats and filtering blends
        // across the seam. V clamps, as the top and bottom rows are the poles and must not blend
        // into each other. m_sampler clamps in all directions, hence this separate one.
        desc.addressModeU = rhi::AddressMode::Repeat;
        desc.addressModeV = rhi::AddressMode::ClampToEdge;
        desc.addressModeW = rhi::AddressMode::ClampToEdge;
        desc.label = u8"ibl.equirectSampler";
        if (m_device->CreateSampler(desc, m_equirectSampler) != core::ErrorCode::Ok)
            m_equirectSampler = nullptr;
    }
    return m_equirectSampler != nullptr;
}

bool IBLSystem::EnsureCubemapPipeline()
{
    if (m_cubePipeline != nullptr)
        return true;
    // A cube source needs the same bindings and push block as the filter passes, so it borrows
    // their layout and has no layout of its own to create.
    if (m_filterLayout == nullptr || m_envLayout == nullptr ||
        m_shaders->GetVariant(kVertex, shaders::ShaderStage::Vertex, 0) == nullptr)
        return false;
    m_cubePipeline = MakeFullscreenPipeline(kCubemap, m_filterLayout, TextureFormat::RGBA16Float);
    return m_cubePipeline != nullptr;
}

// --- Lifecycle -------------------------------------------------------------

int IBLSystem::Initialize()
{
    return InitializeInOneBatch(*this);
}

int IBLSystem::FinishInitialize()
{
    // m_ready from BeginInitialize only says that everything was queued. The pipelines exist after
    // the batch has run, so calling this earlier would give 1 and clear m_ready.
    m_ready = m_ready && PipelineSetMade();
    return m_ready ? 0 : 1;
}

// The lookup texture is created here but not drawn; DeclareLookup does that when a frame first
// needs it. After a failure the objects made so far remain until Shutdown.
int IBLSystem::BeginInitialize(PipelineBatch& batch)
{
    rhi::TextureDesc brdf;
    brdf.format = TextureFormat::RG16Float;
    brdf.width = kBrdfSize;
    brdf.height = kBrdfSize;
    brdf.usage = kCopyableTarget;
    brdf.label = u8"ibl.brdf";
    if (m_device->CreateTexture(brdf, m_brdfTexture) != core::ErrorCode::Ok ||
        m_device->CreateTextureView(m_brdfTexture, {}, m_brdfView) != core::ErrorCode::Ok)
        return 1;
    m_sampler = CreateLinearClampSampler(*m_device, u8"ibl.sampler");
    if (m_sampler == nullptr)
        return 1;
    // Ready once the batch has made the whole set (FinishInitialize).
    m_ready = QueuePipelines(batch);
    return m_ready ? 0 : 1;
}

void IBLSystem::BeginFrame(RenderGraph& graph)
{
    u64 const version = ShaderVersions();
    if (version != m_shaderVersion)
    {
        m_shaderVersion = version;
        if (m_pipelinesBuilt)
        {
            // If the rebuild fails, Prepare returns null and nothing is declared until a later
            // shader version builds the whole set.
            m_ready = RebuildPipelinesForReload();
            if (m_ready)
            {
                // Every sky is rendered again, on demand, with the new shaders.
                for (core::UniquePtr<Context>& context : m_contexts)
                    DestroyContext(*context);
                // Contexts returned by Prepare in earlier frames are gone after this, so callers
                // must not keep the pointers across BeginFrame.
                m_contexts.Clear();
                m_brdfRendered = false;
            }
        }
    }
    if (!m_ready)
        return;
    // Frames in which the system is not ready are not counted, so contexts do not age while
    // Prepare could not have used them.
    ++m_frame;
    // Imported again in each frame, as the handle belongs to this frame's graph. m_brdfState tells
    // the graph the state the texture is in: undefined until the lookup has been declared,
    // readable afterwards.
    m_brdfHandle =
        graph.ImportTarget(u8"ibl.brdf", m_brdfTexture, m_brdfView, rhi::ResourceState::ShaderRead, m_brdfState);
    for (usize i = 0; i < m_contexts.Size();)
    {
        // A context last prepared in frame 10 survives frame 610, where the difference is 600, and
        // goes in frame 611. After so many unused frames its objects are destroyed directly, not
        // retired.
        if (m_frame - m_contexts[i]->lastUsedFrame >= kIdleFrames)
        {
            DestroyContext(*m_contexts[i]);
            // The last context fills the gap, which avoids shifting the rest but changes their
            // order, so an index for ContextAt does not hold across frames. The check keeps the
            // last element from being moved onto itself. i stays put so that the moved context is
            // tested too.
            if (i + 1 < m_contexts.Size())
                m_contexts[i] = std::move(m_contexts.Back());
            m_contexts.PopBack();
            continue;
        }
        ++i;
    }
}

void IBLSystem::DeclareLookup(RenderGraph& graph)
{
    // Needs the handle from this frame's BeginFrame. m_brdfRendered is cleared by a shader reload
    // and by Shutdown, which is what brings the pass back.
    if (!m_ready || m_brdfRendered || !m_brdfHandle.IsValid())
        return;
    DeclareBrdf(graph, m_brdfHandle);
    m_brdfRendered = true;
    m_brdfState = rhi::ResourceState::ShaderRead;
}

void IBLSystem::Shutdown()
{
    // Destruction is immediate, so the GPU must have finished with all of these objects. Bind
    // groups go before the views they hold, and views before their textures.
    if (m_device == nullptr)
        return;
    for (core::UniquePtr<Context>& context : m_contexts)
        DestroyContext(*context);
    m_contexts.Clear();
    DestroySource(m_equirect);
    DestroySource(m_cube);
    DestroyRenderPipelines();
    m_device->DestroySampler(m_equirectSampler);
    m_device->DestroyPipelineLayout(m_equirectPipelineLayout);
    m_device->DestroyBindGroupLayout(m_equirectLayout);
    m_device->DestroyBindGroup(m_dummyGroup);
    m_device->DestroyTextureView(m_dummyView);
    m_device->DestroyTexture(m_dummyTexture);
    m_device->DestroyPipelineLayout(m_skyLayout);
    m_device->DestroyPipelineLayout(m_filterLayout);
    m_device->DestroyPipelineLayout(m_brdfLayout);
    m_device->DestroyPipelineLayout(m_shPipelineLayout);
    m_device->DestroyBindGroupLayout(m_envLayout);
    m_device->DestroyBindGroupLayout(m_shLayout);
    m_device->DestroySampler(m_sampler);
    m_device->DestroyTextureView(m_brdfView);
    m_device->DestroyTexture(m_brdfTexture);
    m_ready = false;
    m_pipelinesBuilt = false;
    // A later Initialize makes a new texture with undefined content, so both the flag and the
    // state must start over for the lookup to be drawn again.
    m_brdfRendered = false;
    m_brdfState = rhi::ResourceState::Undefined;
}

// --- Releasing -------------------------------------------------------------

void IBLSystem::ReleaseBegin()
{
    // Called once ahead of a series of Release calls, so that several objects share one wait. With
    // a queue no wait is needed.
    if (m_retire == nullptr)
        m_device->WaitIdle();
}

// Callers run ReleaseBegin first, because the destroy branch does not wait itself and a frame in
// flight may still read the texture. The pointer is cleared on both paths, so a later release or
// destroy does not meet the old object. The overloads below follow the same rule.
void IBLSystem::Release(rhi::Texture*& texture)
{
    if (m_retire != nullptr)
        m_retire->Retire(texture);
    else
        m_device->DestroyTexture(texture);
    texture = nullptr;
}

void IBLSystem::Release(rhi::TextureView*& view)
{
    if (m_retire != nullptr)
        m_retire->Retire(view);
    else
        m_device->DestroyTextureView(view);
    view = nullptr;
}

void IBLSystem::Release(rhi::Buffer*& buffer)
{
    if (m_retire != nullptr)
        m_retire->Retire(buffer);
    else
        m_device->DestroyBuffer(buffer);
    buffer = nullptr;
}

void IBLSystem::Release(rhi::BindGroup*& group)
{
    if (m_retire != nullptr)
        m_retire->Retire(group);
    else
        m_device->DestroyBindGroup(group);
    group = nullptr;
}

void IBLSystem::ReleaseSource(RawSource& source)
{
    // An empty source returns before ReleaseBegin, so installing the first image does not stall
    // the device.
    if (source.texture == nullptr && source.view == nullptr && source.staging == nullptr && source.group == nullptr)
        return;
    ReleaseBegin();
    Release(source.group);
    Release(source.staging);
    Release(source.view);
    Release(source.texture);
    source = RawSource{};
}

void IBLSystem::DestroySource(RawSource& source)
{
    // Unlike ReleaseSource this neither waits nor retires. It suits a source that no frame has
    // used, as in a failed InstallSource, and Shutdown.
    m_device->DestroyBindGroup(source.group);
    m_device->DestroyBuffer(source.staging);
    m_device->DestroyTextureView(source.view);
    m_device->DestroyTexture(source.texture);
    source = RawSource{};
}

// --- Contexts --------------------------------------------------------------

bool IBLSystem::CreatePrefilter(Context& context)
{
    rhi::TextureDesc desc;
    desc.format = TextureFormat::RGBA16Float;
    desc.width = m_prefilterResolution;
    desc.height = m_prefilterResolution;
    desc.arrayLayers = 6;
    desc.mipLevels = kMips;
    desc.usage = kCopyableTarget;
    desc.label = u8"ibl.prefilter";
    rhi::TextureViewDesc view;
    view.dimension = rhi::TextureViewDimension::Cube;
    view.mipLevelCount = kMips;
    view.arrayLayerCount = 6;
    // On failure prefilterResolution keeps its old value. As long as that differs from the
    // setting, Prepare releases what was made and tries again.
    if (m_device->CreateTexture(desc, context.prefilterTexture) != core::ErrorCode::Ok)
    {
        context.prefilterTexture = nullptr;
        return false;
    }
    if (m_device->CreateTextureView(context.prefilterTexture, view, context.prefilterView) != core::ErrorCode::Ok)
    {
        context.prefilterView = nullptr;
        return false;
    }
    context.prefilterResolution = m_prefilterResolution;
    // The new texture has no content or state yet. Keeping the old texture's readable state would
    // give the graph a wrong starting point for its first transition.
    context.prefilterState = rhi::ResourceState::Undefined;
    return true;
}

// Returns at the first failure and leaves the objects made so far in the context; Prepare then
// hands it to DestroyContext.
bool IBLSystem::CreateContextResources(Context& context)
{
    rhi::TextureDesc desc;
    desc.format = TextureFormat::RGBA16Float;
    desc.width = kEnvironmentSize;
    desc.height = kEnvironmentSize;
    desc.arrayLayers = 6;
    desc.mipLevels = kMips;
    desc.usage = kCopyableTarget;
    desc.label = u8"ibl.env";
    if (m_device->CreateTexture(desc, context.envTexture) != core::ErrorCode::Ok)
    {
        context.envTexture = nullptr;
        return false;
    }
    rhi::TextureViewDesc view;
    view.dimension = rhi::TextureViewDimension::Cube;
    view.mipLevelCount = kMips;
    view.arrayLayerCount = 6;
    if (m_device->CreateTextureView(context.envTexture, view, context.envView) != core::ErrorCode::Ok)
    {
        context.envView = nullptr;
        return false;
    }
    for (u32 mip = 0; mip < kMips; ++mip)
    {
        // One cube view per mip, so that DeclareEnvMips can sample mip 0 while it renders mip 1.
        // The view of the whole chain would include the level being written.
        view.baseMipLevel = mip;
        view.mipLevelCount = 1;
        if (m_device->CreateTextureView(context.envTexture, view, context.envMipView[mip]) != core::ErrorCode::Ok)
        {
            context.envMipView[mip] = nullptr;
            return false;
        }
    }
    if (!CreatePrefilter(context))
        return false;
    rhi::BufferDesc sh;
    // Nine coefficients of 16 bytes each: 9 * 16 = 144.
    sh.size = kShBytes;
    sh.usage = rhi::BufferUsage::Storage | rhi::BufferUsage::CopySrc;
    sh.memory = rhi::MemoryLocation::GpuOnly;
    sh.label = u8"ibl.sh";
    if (m_device->CreateBuffer(sh, context.shBuffer) != core::ErrorCode::Ok)
    {
        context.shBuffer = nullptr;
        return false;
    }
    rhi::BindGroupEntry env[] = {rhi::BindGroupEntry::TextureEntry(context.envView),
                                 rhi::BindGroupEntry::SamplerEntry(m_sampler)};
    context.envGroup = CreateBindGroup(*m_device, m_envLayout, {env, 2}, u8"ibl.env");
    if (context.envGroup == nullptr)
        return false;
    for (u32 mip = 0; mip < kMips; ++mip)
    {
        // Just the texture entry changes from mip to mip; the sampler in env[1] is used for all of
        // them.
        env[0] = rhi::BindGroupEntry::TextureEntry(context.envMipView[mip]);
        context.envMipGroup[mip] = CreateBindGroup(*m_device, m_envLayout, {env, 2}, u8"ibl.env.mip");
        if (context.envMipGroup[mip] == nullptr)
            return false;
    }
    rhi::BindGroupEntry const shEntries[] = {rhi::BindGroupEntry::TextureEntry(context.envView),
                                             rhi::BindGroupEntry::SamplerEntry(m_sampler),
                                             rhi::BindGroupEntry::BufferEntry(context.shBuffer, 0, kShBytes)};
    context.shGroup = CreateBindGroup(*m_device, m_shLayout, {shEntries, 3}, u8"ibl.sh");
    return context.shGroup != nullptr;
}

void IBLSystem::DestroyContext(Context& context)
{
    // Also used on half-made contexts, whose missing objects are still null. Groups go first, then
    // the views and the buffer they refer to, then the textures. Nothing here waits, so the caller
    // must know that no frame in flight uses the context.
    m_device->DestroyBindGroup(context.shGroup);
    m_device->DestroyBindGroup(context.equirectGroup);
    m_device->DestroyBindGroup(context.cubeGroup);
    m_device->DestroyBindGroup(context.envGroup);
    for (u32 mip = 0; mip < kMips; ++mip)
    {
        m_device->DestroyBindGroup(context.envMipGroup[mip]);
        m_device->DestroyTextureView(context.envMipView[mip]);
    }
    m_device->DestroyBuffer(context.shBuffer);
    m_device->DestroyTextureView(context.prefilterView);
    m_device->DestroyTexture(context.prefilterTexture);
    m_device->DestroyTextureView(context.envView);
    m_device->DestroyTexture(context.envTexture);
}

IBLSystem::Context* IBLSystem::Prepare(void const* scene, SkySnapshot const& sky, Float3 const& sunDir,
                                       RenderGraph& graph)
{
    // The steps below compare the new sky with the stored one, so context->sky must be overwritten
    // last. The returned pointer is owned by m_contexts.
    if (!m_ready)
        return nullptr;
    Context* context = nullptr;
    for (core::UniquePtr<Context>& candidate : m_contexts)
    {
        // The scene pointer is a key that is compared and not dereferenced, so one scene has one
        // context however many views show it.
        if (candidate->sceneKey == scene)
        {
            context = candidate.Get();
            break;
        }
    }
    if (context == nullptr)
    {
        core::UniquePtr<Context> made = core::MakeUnique<Context>(core::DefaultAllocator());
        if (!made)
            return nullptr;
        made->sceneKey = scene;
        // Starts at 1 and is not reused, so a context made again for the same scene address can be
        // told from the one before it.
        made->uid = ++m_uidCounter;
        // The context joins the list once it is complete, so BeginFrame and later Prepare calls do
        // not find one with missing resources.
        if (!CreateContextResources(*made))
        {
            DestroyContext(*made);
            return nullptr;
        }
        context = made.Get();
        m_contexts.PushBack(std::move(made));
    }
    context->lastUsedFrame = m_frame;
    // The size is part of the texture, so the prefiltered cube is replaced. Frames in flight may
    // still sample the old one, hence the release path and not a direct destroy. The new cube is
    // empty, so the context must become dirty.
    if (context->prefilterResolution != m_prefilterResolution)
    {
        ReleaseBegin();
        Release(context->prefilterView);
        Release(context->prefilterTexture);
        if (!CreatePrefilter(*context))
            return nullptr;
        context->dirty = true;
    }
    if (SkyChanged(sky, context->sky))
        context->dirty = true;
    if (!SameFloat3(sunDir, context->sunDir))
    {
        context->sunDir = sunDir;
        context->dirty = true;
    }
    // Compares a count of installed raw images. It starts at 1 while a new context has seen 0.
    // Modes that sample no image ignore the difference and avoid a needless render.
    if (m_sourceGeneration != context->seenSourceGeneration && UsesTextureSource(sky.skyMode))
        context->dirty = true;
    // Noted even when the mode did not use the image. Nothing is lost: a later switch to a texture
    // mode changes skyMode, and SkyChanged then marks the context dirty.
    context->seenSourceGeneration = m_sourceGeneration;
    // The groups hold the scene's own texture, so they are rebuilt when its uid changes. A fresh
    // context has uid 0, so a sky with uid 0 builds no group here.
    if (sky.skyTextureUid != context->sourceUid)
    {
        if (context->equirectGroup != nullptr || context->cubeGroup != nullptr)
        {
            ReleaseBegin();
            Release(context->equirectGroup);
            Release(context->cubeGroup);
        }
        context->sourceUid = sky.skyTextureUid;
        // With no texture both groups stay null, and ProcessContext turns to a raw source or the
        // built-in skies.
        if (sky.skyTexture != nullptr)
        {
            // Each shape needs its own layout: cubes go through m_envLayout, flat images through
            // m_equirectLayout, which exists only after EnsureEquirectPipeline. If that step fails
            // the group stays null and the fallback applies.
            if (sky.skyTextureIsCube)
            {
                if (EnsureCubemapPipeline())
                {
                    rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::TextureEntry(sky.skyTexture),
                                                           rhi::BindGroupEntry::SamplerEntry(m_sampler)};
                    context->cubeGroup = CreateBindGroup(*m_device, m_envLayout, {entries, 2}, u8"ibl.cube");
                }
            }
            else if (EnsureEquirectPipeline())
            {
                rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::TextureEntry(sky.skyTexture),
                                                       rhi::BindGroupEntry::SamplerEntry(m_equirectSampler)};
                context->equirectGroup = CreateBindGroup(*m_device, m_equirectLayout, {entries, 2}, u8"ibl.equirect");
            }
        }
        context->dirty = true;
    }
    context->sky = sky;
    // Called for a clean context too, because its textures still need handles in this frame's
    // graph.
    ProcessContext(*context, graph);
    return context;
}

// --- Raw sources -----------------------------------------------------------

bool IBLSystem::InstallSource(RawSource& source, rhi::TextureDesc const& desc, rhi::TextureViewDimension dimension,
                              void const* bytes, u64 byteCount, bool equirect)
{
    // The old source goes first, so if the new one cannot be made the system is left without a
    // source of this kind.
    ReleaseSource(source);
    // Built in a local, so the member is not left half-filled when a step fails.
    RawSource made;
    rhi::TextureViewDesc view;
    view.dimension = dimension;
    view.arrayLayerCount = desc.arrayLayers;
    rhi::BufferDesc staging;
    staging.size = byteCount;
    staging.usage = rhi::BufferUsage::CopySrc;
    staging.memory = rhi::MemoryLocation::CpuToGpu;
    staging.label = equirect ? StringView(u8"ibl.equirectStaging") : StringView(u8"ibl.srcCubeStaging");
    // Each step runs only if the one before worked, and the handles of skipped steps stay null for
    // DestroySource.
    bool ok = m_device->CreateTexture(desc, made.texture) == core::ErrorCode::Ok;
    ok = ok && m_device->CreateTextureView(made.texture, view, made.view) == core::ErrorCode::Ok;
    ok = ok && m_device->CreateBuffer(staging, made.staging) == core::ErrorCode::Ok;
    void* mapped = ok ? made.staging->Map() : nullptr;
    if (mapped != nullptr)
    {
        std::memcpy(mapped, bytes, usize(byteCount));
        made.staging->Unmap();
    }
    // Must come before the bind group: for a flat image this call also creates the layout and
    // sampler that the group is made from.
    ok = mapped != nullptr && (equirect ? EnsureEquirectPipeline() : EnsureCubemapPipeline());
    if (ok)
    {
        rhi::BindGroupEntry const entries[] = {
            rhi::BindGroupEntry::TextureEntry(made.view),
            rhi::BindGroupEntry::SamplerEntry(equirect ? m_equirectSampler : m_sampler)};
        made.group = CreateBindGroup(*m_device, equirect ? m_equirectLayout : m_envLayout, {entries, 2},
                                     equirect ? StringView(u8"ibl.equirect") : StringView(u8"ibl.srcCube"));
        ok = made.group != nullptr;
    }
    if (!ok)
    {
        // Nothing of it was used by a frame yet.
        DestroySource(made);
        return false;
    }
    made.width = desc.width;
    made.height = desc.height;
    // The texture has no content until Upload records the copy, although its group can already be
    // picked by ProcessContext. The staging buffer is kept after the copy, until the source is
    // replaced or the system shuts down.
    made.pending = true;
    source = made;
    // This is how contexts learn of the new image; those in a texture mode become dirty at their
    // next Prepare.
    ++m_sourceGeneration;
    return true;
}

void IBLSystem::SetEquirect(u32 width, u32 height, core::Span<f32 const> rgba)
{
    // In 64 bits: 65,536 x 65,536 x 4 floats would wrap to 0 in 32.
    u64 const floats = u64(width) * u64(height) * 4;
    // Extra data is accepted and ignored. A 4 x 2 image needs 4 * 2 * 4 = 32 floats, and exactly
    // those 128 bytes are copied.
    if (width == 0 || height == 0 || !m_ready || u64(rgba.Size()) < floats)
        return;
    rhi::TextureDesc desc;
    desc.format = TextureFormat::RGBA32Float;
    desc.width = width;
    desc.height = height;
    desc.usage = rhi::TextureUsage::CopyDst | rhi::TextureUsage::Sampled;
    desc.label = u8"ibl.equirect";
    InstallSource(m_equirect, desc, rhi::TextureViewDimension::D2, rgba.Data(), floats * sizeof(f32), true);
}

void IBLSystem::SetCubemap(u32 size, core::Span<u8 const> rgba)
{
    // Six faces of 4-byte texels make 24 bytes per texel position: a size of 2 needs 2 * 2 * 24 =
    // 96 bytes.
    u64 const bytes = u64(size) * u64(size) * 24;
    if (size == 0 || !m_ready || u64(rgba.Size()) < bytes)
        return;
    rhi::TextureDesc desc;
    // An sRGB format, so sampling returns linear colours for the lighting passes.
    desc.format = TextureFormat::RGBA8UnormSrgb;
    desc.width = size;
    desc.height = size;
    desc.arrayLayers = 6;
    desc.usage = rhi::TextureUsage::CopyDst | rhi::TextureUsage::Sampled;
    desc.label = u8"ibl.srcCube";
    InstallSource(m_cube, desc, rhi::TextureViewDimension::Cube, rgba.Data(), bytes, false);
}

void IBLSystem::Upload(rhi::CommandEncoder& encoder)
{
    // The flag is cleared once the copy is recorded, so calling this in each frame uploads an
    // image a single time.
    if (m_equirect.pending && m_equirect.texture != nullptr && m_equirect.staging != nullptr)
    {
        // Starting from the undefined state drops the old content, which is fine because the copy
        // overwrites the whole image.
        encoder.TransitionTexture(m_equirect.texture, rhi::ResourceState::Undefined, rhi::ResourceState::CopyDst);
        rhi::BufferTextureCopyRegion region;
        // Four 32-bit floats per texel are 16 bytes, so a row of 1024 texels takes 16,384 bytes.
        region.bytesPerRow = m_equirect.width * 16;
        region.rowsPerImage = m_equirect.height;
        region.extent = {m_equirect.width, m_equirect.height, 1};
        encoder.CopyBufferToTexture(m_equirect.staging, m_equirect.texture, region);
        encoder.TransitionTexture(m_equirect.texture, rhi::ResourceState::CopyDst, rhi::ResourceState::ShaderRead);
        m_equirect.pending = false;
    }
    if (m_cube.pending && m_cube.texture != nullptr && m_cube.staging != nullptr)
    {
        u32 const size = m_cube.width;
        encoder.TransitionTexture(m_cube.texture, rhi::ResourceState::Undefined, rhi::ResourceState::CopyDst);
        for (u32 face = 0; face < 6; ++face)
        {
            rhi::BufferTextureCopyRegion region;
            // The faces lie one after another without gaps. With size 4 a face takes 64 bytes and
            // face 2 starts at 128. The cast comes first so that the whole product is computed in
            // 64 bits.
            region.bufferOffset = u64(face) * size * size * 4;
            region.bytesPerRow = size * 4;
            region.rowsPerImage = size;
            region.arrayLayer = face;
            region.extent = {size, size, 1};
            encoder.CopyBufferToTexture(m_cube.staging, m_cube.texture, region);
        }
        encoder.TransitionTexture(m_cube.texture, rhi::ResourceState::CopyDst, rhi::ResourceState::ShaderRead);
        m_cube.pending = false;
    }
}

// --- Passes ----------------------------------------------------------------

void IBLSystem::DeclareBrdf(RenderGraph& graph, RGHandle brdf)
{
    rendergraph::RenderGraphPass* pass = graph.AddPass(u8"ibl.brdf", RGPassType::Render);
    if (pass == nullptr)
        return;
    // Copied to a local for the lambda, which runs when the graph executes. NeverCull keeps the
    // pass even if nothing reads the texture in this frame, as DeclareLookup already counts it as
    // drawn.
    rhi::RenderPipeline* const pipeline = m_brdf;
    PassBuilder(*pass)
        .SetColorTarget(0, brdf, rhi::LoadOp::Clear, rhi::StoreOp::Store, kClear)
        .SetViewport(0, 0, kBrdfSize, kBrdfSize)
        .NeverCull()
        .SetExecute([pipeline](rhi::RenderPassEncoder& encoder)
                    { DrawFullscreen(encoder, pipeline, nullptr, nullptr, 0); });
}

void IBLSystem::ProcessContext(Context& context, RenderGraph& graph)
{
    // The graph is told the present state and asked to leave the texture readable. The stored
    // state is then set to that result, so the next frame's import starts from it.
    context.prefilterHandle = graph.ImportTarget(u8"ibl.prefilter", context.prefilterTexture, context.prefilterView,
                                                 rhi::ResourceState::ShaderRead, context.prefilterState);
    context.prefilterState = rhi::ResourceState::ShaderRead;
    context.shHandle = graph.ImportBuffer(u8"ibl.sh", context.shBuffer);
    context.envHandle = graph.ImportTarget(u8"ibl.env", context.envTexture, context.envView,
                                           rhi::ResourceState::ShaderRead, context.envState);
    context.envState = rhi::ResourceState::ShaderRead;
    if (!context.dirty)
        return;
    // Taken from a counter shared by all contexts, so no two renders have the same number. If two
    // contexts render they get 1 and 2, and the first one rendered again gets 3.
    context.generation = ++m_renderCounter;
    context.dirty = false;

    // The scene's own texture comes before a raw source; without either the
    // procedural or analytic sky stands in.
    rhi::RenderPipeline* pipeline = nullptr;
    // Stays in place for the procedural and analytic skies, which sample no image but still need a
    // group that fits their layout.
    rhi::BindGroup* group = m_dummyGroup;
    u32 const mode = context.sky.skyMode;
    if (mode == u32(SkyMode::HDREquirect))
    {
        rhi::BindGroup* source = context.equirectGroup != nullptr ? context.equirectGroup : m_equirect.group;
        // The group alone is not enough. A raw source keeps its group across a shader reload while
        // the pipeline is destroyed, so the pipeline may have to be made again here.
        if (source != nullptr && EnsureEquirectPipeline())
        {
            pipeline = m_equirectPipeline;
            group = source;
        }
    }
    else if (mode == u32(SkyMode::Cubemap))
    {
        rhi::BindGroup* source = context.cubeGroup != nullptr ? context.cubeGroup : m_cube.group;
        if (source != nullptr && EnsureCubemapPipeline())
        {
            pipeline = m_cubePipeline;
            group = source;
        }
    }
    // Reached for the built-in modes and for texture modes without a usable source. An HDREquirect
    // sky with no image, for example, is drawn with m_procedural.
    if (pipeline == nullptr)
        pipeline = mode == u32(SkyMode::Analytic) ? m_analytic : m_procedural;

    // One pass per cube face, each drawing a single layer of mip 0. The range reads as first mip,
    // mip count, first layer, layer count.
    for (u32 face = 0; face < 6; ++face)
    {
        rendergraph::RenderGraphPass* pass = graph.AddPass(u8"ibl.env.face", RGPassType::Render);
        if (pass == nullptr)
            return;
        // Captured by value, since the context's sky may have changed by the time the pass is
        // recorded.
        IBLPush const push = MakeSkyPush(context, face);
        PassBuilder(*pass)
            .SetColorTarget(0, context.envHandle, rhi::LoadOp::Clear, rhi::StoreOp::Store, kClear,
                            RGSubresourceRange{0, 1, face, 1})
            .SetViewport(0, 0, kEnvironmentSize, kEnvironmentSize)
            .NeverCull()
            .SetExecute([pipeline, group, push](rhi::RenderPassEncoder& encoder)
                        { DrawFullscreen(encoder, pipeline, group, &push, sizeof(push)); });
    }
    // The mips come first because the two steps after them read the whole chain of the environment
    // cube.
    DeclareEnvMips(context, graph);
    DeclareShProjection(context, graph);
    DeclarePrefilter(context, graph);
}

void IBLSystem::DeclareEnvMips(Context& context, RenderGraph& graph)
{
    rhi::RenderPipeline* const pipeline = m_downsample;
    for (u32 mip = 1; mip < kMips; ++mip)
    {
        // Each level is made from the one above it, so the levels must be declared in rising
        // order. From 256 the targets are 128, 64, 32 and 16 texels wide.
        rhi::BindGroup* const group = context.envMipGroup[mip - 1];
        u32 const size = kEnvironmentSize >> mip;
        for (u32 face = 0; face < 6; ++face)
        {
            rendergraph::RenderGraphPass* pass = graph.AddPass(u8"ibl.env.mip", RGPassType::Render);
            if (pass == nullptr)
                return;
            IBLPush push;
            push.face = face;
            push.intensity = 1.0f;
            PassBuilder(*pass)
                .ReadTexture(context.envHandle, RGSubresourceRange{mip - 1, 1, 0, 6})
                .SetColorTarget(0, context.envHandle, rhi::LoadOp::Clear, rhi::StoreOp::Store, kClear,
                                RGSubresourceRange{mip, 1, face, 1})
                .SetViewport(0, 0, size, size)
                .NeverCull()
                .SetExecute([pipeline, group, push](rhi::RenderPassEncoder& encoder)
                            { DrawFullscreen(encoder, pipeline, group, &push, sizeof(push)); });
        }
    }
}

void IBLSystem::DeclareShProjection(Context& context, RenderGraph& graph)
{
    rendergraph::RenderGraphPass* pass = graph.AddPass(u8"ibl.sh", RGPassType::Compute);
    if (pass == nullptr)
        return;
    rhi::ComputePipeline* const pipeline = m_sh;
    rhi::BindGroup* const group = context.shGroup;
    PassBuilder(*pass)
        .ReadTexture(context.envHandle)
        .WriteStorage(context.shHandle)
        .NeverCull()
        .SetComputeExecute(
            [pipeline, group](rhi::ComputePassEncoder& encoder)
            {
                // Tested at recording time; without a group or pipeline the pass stays in the
                // graph but dispatches nothing.
                if (group == nullptr || pipeline == nullptr)
                    return;
                encoder.SetPipeline(pipeline);
                encoder.SetBindGroup(0, group, {});
                encoder.Dispatch(1, 1, 1);
            });
}

void IBLSystem::DeclarePrefilter(Context& context, RenderGraph& graph)
{
    rhi::RenderPipeline* const pipeline = m_prefilter;
    rhi::BindGroup* const group = context.envGroup;
    for (u32 mip = 0; mip < kMips; ++mip)
    {
        // At 256 the levels are 256, 128, 64, 32 and 16 wide. Even the smallest allowed resolution
        // of 32 ends at 2, so the lower bound of 1 merely guards the shift.
        u32 const size = (context.prefilterResolution >> mip) > 0 ? (context.prefilterResolution >> mip) : 1;
        for (u32 face = 0; face < 6; ++face)
        {
            rendergraph::RenderGraphPass* pass = graph.AddPass(u8"ibl.prefilter", RGPassType::Render);
            if (pass == nullptr)
                return;
            IBLPush push;
            push.face = face;
            // Spreads roughness evenly over the five mips: 0, 0.25, 0.5, 0.75 and 1. The last mip,
            // 4, agrees with MaxLod, so a reader gets from roughness to mip by multiplying by 4.
            // Changing kMips means changing this factor and MaxLod too.
            push.roughness = f32(mip) * 0.25f;
            push.intensity = 1.0f;
            PassBuilder(*pass)
                .ReadTexture(context.envHandle)
                .SetColorTarget(0, context.prefilterHandle, rhi::LoadOp::Clear, rhi::StoreOp::Store, kClear,
                                RGSubresourceRange{mip, 1, face, 1})
                .SetViewport(0, 0, size, size)
                .NeverCull()
                .SetExecute([pipeline, group, push](rhi::RenderPassEncoder& encoder)
                            { DrawFullscreen(encoder, pipeline, group, &push, sizeof(push)); });
        }
    }
}

} // namespace foundation::render
