// Depth prepass, shadow and pick draws: a cheaper view record, their own
// pipeline configurations ("shadow_depth", "pick_ids" or the material's own
// programs), no lights or clusters, wider batches than the forward pass, and
// one draw over the whole mesh whenever its sub-meshes' materials do not
// change the pipeline.
#include "Foundation/Materials/Instance.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"
#include "Foundation/Materials/System.h"
#include "Foundation/Render/Mesh/MeshRenderer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace foundation::render
{

using materials::BlendMode;
using materials::Material;
using materials::VertexLayoutType;

namespace
{

bool IsSkinnedRecord(MeshRenderData const& record) noexcept
{
    return record.skinMatrices != nullptr && record.skinMatrixCount != 0;
}

// The masked "shadow_depth" and "pick_ids" programs read a 64-byte block with
// the base colour at 0 and the cut-off at 56, the first texture as the albedo
// map and the first sampler: the lit built-in layouts. A material of any
// other layout would be read past its block or at bindings its group lacks,
// so it casts as an opaque surface instead.
bool KeepsTheMaskedLayout(Material const& material) noexcept
{
    if (material.UniformDataSize() < 64)
        return false;
    bool colour = false;
    bool cutoff = false;
    bool albedo = false;
    bool sampler = false;
    bool textureSeen = false;
    for (materials::MaterialPropertyDef const& property : material.Properties())
    {
        if (property.IsTexture())
        {
            albedo = albedo || (!textureSeen && property.type == materials::MaterialPropertyType::Texture &&
                                property.name == StringView(u8"AlbedoMap"));
            textureSeen = true;
        }
        else if (property.IsSampler())
        {
            sampler = true;
        }
        else if (property.name == StringView(u8"BaseColor"))
        {
            colour = property.offset == 0 &&
                     (property.IsColor() || property.type == materials::MaterialPropertyType::Float4);
        }
        else if (property.name == StringView(u8"AlphaCutoff"))
        {
            cutoff = property.offset == 56 && property.type == materials::MaterialPropertyType::Float;
        }
    }
    return colour && cutoff && albedo && sampler;
}

} // namespace

void MeshRenderer::ResolveDepthOnly(RenderRecordContext const& ctx, Span<DrawItem const> items,
                                    core::Array<ResolvedDraw>& out)
{
    ResolveDepthLike(ctx, items, out, false);
}

void MeshRenderer::ResolvePickIds(RenderRecordContext const& ctx, Span<DrawItem const> items,
                                  core::Array<ResolvedDraw>& out)
{
    ResolveDepthLike(ctx, items, out, true);
}

MeshRenderer::DepthLikeConfig MeshRenderer::DepthLikeFor(RenderRecordContext const& ctx, Material const* material,
                                                         bool instanced, bool pick) const
{
    DepthLikeConfig result;
    PipelineConfig& config = result.config;
    StringView const own = material == nullptr ? StringView() : pick ? material->PickProgram() : material->DepthProgram();
    // A material's own program reads its own layout.
    bool const masked = material != nullptr && material->Pipeline().blend == BlendMode::AlphaTest &&
                        (!own.IsEmpty() || KeepsTheMaskedLayout(*material));
    config.shader = !own.IsEmpty() ? own : pick ? StringView(u8"pick_ids") : StringView(u8"shadow_depth");
    ShaderFlags const effects = MaterialEffectFlags(material);
    config.flags = (instanced ? shaders::kFlagInstanced : 0) | effects | (masked ? shaders::kFlagAlphaTest : 0);
    config.vertexLayout = VertexLayoutType::Mesh;
    config.instanceOffsets = instanced ? 1 : 0;
    config.topology = rhi::PrimitiveTopology::TriangleList;
    config.frontFace = 0;
    config.polygonMode = 0;
    config.cull = material != nullptr ? material->Pipeline().cull : materials::CullModeConfig::Back;
    config.blend = BlendMode::Opaque;
    config.writeMask = 0x0F;
    config.depth = materials::DepthMode::ReadWrite;
    config.depthCompare = rhi::CompareFunction::Greater;
    config.depthFormat = ctx.depthFormat;
    bool const shadowPass = !pick && !ctx.depthPrepass;
    config.depthBias = shadowPass ? -50 : 0;
    config.depthBiasSlopeScale = shadowPass ? -1.5f : 0.0f;
    for (rhi::TextureFormat& format : config.colorFormats)
        format = rhi::TextureFormat::Undefined;
    config.colorFormats[0] = pick ? ctx.colorFormat : rhi::TextureFormat::BGRA8Unorm;
    config.colorCount = pick ? 1 : 0;
    config.sampleCount = !pick && ctx.depthPrepass ? ctx.sampleCount : 1;
    config.depthOnly = !pick && !masked ? 1 : 0;
    config.writeAllTargets = 1;
    result.needsMaterial = material != nullptr && (masked || effects != 0 || !own.IsEmpty());
    return result;
}

PipelineConfig MeshRenderer::ShadowConfigFor(RenderRecordContext const& ctx, bool instanced, bool masked,
                                             ShaderFlags flags) const
{
    PipelineConfig config = DepthLikeFor(ctx, nullptr, instanced, false).config;
    config.flags |= flags;
    if (masked)
    {
        config.flags |= shaders::kFlagAlphaTest;
        config.depthOnly = 0;
    }
    return config;
}

PipelineConfig MeshRenderer::PickConfigFor(RenderRecordContext const& ctx, bool instanced, bool masked,
                                           ShaderFlags flags) const
{
    PipelineConfig config = DepthLikeFor(ctx, nullptr, instanced, true).config;
    config.flags |= flags;
    if (masked)
        config.flags |= shaders::kFlagAlphaTest;
    return config;
}

Span<geometry::SubMesh const> MeshRenderer::DepthLikeSubMeshes(RenderRecordContext const& ctx,
                                                               MeshRenderData const& record, bool lod)
{
    geometry::StaticMesh const* mesh = record.mesh;
    if (mesh == nullptr)
        return {};
    if (lod)
        return mesh->SubMeshesForLod(SelectLod(ctx, record));
    if (record.materialCount != 0)
        return Span<geometry::SubMesh const>(mesh->subMeshes.Data(), mesh->subMeshes.Size());
    return {};
}

void MeshRenderer::DepthLikeRanges(RenderRecordContext const& ctx, Material* material, Material* const* materials,
                                   u32 materialCount, Span<geometry::SubMesh const> subMeshes, bool lodSelected,
                                   bool instanced, bool pick, core::Array<DepthLikeRange>& out,
                                   MeshRenderData const* record) const
{
    out.Clear();
    if (subMeshes.IsEmpty())
    {
        out.PushBack(DepthLikeRange{material, 0, 0, true});
        return;
    }
    bool const split = record != nullptr && record->splitByCategory;
    bool const faded = record != nullptr && record->fade > 0.0f;
    for (geometry::SubMesh const& sub : subMeshes)
    {
        // Negative ranges come only from meshes made in code; they draw nothing.
        if (sub.indexStart < 0 || sub.indexCount < 0)
            continue;
        Material* slotMaterial = material;
        if (sub.materialIndex >= 0 && u32(sub.materialIndex) < materialCount && materials != nullptr &&
            materials[sub.materialIndex] != nullptr)
            slotMaterial = materials[sub.materialIndex];
        if (split && MaterialCategory(slotMaterial, faded) != record->category)
            continue;
        out.PushBack(DepthLikeRange{slotMaterial, u32(sub.indexStart), u32(sub.indexCount), false});
    }
    // Ranges from a level of detail, or a list that left sub-meshes out, are
    // drawn as they are: the whole mesh would draw the ones left out.
    if (lodSelected || out.IsEmpty() || out.Size() != subMeshes.Size())
        return;
    DepthLikeConfig const first = DepthLikeFor(ctx, out[0].material, instanced, pick);
    bool needsMaterial = first.needsMaterial;
    bool equal = true;
    for (usize i = 1; i < out.Size(); ++i)
    {
        if (out[i].material == out[0].material)
            continue;
        DepthLikeConfig const other = DepthLikeFor(ctx, out[i].material, instanced, pick);
        needsMaterial = needsMaterial || other.needsMaterial;
        equal = equal && other.config == first.config;
    }
    if (!needsMaterial && equal)
    {
        Material* const merged = out[0].material;
        out.Clear();
        out.PushBack(DepthLikeRange{merged, 0, 0, true});
    }
}

bool MeshRenderer::DepthLikeDraw(RenderRecordContext const& ctx, Material* material, bool instanced, bool pick,
                                 bool skinned, ResolvedDraw& draw)
{
    DepthLikeConfig chosen = DepthLikeFor(ctx, material, instanced, pick);
    auto skin = [skinned](PipelineConfig& config) {
        if (skinned)
        {
            config.vertexLayout = VertexLayoutType::SkinnedMesh;
            config.flags |= shaders::kFlagSkinned;
        }
    };
    skin(chosen.config);
    rhi::PipelineLayout* layout = instanced ? m_shadowInstancedLayout : m_shadowSingleLayout;
    rhi::BindGroup* group = nullptr;
    if (material != nullptr && chosen.needsMaterial)
    {
        rhi::BindGroupLayout* const materialLayout = m_materials.GetOrCreateLayout(*material);
        rhi::PipelineLayout* const masked = GetOrCreateShadowMaskedLayout(materialLayout, instanced);
        materials::MaterialInstance* const instance = masked != nullptr ? InstanceFor(material) : nullptr;
        group = instance != nullptr ? m_materials.PrepareInstance(*instance, materialLayout) : nullptr;
        if (group != nullptr)
        {
            layout = masked;
        }
        else
        {
            // Drawn as an opaque surface: the plain program without material effects.
            materials::CullModeConfig const cull = chosen.config.cull;
            chosen = DepthLikeFor(ctx, nullptr, instanced, pick);
            chosen.config.cull = cull;
            skin(chosen.config);
        }
    }
    rhi::RenderPipeline* const pipeline =
        m_pipelines.GetPipeline(chosen.config, layout, pick ? ctx.colorFormat : rhi::TextureFormat::Undefined);
    if (pipeline == nullptr)
        return false;
    draw.pipeline = pipeline;
    draw.bindGroups[2] = group;
    return true;
}

void MeshRenderer::EmitDepthLike(RenderRecordContext const& ctx, ResolvedDraw const& draw, GpuMesh const& gpuMesh,
                                 Span<DepthLikeRange const> ranges, bool instanced, bool pick, bool skinned,
                                 core::Array<ResolvedDraw>& out)
{
    u64 const indexBytes = gpuMesh.index32 ? 4 : 2;
    for (DepthLikeRange const& range : ranges)
    {
        if (!range.wholeMesh && u64(range.firstIndex) + range.indexCount > gpuMesh.indexCount)
            continue;
        ResolvedDraw candidate = draw;
        if (!DepthLikeDraw(ctx, range.material, instanced, pick, skinned, candidate))
            continue;
        if (!range.wholeMesh)
        {
            candidate.indexOffset = gpuMesh.indexOffset + u64(range.firstIndex) * indexBytes;
            candidate.indexCount = range.indexCount;
        }
        out.PushBack(candidate);
    }
}

void MeshRenderer::ResolveDepthLike(RenderRecordContext const& ctx, Span<DrawItem const> items,
                                    core::Array<ResolvedDraw>& out, bool pick)
{
    if (items.IsEmpty() || !m_frameReady)
        return;
    DynamicUniformRing::SlotRange const viewSlot = m_shadowViewRing.Allocate();
    if (!viewSlot.ok)
        return;
    MeshShadowViewConstants const constants =
        MakeShadowViewConstants(ctx.viewProjection, ctx.cameraPosition, ctx.timeSeconds, ctx.view != nullptr, pick);
    std::memcpy(viewSlot.cpu, &constants, sizeof(constants));
    u32 const viewOffset = viewSlot.byteOffset;
    u16 const self = RendererId();

    u64 i = 0;
    while (i < items.Size())
    {
        auto const& record = *static_cast<MeshRenderData const*>(items[i].data);
        if (record.rendererId != self)
        {
            ++i;
            continue;
        }
        if (record.multiMesh)
        {
            if (GpuMesh const* gpuMesh = m_meshCache.GetOrUpload(record.mesh))
                ResolveMultiMeshDepth(ctx, viewOffset, static_cast<MultiMeshRenderData const&>(record), *gpuMesh, out,
                                      pick);
            ++i;
            continue;
        }
        bool const skinned = IsSkinnedRecord(record);
        GpuMesh const* const gpuMesh = m_meshCache.GetOrUpload(record.mesh);
        // Each record is read once: a batch's instances go into the rings'
        // free slots as the walk meets them, taken once its size is known.
        // With motion matrices the previous-world table may only be touched
        // for batches that are drawn, so those are written afterwards.
        bool const stream = gpuMesh != nullptr && !(ctx.instanceSharing && ctx.gbufferOutputs);
        bool const instanceSkinned = skinned && record.mesh != nullptr && record.mesh->IsSkinned() &&
                                     gpuMesh != nullptr && gpuMesh->skinBuffer != nullptr;
        MeshInstanceData* streamData = nullptr;
        MeshInstanceOffsets* streamWords = nullptr;
        u32 streamFirst = 0;
        u32 streamRoom = 0;
        // The forward batch from the same item is found on the way: it keeps
        // to the records a depth batch joins and besides needs the same fade
        // state and no overrides (a transparent first record never batches).
        bool const faded = record.fade > 0.0f;
        u64 forwardEnd = record.category != 2 && record.overrideCount == 0 ? 0 : i + 1;
        // The walks stay inside the items: unchecked reads.
        u64 const end = items.Size();
        DrawItem const* const all = items.Data();
        auto const itemAt = [all](u64 at) -> MeshRenderData const& {
            return *static_cast<MeshRenderData const*>(all[at].data);
        };
        auto const joins = [&](MeshRenderData const& next) {
            return next.rendererId == self && !next.multiMesh && next.mesh == record.mesh &&
                   next.material == record.material && next.materialCount == record.materialCount &&
                   IsSkinnedRecord(next) == skinned && next.splitByCategory == record.splitByCategory &&
                   (record.materialCount == 0 || next.SameSubmeshMaterials(record));
        };
        u64 j = i + 1;
        // Runs from `j` while items join, up to `stop`, passing each to
        // `write` by its place in the batch; true when an item that does not
        // join ended the batch.
        auto const walk = [&](u64 stop, auto const& write) {
            for (; j < stop; ++j)
            {
                if (j + kWalkPrefetch < end)
                {
                    PrefetchBatchFields(all[j + kWalkPrefetch].data);
                    if (stream)
                        PrefetchInstanceFields(&itemAt(j + kWalkPrefetch));
                }
                MeshRenderData const& next = itemAt(j);
                if (!joins(next))
                    return true;
                if (forwardEnd == 0 && ((next.fade > 0.0f) != faded || next.overrideCount != 0))
                    forwardEnd = j;
                write(u32(j - i), next);
            }
            return false;
        };
        if (stream && j < end && joins(itemAt(j)))
        {
            // A second item makes it a batch: the first goes in with it.
            u32 instanceRoom = 0;
            u32 offsetsRoom = 0;
            DynamicUniformRing::SlotRange const instances = m_instanceRing.PeekFree(instanceRoom);
            DynamicUniformRing::SlotRange const offsets = m_offsetsRing.PeekFree(offsetsRoom);
            if (instances.ok && offsets.ok)
            {
                streamData = reinterpret_cast<MeshInstanceData*>(instances.cpu);
                streamWords = reinterpret_cast<MeshInstanceOffsets*>(offsets.cpu);
                streamFirst = instances.firstSlot;
                streamRoom = instanceRoom < offsetsRoom ? instanceRoom : offsetsRoom;
                WriteDepthInstance(streamData, streamWords, streamFirst, 0, record, instanceSkinned, pick, false);
            }
        }
        bool ended = false;
        if (streamData != nullptr)
        {
            // The items the free slots hold are written as the walk meets
            // them; most batches have neither a palette nor pick words.
            u64 const roomEnd = i + streamRoom < end ? i + streamRoom : end;
            bool const aligned =
                ((reinterpret_cast<std::uintptr_t>(streamData) | reinterpret_cast<std::uintptr_t>(streamWords)) &
                 15) == 0;
            if (!instanceSkinned && !pick && aligned)
            {
                MeshInstanceData* data = streamData + 1;
                MeshInstanceOffsets* words = streamWords + 1;
                u32 slot = streamFirst + 1;
                ended = walk(roomEnd, [&](u32, MeshRenderData const& next) {
                    WritePlainDepthInstance(data++, words++, slot++, next);
                });
                // The streamed stores are ordered before the submit that
                // hands them to the device.
                _mm_sfence();
            }
            else
                ended = walk(roomEnd, [&](u32 k, MeshRenderData const& next) {
                    WriteDepthInstance(streamData, streamWords, streamFirst, k, next, instanceSkinned, pick, false);
                });
        }
        if (!ended)
            walk(end, [](u32, MeshRenderData const&) {});
        if (gpuMesh != nullptr)
        {
            if (j - i == 1)
                ResolveDepthSingle(ctx, viewOffset, record, *gpuMesh, out, pick);
            else
                ResolveDepthInstanced(ctx, viewOffset, items, i, u32(j - i), *gpuMesh, out, pick,
                                      streamData != nullptr && u32(j - i) <= streamRoom);
        }
        // A batch that ended on a record of another renderer or one it cannot
        // join ends the forward batch there too; one that reached the end of
        // these items may go on in the forward pass's longer run.
        if (ctx.instanceSharing && j - i > 1)
            if (InstShare* share = m_instShares.Find(InstShareKey(ctx.view, &record)))
            {
                share->forwardFirst = items.Data() + i;
                share->forwardCount = u32((forwardEnd == 0 ? j : forwardEnd) - i);
                share->forwardOpen = forwardEnd == 0 && j == items.Size();
            }
        i = j;
    }
}

void MeshRenderer::ResolveDepthSingle(RenderRecordContext const& ctx, u32 viewOffset, MeshRenderData const& record,
                                      GpuMesh const& gpuMesh, core::Array<ResolvedDraw>& out, bool pick)
{
    bool const skinned = DrawsSkinned(record, gpuMesh);
    DynamicUniformRing::SlotRange const slot = m_objectRing.Allocate();
    if (!slot.ok)
        return;
    MeshObjectConstants constants;
    constants.world = record.world;
    constants.previousWorld = record.world;
    constants.tint = record.color;
    constants.boneBase = BoneBaseOf(record, skinned, nullptr);
    constants.pickWords[0] = PickLowWord(record.entity);
    constants.pickWords[1] = PickHighWord(record.entity);
    std::memcpy(slot.cpu, &constants, sizeof(constants));

    ResolvedDraw const draw =
        MeshDraw(gpuMesh, m_shadowViewGroup, viewOffset, m_objectGroup, slot.byteOffset, skinned, {}, 1);

    bool const lod = record.mesh != nullptr && record.mesh->lodCount >= 2;
    DepthLikeRanges(ctx, record.material, record.materials, record.materialCount, DepthLikeSubMeshes(ctx, record, lod),
                    lod, false, pick, m_depthRanges, &record);
    EmitDepthLike(ctx, draw, gpuMesh, Span<DepthLikeRange const>(m_depthRanges), false, pick, skinned, out);
}

void MeshRenderer::ResolveDepthInstanced(RenderRecordContext const& ctx, u32 viewOffset, Span<DrawItem const> items,
                                         u64 first, u32 count, GpuMesh const& gpuMesh, core::Array<ResolvedDraw>& out,
                                         bool pick, bool written)
{
    auto const& record = *static_cast<MeshRenderData const*>(items[first].data);
    bool const skinned = IsSkinnedRecord(record) && record.mesh != nullptr && record.mesh->IsSkinned() &&
                         gpuMesh.skinBuffer != nullptr;
    DynamicUniformRing::SlotRange const instances = m_instanceRing.AllocateRange(count);
    DynamicUniformRing::SlotRange const offsets =
        instances.ok ? m_offsetsRing.AllocateRange(count) : DynamicUniformRing::SlotRange{};
    if (!instances.ok || !offsets.ok)
    {
        WarnInstanceRingFull("depth/shadow", count, m_instanceRing.FrameAllocatedSlots());
        return;
    }
    bool const motion = ctx.instanceSharing && ctx.gbufferOutputs;
    auto* data = reinterpret_cast<MeshInstanceData*>(instances.cpu);
    auto* words = reinterpret_cast<MeshInstanceOffsets*>(offsets.cpu);
    for (u32 k = 0; k < count && !written; ++k)
    {
        // The records a few ahead and their ring slots: the walk is bound by
        // memory, not by its few instructions.
        if (k + u32(kWalkPrefetch) < count)
            PrefetchInstanceFields(static_cast<MeshRenderData const*>(items[first + k + u32(kWalkPrefetch)].data));
        WriteDepthInstance(data, words, instances.firstSlot, k,
                           *static_cast<MeshRenderData const*>(items[first + k].data), skinned, pick, motion);
    }
    if (ctx.instanceSharing)
        m_instShares.InsertOrAssign(InstShareKey(ctx.view, &record), InstShare{offsets.byteOffset, count});

    ResolvedDraw const draw = MeshDraw(gpuMesh, m_shadowViewGroup, viewOffset, m_instanceGroup, {}, skinned,
                                       {m_offsetsRing.Buffer(), offsets.byteOffset}, count);

    bool const lod = record.mesh != nullptr && record.mesh->lodCount >= 2;
    DepthLikeRanges(ctx, record.material, record.materials, record.materialCount, DepthLikeSubMeshes(ctx, record, lod),
                    lod, true, pick, m_depthRanges, &record);
    EmitDepthLike(ctx, draw, gpuMesh, Span<DepthLikeRange const>(m_depthRanges), true, pick, skinned, out);
}

// Inlined into both walks that write instances: it runs once per instance.
[[gnu::always_inline]] inline void MeshRenderer::WriteDepthInstance(MeshInstanceData* data, MeshInstanceOffsets* words,
                                                                    u32 firstSlot, u32 k, MeshRenderData const& item,
                                                                    bool skinned, bool pick, bool motion)
{
    if (motion)
        WriteInstanceData(&data[k], item.world, PrevWorldFor(item.entity, item.world), item.color);
    else
        WriteInstanceData(&data[k], item.world, item.color);
    // Word by word from registers: a record put together on the stack and
    // copied whole is read back before its parts' stores can forward to it.
    // Most records have no palette; the pick words replace the previous bone base.
    u32 bone = 0;
    u32 third = 0;
    u32 fourth = 0;
    if (skinned)
    {
        u32 previousBone = 0;
        bone = BoneBaseOf(item, true, &previousBone);
        third = previousBone;
    }
    if (pick)
    {
        third = PickHighWord(item.entity);
        fourth = PickLowWord(item.entity);
    }
    u32 const slot = firstSlot + k;
    auto* const to = reinterpret_cast<char*>(&words[k]);
    std::memcpy(to, &slot, 4);
    std::memcpy(to + 4, &bone, 4);
    std::memcpy(to + 8, &third, 4);
    std::memcpy(to + 12, &fourth, 4);
}

// The same without a palette or pick words: the offsets are the slot and
// three zero words. The stores stream past the caches: this thread does not
// read the slots again, and a line stored whole need not be read in first
// (the rings' lines were last read by the device, and a frame's instances
// are more than the caches keep).
[[gnu::always_inline]] inline void MeshRenderer::WritePlainDepthInstance(MeshInstanceData* data,
                                                                         MeshInstanceOffsets* words, u32 slot,
                                                                         MeshRenderData const& item)
{
    static_assert(sizeof(MeshInstanceData) % 16 == 0 && offsetof(MeshInstanceData, previousWorld) == 64 &&
                  offsetof(MeshInstanceData, tint) == 128);
    auto const* const world = reinterpret_cast<float const*>(&item.world);
    __m128 const rows[4] = {_mm_loadu_ps(world), _mm_loadu_ps(world + 4), _mm_loadu_ps(world + 8),
                            _mm_loadu_ps(world + 12)};
    __m128 const tint = _mm_loadu_ps(reinterpret_cast<float const*>(&item.color));
    auto* const to = reinterpret_cast<float*>(data);
    for (int row = 0; row < 4; ++row)
        _mm_stream_ps(to + 4 * row, rows[row]);
    for (int row = 0; row < 4; ++row)
        _mm_stream_ps(to + 16 + 4 * row, rows[row]);
    _mm_stream_ps(to + 32, tint);
    _mm_stream_si128(reinterpret_cast<__m128i*>(words), _mm_cvtsi32_si128(int(slot)));
}

void MeshRenderer::ResolveMultiMeshDepth(RenderRecordContext const& ctx, u32 viewOffset,
                                         MultiMeshRenderData const& record, GpuMesh const& gpuMesh,
                                         core::Array<ResolvedDraw>& out, bool pick)
{
    MultiMeshSet const* set = m_multiMeshSets.Find(record.setKey);
    if (set == nullptr || set->current == nullptr || set->instanceCount == 0)
        return;
    rhi::Buffer* const offsets = pick ? set->pickOffsets : set->offsets;
    bool const skinned = set->skinned && set->offsets != nullptr && offsets != nullptr &&
                         gpuMesh.skinBuffer != nullptr && m_boneSlots.Find(record.palette) != nullptr &&
                         record.mesh != nullptr && JointsFitPalette(*record.mesh, record.bonesPerPose);
    rhi::Buffer* const ramp = pick ? m_pickRamp : m_ramp;
    if (!skinned && ramp == nullptr)
        return;
    ResolvedDraw::VertexBinding const instances =
        skinned ? ResolvedDraw::VertexBinding{offsets, set->offsetsByteOffset} : ResolvedDraw::VertexBinding{ramp, 0};
    ResolvedDraw const draw =
        MeshDraw(gpuMesh, m_shadowViewGroup, viewOffset, set->current, {}, skinned, instances, set->instanceCount);

    bool const lod = record.mesh != nullptr && record.mesh->lodCount >= 2;
    DepthLikeRanges(ctx, record.material, record.materials, record.materialCount, DepthLikeSubMeshes(ctx, record, lod),
                    lod, true, pick, m_depthRanges, &record);
    EmitDepthLike(ctx, draw, gpuMesh, Span<DepthLikeRange const>(m_depthRanges), true, pick, skinned, out);
}

} // namespace foundation::render
