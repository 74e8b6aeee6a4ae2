// The terrain renderer's objects: layouts, the shared grid, samplers, the
// dummy shadow and fallback textures, the pipeline slots and the bind-group
// caches, and how each is rebuilt or let go.
#include "Engine/Terrain/TerrainGpuUpload.h"
#include "Engine/Terrain/TerrainRenderer.h"

#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/Flags.h"
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "Foundation/Terrain/TerrainChunkMesh.h"

#include <cstring>

namespace engine::terrain
{

namespace core = foundation::core;
namespace rhi = foundation::rhi;
namespace shaders = foundation::shaders;
using core::u32;
using core::u64;
using core::u8;
using rhi::BindGroupLayoutEntry;
using rhi::ShaderStage;
using rhi::TextureFormat;
using rhi::TextureViewDimension;

namespace
{

// SupportedCategories hands out a span over this array, so it needs static storage. The count of 1
// passed there has to follow the array's length.
constexpr core::u16 kTerrainCategories[] = {0};
constexpr ShaderStage kTerrainVertexFragment = ShaderStage::Vertex | ShaderStage::Fragment;

struct TerrainFallback
{
    rhi::StringView label;
    TextureFormat format;
    // Exactly one texel. Initialize passes these four bytes with bytesPerTexel = 4 for a 1x1
    // shape, so a row's format must also be four bytes per texel.
    u8 texel[4];
    // Has to agree with the view dimension of the same slot in the material layout, or the view
    // can't be bound there. Row 5, the palette normal, is true because binding 6 is declared
    // D2Array.
    bool array;
};

// The material group's textures t0..t11 that can fall back, in binding order:
// indices, weights, base albedo, palette albedo, base normal, palette normal,
// base ORM, palette ORM, base height, palette height, palette mask (t4, the
// tile scales, is a buffer).
constexpr TerrainFallback kTerrainFallbacks[11] = {
    {u8"terrain.zeroIndices", TextureFormat::RGBA8Uint, {0, 0, 0, 0}, false},
    {u8"terrain.zeroWeights", TextureFormat::RGBA8Unorm, {0, 0, 0, 0}, false},
    {u8"terrain.white", TextureFormat::RGBA8Unorm, {255, 255, 255, 255}, false},
    {u8"terrain.whiteArray", TextureFormat::RGBA8Unorm, {255, 255, 255, 255}, true},
    {u8"terrain.flatNormal", TextureFormat::RGBA8Unorm, {128, 128, 255, 255}, false},
    {u8"terrain.flatNormalArray", TextureFormat::RGBA8Unorm, {128, 128, 255, 255}, true},
    {u8"terrain.defaultOrm", TextureFormat::RGBA8Unorm, {255, 255, 0, 255}, false},
    {u8"terrain.defaultOrmArray", TextureFormat::RGBA8Unorm, {255, 255, 0, 255}, true},
    {u8"terrain.midHeight", TextureFormat::RGBA8Unorm, {128, 128, 128, 255}, false},
    {u8"terrain.midHeightArray", TextureFormat::RGBA8Unorm, {128, 128, 128, 255}, true},
    {u8"terrain.opaqueMaskArray", TextureFormat::RGBA8Unorm, {255, 255, 255, 255}, true},
};

// Sets the sample type, which the SampledTexture factory doesn't take. Integer, depth and
// unfilterable textures must be declared as such, because the default here, Float, lets the shader
// filter them.
BindGroupLayoutEntry TerrainTextureEntry(u32 binding, ShaderStage stages, TextureViewDimension dimension,
                                         rhi::TextureSampleType type = rhi::TextureSampleType::Float)
{
    BindGroupLayoutEntry entry = BindGroupLayoutEntry::SampledTexture(binding, stages, dimension);
    entry.sampleType = type;
    return entry;
}

bool TerrainLayout(rhi::Device& device, core::Span<BindGroupLayoutEntry const> entries, rhi::StringView label,
                   rhi::BindGroupLayout*& out)
{
    rhi::BindGroupLayoutDesc desc;
    desc.entries = entries;
    desc.label = label;
    return device.CreateBindGroupLayout(desc, out) == core::ErrorCode::Ok;
}

// The position in groups becomes the group index the shaders see. The descriptor merely points
// into the initializer list, which lives until the caller's full expression ends, long enough for
// the create call.
bool TerrainPipelineLayout(rhi::Device& device, std::initializer_list<rhi::BindGroupLayout*> groups,
                           rhi::PipelineLayout*& out)
{
    rhi::PipelineLayoutDesc desc;
    desc.bindGroupLayouts = {groups.begin(), groups.size()};
    return device.CreatePipelineLayout(desc, out) == core::ErrorCode::Ok;
}

// Creates a buffer in CPU-visible memory and writes it through a mapping, so Initialize needs no
// command encoder or staging copy. The size is in bytes, and the source must hold at least that
// many. Returns null when creation fails; otherwise the caller owns the buffer.
rhi::Buffer* TerrainFilledBuffer(rhi::Device& device, rhi::BufferUsage usage, void const* bytes, u64 size,
                                 rhi::StringView label)
{
    rhi::BufferDesc desc;
    desc.size = size;
    desc.usage = usage | rhi::BufferUsage::CopyDst;
    desc.memory = rhi::MemoryLocation::CpuToGpu;
    desc.label = label;
    rhi::Buffer* buffer = nullptr;
    if (device.CreateBuffer(desc, buffer) != core::ErrorCode::Ok)
        return nullptr;
    if (void* mapped = buffer->Map())
    {
        std::memcpy(mapped, bytes, size);
        buffer->Unmap();
    }
    return buffer;
}

} // namespace

// Sets up the rings and containers only. Layouts, grid, samplers and fallbacks come from
// Initialize, which can report failure. The device must outlive this object, because the
// destructor still calls it through Shutdown.
TerrainRenderer::TerrainRenderer(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight,
                                 core::IAllocator& allocator)
    : m_device(device), m_shaders(shaders),
      m_viewRing(device, framesInFlight, kTerrainViewSlotSize, rhi::BufferUsage::Uniform | rhi::BufferUsage::CopyDst,
                 u8"terrain.view"),
      m_chunkRing(device, framesInFlight, kTerrainChunkSlotSize, rhi::BufferUsage::Uniform | rhi::BufferUsage::CopyDst,
                  u8"terrain.chunk"),
      m_heightGroups(allocator), m_heightHoleGroups(allocator), m_materialGroups(allocator), m_draws(allocator),
      m_chunkRegions(allocator), m_holedMeshOf(allocator)
{
}

TerrainRenderer::~TerrainRenderer()
{
    Shutdown();
}

// Returns 0 on success and 1 at the first failure. A failure leaves the objects made so far in
// their members, and Shutdown can release such a partial set because it tests each pointer.
// Layouts come first because the pipeline layouts are built from them.
int TerrainRenderer::Initialize()
{
    // Bind group entries carry no binding number in this code, so their order in
    // BuildViewBindGroup must match this array: uniform buffer, shadow texture, sampler.
    BindGroupLayoutEntry viewEntries[3] = {
        BindGroupLayoutEntry::UniformBuffer(0, kTerrainVertexFragment),
        TerrainTextureEntry(1, ShaderStage::Fragment, TextureViewDimension::D2Array, rhi::TextureSampleType::Depth),
        BindGroupLayoutEntry::Sampler(0, ShaderStage::Fragment)};
    // The group binds one slot at offset 0 of the ring buffer, and the offset given at draw time
    // selects the slot. One group therefore serves all slots until the ring changes its buffer.
    viewEntries[0].hasDynamicOffset = true;
    // The factory yields an ordinary sampler entry. The type has to change because m_shadowSampler
    // is created with a compare function.
    viewEntries[2].type = rhi::BindingType::ComparisonSampler;
    BindGroupLayoutEntry chunkEntry = BindGroupLayoutEntry::UniformBuffer(0, kTerrainVertexFragment);
    chunkEntry.hasDynamicOffset = true;
    // Visible to the vertex stage as well as the fragment stage. Being Uint, the heights can't be
    // filtered by a sampler, which is why this layout has none.
    BindGroupLayoutEntry const heightEntry =
        TerrainTextureEntry(0, kTerrainVertexFragment, TextureViewDimension::D2, rhi::TextureSampleType::Uint);
    // Height keeps binding 0 as in the layout without holes, so the holes variant adds bindings
    // and moves none. The hole mask and its sampler are visible to the fragment stage alone.
    BindGroupLayoutEntry const heightHoleEntries[3] = {
        heightEntry, TerrainTextureEntry(1, ShaderStage::Fragment, TextureViewDimension::D2),
        BindGroupLayoutEntry::Sampler(0, ShaderStage::Fragment)};
    auto colour = [](u32 binding, TextureViewDimension dimension) {
        return TerrainTextureEntry(binding, ShaderStage::Fragment, dimension);
    };
    // Positions 0 to 11 equal the binding numbers, with the tile-scale buffer at 4 among the
    // textures, and the sampler comes last. EnsureMaterialBindGroup fills its 13 entries in this
    // same order, so a change here needs the matching change there.
    BindGroupLayoutEntry const materialEntries[13] = {
        TerrainTextureEntry(0, ShaderStage::Fragment, TextureViewDimension::D2, rhi::TextureSampleType::Uint),
        TerrainTextureEntry(1, ShaderStage::Fragment, TextureViewDimension::D2,
                            rhi::TextureSampleType::UnfilterableFloat),
        colour(2, TextureViewDimension::D2),
        colour(3, TextureViewDimension::D2Array),
        BindGroupLayoutEntry::StorageBuffer(4, ShaderStage::Fragment, true, 4),
        colour(5, TextureViewDimension::D2),
        colour(6, TextureViewDimension::D2Array),
        colour(7, TextureViewDimension::D2),
        colour(8, TextureViewDimension::D2Array),
        colour(9, TextureViewDimension::D2),
        colour(10, TextureViewDimension::D2Array),
        colour(11, TextureViewDimension::D2Array),
        BindGroupLayoutEntry::Sampler(0, ShaderStage::Fragment)};
    if (!TerrainLayout(m_device, {viewEntries, 3}, u8"terrain.viewLayout", m_viewLayout) ||
        !TerrainLayout(m_device, {&chunkEntry, 1}, u8"terrain.chunkLayout", m_chunkLayout) ||
        !TerrainLayout(m_device, {&heightEntry, 1}, u8"terrain.heightLayout", m_heightLayout) ||
        !TerrainLayout(m_device, {heightHoleEntries, 3}, u8"terrain.heightHoleLayout", m_heightHoleLayout) ||
        !TerrainLayout(m_device, {materialEntries, 13}, u8"terrain.materialLayout", m_materialLayout))
        return 1;
    // Groups are 0 view, 1 chunk, 2 height and 3 material. The depth layouts drop group 3, so
    // depth and pick pipelines need no material bound. The holes pair differs from the plain pair
    // in group 2 alone.
    if (!TerrainPipelineLayout(m_device, {m_viewLayout, m_chunkLayout, m_heightLayout, m_materialLayout},
                               m_colourLayout) ||
        !TerrainPipelineLayout(m_device, {m_viewLayout, m_chunkLayout, m_heightLayout}, m_depthLayout) ||
        !TerrainPipelineLayout(m_device, {m_viewLayout, m_chunkLayout, m_heightHoleLayout, m_materialLayout},
                               m_colourHolesLayout) ||
        !TerrainPipelineLayout(m_device, {m_viewLayout, m_chunkLayout, m_heightHoleLayout}, m_depthHolesLayout))
        return 1;

    core::Array<core::Float3> vertices;
    foundation::terrain::BuildChunkGridVertices(vertices);
    m_gridVertexCount = u32(vertices.Size());
    m_gridVertices = TerrainFilledBuffer(m_device, rhi::BufferUsage::Vertex, vertices.Data(),
                                         vertices.Size() * sizeof(core::Float3), u8"terrain.grid.verts");
    if (m_gridVertices == nullptr)
        return 1;
    core::Array<u32> indices;
    // All levels index the one vertex buffer built above; a coarser level just has its own index
    // list.
    for (u32 level = 0; level < kTerrainLodLevels; ++level)
    {
        foundation::terrain::BuildChunkGridIndices(level, indices);
        u32 const cells = 64u >> level;
        m_gridLods[level].indexCount = u32(indices.Size());
        // Two triangles, or six indices, per cell of a square grid. Level 0 has 64 x 64 cells and
        // 24576 body indices; level 3 has 8 x 8 cells and 384. This is kept apart from indexCount,
        // which is the length of the whole list.
        m_gridLods[level].bodyIndexCount = 6 * cells * cells;
        // A level without indices keeps a null index buffer and a count of zero, and doesn't count
        // as a failure.
        if (indices.IsEmpty())
            continue;
        m_gridLods[level].indexBuffer = TerrainFilledBuffer(m_device, rhi::BufferUsage::Index, indices.Data(),
                                                            indices.Size() * 4, u8"terrain.grid.indices");
        if (m_gridLods[level].indexBuffer == nullptr)
            return 1;
    }

    rhi::SamplerDesc clamp;
    clamp.mipmapFilter = rhi::MipmapFilterMode::Nearest;
    clamp.addressModeU = clamp.addressModeV = clamp.addressModeW = rhi::AddressMode::ClampToEdge;
    // Copied before either label is set, so the shadow sampler shares the clamp addressing and
    // nearest mip choice and differs in its comparison.
    rhi::SamplerDesc shadow = clamp;
    // The comparison passes when the reference depth is greater than or equal to the stored one,
    // in line with the greater-style depth tests in BuildPipeline, where larger depth is nearer.
    shadow.compare = rhi::CompareFunction::GreaterEqual;
    shadow.label = u8"terrain.shadowSampler";
    clamp.label = u8"terrain.holeSampler";
    if (m_device.CreateSampler(shadow, m_shadowSampler) != core::ErrorCode::Ok ||
        m_device.CreateSampler(clamp, m_holeSampler) != core::ErrorCode::Ok)
        return 1;
    rhi::TextureDesc dummy;
    dummy.format = TextureFormat::Depth32Float;
    dummy.usage = rhi::TextureUsage::DepthStencil | rhi::TextureUsage::Sampled;
    dummy.label = u8"terrain.dummyShadow";
    if (m_device.CreateTexture(dummy, m_dummyShadow) != core::ErrorCode::Ok)
        return 1;
    rhi::TextureViewDesc dummyView;
    // The shadow binding in the view layout is a D2Array, so the dummy needs an array view too.
    dummyView.dimension = TextureViewDimension::D2Array;
    dummyView.aspect = rhi::TextureAspect::DepthOnly;
    if (m_device.CreateTextureView(m_dummyShadow, dummyView, m_dummyShadowView) != core::ErrorCode::Ok)
        return 1;
    // From here on m_shadowView has something to bind even if no shadow map is ever set. Stamp 0
    // goes with the dummy, as in SetShadowMap.
    m_shadowView = m_dummyShadowView;
    m_shadowStamp = 0;
    rhi::SamplerDesc albedo;
    albedo.label = u8"terrain.albedoSampler";
    if (m_device.CreateSampler(albedo, m_albedoSampler) != core::ErrorCode::Ok)
        return 1;
    for (u32 i = 0; i < 11; ++i)
    {
        // Row i ends up in m_fallbackViews[i], which must line up with wanted[i] in
        // EnsureMaterialBindGroup. From row 4 on, the binding number is i + 1, because the tile
        // scales take binding 4.
        TerrainFallback const& fallback = kTerrainFallbacks[i];
        TerrainTextureShape shape;
        shape.width = shape.height = 1;
        shape.bytesPerTexel = 4;
        if (!BuildTerrainTexture(m_device, fallback.format, shape, {fallback.texel, 4}, fallback.label, fallback.array,
                                 m_fallbacks[i], m_fallbackViews[i]))
            return 1;
    }
    // One float with the value 1 fills the storage binding when a terrain has no palette; its 4
    // bytes match the range bound in EnsureMaterialBindGroup.
    float const one = 1.0f;
    m_fallbackTileScales =
        TerrainFilledBuffer(m_device, rhi::BufferUsage::StorageRead, &one, 4, u8"terrain.dummyTileScales");
    return m_fallbackTileScales != nullptr ? 0 : 1;
}

// Releases dependents before what they refer to: bind groups, pipelines, buffers and textures,
// samplers, then pipeline layouts and bind group layouts. Pointers are cleared on the way, so the
// destructor can call this again after an explicit call.
void TerrainRenderer::Shutdown()
{
    // The view layout is the first object Initialize creates, so it is set after a partial start
    // as well. When all three are null, the wait and the ring release are skipped.
    bool const any = m_viewLayout != nullptr || m_gridVertices != nullptr || m_dummyShadow != nullptr;
    if (any)
        m_device.WaitIdle();
    // Groups are destroyed directly and not through the retire queue, because the device is
    // already idle.
    for (auto* cache : {&m_heightGroups, &m_heightHoleGroups, &m_materialGroups})
    {
        for (auto& entry : *cache)
            if (entry.value.group != nullptr)
                m_device.DestroyBindGroup(entry.value.group);
        cache->Clear();
    }
    for (rhi::BindGroup** group : {&m_mainView.group, &m_depthView.group, &m_chunkGroup})
        if (*group != nullptr)
        {
            m_device.DestroyBindGroup(*group);
            *group = nullptr;
        }
    for (PipelineSlot& slot : m_slots)
    {
        if (slot.pipeline != nullptr)
            m_device.DestroyRenderPipeline(slot.pipeline);
        slot = PipelineSlot{};
    }
    auto buffer = [&](rhi::Buffer*& object) {
        if (object != nullptr)
            m_device.DestroyBuffer(object);
        object = nullptr;
    };
    buffer(m_gridVertices);
    for (LodMesh& lod : m_gridLods)
    {
        buffer(lod.indexBuffer);
        lod = LodMesh{};
    }
    buffer(m_fallbackTileScales);
    // The view goes before the texture it was created from.
    auto texture = [&](rhi::Texture*& object, rhi::TextureView*& view) {
        if (view != nullptr)
            m_device.DestroyTextureView(view);
        if (object != nullptr)
            m_device.DestroyTexture(object);
        object = nullptr;
        view = nullptr;
    };
    texture(m_dummyShadow, m_dummyShadowView);
    // This pointer is borrowed, either from the dummy just destroyed or from the caller of
    // SetShadowMap, so it is cleared and not destroyed.
    m_shadowView = nullptr;
    for (u32 i = 0; i < 11; ++i)
        texture(m_fallbacks[i], m_fallbackViews[i]);
    for (rhi::Sampler** sampler : {&m_shadowSampler, &m_holeSampler, &m_albedoSampler})
        if (*sampler != nullptr)
        {
            m_device.DestroySampler(*sampler);
            *sampler = nullptr;
        }
    for (rhi::PipelineLayout** layout : {&m_colourLayout, &m_depthLayout, &m_colourHolesLayout, &m_depthHolesLayout})
        if (*layout != nullptr)
        {
            m_device.DestroyPipelineLayout(*layout);
            *layout = nullptr;
        }
    for (rhi::BindGroupLayout** layout :
         {&m_viewLayout, &m_chunkLayout, &m_heightLayout, &m_heightHoleLayout, &m_materialLayout})
        if (*layout != nullptr)
        {
            m_device.DestroyBindGroupLayout(*layout);
            *layout = nullptr;
        }
    if (any)
    {
        m_viewRing.Release();
        m_chunkRing.Release();
    }
}

// The rings need the queue as well, so set it here and not on the member alone. Without a queue,
// both Release overloads stall on WaitIdle each time they drop an object.
void TerrainRenderer::SetRetireQueue(frender::GpuRetireQueue* queue) noexcept
{
    m_retireQueue = queue;
    m_viewRing.SetRetireQueue(queue);
    m_chunkRing.SetRetireQueue(queue);
}

core::Span<core::u16 const> TerrainRenderer::SupportedCategories() const
{
    return core::Span<core::u16 const>(kTerrainCategories, 1);
}

// A null view switches back to the dummy, and its stamp is forced to 0 whatever the caller passed.
// Nothing is rebuilt here: EnsureViewBindGroup notices the new view or stamp on its next call. The
// view stays the caller's.
void TerrainRenderer::SetShadowMap(rhi::TextureView* view, u64 stamp)
{
    m_shadowView = view != nullptr ? view : m_dummyShadowView;
    m_shadowStamp = view != nullptr ? stamp : 0;
}

// Used here for its command encoder: the dummy shadow needs one transition to a readable state
// before a draw samples it. The scenes are ignored. A call made before Initialize leaves the flag
// clear, so a later call still does the work.
void TerrainRenderer::UploadSkinning(core::Span<frender::ExtractedScene const* const> scenes,
                                     rhi::CommandEncoder& encoder)
{
    (void)scenes;
    if (m_dummyShadowTransitioned || m_dummyShadow == nullptr)
        return;
    encoder.TransitionTexture(m_dummyShadow, rhi::ResourceState::Undefined, rhi::ResourceState::DepthRead);
    m_dummyShadowTransitioned = true;
}

// Gives up a group that submitted frames may still use: the retire queue takes it, or the device
// is drained first. The caller's pointer is nulled in both cases, so a null test afterwards means
// there is nothing to reuse.
void TerrainRenderer::Release(rhi::BindGroup*& group)
{
    if (group == nullptr)
        return;
    if (m_retireQueue != nullptr)
        m_retireQueue->Retire(group);
    else
    {
        m_device.WaitIdle();
        m_device.DestroyBindGroup(group);
    }
    group = nullptr;
}

void TerrainRenderer::Release(rhi::RenderPipeline*& pipeline)
{
    if (pipeline == nullptr)
        return;
    // Frames in flight may still draw with it.
    if (m_retireQueue != nullptr)
        m_retireQueue->Retire(pipeline);
    else
    {
        m_device.WaitIdle();
        m_device.DestroyRenderPipeline(pipeline);
    }
    pipeline = nullptr;
}

rhi::RenderPipeline* TerrainRenderer::EnsurePipeline(TextureFormat colour, bool holes, u8 samples)
{
    return BuildPipeline(holes ? kColourHoles : kColour, colour, m_depthFormat, samples);
}

// Passes an undefined colour format because depth slots have no colour target. Biased and unbiased
// requests use separate slots, so alternating between them in a frame doesn't rebuild either.
rhi::RenderPipeline* TerrainRenderer::EnsureDepthPipeline(TextureFormat depth, bool bias, bool holes, u8 samples)
{
    Slot const slot = holes ? (bias ? kDepthHolesBiased : kDepthHoles) : (bias ? kDepthBiased : kDepth);
    return BuildPipeline(slot, TextureFormat::Undefined, depth, samples);
}

// Fixed at one sample, so the target and depth buffer of a pick pass must be single-sampled.
rhi::RenderPipeline* TerrainRenderer::EnsurePickPipeline(TextureFormat colour, TextureFormat depth, bool holes)
{
    return BuildPipeline(holes ? kPickHoles : kPick, colour, depth, 1);
}

// Returns the slot's pipeline if formats, sample count and version still match; otherwise releases
// it and builds another. A slot holds one pipeline, so asking kColour for 1 sample and then 4
// replaces the first, and a pointer from an earlier call must not be kept. On failure the result
// is null and the slot stays empty, so the next call tries again.
rhi::RenderPipeline* TerrainRenderer::BuildPipeline(Slot slot, TextureFormat colour, TextureFormat depth, u8 samples)
{
    bool const holes = slot == kColourHoles || slot == kDepthHoles || slot == kDepthHolesBiased || slot == kPickHoles;
    bool const bias = slot == kDepthBiased || slot == kDepthHolesBiased;
    bool const pick = slot == kPick || slot == kPickHoles;
    // Relies on the enum keeping the four depth slots together, from kDepth to kDepthHolesBiased.
    // A slot inserted between them would be treated as depth-only.
    bool const depthOnly = slot >= kDepth && slot <= kDepthHolesBiased;
    // The biased pass without holes has a vertex program of its own.
    rhi::StringView const vertexShader = pick ? rhi::StringView(u8"terrain_pick")
                                         : slot == kDepthBiased ? rhi::StringView(u8"terrain_depth")
                                                                : rhi::StringView(u8"terrain");
    rhi::StringView const fragmentShader = pick        ? rhi::StringView(u8"terrain_pick")
                                           : depthOnly ? rhi::StringView(u8"terrain_depth")
                                                       : rhi::StringView(u8"terrain");
    // Plain depth comes from the rasteriser, so no fragment stage is needed. With holes it is,
    // even without a colour target, since the hole mask is visible to the fragment stage alone.
    bool const hasFragment = !depthOnly || holes;
    // Normalised before the comparison below, so requests for 0 and 1 samples share one pipeline.
    samples = samples == 0 ? 1 : samples;
    u64 const version = m_shaders.Version(vertexShader);
    PipelineSlot& entry = m_slots[slot];
    if (entry.pipeline != nullptr && entry.colour == colour && entry.depth == depth && entry.samples == samples &&
        entry.shaderVersion == version)
        return entry.pipeline;
    Release(entry.pipeline);
    u64 const flags = holes ? shaders::kFlagHoles : 0;
    rhi::ShaderModule* const vertex = m_shaders.GetVariant(vertexShader, shaders::ShaderStage::Vertex, flags);
    rhi::ShaderModule* const fragment =
        hasFragment ? m_shaders.GetVariant(fragmentShader, shaders::ShaderStage::Fragment, flags) : nullptr;
    if (vertex == nullptr || (hasFragment && fragment == nullptr))
        return nullptr;

    // The stride of 12 is three 4-byte floats, the core::Float3 that Initialize writes to the grid
    // buffer. The descriptor points at these locals, so they must stay alive until the pipeline is
    // created.
    rhi::VertexAttribute const attribute{rhi::VertexFormat::Float32x3, 0, 0};
    rhi::VertexBufferLayout const buffer{12, rhi::VertexStepMode::Vertex, {&attribute, 1}};
    rhi::ColorTargetState targets[5];
    // The first format comes from the caller; the other four are fixed and must match the
    // attachments of the colour pass. Pick pipelines use the first alone, and depth pipelines use
    // none.
    targets[0].format = colour;
    targets[1].format = TextureFormat::RG16Float;
    targets[2].format = TextureFormat::RG16Float;
    targets[3].format = TextureFormat::RG8Unorm;
    targets[4].format = TextureFormat::RGBA8Unorm;
    u32 const targetCount = depthOnly ? 0 : pick ? 1 : 5;
    rhi::DepthStencilState depthState;
    depthState.format = depth;
    depthState.depthTestEnabled = true;
    depthState.depthWriteEnabled = true;
    // Larger depth is nearer. The colour slots also accept equal depth, so terrain can be shaded
    // over depth it has already written; the depth and pick slots need strictly nearer fragments.
    depthState.depthCompare =
        slot == kColour || slot == kColourHoles ? rhi::CompareFunction::GreaterEqual : rhi::CompareFunction::Greater;
    // With larger depth nearer, negative values push the surface away from the viewer. Stored
    // depth then lies slightly behind the real surface, which keeps a surface from shadowing
    // itself. The signs depend on that depth direction.
    if (bias)
    {
        depthState.depthBias = -50;
        depthState.depthBiasSlopeScale = -1.5f;
    }
    rhi::RenderPipelineDesc desc;
    // Pick pipelines share the depth layouts, so neither kind expects a material group at index 3.
    desc.layout = depthOnly || pick ? (holes ? m_depthHolesLayout : m_depthLayout)
                                    : (holes ? m_colourHolesLayout : m_colourLayout);
    desc.vertexModule = vertex;
    desc.vertexBuffers = {&buffer, 1};
    if (hasFragment)
        desc.fragment = rhi::FragmentState{fragment, {}, {targets, targetCount}};
    desc.primitive.cullMode = rhi::CullMode::Back;
    desc.primitive.frontFace = rhi::FrontFace::CounterClockwise;
    desc.depthStencil = depthState;
    desc.sampleCount = samples;
    // Indexed by slot, so the order must follow the enum. Biased and unbiased depth slots share a
    // label.
    static rhi::StringView const kLabels[kSlotCount] = {
        u8"terrain",           u8"terrain.holes",       u8"terrain.depth", u8"terrain.depth",
        u8"terrain.depth.holes", u8"terrain.depth.holes", u8"terrain.pick",  u8"terrain.pick.holes"};
    desc.label = kLabels[slot];
    rhi::RenderPipeline* pipeline = nullptr;
    if (m_device.CreateRenderPipeline(desc, pipeline) != core::ErrorCode::Ok)
        return nullptr;
    // The key is stored together with the new pipeline, once creation has succeeded, so the slot
    // can't claim a format it has no pipeline for.
    entry = PipelineSlot{pipeline, colour, depth, samples, version};
    return pipeline;
}

// Reuses the cached group while the ring generation, shadow view and stamp all match. The stamp
// catches a different shadow map that turns up at the same view address. The old group is released
// before the checks for missing objects, so a null return leaves the cache empty and the next call
// starts afresh.
rhi::BindGroup* TerrainRenderer::BuildViewBindGroup(rhi::TextureView* shadow, u64 stamp, ViewGroup& cached)
{
    if (cached.group != nullptr && cached.generation == m_viewRing.Generation() && cached.shadowView == shadow &&
        cached.stamp == stamp)
        return cached.group;
    Release(cached.group);
    if (shadow == nullptr || m_viewRing.Buffer() == nullptr || m_shadowSampler == nullptr)
        return nullptr;
    // Covers one slot and not the whole buffer; the dynamic offset moves this window along the
    // ring.
    rhi::BindGroupEntry const entries[3] = {
        rhi::BindGroupEntry::BufferEntry(m_viewRing.Buffer(), 0, kTerrainViewSlotSize),
        rhi::BindGroupEntry::TextureEntry(shadow), rhi::BindGroupEntry::SamplerEntry(m_shadowSampler)};
    rhi::BindGroupDesc desc;
    desc.layout = m_viewLayout;
    desc.entries = {entries, 3};
    if (m_device.CreateBindGroup(desc, cached.group) != core::ErrorCode::Ok)
    {
        cached.group = nullptr;
        return nullptr;
    }
    cached.generation = m_viewRing.Generation();
    cached.shadowView = shadow;
    cached.stamp = stamp;
    return cached.group;
}

rhi::BindGroup* TerrainRenderer::EnsureViewBindGroup()
{
    return BuildViewBindGroup(m_shadowView, m_shadowStamp, m_mainView);
}

// Binds the dummy in place of the current shadow map. The layout demands a shadow texture, yet a
// pass that renders into the shadow map can't sample it at the same time. A separate cache entry
// keeps this from evicting the main view's group.
rhi::BindGroup* TerrainRenderer::EnsureDepthViewBindGroup()
{
    return BuildViewBindGroup(m_dummyShadowView, 0, m_depthView);
}

// Rebuilds when the ring's generation changes, since the old group would still point at the
// previous buffer. Returns null while the ring has no buffer, and a later call tries again.
rhi::BindGroup* TerrainRenderer::EnsureChunkBindGroup()
{
    if (m_chunkGroup != nullptr && m_chunkGroupGeneration == m_chunkRing.Generation())
        return m_chunkGroup;
    Release(m_chunkGroup);
    if (m_chunkRing.Buffer() == nullptr)
        return nullptr;
    rhi::BindGroupEntry const entry = rhi::BindGroupEntry::BufferEntry(m_chunkRing.Buffer(), 0, kTerrainChunkSlotSize);
    rhi::BindGroupDesc desc;
    desc.layout = m_chunkLayout;
    desc.entries = {&entry, 1};
    if (m_device.CreateBindGroup(desc, m_chunkGroup) != core::ErrorCode::Ok)
    {
        m_chunkGroup = nullptr;
        return nullptr;
    }
    m_chunkGroupGeneration = m_chunkRing.Generation();
    return m_chunkGroup;
}

// Returns a group if the view ids and generation recorded with it still match, and marks it as
// used this frame. Null means missing or stale; a stale entry has been released and removed by
// then, so the caller can create a group and Insert it under the same key. Ids are compared in
// order, so callers must pass them the same way each time.
rhi::BindGroup* TerrainRenderer::CachedGroup(core::HashMap<rhi::TextureView*, TextureGroup>& cache,
                                             rhi::TextureView* key, u64 const* ids, u32 idCount, u64 generation)
{
    TextureGroup* const found = cache.Find(key);
    if (found == nullptr)
        return nullptr;
    if (found->generation == generation && std::memcmp(found->ids, ids, idCount * sizeof(u64)) == 0)
    {
        found->lastFrame = m_frameCounter;
        return found->group;
    }
    // The address names another view now, or a texture it binds changed.
    Release(found->group);
    // Removal comes after the release, because found points into the entry being removed.
    cache.Remove(key);
    return nullptr;
}

// The cache takes over the group and later gives it up through CachedGroup, RetireIdleGroups or
// Shutdown. The entry's id array must have room for idCount values; the material cache passes the
// most, 11.
void TerrainRenderer::Insert(core::HashMap<rhi::TextureView*, TextureGroup>& cache, rhi::TextureView* key,
                             rhi::BindGroup* group, u64 const* ids, u32 idCount, u64 generation)
{
    TextureGroup entry;
    entry.group = group;
    std::memcpy(entry.ids, ids, idCount * sizeof(u64));
    entry.generation = generation;
    entry.lastFrame = m_frameCounter;
    cache.InsertOrAssign(key, entry);
}

// Drops groups unused for more than kTerrainBindGroupIdleFrames frames. Without this, entries for
// views that no longer exist would stay until Shutdown, since no lookup would ask for their key
// again.
void TerrainRenderer::RetireIdleGroups(core::HashMap<rhi::TextureView*, TextureGroup>& cache)
{
    // Keys are gathered first because removing entries while iterating over the map would disturb
    // the iteration.
    core::Array<rhi::TextureView*> idle;
    for (auto& entry : cache)
        if (m_frameCounter - entry.value.lastFrame > kTerrainBindGroupIdleFrames)
            idle.PushBack(entry.key);
    for (rhi::TextureView* key : idle)
    {
        Release(cache.Find(key)->group);
        cache.Remove(key);
    }
}

rhi::BindGroup* TerrainRenderer::EnsureHeightBindGroup(rhi::TextureView* height)
{
    if (height == nullptr || m_heightLayout == nullptr)
        return nullptr;
    // The map is keyed by address, which a new view can reuse after the old one is destroyed. The
    // unique id tells the two apart.
    u64 const ids[1] = {height->UniqueId()};
    if (rhi::BindGroup* group = CachedGroup(m_heightGroups, height, ids, 1, 0))
        return group;
    rhi::BindGroupEntry const entry = rhi::BindGroupEntry::TextureEntry(height);
    rhi::BindGroupDesc desc;
    desc.layout = m_heightLayout;
    desc.entries = {&entry, 1};
    rhi::BindGroup* group = nullptr;
    if (m_device.CreateBindGroup(desc, group) != core::ErrorCode::Ok)
        return nullptr;
    Insert(m_heightGroups, height, group, ids, 1, 0);
    return group;
}

// Keyed by the hole view, with both ids recorded, so a new height view under the same hole mask
// also causes a rebuild. Returns null if either view is missing; there is no fallback here, unlike
// in the material group.
rhi::BindGroup* TerrainRenderer::EnsureHeightHoleBindGroup(rhi::TextureView* height, rhi::TextureView* hole)
{
    if (height == nullptr || hole == nullptr || m_holeSampler == nullptr || m_heightHoleLayout == nullptr)
        return nullptr;
    u64 const ids[2] = {height->UniqueId(), hole->UniqueId()};
    if (rhi::BindGroup* group = CachedGroup(m_heightHoleGroups, hole, ids, 2, 0))
        return group;
    rhi::BindGroupEntry const entries[3] = {rhi::BindGroupEntry::TextureEntry(height),
                                            rhi::BindGroupEntry::TextureEntry(hole),
                                            rhi::BindGroupEntry::SamplerEntry(m_holeSampler)};
    rhi::BindGroupDesc desc;
    desc.layout = m_heightHoleLayout;
    desc.entries = {entries, 3};
    rhi::BindGroup* group = nullptr;
    if (m_device.CreateBindGroup(desc, group) != core::ErrorCode::Ok)
        return nullptr;
    Insert(m_heightHoleGroups, hole, group, ids, 2, 0);
    return group;
}

// Fills each missing texture from the fallbacks, so a terrain with no splat maps or palette still
// gets a complete group. The cache entry is keyed by the weights view and checked against all
// eleven ids, so swapping any one texture replaces the group.
rhi::BindGroup* TerrainRenderer::EnsureMaterialBindGroup(TerrainRenderData const& data)
{
    if (m_materialLayout == nullptr || m_albedoSampler == nullptr)
        return nullptr;
    rhi::TextureView* const wanted[11] = {data.splatIndicesView, data.splatWeightsView, data.baseAlbedoView,
                                          data.palette.albedoView, data.baseNormalView,   data.palette.normalView,
                                          data.baseOrmView,        data.palette.ormView,  data.baseHeightView,
                                          data.palette.heightView, data.palette.maskView};
    rhi::TextureView* views[11];
    u64 ids[11];
    for (u32 i = 0; i < 11; ++i)
    {
        views[i] = wanted[i] != nullptr ? wanted[i] : m_fallbackViews[i];
        if (views[i] == nullptr)
            return nullptr;
        ids[i] = views[i]->UniqueId();
    }
    // Both parts are needed: with a buffer but zero layers, the bound range below would be zero
    // bytes long.
    bool const palette = data.palette.tileScales != nullptr && data.paletteLayerCount > 0;
    // The tile-scale buffer isn't among the ids, so the palette's generation stands for it in the
    // cache check. Without a palette the constant fallback buffer is bound, and 0 is enough.
    u64 const generation = palette ? data.palette.generation : 0;
    // Terrains without splat maps share the fallback weights' entry.
    rhi::TextureView* const key = views[1];
    if (rhi::BindGroup* group = CachedGroup(m_materialGroups, key, ids, 11, generation))
        return group;
    rhi::BindGroupEntry entries[13];
    entries[0] = rhi::BindGroupEntry::TextureEntry(views[0]);
    entries[1] = rhi::BindGroupEntry::TextureEntry(views[1]);
    entries[2] = rhi::BindGroupEntry::TextureEntry(views[2]);
    entries[3] = rhi::BindGroupEntry::TextureEntry(views[3]);
    // One 4-byte float per layer, so three layers bind 12 bytes.
    entries[4] = palette ? rhi::BindGroupEntry::BufferEntry(data.palette.tileScales, 0, 4ull * data.paletteLayerCount)
                         : rhi::BindGroupEntry::BufferEntry(m_fallbackTileScales, 0, 4);
    // The tile scales at entry 4 shift the remaining views by one: view 4, the base normal, goes
    // to entry 5, and view 10, the palette mask, to entry 11.
    for (u32 i = 4; i < 11; ++i)
        entries[i + 1] = rhi::BindGroupEntry::TextureEntry(views[i]);
    entries[12] = rhi::BindGroupEntry::SamplerEntry(m_albedoSampler);
    rhi::BindGroupDesc desc;
    desc.layout = m_materialLayout;
    desc.entries = {entries, 13};
    rhi::BindGroup* group = nullptr;
    if (m_device.CreateBindGroup(desc, group) != core::ErrorCode::Ok)
        return nullptr;
    Insert(m_materialGroups, key, group, ids, 11, generation);
    return group;
}

} // namespace engine::terrain
