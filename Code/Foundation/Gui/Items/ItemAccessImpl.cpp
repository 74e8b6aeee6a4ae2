// Item activation, right-click selection, and the items, keys and actions
// through which the accessibility tree describes a view without a row per item.
#include "Foundation/Gui/Items/ItemView.h"

namespace foundation::gui
{

// The callback runs before the event is sent, and both get the index computed beforehand. True
// means the activation was delivered, not that somebody handled it.
bool ItemView::ActivateItem(int item)
{
    if (item < 0 || item >= ItemCount())
        return false;
    ModelIndex const index = ItemToModelIndex(item);
    if (m_model != nullptr && !m_model->IsSelectable(index))
        return false;
    if (m_onActivated)
        m_onActivated(index);
    ItemEvent activate(EventType::Activate, this, item, index);
    SendEvent(activate);
    return true;
}

// With a current item this reports true even if ActivateItem turns it down as not selectable; only
// a view without a current item lets the activation pass.
bool ItemView::OnActivate()
{
    int const current = GetCurrentItem();
    if (current < 0)
        return false;
    ActivateItem(current);
    return true;
}

void ItemView::OnContextMenu(MouseEvent const& event)
{
    ItemRow* row = nullptr;
    for (core::RefPtr<ItemRow> const& live : m_liveRows)
    {
        if (live->GetScreenBounds().Contains(event.m_position))
        {
            row = live.Get();
            break;
        }
    }
    // A row that is already selected keeps the whole selection, so a menu can act on all of it.
    // Only an unselected row replaces the selection.
    if (row == nullptr || row->m_itemIndex < 0 || IsIdSelected(row->m_itemId))
        return;
    int const item = row->m_itemIndex;
    if (item >= ItemCount() || (m_model != nullptr && !m_model->IsSelectable(ItemToModelIndex(item))))
        return;
    SelectOnly(item);
    NotifySelectionByUser();
}

// Lists the live rows plus as many items again on either side, the current item and up to 50
// selected ones. With rows 40 to 59 live out of 1000, the span is 20 and items 20 to 79 are
// listed.
void ItemView::GetAccessItems(core::Array<int>& out) const
{
    int const count = ItemCount();
    if (count <= 0)
        return;
    int low = -1;
    int high = -1;
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
    {
        int const item = row->m_itemIndex;
        if (item < 0)
            continue;
        if (low < 0 || item < low)
            low = item;
        if (item > high)
            high = item;
    }
    int const current = GetCurrentItem();
    // Without live rows the window centres on the current item, or on the first one, and reaches
    // one item each way.
    if (low < 0)
        low = high = current >= 0 ? current : 0;
    i64 const span = static_cast<i64>(high) - low + 1;
    // The map serves as a set, since the window, the current item and the selection can overlap.
    // It gives no useful order, hence the sort at the end.
    core::HashMap<int, u8> items;
    i64 const first = low - span < 0 ? 0 : low - span;
    i64 const last = high + span > count - 1 ? count - 1 : high + span;
    for (i64 item = first; item <= last; ++item)
        items.InsertOrAssign(static_cast<int>(item), u8(0));
    if (current >= 0)
        items.InsertOrAssign(current, u8(0));
    int selected = 0;
    for (auto const& entry : m_selectedIds)
    {
        if (selected == 50)
            break;
        int const item = ItemOfId(entry.key);
        // Selected ids that no longer resolve to an item are skipped and do not use up the limit
        // of 50.
        if (item < 0)
            continue;
        items.InsertOrAssign(item, u8(0));
        ++selected;
    }
    for (auto const& entry : items)
        out.PushBack(entry.key);
    core::Array<int> scratch;
    out.Sort([](int a, int b) { return a < b; }, scratch);
}

// Keys belong to ids, not positions, so an item keeps its key when rows move. A key is made on
// first request and entered in both maps, which must stay in step for GetItemOfAccessKey.
u32 ItemView::GetAccessKeyOfItem(int item)
{
    u64 const id = ItemIdAt(item);
    if (u32 const* key = m_accessKeyOfId.Find(id))
        return *key;
    u32 const key = m_nextAccessKey++;
    m_accessKeyOfId.InsertOrAssign(id, key);
    m_idOfAccessKey.InsertOrAssign(key, id);
    return key;
}

int ItemView::GetItemOfAccessKey(u32 key) const
{
    u64 const* id = m_idOfAccessKey.Find(key);
    return id != nullptr ? ItemOfId(*id) : -1;
}

void ItemView::FocusItemFromAccess(int item)
{
    RequestFocus();
    if (item >= 0 && item < ItemCount() && (m_model == nullptr || m_model->IsSelectable(ItemToModelIndex(item))))
    {
        SelectOnly(item);
        NotifySelectionByUser();
    }
    // Scrolling happens even when the item could not be selected.
    ScrollToItem(item, ScrollAlign::Nearest);
}

} // namespace foundation::gui
