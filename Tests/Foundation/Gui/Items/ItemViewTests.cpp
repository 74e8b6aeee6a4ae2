// Item views over models: the items text, realisation from pools in list
// and grid layout, the scroll anchor, geometry settings and selection.
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Items/ListView.h"
#include "Foundation/Gui/Items/TableModel.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "ItemModelTestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{

using testing::ModelString;
using testing::ModelText;

// A view of `height` points in a root tall enough for it.
struct ViewRig
{
    // The root is 100 points taller than the view, so the view gets the height it asks for.
    // Nothing is laid out here: a test binds its model first and then calls Layout, which is when
    // rows appear.
    explicit ViewRig(float height = 600.0f, float width = 200.0f) : rig(width, height + 100.0f)
    {
        view = core::MakeRef<ListView>(core::DefaultAllocator());
        LayoutStyle style = view->GetLayoutStyle();
        style.width = LayoutLength::Points(width);
        style.height = LayoutLength::Points(height);
        view->SetLayoutStyle(style);
        rig.root->AddChild(view.Get());
    }
    void Layout() { rig.root->UpdateLayout(); }
    // Rows for a new offset are realised during layout, so the offset is set first and the tree
    // updated before a test looks at any row.
    void ScrollTo(float y)
    {
        view->SetScrollOffset(core::Float2(0.0f, y));
        Layout();
    }
    // Reused rows need not be listed in item order, so this scans for the smallest index. It
    // returns -1 when no row is live.
    int FirstLive() const
    {
        int first = -1;
        for (auto const& row : view->LiveRows())
            if (first < 0 || row->GetItemIndex() < first)
                first = row->GetItemIndex();
        return first;
    }

    // Members are destroyed in reverse order, so the reference to the view is released before the
    // rig that holds the root.
    testing::DispatcherRig rig;
    core::RefPtr<ListView> view;
};

// The number in each text is the item's starting position, so after inserts or row reuse a test
// can still tell which item a row shows.
core::Array<core::String> ManyStrings(int count)
{
    core::Array<core::String> items;
    items.Reserve(static_cast<usize>(count));
    for (int i = 0; i < count; ++i)
        items.PushBack(core::Format(u8"item {}", i));
    return items;
}

// Reads through the view's own item-to-model mapping and not through its rows, so it works on a
// view that has had no layout. The model pointer is used only inside the loop, which an empty view
// skips.
std::vector<std::string> ViewItems(ItemView const& view)
{
    std::vector<std::string> out;
    IModel* model = view.GetModel();
    for (int item = 0; item < view.ItemCount(); ++item)
        out.push_back(ModelText(model->Data(view.ItemToModelIndex(item), ModelRole::Display).AsString()));
    return out;
}

// A last part that is empty is dropped, while empty parts before it are kept: "a|b|" gives two
// items, "a||b" three. Parts are trimmed, and text of nothing but spaces gives no items.
TEST(ItemViewItems, ItemsTextSplitsAtBarsAndTrims)
{
    struct Case
    {
        char const* text;
        std::vector<std::string> items;
        // The items joined again after trimming, not the text that was set. It need not restore
        // the same items: "|" gives one empty item, which reads back as "", and that gives none.
        char const* readBack;
    };
    Case const cases[] = {
        {"a|b|c", {"a", "b", "c"}, "a|b|c"},
        {"a|b|", {"a", "b"}, "a|b"},
        {"a||b", {"a", "", "b"}, "a||b"},
        {"|", {""}, ""},
        {"", {}, ""},
        {"   ", {}, ""},
        {" a | b ", {"a", "b"}, "a|b"},
        {"a| |", {"a", ""}, "a|"},
    };
    for (Case const& c : cases)
    {
        ListView view;
        view.SetItemsText(ModelString(c.text));
        EXPECT_EQ(ViewItems(view), c.items) << c.text;
        EXPECT_EQ(ModelText(view.GetItemsText()), c.readBack) << c.text;
    }
    // Setting the text again reuses the model.
    ListView view;
    view.SetItemsText(ModelString("a|b"));
    // Kept to compare identity: new text must change the contents of the model the view already
    // has, so a pointer taken earlier stays the view's model.
    IModel* const first = view.GetModel();
    view.SetItemsText(ModelString("c"));
    EXPECT_EQ(view.GetModel(), first);
    EXPECT_EQ(ViewItems(view), std::vector<std::string>{"c"});
    EXPECT_EQ(ModelText(JoinItems({})), "");
}

TEST(ItemViewRealize, OnlyRowsNearTheViewportExistAndScrollingReusesThem)
{
    ViewRig rig;
    StringListModel model(ManyStrings(100000));
    rig.view->SetModel(&model);
    rig.Layout();
    // 600 / 24 = 25 visible rows, plus the one at the bottom edge.
    EXPECT_LE(rig.view->VisibleRowCount(), 25u + 3u);
    // The count includes realised rows just outside the viewport. At offset 0 those are rows 0 to
    // 25, since the top of row 25 lies exactly on the bottom edge at 600.
    EXPECT_GE(rig.view->VisibleRowCount(), 25u);
    EXPECT_EQ(rig.FirstLive(), 0);
    EXPECT_FLOAT_EQ(rig.view->GetContentExtent().y, 100000.0f * 24.0f);
    u64 const children = rig.view->ChildCount();

    // One row down: one row leaves and serves the item entering.
    rig.ScrollTo(24.0f * 10);
    EXPECT_EQ(rig.FirstLive(), 9);
    // The baseline is taken here and not at offset 0, where no row exists above the top edge. Rows
    // 0 to 25 become rows 9 to 35, which is one more, so the child count may grow on this first
    // scroll but not on later ones.
    u64 const afterFirstScroll = rig.view->ChildCount();
    rig.ScrollTo(24.0f * 11);
    EXPECT_EQ(rig.view->ChildCount(), afterFirstScroll);
    EXPECT_GE(afterFirstScroll, children);
    // Item 36 has just entered: its top is 36 * 24 = 864, which equals the offset 264 plus the 600
    // of the viewport. Its text shows that the row serving it was bound again and does not still
    // show an older item.
    ItemRow* bottom = rig.view->RowForItem(11 + 25);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(ModelText(static_cast<Label*>(bottom->GetContent())->GetText()), "item 36");

    // Far away: the same nodes, rebound.
    rig.ScrollTo(24.0f * 5000);
    EXPECT_EQ(rig.view->ChildCount(), afterFirstScroll);
    ItemRow* row = rig.view->RowForItem(5000);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ModelText(static_cast<Label*>(row->GetContent())->GetText()), "item 5000");
    EXPECT_EQ(row->GetTag(), core::StringView(u8"listviewrow"));
    EXPECT_EQ(static_cast<UIWidget*>(row->GetContent())->GetTag(), core::StringView(u8"listcell"));
    // The view is scrolled by this same distance, yet the difference is not 0: item bounds are
    // positions in the content before the scroll offset is taken off.
    EXPECT_FLOAT_EQ(rig.view->ItemBounds(5000).y - rig.view->GetContentBounds().y, 24.0f * 5000);
    // The model is declared after the rig and so is destroyed before it. Unbinding here leaves the
    // view without a pointer to it; the other tests with this order end the same way.
    rig.view->SetModel(nullptr);
}

TEST(ItemViewRealize, EmptyViewsRealiseNothing)
{
    ViewRig rig;
    // A bound model with no items, as opposed to no model at all.
    StringListModel model;
    rig.view->SetModel(&model);
    rig.Layout();
    EXPECT_EQ(rig.view->VisibleRowCount(), 0u);
    EXPECT_EQ(rig.view->GetContentExtent().y, 0.0f);
    rig.view->SetModel(nullptr);
}

// Rows measured from their content: each item is `heights[item]` tall.
class MeasuredView final : public ItemView
{
public:
    class Cell final : public Node
    {
    public:
        // The offered size is ignored, so a row's height depends on nothing but the value
        // BindContent stored.
        core::Float2 MeasureContent(core::Float2) override { return {10.0f, height}; }
        float height = 0.0f;
    };
    // Called when a row needs new content, not for each item shown. The count made here is later
    // compared with the number of row nodes.
    core::RefPtr<Node> CreateContent(u32) override
    {
        ++made;
        // The temporary reference lives until the end of the return expression, so the returned
        // one takes hold before the first is released.
        return core::RefPtr<Node>(core::MakeRef<Cell>(core::DefaultAllocator()).Get());
    }
    // A reused cell still has the height of its previous item. Storing the new height is not
    // enough: without the layout request the row could keep the old measurement. Items past the
    // end of the list get 24, the same as the estimate.
    void BindContent(Node& content, int item, ModelIndex const&) override
    {
        static_cast<Cell&>(content).height = item < static_cast<int>(heights.size()) ? heights[item] : 24.0f;
        content.RequestLayout();
        ++bound;
    }
    std::vector<float> heights;
    int made = 0;
    int bound = 0;
};

// Heights are estimated until a row is measured. When a row above the top edge turns out taller,
// every top below it moves down, and the scroll offset has to move by the same amount or the
// visible rows would jump.
TEST(ItemViewRealize, RowsMeasuredAboveTheTopRowDoNotMoveIt)
{
    testing::DispatcherRig rig(200.0f, 400.0f);
    auto view = core::MakeRef<MeasuredView>(core::DefaultAllocator());
    LayoutStyle style = view->GetLayoutStyle();
    style.width = LayoutLength::Points(200.0f);
    style.height = LayoutLength::Points(300.0f);
    view->SetLayoutStyle(style);
    rig.root->AddChild(view.Get());
    StringListModel model(ManyStrings(1000));
    // Items above 500 turn out taller than the estimate once measured.
    view->heights.assign(1000, 24.0f);
    // Each of these twenty items is 36 points taller than its estimate of 24, so every one
    // measured above the viewport would shift the view visibly if it were not made up for.
    for (int item = 480; item < 500; ++item)
        view->heights[static_cast<size_t>(item)] = 60.0f;
    // A negative height is held to 0, which means no fixed height: rows are then measured from
    // their content. The scroll step cannot come from a height of 0 and is still 24.
    view->SetRowHeight(-5.0f);
    EXPECT_EQ(view->GetRowHeight(), 0.0f);
    EXPECT_EQ(view->GetScrollStep(), 24.0f);
    view->SetModel(&model);
    rig.root->UpdateLayout();
    // Item 500 starts at 12000 by the estimates. Realising item 499 above it measures 60 and not
    // 24, which puts item 500 at 12036, so its screen position is checked and not the offset.
    view->SetScrollOffset(core::Float2(0.0f, 24.0f * 500));
    rig.root->UpdateLayout();
    float const top = view->GetScreenBounds().y;
    ASSERT_NE(view->RowForItem(500), nullptr);
    EXPECT_NEAR(view->RowForItem(500)->GetScreenBounds().y, top, 0.5f);
    // Scrolling up row by row measures the taller rows; the row at the top
    // edge stays where it was each time.
    for (int item = 499; item >= 490; --item)
    {
        // The top is asked for again on each pass, because rows measured in the previous pass have
        // changed it. A value worked out as item * 24 would go stale.
        view->SetScrollOffset(core::Float2(0.0f, view->Heights().Top(static_cast<u64>(item))));
        rig.root->UpdateLayout();
        ASSERT_NE(view->RowForItem(item), nullptr);
        EXPECT_NEAR(view->RowForItem(item)->GetScreenBounds().y, top, 0.5f) << item;
    }
    EXPECT_EQ(view->Heights().At(495), 60.0f);
    // Without a style pass the rows keep waiting for their style: measured
    // heights stand, flagged provisional.
    EXPECT_EQ(view->Heights().IsMeasured(495), !ItemView::StylePending(*view->RowForItem(495)));
    // As many contents were made as there are row nodes, so scrolling bound existing cells again
    // and made none for a row that already had one.
    EXPECT_EQ(view->made, static_cast<int>(view->ChildCount()));
    view->SetModel(nullptr);
}

TEST(ItemViewRealize, InsertingBeforeTheAnchorKeepsTheViewport)
{
    ViewRig rig;
    StringListModel model(ManyStrings(1000));
    rig.view->SetModel(&model);
    rig.Layout();
    rig.ScrollTo(24.0f * 100);
    // The second insert also moves the first new item. The item at the top edge goes from 100 to
    // 101 and then to 102, so the offset has to grow by two rows, from 2400 to 2448.
    model.InsertItem(10, u8"new");
    model.InsertItem(0, u8"new");
    rig.Layout();
    // Item 100 is now item 102 and still at the top edge.
    EXPECT_FLOAT_EQ(rig.view->GetScrollOffset().y, 24.0f * 102);
    ItemRow* row = rig.view->RowForItem(102);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ModelText(static_cast<Label*>(row->GetContent())->GetText()), "item 100");
    rig.view->SetModel(nullptr);
}

// With fixed row heights the realised rows, the extent and the clamped
// scroll offset have a closed form: rows from one above the row at the top
// edge through the first row whose top is at or below the bottom edge, an
// extent of row height times count, and offsets held to 0 through the
// extent less the viewport; the same after the viewport is resized.
TEST(ItemViewRealize, RowsExtentAndOffsetFollowTheClosedForm)
{
    struct Case
    {
        int count;
        float rowHeight;
        float viewport;
        float scroll;
        float resized;
    };
    Case const cases[] = {
        {0, 24.0f, 240.0f, 0.0f, 100.0f},      {1, 24.0f, 240.0f, 50.0f, 10.0f},
        {3, 30.0f, 60.0f, 15.0f, 45.0f},        {50, 24.0f, 240.0f, 0.0f, 100.0f},
        {50, 24.0f, 240.0f, 12.0f, 250.0f},     {50, 24.0f, 240.0f, 24.0f, 600.0f},
        {50, 24.0f, 240.0f, 37.5f, 1300.0f},    {50, 24.0f, 240.0f, 960.0f, 100.0f},
        {50, 24.0f, 240.0f, 5000.0f, 100.0f},   {50, 24.0f, 240.0f, -30.0f, 239.0f},
        {1000, 17.5f, 100.0f, 8750.25f, 333.0f}, {1000, 17.5f, 99.0f, 17482.5f, 53.0f},
        {7, 40.0f, 280.0f, 1.0f, 279.0f},      {10, 20.0f, 90.0f, 110.0f, 35.0f},
    };
    for (Case const& c : cases)
    {
        // Sized for the larger of the two viewports, so that the root does not limit the view in
        // either pass.
        ViewRig rig(std::max(c.viewport, c.resized));
        StringListModel model(ManyStrings(c.count));
        rig.view->SetRowHeight(c.rowHeight);
        rig.view->SetModel(&model);
        // Carried from the first pass into the second, because the resize starts from the offset
        // already clamped and not from the one the case asked for.
        double offset = c.scroll;
        for (float viewport : {c.viewport, c.resized})
        {
            LayoutStyle style = rig.view->GetLayoutStyle();
            style.height = LayoutLength::Points(viewport);
            rig.view->SetLayoutStyle(style);
            rig.Layout();
            // The scroll belongs to the first pass; the second changes nothing but the height.
            // This tells the passes apart by size, so a case needs two different heights.
            if (viewport == c.viewport)
                rig.ScrollTo(c.scroll);
            EXPECT_EQ(rig.view->GetContentBounds().height, viewport);
            // Fifty rows of 24 make 1200. Scrolling to 5000 in a viewport of 240 stops at 1200 -
            // 240 = 960. In a viewport of 1300 the upper limit would be -100, so it is raised to
            // 0, which std::clamp also needs to keep its bounds in order.
            double const extent = double(c.count) * c.rowHeight;
            // A resize keeps the offset the view had, held to the new range.
            offset = std::clamp(offset, 0.0, std::max(extent - viewport, 0.0));
            std::vector<int> expected;
            if (c.count > 0)
            {
                int const top = std::min(int(std::floor(offset / c.rowHeight)), c.count - 1);
                int const first = std::max(top - 1, 0);
                // With rows of 24, offset 12 and viewport 240, the bottom edge is at 252. Row 10
                // starts at 240, above that edge, so the loop moves on to row 11, which starts at
                // 264 and ends it. Rows 0 to 11 are expected.
                int last = first;
                while (last < c.count - 1 && double(last) * c.rowHeight < offset + viewport)
                    ++last;
                for (int item = first; item <= last; ++item)
                    expected.push_back(item);
            }
            std::vector<int> live;
            for (auto const& row : rig.view->LiveRows())
                live.push_back(row->GetItemIndex());
            // The expected list is ascending, while live rows may come in any order after reuse.
            std::sort(live.begin(), live.end());
            std::string const name = std::to_string(c.count) + " rows of " + std::to_string(c.rowHeight) + " in " +
                                     std::to_string(viewport) + " at " + std::to_string(c.scroll);
            EXPECT_FLOAT_EQ(rig.view->GetScrollOffset().y, float(offset)) << name;
            EXPECT_FLOAT_EQ(rig.view->GetContentExtent().y, float(extent)) << name;
            EXPECT_EQ(live, expected) << name;
        }
        rig.view->SetModel(nullptr);
    }
}

TEST(ItemViewGrid, ColumnsCellsAndRealisedRange)
{
    ListView view;
    // The name is trimmed but must match in case. As "Grid" shows below, an unknown name sets the
    // list layout and does not leave the current one in place.
    view.SetLayoutModeName(ModelString(" grid "));
    EXPECT_EQ(view.GetLayoutMode(), ItemLayout::Grid);
    // Only whole cells count. Widths that give no usable number, 0 and NaN, still give one column,
    // so dividing items by columns stays defined, and a huge width is held to the largest int
    // because converting it directly would be out of range.
    EXPECT_EQ(view.GridColumns(200.0f), 2);
    EXPECT_EQ(view.GridColumns(150.0f), 1);
    EXPECT_EQ(view.GridColumns(0.0f), 1);
    EXPECT_EQ(view.GridColumns(std::nanf("")), 1);
    EXPECT_EQ(view.GridColumns(1e30f), 2147483647);
    view.SetLayoutModeName(ModelString("Grid"));
    EXPECT_EQ(view.GetLayoutMode(), ItemLayout::List);
    // In list layout the width does not matter: there is one column.
    EXPECT_EQ(view.GridColumns(500.0f), 1);
    // Held to at least 1, as the estimated row height is below. A cell width of 0 would make the
    // division that gives the column count meaningless.
    view.SetCellWidth(0.0f);
    EXPECT_EQ(view.GetCellWidth(), 1.0f);
    view.SetEstimatedRowHeight(0.5f);
    EXPECT_EQ(view.GetEstimatedRowHeight(), 1.0f);

    ViewRig rig(300.0f, 300.0f);
    StringListModel model(ManyStrings(7));
    rig.view->SetModel(&model);
    rig.view->SetLayoutMode(ItemLayout::Grid);
    rig.view->SetCellWidth(100.0f);
    rig.view->SetCellHeight(50.0f);
    rig.Layout();
    // Seven items in three columns need three grid rows, the last one partly filled, so the
    // content is 3 * 50 = 150 high. Item 4 is in row 1 and column 1, at 100 across and 50 down.
    EXPECT_EQ(rig.view->GetColumnsAcross(), 3);
    EXPECT_EQ(rig.view->ContentHeight(), 150.0f);
    Rect const cell = rig.view->ItemBounds(4);
    EXPECT_EQ(cell.x - rig.view->GetContentBounds().x, 100.0f);
    EXPECT_EQ(cell.y - rig.view->GetContentBounds().y, 50.0f);

    StringListModel many(ManyStrings(300));
    rig.view->SetModel(&many);
    rig.view->SetCellHeight(100.0f);
    rig.Layout();
    rig.ScrollTo(250.0f);
    // Grid row 2 is at the top edge: one row above it, through one row below
    // the row at the bottom edge (550 / 100 = 5), so rows 1 to 6.
    EXPECT_EQ(rig.FirstLive(), 3);
    // Six grid rows of three cells each. The first live item is 3 because grid row 1 starts at 1 *
    // 3.
    EXPECT_EQ(rig.view->VisibleRowCount(), 18u);
    rig.view->SetModel(nullptr);
}

// The offsets are read straight after each call, with no layout in between. Each step starts from
// the offset the previous one left, so their order matters.
TEST(ItemViewGeometry, ScrollToItemAlignsAndFitsRows)
{
    ViewRig rig(240.0f);
    StringListModel model(ManyStrings(100));
    rig.view->SetModel(&model);
    rig.Layout();
    // Item 5 covers 120 to 144, which is already inside the viewport, so the nearest alignment
    // moves nothing.
    rig.view->ScrollToItem(5, ScrollAlign::Nearest);
    EXPECT_EQ(rig.view->GetScrollOffset().y, 0.0f);
    // Item 20 ends at 504, below the viewport. The nearest alignment scrolls just far enough to
    // put its bottom on the lower edge: 504 - 240 = 264.
    rig.view->ScrollToItem(20, ScrollAlign::Nearest);
    EXPECT_FLOAT_EQ(rig.view->GetScrollOffset().y, 21 * 24.0f - 240.0f);
    rig.view->ScrollToItem(50, ScrollAlign::Start);
    EXPECT_FLOAT_EQ(rig.view->GetScrollOffset().y, 50 * 24.0f);
    rig.view->ScrollToItem(50, ScrollAlign::Center);
    EXPECT_FLOAT_EQ(rig.view->GetScrollOffset().y, 50 * 24.0f + 12.0f - 120.0f);
    // There is no item 500. The call is ignored and not clamped to the last item, so the centred
    // offset of 1092 stays.
    rig.view->ScrollToItem(500, ScrollAlign::Start);
    EXPECT_FLOAT_EQ(rig.view->GetScrollOffset().y, 50 * 24.0f + 12.0f - 120.0f);
    rig.view->SetFitsRows(true);
    // When fitting its rows the view asks for the height of all of them, 100 * 24, even though 100
    // points are offered.
    EXPECT_EQ(rig.view->MeasureContent(core::Float2(200.0f, 100.0f)).y, 2400.0f);
    rig.view->SetModel(nullptr);
}

TEST(ItemViewSelection, ModesAndProgrammaticSelection)
{
    ListView view;
    struct ModeCase
    {
        char const* name;
        SelectionMode mode;
    };
    // The valid name comes first, so the next case shows that an unknown name switches back to
    // single selection and does not just keep the mode.
    for (ModeCase c : {ModeCase{" multi ", SelectionMode::Multi}, ModeCase{"Multi", SelectionMode::Single},
                       ModeCase{"multiple", SelectionMode::Single}, ModeCase{"", SelectionMode::Single}})
    {
        view.SetSelectionModeName(ModelString(c.name));
        EXPECT_EQ(view.GetSelectionMode(), c.mode) << c.name;
    }
    StringListModel model(ManyStrings(10));
    view.SetModel(&model);
    // Row ids of the untouched model match the item positions here, which is why id 5 is also item
    // 5.
    u64 const ids[] = {5, 6, 7};
    view.SetSelectionMode(SelectionMode::Single);
    // Single mode keeps the first of the ids. In multi mode below, all three are selected and the
    // first becomes the current item.
    view.SetSelectedIds({ids, 3});
    EXPECT_EQ(view.GetSelectionCount(), 1u);
    EXPECT_TRUE(view.IsIdSelected(5));
    EXPECT_EQ(view.GetSelectedItem(), 5);
    view.SetSelectionMode(SelectionMode::Multi);
    view.SetSelectedIds({ids, 3});
    EXPECT_EQ(view.GetSelectionCount(), 3u);
    EXPECT_EQ(view.GetCurrentItem(), 5);
    view.SelectAll();
    EXPECT_EQ(view.GetSelectionCount(), 10u);
    EXPECT_EQ(view.GetCurrentItem(), 5);
    // Item 42 does not exist. Selecting it clears the selection and does not keep the previous
    // one.
    view.SetSelectedItem(42);
    EXPECT_EQ(view.GetSelectionCount(), 0u);
    EXPECT_EQ(view.GetSelectedItem(), -1);

    // A removed current row is gone from the selection.
    view.SetSelectedItem(3);
    // The item after it slides into position 3 but must not inherit the selection, which belongs
    // to the removed row.
    model.RemoveItem(3);
    EXPECT_EQ(view.GetCurrentItem(), -1);
    EXPECT_EQ(view.GetSelectedItem(), -1);
    EXPECT_EQ(view.GetSelectionCount(), 0u);
    view.SetModel(nullptr);
}

// All twenty rows take 480 of the 600 points, so every item used here has a live row and
// RowForItem gives a row to send events to.
TEST(ItemViewSelection, PointerGesturesRangesTogglesAndDeferredNarrowing)
{
    ViewRig rig;
    StringListModel model(ManyStrings(20));
    rig.view->SetModel(&model);
    rig.view->SetSelectionMode(SelectionMode::Multi);
    rig.Layout();
    int changes = 0;
    std::vector<int> heard;
    rig.view->SetOnSelectionChanged([&](ModelIndex index) { heard.push_back(index.row); });
    rig.view->AddEventListener(EventType::Change, [&](Event const&) { ++changes; });
    // Calls the row's handler directly, without hit testing or dispatch. Modifier 1 is Shift and 2
    // is Ctrl. The result tells whether the row stopped the event.
    auto press = [&](int item, u32 modifiers, int clicks = 1)
    {
        MouseEvent event(EventType::MouseDown, rig.view->RowForItem(item), {1.0f, 1.0f}, MouseButton::Left, modifiers);
        event.m_clickCount = clicks;
        rig.view->RowForItem(item)->OnMouseDown(event);
        return event.m_stopped;
    };
    // Kept apart from press so that a test can look at the selection between the button going down
    // and the click.
    auto click = [&](int item)
    {
        MouseEvent event(EventType::Click, rig.view->RowForItem(item), {1.0f, 1.0f}, MouseButton::Left, 0);
        rig.view->RowForItem(item)->OnMouseClick(event);
    };
    // Shift with no anchor selects only the item and anchors there.
    EXPECT_TRUE(press(4, 1));
    EXPECT_EQ(rig.view->GetSelectionCount(), 1u);
    // The anchor stays at 4 while the current item moves to 2, so the range is 2 to 4. The row of
    // item 3 shows its selected state without another layout.
    press(2, 1);
    EXPECT_EQ(rig.view->GetSelectionCount(), 3u);
    EXPECT_TRUE(rig.view->IsItemSelected(3));
    EXPECT_EQ(rig.view->GetCurrentItem(), 2);
    EXPECT_TRUE(rig.view->RowForItem(3)->IsSelected());
    EXPECT_EQ(rig.view->RowForItem(3)->GetWidgetStates(), WidgetState::Selected);
    // Two gestures gave two events: the change is sent once per gesture, not once per item added.
    EXPECT_EQ(changes, 2);
    // Ctrl toggles.
    press(3, 2);
    EXPECT_FALSE(rig.view->IsItemSelected(3));
    press(3, 2);
    EXPECT_EQ(rig.view->GetSelectionCount(), 3u);
    // A plain press inside the selection keeps it until the click.
    changes = 0;
    press(4, 0);
    EXPECT_EQ(rig.view->GetSelectionCount(), 3u);
    click(4);
    EXPECT_EQ(rig.view->GetSelectionCount(), 1u);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(heard.back(), 4);
    // A double press activates once without changing the selection.
    int activations = 0;
    int activatedRow = -1;
    rig.view->SetOnActivated([&](ModelIndex index) { activatedRow = index.row; });
    rig.view->AddEventListener(EventType::Activate, [&](Event const&) { ++activations; });
    press(9, 0, 2);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(activatedRow, 9);
    EXPECT_TRUE(rig.view->IsItemSelected(4));
    EXPECT_FALSE(rig.view->IsItemSelected(9));
    rig.view->SetModel(nullptr);
}

// A range runs from the anchor to the item, both included; ends outside the
// items are skipped, not where the range stops.
TEST(ItemViewSelection, RangesSkipItemsOutsideTheView)
{
    StringListModel model(ManyStrings(6));
    ListView view;
    view.SetModel(&model);
    view.SetSelectionMode(SelectionMode::Multi);
    struct RangeCase
    {
        // A value of -1 stands for no anchor.
        int anchor;
        int item;
        std::vector<int> selected;
        int current;
    };
    // From 3 to -1 the range covers items 0 to 3, and from 2 to 9 it covers 2 to 5. The current
    // item is the end that was asked for, so it becomes -1 when that end is no item.
    RangeCase const cases[] = {
        {3, 1, {1, 2, 3}, 1},
        {3, -1, {0, 1, 2, 3}, -1},
        {2, 9, {2, 3, 4, 5}, -1},
        {-1, -1, {}, -1},
    };
    for (RangeCase const& c : cases)
    {
        // Clearing has to drop the anchor as well. If the anchor 2 of the case before survived,
        // the last case would select 0 to 2 and not nothing.
        if (c.anchor >= 0)
            view.SelectOnly(c.anchor);
        else
            view.ClearSelection();
        view.SelectRange(c.item);
        std::vector<int> selected;
        for (int item = 0; item < view.ItemCount(); ++item)
            if (view.IsItemSelected(item))
                selected.push_back(item);
        EXPECT_EQ(selected, c.selected) << c.anchor << " to " << c.item;
        EXPECT_EQ(view.GetCurrentItem(), c.current) << c.anchor << " to " << c.item;
    }
    view.SetModel(nullptr);
}

// The inner scope ends the view while the model lives on. Had the view stayed registered, the
// later change would be sent to a destroyed object.
TEST(ItemViewBinding, BindingResetsSelectionAndDestructionUnregisters)
{
    StringListModel model(ManyStrings(10));
    testing::ModelLog log;
    {
        ListView view;
        view.SetModel(&model);
        view.SetSelectedItem(2);
        // Binding the model that is already bound is not skipped: it resets the selection and the
        // current item.
        view.SetModel(&model);
        EXPECT_EQ(view.GetSelectionCount(), 0u);
        EXPECT_EQ(view.GetCurrentItem(), -1);
        auto list = core::MakeRef<ListModel>(core::DefaultAllocator());
        list->Add(u8"x");
        view.SetListModel(list);
        EXPECT_EQ(view.ItemCount(), 1);
        // Bound to the outer model again, so that it is the view's destructor that has to leave
        // this model's clients.
        view.SetModel(&model);
    }
    // The view left the model's clients: a change reaches only the log.
    model.AddClient(&log);
    model.AddItem(u8"after");
    EXPECT_EQ(log.heard.size(), 1u);
    // The log is declared after the model and so is destroyed first, which is why it leaves the
    // clients here.
    model.RemoveClient(&log);
}

} // namespace
} // namespace foundation::gui

namespace foundation::gui
{
namespace
{

// The content is a wrapper whose first child is the root of the markup. The cast holds because the
// templates used here have a Label as their root. A row without content or without children gives
// the placeholder text.
std::string TemplateLabelText(ItemRow const& row)
{
    Node* content = row.GetContent();
    if (content == nullptr || content->ChildCount() == 0)
        return "<empty>";
    return testing::ModelText(static_cast<Label*>(content->GetChildAt(0))->GetText());
}

TEST(ItemViewTemplates, RowsFromMarkupChosenByATypeColumnShowItemFields)
{
    // The markup below names Label, so element types are registered and the context gets the full
    // set before the first template is set.
    RegisterGuiElements();
    ViewRig rig;
    rig.rig.context->SetElementSet(ElementSet::All());
    TableModel table;
    core::Array<core::String> columns;
    columns.PushBack(core::String(u8"name"));
    columns.PushBack(core::String(u8"kind"));
    table.SetColumns(std::move(columns));
    for (auto [name, kind] :
         {std::pair{u8"docs", u8"folder"}, std::pair{u8"a.txt", u8"file"}, std::pair{u8"src", u8"folder"}})
    {
        core::Array<Variant> cells;
        cells.PushBack(Variant(name));
        cells.PushBack(Variant(kind));
        table.AddRow(std::move(cells));
    }
    rig.view->SetModel(&table);
    EXPECT_TRUE(rig.view->SetMarkupTemplate(u8"folder", u8"<Label text=\"dir {{item.name}}\"/>"));
    // The empty key makes this the untyped template. The table has no size column, and such a
    // field adds no text: the row reads "docs at 0".
    EXPECT_TRUE(rig.view->SetMarkupTemplate(u8"", u8"<Label text=\"{{item.name}} at {{index}}{{item.size}}\"/>"));
    rig.Layout();
    // Without a type column every row takes the first untyped template.
    EXPECT_EQ(TemplateLabelText(*rig.view->RowForItem(0)), "docs at 0");
    // Rows pick their template again at the next layout. The kind "folder" has a template of its
    // own, while "file" has none and falls back to the untyped one.
    rig.view->SetRowTypeColumn(core::String(u8"kind"));
    EXPECT_EQ(ModelText(rig.view->GetRowTypeColumn()), "kind");
    rig.Layout();
    EXPECT_EQ(TemplateLabelText(*rig.view->RowForItem(0)), "dir docs");
    EXPECT_EQ(TemplateLabelText(*rig.view->RowForItem(1)), "a.txt at 1");
    EXPECT_EQ(TemplateLabelText(*rig.view->RowForItem(2)), "dir src");
    // The row type is the position of the template in the order they were set: 0 for "folder", 1
    // for the untyped one.
    EXPECT_EQ(rig.view->RowForItem(0)->GetRowType(), 0u);
    EXPECT_EQ(rig.view->RowForItem(1)->GetRowType(), 1u);
    EXPECT_EQ(static_cast<UIWidget*>(rig.view->RowForItem(0)->GetContent())->GetTag(),
              core::StringView(u8"templaterow"));
    // A reused row shows only its new item's data.
    table.SetCell(0, 0, Variant(u8"renamed"));
    rig.Layout();
    EXPECT_EQ(TemplateLabelText(*rig.view->RowForItem(0)), "dir renamed");
    // The field name picks the column: the index points at column 0, yet the text comes from the
    // kind column. A missing name after the dot, or a prefix in the wrong case, gives empty text.
    EXPECT_EQ(ModelText(rig.view->ItemField(ModelIndex{1, 0, -1}, u8"item.kind")), "file");
    EXPECT_EQ(ModelText(rig.view->ItemField(ModelIndex{1, 0, -1}, u8"item.")), "");
    EXPECT_EQ(ModelText(rig.view->ItemField(ModelIndex{1, 0, -1}, u8"Item")), "");
    rig.view->SetModel(nullptr);
}

TEST(ItemViewTemplates, RowsMadeOutsideATreeAreEmpty)
{
    ListView view;
    StringListModel model(ManyStrings(3));
    view.SetModel(&model);
    view.SetMarkupTemplate(u8"", u8"<Label text=\"{{item}}\"/>");
    // The template is chosen from the model's row alone, so this works on a view that is in no
    // root and has had no layout.
    EXPECT_EQ(view.TemplateFor(ModelIndex{0, 0, -1}), 0u);
    view.SetModel(nullptr);
}

} // namespace
} // namespace foundation::gui

namespace foundation::gui
{
namespace
{

TEST(ItemViewAccess, ItemsAroundTheViewportWithCurrentAndSelected)
{
    ViewRig rig(18 * 24.0f);
    StringListModel model(ManyStrings(1000));
    rig.view->SetModel(&model);
    rig.view->SetSelectionMode(SelectionMode::Multi);
    core::Array<int> none;
    rig.view->GetAccessItems(none);
    EXPECT_EQ(std::vector<int>(none.begin(), none.end()), (std::vector<int>{0, 1})) << "nothing realised yet";
    rig.Layout();
    u64 const selected[] = {500, 90, 7};
    // The ids are out of order on purpose: the list of access items must come back ascending, with
    // 90 listed once although it is both selected and near the viewport.
    rig.view->SetSelectedIds({selected, 3});
    rig.ScrollTo(101 * 24.0f);
    ASSERT_EQ(rig.FirstLive(), 100);
    ASSERT_EQ(rig.view->VisibleRowCount(), 20u);
    core::Array<int> items;
    rig.view->GetAccessItems(items);
    std::vector<int> expected;
    expected.push_back(7);
    // The live rows are 100 to 119, and the list reaches twenty items beyond them on each side,
    // from 80 to 139. The selected items 7 and 500 lie outside that span and are added around it.
    for (int item = 80; item <= 139; ++item)
        expected.push_back(item);
    expected.push_back(500);
    EXPECT_EQ(std::vector<int>(items.begin(), items.end()), expected);

    // Keys follow the row id, not its position, and are never reused.
    EXPECT_EQ(rig.view->GetAccessKeyOfItem(5), 1u);
    EXPECT_EQ(rig.view->GetAccessKeyOfItem(6), 2u);
    model.InsertItem(0, u8"first");
    EXPECT_EQ(rig.view->GetAccessKeyOfItem(6), 1u);
    EXPECT_EQ(rig.view->GetItemOfAccessKey(1), 6);
    // After the insert, item 6 is the row that holds key 1. Once it is removed the key gives -1,
    // as does 99, which was not given out.
    model.RemoveItem(6);
    EXPECT_EQ(rig.view->GetItemOfAccessKey(1), -1);
    EXPECT_EQ(rig.view->GetItemOfAccessKey(99), -1);
    rig.view->FocusItemFromAccess(300);
    EXPECT_EQ(rig.view->GetSelectedItem(), 300);
    EXPECT_EQ(ModelText(rig.view->GetItemText(300)), ModelText(model.ItemAt(300)));
    rig.view->SetModel(nullptr);
}

TEST(ItemViewAccess, RightClicksSelectOutsideTheSelectionAndActivationNeedsACurrentItem)
{
    ViewRig rig;
    StringListModel model(ManyStrings(20));
    rig.view->SetModel(&model);
    rig.view->SetSelectionMode(SelectionMode::Multi);
    rig.Layout();
    // Activation works on the current item, and so far there is none.
    EXPECT_FALSE(rig.view->OnActivate()) << "no current item";
    u64 const ids[] = {1, 2, 3};
    rig.view->SetSelectedIds({ids, 3});
    int changes = 0;
    rig.view->AddEventListener(EventType::Change, [&](Event const&) { ++changes; });
    // The event names the view as its target and has just a position, so the view must find the
    // item from the point. The tests below expect the event not to be stopped, whether or not the
    // selection changes.
    auto rightClick = [&](int item)
    {
        core::Float2 const at = rig.view->RowForItem(item)->GetScreenBounds().Center();
        MouseEvent event(EventType::ContextMenu, rig.view.Get(), at, MouseButton::Right, 0);
        rig.view->OnContextMenu(event);
        return event.m_stopped;
    };
    EXPECT_FALSE(rightClick(2));
    EXPECT_EQ(rig.view->GetSelectionCount(), 3u);
    EXPECT_EQ(changes, 0);
    // Item 8 is outside the selection, so it replaces all three selected items and sends a single
    // change.
    EXPECT_FALSE(rightClick(8));
    EXPECT_EQ(rig.view->GetSelectionCount(), 1u);
    EXPECT_EQ(rig.view->GetSelectedItem(), 8);
    EXPECT_EQ(changes, 1);
    int activated = -1;
    rig.view->SetOnActivated([&](ModelIndex index) { activated = index.row; });
    EXPECT_TRUE(rig.view->OnActivate());
    EXPECT_EQ(activated, 8);
    // Twenty items end at 19, so 20 is just past the end and activates nothing.
    EXPECT_FALSE(rig.view->ActivateItem(20));
    rig.view->SetModel(nullptr);
}

} // namespace
} // namespace foundation::gui
