// The list box and its rows: items added one by one or from an items text,
// one selection by index kept in step with the child list, keys, scrolling
// to a row, and the selection part style shared with every row.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/ListBox.h"

namespace foundation::gui
{

namespace
{

// Goes through a copy of the whole layout style, so only the height changes and the row's other
// layout settings survive.
void PinListBoxRowHeight(Node& row, float height)
{
    LayoutStyle style = row.GetLayoutStyle();
    style.height = LayoutLength::Points(height);
    row.SetLayoutStyle(style);
}

} // namespace

// ---- Rows ----

ListBoxItem::ListBoxItem()
{
    SetTag(u8"listboxitem");
    StyleWriteScope scope(*this);
    SetTextAlignment(TextHAlign::Start, TextVAlign::Middle);
}

ListBoxItem::~ListBoxItem() = default;

core::TypeInfo const& ListBoxItem::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ListBoxItem> builder("ListBoxItem", "rtti::gui", &Label::StaticType());
        return builder.Build();
    }();
    return data.info;
}

// The old callable is released before the new one moves in. Passing null detaches the row, which
// the list box does whenever it lets go of one.
void ListBoxItem::SetOnPicked(core::Function<void(int)> picked)
{
    m_onPicked = nullptr;
    m_onPicked = std::move(picked);
}

void ListBoxItem::SetSelectedRow(bool selected)
{
    if (m_selectedRow == selected)
        return;
    m_selectedRow = selected;
    Invalidate();
}

void ListBoxItem::SetHighlightColor(core::Color color)
{
    m_highlight = color;
    Invalidate();
}

void ListBoxItem::SetSelectionStyle(PartStyle const& style)
{
    m_selectionStyle = style;
    Invalidate();
}

// The highlight is drawn first so that the label's text lands on top of it.
void ListBoxItem::OnDraw(DrawContext& ctx, Rect const& rect)
{
    if (m_selectedRow)
    {
        NodeBox highlight;
        highlight.background = m_highlight;
        m_selectionStyle.Draw(ctx, GetLocalBounds(), highlight);
    }
    Label::OnDraw(ctx, rect);
}

// The row is not touched after the callable returns, so a handler may remove it from the list.
void ListBoxItem::OnMouseClick(MouseEvent const& event)
{
    event.m_stopped = true;
    if (m_onPicked)
        m_onPicked(m_index);
}

// ---- The list box ----

ListBox::ListBox()
{
    SetTag(u8"listbox");
    SetTabFocusable(true);
    StyleWriteScope scope(*this);
    LayoutStyle style = GetLayoutStyle();
    // Vertical overflow has to scroll, since ScrollToItem works by moving this widget's scroll
    // offset.
    style.overflowY = Overflow::Auto;
    SetLayoutStyle(style);
    SetTextColor(core::Color(0.88f, 0.90f, 0.94f, 1.0f));
}

ListBox::~ListBox()
{
    m_onItemActivated = nullptr;
    m_onSelectionChanged = nullptr;
    // A row kept alive elsewhere must not call into a gone list box.
    for (ListBoxItem* row : m_items)
        row->SetOnPicked(nullptr);
}

core::TypeInfo const& ListBox::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ListBox> builder("ListBox", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"list"));
        builder.creator = core::TypeBuilder<ListBox>::Creator();
        // Writing "items" runs SetItemsText, so it replaces all the rows and drops the selection.
        builder.AccessorProperty<&ListBox::GetItemsText, &ListBox::SetItemsText>("items").PropAttribute(
            "css", core::String(u8"items"));
        builder.Method<&ElementCast<ListBox>, ListBox, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void ListBox::SetItemHeight(float height)
{
    // NaN fails the comparison and so also ends up as 1. ScrollToItem multiplies by this height,
    // so the rows and m_itemHeight must change together.
    m_itemHeight = height >= 1.0f ? height : 1.0f;
    for (ListBoxItem* row : m_items)
        PinListBoxRowHeight(*row, m_itemHeight);
}

void ListBox::AddItem(core::StringView text)
{
    // A list box that is not reference counted takes the row from the default allocator instead of
    // its own. If no row can be made, the item is skipped and the list stays as it was.
    core::RefPtr<ListBoxItem> row =
        core::MakeRef<ListBoxItem>(IsCounted() ? MemoryAllocator() : core::DefaultAllocator());
    if (!row)
        return;
    row->SetText(text);
    // A new row gets the text style, highlight and selection style by hand here; the change
    // handlers further down only reach rows that are already listed.
    ShareTextStyle(*row, true);
    row->SetHighlightColor(m_highlight);
    row->SetSelectionStyle(GetPartStyle(u8"selection"));
    {
        StyleWriteScope scope(*row);
        Thickness padding;
        padding.left = 8.0f;
        padding.right = 8.0f;
        row->SetPadding(padding);
        row->SetIndex(static_cast<int>(m_items.Size()));
        // The callable captures this, so each path that drops a row (the destructor, ClearRows and
        // OnChildrenChanged) must reset it. Selection comes before activation. Clicking the row
        // that is already selected reports no selection change but still activates it.
        row->SetOnPicked(
            [this](int index)
            {
                SetSelectedIndex(index);
                if (m_onItemActivated)
                    m_onItemActivated(index);
            });
        PinListBoxRowHeight(*row, m_itemHeight);
        // The row becomes a child before it enters m_items, because OnChildrenChanged throws out
        // any listed row whose parent is not this list box. m_items holds plain pointers and does
        // not keep rows alive.
        AddChild(row.Get());
        m_items.PushBack(row.Get());
    }
}

void ListBox::ClearRows()
{
    // Emptied first so that the child-list notification finds no rows.
    for (ListBoxItem* row : m_items)
        row->SetOnPicked(nullptr);
    m_items.Clear();
    m_selectedIndex = -1;
    RemoveAllChildren();
}

void ListBox::Clear()
{
    ClearRows();
}

core::StringView ListBox::GetItem(u64 index) const
{
    if (index >= m_items.Size())
        return {};
    return m_items[index]->GetText();
}

void ListBox::SetItemsText(core::String const& text)
{
    ClearRows();
    core::StringView const all(text);
    core::Array<core::StringView> pieces;
    usize start = 0;
    // Runs one step past the end so that the last piece is closed without a separator after it.
    // "a| b |" gives "a", "b" and an empty piece that is dropped below, while "a||b" keeps its
    // empty middle row. Empty text yields a single empty piece, which is dropped too, leaving no
    // rows.
    for (usize i = 0; i <= all.Size(); ++i)
    {
        if (i == all.Size() || all[i] == u8'|')
        {
            pieces.PushBack(core::Trim(all.SubStr(start, i - start)));
            start = i + 1;
        }
    }
    if (!pieces.IsEmpty() && pieces.Back().IsEmpty())
        pieces.PopBack();
    // Rows are added without selecting one, so the selection stays at -1 after the items are
    // replaced.
    for (core::StringView piece : pieces)
        AddItem(piece);
}

core::String ListBox::GetItemsText() const
{
    core::String out;
    for (usize i = 0; i < m_items.Size(); ++i)
    {
        if (i != 0)
            out.PushBack(u8'|');
        out.Append(m_items[i]->GetText());
    }
    return out;
}

void ListBox::SetSelectedIndex(int index)
{
    if (index < -1 || (index >= 0 && static_cast<u64>(index) >= m_items.Size()))
        return;
    // Selecting the current row again does nothing: no scrolling and no callback.
    if (index == m_selectedIndex)
        return;
    if (m_selectedIndex >= 0 && static_cast<u64>(m_selectedIndex) < m_items.Size())
        m_items[static_cast<u64>(m_selectedIndex)]->SetSelectedRow(false);
    // The index and both rows are up to date before the callback runs, so a handler that asks for
    // the selection sees the new one.
    m_selectedIndex = index;
    if (index >= 0)
    {
        m_items[static_cast<u64>(index)]->SetSelectedRow(true);
        ScrollToItem(index);
    }
    if (m_onSelectionChanged)
        m_onSelectionChanged(m_selectedIndex);
}

// Works from the index and the pinned height alone, without asking the row for its position, and
// moves no further than needed. With 24 high rows, a visible height of 100 and no offset, row 5
// spans 120 to 144, so the offset becomes 44. A row already in full view causes no scrolling.
void ListBox::ScrollToItem(int index)
{
    float const top = static_cast<float>(index) * m_itemHeight;
    float const bottom = top + m_itemHeight;
    float const visible = GetContentBounds().height;
    core::Float2 const offset = GetScrollOffset();
    if (offset.y > top)
        SetScrollOffset(core::Float2(offset.x, top));
    else if (bottom > offset.y + visible)
        SetScrollOffset(core::Float2(offset.x, bottom - visible));
}

void ListBox::SetOnSelectionChanged(core::Function<void(int)> callback)
{
    m_onSelectionChanged = nullptr;
    m_onSelectionChanged = std::move(callback);
}

void ListBox::SetOnItemActivated(core::Function<void(int)> callback)
{
    m_onItemActivated = nullptr;
    m_onItemActivated = std::move(callback);
}

void ListBox::OnDraw(DrawContext& ctx, Rect const& rect)
{
    if (!BoxFills())
        ctx.VG().FillRect(rect, m_background);
}

// Brings m_items back in step after a child is removed by other means than ClearRows. Surviving
// rows are packed to the front and renumbered: with three rows and row 2 selected, removing row 1
// turns row 2 into row 1 and the selection into 1. If the selected row itself went, the selection
// becomes -1. The selection callback is not called in either case.
void ListBox::OnChildrenChanged()
{
    usize kept = 0;
    int selected = -1;
    bool dropped = false;
    for (usize i = 0; i < m_items.Size(); ++i)
    {
        ListBoxItem* row = m_items[i];
        if (row->GetParent() != this)
        {
            row->SetOnPicked(nullptr);
            dropped = true;
            continue;
        }
        if (static_cast<int>(i) == m_selectedIndex)
            selected = static_cast<int>(kept);
        row->SetIndex(static_cast<int>(kept));
        m_items[kept++] = row;
    }
    // Without a dropped row, the loop has only written back the same indices, so there is nothing
    // to shrink.
    if (!dropped)
        return;
    m_items.Resize(kept);
    m_selectedIndex = selected;
}

void ListBox::OnKeyDown(KeyEvent const& event)
{
    // Keys that were aimed at another node, such as a child, are left alone.
    if (event.m_target != this)
        return;
    int const count = static_cast<int>(m_items.Size());
    switch (static_cast<KeyCode>(event.m_key))
    {
    // Home and End are consumed even when the list is empty or the selection does not move. Up and
    // Down are consumed only when they move it, so at either end the key stays available to
    // others.
    case KeyCode::Home:
        if (count > 0)
            SetSelectedIndex(0);
        event.m_stopped = true;
        return;
    case KeyCode::End:
        if (count > 0)
            SetSelectedIndex(count - 1);
        event.m_stopped = true;
        return;
    case KeyCode::Up:
        if (count > 0 && m_selectedIndex > 0)
        {
            SetSelectedIndex(m_selectedIndex - 1);
            event.m_stopped = true;
        }
        return;
    case KeyCode::Down:
        // With nothing selected, -1 is below count - 1 in any non-empty list, so Down picks the
        // first row. Up does nothing in that state.
        if (count > 0 && m_selectedIndex < count - 1)
        {
            SetSelectedIndex(m_selectedIndex + 1);
            event.m_stopped = true;
        }
        return;
    default:
        return;
    }
}

bool ListBox::OnActivate()
{
    // False tells the caller that nothing was activated, either for lack of a selection or of a
    // callable.
    if (m_selectedIndex < 0 || !m_onItemActivated)
        return false;
    m_onItemActivated(m_selectedIndex);
    return true;
}

void ListBox::CollectStyleParts(core::Array<core::String>& parts) const
{
    parts.PushBack(core::String(u8"selection"));
}

void ListBox::OnTextStyleChange()
{
    for (ListBoxItem* row : m_items)
        ShareTextStyle(*row, true);
}

void ListBox::OnPartStyleChange(core::StringView part)
{
    // The selection part is the only one passed on to rows, and it is the only one
    // CollectStyleParts adds.
    if (part != core::StringView(u8"selection"))
        return;
    PartStyle const& style = GetPartStyle(u8"selection");
    for (ListBoxItem* row : m_items)
        row->SetSelectionStyle(style);
}

} // namespace foundation::gui
