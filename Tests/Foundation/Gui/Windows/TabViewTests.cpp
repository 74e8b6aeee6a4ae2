// The tab view: pages paired with tabs, lazy content, closing through the
// view, pages that move with their tabs, and pages exchanged between views
// of one group by real drags; a tab that passes through a plain bar names
// no freed page.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Windows/TabView.h"

#include <string>
#include <vector>

namespace foundation::gui::testing
{
namespace
{

// Takes the length from the view, not from a terminator, so a view into the middle of a longer
// text converts correctly. The result is a std::string, which gtest can compare and print.
std::string TabViewStr(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// The view borrows the caller's bytes without the terminating zero, so the text must stay alive
// while the view is in use.
core::StringView TabViewText(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text), std::char_traits<char>::length(text));
}

// The view's tabs as "title" and, for each, whether its page is displayed
// ("title*"); the pairing invariant is checked on the way.
std::vector<std::string> TabViewState(TabView& view)
{
    std::vector<std::string> state;
    TabPageHost& host = *view.GetPageHost();
    // EXPECT is used throughout because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(static_cast<u64>(view.GetPageCount()), host.ChildCount()) << "one tab per page";
    for (int i = 0; i < view.GetPageCount(); ++i)
    {
        Tab* const tab = view.GetBar()->GetTab(i);
        Node* const page = tab->GetPage();
        EXPECT_NE(page, nullptr);
        // Without this skip the checks below would dereference null. The tab also gets no entry,
        // so the caller's comparison with its expected list fails too.
        if (page == nullptr)
            continue;
        EXPECT_EQ(page->GetParent(), &host);
        EXPECT_EQ(host.GetChildAt(static_cast<u64>(i)), page) << "pages and tabs in one order";
        // A page can be any node, and only a TabPage knows its tab. The type test must come before
        // the static_cast, or a plain Panel would be read as a TabPage.
        if (core::IsSameOrDerivedFrom(&page->GetType(), TabPage::StaticType()))
        {
            EXPECT_EQ(static_cast<TabPage*>(page)->GetTab(), tab);
        }
        state.push_back(TabViewStr(tab->GetText()) + (page->IsDisplayed() ? "*" : ""));
    }
    return state;
}

// A view at (x, 0), 200 × 100, in a rig; tabs 50 wide.
core::RefPtr<TabView> TabViewPlaced(DispatcherRig& rig, f32 x, std::vector<char const*> titles)
{
    auto view = core::MakeRef<TabView>(core::DefaultAllocator());
    LayoutStyle style = view->GetLayoutStyle();
    // The fixed position and size let the drag tests aim at literal coordinates: a view at x 250
    // covers 250 to 450 and 0 to 100.
    style.position = Position::Absolute;
    style.left = LayoutLength::Points(x);
    style.top = LayoutLength::Points(0);
    style.width = LayoutLength::Points(200);
    style.height = LayoutLength::Points(100);
    view->SetLayoutStyle(style);
    {
        // With a bar 30 high, a point at y 15 hits the tabs and one at y 70 hits the page area
        // below them.
        LayoutStyle bar = view->GetBar()->GetLayoutStyle();
        bar.height = LayoutLength::Points(30);
        view->GetBar()->SetLayoutStyle(bar);
    }
    rig.root->AddChild(view.Get());
    for (char const* title : titles)
    {
        view->AddPage(TabViewText(title));
        // AddPage puts the new page last, so its tab is the one at count - 1. Each tab is given
        // its width here, one at a time, as it is created.
        Tab* const tab = view->GetBar()->GetTab(view->GetPageCount() - 1);
        LayoutStyle layout = tab->GetLayoutStyle();
        layout.width = LayoutLength::Points(50);
        // Without shrinking, the tabs keep their 50 points however many there are. With the gap of
        // 2 between them, three tabs lie at 0..50, 52..102 and 104..154, which gives the middles
        // 77 and 129 used by the drags.
        layout.flexShrink = 0.0f;
        tab->SetLayoutStyle(layout);
    }
    return view;
}

TEST(TabViewWidget, PagesPairWithTabsAndRealiseWhenFirstShown)
{
    auto view = core::MakeRef<TabView>(core::DefaultAllocator());
    EXPECT_EQ(TabViewStr(view->GetTag()), "tabview");
    EXPECT_EQ(view->GetChildHost(), view->GetPageHost());
    EXPECT_EQ(TabViewStr(view->GetPageHost()->GetTag()), "tabpages");
    int builtA = 0;
    int builtB = 0;
    core::RefPtr<TabPage> const holdA = core::MakeRef<TabPage>(core::DefaultAllocator());
    TabPage* const pageA = holdA.Get();
    pageA->SetTitle(u8"A");
    // The factory has to be set before AddPage: the first page is selected as it is added, and its
    // content is built at that moment.
    pageA->SetContentFactory([&](TabPage&) { ++builtA; });
    view->AddPage(*pageA);
    EXPECT_EQ(TabViewState(*view), (std::vector<std::string>{"A*"}));
    EXPECT_EQ(builtA, 1) << "the first page is selected and realised";
    EXPECT_EQ(view->GetSelectedPage(), pageA);
    // For the second page the factory can follow AddPage, since the page stays hidden and nothing
    // asks for its content yet.
    TabPage* const pageB = view->AddPage(u8"B");
    pageB->SetContentFactory([&](TabPage&) { ++builtB; });
    EXPECT_EQ(TabViewState(*view), (std::vector<std::string>{"A*", "B"}));
    EXPECT_EQ(builtB, 0) << "a second page stays hidden and unrealised";
    view->GetBar()->SelectByUser(1);
    EXPECT_EQ(TabViewState(*view), (std::vector<std::string>{"A", "B*"}));
    // Going back to A and again to B shows both pages a second time, so a factory that ran on each
    // showing would count 2.
    view->GetBar()->SelectByUser(0);
    view->GetBar()->SelectByUser(1);
    EXPECT_EQ(builtA, 1);
    EXPECT_EQ(builtB, 1) << "a factory runs once";
    EXPECT_FALSE(pageB->HasContentFactory());

    // Paired pages pass their title, closability and classes to their tab.
    Tab* const tabB = view->TabOf(*pageB);
    ASSERT_NE(tabB, nullptr);
    pageB->SetTitle(u8"Bee");
    EXPECT_EQ(TabViewStr(tabB->GetText()), "Bee");
    pageB->SetTabClasses(u8"a");
    // A second call replaces the classes of the first: "a" has to go from the tab, and "x y" is
    // split at the space into two classes.
    pageB->SetTabClasses(u8"x y");
    EXPECT_FALSE(tabB->HasClass(u8"a"));
    EXPECT_TRUE(tabB->HasClass(u8"x"));
    EXPECT_TRUE(tabB->HasClass(u8"y"));
    pageB->SetClosable(false);
    EXPECT_FALSE(tabB->IsClosable());
    // A node of another kind is a page too, with an empty tab.
    auto plain = core::MakeRef<Panel>(core::DefaultAllocator());
    view->AddPage(*plain);
    EXPECT_EQ(TabViewState(*view), (std::vector<std::string>{"A", "Bee*", ""}));
    // Indices outside 0..2 are ignored on removal and give null on lookup, so neither 7 nor -1 may
    // change the three pages.
    view->RemovePage(7);
    view->RemovePage(-1);
    EXPECT_EQ(view->GetPageCount(), 3);
    EXPECT_EQ(view->GetPage(7), nullptr);
    view->RemovePage(2);
    EXPECT_EQ(TabViewState(*view), (std::vector<std::string>{"A", "Bee*"}));
    // Removing a page from the host drops its tab and unpairs it.
    core::RefPtr<TabPage> const holdB(pageB);
    // The extra reference keeps the page alive after its parent lets go, so that GetTab can still
    // be read. B was the selected page, so the view falls back to showing A.
    pageB->RemoveFromParent();
    EXPECT_EQ(pageB->GetTab(), nullptr);
    EXPECT_EQ(TabViewState(*view), (std::vector<std::string>{"A*"}));
}

TEST(TabViewWidget, ClosingGoesThroughTheView)
{
    auto view = core::MakeRef<TabView>(core::DefaultAllocator());
    int builtC = 0;
    view->AddPage(u8"A");
    view->AddPage(u8"B");
    // C stays hidden behind A and B, so its factory runs only if the close below really brings its
    // page up.
    view->AddPage(u8"C")->SetContentFactory([&](TabPage&) { ++builtC; });
    view->SetSelectedIndex(1);
    std::vector<int> viewEvents;
    int barEvents = 0;
    bool keep = true;
    // The listener skips events with another target, so the recorded indices come from the view
    // alone. Stopping the event means the close was handled and the page stays; leaving it
    // unstopped lets the view remove the page. The flag is captured by reference, so changing it
    // later switches the behaviour.
    view->AddEventListener(EventType::TabClose,
                           [&](Event const& event)
                           {
                               if (event.m_target != view.Get())
                                   return;
                               viewEvents.push_back(static_cast<TabEvent const&>(event).m_index);
                               event.m_stopped = keep;
                           });
    // The comparison adds 1 for an event whose target is the bar and 0 for others, so the count
    // stays 0 if the bar raises none of its own.
    view->GetBar()->AddEventListener(EventType::TabClose,
                                     [&](Event const& event) { barEvents += event.m_target == view->GetBar(); });
    view->GetBar()->RequestClose(1);
    EXPECT_EQ(TabViewState(*view), (std::vector<std::string>{"A", "B*", "C"})) << "a handled tabclose keeps the page";
    keep = false;
    // The second close goes through the tab's own close part instead of RequestClose. B leaves
    // index 1 and C moves into it, so the view reports index 1 both times.
    view->GetBar()->GetTab(1)->GetClosePart()->Activate();
    EXPECT_EQ(TabViewState(*view), (std::vector<std::string>{"A", "C*"}))
        << "the tab that took the index is selected and shown";
    EXPECT_EQ(builtC, 1);
    EXPECT_EQ(viewEvents, (std::vector<int>{1, 1}));
    EXPECT_EQ(barEvents, 0) << "tabclose comes only from the view";
    // The qualified name calls TabBar's own RemoveTab directly, with no virtual dispatch to an
    // override. The page must go even on this path.
    view->GetBar()->TabBar::RemoveTab(0);
    EXPECT_EQ(TabViewState(*view), (std::vector<std::string>{"C*"})) << "a removed tab takes its page along";

    // The view's keys cycle from anywhere inside it.
    view->AddPage(u8"D");
    // The key event goes straight to the view, without focus or dispatcher. The selection moves
    // from C at index 0 to D at index 1, and the event is stopped to mark it as used.
    KeyEvent next(EventType::KeyDown, view.Get(), static_cast<u32>(KeyCode::Tab), 2);
    view->OnKeyDown(next);
    EXPECT_TRUE(next.m_stopped);
    EXPECT_EQ(TabViewState(*view), (std::vector<std::string>{"C", "D*"}));
    // The bar's properties through the view.
    view->SetGroup(core::String(u8"docs"));
    EXPECT_EQ(TabViewStr(view->GetBar()->GetGroup().View()), "docs");
    // The surrounding spaces are trimmed before the value reaches the bar.
    view->SetCloseDisplayName(core::String(u8" hover "));
    EXPECT_EQ(TabViewStr(view->GetBar()->GetCloseDisplayName().View()), "hover");
}

TEST(TabViewWidget, APageMovesWithItsTab)
{
    DispatcherRig rig(400, 200);
    auto view = TabViewPlaced(rig, 0, {"A", "B", "C"});
    view->SetReorderable(true);
    // The injected mouse points are matched against laid-out rectangles, so the layout has to be
    // current before the first press.
    rig.root->UpdateLayout();
    std::vector<int> moved;
    view->SetOnPageMoved([&](int index) { moved.push_back(index); });
    // Drag A past B's middle (77) and C's (129), live.
    rig.dispatcher.InjectMouseDown({25, 15}, MouseButton::Left, 0);
    // The press at x 25 was on A's middle. At 80 the pointer has passed B's middle at 77, so A
    // takes index 1 while the button is still down.
    rig.dispatcher.InjectMouseMove({80, 15}, 0);
    // Laying out between the two moves puts the tabs in their new places, so the next move is
    // measured against the order B, A, C.
    rig.root->UpdateLayout();
    rig.dispatcher.InjectMouseMove({132, 15}, 0);
    rig.dispatcher.InjectMouseUp({132, 15}, MouseButton::Left, 0);
    EXPECT_EQ(TabViewState(*view), (std::vector<std::string>{"B", "C", "A*"}));
    // Each step reports the new index once, and the release at the same point as the last move
    // adds no third report.
    EXPECT_EQ(moved, (std::vector<int>{1, 2}));
}

TEST(TabViewWidget, PagesMoveBetweenViewsOfOneGroupByRealDrags)
{
    struct Case
    {
        char const* name;
        core::Float2 drop;
        std::vector<std::string> b;
    };
    // View B sits at x 250; its tabs X and Y at 250..300 and 302..352.
    Case const cases[] = {
        {"onto the page area", {300, 70}, {"X", "Y", "A*"}},
        {"between the first two tabs", {290, 15}, {"X", "A*", "Y"}},
    };
    for (Case const& c : cases)
    {
        // A fresh rig for each case keeps the tabs moved by the first drag out of the second.
        DispatcherRig rig(500, 200);
        auto a = TabViewPlaced(rig, 0, {"A", "B"});
        auto b = TabViewPlaced(rig, 250, {"X", "Y"});
        // Both views need the same group name, since tabs are exchanged within a group.
        a->SetGroup(core::String(u8"g"));
        b->SetGroup(core::String(u8"g"));
        rig.root->UpdateLayout();
        int changes = 0;
        b->AddEventListener(EventType::Change, [&](Event const& event) { changes += event.m_target == b.Get(); });
        // The pointer is taken before the drag and compared afterwards, which shows that the page
        // itself moves and no replacement is made.
        Node* const pageA = a->GetPage(0);
        rig.dispatcher.InjectMouseDown({25, 15}, MouseButton::Left, 0);
        // Moving from x 25 to x 60 is far enough to turn the press into a drag. Without an active
        // drag the drop would test nothing, hence the ASSERT.
        rig.dispatcher.InjectMouseMove({60, 15}, 0);
        ASSERT_TRUE(rig.dispatcher.IsDragging()) << c.name;
        // The point (300, 70) lies below the bar, so A is appended. The point (290, 15) is past
        // X's middle at 275 but before Y's at 327, so A lands at index 1.
        rig.dispatcher.InjectMouseMove(c.drop, 0);
        rig.dispatcher.InjectMouseUp(c.drop, MouseButton::Left, 0);
        EXPECT_EQ(TabViewState(*b), c.b) << c.name;
        EXPECT_EQ(TabViewState(*a), (std::vector<std::string>{"B*"})) << c.name;
        EXPECT_EQ(b->GetSelectedPage(), pageA) << c.name;
        EXPECT_EQ(changes, 1) << c.name;
    }
}

TEST(TabViewWidget, ATabPassingThroughAPlainBarNamesNoFreedPage)
{
    // View A → plain bar P → view C, all of one group. Under ASan a stale
    // page pointer would be read when the tab reaches C.
    DispatcherRig rig(800, 200);
    auto a = TabViewPlaced(rig, 0, {"A", "B"});
    auto c = TabViewPlaced(rig, 500, {"X"});
    auto plain = core::MakeRef<TabBar>(core::DefaultAllocator());
    for (Node* node : {static_cast<Node*>(a.Get()), static_cast<Node*>(c.Get())})
        static_cast<TabView*>(node)->SetGroup(core::String(u8"g"));
    plain->SetGroup(core::String(u8"g"));
    rig.root->AddChild(plain.Get());

    // This reference keeps the tab alive while it changes bars, since the test goes on using it
    // after each owner has let go.
    core::RefPtr<Tab> const tab(a->GetBar()->GetTab(0));
    {
        // The page is held only inside this block. View A has already released it, so after the
        // block a page pointer still kept in the tab would dangle.
        core::RefPtr<Node> const held(a->GetPage(0));
        DragPayload payload;
        tab->FillTabPayload(payload);
        DropQuery query;
        query.m_payload = &payload;
        // The offer fixes the index and has to succeed before DropTab is called. The query holds
        // only a pointer, so the payload must outlive it.
        ASSERT_TRUE(plain->OfferTab(query, 0));
        plain->DropTab(payload);
        EXPECT_EQ(plain->GetTab(0), tab.Get());
        EXPECT_EQ(tab->GetPage(), nullptr) << "the tab forgets the page it left behind";
        EXPECT_EQ(held->GetParent(), nullptr) << "view A let the page go";
        EXPECT_EQ(static_cast<TabPage*>(held.Get())->GetTab(), nullptr);
        EXPECT_EQ(TabViewState(*a), (std::vector<std::string>{"B*"}));
    }
    // The payload is filled again because the tab now belongs to the plain bar and no longer to
    // view A.
    DragPayload payload;
    tab->FillTabPayload(payload);
    DropQuery query;
    query.m_payload = &payload;
    ASSERT_TRUE(c->GetBar()->OfferTab(query, 1));
    c->GetBar()->DropTab(payload);
    EXPECT_EQ(plain->GetTabCount(), 0);
    EXPECT_EQ(c->GetBar()->GetTab(1), tab.Get()) << "the tab itself lands in the bar";
    ASSERT_NE(tab->GetPage(), nullptr) << "and gets an empty page of its own";
    // The new page takes the tab's title and is selected on landing, so X is hidden and A shown.
    EXPECT_EQ(TabViewState(*c), (std::vector<std::string>{"X", "A*"}));
}

TEST(TabViewWidget, ABareTabDroppedIntoAViewGetsItsPageWhereItLands)
{
    struct Case
    {
        int dropIndex;
        std::vector<std::string> state;
    };
    // Two drop places, each with and without a selected tab in the view, make four runs. The
    // dropped tab must end up shown in all of them.
    for (Case const& c : {Case{0, {"bare*", "X"}}, Case{1, {"X", "bare*"}}})
        for (bool const selected : {true, false})
    {
        DispatcherRig rig(800, 200);
        auto view = TabViewPlaced(rig, 0, {"X"});
        auto plain = core::MakeRef<TabBar>(core::DefaultAllocator());
        view->SetGroup(core::String(u8"g"));
        plain->SetGroup(core::String(u8"g"));
        rig.root->AddChild(plain.Get());
        core::RefPtr<Tab> const tab(plain->AddTab(TabViewText("bare")));
        ASSERT_TRUE(tab);
        // Index -1 clears the selection, so the drop meets a view in which no page is shown.
        if (!selected)
            view->GetBar()->SelectByUser(-1);
        DragPayload payload;
        tab->FillTabPayload(payload);
        DropQuery query;
        query.m_payload = &payload;
        ASSERT_TRUE(view->GetBar()->OfferTab(query, c.dropIndex));
        view->GetBar()->DropTab(payload);
        EXPECT_EQ(view->GetBar()->GetTab(c.dropIndex), tab.Get()) << c.dropIndex;
        EXPECT_EQ(TabViewState(*view), c.state) << c.dropIndex;
    }
}

// A page's own title, whole or in part, set back to it gives its tab what a
// copy of those bytes gives: the old title is replaced before the tab reads it.
TEST(TabViewWidget, OwnTitleSetBackMatchesACopy)
{
    // The second title is 40 + 4 = 44 bytes long, so a short and a much longer text take the same
    // path.
    std::string const longTitle = std::string(40, 'w') + "tail";
    for (std::string const& source : {std::string("abcdef"), longTitle})
    {
        for (core::u64 from : {core::u64(0), core::u64(1), core::u64(3)})
        {
            // The copy is made before any title changes, so it stays intact as the reference. From
            // "abcdef" at 3 it is "def".
            std::string const copy = source.substr(from);
            auto own = core::MakeRef<TabView>(core::DefaultAllocator());
            auto fresh = core::MakeRef<TabView>(core::DefaultAllocator());
            TabPage* const ownPage = own->AddPage(TabViewText(source.c_str()));
            TabPage* const freshPage = fresh->AddPage(TabViewText(source.c_str()));
            // The argument is a view into the very title that is being replaced, so the setter has
            // to cope with a source inside its own storage.
            ownPage->SetTitle(ownPage->GetTitle().SubStr(from, copy.size()));
            freshPage->SetTitle(TabViewText(copy.c_str()));
            EXPECT_EQ(TabViewStr(ownPage->GetTitle()), copy);
            // The tab's text is compared as well as the page's, because the tab is updated from
            // the page and could pick up stale bytes even when the title is right.
            EXPECT_EQ(TabViewState(*own), TabViewState(*fresh)) << source << " from " << from;
        }
    }
}

} // namespace
} // namespace foundation::gui::testing
