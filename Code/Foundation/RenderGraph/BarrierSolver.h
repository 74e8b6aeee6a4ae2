#pragma once
// Moves every resource of the graph into the state each pass needs, makes
// written textures readable where asked, and leaves imported targets in their
// final states. Textures are tracked per mip and layer.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/RenderGraph/Pass.h"
#include "Foundation/RenderGraph/Resource.h"
#include "Foundation/RenderGraph/StateTracker.h"

namespace foundation::rhi
{
class CommandEncoder;
class Texture;
} // namespace foundation::rhi

namespace foundation::rendergraph
{

using ResourceList = core::Span<RenderGraphResource* const>;

// Every emitting operation collects its barriers and submits them as one
// Barrier call, only when it collected any.
class BarrierSolver
{
public:
    explicit BarrierSolver(core::IAllocator& allocator);
    ~BarrierSolver();
    BarrierSolver(BarrierSolver const&) = delete;
    BarrierSolver& operator=(BarrierSolver const&) = delete;

    // Before the first pass of an execution: the states every slot starts the
    // frame in, with one tracker per distinct texture.
    void Reset(ResourceList resources);
    // The starting state of a record's slot, before trackers are considered.
    static rhi::ResourceState StartState(RenderGraphResource const& resource) noexcept;
    // Into the states the pass's declared accesses need.
    void EmitBarriers(RenderGraphPass const& pass, ResourceList resources, rhi::CommandEncoder& encoder);
    // Collects; `force` orders consecutive uses in the same state.
    void EmitTextureBarriers(SubresourceStateTracker& tracker, rhi::Texture* texture, RGSubresourceRange range,
                             rhi::ResourceState state, bool force);
    void FlushBarriers(rhi::CommandEncoder& encoder);
    // After the pass: what it wrote of textures marked readable-after-write becomes shader-readable.
    void EmitReadableAfterWriteBarriers(RenderGraphPass const& pass, ResourceList resources,
                                        rhi::CommandEncoder& encoder);
    void EmitFinalTransitions(ResourceList resources, rhi::CommandEncoder& encoder);
    // Collects the final transition of one record with a final state.
    void QueueFinalTransition(int slot, RenderGraphResource* resource);
    void EmitFinalTransition(int slot, ResourceList resources, rhi::CommandEncoder& encoder);
    // After the last pass: the states reached, into the records and their persistent holders.
    void UpdatePersistentStates(ResourceList resources);

    rhi::ResourceState GetState(int slot) const noexcept;
    // The uniform state, else that of mip 0 layer 0; Undefined without a tracker.
    rhi::ResourceState GetTextureState(rhi::Texture* texture) const noexcept;
    SubresourceStateTracker* GetTextureTracker(rhi::Texture* texture) const noexcept;
    void ClearTrackers();
    // Whether a record asks for readable-after-write barriers: seen by Reset,
    // or noted since (a pass may ask while the frame records).
    bool AnyReadableAfterWrite() const noexcept { return m_anyReadableAfterWrite; }
    void NoteReadableAfterWrite() noexcept { m_anyReadableAfterWrite = true; }

    // An execution whose passes, accesses, textures and starting states equal
    // those of a recorded one submits what that one submitted, call by call,
    // and ends in the states it ended in, which the trackers still hold when
    // no Reset came between. BeginTape starts recording every
    // emitting call (those that submit nothing too); ReplayNext gives the
    // next recorded call's barriers to submit.
    void BeginTape() noexcept;
    // The recorded calls become the groups ReplayNext gives; false when
    // there was no room for all that was recorded or for the groups (an
    // allocation failed and the handler went on), and the tape must not be
    // replayed.
    [[nodiscard]] bool EndTape();
    void BeginReplay() noexcept
    {
        m_replayCursor = 0;
        m_anyReadableAfterWrite = false;
    }
    // The next recorded call's barriers, null when it submitted none.
    rhi::BarrierGroup const* ReplayNext() noexcept
    {
        if (m_replayCursor >= m_tapeGroups.Size()) [[unlikely]]
            return nullptr;
        rhi::BarrierGroup const& group = m_tapeGroups.Data()[m_replayCursor++];
        return group.textures.Size() != 0 || group.buffers.Size() != 0 ? &group : nullptr;
    }
    // While silent, emitting calls update the states and submit nothing.
    void SetSilent(bool silent) noexcept { m_silent = silent; }
    // Changes with every Reset and ClearTrackers: recorded states belong to one run of trackers.
    u64 Resets() const noexcept { return m_resets; }

private:
    // What Reset found for one slot, so that emitting needs no look-up while
    // the slot's texture stays the one seen then.
    struct SlotEntry
    {
        rhi::ResourceState state = rhi::ResourceState::Undefined;
        bool known = false;
        rhi::Texture* texture = nullptr;
        SubresourceStateTracker* tracker = nullptr;
        // The first slot of its texture: the tracker was made for it.
        bool owner = false;
        // A pass of this execution wrote the slot.
        bool written = false;
    };
    bool WrittenBefore(u32 slot) const noexcept { return slot < m_slots.Size() && m_slots.Data()[slot].written; }
    void MarkWritten(u32 slot) noexcept
    {
        if (slot < m_slots.Size())
            m_slots.Data()[slot].written = true;
    }

    // True, with every tracker restarted, when each slot holds the texture
    // the last Reset saw there: the trackers and the map stay as they are.
    bool RestartTrackers(ResourceList resources);

    void ClearBarriers() noexcept;
    void Tape();
    void SetSlotState(int slot, rhi::ResourceState state)
    {
        if (slot >= 0 && static_cast<usize>(slot) < m_slots.Size()) [[likely]]
        {
            SlotEntry& entry = m_slots.Data()[slot];
            entry.state = state;
            entry.known = true;
            return;
        }
        GrowSlotState(slot, state);
    }
    // A slot past those Reset saw gets an entry; a negative one is ignored.
    void GrowSlotState(int slot, rhi::ResourceState state);
    SubresourceStateTracker* TrackerOf(u32 slot, rhi::Texture* texture) const noexcept
    {
        if (texture == nullptr)
            return nullptr;
        if (slot < m_slots.Size() && m_slots.Data()[slot].texture == texture) [[likely]]
            return m_slots.Data()[slot].tracker;
        return GetTextureTracker(texture);
    }
    SubresourceStateTracker* NewTracker(u32 mips, u32 layers, rhi::ResourceState state);

    core::IAllocator& m_allocator;
    core::Array<SlotEntry> m_slots;
    core::HashMap<rhi::Texture*, SubresourceStateTracker*> m_trackers;
    // The trackers in the map, so that clearing needs no walk over it.
    core::Array<SubresourceStateTracker*> m_liveTrackers;
    // Trackers of earlier frames, made afresh when handed out again.
    core::Array<SubresourceStateTracker*> m_spareTrackers;
    core::Array<rhi::TextureBarrier> m_textureBarriers;
    core::Array<rhi::BufferBarrier> m_bufferBarriers;
    bool m_anyReadableAfterWrite = false;
    // m_slots holds the textures and trackers the last Reset set up.
    bool m_slotsKept = false;
    u64 m_resets = 0;

    // Per recorded call, its barriers in the tape lists.
    struct TapeEntry
    {
        u32 textureBegin = 0;
        u32 textureEnd = 0;
        u32 bufferBegin = 0;
        u32 bufferEnd = 0;
    };
    core::Array<TapeEntry> m_tape;
    core::Array<rhi::TextureBarrier> m_tapeTextures;
    core::Array<rhi::BufferBarrier> m_tapeBuffers;
    // Per recorded call once the tape is complete, its barriers as submitted.
    core::Array<rhi::BarrierGroup> m_tapeGroups;
    usize m_replayCursor = 0;
    bool m_taping = false;
    // Every call since BeginTape was recorded whole.
    bool m_tapeComplete = false;
    bool m_silent = false;
};

} // namespace foundation::rendergraph
