// One frame of the terrain renderer: ring reservations from earlier peaks,
// the view and chunk blocks, level of detail and culling per terrain, and one
// draw per visible chunk in the colour, depth and pick passes.
#include "Engine/Terrain/TerrainRenderer.h"

#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Rhi/Device.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace engine::terrain
{

namespace core = foundation::core;
namespace rhi = foundation::rhi;
using core::u32;
using core::u64;
using core::u8;
using foundation::terrain::ChunkDraw;
using foundation::terrain::TerrainChunk;

namespace
{

// Goes through memcpy so a value of any type can land at a raw byte offset without aliasing or
// alignment rules getting in the way. There is no bounds check: the caller keeps offset plus size
// inside the slot.
void TerrainPut(u8* slot, u32 offset, void const* value, u32 size)
{
    std::memcpy(slot + offset, value, size);
}

void TerrainPutFloat(u8* slot, u32 offset, float value)
{
    TerrainPut(slot, offset, &value, 4);
}

void TerrainPutU32(u8* slot, u32 offset, u32 value)
{
    TerrainPut(slot, offset, &value, 4);
}

// Turns a generic draw item into this renderer's record, or null when it should be passed over.
// The id is compared before the static_cast because nothing else tells one renderer's data from
// another's.
TerrainRenderData const* TerrainRecord(frender::DrawItem const& item, core::u16 rendererId)
{
    if (item.data == nullptr || item.data->rendererId != rendererId)
        return nullptr;
    auto const* data = static_cast<TerrainRenderData const*>(item.data);
    // These are the parts no pass can do without. Hole, splat and palette views may be null here
    // and are tested where they are used.
    if (data->chunks == nullptr || data->nodes == nullptr || data->heightView == nullptr || data->chunkCount == 0)
        return nullptr;
    return data;
}

// MakeChunkUBO's bytes stored straight into the slot: a block built on the
// stack and copied out was read back before its stores had landed, which
// held every chunk behind the slot stores before it.
class TerrainChunkWriter
{
public:
    // The four values kept here are the ones that do not change from chunk to chunk, so one writer
    // serves a whole terrain. In the SSE2 build they are already packed in the order of bytes 32
    // to 47 of the block.
    TerrainChunkWriter(float minY, float maxY, float samples) noexcept
#if defined(__SSE2__)
        : m_heights(_mm_setr_ps(minY, maxY, samples, samples))
#else
        : m_minY(minY), m_maxY(maxY), m_samples(samples)
#endif
    {
    }

    // Must give the same field values as MakeChunkUBO: a field moved or added in TerrainChunkBlock
    // has to be changed there, in the SSE2 stores and in the fallback alike. The stores are the
    // unaligned kind, so the slot address need not be a multiple of 16.
    void Write(TerrainChunk const& chunk, u8* slot) const noexcept
    {
        core::AABB const& box = chunk.bounds;
        // Half the chunk's own height range, raised to at least 1 when stored. Bounds from y 10 to
        // 18 give 4, while a flat chunk gives 0 and so stores 1.
        float const skirt = 0.5f * (box.max.y - box.min.y);
#if defined(__SSE2__)
        __m128 const extent = _mm_setr_ps(box.min.x, box.min.z, box.max.x - box.min.x, box.max.z - box.min.z);
        __m128 const sample = _mm_setr_ps(float(chunk.sampleX), float(chunk.sampleZ), 64.0f, 64.0f);
        __m128 const tail = _mm_setr_ps(skirt > 1.0f ? skirt : 1.0f, 0.0f, 0.0f, 0.0f);
        _mm_storeu_ps(reinterpret_cast<float*>(slot), extent);
        _mm_storeu_ps(reinterpret_cast<float*>(slot + 16), sample);
        _mm_storeu_ps(reinterpret_cast<float*>(slot + 32), m_heights);
        // Stores only the low two floats, so the SSE2 path touches bytes 0 to 55 and nothing after
        // them.
        _mm_storel_pi(reinterpret_cast<__m64*>(slot + 48), tail);
#else
        TerrainChunkBlock block;
        block.originX = box.min.x;
        block.originZ = box.min.z;
        block.sizeX = box.max.x - box.min.x;
        block.sizeZ = box.max.z - box.min.z;
        block.sampleX = float(chunk.sampleX);
        block.sampleZ = float(chunk.sampleZ);
        block.minY = m_minY;
        block.maxY = m_maxY;
        block.samplesX = m_samples;
        block.samplesZ = m_samples;
        block.skirtDepth = skirt > 1.0f ? skirt : 1.0f;
        std::memcpy(slot, &block, sizeof(block));
#endif
    }

private:
#if defined(__SSE2__)
    __m128 m_heights;
#else
    float m_minY, m_maxY, m_samples;
#endif
};

// What a visible chunk draws with, from its record alone.
constexpr u8 kChunkPlain = 0;
// Some samples are holes, so the chunk needs its own index buffers in place of the shared grid's.
constexpr u8 kChunkHoled = 1;
// Out of the record's range, or every sample a hole.
constexpr u8 kChunkSkipped = 2;

// The index is signed and is checked against both ends before the chunk array is read. Skipped
// wins over holed when a chunk has both flags set.
u8 ChunkKindOf(TerrainRenderData const& data, ChunkDraw const& visible)
{
    if (visible.chunk < 0 || u32(visible.chunk) >= data.chunkCount)
        return kChunkSkipped;
    TerrainChunk const& chunk = data.chunks[visible.chunk];
    return chunk.allHoles ? kChunkSkipped : chunk.hasHoles ? kChunkHoled : kChunkPlain;
}

// The sum is done in 64 bits so a count near the 32-bit limit cannot wrap to a small one. Zero
// still yields one whole step, and a result too large for 32 bits is clamped. With a step of 256,
// for example, 300 slots would become (300 + 255) / 256 = 2 steps, or 512.
u32 RoundUpToChunkStep(u32 slots)
{
    u64 const rounded = (u64(slots) + kTerrainChunkSlotStep - 1) / kTerrainChunkSlotStep * kTerrainChunkSlotStep;
    return u32(rounded == 0 ? kTerrainChunkSlotStep : rounded > 0xFFFFFFFFull ? 0xFFFFF000u : rounded);
}

} // namespace

// Returns a unit vector pointing against the light's direction, that is, towards the light: a
// direction of (0, -2, 0) comes back as (0, 1, 0). Only the first light of type 0 counts.
core::Float3 TerrainSunDirection(frender::RenderRecordContext const& context)
{
    for (frender::GpuLight const& light : context.lights)
    {
        if (light.type != 0)
            continue;
        core::Float3 const d = light.direction;
        float const length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length > 0.0001f)
            return {-d.x / length, -d.y / length, -d.z / length};
        // A direction too short to normalise ends the search, so the default is used even if
        // another light of type 0 follows.
        break;
    }
    return kTerrainDefaultSun;
}

// Fills the 672-byte block of the colour pass. The byte offsets are the layout agreed with the
// shaders that read it, so a field can't be moved here alone.
void WriteTerrainViewBlock(TerrainRenderData const& data, frender::RenderRecordContext const& context,
                           bool clipSpaceYFlip, u8* slot)
{
    // Ring memory still holds what an earlier frame put there. Clearing it first gives the gaps
    // and the shadow fields, which are skipped when shadows are off, a known value of zero.
    std::memset(slot, 0, 672);
    TerrainPut(slot, 0, &data.world, 64);
    TerrainPut(slot, 64, &context.viewProjection, 64);
    TerrainPut(slot, 128, &context.viewMatrix, 64);
    TerrainPut(slot, 192, &context.prevViewProjection, 64);
    frender::ShadowBlock const& shadow = context.shadowBlock;
    bool const shadows = shadow.enabled != 0;
    // The 256 bytes are room for four matrices of 64 bytes each, ending where the sun direction
    // starts at 512.
    if (shadows)
        TerrainPut(slot, 256, shadow.cascadeViewProjections, 256);
    core::Float3 const sun = TerrainSunDirection(context);
    float const sunBlock[4] = {sun.x, sun.y, sun.z, 0.0f};
    TerrainPut(slot, 512, sunBlock, 16);
    float const camera[4] = {context.cameraPosition.x, context.cameraPosition.y, context.cameraPosition.z, 0.0f};
    TerrainPut(slot, 528, camera, 16);
    float const jitter[4] = {context.jitter.x, context.jitter.y, context.prevJitter.x, context.prevJitter.y};
    TerrainPut(slot, 544, jitter, 16);
    if (shadows)
    {
        TerrainPut(slot, 560, &shadow.cascadeSplits, 16);
        TerrainPut(slot, 576, &shadow.cascadeTexelSizes, 16);
        TerrainPutFloat(slot, 592, 4.0f);
        TerrainPutFloat(slot, 596, float(context.cascadeBase));
        // Normal bias and depth bias, then the fade width and its companion.
        TerrainPutFloat(slot, 600, shadow.parameters[1]);
        TerrainPutFloat(slot, 604, shadow.parameters[2]);
        TerrainPutFloat(slot, 608, shadow.parameters[0]);
        TerrainPutFloat(slot, 656, shadow.parameters[3]);
    }
    TerrainPutFloat(slot, 612, clipSpaceYFlip ? 1.0f : -1.0f);
    TerrainPutFloat(slot, 616, data.heightBlendContrast);
    // One flag for two sources: a height map on either the base material or the palette sets it.
    TerrainPutU32(slot, 620, data.baseHeightView != nullptr || data.palette.heightView != nullptr ? 1 : 0);
    TerrainPutFloat(slot, 624, float(data.paletteLayerCount));
    // Splatting needs the weights, the indices, the palette's albedo and at least one layer. If
    // one is absent the flag stays 0, though the layer count above is written regardless.
    bool const splat = data.splatWeightsView != nullptr && data.splatIndicesView != nullptr &&
                       data.palette.albedoView != nullptr && data.paletteLayerCount > 0;
    TerrainPutU32(slot, 628, splat ? 1 : 0);
    TerrainPutFloat(slot, 632, data.baseTileScale);
    TerrainPutU32(slot, 636, data.baseAlbedoView != nullptr ? 1 : 0);
    TerrainPutU32(slot, 640, data.palette.maskView != nullptr ? 1 : 0);
}

// The depth and pick passes share the first 128 bytes with the colour block: world matrix, then
// view-projection. What follows differs, with the entity id for picking and zeros for depth.
void WriteTerrainDepthViewBlock(TerrainRenderData const& data, frender::RenderRecordContext const& context, bool pick,
                                u8* slot)
{
    TerrainPut(slot, 0, &data.world, 64);
    TerrainPut(slot, 64, &context.viewProjection, 64);
    if (!pick)
    {
        std::memset(slot + 128, 0, 672 - 128);
        return;
    }
    // The 64-bit entity is split into two words, with one added to the low word so that entity 0
    // is written as 1 and not as 0. Entity 0x0000000200000005 becomes {6, 2, 0, 0}.
    u32 const id[4] = {u32(data.entity & 0xFFFFFFFFu) + 1u, u32(data.entity >> 32), 0, 0};
    TerrainPut(slot, 128, id, 16);
}

// Runs before the frame's Resolve calls, which take slots from both rings. The reservations come
// before BeginFrame so that the frame starts on rings already grown to the peaks FinishFrame
// recorded.
void TerrainRenderer::PrepareFrame(u32 totalDrawItems, u32 frameIndex)
{
    // The item count alone can be too low, since a terrain takes one view slot for each pass that
    // resolves it. The recorded peak covers those repeats.
    u32 views = totalDrawItems > m_maxViewSlots ? totalDrawItems : m_maxViewSlots;
    m_viewRing.Reserve(views > kTerrainMinViewSlots ? views : kTerrainMinViewSlots);
    m_chunkRing.Reserve(RoundUpToChunkStep(m_maxChunkSlots));
    m_viewRing.BeginFrame(frameIndex);
    m_chunkRing.BeginFrame(frameIndex);
    m_frameChunksDrawn = 0;
    m_frameChunkSlots = 0;
    m_frameViewSlots = 0;
    ++m_frameCounter;
    RetireIdleGroups(m_heightGroups);
    RetireIdleGroups(m_heightHoleGroups);
    RetireIdleGroups(m_materialGroups);
}

// Runs after the last Resolve call of the frame. The peaks are only ever raised here, so one heavy
// frame keeps later reservations at its size.
void TerrainRenderer::FinishFrame()
{
    // The slot peaks below count requests, including refused ones, while this one counts chunks
    // that did get a slot. PrepareFrame sizes the rings from the requests.
    m_maxChunksDrawn = m_frameChunksDrawn > m_maxChunksDrawn ? m_frameChunksDrawn : m_maxChunksDrawn;
    m_maxChunkSlots = m_frameChunkSlots > m_maxChunkSlots ? m_frameChunkSlots : m_maxChunkSlots;
    m_maxViewSlots = m_frameViewSlots > m_maxViewSlots ? m_frameViewSlots : m_maxViewSlots;
    m_viewRing.EndFrame();
    m_chunkRing.EndFrame();
}

// A full ring may be hit once per chunk, so the flag lets the warning through a single time
// instead of flooding the log.
void TerrainRenderer::LogRingOverflow()
{
    if (m_overflowLogged)
        return;
    m_overflowLogged = true;
    core::Logf(core::LogLevel::Warning, u8"Terrain", u8"terrain renderer: view or chunk ring full, growing next frame");
}

// Finds the index buffer for one chunk at one level. False means there is nothing to draw, and out
// is then left untouched.
bool TerrainRenderer::SelectChunkMesh(TerrainRenderData const& data, TerrainChunk const& chunk, u32 chunkIndex,
                                      u32 level, LodMesh& out) const
{
    if (chunk.allHoles)
        return false;
    level = level < kTerrainLodLevels ? level : kTerrainLodLevels - 1;
    if (!chunk.hasHoles)
    {
        out = m_gridLods[level];
        return true;
    }
    // The first entry for a chunk decides, and later duplicates are not looked at.
    // AppendChunkDraws builds its lookup table to give the same answer.
    for (u32 i = 0; i < data.holedMeshCount && data.holedMeshes != nullptr; ++i)
    {
        HoledChunkMesh const& mesh = data.holedMeshes[i];
        if (mesh.chunk != chunkIndex)
            continue;
        // An entry without indices at this level ends the search with no mesh. Falling back to the
        // shared grid would draw surface across the holes.
        if (mesh.indexBuffers[level] == nullptr || mesh.indexCounts[level] == 0)
            return false;
        out.indexBuffer = mesh.indexBuffers[level];
        out.indexCount = mesh.indexCounts[level];
        // The body indices come first in the buffer and the skirt's follow, so a pass without
        // skirts draws from the same buffer with this smaller count.
        out.bodyIndexCount = mesh.bodyIndexCounts[level];
        return true;
    }
    return false;
}

// The plain form of the block that TerrainChunkWriter stores into a slot. minY and maxY are the
// terrain's, while the skirt depth comes from the chunk's own bounds.
TerrainChunkBlock TerrainRenderer::MakeChunkUBO(TerrainRenderData const& data, TerrainChunk const& chunk) const
{
    TerrainChunkBlock block;
    block.originX = chunk.bounds.min.x;
    block.originZ = chunk.bounds.min.z;
    block.sizeX = chunk.bounds.max.x - chunk.bounds.min.x;
    block.sizeZ = chunk.bounds.max.z - chunk.bounds.min.z;
    block.sampleX = float(chunk.sampleX);
    block.sampleZ = float(chunk.sampleZ);
    block.minY = data.minY;
    block.maxY = data.maxY;
    block.samplesX = float(data.heightfieldSize);
    block.samplesZ = float(data.heightfieldSize);
    float const skirt = 0.5f * (chunk.bounds.max.y - chunk.bounds.min.y);
    block.skirtDepth = skirt > 1.0f ? skirt : 1.0f;
    return block;
}

// Writes the terrain's view block and leaves its culled chunks in m_visible and m_visibleKinds,
// where AppendChunkDraws reads them. Both describe only the latest terrain, so each call must be
// followed by its draws before the next one. False means the view ring is full; a terrain with no
// visible chunks still returns true.
bool TerrainRenderer::BeginTerrain(TerrainRenderData const& data, frender::RenderRecordContext const& context,
                                   bool colour, bool pick, u32& viewOffset)
{
    // Counted before the ring is asked, so refused requests count too. If 10 slots are there and
    // 13 are wanted, the frame ends with 13 and the next reservation covers them all.
    ++m_frameViewSlots;
    frender::DynamicUniformRing::SlotRange const slot = m_viewRing.Allocate();
    if (!slot.ok)
    {
        LogRingOverflow();
        return false;
    }
    if (colour)
        WriteTerrainViewBlock(data, context, m_device.NeedsClipSpaceYFlip(), slot.cpu);
    else
        WriteTerrainDepthViewBlock(data, context, pick, slot.cpu);
    viewOffset = slot.byteOffset;

    core::Float4x4 const projection =
        context.view != nullptr ? context.view->Camera().projection : core::Float4x4::Identity();
    // Limits how many thresholds are read, compared and copied below to eight, whatever the record
    // says.
    u32 const lodCount = data.lodCount < 8 ? data.lodCount : 8;
    bool const viewless = context.view == nullptr;
    // The list depends on nothing but the chunk arrays (named by their
    // serial), the matrices, the levels and whether there is a view: a
    // terrain seen again with all of them bit for bit the same gets the list
    // it got then.
    CulledList* list = nullptr;
    // Serial 0 means the chunk arrays have no identity to compare, so such a terrain is culled
    // anew each time into the shared m_draws.
    if (data.chunkSerial != 0)
    {
        ++m_cullUses;
        CulledList* oldest = &m_culled[0];
        for (CulledList& candidate : m_culled)
        {
            // The counts are compared first, so the threshold memcmp covers the same number of
            // floats on both sides. Bits are compared, not float values: 0 and -0 count as
            // different, which costs at most another culling pass.
            if (candidate.serial == data.chunkSerial && candidate.nodeCount == data.nodeCount &&
                candidate.chunkCount == data.chunkCount && candidate.lodCount == lodCount &&
                candidate.viewless == viewless &&
                std::memcmp(&candidate.lodBias, &data.lodBias, sizeof(float)) == 0 &&
                std::memcmp(candidate.thresholds, data.lodThresholds, sizeof(float) * lodCount) == 0 &&
                std::memcmp(&candidate.world, &data.world, sizeof(core::Float4x4)) == 0 &&
                std::memcmp(&candidate.view, &context.viewMatrix, sizeof(core::Float4x4)) == 0 &&
                std::memcmp(&candidate.viewProjection, &context.viewProjection, sizeof(core::Float4x4)) == 0 &&
                std::memcmp(&candidate.projection, &projection, sizeof(core::Float4x4)) == 0)
            {
                candidate.lastUsed = m_cullUses;
                m_visible = core::Span<ChunkDraw const>(candidate.draws.Data(), candidate.draws.Size());
                // The kinds may be missing if their array could not grow when the list was made. A
                // null pointer tells AppendChunkDraws to work out each kind itself.
                m_visibleKinds = candidate.kinds.Size() == candidate.draws.Size() ? candidate.kinds.Data() : nullptr;
                return true;
            }
            // Remembers the entry used longest ago, the one to be overwritten if no candidate
            // matches.
            if (candidate.lastUsed < oldest->lastUsed)
                oldest = &candidate;
        }
        list = oldest;
        // Unusable until the list below is whole.
        list->serial = 0;
        list->lastUsed = m_cullUses;
    }
    core::Array<ChunkDraw>& draws = list != nullptr ? list->draws : m_draws;
    // Multiplying in the world matrix puts the frustum planes in the terrain's local space, so
    // chunk bounds can be tested without transforming each one.
    core::BoundingFrustum const frustum(data.world * context.viewProjection);
    draws.Clear();
    foundation::terrain::ExtractVisibleChunkDraws(
        core::Span<foundation::terrain::TerrainQuadtree::Node const>(data.nodes, data.nodeCount),
        core::Span<TerrainChunk const>(data.chunks, data.chunkCount), data.world, context.viewMatrix, projection,
        frustum, core::Span<float const>(data.lodThresholds, lodCount), data.lodBias, draws);
    // Without a view the projection above is just the identity and says nothing about size on
    // screen, so every chunk gets one fixed level. AppendChunkDraws still clamps it to the levels
    // that exist.
    if (viewless)
        for (ChunkDraw& draw : draws)
            draw.lod = 6;
    m_visible = core::Span<ChunkDraw const>(draws.Data(), draws.Size());
    m_visibleKinds = nullptr;
    if (list != nullptr)
    {
        // The chunks' kinds go with the list: they come from the same arrays.
        list->kinds.Clear();
        // If this allocation fails, the draw list stays valid and is still cached; only the kinds
        // have to be derived again for each draw.
        if (u8* const kinds = list->kinds.AppendUninitialized(draws.Size()); kinds != nullptr)
        {
            for (core::usize i = 0; i < draws.Size(); ++i)
                kinds[i] = ChunkKindOf(data, draws[i]);
            m_visibleKinds = kinds;
        }
        list->nodeCount = data.nodeCount;
        list->chunkCount = data.chunkCount;
        list->lodCount = lodCount;
        list->viewless = viewless;
        list->lodBias = data.lodBias;
        std::memcpy(list->thresholds, data.lodThresholds, sizeof(float) * lodCount);
        list->world = data.world;
        list->view = context.viewMatrix;
        list->viewProjection = context.viewProjection;
        list->projection = projection;
        // Set last, since a matching serial is what makes the entry eligible for reuse. By now
        // every other field it is compared on has been filled.
        list->serial = data.chunkSerial;
    }
    return true;
}

// The colour pass. What all terrains share is fetched once, then each item goes through
// BeginTerrain, its bind groups and AppendChunkDraws. An item that can't be drawn is passed over
// without stopping the others.
void TerrainRenderer::Resolve(frender::RenderRecordContext const& context, core::Span<frender::DrawItem const> items,
                              core::Array<frender::ResolvedDraw>& out)
{
    if (items.IsEmpty())
        return;
    // EnsurePipeline is not passed a depth format, so the member is brought up to date before the
    // first call.
    m_depthFormat = context.depthFormat;
    rhi::RenderPipeline* const plain = EnsurePipeline(context.colorFormat, false, context.sampleCount);
    rhi::BindGroup* const viewGroup = EnsureViewBindGroup();
    rhi::BindGroup* const chunkGroup = EnsureChunkBindGroup();
    // Leaving here, before any BeginTerrain call, means no ring slots are taken for a pass that
    // could not draw.
    if (plain == nullptr || viewGroup == nullptr || chunkGroup == nullptr)
        return;
    for (frender::DrawItem const& item : items)
    {
        TerrainRenderData const* const data = TerrainRecord(item, RendererId());
        if (data == nullptr)
            continue;
        u32 viewOffset = 0;
        if (!BeginTerrain(*data, context, true, false, viewOffset))
            continue;
        rhi::BindGroup* const height = EnsureHeightBindGroup(data->heightView);
        rhi::BindGroup* const material = EnsureMaterialBindGroup(*data);
        rhi::RenderPipeline* holedPipeline = nullptr;
        rhi::BindGroup* holedHeight = nullptr;
        // Either of these may still come back null. AppendChunkDraws then keeps the plain pipeline
        // for holed chunks but still uses their own index buffers.
        if (data->holeView != nullptr)
        {
            holedPipeline = EnsurePipeline(context.colorFormat, true, context.sampleCount);
            holedHeight = EnsureHeightHoleBindGroup(data->heightView, data->holeView);
        }
        if (m_visible.IsEmpty() || height == nullptr || material == nullptr)
            continue;
        ChunkPassBindings bindings;
        bindings.plain = plain;
        bindings.holedPipeline = holedPipeline;
        bindings.view = viewGroup;
        bindings.chunk = chunkGroup;
        bindings.height = height;
        bindings.holedHeight = holedHeight;
        bindings.material = material;
        bindings.viewOffset = viewOffset;
        bindings.skirts = m_skirtsEnabled;
        AppendChunkDraws(*data, bindings, out);
    }
}

void TerrainRenderer::ResolveDepthOnly(frender::RenderRecordContext const& context,
                                       core::Span<frender::DrawItem const> items,
                                       core::Array<frender::ResolvedDraw>& out)
{
    ResolveDepthLike(context, items, out, false);
}

void TerrainRenderer::ResolvePickIds(frender::RenderRecordContext const& context,
                                     core::Span<frender::DrawItem const> items, core::Array<frender::ResolvedDraw>& out)
{
    ResolveDepthLike(context, items, out, true);
}

// Shared body of the depth and pick passes. They differ in pipeline and in the tail of the view
// block, and neither binds a material.
void TerrainRenderer::ResolveDepthLike(frender::RenderRecordContext const& context,
                                       core::Span<frender::DrawItem const> items,
                                       core::Array<frender::ResolvedDraw>& out, bool pick)
{
    if (items.IsEmpty())
        return;
    m_depthFormat = context.depthFormat;
    // Shadow maps take the bias; the camera's prepass runs at the view's samples.
    bool const bias = !context.depthPrepass;
    // Anything but the camera's prepass renders at one sample. The pick pipeline takes neither
    // this value nor the bias.
    u8 const samples = context.depthPrepass ? context.sampleCount : 1;
    rhi::RenderPipeline* const plain = pick ? EnsurePickPipeline(context.colorFormat, context.depthFormat, false)
                                            : EnsureDepthPipeline(context.depthFormat, bias, false, samples);
    rhi::BindGroup* const viewGroup = EnsureDepthViewBindGroup();
    rhi::BindGroup* const chunkGroup = EnsureChunkBindGroup();
    if (plain == nullptr || viewGroup == nullptr || chunkGroup == nullptr)
        return;
    for (frender::DrawItem const& item : items)
    {
        TerrainRenderData const* const data = TerrainRecord(item, RendererId());
        if (data == nullptr)
            continue;
        u32 viewOffset = 0;
        if (!BeginTerrain(*data, context, false, pick, viewOffset))
            continue;
        rhi::BindGroup* const height = EnsureHeightBindGroup(data->heightView);
        rhi::RenderPipeline* holedPipeline = nullptr;
        rhi::BindGroup* holedHeight = nullptr;
        if (data->holeView != nullptr)
        {
            holedPipeline = pick ? EnsurePickPipeline(context.colorFormat, context.depthFormat, true)
                                 : EnsureDepthPipeline(context.depthFormat, bias, true, samples);
            holedHeight = EnsureHeightHoleBindGroup(data->heightView, data->holeView);
        }
        // An empty visible list needs no test of its own here, because the loop in
        // AppendChunkDraws then adds nothing.
        if (height == nullptr)
            continue;
        ChunkPassBindings bindings;
        bindings.plain = plain;
        bindings.holedPipeline = holedPipeline;
        bindings.view = viewGroup;
        bindings.chunk = chunkGroup;
        bindings.height = height;
        bindings.holedHeight = holedHeight;
        bindings.viewOffset = viewOffset;
        // Depth and pick passes never draw skirts.
        bindings.skirts = false;
        AppendChunkDraws(*data, bindings, out);
    }
}

// Gives a non-zero id to the set of inputs that, together with a chunk index, fixes the bytes of a
// chunk block. Equal inputs get the same id while their entry lasts; 0 means the record has no
// serial and its slots can't be recognised later.
u32 TerrainRenderer::ChunkBlockSource(TerrainRenderData const& data)
{
    if (data.chunkSerial == 0)
        return 0;
    ++m_blockSourceUses;
    BlockSource* oldest = &m_blockSources[0];
    for (BlockSource& candidate : m_blockSources)
    {
        // An id of 0 marks an entry not in use. The height range is compared by its bits because
        // it is written into the blocks as it stands.
        if (candidate.id != 0 && candidate.serial == data.chunkSerial &&
            std::memcmp(&candidate.minY, &data.minY, sizeof(float)) == 0 &&
            std::memcmp(&candidate.maxY, &data.maxY, sizeof(float)) == 0 &&
            candidate.heightfieldSize == data.heightfieldSize)
        {
            candidate.lastUsed = m_blockSourceUses;
            return candidate.id;
        }
        if (candidate.lastUsed < oldest->lastUsed)
            oldest = &candidate;
    }
    // The counter reads 0 once it has passed 0xFFFFFFFF. Ids handed out from 1 again could equal
    // those in old slot keys, and stale bytes would then pass for current ones, so the keys go
    // first.
    if (m_nextBlockSource == 0)
    {
        // Ids ran out: forget every slot, then count again.
        for (ChunkRegion& region : m_chunkRegions)
            region.keys.Clear();
        for (BlockSource& entry : m_blockSources)
            entry = BlockSource{};
        m_nextBlockSource = 1;
    }
    // A reused entry takes a new id instead of keeping its old one, so slots keyed to the evicted
    // source can't match the new source.
    oldest->id = m_nextBlockSource++;
    oldest->serial = data.chunkSerial;
    oldest->minY = data.minY;
    oldest->maxY = data.maxY;
    oldest->heightfieldSize = data.heightfieldSize;
    oldest->lastUsed = m_blockSourceUses;
    return oldest->id;
}

// Returns the keys of the ring region that holds firstSlot, one per slot, and sets regionBase to
// the region's first slot. With 512 slots per frame, slot 1100 lies in region 2 with base 1024, so
// its key is entry 76. Null means no record can be kept, and the caller then writes every slot.
core::u64* TerrainRenderer::ChunkRegionKeys(u32 firstSlot, u32& regionBase)
{
    u32 const perFrame = m_chunkRing.SlotsPerFrame();
    if (perFrame == 0)
        return nullptr;
    u32 const index = firstSlot / perFrame;
    regionBase = index * perFrame;
    if (m_chunkRegions.Size() <= index)
        m_chunkRegions.Resize(index + 1);
    // Looks at the size again because the Resize may have failed to get memory.
    if (m_chunkRegions.Size() <= index)
        return nullptr;
    ChunkRegion& region = m_chunkRegions[index];
    // A new generation means a new buffer, whose slots hold none of the bytes the old keys stand
    // for. The size test also catches keys cleared by ChunkBlockSource.
    if (region.generation != m_chunkRing.Generation() || region.keys.Size() != perFrame)
    {
        // Key 0 is never a chunk's: every slot of a new buffer is written.
        region.keys.Clear();
        region.keys.Resize(perFrame, 0);
        region.generation = m_chunkRing.Generation();
        if (region.keys.Size() != perFrame)
        {
            region.keys.Clear();
            return nullptr;
        }
    }
    return region.keys.Data();
}

// Adds at most one draw for each chunk in m_visible, in list order, and writes a chunk block only
// where the slot doesn't already hold it. BeginTerrain must have run for this same terrain just
// before.
void TerrainRenderer::AppendChunkDraws(TerrainRenderData const& data, ChunkPassBindings const& bindings,
                                       core::Array<frender::ResolvedDraw>& out)
{
    // The holed pipeline and its height group are used together or not at all, since one without
    // the other would be an incomplete draw.
    bool const cutHoles = bindings.holedPipeline != nullptr && bindings.holedHeight != nullptr;
    out.ReserveForGrowth(out.Size() + m_visible.Size());
    // Every draw is one of these two with its chunk offset and indices: a
    // copy of a finished draw costs less than zeroing one and filling it.
    frender::ResolvedDraw plain;
    plain.pipeline = bindings.plain;
    plain.bindGroups[0] = bindings.view;
    plain.dynamicOffsets[0] = bindings.viewOffset;
    plain.hasDynamicOffset[0] = 1;
    plain.bindGroups[1] = bindings.chunk;
    // Only the flag is set here; the offset itself is filled in for each chunk in the loop.
    plain.hasDynamicOffset[1] = 1;
    plain.bindGroups[2] = bindings.height;
    plain.bindGroups[3] = bindings.material;
    plain.vertexBuffers[0] = {m_gridVertices, 0};
    plain.indexFormat = rhi::IndexFormat::Uint32;
    plain.instanceCount = 1;
    // Copied after the shared fields are set, so a field added to plain below this point would not
    // reach holed draws.
    frender::ResolvedDraw holedDraw = plain;
    holedDraw.pipeline = bindings.holedPipeline;
    holedDraw.bindGroups[2] = bindings.holedHeight;
    // The holed mesh of each holed chunk by its index, as SelectChunkMesh
    // finds it (the first in the list), instead of a search per chunk.
    bool const anyHoled = data.holedMeshes != nullptr && data.holedMeshCount > 0;
    bool indexed = false;
    if (anyHoled)
    {
        m_holedMeshOf.Clear();
        m_holedMeshOf.Resize(data.chunkCount, ~0u);
        // A Resize that came up short leaves this false, and the loop falls back to
        // SelectChunkMesh.
        indexed = m_holedMeshOf.Size() == data.chunkCount;
        // Goes backwards so that the first entry for a chunk is written last and stays. If entries
        // 0 and 3 both name chunk 7, 3 is stored first and then replaced by 0.
        for (u32 i = data.holedMeshCount; indexed && i-- > 0;)
            if (data.holedMeshes[i].chunk < data.chunkCount)
                m_holedMeshOf[data.holedMeshes[i].chunk] = i;
    }
    // What every chunk block of this terrain shares.
    float const samples = float(data.heightfieldSize);
    TerrainChunkWriter const writer(data.minY, data.maxY, samples);
    // A slot that an earlier frame of this region filled with the same
    // chunk of the same source still holds its bytes: nothing else writes
    // the ring, and a new buffer starts a new generation.
    u64 const source = u64(ChunkBlockSource(data)) << 32;
    core::u64* keys = nullptr;
    u32 regionBase = 0;
    bool regionKnown = false;
    u32 const lastLevel = kTerrainLodLevels - 1;
    bool const skirts = bindings.skirts;
    u8 const* const kinds = m_visibleKinds;
    for (core::usize i = 0; i < m_visible.Size(); ++i)
    {
        ChunkDraw const& visible = m_visible[i];
        u8 const kind = kinds != nullptr ? kinds[i] : ChunkKindOf(data, visible);
        if (kind == kChunkSkipped)
            continue;
        u32 const level = visible.lod < lastLevel ? visible.lod : lastLevel;
        rhi::Buffer* indexBuffer;
        u32 indexCount;
        if (kind == kChunkPlain)
        {
            LodMesh const& mesh = m_gridLods[level];
            indexBuffer = mesh.indexBuffer;
            indexCount = skirts ? mesh.indexCount : mesh.bodyIndexCount;
        }
        else
        {
            // A holed chunk with no mesh of its own is left out instead of being drawn as a full
            // grid.
            if (!anyHoled)
                continue;
            LodMesh mesh;
            if (!indexed)
            {
                // Without room for the index: the search.
                if (!SelectChunkMesh(data, data.chunks[visible.chunk], u32(visible.chunk), level, mesh))
                    continue;
            }
            else
            {
                u32 const found = m_holedMeshOf[u32(visible.chunk)];
                if (found == ~0u)
                    continue;
                HoledChunkMesh const& holedMesh = data.holedMeshes[found];
                // The same test SelectChunkMesh makes, so the table and the search skip the same
                // chunks.
                if (holedMesh.indexBuffers[level] == nullptr || holedMesh.indexCounts[level] == 0)
                    continue;
                mesh.indexBuffer = holedMesh.indexBuffers[level];
                mesh.indexCount = holedMesh.indexCounts[level];
                mesh.bodyIndexCount = holedMesh.bodyIndexCounts[level];
            }
            indexBuffer = mesh.indexBuffer;
            indexCount = skirts ? mesh.indexCount : mesh.bodyIndexCount;
        }
        // Tested before a slot is requested, so a chunk with nothing to draw uses no ring space.
        if (indexBuffer == nullptr || indexCount == 0)
            continue;
        ++m_frameChunkSlots;
        frender::DynamicUniformRing::SlotRange const slot = m_chunkRing.Allocate();
        if (!slot.ok)
        {
            LogRingOverflow();
            // Carries on instead of leaving the loop, so the remaining chunks are still counted
            // and the next reservation fits the whole need, not just one slot more.
            continue;
        }
        // The first granted slot is enough to find the region, because the slots of one frame
        // share it. Waiting for that slot also avoids the lookup when nothing is drawn.
        if (!regionKnown)
        {
            regionKnown = true;
            keys = ChunkRegionKeys(slot.firstSlot, regionBase);
        }
        // Without a source the slot's bytes are known to no key.
        u64 const key = source != 0 ? source | u32(visible.chunk) : 0;
        // With no key array there is no telling what a slot holds, so the block is written every
        // time.
        if (keys == nullptr)
            writer.Write(data.chunks[visible.chunk], slot.cpu);
        else if (core::u64& written = keys[slot.firstSlot - regionBase]; key == 0 || written != key)
        {
            writer.Write(data.chunks[visible.chunk], slot.cpu);
            // Recorded for key 0 as well: it replaces the previous key, so a later frame can't
            // take these bytes for the chunk that was there before.
            written = key;
        }
        ++m_frameChunksDrawn;
        // Decides only the pipeline and height group. The index buffer was chosen above and stays
        // the holed mesh's even when this is false.
        bool const holed = kind == kChunkHoled && cutHoles;
        frender::ResolvedDraw& draw = out.PushBack(holed ? holedDraw : plain);
        draw.dynamicOffsets[1] = slot.byteOffset;
        draw.indexBuffer = indexBuffer;
        draw.indexCount = indexCount;
    }
}

} // namespace engine::terrain
