/*
 * Implements a texel grid held as two parallel byte arrays, one of layer indices and one of
 * weights, that share the same offsets. The lookups go through one offset calculation that clamps
 * coordinates, so positions beyond the border read the nearest edge texel. An empty grid has no
 * bytes, so each lookup tests for that before touching an array.
 */
#include "Foundation/Terrain/SplatWeights.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"

#include <atomic>

namespace foundation::terrain
{

core::TypeInfo const& SplatWeights::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<SplatWeights>("SplatWeights", "rtti::terrain", &core::Object::StaticType(), 0);
    return info;
}

u64 SplatWeights::NextUid()
{
    static std::atomic<u64> counter{0};
    // fetch_add returns the old value, hence the + 1. Relaxed order is enough because only
    // uniqueness matters.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

SplatWeights::SplatWeights() : m_uid(NextUid()) {}

SplatWeights::SplatWeights(int width, int height) : m_uid(NextUid()), m_width(width), m_height(height)
{
    // Widening before multiplying keeps large grids from overflowing int.
    usize const bytes = width > 0 && height > 0 ? usize(width) * usize(height) * 4 : 0;
    m_indices.Resize(bytes, u8(0));
    m_weights.Resize(bytes, u8(0));
}

usize SplatWeights::TexelOffset(i32 x, i32 y) const
{
    if (IsEmpty())
        return 0;
    i32 const cx = x < 0 ? 0 : (x >= m_width ? m_width - 1 : x);
    i32 const cy = y < 0 ? 0 : (y >= m_height ? m_height - 1 : y);
    // With width 10, (12, 2) clamps to column 9 and gives 4 * (2 * 10 + 9) = 116.
    return 4 * (usize(cy) * usize(m_width) + usize(cx));
}

u8 SplatWeights::SlotIndex(i32 x, i32 y, i32 slot) const
{
    return IsEmpty() ? u8(0) : m_indices[TexelOffset(x, y) + usize(slot & 3)];
}

u8 SplatWeights::SlotWeight(i32 x, i32 y, i32 slot) const
{
    return IsEmpty() ? u8(0) : m_weights[TexelOffset(x, y) + usize(slot & 3)];
}

u8 SplatWeights::WeightOfLayer(i32 x, i32 y, u32 layer) const
{
    if (IsEmpty())
        return 0;
    usize const offset = TexelOffset(x, y);
    for (usize slot = 0; slot < 4; ++slot)
    {
        u8 const weight = m_weights[offset + slot];
        if (weight != 0 && m_indices[offset + slot] == layer)
            return weight;
    }
    return 0;
}

u8 SplatWeights::BaseWeight(i32 x, i32 y) const
{
    if (IsEmpty())
        return 0;
    usize const offset = TexelOffset(x, y);
    u32 const sum = u32(m_weights[offset]) + m_weights[offset + 1] + m_weights[offset + 2] + m_weights[offset + 3];
    // Weights 100 and 60 leave 95; a sum of 300 would wrap below zero without the test.
    return sum > 254 ? u8(0) : u8(255 - sum);
}

} // namespace foundation::terrain
