/*
 * Prepares per-slot storage before the jobs run and hands their records to the scene afterwards.
 * BeginFrame only ever adds slots, so a frame with fewer leaves the rest idle, and MergeInto reads
 * just the slots in use.
 */
#include "Foundation/Core/Debug.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderContext.h"

#include <utility>

namespace foundation::render
{

RenderContext::RenderContext(core::IAllocator& allocator) noexcept
    : m_allocator(&allocator), m_slots(allocator)
{
}

void RenderContext::BeginFrame(u32 slots)
{
    u32 const count = slots > 0 ? slots : 1;
    while (m_slots.Size() < count)
    {
        core::UniquePtr<Slot> slot = core::MakeUnique<Slot>(*m_allocator, *m_allocator, kArenaChunkSize);
        FOUNDATION_ASSERT_MSG(slot.Get() != nullptr, "RenderContext allocation failed");
        m_slots.PushBack(std::move(slot));
    }
    m_slotCount = count;
    for (u32 slot = 0; slot < m_slotCount; ++slot)
    {
        // The lists point at records living in frame arenas, so both are emptied together; no
        // pointer may outlast the rewind.
        m_slots[slot]->arena.Reset();
        m_slots[slot]->items.Clear();
    }
}

void RenderContext::ResetItems() noexcept
{
    for (u32 slot = 0; slot < m_slotCount; ++slot)
        m_slots[slot]->items.Clear();
}

void RenderContext::MergeInto(ExtractedScene& scene) const
{
    for (u32 slot = 0; slot < m_slotCount; ++slot)
        scene.AddExternal(Span<RenderData* const>(m_slots[slot]->items));
}

} // namespace foundation::render
