// In-place editing of item views: one text field per view, made on the first
// edit, moved into the row being edited and hidden between edits. The edit
// follows its row id, so it survives moves and ends when the row goes.
#include "Foundation/Gui/Items/ItemView.h"
#include "Foundation/Gui/Widgets/TextField.h"
#include "Foundation/Gui/Windows/Menu.h"

namespace foundation::gui
{

// Runs one cell edit at a time through a single text field. BeginEdit settles an edit already
// under way, moves the field into the target row and hides the cell node beneath it; EndEdit
// writes the text to the model or cancels, then hides the field and shows the node again. The edit
// is remembered as a row id and a column, which EditedIndex turns back into an index when one is
// needed. Submitting, losing focus and the Escape key end the edit through EndEdit.
Rect ItemView::EditRect(ItemRow const& row, int column) const
{
    (void)column;
    return row.GetContentBounds();
}

Node* ItemView::EditedCellNode(ItemRow const& row, int column) const
{
    (void)column;
    return row.GetContent();
}

// Does nothing when no cell is covered, so BeginEdit can call it before covering the next one.
void ItemView::UncoverCell()
{
    if (m_coveredCell)
        m_coveredCell->SetVisible(true);
    m_coveredCell = nullptr;
}

// Invalid when there is no edit or when the id no longer has a row; callers test IsValid rather
// than m_editing.
ModelIndex ItemView::EditedIndex() const
{
    if (m_editId == kNoId)
        return ModelIndex();
    int const item = ItemOfId(m_editId);
    if (item < 0)
        return ModelIndex();
    ModelIndex index = ItemToModelIndex(item);
    if (!index.IsValid())
        return ModelIndex();
    index.column = m_editColumn;
    return index;
}

void ItemView::SetOnEditBegin(core::Function<bool(ModelIndex const&)> callback)
{
    m_onEditBegin = nullptr;
    m_onEditBegin = std::move(callback);
}

void ItemView::SetOnEditCommit(core::Function<bool(ModelIndex const&, core::StringView)> callback)
{
    m_onEditCommit = nullptr;
    m_onEditCommit = std::move(callback);
}

void ItemView::SetOnEditCancel(core::Function<void(ModelIndex const&)> callback)
{
    m_onEditCancel = nullptr;
    m_onEditCancel = std::move(callback);
}

void ItemView::MakeEditor()
{
    m_editor = core::MakeRef<TextField>(ViewAllocator());
    if (!m_editor)
        return;
    m_editor->AddClass(u8"editor");
    m_editor->SetOnSubmit([this](core::StringView) { (void)EndEdit(true); });
    // The blur listener captures a plain pointer, since a counted one stored inside the field's
    // own listener would keep the field alive.
    TextField* const editor = m_editor.Get();
    m_editorBlurListener = m_editor->AddEventListener(
        EventType::Blur,
        [this, editor](Event const&)
        {
            // Right-clicking the field opens its clipboard menu: the edit goes on.
            Menu* const menu = editor->GetContextMenu();
            if (menu != nullptr && menu->IsOpen())
                return;
            // Losing focus commits. If the callback or the model refuses the text, the edit is
            // cancelled, so it does not stay open without the focus.
            if (m_editing && !EndEdit(true))
                (void)EndEdit(false);
        },
        false);
}

bool ItemView::BeginEdit(int item, int column)
{
    if (item < 0 || m_model == nullptr || item >= ItemCount())
        return false;
    u64 const id = ItemIdAt(item);
    ModelIndex index = ItemToModelIndex(item);
    index.column = column;
    if (!m_model->IsEditable(index))
        return false;
    if (m_onEditBegin && !m_onEditBegin(index))
        return false;
    // A refused commit leaves the earlier edit open and marked invalid, and the new edit does not
    // start.
    if (m_editing && !EndEdit(true))
        return false;
    // The commit may have moved rows (a sorted model): find the item again.
    item = ItemOfId(id);
    if (item < 0)
        return false;
    ScrollToItem(item, ScrollAlign::Nearest);
    Realize();
    item = ItemOfId(id);
    ItemRow* const row = RowForItem(item);
    if (row == nullptr)
        return false;
    index = ItemToModelIndex(item);
    index.column = column;
    if (!m_editor)
        MakeEditor();
    if (!m_editor)
        return false;
    m_editing = true;
    m_editId = id;
    m_editColumn = column;
    if (m_editor->GetParent() != row)
    {
        core::RefPtr<TextField> const hold = m_editor;
        m_editor->RemoveFromParent();
        row->AddChild(m_editor.Get());
    }
    ShareTextStyle(*m_editor, true);
    m_editor->RemoveClass(u8"invalid");
    m_editor->SetText(m_model->Data(index, ModelRole::Display).ToString().View());
    m_editor->SetDisplayed(true);
    m_editor->GetModel().SelectAll();
    // ArrangeEditor checks m_editing, the row id and the field's parent, so it has an effect only
    // once those are set above.
    ArrangeEditor(*row);
    UncoverCell();
    m_coveredCell = EditedCellNode(*row, column);
    if (m_coveredCell)
        m_coveredCell->SetVisible(false);
    m_editor->RequestFocus();
    return true;
}

// False means the text was refused: the edit stays open with the text as typed. If the row is
// gone, a commit writes nothing and closes the edit without the cancel callback.
bool ItemView::EndEdit(bool commit)
{
    if (!m_editing)
        return true;
    ModelIndex const index = EditedIndex();
    if (commit && index.IsValid())
    {
        core::String const text(m_editor->GetText());
        if (m_onEditCommit && !m_onEditCommit(index, text.View()))
        {
            m_editor->AddClass(u8"invalid");
            return false;
        }
        if (m_model == nullptr || !m_model->SetData(index, Variant(text)))
        {
            m_editor->AddClass(u8"invalid");
            return false;
        }
    }
    else if (!commit && index.IsValid() && m_onEditCancel)
        m_onEditCancel(index);
    // Cleared before the field is hidden, so a blur raised by the hiding finds no edit and does
    // not enter EndEdit again.
    m_editing = false;
    m_editId = kNoId;
    UncoverCell();
    // Read before hiding. The view takes the focus back only from the field itself, not from
    // another node the user has just moved to.
    bool const hadFocus = m_editor->IsFocused();
    m_editor->SetDisplayed(false);
    if (hadFocus)
        RequestFocus();
    return true;
}

void ItemView::CloseEditIfGone()
{
    if (!m_editing || ItemOfId(m_editId) >= 0)
        return;
    (void)EndEdit(false);
}

void ItemView::ArrangeEditor(ItemRow& row)
{
    if (!m_editing || !m_editor || m_editor->GetParent() != &row || row.GetItemId() != m_editId)
        return;
    m_editor->Arrange(EditRect(row, m_editColumn));
}

void ItemView::ReleaseEditor()
{
    // The submit and blur handlers capture this view, so they are detached here; the field may
    // live on through other references. Neither commit nor cancel is reported.
    if (!m_editor)
        return;
    m_editor->SetOnSubmit(nullptr);
    m_editor->RemoveEventListener(m_editorBlurListener);
    m_editing = false;
    m_coveredCell = nullptr;
}

bool ItemView::IsInEditor(Node const* target) const
{
    // Climbs from the target and stops at the view, so the field and anything nested in it count.
    // Without a field the result is false.
    for (Node const* node = target; node != nullptr && node != this; node = node->GetParent())
        if (node == m_editor.Get())
            return true;
    return false;
}

} // namespace foundation::gui
