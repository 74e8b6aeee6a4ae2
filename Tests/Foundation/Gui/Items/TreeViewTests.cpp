// Tree views over a tree model: the flattened sequence with depths,
// expansion by item and by id across collapses and resets, parents and
// subtrees, the collapse that would hide the current row, Left and Right,
// opening under a hovering drag and the widest row.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Items/TreeModel.h"
#include "Foundation/Gui/Items/TreeView.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Widgets/Image.h"
#include "Foundation/Gui/Widgets/Label.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{

// A (A1 (A1a), A2) and B in a view of 240 points.
struct TreeRig
{
    // Builds the tree collapsed, attaches it to a sized view and lays that out once, so a test
    // starts with the rows A and B already made. PressingTheArrowTogglesWithoutSelecting counts on
    // this, as it fetches row 0 without a layout of its own.
    TreeRig() : rig(200.0f, 300.0f)
    {
        // The first argument is the parent's id, -1 for a top-level node. Ids count up from 0 in
        // the order of adding, so a is 0, a1 is 1, a1a is 2, a2 is 3 and b is 4. The item numbers
        // passed to the view are positions in the visible sequence and change with expansion.
        a = model.AddNode(-1, u8"A");
        a1 = model.AddNode(a, u8"A1");
        a1a = model.AddNode(a1, u8"A1a");
        a2 = model.AddNode(a, u8"A2");
        b = model.AddNode(-1, u8"B");
        view = core::MakeRef<TreeView>(core::DefaultAllocator());
        LayoutStyle style = view->GetLayoutStyle();
        style.width = LayoutLength::Points(200.0f);
        style.height = LayoutLength::Points(240.0f);
        view->SetLayoutStyle(style);
        rig.root->AddChild(view.Get());
        view->SetModel(&model);
        rig.root->UpdateLayout();
    }
    // The model is declared after rig and so is destroyed before it, while the view is still a
    // child of rig.root. Detaching first keeps the view from holding a pointer to a model that is
    // gone.
    ~TreeRig() { view->SetModel(nullptr); }
    // "text:depth" per item.
    std::string Items() const
    {
        // Reads the text through the model and the depth through the view, so one string
        // comparison checks order, depth and the item-to-index mapping together.
        std::string out;
        for (int i = 0; i < view->ItemCount(); ++i)
        {
            core::String const text = model.Data(view->ItemToModelIndex(i), ModelRole::Display).ToString();
            out += (out.empty() ? "" : " ") + std::string(reinterpret_cast<char const*>(text.Data()), text.Size()) +
                   ":" + std::to_string(view->ItemDepth(i));
        }
        return out;
    }
    // Calls the view's key handler directly, without a dispatcher, and returns whether the event
    // was stopped, which is how the view reports that it used the key.
    bool Key(KeyCode key, u32 modifiers = 0)
    {
        // A test may have expanded or collapsed rows since the last layout, so the view is brought
        // up to date before it handles the key.
        rig.root->UpdateLayout();
        KeyEvent event(EventType::KeyDown, view.Get(), static_cast<u32>(key), modifiers);
        view->OnKeyDown(event);
        return event.m_stopped;
    }

    testing::DispatcherRig rig;
    TreeModel model;
    int a = 0, a1 = 0, a1a = 0, a2 = 0, b = 0;
    core::RefPtr<TreeView> view;
};

TEST(TreeView, ANewViewAndItsTags)
{
    TreeView view;
    EXPECT_EQ(view.ItemCount(), 0);
    EXPECT_FALSE(view.IsFlat());
    EXPECT_EQ(view.GetTag(), core::StringView(u8"treeview"));
    EXPECT_EQ(view.RowTag(), core::StringView(u8"treerow"));
    EXPECT_EQ(TreeView::StaticType().base, &ItemView::StaticType());
    EXPECT_EQ(view.GetIndentWidth(), 16.0f);
    // A negative indent is stored as 0 rather than refused.
    view.SetIndentWidth(-3.0f);
    EXPECT_EQ(view.GetIndentWidth(), 0.0f);
    // With no model, item 0 is already out of range. The queries answer with kNoId, an invalid
    // index and false, so callers may ask without checking the count first.
    EXPECT_EQ(view.ItemIdAt(0), ItemView::kNoId);
    EXPECT_FALSE(view.ItemToModelIndex(0).IsValid());
    EXPECT_FALSE(view.IsItemExpanded(0));
}

TEST(TreeView, FlatteningFollowsExpansionAndRemembersItById)
{
    TreeRig rig;
    EXPECT_EQ(rig.Items(), "A:0 B:0");
    rig.view->ExpandItem(0);
    EXPECT_EQ(rig.Items(), "A:0 A1:1 A2:1 B:0");
    // Item 2 is A2 at depth 1. A1 just above it has the same depth, so the parent is A at item 0;
    // B at depth 0 has none and gives -1.
    EXPECT_EQ(rig.view->ParentItem(2), 0);
    EXPECT_EQ(rig.view->ParentItem(3), -1);
    EXPECT_TRUE(rig.view->IsUnder(2, 0));
    EXPECT_FALSE(rig.view->IsUnder(3, 0));
    // A row does not count as being under itself.
    EXPECT_FALSE(rig.view->IsUnder(0, 0));
    // A1a enters at item 2 and pushes A2 to 3 and B to 4, so item numbers noted before an
    // expansion no longer fit.
    rig.view->ExpandItem(1);
    EXPECT_EQ(rig.Items(), "A:0 A1:1 A1a:2 A2:1 B:0");
    EXPECT_EQ(rig.view->ItemOfId(static_cast<u64>(rig.a1a)), 2);
    // Collapsing A hides A1's subtree but keeps A1 expanded.
    rig.view->CollapseItem(0);
    EXPECT_EQ(rig.Items(), "A:0 B:0");
    // An id whose row is hidden gives -1 although the node is still in the model; only visible
    // rows have an item number.
    EXPECT_EQ(rig.view->ItemOfId(static_cast<u64>(rig.a1a)), -1);
    EXPECT_TRUE(rig.view->IsIdExpanded(static_cast<u64>(rig.a1)));
    rig.view->ToggleItem(0);
    EXPECT_EQ(rig.Items(), "A:0 A1:1 A1a:2 A2:1 B:0");
    // A reset keeps expansion by id; an id not in the model is recorded.
    rig.model.SetText(rig.b, u8"B2");
    EXPECT_EQ(rig.Items(), "A:0 A1:1 A1a:2 A2:1 B2:0");
    // The id matches no node, so it is remembered without adding a row, and the count stays at 5.
    rig.view->SetIdExpanded(999, true);
    EXPECT_TRUE(rig.view->IsIdExpanded(999));
    EXPECT_EQ(rig.view->ItemCount(), 5);
    // A leaf may be expanded: nothing shows under it.
    rig.view->ExpandItem(4);
    EXPECT_TRUE(rig.view->IsItemExpanded(4));
    EXPECT_EQ(rig.view->ItemCount(), 5);
}

// One row under the root and one under every row; ids alternate 0, 1, 0...
// so each row's child leads back to its grandparent.
class TreeViewLoopModel : public IModel
{
public:
    // The index is ignored and there is always one more child, so this model never ends by itself.
    // Flattening has to stop on the repeated id.
    u64 RowCount(ModelIndex const&) const override { return 1; }
    u64 ColumnCount() const override { return 1; }
    Variant Data(ModelIndex const& index, ModelRole) const override
    {
        return Variant(core::String(index.id == 0 ? u8"even" : u8"odd"));
    }
    ModelIndex Index(int row, int column, ModelIndex const& parent) const override
    {
        // The top row gets id 0, its child 1 - 0 = 1, and the grandchild 1 - 1 = 0 again.
        return ModelIndex{row, column, parent.IsValid() ? 1 - parent.id : 0};
    }
};

TEST(TreeView, DeepChainsAndModelsLeadingBackFlattenWithoutRecursion)
{
    // A chain of 100,000 levels, each node the only child of the one before. A flattening that
    // called itself once per level would risk running out of stack here.
    TreeModel chain;
    int parent = -1;
    for (int i = 0; i < 100'000; ++i)
        parent = chain.AddNode(parent, u8"n");
    // Expansion is recorded by id before any model is attached, so the single SetModel call below
    // has to flatten the whole chain at once.
    TreeView view;
    for (int i = 0; i < 100'000; ++i)
        view.SetIdExpanded(static_cast<u64>(i), true);
    view.SetModel(&chain);
    ASSERT_EQ(view.ItemCount(), 100'000);
    EXPECT_EQ(view.ItemDepth(99'999), 99'999);
    EXPECT_EQ(view.ParentItem(99'999), 99'998);
    view.SetModel(nullptr);

    // Both ids expanded: the third row repeats the first's id and stops there.
    TreeViewLoopModel loop;
    // Set again explicitly, so this case does not depend on whether the ids expanded above outlive
    // a change of model.
    view.SetIdExpanded(0, true);
    view.SetIdExpanded(1, true);
    view.SetModel(&loop);
    // Rows 0, 1 and 2 carry ids 0, 1 and 0. Row 2 is listed, but its id is already among its
    // ancestors, so nothing is opened under it even though id 0 is expanded.
    ASSERT_EQ(view.ItemCount(), 3);
    EXPECT_EQ(view.ItemDepth(2), 2);
    EXPECT_EQ(view.ItemIdAt(2), 0u);
    // The loop model is declared after the view and is destroyed first, so the view must let go of
    // it here.
    view.SetModel(nullptr);
}

TEST(TreeView, ACollapseHidingTheCurrentRowSelectsTheCollapsingRow)
{
    TreeRig rig;
    rig.view->ExpandItem(0);
    // Item 2 is A2, which the collapse of A hides. Current and selected row both move to A rather
    // than to whatever row takes over number 2.
    rig.view->SetSelectedItem(2);
    rig.view->CollapseItem(0);
    EXPECT_EQ(rig.view->GetCurrentItem(), 0);
    EXPECT_EQ(rig.view->GetSelectedItem(), 0);
    rig.view->ExpandItem(0);
    // Item 3 is B, outside the collapsed subtree. It stays selected while its number drops from 3
    // to 1, which the id check confirms.
    rig.view->SetSelectedItem(3);
    rig.view->CollapseItem(0);
    EXPECT_EQ(rig.view->GetSelectedItem(), 1);
    EXPECT_EQ(rig.view->ItemIdAt(1), static_cast<u64>(rig.b));
}

TEST(TreeView, LeftAndRightExpandCollapseAndMove)
{
    TreeRig rig;
    rig.view->SetSelectedItem(0);
    // Right takes two steps: on a collapsed row with children it expands and leaves the selection
    // alone, and only on an expanded row does it move to the first child.
    EXPECT_TRUE(rig.Key(KeyCode::Right));
    EXPECT_TRUE(rig.view->IsItemExpanded(0));
    EXPECT_EQ(rig.view->GetSelectedItem(), 0);
    EXPECT_TRUE(rig.Key(KeyCode::Right));
    EXPECT_EQ(rig.view->GetSelectedItem(), 1);
    // Left mirrors that: on A1, which is collapsed, it moves to the parent A; on the expanded A it
    // collapses.
    EXPECT_TRUE(rig.Key(KeyCode::Left));
    EXPECT_EQ(rig.view->GetSelectedItem(), 0);
    EXPECT_TRUE(rig.Key(KeyCode::Left));
    EXPECT_FALSE(rig.view->IsItemExpanded(0));
    // Left on a collapsed top-level row goes on to the view's own keys.
    EXPECT_FALSE(rig.view->OnExtraKey(KeyCode::Left, 0));
    // With a modifier the tree leaves the arrows alone.
    EXPECT_FALSE(rig.view->OnExtraKey(KeyCode::Right, 1u));
    // Row 0 is collapsed and has children, so a plain Right would have expanded it; that it stays
    // closed shows the modifier was respected.
    EXPECT_FALSE(rig.view->IsItemExpanded(0));
    // Right on a leaf is not the tree's.
    rig.view->SetSelectedItem(1);
    EXPECT_FALSE(rig.view->OnExtraKey(KeyCode::Right, 0));
}

TEST(TreeView, AHoveringDragOpensACollapsedRowWithChildren)
{
    TreeRig rig;
    rig.rig.root->UpdateLayout();
    // The row must exist before the hover is tried, so a failure here points to the layout and not
    // to the hit test.
    ASSERT_NE(rig.view->RowForItem(0), nullptr);
    // Rows are 24 high, so y = 5 falls in row 0, which is A.
    EXPECT_TRUE(rig.view->HandleDragHoverOpen({10.0f, 5.0f}));
    EXPECT_TRUE(rig.view->IsItemExpanded(0));
    rig.rig.root->UpdateLayout();
    // Expanded already, then a leaf (A2 is item 2, rows 24 high).
    EXPECT_FALSE(rig.view->HandleDragHoverOpen({10.0f, 5.0f}));
    // y = 53 falls in row 2, from 48 to 72. The four visible rows end at 96, so y = 230 in the
    // next check is inside the 240-point view but over no row.
    EXPECT_FALSE(rig.view->HandleDragHoverOpen({10.0f, 2.0f * 24.0f + 5.0f}));
    EXPECT_FALSE(rig.view->HandleDragHoverOpen({10.0f, 230.0f}));
}

TEST(TreeView, RowsWidenToTheWidestMeasuredAndAnotherModelStartsAgain)
{
    TreeRig rig;
    rig.view->ExpandItem(0);
    rig.view->ExpandItem(1);
    rig.rig.root->UpdateLayout();
    // Taken with A1a visible and measured; the later comparisons are against this value.
    float const widest = rig.view->GetMaxRowWidth();
    EXPECT_GT(widest, 0.0f);
    // RowWidth gives the larger of the width passed in and the widest row measured, so rows fill a
    // wide view and are not cut off in a narrow one.
    EXPECT_EQ(rig.view->RowWidth(widest + 50.0f), widest + 50.0f);
    EXPECT_EQ(rig.view->RowWidth(1.0f), widest);
    // The deeper row is the wider one: its indent comes before its text.
    rig.view->CollapseItem(0);
    rig.rig.root->UpdateLayout();
    // With the same model the width does not shrink when the widest row is hidden.
    EXPECT_EQ(rig.view->GetMaxRowWidth(), widest);
    TreeModel other;
    other.AddNode(-1, u8"x");
    rig.view->SetModel(&other);
    rig.rig.root->UpdateLayout();
    // The new model's only row is a short text at depth 0. A smaller result shows that the old
    // maximum was dropped with the old model.
    EXPECT_LT(rig.view->GetMaxRowWidth(), widest);
    // The model named other is local and is destroyed before rig, so it is detached here; the
    // rig's destructor would run too late.
    rig.view->SetModel(nullptr);
}

// Needs an item that has a row, so callers lay out after changing expansion. The cast relies on
// the row's first child being its TreeRowContent.
TreeRowContent& TreeContentOf(TreeView& view, int item)
{
    ItemRow* const row = view.RowForItem(item);
    EXPECT_NE(row, nullptr);
    return static_cast<TreeRowContent&>(*row->GetChildAt(0));
}

TEST(TreeRows, IndentArrowIconAndTextPlaces)
{
    TreeRig rig;
    rig.view->ExpandItem(0);
    rig.view->ExpandItem(1);
    rig.rig.root->UpdateLayout();
    // A1a at depth 2, no icon: arrow at 32, 16 wide; text from 50.
    TreeRowContent& deep = TreeContentOf(*rig.view, 2);
    Rect const content = deep.GetContentBounds();
    // Depth 2 times the indent of 16 gives 32. The arrow ends at 48 and the text starts two points
    // further on. Positions are taken relative to the content bounds, so an inset of those bounds
    // does not matter.
    EXPECT_EQ(deep.GetArrow()->GetX() - content.x, 32.0f);
    EXPECT_EQ(deep.GetArrow()->GetSize().x, 16.0f);
    EXPECT_EQ(deep.GetLabel()->GetX() - content.x, 50.0f);
    // A leaf's arrow is invisible but keeps its 16 points, so texts at the same depth line up
    // whether or not their rows have children.
    EXPECT_FALSE(deep.GetArrow()->IsVisible());
    EXPECT_TRUE(TreeContentOf(*rig.view, 0).GetArrow()->IsVisible());
    EXPECT_TRUE(TreeContentOf(*rig.view, 0).GetArrow()->IsExpanded());
    // With an icon: icon at 50, text from 70; then without, hidden again.
    rig.model.SetIcon(rig.a1a, u8"folder.png", u8"folder");
    rig.rig.root->UpdateLayout();
    // Fetched again after the layout instead of reusing the earlier reference, as the model change
    // may have given the item another row.
    TreeRowContent& iconic = TreeContentOf(*rig.view, 2);
    ASSERT_NE(iconic.GetIcon(), nullptr);
    EXPECT_EQ(iconic.GetIcon()->GetX() - iconic.GetContentBounds().x, 50.0f);
    EXPECT_EQ(iconic.GetLabel()->GetX() - iconic.GetContentBounds().x, 70.0f);
    EXPECT_TRUE(iconic.GetIcon()->HasClass(u8"folder"));
    iconic.SetIcon(u8"", u8"", 16.0f);
    // Applies the new icon state to the places of the children directly, without a layout of the
    // whole tree.
    iconic.ArrangeAgain();
    // The icon node is kept and only taken out of display, so GetIcon still returns it while the
    // text moves back from 70 to 50.
    EXPECT_FALSE(iconic.GetIcon()->IsDisplayed());
    EXPECT_EQ(iconic.TextStart(), 50.0f);
}

TEST(TreeRows, RowClassesReplaceTheLastOnes)
{
    TreeRowContent content;
    // The names are split at spaces; the leading, doubled and trailing ones must not yield classes
    // or spoil the names.
    content.SetRowClasses(u8" warm  bright ");
    EXPECT_TRUE(content.HasClass(u8"warm"));
    EXPECT_TRUE(content.HasClass(u8"bright"));
    content.SetRowClasses(u8"");
    EXPECT_FALSE(content.HasClass(u8"warm"));
    EXPECT_FALSE(content.HasClass(u8"bright"));
}

TEST(TreeRows, PressingTheArrowTogglesWithoutSelecting)
{
    TreeRig rig;
    TreeArrow* const arrow = TreeContentOf(*rig.view, 0).GetArrow();
    MouseEvent press(EventType::MouseDown, arrow, {4.0f, 4.0f}, MouseButton::Left, 0);
    arrow->OnMouseDown(press);
    // The arrow stops the press, and the selection stays at -1: opening a row by its arrow does
    // not select it.
    EXPECT_TRUE(press.m_stopped);
    EXPECT_TRUE(rig.view->IsItemExpanded(0));
    EXPECT_EQ(rig.view->GetSelectedItem(), -1);
    // The click that follows a press is stopped as well but must not toggle a second time, or the
    // row would close again at once. The last check of the test confirms that it is still open.
    MouseEvent click(EventType::Click, arrow, {4.0f, 4.0f}, MouseButton::Left, 0);
    arrow->OnMouseClick(click);
    EXPECT_TRUE(click.m_stopped);
    // Only the left button belongs to the arrow; a right press goes on unstopped and toggles
    // nothing.
    MouseEvent right(EventType::MouseDown, arrow, {4.0f, 4.0f}, MouseButton::Right, 0);
    arrow->OnMouseDown(right);
    EXPECT_FALSE(right.m_stopped);
    EXPECT_TRUE(rig.view->IsItemExpanded(0));
}

TEST(TreeRows, MarkupItemsBecomeTheViewsOwnTree)
{
    // The tags have to be registered before the loader can resolve them through the element set.
    RegisterGuiElements();
    ElementSet const elements = ElementSet::All();
    MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr, LengthContext{16.0f, 16.0f, 0.0f, 0.0f});
    core::RefPtr<Node> made = loader.LoadFromString(
        u8"<TreeView><TreeItem text=\"root\" expanded=\"true\"><TreeItem text=\"one\"/>"
        u8"<TreeItem text=\"two\" icon-class=\"leaf\"/><Label text=\"dropped\"/></TreeItem></TreeView>");
    ASSERT_TRUE(made);
    auto& view = static_cast<TreeView&>(*made);
    ASSERT_NE(view.GetOwnModel(), nullptr);
    // Items written in markup go into a model the view makes for itself, and that model is
    // attached like any other.
    EXPECT_EQ(view.GetModel(), view.GetOwnModel());
    // The root is marked expanded, so its two items show at depth 1. The Label is not a TreeItem
    // and adds no row.
    ASSERT_EQ(view.ItemCount(), 3);
    EXPECT_EQ(view.ItemDepth(1), 1);
    EXPECT_EQ(view.ItemDepth(2), 1);
    EXPECT_EQ(view.GetOwnModel()->Data(view.ItemToModelIndex(2), ModelRole::Display).ToString(), core::String(u8"two"));
    // An icon class without an icon is ignored.
    EXPECT_TRUE(view.GetOwnModel()->Data(view.ItemToModelIndex(2), ModelRole::IconClass).ToString().IsEmpty());
    // TreeItem elements turn into model nodes and do not stay behind as child nodes of the view.
    EXPECT_EQ(view.ChildCount(), 0u);
}

} // namespace
} // namespace foundation::gui
