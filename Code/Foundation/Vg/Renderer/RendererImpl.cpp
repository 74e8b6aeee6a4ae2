/*
 * Creates and destroys the renderer's fixed GPU objects and chooses the pipeline for each command.
 * Initialize builds samplers, layouts, base pipelines and per-frame buffers in that order, since
 * each pipeline needs the layout, and sets m_initialized last. Blend and clip variants are made
 * when PipelineFor first asks for them and are kept until Dispose. The stencil roles share one
 * byte per sample: bit 0x80 is the clip and the low seven bits are a winding count that a cover or
 * clip pass uses up.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Vg/Renderer/Renderer.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace foundation::vg::renderer
{

using rhi::BlendFactor;
using rhi::CompareFunction;
using rhi::StencilOperation;

namespace
{
// Shared by all renderers of the process and read during Initialize, so a change does not touch
// those already set up. Relaxed order is enough because the flag publishes no other data.
std::atomic<bool> g_parallelPipelineCreation{false};
} // namespace

void VGRenderer::SetParallelPipelineCreation(bool parallel) noexcept
{
    g_parallelPipelineCreation.store(parallel, std::memory_order_relaxed);
}

void OrthoOffCenter(u32 width, u32 height, f32 out[16])
{
    OrthoOffCenter(0.0f, 0.0f, width, height, out);
}

// Maps x to 2 (x - originX) / width - 1 and y to 1 - 2 (y - originY) / height. With origin 100 and
// width 200 the scale is 0.01 and the offset -2, so x 100 lands on -1 and x 300 on 1. Depth 0
// lands on 0.5. Width and height must not be zero; Prepare turns such targets away.
void OrthoOffCenter(f32 originX, f32 originY, u32 width, u32 height, f32 out[16])
{
    for (int i = 0; i < 16; ++i)
        out[i] = 0.0f;
    f32 const w = f32(width);
    f32 const h = f32(height);
    out[0] = 2.0f / w;
    out[5] = -2.0f / h;
    out[10] = -0.5f;
    out[12] = -1.0f - 2.0f * originX / w;
    out[13] = 1.0f + 2.0f * originY / h;
    out[14] = 0.5f;
    out[15] = 1.0f;
}

VGRenderer::VGRenderer(IAllocator& allocator)
    : m_allocator(allocator), m_pendingUploads(allocator), m_vertexBuffers(allocator), m_indexBuffers(allocator),
      m_uniformBuffers(allocator), m_frameCapacity(allocator), m_textureCache(allocator), m_retiredTextures(allocator),
      m_frameTextures(allocator), m_frameCommands(allocator), m_preparedLayers(allocator),
      m_layerTargets(allocator), m_vertexCursor(allocator), m_indexCursor(allocator), m_uniformCursor(allocator)
{
}

VGRenderer::~VGRenderer()
{
    // Dispose returns at once when no device is set, so a renderer that was never initialized, or
    // was disposed by hand, is fine here.
    Dispose();
}

int VGRenderer::Initialize(rhi::Device& device, rhi::ShaderModule& vertex, rhi::ShaderModule& fragment,
                           rhi::TextureFormat colorFormat, int framesInFlight, rhi::ShaderModule* distanceField,
                           rhi::ShaderModule* radial, rhi::ShaderModule* conic, VGTargetConfig config,
                           rhi::ShaderModule* shadow, rhi::ShaderModule* boxVertex, rhi::ShaderModule* boxFragment,
                           rhi::ShaderModule* layer, rhi::ShaderModule* blurVertex, rhi::ShaderModule* blurFragment)
{
    // Stored first so that Dispose can free whatever was made if a later step returns 1. Until the
    // end m_initialized stays false, which makes BeginFrame, Prepare and Render do nothing.
    m_device = &device;
    m_queue = device.GetQueue(rhi::QueueType::Graphics, 0);
    m_colorFormat = colorFormat;
    m_framesInFlight = framesInFlight < 1 ? 1 : framesInFlight;
    if (config.samples < 1)
        config.samples = 1;
    m_config = config;
    // The modules are kept as plain pointers because variants are built from them during later
    // frames. They must outlive the renderer's use. An optional module left null leaves its
    // pipelines null, and PipelineFor copes with that.
    m_vertexShader = &vertex;
    m_fragmentShader = &fragment;
    m_distanceFieldShader = distanceField;
    m_radialShader = radial;
    m_conicShader = conic;
    m_shadowShader = shadow;
    m_boxVertexShader = boxVertex;
    m_boxFragmentShader = boxFragment;
    m_layerShader = layer;
    m_blurVertexShader = blurVertex;
    m_blurFragmentShader = blurFragment;

    if (CreateSampler(rhi::AddressMode::ClampToEdge, m_clampSampler) != 0 ||
        CreateSampler(rhi::AddressMode::Repeat, m_repeatSampler) != 0 ||
        CreateSampler(rhi::AddressMode::MirrorRepeat, m_mirrorSampler) != 0)
        return 1;
    if (CreateLayouts() != 0)
        return 1;

    if (CreateInitialPipelines() != 0)
        return 1;

    if (CreatePerFrameResources() != 0)
        return 1;
    // One cursor per frame slot, matching the buffers made just before; the frame number passed to
    // BeginFrame and Prepare indexes both.
    m_vertexCursor.Resize(usize(m_framesInFlight), 0u);
    m_indexCursor.Resize(usize(m_framesInFlight), 0u);
    m_uniformCursor.Resize(usize(m_framesInFlight), 0u);
    m_initialized = true;
    return 0;
}

int VGRenderer::CreateInitialPipelines()
{
    // The pipelines Initialize makes, in the order it names them.
    struct Job
    {
        rhi::ShaderModule* vertex;
        rhi::ShaderModule* fragment;
        StencilRole role;
        bool boxLayout;
        bool blur;
        rhi::RenderPipeline** out;
        int result;
    };
    // Fifteen is the exact number of jobs when every shader and a stencil format are given: eight
    // without stencil and seven with it. The add helper does not check the bound, so a new
    // pipeline needs a larger array.
    Job jobs[15];
    u32 count = 0;
    auto const add = [&](rhi::ShaderModule* vertex, rhi::ShaderModule* fragment, StencilRole role, bool boxLayout,
                         bool blur, rhi::RenderPipeline*& out)
    { jobs[count++] = Job{vertex, fragment, role, boxLayout, blur, &out, 0}; };
    add(m_vertexShader, m_fragmentShader, StencilRole::Color, false, false, m_plainPipeline);
    if (m_distanceFieldShader != nullptr)
        add(m_vertexShader, m_distanceFieldShader, StencilRole::Color, false, false, m_distanceFieldPipeline);
    if (m_radialShader != nullptr)
        add(m_vertexShader, m_radialShader, StencilRole::Color, false, false, m_radialPipeline);
    if (m_conicShader != nullptr)
        add(m_vertexShader, m_conicShader, StencilRole::Color, false, false, m_conicPipeline);
    if (m_shadowShader != nullptr)
        add(m_vertexShader, m_shadowShader, StencilRole::Color, false, false, m_shadowPipeline);
    if (m_boxVertexShader != nullptr && m_boxFragmentShader != nullptr)
        add(m_boxVertexShader, m_boxFragmentShader, StencilRole::Color, true, false, m_boxPipeline);
    if (m_layerShader != nullptr)
        add(m_vertexShader, m_layerShader, StencilRole::Color, false, false, m_layerPipeline);
    if (m_blurVertexShader != nullptr && m_blurFragmentShader != nullptr)
        add(m_blurVertexShader, m_blurFragmentShader, StencilRole::Color, false, true, m_blurPipeline);
    // Without a stencil format these pointers stay null. StencilFillsSupported reports that
    // through m_coverPipeline, and DrawCommands then leaves the stencil reference alone.
    if (m_config.stencilFormat != rhi::TextureFormat::Undefined)
    {
        add(m_vertexShader, m_fragmentShader, StencilRole::WindingNonZero, false, false, m_windingNonZero);
        add(m_vertexShader, m_fragmentShader, StencilRole::WindingEvenOdd, false, false, m_windingEvenOdd);
        add(m_vertexShader, m_fragmentShader, StencilRole::Cover, false, false, m_coverPipeline);
        if (m_radialShader != nullptr)
            add(m_vertexShader, m_radialShader, StencilRole::Cover, false, false, m_coverRadialPipeline);
        if (m_conicShader != nullptr)
            add(m_vertexShader, m_conicShader, StencilRole::Cover, false, false, m_coverConicPipeline);
        add(m_vertexShader, m_fragmentShader, StencilRole::ClipWrite, false, false, m_clipWritePipeline);
        add(m_vertexShader, m_fragmentShader, StencilRole::ClipReset, false, false, m_clipResetPipeline);
    }

    auto const make = [this](Job& job)
    {
        // The blur job hands over only its shaders, not its out pointer, which serves the cleanup
        // after a failure. All other jobs make the unclipped Normal form, the one Variant refuses
        // to make.
        job.result = job.blur ? CreateBlurPipeline(*job.vertex, *job.fragment)
                              : CreatePipelineVariant(job.vertex, job.fragment, job.role, *job.out,
                                                      VGBlendMode::Normal, false, job.boxLayout);
    };
    core::JobSystem* const jobSystem =
        g_parallelPipelineCreation.load(std::memory_order_relaxed) ? core::GlobalJobs() : nullptr;
    // With no job system or no workers, the jobs run here in order and stop at the first failure,
    // so later pointers stay null.
    if (jobSystem == nullptr || jobSystem->WorkerCount() == 0)
    {
        for (u32 i = 0; i < count; ++i)
        {
            make(jobs[i]);
            if (jobs[i].result != 0)
                return 1;
        }
        return 0;
    }

    // Each job writes only its own slot; the pipelines are independent, so
    // making them at once gives the same objects as one after another.
    jobSystem->ParallelFor(count, [&](unsigned i) { make(jobs[i]); }, 1);
    // Results are read in job order after the parallel run, so the failure that counts is the
    // first in the list and not the first in time.
    for (u32 i = 0; i < count; ++i)
    {
        if (jobs[i].result == 0)
            continue;
        // Left as the first failure in order would have left it: nothing
        // after it was made.
        for (u32 later = i + 1; later < count; ++later)
            m_device->DestroyRenderPipeline(*jobs[later].out);
        return 1;
    }
    return 0;
}

// Buffers, layer targets and pipelines are destroyed straight away, so the GPU must have finished
// the frames that use them.
void VGRenderer::Dispose()
{
    if (m_device == nullptr)
        return;
    rhi::Device& device = *m_device;
    // Waits for uploads still on the queue first, since they write into textures that the cache
    // clearing below gives up, and the fence they signal goes after that.
    ReleaseUploads(true);
    ClearTextureCache();
    if (m_uploadFence != nullptr)
        device.DestroyFence(m_uploadFence);
    m_uploadValue = 0;
    for (LayerTarget& target : m_layerTargets)
        DisposeLayerTarget(target);
    m_layerTargets.Clear();
    m_preparedLayers.Clear();
    DestroyBuffers(m_uniformBuffers);
    DestroyBuffers(m_indexBuffers);
    DestroyBuffers(m_vertexBuffers);
    // The slots' capacities go, but m_vertexCapacity keeps its grown value, so a later Initialize
    // starts with buffers of that size.
    m_frameCapacity.Clear();
    for (auto& row : m_variants)
        for (rhi::RenderPipeline*& pipeline : row)
            device.DestroyRenderPipeline(pipeline);
    // Every pipeline held outside m_variants has to be listed here; a new member left out would
    // not be freed.
    for (rhi::RenderPipeline** pipeline :
         {&m_clippedWindingNonZero, &m_clippedWindingEvenOdd, &m_clipWritePipeline, &m_clipResetPipeline,
          &m_boxPipeline, &m_layerPipeline, &m_blurPipeline, &m_plainPipeline, &m_distanceFieldPipeline,
          &m_radialPipeline, &m_conicPipeline, &m_shadowPipeline, &m_windingNonZero, &m_windingEvenOdd,
          &m_coverPipeline, &m_coverRadialPipeline, &m_coverConicPipeline})
        device.DestroyRenderPipeline(*pipeline);
    // The layouts go after the pipelines built from them, and the pipeline layout before the bind
    // group layout it refers to.
    device.DestroyPipelineLayout(m_pipelineLayout);
    device.DestroyBindGroupLayout(m_bindGroupLayout);
    device.DestroySampler(m_clampSampler);
    device.DestroySampler(m_repeatSampler);
    device.DestroySampler(m_mirrorSampler);
    m_frameTextures.Clear();
    m_frameCommands.Clear();
    m_vertexCursor.Clear();
    m_indexCursor.Clear();
    m_uniformCursor.Clear();
    m_initialized = false;
    m_device = nullptr;
    m_queue = nullptr;
}

int VGRenderer::CreateSampler(rhi::AddressMode mode, rhi::Sampler*& out)
{
    // The samplers differ only in address mode, because how a gradient or image continues past its
    // edge is sampler state.
    rhi::SamplerDesc desc;
    desc.minFilter = rhi::FilterMode::Linear;
    desc.magFilter = rhi::FilterMode::Linear;
    desc.mipmapFilter = rhi::MipmapFilterMode::Linear;
    desc.addressModeU = mode;
    desc.addressModeV = mode;
    desc.addressModeW = mode;
    desc.lodMinClamp = 0.0f;
    desc.lodMaxClamp = 1000.0f;
    desc.maxAnisotropy = 1;
    desc.label = u8"VG sampler";
    return m_device->CreateSampler(desc, out) == core::ErrorCode::Ok ? 0 : 1;
}

int VGRenderer::CreateLayouts()
{
    rhi::BindGroupLayoutEntry entries[3] = {
        rhi::BindGroupLayoutEntry::UniformBuffer(0, rhi::ShaderStage::Vertex | rhi::ShaderStage::Fragment),
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2),
        rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Fragment)};
    // The dynamic offset lets one bind group serve every uniform slot of a frame's buffer.
    // DrawCommands passes exactly one offset per bind, for this entry.
    entries[0].hasDynamicOffset = true;
    rhi::BindGroupLayoutDesc layout;
    layout.entries = {entries, 3};
    layout.label = u8"VG bind group layout";
    if (m_device->CreateBindGroupLayout(layout, m_bindGroupLayout) != core::ErrorCode::Ok)
        return 1;
    rhi::PipelineLayoutDesc pipelineLayout;
    pipelineLayout.bindGroupLayouts = {&m_bindGroupLayout, 1};
    pipelineLayout.label = u8"VG pipeline layout";
    return m_device->CreatePipelineLayout(pipelineLayout, m_pipelineLayout) == core::ErrorCode::Ok ? 0 : 1;
}

namespace
{

// Format, byte offset and shader location of each VGRenderVertex field. The last one starts at 36
// and takes 8 bytes, which gives the stride of 44.
rhi::VertexAttribute const kVertexAttributes[5] = {
    {rhi::VertexFormat::Float32x2, 0, 0},  {rhi::VertexFormat::Float32x2, 8, 1},
    {rhi::VertexFormat::Float32x4, 16, 2}, {rhi::VertexFormat::Float32, 32, 3},
    {rhi::VertexFormat::Float32x2, 36, 4},
};

// Three pairs and seven quadruples of floats: 24 + 112 = 136 bytes, the size asserted for
// VGBoxVertex. A change to that struct has to be repeated here.
rhi::VertexAttribute const kBoxAttributes[10] = {
    {rhi::VertexFormat::Float32x2, 0, 0},   {rhi::VertexFormat::Float32x2, 8, 1},
    {rhi::VertexFormat::Float32x2, 16, 2},  {rhi::VertexFormat::Float32x4, 24, 3},
    {rhi::VertexFormat::Float32x4, 40, 4},  {rhi::VertexFormat::Float32x4, 56, 5},
    {rhi::VertexFormat::Float32x4, 72, 6},  {rhi::VertexFormat::Float32x4, 88, 7},
    {rhi::VertexFormat::Float32x4, 104, 8}, {rhi::VertexFormat::Float32x4, 120, 9},
};

// The factors expect colours already multiplied by their alpha, so Normal adds the source unscaled
// and keeps 1 - alpha of the target.
rhi::BlendState BlendFor(VGBlendMode mode)
{
    rhi::BlendComponent const alpha{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, rhi::BlendOperation::Add};
    switch (mode)
    {
    case VGBlendMode::PlusLighter:
        return {{BlendFactor::One, BlendFactor::One, rhi::BlendOperation::Add},
                {BlendFactor::One, BlendFactor::One, rhi::BlendOperation::Add}};
    // Gives source x target + target x (1 - alpha). A source of 0.25 at alpha 0.5 over 0.8 yields
    // 0.2 + 0.4 = 0.6. The alpha channel blends as in Normal.
    case VGBlendMode::Multiply:
        return {{BlendFactor::Dst, BlendFactor::OneMinusSrcAlpha, rhi::BlendOperation::Add}, alpha};
    // Gives source + target x (1 - source), so 0.25 over 0.8 yields 0.25 + 0.6 = 0.85 and the
    // result does not pass 1 for inputs up to 1.
    case VGBlendMode::Screen:
        return {{BlendFactor::One, BlendFactor::OneMinusSrc, rhi::BlendOperation::Add}, alpha};
    default:
        return {alpha, alpha};
    }
}

// One stencil setup for both faces. Only the pass operation may differ between front and back,
// which the nonzero rule needs to count direction.
struct StencilRow
{
    bool enabled;
    CompareFunction compare;
    u8 readMask;
    u8 writeMask;
    StencilOperation fail;
    StencilOperation frontPass;
    StencilOperation backPass;
};

// The tests compare the reference set by DrawCommands with the stored value, both under the read
// mask. That reference is 0x80 for clipped draws and for ClipResolve, and 0 otherwise; these rows
// and that choice must change together.
StencilRow StencilFor(StencilRole role, bool clipped)
{
    CompareFunction const winding = clipped ? CompareFunction::Equal : CompareFunction::Always;
    switch (role)
    {
    // Front faces add one and back faces take one away, modulo 128, since the write mask keeps the
    // clip bit out of reach. From 0, one back face leaves 0x7F, still nonzero. When clipped, only
    // samples with bit 0x80 set are counted.
    case StencilRole::WindingNonZero:
        return {true, winding, 0x80, 0x7F, StencilOperation::Keep, StencilOperation::IncrementWrap,
                StencilOperation::DecrementWrap};
    // Each triangle over a sample flips the low seven bits between 0 and 0x7F, so an odd number of
    // layers leaves them nonzero and the same cover pass serves both fill rules.
    case StencilRole::WindingEvenOdd:
        return {true, winding, 0x80, 0x7F, StencilOperation::Keep, StencilOperation::Invert,
                StencilOperation::Invert};
    case StencilRole::Cover:
        // Passes where 0x80 is less than the stored value, meaning the clip bit plus some winding.
        // A sample at 0x83 is painted and set back to 0x80, so the winding is gone and the clip
        // remains.
        if (clipped)
            return {true, CompareFunction::Less, 0xFF, 0xFF, StencilOperation::Keep, StencilOperation::Replace,
                    StencilOperation::Replace};
        // Paints where winding is nonzero and zeroes the low seven bits either way, leaving them
        // ready for the next path. Bit 0x80 is outside the write mask and survives.
        return {true, CompareFunction::NotEqual, 0x7F, 0x7F, StencilOperation::Zero, StencilOperation::Zero,
                StencilOperation::Zero};
    // Turns winding into the clip: 0x02 becomes 0x80, while a sample with no winding fails and
    // becomes 0, even if it was 0x80 before. A path wound only inside an existing clip therefore
    // narrows it.
    case StencilRole::ClipWrite:
        return {true, CompareFunction::NotEqual, 0x7F, 0xFF, StencilOperation::Zero, StencilOperation::Replace,
                StencilOperation::Replace};
    // Overwrites the whole byte with the reference, which is 0 for an unclipped ClipClear command.
    case StencilRole::ClipReset:
        return {true, CompareFunction::Always, 0xFF, 0xFF, StencilOperation::Keep, StencilOperation::Replace,
                StencilOperation::Replace};
    default:
        // Ordinary clipped drawing only tests the clip bit. The zero write mask keeps the clip
        // intact for the commands that follow.
        if (clipped)
            return {true, CompareFunction::Equal, 0x80, 0x00, StencilOperation::Keep, StencilOperation::Keep,
                    StencilOperation::Keep};
        return {false, CompareFunction::Always, 0xFF, 0xFF, StencilOperation::Keep, StencilOperation::Keep,
                StencilOperation::Keep};
    }
}

} // namespace

// Builds one pipeline from a role, blend mode and clip state. Sample count and formats come from
// Initialize, so every pass that uses the renderer has to match them. Returns 0 on success and a
// nonzero value otherwise.
int VGRenderer::CreatePipelineVariant(rhi::ShaderModule* vertex, rhi::ShaderModule* fragment, StencilRole role,
                                      rhi::RenderPipeline*& out, VGBlendMode mode, bool clipped, bool boxLayout)
{
    // An absent optional shader ends here, so Variant can ask for any kind without checking its
    // modules first.
    if (m_device == nullptr || vertex == nullptr || fragment == nullptr)
        return 1;
    rhi::VertexBufferLayout buffer;
    buffer.arrayStride = boxLayout ? 136 : 44;
    buffer.stepMode = rhi::VertexStepMode::Vertex;
    buffer.attributes = boxLayout ? Span<rhi::VertexAttribute const>(kBoxAttributes, 10)
                                  : Span<rhi::VertexAttribute const>(kVertexAttributes, 5);
    rhi::ColorTargetState target;
    target.format = m_colorFormat;
    target.blend = BlendFor(mode);
    // Winding and clip passes change only the stencil; their triangles must leave no colour
    // behind.
    target.writeMask =
        role == StencilRole::Color || role == StencilRole::Cover ? rhi::ColorWriteMask::All : rhi::ColorWriteMask::None;
    rhi::FragmentState fragmentState;
    fragmentState.fragmentModule = fragment;
    fragmentState.colorTargets = {&target, 1};

    rhi::RenderPipelineDesc desc;
    desc.layout = m_pipelineLayout;
    desc.vertexModule = vertex;
    desc.vertexBuffers = {&buffer, 1};
    desc.fragment = fragmentState;
    desc.primitive.topology = rhi::PrimitiveTopology::TriangleList;
    desc.sampleCount = m_config.samples;
    desc.sampleMask = 0xFFFFFFFFu;
    desc.label = u8"VG pipeline";
    // Without a stencil format the role has no effect on the depth-stencil state, so callers must
    // refuse clipped pipelines themselves, as Variant and ClippedWrite do.
    if (m_config.stencilFormat != rhi::TextureFormat::Undefined)
    {
        StencilRow const row = StencilFor(role, clipped);
        rhi::DepthStencilState depth;
        depth.format = m_config.stencilFormat;
        depth.depthTestEnabled = false;
        depth.depthWriteEnabled = false;
        depth.depthCompare = CompareFunction::Always;
        depth.stencilEnabled = row.enabled;
        depth.stencilReadMask = row.readMask;
        depth.stencilWriteMask = row.writeMask;
        // The fail operation also fills the depth-fail place, which is never reached because the
        // depth compare is Always.
        depth.stencilFront = {row.compare, row.fail, row.fail, row.frontPass};
        depth.stencilBack = {row.compare, row.fail, row.fail, row.backPass};
        desc.depthStencil = depth;
    }
    core::ErrorCode const result = m_device->CreateRenderPipeline(desc, out);
    return result == core::ErrorCode::Ok ? 0 : int(result);
}

int VGRenderer::CreatePipelineInto(rhi::ShaderModule* vertex, rhi::ShaderModule* fragment, rhi::RenderPipeline*& out)
{
    return CreatePipelineVariant(vertex, fragment, StencilRole::Color, out, VGBlendMode::Normal, false, false);
}

// Returns the cached pipeline for a kind, blend mode and clip state, making it on first use. Null
// means that it cannot be made or that the caller should use the base pipeline.
rhi::RenderPipeline* VGRenderer::Variant(PipelineKind kind, VGBlendMode mode, bool clipped)
{
    u32 modeIndex = u32(mode);
    if (modeIndex > 3)
        modeIndex = 0;
    // A clipped pipeline without stencil would draw unclipped, so none is offered.
    if (clipped && m_config.stencilFormat == rhi::TextureFormat::Undefined)
        return nullptr;
    // Unclipped Normal is the base pipeline of the kind, never cached here.
    if (!clipped && modeIndex == 0)
        return nullptr;
    // Unclipped modes 1 to 3 use rows 0 to 2 and clipped modes 0 to 3 use rows 3 to 6. Mode 2 is
    // row 1 unclipped and row 5 clipped.
    u32 const row = clipped ? 3 + modeIndex : modeIndex - 1;
    rhi::RenderPipeline*& slot = m_variants[row][u32(kind)];
    if (slot != nullptr)
        return slot;
    rhi::ShaderModule* vertex = m_vertexShader;
    rhi::ShaderModule* fragment = m_fragmentShader;
    StencilRole role = StencilRole::Color;
    bool box = false;
    switch (kind)
    {
    case PipelineKind::DistanceField:
        fragment = m_distanceFieldShader;
        break;
    case PipelineKind::RadialGradient:
        fragment = m_radialShader;
        break;
    case PipelineKind::ConicGradient:
        fragment = m_conicShader;
        break;
    case PipelineKind::CoverPlain:
        role = StencilRole::Cover;
        break;
    case PipelineKind::CoverRadial:
        fragment = m_radialShader;
        role = StencilRole::Cover;
        break;
    case PipelineKind::CoverConic:
        fragment = m_conicShader;
        role = StencilRole::Cover;
        break;
    case PipelineKind::Shadow:
        fragment = m_shadowShader;
        break;
    case PipelineKind::Box:
        vertex = m_boxVertexShader;
        fragment = m_boxFragmentShader;
        box = true;
        break;
    case PipelineKind::LayerComposite:
        fragment = m_layerShader;
        break;
    default:
        break;
    }
    // The slot is the cache entry itself. Setting it back to null after a failure means a later
    // request tries again.
    if (CreatePipelineVariant(vertex, fragment, role, slot, VGBlendMode(modeIndex), clipped, box) != 0)
        slot = nullptr;
    return slot;
}

// The clipped winding pipelines are made on first need into the member the caller passes. Colour
// writes are off for these roles, so a single Normal version serves every blend mode.
rhi::RenderPipeline* VGRenderer::ClippedWrite(StencilRole role, rhi::RenderPipeline*& slot)
{
    if (m_config.stencilFormat == rhi::TextureFormat::Undefined)
        return nullptr;
    if (slot == nullptr &&
        CreatePipelineVariant(m_vertexShader, m_fragmentShader, role, slot, VGBlendMode::Normal, true, false) != 0)
        slot = nullptr;
    return slot;
}

// Maps a command to its pipeline, or to null when it cannot be drawn properly, which DrawCommands
// counts as skipped. Any further command field read here must also go into the key DrawCommands
// builds.
rhi::RenderPipeline* VGRenderer::PipelineFor(VGCommand const& command)
{
    VGBlendMode const mode = u32(command.blendMode) > 3 ? VGBlendMode::Normal : command.blendMode;
    bool const clipped = command.clipMode == 2;
    bool const plain = mode == VGBlendMode::Normal && !clipped;
    // A failed variant falls back to the base pipeline only where that keeps the clip.
    auto const orPlain = [&](rhi::RenderPipeline* variant) -> rhi::RenderPipeline*
    { return variant != nullptr || clipped ? variant : m_plainPipeline; };
    // Used for plain drawing and for kinds whose own shader is missing, so text or a gradient
    // still appears, drawn by the plain shader.
    auto const plainRule = [&]() -> rhi::RenderPipeline*
    { return plain ? m_plainPipeline : orPlain(Variant(PipelineKind::Plain, mode, clipped)); };

    // The fill phase decides before the draw mode: stencil and clip passes write no colour, so
    // what the command paints with does not matter to them.
    switch (command.fillPhase)
    {
    case VGFillPhase::StencilWrite:
    {
        bool const nonZero = command.fillRule != FillRule::EvenOdd;
        if (!clipped)
            return nonZero ? m_windingNonZero : m_windingEvenOdd;
        return nonZero ? ClippedWrite(StencilRole::WindingNonZero, m_clippedWindingNonZero)
                       : ClippedWrite(StencilRole::WindingEvenOdd, m_clippedWindingEvenOdd);
    }
    case VGFillPhase::Cover:
        if (m_coverPipeline == nullptr)
            return nullptr;
        // A missing gradient cover falls through to the plain cover. A failed variant stays null,
        // because the plain pipeline ignores winding and would paint the whole covering shape.
        if (command.drawMode == VGDrawMode::ConicGradient && m_coverConicPipeline != nullptr)
            return plain ? m_coverConicPipeline : Variant(PipelineKind::CoverConic, mode, clipped);
        if (command.drawMode == VGDrawMode::RadialGradient && m_coverRadialPipeline != nullptr)
            return plain ? m_coverRadialPipeline : Variant(PipelineKind::CoverRadial, mode, clipped);
        return plain ? m_coverPipeline : Variant(PipelineKind::CoverPlain, mode, clipped);
    case VGFillPhase::ClipResolve:
        return m_clipWritePipeline;
    case VGFillPhase::ClipClear:
        return m_clipResetPipeline;
    default:
        break;
    }

    switch (command.drawMode)
    {
    case VGDrawMode::Text:
        if (m_distanceFieldPipeline == nullptr)
            return plainRule();
        return plain ? m_distanceFieldPipeline : orPlain(Variant(PipelineKind::DistanceField, mode, clipped));
    case VGDrawMode::RadialGradient:
        if (m_radialPipeline == nullptr)
            return plainRule();
        return plain ? m_radialPipeline : orPlain(Variant(PipelineKind::RadialGradient, mode, clipped));
    case VGDrawMode::ConicGradient:
        if (m_conicPipeline == nullptr)
            return plainRule();
        return plain ? m_conicPipeline : orPlain(Variant(PipelineKind::ConicGradient, mode, clipped));
    // Shadows, composites and boxes have no plain substitute, as their vertices or texture only
    // make sense to their own shaders; without the pipeline they are skipped.
    case VGDrawMode::BoxShadow:
        if (m_shadowPipeline == nullptr)
            return nullptr;
        return plain ? m_shadowPipeline : Variant(PipelineKind::Shadow, mode, clipped);
    case VGDrawMode::Composite:
        if (m_layerPipeline == nullptr)
            return nullptr;
        return plain ? m_layerPipeline : Variant(PipelineKind::LayerComposite, mode, clipped);
    case VGDrawMode::Box:
        if (m_boxPipeline == nullptr)
            return nullptr;
        return plain ? m_boxPipeline : Variant(PipelineKind::Box, mode, clipped);
    default:
        return plainRule();
    }
}

// Each frame in flight gets its own buffers, so the CPU can fill one set while the GPU reads
// another.
int VGRenderer::CreatePerFrameResources()
{
    usize const frames = usize(m_framesInFlight);
    // Filled with null first, so if a creation fails midway Dispose finds either a real buffer or
    // null in each place.
    m_vertexBuffers.Resize(frames, nullptr);
    m_indexBuffers.Resize(frames, nullptr);
    m_uniformBuffers.Resize(frames, nullptr);
    m_frameCapacity.Resize(frames, 0u);
    for (usize frame = 0; frame < frames; ++frame)
    {
        rhi::BufferDesc vertices;
        vertices.size = u64(m_vertexCapacity) * 44;
        vertices.usage = rhi::BufferUsage::Vertex;
        vertices.memory = rhi::MemoryLocation::CpuToGpu;
        vertices.label = u8"VG vertices";
        rhi::BufferDesc indices = vertices;
        // Twelve bytes are three 32-bit indices per vertex. At the initial 131072 vertices that
        // makes 1572864 bytes beside 5767168 for the vertices.
        indices.size = u64(m_vertexCapacity) * 12;
        indices.usage = rhi::BufferUsage::Index;
        indices.label = u8"VG indices";
        rhi::BufferDesc uniforms = vertices;
        // Fixed at 256 x 256 = 65536 bytes. Unlike the other two this buffer does not grow;
        // Prepare rejects batches once the slots run out.
        uniforms.size = u64(kUniformSlots) * kUniformSlotSize;
        uniforms.usage = rhi::BufferUsage::Uniform;
        uniforms.label = u8"VG uniforms";
        if (m_device->CreateBuffer(vertices, m_vertexBuffers[frame]) != core::ErrorCode::Ok ||
            m_device->CreateBuffer(indices, m_indexBuffers[frame]) != core::ErrorCode::Ok ||
            m_device->CreateBuffer(uniforms, m_uniformBuffers[frame]) != core::ErrorCode::Ok)
            return 1;
        m_frameCapacity[frame] = m_vertexCapacity;
    }
    return 0;
}

// Brings one slot up to the capacity Prepare asked for. The slot must be idle on the GPU, since
// its old buffers are destroyed at once.
void VGRenderer::GrowFrameBuffers(int frame)
{
    usize const f = usize(frame);
    if (m_frameCapacity[f] >= m_vertexCapacity)
        return;
    rhi::BufferDesc vertices;
    vertices.size = u64(m_vertexCapacity) * 44;
    vertices.usage = rhi::BufferUsage::Vertex;
    vertices.memory = rhi::MemoryLocation::CpuToGpu;
    vertices.label = u8"VG vertices";
    rhi::BufferDesc indices = vertices;
    indices.size = u64(m_vertexCapacity) * 12;
    indices.usage = rhi::BufferUsage::Index;
    indices.label = u8"VG indices";
    rhi::Buffer* newVertices = nullptr;
    rhi::Buffer* newIndices = nullptr;
    // Both new buffers must exist before the old ones go. On failure the slot keeps its working
    // pair and its recorded capacity, so the next BeginFrame of the slot tries again.
    if (m_device->CreateBuffer(vertices, newVertices) != core::ErrorCode::Ok)
        return;
    if (m_device->CreateBuffer(indices, newIndices) != core::ErrorCode::Ok)
    {
        m_device->DestroyBuffer(newVertices);
        return;
    }
    m_device->DestroyBuffer(m_vertexBuffers[f]);
    m_device->DestroyBuffer(m_indexBuffers[f]);
    m_vertexBuffers[f] = newVertices;
    m_indexBuffers[f] = newIndices;
    m_frameCapacity[f] = m_vertexCapacity;
}

void VGRenderer::DestroyBuffers(Array<rhi::Buffer*>& buffers)
{
    for (rhi::Buffer*& buffer : buffers)
        m_device->DestroyBuffer(buffer);
    buffers.Clear();
}

// Copies into mapped memory and drops the write silently when there is no buffer or the mapping
// fails. The caller makes sure that offset plus size stays within the buffer.
void VGRenderer::WriteBuffer(rhi::Buffer* buffer, u64 offset, void const* data, u64 size)
{
    // A batch of boxes alone has no indices, so a size of zero is a normal case here.
    if (buffer == nullptr || size == 0)
        return;
    void* memory = buffer->Map();
    if (memory == nullptr)
        return;
    std::memcpy(static_cast<u8*>(memory) + offset, data, size);
    buffer->Unmap();
}

// Takes a clip relative to the viewport and returns a pixel rectangle in the pass's coordinates,
// cut to the viewport.
core::Rectangle VGRenderer::ComputeScissor(core::Rectangle const& r, int x, int y, u32 width, u32 height)
{
    // Written as a negated test so that a NaN size also gives the empty scissor.
    if (!(r.width > 0.0f) || !(r.height > 0.0f))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    // Edges round inwards, so only whole pixels inside the clip remain. For x 10.3 and width 20.5,
    // left is 11, right is floor(30.8) = 30 and the width 19; a viewport at x 5 moves the start to
    // 16.
    f32 const left = std::ceil(core::Max(r.x, 0.0f));
    f32 const top = std::ceil(core::Max(r.y, 0.0f));
    f32 const right = std::floor(core::Min(f32(width), r.x + r.width));
    f32 const bottom = std::floor(core::Min(f32(height), r.y + r.height));
    // A clip wholly outside the viewport has right before left. The lower bound of zero keeps that
    // from becoming a huge unsigned width in DrawCommands.
    return {f32(x) + left, f32(y) + top, core::Max(right - left, 0.0f), core::Max(bottom - top, 0.0f)};
}

void VGRenderer::LogUniformSlotsExhausted()
{
    // Warns once in the renderer's lifetime; Dispose does not reset the flag.
    if (m_warnedUniformSlots)
        return;
    m_warnedUniformSlots = true;
    core::Logf(core::LogLevel::Warning, u8"VG", u8"uniform slots full ({} per frame), dropping surfaces and layers this frame",
               kUniformSlots);
}

} // namespace foundation::vg::renderer
