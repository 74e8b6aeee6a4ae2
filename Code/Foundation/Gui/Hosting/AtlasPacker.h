#pragma once
// Shelf packing of rectangles onto one atlas page: rows of the height of
// their first rectangle, filled left to right; a rectangle joins the lowest
// row it fills at least three quarters of.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Result.h"

namespace foundation::gui
{

using core::u32;
using core::u64;

class ShelfPacker
{
public:
    struct Position
    {
        u32 x = 0;
        u32 y = 0;
    };

    struct Shelf
    {
        u32 y = 0;
        u32 height = 0;
        u32 usedWidth = 0;
    };

    ShelfPacker(core::IAllocator& allocator, u32 width, u32 height)
        : m_width(width), m_height(height), m_shelves(allocator)
    {
    }

    u32 Width() const noexcept { return m_width; }
    u32 Height() const noexcept { return m_height; }
    core::Optional<Position> Place(u32 width, u32 height);
    // Keeps the shelves' capacity.
    void Reset();
    u64 AreaUsed() const noexcept { return m_areaUsed; }
    core::Array<Shelf> const& Shelves() const noexcept { return m_shelves; }

private:
    u32 m_width;
    u32 m_height;
    core::Array<Shelf> m_shelves;
    u32 m_nextY = 0;
    u64 m_areaUsed = 0;
};

} // namespace foundation::gui
