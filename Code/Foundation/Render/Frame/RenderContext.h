#pragma once
// Per-job-slot frame arenas and record lists for parallel extraction: each
// job writes only its own slot; the lists are merged into the scene on one
// thread afterwards.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Render/Frame/FrameArena.h"
#include "Foundation/Render/Frame/RenderData.h"

namespace foundation::render
{

class ExtractedScene;

class RenderContext
{
public:
    static constexpr u64 kArenaChunkSize = 65536;

    explicit RenderContext(core::IAllocator& allocator) noexcept;

    // max(slots, 1) slots, made as needed and kept; every slot in use is
    // rewound and emptied.
    void BeginFrame(u32 slots);
    // Empties the lists of the slots in use; the arenas are untouched.
    void ResetItems() noexcept;
    FrameArena& Arena(u32 slot) noexcept { return m_slots[slot]->arena; }
    core::Array<RenderData*>& Items(u32 slot) noexcept { return m_slots[slot]->items; }
    u32 SlotCount() const noexcept { return m_slotCount; }
    // Every record of every slot in use, slot by slot, in list order.
    void MergeInto(ExtractedScene& scene) const;

private:
    // A slot's arena and list are written by one thread for every record:
    // on lines of their own, so that threads filling neighbouring slots do
    // not take the same cache line from each other.
    struct alignas(64) Slot
    {
        Slot(core::IAllocator& allocator, u64 chunkSize) noexcept : arena(allocator, chunkSize), items(allocator) {}

        FrameArena arena;
        core::Array<RenderData*> items;
    };

    core::IAllocator* m_allocator;
    core::Array<core::UniquePtr<Slot>> m_slots;
    u32 m_slotCount = 0;
};

} // namespace foundation::render
