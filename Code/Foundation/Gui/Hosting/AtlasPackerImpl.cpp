/*
 * Puts each rectangle at the right end of a shelf, or opens a new shelf under the last one; space
 * comes back only when Reset drops all shelves.
 */
#include "Foundation/Gui/Hosting/AtlasPacker.h"

namespace foundation::gui
{

core::Optional<ShelfPacker::Position> ShelfPacker::Place(u32 width, u32 height)
{
    if (width == 0 || height == 0 || width > m_width || height > m_height)
        return {};
    // The lowest shelf the rectangle fills at least three quarters of; the
    // first among equals.
    Shelf* best = nullptr;
    for (Shelf& shelf : m_shelves)
    {
        // A height of 30 joins a shelf of 40, since 120 is not above 120, but not one of 41;
        // 64-bit products and sums cannot wrap.
        if (shelf.height < height || u64(3) * shelf.height > u64(4) * height ||
            u64(shelf.usedWidth) + width > m_width)
            continue;
        if (best == nullptr || shelf.height < best->height)
            best = &shelf;
    }
    if (best == nullptr)
    {
        if (u64(m_nextY) + height > m_height)
            return {};
        m_shelves.PushBack(Shelf{m_nextY, height, 0});
        m_nextY += height;
        best = &m_shelves.Back();
    }
    Position const at{best->usedWidth, best->y};
    best->usedWidth += width;
    m_areaUsed += u64(width) * height;
    return at;
}

void ShelfPacker::Reset()
{
    m_shelves.Clear();
    m_nextY = 0;
    m_areaUsed = 0;
}

} // namespace foundation::gui
