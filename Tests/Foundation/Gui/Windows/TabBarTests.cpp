// The tab bar: selection across inserts and removals, pending selection,
// keyboard cycling, close display and closing, the list and close-all
// buttons; then live reordering and drag and drop between bars of a group,
// through the real dispatcher.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Windows/Menu.h"
#include "Foundation/Gui/Windows/TabBar.h"

#include <cstring>
#include <string>
#include <vector>

namespace foundation::gui::testing
{
namespace
{

// Copies exactly Size() bytes into an owned string, so the view needs no terminator and checks
// compare by content and print readable text when they fail.
std::string TabBarStr(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// Tabs 50 wide that never shrink, so layouts place them at 0, 52, 104...
Tab* TabBarFixedTab(TabBar& bar, char const* text, f32 width = 50.0f)
{
    // The text must be a non-null, zero-terminated string, since its length comes from strlen.
    // Adding goes through the bar itself, so the first tab of an empty bar also becomes selected
    // here.
    Tab* const tab = bar.AddTab(core::StringView(reinterpret_cast<char8_t const*>(text), std::strlen(text)));
    // Reads the tab's whole style, changes two fields and writes it back, so whatever else the tab
    // set up for itself is kept.
    LayoutStyle layout = tab->GetLayoutStyle();
    layout.width = LayoutLength::Points(width);
    layout.flexShrink = 0.0f;
    tab->SetLayoutStyle(layout);
    return tab;
}

// A bar of the given width in a dispatcher rig, at (0, 0), 30 high.
core::RefPtr<TabBar> TabBarPlaced(DispatcherRig& rig, f32 x, f32 width)
{
    auto bar = core::MakeRef<TabBar>(core::DefaultAllocator());
    LayoutStyle style = bar->GetLayoutStyle();
    // Absolute placement keeps bars that share the root from pushing each other, so a bar asked
    // for at x 300 really starts at 300 and the mouse positions in the tests hold.
    style.position = Position::Absolute;
    style.left = LayoutLength::Points(x);
    style.top = LayoutLength::Points(0);
    style.width = LayoutLength::Points(width);
    style.height = LayoutLength::Points(30);
    bar->SetLayoutStyle(style);
    rig.root->AddChild(bar.Get());
    return bar;
}

// Lists the texts in index order, so one comparison covers both which tabs are present and where
// they stand.
std::vector<std::string> TabBarTexts(TabBar const& bar)
{
    std::vector<std::string> texts;
    for (int i = 0; i < bar.GetTabCount(); ++i)
        texts.push_back(TabBarStr(bar.GetTab(i)->GetText()));
    return texts;
}

// Every callback and the bar's own events as lines.
struct TabBarLog
{
    // Lines from all the sources go into one vector, which is what lets a test check the order
    // between them and not only that each fired.
    std::vector<std::string> lines;

    // The lambdas capture this log's address, so the log has to stay in place, neither copied nor
    // moved, while the bar can still fire. Tests that only care about a later step call this after
    // their setup, which keeps the setup out of the lines.
    void Watch(TabBar& bar)
    {
        // "selected" stands for a pick by the user and "changed" for any change of the selection:
        // SetSelectedIndex logs "changed 3" alone, while SelectByUser logs "changed 1", "selected
        // 1" and "change".
        bar.SetOnSelected([this](int i) { lines.push_back("selected " + std::to_string(i)); });
        bar.SetOnSelectionChanged([this](int i) { lines.push_back("changed " + std::to_string(i)); });
        bar.SetOnTabMoved([this](int a, int b)
                          { lines.push_back("moved " + std::to_string(a) + " " + std::to_string(b)); });
        bar.SetOnTabRemoved([this](Tab& tab) { lines.push_back("removed " + TabBarStr(tab.GetText())); });
        bar.AddEventListener(EventType::Change, [this](Event const&) { lines.push_back("change"); });
    }
    // Moving the vector out leaves it empty, so each call returns only what was logged since the
    // call before. Calling it and dropping the result is the way to discard earlier lines.
    std::vector<std::string> Take() { return std::move(lines); }
};

TEST(TabBarWidget, TheFirstTabIsSelectedByCodeAndAPendingIndexWaitsForItsTab)
{
    auto bar = core::MakeRef<TabBar>(core::DefaultAllocator());
    EXPECT_EQ(TabBarStr(bar->GetTag()), "tabbar");
    // The strip, the list button and the close-all part are there from the start. Tabs go into the
    // strip, which is why it is also the child host, so adding tabs does not change this count.
    ASSERT_EQ(bar->ChildCount(), 3u);
    EXPECT_EQ(bar->GetChildAt(0), bar->GetStrip());
    EXPECT_EQ(bar->GetChildHost(), bar->GetStrip());
    EXPECT_FALSE(bar->GetListButton()->IsDisplayed());
    EXPECT_FALSE(bar->GetCloseAllPart()->IsDisplayed());
    TabBarLog log;
    // Watching starts before the first tab is added, so the selection the bar makes on its own is
    // logged too.
    log.Watch(*bar);
    bar->AddTab(u8"a");
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"changed 0"})) << "no on-selected and no change event";
    EXPECT_TRUE(bar->GetTab(0)->IsSelected());
    EXPECT_EQ(bar->GetTab(0)->GetWidgetStates(), 1u);
    bar->AddTab(u8"b");
    // With two tabs index 3 does not exist yet, so it is remembered. Adding c makes the count 3
    // and still gives no index 3; adding d does, and the selection jumps there.
    bar->SetSelectedIndex(3);
    EXPECT_EQ(bar->GetSelectedIndex(), 0) << "an index past the count changes nothing now";
    bar->AddTab(u8"c");
    EXPECT_EQ(bar->GetSelectedIndex(), 0);
    // Clears the log so that the next check shows only what adding d causes.
    log.Take();
    bar->AddTab(u8"d");
    EXPECT_EQ(bar->GetSelectedIndex(), 3);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"changed 3"}));
    bar->SelectByUser(3);
    EXPECT_TRUE(log.Take().empty()) << "selecting the selected tab fires nothing";
    bar->SelectByUser(1);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"changed 1", "selected 1", "change"}));
    EXPECT_FALSE(bar->GetTab(3)->IsSelected());
    // Inserting before the selection keeps the tab, not the index.
    bar->InsertTab(0, u8"z");
    EXPECT_EQ(TabBarTexts(*bar), (std::vector<std::string>{"z", "a", "b", "c", "d"}));
    // The selected tab b was at index 1 and z pushed it to 2.
    EXPECT_EQ(bar->GetSelectedIndex(), 2);
}

TEST(TabBarWidget, RemovingTheSelectedTabMovesTheSelection)
{
    struct Case
    {
        char const* name;
        int tabs;
        int selected;
        int removed;
        // The expected lines also fix the order: the selection has already moved on when the
        // removal is reported.
        std::vector<std::string> log;
        // Empty when no tab is left to select, otherwise the text of the one selected tab.
        std::vector<std::string> selectedText;
    };
    // Taking c out of a to e lets d slide into index 2, so "changed 2" is reported although the
    // number is the same. Removing the last falls back to index 3, and removing the only tab gives
    // -1. Removing a before the selected c moves c from 2 to 1 without a "changed" line, as the
    // selected tab is still the same one.
    Case const cases[] = {
        {"middle of five", 5, 2, 2, {"changed 2", "removed c"}, {"d"}},
        {"the last", 5, 4, 4, {"changed 3", "removed e"}, {"d"}},
        {"the only one", 1, 0, 0, {"changed -1", "removed a"}, {}},
        {"an unselected one before it", 3, 2, 0, {"removed a"}, {"c"}},
    };
    char const* const names[] = {"a", "b", "c", "d", "e"};
    for (Case const& c : cases)
    {
        auto bar = core::MakeRef<TabBar>(core::DefaultAllocator());
        for (int i = 0; i < c.tabs; ++i)
            TabBarFixedTab(*bar, names[i]);
        bar->SetSelectedIndex(c.selected);
        TabBarLog log;
        log.Watch(*bar);
        bar->RemoveTab(c.removed);
        EXPECT_EQ(log.Take(), c.log) << c.name;
        std::vector<std::string> selected;
        // The selected tab is null once the bar is empty, so the vector stays empty and matches
        // the empty expectation.
        if (Tab* const tab = bar->GetSelectedTab())
            selected.push_back(TabBarStr(tab->GetText()));
        EXPECT_EQ(selected, c.selectedText) << c.name;
        // Indexes outside the range are ignored. The count below shows that only the first removal
        // took effect, also for the bar that is already empty.
        bar->RemoveTab(9);
        bar->RemoveTab(-1);
        EXPECT_EQ(bar->GetTabCount(), c.tabs - 1) << c.name;
    }
}

TEST(TabBarWidget, KeysCycleAndStepWithoutWrapping)
{
    struct Case
    {
        KeyCode key;
        u32 modifiers;
        // 1 is forward, -1 back and 0 means the key does not cycle. Modifiers add up, so 3 is
        // Shift with Ctrl and 6 is Ctrl with Alt.
        int step;
    };
    // Shift 1, Ctrl 2, Alt 4.
    Case const cases[] = {
        {KeyCode::Tab, 2, 1},    {KeyCode::Tab, 3, -1},  {KeyCode::PageDown, 2, 1}, {KeyCode::PageUp, 2, -1},
        {KeyCode::Tab, 6, 0},    {KeyCode::Tab, 0, 0},   {KeyCode::Tab, 1, 0},      {KeyCode::PageDown, 3, 0},
        {KeyCode::PageUp, 0, 0}, {KeyCode::Right, 2, 0},
    };
    // CycleStep is static and judges the key and modifiers alone, so the events need no target.
    // Shift turns the direction for Tab but makes PageDown count as no cycling key.
    for (Case const& c : cases)
    {
        KeyEvent event(EventType::KeyDown, nullptr, static_cast<u32>(c.key), c.modifiers);
        EXPECT_EQ(TabBar::CycleStep(event), c.step) << static_cast<u32>(c.key) << " with " << c.modifiers;
    }

    DispatcherRig rig(400, 100);
    auto bar = TabBarPlaced(rig, 0, 300);
    for (char const* name : {"a", "b", "c"})
        TabBarFixedTab(*bar, name);
    rig.root->UpdateLayout();
    bar->SetSelectedIndex(2);
    // Injected keys go to the focused node, so a tab of the bar must hold the focus for the bar to
    // see them.
    rig.dispatcher.SetFocusNode(bar->GetTab(2));
    auto key = [&](KeyCode code, u32 modifiers)
    { return rig.dispatcher.InjectKeyDown(static_cast<u32>(code), modifiers); };
    key(KeyCode::Tab, 2);
    EXPECT_EQ(bar->GetSelectedIndex(), 0) << "control+tab on the last wraps to the first";
    EXPECT_EQ(rig.dispatcher.GetFocusNode(), bar->GetTab(0)) << "the focus follows inside the bar";
    // Adding Shift steps back from index 0 and wraps to the last tab, 2.
    key(KeyCode::Tab, 3);
    EXPECT_EQ(bar->GetSelectedIndex(), 2);
    key(KeyCode::Tab, 6);
    EXPECT_EQ(bar->GetSelectedIndex(), 2) << "control+alt+tab";
    // The plain keys are handed straight to the tab so that the event can be inspected afterwards:
    // m_stopped tells whether the tab used the key or left it for others.
    KeyEvent right(EventType::KeyDown, bar->GetTab(2), static_cast<u32>(KeyCode::Right), 0);
    bar->GetTab(2)->OnKeyDown(right);
    EXPECT_FALSE(right.m_stopped) << "right on the last tab does not wrap";
    KeyEvent home(EventType::KeyDown, bar->GetTab(2), static_cast<u32>(KeyCode::Home), 0);
    bar->GetTab(2)->OnKeyDown(home);
    EXPECT_TRUE(home.m_stopped);
    EXPECT_EQ(bar->GetSelectedIndex(), 0);
    EXPECT_EQ(rig.dispatcher.GetFocusNode(), bar->GetTab(0));
    // The first tab is selected after Home, so there is nothing further left and the key is left
    // unused.
    KeyEvent left(EventType::KeyDown, bar->GetTab(0), static_cast<u32>(KeyCode::Left), 0);
    bar->GetTab(0)->OnKeyDown(left);
    EXPECT_FALSE(left.m_stopped);
    // Right to left: the right arrow steps back.
    bar->SetLayoutDirection(LayoutDirection::Rtl);
    // The event goes to tab 1 while tab 0 is selected. A step forward would end on 1 or 2,
    // depending on where it is counted from, so staying at 0 shows that the arrow is mirrored.
    KeyEvent mirrored(EventType::KeyDown, bar->GetTab(1), static_cast<u32>(KeyCode::Right), 0);
    bar->GetTab(1)->OnKeyDown(mirrored);
    EXPECT_EQ(bar->GetSelectedIndex(), 0);
}

TEST(TabBarWidget, CloseDisplayNamesAndTheCloseParts)
{
    struct Case
    {
        char const* text;
        // The name read back after setting the text: surrounding white space is dropped, the case
        // has to match, and anything unknown reads as "never".
        char const* reads;
    };
    Case const cases[] = {
        {" always ", "always"},   {"Always", "never"}, {"\thover\n", "hover"}, {"Hover", "never"},
        {"selected", "selected"}, {"never", "never"},  {"", "never"},
    };
    auto bar = core::MakeRef<TabBar>(core::DefaultAllocator());
    for (Case const& c : cases)
    {
        // The same bar is used for all the cases, so "Always" right after " always " also shows
        // that an unknown name resets the mode and does not keep the one before.
        bar->SetCloseDisplayName(core::String(reinterpret_cast<char8_t const*>(c.text)));
        EXPECT_EQ(TabBarStr(bar->GetCloseDisplayName().View()), c.reads) << c.text;
    }
    bar->SetListDisplayName(core::String(u8" always "));
    EXPECT_EQ(TabBarStr(bar->GetListDisplayName().View()), "always");
    // The list button has another fallback: an unknown name gives "overflow", not "never".
    bar->SetListDisplayName(core::String(u8"Always"));
    EXPECT_EQ(TabBarStr(bar->GetListDisplayName().View()), "overflow");

    DispatcherRig rig(400, 100);
    // Hovering needs the dispatcher and a layout, so this part uses a bar placed in a rig.
    auto placed = TabBarPlaced(rig, 0, 300);
    Tab* const a = placed->AddTab(u8"a");
    // The tab a came first and is selected, which leaves b as the unselected tab that shows what
    // hovering alone does.
    Tab* const b = placed->AddTab(u8"b");
    placed->SetCloseDisplayName(core::String(u8"hover"));
    EXPECT_TRUE(b->GetClosePart()->IsDisplayed()) << "hover mode reserves the room";
    // Displayed but not visible: the part keeps its space in the layout and just is not drawn, so
    // the tab does not change width under the pointer.
    EXPECT_FALSE(b->GetClosePart()->IsVisible());
    EXPECT_TRUE(a->GetClosePart()->IsVisible()) << "the selected tab shows it";
    rig.root->UpdateLayout();
    f32 const width = b->GetWidth();
    // The mouse is injected in root coordinates, so the point inside b is converted first.
    core::Float2 const over = b->ConvertToRootSpace(core::Float2(2.0f, 10.0f));
    rig.dispatcher.InjectMouseMove(over, 0);
    EXPECT_TRUE(b->IsHovered());
    EXPECT_TRUE(b->GetClosePart()->IsVisible()) << "hovered";
    rig.root->UpdateLayout();
    EXPECT_EQ(b->GetWidth(), width) << "showing the part keeps the width";
    // This point is inside the 400 by 100 root but outside the bar, which is 300 by 30, so no tab
    // is hovered.
    rig.dispatcher.InjectMouseMove({399, 99}, 0);
    EXPECT_FALSE(b->GetClosePart()->IsVisible());
    b->SetClosable(false);
    EXPECT_FALSE(b->GetClosePart()->IsDisplayed());

    // The middle button closes only when a close display is on.
    placed->SetCloseDisplayName(core::String(u8"never"));
    EXPECT_FALSE(a->GetClosePart()->IsDisplayed());
    MouseEvent middle(EventType::MouseDown, a, {5, 5}, MouseButton::Middle, 0);
    a->OnMouseDown(middle);
    EXPECT_TRUE(middle.m_stopped);
    EXPECT_EQ(placed->GetTabCount(), 2) << "never: the middle button does not close";
    placed->SetCloseDisplay(TabCloseDisplay::Always);
    // A fresh event is needed, as the first one is already marked as stopped.
    MouseEvent middleAgain(EventType::MouseDown, a, {5, 5}, MouseButton::Middle, 0);
    a->OnMouseDown(middleAgain);
    EXPECT_EQ(TabBarTexts(*placed), (std::vector<std::string>{"b"}));
}

TEST(TabBarWidget, ClosingThroughListenersHandlersAndCloseAll)
{
    auto bar = core::MakeRef<TabBar>(core::DefaultAllocator());
    for (char const* name : {"a", "b", "c"})
        TabBarFixedTab(*bar, name);
    // The close-all part needs both this switch and at least one closable tab. The checks below
    // turn the tabs off and then one back on.
    bar->SetCloseAll(true);
    for (int i = 0; i < 3; ++i)
        bar->GetTab(i)->SetClosable(false);
    EXPECT_FALSE(bar->GetCloseAllPart()->IsDisplayed()) << "no tab is closable";
    bar->GetTab(1)->SetClosable(true);
    EXPECT_TRUE(bar->GetCloseAllPart()->IsDisplayed());
    bar->RequestClose(0);
    EXPECT_EQ(bar->GetTabCount(), 3) << "a tab that is not closable stays";

    std::vector<int> events;
    bool keep = true;
    bar->AddEventListener(EventType::TabClose,
                          [&](Event const& event)
                          {
                              events.push_back(static_cast<TabEvent const&>(event).m_index);
                              // Stopping the event is how a listener takes the closing over: the
                              // bar then leaves the tab where it is. With keep false the event
                              // passes and the bar removes the tab.
                              event.m_stopped = keep;
                          });
    bar->RequestClose(1);
    EXPECT_EQ(bar->GetTabCount(), 3) << "a handled tabclose keeps the tab";
    keep = false;
    // The close part takes the same route as RequestClose(1), so the listener sees index 1 a
    // second time.
    bar->GetTab(1)->GetClosePart()->Activate();
    EXPECT_EQ(TabBarTexts(*bar), (std::vector<std::string>{"a", "c"})) << "the close part's click closes";
    EXPECT_EQ(events, (std::vector<int>{1, 1}));

    for (char const* name : {"d", "e"})
        TabBarFixedTab(*bar, name);
    for (int i = 0; i < bar->GetTabCount(); ++i)
        bar->GetTab(i)->SetClosable(true);
    std::vector<int> handled;
    // The handler replaces both the event and the removal. It only notes the index, so all four
    // tabs a, c, d and e are still there after CloseAll.
    bar->SetCloseHandler([&](int index) { handled.push_back(index); });
    events.clear();
    // Going from the end keeps the indexes still to come valid even when each call removes its
    // tab.
    bar->CloseAll();
    EXPECT_EQ(handled, (std::vector<int>{3, 2, 1, 0})) << "from the end";
    EXPECT_TRUE(events.empty()) << "with a close handler no event is sent";
    EXPECT_EQ(bar->GetTabCount(), 4);
    // An empty handler brings the normal closing back. The listener is still attached, but keep is
    // false by now, so it lets the tabs go.
    bar->SetCloseHandler({});
    // Index 2 is d in a, c, d, e. CloseAll skips it as not closable, and it is the one tab left.
    bar->GetTab(2)->SetClosable(false);
    bar->GetCloseAllPart()->Activate();
    EXPECT_EQ(TabBarTexts(*bar), (std::vector<std::string>{"d"}));
}

TEST(TabBarWidget, TheListButtonFollowsOverflowAndListsTheTabs)
{
    DispatcherRig rig(400, 200);
    auto bar = TabBarPlaced(rig, 0, 100);
    for (char const* name : {"a", "b"})
        TabBarFixedTab(*bar, name, 49.0f);
    rig.root->UpdateLayout();
    // 49 + 2 + 49 = 100: fits.
    EXPECT_FALSE(bar->GetListButton()->IsDisplayed());
    // Now 49 + 2 + 49.4 = 100.4 against a width of 100: an overflow this small does not bring up
    // the button, so rounding in the layout cannot make it flicker.
    bar->GetTab(1)->SetLayoutStyle(
        [&]
        {
            LayoutStyle layout = bar->GetTab(1)->GetLayoutStyle();
            layout.width = LayoutLength::Points(49.4f);
            return layout;
        }());
    rig.root->UpdateLayout();
    EXPECT_FALSE(bar->GetListButton()->IsDisplayed()) << "0.4 px of overflow";
    // The third tab brings the total to 49 + 2 + 49.4 + 2 + 49 = 151.4, well past the width.
    TabBarFixedTab(*bar, "c", 49.0f);
    rig.root->UpdateLayout();
    EXPECT_TRUE(bar->GetListButton()->IsDisplayed());
    EXPECT_LT(bar->GetStrip()->GetWidth(), 100.0f) << "the button takes room after the strip";
    // Selected before the menu is opened, so that the row of c is the checked one.
    bar->SetSelectedIndex(2);

    bar->GetListButton()->Activate();
    Menu* const menu = bar->GetTabListMenu();
    ASSERT_NE(menu, nullptr);
    // The rows are reached by index and cast below, so the test stops here if the count is wrong.
    ASSERT_EQ(menu->ItemCount(), 3u);
    auto* const third = static_cast<MenuItem*>(menu->RowAt(2));
    EXPECT_TRUE(third->IsChecked());
    EXPECT_FALSE(static_cast<MenuItem*>(menu->RowAt(0))->IsChecked());
    // Picking a row selects the tab of the same index and closes the menu, so the pointers into it
    // are not used after this.
    static_cast<MenuItem*>(menu->RowAt(0))->Activate();
    EXPECT_EQ(bar->GetSelectedIndex(), 0);
    EXPECT_EQ(bar->GetTabListMenu(), nullptr) << "closed after the pick";

    // Removed from the end, so that the second index still means b, leaving a alone in the bar.
    bar->RemoveTab(2);
    bar->RemoveTab(1);
    rig.root->UpdateLayout();
    EXPECT_FALSE(bar->GetListButton()->IsDisplayed()) << "gone once the tabs fit";
}

TEST(TabBarWidget, CrossStrokesAndTheDropMarker)
{
    DrawFixture f;
    f.vg.SetAnalyticBoxes(false);
    core::Color const red(1.0f, 0.0f, 0.0f, 1.0f);
    DrawTabCross(f.ctx, Rect(10, 10, 10, 6), red);
    Rect const ink = InkOf(f.Batch(), red);
    // The rectangle starts at (10, 10) and is 10 by 6, so its centre is at (15, 13), and the cross
    // is centred there although the sides differ.
    EXPECT_NEAR(ink.x + ink.width * 0.5f, 15.0f, 0.5f);
    EXPECT_NEAR(ink.y + ink.height * 0.5f, 13.0f, 0.5f);
    EXPECT_NEAR(ink.width, 6.0f + 1.5f, 1.6f) << "the cross spans the smaller side";

    DispatcherRig rig(400, 100);
    // The bar starts at x 20 while the first edge is expected at 0, which shows that the marker is
    // measured from the bar's own left side and not from the root's.
    auto bar = TabBarPlaced(rig, 20, 300);
    for (char const* name : {"a", "b", "c"})
        TabBarFixedTab(*bar, name);
    rig.root->UpdateLayout();
    struct Case
    {
        bool rtl;
        int index;
        // An index below the count marks the leading edge of that tab, and the count marks the
        // trailing edge of the last one. Left to right, index 3 is 104 + 50 = 154. Right to left
        // the leading edge is the right one: index 1 is 198 + 50 = 248, and index 3 is the last
        // tab's left edge, 146.
        f32 edge;
    };
    // Left to right: tabs at 0, 52, 104; right to left at 250, 198, 146.
    Case const cases[] = {{false, 0, 0.0f},  {false, 1, 52.0f}, {false, 3, 154.0f},
                          {true, 0, 300.0f}, {true, 1, 248.0f}, {true, 3, 146.0f}};
    core::Color const blue(0.31f, 0.61f, 1.0f, 1.0f);
    for (Case const& c : cases)
    {
        bar->SetLayoutDirection(c.rtl ? LayoutDirection::Rtl : LayoutDirection::Ltr);
        // The tabs only change sides with a new layout, and the marker is worked out from where
        // they lie, so this comes before the edge is read.
        rig.root->UpdateLayout();
        bar->SetDropIndex(c.index);
        EXPECT_NEAR(bar->DropMarkerEdge(), c.edge, 0.01f) << c.rtl << " " << c.index;
        DrawFixture g;
        g.vg.SetAnalyticBoxes(false);
        bar->OnDrawAbove(g.ctx);
        Rect const marker = InkOf(g.Batch(), blue);
        // The marker is 2 wide and centred on the edge, so an edge at 52 is drawn from 51 to 53,
        // over the full height of the bar.
        EXPECT_NEAR(marker.x, c.edge - 1.0f, 0.01f);
        EXPECT_NEAR(marker.width, 2.0f, 0.01f);
        EXPECT_NEAR(marker.height, 30.0f, 0.01f);
    }
    bar->ClearTabMark();
    EXPECT_EQ(bar->GetDropIndex(), -1);
    DrawFixture none;
    bar->OnDrawAbove(none.ctx);
    EXPECT_TRUE(none.Batch().m_vertices.IsEmpty()) << "no marker without a drop index";
    core::Array<core::String> parts;
    bar->CollectStyleParts(parts);
    ASSERT_EQ(parts.Size(), 1u);
    EXPECT_EQ(TabBarStr(parts[0].View()), "drop-indicator");
    // A sheet's colour for the part replaces the default blue.
    StyleManager styles(CSSParser::Parse(u8"tabbar::drop-indicator { background-color: #ff0000 }", u8"t", nullptr));
    // The rule only reaches the bar once the sheet has been applied to the tree that holds it, so
    // the colour is read after this.
    styles.ApplyTree(*rig.root);
    EXPECT_TRUE(NearColor(bar->DropMarkerColor(), core::Color(1.0f, 0.0f, 0.0f, 1.0f)));
    // The index was cleared above, and without one nothing would be drawn to measure.
    bar->SetDropIndex(1);
    DrawFixture styled;
    styled.vg.SetAnalyticBoxes(false);
    bar->OnDrawAbove(styled.ctx);
    EXPECT_NEAR(InkOf(styled.Batch(), core::Color(1.0f, 0.0f, 0.0f, 1.0f)).width, 2.0f, 0.01f);
}

// ---- Dragging ----

TEST(TabBarDrag, LiveReorderingAfterFourPixels)
{
    DispatcherRig rig(400, 100);
    auto bar = TabBarPlaced(rig, 0, 300);
    // Live reordering needs this switch and no group. Under these conditions the tab says that it
    // handles the drag of its own press.
    bar->SetReorderable(true);
    for (char const* name : {"a", "b", "c"})
        TabBarFixedTab(*bar, name);
    rig.root->UpdateLayout();
    TabBarLog log;
    log.Watch(*bar);
    Tab* const a = bar->GetTab(0);
    EXPECT_TRUE(a->OwnsPressDrag({1, 1}));
    // The press is at 25, and the drag threshold is measured from there: 28 is still a click and
    // 29 starts the drag.
    rig.dispatcher.InjectMouseDown({25, 15}, MouseButton::Left, 0);
    EXPECT_EQ(rig.dispatcher.GetFocusNode(), a);
    rig.dispatcher.InjectMouseMove({28, 15}, 0);
    EXPECT_FALSE(a->HasClass(u8"dragging")) << "3 px";
    rig.dispatcher.InjectMouseMove({29, 15}, 0);
    EXPECT_TRUE(a->HasClass(u8"dragging")) << "4 px";
    EXPECT_TRUE(log.Take().empty());
    // b's middle is at 77.
    rig.dispatcher.InjectMouseMove({76, 15}, 0);
    EXPECT_EQ(TabBarTexts(*bar), (std::vector<std::string>{"a", "b", "c"}));
    // The order changes when the pointer passes the middle of the neighbour, 52 + 50 / 2 = 77, so
    // 76 does nothing and 78 swaps a and b during the drag, before the button is released.
    rig.dispatcher.InjectMouseMove({78, 15}, 0);
    EXPECT_EQ(TabBarTexts(*bar), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"moved 0 1"}));
    rig.root->UpdateLayout();
    rig.dispatcher.InjectMouseUp({78, 15}, MouseButton::Left, 0);
    EXPECT_FALSE(a->HasClass(u8"dragging"));
    // The press selected a, and the selection stays with the tab when it moves to index 1.
    EXPECT_EQ(bar->GetSelectedTab(), a);

    // With a group the dispatcher's drag and drop takes over instead.
    bar->SetGroup(core::String(u8"g"));
    EXPECT_FALSE(a->OwnsPressDrag({1, 1}));
}

TEST(TabBarDrag, PayloadsAndWhoAcceptsThem)
{
    DispatcherRig rig(600, 100);
    auto source = TabBarPlaced(rig, 0, 200);
    auto other = TabBarPlaced(rig, 300, 200);
    for (char const* name : {"a", "b"})
        TabBarFixedTab(*source, name);
    TabBarFixedTab(*other, "x");
    rig.root->UpdateLayout();
    Tab* const a = source->GetTab(0);
    DragPayload payload;
    a->FillTabPayload(payload);
    EXPECT_EQ(TabBarStr(payload.type.View()), "gui/tab");
    EXPECT_EQ(payload.allowedEffects, kDragAllowMove);
    EXPECT_EQ(TabBarStr(payload.label.View()), "a");
    EXPECT_EQ(TabBar::DraggedTab(payload), a);
    // The copy differs in nothing but its type, so the rejection below comes from the type check,
    // which wants an exact match.
    DragPayload wrongType = payload;
    wrongType.type = core::String(u8"gui/tabs");
    EXPECT_EQ(TabBar::DraggedTab(wrongType), nullptr);

    struct Case
    {
        char const* name;
        char const* sourceGroup;
        char const* targetGroup;
        bool sameBar;
        bool reorderable;
        bool accepted;
    };
    Case const cases[] = {
        {"same group", "g", "g", false, false, true},
        {"groups differing in case", "g", "G", false, false, false},
        {"empty groups", "", "", false, false, false},
        {"own bar, not reorderable", "g", "g", true, false, false},
        {"own bar, reorderable", "g", "g", true, true, true},
    };
    // The payload is a tab of source in each case. A bar accepts it only when both groups are
    // equal, case included, and not empty; the tab's own bar must be reorderable as well.
    for (Case const& c : cases)
    {
        source->SetGroup(core::String(reinterpret_cast<char8_t const*>(c.sourceGroup)));
        other->SetGroup(core::String(reinterpret_cast<char8_t const*>(c.targetGroup)));
        TabBar& target = c.sameBar ? *source : *other;
        target.SetReorderable(c.reorderable);
        DropQuery query;
        query.m_payload = &payload;
        query.m_proposed = DropEffect::Move;
        EXPECT_EQ(target.OfferTab(query, 1), c.accepted) << c.name;
        EXPECT_EQ(query.m_effect == DropEffect::Move, c.accepted) << c.name;
        // An accepted offer leaves its index behind as the marker, and DropTab later takes its
        // position from there. A declined one leaves -1.
        EXPECT_EQ(target.GetDropIndex(), c.accepted ? 1 : -1) << c.name;
        if (c.accepted)
        {
            EXPECT_EQ(query.m_place, 1) << c.name;
        }
        // Cleared after each case so that no marker or switch carries over into the next one.
        target.ClearTabMark();
        target.SetReorderable(false);
    }

    // A refusing hook clears the marker; one that chooses no effect declines.
    other->SetGroup(core::String(u8"g"));
    source->SetGroup(core::String(u8"g"));
    // Set beforehand so that the check shows the refusal removing a marker and not merely failing
    // to set one.
    other->SetDropIndex(0);
    other->SetOnTabOffered([](DropQuery& query, Tab&, int) { query.Refuse(u8"full"); });
    DropQuery refused;
    refused.m_payload = &payload;
    // A refusal counts as an answer, so the offer returns true even though nothing can be dropped.
    // Choosing no effect below returns false, as if the bar had not been asked.
    EXPECT_TRUE(other->OfferTab(refused, 1));
    EXPECT_EQ(other->GetDropIndex(), -1);
    other->SetOnTabOffered([](DropQuery& query, Tab&, int) { query.m_effect = DropEffect::None; });
    DropQuery none;
    none.m_payload = &payload;
    EXPECT_FALSE(other->OfferTab(none, 1));
    EXPECT_EQ(other->GetDropIndex(), -1);
    // Without this the hook would also decline the offers further down.
    other->SetOnTabOffered({});

    // A tab taker takes the drop over: nothing moves or gets selected.
    std::vector<std::string> taken;
    other->SetTabTaker([&](Tab& tab, int index) { taken.push_back(TabBarStr(tab.GetText()) + std::to_string(index)); });
    DropQuery offered;
    offered.m_payload = &payload;
    // DropTab relies on the marker left by this offer, so the test cannot go on without it.
    ASSERT_TRUE(other->OfferTab(offered, 0));
    other->DropTab(payload);
    EXPECT_EQ(taken, (std::vector<std::string>{"a0"}));
    EXPECT_EQ(TabBarTexts(*source), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(TabBarTexts(*other), (std::vector<std::string>{"x"}));
    other->SetTabTaker({});
    // The first drop used up the marker, so this one has no position and returns without touching
    // either bar, even with the taker gone.
    other->DropTab(payload);
    EXPECT_EQ(TabBarTexts(*other), (std::vector<std::string>{"x"})) << "a drop without a marker does nothing";

    // Dropping right after itself keeps the order and selects it.
    source->SetReorderable(true);
    // Selecting b first makes it visible that the drop selects a.
    source->SetSelectedIndex(1);
    TabBarLog log;
    log.Watch(*source);
    DropQuery after;
    after.m_payload = &payload;
    // Index 1 is counted with a still in place at 0. Once a is taken out, that gap is index 0
    // again, so no "moved" line appears, and the selection is reported like a pick by the user.
    ASSERT_TRUE(source->OfferTab(after, 1));
    source->DropTab(payload);
    EXPECT_EQ(TabBarTexts(*source), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"changed 0", "selected 0", "change"}));
}

TEST(TabBarDrag, ATabMovesBetweenBarsThroughTheDispatcher)
{
    DispatcherRig rig(600, 100);
    auto source = TabBarPlaced(rig, 0, 200);
    auto target = TabBarPlaced(rig, 300, 200);
    source->SetGroup(core::String(u8"g"));
    target->SetGroup(core::String(u8"g"));
    for (char const* name : {"a", "b"})
        TabBarFixedTab(*source, name);
    for (char const* name : {"x", "y"})
        TabBarFixedTab(*target, name);
    rig.root->UpdateLayout();
    std::vector<std::string> origin;
    source->SetOnTabTorn([&](Tab& tab, bool torn)
                         { origin.push_back(std::string(torn ? "torn " : "back ") + TabBarStr(tab.GetText())); });
    source->SetOnTabDragEnded(
        [&](Tab& tab, DragResult const& result) {
            origin.push_back("ended " + TabBarStr(tab.GetText()) +
                             (result.effect == DropEffect::Move ? " move" : " none"));
        });
    // Only the bar that a drag starts from hears about tearing. A call here would add a line and
    // break the comparisons of origin below.
    target->SetOnTabTorn([&](Tab&, bool) { origin.push_back("wrong bar"); });
    TabBarLog targetLog;
    targetLog.Watch(*target);

    Tab* const a = source->GetTab(0);
    rig.dispatcher.InjectMouseDown({25, 15}, MouseButton::Left, 0);
    // From 25 to 60 is well past the threshold, and as the bar has a group the dispatcher starts a
    // drag and the origin bar is told at once.
    rig.dispatcher.InjectMouseMove({60, 15}, 0);
    ASSERT_TRUE(rig.dispatcher.IsDragging());
    EXPECT_EQ(origin, (std::vector<std::string>{"torn a"}));
    // Between x (300..350) and y (352..402): past x's middle.
    rig.dispatcher.InjectMouseMove({340, 15}, 0);
    EXPECT_EQ(target->GetDropIndex(), 1);
    // The middle of x is 300 + 25 = 325, so 320 falls before it and the marker goes back to 0.
    rig.dispatcher.InjectMouseMove({320, 15}, 0);
    EXPECT_EQ(target->GetDropIndex(), 0);
    rig.dispatcher.InjectMouseMove({340, 15}, 0);
    rig.dispatcher.InjectMouseUp({340, 15}, MouseButton::Left, 0);
    EXPECT_FALSE(rig.dispatcher.IsDragging());
    EXPECT_EQ(target->GetDropIndex(), -1);
    EXPECT_EQ(TabBarTexts(*source), (std::vector<std::string>{"b"}));
    EXPECT_EQ(TabBarTexts(*target), (std::vector<std::string>{"x", "a", "y"}));
    // Comparing pointers shows that the tab object itself moved to the other bar, not a copy with
    // the same text.
    EXPECT_EQ(target->GetSelectedTab(), a);
    EXPECT_EQ(origin, (std::vector<std::string>{"torn a", "back a", "ended a move"}))
        << "the origin bar hears the end although the tab lives elsewhere";
    std::vector<std::string> const told = targetLog.Take();
    // back() must not be called on an empty vector, so this check has to stop the test.
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), "change");

    // Hovering a drag over an unselected tab selects it.
    Tab* const y = target->GetTab(2);
    EXPECT_TRUE(y->OnDragHoverOpen({1, 1}));
    EXPECT_EQ(target->GetSelectedTab(), y);
    EXPECT_FALSE(y->OnDragHoverOpen({1, 1})) << "the selected tab stays as it is";
}

} // namespace
} // namespace foundation::gui::testing
