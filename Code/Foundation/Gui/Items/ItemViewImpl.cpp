// Item views: model binding and change handling, the items text, geometry
// and layout settings, the realisation of rows from their pools, and the
// type-ahead prefix test.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Gui/Items/ItemView.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/TextField.h"

#include <cmath>

namespace foundation::gui
{

namespace
{

// A quotient turned into a count: truncated toward zero, saturated at the
// int range, NaN giving 0.
int SaturatedInt(float value)
{
    // NaN is the one value that differs from itself. It has to be caught first, because each
    // comparison below is false for it and would let it through to the cast, which is undefined
    // for NaN.
    if (!(value == value))
        return 0;
    // As a float this limit rounds up to 2147483648, so anything that reaches the cast is at most
    // 2147483520 and fits an int.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

} // namespace

// The inverse of SplitItems only for items that hold no bar, have no outer blanks and do not end
// in an empty item: "a" and "" join to "a|", which splits back into "a" alone.
core::String JoinItems(core::Array<core::String> const& items)
{
    core::String out;
    for (usize i = 0; i < items.Size(); ++i)
    {
        if (i != 0)
            out.PushBack(u8'|');
        out.Append(items[i]);
    }
    return out;
}

// ---- Rows ----

ItemRow::ItemRow(ItemView& view, u32 rowType) : m_view(view), m_rowType(rowType)
{
    SetTag(view.RowTag());
}

ItemRow::~ItemRow() = default;

core::TypeInfo const& ItemRow::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ItemRow> builder("ItemRow", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void ItemRow::SetSelectedState(bool selected)
{
    // TakeRow calls this for each row on every realisation, so an unchanged state must return
    // here, or each scroll step would mark styles dirty and redraw every row.
    if (m_selected == selected)
        return;
    m_selected = selected;
    MarkStyleStateDirty(StyleState::Selected);
    Invalidate();
}

void ItemRow::OnLayout()
{
    // The content stays null when the create hook returned nothing; such a row is still placed and
    // selectable, just empty.
    if (m_content)
        m_content->Arrange(GetContentBounds());
    // Done on each row layout, so an open editor follows its cell when the row is moved or
    // resized.
    m_view.ArrangeEditor(*this);
}

void ItemRow::OnDraw(DrawContext& ctx, Rect const& rect)
{
    Node::OnDraw(ctx, rect);
    if (!m_selected)
        return;
    NodeBox highlight;
    highlight.background = core::Color(0.18f, 0.37f, 0.62f, 1.0f);
    m_view.GetPartStyle(u8"selection").Draw(ctx, GetLocalBounds(), highlight);
}

void ItemRow::OnMouseDown(MouseEvent const& event)
{
    // Events from the cell editor also arrive at its row. Without this test, pressing in the text
    // field would count as a press on the row and go through the selection path.
    if (!m_view.IsInEditor(event.m_target))
        m_view.RowPressed(*this, event);
}

void ItemRow::OnMouseClick(MouseEvent const& event)
{
    if (!m_view.IsInEditor(event.m_target))
        m_view.RowClicked(*this, event);
}

void ItemRow::OnTextStyleChange()
{
    if (!m_content)
        return;
    // The content is only known to be a Node, so the type chain is walked up to UINode before the
    // static cast; content of another kind is left alone.
    for (core::TypeInfo const* type = &m_content->GetType(); type != nullptr; type = type->base)
    {
        if (type == &UINode::StaticType())
        {
            ShareTextStyle(static_cast<UINode&>(*m_content), true);
            return;
        }
    }
}

// ---- The view ----

ItemView::ItemView() : m_selectedIds(ViewAllocator())
{
    SetTabFocusable(true);
    {
        StyleWriteScope scope(*this);
        LayoutStyle style = GetLayoutStyle();
        style.overflowY = Overflow::Auto;
        SetLayoutStyle(style);
    }
    // The scroll step follows the row height, and SetRowHeight keeps the two together later.
    SetScrollStep(m_rowHeight);
}

ItemView::~ItemView()
{
    // The editor's callables are emptied before any member goes, since the field may be held
    // elsewhere and outlive the view. The model is not owned, so it must also forget this client.
    ReleaseEditor();
    if (m_model != nullptr)
        m_model->RemoveClient(this);
}

core::TypeInfo const& ItemView::StaticType()
{
    static core::TypeData const data = []
    {
        // No creator: only the views derived from it are elements.
        core::TypeBuilder<ItemView> builder("ItemView", "rtti::gui", &UIWidget::StaticType());
        builder.AccessorProperty<&ItemView::GetItemsText, &ItemView::SetItemsText>("items").PropAttribute(
            "css", core::String(u8"items"));
        builder.AccessorProperty<&ItemView::GetRowHeight, &ItemView::SetRowHeight>("rowHeight")
            .PropAttribute("css", core::String(u8"row-height"));
        builder
            .AccessorProperty<&ItemView::GetEstimatedRowHeight, &ItemView::SetEstimatedRowHeight>("estimatedRowHeight")
            .PropAttribute("css", core::String(u8"estimated-row-height"));
        builder.AccessorProperty<&ItemView::GetSelectedItem, &ItemView::SetSelectedItem>("selected")
            .PropAttribute("css", core::String(u8"selected"))
            .PropAttribute("twoWay", true);
        builder.AccessorProperty<&ItemView::GetSelectionModeName, &ItemView::SetSelectionModeName>("selectionMode")
            .PropAttribute("css", core::String(u8"selection-mode"));
        builder.AccessorProperty<&ItemView::GetRowTypeColumn, &ItemView::SetRowTypeColumn>("rowTypeColumn")
            .PropAttribute("css", core::String(u8"row-type-column"));
        builder.AccessorProperty<&ItemView::GetLayoutModeName, &ItemView::SetLayoutModeName>("layout").PropAttribute(
            "css", core::String(u8"layout"));
        builder.AccessorProperty<&ItemView::GetCellWidth, &ItemView::SetCellWidth>("cellWidth")
            .PropAttribute("css", core::String(u8"cell-width"));
        builder.AccessorProperty<&ItemView::GetCellHeight, &ItemView::SetCellHeight>("cellHeight")
            .PropAttribute("css", core::String(u8"cell-height"));
        builder.Method<&ElementCast<ItemView>, ItemView, Node>("of");
        builder.Method<&ItemView::SetListModel>("setModel");
        builder.Method<&ItemView::BeginEdit>("beginEdit");
        builder.Method<&ItemView::SelectAll>("selectAll");
        builder.Method<&ItemView::ClearSelection>("clearSelection");
        return builder.Build();
    }();
    return data.info;
}

// Detaching before attaching keeps the view registered once even when the same model is bound
// again. Selection, current and anchor ids are cleared before OnModelReset, because ids belong to
// a model: an old id that happens to exist in the new one would otherwise survive PruneSelection
// as a selected row.
void ItemView::BindModel(IModel* model)
{
    if (m_model != nullptr)
        m_model->RemoveClient(this);
    m_model = model;
    if (m_model != nullptr)
        m_model->AddClient(this);
    ClearSelectionSet();
    m_currentId = kNoId;
    m_anchorId = kNoId;
    ResetScrollAnchor();
    OnModelReset();
    SetScrollOffset(core::Float2(0.0f, 0.0f));
}

void ItemView::SetModel(IModel* model)
{
    BindModel(model);
}

void ItemView::SetListModel(core::RefPtr<ListModel> list)
{
    if (list.Get() != m_listModel.Get())
        m_listModel = list;
    BindModel(list ? list->Model() : nullptr);
}

void ItemView::SetItemsText(core::String const& text)
{
    // The text items get one model for the life of the view, made on first use; if it cannot be
    // made, the current binding stays.
    if (!m_itemsModel)
        m_itemsModel = core::MakeUnique<StringListModel>(ViewAllocator());
    if (!m_itemsModel)
        return;
    m_itemsModel->SetItems(SplitItems(core::StringView(text)));
    // When the items model is already bound, BindModel is not run again, so setting new text does
    // not take its path of clearing the selection and scrolling to the top.
    if (m_model != m_itemsModel.Get())
        BindModel(m_itemsModel.Get());
}

core::Array<core::String> SplitItems(core::StringView text)
{
    core::Array<core::String> items;
    usize start = 0;
    // The loop runs one step past the last character so that the end of the text closes the final
    // piece. "a| b |" gives "a" and "b": the bar at 5 ends " b ", and the blank piece found at 6
    // is dropped. "a||b" keeps its empty middle item.
    for (usize i = 0; i <= text.Size(); ++i)
    {
        bool const bar = i < text.Size() && text[i] == u8'|';
        if (!bar && i < text.Size())
            continue;
        core::StringView const piece = core::Trim(text.SubStr(start, i - start));
        // Every piece ended by a bar counts; the last one only when not blank.
        if (bar || !piece.IsEmpty())
            items.PushBack(core::String(piece));
        start = i + 1;
    }
    return items;
}

core::String ItemView::GetItemsText() const
{
    // Reads the items model and not the bound one, so the text set earlier is still returned while
    // another model is shown.
    if (!m_itemsModel)
        return core::String();
    core::Array<core::String> items;
    for (u64 row = 0; row < m_itemsModel->RowCount(ModelIndex()); ++row)
        items.PushBack(core::String(m_itemsModel->ItemAt(row)));
    return JoinItems(items);
}

int ItemView::ItemCount() const
{
    if (m_model == nullptr)
        return 0;
    u64 const rows = m_model->RowCount(ModelIndex());
    // Items are ints throughout the view, so rows past 2147483647 are cut off here and cannot be
    // reached.
    return rows > 2147483647u ? 2147483647 : static_cast<int>(rows);
}

ModelIndex ItemView::ItemToModelIndex(int item) const
{
    return m_model != nullptr ? m_model->Index(item, 0, ModelIndex()) : ModelIndex();
}

u64 ItemView::ItemIdAt(int item) const
{
    // Only negative items are caught here; an item past the end goes on to the model.
    if (m_model == nullptr || item < 0)
        return kNoId;
    return m_model->IdOf(ItemToModelIndex(item));
}

int ItemView::ItemOfId(u64 id) const
{
    // An unset id is answered without asking the model, which makes GetCurrentItem -1 while
    // nothing is current.
    if (m_model == nullptr || id == kNoId)
        return -1;
    ModelIndex const index = m_model->IndexOfId(id);
    return index.IsValid() ? index.row : -1;
}

core::String ItemView::TypeAheadText(int item) const
{
    if (m_model == nullptr)
        return core::String();
    return m_model->Data(ItemToModelIndex(item), ModelRole::Display).ToString();
}

void ItemView::ResetHeights()
{
    // Every measurement is forgotten: each row is back at the fixed height, or at the estimate
    // when rows are measured, until Realize measures it again.
    m_heights.Reset(static_cast<u64>(ItemCount()), RowEstimate());
}

void ItemView::MarkRowsForBinding()
{
    // Live rows matter most: TakeRow matches them by id and keeps their content unless this flag
    // is set. A pooled row is bound again whenever it is taken.
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
        row->m_needsBind = true;
    for (Pool& pool : m_pools)
        for (core::RefPtr<ItemRow> const& row : pool.rows)
            row->m_needsBind = true;
}

void ItemView::OnModelReset()
{
    // The derived view's hook comes first so it can bring its flat sequence up to date; the steps
    // after it ask for item counts and ids and would otherwise work on the old sequence. Rows are
    // only marked here and are matched to the new items by id at the next Realize.
    OnModelChanged();
    CloseEditIfGone();
    ResetHeights();
    MarkRowsForBinding();
    PruneSelection();
    ClampScrollAnchor();
    RequestLayout();
}

void ItemView::ItemsChanged()
{
    ResetHeights();
    MarkRowsForBinding();
    PruneSelection();
    ClampScrollAnchor();
    RequestLayout();
    // Realises at once, so the live rows match the new sequence when this returns. It is left to
    // the layout while a realisation is running or before the view has a height.
    if (!m_realizing && GetSize().y > 0.0f)
        Realize();
}

void ItemView::OnRowsInserted(ModelIndex const& parent, int first, int count)
{
    // The flat bookkeeping below only understands top-level rows, so nested rows, a derived
    // sequence that is not flat and negative numbers all take the full reset.
    if (parent.IsValid() || !IsFlat() || first < 0 || count < 0)
    {
        OnModelReset();
        return;
    }
    m_heights.Insert(static_cast<u64>(first), static_cast<u64>(count), RowEstimate());
    // Keeps the same item at the top of the viewport: with the anchor on item 10, inserting 3 rows
    // at 4 makes it 13, and Realize then scrolls to that item's new top. An insertion right at the
    // anchor pushes it down too.
    if (m_anchorItem >= first)
        m_anchorItem += count;
    RequestLayout();
}

void ItemView::OnRowsRemoved(ModelIndex const& parent, int first, int count)
{
    if (parent.IsValid() || !IsFlat() || first < 0 || count < 0)
    {
        OnModelReset();
        return;
    }
    m_heights.Remove(static_cast<u64>(first), static_cast<u64>(count));
    // Three cases, for rows 4 to 6 removed: an anchor at 10 moves up to 7, an anchor at 5 was
    // removed itself and lands on 4 with no offset into the row, and an anchor at 2 stays.
    if (m_anchorItem >= first + count)
    {
        m_anchorItem -= count;
    }
    else if (m_anchorItem >= first)
    {
        m_anchorItem = first;
        m_anchorOffset = 0.0f;
    }
    PruneSelection();
    CloseEditIfGone();
    ClampScrollAnchor();
    RequestLayout();
}

void ItemView::OnRowsMoved(ModelIndex const& parent, int first, int count, int to)
{
    if (parent.IsValid() || !IsFlat() || first < 0 || count < 0 || to < 0)
    {
        OnModelReset();
        return;
    }
    // The heights follow their rows, and live rows are found again by id, so a move binds nothing
    // anew. The scroll anchor keeps its position and does not follow a moved row.
    m_heights.Move(static_cast<u64>(first), static_cast<u64>(count), static_cast<u64>(to));
    RequestLayout();
}

void ItemView::OnRowsChanged(ModelIndex const& parent, int first, int count)
{
    if (parent.IsValid() || !IsFlat() || first < 0 || count < 0)
    {
        OnModelReset();
        return;
    }
    for (int item = first; item < first + count; ++item)
    {
        // A changed row may need another height, so its measurement is dropped and Realize takes a
        // new one. Items without a live row need no flag, since a row is bound whenever it comes
        // out of a pool.
        m_heights.Unmeasure(static_cast<u64>(item));
        if (ItemRow* row = RowForItem(item))
            row->m_needsBind = true;
    }
    RequestLayout();
}

// ---- Settings and geometry ----

void ItemView::SetRowHeight(float height)
{
    m_rowHeight = height > 0.0f ? height : 0.0f;
    // In measured mode the row height is 0, which would make a useless scroll step, so the
    // estimate stands in.
    SetScrollStep(m_rowHeight > 0.0f ? m_rowHeight : m_estimatedRowHeight);
    ResetHeights();
    RequestLayout();
}

void ItemView::SetEstimatedRowHeight(float height)
{
    m_estimatedRowHeight = height > 1.0f ? height : 1.0f;
    // With a fixed row height the estimate is not in use, so the heights stay as they are.
    if (m_rowHeight <= 0.0f)
        ResetHeights();
    RequestLayout();
}

void ItemView::SetFitsRows(bool fits)
{
    if (m_fitsRows == fits)
        return;
    m_fitsRows = fits;
    RequestLayout();
}

void ItemView::SetLayoutMode(ItemLayout layout)
{
    m_layout = layout;
    MarkRowsForBinding();
    RequestLayout();
}

void ItemView::SetLayoutModeName(core::String const& name)
{
    SetLayoutMode(core::Trim(name) == core::StringView(u8"grid") ? ItemLayout::Grid : ItemLayout::List);
}

core::String ItemView::GetLayoutModeName() const
{
    return core::String(m_layout == ItemLayout::Grid ? u8"grid" : u8"list");
}

void ItemView::SetCellWidth(float width)
{
    // The lower limit of 1, which NaN also falls to, keeps the division in GridColumns away from
    // zero.
    m_cellWidth = width > 1.0f ? width : 1.0f;
    RequestLayout();
}

void ItemView::SetCellHeight(float height)
{
    m_cellHeight = height > 1.0f ? height : 1.0f;
    RequestLayout();
}

int ItemView::GridColumns(float width) const
{
    if (m_layout != ItemLayout::Grid)
        return 1;
    // Never less than 1, which callers rely on when they divide by the result. A width of 300 with
    // cells of 96 gives 3.125, so 3 columns, and the callers then stretch each cell to 100.
    int const columns = SaturatedInt(width / m_cellWidth);
    return columns < 2 ? 1 : columns;
}

Rect ItemView::CellBounds(Rect const& content, int item, int columns, float cellWidth, float y, float cellHeight) const
{
    int const column = item % columns;
    float x = content.x + static_cast<float>(column) * cellWidth;
    // Right to left, column 0 sits at the right edge: in a content 300 wide with cells of 100,
    // column 0 starts at 200 and column 2 at 0.
    if (IsRightToLeft())
        x = content.x + content.width - static_cast<float>(column) * cellWidth - cellWidth;
    return Rect(x, y, cellWidth, cellHeight);
}

float ItemView::RowLeft(Rect const& content, float rowWidth) const
{
    // A row wider than the content sticks out on the side that scrolls: with content 300 wide at 0
    // and a row of 400, scrolling from the right starts the row at -100.
    return ScrollsFromRight() ? content.x + content.width - rowWidth : content.x;
}

// Measured from the top of the first row, without the top inset or the scroll offset; items of one
// grid line share a top.
float ItemView::ItemTop(int item) const
{
    if (m_layout == ItemLayout::Grid)
        return static_cast<float>(item / GetColumnsAcross()) * m_cellHeight;
    return m_heights.Top(item < 0 ? 0u : static_cast<u64>(item));
}

float ItemView::ItemHeight(int item) const
{
    if (m_layout == ItemLayout::Grid)
        return m_cellHeight;
    return item < 0 ? 0.0f : m_heights.At(static_cast<u64>(item));
}

float ItemView::ContentHeight() const
{
    if (m_layout == ItemLayout::Grid)
    {
        int const columns = GetColumnsAcross();
        // Rounds up to whole lines, so 10 items in 3 columns make (10 + 2) / 3 = 4. The sum is
        // done in 64 bits because the count may already be the largest int.
        i64 const rows = (static_cast<i64>(ItemCount()) + columns - 1) / columns;
        return static_cast<float>(rows) * m_cellHeight;
    }
    return m_heights.Total();
}

// Uses the same placement as Realize, and works for items without a row too; in measured mode
// their position then rests partly on estimates.
Rect ItemView::ItemBounds(int item) const
{
    if (item < 0)
        item = 0;
    Rect const content = GetContentBounds();
    float const top = content.y + ContentTopInset();
    if (m_layout == ItemLayout::Grid)
    {
        int const columns = GridColumns(content.width);
        float const cellWidth = content.width / static_cast<float>(columns);
        return CellBounds(content, item, columns, cellWidth, top + static_cast<float>(item / columns) * m_cellHeight,
                          m_cellHeight);
    }
    float const width = RowWidth(content.width);
    return Rect(RowLeft(content, width), top + m_heights.Top(static_cast<u64>(item)), width,
                m_heights.At(static_cast<u64>(item)));
}

int ItemView::ItemAt(core::Float2 point) const
{
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
    {
        if (row->GetScreenBounds().Contains(point))
            return row->m_itemIndex;
    }
    return -1;
}

ItemRow* ItemView::RowForItem(int item) const
{
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
    {
        if (row->m_itemIndex == item)
            return row.Get();
    }
    return nullptr;
}

core::Float2 ItemView::MeasureContent(core::Float2 available)
{
    core::Float2 size = UIWidget::MeasureContent(available);
    // Takes the height of all rows regardless of the space available. Rows not measured yet count
    // with the estimate.
    if (m_fitsRows)
        size.y = ContentTopInset() + ContentHeight();
    return size;
}

void ItemView::ScrollToItem(int item, ScrollAlign align)
{
    if (item < 0 || item >= ItemCount())
        return;
    float const inset = ContentTopInset();
    // Rows start below the top inset, so only the remaining height can show them.
    float const viewport = core::Max(GetContentBounds().height - inset, 0.0f);
    float const top = ItemTop(item);
    float const bottom = top + ItemHeight(item);
    // Starts from where a running scroll will end and not from the present offset, so repeated
    // calls build on each other.
    core::Float2 const current = GetScrollTarget();
    float y = current.y;
    switch (align)
    {
    case ScrollAlign::Start:
        y = top;
        break;
    case ScrollAlign::Center:
        // Leaves equal room on both sides: for a row from 240 to 264 in a viewport of 100 this
        // gives 202, with 38 above and 38 below.
        y = (top + bottom - viewport) * 0.5f;
        break;
    case ScrollAlign::End:
        y = bottom - viewport;
        break;
    default:
        // The smallest move that shows the row, and none when it is fully visible. The limit to
        // its top matters for rows taller than the viewport: a row from 240 to 400 in a viewport
        // of 100 would give 300 and hide its start, so 240 is used.
        if (current.y > top)
            y = top;
        else if (bottom > current.y + viewport)
            y = core::Min(bottom - viewport, top);
        break;
    }
    // The extent may still date from before the latest row changes, so it is renewed before
    // scrolling to a position that may lie past the old end.
    SetScrollExtent(core::Float2(GetContentExtent().x, inset + ContentHeight()));
    ScrollTo(core::Float2(current.x, y), ScrollBehavior::Auto);
    if (!m_realizing)
        Realize();
}

// ---- Realisation ----

void ItemView::OnLayout()
{
    Realize();
    OnLayoutDecorations();
}

void ItemView::OnScrollChange()
{
    // Realize changes the extent and the offset itself. Reacting to that here would overwrite the
    // anchor it is still correcting against.
    if (m_realizing)
        return;
    UpdateScrollAnchor();
    if (GetSize().y > 0.0f)
    {
        Realize();
        OnLayoutDecorations();
    }
}

void ItemView::UpdateScrollAnchor()
{
    // Grid cells have a fixed height, so nothing above the viewport changes size on measuring and
    // no anchor is needed.
    if (m_layout == ItemLayout::Grid)
        return;
    float const sy = GetScrollOffset().y;
    // Remembers the scroll position as an item and a distance into it. With rows of 24 an offset
    // of 60 becomes item 2 plus 12; if the two rows above turn out to be 30 high, Realize aims for
    // 60 + 12 = 72 and the same content stays in place.
    m_anchorItem = static_cast<int>(m_heights.Find(sy));
    m_anchorOffset = sy - m_heights.Top(static_cast<u64>(m_anchorItem));
}

void ItemView::ClampScrollAnchor()
{
    if (m_anchorItem >= ItemCount())
        ResetScrollAnchor();
}

void ItemView::ResetScrollAnchor()
{
    m_anchorItem = 0;
    m_anchorOffset = 0.0f;
}

bool ItemView::StylePending(Node const& node)
{
    // An explicit stack: rows may nest deeply through templates.
    core::Array<Node const*> pending;
    pending.PushBack(&node);
    while (!pending.IsEmpty())
    {
        Node const* current = pending.Back();
        pending.PopBack();
        if (current->IsStyleDirty())
            return true;
        // Children are pushed last to first, so the first child is looked at next.
        for (usize i = current->ChildCount(); i-- > 0;)
            pending.PushBack(current->GetChildAt(i));
    }
    return false;
}

u32 ItemView::RowTypeOf(int item) const
{
    // Without the hook every item has type 0, and all rows share one pool.
    return m_rowFactory.rowTypeOf ? m_rowFactory.rowTypeOf(ItemToModelIndex(item)) : 0u;
}

ItemView::Pool& ItemView::PoolOf(u32 rowType)
{
    for (Pool& pool : m_pools)
    {
        if (pool.rowType == rowType)
            return pool;
    }
    // Adding a pool may move the array, so a reference from an earlier call must not be used after
    // this one.
    Pool& pool = m_pools.EmplaceBack();
    pool.rowType = rowType;
    return pool;
}

// Finds a row in order of cost: the live row already showing this id, then a pooled row of the
// same type, then a new one. The row is appended to `taken`, which the caller later hands to
// ReleaseUntaken as the new live list. Returns null, with nothing appended, when a row cannot be
// made.
ItemRow* ItemView::TakeRow(int item, core::Array<core::RefPtr<ItemRow>>& taken)
{
    u64 const id = ItemIdAt(item);
    u32 const type = RowTypeOf(item);
    ItemRow* row = nullptr;
    for (core::RefPtr<ItemRow> const& live : m_liveRows)
    {
        // The taken flag stops two items with the same id from sharing one row. The type is
        // compared as well, because an item whose type changed needs other content.
        if (!live->m_taken && live->m_itemId == id && live->m_rowType == type)
        {
            row = live.Get();
            taken.PushBack(live);
            break;
        }
    }
    if (row == nullptr)
    {
        Pool& pool = PoolOf(type);
        if (!pool.rows.IsEmpty())
        {
            taken.PushBack(pool.rows.Back());
            pool.rows.PopBack();
        }
        else
        {
            core::RefPtr<ItemRow> made = core::MakeRef<ItemRow>(ViewAllocator(), *this, type);
            if (!made)
                return nullptr;
            // Each factory hook falls back on its own: a factory with only `bind` still gets its
            // content from CreateContent.
            made->m_content = m_rowFactory.create ? m_rowFactory.create(type) : CreateContent(type);
            if (made->m_content)
                made->AddChild(made->m_content.Get());
            ShareTextStyle(*made, true);
            AddChild(made.Get());
            taken.PushBack(made);
        }
        row = taken.Back().Get();
        // A pooled row still holds the content of the item it last showed.
        row->m_needsBind = true;
        row->m_itemId = id;
    }
    row->m_taken = true;
    // Set for kept rows too, since insertions and removals shift the position of an id without
    // binding its row again.
    row->m_itemIndex = item;
    if (row->m_needsBind)
    {
        if (row->m_content)
        {
            ModelIndex const index = ItemToModelIndex(item);
            if (m_rowFactory.bind)
                m_rowFactory.bind(*row->m_content, index);
            else
                BindContent(*row->m_content, item, index);
        }
        row->m_needsBind = false;
    }
    row->SetDisplayed(true);
    row->SetSelectedState(IsIdSelected(id));
    return row;
}

void ItemView::ReleaseRow(ItemRow& row)
{
    // An edit never stays open in a hidden row: a refused commit cancels.
    if (m_editing && row.m_itemId == m_editId && !EndEdit(true))
        (void)EndEdit(false);
    // The id is cleared only after the edit is closed, as the test above finds the edited row by
    // it. The node stays a hidden child of the view. Callers must take the row out of m_liveRows
    // themselves, or it would be live and pooled at once.
    row.SetDisplayed(false);
    row.m_itemId = kNoId;
    row.m_itemIndex = -1;
    row.m_taken = false;
    PoolOf(row.m_rowType).rows.PushBack(core::RefPtr<ItemRow>(&row));
}

void ItemView::DropRows()
{
    // Rows are children of the view, so clearing the arrays alone would leave their nodes in the
    // tree. The next Realize makes every row anew.
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
        row->RemoveFromParent();
    for (Pool& pool : m_pools)
        for (core::RefPtr<ItemRow> const& row : pool.rows)
            row->RemoveFromParent();
    m_liveRows.Clear();
    m_pools.Clear();
}

// Releases every live row not in `keep`'s taken state; the rest stay with
// their flag cleared.
void ItemView::ReleaseUntaken(core::Array<core::RefPtr<ItemRow>> const& keep)
{
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
    {
        if (!row->m_taken)
            ReleaseRow(*row);
    }
    // `keep` must hold exactly the rows TakeRow flagged: a flagged row missing from it would end
    // up neither live nor pooled.
    m_liveRows = keep;
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
        row->m_taken = false;
}

// Makes the rows around the viewport exist, be bound and lie in place. Each pass picks items by
// the known heights, takes their rows, measures new ones, and then checks whether the offset still
// fits, since measured heights shift everything below them. The flag set meanwhile keeps scroll
// changes made here from starting another realisation.
void ItemView::Realize()
{
    if (m_realizing)
        return;
    if (m_layout == ItemLayout::Grid)
    {
        RealizeGrid();
        return;
    }
    m_realizing = true;
    Rect const content = GetContentBounds();
    float const inset = ContentTopInset();
    float const rowWidth = RowWidth(content.width);
    int const count = ItemCount();
    // Catches a sequence whose length changed without a notification, before any height is read by
    // item.
    if (m_heights.Size() != static_cast<u64>(count))
        ResetHeights();
    LayoutConstraints constraints;
    // Equal least and greatest widths fix the row's width, while its height is left practically
    // unlimited so the content decides it.
    constraints.min = core::Float2(rowWidth, 0.0f);
    constraints.max = core::Float2(rowWidth, 1e30f);
    constraints.percentBase = core::Float2(rowWidth, -1.0f);
    int const lastIndex = count > 0 ? count - 1 : 0;

    // A pass may move the offset and so need another one; the limit ends this even if heights and
    // offset never settle.
    for (int pass = 0; pass < 3; ++pass)
    {
        float const sy = GetScrollOffset().y;
        // Starts one row above the viewport. With rows of 24, an offset of 60 and a viewport of
        // 100, the first visible item is 2, so realisation begins at 1 and, as item 7 starts at
        // 168, past the bottom at 160, covers items 1 to 7.
        int first = count == 0 ? 0 : static_cast<int>(m_heights.Find(sy)) - 1;
        if (first < 0)
            first = 0;
        float const bottom = sy + core::Max(content.height - inset, 0.0f);
        int lastWanted = first;
        while (lastWanted < count && bottom > m_heights.Top(static_cast<u64>(lastWanted)))
            ++lastWanted;
        if (lastWanted > lastIndex)
            lastWanted = lastIndex;

        // Rows that left the viewport go to their pools first, so they can
        // serve the items entering it in this same pass.
        for (core::RefPtr<ItemRow> const& row : m_liveRows)
            row->m_taken = false;
        // An empty view is handled apart, because the range below would still ask for the id of
        // item 0.
        if (count != 0)
        {
            // Compared by id and not by position, since positions held by live rows may be out of
            // date after rows moved.
            core::HashMap<u64, u8> wanted;
            for (int item = first; item <= lastWanted; ++item)
                wanted.InsertOrAssign(ItemIdAt(item), u8(0));
            core::Array<core::RefPtr<ItemRow>> kept;
            for (core::RefPtr<ItemRow> const& row : m_liveRows)
            {
                if (wanted.Find(row->m_itemId) != nullptr)
                    kept.PushBack(row);
                else
                    ReleaseRow(*row);
            }
            m_liveRows = std::move(kept);
        }
        else
        {
            for (core::RefPtr<ItemRow> const& row : m_liveRows)
                ReleaseRow(*row);
            m_liveRows.Clear();
        }

        core::Array<core::RefPtr<ItemRow>> taken;
        for (int item = first; item < count; ++item)
        {
            // Read anew for each item: measuring the rows before it may have moved it, so the loop
            // can end earlier or later than the range guessed above.
            float const top = m_heights.Top(static_cast<u64>(item));
            ItemRow* row = TakeRow(item, taken);
            if (row != nullptr && m_rowHeight <= 0.0f && !m_heights.IsMeasured(static_cast<u64>(item)))
            {
                bool const pending = StylePending(*row);
                float const height = row->Measure(constraints).y;
                // A zero height from a row whose style is still pending says nothing and is
                // skipped. A positive one is used for now but stored as not measured, so the row
                // is measured again later.
                if (!(pending && !(height > 0.0f)))
                    m_heights.Set(static_cast<u64>(item), height, !pending);
            }
            // Tested after taking the row, so one row at or past the bottom edge is realised too.
            if (!(bottom > top))
                break;
        }
        ReleaseUntaken(taken);

        SetScrollExtent(core::Float2(rowWidth, inset + m_heights.Total()));
        float const now = GetScrollOffset().y;
        // Setting the extent may have pulled the offset back, for example after the content
        // shrank. The new offset then wins: the anchor is taken from it and the rows are chosen
        // again.
        if (std::fabs(now - sy) >= 0.5f)
        {
            UpdateScrollAnchor();
            continue;
        }
        // Correcting the offset during a fling or smooth scroll would work against the running
        // motion. The last test also covers an empty view.
        if (IsFlinging() || IsSmoothScrolling() || m_anchorItem >= count)
            break;
        float const target = m_heights.Top(static_cast<u64>(m_anchorItem)) + m_anchorOffset;
        // Moves back to the anchor when heights above it changed by half a unit or more. A target
        // beyond the scroll range is given up, since it cannot be reached and would only use up
        // the passes.
        if (std::fabs(target - now) >= 0.5f && !(target - 0.5f > GetScrollRange().y))
        {
            ApplyScrollOffset(core::Float2(GetScrollOffset().x, target));
            continue;
        }
        break;
    }

    // Rows are placed once, after the passes, because any pass may still change the heights above
    // them.
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
    {
        auto const item = static_cast<u64>(row->m_itemIndex);
        row->Arrange(
            Rect(RowLeft(content, rowWidth), content.y + inset + m_heights.Top(item), rowWidth, m_heights.At(item)));
    }
    m_realizing = false;
}

// One pass is enough here, as the fixed cell height gives every position by division and nothing
// is measured.
void ItemView::RealizeGrid()
{
    m_realizing = true;
    Rect const content = GetContentBounds();
    float const inset = ContentTopInset();
    int const count = ItemCount();
    int const columns = GridColumns(content.width);
    float const sy = GetScrollOffset().y;
    float const cellHeight = m_cellHeight;
    int const firstRow = SaturatedInt(sy / cellHeight);
    int const startRow = firstRow >= 2 ? firstRow - 1 : 0;
    float const bottom = sy + core::Max(content.height - inset, 0.0f);
    int const lastRow = SaturatedInt(bottom / cellHeight);
    auto const smaller = [](i64 a, i64 b) { return a < b ? a : b; };
    i64 const first = smaller(static_cast<i64>(startRow) * columns, count);
    // The end is exclusive and includes one line below the viewport. With 3 columns, cells 96
    // high, an offset of 300 and a viewport of 200, the lines are 2 to 6, so items 6 to 20, cut to
    // the count. 64 bits keep the products from overflowing with saturated line numbers.
    i64 const end = smaller((static_cast<i64>(lastRow) + 2) * columns, count);

    for (core::RefPtr<ItemRow> const& row : m_liveRows)
        row->m_taken = false;
    core::HashMap<u64, u8> wanted;
    for (i64 item = first; item < end; ++item)
        wanted.InsertOrAssign(ItemIdAt(static_cast<int>(item)), u8(0));
    core::Array<core::RefPtr<ItemRow>> kept;
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
    {
        if (wanted.Find(row->m_itemId) != nullptr)
            kept.PushBack(row);
        else
            ReleaseRow(*row);
    }
    m_liveRows = std::move(kept);
    core::Array<core::RefPtr<ItemRow>> taken;
    for (i64 item = first; item < end; ++item)
        TakeRow(static_cast<int>(item), taken);
    ReleaseUntaken(taken);

    float const cellWidth = content.width / static_cast<float>(columns);
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
    {
        int const item = row->m_itemIndex;
        float const y = content.y + inset + static_cast<float>(item / columns) * cellHeight;
        row->Arrange(CellBounds(content, item, columns, cellWidth, y, cellHeight));
    }
    SetScrollExtent(core::Float2(content.width, inset + ContentHeight()));
    m_realizing = false;
}

void ItemView::OnTextStyleChange()
{
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
        ShareTextStyle(*row, true);
    // Pooled rows get the style as well, because taking a row from its pool does not share it
    // again.
    for (Pool& pool : m_pools)
        for (core::RefPtr<ItemRow> const& row : pool.rows)
            ShareTextStyle(*row, true);
    // Another font changes the height of measured rows, while a fixed height does not depend on
    // it.
    if (m_rowHeight <= 0.0f)
        ResetHeights();
    RequestLayout();
}

void ItemView::CollectStyleParts(core::Array<core::String>& parts) const
{
    parts.PushBack(core::String(u8"selection"));
    parts.PushBack(core::String(u8"drop-indicator"));
}

void ItemView::OnPartStyleChange(core::StringView part)
{
    // Rows draw only the "selection" part, so a change to any other part needs no redraw of them
    // here.
    if (part != core::StringView(u8"selection"))
        return;
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
        row->Invalidate();
    for (Pool& pool : m_pools)
        for (core::RefPtr<ItemRow> const& row : pool.rows)
            row->Invalidate();
}

// ---- Type-ahead ----

char32_t FoldSimpleCase(char32_t c)
{
    // In these blocks the small letter lies 0x20 above its capital, so 0x41 becomes 0x61. 0xD7 is
    // the multiplication sign and 0x3A2 is unassigned, so both stay out.
    if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    // Here capitals are even and the small letter follows directly, as 0x100 and 0x101. 0x130, the
    // dotted capital I, does not pair with 0x131 and stays as it is.
    if (c >= 0x100 && c <= 0x137 && c != 0x130 && c % 2 == 0)
        return c + 1;
    if (c >= 0x14A && c <= 0x177 && c % 2 == 0)
        return c + 1;
    // In these two stretches the order is shifted by one: capitals are odd, as 0x139 with 0x13A.
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 1)
        return c + 1;
    // The small letter of this capital lies back in Latin-1, so no offset rule fits it.
    if (c == 0x178)
        return 0xFF;
    return c;
}

bool StartsWithIgnoringCase(core::StringView text, core::StringView prefix)
{
    core::u64 t = 0;
    core::u64 p = 0;
    while (p < prefix.Size())
    {
        // The text ended before the prefix did, so it cannot start with it.
        if (t >= text.Size())
            return false;
        core::u64 tl = 0;
        core::u64 pl = 0;
        char32_t const a = fonts::DecodeUtf8(text, t, tl);
        char32_t const b = fonts::DecodeUtf8(prefix, p, pl);
        if (FoldSimpleCase(a) != FoldSimpleCase(b))
            return false;
        // Both positions advance by their own length, since a malformed byte and a real U+FFFD
        // compare equal but may differ in size. The step of at least 1 ensures that the loop ends.
        t += tl > 0 ? tl : 1;
        p += pl > 0 ? pl : 1;
    }
    return true;
}

} // namespace foundation::gui
