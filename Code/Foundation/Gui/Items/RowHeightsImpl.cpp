// Row heights over a Fenwick tree.
#include "Foundation/Gui/Items/RowHeights.h"

namespace foundation::gui
{

// Keeps one height and one measured flag per row, and finds where a row starts or which row lies
// at a given y in O(log n) through a tree of partial sums. The values, the flags and the tree
// describe the same rows, so whatever changes the row count ends in Rebuild, which sums the tree
// afresh in O(n), while Set patches just the nodes that cover one row. Top and Find read the tree
// and rely on that having happened.
void RowHeights::Reset(u64 count, float height)
{
    m_values.Clear();
    m_measured.Clear();
    m_values.Resize(static_cast<usize>(count), height);
    m_measured.Resize(static_cast<usize>(count), u8(0));
    Rebuild();
}

void RowHeights::Rebuild()
{
    u64 const n = m_values.Size();
    m_tree.Clear();
    m_tree.Resize(static_cast<usize>(n + 1), 0.0f);
    float* const tree = m_tree.Data();
    // Node k, counted from 1, sums the k & (0 - k) values that end at row k - 1. A node is
    // complete before it is added to its parent, so one pass is enough: heights 10, 20, 30 give
    // nodes 10, 30, 30.
    for (u64 k = 1; k <= n; ++k)
    {
        tree[k] += m_values[static_cast<usize>(k - 1)];
        u64 const parent = k + (k & (0 - k));
        if (parent <= n)
            tree[parent] += tree[k];
    }
    m_topBit = 1;
    while (m_topBit * 2 <= n)
        m_topBit *= 2;
}

void RowHeights::Insert(u64 at, u64 count, float height)
{
    if (at > m_values.Size())
        at = m_values.Size();
    if (count != 0)
    {
        // Shifted once, however many entries come in.
        usize const old = m_values.Size();
        m_values.Resize(old + static_cast<usize>(count));
        m_measured.Resize(old + static_cast<usize>(count));
        // Runs from the back, so no entry is overwritten before it has moved.
        for (usize i = old; i-- > static_cast<usize>(at);)
        {
            m_values[i + count] = m_values[i];
            m_measured[i + count] = m_measured[i];
        }
        for (usize i = 0; i < count; ++i)
        {
            m_values[static_cast<usize>(at) + i] = height;
            m_measured[static_cast<usize>(at) + i] = 0;
        }
    }
    Rebuild();
}

void RowHeights::Remove(u64 at, u64 count)
{
    usize const size = m_values.Size();
    if (at < size)
    {
        // Comparing with size - at instead of at + count keeps a huge count from overflowing.
        usize const taken = count < size - at ? static_cast<usize>(count) : size - static_cast<usize>(at);
        for (usize i = static_cast<usize>(at) + taken; i < size; ++i)
        {
            m_values[i - taken] = m_values[i];
            m_measured[i - taken] = m_measured[i];
        }
        m_values.Resize(size - taken);
        m_measured.Resize(size - taken);
    }
    Rebuild();
}

void RowHeights::Move(u64 from, u64 count, u64 to)
{
    usize const size = m_values.Size();
    if (count == 0 || from >= size)
    {
        Rebuild();
        return;
    }
    usize const taken = count < size - from ? static_cast<usize>(count) : size - static_cast<usize>(from);
    core::Array<float> heights;
    core::Array<u8> flags;
    heights.Reserve(taken);
    flags.Reserve(taken);
    for (usize i = 0; i < taken; ++i)
    {
        heights.PushBack(m_values[static_cast<usize>(from) + i]);
        flags.PushBack(m_measured[static_cast<usize>(from) + i]);
    }
    Remove(from, taken);
    // The target counts rows after the block is taken out: moving two rows of a, b, c, d from 0 to
    // 1 gives c, a, b, d.
    usize const at = to < m_values.Size() ? static_cast<usize>(to) : m_values.Size();
    usize const rest = m_values.Size();
    m_values.Resize(rest + taken);
    m_measured.Resize(rest + taken);
    for (usize i = rest; i-- > at;)
    {
        m_values[i + taken] = m_values[i];
        m_measured[i + taken] = m_measured[i];
    }
    for (usize i = 0; i < taken; ++i)
    {
        m_values[at + i] = heights[i];
        m_measured[at + i] = flags[i];
    }
    Rebuild();
}

bool RowHeights::Set(u64 i, float height, bool measured)
{
    u64 const n = m_values.Size();
    if (i >= n)
        return false;
    // The flag is stored even when the height stays the same; the result reports a changed height,
    // not a changed flag.
    m_measured[static_cast<usize>(i)] = measured ? 1 : 0;
    float const d = height - m_values[static_cast<usize>(i)];
    if (d == 0.0f)
        return false;
    m_values[static_cast<usize>(i)] = height;
    float* const tree = m_tree.Data();
    for (u64 k = i + 1; k <= n; k += k & (0 - k))
        tree[k] += d;
    return true;
}

void RowHeights::Unmeasure(u64 i)
{
    if (i < m_measured.Size())
        m_measured[static_cast<usize>(i)] = 0;
}

float RowHeights::Top(u64 i) const
{
    u64 k = i < m_values.Size() ? i : m_values.Size();
    float const* const tree = m_tree.Data();
    float sum = 0.0f;
    while (k != 0)
    {
        sum += tree[k];
        k &= k - 1;
    }
    return sum;
}

u64 RowHeights::Find(float y) const
{
    u64 const n = m_values.Size();
    if (n == 0)
        return 0;
    float const* const tree = m_tree.Data();
    u64 pos = 0;
    float rest = y;
    // Halving steps skip each block that ends at or before y. With heights 10, 20, 30 and y = 35,
    // step 2 leaves a rest of 5, step 1 fails against 30, and the row is 2.
    for (u64 step = m_topBit;; step /= 2)
    {
        if (pos + step <= n && rest >= tree[pos + step])
        {
            rest -= tree[pos + step];
            pos += step;
        }
        if (step < 2)
            break;
    }
    return pos < n - 1 ? pos : n - 1;
}

} // namespace foundation::gui
