// The list box: items texts, selection by index with its callables, keys,
// scrolling to the selected row, rows leaving through the node tree,
// activation, item heights and the selection part style.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Widgets/ListBox.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace foundation::gui
{
namespace
{

// Copies the rows' texts by length, not up to a terminator, and keeps empty rows, so they count in
// comparisons.
std::vector<std::string> ListBoxRows(ListBox const& box)
{
    std::vector<std::string> rows;
    for (u64 i = 0; i < box.ItemCount(); ++i)
        rows.emplace_back(reinterpret_cast<char const*>(box.GetItem(i).Data()), box.GetItem(i).Size());
    return rows;
}

// A list box of `height` points in a dispatcher's root.
struct ListBoxRig
{
    // The root is 100 points taller than the list box, so the box gets its full height. Both
    // callbacks write to one log, which lets tests check the order of selections and activations
    // as well as their number.
    explicit ListBoxRig(float height = 60.0f) : rig(200.0f, height + 100.0f)
    {
        box = core::MakeRef<ListBox>(core::DefaultAllocator());
        // Starts from the box's own layout style and changes just the size, keeping the settings
        // the list box gave itself.
        LayoutStyle style = box->GetLayoutStyle();
        style.width = LayoutLength::Points(200.0f);
        style.height = LayoutLength::Points(height);
        box->SetLayoutStyle(style);
        rig.root->AddChild(box.Get());
        box->SetOnSelectionChanged([this](int index) { log.push_back("selection " + std::to_string(index)); });
        box->SetOnItemActivated([this](int index) { log.push_back("activated " + std::to_string(index)); });
    }
    // Appends rows without clearing the old ones, then lays out so that they have positions for
    // scrolling and clicks.
    void Fill(int count)
    {
        for (int i = 0; i < count; ++i)
            box->AddItem(core::StringView(u8"row"));
        rig.root->UpdateLayout();
    }
    // Lays out first, since a key may scroll to a row, then calls the handler directly with the
    // box as target. Returns whether the box stopped the event, meaning it handled the key.
    bool Key(KeyCode key)
    {
        rig.root->UpdateLayout();
        KeyEvent event(EventType::KeyDown, box.Get(), static_cast<u32>(key), 0);
        box->OnKeyDown(event);
        return event.m_stopped;
    }

    testing::DispatcherRig rig;
    core::RefPtr<ListBox> box;
    std::vector<std::string> log;
};

// Checks the defaults and the type chain, in which a row is itself a kind of label.
TEST(ListBox, ANewListBoxIsEmptyFocusableAndTagged)
{
    ListBox box;
    EXPECT_EQ(box.ItemCount(), 0u);
    EXPECT_EQ(box.GetItemHeight(), 24.0f);
    EXPECT_EQ(box.GetSelectedIndex(), -1);
    EXPECT_EQ(box.GetTag(), core::StringView(u8"listbox"));
    EXPECT_TRUE(box.IsTabFocusable());
    EXPECT_EQ(&box.GetType(), &ListBox::StaticType());
    EXPECT_EQ(ListBox::StaticType().base, &UIWidget::StaticType());
    EXPECT_EQ(ListBoxItem::StaticType().base, &Label::StaticType());
    // Asking for a row past the end gives an empty text, here on a list with no rows.
    EXPECT_TRUE(box.GetItem(0).IsEmpty());
}

// Texts are split at '|' and trimmed. An empty piece between separators is a row, but nothing
// after the last separator is, so "a|b|" gives two rows and "a||b" three.
TEST(ListBox, ItemsTextsGiveTheirRowsAndJoinBack)
{
    ListBox box;
    box.SetItemsText(core::String(u8""));
    EXPECT_TRUE(ListBoxRows(box).empty());
    box.SetItemsText(core::String(u8"a|b|"));
    EXPECT_EQ(ListBoxRows(box), (std::vector<std::string>{"a", "b"}));
    // Joining puts separators between rows and none at the end, so the trailing one from the input
    // does not come back.
    EXPECT_EQ(box.GetItemsText(), core::String(u8"a|b"));
    box.SetItemsText(core::String(u8"a||b"));
    EXPECT_EQ(ListBoxRows(box), (std::vector<std::string>{"a", "", "b"}));
    box.SetItemsText(core::String(u8" a | b "));
    EXPECT_EQ(ListBoxRows(box), (std::vector<std::string>{"a", "b"}));
    // The empty piece before the separator counts and the one after it does not, which makes one
    // empty row.
    box.SetItemsText(core::String(u8"|"));
    EXPECT_EQ(ListBoxRows(box), (std::vector<std::string>{""}));
    EXPECT_EQ(box.GetItemNode(0)->GetTag(), core::StringView(u8"listboxitem"));
    EXPECT_EQ(box.GetItemNode(0)->GetParent(), &box);
    box.Clear();
    EXPECT_EQ(box.GetItemsText(), core::String(u8""));
    EXPECT_EQ(box.ChildCount(), 0u);
}

// Setting a new valid index calls back. A repeated or out-of-range index does not, nor does a
// selection lost because the rows were replaced or cleared.
TEST(ListBox, SelectionCallsBackOnlyOnChangesMadeBySetSelectedIndex)
{
    ListBoxRig rig;
    rig.Fill(3);
    rig.box->SetSelectedIndex(1);
    EXPECT_TRUE(rig.box->GetItemNode(1)->IsSelectedRow());
    // With three rows the valid values are -1 to 2. The repeat, the index one past the end and -2
    // all leave row 1 selected and the log unchanged.
    rig.box->SetSelectedIndex(1);
    rig.box->SetSelectedIndex(3);
    rig.box->SetSelectedIndex(-2);
    EXPECT_EQ(rig.box->GetSelectedIndex(), 1);
    // -1 is a real value that deselects, so unlike -2 it is reported.
    rig.box->SetSelectedIndex(-1);
    EXPECT_FALSE(rig.box->GetItemNode(1)->IsSelectedRow());
    EXPECT_EQ(rig.log, (std::vector<std::string>{"selection 1", "selection -1"}));
    rig.box->SetSelectedIndex(2);
    rig.log.clear();
    // Replacing the rows drops the selection silently; the log holds nothing from this step.
    rig.box->SetItemsText(core::String(u8"x|y"));
    EXPECT_EQ(rig.box->GetSelectedIndex(), -1);
    rig.box->SetSelectedIndex(0);
    rig.box->Clear();
    EXPECT_EQ(rig.box->GetSelectedIndex(), -1);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"selection 0"}));
}

TEST(ListBox, SelectingScrollsTheRowIntoView)
{
    ListBoxRig rig(60.0f);
    rig.Fill(10);
    // The offsets below assume the full 60 points are visible, so the test stops here if they are
    // not.
    ASSERT_EQ(rig.box->GetContentBounds().height, 60.0f);
    rig.box->SetSelectedIndex(5);
    // Rows are 24 high, so row 5 ends at 6 * 24 = 144. Bringing that edge to the bottom of the
    // 60-point view takes an offset of 144 - 60 = 84.
    EXPECT_EQ(rig.box->GetScrollOffset().y, 84.0f);
    rig.box->SetSelectedIndex(0);
    EXPECT_EQ(rig.box->GetScrollOffset().y, 0.0f);
    // A row already in view leaves the offset alone.
    rig.box->SetSelectedIndex(1);
    EXPECT_EQ(rig.box->GetScrollOffset().y, 0.0f);
}

// A move that cannot go further is left unhandled, so the key can serve something else. Home and
// End count as handled even in an empty list.
TEST(ListBox, KeysMoveTheSelectionAndReportWhatTheyHandled)
{
    ListBoxRig rig;
    EXPECT_TRUE(rig.Key(KeyCode::Home));
    EXPECT_TRUE(rig.Key(KeyCode::End));
    EXPECT_FALSE(rig.Key(KeyCode::Down));
    EXPECT_EQ(rig.box->GetSelectedIndex(), -1);
    rig.Fill(4);
    // With nothing selected Up has nowhere to go, while Down steps from -1 to row 0.
    EXPECT_FALSE(rig.Key(KeyCode::Up));
    EXPECT_TRUE(rig.Key(KeyCode::Down));
    EXPECT_EQ(rig.box->GetSelectedIndex(), 0);
    EXPECT_FALSE(rig.Key(KeyCode::Up));
    EXPECT_TRUE(rig.Key(KeyCode::End));
    EXPECT_EQ(rig.box->GetSelectedIndex(), 3);
    EXPECT_FALSE(rig.Key(KeyCode::Down));
    EXPECT_TRUE(rig.Key(KeyCode::Up));
    EXPECT_EQ(rig.box->GetSelectedIndex(), 2);
    EXPECT_TRUE(rig.Key(KeyCode::Home));
    EXPECT_EQ(rig.box->GetSelectedIndex(), 0);
    // Enter is not handled here even with a row selected; activation goes through HandleActivate.
    EXPECT_FALSE(rig.Key(KeyCode::Enter));
    // A key aimed at a row is not the list box's.
    KeyEvent event(EventType::KeyDown, rig.box->GetItemNode(1), static_cast<u32>(KeyCode::Down), 0);
    rig.box->OnKeyDown(event);
    EXPECT_FALSE(event.m_stopped);
    EXPECT_EQ(rig.box->GetSelectedIndex(), 0);
}

TEST(ListBox, ClicksSelectThenActivateAndActivationNeedsASelection)
{
    ListBoxRig rig;
    rig.Fill(3);
    EXPECT_FALSE(rig.box->HandleActivate());
    // Sends the click to the row, not the list box, so the test also covers the row passing it on
    // to its owner.
    auto click = [&](u64 row)
    {
        MouseEvent event(EventType::Click, rig.box->GetItemNode(row), {1.0f, 1.0f}, MouseButton::Left, 0);
        rig.box->GetItemNode(row)->OnMouseClick(event);
        return event.m_stopped;
    };
    EXPECT_TRUE(click(2));
    EXPECT_TRUE(click(2));
    EXPECT_TRUE(rig.box->HandleActivate());
    // The first click logs a selection and then an activation. The second finds row 2 already
    // selected and just activates, and HandleActivate adds the last entry.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"selection 2", "activated 2", "activated 2", "activated 2"}));
}

// Rows can leave by RemoveChild, by Clear or by the list box being destroyed. The references held
// outside the inner scope keep one row of each sort alive, and a click on it must not reach the
// former owner.
TEST(ListBox, RowsThatOutliveTheirListBoxOrLeaveItNoLongerReachIt)
{
    core::RefPtr<ListBoxItem> removed;
    core::RefPtr<ListBoxItem> cleared;
    core::RefPtr<ListBoxItem> orphaned;
    {
        ListBoxRig rig;
        rig.Fill(3);
        removed = rig.box->GetItemNode(0);
        rig.box->RemoveChild(removed.Get());
        // Row 0 is now the former row 1, as the removal above moved the rest up.
        cleared = rig.box->GetItemNode(0);
        rig.box->Clear();
        // Refills the cleared list so that one row is still attached when the scope ends.
        rig.Fill(2);
        orphaned = rig.box->GetItemNode(1);
        rig.log.clear();
        for (ListBoxItem* row : {removed.Get(), cleared.Get()})
        {
            MouseEvent event(EventType::Click, row, {1.0f, 1.0f}, MouseButton::Left, 0);
            row->OnMouseClick(event);
        }
        EXPECT_TRUE(rig.log.empty());
        EXPECT_EQ(rig.box->GetSelectedIndex(), -1);
    }
    // The list box is gone; a click on its row stays inside the row.
    MouseEvent event(EventType::Click, orphaned.Get(), {1.0f, 1.0f}, MouseButton::Left, 0);
    orphaned->OnMouseClick(event);
    EXPECT_TRUE(event.m_stopped);
}

TEST(ListBox, RowsLeavingThroughTheNodeTreeRenumberAndMoveTheSelection)
{
    ListBoxRig rig;
    rig.box->SetItemsText(core::String(u8"a|b|c|d"));
    rig.box->SetSelectedIndex(2);
    rig.log.clear();
    // A row above the selected one: the selection follows its row.
    rig.box->RemoveChild(rig.box->GetItemNode(0));
    EXPECT_EQ(ListBoxRows(*rig.box), (std::vector<std::string>{"b", "c", "d"}));
    // Row "c" was at 2 and moves to 1 when "a" goes. The index follows the row, so the same text
    // stays selected.
    EXPECT_EQ(rig.box->GetSelectedIndex(), 1);
    EXPECT_EQ(rig.box->GetItemNode(2)->GetIndex(), 2);
    // The selected row itself: nothing is selected and the rows after it renumber.
    rig.box->RemoveChild(rig.box->GetItemNode(1));
    EXPECT_EQ(rig.box->GetSelectedIndex(), -1);
    EXPECT_EQ(ListBoxRows(*rig.box), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(rig.box->GetItemNode(1)->GetIndex(), 1);
    // Neither the shifted index nor the lost selection was reported through the callback.
    EXPECT_TRUE(rig.log.empty());
    // A child not added as an item never becomes one.
    rig.box->AddChild(core::MakeRef<Label>(core::DefaultAllocator()).Get());
    // Counts items and not children, so the plain label is left out although it is in the tree.
    EXPECT_EQ(rig.box->ItemCount(), 2u);
}

TEST(ListBox, ItemHeightsApplyToRowsAddedBeforeAndAfter)
{
    ListBoxRig rig(200.0f);
    rig.box->AddItem(core::StringView(u8"before"));
    rig.box->SetItemHeight(0.5f);
    // Heights below one point are raised to one.
    EXPECT_EQ(rig.box->GetItemHeight(), 1.0f);
    rig.box->SetItemHeight(std::numeric_limits<float>::quiet_NaN());
    // NaN is not stored; the height still reads one.
    EXPECT_EQ(rig.box->GetItemHeight(), 1.0f);
    rig.box->SetItemHeight(30.0f);
    rig.box->AddItem(core::StringView(u8"after"));
    rig.rig.root->UpdateLayout();
    EXPECT_EQ(rig.box->GetItemNode(0)->GetLayoutStyle().height.value, 30.0f);
    EXPECT_EQ(rig.box->GetItemNode(1)->GetLayoutStyle().height.value, 30.0f);
    // The second row starts where the first ends, which shows that the row added earlier took the
    // new height in layout too.
    EXPECT_EQ(rig.box->GetItemNode(1)->GetY(), 30.0f);
    EXPECT_EQ(rig.box->GetItemNode(1)->GetSize().y, 30.0f);
}

TEST(ListBox, TheSelectionPartAndTextStyleReachEveryRow)
{
    ListBox box;
    // The list box offers a single part for styling, the selection, whose colour its rows use as
    // their highlight.
    core::Array<core::String> parts;
    box.CollectStyleParts(parts);
    ASSERT_EQ(parts.Size(), 1u);
    EXPECT_EQ(parts[0], core::String(u8"selection"));
    box.SetItemsText(core::String(u8"a|b"));
    EXPECT_EQ(box.GetItemNode(0)->GetHighlightColor(), core::Color(0.24f, 0.40f, 0.62f, 1.0f));
    box.SetTextColor(core::Color(1.0f, 0.0f, 0.0f, 1.0f));
    // Called by hand to pass the new colour on to rows that already exist.
    box.OnTextStyleChange();
    EXPECT_EQ(box.GetItemNode(1)->GetTextStyle().Color, core::Color(1.0f, 0.0f, 0.0f, 1.0f));
    // There is no expectation after these calls: an unknown part name and the known one both just
    // have to return normally.
    box.OnPartStyleChange(u8"other");
    box.OnPartStyleChange(u8"selection");
}

} // namespace
} // namespace foundation::gui
