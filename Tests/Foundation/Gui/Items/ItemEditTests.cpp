// In-place editing of item views: refusals without side effects, the field
// over its cell with the text selected and focused, commits by Enter and by
// focus loss, refused commits, Escape, rows that go away or scroll out, a
// table cell's place, and the script method.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Items/ListView.h"
#include "Foundation/Gui/Items/TableModel.h"
#include "Foundation/Gui/Items/TableView.h"
#include "Foundation/Gui/Widgets/TextField.h"
#include "ItemModelTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{

using testing::ModelString;

// The size bounds the copy, so a view without a terminator is read correctly. The cast only
// relabels UTF-8 bytes as char, which lets gtest print them when a comparison fails.
std::string EditText(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// An editable list of "item 0" ... in a 200 x 240 view (24-point rows),
// beside a focusable button that takes the focus away; the callables log.
struct EditRig
{
    // Fills the model before binding it and lays out last, so that the first rows exist when a
    // test calls BeginEdit. The cancel callback captures this, so a rig has to stay where it was
    // constructed.
    explicit EditRig(int count = 5) : rig(200.0f, 300.0f)
    {
        core::Array<core::String> items;
        for (int i = 0; i < count; ++i)
            items.PushBack(ModelString(("item " + std::to_string(i)).c_str()));
        model.SetItems(std::move(items));
        model.SetEditable(true);
        view = core::MakeRef<ListView>(core::DefaultAllocator());
        LayoutStyle style = view->GetLayoutStyle();
        style.width = LayoutLength::Points(200.0f);
        style.height = LayoutLength::Points(240.0f);
        view->SetLayoutStyle(style);
        rig.root->AddChild(view.Get());
        other = core::MakeRef<UIWidget>(core::DefaultAllocator());
        other->SetTabFocusable(true);
        rig.root->AddChild(other.Get());
        view->SetModel(&model);
        view->SetOnEditCancel([this](ModelIndex const& index)
                              { log.push_back("cancel " + std::to_string(index.row)); });
        rig.root->UpdateLayout();
    }
    // Members die in reverse order, so model goes before rig, whose tree the view was added to.
    // Unbinding here, while model and log are both alive, keeps the view from holding a pointer to
    // a dead model.
    ~EditRig() { view->SetModel(nullptr); }
    std::string Item(u64 row) const { return EditText(model.ItemAt(row)); }
    // GetEditor is null until an edit has created the field, so this may be called only after a
    // BeginEdit that succeeded. Once created, the field can still be reached after the edit has
    // ended.
    TextField& Editor() const { return *view->GetEditor(); }
    // True when the key reached the view and it handled the key.
    bool Key(KeyCode key, Node* target)
    {
        // Laying out first applies pending scrolls and row changes, so the key meets the rows a
        // user would see. The event then goes straight to the view and not through the dispatcher;
        // target alone says whether it is aimed at the view or at the field.
        rig.root->UpdateLayout();
        KeyEvent event(EventType::KeyDown, target, static_cast<u32>(key), 0);
        view->OnKeyDown(event);
        return event.m_stopped;
    }

    testing::DispatcherRig rig;
    StringListModel model;
    core::RefPtr<ListView> view;
    core::RefPtr<UIWidget> other;
    std::vector<std::string> log;
};

TEST(ItemEdit, RefusedStartsLeaveNoTrace)
{
    struct Case
    {
        // Names the case in failure messages through SCOPED_TRACE. The rig has five items, 0 to 4,
        // so -1 and 5 are the nearest refusals on either side.
        char const* name;
        int item;
        bool editable;
        bool vetoed;
    };
    for (Case const& c : {Case{"below the first item", -1, true, false}, Case{"past the last item", 5, true, false},
                          Case{"a model that does not edit", 1, false, false}, Case{"a veto", 1, true, true}})
    {
        SCOPED_TRACE(c.name);
        EditRig rig;
        rig.model.SetEditable(c.editable);
        // The veto is installed for its own case only, so the other cases must be refused for the
        // reason they name.
        if (c.vetoed)
            rig.view->SetOnEditBegin([](ModelIndex const&) { return false; });
        EXPECT_FALSE(rig.view->BeginEdit(c.item, 0));
        EXPECT_FALSE(rig.view->IsEditing());
        // A null editor shows that the refusal comes before the field is made, not that a field
        // was made and then hidden.
        EXPECT_EQ(rig.view->GetEditor(), nullptr);
    }
    EditRig rig;
    rig.view->SetModel(nullptr);
    EXPECT_FALSE(rig.view->BeginEdit(0, 0)) << "no model";
    // F2 on an item the model does not let edit stays unhandled.
    EditRig fixed;
    fixed.model.SetEditable(false);
    fixed.view->SetSelectedItem(2);
    // The key is computed as F1 plus one, which relies on the function keys having consecutive
    // codes. The selected item, 2, is the one F2 would edit.
    EXPECT_FALSE(fixed.Key(static_cast<KeyCode>(static_cast<u32>(KeyCode::F1) + 1), fixed.view.Get()));
    EXPECT_FALSE(fixed.view->IsEditing());
    // With no edit open there is nothing to refuse, so EndEdit answers true and a caller that must
    // close an edit before going on may proceed.
    EXPECT_TRUE(fixed.view->EndEdit(true)) << "nothing open";
}

TEST(ItemEdit, F2OpensTheFieldOverTheRowAndEnterCommits)
{
    EditRig rig;
    rig.view->SetSelectedItem(2);
    EXPECT_TRUE(rig.Key(static_cast<KeyCode>(static_cast<u32>(KeyCode::F1) + 1), rig.view.Get()));
    ASSERT_TRUE(rig.view->IsEditing());
    // The view keeps its field between edits, so this reference stays good after the commit and
    // can be compared with the field of the next edit.
    TextField& editor = rig.Editor();
    ItemRow* const row = rig.view->RowForItem(2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(editor.GetParent(), row);
    EXPECT_TRUE(editor.HasClass(u8"editor"));
    EXPECT_TRUE(editor.IsDisplayed());
    EXPECT_EQ(EditText(editor.GetText()), "item 2");
    EXPECT_EQ(EditText(editor.SelectedText()), "item 2") << "all of it selected";
    EXPECT_EQ(rig.rig.dispatcher.GetFocusNode(), &editor);
    // The field is a child of the row, so its position and the row's content bounds are in the
    // same coordinates and can be compared directly.
    Rect const content = row->GetContentBounds();
    EXPECT_EQ(editor.GetX(), content.x);
    EXPECT_EQ(editor.GetSize().x, content.width);
    EXPECT_EQ(rig.view->EditedIndex(), rig.view->ItemToModelIndex(2));
    EXPECT_FALSE(row->GetContent()->IsVisible()) << "the field covers the row's label";

    // Keys aimed at the field are the field's, but for Escape.
    EXPECT_FALSE(rig.Key(KeyCode::Down, &editor));
    // Had the view acted on Down, the selection would have moved from 2 to 3 under the open field.
    EXPECT_EQ(rig.view->GetSelectedItem(), 2);
    editor.SetText(u8"renamed");
    // Submit is called directly in place of an Enter key event, so this checks what the view does
    // with a submission and not how the field reads keys.
    editor.Submit();
    EXPECT_FALSE(rig.view->IsEditing());
    // No commit callback is set here, so the view writes the text to the model without asking
    // anyone.
    EXPECT_EQ(rig.Item(2), "renamed");
    EXPECT_FALSE(editor.IsDisplayed());
    EXPECT_TRUE(row->GetContent()->IsVisible());
    EXPECT_EQ(editor.GetParent(), row) << "the field stays with its last row";
    // Focus returns to the view after a submission, so arrow keys work on the list again at once.
    EXPECT_EQ(rig.rig.dispatcher.GetFocusNode(), rig.view.Get());
    // The log records cancels only; a commit must not also report one.
    EXPECT_TRUE(rig.log.empty());

    // The next edit reuses the one field.
    ASSERT_TRUE(rig.view->BeginEdit(4, 0));
    // Comparing addresses proves that the same field was moved from row 2 to row 4. Code that
    // holds the field must not take it as tied to one item.
    EXPECT_EQ(&rig.Editor(), &editor);
    EXPECT_EQ(editor.GetParent(), rig.view->RowForItem(4));
    (void)rig.view->EndEdit(false);
}

TEST(ItemEdit, ARefusedCommitStaysOpenMarkedInvalidAndEscapeCancels)
{
    EditRig rig;
    std::vector<std::string> offered;
    // Records each text it is offered and refuses only "bad", so the test can count commit
    // attempts as well as see their outcome.
    rig.view->SetOnEditCommit(
        [&](ModelIndex const&, core::StringView text)
        {
            offered.push_back(EditText(text));
            return text != core::StringView(u8"bad");
        });
    ASSERT_TRUE(rig.view->BeginEdit(1, 0));
    rig.Editor().SetText(u8"bad");
    rig.Editor().Submit();
    EXPECT_TRUE(rig.view->IsEditing());
    EXPECT_TRUE(rig.Editor().HasClass(u8"invalid"));
    EXPECT_EQ(EditText(rig.Editor().GetText()), "bad");
    // The callback is asked before the model is written, so a refusal leaves the old value in
    // place and there is nothing to undo.
    EXPECT_EQ(rig.Item(1), "item 1");
    // Another cell cannot open while this commit is refused.
    EXPECT_FALSE(rig.view->BeginEdit(3, 0));
    // BeginEdit first tries to commit the open edit. As that is refused, the field must stay with
    // row 1 and not move to row 3.
    EXPECT_EQ(rig.Editor().GetParent(), rig.view->RowForItem(1));
    // Escape aimed at the field cancels; the model keeps its value.
    EXPECT_TRUE(rig.Key(KeyCode::Escape, &rig.Editor()));
    EXPECT_FALSE(rig.view->IsEditing());
    EXPECT_EQ(rig.Item(1), "item 1");
    EXPECT_EQ(rig.log, (std::vector<std::string>{"cancel 1"}));
    // The first "bad" comes from Submit and the second from BeginEdit(3, 0) trying to close the
    // open edit. Escape adds no third entry, because a cancel does not offer the text.
    EXPECT_EQ(offered, (std::vector<std::string>{"bad", "bad"}));
    // The next edit starts clean.
    ASSERT_TRUE(rig.view->BeginEdit(3, 0));
    // The field is reused, so the mark left by the refused commit has to be taken off before the
    // field shows another item.
    EXPECT_FALSE(rig.Editor().HasClass(u8"invalid"));
    (void)rig.view->EndEdit(false);
}

TEST(ItemEdit, LosingTheFocusCommitsOrElseCancels)
{
    for (bool const refuse : {false, true})
    {
        SCOPED_TRACE(refuse ? "refused" : "accepted");
        EditRig rig;
        // Returning true does not store anything by itself. The accepted run still finds "typed"
        // in the model, so the view does the writing once the callback agrees.
        rig.view->SetOnEditCommit([&](ModelIndex const&, core::StringView) { return !refuse; });
        ASSERT_TRUE(rig.view->BeginEdit(0, 0));
        rig.Editor().SetText(u8"typed");
        // No layout runs between this call and the checks, so the edit has to end during the focus
        // change itself.
        rig.rig.dispatcher.SetFocusNode(rig.other.Get());
        EXPECT_FALSE(rig.view->IsEditing());
        EXPECT_EQ(rig.Item(0), refuse ? "item 0" : "typed");
        // Unlike a refused Submit, a refused commit on focus loss cannot leave the field open, as
        // the user has already gone elsewhere; it falls back to a cancel, which is logged.
        EXPECT_EQ(rig.log, refuse ? std::vector<std::string>{"cancel 0"} : std::vector<std::string>{});
        // After Submit the view takes the focus back. Doing the same here would steal it from the
        // widget the user has just chosen.
        EXPECT_EQ(rig.rig.dispatcher.GetFocusNode(), rig.other.Get()) << "the focus stays where it went";
    }
}

TEST(ItemEdit, RowsThatGoAwayEndTheEdit)
{
    // Removing the edited row, or a reset without it: closed, nothing called.
    for (bool const reset : {false, true})
    {
        SCOPED_TRACE(reset ? "reset" : "removed");
        EditRig rig;
        ASSERT_TRUE(rig.view->BeginEdit(2, 0));
        rig.Editor().SetText(u8"lost");
        if (reset)
            rig.model.SetItems(core::Array<core::String>());
        else
            rig.model.RemoveItem(2);
        // Checked without a layout in between: the edit closes on the model's notification, before
        // anything could commit "lost" to whichever item now has that row number.
        EXPECT_FALSE(rig.view->IsEditing());
        EXPECT_TRUE(rig.log.empty());
    }
    // A row above the edited one goes: the edit follows its row.
    EditRig moved;
    ASSERT_TRUE(moved.view->BeginEdit(3, 0));
    moved.model.RemoveItem(0);
    moved.rig.root->UpdateLayout();
    ASSERT_TRUE(moved.view->IsEditing());
    // Removing row 0 shifts "item 3" from row 3 to row 2, and the edited index has to shift with
    // it. With a stale 3 the commit would go to "item 4".
    EXPECT_EQ(moved.view->EditedIndex().row, 2);
    moved.Editor().SetText(u8"kept");
    moved.Editor().Submit();
    EXPECT_EQ(moved.Item(2), "kept");
}

TEST(ItemEdit, AFarItemScrollsIntoViewAndScrollingItAwayCommits)
{
    // At 24 points a row, item 900 starts at 21600 points while the view shows 240, so BeginEdit
    // has to scroll and get a row made before it can place the field.
    EditRig rig(1000);
    ASSERT_TRUE(rig.view->BeginEdit(900, 0));
    EXPECT_GT(rig.view->GetScrollOffset().y, 0.0f);
    ItemRow* const row = rig.view->RowForItem(900);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(rig.Editor().GetParent(), row);
    rig.Editor().SetText(u8"far");
    rig.view->SetScrollOffset(core::Float2(0.0f, 0.0f));
    rig.rig.root->UpdateLayout();
    // Rows exist only around the visible part, so scrolling to the top leaves item 900 without
    // one. The edit has to be settled while the field still has its row.
    EXPECT_EQ(rig.view->RowForItem(900), nullptr);
    EXPECT_FALSE(rig.view->IsEditing());
    EXPECT_EQ(rig.Item(900), "far");

    // A refused commit on the way out cancels: no edit stays in a hidden row.
    ASSERT_TRUE(rig.view->BeginEdit(950, 0));
    // Installed while the edit is already open, to show that the callback in force at the time of
    // the commit decides.
    rig.view->SetOnEditCommit([](ModelIndex const&, core::StringView) { return false; });
    rig.view->SetScrollOffset(core::Float2(0.0f, 0.0f));
    rig.rig.root->UpdateLayout();
    EXPECT_FALSE(rig.view->IsEditing());
    // Only the refused edit of item 950 is logged; the accepted one of item 900 left no cancel
    // behind.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"cancel 950"}));
}

TEST(ItemEdit, ATableEditsOneCellAndItsModelReadsTheText)
{
    testing::DispatcherRig rig(400.0f, 300.0f);
    auto table = core::MakeRef<TableView>(core::DefaultAllocator());
    LayoutStyle style = table->GetLayoutStyle();
    style.width = LayoutLength::Points(240.0f);
    style.height = LayoutLength::Points(200.0f);
    table->SetLayoutStyle(style);
    rig.root->AddChild(table.Get());
    table->SetColumnsText(core::String(u8"Name|Count|Note"));
    // The widths add up to the table's 240 points, so the columns start at 0, 100 and 180. Column
    // 2 therefore spans 180 to 240, the numbers checked below.
    table->SetColumnWidthsText(core::String(u8"100px 80px 60px"));
    table->GetOwnModel()->AddRow(table->ParseCells(core::String(u8"a|1|x")));
    table->GetOwnModel()->AddRow(table->ParseCells(core::String(u8"b|2|y")));
    rig.root->UpdateLayout();
    EXPECT_FALSE(table->BeginEdit(0, 2)) << "not editable yet";
    table->SetEditable(true);
    ASSERT_TRUE(table->BeginEdit(1, 2));
    TextField& editor = *table->GetEditor();
    EXPECT_EQ(EditText(editor.GetText()), "y");
    // EditRect is relative to the row, as is the field's position, so both must give 180 and 60.
    Rect const cell = table->EditRect(*table->RowForItem(1), 2);
    EXPECT_EQ(cell.x, 180.0f);
    EXPECT_EQ(cell.width, 60.0f);
    EXPECT_EQ(editor.GetX(), 180.0f);
    EXPECT_EQ(editor.GetSize().x, 60.0f);
    // The cast relies on a table's rows holding TableRowContent. Only the edited cell is hidden;
    // its neighbours in the row stay readable.
    auto& cells = static_cast<TableRowContent&>(*table->RowForItem(1)->GetContent());
    EXPECT_FALSE(cells.CellAt(2)->IsVisible()) << "the edited cell is covered";
    EXPECT_TRUE(cells.CellAt(1)->IsVisible());
    editor.SetText(u8"z");
    editor.Submit();
    EXPECT_TRUE(cells.CellAt(2)->IsVisible());
    EXPECT_EQ(table->GetOwnModel()->Cell(1, 2).ToString(), core::String(u8"z"));

    // A number cell refuses words: the edit stays open, marked invalid.
    ASSERT_TRUE(table->BeginEdit(0, 1));
    editor.SetText(u8"many");
    // EndEdit returns false and keeps the edit open, so the next text is typed into the same edit
    // without another BeginEdit.
    EXPECT_FALSE(table->EndEdit(true));
    EXPECT_TRUE(editor.HasClass(u8"invalid"));
    editor.SetText(u8"7");
    EXPECT_TRUE(table->EndEdit(true));
    EXPECT_EQ(table->GetOwnModel()->Cell(0, 1).ToString(), core::String(u8"7"));
}

TEST(ItemEdit, AFieldKeptAfterItsViewNoLongerReachesIt)
{
    // Declared outside the inner scope, so this reference keeps the field alive after the rig and
    // its view are gone.
    core::RefPtr<TextField> editor;
    {
        EditRig rig;
        ASSERT_TRUE(rig.view->BeginEdit(1, 0));
        editor = rig.view->GetEditor();
        ASSERT_TRUE(rig.view->EndEdit(false));
    }
    editor->SetText(u8"late");
    // Submitting now must not call into the destroyed view, so whatever the view hooked to the
    // field has to be cut when the view goes.
    editor->Submit();
    EXPECT_EQ(EditText(editor->GetText()), "late");
}

} // namespace
} // namespace foundation::gui
