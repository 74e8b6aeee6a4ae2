// Table views: columns and widths texts, the width distribution, header
// clicks that sort, grip drags that resize, row cells, the cells text and
// "TableItem" markup rows.
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Items/SortingProxyModel.h"
#include "Foundation/Gui/Items/TableModel.h"
#include "Foundation/Gui/Items/TableView.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Markup/Markup.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{

// Builds table views and checks what they report after texts are set, mouse events are injected or
// rows are laid out. Titles and widths go in as short texts, come back normalised, and reach
// header and row cells through the view's width computation. Tests that need places on screen use
// a rig, whose root lays the view out and whose dispatcher turns injected presses into sorts or
// resizes. Injected points depend on the last layout, so a width change needs a new layout before
// the next press. A local model is taken off the view before it is destroyed.
std::string TableViewText(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

core::String TableViewString(char const* text)
{
    return core::String(core::StringView(reinterpret_cast<char8_t const*>(text)));
}

core::Array<core::String> TableViewColumns(std::initializer_list<char const*> names)
{
    core::Array<core::String> out;
    for (char const* name : names)
        out.PushBack(TableViewString(name));
    return out;
}

// A table of the given width at the root's origin.
struct TableRig
{
    // The view fills the root from its origin, so a point injected through the dispatcher has the
    // same coordinates inside the view. At the default width two automatic columns get 200 points
    // each.
    explicit TableRig(float width = 400.0f) : rig(width, 300.0f)
    {
        view = core::MakeRef<TableView>(core::DefaultAllocator());
        // Starts from the view's current style, so fields other than the two sizes keep their
        // values when it is set back.
        LayoutStyle style = view->GetLayoutStyle();
        style.width = LayoutLength::Points(width);
        style.height = LayoutLength::Points(300.0f);
        view->SetLayoutStyle(style);
        rig.root->AddChild(view.Get());
    }
    // Gives header cells and rows their places. Run it again after changing widths, direction or
    // model and before injecting a point or reading a position.
    void Layout() { rig.root->UpdateLayout(); }
    std::vector<float> Widths() const
    {
        std::vector<float> out;
        for (u64 c = 0; c < view->GetColumnCount(); ++c)
            out.push_back(view->GetColumnWidth(c));
        return out;
    }
    // Column 0's text per visible row, top to bottom.
    std::string Column0() const
    {
        std::string out;
        // Reads the model the view shows, not its own model, so an order applied by a header click
        // is visible here. The view must have a model, as the pointer is dereferenced unchecked.
        IModel const& model = *view->GetModel();
        // The invalid index stands for the top level. A separator is added once there is some
        // text, so an empty first cell would leave no trace in the result.
        for (u64 r = 0; r < model.RowCount(ModelIndex()); ++r)
            out += (out.empty() ? "" : " ") +
                   TableViewText(
                       model.Data(model.Index(static_cast<int>(r), 0, ModelIndex()), ModelRole::Display).ToString());
        return out;
    }

    // Members are destroyed in reverse order, so the view reference is released before the rig and
    // its tree.
    testing::DispatcherRig rig;
    core::RefPtr<TableView> view;
};

TEST(TableView, ANewViewHasAHeaderButNoModel)
{
    TableView view;
    EXPECT_EQ(view.GetTag(), core::StringView(u8"tableview"));
    EXPECT_EQ(view.RowTag(), core::StringView(u8"tablerow"));
    ASSERT_NE(view.GetHeader(), nullptr);
    EXPECT_EQ(view.GetHeader()->GetTag(), core::StringView(u8"tableheader"));
    // A new view reserves 26 points above its rows for the header. The click tests use y 13, half
    // of that.
    EXPECT_EQ(view.ContentTopInset(), 26.0f);
    EXPECT_EQ(view.GetModel(), nullptr);
    EXPECT_EQ(view.GetColumnCount(), 0u);
    // With no columns there is nothing to add up, and a row takes the available width as it is.
    EXPECT_EQ(view.RowWidth(300.0f), 300.0f);
    // Both setters clamp: a negative header height becomes 0, and a minimum column width of 0.25
    // reads back as 1.
    view.SetHeaderHeight(-4.0f);
    EXPECT_EQ(view.ContentTopInset(), 0.0f);
    view.SetMinColumnWidth(0.25f);
    EXPECT_EQ(view.GetMinColumnWidth(), 1.0f);
    EXPECT_TRUE(view.GetColumnsText().IsEmpty());
}

TEST(TableView, ColumnsTextCutsAtBarsIntoOneOwnModel)
{
    // The titles are what the view writes back. Blanks around a title are trimmed and an empty
    // piece after the last bar is dropped, so "a|b|" gives 2 columns. Empty pieces in front or in
    // the middle count: "a||b" gives 3 and "|a" gives 2.
    struct Case
    {
        char const* text;
        char const* titles;
        u64 count;
    } const cases[] = {
        {"", "", 0},         {"a|b|", "a|b", 2}, {" a | b ", "a|b", 2},
        {"a||b", "a||b", 3}, {"|a", "|a", 2},    {"name|size|kind", "name|size|kind", 3},
    };
    for (Case const& c : cases)
    {
        TableView view;
        view.SetColumnsText(TableViewString(c.text));
        EXPECT_EQ(view.GetColumnCount(), c.count) << c.text;
        EXPECT_EQ(TableViewText(view.GetColumnsText()), c.titles) << c.text;
        EXPECT_EQ(view.HeaderCellCount(), c.count) << c.text;
    }
    TableView view;
    view.SetColumnsText(TableViewString("a|b|c"));
    // A second columns text must change the own model in place. The pointer taken here has to stay
    // the same, or code holding it would be left with a dead model.
    TableModel* const own = view.GetOwnModel();
    view.SetColumnsText(TableViewString("x|y"));
    EXPECT_EQ(view.GetOwnModel(), own);
    ASSERT_EQ(view.HeaderCellCount(), 2u);
    EXPECT_EQ(TableViewText(view.HeaderCellAt(1)->GetText()), "y");
    EXPECT_EQ(view.HeaderCellAt(1)->GetColumn(), 1u);
}

TEST(TableView, WidthsTextAndTheDistribution)
{
    // Pixels and percentages are settled first and automatic columns share the rest: of 400,
    // "120px 30% auto" takes 120 and 120 and leaves 160. Columns without an entry are automatic,
    // so "300px" over three columns leaves 50 for each of the other two. With four automatic
    // columns in 100, the share of 25 is raised to the minimum of 40 and the row grows wider than
    // the view.
    struct Case
    {
        char const* columns;
        char const* widths;
        float available;
        std::vector<float> expected;
        // The widths text read back, which follows the entries and not the columns: "12.5px  25 %"
        // keeps three entries for two columns. It shows the parsed value, so an entry shown at 40
        // is still written as "0px".
        char const* written;
    } const cases[] = {
        {"a|b|c", "120px 30% auto", 400.0f, {120.0f, 120.0f, 160.0f}, "120px 30% auto"},
        {"a|b|c", "300px", 400.0f, {300.0f, 50.0f, 50.0f}, "300px"},
        {"a|b|c|d", "", 100.0f, {40.0f, 40.0f, 40.0f, 40.0f}, ""},
        // The bare suffix and a word are 0 pixels, shown at the minimum.
        {"a|b", "px word", 400.0f, {40.0f, 40.0f}, "0px 0px"},
        // Numbers that are not finite floats count 0 of their kind.
        {"a|b|c", "infpx nan% 1e39px", 400.0f, {40.0f, 40.0f, 40.0f}, "0px 0% 0px"},
        // Only spaces separate: "25 %" is two pixel entries.
        {"a|b", "12.5px  25 %", 400.0f, {40.0f, 40.0f}, "12.5px 25px 0px"},
        {"a|b", "10%\t 50%", 400.0f, {40.0f, 200.0f}, "0px 50%"},
        {"a|b", "5%x", 400.0f, {40.0f, 360.0f}, "0px"},
        // A finite percentage that overflows once resolved counts 0 as well.
        {"a|b", "3e38% auto", 400.0f, {40.0f, 360.0f}, "3e+38% auto"},
    };
    for (Case const& c : cases)
    {
        TableView view;
        view.SetColumnsText(TableViewString(c.columns));
        view.SetColumnWidthsText(TableViewString(c.widths));
        // No layout runs here, so the widths have to be computed by hand before they are read.
        // Raised widths count against the rest: "5%x" is shown at 40, which leaves 360 of 400 for
        // the automatic column.
        view.ComputeColumnWidths(c.available);
        std::vector<float> widths;
        for (u64 i = 0; i < view.GetColumnCount(); ++i)
            widths.push_back(view.GetColumnWidth(i));
        EXPECT_EQ(widths, c.expected) << c.widths;
        EXPECT_EQ(TableViewText(view.GetColumnWidthsText()), c.written) << c.widths;
    }
    TableView view;
    view.SetColumnsText(TableViewString("a|b|c|d"));
    // Four automatic columns at the minimum of 40 make 160, although only 100 is available. A
    // column past the last one, below, reads as width 0.
    EXPECT_EQ(view.RowWidth(100.0f), 160.0f);
    EXPECT_EQ(view.GetColumnWidth(9), 0.0f);
    // A percentage with nothing to resolve against is automatic.
    view.SetColumnWidthsText(TableViewString("50%"));
    view.ComputeColumnWidths(-1.0f);
    EXPECT_EQ(view.GetColumnWidth(0), 40.0f);
    // Columns each finite but together past the float range: the row stays finite.
    view.SetColumnWidthsText(TableViewString("3e38px 3e38px 3e38px"));
    // 3e38 fits a float, whose largest value is about 3.4e38, but three of them add up to 9e38,
    // which would become infinite without a limit on the sum.
    EXPECT_TRUE(std::isfinite(view.RowWidth(100.0f)));
    EXPECT_TRUE(std::isfinite(view.GetColumnsWidth()));

    TableView sum;
    // Setting entry 1 on a view with no entries fills the gap before it with "auto".
    sum.SetColumnWidth(1, LayoutLength{LayoutUnit::Mixed, 10.0f, 50.0f});
    EXPECT_EQ(TableViewText(sum.GetColumnWidthsText()), "auto calc(10px + 50%)");
    // A resize stores pixels and obeys the minimum, so 12 becomes 40. The entry beside it keeps
    // its mixed form.
    sum.ResizeColumn(0, 12.0f);
    EXPECT_EQ(TableViewText(sum.GetColumnWidthsText()), "40px calc(10px + 50%)");
}

TEST(TableView, TitleClicksSortAndAlternate)
{
    TableRig t;
    t.view->SetColumnsText(TableViewString("name|size"));
    TableModel& own = *t.view->GetOwnModel();
    // Each column gives a different order: by name the rows are a, b, c, by size c, b, a. The
    // starting order b, c, a matches neither, so an unsorted table cannot pass.
    own.AddRow(t.view->ParseCells(TableViewString("b|2")));
    own.AddRow(t.view->ParseCells(TableViewString("c|1")));
    own.AddRow(t.view->ParseCells(TableViewString("a|3")));
    t.Layout();
    ASSERT_EQ(t.view->HeaderCellCount(), 2u);
    // There is no unsorted state in the cycle: the third click returns to ascending.
    SortOrder const orders[] = {SortOrder::Ascending, SortOrder::Descending, SortOrder::Ascending};
    char const* const column0[] = {"a b c", "c b a", "a b c"};
    for (int i = 0; i < 3; ++i)
    {
        // The middle of the first title: off the grip.
        t.rig.dispatcher.InjectMouseDown({50.0f, 13.0f}, MouseButton::Left, 0);
        t.rig.dispatcher.InjectMouseUp({50.0f, 13.0f}, MouseButton::Left, 0);
        EXPECT_EQ(t.view->GetSortColumn(), 0) << i;
        EXPECT_EQ(t.view->GetSortOrder(), orders[i]) << i;
        EXPECT_EQ(t.Column0(), column0[i]) << i;
    }
    // Another column starts ascending, whatever the last one showed. Column 0 was left ascending,
    // so carrying the alternation over would have given descending here. The sizes 1, 2, 3 belong
    // to c, b, a.
    t.view->HeaderClicked(1);
    EXPECT_EQ(t.view->GetSortColumn(), 1);
    EXPECT_EQ(t.view->GetSortOrder(), SortOrder::Ascending);
    EXPECT_EQ(t.Column0(), "c b a");

    // A callable replaces the sorting entirely; an empty one restores it.
    std::vector<u64> clicked;
    t.view->SetOnColumnHeaderClicked([&clicked](u64 column) { clicked.push_back(column); });
    t.view->HeaderClicked(0);
    EXPECT_EQ(clicked, std::vector<u64>{0});
    // The callable was told of column 0, yet the indicator still names column 1, so the view's own
    // sorting did not run as well.
    EXPECT_EQ(t.view->GetSortColumn(), 1);
    t.view->SetOnColumnHeaderClicked(nullptr);
    t.view->HeaderClicked(0);
    EXPECT_EQ(t.view->GetSortColumn(), 0);

    // A model that cannot sort leaves the indicator alone.
    TableModel plain;
    plain.SetColumns(TableViewColumns({"x"}));
    t.view->SetModel(&plain);
    // Column 0 is still marked from the click above. Without this reset a wrongly set 0 could not
    // be told from the old one.
    t.view->SetSortIndicator(-1, SortOrder::None);
    t.view->HeaderClicked(0);
    EXPECT_EQ(t.view->GetSortColumn(), -1);
    // The plain model was declared after the rig and is destroyed before it, so the view has to
    // let go of it first.
    t.view->SetModel(nullptr);
}

TEST(TableView, GripDragsResizeAndNeverSort)
{
    TableRig t(300.0f);
    t.view->SetColumnsText(TableViewString("a|b|c"));
    t.view->SetColumnWidthsText(TableViewString("100px 100px 100px"));
    t.Layout();
    // The same cell pointer is used to the end of the test, so new widths, layouts and the
    // direction change must not rebuild the header cells.
    TableHeaderCell* const first = t.view->HeaderCellAt(0);
    ASSERT_NE(first, nullptr);
    // Grip positions are relative to the cell. In a cell 100 wide the grip is the last 5 points,
    // with 95 on it and 94 still on the title.
    EXPECT_TRUE(first->OnGripAt(95.0f));
    EXPECT_FALSE(first->OnGripAt(94.0f));
    EXPECT_TRUE(first->OwnsPressDrag({97.0f, 5.0f}));

    // The drag is measured from the press point: 98 to 128 is 30 points, so the width goes from
    // 100 to 130. The entries of the other columns stay as they were.
    t.rig.dispatcher.InjectMouseDown({98.0f, 13.0f}, MouseButton::Left, 0);
    EXPECT_TRUE(first->IsResizing());
    t.rig.dispatcher.InjectMouseMove({128.0f, 13.0f}, 0);
    t.rig.dispatcher.InjectMouseUp({128.0f, 13.0f}, MouseButton::Left, 0);
    EXPECT_FALSE(first->IsResizing());
    EXPECT_EQ(TableViewText(t.view->GetColumnWidthsText()), "130px 100px 100px");
    // The release ends the drag and must not also count as a title click, so no column is marked
    // as sorted.
    EXPECT_EQ(t.view->GetSortColumn(), -1);
    EXPECT_EQ(t.view->GetSortOrder(), SortOrder::None);

    // Moves the grip to the new right edge. At a width of 130 it covers 125 to 130, where the next
    // press at 128 lands.
    t.Layout();
    EXPECT_EQ(t.view->GetColumnWidth(0), 130.0f);
    t.rig.dispatcher.InjectMouseDown({128.0f, 13.0f}, MouseButton::Left, 0);
    // 100 points to the left would leave 30, which is raised to the minimum of 40.
    t.rig.dispatcher.InjectMouseMove({28.0f, 13.0f}, 0);
    t.rig.dispatcher.InjectMouseUp({28.0f, 13.0f}, MouseButton::Left, 0);
    EXPECT_EQ(TableViewText(t.view->GetColumnWidthsText()), "40px 100px 100px");
    EXPECT_EQ(t.view->GetSortColumn(), -1);

    // Right to left: the grip is the left 5 points and a leftward drag widens.
    t.view->SetLayoutDirection(LayoutDirection::Rtl);
    t.view->SetColumnWidthsText(TableViewString("100px 100px 100px"));
    t.Layout();
    EXPECT_TRUE(first->OnGripAt(5.0f));
    EXPECT_FALSE(first->OnGripAt(95.0f));
    // The first column is the rightmost.
    EXPECT_EQ(first->GetX(), 200.0f);
    // The cell spans 200 to 300, so its grip starts at 200. Moving from 202 to 182 is 20 points to
    // the left, which counts as 20 wider here: 120.
    t.rig.dispatcher.InjectMouseDown({202.0f, 13.0f}, MouseButton::Left, 0);
    ASSERT_TRUE(first->IsResizing());
    t.rig.dispatcher.InjectMouseMove({182.0f, 13.0f}, 0);
    t.rig.dispatcher.InjectMouseUp({182.0f, 13.0f}, MouseButton::Left, 0);
    EXPECT_EQ(t.view->GetColumnWidthsText().Size(), TableViewString("120px 100px 100px").Size());
    EXPECT_EQ(TableViewText(t.view->GetColumnWidthsText()), "120px 100px 100px");
}

TEST(TableRows, CellsTextGivesTypedValues)
{
    // A leading minus makes a number but a leading plus does not, so "+5" stays text, as does a
    // lone "-". "1e3" is a Float though its value is whole. Blanks around a cell are trimmed, an
    // empty text gives no values, and an empty piece after the last bar is dropped, while "a||b"
    // keeps its empty middle cell as a String.
    struct Case
    {
        char const* text;
        std::vector<Variant::Type> types;
        std::vector<std::string> shown;
    } const cases[] = {
        {"1|2.5|word", {Variant::Type::Int, Variant::Type::Float, Variant::Type::String}, {"1", "2.5", "word"}},
        {"-|+5|-7", {Variant::Type::String, Variant::Type::String, Variant::Type::Int}, {"-", "+5", "-7"}},
        {" 42 ", {Variant::Type::Int}, {"42"}},
        {"", {}, {}},
        {"a|", {Variant::Type::String}, {"a"}},
        {"a||b", {Variant::Type::String, Variant::Type::String, Variant::Type::String}, {"a", "", "b"}},
        // Outside 64 bits the truncation would be undefined: 0.
        {"99999999999999999999|-99999999999999999999", {Variant::Type::Int, Variant::Type::Int}, {"0", "0"}},
        {"9007199254740992|1e3", {Variant::Type::Int, Variant::Type::Float}, {"9007199254740992", "1000"}},
    };
    // The view has no columns, so parsing cannot depend on how many there are.
    TableView view;
    for (Case const& c : cases)
    {
        core::Array<Variant> const values = view.ParseCells(TableViewString(c.text));
        // Stops here when the counts differ, because the loop below indexes the expected lists by
        // the number of parsed values.
        ASSERT_EQ(values.Size(), c.types.size()) << c.text;
        for (usize i = 0; i < values.Size(); ++i)
        {
            EXPECT_EQ(values[i].GetType(), c.types[i]) << c.text << " #" << i;
            EXPECT_EQ(TableViewText(values[i].ToString()), c.shown[i]) << c.text << " #" << i;
        }
    }
}

TEST(TableRows, RowsShowCellsAtTheColumnWidths)
{
    TableRig t(300.0f);
    TableModel five;
    five.SetColumns(TableViewColumns({"a", "b", "c", "d", "e"}));
    five.AddRow(t.view->ParseCells(TableViewString("1|2|3|4|5")));
    t.view->SetModel(&five);
    // Three entries for five columns. They take 240 of 300, and the last two columns are
    // automatic, with 30 each raised to 40.
    t.view->SetColumnWidthsText(TableViewString("100px 80px 60px"));
    t.Layout();
    ASSERT_FALSE(t.view->LiveRows().IsEmpty());
    ItemRow& row = *t.view->LiveRows()[0];
    ASSERT_EQ(row.ChildCount(), 1u);
    // The cast itself checks nothing. The type comparison after it must pass before the content is
    // used as a table row.
    auto& content = static_cast<TableRowContent&>(*row.GetChildAt(0));
    ASSERT_EQ(&content.GetType(), &TableRowContent::StaticType());
    ASSERT_EQ(content.CellCount(), 5u);
    EXPECT_EQ(TableViewText(content.CellAt(4)->GetText()), "5");
    // A cell starts where the widths before it end: the second at 100, with its own width of 80.
    EXPECT_EQ(content.CellAt(1)->GetX(), 100.0f);
    EXPECT_EQ(content.CellAt(1)->GetSize().x, 80.0f);

    TableModel three;
    three.SetColumns(TableViewColumns({"a", "b", "c"}));
    three.AddRow(t.view->ParseCells(TableViewString("x|y|z")));
    t.view->SetModel(&three);
    t.Layout();
    // The rows are fetched again, since a change of model and a layout may replace them.
    ItemRow& again = *t.view->LiveRows()[0];
    auto& reused = static_cast<TableRowContent&>(*again.GetChildAt(0));
    // The row content is reused and keeps its five cells. The two without a column are hidden, not
    // removed, so count displayed cells rather than all of them.
    EXPECT_EQ(reused.CellCount(), 5u);
    int displayed = 0;
    for (u64 i = 0; i < reused.CellCount(); ++i)
        displayed += reused.CellAt(i)->IsDisplayed() ? 1 : 0;
    EXPECT_EQ(displayed, 3);

    Rect const box = again.GetContentBounds();
    Rect const ltr = t.view->EditRect(again, 2);
    // The edit box of column 2 starts after the first two columns, 100 + 80 = 180, and takes the
    // full height of the row.
    EXPECT_EQ(ltr.x, box.x + 180.0f);
    EXPECT_EQ(ltr.width, 60.0f);
    EXPECT_EQ(ltr.height, box.height);
    t.view->SetLayoutDirection(LayoutDirection::Rtl);
    t.Layout();
    Rect const rtl = t.view->EditRect(again, 2);
    // Mirrored, the box is measured from the right edge: its left side lies 100 + 80 + 60 = 240
    // points in from there.
    EXPECT_EQ(rtl.x, box.x + box.width - 240.0f);
    EXPECT_EQ(rtl.width, 60.0f);
    // A column that does not exist gives a box of no width.
    EXPECT_EQ(t.view->EditRect(again, 7).width, 0.0f);
    // Both models are destroyed before the rig, so the view is detached from them and laid out
    // once more without a model.
    t.view->SetModel(nullptr);
    t.Layout();
}

TEST(TableRows, MarkupItemsBecomeRowsAndWriteBack)
{
    // Registration has to come before the element set is read, or the loader would not know the
    // tags. The reflection test calls it too, so a repeated call in one process must do no harm.
    RegisterGuiElements();
    ElementSet const elements = ElementSet::All();
    MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr, LengthContext{16.0f, 16.0f, 0.0f, 0.0f});
    core::RefPtr<Node> made = loader.LoadFromString(
        u8"<TableView columns=\"name|size|kind\" column-widths=\"120px 30% auto\">"
        u8"<TableItem cells=\"b|2|file\"/><Label text=\"dropped\"/><TableItem cells=\"a|1.5|dir\"/></TableView>");
    ASSERT_TRUE(made);
    ASSERT_EQ(&made->GetType(), &TableView::StaticType());
    auto& view = static_cast<TableView&>(*made);
    TableModel* const own = view.GetOwnModel();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(TableViewText(view.GetColumnsText()), "name|size|kind");
    EXPECT_EQ(TableViewText(view.GetColumnWidthsText()), "120px 30% auto");
    // Two rows from three children: the label is neither a row nor, as checked below, a child of
    // the view.
    ASSERT_EQ(own->RowCount(ModelIndex()), 2u);
    EXPECT_EQ(own->Cell(1, 1).GetType(), Variant::Type::Float);
    EXPECT_EQ(view.ChildCount(), 1u); // only the header

    // Items are found through the registry like any element; their cells write back.
    core::RefPtr<Node> kept = loader.LoadFromString(u8"<TableItem cells=\"x|9|y\"/>");
    ASSERT_TRUE(kept);
    Node* const host = view.GetChildHost();
    // Adding an item to the child host later works like markup: it appends row 2 to the own model.
    host->AddChild(kept.Get());
    ASSERT_EQ(own->RowCount(ModelIndex()), 3u);
    auto& item = static_cast<TableItem&>(*kept);
    // Two cells for a row of three: the first two are replaced and the third keeps "y". The type
    // follows the new text, so "7" is an Int.
    item.SetCells(TableViewString("z|7"));
    EXPECT_EQ(TableViewText(own->Cell(2, 0).ToString()), "z");
    EXPECT_EQ(own->Cell(2, 1).GetType(), Variant::Type::Int);
    EXPECT_EQ(TableViewText(own->Cell(2, 2).ToString()), "y");

    // The item outlives the view; a later write must not reach it.
    made.Reset();
    item.SetCells(TableViewString("after"));
    EXPECT_EQ(TableViewText(item.GetCells()), "after");
}

TEST(TableRows, TenThousandItemsAdoptInOrder)
{
    TableView view;
    view.SetColumnsText(TableViewString("n"));
    Node* const host = view.GetChildHost();
    for (int i = 0; i < 10000; ++i)
    {
        core::RefPtr<TableItem> item = core::MakeRef<TableItem>(core::DefaultAllocator());
        // The cells are set before the item is added, so the row is made with its text.
        item->SetMarkupAttribute(u8"cells", core::StringView(core::Format(u8"{}", i)));
        host->AddChild(item.Get());
    }
    TableModel const& own = *view.GetOwnModel();
    ASSERT_EQ(own.RowCount(ModelIndex()), 10000u);
    // Looks at 11 rows from 0 to 9990, which is enough to show a shifted or reversed order.
    for (u64 r = 0; r < 10000; r += 999)
        EXPECT_EQ(own.Cell(r, 0).ToString(), core::Format(u8"{}", r));
    // The items became rows and did not stay behind as children of the host.
    EXPECT_EQ(host->ChildCount(), 0u);
}

TEST(TableReflection, RecordsOfTheTableAndItsItems)
{
    core::TypeInfo const& table = TableView::StaticType();
    core::TypeInfo const& item = TableItem::StaticType();
    EXPECT_EQ(table.base, &ItemView::StaticType());
    EXPECT_EQ(item.base, &UIWidget::StaticType());
    EXPECT_NE(table.creator, nullptr);
    EXPECT_NE(item.creator, nullptr);
    EXPECT_EQ(item.methodCount, 0u);
    ASSERT_EQ(table.methodCount, 1u);
    EXPECT_EQ(std::string(table.methods[0].name), "of");
    // The order matters, as properties are compared by position. These are the reflected names;
    // markup spells the second one "column-widths".
    char const* const names[] = {"columns", "columnWidths", "editable"};
    ASSERT_EQ(table.propertyCount, 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(table.properties[i].name), names[i]);
    ASSERT_EQ(item.propertyCount, 1u);
    EXPECT_EQ(std::string(item.properties[0].name), "cells");
    EXPECT_EQ(item.properties[0].attributeCount, 0u);

    RegisterGuiElements();
    core::RefPtr<Node> made = ElementSet::All().Create(u8"TableView", core::DefaultAllocator());
    ASSERT_TRUE(made);
    core::PropertyInfo const* const editable = Node::FindReflectedProperty(table, core::StringView(u8"editable"));
    ASSERT_NE(editable, nullptr);
    // Sets the property through its reflected setter with the node's dynamic type, then reads it
    // back through the view below to prove that it arrived.
    EXPECT_EQ(editable->set(core::Instance(made.Get(), &made->GetType()), core::Variant::From(true)),
              core::detail::ToStatus(core::ErrorCode::Ok));
    auto& view = static_cast<TableView&>(*made);
    EXPECT_TRUE(view.IsEditable());
    ASSERT_NE(view.GetOwnModel(), nullptr);
    EXPECT_TRUE(ElementSet::All().Create(u8"TableItem", core::DefaultAllocator()));
    // A header cell cannot be created by name, unlike the table and its items.
    EXPECT_FALSE(ElementSet::All().Create(u8"TableHeaderCell", core::DefaultAllocator()));
}

} // namespace
} // namespace foundation::gui
