#pragma once
// The flat multi-column model behind table views: column titles and rows of
// cells, each row with a stable id. An edited number cell stays a number.
#include "Foundation/Gui/Items/ItemModel.h"

namespace foundation::gui
{

class TableModel : public IModel
{
public:
    u64 RowCount(ModelIndex const& parent) const override { return parent.IsValid() ? 0 : m_rows.Size(); }
    u64 ColumnCount() const override { return m_columns.Size(); }
    core::String ColumnName(u64 column) const override;
    // Cells past the column count are kept but never shown.
    Variant Data(ModelIndex const& index, ModelRole role) const override;
    u64 IdOf(ModelIndex const& index) const override;
    ModelIndex IndexOfId(u64 id) const override;
    bool IsEditable(ModelIndex const& index) const override { return m_editable && IsValidIndex(index); }
    // A number cell parses the value's text back into its kind and refuses
    // text that is no finite number in range.
    bool SetData(ModelIndex const& index, Variant const& value) override;

    void SetColumns(core::Array<core::String> columns);
    void AddRow(core::Array<Variant> cells) { InsertRow(m_rows.Size(), std::move(cells)); }
    // Clamped to the row count.
    void InsertRow(u64 row, core::Array<Variant> cells);
    void RemoveRow(u64 row);
    // Extends the row with empty cells up to `column`.
    void SetCell(u64 row, u64 column, Variant value);
    void Clear();
    void SetEditable(bool editable) { m_editable = editable; }
    // Empty for a missing row or cell.
    Variant Cell(u64 row, u64 column) const;

private:
    core::Array<core::String> m_columns;
    core::Array<core::Array<Variant>> m_rows;
    RowIds m_rowIds;
    bool m_editable = false;
};

} // namespace foundation::gui
