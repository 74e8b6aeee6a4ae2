#include "Foundation/Core/Debug.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderContext.h"

#include <utility>

namespace foundation::render
{

RenderContext::RenderContext(core::IAllocator& allocator) noexcept
    : m_allocator(&allocator), m_arenas(allocator), m_itemLists(allocator)
{
}

void RenderContext::BeginFrame(u32 slots)
{
    u32 const count = slots > 0 ? slots : 1;
    while (m_arenas.Size() < count)
    {
        core::UniquePtr<FrameArena> arena = core::MakeUnique<FrameArena>(*m_allocator, *m_allocator, kArenaChunkSize);
        core::UniquePtr<core::Array<RenderData*>> list =
            core::MakeUnique<core::Array<RenderData*>>(*m_allocator, *m_allocator);
        FOUNDATION_ASSERT_MSG(arena.Get() != nullptr && list.Get() != nullptr, "RenderContext allocation failed");
        m_arenas.PushBack(std::move(arena));
        m_itemLists.PushBack(std::move(list));
    }
    m_slotCount = count;
    for (u32 slot = 0; slot < m_slotCount; ++slot)
    {
        m_arenas[slot]->Reset();
        m_itemLists[slot]->Clear();
    }
}

void RenderContext::ResetItems() noexcept
{
    for (u32 slot = 0; slot < m_slotCount; ++slot)
        m_itemLists[slot]->Clear();
}

void RenderContext::MergeInto(ExtractedScene& scene) const
{
    for (u32 slot = 0; slot < m_slotCount; ++slot)
        scene.AddExternal(Span<RenderData* const>(*m_itemLists[slot]));
}

} // namespace foundation::render
