// The tab view: pages paired with the bar's tabs, lazy page content, closing
// through the view, and pages that move with their tabs between views.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Windows/TabView.h"

namespace foundation::gui
{

namespace
{

// A page may be any node. One that is not a TabPage gives null here: it still gets a tab, but no
// title, icon or content factory.
TabPage* TabViewPageOf(Node* node)
{
    if (node == nullptr || !core::IsSameOrDerivedFrom(&node->GetType(), TabPage::StaticType()))
        return nullptr;
    return static_cast<TabPage*>(node);
}

} // namespace

// ---- TabPageHost ----

core::TypeInfo const& TabPageHost::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<TabPageHost>("TabPageHost", "rtti::gui", &Panel::StaticType(), 0);
    return info;
}

TabPageHost::TabPageHost(TabView* view) : m_view(view)
{
    SetTag(u8"tabpages");
    SetClipChildren(true);
}

TabPageHost::~TabPageHost() = default;

// Tabs follow pages from here: a change to the host's children makes the view pair them anew.
// After ForgetView the host changes without touching the view.
void TabPageHost::OnChildrenChanged()
{
    if (m_view != nullptr)
        m_view->SyncPages();
}

// ---- TabPage ----

core::TypeInfo const& TabPage::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TabPage> builder("TabPage", "rtti::gui", &Panel::StaticType());
        builder.Attribute("accessRole", core::String(u8"tabpanel"));
        builder.creator = core::TypeBuilder<TabPage>::Creator();
        builder.AccessorProperty<&TabPage::GetTitleString, &TabPage::SetTitleString>("title")
            .PropAttribute("access", core::String(u8"name"))
            .PropAttribute("css", core::String(u8"title"));
        builder.AccessorProperty<&TabPage::GetIconSource, &TabPage::SetIconSource>("icon").PropAttribute(
            "css", core::String(u8"icon"));
        builder.AccessorProperty<&TabPage::IsClosable, &TabPage::SetClosable>("closable")
            .PropAttribute("css", core::String(u8"closable"));
        builder.AccessorProperty<&TabPage::GetTabClassesString, &TabPage::SetTabClassesString>("tabClass")
            .PropAttribute("css", core::String(u8"tab-class"));
        builder.Method<&ElementCast<TabPage>, TabPage, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

TabPage::TabPage()
{
    SetTag(u8"tabpage");
    StyleWriteScope const scope(*this);
    LayoutStyle layout = GetLayoutStyle();
    layout.flexGrow = 1.0f;
    SetLayoutStyle(layout);
}

TabPage::~TabPage() = default;

// The title is kept without a tab too; Attach hands it over later. The icon, closable flag and
// classes work the same way.
void TabPage::SetTitle(core::StringView title)
{
    m_title = core::String(title);
    // The stored copy: the title may be a view of the one just replaced.
    if (m_tab != nullptr)
        m_tab->SetText(m_title);
}

void TabPage::SetIconSource(core::String const& source)
{
    m_iconSource = source;
    if (m_tab != nullptr)
        m_tab->SetIconSource(source);
}

void TabPage::SetClosable(bool closable)
{
    m_closable = closable;
    if (m_tab != nullptr)
        m_tab->SetClosable(closable);
}

void TabPage::SetTabClasses(core::StringView classes)
{
    if (m_tab != nullptr)
    {
        // Removing comes before adding so that shared names survive: from "a b" to "b c", the
        // reverse order would lose b. m_tabClasses is replaced last because it still names what to
        // remove.
        m_tab->RemoveClasses(m_tabClasses);
        m_tab->AddClasses(classes);
    }
    m_tabClasses = core::String(classes);
}

void TabPage::Realize()
{
    if (!m_factory)
        return;
    // The factory is taken out of the member before it runs, so a nested Realize, as from a
    // selection change inside the factory, finds none and returns.
    core::Function<void(TabPage&)> factory = std::move(m_factory);
    m_factory = {};
    // The factory may remove the page from its view; the pin keeps it alive until the call
    // returns.
    core::RefPtr<Node> const pin = PinWhileLive();
    factory(*this);
}

// The tab is not owned, so whoever breaks the pair must call this with null. Detaching leaves the
// old tab's text and classes as they are.
void TabPage::Attach(Tab* tab)
{
    m_tab = tab;
    if (tab == nullptr)
        return;
    tab->SetText(m_title);
    // A page without an icon leaves the tab's own in place, which matters for a tab taken over by
    // AdoptBareTabs.
    if (!m_iconSource.IsEmpty())
        tab->SetIconSource(m_iconSource);
    tab->SetClosable(m_closable);
    tab->AddClasses(m_tabClasses);
}

// ---- TabView ----

core::TypeInfo const& TabView::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TabView> builder("TabView", "rtti::gui", &UIWidget::StaticType());
        builder.creator = core::TypeBuilder<TabView>::Creator();
        builder.AccessorProperty<&TabView::GetSelectedIndex, &TabView::SetSelectedIndex>("selected")
            .PropAttribute("css", core::String(u8"selected"))
            .PropAttribute("twoWay", true);
        builder.AccessorProperty<&TabView::GetCloseDisplayName, &TabView::SetCloseDisplayName>("closeDisplay")
            .PropAttribute("css", core::String(u8"close-display"));
        builder.AccessorProperty<&TabView::GetListDisplayName, &TabView::SetListDisplayName>("listDisplay")
            .PropAttribute("css", core::String(u8"list-display"));
        builder.AccessorProperty<&TabView::HasCloseAll, &TabView::SetCloseAll>("closeAll")
            .PropAttribute("css", core::String(u8"close-all"));
        builder.AccessorProperty<&TabView::IsReorderable, &TabView::SetReorderable>("reorderable")
            .PropAttribute("css", core::String(u8"reorderable"));
        builder.AccessorProperty<&TabView::GetGroup, &TabView::SetGroup>("group").PropAttribute(
            "css", core::String(u8"group"));
        builder.Method<&TabView::GetPageCount>("pageCount");
        builder.Method<&TabView::RemovePage>("removePage");
        builder.Method<&ElementCast<TabView>, TabView, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

TabView::TabView()
{
    SetTag(u8"tabview");
    core::IAllocator& allocator = RefCounted::MemoryAllocator();
    {
        StyleWriteScope const scope(*this);
        LayoutStyle layout = GetLayoutStyle();
        layout.flexDirection = Direction::Column;
        layout.alignItems = Align::Stretch;
        SetLayoutStyle(layout);
    }
    m_bar = core::MakeRef<TabBar>(allocator);
    {
        StyleWriteScope const scope(*m_bar);
        LayoutStyle layout = m_bar->GetLayoutStyle();
        // The bar keeps its height when space is short; the host below takes up the difference.
        layout.flexShrink = 0.0f;
        m_bar->SetLayoutStyle(layout);
    }
    AddChild(m_bar.Get());
    m_host = core::MakeRef<TabPageHost>(allocator, this);
    {
        StyleWriteScope const scope(*m_host);
        LayoutStyle layout = m_host->GetLayoutStyle();
        layout.flexGrow = 1.0f;
        // Lets the host become smaller than its pages' content instead of pushing past the view.
        layout.minHeight = LayoutLength::Points(0.0f);
        m_host->SetLayoutStyle(layout);
    }
    AddChild(m_host.Get());

    m_bar->SetOnSelectionChanged(
        [this](int)
        {
            // The order matters: bare tabs need pages before pages can be put in tab order, and
            // the selected tab needs its page before it can be shown. During SyncPages the first
            // two do nothing.
            AdoptBareTabs();
            AlignPagesToTabs();
            ShowSelected();
        });
    m_bar->SetOnSelected(
        [this](int index)
        {
            // The callback may release the view, which still has an event to send.
            core::RefPtr<TabView> const hold(this);
            if (m_onSelected)
                m_onSelected(index);
            SendEvent(Event(EventType::Change, this));
        });
    m_bar->SetOnTabMoved(
        [this](int, int to)
        {
            // The bar has already moved the tab, so the new index finds its page. Moving the page
            // too keeps host order equal to tab order, on which SyncPages relies when it inserts
            // tabs.
            if (Node* const page = GetPage(to))
                m_host->SetChildIndex(page, static_cast<u64>(to));
            if (m_onPageMoved)
                m_onPageMoved(to);
        });
    m_bar->SetOnTabRemoved([this](Tab& tab) { OnTabRemoved(tab); });
    m_bar->SetCloseHandler([this](int index) { RequestClose(index); });
    m_bar->SetPageAdopter([this](Node& page, int index) { AdoptPage(page, index); });
}

TabView::~TabView()
{
    m_onSelected = {};
    m_onPageMoved = {};
    // Cut first, so that later changes to the host's children do not reach a view being destroyed.
    m_host->ForgetView();
    // Pages that outlive the view name no tab of it.
    for (u64 i = 0; i < m_host->ChildCount(); ++i)
        if (TabPage* const page = TabViewPageOf(m_host->GetChildAt(i)))
            page->Attach(nullptr);
    // These handlers hold a bare pointer to the view, and the bar may outlive it through another
    // reference.
    m_bar->SetOnSelectionChanged({});
    m_bar->SetOnSelected({});
    m_bar->SetOnTabMoved({});
    m_bar->SetOnTabRemoved({});
    m_bar->SetCloseHandler({});
    m_bar->SetPageAdopter({});
}

// A child put in the host becomes a page, and gets its tab through OnChildrenChanged.
Node* TabView::GetChildHost()
{
    return m_host.Get();
}

TabPage* TabView::AddPage(core::StringView title)
{
    core::RefPtr<TabPage> const page = core::MakeRef<TabPage>(RefCounted::MemoryAllocator());
    if (!page)
        return nullptr;
    // The title is set before the page joins the host, because joining creates the tab and Attach
    // copies the title to it. The host owns the page; the caller gets a borrowed pointer.
    page->SetTitle(title);
    m_host->AddChild(page.Get());
    return page.Get();
}

void TabView::AddPage(Node& page)
{
    m_host->AddChild(&page);
}

// Only the page is removed; SyncPages then drops its tab. Unlike RequestClose, this sends no event
// and ignores the closable flag.
void TabView::RemovePage(int index)
{
    Node* const page = GetPage(index);
    if (page != nullptr && page->GetParent() == m_host.Get())
        m_host->RemoveChild(page);
}

Node* TabView::GetPage(int index) const
{
    Tab* const tab = m_bar->GetTab(index);
    return tab != nullptr ? tab->GetPage() : nullptr;
}

Node* TabView::GetSelectedPage() const
{
    Tab* const tab = m_bar->GetSelectedTab();
    return tab != nullptr ? tab->GetPage() : nullptr;
}

Tab* TabView::TabOf(Node const& page) const
{
    for (int i = 0; i < m_bar->GetTabCount(); ++i)
    {
        Tab* const tab = m_bar->GetTab(i);
        if (tab != nullptr && tab->GetPage() == &page)
            return tab;
    }
    return nullptr;
}

// Pairs tabs and pages in two passes: first it drops tabs whose page has left the host, then it
// makes tabs for pages that have none. Handlers run on the way may release the view, hence the
// reference.
void TabView::SyncPages()
{
    core::RefPtr<TabView> const hold(this);
    // Tabs made here get their page right after they are inserted.
    bool const wasSyncing = m_syncing;
    // The former value is restored at the end, so a nested call does not clear the flag while the
    // outer one still works.
    m_syncing = true;
    // Going backwards, a removal does not shift the tabs still to be visited. Handlers may remove
    // more than one, so the count is tested again in each round.
    for (int i = m_bar->GetTabCount() - 1; i >= 0; --i)
    {
        if (i >= m_bar->GetTabCount())
            continue;
        Node* const child = m_bar->GetStrip()->GetChildAt(static_cast<u64>(i));
        Tab* const tab = m_bar->GetTab(i);
        if (tab == nullptr)
        {
            m_bar->GetStrip()->RemoveChild(child);
            continue;
        }
        Node* const page = tab->GetPage();
        if (page != nullptr && page->GetParent() == m_host.Get())
            continue;
        // A page that moved to another view may already be attached to its new tab; only a pair
        // that still names this tab is broken.
        if (TabPage* const paired = TabViewPageOf(page); paired != nullptr && paired->GetTab() == tab)
            paired->Attach(nullptr);
        // With the page cleared first, OnTabRemoved finds nothing to do and leaves the host alone.
        tab->SetPage(nullptr);
        m_bar->GetStrip()->RemoveChild(tab);
    }
    for (u64 i = 0; i < m_host->ChildCount(); ++i)
    {
        core::RefPtr<Node> const child(m_host->GetChildAt(i));
        if (TabOf(*child) != nullptr)
            continue;
        // The tab goes in at its page's index: pages A, B, C with tabs A, C insert B's at 1.
        // Inserting may change the selection while the tab has no page yet; without m_syncing,
        // AdoptBareTabs would give it a second, empty one.
        Tab* const tab = m_bar->InsertTab(static_cast<int>(i), core::StringView());
        if (tab == nullptr)
            continue;
        tab->SetPage(child.Get());
        if (TabPage* const page = TabViewPageOf(child.Get()))
            page->Attach(tab);
    }
    m_syncing = wasSyncing;
    // Needed after the loops, since a selection change during an insertion came before the new tab
    // had its page.
    ShowSelected();
}

void TabView::ShowSelected()
{
    Tab* const selected = m_bar->GetSelectedTab();
    Node* const shown = selected != nullptr ? selected->GetPage() : nullptr;
    for (u64 i = 0; i < m_host->ChildCount(); ++i)
    {
        // Realize runs a factory that may change the host's children, so the child is held and the
        // count read again each round.
        core::RefPtr<Node> const child(m_host->GetChildAt(i));
        if (shown != nullptr && child.Get() == shown)
            if (TabPage* const page = TabViewPageOf(child.Get()))
                page->Realize();
        // With no selected tab, or one without a page, every page is hidden.
        bool const displayed = shown != nullptr && child.Get() == shown;
        if (child->IsDisplayed() != displayed)
            child->SetDisplayed(displayed);
    }
}

void TabView::OnTabRemoved(Tab& tab)
{
    // The tab left without its page (into a plain bar): the page goes, and
    // neither side keeps a pointer to the other, so no one reads it freed.
    Node* const page = tab.GetPage();
    // A page that already left this host, as when dropped into another view, is not touched.
    if (page == nullptr || page->GetParent() != m_host.Get())
        return;
    core::RefPtr<Node> const hold(page);
    tab.SetPage(nullptr);
    if (TabPage* const paired = TabViewPageOf(page); paired != nullptr && paired->GetTab() == &tab)
        paired->Attach(nullptr);
    m_host->RemoveChild(page);
}

void TabView::AdoptBareTabs()
{
    // A tab dropped in from a plain bar brings no page: it gets an empty one
    // rather than vanishing at the next pairing.
    if (m_syncing)
        return;
    core::RefPtr<TabView> const hold(this);
    for (int i = 0; i < m_bar->GetTabCount(); ++i)
    {
        core::RefPtr<Tab> const tab(m_bar->GetTab(i));
        if (!tab || tab->GetPage() != nullptr)
            continue;
        core::RefPtr<TabPage> const page = core::MakeRef<TabPage>(RefCounted::MemoryAllocator());
        if (!page)
            return;
        // Copied from the tab first, because Attach writes the page's title and closable flag back
        // to it and would otherwise blank the text.
        page->SetTitle(tab->GetText());
        page->SetClosable(tab->IsClosable());
        // The pair must stand before the page joins the host: SyncPages runs then and would make a
        // second tab for a page it finds without one.
        tab->SetPage(page.Get());
        page->Attach(tab.Get());
        m_host->AddChildAt(page.Get(), static_cast<u64>(m_bar->IndexOf(tab.Get())));
    }
}

void TabView::AlignPagesToTabs()
{
    // A tab inserted into the strip is announced while it still stands last,
    // so a page adopted for it then lands last too.
    if (m_syncing)
        return;
    core::RefPtr<TabView> const hold(this);
    // Counts only pages of this host, so tabs without one leave no gap. For tabs A, B, C and pages
    // A, C, B, only B moves, to 1, and C then stands at 2.
    u64 at = 0;
    for (int i = 0; i < m_bar->GetTabCount(); ++i)
    {
        Tab* const tab = m_bar->GetTab(i);
        Node* const page = tab != nullptr ? tab->GetPage() : nullptr;
        if (page == nullptr || page->GetParent() != m_host.Get())
            continue;
        if (m_host->GetChildAt(at) != page)
            m_host->SetChildIndex(page, at);
        ++at;
    }
}

void TabView::AdoptPage(Node& page, int index)
{
    int const at = index > 0 ? index : 0;
    // Joining the host makes SyncPages create the tab that TabOf looks up below.
    m_host->AddChildAt(&page, static_cast<u64>(at));
    // The host told the view while the page stood last: its new tab went to
    // the end of the bar, so it follows the page to its index.
    Tab* const tab = TabOf(page);
    int const count = m_bar->GetTabCount();
    if (tab == nullptr || count == 0)
        return;
    // The index was chosen before the page came in. With three tabs, a drop at 3 makes four and
    // stays 3; an index of 5 would be cut to 3.
    int const target = core::Min(at, count - 1);
    if (m_bar->IndexOf(tab) != target)
    {
        m_bar->GetStrip()->SetChildIndex(tab, static_cast<u64>(target));
        m_bar->RefreshLastSelected();
    }
}

// Closing goes through the page: once it leaves the host, SyncPages removes the tab. A tab that is
// not closable ignores the request.
void TabView::RequestClose(int index)
{
    Tab* const tab = m_bar->GetTab(index);
    if (tab == nullptr || !tab->IsClosable())
        return;
    core::RefPtr<TabView> const hold(this);
    TabEvent event(EventType::TabClose, this, index);
    SendEvent(event);
    // A handler that stops the event keeps the tab open.
    if (event.m_stopped)
        return;
    Tab* const still = m_bar->GetTab(index);
    Node* const page = still != nullptr ? still->GetPage() : nullptr;
    if (page != nullptr && page->GetParent() == m_host.Get())
        m_host->RemoveChild(page);
}

void TabView::OnKeyDown(KeyEvent const& event)
{
    int const step = TabBar::CycleStep(event);
    // Zero means the key does not cycle tabs, and the event is left unstopped for others.
    if (step == 0)
        return;
    m_bar->CycleSelection(step);
    event.m_stopped = true;
}

void TabView::OnDragQuery(DropQuery& query)
{
    // Over the view rather than its bar, the tab is offered the gap after the last one. With three
    // tabs that is index 3, and a tab of this same view would end up last, at 2.
    m_bar->OfferTab(query, m_bar->GetTabCount());
}

void TabView::OnDragLeave(DragEvent const& event)
{
    (void)event;
    m_bar->ClearTabMark();
}

void TabView::OnDrop(DragEvent const& event)
{
    // The index comes from the last accepted query, so a drop on the page area lands at the marked
    // end of the bar.
    if (event.m_payload != nullptr)
        m_bar->DropTab(*event.m_payload);
}

void TabView::OnTextStyleChange()
{
    ShareTextStyle(*m_bar, false);
}

} // namespace foundation::gui
