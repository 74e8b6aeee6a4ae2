// The mesh renderer's life: construction, the layouts, placeholders and
// default material of Initialize, the rings a frame reserves, the per-frame
// hooks, the view, object, instance, shadow-view and cluster bind groups, the
// deferred destruction of what it replaces, and Shutdown.
#include "Foundation/Materials/BuiltinMaterials.h"
#include "Foundation/Materials/Instance.h"
#include "Foundation/Materials/System.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Mesh/MeshRenderer.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace foundation::render
{

using rhi::BindGroupLayoutEntry;
using rhi::BindingType;
using rhi::BufferUsage;
using rhi::ShaderStage;
using rhi::TextureFormat;
using rhi::TextureViewDimension;

namespace
{

// SupportedCategories hands out a span over this array with a literal length of 3, so adding a
// category here means changing that length as well.
constexpr u16 kSupportedCategories[] = {0, 1, 2};
constexpr ShaderStage kVertexFragment = ShaderStage::Vertex | ShaderStage::Fragment;

// A dynamic entry lets one bind group cover a whole ring buffer: the group is built once with a
// window the size of one constant block, and each bind supplies the offset of the slot to read.
// Non-dynamic entries are fixed when the group is made.
BindGroupLayoutEntry Uniform(u32 binding, ShaderStage stages, bool dynamic)
{
    BindGroupLayoutEntry entry = BindGroupLayoutEntry::UniformBuffer(binding, stages);
    entry.hasDynamicOffset = dynamic;
    return entry;
}

BindGroupLayoutEntry Storage(u32 binding, ShaderStage stages, u32 stride)
{
    return BindGroupLayoutEntry::StorageBuffer(binding, stages, true, stride);
}

// The depth flag changes the sample type only. Depth formats need it because they are read through
// a comparison sampler, and the layout has to agree with the view bound later.
BindGroupLayoutEntry Texture(u32 binding, TextureViewDimension dimension, bool depth)
{
    BindGroupLayoutEntry entry = BindGroupLayoutEntry::SampledTexture(binding, ShaderStage::Fragment, dimension);
    if (depth)
        entry.sampleType = rhi::TextureSampleType::Depth;
    return entry;
}

// Packs the layout address and the instanced flag into one map key. Shifting left by one frees the
// lowest bit for the flag, so address 0x1000 gives 0x2000 for single draws and 0x2001 for
// instanced ones, and the two variants of one material layout cannot collide.
u64 LayoutKey(rhi::BindGroupLayout* materialLayout, bool instanced) noexcept
{
    return (u64(reinterpret_cast<std::uintptr_t>(materialLayout)) << 1) + (instanced ? 1 : 0);
}

} // namespace

// Members initialise in the order the class declares them, not the order written here, so
// m_framesInFlight must stay declared before the mesh cache and the rings that read it. A request
// for zero frames is raised to 1. The element sizes of the instance (144), light (64), local
// shadow (96) and bone (64) rings repeat the strides given to the storage entries in Initialize,
// so each pair has to change together.
MeshRenderer::MeshRenderer(core::IAllocator& allocator, rhi::Device& device, shaders::ShaderSystem& shaders,
                           materials::PipelineStateCache& pipelines, materials::MaterialSystem& materials,
                           u32 framesInFlight)
    : m_allocator(allocator), m_device(device), m_shaders(shaders), m_pipelines(pipelines), m_materials(materials),
      m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1), m_meshCache(device, m_framesInFlight, allocator),
      m_forwardLayouts(allocator), m_shadowMaskedLayouts(allocator), m_sharedInstances(allocator),
      m_sharedByUid(allocator), m_overrideInstances(allocator),
      m_viewRing(device, m_framesInFlight, 1024, BufferUsage::Uniform | BufferUsage::CopyDst, u8"mesh.view"),
      m_shadowViewRing(device, m_framesInFlight, 256, BufferUsage::Uniform | BufferUsage::CopyDst,
                       u8"mesh.shadowView"),
      m_objectRing(device, m_framesInFlight, 256, BufferUsage::Uniform | BufferUsage::CopyDst, u8"mesh.object"),
      m_instanceRing(device, m_framesInFlight, 144, BufferUsage::StorageRead | BufferUsage::CopyDst,
                     u8"mesh.instances"),
      m_offsetsRing(device, m_framesInFlight, 16, BufferUsage::Vertex | BufferUsage::CopyDst, u8"mesh.offsets"),
      m_lightRing(device, m_framesInFlight, 64, BufferUsage::StorageRead | BufferUsage::CopyDst, u8"mesh.lights"),
      m_localShadowRing(device, m_framesInFlight, 96, BufferUsage::StorageRead | BufferUsage::CopyDst,
                        u8"mesh.localShadows"),
      m_boneStagingRing(device, m_framesInFlight, 64, BufferUsage::CopySrc, u8"mesh.bones.staging"),
      m_retiredGroups(allocator), m_retiredBuffers(allocator), m_viewSlots(allocator), m_lightUploads(allocator),
      m_instShares(allocator), m_boneSlots(allocator), m_skinnedRefs(allocator), m_multiMeshSets(allocator),
      m_lodHistory(allocator), m_worldSlots{core::Array<Float4x4>(allocator), core::Array<Float4x4>(allocator)},
      m_worldMarks(allocator),
      m_depthRanges(allocator)
{
}

// Repeating Shutdown after an explicit call is harmless for the objects held here, because
// DestroyNow clears every pointer it destroys and skips null ones.
MeshRenderer::~MeshRenderer()
{
    Shutdown();
}

// Picks the matching device call at compile time from the pointer's type, then clears the caller's
// pointer through the reference. A new resource type needs its own branch, since without one the
// pointer would be cleared with no device call made. Destruction is immediate, so the GPU must no
// longer be using the object; RetireBindGroup and RetireBuffer exist for the cases where it may
// be.
template <class T>
void MeshRenderer::DestroyNow(T*& object)
{
    if (object == nullptr)
        return;
    if constexpr (std::is_same_v<T, rhi::Buffer>)
        m_device.DestroyBuffer(object);
    else if constexpr (std::is_same_v<T, rhi::Texture>)
        m_device.DestroyTexture(object);
    else if constexpr (std::is_same_v<T, rhi::TextureView>)
        m_device.DestroyTextureView(object);
    else if constexpr (std::is_same_v<T, rhi::Sampler>)
        m_device.DestroySampler(object);
    else if constexpr (std::is_same_v<T, rhi::BindGroup>)
        m_device.DestroyBindGroup(object);
    else if constexpr (std::is_same_v<T, rhi::BindGroupLayout>)
        m_device.DestroyBindGroupLayout(object);
    else if constexpr (std::is_same_v<T, rhi::PipelineLayout>)
        m_device.DestroyPipelineLayout(object);
    object = nullptr;
}

// Returns 0 on success, or a different number from 1 to 10 for the step that failed. A failure
// leaves the earlier objects in their members for Shutdown to release. Layouts come first because
// the shadow pipeline layouts and the placeholder cluster group are built from them.
int MeshRenderer::Initialize()
{
    // View layout: 13 entries in the order bind groups supply them.
    BindGroupLayoutEntry const viewEntries[] = {
        Uniform(0, kVertexFragment, true),
        Storage(0, ShaderStage::Fragment, 64),
        Texture(1, TextureViewDimension::D2Array, true),
        Texture(2, TextureViewDimension::D2Array, true),
        Storage(3, ShaderStage::Fragment, 96),
        [] {
            BindGroupLayoutEntry entry = BindGroupLayoutEntry::Sampler(0, ShaderStage::Fragment);
            // The entry starts as an ordinary sampler and is switched to the comparison kind,
            // which has to match m_shadowSampler, the sampler created with a compare function and
            // bound at this position.
            entry.type = BindingType::ComparisonSampler;
            return entry;
        }(),
        Storage(4, ShaderStage::Vertex, 64),
        Storage(5, ShaderStage::Fragment, 16),
        Texture(6, TextureViewDimension::Cube, false),
        Texture(7, TextureViewDimension::D2, false),
        BindGroupLayoutEntry::Sampler(1, ShaderStage::Fragment),
        Texture(8, TextureViewDimension::CubeArray, false),
        Storage(9, ShaderStage::Fragment, 64),
    };
    rhi::BindGroupLayoutDesc viewDesc;
    // Binding numbers are counted per kind of resource: the uniform buffer, the first storage
    // buffer and the first sampler all use 0, while storage buffers and textures share one series
    // from 0 to 9. The count here is a literal, so a new entry needs this number, the array and
    // the entries in EnsureViewBindGroup changed together.
    viewDesc.entries = core::Span<BindGroupLayoutEntry const>(viewEntries, 13);
    viewDesc.label = u8"mesh.viewLayout";
    if (m_device.CreateBindGroupLayout(viewDesc, m_viewLayout) != core::ErrorCode::Ok)
        return 1;
    // The entry is a temporary that lives until the end of this full expression, which is long
    // enough because MakeLayout uses its span only during the call.
    if (!MakeLayout(Uniform(0, ShaderStage::Vertex, true), m_objectLayout))
        return 2;
    // Binding 0 is the instance data and binding 1 a small uniform block. The block is not
    // dynamic, so every group made from this layout must name a concrete buffer for it; the shared
    // ring's group uses m_unfadedInstanceSet.
    BindGroupLayoutEntry const instanceEntries[] = {Storage(0, ShaderStage::Vertex, 144),
                                                    Uniform(1, ShaderStage::Vertex, false)};
    rhi::BindGroupLayoutDesc instanceDesc;
    instanceDesc.entries = core::Span<BindGroupLayoutEntry const>(instanceEntries, 2);
    if (m_device.CreateBindGroupLayout(instanceDesc, m_instanceLayout) != core::ErrorCode::Ok)
        return 3;

    // This buffer lives in CPU-visible memory so that it can be filled by mapping it, without a
    // transfer batch.
    rhi::BufferDesc setDesc;
    setDesc.size = sizeof(GpuInstanceSet);
    setDesc.usage = BufferUsage::Uniform | BufferUsage::CopyDst;
    setDesc.memory = rhi::MemoryLocation::CpuToGpu;
    setDesc.label = u8"mesh.instance-set.unfaded";
    if (m_device.CreateBuffer(setDesc, m_unfadedInstanceSet) != core::ErrorCode::Ok)
        return 4;
    if (void* mapped = m_unfadedInstanceSet->Map())
    {
        // A const object without an initialiser compiles only if its type supplies its own
        // defaults, so the values uploaded are those declared in GpuInstanceSet. Changing the
        // defaults there changes what the shared instance group binds.
        GpuInstanceSet const unfaded;
        std::memcpy(mapped, &unfaded, sizeof(unfaded));
        m_unfadedInstanceSet->Unmap();
    }

    BindGroupLayoutEntry const clusterEntries[] = {Storage(0, ShaderStage::Fragment, 8),
                                                   Storage(1, ShaderStage::Fragment, 4)};
    rhi::BindGroupLayoutDesc clusterDesc;
    clusterDesc.entries = core::Span<BindGroupLayoutEntry const>(clusterEntries, 2);
    if (m_device.CreateBindGroupLayout(clusterDesc, m_clusterLayout) != core::ErrorCode::Ok)
        return 5;
    // The storage buffer keeps binding 4, the number the bone matrices have in the full view
    // layout, so vertex code finds them at the same binding in shadow and forward passes.
    BindGroupLayoutEntry const shadowViewEntries[] = {Uniform(0, kVertexFragment, true),
                                                      Storage(4, ShaderStage::Vertex, 64)};
    rhi::BindGroupLayoutDesc shadowViewDesc;
    shadowViewDesc.entries = core::Span<BindGroupLayoutEntry const>(shadowViewEntries, 2);
    if (m_device.CreateBindGroupLayout(shadowViewDesc, m_shadowViewLayout) != core::ErrorCode::Ok)
        return 6;
    // These two layouts carry no material group, so they serve casters that need no material data.
    // Casters that do need it get a three-group layout from GetOrCreateShadowMaskedLayout.
    if (!MakePipelineLayout(m_shadowViewLayout, m_objectLayout, m_shadowSingleLayout) ||
        !MakePipelineLayout(m_shadowViewLayout, m_instanceLayout, m_shadowInstancedLayout))
        return 7;

    m_defaultMaterial = materials::CreatePBR(u8"__default_pbr", Float4{1.0f, 1.0f, 1.0f, 1.0f}, 0.0f, 0.5f,
                                             u8"forward");
    if (m_defaultMaterial.Get() == nullptr)
        return 8;
    // Runs before any view bind group is built, because the setters and EnsureViewBindGroup fall
    // back to these objects whenever a real resource is absent.
    if (!CreatePlaceholders())
        return 9;
    if (!CreateClusterPlaceholders())
        return 10;
    return 0;
}

bool MeshRenderer::CreatePlaceholders()
{
    rhi::SamplerDesc shadowSampler;
    shadowSampler.minFilter = rhi::FilterMode::Linear;
    shadowSampler.magFilter = rhi::FilterMode::Linear;
    shadowSampler.mipmapFilter = rhi::MipmapFilterMode::Nearest;
    shadowSampler.addressModeU = shadowSampler.addressModeV = shadowSampler.addressModeW = rhi::AddressMode::ClampToEdge;
    // The comparison passes when the reference is at least the stored depth: a reference of 0.6
    // passes against a stored 0.4 and fails against 0.8. With linear filtering the result may be a
    // blend of several such tests.
    shadowSampler.compare = rhi::CompareFunction::GreaterEqual;
    shadowSampler.label = u8"mesh.shadowSampler";
    if (m_device.CreateSampler(shadowSampler, m_shadowSampler) != core::ErrorCode::Ok)
        return false;

    auto depthPlaceholder = [&](StringView label, u32 layers, rhi::Texture*& texture, rhi::TextureView*& view) {
        rhi::TextureDesc desc;
        desc.format = TextureFormat::Depth32Float;
        desc.arrayLayers = layers;
        desc.usage = rhi::TextureUsage::DepthStencil | rhi::TextureUsage::Sampled;
        desc.label = label;
        if (m_device.CreateTexture(desc, texture) != core::ErrorCode::Ok)
            return false;
        rhi::TextureViewDesc viewDesc;
        // The view is an array even for a single layer, because the view layout declares both
        // shadow textures as D2Array and the dimensions have to match.
        viewDesc.dimension = TextureViewDimension::D2Array;
        viewDesc.arrayLayerCount = layers;
        // Sampling goes through the depth aspect, in line with the Depth sample type declared in
        // the layout.
        viewDesc.aspect = rhi::TextureAspect::DepthOnly;
        return m_device.CreateTextureView(texture, viewDesc, view) == core::ErrorCode::Ok;
    };
    if (!depthPlaceholder(u8"mesh.dummyShadow", 1, m_dummyShadow, m_dummyShadowView) ||
        !depthPlaceholder(u8"mesh.dummyAtlas", 2, m_dummyAtlas, m_dummyAtlasView))
        return false;

    rhi::SamplerDesc envSampler;
    envSampler.addressModeU = envSampler.addressModeV = envSampler.addressModeW = rhi::AddressMode::ClampToEdge;
    envSampler.label = u8"mesh.envSampler";
    if (m_device.CreateSampler(envSampler, m_envSampler) != core::ErrorCode::Ok)
        return false;

    auto storagePlaceholder = [&](StringView label, u64 size, rhi::Buffer*& buffer) {
        rhi::BufferDesc desc;
        desc.size = size;
        desc.usage = BufferUsage::StorageRead;
        desc.label = label;
        return m_device.CreateBuffer(desc, buffer) == core::ErrorCode::Ok;
    };
    if (!storagePlaceholder(u8"mesh.dummySH", IblBinding::kShBufferBindSize, m_dummySH))
        return false;

    auto colourPlaceholder = [&](StringView label, TextureFormat format, u32 layers, TextureViewDimension dimension,
                                 rhi::Texture*& texture, rhi::TextureView*& view) {
        rhi::TextureDesc desc;
        desc.format = format;
        desc.arrayLayers = layers;
        desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::CopyDst;
        desc.label = label;
        if (m_device.CreateTexture(desc, texture) != core::ErrorCode::Ok)
            return false;
        rhi::TextureViewDesc viewDesc;
        viewDesc.dimension = dimension;
        viewDesc.arrayLayerCount = layers;
        return m_device.CreateTextureView(texture, viewDesc, view) == core::ErrorCode::Ok;
    };
    // A cube needs six layers, one per face. The probe texture also has six but is viewed as
    // CubeArray, which makes it an array holding one cube, as binding 8 expects.
    if (!colourPlaceholder(u8"mesh.dummyCube", TextureFormat::RGBA16Float, 6, TextureViewDimension::Cube, m_dummyCube,
                           m_dummyCubeView) ||
        !colourPlaceholder(u8"mesh.dummyBRDF", TextureFormat::RG16Float, 1, TextureViewDimension::D2, m_dummyBrdf,
                           m_dummyBrdfView) ||
        !colourPlaceholder(u8"mesh.dummyProbeCube", TextureFormat::RGBA16Float, 6, TextureViewDimension::CubeArray,
                           m_dummyProbeCube, m_dummyProbeCubeView))
        return false;
    // 1024 bytes is also the range EnsureViewBindGroup binds for probes, so a real probe buffer
    // has to be at least that large too.
    if (!storagePlaceholder(u8"mesh.dummyProbeBuf", 1024, m_dummyProbeBuffer))
        return false;
    m_shadowMapView = m_dummyShadowView;
    m_atlasView = m_dummyAtlasView;
    m_probeCubesView = m_dummyProbeCubeView;
    m_probeBuffer = m_dummyProbeBuffer;
    return true;
}

// Builds the group that EnsureClusterBindGroup returns when there is no cluster data or a group
// cannot be made. The buffers hold one element each, 8 and 4 bytes, equal to the strides in the
// cluster layout.
bool MeshRenderer::CreateClusterPlaceholders()
{
    rhi::BufferDesc desc;
    desc.usage = BufferUsage::StorageRead | BufferUsage::CopyDst;
    desc.size = 8;
    desc.label = u8"cluster.dummyOffsets";
    if (m_device.CreateBuffer(desc, m_clusterDummyOffsets) != core::ErrorCode::Ok)
        return false;
    desc.size = 4;
    desc.label = u8"cluster.dummyIndices";
    if (m_device.CreateBuffer(desc, m_clusterDummyIndices) != core::ErrorCode::Ok)
        return false;
    if (rhi::Queue* queue = m_device.GetQueue(rhi::QueueType::Graphics, 0))
    {
        rhi::TransferBatch* batch = nullptr;
        if (queue->CreateTransferBatch(batch) == rhi::kStatusOk && batch != nullptr)
        {
            // One zero array serves both writes: all 8 bytes fill the single offsets element and
            // the first 4 fill the single index.
            u8 const zeros[8] = {};
            batch->WriteBuffer(m_clusterDummyOffsets, 0, core::Span<u8 const>(zeros, 8));
            batch->WriteBuffer(m_clusterDummyIndices, 0, core::Span<u8 const>(zeros, 4));
            (void)batch->Submit();
            queue->DestroyTransferBatch(batch);
        }
    }
    rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::BufferEntry(m_clusterDummyOffsets, 0, 8),
                                           rhi::BindGroupEntry::BufferEntry(m_clusterDummyIndices, 0, 4)};
    rhi::BindGroupDesc groupDesc;
    groupDesc.layout = m_clusterLayout;
    groupDesc.entries = core::Span<rhi::BindGroupEntry const>(entries, 2);
    return m_device.CreateBindGroup(groupDesc, m_placeholderClusterGroup) == core::ErrorCode::Ok;
}

// Releases everything at once, including retired entries whose frame count has not run out, and
// issues no wait of its own, so the GPU must already be finished with these objects. Users go
// before what they use: material instances before the default material, bind groups before their
// buffers, views before their textures, and layouts last.
void MeshRenderer::Shutdown()
{
    for (auto& entry : m_overrideInstances)
        entry.value.instance.Reset();
    m_overrideInstances.Clear();
    m_sharedByUid.Clear();
    m_sharedInstances.Clear();
    m_defaultMaterial = nullptr;
    m_meshCache.Clear();
    for (RetiredBG& retired : m_retiredGroups)
        DestroyNow(retired.group);
    m_retiredGroups.Clear();
    for (RetiredBuffer& retired : m_retiredBuffers)
        DestroyNow(retired.buffer);
    m_retiredBuffers.Clear();
    for (ViewBGSlot& slot : m_viewSlots)
        DestroyNow(slot.group);
    m_viewSlots.Clear();
    // This pointer only aliases a group owned by one of the slots just destroyed, so it is cleared
    // and not destroyed a second time.
    m_currentViewGroup = nullptr;
    DestroyNow(m_shadowViewGroup);
    DestroyNow(m_boneDevice);
    // The recorded size is reset together with the buffer so that the two never disagree if the
    // renderer is initialised again.
    m_boneDeviceBytes = 0;
    DestroyNow(m_dummyShadowView);
    DestroyNow(m_dummyShadow);
    DestroyNow(m_dummyAtlasView);
    DestroyNow(m_dummyAtlas);
    DestroyNow(m_dummyCubeView);
    DestroyNow(m_dummyCube);
    DestroyNow(m_dummyBrdfView);
    DestroyNow(m_dummyBrdf);
    DestroyNow(m_dummyProbeCubeView);
    DestroyNow(m_dummyProbeCube);
    DestroyNow(m_shadowSampler);
    DestroyNow(m_envSampler);
    DestroyNow(m_dummySH);
    DestroyNow(m_dummyProbeBuffer);
    m_shadowMapView = m_atlasView = m_probeCubesView = nullptr;
    m_probeBuffer = nullptr;
    DestroyNow(m_objectGroup);
    DestroyNow(m_instanceGroup);
    DestroyNow(m_unfadedInstanceSet);
    for (auto& entry : m_multiMeshSets)
    {
        MultiMeshSet& set = entry.value;
        for (rhi::BindGroup*& group : set.groups)
            DestroyNow(group);
        DestroyNow(set.instances);
        DestroyNow(set.instanceSet);
        DestroyNow(set.offsets);
        DestroyNow(set.pickOffsets);
    }
    m_multiMeshSets.Clear();
    DestroyNow(m_ramp);
    DestroyNow(m_pickRamp);
    m_rampCapacity = 0;
    for (ClusterSlot& slot : m_clusterSlots)
    {
        DestroyNow(slot.group);
        // DestroyNow clears only the group pointer. Resetting the whole slot also drops the
        // remembered buffer and value, so nothing from before the shutdown is kept.
        slot = ClusterSlot{};
    }
    DestroyNow(m_placeholderClusterGroup);
    DestroyNow(m_clusterDummyOffsets);
    DestroyNow(m_clusterDummyIndices);
    // Only the pipeline layouts stored as values are owned. The keys are built from material
    // layout addresses that belong elsewhere and are not touched.
    for (auto& entry : m_forwardLayouts)
        DestroyNow(entry.value);
    m_forwardLayouts.Clear();
    for (auto& entry : m_shadowMaskedLayouts)
        DestroyNow(entry.value);
    m_shadowMaskedLayouts.Clear();
    DestroyNow(m_shadowSingleLayout);
    DestroyNow(m_shadowInstancedLayout);
    DestroyNow(m_viewLayout);
    DestroyNow(m_objectLayout);
    DestroyNow(m_instanceLayout);
    DestroyNow(m_clusterLayout);
    DestroyNow(m_shadowViewLayout);
    m_frameReady = false;
}

// Passes the queue to all eight rings as well as keeping it for RetireOrDrainBuffer. With a null
// queue, that method goes back to waiting for the device to become idle.
void MeshRenderer::SetRetireQueue(GpuRetireQueue* queue) noexcept
{
    m_retireQueue = queue;
    for (DynamicUniformRing* ring : {&m_viewRing, &m_shadowViewRing, &m_objectRing, &m_instanceRing, &m_offsetsRing,
                                     &m_lightRing, &m_localShadowRing, &m_boneStagingRing})
        ring->SetRetireQueue(queue);
}

Span<u16 const> MeshRenderer::SupportedCategories() const
{
    return Span<u16 const>(kSupportedCategories, 3);
}

void MeshRenderer::SetShadowMap(rhi::TextureView* view, u64 version)
{
    m_shadowMapView = view != nullptr ? view : m_dummyShadowView;
    m_shadowMapVersion = view != nullptr ? version : 0;
}

// The tile count also feeds the slot estimate in PrepareFrame, so it has to be set before that
// call for the frame to reserve enough room for the atlas passes.
void MeshRenderer::SetShadowAtlas(rhi::TextureView* view, u64 version, u32 tileCount)
{
    m_atlasView = view != nullptr ? view : m_dummyAtlasView;
    m_atlasVersion = view != nullptr ? version : 0;
    m_atlasTiles = view != nullptr ? tileCount : 0;
}

void MeshRenderer::SetProbes(rhi::TextureView* cubes, rhi::Buffer* probes, u32 count)
{
    bool const given = cubes != nullptr && probes != nullptr && count != 0;
    m_probeCubesView = given ? cubes : m_dummyProbeCubeView;
    m_probeBuffer = given ? probes : m_dummyProbeBuffer;
}

// Assumes the larger of the two draw counts may be drawn in every pass, plus two further passes.
// For example, 100 draws, 40 shadow casters, 6 depth passes and 1 extra pass give 100 * (6 + 1 +
// 2) = 900 slots. The product is formed in 64 bits, and a result above the u32 range is clamped to
// the maximum instead of wrapping to a small number.
u32 MeshRenderer::InstanceSlotsPerFrame(u32 drawCount, u32 shadowCasterDraws, u32 depthPasses,
                                        u32 extraPasses) noexcept
{
    u64 const draws = drawCount > shadowCasterDraws ? drawCount : shadowCasterDraws;
    u64 const slots = draws * (u64(depthPasses) + extraPasses + 2);
    return slots > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(slots);
}

// Does the per-frame housekeeping, reserves ring space, brings the bind groups up to date and then
// opens the rings. The frame is usable only if all of it succeeds; m_frameReady tells the other
// methods whether it did.
void MeshRenderer::PrepareFrame(u32 drawCount, u32 frameIndex)
{
    // Cleared first so that each early return below leaves the frame marked unusable.
    m_frameReady = false;
    ++m_frameCounter;
    PruneStaleMaterialInstances();
    PruneOverrideInstances();
    // Ageing runs before the bind groups are checked, so a group retired later in this call is
    // first counted down in the next frame. It also runs ahead of the zero-draw return, so old
    // objects keep being released while nothing is drawn.
    TickRetiredBindGroups();
    m_meshCache.Tick();
    m_materials.TickRetired();
    if (drawCount == 0)
        return;

    // With 2 atlas tiles the depth passes come to 6. The tile, caster, pick and capture counts are
    // read as they stand now, so changes made later in the frame do not enlarge the reservation.
    u32 const instanceSlots =
        InstanceSlotsPerFrame(drawCount, m_shadowCasterDraws, m_atlasTiles + 4, m_pickPasses + m_captureFacePasses);
    u32 const lightSlots = m_sceneLights > kMaxViewLights ? m_sceneLights : kMaxViewLights;
    // A probe capture's faces resolve after the views' items were counted.
    if (!m_viewRing.Reserve(drawCount + m_captureFacePasses) || !m_shadowViewRing.Reserve(m_pickPasses + 256) ||
        !m_objectRing.Reserve(instanceSlots) || !m_instanceRing.Reserve(instanceSlots) ||
        !m_offsetsRing.Reserve(instanceSlots) || !m_lightRing.Reserve(lightSlots) ||
        !m_localShadowRing.Reserve(kMaxLocalShadows) || !m_boneStagingRing.Reserve(m_bonePoolSlots))
        return;
    // Order matters here. The rings are reserved first because the groups compare ring generations
    // and bind the rings' current buffers, and EnsureBoneDevice precedes the shadow-view group
    // because that group fails without a bone buffer.
    if (!EnsureBoneDevice() || !EnsureShadowViewBindGroup() ||
        !EnsureBindGroup(m_objectRing, m_objectLayout, sizeof(MeshObjectConstants), m_objectGroup,
                         m_objectGroupGeneration, false, nullptr) ||
        !EnsureBindGroup(m_instanceRing, m_instanceLayout, 0, m_instanceGroup, m_instanceGroupGeneration, true,
                         m_unfadedInstanceSet))
        return;

    m_frameIndex = frameIndex;
    for (DynamicUniformRing* ring : {&m_viewRing, &m_shadowViewRing, &m_objectRing, &m_instanceRing, &m_offsetsRing,
                                     &m_lightRing})
        ring->BeginFrame(frameIndex);
    // Uploads recorded for the previous frame refer to slots that may be handed out again once the
    // ring has begun a new frame, so the record is emptied here.
    m_lightUploads.Clear();
    m_localShadowRing.BeginFrame(frameIndex);
    m_boneStagingRing.BeginFrame(frameIndex);
    m_instShares.Clear();
    m_frameReady = true;
}

// Closes every ring and clears m_frameReady, so an upload arriving before the next successful
// PrepareFrame is ignored.
void MeshRenderer::FinishFrame()
{
    for (DynamicUniformRing* ring : {&m_viewRing, &m_shadowViewRing, &m_objectRing, &m_instanceRing,
                                     &m_boneStagingRing, &m_offsetsRing, &m_lightRing, &m_localShadowRing})
        ring->EndFrame();
    ++m_worldFrame;
    m_frameReady = false;
}

// Works only between a successful PrepareFrame and FinishFrame. Empty input, an unready frame or a
// failed allocation leaves the first-slot index at 0 with nothing written.
void MeshRenderer::UploadLocalShadows(Span<GpuLocalShadow const> shadows, u32 frameIndex)
{
    (void)frameIndex;
    m_localShadowFirst = 0;
    if (shadows.IsEmpty() || !m_frameReady)
        return;
    // Anything past kMaxLocalShadows is dropped from the end of the list. That is also the number
    // of slots PrepareFrame reserves, so one full upload fits the reservation.
    u32 const count = shadows.Size() < kMaxLocalShadows ? u32(shadows.Size()) : kMaxLocalShadows;
    DynamicUniformRing::SlotRange const range = m_localShadowRing.AllocateRange(count);
    if (!range.ok)
        return;
    std::memcpy(range.cpu, shadows.Data(), u64(count) * sizeof(GpuLocalShadow));
    m_localShadowFirst = range.firstSlot;
}

// Takes ownership of the group and holds it for m_framesInFlight ticks, since frames already
// submitted may still refer to it. Callers must clear or replace their own pointer afterwards.
// Null is accepted, which lets them retire an empty slot without checking.
void MeshRenderer::RetireBindGroup(rhi::BindGroup* group)
{
    if (group != nullptr)
        m_retiredGroups.PushBack(RetiredBG{group, m_framesInFlight});
}

void MeshRenderer::RetireBuffer(rhi::Buffer* buffer)
{
    if (buffer != nullptr)
        m_retiredBuffers.PushBack(RetiredBuffer{buffer, m_framesInFlight});
}

// Ages both retire lists by one frame and compacts them in place, keeping the order of the
// survivors. An entry retired with 2 frames drops to 1 on the first tick and is destroyed on the
// second; with 1 frame it goes on the first tick.
void MeshRenderer::TickRetiredBindGroups()
{
    usize kept = 0;
    for (usize i = 0; i < m_retiredGroups.Size(); ++i)
    {
        RetiredBG entry = m_retiredGroups[i];
        if (entry.framesLeft < 2)
        {
            DestroyNow(entry.group);
            continue;
        }
        --entry.framesLeft;
        // kept never runs ahead of i, so writing back here overwrites only entries that have
        // already been read.
        m_retiredGroups[kept++] = entry;
    }
    m_retiredGroups.Resize(kept);
    kept = 0;
    for (usize i = 0; i < m_retiredBuffers.Size(); ++i)
    {
        RetiredBuffer entry = m_retiredBuffers[i];
        if (entry.framesLeft < 2)
        {
            DestroyNow(entry.buffer);
            continue;
        }
        --entry.framesLeft;
        m_retiredBuffers[kept++] = entry;
    }
    m_retiredBuffers.Resize(kept);
}

// Gives up a buffer that submitted work may still be reading, and leaves the caller's pointer null
// in either case. With a retire queue the destruction is handed over and the call returns at once;
// without one the whole device is drained first, which stalls.
void MeshRenderer::RetireOrDrainBuffer(rhi::Buffer*& buffer)
{
    if (buffer == nullptr)
        return;
    if (m_retireQueue != nullptr)
    {
        m_retireQueue->Retire(buffer);
        buffer = nullptr;
        return;
    }
    m_device.WaitIdle();
    DestroyNow(buffer);
}

bool MeshRenderer::MakeLayout(BindGroupLayoutEntry const& entry, rhi::BindGroupLayout*& out)
{
    rhi::BindGroupLayoutDesc desc;
    desc.entries = core::Span<BindGroupLayoutEntry const>(&entry, 1);
    return m_device.CreateBindGroupLayout(desc, out) == core::ErrorCode::Ok;
}

namespace
{
// The position of a layout in the span becomes its group index in shaders. The span points at an
// array on the caller's stack, so it is valid only for the duration of this call.
bool CreatePipelineLayoutOf(rhi::Device& device, core::Span<rhi::BindGroupLayout* const> groups,
                            rhi::PipelineLayout*& out)
{
    rhi::PipelineLayoutDesc desc;
    desc.bindGroupLayouts = groups;
    return device.CreatePipelineLayout(desc, out) == core::ErrorCode::Ok;
}
} // namespace

bool MeshRenderer::MakePipelineLayout(rhi::BindGroupLayout* a, rhi::BindGroupLayout* b, rhi::PipelineLayout*& out)
{
    rhi::BindGroupLayout* const groups[] = {a, b};
    return CreatePipelineLayoutOf(m_device, core::Span<rhi::BindGroupLayout* const>(groups, 2), out);
}

bool MeshRenderer::MakePipelineLayout3(rhi::BindGroupLayout* a, rhi::BindGroupLayout* b, rhi::BindGroupLayout* c,
                                       rhi::PipelineLayout*& out)
{
    rhi::BindGroupLayout* const groups[] = {a, b, c};
    return CreatePipelineLayoutOf(m_device, core::Span<rhi::BindGroupLayout* const>(groups, 3), out);
}

// This is the forward arrangement: view at index 0, object or instance at 1, material at 2 and
// clusters at 3. Draw code has to bind its groups at the same indices.
bool MeshRenderer::MakePipelineLayout(rhi::BindGroupLayout* a, rhi::BindGroupLayout* b, rhi::BindGroupLayout* c,
                                      rhi::BindGroupLayout* d, rhi::PipelineLayout*& out)
{
    rhi::BindGroupLayout* const groups[] = {a, b, c, d};
    return CreatePipelineLayoutOf(m_device, core::Span<rhi::BindGroupLayout* const>(groups, 4), out);
}

// Finds or builds the forward layout for a material. A null material layout, or a failed creation,
// returns null and stores nothing, so a later call tries again instead of finding a cached
// failure.
rhi::PipelineLayout* MeshRenderer::GetOrCreatePipelineLayout(rhi::BindGroupLayout* materialLayout, bool instanced)
{
    u64 const key = LayoutKey(materialLayout, instanced);
    if (rhi::PipelineLayout* const* cached = m_forwardLayouts.Find(key))
        return *cached;
    rhi::PipelineLayout* layout = nullptr;
    if (materialLayout == nullptr ||
        !MakePipelineLayout(m_viewLayout, instanced ? m_instanceLayout : m_objectLayout, materialLayout,
                            m_clusterLayout, layout))
        return nullptr;
    m_forwardLayouts.InsertOrAssign(key, layout);
    return layout;
}

// Follows the same caching rule in a separate map, because the same key stands for a different
// layout here: the shadow view replaces the full view and there is no cluster group.
rhi::PipelineLayout* MeshRenderer::GetOrCreateShadowMaskedLayout(rhi::BindGroupLayout* materialLayout, bool instanced)
{
    u64 const key = LayoutKey(materialLayout, instanced);
    if (rhi::PipelineLayout* const* cached = m_shadowMaskedLayouts.Find(key))
        return *cached;
    rhi::PipelineLayout* layout = nullptr;
    if (materialLayout == nullptr ||
        !MakePipelineLayout3(m_shadowViewLayout, instanced ? m_instanceLayout : m_objectLayout, materialLayout, layout))
        return nullptr;
    m_shadowMaskedLayouts.InsertOrAssign(key, layout);
    return layout;
}

// Keeps a group for as long as the ring's generation matches the one it was built from. A changed
// generation means the group may name a buffer the ring no longer uses, so the old group is
// retired, not destroyed, and a new one is made.
bool MeshRenderer::EnsureBindGroup(DynamicUniformRing& ring, rhi::BindGroupLayout* layout, u64 bindingSize,
                                   rhi::BindGroup*& group, u32& generation, bool wholeRing, rhi::Buffer* second)
{
    if (group != nullptr && generation == ring.Generation())
        return true;
    RetireBindGroup(group);
    // Ownership has passed to the retire list. Were the pointer kept, a failure below would leave
    // a group here that is later destroyed, and the next call could retire it again.
    group = nullptr;
    if (ring.Buffer() == nullptr)
        return false;
    rhi::BindGroupEntry entries[2] = {
        rhi::BindGroupEntry::BufferEntry(ring.Buffer(), 0, wholeRing ? ring.ByteCapacity() : bindingSize)};
    u32 count = 1;
    if (second != nullptr)
        entries[count++] = rhi::BindGroupEntry::BufferEntry(second, 0, 0);
    rhi::BindGroupDesc desc;
    desc.layout = layout;
    desc.entries = core::Span<rhi::BindGroupEntry const>(entries, count);
    if (m_device.CreateBindGroup(desc, group) != core::ErrorCode::Ok)
    {
        group = nullptr;
        return false;
    }
    // Recorded only after success. After a failure the null group forces another attempt whatever
    // the generation says.
    generation = ring.Generation();
    return true;
}

// Does the same job as EnsureBindGroup but depends on two sources, the shadow-view ring and the
// bone buffer, so a change in either generation rebuilds the group.
bool MeshRenderer::EnsureShadowViewBindGroup()
{
    if (m_shadowViewGroup != nullptr && m_shadowViewRingGeneration == m_shadowViewRing.Generation() &&
        m_shadowViewBoneGeneration == m_boneGeneration)
        return true;
    RetireBindGroup(m_shadowViewGroup);
    m_shadowViewGroup = nullptr;
    if (m_shadowViewRing.Buffer() == nullptr || m_boneDevice == nullptr)
        return false;
    rhi::BindGroupEntry const entries[] = {
        rhi::BindGroupEntry::BufferEntry(m_shadowViewRing.Buffer(), 0, sizeof(MeshShadowViewConstants)),
        rhi::BindGroupEntry::BufferEntry(m_boneDevice, 0, m_boneDeviceBytes)};
    rhi::BindGroupDesc desc;
    desc.layout = m_shadowViewLayout;
    desc.entries = core::Span<rhi::BindGroupEntry const>(entries, 2);
    if (m_device.CreateBindGroup(desc, m_shadowViewGroup) != core::ErrorCode::Ok)
    {
        m_shadowViewGroup = nullptr;
        return false;
    }
    m_shadowViewRingGeneration = m_shadowViewRing.Generation();
    m_shadowViewBoneGeneration = m_boneGeneration;
    return true;
}

// Selects the group for the context's view slot and publishes it in m_currentViewGroup. Each slot
// remembers the inputs its group was built from, so views with different environments do not force
// each other to rebuild. On failure the current group is null and the result is false.
bool MeshRenderer::EnsureViewBindGroup(RenderRecordContext const& ctx)
{
    IblBinding const& ibl = ctx.iblBlock;
    bool const hasIbl =
        ibl.Valid() && ibl.shBuffer != nullptr && ibl.prefilterView != nullptr && ibl.brdfView != nullptr;
    rhi::Buffer* const sh = hasIbl ? ibl.shBuffer : m_dummySH;
    rhi::TextureView* const environment = hasIbl ? ibl.prefilterView : m_dummyCubeView;
    rhi::TextureView* const brdf = hasIbl ? ibl.brdfView : m_dummyBrdfView;
    u64 const iblVersion = hasIbl ? ibl.generation : 0;

    // Slots are created on demand: view slot 3 grows the array to 4. The reference below is taken
    // after the resize because growing may move the elements. m_currentViewGroup holds the group
    // itself and not the slot, so it survives such a move.
    if (m_viewSlots.Size() <= ctx.viewSlot)
        m_viewSlots.Resize(usize(ctx.viewSlot) + 1);
    ViewBGSlot& slot = m_viewSlots[ctx.viewSlot];
    // The light, local shadow, view and bone buffers are tracked by generation, the textures by
    // pointer and, for shadows, by version. The SH buffer and BRDF view are not compared
    // themselves; a change in them is noticed through the environment's generation.
    if (slot.group != nullptr && slot.viewRingGeneration == m_viewRing.Generation() &&
        slot.lightRingGeneration == m_lightRing.Generation() &&
        slot.localShadowRingGeneration == m_localShadowRing.Generation() && slot.boneGeneration == m_boneGeneration &&
        slot.shadowMap == m_shadowMapView && slot.shadowMapVersion == m_shadowMapVersion &&
        slot.atlas == m_atlasView && slot.atlasVersion == m_atlasVersion && slot.iblVersion == iblVersion &&
        slot.environment == environment && slot.probeCubes == m_probeCubesView && slot.probeBuffer == m_probeBuffer)
    {
        m_currentViewGroup = slot.group;
        return true;
    }
    RetireBindGroup(slot.group);
    slot.group = nullptr;
    m_currentViewGroup = nullptr;
    if (m_viewRing.Buffer() == nullptr || m_lightRing.Buffer() == nullptr || m_localShadowRing.Buffer() == nullptr ||
        m_boneDevice == nullptr || m_shadowMapView == nullptr || m_atlasView == nullptr || sh == nullptr ||
        environment == nullptr || brdf == nullptr || m_probeCubesView == nullptr || m_probeBuffer == nullptr ||
        m_shadowSampler == nullptr || m_envSampler == nullptr)
        return false;
    // Entries are matched to the view layout by position, so this order must follow viewEntries in
    // Initialize exactly.
    rhi::BindGroupEntry const entries[] = {
        rhi::BindGroupEntry::BufferEntry(m_viewRing.Buffer(), 0, sizeof(MeshViewConstants)),
        rhi::BindGroupEntry::BufferEntry(m_lightRing.Buffer(), 0, 0),
        rhi::BindGroupEntry::TextureEntry(m_shadowMapView),
        rhi::BindGroupEntry::TextureEntry(m_atlasView),
        rhi::BindGroupEntry::BufferEntry(m_localShadowRing.Buffer(), 0, 0),
        rhi::BindGroupEntry::SamplerEntry(m_shadowSampler),
        rhi::BindGroupEntry::BufferEntry(m_boneDevice, 0, 0),
        rhi::BindGroupEntry::BufferEntry(sh, 0, IblBinding::kShBufferBindSize),
        rhi::BindGroupEntry::TextureEntry(environment),
        rhi::BindGroupEntry::TextureEntry(brdf),
        rhi::BindGroupEntry::SamplerEntry(m_envSampler),
        rhi::BindGroupEntry::TextureEntry(m_probeCubesView),
        rhi::BindGroupEntry::BufferEntry(m_probeBuffer, 0, 1024),
    };
    rhi::BindGroupDesc desc;
    desc.layout = m_viewLayout;
    desc.entries = core::Span<rhi::BindGroupEntry const>(entries, 13);
    if (m_device.CreateBindGroup(desc, slot.group) != core::ErrorCode::Ok)
    {
        slot.group = nullptr;
        return false;
    }
    slot.viewRingGeneration = m_viewRing.Generation();
    slot.lightRingGeneration = m_lightRing.Generation();
    slot.localShadowRingGeneration = m_localShadowRing.Generation();
    slot.boneGeneration = m_boneGeneration;
    slot.shadowMap = m_shadowMapView;
    slot.shadowMapVersion = m_shadowMapVersion;
    slot.atlas = m_atlasView;
    slot.atlasVersion = m_atlasVersion;
    slot.iblVersion = iblVersion;
    slot.environment = environment;
    slot.probeCubes = m_probeCubesView;
    slot.probeBuffer = m_probeBuffer;
    m_currentViewGroup = slot.group;
    return true;
}

// Always returns something that can be bound when Initialize succeeded: the cached or new group,
// or the placeholder if a buffer is missing, the slot is out of range or creation fails. The
// result stays owned by the renderer.
rhi::BindGroup* MeshRenderer::EnsureClusterBindGroup(u32 slot, rhi::Buffer* ranges, rhi::Buffer* indices, u32 value)
{
    if (ranges == nullptr || indices == nullptr || slot >= kClusterSlots)
        return m_placeholderClusterGroup;
    ClusterSlot& cached = m_clusterSlots[slot];
    if (cached.group != nullptr && cached.ranges == ranges && cached.value == value)
        return cached.group;
    // The slot index includes the frame in flight: the frame that used the old group has completed.
    DestroyNow(cached.group);
    // Forgotten before the new attempt, so a failed creation leaves the slot holding no buffer it
    // has no group for.
    cached.ranges = nullptr;
    rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::BufferEntry(ranges, 0, 0),
                                           rhi::BindGroupEntry::BufferEntry(indices, 0, 0)};
    rhi::BindGroupDesc desc;
    desc.layout = m_clusterLayout;
    desc.entries = core::Span<rhi::BindGroupEntry const>(entries, 2);
    if (m_device.CreateBindGroup(desc, cached.group) != core::ErrorCode::Ok)
    {
        cached.group = nullptr;
        return m_placeholderClusterGroup;
    }
    cached.ranges = ranges;
    cached.value = value;
    return cached.group;
}

// Packs the same inputs in two arrangements. A pick pass has time in word 0 and the position in
// words 4 to 6, and ignores hasView. Other passes have the position in words 0 to 2, the view flag
// in word 3 and time in word 4. Shaders reading the block must follow the arrangement for their
// pass.
MeshShadowViewConstants MakeShadowViewConstants(Float4x4 const& viewProjection, Float3 cameraPosition, f32 timeSeconds,
                                                bool hasView, bool pick) noexcept
{
    MeshShadowViewConstants constants;
    constants.viewProjection = viewProjection;
    u32 position[3];
    // Floats are copied bit for bit, not converted: a time of 1.0 is stored as 0x3F800000, which
    // the shader can reinterpret as a float. A plain assignment to an integer would store 1 and
    // lose any fraction.
    std::memcpy(position, &cameraPosition, 12);
    u32 time = 0;
    std::memcpy(&time, &timeSeconds, 4);
    if (pick)
    {
        constants.words[0] = time;
        std::memcpy(&constants.words[4], position, 12);
    }
    else
    {
        std::memcpy(&constants.words[0], position, 12);
        constants.words[3] = hasView ? 1 : 0;
        constants.words[4] = time;
    }
    return constants;
}

} // namespace foundation::render
