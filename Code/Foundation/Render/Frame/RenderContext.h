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
    FrameArena& Arena(u32 slot) noexcept { return *m_arenas[slot]; }
    core::Array<RenderData*>& Items(u32 slot) noexcept { return *m_itemLists[slot]; }
    u32 SlotCount() const noexcept { return m_slotCount; }
    // Every record of every slot in use, slot by slot, in list order.
    void MergeInto(ExtractedScene& scene) const;

private:
    core::IAllocator* m_allocator;
    core::Array<core::UniquePtr<FrameArena>> m_arenas;
    core::Array<core::UniquePtr<core::Array<RenderData*>>> m_itemLists;
    u32 m_slotCount = 0;
};

} // namespace foundation::render
