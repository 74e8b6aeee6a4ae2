#pragma once
// The table view: an item view whose rows are cells in columns, under a
// header of clickable, resizable titles pinned to the top of the viewport.
// Column widths are declared per column and resolved at every layout;
// automatic columns share what the others leave.
#include "Foundation/Gui/Items/ItemView.h"
#include "Foundation/Gui/Nodes/LayoutStyle.h"
#include "Foundation/Gui/Widgets/Label.h"

namespace foundation::gui
{

class SortingProxyModel;
class TableModel;
class TableView;

// One column title: a click sorts, a press on the trailing 5 points resizes.
class TableHeaderCell : public Label
{
public:
    explicit TableHeaderCell(TableView& view);
    ~TableHeaderCell() override;

    // "TableHeaderCell" in "rtti::gui", base Label; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetColumn(u64 column) { m_column = column; }
    u64 GetColumn() const { return m_column; }
    bool IsResizing() const { return m_resizing; }
    bool OnGripAt(float localX) const;
    bool OnGrip(core::Float2 point) const { return OnGripAt(ConvertToNodeSpace(point).x); }

    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    bool OwnsPressDrag(core::Float2 localPoint) const override { return OnGripAt(localPoint.x); }
    void OnMouseMove(MouseEvent const& event) override;
    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseUp(MouseEvent const& event) override;
    void OnMouseClick(MouseEvent const& event) override;
    void OnPointerCancel(MouseEvent const& event) override;

private:
    TableView& m_view;
    u64 m_column = 0;
    bool m_resizing = false;
    float m_dragStartX = 0.0f;
    float m_dragStartWidth = 0.0f;
};

// What a table row shows: one label per column at the computed widths.
class TableRowContent : public UIWidget
{
public:
    explicit TableRowContent(TableView const& view);
    ~TableRowContent() override;

    // "TableRowContent" in "rtti::gui", base UIWidget; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Cells are only added; those past count are hidden for reuse.
    void EnsureCells(u64 count);
    u64 CellCount() const { return m_cells.Size(); }
    Label* CellAt(u64 index) const { return index < m_cells.Size() ? m_cells[index].Get() : nullptr; }

    core::Float2 MeasureContent(core::Float2 available) override;
    void OnLayout() override;
    void OnTextStyleChange() override;

private:
    TableView const& m_view;
    core::Array<core::RefPtr<Label>> m_cells;
};

// A markup data holder: one row of a "TableView" as a cells text. Not displayed.
class TableItem : public UIWidget
{
public:
    TableItem();
    ~TableItem() override;

    // "TableItem" in "rtti::gui", base UIWidget; created by markup.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::String GetCells() const { return m_cells; }
    // Stores the text, then tells the adopting view.
    void SetCells(core::String const& cells);
    void SetOnCellsChanged(core::Function<void()> changed);
    // "cells" without telling anyone; every other name as UINode.
    bool SetMarkupAttribute(core::StringView name, core::StringView value) override;

private:
    core::String m_cells;
    core::Function<void()> m_onCellsChanged;
};

class TableView : public ItemView
{
public:
    TableView();
    ~TableView() override;

    // "TableView" in "rtti::gui", base ItemView; created by markup and scripts.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Negative values become 0 (the header is then hidden).
    void SetHeaderHeight(float height);
    float GetHeaderHeight() const { return m_headerHeight; }
    // Titles between "|", trimmed; a trailing bar adds no column.
    void SetColumnsText(core::String const& text);
    core::String GetColumnsText() const;
    // Space-separated "<n>px", "<n>%" or "auto"; unreadable or non-finite numbers count 0.
    void SetColumnWidthsText(core::String const& text);
    core::String GetColumnWidthsText() const;
    void SetColumnWidth(u64 column, LayoutLength width);
    // Pixels, at least the minimum width.
    void ResizeColumn(u64 column, float width);
    // At least 1.
    void SetMinColumnWidth(float width);
    float GetMinColumnWidth() const { return m_minColumnWidth; }
    // 0 past the last computed column.
    float GetColumnWidth(u64 column) const;
    float GetColumnsWidth() const;
    u64 GetColumnCount() const;
    void ComputeColumnWidths(float available) const;

    // The indicator only; the model is not sorted.
    void SetSortIndicator(int column, SortOrder order);
    int GetSortColumn() const { return m_sortColumn; }
    SortOrder GetSortOrder() const { return m_sortOrder; }
    // Replaces the built-in sorting while set.
    void SetOnColumnHeaderClicked(core::Function<void(u64)> clicked);
    void HeaderClicked(u64 column);

    void EnsureOwnModel();
    void SetEditable(bool editable);
    bool IsEditable() const { return m_editable; }
    TableModel* GetOwnModel() const { return m_ownModel.Get(); }
    UIWidget* GetHeader() const { return m_header.Get(); }
    u64 HeaderCellCount() const { return m_headerCells.Size(); }
    TableHeaderCell* HeaderCellAt(u64 index) const
    {
        return index < m_headerCells.Size() ? m_headerCells[index].Get() : nullptr;
    }
    void SyncHeader();

    // Where a cell lies in its row, in the row's own coordinates.
    Rect EditRect(ItemRow const& row, int column) const override;
    // The cell's label.
    Node* EditedCellNode(ItemRow const& row, int column) const override;
    // Empty, integer, floating-point or text values; integers outside 64 bits are 0.
    core::Array<Variant> ParseCells(core::String const& text) const;
    // "TableItem" children become rows of the own model.
    Node* GetChildHost() override;
    void AdoptItems(Node& host);

    void OnTextStyleChange() override;

    // ---- Item view hooks ----
    core::RefPtr<Node> CreateContent(u32 rowType) override;
    void BindContent(Node& content, int item, ModelIndex const& index) override;
    float ContentTopInset() const override { return m_headerHeight; }
    float RowWidth(float available) const override;
    void OnModelChanged() override { SyncHeader(); }
    void OnLayoutDecorations() override;
    core::StringView RowTag() const override { return u8"tablerow"; }

private:
    friend class TableHeaderCell;
    void InvalidateHeaderCells();

    core::RefPtr<UIWidget> m_header;
    core::Array<core::RefPtr<TableHeaderCell>> m_headerCells;
    core::Array<LayoutLength> m_columnWidths;
    mutable core::Array<float> m_computedWidths;
    core::Function<void(u64)> m_onColumnHeaderClicked;
    int m_sortColumn = -1;
    SortOrder m_sortOrder = SortOrder::None;
    float m_headerHeight = 26.0f;
    float m_minColumnWidth = 40.0f;
    core::UniquePtr<TableModel> m_ownModel;
    core::Array<core::RefPtr<TableItem>> m_items;
    core::UniquePtr<SortingProxyModel> m_ownProxy;
    core::RefPtr<MarkupChildHost> m_childHost;
    bool m_editable = false;
    core::Color m_headerBackground = core::Color(0.2f, 0.22f, 0.27f, 1.0f);
    core::Color m_headerTextColor = core::Color(0.86f, 0.89f, 0.94f, 1.0f);
};

} // namespace foundation::gui
