// Table views: the columns and widths texts, the width distribution, the
// pinned header with its sorting and resizing cells, the row cells, the
// cells text and the "TableItem" rows that markup declares.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Items/SortingProxyModel.h"
#include "Foundation/Gui/Items/TableModel.h"
#include "Foundation/Gui/Items/TableView.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/NodeBox.h"
#include "Foundation/Vg/Context.h"

#include <cmath>
#include <limits>

namespace foundation::gui
{
namespace
{

// Turns texts into columns, widths and typed cells, and lays out a table whose header and rows
// share one set of widths. RowWidth resolves the declared widths into m_computedWidths; header
// cells, row labels and edit rectangles then read them through GetColumnWidth, so it has to run
// before they are placed. Dragging a header cell's edge writes a declared width and requests a
// layout, while a click sorts through the model or a callback. Markup items are parsed into the
// view's own model, which is shown through a sorting proxy.
bool TableViewReadDouble(core::StringView text, double& out)
{
    if (text.IsEmpty())
        return false;
    char const* const first = reinterpret_cast<char const*>(text.Data());
    return core::detail::FloatFromChars(first, first + text.Size(), out);
}

// A number that does not read, or is not a finite float, counts 0: an
// infinite or NaN width would poison every row.
float TableViewWidthNumber(core::StringView text)
{
    double value = 0.0;
    if (!TableViewReadDouble(text, value))
        return 0.0f;
    // The check follows the narrowing, since a number such as 1e300 is finite as a double but not
    // as a float.
    float const narrowed = static_cast<float>(value);
    return std::isfinite(narrowed) ? narrowed : 0.0f;
}

bool TableViewIsWidthSpace(char8_t c)
{
    return c == u8' ' || c == u8'\t' || c == u8'\r' || c == u8'\n';
}

// "25%" gives 25 percent, while "120px" and a bare "120" both give 120 points. Blanks around the
// number of a percentage are dropped before it is read.
LayoutLength TableViewParseWidth(core::StringView entry)
{
    if (entry == core::StringView(u8"auto"))
        return LayoutLength();
    if (entry.Size() >= 2 && entry[entry.Size() - 1] == u8'%')
    {
        core::StringView number = entry.SubStr(0, entry.Size() - 1);
        while (!number.IsEmpty() && TableViewIsWidthSpace(number[0]))
            number = number.SubStr(1, number.Size() - 1);
        while (!number.IsEmpty() && TableViewIsWidthSpace(number[number.Size() - 1]))
            number = number.SubStr(0, number.Size() - 1);
        return LayoutLength::Percent(TableViewWidthNumber(number));
    }
    if (entry.Size() >= 3 && entry[entry.Size() - 2] == u8'p' && entry[entry.Size() - 1] == u8'x')
        entry = entry.SubStr(0, entry.Size() - 2);
    return LayoutLength::Points(TableViewWidthNumber(entry));
}

// A huge percentage of a wide view overflows to infinity: it counts 0 too.
core::Optional<f32> TableViewResolveWidth(LayoutLength const& declared, float available)
{
    core::Optional<f32> resolved = declared.Resolve(available);
    if (resolved && !std::isfinite(*resolved))
        resolved = 0.0f;
    return resolved;
}

// Accepts an optional minus and at least one digit: "-12" passes, while "+5", "1.0", "1e3" and a
// lone "-" do not and are left to the floating-point reading.
bool TableViewIsIntegerForm(core::StringView piece)
{
    if (piece.IsEmpty())
        return false;
    usize i = 0;
    if (piece[0] == u8'-')
    {
        if (piece.Size() < 2)
            return false;
        i = 1;
    }
    for (; i < piece.Size(); ++i)
        if (piece[i] < u8'0' || piece[i] > u8'9')
            return false;
    return true;
}

} // namespace

// ---- The view ----

TableView::TableView()
{
    SetTag(u8"tableview");
    m_header = core::MakeRef<UIWidget>(ViewAllocator());
    if (m_header)
    {
        m_header->SetTag(u8"tableheader");
        NodeBox box;
        box.background = m_headerBackground;
        m_header->SetBox(box, false);
        AddChild(m_header.Get());
    }
    StyleWriteScope scope(*this);
    SetTextColor(m_headerTextColor);
    LayoutStyle style = GetLayoutStyle();
    // Columns keep their minimum width even in a narrow view, so the rows can be wider than the
    // viewport and need sideways scrolling.
    style.overflowX = Overflow::Auto;
    SetLayoutStyle(style);
}

TableView::~TableView()
{
    // The order matters: the view lets go of its model first, and the proxy goes before the own
    // model because its destructor still calls RemoveClient on that model.
    SetModel(nullptr);
    m_childHost.Reset();
    m_ownProxy.Reset();
    // An item kept alive elsewhere must not reach this view any more.
    for (core::RefPtr<TableItem>& item : m_items)
        item->SetOnCellsChanged(nullptr);
    m_items.Clear();
    m_ownModel.Reset();
    m_onColumnHeaderClicked = nullptr;
    m_computedWidths.Clear();
    m_columnWidths.Clear();
    m_headerCells.Clear();
    m_header.Reset();
}

core::TypeInfo const& TableView::StaticType()
{
    // Built once, on the first call; later calls return the same object.
    static core::TypeData const data = []
    {
        core::TypeBuilder<TableView> builder("TableView", "rtti::gui", &ItemView::StaticType());
        builder.Attribute("accessRole", core::String(u8"table"));
        builder.AccessorProperty<&TableView::GetColumnsText, &TableView::SetColumnsText>("columns").PropAttribute(
            "css", core::String(u8"columns"));
        builder.AccessorProperty<&TableView::GetColumnWidthsText, &TableView::SetColumnWidthsText>("columnWidths")
            .PropAttribute("css", core::String(u8"column-widths"));
        builder.AccessorProperty<&TableView::IsEditable, &TableView::SetEditable>("editable")
            .PropAttribute("css", core::String(u8"editable"));
        builder.Method<&ElementCast<TableView>, TableView, Node>("of");
        builder.creator = core::TypeBuilder<TableView>::Creator();
        return builder.Build();
    }();
    return data.info;
}

void TableView::SetHeaderHeight(float height)
{
    // The comparison also turns NaN into 0. The same value is the rows' top inset, so a hidden
    // header leaves no gap.
    m_headerHeight = height > 0.0f ? height : 0.0f;
    RequestLayout();
}

// Builds the chain from own model to proxy to view on first need. That first call puts the proxy
// in place of whatever model the view had; later calls return early and leave a model set in the
// meantime alone.
void TableView::EnsureOwnModel()
{
    if (m_ownModel)
        return;
    m_ownModel = core::MakeUnique<TableModel>(ViewAllocator());
    if (!m_ownModel)
        return;
    m_ownProxy = core::MakeUnique<SortingProxyModel>(ViewAllocator(), m_ownModel.Get());
    if (m_ownProxy)
        SetModel(m_ownProxy.Get());
}

void TableView::SetEditable(bool editable)
{
    // The model is needed even for false, since it is the model that holds the flag and answers
    // IsEditable, asked through the proxy.
    EnsureOwnModel();
    if (m_ownModel)
        m_ownModel->SetEditable(editable);
    m_editable = editable;
}

// ---- Columns ----

void TableView::SetColumnsText(core::String const& text)
{
    EnsureOwnModel();
    // SetColumns notifies a reset, which the proxy answers by rebuilding its row map and notifying
    // its own clients.
    if (m_ownModel)
        m_ownModel->SetColumns(SplitItems(core::StringView(text)));
}

core::String TableView::GetColumnsText() const
{
    // Reads the model being shown, which need not be the own model that SetColumnsText writes to.
    IModel const* const model = GetModel();
    if (model == nullptr)
        return core::String();
    core::Array<core::String> names;
    for (u64 c = 0; c < model->ColumnCount(); ++c)
        names.PushBack(model->ColumnName(c));
    return JoinItems(names);
}

void TableView::SetColumnWidthsText(core::String const& text)
{
    m_columnWidths.Clear();
    core::StringView rest = core::Trim(core::StringView(text));
    // Cuts one entry at the next space and trims the rest, so runs of spaces add no entries: "80px
    // auto 25%" gives three. Columns past the last entry are treated as automatic.
    while (!rest.IsEmpty())
    {
        usize end = 0;
        while (end < rest.Size() && rest[end] != u8' ')
            ++end;
        m_columnWidths.PushBack(TableViewParseWidth(rest.SubStr(0, end)));
        rest = end < rest.Size() ? core::Trim(rest.SubStr(end + 1, rest.Size() - end - 1)) : core::StringView();
    }
    RequestLayout();
}

core::String TableView::GetColumnWidthsText() const
{
    core::String out;
    for (usize i = 0; i < m_columnWidths.Size(); ++i)
    {
        if (i != 0)
            out.Append(core::StringView(u8" "));
        LayoutLength const& width = m_columnWidths[i];
        switch (width.unit)
        {
        case LayoutUnit::Points:
            out.Append(core::StringView(core::Format(u8"{}px", width.value)));
            break;
        case LayoutUnit::Percent:
            out.Append(core::StringView(core::Format(u8"{}%", width.value)));
            break;
        // The width text has no form that parses to this unit; it comes in through SetColumnWidth.
        case LayoutUnit::Mixed:
            out.Append(core::StringView(core::Format(u8"calc({}px + {}%)", width.value, width.percent)));
            break;
        default:
            out.Append(core::StringView(u8"auto"));
            break;
        }
    }
    return out;
}

void TableView::SetColumnWidth(u64 column, LayoutLength width)
{
    // Fills the gap with automatic widths: setting column 3 of an empty list leaves columns 0 to 2
    // automatic.
    while (m_columnWidths.Size() <= column)
        m_columnWidths.PushBack(LayoutLength());
    m_columnWidths[column] = width;
    RequestLayout();
}

// Whatever was declared before, the column is a fixed one from here on and no longer takes part in
// sharing the free space.
void TableView::ResizeColumn(u64 column, float width)
{
    SetColumnWidth(column, LayoutLength::Points(width > m_minColumnWidth ? width : m_minColumnWidth));
}

void TableView::SetMinColumnWidth(float width)
{
    m_minColumnWidth = width > 1.0f ? width : 1.0f;
    RequestLayout();
}

float TableView::GetColumnWidth(u64 column) const
{
    return column < m_computedWidths.Size() ? m_computedWidths[column] : 0.0f;
}

float TableView::GetColumnsWidth() const
{
    // Each column is finite, but many wide ones could sum past the float range.
    constexpr float kMostWidth = std::numeric_limits<float>::max();
    float total = 0.0f;
    // Tests the room left before adding, so the sum stops at the largest float instead of reaching
    // infinity.
    for (float width : m_computedWidths)
        total = width < kMostWidth - total ? total + width : kMostWidth;
    return total;
}

u64 TableView::GetColumnCount() const
{
    return GetModel() != nullptr ? GetModel()->ColumnCount() : 0;
}

// The first pass adds up the fixed columns and counts the automatic ones, the second stores the
// widths. With 400 available, a minimum of 40 and "100px 25% auto auto", the fixed part is 200 and
// each automatic column gets 100. With 150 available the 25% column is raised to 40, the share of
// 5 is raised to 40 as well, and the total of 220 exceeds the view.
void TableView::ComputeColumnWidths(float available) const
{
    u64 const n = GetColumnCount();
    core::Array<float> previous = std::move(m_computedWidths);
    // A moved-from array has no promised content, so it is emptied before being filled again.
    m_computedWidths.Clear();
    float fixed = 0.0f;
    u64 automatic = 0;
    for (u64 i = 0; i < n; ++i)
    {
        LayoutLength const declared = i < m_columnWidths.Size() ? m_columnWidths[i] : LayoutLength();
        core::Optional<f32> const resolved = TableViewResolveWidth(declared, available);
        if (resolved)
            fixed += *resolved > m_minColumnWidth ? *resolved : m_minColumnWidth;
        else
            ++automatic;
    }
    // Can be negative when the fixed columns overflow the view; the minimum in the second pass
    // takes care of that.
    float const share = automatic != 0 ? (available - fixed) / static_cast<float>(automatic) : 0.0f;
    for (u64 i = 0; i < n; ++i)
    {
        LayoutLength const declared = i < m_columnWidths.Size() ? m_columnWidths[i] : LayoutLength();
        core::Optional<f32> const resolved = TableViewResolveWidth(declared, available);
        float const width = resolved ? *resolved : share;
        m_computedWidths.PushBack(width > m_minColumnWidth ? width : m_minColumnWidth);
    }
    // Columns can shift inside a row whose own size stays the same, for example when an automatic
    // column absorbs a resize. The row contents are therefore told explicitly, but not when every
    // width is as before, which spares a needless layout.
    bool changed = previous.Size() != m_computedWidths.Size();
    for (usize i = 0; !changed && i < previous.Size(); ++i)
        changed = previous[i] != m_computedWidths[i];
    if (!changed)
        return;
    for (core::RefPtr<ItemRow> const& row : LiveRows())
        for (u64 c = 0; c < row->ChildCount(); ++c)
            row->GetChildAt(c)->RequestLayout();
}

float TableView::RowWidth(float available) const
{
    // Computes before summing, as the sum reads the stored widths. Rows are at least as wide as
    // the space available, so a few narrow columns still give full-width rows.
    ComputeColumnWidths(available);
    float const total = GetColumnsWidth();
    if (m_computedWidths.IsEmpty())
        return available > 0.0f ? available : 0.0f;
    return total > available ? total : available;
}

// ---- Header ----

void TableView::OnLayoutDecorations()
{
    if (!m_header)
        return;
    Rect const bounds = GetContentBounds();
    m_header->SetVisible(m_headerHeight > 0.0f);
    float const sum = GetColumnsWidth();
    float const total = sum > bounds.width ? sum : bounds.width;
    float const left = RowLeft(bounds, total);
    // Adding the vertical scroll offset cancels the scrolling, which pins the header to the top.
    // The left edge comes from RowLeft with the full width, so that titles move sideways with
    // their columns.
    m_header->Arrange(Rect(left, bounds.y + GetScrollOffset().y, total, m_headerHeight));
    bool const rtl = IsRightToLeft();
    float acc = 0.0f;
    for (usize i = 0; i < m_headerCells.Size(); ++i)
    {
        float const width = GetColumnWidth(i);
        acc += width;
        // With a total of 300 and widths 100 and 80, the cells start at 0 and 100, or at 200 and
        // 120 from right to left.
        float const x = rtl ? total - acc : acc - width;
        m_headerCells[i]->Arrange(Rect(x, 0.0f, width, m_headerHeight));
    }
    // The header has to cover rows that scroll beneath it. The test avoids reordering the children
    // at every layout.
    if (GetLastChild() != m_header.Get())
        m_header->ToFront();
}

// Brings the number of header cells in line with the model and renews the titles. Cells are added
// and removed at the end, so a cell's column number stays equal to its place in the array.
void TableView::SyncHeader()
{
    u64 const n = GetColumnCount();
    while (m_headerCells.Size() > n)
    {
        m_headerCells[m_headerCells.Size() - 1]->RemoveFromParent();
        m_headerCells.PopBack();
    }
    while (m_headerCells.Size() < n && m_header)
    {
        core::RefPtr<TableHeaderCell> cell = core::MakeRef<TableHeaderCell>(ViewAllocator(), *this);
        // Without memory the header stays short; the layout and the titles below go by the cells
        // that exist.
        if (!cell)
            break;
        cell->SetColumn(m_headerCells.Size());
        ShareTextStyle(*cell, false);
        {
            StyleWriteScope scope(*cell);
            cell->SetTextColor(m_headerTextColor);
        }
        m_header->AddChild(cell.Get());
        m_headerCells.PushBack(std::move(cell));
    }
    // The model is not null inside the loop: without one the column count is 0 and the cells have
    // been removed above.
    for (usize i = 0; i < m_headerCells.Size(); ++i)
        m_headerCells[i]->SetText(GetModel()->ColumnName(i));
}

void TableView::InvalidateHeaderCells()
{
    // All cells are redrawn, because a new sort column removes the arrow from one cell and draws
    // it in another.
    for (core::RefPtr<TableHeaderCell> const& cell : m_headerCells)
        cell->Invalidate();
}

void TableView::SetSortIndicator(int column, SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    InvalidateHeaderCells();
}

// An empty function brings back the built-in sorting.
void TableView::SetOnColumnHeaderClicked(core::Function<void(u64)> clicked)
{
    m_onColumnHeaderClicked = nullptr;
    m_onColumnHeaderClicked = std::move(clicked);
}

// A callback takes over completely: neither the model nor the indicator is touched, so the
// callback has to call SetSortIndicator if an arrow is wanted.
void TableView::HeaderClicked(u64 column)
{
    if (m_onColumnHeaderClicked)
    {
        m_onColumnHeaderClicked(column);
        return;
    }
    IModel* const model = GetModel();
    if (model == nullptr)
        return;
    int const asInt = static_cast<int>(static_cast<i32>(column));
    // Goes by the view's indicator, not the model's order, so SetSortIndicator also decides what
    // the next click does. Repeated clicks on one column alternate between ascending and
    // descending; another column starts ascending.
    SortOrder const order =
        (m_sortColumn == asInt && m_sortOrder == SortOrder::Ascending) ? SortOrder::Descending : SortOrder::Ascending;
    // A model that refuses to sort leaves the old arrow standing, so the header does not show an
    // order the rows lack.
    if (!model->Sort(column, order))
        return;
    m_sortColumn = asInt;
    m_sortOrder = order;
    InvalidateHeaderCells();
}

void TableView::OnTextStyleChange()
{
    for (core::RefPtr<TableHeaderCell> const& cell : m_headerCells)
        ShareTextStyle(*cell, false);
    ItemView::OnTextStyleChange();
}

// ---- Rows and cells ----

core::RefPtr<Node> TableView::CreateContent(u32)
{
    core::RefPtr<TableRowContent> content = core::MakeRef<TableRowContent>(ViewAllocator(), *this);
    // The returned reference is taken before the local one is released, which keeps the content
    // alive.
    return core::RefPtr<Node>(content.Get());
}

void TableView::BindContent(Node& content, int item, ModelIndex const&)
{
    // The cast relies on CreateContent, which makes no other kind of content for this view.
    auto& row = static_cast<TableRowContent&>(content);
    IModel const* const model = GetModel();
    if (model == nullptr)
    {
        row.EnsureCells(0);
        return;
    }
    u64 const n = model->ColumnCount();
    // Content may have served another item or column count before, so the surplus cells are hidden
    // and each remaining text is overwritten.
    row.EnsureCells(n);
    for (u64 c = 0; c < n; ++c)
    {
        Label* const cell = row.CellAt(c);
        if (cell == nullptr)
            break;
        ModelIndex const index = model->Index(item, static_cast<int>(c), ModelIndex());
        cell->SetText(model->Data(index, ModelRole::Display).ToString());
    }
}

// Sums the widths before the column, then mirrors the result from right to left. In a box 300 wide
// at x = 0 with widths 100 and 80, column 1 starts at 100, or at 300 - 100 - 80 = 120 mirrored,
// just where OnLayout puts the label. A negative column gives the first one.
Rect TableView::EditRect(ItemRow const& row, int column) const
{
    Rect const box = row.GetContentBounds();
    float left = box.x;
    for (int c = 0; c < column; ++c)
        left += GetColumnWidth(static_cast<u64>(c));
    float const width = GetColumnWidth(static_cast<u64>(column > 0 ? column : 0));
    if (IsRightToLeft())
        return Rect(box.x + box.width - (left - box.x) - width, box.y, width, box.height);
    return Rect(left, box.y, width, box.height);
}

Node* TableView::EditedCellNode(ItemRow const& row, int column) const
{
    Node* const content = row.GetContent();
    // The type is checked before the cast, so a row with foreign content yields null, as does a
    // column past the last cell.
    if (content == nullptr || column < 0 ||
        !core::IsSameOrDerivedFrom(&content->GetType(), TableRowContent::StaticType()))
        return nullptr;
    return static_cast<TableRowContent*>(content)->CellAt(static_cast<u64>(column));
}

core::Array<Variant> TableView::ParseCells(core::String const& text) const
{
    core::Array<Variant> values;
    for (core::String const& piece : SplitItems(core::StringView(text)))
    {
        core::StringView const view(piece);
        double number = 0.0;
        // The order of the tests sets the kind: "7" would also read as a floating-point number, so
        // the integer form comes first. "7|2.5|x" becomes an integer, a double and a text. The
        // kind lasts, since TableModel::SetData later parses edits back into it.
        if (view.IsEmpty())
            values.PushBack(Variant(core::String()));
        else if (TableViewIsIntegerForm(view))
        {
            // Outside the signed 64-bit range the conversion would be undefined.
            bool const fits =
                TableViewReadDouble(view, number) && number >= -9223372036854775808.0 && number < 9223372036854775808.0;
            values.PushBack(Variant(static_cast<long>(fits ? static_cast<i64>(number) : 0)));
        }
        else if (TableViewReadDouble(view, number))
            values.PushBack(Variant(number));
        else
            values.PushBack(Variant(piece));
    }
    return values;
}

Node* TableView::GetChildHost()
{
    // Made on the first request. Its callback holds a bare pointer to the view, which is why the
    // destructor drops the host early.
    if (!m_childHost)
        m_childHost = core::MakeRef<MarkupChildHost>(ViewAllocator(), [this](Node& host) { AdoptItems(host); });
    return m_childHost.Get();
}

// Empties the host from the front, one child per round, so the loop ends when the host has no
// children. Each "TableItem" is appended as a row; other nodes are taken out and released.
void TableView::AdoptItems(Node& host)
{
    EnsureOwnModel();
    while (host.ChildCount() != 0)
    {
        // This reference keeps the child alive once the host has let go of it.
        core::RefPtr<Node> child(host.GetChildAt(0));
        if (!child)
            break;
        host.RemoveChild(child.Get());
        if (!m_ownModel || !core::IsSameOrDerivedFrom(&child->GetType(), TableItem::StaticType()))
            continue;
        core::RefPtr<TableItem> item(static_cast<TableItem*>(child.Get()));
        // Read before AddRow, when the count is the position the new row will get.
        u64 const row = m_ownModel->RowCount(ModelIndex());
        m_ownModel->AddRow(ParseCells(item->GetCells()));
        TableItem* const raw = item.Get();
        // The item is captured as a plain pointer: a counted one would make the item own itself
        // through its callback and never be freed. The view pointer stays valid because the
        // destructor clears the callback.
        item->SetOnCellsChanged(
            [this, raw, row]
            {
                core::Array<Variant> values = ParseCells(raw->GetCells());
                for (usize i = 0; i < values.Size(); ++i)
                    m_ownModel->SetCell(row, i, std::move(values[i]));
            });
        m_items.PushBack(std::move(item));
    }
}

// ---- Header cells ----

TableHeaderCell::TableHeaderCell(TableView& view) : m_view(view)
{
    SetTag(u8"tableheadercell");
    StyleWriteScope scope(*this);
    // Alignment and padding match those of the body cells in EnsureCells, so that titles line up
    // with the text below.
    SetTextAlignment(TextHAlign::Start, TextVAlign::Middle);
    SetPadding(Thickness{8.0f, 0.0f, 8.0f, 0.0f});
}

TableHeaderCell::~TableHeaderCell() = default;

core::TypeInfo const& TableHeaderCell::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TableHeaderCell> builder("TableHeaderCell", "rtti::gui", &Label::StaticType());
        return builder.Build();
    }();
    return data.info;
}

// The grip sits on the trailing edge, which is the left one from right to left. In a cell 120 wide
// it starts at x = 115, or covers x up to 5 when mirrored.
bool TableHeaderCell::OnGripAt(float localX) const
{
    if (IsRightToLeft())
        return localX <= 5.0f;
    return localX >= GetLocalBounds().width - 5.0f;
}

void TableHeaderCell::OnDraw(DrawContext& ctx, Rect const& rect)
{
    Label::OnDraw(ctx, rect);
    if (m_view.m_sortColumn != static_cast<int>(static_cast<i32>(m_column)) || m_view.m_sortOrder == SortOrder::None)
        return;
    Rect const box = GetContentBounds();
    float const cx = IsRightToLeft() ? box.x + 4.0f : box.x + box.width - 4.0f;
    float const cy = box.y + box.height * 0.5f;
    // The sign flips the triangle: ascending puts the base 2 below the centre and the tip 2 above,
    // so it points up; descending points down.
    float const d = m_view.m_sortOrder == SortOrder::Ascending ? -2.0f : 2.0f;
    vg::PathBuilder path;
    path.MoveTo(cx - 4.0f, cy - d);
    path.LineTo(cx + 4.0f, cy - d);
    path.LineTo(cx, cy + d);
    path.Close();
    ctx.VG().FillPath(path.ToPath(), GetTextColor(), static_cast<vg::FillRule>(0), true);
}

void TableHeaderCell::OnMouseDown(MouseEvent const& event)
{
    if (event.m_button != MouseButton::Left || !OnGrip(event.m_position))
        return;
    event.m_stopped = true;
    m_resizing = true;
    m_dragStartX = event.m_position.x;
    // The drag starts from the width on screen, not the declared one, so an automatic or
    // percentage column does not jump when it is gripped.
    m_dragStartWidth = m_view.GetColumnWidth(m_column);
    // Without this, letting go of the grip would count as a click and sort the column.
    if (EventDispatcher* const dispatcher = GetEventDispatcher())
        dispatcher->SuppressClick();
}

void TableHeaderCell::OnMouseMove(MouseEvent const& event)
{
    if (!m_resizing)
    {
        SetCursor(OnGrip(event.m_position) ? Cursor::EwResize : Cursor::Auto);
        return;
    }
    // Measured from the start of the drag, not from the last move, so a pointer that went past the
    // minimum width and came back still matches the edge. A start width of 100 and a move from 200
    // to 230 give 130, or 70 from right to left.
    float delta = event.m_position.x - m_dragStartX;
    if (IsRightToLeft())
        delta = -delta;
    m_view.ResizeColumn(m_column, m_dragStartWidth + delta);
}

void TableHeaderCell::OnMouseUp(MouseEvent const&)
{
    m_resizing = false;
}

void TableHeaderCell::OnPointerCancel(MouseEvent const&)
{
    // The width reached so far stays; a cancelled drag does not restore the old one.
    m_resizing = false;
}

void TableHeaderCell::OnMouseClick(MouseEvent const& event)
{
    event.m_stopped = true;
    m_view.HeaderClicked(m_column);
}

// ---- Row content ----

TableRowContent::TableRowContent(TableView const& view) : m_view(view)
{
    SetTag(u8"tablerowcontent");
}

TableRowContent::~TableRowContent() = default;

core::TypeInfo const& TableRowContent::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TableRowContent> builder("TableRowContent", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

// The list of labels grows but does not shrink, so rows can be rebound without creating nodes
// again. If a label cannot be made, the call returns early and CellAt gives null for the rest.
void TableRowContent::EnsureCells(u64 count)
{
    while (m_cells.Size() < count)
    {
        core::RefPtr<Label> cell = core::MakeRef<Label>(IsCounted() ? MemoryAllocator() : core::DefaultAllocator());
        if (!cell)
            return;
        cell->SetTag(u8"tablecell");
        {
            StyleWriteScope scope(*cell);
            cell->SetTextAlignment(TextHAlign::Start, TextVAlign::Middle);
            cell->SetPadding(Thickness{8.0f, 0.0f, 8.0f, 0.0f});
        }
        // Keeps the label from becoming the pointer's target, which leaves presses to the nodes
        // behind it.
        cell->SetHitTestVisible(false);
        ShareTextStyle(*cell, true);
        AddChild(cell.Get());
        m_cells.PushBack(std::move(cell));
    }
    for (usize i = 0; i < m_cells.Size(); ++i)
        m_cells[i]->SetDisplayed(i < count);
}

// Each label is measured at exactly its column's width with practically unlimited height, and the
// tallest decides: cells of 18 and 36 make a row of 36. The view's widths have to be computed by
// then.
core::Float2 TableRowContent::MeasureContent(core::Float2 available)
{
    float height = 0.0f;
    for (usize i = 0; i < m_cells.Size(); ++i)
    {
        if (!m_cells[i]->IsDisplayed())
            continue;
        float const width = m_view.GetColumnWidth(i);
        LayoutConstraints c;
        c.min = core::Float2(width, 0.0f);
        c.max = core::Float2(width, 1e30f);
        core::Float2 const size = m_cells[i]->Measure(c);
        if (size.y > height)
            height = size.y;
    }
    return core::Float2(available.x, height);
}

void TableRowContent::OnLayout()
{
    Rect const box = GetContentBounds();
    bool const rtl = IsRightToLeft();
    float acc = 0.0f;
    for (usize i = 0; i < m_cells.Size(); ++i)
    {
        // Hidden cells all lie past the shown ones, so skipping them does not shift a column.
        if (!m_cells[i]->IsDisplayed())
            continue;
        float const width = m_view.GetColumnWidth(i);
        acc += width;
        float const x = rtl ? box.x + box.width - acc : box.x + acc - width;
        m_cells[i]->Arrange(Rect(x, box.y, width, box.height));
    }
}

void TableRowContent::OnTextStyleChange()
{
    for (core::RefPtr<Label> const& cell : m_cells)
        ShareTextStyle(*cell, true);
}

// ---- Markup items ----

TableItem::TableItem()
{
    SetTag(u8"tableitem");
    // The item just carries data; what is seen is the row made from it.
    SetDisplayed(false);
}

TableItem::~TableItem() = default;

core::TypeInfo const& TableItem::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TableItem> builder("TableItem", "rtti::gui", &UIWidget::StaticType());
        builder.AccessorProperty<&TableItem::GetCells, &TableItem::SetCells>("cells");
        builder.creator = core::TypeBuilder<TableItem>::Creator();
        return builder.Build();
    }();
    return data.info;
}

void TableItem::SetCells(core::String const& cells)
{
    // Stored before the callback runs, because the callback reads the text back through GetCells.
    m_cells = cells;
    if (m_onCellsChanged)
        m_onCellsChanged();
}

void TableItem::SetOnCellsChanged(core::Function<void()> changed)
{
    m_onCellsChanged = nullptr;
    m_onCellsChanged = std::move(changed);
}

bool TableItem::SetMarkupAttribute(core::StringView name, core::StringView value)
{
    if (name != core::StringView(u8"cells"))
        return UIWidget::SetMarkupAttribute(name, value);
    // No callback is needed here for an item still being built from markup: AdoptItems reads the
    // text when it takes the item in.
    m_cells = core::String(value);
    return true;
}

} // namespace foundation::gui
