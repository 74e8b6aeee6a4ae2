// Row drag and drop: the payload a view builds from its selection, where a
// drop would land and whether the model takes it, the indicator, the drop,
// and the removal of rows moved into another model.
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Items/ItemView.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Vg/Context.h"

namespace foundation::gui
{

namespace
{

// The reflected type is checked before the static cast, so null and nodes of other kinds both come
// back as null.
ItemView* ItemViewOf(Node* node)
{
    if (node == nullptr || !core::IsSameOrDerivedFrom(&node->GetType(), ItemView::StaticType()))
        return nullptr;
    return static_cast<ItemView*>(node);
}

} // namespace

// Row bounds are in screen space while the point is in this view's space, so the point is
// converted once before the search.
ItemRow* ItemView::RowUnder(core::Float2 point) const
{
    core::Float2 const world = ConvertToWorldSpace(point);
    for (core::RefPtr<ItemRow> const& row : m_liveRows)
    {
        if (row->GetScreenBounds().Contains(world))
            return row.Get();
    }
    return nullptr;
}

// The drop is cleared first, so a payload that does not lead back to an item view leaves no ids
// and no source model behind.
void ItemView::TakeDragSource(DragPayload const* payload, ModelDrop& drop)
{
    drop.ids.Clear();
    drop.source = nullptr;
    if (payload == nullptr)
        return;
    if (ItemView* source = ItemViewOf(Node::FromHandle(payload->value)))
    {
        drop.ids = source->m_draggedIds;
        drop.source = source->m_model;
    }
}

bool ItemView::OnDragRequested(DragRequest& request)
{
    if (GetDragType().Size() == 0 || m_model == nullptr)
        return false;
    int item = -1;
    if (request.keyboard)
    {
        item = ItemOfId(m_currentId);
    }
    else if (ItemRow* row = RowUnder(request.grabPoint))
    {
        item = row->m_itemIndex;
    }
    if (item < 0)
        return false;
    m_pressedItem = -1;
    u64 const id = ItemIdAt(item);
    // Dragging an unselected row first makes it the whole selection, while dragging a selected row
    // takes every selected row along.
    if (!IsIdSelected(id))
    {
        ClearSelectionSet();
        InsertSelected(id);
        m_currentId = id;
        m_anchorId = id;
        RefreshSelectionStates();
        NotifySelectionByUser();
    }
    m_draggedIds.Clear();
    if (m_selectedIds.Size() == 1)
    {
        m_draggedIds.PushBack(id);
    }
    else
    {
        // Walking the items rather than the selection set puts the ids in view order.
        for (int i = 0; i < ItemCount(); ++i)
        {
            if (IsItemSelected(i))
                m_draggedIds.PushBack(ItemIdAt(i));
        }
    }
    request.payload.type = GetDragType();
    // The payload carries a handle to this view rather than the ids. TakeDragSource resolves it
    // and reads m_draggedIds from here.
    request.payload.value = HandleAs(Node::StaticType());
    request.payload.label =
        m_draggedIds.Size() == 1 ? TypeAheadText(item) : core::Format(u8"{} items", m_draggedIds.Size());
    request.payload.allowedEffects = kDragAllowCopy | kDragAllowMove;
    if (m_onDragPayload)
        m_onDragPayload(request.payload, core::Span<u64 const>(m_draggedIds.Data(), m_draggedIds.Size()));
    return true;
}

// Asks the model about the likeliest place and, if it refuses without a reason, about one
// alternative. The caller must have checked m_model. With no row under the pointer the target
// stays unset and the place is After.
ModelDrop ItemView::DropAt(DropQuery const& query, DropEffect& effect, core::String& reason)
{
    ModelDrop drop;
    drop.payload = query.m_payload;
    drop.place = DropPlace::After;
    drop.effect = query.m_proposed;
    TakeDragSource(query.m_payload, drop);
    if (query.m_keyboard)
    {
        int const item = ItemOfId(m_currentId);
        if (item >= 0)
        {
            drop.target = ItemToModelIndex(item);
            drop.place = DropPlace::On;
        }
        // By keyboard there is no pointer to split a row, so On is tried first and After second. A
        // refusal with a reason stops there, so the reason reaches the user.
        effect = m_model->CanDrop(drop, reason);
        if (effect != DropEffect::None || item < 0 || reason.Size() != 0)
            return drop;
        drop.place = DropPlace::After;
        effect = m_model->CanDrop(drop, reason);
        return drop;
    }
    ItemRow* row = RowUnder(query.m_position);
    if (row == nullptr || row->m_itemIndex < 0)
    {
        effect = m_model->CanDrop(drop, reason);
        return drop;
    }
    int const item = row->m_itemIndex;
    drop.target = ItemToModelIndex(item);
    Rect const bounds = ItemBounds(item);
    float fraction = 0.0f;
    if (m_layout == ItemLayout::Grid)
    {
        fraction = (query.m_position.x + GetScrollOffset().x - bounds.x) / core::Max(bounds.width, 1.0f);
        // In right-to-left grids the leading edge is on the right, so the fraction is mirrored to
        // keep Before meaning earlier in order.
        if (IsRightToLeft())
            fraction = 1.0f - fraction;
    }
    else
    {
        // Item bounds are in scrolled content space, so the offset is added to the pointer. For a
        // row at y = 200 of height 40, scroll 150 and pointer 58, it is (58 + 150 - 200) / 40 =
        // 0.2, which means Before. The Max avoids dividing by zero.
        fraction = (query.m_position.y + GetScrollOffset().y - bounds.y) / core::Max(bounds.height, 1.0f);
    }
    drop.place = fraction < 0.25f ? DropPlace::Before : fraction > 0.75f ? DropPlace::After : DropPlace::On;
    effect = m_model->CanDrop(drop, reason);
    if (effect != DropEffect::None || reason.Size() != 0)
        return drop;
    // A silent refusal of one place is retried at the neighbouring one.
    if (drop.place == DropPlace::On)
        drop.place = fraction >= 0.5f ? DropPlace::After : DropPlace::Before;
    else
        drop.place = DropPlace::On;
    // For example, On refused at fraction 0.6 is asked again as After. This second answer is
    // final, whatever it is.
    effect = m_model->CanDrop(drop, reason);
    return drop;
}

void ItemView::OnDragQuery(DropQuery& query)
{
    if (m_model == nullptr)
        return;
    DropEffect effect = DropEffect::None;
    core::String reason;
    ModelDrop drop = DropAt(query, effect, reason);
    if (effect != DropEffect::None)
    {
        query.Accept(effect);
        query.m_effect = effect;
        query.m_hint = reason;
        int const item = drop.target.IsValid() ? ItemOfId(m_model->IdOf(drop.target)) : -1;
        query.m_place = static_cast<i32>(drop.place);
        SetDropIndicator(true, item, drop.place);
        drop.effect = effect;
        // The accepted drop is kept for OnDrop. It is moved from last, after the indicator has
        // read its place.
        m_lastDrop = std::move(drop);
        return;
    }
    SetDropIndicator(false, -1, DropPlace::After);
    // A refusal without a reason leaves the query as it was; only an explained one is reported as
    // refused.
    if (reason.Size() != 0)
        query.Refuse(reason);
}

void ItemView::SetDropIndicator(bool over, int item, DropPlace place)
{
    // Queries can repeat with the same answer, so the view is redrawn only when something changed.
    if (m_dropOver == over && m_dropItem == item && m_dropPlace == place)
        return;
    m_dropOver = over;
    m_dropItem = item;
    m_dropPlace = place;
    Invalidate();
}

void ItemView::OnDragLeave(DragEvent const&)
{
    SetDropIndicator(false, -1, DropPlace::After);
}

void ItemView::OnDrop(DragEvent const& event)
{
    // m_dropOver is set only by an accepted query, so past this check m_lastDrop holds the answer
    // behind the indicator on show.
    if (m_model == nullptr || !m_dropOver)
        return;
    ModelDrop drop = m_lastDrop;
    drop.effect = event.m_effect;
    // The payload and its source are read now, not from the query: the
    // source view (and a model it owned) may have gone since.
    drop.payload = event.m_payload;
    TakeDragSource(event.m_payload, drop);
    SetDropIndicator(false, -1, DropPlace::After);
    if (drop.payload == nullptr)
        return;
    m_model->Drop(drop);
}

void ItemView::OnDragEnd(DragResult const& result)
{
    if (result.effect == DropEffect::Move && m_model != nullptr && !m_draggedIds.IsEmpty())
    {
        ItemView* target = ItemViewOf(result.target);
        // When the target view shows this same model, removing the ids would delete the rows just
        // moved within it. Any other target, including a node that is not an item view, has them
        // removed here.
        if (target == nullptr || target->m_model != m_model)
            m_model->RemoveIds(m_draggedIds);
    }
    // The ids are cleared whatever the result. A drop reads them through the source view, so it
    // has to be handled before this runs.
    m_draggedIds.Clear();
}

void ItemView::OnDrawAbove(DrawContext& ctx)
{
    if (!m_dropOver)
        return;
    PartStyle const& part = GetPartStyle(u8"drop-indicator");
    core::Color const color = part.backgroundSet ? part.box.background : core::Color(0.31f, 0.61f, 1.0f, 1.0f);
    Rect const content = GetContentBounds();
    int const count = ItemCount();
    // Without a target item the mark goes at the end of the last item, or below the top inset when
    // the view is empty.
    bool const onItem = m_dropItem >= 0;
    Rect r;
    if (onItem)
        r = ItemBounds(m_dropItem);
    else if (count > 0)
        r = ItemBounds(count - 1);
    else
        r = Rect(content.x, content.y + ContentTopInset(), content.width, 0.0f);
    core::Float2 const scroll = GetScrollOffset();
    r.x -= scroll.x;
    r.y -= scroll.y;
    vg::VGContext& vg = ctx.VG();
    ctx.PushClip(content);
    // The outline is inset by one unit because its stroke of two is centred on the path, which
    // keeps it inside the item's bounds.
    if (m_dropPlace == DropPlace::On && onItem)
    {
        vg.BeginPath();
        vg.MoveTo(r.x + 1.0f, r.y + 1.0f);
        vg.LineTo(r.x + r.width - 1.0f, r.y + 1.0f);
        vg.LineTo(r.x + r.width - 1.0f, r.y + r.height - 1.0f);
        vg.LineTo(r.x + 1.0f, r.y + r.height - 1.0f);
        vg.ClosePath();
        vg::StrokeStyle stroke;
        stroke.width = 2.0f;
        vg.Stroke(color, stroke, {}, true);
    }
    else if (m_layout == ItemLayout::Grid)
    {
        bool leading = m_dropPlace == DropPlace::Before && onItem;
        if (IsRightToLeft())
            leading = !leading;
        // The bar is two units wide and centred on the edge: for an item at x = 100 of width 50 it
        // covers 99 to 101 when leading and 149 to 151 otherwise.
        float const x = leading ? r.x - 1.0f : r.x + r.width - 1.0f;
        vg.FillRect(Rect(x, r.y, 2.0f, r.height), color);
    }
    else
    {
        float const y = m_dropPlace == DropPlace::Before && onItem ? r.y - 1.0f : r.y + r.height - 1.0f;
        vg.FillRect(Rect(r.x, y, r.width, 2.0f), color);
    }
    ctx.PopClip();
}

} // namespace foundation::gui
