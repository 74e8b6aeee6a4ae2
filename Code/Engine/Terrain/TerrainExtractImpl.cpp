/*
 * Turns the visible terrains of a scene into per-frame render records. ExtractRenderData walks the
 * manager's components and hands each one that is visible and active to ExtractOne, which fetches
 * chunks and textures from the manager's caches, copies the arrays into the frame arena and fills
 * one record. The caches build what is absent or outdated during that call, so extraction needs
 * the device given to SetRenderContext and does nothing before that or after ClearGpu. Cached
 * chunks are evicted once the walk is over.
 */
#include "Engine/Render/Extract.h"
#include "Engine/Terrain/TerrainComponentManager.h"

#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Texture/Resource/Texture.h"

namespace engine::terrain
{

namespace core = foundation::core;
namespace heightfield = foundation::heightfield;
namespace rhi = foundation::rhi;
using foundation::terrain::TerrainChunk;
using foundation::terrain::TerrainQuadtree;
using foundation::terrain::TerrainResource;

namespace
{

// Answers null for an empty array without touching the arena, so callers treat null as "nothing to
// draw from" and must not pair it with a non-zero count.
template <class T>
T* CopyIntoFrame(foundation::render::ExtractedScene& scene, T const* data, core::usize count, core::u64 alignment)
{
    if (count == 0)
        return nullptr;
    return static_cast<T*>(scene.Arena().CopyIn(data, sizeof(T) * count, alignment));
}

rhi::TextureView* ExtractTextureView(foundation::resource::Ref<foundation::texture::Texture> const& reference)
{
    foundation::texture::Texture const* const texture = reference.Get();
    return texture != nullptr ? texture->View() : nullptr;
}

} // namespace

// The one retire queue is shared by all five GPU caches. With a null queue they destroy replaced
// objects at once instead of handing them over.
void TerrainComponentManager::SetRenderContext(rhi::Device* device, core::u16 rendererId,
                                               foundation::render::GpuRetireQueue* retire)
{
    m_device = device;
    m_rendererId = rendererId;
    m_heightTextures.SetRetireQueue(retire);
    m_splatTextures.SetRetireQueue(retire);
    m_paletteTextures.SetRetireQueue(retire);
    m_holedMeshes.SetRetireQueue(retire);
    m_holeTextures.SetRetireQueue(retire);
}

void TerrainComponentManager::ClearGpu()
{
    // The cached objects can only be released through the device that is still set here, so the
    // pointer is dropped last. Once it is null, ExtractRenderData returns early until
    // SetRenderContext supplies a device again.
    if (m_device != nullptr)
    {
        m_heightTextures.Clear(*m_device);
        m_splatTextures.Clear(*m_device);
        m_paletteTextures.Clear(*m_device);
        m_holedMeshes.Clear(*m_device);
        m_holeTextures.Clear(*m_device);
    }
    m_device = nullptr;
}

void TerrainComponentManager::ExtractRenderData(foundation::render::ExtractedScene& scene)
{
    foundation::profiler::ScopedProfile profile("Terrain.Extract");
    if (m_device == nullptr)
        return;
    core::Span<foundation::scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        TerrainComponent const* const component = GetAt(i, owners[i]);
        if (component == nullptr || !component->visible)
            continue;
        // A component's own visible flag is not enough: its entity must also be effectively active
        // in the scene. Without a scene that test is skipped.
        if (m_scene != nullptr && !m_scene->IsEffectivelyActive(owners[i]))
            continue;
        ExtractOne(scene, owners[i], *component);
    }
    // Stands after the loop so that no cache is evicted while terrains are still being extracted;
    // it is not reached while there is no device.
    EvictUnusedChunkCaches();
}

// Each return in here comes before the record is added or when adding fails, so a terrain that
// cannot be drawn leaves no half-filled record in the frame.
void TerrainComponentManager::ExtractOne(foundation::render::ExtractedScene& scene,
                                         foundation::scene::EntityHandle entity, TerrainComponent const& component)
{
    TerrainResource const* const asset = component.terrain.Get();
    heightfield::Heightfield const* const field = asset != nullptr ? asset->heightfield.Get() : nullptr;
    if (field == nullptr || field->IsEmpty())
        return;
    ChunkCache* const cache = GetOrBuildChunks(field);
    if (cache == nullptr || cache->chunks.IsEmpty())
        return;
    rhi::Device& device = *m_device;
    rhi::TextureView* const heightView = m_heightTextures.GetOrCreate(device, *field, field->Version());
    if (heightView == nullptr)
        return;
    TerrainChunk const* const chunks = CopyIntoFrame(scene, cache->chunks.Data(), cache->chunks.Size(), 4);
    core::Span<TerrainQuadtree::Node const> const treeNodes = cache->quadtree.Nodes();
    TerrainQuadtree::Node const* const nodes = CopyIntoFrame(scene, treeNodes.Data(), treeNodes.Size(), 4);
    if (chunks == nullptr || nodes == nullptr)
        return;
    // Called even when the field has no holes: an entry left from a version that had some is then
    // rebuilt to an empty list and its buffers are released. The chunks passed are the ones copied
    // into the record, so the chunk index in each mesh also fits the record's array.
    core::Span<HoledChunkMesh const> const holed = m_holedMeshes.GetOrBuild(
        device, *field, core::Span<TerrainChunk const>(cache->chunks.Data(), cache->chunks.Size()), field->Version());
    // Aligned to 8 rather than 4 because the meshes hold buffer pointers.
    HoledChunkMesh const* const holedCopy = CopyIntoFrame(scene, holed.Data(), holed.Size(), 8);
    rhi::TextureView* const holeView =
        field->HasHoles() ? m_holeTextures.GetOrCreate(device, *field, field->Version()) : nullptr;

    TerrainRenderData* const record = scene.Add<TerrainRenderData>();
    if (record == nullptr)
        return;
    record->category = 0;
    record->rendererId = m_rendererId;
    record->entity = engine::render::PackEntity(entity);
    record->chunks = chunks;
    record->nodes = nodes;
    record->chunkCount = static_cast<core::u32>(cache->chunks.Size());
    record->nodeCount = static_cast<core::u32>(treeNodes.Size());
    record->chunkSerial = cache->serial;
    record->heightView = heightView;
    record->holedMeshes = holedCopy;
    // The count follows the copy, not the source, so a null array is never paired with a non-zero
    // count.
    record->holedMeshCount = holedCopy != nullptr ? static_cast<core::u32>(holed.Size()) : 0;
    record->holeView = holeView;
    // Must be set before the bounds at the end, which are transformed with this matrix.
    record->world = m_scene != nullptr ? m_scene->GetWorldMatrix(entity) : core::Float4x4::Identity();
    record->heightfieldSize = field->Size();
    record->worldSize = field->WorldSize();
    record->minY = field->MinY();
    record->maxY = field->MaxY();
    // One threshold per level of detail, falling from the finest level to the coarsest. The record
    // has room for eight; the eighth keeps its default, and lodCount tells readers to stop at
    // seven.
    float const thresholds[7] = {1.0f, 0.25f, 0.08f, 0.03f, 0.012f, 0.005f, 0.002f};
    for (int level = 0; level < 7; ++level)
        record->lodThresholds[level] = thresholds[level];
    record->lodCount = 7;
    record->lodBias = component.lodBias;

    // Without weights both splat views keep their null default, and the base layer's values below
    // are still filled in.
    if (foundation::terrain::SplatWeights const* const weights = asset->weights.Get())
    {
        TerrainSplatTextureCache::Views const views = m_splatTextures.GetOrCreate(device, *weights, weights->Version());
        record->splatWeightsView = views.weightsView;
        record->splatIndicesView = views.indicesView;
    }
    record->baseAlbedoView = ExtractTextureView(asset->base.albedo);
    record->baseNormalView = ExtractTextureView(asset->base.normal);
    record->baseOrmView = ExtractTextureView(asset->base.orm);
    record->baseHeightView = ExtractTextureView(asset->base.height);
    record->baseTileScale = asset->base.tileScale;
    record->heightBlendContrast = asset->heightBlendContrast;
    if (asset->palette != nullptr && asset->palette->IsValid())
    {
        // One scale per layer, in layer order, handed to the palette cache together with the
        // palette. An absent or invalid palette leaves the layer count at 0.
        core::Array<float> scales;
        for (TerrainResource::Layer const& layer : asset->layers)
            scales.PushBack(layer.tileScale);
        record->palette = m_paletteTextures.GetOrCreate(device, *asset->palette,
                                                        core::Span<float const>(scales.Data(), scales.Size()));
        record->paletteLayerCount = asset->palette->layerCount;
    }

    // Views cull by this sphere, so it carries the world's largest scale.
    record->boundsCenter = core::TransformPoint(cache->bounds.Center(), record->world);
    record->boundsRadius = engine::render::WorldBoundsRadius(cache->bounds, record->world);
}

} // namespace engine::terrain
