// Moving tabs: live reordering in a bar without a group, and drag and drop
// of "gui/tab" payloads between bars of one group, with the drop marker.
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Windows/TabBar.h"
#include "Foundation/Vg/Context.h"

namespace foundation::gui
{

namespace
{

// FillTabPayload writes this type and DraggedTab compares against it, so both go through one
// constant. The 7 is the text's length in bytes.
constexpr core::StringView kTabPayloadType(u8"gui/tab", 7);

// The tab's bar and the source bar of a payload, when both exist.
struct TabDragSource
{
    Tab* tab = nullptr;
    TabBar* bar = nullptr;
};

// A set bar implies a set tab, so OfferTab tests the bar alone before it uses the tab.
TabDragSource TabDragSourceOf(DragPayload const& payload)
{
    TabDragSource source;
    source.tab = TabBar::DraggedTab(payload);
    if (source.tab != nullptr)
        source.bar = source.tab->GetBar();
    return source;
}

} // namespace

// ---- The tab's side ----

void Tab::FillTabPayload(DragPayload& payload)
{
    payload.type = core::String(kTabPayloadType);
    // The tab travels as a handle, not a pointer: DraggedTab resolves it anew on each query and on
    // the drop, and handles a null result.
    payload.value = HandleAs(Node::StaticType());
    payload.label = core::String(GetText());
    payload.allowedEffects = kDragAllowMove;
}

// Mouse up, cancel and lost capture all end here, and one drag may pass through more than once;
// the m_dragging test makes repeats harmless.
void Tab::EndDrag()
{
    m_held = false;
    if (m_dragging)
    {
        m_dragging = false;
        RemoveClass(u8"dragging");
    }
}

// A bar without a group reorders live through OnMouseMove, while a bar with one goes through
// OnDragRequested. The group test keeps the two ways apart and must agree in all three methods.
bool Tab::OwnsPressDrag(core::Float2 point) const
{
    (void)point;
    TabBar const* const bar = GetBar();
    return bar != nullptr && bar->IsReorderable() && bar->GetGroup().IsEmpty();
}

void Tab::OnMouseMove(MouseEvent const& event)
{
    TabBar* const bar = GetBar();
    if (bar == nullptr || !m_held || !bar->IsReorderable() || !bar->GetGroup().IsEmpty())
        return;
    if (!m_dragging)
    {
        // Pressed at x 100, a move to 97 gives 3 and is ignored, while 104 starts the drag. Once
        // m_dragging is set the distance no longer counts, so the tab can also be dragged back.
        f32 const travel = event.m_position.x - m_pressX;
        if ((travel < 0.0f ? -travel : travel) < 4.0f)
            return;
        m_dragging = true;
        AddClass(u8"dragging");
    }
    core::RefPtr<TabBar> const hold(bar);
    bar->DragTab(*this, event.m_position);
}

void Tab::OnMouseUp(MouseEvent const& event)
{
    ButtonBase::OnMouseUp(event);
    EndDrag();
}

void Tab::OnPointerCancel(MouseEvent const& event)
{
    ButtonBase::OnPointerCancel(event);
    EndDrag();
}

void Tab::OnPointerCaptureLost()
{
    EndDrag();
}

// Reorderability is not asked here: a tab of a fixed bar may still leave for another bar of its
// group, and OfferTab turns down only the drop on its own bar.
bool Tab::OnDragRequested(DragRequest& request)
{
    TabBar const* const bar = GetBar();
    if (bar == nullptr || bar->GetGroup().IsEmpty())
        return false;
    FillTabPayload(request.payload);
    if (!request.keyboard)
    {
        request.previewOffset = request.grabPoint;
        request.hasPreviewOffset = true;
    }
    return true;
}

core::RefPtr<Node> Tab::CreateDragPreview(DragPayload const& payload)
{
    core::RefPtr<Node> preview = ButtonBase::CreateDragPreview(payload);
    // The base may give no preview or a plain node; classes and layout style need a UIWidget.
    if (preview && core::IsSameOrDerivedFrom(&preview->GetType(), UIWidget::StaticType()))
    {
        auto* const widget = static_cast<UIWidget*>(preview.Get());
        widget->AddClass(u8"tab");
        StyleWriteScope const scope(*widget);
        LayoutStyle layout = widget->GetLayoutStyle();
        layout.width = LayoutLength::Points(GetWidth());
        layout.height = LayoutLength::Points(GetHeight());
        widget->SetLayoutStyle(layout);
    }
    return preview;
}

void Tab::OnDragStart(Event const& event)
{
    TabBar* const bar = GetBar();
    auto const& drag = static_cast<DragEvent const&>(event);
    // Only a drag whose payload names this very tab counts as tearing it from the bar.
    if (bar == nullptr || drag.m_payload == nullptr || TabBar::DraggedTab(*drag.m_payload) != this)
        return;
    // The tab may stand in another bar when the drag ends, so the bar that heard of the start is
    // kept for the matching end.
    m_originBar = core::RefPtr<TabBar>(bar);
    bar->TabTorn(*this, true);
}

void Tab::OnDragEnd(DragResult const& result)
{
    // The member is emptied before the callbacks run. An empty origin means OnDragStart never
    // reported this drag, so no end is reported either.
    core::RefPtr<TabBar> const origin = std::move(m_originBar);
    m_originBar = {};
    if (!origin)
        return;
    // The callbacks below may drop the tab, which is still passed to the second of them.
    core::RefPtr<Node> const pin = PinWhileLive();
    origin->TabTorn(*this, false);
    origin->TabDragEnded(*this, result);
}

bool Tab::OnDragHoverOpen(core::Float2 point)
{
    (void)point;
    TabBar* const bar = GetBar();
    if (bar == nullptr || m_selected)
        return false;
    // Hovering during a drag selects the tab, which in a tab view brings its page up.
    bar->Select(this, true);
    return true;
}

// ---- The bar's side ----

void TabBar::TabTorn(Tab& tab, bool torn)
{
    if (m_onTabTorn)
        m_onTabTorn(tab, torn);
}

void TabBar::TabDragEnded(Tab& tab, DragResult const& result)
{
    if (m_onTabDragEnded)
        m_onTabDragEnded(tab, result);
}

Tab* TabBar::DraggedTab(DragPayload const& payload)
{
    if (core::StringView(payload.type) != kTabPayloadType)
        return nullptr;
    Node* const node = Node::FromHandle(payload.value);
    if (node == nullptr || !core::IsSameOrDerivedFrom(&node->GetType(), Tab::StaticType()))
        return nullptr;
    return static_cast<Tab*>(node);
}

void TabBar::SetDropIndex(int index)
{
    if (m_dropIndex == index)
        return;
    m_dropIndex = index;
    Invalidate();
}

void TabBar::ClearTabMark()
{
    if (m_dropIndex < 0)
        return;
    m_dropIndex = -1;
    Invalidate();
}

void TabBar::DragTab(Tab& tab, core::Float2 point)
{
    int const i = IndexOf(&tab);
    if (i < 0)
        return;
    // Measured from the tab's own left edge, the same space that middle() uses.
    f32 const x = tab.ConvertToNodeSpace(point).x;
    f32 const dir = IsRightToLeft() ? -1.0f : 1.0f;
    // With the tab at 100 and a neighbour at 180, 60 wide, the middle is 80 + 30 = 110, which the
    // pointer must pass. Right to left, both sides of the comparison change sign through dir.
    auto middle = [&tab](Tab const& neighbour)
    { return (neighbour.GetX() - tab.GetX()) + neighbour.GetWidth() * 0.5f; };
    Tab* const next = GetTab(i + 1);
    if (next != nullptr && x * dir > middle(*next) * dir)
    {
        MoveTab(i, i + 1);
        // One step per call: the positions read above belong to the old order, so a longer move
        // takes further mouse events.
        return;
    }
    Tab* const previous = GetTab(i - 1);
    if (previous != nullptr && x * dir < middle(*previous) * dir)
        MoveTab(i, i - 1);
}

// Gives the gap before the first shown tab whose centre lies past the point in reading order. Tabs
// 80 wide from 0 have centres 40, 120 and 200: x 130 gives 2, x 250 gives 3, the gap after the
// last.
int TabBar::InsertionIndex(core::Float2 point) const
{
    core::Float2 const root = ConvertToRootSpace(point);
    f32 const dir = IsRightToLeft() ? -1.0f : 1.0f;
    for (u64 i = 0; i < m_strip->ChildCount(); ++i)
    {
        Node* const child = m_strip->GetChildAt(i);
        // Hidden tabs are passed over but still counted by i, so the result stays a child index of
        // the strip.
        if (!child->IsDisplayed())
            continue;
        Rect const bounds = child->GetScreenBounds();
        if ((bounds.x + bounds.width * 0.5f) * dir > root.x * dir)
            return static_cast<int>(i);
    }
    return GetTabCount();
}

bool TabBar::OfferTab(DropQuery& query, int index)
{
    if (query.m_payload == nullptr)
        return false;
    TabDragSource const source = TabDragSourceOf(*query.m_payload);
    // An empty group matches nothing, not even another empty one.
    if (source.bar == nullptr || m_group.IsEmpty() ||
        core::StringView(m_group) != core::StringView(source.bar->m_group))
        return false;
    if (source.bar == this && !m_reorderable)
        return false;
    // Accepted before the callback runs, so the callback can still refuse the query or change its
    // effect.
    query.Accept(DropEffect::Move);
    query.m_place = index;
    if (m_onTabOffered)
    {
        core::RefPtr<Tab> const hold(source.tab);
        m_onTabOffered(query, *source.tab, index);
        // A refusal is still an answer, hence true without a marker; an effect of None counts as
        // no offer, hence false.
        if (query.m_refused)
        {
            ClearTabMark();
            return true;
        }
        if (query.m_effect == DropEffect::None)
        {
            ClearTabMark();
            return false;
        }
    }
    SetDropIndex(index);
    return true;
}

void TabBar::OnDragQuery(DropQuery& query)
{
    OfferTab(query, InsertionIndex(query.m_position));
}

void TabBar::OnDragLeave(DragEvent const& event)
{
    (void)event;
    ClearTabMark();
}

void TabBar::OnDrop(DragEvent const& event)
{
    if (event.m_payload != nullptr)
        DropTab(*event.m_payload);
}

void TabBar::DropTab(DragPayload const& payload)
{
    TabDragSource const source = TabDragSourceOf(payload);
    // The drop lands where the marker stood, not where the pointer is now. The index is copied
    // because ClearTabMark resets it; -1 means no offer stands.
    int const index = m_dropIndex;
    if (index == -1)
        return;
    ClearTabMark();
    if (source.tab == nullptr || source.bar == nullptr || index < 0)
        return;
    core::RefPtr<TabBar> const holdBar(this);
    core::RefPtr<Tab> const tab(source.tab);
    if (m_tabTaker)
    {
        m_tabTaker(*tab, index);
        return;
    }
    if (source.bar == this)
    {
        int const from = IndexOf(tab.Get());
        // The index counts gaps with the tab still in the row, so a move to the right loses one.
        // From 1, gap 3 gives 2; from 3, gap 1 gives 1; from 1, gaps 1 and 2 both leave it in
        // place.
        int const to = index > from ? index - 1 : index;
        MoveTab(from, to);
        SelectByUser(IndexOf(tab.Get()));
        return;
    }
    if (tab->GetPage() != nullptr && m_pageAdopter)
    {
        // A tab with a page moves by its page. In a tab view, taking the page out makes the old
        // view drop the tab, and the adopter gives the page a new one here. The reference keeps
        // the page alive between parents.
        core::RefPtr<Node> const page(tab->GetPage());
        page->RemoveFromParent();
        m_pageAdopter(*page, index);
        int const count = GetTabCount();
        if (count > 0)
            SelectByUser(core::Min(count - 1, index));
        return;
    }
    // Without a page or an adopter the tab itself changes bars.
    int const at = core::Min(index, GetTabCount());
    m_strip->AddChildAt(tab.Get(), static_cast<u64>(at));
    RefreshLastSelected();
    Select(tab.Get(), true);
}

f32 TabBar::DropMarkerEdge() const
{
    int const count = GetTabCount();
    if (count == 0)
        return 0.0f;
    bool const rtl = IsRightToLeft();
    bool const after = m_dropIndex >= count;
    Node const* const tab = m_strip->GetChildAt(static_cast<u64>(after ? count - 1 : m_dropIndex));
    Rect const bounds = tab->GetScreenBounds();
    // Tab bounds and this origin are both in root space; their difference is a position in the
    // bar.
    core::Float2 const origin = ConvertToRootSpace(core::Float2(0.0f, 0.0f));
    f32 const left = bounds.x - origin.x;
    // The leading edge of the tab at the index; the trailing edge of the last
    // one for the gap after it.
    bool const rightEdge = rtl != after;
    // Left to right, a gap before a tab uses its left edge and the gap after the last its right
    // edge; right to left swaps them. A last tab at 160, 80 wide, puts the final marker at 240.
    return rightEdge ? left + bounds.width : left;
}

core::Color TabBar::DropMarkerColor() const
{
    PartStyle const* const part = FindPartStyle(u8"drop-indicator");
    if (part != nullptr && part->backgroundSet)
        return part->box.background;
    return core::Color(0.31f, 0.61f, 1.0f, 1.0f);
}

void TabBar::OnDrawAbove(DrawContext& ctx)
{
    if (m_dropIndex < 0)
        return;
    f32 const edge = DropMarkerEdge();
    // Two units wide and centred on the edge: an edge at 160 fills 159 to 161.
    ctx.VG().FillRect(Rect(edge - 1.0f, 0.0f, 2.0f, GetHeight()), DropMarkerColor());
}

} // namespace foundation::gui
