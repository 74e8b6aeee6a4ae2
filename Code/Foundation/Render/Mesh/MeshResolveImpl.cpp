// Forward and transparent draw resolution: the view record and lights once
// per call, runs of compatible items as one instanced batch, lone items as
// single draws with their own object constants, multi-mesh sets, and the
// per-sub-mesh split with each slot material's pipeline and bind group.
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Materials/Instance.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"
#include "Foundation/Materials/System.h"
#include "Foundation/Render/Mesh/MeshRenderer.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

namespace foundation::render
{

using materials::BlendMode;
using materials::DepthMode;
using materials::Material;
using materials::VertexLayoutType;

namespace
{

// Shared by both pass kinds, for the whole process.
u32 g_instanceWarnings = 0;

// Never written.
ResolvedDraw g_blankMeshDraw;

// A pointer as the 64-bit half that MeshDraw packs into its stores. Null becomes zero, so an
// absent buffer or group writes the same bits as an empty field.
u64 Bits(void const* pointer) noexcept
{
    return u64(reinterpret_cast<std::uintptr_t>(pointer));
}

// MeshDraw writes a draw in 16-byte parts and its tail as one word.
static_assert(offsetof(ResolvedDraw, pipeline) == 0 && offsetof(ResolvedDraw, bindGroups) == 8 &&
                  offsetof(ResolvedDraw, dynamicOffsets) == 40 && offsetof(ResolvedDraw, hasDynamicOffset) == 48 &&
                  offsetof(ResolvedDraw, vertexBuffers) == 56 && offsetof(ResolvedDraw, indexBuffer) == 104 &&
                  offsetof(ResolvedDraw, indexOffset) == 112 && offsetof(ResolvedDraw, indexFormat) == 120 &&
                  offsetof(ResolvedDraw, indexCount) == 124 && offsetof(ResolvedDraw, instanceCount) == 128 &&
                  sizeof(ResolvedDraw) == 136 && sizeof(ResolvedDraw::VertexBinding) == 16,
              "a draw is written as eight 16-byte parts and a word");
// MeshDraw stores the format and the index count as one 64-bit value, format in the low half. 36
// indices of 32 bits become 0x0000002400000001, which is right only while the enumerators keep
// these values and this width.
static_assert(u32(rhi::IndexFormat::Uint16) == 0 && u32(rhi::IndexFormat::Uint32) == 1 &&
                  sizeof(rhi::IndexFormat) == 4,
              "the index format is written as a 32-bit word");

// Looks at the record alone, so that the batch walk can compare neighbours cheaply. Whether a draw
// can really be skinned also depends on the mesh, its skin stream and the palette's slot, which
// the callers test.
bool IsSkinnedResolveRecord(MeshRenderData const& record) noexcept
{
    return record.skinMatrices != nullptr && record.skinMatrixCount != 0;
}

// The fade travels in an integer word of the instance offsets, so its bits are kept rather than
// its value: 0.5f becomes 0x3F000000, where a conversion would give 0.
u32 FloatBits(f32 value) noexcept
{
    u32 bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

// Counts before it logs, so that the message which reaches the limit is the one that carries the
// closing notice. Later calls return at the first test without formatting anything.
void MeshRenderer::WarnInstanceRingFull(char const* kind, u32 count, u32 slotsUsed)
{
    if (g_instanceWarnings >= kInstanceWarningLimit)
        return;
    ++g_instanceWarnings;
    rhi::LogWarningf("[MeshRenderer] the instance ring is full: a %s batch of %u instances was dropped (%u slots "
                     "already used this frame).%s",
                     kind, count, slotsUsed,
                     g_instanceWarnings == kInstanceWarningLimit ? " Further such warnings suppressed." : "");
}

u32 MeshRenderer::InstanceWarningsLogged() noexcept
{
    return g_instanceWarnings;
}

void MeshRenderer::ResetInstanceWarningsForTesting() noexcept
{
    g_instanceWarnings = 0;
}

// Ors together the flags of the active effect groups; inactive ones add nothing and a null
// material gives 0. ConfigFor puts the result in the pipeline's flags, so switching a group on or
// off selects another shader variant.
ShaderFlags MeshRenderer::MaterialEffectFlags(Material const* material) noexcept
{
    ShaderFlags flags = 0;
    if (material == nullptr)
        return flags;
    for (materials::MaterialEffectGroup const& group : material->EffectGroups())
        if (group.IsActive())
            flags |= group.flags;
    return flags;
}

// Takes the depth writes out of a mode. ReadWrite and WriteOnly both become ReadOnly, and any
// other mode passes through unchanged.
DepthMode MeshRenderer::TransparentPassDepth(DepthMode mode) noexcept
{
    return mode == DepthMode::ReadWrite || mode == DepthMode::WriteOnly ? DepthMode::ReadOnly : mode;
}

// 0 is plain opaque, 1 is alpha-tested or opaque with a depth program, 2 is any other blend mode.
// Fading lifts only 0 to 1, so a faded blended material stays 2. A null material counts as opaque:
// 0, or 1 when faded. WalkSubMeshRanges compares the result with the record's category, so both
// must come from the same rules.
u16 MeshRenderer::MaterialCategory(Material const* material, bool faded) noexcept
{
    u16 category = 0;
    if (material != nullptr)
    {
        BlendMode const blend = material->Pipeline().blend;
        if (blend == BlendMode::AlphaTest)
            category = 1;
        else if (blend != BlendMode::Opaque)
            category = 2;
        else
            category = material->DepthProgram().IsEmpty() ? 0 : 1;
    }
    return category == 0 && faded ? 1 : category;
}

// Mixes two addresses, one whole 64-bit word per step, with the view first; swapping the arguments
// gives another key. The record stands for its batch by address, so an entry is found only by a
// batch that begins with the very same record object.
u64 MeshRenderer::InstShareKey(void const* view, void const* record) noexcept
{
    u64 hash = core::kFnv1a64OffsetBasis;
    hash = (hash ^ u64(reinterpret_cast<std::uintptr_t>(view))) * core::kFnv1a64Prime;
    hash = (hash ^ u64(reinterpret_cast<std::uintptr_t>(record))) * core::kFnv1a64Prime;
    return hash;
}

// Loads the matrix into the four SSE rows that Keep takes and passes on the pointer Keep returns.
Float4x4 const* MeshRenderer::KeepElse(WorldTables tables, u32 index, Float4x4 const& world) noexcept
{
    __m128i rows[4];
    LoadRows(world, rows);
    return tables.Keep(index, rows);
}

// Takes a snapshot of the world tables for a loop over many items. It describes the tables as they
// are now, so it must be taken again after GrowWorlds, which may resize the arrays.
MeshRenderer::WorldRun MeshRenderer::WorldsForRun() noexcept
{
    WorldRun run;
    run.tables = Worlds();
    // An entity needs an entry in both world arrays and in the marks, so the smallest size is the
    // bound. With sizes 128, 128 and 100, only indices below 100 count as held.
    usize held = m_worldSlots[0].Size() < m_worldSlots[1].Size() ? m_worldSlots[0].Size() : m_worldSlots[1].Size();
    held = m_worldMarks.Size() < held ? m_worldMarks.Size() : held;
    run.held = held;
    u64 const frame = m_worldFrame;
    // Frames count from 1: in the first no mark was written the frame before.
    run.lastFrame = frame > 1 ? frame - 1 : ~u64(0);
    run.head = (frame << kWorldFrameShift) | kWorldAdjacentBit;
    return run;
}

// The slow path of an instanced batch, entered when WorldRun::Write turns an item down. The first
// such item grows the tables for the whole rest of the batch; the flag, owned by the caller, keeps
// later items from scanning again. The slot is written in either case, and the returned run
// replaces the caller's, whose view of the tables may be out of date.
MeshRenderer::WorldRun MeshRenderer::WritePastTables(bool& grown, MeshInstanceData* slot, MeshRenderData const& item,
                                                     DrawItem const* rest, u32 restCount)
{
    if (!grown)
    {
        // The rest begins with the item that failed, so its own entity is covered too. Entities
        // 12, 900 and 40 give 900, and one growth to 901 entries serves all three instead of up to
        // three resizes.
        u32 largest = 0;
        for (u32 k = 0; k < restCount; ++k)
        {
            u32 const index = u32(static_cast<MeshRenderData const*>(rest[k].data)->entity);
            largest = index > largest ? index : largest;
        }
        if (!HoldsWorld(largest))
            GrowWorlds(largest);
        grown = true;
    }
    // Without room (an allocation failed and its handler went on) the item
    // takes PrevWorldFor's own attempt.
    if (!WorldsForRun().Write(slot, item))
        WriteInstanceData(slot, item.world, PrevWorldFor(item.entity, item.world), item.color);
    return WorldsForRun();
}

void MeshRenderer::GrowWorlds(u32 index)
{
    // Widened before the addition, so that the largest 32-bit index does not wrap to a size of 0.
    // Each array is tested by itself, since one may have grown while another did not, and none is
    // ever shrunk.
    usize const size = usize(index) + 1;
    for (core::Array<Float4x4>& slots : m_worldSlots)
        if (slots.Size() < size)
            slots.Resize(size);
    // New entries were never kept.
    if (m_worldMarks.Size() < size)
        m_worldMarks.Resize(size, 0);
}

// Tells whether a palette has a matrix for each joint the mesh has bounds for. A mesh that is not
// skinned is refused first, because the cast below holds only for a skinned one.
bool MeshRenderer::JointsFitPalette(geometry::StaticMesh const& mesh, u64 matrixCount) noexcept
{
    if (!mesh.IsSkinned())
        return false;
    // Without joint bounds the shaders' clamp to the bound palette is what keeps reads in range.
    auto const& skinned = static_cast<geometry::SkinnedMesh const&>(mesh);
    // 60 joint bounds fit a palette of 64 matrices and not one of 48. A mesh with no joint bounds
    // passes with any count.
    return skinned.jointBounds.Size() <= matrixCount;
}

// Builds the part of a draw that all sub-meshes of a batch share. The pipeline and bind group 2
// stay null here; EmitOne or EmitFresh fills them in each copy, together with the index range.
ResolvedDraw MeshRenderer::MeshDraw(GpuMesh const& gpuMesh, rhi::BindGroup* view, u32 viewOffset,
                                    rhi::BindGroup* group1, core::Optional<u32> group1Offset, bool skinned,
                                    ResolvedDraw::VertexBinding instances, u32 instanceCount,
                                    rhi::BindGroup* group3) noexcept
{
    // The draw is copied out right after, once per sub-mesh range, in
    // 16-byte moves. A load that spans two stores cannot take their bytes
    // until both have reached the cache, some tens of cycles on; written
    // field by field, nearly every move of the copy waited so. Each 16
    // bytes is therefore stored whole, where the copy reads it. Over a
    // blank draw the compiler cannot see as zero: a fresh one is zeroed by
    // a string store, slow to start for a few lines.
    ResolvedDraw draw = g_blankMeshDraw;
    ResolvedDraw::VertexBinding const none{};
    ResolvedDraw::VertexBinding const skin{gpuMesh.skinBuffer, gpuMesh.skinOffset};
    // Vertex stream 0 is the mesh's own. Stream 1 is the skin stream for a skinned draw and the
    // instance stream otherwise; a skinned draw moves its instances to stream 2. The streams are
    // therefore packed from the front, and this order has to match the vertex layouts that
    // BaseConfigFor and ConfigFor select.
    ResolvedDraw::VertexBinding const second = skinned ? skin : instances.buffer != nullptr ? instances : none;
    ResolvedDraw::VertexBinding const third = skinned && instances.buffer != nullptr ? instances : none;
    bool const offset1 = group1Offset.HasValue();
    char* const at = reinterpret_cast<char*>(&draw);
    // The low argument lands at the offset and the high one 8 bytes after it, since _mm_set_epi64x
    // takes its high half first.
    auto const put = [at](usize offset, u64 low, u64 high)
    { _mm_storeu_si128(reinterpret_cast<__m128i*>(at + offset), _mm_set_epi64x(core::i64(high), core::i64(low))); };
    put(0, 0, Bits(view));
    put(16, Bits(group1), 0);
    // Bind group 3 and then both dynamic offsets in one word, the view's in the low half. View
    // offset 256 with object offset 512 gives 0x0000020000000100.
    put(32, Bits(group3), u64(viewOffset) | u64(offset1 ? *group1Offset : 0u) << 32);
    // The low bytes are the two dynamic-offset flags. The view's is always set; group 1's is set
    // only when an offset was passed, which tells an offset of 0 from no offset at all.
    put(48, u64(1) | u64(offset1 ? 1 : 0) << 8, Bits(gpuMesh.vertexBuffer));
    put(64, gpuMesh.vertexOffset, Bits(second.buffer));
    put(80, second.offset, Bits(third.buffer));
    put(96, third.offset, Bits(gpuMesh.indexBuffer));
    put(112, gpuMesh.indexOffset, u64(gpuMesh.index32 ? 1 : 0) | u64(gpuMesh.indexCount) << 32);
    // The instance count fills the low four bytes and zero the four after it, which completes the
    // 136 bytes of the draw.
    u64 const last = instanceCount;
    std::memcpy(at + 128, &last, sizeof last);
    return draw;
}

// Decides skinning for a single draw. Every part must be there: a palette on the record, a skinned
// mesh, its skin stream on the GPU, a bone slot for the palette and enough matrices for the
// joints. If one is missing, the mesh is drawn with the unskinned pipeline.
bool MeshRenderer::DrawsSkinned(MeshRenderData const& record, GpuMesh const& gpuMesh) const noexcept
{
    return IsSkinnedResolveRecord(record) && record.mesh != nullptr && record.mesh->IsSkinned() &&
           gpuMesh.skinBuffer != nullptr && m_boneSlots.Find(record.skinMatrices) != nullptr &&
           JointsFitPalette(*record.mesh, record.skinMatrixCount);
}

// Finds where the record's palette begins in the bone data, and optionally where the previous one
// began. Both are 0 when the palette cannot be used. The previous base is cleared ahead of the
// early returns, so a caller never reads a value that was left unset.
u32 MeshRenderer::BoneBaseOf(MeshRenderData const& record, bool skinned, u32* previous) const noexcept
{
    if (previous != nullptr)
        *previous = 0;
    if (!skinned || record.skinMatrices == nullptr || record.mesh == nullptr ||
        !JointsFitPalette(*record.mesh, record.skinMatrixCount))
        return 0;
    BoneSlot const* slot = m_boneSlots.Find(record.skinMatrices);
    if (slot == nullptr)
        return 0;
    if (previous != nullptr)
        *previous = slot->previousFirst;
    return slot->first;
}

// Starts from the material's own pipeline state and lays over it what the pass and the record
// decide: formats, sample count, instancing, effects and dithering. A null material starts from
// the plain opaque forward state. The result depends on the record only through its fade being
// above zero, which is why the memo's kind needs just that one bit for it.
PipelineConfig MeshRenderer::ConfigFor(MeshRenderData const& record, Material const* material,
                                       RenderRecordContext const& ctx, bool instanced) const
{
    (void)m_shaders;
    PipelineConfig config = material != nullptr ? material->Pipeline() : PipelineConfig::ForOpaqueMesh(u8"forward", 0);
    config.depthFormat = ctx.depthFormat;
    config.sampleCount = ctx.sampleCount;
    config.instanceOffsets = instanced ? 1 : 0;
    if (instanced)
        config.flags |= shaders::kFlagInstanced;
    config.flags |= MaterialEffectFlags(material);
    if (record.fade > 0.0f)
        config.flags |= shaders::kFlagDither;
    // Relies on the order of BlendMode: whatever comes after AlphaTest is blended. Such a draw has
    // one colour target and writes no depth, so surfaces behind it can still be drawn afterwards.
    if (u8(config.blend) > u8(BlendMode::AlphaTest))
    {
        config.colorCount = 1;
        config.depth = TransparentPassDepth(config.depth);
    }
    else
    {
        // Opaque and alpha-tested draws write the scene colour and four more targets. Entry 0 is
        // not set here, because EmitFresh hands the context's colour format to the pipeline cache
        // separately.
        config.colorCount = 5;
        config.colorFormats[1] = rhi::TextureFormat::RG16Float;
        config.colorFormats[2] = rhi::TextureFormat::RG16Float;
        config.colorFormats[3] = rhi::TextureFormat::RG8Unorm;
        config.colorFormats[4] = rhi::TextureFormat::RGBA8Unorm;
        // Equal depth passes, so a surface whose depth is already in the buffer is still shaded.
        config.depthCompare = rhi::CompareFunction::GreaterEqual;
        config.flags |= shaders::kFlagGBuffer;
        if (config.blend == BlendMode::AlphaTest)
            config.flags |= shaders::kFlagAlphaTest;
    }
    return config;
}

// The configuration for the record's own material. The vertex layout and the skinned flag change
// together, as the shader variant reads the extra stream that the layout describes.
PipelineConfig MeshRenderer::BaseConfigFor(MeshRenderData const& record, RenderRecordContext const& ctx, bool instanced,
                                           bool skinned) const
{
    PipelineConfig base = ConfigFor(record, record.material, ctx, instanced);
    if (skinned)
    {
        base.vertexLayout = VertexLayoutType::SkinnedMesh;
        base.flags |= shaders::kFlagSkinned;
    }
    return base;
}

// Picks the configuration for one sub-mesh's material. A null slot material or the record's own
// gives the base unchanged. Otherwise the number of colour targets decides: a blended slot
// material with 1 target on an opaque record with 5 falls back to the base, unless the record is
// split by category.
PipelineConfig MeshRenderer::SlotConfigFor(MeshRenderData const& record, PipelineConfig const& base,
                                           Material const* slotMaterial, RenderRecordContext const& ctx,
                                           bool instanced, bool skinned) const
{
    if (slotMaterial == nullptr || slotMaterial == record.material)
        return base;
    PipelineConfig config = ConfigFor(record, slotMaterial, ctx, instanced);
    if (skinned)
    {
        config.flags |= shaders::kFlagSkinned;
        config.vertexLayout = VertexLayoutType::SkinnedMesh;
    }
    // A slot material that needs the other kind of pass keeps the record's configuration.
    return record.splitByCategory || config.colorCount == base.colorCount ? config : base;
}

// Appends to the output and never clears it. An empty list, a frame that is not ready, a missing
// view bind group or a full view ring leaves it as it was. Lights go first, because the view
// constants hold their count and first slot.
void MeshRenderer::Resolve(RenderRecordContext const& ctx, Span<DrawItem const> items, core::Array<ResolvedDraw>& out)
{
    if (items.IsEmpty() || !m_frameReady || !EnsureViewBindGroup(ctx))
        return;
    // Memos hold for one call: the context's formats enter every configuration.
    m_emitMemoCount = 0;
    m_emitMemoNext = 0;

    // Each scene's lights go to the ring once per frame.
    u32 lightCount = ctx.lights.Size() < kMaxViewLights ? u32(ctx.lights.Size()) : kMaxViewLights;
    u32 firstLight = 0;
    if (!ctx.lights.IsEmpty())
    {
        // Lights are known by the address of their array. Views that pass the same array share one
        // upload, with the count stored then, so changing the array in place after its first use
        // has no effect on later views.
        if (LightUpload const* uploaded = m_lightUploads.Find(ctx.lights.Data()))
        {
            firstLight = uploaded->firstSlot;
            lightCount = uploaded->count;
        }
        else
        {
            DynamicUniformRing::SlotRange const range = m_lightRing.AllocateRange(lightCount);
            if (range.ok)
            {
                std::memcpy(range.cpu, ctx.lights.Data(), u64(lightCount) * sizeof(GpuLight));
                firstLight = range.firstSlot;
            }
            else
            {
                if (!m_lightRingWarned)
                {
                    core::Logf(core::LogLevel::Warning, u8"Render",
                               u8"mesh renderer: light ring full ({} slots per frame), {} lights dropped, view drawn "
                               u8"unlit",
                               m_lightRing.SlotsPerFrame(), lightCount);
                    m_lightRingWarned = true;
                }
                lightCount = 0;
            }
            // A failed upload is stored as well, with a count of 0. Later views of the same lights
            // then find it and draw unlit too, without trying the full ring again.
            m_lightUploads.InsertOrAssign(ctx.lights.Data(), LightUpload{firstLight, lightCount});
        }
    }

    ClusterBinding const& clusters = ctx.clusterBlock;
    rhi::BindGroup* cluster = m_placeholderClusterGroup;
    // With no lights the placeholder group stays bound. The index gives each view its own entry
    // for each frame in flight: with 3 frames, view slot 2 and frame 7 it is 3 * 2 + 7 % 3 = 7. An
    // entry therefore comes round again only after that many frames.
    if (clusters.Valid() && lightCount != 0)
        cluster = EnsureClusterBindGroup(m_framesInFlight * ctx.viewSlot + ctx.frameIndex % m_framesInFlight,
                                         clusters.offsets, clusters.indices, clusters.generation);

    DynamicUniformRing::SlotRange const viewSlot = m_viewRing.Allocate();
    if (!viewSlot.ok)
        return;
    // Put together on the stack and copied to the ring in one go, so that the mapped memory is
    // only written, never read back.
    MeshViewConstants constants;
    constants.viewProjection = ctx.viewProjection;
    constants.view = ctx.viewMatrix;
    ShadowBlock const& shadow = ctx.shadowBlock;
    bool const shadowOn = shadow.enabled == 1;
    if (shadowOn)
    {
        for (u32 i = 0; i < 4; ++i)
            constants.cascadeViewProjections[i] = shadow.cascadeViewProjections[i];
        constants.cascadeCount = 4.0f;
        std::memcpy(constants.cascadeSplits, &shadow.cascadeSplits, 16);
        std::memcpy(constants.cascadeSplits + 16, &shadow.cascadeTexelSizes, 16);
        // The shadow parameters are not kept together: 1 and 2 go here, while 0 goes to
        // shadowParam1 below.
        constants.shadowParams23[0] = shadow.parameters[1];
        constants.shadowParams23[1] = shadow.parameters[2];
        constants.cascadeBase = f32(ctx.cascadeBase);
        constants.shadowParam1 = shadow.parameters[0];
    }
    constants.cameraPosition = ctx.cameraPosition;
    constants.lightCount = f32(lightCount);
    constants.firstLight = firstLight;
    if (clusters.Valid())
    {
        constants.clusterParams[0] = clusters.tilesX;
        constants.clusterParams[1] = clusters.tilesY;
        constants.clusterParams[2] = clusters.slices;
        constants.clusterParams[3] = clusters.tileSize;
        constants.clusterParam5 = u32(clusters.viewportX);
        constants.clusterParam6 = u32(clusters.viewportY);
        f32 const block[4] = {clusters.nearZ, clusters.farZ, clusters.sliceScale, clusters.sliceBias};
        std::memcpy(constants.clusterBlock, block, 16);
    }
    IblBinding const& ibl = ctx.iblBlock;
    // The level count is set only when the whole set of image-based lighting resources is present.
    if (ibl.Valid() && ibl.shBuffer != nullptr && ibl.prefilterView != nullptr && ibl.brdfView != nullptr)
        constants.iblParameter = ibl.maxLod;
    constants.ambient = ctx.ambient;
    // The context counts from its own first entry; adding m_localShadowFirst turns that into a
    // position in the renderer's data.
    constants.localShadowBase = ctx.localShadowBase + m_localShadowFirst;
    constants.prevViewProjection = ctx.prevViewProjection;
    constants.jitter = ctx.jitter;
    constants.prevJitter = ctx.prevJitter;
    constants.auxParam0 = ctx.auxParam0;
    constants.auxParam1 = ctx.auxEnabled ? ctx.auxParam1 : 0;
    constants.clipYSign = m_device.NeedsClipSpaceYFlip() ? 1.0f : -1.0f;
    constants.viewSettingFlag = ctx.gbufferOutputs ? 1 : 0;
    constants.iblAndTimes[0] = ctx.iblDiffuseIntensity;
    constants.iblAndTimes[1] = ctx.iblSpecularIntensity;
    constants.iblAndTimes[2] = ctx.timeSeconds;
    constants.iblAndTimes[3] = ctx.prevTimeSeconds;
    std::memcpy(viewSlot.cpu, &constants, sizeof(constants));
    u32 const viewOffset = viewSlot.byteOffset;

    u64 i = 0;
    // Each pass handles the batch from i up to j. Since j starts at i + 1, the loop moves on even
    // when nothing joins or nothing can be drawn.
    while (i < items.Size())
    {
        auto const& record = *static_cast<MeshRenderData const*>(items[i].data);
        // The flag is what makes the cast to MultiMeshRenderData valid. Such a record brings its
        // own set of instances, so it is never merged with neighbours; joins() refuses it from the
        // other side.
        if (record.multiMesh)
        {
            if (GpuMesh const* gpuMesh = m_meshCache.GetOrUpload(record.mesh))
                ResolveMultiMesh(ctx, viewOffset, cluster, static_cast<MultiMeshRenderData const&>(record), *gpuMesh,
                                 out);
            ++i;
            continue;
        }
        // Looked up before the walk, which neither reads nor changes the
        // cache: the probe lines were asked for at the end of the batch
        // before, and the walk goes on while the entry line comes.
        GpuMesh const* const gpuMesh = m_meshCache.GetOrUpload(record.mesh);
        u64 j = i + 1;
        // Category 2 records stay single, which keeps the order of the list for blending. Records
        // with overrides stay single because an instanced batch binds the material's shared
        // instance, where the overrides would be lost.
        if (record.category != 2 && record.overrideCount == 0)
        {
            bool const faded = record.fade > 0.0f;
            bool const skinned = IsSkinnedResolveRecord(record);
            // The depth prepass of this view may have walked this batch already.
            bool walk = true;
            // Without a prepass this frame there is nothing to look up.
            if (InstShare const* share =
                    m_instShares.IsEmpty() ? nullptr : m_instShares.Find(InstShareKey(ctx.view, &record)))
                if (share->forwardFirst == items.Data() + i && share->forwardCount != 0 &&
                    share->forwardCount <= items.Size() - i)
                {
                    // The stored count replaces the walk over those items. With i at 10 and a
                    // count of 8, j becomes 18; only an open batch is walked further from there.
                    // The tests above make sure the entry describes this place in this list and
                    // does not reach past its end.
                    j = i + share->forwardCount;
                    walk = share->forwardOpen;
                }
            // What every neighbour is compared with, in locals.
            geometry::StaticMesh const* const mesh = record.mesh;
            Material const* const material = record.material;
            u32 const materialCount = record.materialCount;
            bool const split = record.splitByCategory;
            DrawItem const* const all = items.Data();
            u64 const size = items.Size();
            geometry::StaticMesh const* asked = mesh;
            // The mesh of a record half as far ahead, whose fields have come
            // by now: a later batch's cache look-up reads it, and waited on it
            // from memory. Neighbours mostly share a mesh: each is asked for
            // once in a row. The probe lines of its look-up are asked for
            // when the walk reaches it (below).
            auto const askMesh = [&](u64 at)
            {
                geometry::StaticMesh const* const ahead = static_cast<MeshRenderData const*>(all[at].data)->mesh;
                if (ahead != asked)
                {
                    PrefetchMesh(ahead);
                    asked = ahead;
                }
            };
            auto const joins = [&](MeshRenderData const& next)
            {
                // Whatever selects the pipeline, the bind groups or the index ranges must be
                // equal, because one draw serves the batch. The fade's value may differ, as each
                // instance carries its own; only whether it is above zero matters. Palettes may
                // differ as well, since bone bases are per instance.
                return !next.multiMesh && next.mesh == mesh && next.material == material &&
                       next.materialCount == materialCount && (next.fade > 0.0f) == faded && next.overrideCount == 0 &&
                       IsSkinnedResolveRecord(next) == skinned && next.splitByCategory == split &&
                       (materialCount == 0 || next.SameSubmeshMaterials(record));
            };
            // A record without slots or palette joins a neighbour whose mesh
            // and material (16 bytes), palette count, slot count, fade and
            // override count (the next 16) and two flags are the same bits:
            // equal bits decide every test above, so only a neighbour that
            // differs somewhere takes them one by one.
            auto const bytesOf = [](void const* at) { return reinterpret_cast<char const*>(at); };
            // The byte comparison is used only if the fields really lie where it reads them.
            // Should the record's layout change, this turns false and the walk uses joins(), with
            // the same batches and less speed.
            bool const packed =
                materialCount == 0 && record.skinMatrixCount == 0 &&
                bytesOf(&record.material) == bytesOf(&record.mesh) + 8 &&
                bytesOf(&record.skinMatrixCount) == bytesOf(&record.mesh) + 16 &&
                bytesOf(&record.materialCount) == bytesOf(&record.mesh) + 20 &&
                bytesOf(&record.fade) == bytesOf(&record.mesh) + 24 &&
                bytesOf(&record.overrideCount) == bytesOf(&record.mesh) + 28 &&
                bytesOf(&record.splitByCategory) == bytesOf(&record.multiMesh) + 1;
            auto const load = [](void const* at)
            { return _mm_loadu_si128(reinterpret_cast<__m128i const*>(at)); };
            __m128i const identity = load(&record.mesh);
            __m128i const counts = load(&record.skinMatrixCount);
            u16 flags = 0;
            // Reads multiMesh and splitByCategory together. This record is not a multi-mesh, so a
            // neighbour with equal flags is not one either.
            std::memcpy(&flags, &record.multiMesh, sizeof(flags));
            auto const joinsPacked = [&](MeshRenderData const& next)
            {
                u16 nextFlags = 0;
                std::memcpy(&nextFlags, &next.multiMesh, sizeof(nextFlags));
                __m128i const same = _mm_and_si128(_mm_cmpeq_epi8(load(&next.mesh), identity),
                                                   _mm_cmpeq_epi8(load(&next.skinMatrixCount), counts));
                // 0xFFFF means that all 16 bytes agree in both loads. A mismatch is not yet a
                // refusal: fades of 0.25 and 0.5 differ in their bits but may share a batch, so
                // joins() has the last word.
                if (_mm_movemask_epi8(same) == 0xFFFF && nextFlags == flags) [[likely]]
                    return true;
                return joins(next);
            };
            // One walk per test, so that the loop does not ask which.
            auto const walkWith = [&](auto const& test)
            {
                // Up to `ahead` both prefetched items exist, so that the walk
                // tests no bounds for them there.
                u64 const ahead = size > kWalkPrefetch ? size - kWalkPrefetch : 0;
                // The bound is the list size less the prefetch distance, or 0 for a list no longer
                // than that distance. The second loop carries on from the same j, and so does the
                // whole walk of a short list.
                for (; j < ahead; ++j)
                {
                    PrefetchBatchFields(all[j + kWalkPrefetch].data);
                    askMesh(j + kWalkPrefetch / 2);
                    if (!test(*static_cast<MeshRenderData const*>(all[j].data))) [[unlikely]]
                        return;
                }
                for (; j < size; ++j)
                {
                    if (j + kWalkPrefetch / 2 < size)
                        askMesh(j + kWalkPrefetch / 2);
                    if (!test(*static_cast<MeshRenderData const*>(all[j].data)))
                        return;
                }
            };
            if (walk && packed)
                walkWith(joinsPacked);
            else if (walk)
                walkWith(joins);
        }
        // The next batch's probe lines, over this batch's resolution: its
        // mesh was asked for half a prefetch distance ago.
        if (j < items.Size())
            m_meshCache.PrefetchLookup(static_cast<MeshRenderData const*>(items[j].data)->mesh);
        // Without GPU data the batch draws nothing, yet i still moves past all of it, so the same
        // mesh is not looked up again for each of its items.
        if (gpuMesh != nullptr)
        {
            if (j - i == 1)
                ResolveSingle(ctx, viewOffset, cluster, record, *gpuMesh, out);
            else
                ResolveInstanced(ctx, viewOffset, cluster, items, i, u32(j - i), record, *gpuMesh, out);
        }
        i = j;
    }
}

// Draws one item through the object ring, where a dynamic offset selects its constants. With the
// ring full the item is left out. This is the path on which a record's material overrides take
// effect.
void MeshRenderer::ResolveSingle(RenderRecordContext const& ctx, u32 viewOffset, rhi::BindGroup* cluster,
                                 MeshRenderData const& record, GpuMesh const& gpuMesh, core::Array<ResolvedDraw>& out)
{
    bool const skinned = DrawsSkinned(record, gpuMesh);
    u32 previousBone = 0;
    u32 const bone = BoneBaseOf(record, skinned, &previousBone);
    DynamicUniformRing::SlotRange const slot = m_objectRing.Allocate();
    if (!slot.ok)
        return;
    MeshObjectConstants constants;
    constants.world = record.world;
    // Without G-buffer outputs the current world also serves as the previous one, which amounts to
    // no motion, and the look-up is spared.
    constants.previousWorld = ctx.gbufferOutputs ? PrevWorldFor(record.entity, record.world) : record.world;
    constants.tint = record.color;
    constants.boneBase = bone;
    constants.previousBoneBase = previousBone;
    constants.fade = record.fade;
    std::memcpy(slot.cpu, &constants, sizeof(constants));

    ResolvedDraw const draw =
        MeshDraw(gpuMesh, m_currentViewGroup, viewOffset, m_objectGroup, slot.byteOffset, skinned, {}, 1, cluster);
    // The false before the last flag says that the material instance is not shared, so EmitFresh
    // asks for the one belonging to this record and slot.
    WalkSubMeshes(ctx, record, gpuMesh, draw, false, skinned, false, true, out);
}

// Draws a batch with one set of bindings. Each instance has an entry in the offsets stream that
// names its data slot and bone bases, so the entries must follow the order of the items. The first
// record stands for all of them in the material, mesh and level choices.
void MeshRenderer::ResolveInstanced(RenderRecordContext const& ctx, u32 viewOffset, rhi::BindGroup* cluster,
                                    Span<DrawItem const> items, u64 first, u32 count, MeshRenderData const& record,
                                    GpuMesh const& gpuMesh, core::Array<ResolvedDraw>& out)
{
    // Only what the whole batch has in common is tested here. The palettes are tested item by item
    // in BoneBaseOf, which gives base 0 for one that has no slot or too few matrices.
    bool const skinned = IsSkinnedResolveRecord(record) && record.mesh != nullptr && record.mesh->IsSkinned() &&
                         gpuMesh.skinBuffer != nullptr;

    u32 offsetsByteOffset = 0;
    bool shared = false;
    if (!(record.fade > 0.0f))
    {
        InstShare const* share =
            m_instShares.IsEmpty() ? nullptr : m_instShares.Find(InstShareKey(ctx.view, &record));
        // Instance data already written for this view and first record can be used again only if
        // it covers the same number of items. Data for 8 instances does not serve a batch of 12,
        // which then writes its own. Faded batches always write their own.
        if (share != nullptr && share->instanceCount == count)
        {
            offsetsByteOffset = share->offsetsByteOffset;
            shared = true;
        }
    }
    if (!shared)
    {
        DynamicUniformRing::SlotRange const instances = m_instanceRing.AllocateRange(count);
        // Asked for only once the instance slots are there. If either ring is out of room the
        // whole batch is dropped, since an instance needs an entry in both.
        DynamicUniformRing::SlotRange const offsets =
            instances.ok ? m_offsetsRing.AllocateRange(count) : DynamicUniformRing::SlotRange{};
        if (!instances.ok || !offsets.ok)
        {
            WarnInstanceRingFull("forward", count, m_instanceRing.FrameAllocatedSlots());
            return;
        }
        auto* const data = reinterpret_cast<MeshInstanceData*>(instances.cpu);
        auto* const words = reinterpret_cast<MeshInstanceOffsets*>(offsets.cpu);
        DrawItem const* const batch = items.Data() + first;
        u32 const firstSlot = instances.firstSlot;
        // One loop per case, each holding what it reads in locals: the ring
        // stores could alias the renderer's fields, which would reload them
        // every instance otherwise.
        auto const walk = [&](auto skinnedCase, auto const& previousOf)
        {
            // The skinned case is a compile-time value, so the unskinned loop contains no bone
            // look-up at all and stores 0 for both bases.
            for (u32 k = 0; k < count; ++k)
            {
                auto const& item = *static_cast<MeshRenderData const*>(batch[k].data);
                previousOf(&data[k], item, k);
                u32 previousBone = 0;
                u32 bone = 0;
                if constexpr (decltype(skinnedCase)::value)
                    bone = BoneBaseOf(item, true, &previousBone);
                // Four words: the slot of the instance data, the current and the previous bone
                // base, and the bits of the fade. With a first slot of 40, instance 3 points to
                // slot 43.
                MeshInstanceOffsets const offset{{firstSlot + k, bone, previousBone, FloatBits(item.fade)}};
                std::memcpy(&words[k], &offset, sizeof(offset));
            }
        };
        auto const walkBoth = [&](auto const& previousOf)
        {
            if (skinned)
                walk(std::true_type{}, previousOf);
            else
                walk(std::false_type{}, previousOf);
        };
        if (!ctx.gbufferOutputs)
            walkBoth([](MeshInstanceData* slot, MeshRenderData const& item, u32)
                     { WriteInstanceData(slot, item.world, item.color); });
        else
        {
            // One run serves the batch while its entities fit the tables. The first that does not
            // sends the loop to WritePastTables, and the run it returns is used from then on;
            // going on with the old one would keep the old bounds.
            WorldRun run = WorldsForRun();
            bool grown = false;
            walkBoth(
                [&](MeshInstanceData* slot, MeshRenderData const& item, u32 k)
                {
                    if (!run.Write(slot, item)) [[unlikely]]
                        run = WritePastTables(grown, slot, item, batch + k, count - k);
                });
        }
        offsetsByteOffset = offsets.byteOffset;
    }

    // Instanced draws pass no dynamic offset for group 1. The offsets stream leads each instance
    // to its data instead, whether that was written above or shared.
    ResolvedDraw const draw = MeshDraw(gpuMesh, m_currentViewGroup, viewOffset, m_instanceGroup, {}, skinned,
                                       {m_offsetsRing.Buffer(), offsetsByteOffset}, count, cluster);
    WalkSubMeshes(ctx, record, gpuMesh, draw, true, skinned, true, true, out);
}

// Draws a set of instances prepared beforehand and found by the record's key. Nothing is allocated
// or written here; a missing set, one without a current group or one with no instances draws
// nothing.
void MeshRenderer::ResolveMultiMesh(RenderRecordContext const& ctx, u32 viewOffset, rhi::BindGroup* cluster,
                                    MultiMeshRenderData const& record, GpuMesh const& gpuMesh,
                                    core::Array<ResolvedDraw>& out)
{
    MultiMeshSet const* set = m_multiMeshSets.Find(record.setKey);
    if (set == nullptr || set->current == nullptr || set->instanceCount == 0)
        return;
    // Skinned only with offsets written this frame for a palette that covers the mesh's joints.
    bool const skinned = set->skinned && set->offsets != nullptr && gpuMesh.skinBuffer != nullptr &&
                         m_boneSlots.Find(record.palette) != nullptr && record.mesh != nullptr &&
                         JointsFitPalette(*record.mesh, record.bonesPerPose);
    // An unskinned set takes its instance stream from m_ramp, so without that buffer there is
    // nothing to bind.
    if (!skinned && m_ramp == nullptr)
        return;
    ResolvedDraw::VertexBinding const instances =
        skinned ? ResolvedDraw::VertexBinding{set->offsets, set->offsetsByteOffset} : ResolvedDraw::VertexBinding{m_ramp, 0};
    ResolvedDraw const draw = MeshDraw(gpuMesh, m_currentViewGroup, viewOffset, set->current, {}, skinned, instances,
                                       set->instanceCount, cluster);
    // The category filter is off, so every sub-mesh with a valid range is emitted, whatever the
    // category of its material.
    WalkSubMeshes(ctx, record, gpuMesh, draw, true, skinned, true, false, out);
}

// Chooses between one draw of the whole index range and one per sub-mesh. The whole range will do
// only when there are no sub-meshes, or when there is a single level and the record has no slot
// materials. With two or more levels the ranges are needed even without slot materials, to pick
// out one level.
void MeshRenderer::WalkSubMeshes(RenderRecordContext const& ctx, MeshRenderData const& record, GpuMesh const& gpuMesh,
                                 ResolvedDraw const& draw, bool instanced, bool skinned, bool shared,
                                 bool categoryFilter, core::Array<ResolvedDraw>& out)
{
    geometry::StaticMesh const* mesh = record.mesh;
    if (mesh != nullptr && !mesh->subMeshes.IsEmpty() && (mesh->lodCount >= 2 || record.materialCount != 0))
    {
        WalkSubMeshRanges(ctx, record, gpuMesh, draw, instanced, skinned, shared, categoryFilter, out);
        return;
    }
    EmitOne(ctx, record, draw, record.material, 0, instanced, skinned, shared, gpuMesh.indexOffset, gpuMesh.indexCount,
            out);
}

void MeshRenderer::WalkSubMeshRanges(RenderRecordContext const& ctx, MeshRenderData const& record,
                                     GpuMesh const& gpuMesh, ResolvedDraw const& draw, bool instanced, bool skinned,
                                     bool shared, bool categoryFilter, core::Array<ResolvedDraw>& out)
{
    geometry::StaticMesh const* const mesh = record.mesh;
    // The level is chosen for the record passed in, which for an instanced batch is its first
    // item, so all instances are drawn at that item's level.
    Span<geometry::SubMesh const> const subMeshes =
        mesh->lodCount >= 2 ? mesh->SubMeshesForLod(SelectLod(ctx, record))
                            : Span<geometry::SubMesh const>(mesh->subMeshes.Data(), mesh->subMeshes.Size());
    u64 const indexBytes = gpuMesh.index32 ? 4 : 2;
    bool const faded = record.fade > 0.0f;
    // Start and count are widened to 64 bits before they are added, so a huge pair cannot wrap
    // back into range. Of 900 indices, start 600 with count 300 is drawn and with count 301 is
    // skipped.
    for (geometry::SubMesh const& sub : subMeshes)
    {
        // Meshes made in code skip the factory's checks: a range outside the indices draws nothing.
        if (sub.indexStart < 0 || sub.indexCount < 0 ||
            u64(sub.indexStart) + u64(sub.indexCount) > u64(gpuMesh.indexCount))
            continue;
        // A sub-mesh whose material index is negative, past the record's slots or leads to a null
        // entry uses the record's material under slot 0.
        Material* slotMaterial = record.material;
        u32 slot = 0;
        if (sub.materialIndex >= 0 && u32(sub.materialIndex) < record.materialCount &&
            record.materials[sub.materialIndex] != nullptr)
        {
            slotMaterial = record.materials[sub.materialIndex];
            slot = u32(sub.materialIndex);
        }
        // A split record draws only the sub-meshes of its own category: a blended slot material
        // gives 2 and is passed over by a record of category 0. The fade must enter here too, as
        // it lifts plain opaque materials to 1.
        if (categoryFilter && record.splitByCategory && MaterialCategory(slotMaterial, faded) != record.category)
            continue;
        // The start counts indices while the draw wants bytes: start 300 with 16-bit indices lies
        // 600 bytes after the mesh's own index offset.
        EmitOne(ctx, record, draw, slotMaterial, slot, instanced, skinned, shared,
                gpuMesh.indexOffset + u64(sub.indexStart) * indexBytes, u32(sub.indexCount), out);
    }
}

// Appends one copy of the prepared draw for one index range. The pipeline and material group come
// from a memo of this Resolve call if one matches, and from EmitFresh otherwise. Anything new that
// influences either of them must also enter the memo's key, or a draw would pick up the wrong
// state.
void MeshRenderer::EmitOne(RenderRecordContext const& ctx, MeshRenderData const& record, ResolvedDraw const& draw,
                           Material* slotMaterial, u32 slot, bool instanced, bool skinned, bool shared, u64 indexOffset,
                           u32 indexCount, core::Array<ResolvedDraw>& out)
{
    // Draws that bind the material's shared instance depend on nothing else
    // of the record; the look-ups below give the same answers for them.
    bool const memoable = shared || record.overrideCount == 0;
    // Null stands for the record's own material, in line with SlotConfigFor, which treats the two
    // alike.
    Material const* const memoSlot = slotMaterial == record.material ? nullptr : slotMaterial;
    // One bit for each remaining input of the pipeline choice. An instanced, skinned and faded
    // draw of an unsplit record is 1 + 2 + 4 = 7.
    u32 const kind = (instanced ? 1u : 0u) | (skinned ? 2u : 0u) | (record.fade > 0.0f ? 4u : 0u) |
                     (record.splitByCategory ? 8u : 0u);
    if (memoable)
        for (u32 m = 0; m < m_emitMemoCount; ++m)
        {
            EmitMemo const& memo = m_emitMemos[m];
            if (memo.recordMaterial == record.material && memo.slotMaterial == memoSlot && memo.kind == kind)
            {
                ResolvedDraw& emitted = out.PushBack(draw);
                emitted.pipeline = memo.pipeline;
                emitted.bindGroups[2] = memo.group;
                emitted.indexOffset = indexOffset;
                emitted.indexCount = indexCount;
                return;
            }
        }
    EmitFresh(ctx, record, draw, slotMaterial, slot, instanced, skinned, shared, indexOffset, indexCount, memoable,
              memoSlot, kind, out);
}

// Does the full look-ups for one draw: pipeline layout, pipeline, material instance and its bind
// group. If any of them is missing it returns with no draw and no memo, so a later range with the
// same material tries again.
void MeshRenderer::EmitFresh(RenderRecordContext const& ctx, MeshRenderData const& record, ResolvedDraw const& draw,
                             Material* slotMaterial, u32 slot, bool instanced, bool skinned, bool shared,
                             u64 indexOffset, u32 indexCount, bool memoable, Material const* memoSlot, u32 kind,
                             core::Array<ResolvedDraw>& out)
{
    // The slot's material comes first, then the record's, then the renderer's default.
    Material* effective = slotMaterial != nullptr ? slotMaterial : record.material;
    if (effective == nullptr)
        effective = m_defaultMaterial.Get();
    if (effective == nullptr)
        return;
    rhi::BindGroupLayout* const materialLayout = m_materials.GetOrCreateLayout(*effective);
    // Instanced and single draws need separate layouts, because their group 1 differs: one is
    // bound plainly, the other with a dynamic offset.
    rhi::PipelineLayout* const layout = GetOrCreatePipelineLayout(materialLayout, instanced);
    if (layout == nullptr)
        return;
    // Receives the slot material as it was passed, not the fallback. With no material at all, the
    // state is therefore the plain opaque one of ConfigFor, while the layout and bind group come
    // from the default material.
    PipelineConfig const config =
        SlotConfigFor(record, BaseConfigFor(record, ctx, instanced, skinned), slotMaterial, ctx, instanced, skinned);
    rhi::RenderPipeline* const pipeline = m_pipelines.GetPipeline(config, layout, ctx.colorFormat);
    if (pipeline == nullptr)
        return;
    // A shared draw takes the material's common instance. A single one takes the instance for this
    // record and slot, which can hold the record's overrides.
    materials::MaterialInstance* const instance = shared ? InstanceFor(effective) : InstanceFor(record, slot, effective);
    rhi::BindGroup* const group = instance != nullptr ? m_materials.PrepareInstance(*instance, materialLayout) : nullptr;
    if (group == nullptr)
        return;
    if (memoable)
    {
        // Once full, the oldest memo makes room.
        u32 const at = m_emitMemoCount < kEmitMemos ? m_emitMemoCount++ : m_emitMemoNext++ % kEmitMemos;
        // While there is room the count is the next index. After that it stands still and
        // m_emitMemoNext goes round the entries from 0, replacing them in the order they were
        // stored.
        m_emitMemos[at] = EmitMemo{record.material, memoSlot, kind, pipeline, group};
    }
    ResolvedDraw& emitted = out.PushBack(draw);
    emitted.pipeline = pipeline;
    emitted.bindGroups[2] = group;
    emitted.indexOffset = indexOffset;
    emitted.indexCount = indexCount;
}

} // namespace foundation::render
