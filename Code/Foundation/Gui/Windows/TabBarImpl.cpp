// The tab bar: its parts, the selection kept across inserts, removals and
// moves, closing, the overflow list, keyboard cycling and drawing.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/Expander.h"
#include "Foundation/Gui/Windows/Menu.h"
#include "Foundation/Gui/Windows/TabBar.h"
#include "Foundation/Vg/Context.h"

namespace foundation::gui
{

namespace
{

// Shrinks a part's rectangle by its padding and border so the mark is drawn inside both. With 4 of
// padding and 1 of border per side, a 20 by 20 rectangle gives a 10 by 10 content area offset by
// 5. Sizes stop at 0, so a part of width 8 yields width 0 rather than -2.
Rect TabPartContent(Node const& node, Rect const& rect)
{
    Thickness const padding = node.GetPadding();
    Thickness const border = node.GetBorderThickness();
    return Rect(rect.x + padding.left + border.left, rect.y + padding.top + border.top,
                core::Max(rect.width - padding.left - padding.right - border.left - border.right, 0.0f),
                core::Max(rect.height - padding.top - padding.bottom - border.top - border.bottom, 0.0f));
}

// Indexed by the numeric value of TabCloseDisplay, so the order here must match the enum.
// GetCloseDisplayName masks the value with 3, which keeps the index inside these four entries.
constexpr char8_t const* kTabCloseDisplayNames[] = {u8"never", u8"selected", u8"hover", u8"always"};

} // namespace

// The cross is square and centred whatever the shape of the rectangle. For a 20 by 10 rectangle at
// the origin, r is 5 and the centre is (10, 5), so the strokes run from (5, 0) to (15, 10) and
// from (15, 0) to (5, 10).
void DrawTabCross(DrawContext& ctx, Rect const& rect, core::Color color)
{
    f32 const r = core::Min(rect.width, rect.height) * 0.5f;
    f32 const cx = rect.x + rect.width * 0.5f;
    f32 const cy = rect.y + rect.height * 0.5f;
    vg::PathBuilder path;
    path.MoveTo(cx - r, cy - r);
    path.LineTo(cx + r, cy + r);
    // A second MoveTo starts a separate subpath; a LineTo here would join the two strokes along
    // the edge.
    path.MoveTo(cx + r, cy - r);
    path.LineTo(cx - r, cy + r);
    vg::StrokeStyle style;
    style.width = 1.5f;
    // Round caps reach half the stroke width, 0.75, past each end point, so the cross extends
    // slightly beyond the rectangle it is given.
    style.cap = vg::VGLineCap::Round;
    style.join = vg::VGLineJoin::Round;
    style.miterLimit = 4.0f;
    ctx.VG().StrokePath(path.ToPath(), color, style, core::Span<float const>(), true);
}

// ---- The three buttons ----

core::TypeInfo const& TabCloseButton::StaticType()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The base type's info is fetched during this initialisation and is therefore
    // ready first.
    static core::TypeInfo const info =
        core::MakeTypeInfo<TabCloseButton>("TabCloseButton", "rtti::gui", &ButtonBase::StaticType(), 0);
    return info;
}

TabCloseButton::TabCloseButton()
{
    SetTag(u8"close");
    // Keeps the part out of the tab key order, so keyboard focus goes to the tabs and not to each
    // cross.
    SetTabFocusable(false);
}

TabCloseButton::~TabCloseButton() = default;

void TabCloseButton::OnDraw(DrawContext& ctx, Rect const& rect)
{
    // The base draws first so that the cross lands on top of it.
    ButtonBase::OnDraw(ctx, rect);
    DrawTabCross(ctx, TabPartContent(*this, rect), GetTextColor());
}

// Other buttons are left unstopped, so a middle press over the cross can still reach the tab and
// its middle-button close.
void TabCloseButton::OnMouseDown(MouseEvent const& event)
{
    if (event.m_button == MouseButton::Left)
        event.m_stopped = true;
}

core::TypeInfo const& TabListButton::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<TabListButton>("TabListButton", "rtti::gui", &ButtonBase::StaticType(), 0);
    return info;
}

TabListButton::TabListButton()
{
    SetTag(u8"tablist");
    SetTabFocusable(false);
}

TabListButton::~TabListButton() = default;

void TabListButton::OnDraw(DrawContext& ctx, Rect const& rect)
{
    ButtonBase::OnDraw(ctx, rect);
    DrawDisclosure(ctx, TabPartContent(*this, rect), true, IsRightToLeft(), GetTextColor());
}

core::TypeInfo const& TabCloseAllButton::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<TabCloseAllButton>("TabCloseAllButton", "rtti::gui", &ButtonBase::StaticType(), 0);
    return info;
}

TabCloseAllButton::TabCloseAllButton()
{
    SetTag(u8"closeall");
    SetTabFocusable(false);
}

TabCloseAllButton::~TabCloseAllButton() = default;

void TabCloseAllButton::OnDraw(DrawContext& ctx, Rect const& rect)
{
    ButtonBase::OnDraw(ctx, rect);
    DrawTabCross(ctx, TabPartContent(*this, rect), GetTextColor());
}

// ---- TabStrip ----

core::TypeInfo const& TabStrip::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TabStrip> builder("TabStrip", "rtti::gui", &Panel::StaticType());
        builder.Attribute("accessRole", core::String(u8"tablist"));
        return builder.Build();
    }();
    return data.info;
}

// The bar pointer is not counted: the bar owns the strip, and a counted pointer back would form a
// cycle. The bar's destructor clears it through ForgetBar, since a reference held elsewhere could
// keep the strip alive longer than the bar.
TabStrip::TabStrip(TabBar* bar) : m_bar(bar)
{
    SetTag(u8"tabstrip");
    SetFocusGroup(true);
}

TabStrip::~TabStrip() = default;

// This is the route by which the bar learns of tabs added or removed, whoever changed the strip.
// The null test covers a strip built without a bar and one whose bar is being destroyed.
void TabStrip::OnChildrenChanged()
{
    if (m_bar != nullptr)
        m_bar->TabsChanged();
}

// ---- Tab ----

core::TypeInfo const& Tab::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Tab> builder("Tab", "rtti::gui", &ButtonBase::StaticType());
        builder.Attribute("accessRole", core::String(u8"tab"));
        builder.creator = core::TypeBuilder<Tab>::Creator();
        builder.AccessorProperty<&Tab::IsClosable, &Tab::SetClosable>("closable")
            .PropAttribute("css", core::String(u8"closable"));
        builder.Method<&ElementCast<Tab>, Tab, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

Tab::Tab()
{
    SetTag(u8"tab");
    {
        // Tabs keep their width and the strip scrolls; a sheet may say otherwise.
        StyleWriteScope const scope(*this);
        LayoutStyle layout = GetLayoutStyle();
        layout.flexShrink = 0.0f;
        SetLayoutStyle(layout);
    }
    m_closePart = core::MakeRef<TabCloseButton>(RefCounted::MemoryAllocator());
    m_closePart->SetDisplayed(false);
    // The bar is looked up at click time, not captured, because a tab can be moved to another bar.
    // The index is likewise taken at that moment, so earlier moves do not matter.
    m_closePart->SetOnClick(
        [this]
        {
            if (TabBar* const bar = GetBar())
                bar->RequestClose(bar->IndexOf(this));
        });
    AddChild(m_closePart.Get());
    AddEventListener(EventType::DragStart, [this](Event const& event) { OnDragStart(event); });
}

Tab::~Tab() = default;

// Both levels must exist and the outer one must be a TabBar or derive from it; that test is what
// makes the cast valid. Callers have to accept null, as for a tab that is not yet in a strip or
// has just been removed.
TabBar* Tab::GetBar() const
{
    Node* const strip = GetParent();
    Node* const bar = strip != nullptr ? strip->GetParent() : nullptr;
    if (bar == nullptr || !core::IsSameOrDerivedFrom(&bar->GetType(), TabBar::StaticType()))
        return nullptr;
    return static_cast<TabBar*>(bar);
}

void Tab::SetClosable(bool closable)
{
    m_closable = closable;
    UpdateClose();
}

// Changes the look of this tab alone and does not tell the bar. To change the selection go through
// TabBar::Select, which keeps m_selected, the old tab's state and the notifications in step.
void Tab::SetSelectedState(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    MarkStyleStateDirty(StyleState::Checked);
    UpdateClose();
    Invalidate();
}

// Two separate switches control the cross. Displayed depends on the bar's mode and on closability,
// while visible depends on selection or hover. In Hover mode a closable, unselected tab has its
// cross displayed but not visible until the pointer arrives, so hovering does not toggle the
// displayed state. Without a bar both are off.
void Tab::UpdateClose()
{
    TabBar* const bar = GetBar();
    bool displayed = false;
    bool visible = false;
    if (bar != nullptr)
    {
        switch (bar->GetCloseDisplay())
        {
        case TabCloseDisplay::Never:
            break;
        case TabCloseDisplay::Selected:
            displayed = m_closable;
            visible = m_selected;
            break;
        case TabCloseDisplay::Hover:
            displayed = m_closable;
            visible = m_selected || IsHovered();
            break;
        case TabCloseDisplay::Always:
            displayed = m_closable;
            visible = true;
            break;
        }
    }
    // Both setters are called on a real change only, as this runs on every pointer change and
    // every change to the strip.
    if (m_closePart->IsDisplayed() != displayed)
        m_closePart->SetDisplayed(displayed);
    if (m_closePart->IsVisible() != visible)
        m_closePart->SetVisible(visible);
    // Closability may just have changed, and the close-all button depends on whether any tab is
    // closable.
    if (bar != nullptr)
        bar->UpdateCloseAll();
}

// Activation counts as a choice by the user. Activating the tab that is already selected still
// returns true, though Select then raises nothing.
bool Tab::OnActivate()
{
    TabBar* const bar = GetBar();
    if (bar == nullptr)
        return false;
    bar->Select(this, true);
    return true;
}

void Tab::OnMouseDown(MouseEvent const& event)
{
    TabBar* const bar = GetBar();
    if (bar == nullptr)
        return;
    if (event.m_button == MouseButton::Left)
    {
        event.m_stopped = true;
        // Focus and selection can run callbacks that remove this tab; the pin keeps it alive for
        // the member writes that follow.
        core::RefPtr<Node> const pin = PinWhileLive();
        RequestFocus();
        bar->Select(this, true);
        m_held = true;
        m_dragging = false;
        m_pressX = event.m_position.x;
    }
    else if (event.m_button == MouseButton::Middle)
    {
        event.m_stopped = true;
        // With the close display set to Never, a middle press does not close the tab even if it is
        // closable, though the event is still stopped.
        if (m_closable && bar->GetCloseDisplay() != TabCloseDisplay::Never)
            bar->RequestClose(bar->IndexOf(this));
    }
}

// Moves selection and focus together within the strip. Keys with modifiers are left alone so that
// the bar's own OnKeyDown can treat them as cycling keys.
void Tab::OnKeyDown(KeyEvent const& event)
{
    TabBar* const bar = GetBar();
    if (bar == nullptr || event.m_modifiers != 0)
        return;
    KeyCode const key = static_cast<KeyCode>(event.m_key);
    int target = 0;
    if (key == KeyCode::Left || key == KeyCode::Right)
        target = bar->IndexOf(this) + InlineStep(key);
    else if (key == KeyCode::Home)
        target = 0;
    else if (key == KeyCode::End)
        target = bar->GetTabCount() - 1;
    else
        return;
    // Arrow keys do not wrap: a step to -1 or to the tab count finds no tab, and the event then
    // goes on unstopped. CycleSelection, in contrast, wraps around.
    Tab* const tab = bar->GetTab(target);
    if (tab == nullptr)
        return;
    // Select runs callbacks that may release the bar, so it is held until the focus has moved.
    core::RefPtr<TabBar> const hold(bar);
    bar->Select(tab, true);
    tab->RequestFocus();
    event.m_stopped = true;
}

void Tab::OnPointerStateChange()
{
    ButtonBase::OnPointerStateChange();
    // Hover is an input to the cross's visibility, so it is worked out again after the base has
    // handled the change.
    UpdateClose();
}

// ---- TabBar ----

core::TypeInfo const& TabBar::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TabBar> builder("TabBar", "rtti::gui", &UIWidget::StaticType());
        builder.creator = core::TypeBuilder<TabBar>::Creator();
        // Two-way binding relies on GetSelectedIndex tracking m_selection and on Select notifying
        // it.
        builder.AccessorProperty<&TabBar::GetSelectedIndex, &TabBar::SetSelectedIndex>("selected")
            .PropAttribute("css", core::String(u8"selected"))
            .PropAttribute("twoWay", true);
        builder.AccessorProperty<&TabBar::GetCloseDisplayName, &TabBar::SetCloseDisplayName>("closeDisplay")
            .PropAttribute("css", core::String(u8"close-display"));
        builder.AccessorProperty<&TabBar::GetListDisplayName, &TabBar::SetListDisplayName>("listDisplay")
            .PropAttribute("css", core::String(u8"list-display"));
        builder.AccessorProperty<&TabBar::HasCloseAll, &TabBar::SetCloseAll>("closeAll")
            .PropAttribute("css", core::String(u8"close-all"));
        builder.AccessorProperty<&TabBar::IsReorderable, &TabBar::SetReorderable>("reorderable")
            .PropAttribute("css", core::String(u8"reorderable"));
        builder.AccessorProperty<&TabBar::GetGroup, &TabBar::SetGroup>("group").PropAttribute("css",
                                                                                              core::String(u8"group"));
        builder.Method<&TabBar::GetTabCount>("tabCount");
        builder.Method<&TabBar::RemoveTab>("removeTab");
        builder.Method<&TabBar::MoveTab>("moveTab");
        builder.Method<&ElementCast<TabBar>, TabBar, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

TabBar::TabBar()
{
    SetTag(u8"tabbar");
    core::IAllocator& allocator = RefCounted::MemoryAllocator();
    {
        StyleWriteScope const scope(*this);
        LayoutStyle layout = GetLayoutStyle();
        layout.flexDirection = Direction::Row;
        layout.alignItems = Align::Stretch;
        SetLayoutStyle(layout);
    }
    m_strip = core::MakeRef<TabStrip>(allocator, this);
    {
        StyleWriteScope const scope(*m_strip);
        LayoutStyle layout = m_strip->GetLayoutStyle();
        layout.flexDirection = Direction::Row;
        layout.alignItems = Align::Stretch;
        layout.columnGap = 2.0f;
        // Growing gives the strip all the spare width, which pushes the two buttons to the far end
        // of the row.
        layout.flexGrow = 1.0f;
        // A flex item by default does not shrink below its content. A minimum of 0 lets the strip
        // become narrower than its tabs, which is what makes it scroll and gives OnLayout an
        // overflow to measure.
        layout.minWidth = LayoutLength::Points(0.0f);
        layout.overflowX = Overflow::Scroll;
        layout.scrollbarWidth = ScrollbarWidth::None;
        m_strip->SetLayoutStyle(layout);
    }
    AddChild(m_strip.Get());
    m_listButton = core::MakeRef<TabListButton>(allocator);
    // Starts hidden; OnLayout decides when it is displayed.
    m_listButton->SetDisplayed(false);
    m_listButton->SetOnClick([this] { OpenTabList(); });
    AddChild(m_listButton.Get());
    m_closeAllButton = core::MakeRef<TabCloseAllButton>(allocator);
    // Starts hidden; UpdateCloseAll displays it once close-all is on and some tab is closable.
    m_closeAllButton->SetDisplayed(false);
    m_closeAllButton->SetOnClick([this] { CloseAll(); });
    AddChild(m_closeAllButton.Get());
}

// Callbacks are dropped first so that nothing in the teardown can call out to their owners. The
// strip must then forget the bar before the members go, or a later change to its children would
// call TabsChanged on a destroyed bar.
TabBar::~TabBar()
{
    m_onSelected = {};
    m_onSelectionChanged = {};
    m_onTabMoved = {};
    m_onTabRemoved = {};
    m_closeHandler = {};
    m_pageAdopter = {};
    m_onTabOffered = {};
    m_tabTaker = {};
    m_onTabTorn = {};
    m_onTabDragEnded = {};
    m_strip->ForgetBar();
    m_tabListMenu = {};
}

// Directs content children into the strip among the tabs, while the strip and the two buttons are
// children of the bar itself.
Node* TabBar::GetChildHost()
{
    return m_strip.Get();
}

Tab* TabBar::InsertTab(int index, core::StringView text)
{
    core::RefPtr<Tab> const tab = core::MakeRef<Tab>(RefCounted::MemoryAllocator());
    if (!tab)
        return nullptr;
    tab->SetText(text);
    int const count = GetTabCount();
    // The tab is appended first and then moved into place. Appending already reaches TabsChanged,
    // so the first tab of an empty bar is selected before this method returns.
    m_strip->AddChild(tab.Get());
    if (index >= 0 && index < count)
        m_strip->SetChildIndex(tab.Get(), static_cast<u64>(index));
    // Inserting ahead of the selected tab shifts it: with tab 1 selected, an insert at 0 makes it
    // tab 2.
    RefreshLastSelected();
    // The local reference ends here; the strip, as the parent, keeps the tab alive for the
    // caller's plain pointer.
    return tab.Get();
}

void TabBar::RemoveTab(int index)
{
    if (Tab* const tab = GetTab(index))
        m_strip->RemoveChild(tab);
}

// Out-of-range indexes and children that are not tabs both give null. GetTabCount counts every
// child of the strip, so loops over the count still need to test the result.
Tab* TabBar::GetTab(int index) const
{
    if (index < 0)
        return nullptr;
    Node* const child = m_strip->GetChildAt(static_cast<u64>(index));
    if (child == nullptr || !core::IsSameOrDerivedFrom(&child->GetType(), Tab::StaticType()))
        return nullptr;
    return static_cast<Tab*>(child);
}

int TabBar::GetTabCount() const
{
    return static_cast<int>(m_strip->ChildCount());
}

int TabBar::IndexOf(Tab const* tab) const
{
    if (tab == nullptr)
        return -1;
    u64 const index = m_strip->GetChildIndex(tab);
    // The strip reports a missing child as the largest u64, which becomes -1 here.
    return index == u64(-1) ? -1 : static_cast<int>(index);
}

// The index is stored ahead of time because, once the selected tab has left the strip, IndexOf can
// no longer tell where it was. TabsChanged uses the stored value to pick the neighbour.
void TabBar::RefreshLastSelected()
{
    int const index = IndexOf(m_selected);
    m_lastSelectedIndex = index < 0 ? 0 : index;
}

// Both indexes must be existing positions; unlike InsertTab, nothing is clamped, and a bad or
// equal pair is ignored without a callback. The selection is a pointer, so the same tab stays
// selected and only its stored index needs refreshing.
void TabBar::MoveTab(int from, int to)
{
    Tab* const tab = GetTab(from);
    if (tab == nullptr || to < 0 || to >= GetTabCount() || to == from)
        return;
    m_strip->SetChildIndex(tab, static_cast<u64>(to));
    RefreshLastSelected();
    if (m_onTabMoved)
        m_onTabMoved(from, to);
}

int TabBar::GetSelectedIndex() const
{
    m_selection.Track();
    return IndexOf(m_selected);
}

void TabBar::SetSelectedIndex(int index)
{
    // An index past the end is kept for TabsChanged. With two tabs, asking for 3 leaves the
    // selection as it is until a fourth tab exists. A negative index is not kept: GetTab gives
    // null and the selection is cleared.
    if (index >= GetTabCount())
    {
        m_pendingIndex = index;
        return;
    }
    m_pendingIndex = -1;
    Select(GetTab(index), false);
}

void TabBar::SelectByUser(int index)
{
    Select(GetTab(index), true);
}

// Selection changes end up here, apart from the case in TabsChanged where no tab is left.
// Reselecting the current tab does nothing and raises nothing. Otherwise the old tab is turned
// off, the new one on and scrolled into view, and then bindings and callbacks are told. A null tab
// clears the selection and reports -1.
void TabBar::Select(Tab* tab, bool byUser)
{
    if (tab == m_selected)
        return;
    // Any of the notifications below may release the last outside reference to the bar.
    core::RefPtr<TabBar> const hold(this);
    if (m_selected != nullptr && m_selected->IsSelected())
        m_selected->SetSelectedState(false);
    m_selected = tab;
    if (tab != nullptr)
    {
        m_lastSelectedIndex = IndexOf(tab);
        tab->SetSelectedState(true);
        m_strip->ScrollIntoView(*tab, ScrollAlign::Nearest, ScrollBehavior::Auto);
    }
    m_selection.Notify();
    // Taken once, so both callbacks receive the same number even if the first one rearranges the
    // tabs.
    int const index = IndexOf(tab);
    if (m_onSelectionChanged)
        m_onSelectionChanged(index);
    // Changes made by code stop here. m_onSelected and the Change event are for choices by the
    // user, so an owner can set the index in response without hearing an echo of it.
    if (!byUser)
        return;
    if (m_onSelected)
        m_onSelected(index);
    SendEvent(Event(EventType::Change, this));
}

void TabBar::CycleSelection(int step)
{
    int const count = GetTabCount();
    if (count == 0)
        return;
    int const current = m_selected != nullptr ? IndexOf(m_selected) : 0;
    core::RefPtr<TabBar> const hold(this);
    // Wraps at both ends. With three tabs, stepping -1 from 0 gives -1 % 3 = -1, then (3 - 1) % 3
    // = 2; stepping +1 from 2 gives 0. Adding the count is needed because % keeps the sign of a
    // negative left side.
    SelectByUser((count + (current + step) % count) % count);
    // Focus follows the selection if it was already inside the bar; cycling from elsewhere does
    // not pull it in.
    if (m_selected != nullptr && IsFocusWithin())
        m_selected->RequestFocus();
}

// Modifiers are compared exactly, not as a mask: control with shift is 2 | 1 = 3, which turns the
// tab key backwards but makes the page keys return 0.
int TabBar::CycleStep(KeyEvent const& event)
{
    constexpr u32 kShift = 1;
    constexpr u32 kCtrl = 2;
    KeyCode const key = static_cast<KeyCode>(event.m_key);
    if (key == KeyCode::Tab && event.m_modifiers == kCtrl)
        return 1;
    if (key == KeyCode::Tab && event.m_modifiers == (kCtrl | kShift))
        return -1;
    if (key == KeyCode::PageDown && event.m_modifiers == kCtrl)
        return 1;
    if (key == KeyCode::PageUp && event.m_modifiers == kCtrl)
        return -1;
    return 0;
}

void TabBar::OnKeyDown(KeyEvent const& event)
{
    int const step = CycleStep(event);
    if (step == 0)
        return;
    CycleSelection(step);
    event.m_stopped = true;
}

// Brings the bar back in step after any change to the strip: find the tabs that left, refresh
// those present, repair the selection, and last report the removals. It can be entered again from
// the callbacks it triggers.
void TabBar::TabsChanged()
{
    core::RefPtr<TabBar> const hold(this);
    // Counted references keep the departed tabs alive until m_onTabRemoved has seen them, whatever
    // the selection callbacks do in between.
    core::Array<core::RefPtr<Tab>> removed;
    for (Tab* const tab : m_knownTabs)
        if (!m_strip->HasChild(tab))
            removed.PushBack(core::RefPtr<Tab>(tab));
    // The list is rebuilt before any callback runs, so a nested change compares against the
    // current tabs and does not report the same removal twice.
    m_knownTabs.Clear();
    for (u64 i = 0; i < m_strip->ChildCount(); ++i)
    {
        Tab* const tab = GetTab(static_cast<int>(i));
        if (tab == nullptr)
            continue;
        m_knownTabs.PushBack(tab);
        ShareTextStyle(*tab, false);
        tab->UpdateClose();
    }
    // Needed although each tab's UpdateClose does the same, because an emptied strip has no tab
    // left to do it.
    UpdateCloseAll();

    int const count = GetTabCount();
    if (m_selected != nullptr && !m_strip->HasChild(m_selected))
    {
        m_selected->SetSelectedState(false);
        // Cleared before Select so that the departed tab is not treated as the old selection
        // again.
        m_selected = nullptr;
        // The tab that slid into the gap is taken, or the last one if there is none. Of three
        // tabs, removing selected tab 1 gives min(1, 1) = 1, the former tab 2; removing selected
        // tab 2 gives min(1, 2) = 1. With none left the result is -1.
        int const i = core::Min(count - 1, m_lastSelectedIndex);
        if (i < 0)
        {
            m_selection.Notify();
            if (m_onSelectionChanged)
                m_onSelectionChanged(-1);
        }
        else
        {
            Select(GetTab(i), false);
        }
    }
    else if (m_pendingIndex >= 0 && m_pendingIndex < count)
    {
        int const pending = m_pendingIndex;
        // Cleared before Select, whose callbacks may change the tabs and come back here.
        m_pendingIndex = -1;
        Select(GetTab(pending), false);
    }
    else if (m_selected != nullptr)
    {
        // The selection stands, but tabs added or removed before it may have shifted its index.
        m_lastSelectedIndex = IndexOf(m_selected);
    }
    else if (count > 0 && m_pendingIndex < 0)
    {
        Select(GetTab(0), false);
    }
    // Reported last, so the owner finds the new selection already settled.
    for (core::RefPtr<Tab> const& tab : removed)
        if (m_onTabRemoved)
            m_onTabRemoved(*tab);
}

// ---- Closing and display ----

void TabBar::SetCloseDisplay(TabCloseDisplay display)
{
    m_closeDisplay = display;
    for (int i = 0; i < GetTabCount(); ++i)
        if (Tab* const tab = GetTab(i))
            tab->UpdateClose();
}

// Surrounding space is ignored, and a name that is not recognised means Never.
void TabBar::SetCloseDisplayName(core::String const& name)
{
    core::StringView const text = core::Trim(name);
    TabCloseDisplay display = TabCloseDisplay::Never;
    if (text == core::StringView(u8"selected"))
        display = TabCloseDisplay::Selected;
    else if (text == core::StringView(u8"hover"))
        display = TabCloseDisplay::Hover;
    else if (text == core::StringView(u8"always"))
        display = TabCloseDisplay::Always;
    SetCloseDisplay(display);
}

core::String TabBar::GetCloseDisplayName() const
{
    return core::String(kTabCloseDisplayNames[static_cast<u8>(m_closeDisplay) & 3]);
}

void TabBar::SetListDisplay(TabListDisplay display)
{
    m_listDisplay = display;
    // Whether the list button shows is decided in OnLayout, because it depends on measured
    // overflow.
    RequestLayout();
}

void TabBar::SetListDisplayName(core::String const& name)
{
    SetListDisplay(core::Trim(name) == core::StringView(u8"always") ? TabListDisplay::Always
                                                                    : TabListDisplay::Overflow);
}

core::String TabBar::GetListDisplayName() const
{
    return core::String(m_listDisplay == TabListDisplay::Always ? u8"always" : u8"overflow");
}

void TabBar::SetCloseAll(bool closeAll)
{
    m_closeAll = closeAll;
    UpdateCloseAll();
}

// The button needs both the setting and at least one closable tab; the search ends at the first
// one found.
void TabBar::UpdateCloseAll()
{
    bool anyClosable = false;
    for (int i = 0; i < GetTabCount() && !anyClosable; ++i)
        if (Tab* const tab = GetTab(i))
            anyClosable = tab->IsClosable();
    bool const displayed = m_closeAll && anyClosable;
    if (m_closeAllButton->IsDisplayed() != displayed)
        m_closeAllButton->SetDisplayed(displayed);
}

// A close handler takes over completely: it is given the index and the bar removes nothing itself.
// Without one, a TabClose event is sent and the tab is removed unless a listener stops the event.
void TabBar::RequestClose(int index)
{
    Tab* const tab = GetTab(index);
    if (tab == nullptr || !tab->IsClosable())
        return;
    core::RefPtr<TabBar> const hold(this);
    if (m_closeHandler)
    {
        m_closeHandler(index);
        return;
    }
    TabEvent event(EventType::TabClose, this, index);
    SendEvent(event);
    if (event.m_stopped)
        return;
    if (Tab* const still = GetTab(index))
        m_strip->RemoveChild(still);
}

void TabBar::CloseAll()
{
    core::RefPtr<TabBar> const hold(this);
    // Runs from the end so that removing a tab does not shift those still to be visited. Each tab
    // goes through RequestClose, so a handler or listener can keep some of them.
    for (int i = GetTabCount() - 1; i >= 0; --i)
    {
        // A handler may remove several tabs at once; indexes now past the end are skipped.
        if (i >= GetTabCount())
            continue;
        Tab* const tab = GetTab(i);
        if (tab != nullptr && tab->IsClosable())
            RequestClose(i);
    }
}

// ---- Layout and the list ----

void TabBar::OnLayout()
{
    // The strip's scroll range is known only after a layout, so the children are laid out before
    // the button is decided. Overflow of up to half a unit does not count.
    LayoutChildren();
    bool const wanted = m_listDisplay == TabListDisplay::Always || m_strip->GetScrollRange().x > 0.5f;
    if (wanted == m_listButton->IsDisplayed())
        return;
    m_listButton->SetDisplayed(wanted);
    // Showing or hiding the button changes the width left for the strip, so the children are laid
    // out again, and the selected tab may need scrolling back into view.
    LayoutChildren();
    if (m_selected != nullptr)
        m_strip->ScrollIntoView(*m_selected, ScrollAlign::Nearest, ScrollBehavior::Auto);
}

Menu* TabBar::GetTabListMenu() const
{
    return m_tabListMenu && m_tabListMenu->IsOpen() ? m_tabListMenu.Get() : nullptr;
}

void TabBar::OpenTabList()
{
    // A fresh menu is built at each opening, so its names and check mark match the current tabs.
    m_tabListMenu = core::MakeRef<Menu>(RefCounted::MemoryAllocator());
    if (!m_tabListMenu)
        return;
    ShareTextStyle(*m_tabListMenu, false);
    m_tabListMenu->SetAutoWidth(true);
    for (int i = 0; i < GetTabCount(); ++i)
    {
        Tab* const tab = GetTab(i);
        if (tab == nullptr)
            continue;
        // Picking an entry counts as a choice by the user, just like a click on the tab.
        m_tabListMenu->AddCheckItem(tab->GetText(), tab == m_selected, [this, i](bool) { SelectByUser(i); });
    }
    m_tabListMenu->OpenBelow(*this, *m_listButton);
}

// Passes a changed text style on to the tabs already present; tabs added later receive it in
// TabsChanged.
void TabBar::OnTextStyleChange()
{
    for (int i = 0; i < GetTabCount(); ++i)
        if (Tab* const tab = GetTab(i))
            ShareTextStyle(*tab, false);
}

void TabBar::CollectStyleParts(core::Array<core::String>& parts) const
{
    parts.PushBack(core::String(u8"drop-indicator"));
}

} // namespace foundation::gui
