// Table models: rows of cells with stable ids, and typed editing.
#include "Foundation/Gui/Items/TableModel.h"

namespace foundation::gui
{

namespace
{

// Stores a flat table as arrays of cells, with a list of row ids kept in step, and turns edits
// into typed values. An edit enters through SetData, which checks the index and the editable flag,
// fits the new value to the kind of the current cell and hands it to SetCell; a direct SetCell
// stores the value as given. Changes to rows and ids are finished before the clients are notified,
// since a client may read the model back at once.
bool IsTableBlank(char8_t c)
{
    return c == u8'\t' || c == u8'\n' || c == u8'\r' || c == u8' ';
}

} // namespace

core::String TableModel::ColumnName(u64 column) const
{
    return column < m_columns.Size() ? m_columns[column] : core::String();
}

Variant TableModel::Data(ModelIndex const& index, ModelRole role) const
{
    if (!IsValidIndex(index) || (role != ModelRole::Display && role != ModelRole::SortKey))
        return Variant();
    return Cell(static_cast<u64>(index.row), static_cast<u64>(index.column));
}

u64 TableModel::IdOf(ModelIndex const& index) const
{
    // An invalid index yields a number with all bits set, standing for no id.
    return index.IsValid() ? m_rowIds.At(static_cast<u64>(index.row)) : ~u64(0);
}

ModelIndex TableModel::IndexOfId(u64 id) const
{
    int const row = m_rowIds.RowOf(id);
    return row >= 0 ? ModelIndex{row, 0, -1} : ModelIndex();
}

bool TableModel::SetData(ModelIndex const& index, Variant const& value)
{
    if (!IsEditable(index))
        return false;
    auto const row = static_cast<u64>(index.row);
    auto const column = static_cast<u64>(index.column);
    Variant const current = Cell(row, column);
    // A text or empty cell takes the value as it comes; the parsing below is for cells that hold a
    // number now.
    Variant next = value;
    if (current.GetType() == Variant::Type::Int || current.GetType() == Variant::Type::Float)
    {
        core::String const text = value.ToString();
        char8_t const* first = text.Data();
        char8_t const* last = first + text.Size();
        while (first < last && IsTableBlank(*first))
            ++first;
        while (last > first && IsTableBlank(last[-1]))
            --last;
        if (first == last)
            return false;
        double number = 0.0;
        if (!core::detail::FloatFromChars(reinterpret_cast<char const*>(first), reinterpret_cast<char const*>(last),
                                          number))
            return false;
        if (current.GetType() == Variant::Type::Int)
        {
            // Truncation of a number outside the 64-bit range (or not finite)
            // has no value: such text is refused like any other non-number.
            if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
                return false;
            // The cast drops the fraction toward zero, so -2.7 typed into an integer cell stores
            // -2.
            next = Variant(static_cast<i64>(number));
        }
        else
        {
            next = Variant(number);
        }
    }
    SetCell(row, column, std::move(next));
    return true;
}

void TableModel::SetColumns(core::Array<core::String> columns)
{
    m_columns = std::move(columns);
    NotifyReset();
}

void TableModel::InsertRow(u64 row, core::Array<Variant> cells)
{
    if (row > m_rows.Size())
        row = m_rows.Size();
    // Row and id go in at the same clamped position, or later rows would answer to a neighbour's
    // id.
    m_rows.Insert(static_cast<usize>(row), std::move(cells));
    m_rowIds.Insert(row);
    NotifyRowsInserted(ModelIndex(), static_cast<int>(row), 1);
}

void TableModel::RemoveRow(u64 row)
{
    if (row >= m_rows.Size())
        return;
    m_rows.RemoveAt(static_cast<usize>(row));
    m_rowIds.Remove(row);
    NotifyRowsRemoved(ModelIndex(), static_cast<int>(row), 1);
}

void TableModel::SetCell(u64 row, u64 column, Variant value)
{
    if (row >= m_rows.Size())
        return;
    core::Array<Variant>& cells = m_rows[static_cast<usize>(row)];
    // Writing column 4 of a two-cell row grows it to five cells, with 2 and 3 left empty.
    if (cells.Size() <= column)
        cells.Resize(static_cast<usize>(column) + 1);
    cells[static_cast<usize>(column)] = std::move(value);
    NotifyRowsChanged(ModelIndex(), static_cast<int>(row), 1);
}

void TableModel::Clear()
{
    m_rows.Clear();
    // Rows and ids go together; the columns and the editable flag stay.
    m_rowIds.Reset(0);
    NotifyReset();
}

Variant TableModel::Cell(u64 row, u64 column) const
{
    if (row >= m_rows.Size() || column >= m_rows[static_cast<usize>(row)].Size())
        return Variant();
    return m_rows[static_cast<usize>(row)][static_cast<usize>(column)];
}

} // namespace foundation::gui
