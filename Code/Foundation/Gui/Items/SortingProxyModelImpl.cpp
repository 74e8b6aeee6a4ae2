// The sorting proxy: a stable map from shown rows to source rows.
#include "Foundation/Gui/Items/SortingProxyModel.h"

namespace foundation::gui
{

SortingProxyModel::~SortingProxyModel()
{
    if (m_source != nullptr)
        m_source->RemoveClient(this);
}

void SortingProxyModel::SetSource(IModel* source)
{
    if (m_source != nullptr)
        m_source->RemoveClient(this);
    m_source = source;
    if (m_source != nullptr)
        m_source->AddClient(this);
    Rebuild();
    NotifyReset();
}

void SortingProxyModel::Rebuild()
{
    m_rowMap.Clear();
    if (m_source == nullptr)
        return;
    u64 const count = m_source->RowCount(ModelIndex());
    m_rowMap.Reserve(count);
    for (u64 row = 0; row < count; ++row)
        m_rowMap.PushBack(static_cast<int>(row));
    if (IsSorting())
        StableSort();
}

void SortingProxyModel::ToggleSort(u64 column)
{
    auto const wanted = static_cast<int>(column);
    if (wanted == m_sortColumn)
    {
        m_sortOrder = m_sortOrder == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
    }
    else
    {
        m_sortColumn = wanted;
        m_sortOrder = SortOrder::Ascending;
    }
    Rebuild();
    NotifyReset();
}

int SortingProxyModel::SourceRow(int row) const
{
    return row >= 0 && static_cast<usize>(row) < m_rowMap.Size() ? m_rowMap[static_cast<usize>(row)] : -1;
}

bool SortingProxyModel::ShouldPrecede(int a, int b, bool ascending) const
{
    Variant const x = m_source->Data(ModelIndex{a, m_sortColumn, -1}, ModelRole::SortKey);
    Variant const y = m_source->Data(ModelIndex{b, m_sortColumn, -1}, ModelRole::SortKey);
    int const c = x.Compare(y);
    return ascending ? c < 0 : c > 0;
}

// Each row's key is read once. Keys that form one order give the insertion
// sort's result through a merge sort in O(n log n) comparisons. Two kinds
// of key break that order, and the insertion sort runs instead: one that is
// not equal to itself (NaN), and a whole number that a double cannot hold
// beside any float, since each such number then equals a float while the
// numbers differ among themselves.
void SortingProxyModel::StableSort()
{
    if (m_rowMap.Size() < 2 || m_source == nullptr)
        return;
    // The map is a permutation of the source rows: each row's key stands at
    // its source row.
    core::Array<Variant> keys;
    keys.Resize(m_rowMap.Size());
    for (int row : m_rowMap)
        keys[static_cast<usize>(row)] = m_source->Data(ModelIndex{row, m_sortColumn, -1}, ModelRole::SortKey);
    bool const ascending = m_sortOrder == SortOrder::Ascending;
    auto precede = [&](int a, int b)
    {
        int const c = keys[static_cast<usize>(a)].Compare(keys[static_cast<usize>(b)]);
        return ascending ? c < 0 : c > 0;
    };
    bool ordered = true;
    bool floats = false;
    bool inexactInts = false;
    for (Variant const& key : keys)
    {
        ordered = ordered && key.Compare(key) == 0;
        floats = floats || key.GetType() == Variant::Type::Float;
        if (key.GetType() == Variant::Type::Int)
        {
            // Past 2^53 in magnitude not every whole number has a double.
            i64 const whole = key.AsInt();
            inexactInts = inexactInts || whole > (i64(1) << 53) || whole < -(i64(1) << 53);
        }
    }
    ordered = ordered && !(floats && inexactInts);
    if (ordered)
    {
        core::Array<int> scratch;
        m_rowMap.Sort(precede, scratch);
        return;
    }
    for (usize i = 1; i < m_rowMap.Size(); ++i)
    {
        int const v = m_rowMap[i];
        usize j = i;
        for (; j > 0 && precede(v, m_rowMap[j - 1]); --j)
            m_rowMap[j] = m_rowMap[j - 1];
        m_rowMap[j] = v;
    }
}

ModelIndex SortingProxyModel::SourceIndex(ModelIndex const& index) const
{
    if (m_source == nullptr || index.row < 0 || static_cast<usize>(index.row) >= m_rowMap.Size())
        return ModelIndex();
    return ModelIndex{m_rowMap[static_cast<usize>(index.row)], index.column, -1};
}

core::String SortingProxyModel::ColumnName(u64 column) const
{
    return m_source != nullptr ? m_source->ColumnName(column) : core::String();
}

Variant SortingProxyModel::Data(ModelIndex const& index, ModelRole role) const
{
    ModelIndex const source = SourceIndex(index);
    if (source.row < 0)
        return Variant();
    return m_source->Data(source, role);
}

u64 SortingProxyModel::IdOf(ModelIndex const& index) const
{
    ModelIndex const source = SourceIndex(index);
    if (source.row < 0)
        return ~u64(0);
    return m_source->IdOf(m_source->Index(source.row, index.column, ModelIndex()));
}

bool SortingProxyModel::IsEditable(ModelIndex const& index) const
{
    ModelIndex const source = SourceIndex(index);
    return source.row >= 0 && m_source->IsEditable(source);
}

bool SortingProxyModel::SetData(ModelIndex const& index, Variant const& value)
{
    ModelIndex const source = SourceIndex(index);
    return source.row >= 0 && m_source->SetData(source, value);
}

bool SortingProxyModel::Sort(u64 column, SortOrder order)
{
    m_sortColumn = static_cast<int>(column);
    m_sortOrder = order;
    Rebuild();
    NotifyReset();
    return true;
}

void SortingProxyModel::OnModelReset()
{
    Rebuild();
    NotifyReset();
}

} // namespace foundation::gui
