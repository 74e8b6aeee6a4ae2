#pragma once
// The height of every item of a list-mode item view, estimated or measured:
// one height changes, a prefix sum is taken and an offset is searched in
// O(log n) over a Fenwick tree; structural changes rebuild it in O(n).
#include "Foundation/Core/Containers/Array.h"

namespace foundation::gui
{

using core::u64;
using core::usize;
using core::u8;

class RowHeights
{
public:
    // All unmeasured.
    void Reset(u64 count, float height);
    void Rebuild();
    // At the smaller of `at` and the size.
    void Insert(u64 at, u64 count, float height);
    // Fewer when the end comes first.
    void Remove(u64 at, u64 count);
    // The first moved entry ends at `to`, counted after the removal; entries
    // keep their measured flag.
    void Move(u64 from, u64 count, u64 to);

    u64 Size() const { return m_values.Size(); }
    float At(u64 i) const { return i < m_values.Size() ? m_values[i] : 0.0f; }
    bool IsMeasured(u64 i) const { return i < m_measured.Size() && m_measured[i] != 0; }
    // True when the height changed; the flag is taken either way.
    bool Set(u64 i, float height, bool measured);
    void Unmeasure(u64 i);
    // The heights before item i, clamped to the size.
    float Top(u64 i) const;
    float Total() const { return Top(m_values.Size()); }
    // The item containing offset y: a boundary belongs to the item below it,
    // offsets below 0 give 0 and past the end the last item.
    u64 Find(float y) const;

private:
    core::Array<float> m_values;
    core::Array<u8> m_measured;
    core::Array<float> m_tree;
    u64 m_topBit = 1;
};

} // namespace foundation::gui
