// Item view selection: kept by row id, changed by code and by pointer, and
// reported to the program and to reactive readers.
#include "Foundation/Gui/Items/ItemView.h"

namespace foundation::gui
{

namespace
{

// Keeps the selection as a set of row ids plus a current id and an anchor id for ranges, so that
// it follows rows when their positions change. The setters for code update these and call
// RefreshSelectionStates, which informs reactive readers and the live rows; user actions also go
// through NotifySelectionByUser, which runs the callback and sends a Change event. RowPressed and
// RowClicked work as a pair: a press inside a multiple selection waits for the click.
// PruneSelection drops ids whose rows are gone.
bool IsSelectionBlank(char8_t c)
{
    return c == u8' ' || (c >= u8'\t' && c <= u8'\r');
}

} // namespace

void ItemView::SetSelectionModeName(core::String const& name)
{
    core::StringView text(name);
    usize first = 0;
    usize last = text.Size();
    while (first < last && IsSelectionBlank(text[first]))
        ++first;
    while (last > first && IsSelectionBlank(text[last - 1]))
        --last;
    // The match is exact and case-sensitive after trimming; other names, the empty one included,
    // mean single.
    m_selectionMode =
        text.SubStr(first, last - first) == core::StringView(u8"multi") ? SelectionMode::Multi : SelectionMode::Single;
}

core::String ItemView::GetSelectionModeName() const
{
    return core::String(m_selectionMode == SelectionMode::Multi ? u8"multi" : u8"single");
}

void ItemView::GetSelectedIds(core::Array<u64>& out) const
{
    // Appends without clearing `out`, in the set's own order rather than in row order.
    for (auto const& entry : m_selectedIds)
        out.PushBack(entry.key);
}

int ItemView::GetSelectedItem() const
{
    // Tracked before the result is known, so a reader that finds nothing selected still hears of
    // the next change.
    m_selectionObservable.Track();
    int const item = GetCurrentItem();
    // The current item may be unselected, for example after a move with ctrl; the result is then
    // -1 even if other rows are selected.
    return item >= 0 && IsIdSelected(m_currentId) ? item : -1;
}

ModelIndex ItemView::GetSelectedIndex() const
{
    int const item = GetSelectedItem();
    return item < 0 ? ModelIndex() : ItemToModelIndex(item);
}

bool ItemView::IsItemSelectable(int item) const
{
    if (item < 0 || item >= ItemCount())
        return false;
    return m_model == nullptr || m_model->IsSelectable(ItemToModelIndex(item));
}

void ItemView::ClearSelectionSet()
{
    m_selectedIds.Clear();
}

void ItemView::SetSelectedItem(int item)
{
    if (item < 0 || item >= ItemCount())
    {
        ClearSelection();
        return;
    }
    SelectOnly(item);
    ScrollToItem(item, ScrollAlign::Nearest);
}

void ItemView::ClearSelection()
{
    ClearSelectionSet();
    // m_currentId stays, so the arrow keys carry on from the same place.
    m_anchorId = kNoId;
    RefreshSelectionStates();
}

void ItemView::SelectOnly(int item)
{
    u64 const id = ItemIdAt(item);
    ClearSelectionSet();
    InsertSelected(id);
    m_currentId = id;
    m_anchorId = id;
    RefreshSelectionStates();
}

void ItemView::SetSelectedIds(core::Span<u64 const> ids)
{
    ClearSelectionSet();
    m_anchorId = kNoId;
    if (ids.Size() == 0)
    {
        RefreshSelectionStates();
        return;
    }
    // In single mode only the first id is taken. In both modes the first one becomes current and
    // anchor, and it is scrolled to if it has a row.
    for (u64 id : ids)
    {
        InsertSelected(id);
        if (m_selectionMode == SelectionMode::Single)
            break;
    }
    m_currentId = ids[0];
    m_anchorId = ids[0];
    RefreshSelectionStates();
    int const item = ItemOfId(ids[0]);
    if (item >= 0)
        ScrollToItem(item, ScrollAlign::Nearest);
}

void ItemView::SelectAll()
{
    if (m_selectionMode != SelectionMode::Multi)
        return;
    // Current and anchor are left alone, so a later range still starts from the old anchor.
    for (int item = 0; item < ItemCount(); ++item)
    {
        if (m_model == nullptr || m_model->IsSelectable(ItemToModelIndex(item)))
            InsertSelected(ItemIdAt(item));
    }
    RefreshSelectionStates();
}

// Replaces the selection with the items between anchor and `item`, without the unselectable ones.
// The anchor is not moved: from anchor 3, going to 6 selects 3 to 6, and then going to 1 selects 1
// to 3. If the anchor's row is gone, the range is `item` alone.
void ItemView::SelectRange(int item)
{
    int anchor = ItemOfId(m_anchorId);
    ClearSelectionSet();
    if (anchor < 0)
        anchor = item;
    int const low = anchor < item ? anchor : item;
    int const high = anchor < item ? item : anchor;
    int const count = ItemCount();
    for (int i = low; i <= high && i >= 0; ++i)
    {
        if (i >= count)
            break;
        if (m_model == nullptr || m_model->IsSelectable(ItemToModelIndex(i)))
            InsertSelected(ItemIdAt(i));
    }
    m_currentId = ItemIdAt(item);
    RefreshSelectionStates();
}

void ItemView::ToggleSelected(int item)
{
    u64 const id = ItemIdAt(item);
    // Remove tells whether the id was in the set, so one call both tests and deselects.
    if (!m_selectedIds.Remove(id))
        InsertSelected(id);
    m_currentId = id;
    m_anchorId = id;
    RefreshSelectionStates();
}

void ItemView::SelectByUser(int item, u32 modifiers)
{
    if (item < 0 || item >= ItemCount())
        return;
    if (m_model != nullptr && !m_model->IsSelectable(ItemToModelIndex(item)))
        return;
    bool const multi = m_selectionMode == SelectionMode::Multi;
    // The range bit wins when both bits are set. Without an anchor there is nothing to extend
    // from, and the press toggles or selects as usual.
    if ((modifiers & 1u) != 0 && multi && m_anchorId != kNoId)
        SelectRange(item);
    else if (multi && (modifiers & 2u) != 0)
        ToggleSelected(item);
    else
        SelectOnly(item);
    NotifySelectionByUser();
}

void ItemView::NotifySelectionByUser()
{
    if (m_onSelectionChanged)
    {
        int const item = GetSelectedItem();
        // Toggling an item off makes it current but unselected, so the callback then gets an
        // invalid index even if other rows remain selected.
        m_onSelectionChanged(item < 0 ? ModelIndex() : ItemToModelIndex(item));
    }
    Event change(EventType::Change, this);
    SendEvent(change);
}

void ItemView::RefreshSelectionStates()
{
    // Notify works on a snapshot, so a reader may leave during the loop.
    m_selectionObservable.Notify();
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
        row->SetSelectedState(IsIdSelected(row->m_itemId));
}

void ItemView::PruneSelection()
{
    // Collected first, because removing from the set while walking it would disturb the iteration.
    core::Array<u64> gone;
    for (auto const& entry : m_selectedIds)
    {
        if (ItemOfId(entry.key) < 0)
            gone.PushBack(entry.key);
    }
    for (u64 id : gone)
        m_selectedIds.Remove(id);
    if (ItemOfId(m_currentId) < 0)
        m_currentId = kNoId;
    if (ItemOfId(m_anchorId) < 0)
        m_anchorId = kNoId;
}

void ItemView::RowPressed(ItemRow& row, MouseEvent const& event)
{
    int const item = row.m_itemIndex;
    if (item < 0 || event.m_button != MouseButton::Left)
        return;
    event.m_stopped = true;
    RequestFocus();
    if (event.m_clickCount == 2)
    {
        ActivateItem(item);
        return;
    }
    // Only for a press without modifiers; with one, the selection changes at once.
    if (m_selectionMode == SelectionMode::Multi && event.m_modifiers == 0 && m_selectedIds.Size() > 1 &&
        IsItemSelected(item))
    {
        // The whole selection may still be dragged; the click narrows it.
        m_pressedItem = item;
        m_currentId = row.m_itemId;
        return;
    }
    SelectByUser(item, event.m_modifiers);
}

void ItemView::RowClicked(ItemRow& row, MouseEvent const&)
{
    // Narrows only if the click lands on the item that was pressed: with 2, 4 and 5 selected, a
    // press and click on 4 leaves 4 alone.
    if (m_pressedItem >= 0 && m_pressedItem == row.m_itemIndex)
    {
        u64 const id = ItemIdAt(m_pressedItem);
        ClearSelectionSet();
        InsertSelected(id);
        m_currentId = id;
        m_anchorId = id;
        RefreshSelectionStates();
        NotifySelectionByUser();
    }
    // Reset on any click, so an old press cannot narrow the selection later.
    m_pressedItem = -1;
}

} // namespace foundation::gui
