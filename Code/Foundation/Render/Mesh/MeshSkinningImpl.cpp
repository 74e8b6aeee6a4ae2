// Per-frame GPU data prepared before any pass records: bone palettes copied
// once per frame into one device buffer through the staging ring, and the
// persistent instance sets of multi-mesh records with their per-instance bone
// offsets.
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Mesh/MeshRenderer.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"

#include <cstring>

namespace foundation::render
{

using core::i64;
using rhi::BufferUsage;
using rhi::ResourceState;

namespace
{

// A remainder in 0 to divisor - 1 for any sign of the value (divisor >= 1).
u32 NonNegativeRemainder(i32 value, u32 divisor) noexcept
{
    // Widening keeps the smallest i32 and divisors past the i32 range correct. The remainder takes
    // the sign of the value: -1 over 4 gives -1, which the next line lifts to 3.
    i64 const remainder = i64(value) % i64(divisor);
    return u32(remainder < 0 ? remainder + i64(divisor) : remainder);
}

// A size of zero is refused before the device is asked, and out is null after a failure.
bool CreateHostBuffer(rhi::Device& device, u64 size, BufferUsage usage, StringView label, rhi::Buffer*& out)
{
    out = nullptr;
    if (size == 0)
        return false;
    rhi::BufferDesc desc;
    desc.size = size;
    desc.usage = usage;
    desc.memory = rhi::MemoryLocation::CpuToGpu;
    desc.label = label;
    if (device.CreateBuffer(desc, out) != core::ErrorCode::Ok)
    {
        out = nullptr;
        return false;
    }
    return true;
}

} // namespace

// Sorts this renderer's mesh records into two lists of borrowed pointers, so the scenes must stay
// alive and unchanged until the frame's uploads are done. A multi-mesh record goes to its own list
// even when it carries skin matrices.
void MeshRenderer::CollectFrameRecords(Span<ExtractedScene const* const> scenes)
{
    m_frameMultiMeshes.Clear();
    m_frameSkinnedRecords.Clear();
    u16 const self = RendererId();
    for (ExtractedScene const* scene : scenes)
    {
        if (scene == nullptr)
            continue;
        Span<RenderData* const> const items = scene->Items();
        // The span its producer vouched for holds neither kind.
        u64 const plainFirst = scene->PlainMeshesFirst();
        u64 const plainEnd = scene->PlainMeshesEnd();
        for (u64 i = 0; i < items.Size(); ++i)
        {
            // Jumps over the plain span in one step: for a span from 3 to 10, i becomes 9 and the
            // loop's increment lands on 10. The second test keeps an empty span from moving i
            // backwards or wrapping it below zero.
            if (i == plainFirst && plainEnd > plainFirst)
            {
                i = plainEnd - 1;
                continue;
            }
            if (i + kWalkPrefetch < items.Size() && items[i + kWalkPrefetch] != nullptr)
                PrefetchCollectedFields(items[i + kWalkPrefetch]);
            RenderData const* const data = items[i];
            if (data == nullptr || data->isMesh == 0 || data->rendererId != self)
                continue;
            auto const& record = *static_cast<MeshRenderData const*>(data);
            if (record.multiMesh)
                m_frameMultiMeshes.PushBack(static_cast<MultiMeshRenderData const*>(&record));
            // The palette fields first: most records have none, and the mesh
            // is only looked at for those that do.
            else if (record.skinMatrices != nullptr && record.skinMatrixCount != 0 && record.mesh != nullptr &&
                     record.mesh->IsSkinned())
                m_frameSkinnedRecords.PushBack(&record);
        }
    }
}

// The order matters: records are collected, instance sets are brought up to date, palettes are
// packed and copied, and the offset records come last because they need the final bone slots. A
// return before the copy leaves m_boneSlots empty, so a lookup finds no palette instead of a stale
// one.
void MeshRenderer::UploadSkinning(Span<ExtractedScene const* const> scenes, rhi::CommandEncoder& encoder)
{
    m_boneSlots.Clear();
    m_skinnedRefs.Clear();
    if (!m_frameReady)
        return;
    CollectFrameRecords(scenes);
    UploadMultiMeshes();
    // Done ahead of the return for an empty scene list, so the placeholders become readable even
    // in a frame without scenes.
    if (!m_placeholdersTransitioned)
    {
        for (rhi::Texture* depth : {m_dummyShadow, m_dummyAtlas})
            if (depth != nullptr)
                encoder.TransitionTexture(depth, ResourceState::Undefined, ResourceState::DepthRead);
        for (rhi::Texture* colour : {m_dummyCube, m_dummyBrdf, m_dummyProbeCube})
            if (colour != nullptr)
                encoder.TransitionTexture(colour, ResourceState::Undefined, ResourceState::ShaderRead);
        m_placeholdersTransitioned = true;
    }
    if (scenes.IsEmpty())
        return;

    // Plain records first, then multi-mesh records; each palette once.
    u64 total = 0;
    // Palettes are told apart by address: records sharing one are charged once, and the first of
    // them fixes its count and previous palette. The slot stored here is a placeholder until the
    // copy loop fills it. A palette of 60 matrices adds 120 to the total, half of it for the
    // previous pose.
    auto add = [&](Float4x4 const* palette, Float4x4 const* previous, u64 count) {
        if (m_boneSlots.Find(palette) != nullptr)
            return;
        m_boneSlots.InsertOrAssign(palette, BoneSlot{});
        m_skinnedRefs.PushBack(SkinnedRef{palette, previous, u32(count), true});
        total += 2 * count;
    };
    for (MeshRenderData const* record : m_frameSkinnedRecords)
        add(record->skinMatrices, record->prevSkinMatrices, record->skinMatrixCount);
    for (MultiMeshRenderData const* multi : m_frameMultiMeshes)
    {
        MultiMeshRenderData const& record = *multi;
        if (record.mesh == nullptr || !record.mesh->IsSkinned() || record.palette == nullptr ||
            record.poseCount == 0 || record.bonesPerPose == 0)
            continue;
        // In 64 bits: a palette past the pool's limit is left out instead of wrapping under it.
        u64 const count = u64(record.poseCount) * record.bonesPerPose;
        if (2 * count <= kBonePoolMaxSlots)
            add(record.palette, record.prevPalette, count);
    }
    if (total == 0)
    {
        m_boneSlots.Clear();
        return;
    }
    if (total > m_boneStagingRing.SlotsPerFrame())
    {
        // The 64-bit total is held against the limit before it is narrowed, so a huge sum can't
        // pass as a small one.
        if (total > kBonePoolMaxSlots || !GrowBonePool(u32(total)))
        {
            m_boneSlots.Clear();
            return;
        }
    }
    DynamicUniformRing::SlotRange const range = m_boneStagingRing.AllocateRange(u32(total));
    if (!range.ok)
    {
        m_boneSlots.Clear();
        return;
    }
    // Counts slots from the start of the range. With firstSlot 512 and palettes of 20 and 30
    // matrices, the first gets slots 512 and 532, s moves to 40, and the second gets 552 and 582.
    u32 s = 0;
    for (SkinnedRef const& ref : m_skinnedRefs)
    {
        u64 const bytes = u64(ref.matrixCount) * sizeof(Float4x4);
        std::memcpy(range.cpu + u64(s) * sizeof(Float4x4), ref.palette, bytes);
        BoneSlot& slot = *m_boneSlots.Find(ref.palette);
        if (ref.hasPrevious)
        {
            // Without a previous palette the current one is copied twice, so both poses agree and
            // the bones show no motion.
            Float4x4 const* previous = ref.previousPalette != nullptr ? ref.previousPalette : ref.palette;
            std::memcpy(range.cpu + u64(s + ref.matrixCount) * sizeof(Float4x4), previous, bytes);
            slot = BoneSlot{range.firstSlot + s, range.firstSlot + s + ref.matrixCount};
            s += 2 * ref.matrixCount;
        }
        else
        {
            slot = BoneSlot{range.firstSlot + s, range.firstSlot + s};
            s += ref.matrixCount;
        }
    }
    // Both buffers use the same byte offset, since EnsureBoneDevice sizes the device buffer like
    // the ring. The ring's slot numbers therefore index the device buffer unchanged.
    encoder.CopyBufferToBuffer(m_boneStagingRing.Buffer(), range.byteOffset, m_boneDevice, range.byteOffset,
                               total * sizeof(Float4x4));
    encoder.TransitionBuffer(m_boneDevice, ResourceState::CopyDst, ResourceState::ShaderRead);
    FillSkinnedMultiMeshOffsets();
}

// Replaces the device buffer when its size differs from the ring's. m_boneGeneration goes up with
// each new buffer, which marks anything built over the old one as outdated.
bool MeshRenderer::EnsureBoneDevice()
{
    u64 const capacity = m_boneStagingRing.ByteCapacity();
    if (m_boneDevice != nullptr && m_boneDeviceBytes == capacity)
        return true;
    RetireOrDrainBuffer(m_boneDevice);
    m_boneDeviceBytes = 0;
    rhi::BufferDesc desc;
    desc.size = capacity;
    desc.usage = BufferUsage::CopyDst | BufferUsage::StorageRead;
    desc.memory = rhi::MemoryLocation::GpuOnly;
    desc.label = u8"mesh.bones.device";
    if (capacity == 0 || m_device.CreateBuffer(desc, m_boneDevice) != core::ErrorCode::Ok)
    {
        m_boneDevice = nullptr;
        return false;
    }
    m_boneDeviceBytes = capacity;
    ++m_boneGeneration;
    return true;
}

// Grows the pool in the middle of a frame. The ring is resized first because the device buffer
// takes its size from it, and is set to the current frame before UploadSkinning allocates from it.
bool MeshRenderer::GrowBonePool(u32 slotsNeeded)
{
    if (slotsNeeded > kBonePoolMaxSlots)
        return false;
    u32 slots = m_bonePoolSlots > kBonePoolInitialSlots ? m_bonePoolSlots : kBonePoolInitialSlots;
    // Doubles until the need is met: 1000 slots become 4000 for a need of 3000. Capping at half
    // the limit before doubling keeps the product from passing the limit or wrapping.
    while (slots < slotsNeeded)
        slots = (slots < kBonePoolMaxSlots / 2 ? slots : kBonePoolMaxSlots / 2) * 2;
    m_bonePoolSlots = slots;
    if (!m_boneStagingRing.Reserve(slots))
        return false;
    m_boneStagingRing.BeginFrame(m_frameIndex);
    // The shadow-view group was made in PrepareFrame over the old device
    // buffer; this frame's depth-like draws must read the new one.
    return EnsureBoneDevice() && EnsureShadowViewBindGroup();
}

// Stale sets are dropped before this frame's records are looked at, so a set that comes back too
// late is built afresh. When no record has an instance, or the ramps can't be made, the remaining
// sets are left untouched.
void MeshRenderer::UploadMultiMeshes()
{
    ++m_multiMeshTick;
    EvictStaleMultiMeshSets();
    u32 largest = 0;
    for (MultiMeshRenderData const* record : m_frameMultiMeshes)
        largest = record->instanceCount > largest ? record->instanceCount : largest;
    if (largest == 0 || !EnsureRamp(largest))
        return;
    for (MultiMeshRenderData const* record : m_frameMultiMeshes)
        EnsureMultiMeshSet(*record);
}

void MeshRenderer::ReleaseRamps()
{
    RetireOrDrainBuffer(m_ramp);
    RetireOrDrainBuffer(m_pickRamp);
    m_rampCapacity = 0;
}

// A ramp numbers the instances and leaves their bone offsets at zero: record 5 is {5, 0, 0, 0}.
// Its contents depend on no frame or set, so it is written once and replaced when a larger count
// comes.
bool MeshRenderer::EnsureRamp(u32 count)
{
    if (m_ramp != nullptr && m_pickRamp != nullptr && m_rampCapacity >= count)
        return true;
    ReleaseRamps();
    auto make = [&](StringView label, rhi::Buffer*& ramp) {
        if (!CreateHostBuffer(m_device, u64(count) * sizeof(MeshInstanceOffsets),
                              BufferUsage::Vertex | BufferUsage::CopyDst, label, ramp))
            return false;
        auto* records = static_cast<MeshInstanceOffsets*>(ramp->Map());
        if (records == nullptr)
        {
            m_device.DestroyBuffer(ramp);
            ramp = nullptr;
            return false;
        }
        for (u32 i = 0; i < count; ++i)
            records[i] = MeshInstanceOffsets{{i, 0, 0, 0}};
        ramp->Unmap();
        return true;
    };
    if (!make(u8"mesh.multimesh.ramp", m_ramp) || !make(u8"mesh.multimesh.pick-ramp", m_pickRamp))
    {
        // A first ramp made before the second failed stays, but this makes the next call rebuild
        // both.
        m_rampCapacity = 0;
        return false;
    }
    m_rampCapacity = count;
    return true;
}

// Brings one record's persistent set up to date. Buffers and groups are rebuilt when the set must
// grow, the header is rewritten on each call that gets that far, and instances are copied when
// slot t is out of date.
void MeshRenderer::EnsureMultiMeshSet(MultiMeshRenderData const& record)
{
    MultiMeshSet* set = m_multiMeshSets.Find(record.setKey);
    if (set == nullptr)
        set = &m_multiMeshSets.InsertOrAssign(record.setKey, MultiMeshSet{});
    set->lastUsedTick = m_multiMeshTick;
    u32 const slots = m_framesInFlight < kMaxSetSlots ? m_framesInFlight : kMaxSetSlots;
    u32 const t = m_frameIndex % slots;
    // This many records are copied below, so record.instances, and record.colors when set, must
    // hold the larger of the count and the capacity.
    u32 const n = record.instanceCount > record.instanceCapacity ? record.instanceCount : record.instanceCapacity;

    if (set->instances == nullptr || set->capacity < n)
    {
        for (rhi::BindGroup*& group : set->groups)
        {
            if (group == nullptr)
                continue;
            if (m_retireQueue != nullptr)
                m_retireQueue->Retire(group);
            else
            {
                m_device.WaitIdle();
                m_device.DestroyBindGroup(group);
            }
            group = nullptr;
        }
        set->current = nullptr;
        RetireOrDrainBuffer(set->instances);
        set->capacity = 0;
        // Sixteen records of 144 bytes keep every frame slot's region 256-byte aligned.
        u32 const capacity = n == 0 ? 16 : (n + 15) / 16 * 16;
        u64 const region = u64(capacity) * sizeof(MeshInstanceData);
        if (!CreateHostBuffer(m_device, region * slots, BufferUsage::StorageRead | BufferUsage::CopyDst,
                              u8"mesh.multimesh.instances", set->instances))
            return;
        if (set->instanceSet == nullptr &&
            !CreateHostBuffer(m_device, 1024, BufferUsage::Uniform | BufferUsage::CopyDst,
                              u8"mesh.multimesh.instance-set", set->instanceSet))
            return;
        // Group k sees its own slot in both buffers: with a capacity of 32, group 2 starts at byte
        // 9216 of the instances and byte 512 of the headers.
        for (u32 k = 0; k < slots; ++k)
        {
            rhi::BindGroupEntry const entries[] = {
                rhi::BindGroupEntry::BufferEntry(set->instances, u64(k) * region, region),
                rhi::BindGroupEntry::BufferEntry(set->instanceSet, u64(k) * 256, sizeof(GpuInstanceSet))};
            rhi::BindGroupDesc desc;
            desc.layout = m_instanceLayout;
            desc.entries = core::Span<rhi::BindGroupEntry const>(entries, 2);
            if (m_device.CreateBindGroup(desc, set->groups[k]) != core::ErrorCode::Ok)
            {
                set->groups[k] = nullptr;
                for (rhi::BindGroup*& group : set->groups)
                    if (group != nullptr)
                        m_device.DestroyBindGroup(group);
                m_device.DestroyBuffer(set->instances);
                set->instances = nullptr;
                return;
            }
        }
        set->capacity = capacity;
        // The new buffer holds no instances yet, so each slot is marked empty and gets a full copy
        // on its next turn.
        for (u32 k = 0; k < kMaxSetSlots; ++k)
            set->uploadedRevision[k] = set->uploadedCount[k] = 0;
    }

    set->instanceCount = record.instanceCount;
    set->current = set->groups[t];
    if (auto* mapped = static_cast<u8*>(set->instanceSet->Map()))
    {
        GpuInstanceSet header;
        header.fadeRange = record.fadeRange;
        header.instanceCount = n > 1 ? n : 1;
        header.pickLow = PickLowWord(record.entity);
        header.pickHigh = PickHighWord(record.entity);
        std::memcpy(mapped + u64(t) * 256, &header, sizeof(header));
        set->instanceSet->Unmap();
    }
    // Each slot remembers what it last received, so a change is copied once per slot. With 3 slots
    // and a new revision at frame 10, slots 1, 2 and 0 are refreshed at frames 10, 11 and 12, and
    // frame 13 copies nothing.
    if ((set->uploadedRevision[t] != record.revision || set->uploadedCount[t] < n) && record.instances != nullptr)
    {
        if (auto* mapped = static_cast<u8*>(set->instances->Map()))
        {
            auto* data = reinterpret_cast<MeshInstanceData*>(mapped) + u64(set->capacity) * t;
            for (u32 k = 0; k < n; ++k)
            {
                MeshInstanceData instance;
                instance.world = record.instances[k];
                instance.previousWorld = record.instances[k];
                instance.tint = record.colors != nullptr ? record.colors[k] : record.color;
                std::memcpy(&data[k], &instance, sizeof(instance));
            }
            set->instances->Unmap();
            set->uploadedRevision[t] = record.revision;
            set->uploadedCount[t] = n;
        }
    }

    if (record.palette == nullptr || record.poseCount == 0)
    {
        set->skinned = false;
        return;
    }
    set->skinned = record.bonesPerPose != 0;
    if (!set->skinned)
        return;
    if (set->offsets != nullptr && set->pickOffsets != nullptr && set->offsetsCapacity >= record.instanceCount)
        return;
    RetireOrDrainBuffer(set->offsets);
    RetireOrDrainBuffer(set->pickOffsets);
    set->offsetsCapacity = 0;
    // One region per frame in flight: 3 frames and 100 instances need 300 records. With no
    // instances the size is zero and no buffer is made.
    u64 const bytes = u64(m_framesInFlight) * record.instanceCount * sizeof(MeshInstanceOffsets);
    if (!CreateHostBuffer(m_device, bytes, BufferUsage::Vertex | BufferUsage::CopyDst, u8"mesh.multimesh.offsets",
                          set->offsets) ||
        !CreateHostBuffer(m_device, bytes, BufferUsage::Vertex | BufferUsage::CopyDst,
                          u8"mesh.multimesh.pick-offsets", set->pickOffsets))
    {
        RetireOrDrainBuffer(set->offsets);
        RetireOrDrainBuffer(set->pickOffsets);
        return;
    }
    set->offsetsCapacity = record.instanceCount;
}

// Writes this frame's region of offsets for the skinned records whose palette got a bone slot. It
// is redone with each upload because the ring may place a palette elsewhere.
void MeshRenderer::FillSkinnedMultiMeshOffsets()
{
    for (MultiMeshRenderData const* multi : m_frameMultiMeshes)
    {
        MultiMeshRenderData const& record = *multi;
        if (record.palette == nullptr || record.poseCount == 0 || record.bonesPerPose == 0)
            continue;
        MultiMeshSet* set = m_multiMeshSets.Find(record.setKey);
        BoneSlot const* bones = m_boneSlots.Find(record.palette);
        if (set == nullptr || set->offsets == nullptr || set->offsetsCapacity == 0 || bones == nullptr)
            continue;
        auto* offsets = static_cast<MeshInstanceOffsets*>(set->offsets->Map());
        if (offsets == nullptr)
            continue;
        auto* pickOffsets =
            set->pickOffsets != nullptr ? static_cast<MeshInstanceOffsets*>(set->pickOffsets->Map()) : nullptr;
        u64 const base = u64(m_frameIndex % m_framesInFlight) * set->offsetsCapacity;
        // The number of variations stored side by side for one phase step. A variationCount
        // outside 1 to poseCount falls back to poseCount, which leaves a single step, so the phase
        // has no effect and the variation alone picks the pose.
        u32 const groups =
            record.variationCount >= 1 && record.variationCount <= record.poseCount ? record.variationCount
                                                                                    : record.poseCount;
        u32 const posesPerGroup = record.poseCount / groups;
        u32 const count = record.instanceCount < set->offsetsCapacity ? record.instanceCount : set->offsetsCapacity;
        for (u32 i = 0; i < count; ++i)
        {
            i32 const phase = record.phases != nullptr ? record.phases[i] : 0;
            // With 12 poses and 4 variations there are 3 phase steps: phase 5 wraps to 2 and gives
            // 8, and variation 1 makes it pose 9. At 50 bones per pose that is matrix 450 of the
            // palette. The highest pose is 8 + 3 = 11, still inside it.
            u64 pose = u64(NonNegativeRemainder(phase, posesPerGroup)) * groups;
            // The modes carry the values of PoseAssignment. Explicit without a variations array
            // falls through to the hash, and Unison adds nothing, so its instances differ by phase
            // alone.
            if (record.variationMode == 2 && record.variations != nullptr)
                pose += NonNegativeRemainder(record.variations[i], groups);
            else if (record.variationMode == 1)
                pose += i % groups;
            else if (record.variationMode != 3)
                pose += core::Fmix64(i) % groups;
            u32 const offset = u32(pose * record.bonesPerPose);
            // The previous palette has the same layout, so one offset serves both poses.
            offsets[base + i] = MeshInstanceOffsets{{i, bones->first + offset, bones->previousFirst + offset, 0}};
            if (pickOffsets != nullptr)
                pickOffsets[base + i] = MeshInstanceOffsets{{i, bones->first + offset, 0, 0}};
        }
        set->offsets->Unmap();
        if (pickOffsets != nullptr)
            set->pickOffsets->Unmap();
        set->offsetsByteOffset = u32(base * sizeof(MeshInstanceOffsets));
    }
}

// Keys are gathered first because removing entries during the walk would disturb the map. Each set
// gives up its GPU objects before its entry, which holds their handles, is removed.
void MeshRenderer::EvictStaleMultiMeshSets()
{
    core::Array<u64> stale(m_allocator);
    for (auto const& entry : m_multiMeshSets)
        if (m_multiMeshTick - entry.value.lastUsedTick > kMultiMeshEvictTicks)
            stale.PushBack(entry.key);
    for (u64 key : stale)
    {
        ReleaseMultiMeshSet(*m_multiMeshSets.Find(key));
        m_multiMeshSets.Remove(key);
    }
}

// Groups are given up before the buffers they point into. Without a retire queue the loop waits
// for the device once, however many groups there are.
void MeshRenderer::ReleaseMultiMeshSet(MultiMeshSet& set)
{
    bool waited = false;
    for (rhi::BindGroup*& group : set.groups)
    {
        if (group == nullptr)
            continue;
        if (m_retireQueue != nullptr)
            m_retireQueue->Retire(group);
        else
        {
            if (!waited)
                m_device.WaitIdle();
            waited = true;
            m_device.DestroyBindGroup(group);
        }
        group = nullptr;
    }
    RetireOrDrainBuffer(set.instances);
    RetireOrDrainBuffer(set.offsets);
    RetireOrDrainBuffer(set.pickOffsets);
    RetireOrDrainBuffer(set.instanceSet);
    set.current = nullptr;
    set.capacity = 0;
    set.offsetsCapacity = 0;
}

// Copies back the world matrix a frame slot holds, which may lag behind the record until that slot
// is refreshed. The index is checked against the padded capacity, not the instance count. With a
// capacity of 32, slot 1 and index 5 mean record 37, at byte 5328.
bool MeshRenderer::ReadMultiMeshInstance(u64 setKey, u32 frameSlot, u32 index, Float4x4& out) const
{
    MultiMeshSet const* set = m_multiMeshSets.Find(setKey);
    if (set == nullptr || frameSlot > 3 || set->instances == nullptr || index >= set->capacity)
        return false;
    auto const* mapped = static_cast<u8 const*>(set->instances->Map());
    if (mapped == nullptr)
        return false;
    std::memcpy(&out, mapped + (u64(frameSlot) * set->capacity + index) * sizeof(MeshInstanceData), sizeof(Float4x4));
    set->instances->Unmap();
    return true;
}

bool MeshRenderer::ReadMultiMeshInstanceTint(u64 setKey, u32 frameSlot, u32 index, core::Color& out) const
{
    MultiMeshSet const* set = m_multiMeshSets.Find(setKey);
    if (set == nullptr || frameSlot > 3 || set->instances == nullptr || index >= set->capacity)
        return false;
    auto const* mapped = static_cast<u8 const*>(set->instances->Map());
    if (mapped == nullptr)
        return false;
    // The tint follows two 64-byte matrices, and its 16 bytes complete the 144-byte record.
    std::memcpy(&out, mapped + (u64(frameSlot) * set->capacity + index) * sizeof(MeshInstanceData) + 128, 16);
    set->instances->Unmap();
    return true;
}

bool MeshRenderer::ReadMultiMeshInstanceSet(u64 setKey, u32 frameSlot, GpuInstanceSet& out) const
{
    MultiMeshSet const* set = m_multiMeshSets.Find(setKey);
    if (set == nullptr || frameSlot > 3 || set->instanceSet == nullptr)
        return false;
    auto const* mapped = static_cast<u8 const*>(set->instanceSet->Map());
    if (mapped == nullptr)
        return false;
    // Headers sit 256 bytes apart whatever their size, as EnsureMultiMeshSet binds them: slot 2
    // starts at byte 512.
    std::memcpy(&out, mapped + u64(frameSlot) * 256, sizeof(out));
    set->instanceSet->Unmap();
    return true;
}

} // namespace foundation::render
