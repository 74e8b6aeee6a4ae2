/*
 * Turns the accesses that passes declare into texture and buffer barriers by comparing the state
 * each resource was last left in with the state it needs next. Reset sets up a state per slot and
 * a tracker per distinct texture, and the emitting methods run after it, pass by pass in execution
 * order, because each one reads the states the previous one left. Barriers gather in two shared
 * lists that FlushBarriers submits, records on the tape or drops when silent.
 * UpdatePersistentStates then carries the reached states into the records and holders, where the
 * next Reset picks them up.
 */
#include "Foundation/RenderGraph/BarrierSolver.h"
#include "Foundation/Rhi/Device.h"

#include <new>

namespace foundation::rendergraph
{

namespace
{

// These kinds get a barrier even when the state stays the same, since equal states alone would let
// two such uses in a row run unordered.
bool Forced(RGAccessKind kind) noexcept
{
    return kind == RGAccessKind::RwStorage || kind == RGAccessKind::DepthRw || kind == RGAccessKind::ColorRw;
}

// An index past the list gives null, so callers test one pointer for both a bad handle and an
// empty record.
RenderGraphResource* Occupied(ResourceList resources, u32 index) noexcept
{
    return index < resources.Size() ? resources[index] : nullptr;
}

// A count of 0 reaches to the total, and the end never passes it.
u32 ClampedEnd(u32 base, u32 count, u32 total) noexcept
{
    return SubresourceStateTracker::ResolveEnd(base, count, total);
}

} // namespace

BarrierSolver::BarrierSolver(core::IAllocator& allocator)
    : m_allocator(allocator), m_slots(allocator), m_trackers(allocator), m_liveTrackers(allocator),
      m_spareTrackers(allocator), m_textureBarriers(allocator), m_bufferBarriers(allocator), m_tape(allocator),
      m_tapeTextures(allocator), m_tapeBuffers(allocator), m_tapeGroups(allocator)
{
}

// ClearTrackers first moves the live trackers into the spare list, so the one loop below deletes
// both kinds, each once.
BarrierSolver::~BarrierSolver()
{
    ClearTrackers();
    for (SubresourceStateTracker* tracker : m_spareTrackers)
        m_allocator.Delete(tracker);
}

// Retires the trackers without freeing them, so NewTracker can hand them out again. Slots keep
// their state and known flag but lose their texture, so until the next Reset texture look-ups find
// no tracker and texture accesses emit nothing.
void BarrierSolver::ClearTrackers()
{
    ++m_resets;
    for (SubresourceStateTracker* tracker : m_liveTrackers)
        m_spareTrackers.PushBack(tracker);
    m_liveTrackers.Clear();
    if (!m_trackers.IsEmpty())
        m_trackers.Clear();
    // A retired tracker may next serve another texture, so no slot may go on pointing at it.
    for (SlotEntry& slot : m_slots)
    {
        slot.texture = nullptr;
        slot.tracker = nullptr;
        slot.owner = false;
    }
    // Forces the next Reset down the full path, as the slots no longer name any tracker to
    // restart.
    m_slotsKept = false;
}

// May return null when the allocation fails, which Reset checks for. A spare tracker still has the
// size and states of the texture it served before, hence the Reinitialize.
SubresourceStateTracker* BarrierSolver::NewTracker(u32 mips, u32 layers, rhi::ResourceState state)
{
    if (m_spareTrackers.IsEmpty())
        return m_allocator.New<SubresourceStateTracker>(m_allocator, mips, layers, state);
    SubresourceStateTracker* tracker = m_spareTrackers.Back();
    m_spareTrackers.PopBack();
    tracker->Reinitialize(mips, layers, state);
    return tracker;
}

void BarrierSolver::GrowSlotState(int slot, rhi::ResourceState state)
{
    if (slot < 0)
        return;
    if (static_cast<usize>(slot) >= m_slots.Size())
        m_slots.Resize(static_cast<usize>(slot) + 1);
    SlotEntry& entry = m_slots[static_cast<usize>(slot)];
    entry.state = state;
    entry.known = true;
}

void BarrierSolver::ClearBarriers() noexcept
{
    m_textureBarriers.Clear();
    m_bufferBarriers.Clear();
}

// Gives the last state set for the slot as a whole. After an access to a single mip it is that
// mip's state, even if the others differ; the tracker holds the exact picture. A negative,
// out-of-range or never-set slot reads as Undefined.
rhi::ResourceState BarrierSolver::GetState(int slot) const noexcept
{
    if (slot < 0 || static_cast<usize>(slot) >= m_slots.Size() || !m_slots[static_cast<usize>(slot)].known)
        return rhi::ResourceState::Undefined;
    return m_slots[static_cast<usize>(slot)].state;
}

SubresourceStateTracker* BarrierSolver::GetTextureTracker(rhi::Texture* texture) const noexcept
{
    SubresourceStateTracker* const* tracker = m_trackers.Find(texture);
    return tracker != nullptr ? *tracker : nullptr;
}

rhi::ResourceState BarrierSolver::GetTextureState(rhi::Texture* texture) const noexcept
{
    SubresourceStateTracker const* tracker = GetTextureTracker(texture);
    if (tracker == nullptr)
        return rhi::ResourceState::Undefined;
    return tracker->IsUniform() ? tracker->UniformState() : tracker->GetState(0, 0);
}

// An imported record starts from its own state field, which UpdatePersistentStates overwrites
// after the last pass, so the next execution continues where this one ended unless the field is
// set anew. A persistent record starts from its holder instead.
rhi::ResourceState BarrierSolver::StartState(RenderGraphResource const& resource) noexcept
{
    switch (resource.lifetime)
    {
    case RGResourceLifetime::Imported:
        return resource.state;
    case RGResourceLifetime::Persistent:
    {
        // A texture records no state of its own, so a fresh holder starts undefined.
        PersistentResource const* holder = resource.persistent.Get();
        return holder != nullptr && !holder->fresh ? holder->savedState : rhi::ResourceState::Undefined;
    }
    // Other lifetimes start Undefined even though UpdatePersistentStates also writes their state
    // field: contents are not carried over from an earlier execution.
    default:
        return rhi::ResourceState::Undefined;
    }
}

// Must leave the same states as the full path in Reset, so a change to the starting rules belongs
// in both. On false, some slots and trackers may already be rewritten, and only a full reset may
// follow.
bool BarrierSolver::RestartTrackers(ResourceList resources)
{
    if (!m_slotsKept || m_slots.Size() != resources.Size())
        return false;
    // One walk: a slot whose texture changed sends the whole reset down the
    // full path, which starts every tracker and slot afresh anyway.
    bool readable = false;
    RenderGraphResource* const* const records = resources.Data();
    SlotEntry* const slots = m_slots.Data();
    for (usize i = 0; i < resources.Size(); ++i)
    {
        RenderGraphResource const* resource = records[i];
        SlotEntry& entry = slots[i];
        // Cleared per execution, otherwise the first write of this one would be ordered against a
        // write of the last.
        entry.written = false;
        rhi::Texture* texture =
            resource != nullptr && resource->type == RGResourceType::Texture ? resource->CurrentTexture() : nullptr;
        // A slot whose tracker could not be made has no texture in its entry, so it fails this
        // test as well and the full path tries the allocation again.
        if (texture != entry.texture || (texture != nullptr && entry.tracker == nullptr))
            return false;
        if (resource == nullptr)
        {
            entry.state = rhi::ResourceState::Undefined;
            entry.known = false;
            continue;
        }
        readable = readable || resource->readableAfterWrite;
        rhi::ResourceState const state = StartState(*resource);
        entry.state = state;
        entry.known = true;
        if (entry.texture == nullptr)
            continue;
        SubresourceStateTracker* tracker = entry.tracker;
        // The owner is the first slot with the texture, so its Reinitialize runs before any
        // sharing slot applies a known state. In the other order it would wipe that state out.
        if (entry.owner)
        {
            rhi::TextureDesc const& desc = entry.texture->Desc();
            tracker->Reinitialize(desc.mipLevels, desc.arrayLayers, state);
            PersistentResource const* holder = resource->persistent.Get();
            // The saved states differ per mip and layer when the last execution ended with the
            // texture in mixed states; starting from the single state would then give barriers
            // with a wrong old state.
            if (holder != nullptr && !holder->fresh && !holder->savedStates.IsEmpty())
                tracker->InitFromStates(holder->savedStates, state);
        }
        else if (state != rhi::ResourceState::Undefined)
        {
            tracker->SetAll(state);
        }
        else if (tracker->IsUniform() && tracker->UniformState() != rhi::ResourceState::Undefined)
        {
            entry.state = tracker->UniformState();
        }
    }
    m_anyReadableAfterWrite = readable;
    return true;
}

void BarrierSolver::Reset(ResourceList resources)
{
    // Counted on both paths, because restarting the trackers also ends the run that recorded
    // states belong to. The full path counts again in ClearTrackers, so compare the value for
    // equality only.
    ++m_resets;
    if (RestartTrackers(resources))
        return;
    ClearTrackers();
    // Clearing before the resize gives default entries; resizing alone would keep the known and
    // written flags of the last execution.
    m_slots.Clear();
    m_slots.Resize(resources.Size());
    m_slotsKept = true;
    m_anyReadableAfterWrite = false;
    for (usize i = 0; i < resources.Size(); ++i)
    {
        RenderGraphResource const* resource = resources[i];
        if (resource == nullptr)
            continue;
        m_anyReadableAfterWrite = m_anyReadableAfterWrite || resource->readableAfterWrite;
        int const slot = static_cast<int>(i);
        PersistentResource const* holder = resource->persistent.Get();
        rhi::ResourceState const state = StartState(*resource);
        SetSlotState(slot, state);

        rhi::Texture* texture = resource->CurrentTexture();
        if (resource->type != RGResourceType::Texture || texture == nullptr)
            continue;
        // For example, slot 0 starts Undefined and slot 3 imports the same texture as ShaderRead:
        // the shared tracker becomes ShaderRead throughout. If a later slot 5 is Undefined, it
        // takes ShaderRead from the tracker.
        if (SubresourceStateTracker* shared = GetTextureTracker(texture))
        {
            // Two records of one texture: a known state wins over an unknown one.
            if (state != rhi::ResourceState::Undefined)
                shared->SetAll(state);
            else if (shared->IsUniform() && shared->UniformState() != rhi::ResourceState::Undefined)
                SetSlotState(slot, shared->UniformState());
            m_slots[i].texture = texture;
            m_slots[i].tracker = shared;
            continue;
        }
        rhi::TextureDesc const& desc = texture->Desc();
        SubresourceStateTracker* tracker = NewTracker(desc.mipLevels, desc.arrayLayers, state);
        // Without a tracker the slot keeps its starting state but names no texture, so the
        // emitting methods skip it.
        if (tracker == nullptr)
            continue;
        if (holder != nullptr && !holder->fresh && !holder->savedStates.IsEmpty())
            tracker->InitFromStates(holder->savedStates, state);
        // The look-up above found none.
        m_trackers.InsertNew(texture, tracker);
        m_liveTrackers.PushBack(tracker);
        m_slots[i].texture = texture;
        m_slots[i].tracker = tracker;
        m_slots[i].owner = true;
    }
}

// Only reads the tracker. The caller must update it afterwards, since each barrier takes its old
// state from there, and must call FlushBarriers before the next emitting method, which starts by
// emptying the lists.
void BarrierSolver::EmitTextureBarriers(SubresourceStateTracker& tracker, rhi::Texture* texture,
                                        RGSubresourceRange range, rhi::ResourceState state, bool force)
{
    // One old state holds everywhere, so one barrier covers the whole range: a texture of 4 mips
    // and 2 layers needs one instead of 8.
    if (tracker.IsUniform())
    {
        if (tracker.UniformState() == state && !force)
            return;
        rhi::TextureBarrier barrier{texture, tracker.UniformState(), state};
        if (!range.IsWhole())
        {
            // A count of 0 means all that remain from the base on, which the barrier expresses
            // with its own constants.
            barrier.baseMipLevel = range.baseMip;
            barrier.mipLevelCount = range.mipCount == 0 ? rhi::kAllLevels : range.mipCount;
            barrier.baseArrayLayer = range.baseLayer;
            barrier.arrayLayerCount = range.layerCount == 0 ? rhi::kAllLayers : range.layerCount;
        }
        m_textureBarriers.PushBack(barrier);
        return;
    }
    u32 const endMip = ClampedEnd(range.baseMip, range.mipCount, tracker.MipCount());
    u32 const endLayer = ClampedEnd(range.baseLayer, range.layerCount, tracker.LayerCount());
    // With mixed states each mip and layer needs its own old state. If 1 of 8 subresources differs
    // from the wanted state, only that one gets a barrier, unless force asks for all 8.
    for (u32 layer = range.baseLayer; layer < endLayer; ++layer)
    {
        for (u32 mip = range.baseMip; mip < endMip; ++mip)
        {
            rhi::ResourceState const current = tracker.GetState(mip, layer);
            if (current == state && !force)
                continue;
            m_textureBarriers.PushBack(rhi::TextureBarrier{texture, current, state, mip, 1, layer, 1});
        }
    }
}

// Stores offsets and not pointers, as the tape lists may move while they grow. If the first call
// has 2 texture barriers and the second none, their ranges are 0 to 2 and 2 to 2; the empty range
// is what makes ReplayNext return null for the second.
void BarrierSolver::Tape()
{
    TapeEntry entry;
    entry.textureBegin = static_cast<u32>(m_tapeTextures.Size());
    entry.bufferBegin = static_cast<u32>(m_tapeBuffers.Size());
    for (rhi::TextureBarrier const& barrier : m_textureBarriers)
        m_tapeTextures.PushBack(barrier);
    for (rhi::BufferBarrier const& barrier : m_bufferBarriers)
        m_tapeBuffers.PushBack(barrier);
    entry.textureEnd = static_cast<u32>(m_tapeTextures.Size());
    entry.bufferEnd = static_cast<u32>(m_tapeBuffers.Size());
    usize const calls = m_tape.Size();
    // Calls without barriers get an entry too, so that the replay cursor stays in step with the
    // emitting calls.
    m_tape.PushBack(entry);
    // A list that could not grow lost barriers or the call.
    m_tapeComplete = m_tapeComplete && entry.textureEnd - entry.textureBegin == m_textureBarriers.Size() &&
                     entry.bufferEnd - entry.bufferBegin == m_bufferBarriers.Size() && m_tape.Size() == calls + 1;
}

// Empties the lists that the groups of the previous tape point into, so groups obtained from
// ReplayNext must not be used past this point.
void BarrierSolver::BeginTape() noexcept
{
    m_tape.Clear();
    m_tapeTextures.Clear();
    m_tapeBuffers.Clear();
    m_tapeGroups.Clear();
    m_taping = true;
    m_tapeComplete = true;
}

bool BarrierSolver::EndTape()
{
    m_taping = false;
    // The lists no longer grow: the groups can point into them.
    m_tapeGroups.Resize(m_tape.Size());
    // Clearing the groups leaves ReplayNext nothing to give, so a failed tape cannot hand out
    // partial barriers.
    if (!m_tapeComplete || m_tapeGroups.Size() != m_tape.Size()) [[unlikely]]
    {
        m_tapeGroups.Clear();
        return false;
    }
    for (usize i = 0; i < m_tape.Size(); ++i)
    {
        TapeEntry const& entry = m_tape[i];
        rhi::BarrierGroup& group = m_tapeGroups[i];
        group.buffers = {m_tapeBuffers.Data() + entry.bufferBegin, entry.bufferEnd - entry.bufferBegin};
        group.textures = {m_tapeTextures.Data() + entry.textureBegin, entry.textureEnd - entry.textureBegin};
    }
    return true;
}

void BarrierSolver::FlushBarriers(rhi::CommandEncoder& encoder)
{
    // Recording comes before both early returns, so empty calls and silent ones are taped like the
    // rest.
    if (m_taping)
        Tape();
    if (m_textureBarriers.IsEmpty() && m_bufferBarriers.IsEmpty())
        return;
    // The callers have already updated trackers and slots, so dropping the lists here loses only
    // the submission.
    if (m_silent)
    {
        ClearBarriers();
        return;
    }
    rhi::BarrierGroup group;
    group.buffers = {m_bufferBarriers.Data(), m_bufferBarriers.Size()};
    group.textures = {m_textureBarriers.Data(), m_textureBarriers.Size()};
    encoder.Barrier(group);
    ClearBarriers();
}

// Handles the accesses in declared order, each starting from the state the one before left. Two
// slots with the same texture share a tracker, so the second sees the first one's transition.
// Everything collected goes out in one flush at the end.
void BarrierSolver::EmitBarriers(RenderGraphPass const& pass, ResourceList resources, rhi::CommandEncoder& encoder)
{
    ClearBarriers();
    RenderGraphResource* const* const records = resources.Data();
    usize const count = resources.Size();
    // The slot entries as locals: the barrier pushes could otherwise alias
    // them and reload both every access. Refreshed whenever the list grows.
    SlotEntry* slots = m_slots.Data();
    usize slotCount = m_slots.Size();
    for (RGResourceAccess const& access : pass.accesses)
    {
        u32 const index = access.handle.index;
        RenderGraphResource* resource = index < count ? records[index] : nullptr;
        if (resource == nullptr)
            continue;
        int const slot = static_cast<int>(index);
        rhi::ResourceState const needed = access.ToResourceState();
        // Passes that read and write, and any write after an earlier pass of
        // this execution wrote the slot, are ordered though the state stays:
        // the state alone says nothing of the writes still in flight.
        bool const writes = access.IsWrite();
        // Example: two passes in a row write a slot in the same state. Old and needed are equal,
        // but the written flag set by the first makes the second emit a barrier from that state to
        // itself.
        bool const force = Forced(access.kind) || (writes && WrittenBefore(index));
        if (resource->type == RGResourceType::Buffer)
        {
            if (resource->buffer == nullptr)
                continue;
            // Buffers have no tracker: the slot state is their whole record, and a barrier spans
            // the full buffer.
            rhi::ResourceState const old = GetState(slot);
            if (writes)
                MarkWritten(index);
            if (old != needed || force)
            {
                m_bufferBarriers.PushBack(rhi::BufferBarrier{resource->buffer, old, needed, 0, rhi::kWholeSize});
                SetSlotState(slot, needed);
                slots = m_slots.Data();
                slotCount = m_slots.Size();
            }
            continue;
        }
        rhi::Texture* texture = resource->CurrentTexture();
        if (texture == nullptr)
            continue;
        // The slot's entry names the tracker while the slot holds the texture
        // Reset saw there.
        SlotEntry* entry = index < slotCount ? slots + index : nullptr;
        SubresourceStateTracker* tracker =
            entry != nullptr && entry->texture == texture ? entry->tracker : GetTextureTracker(texture);
        if (tracker == nullptr)
            continue;
        if (tracker->IsUniform() && access.range.IsWhole())
        {
            // The common case, as EmitTextureBarriers and SetState would do it.
            rhi::ResourceState const old = tracker->UniformState();
            if (old != needed || force)
                m_textureBarriers.PushBack(rhi::TextureBarrier{texture, old, needed});
            tracker->SetAll(needed);
        }
        else
        {
            // The barriers must be collected before SetState, which overwrites the old states they
            // are built from.
            EmitTextureBarriers(*tracker, texture, access.range, needed, force);
            tracker->SetState(access.range, needed);
        }
        if (entry != nullptr)
        {
            entry->state = needed;
            entry->known = true;
            entry->written = entry->written || writes;
        }
        else
        {
            SetSlotState(slot, needed);
            if (writes)
                MarkWritten(index);
            slots = m_slots.Data();
            slotCount = m_slots.Size();
        }
    }
    FlushBarriers(encoder);
}

// Runs after EmitBarriers for the same pass and moves only the written ranges, leaving other mips
// and layers as they are. The written flag stays set, so a later write to the slot is still
// ordered.
void BarrierSolver::EmitReadableAfterWriteBarriers(RenderGraphPass const& pass, ResourceList resources,
                                                   rhi::CommandEncoder& encoder)
{
    ClearBarriers();
    for (RGResourceAccess const& access : pass.accesses)
    {
        if (!access.IsWrite())
            continue;
        RenderGraphResource* resource = Occupied(resources, access.handle.index);
        if (resource == nullptr || !resource->readableAfterWrite || resource->type != RGResourceType::Texture)
            continue;
        rhi::Texture* texture = resource->CurrentTexture();
        SubresourceStateTracker* tracker = TrackerOf(access.handle.index, texture);
        if (tracker == nullptr)
            continue;
        // Without force, a second write access to the same range in this pass finds it already
        // ShaderRead and adds nothing.
        EmitTextureBarriers(*tracker, texture, access.range, rhi::ResourceState::ShaderRead, false);
        tracker->SetState(access.range, rhi::ResourceState::ShaderRead);
        SetSlotState(static_cast<int>(access.handle.index), rhi::ResourceState::ShaderRead);
    }
    FlushBarriers(encoder);
}

// Only collects, so that EmitFinalTransitions can submit all records in one call. Records without
// a final state or a tracker are skipped, which leaves out buffers. If two slots share a texture
// and a final state, the second finds it reached and adds no barrier.
void BarrierSolver::QueueFinalTransition(int slot, RenderGraphResource* resource)
{
    if (resource == nullptr || !resource->finalState.HasValue())
        return;
    rhi::Texture* texture = resource->CurrentTexture();
    SubresourceStateTracker* tracker = slot >= 0 ? TrackerOf(static_cast<u32>(slot), texture) : nullptr;
    if (tracker == nullptr)
        return;
    rhi::ResourceState const final = *resource->finalState;
    EmitTextureBarriers(*tracker, texture, {}, final, false);
    tracker->SetAll(final);
    SetSlotState(slot, final);
}

void BarrierSolver::EmitFinalTransition(int slot, ResourceList resources, rhi::CommandEncoder& encoder)
{
    ClearBarriers();
    if (slot >= 0 && static_cast<usize>(slot) < resources.Size())
        QueueFinalTransition(slot, resources[static_cast<usize>(slot)]);
    FlushBarriers(encoder);
}

void BarrierSolver::EmitFinalTransitions(ResourceList resources, rhi::CommandEncoder& encoder)
{
    ClearBarriers();
    for (usize i = 0; i < resources.Size(); ++i)
        QueueFinalTransition(static_cast<int>(i), resources[i]);
    FlushBarriers(encoder);
}

// Has to run before the next Reset, which restarts the trackers read here.
void BarrierSolver::UpdatePersistentStates(ResourceList resources)
{
    for (usize i = 0; i < resources.Size(); ++i)
    {
        RenderGraphResource* resource = resources[i];
        if (resource == nullptr)
            continue;
        PersistentResource* holder = resource->persistent.Get();
        rhi::Texture* texture = resource->type == RGResourceType::Texture ? resource->CurrentTexture() : nullptr;
        if (SubresourceStateTracker* tracker = TrackerOf(static_cast<u32>(i), texture))
        {
            // A record holds one state, so mixed textures are represented by mip 0 of layer 0; the
            // holder also gets the full set, from which Reset restores every subresource.
            rhi::ResourceState const state = tracker->IsUniform() ? tracker->UniformState() : tracker->GetState(0, 0);
            resource->state = state;
            if (holder != nullptr)
            {
                holder->savedState = state;
                // From here on StartState uses the saved state instead of Undefined.
                holder->fresh = false;
                holder->savedStates = tracker->CopyStates();
            }
            continue;
        }
        // Reached by buffers and by textures without a tracker. A slot with no known state leaves
        // record and holder untouched, so a fresh holder stays fresh.
        if (i >= m_slots.Size() || !m_slots[i].known)
            continue;
        rhi::ResourceState const state = m_slots[i].state;
        resource->state = state;
        if (holder != nullptr)
        {
            holder->savedState = state;
            holder->fresh = false;
        }
    }
}

} // namespace foundation::rendergraph
