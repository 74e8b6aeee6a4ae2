#pragma once
// The virtualised item views' base: shows the rows of an item model and
// keeps row nodes only for the items near the viewport, reused through pools
// per row type. Derived views make and fill each row's content. Also the
// type-ahead prefix test that lists, combo boxes and menus share.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Gui/Items/ItemModel.h"
#include "Foundation/Gui/Items/ListModel.h"
#include "Foundation/Gui/Items/RowHeights.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Nodes/Reactive.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

class ItemView;
class TextField;

enum class SelectionMode : u32
{
    Single = 0,
    Multi = 1,
};

enum class ItemLayout : u8
{
    List = 0,
    Grid = 1,
};

// The node of one realised item; live while it shows an item, pooled
// (hidden, item -1) while it waits to be reused.
class ItemRow : public UIWidget
{
public:
    ItemRow(ItemView& view, u32 rowType);
    ~ItemRow() override;

    // "ItemRow" in "rtti::gui", base UIWidget; only views make rows.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    int GetItemIndex() const { return m_itemIndex; }
    u64 GetItemId() const { return m_itemId; }
    u32 GetRowType() const { return m_rowType; }
    Node* GetContent() const { return m_content.Get(); }
    bool IsSelected() const { return m_selected; }
    u32 GetWidgetStates() const override { return m_selected ? WidgetState::Selected : 0; }
    void SetSelectedState(bool selected);

    void OnLayout() override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseClick(MouseEvent const& event) override;
    void OnTextStyleChange() override;

private:
    friend class ItemView;

    ItemView& m_view;
    core::RefPtr<Node> m_content;
    int m_itemIndex = -1;
    u64 m_itemId = ~u64(0);
    u32 m_rowType = 0;
    bool m_selected = false;
    bool m_needsBind = true;
    bool m_taken = false;
};

// Replaces a view's row-type, create and bind hooks; any may be empty.
struct RowFactory
{
    core::Function<u32(ModelIndex const&)> rowTypeOf;
    core::Function<core::RefPtr<Node>(u32)> create;
    core::Function<void(Node&, ModelIndex const&)> bind;
};

// The content of a row made from a markup template: the element built from
// it is its child, and its bindings compose attributes from item fields.
class TemplateRowContent : public UIWidget
{
public:
    TemplateRowContent();
    ~TemplateRowContent() override;

    // "TemplateRowContent" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // Each child over the content bounds within its margins.
    void OnLayout() override;
    core::Array<ItemBinding>* Bindings() { return &m_bindings; }

private:
    core::Array<ItemBinding> m_bindings;
};

// The type-ahead state of a view: what was typed and when.
struct TypeAheadSearch
{
    core::String m_typeAheadText;
    // Seconds of the dispatcher clock; far enough back that the first text
    // starts a word.
    float m_typeAheadTime = -10.0f;

    // The next item whose text starts with the typed word, from after the
    // current item (from the current item while a word is refined); -1 for none.
    template <class TextOf>
    int Find(core::StringView text, float now, int count, int current, TextOf&& textOf);
};

// Items are positions in the view's flat sequence; ids are the model's.
class ItemView : public UIWidget, public IModelClient
{
public:
    static constexpr u64 kNoId = ~u64(0);

    ItemView();
    ~ItemView() override;

    // "ItemView" in "rtti::gui", base UIWidget; never created itself.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::Float2 MeasureContent(core::Float2 available) override;
    // Rows are placed by realisation only.
    void OnLayout() override;
    void OnScrollChange() override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    // Arrows, Home, End, pages, Ctrl+A and Ctrl+Space; typing keys are
    // swallowed so their text drives type-ahead.
    void OnKeyDown(KeyEvent const& event) override;
    bool WantsTextInput() const override;
    void OnTextInput(TextInputEvent const& event) override;
    // Row drag and drop: the selection as payload, drops asked of the model.
    bool OnDragRequested(DragRequest& request) override;
    void OnDragQuery(DropQuery& query) override;
    void OnDragLeave(DragEvent const& event) override;
    void OnDrop(DragEvent const& event) override;
    void OnDragEnd(DragResult const& result) override;
    void OnDrawAbove(DrawContext& ctx) override;
    void OnTextStyleChange() override;
    void OnPartStyleChange(core::StringView part) override;

    // Model client.
    void OnModelReset() override;
    void OnRowsInserted(ModelIndex const& parent, int first, int count) override;
    void OnRowsRemoved(ModelIndex const& parent, int first, int count) override;
    void OnRowsMoved(ModelIndex const& parent, int first, int count, int to) override;
    void OnRowsChanged(ModelIndex const& parent, int first, int count) override;

    // The flat item sequence; a tree shows its expanded rows.
    virtual int ItemCount() const;
    virtual ModelIndex ItemToModelIndex(int item) const;
    virtual u64 ItemIdAt(int item) const;
    virtual int ItemOfId(u64 id) const;
    // False turns every change notification into a reset.
    virtual bool IsFlat() const { return true; }
    virtual core::RefPtr<Node> CreateContent(u32 rowType) = 0;
    virtual void BindContent(Node& content, int item, ModelIndex const& index) = 0;
    // Room kept above the first row (a table header).
    virtual float ContentTopInset() const { return 0.0f; }
    virtual float RowWidth(float available) const { return available; }
    virtual void OnModelChanged() {}
    virtual void OnLayoutDecorations() {}
    // Keys a derived view uses before the view's own; true when used.
    virtual bool OnExtraKey(KeyCode key, u32 modifiers)
    {
        (void)key;
        (void)modifiers;
        return false;
    }
    virtual core::String TypeAheadText(int item) const;
    virtual core::StringView RowTag() const { return u8"itemrow"; }
    // Where the cell editor lies in a row, in the row's coordinates: the
    // row's content bounds whatever the column.
    virtual Rect EditRect(ItemRow const& row, int column) const;
    // What the editor covers, hidden while the edit is open: the row's content.
    virtual Node* EditedCellNode(ItemRow const& row, int column) const;

    // ---- Row templates ----
    struct RowTemplate
    {
        core::String type;
        core::String markup;
    };
    // Every template is kept; the first one switches the view to template rows.
    bool SetMarkupTemplate(core::StringView type, core::StringView markup) override;
    void UseTemplates();
    // Rows made by code; all rows are remade.
    void SetRowFactory(RowFactory factory);
    void SetRowTypeColumn(core::String const& name);
    core::String GetRowTypeColumn() const { return m_rowTypeColumn; }
    u32 TemplateFor(ModelIndex const& index) const;
    // "item", "index" or "item.<column>"; empty for anything else.
    core::String ItemField(ModelIndex const& index, core::StringView field) const;

    // ---- Binding ----
    // Not owned; null unbinds. Binding again repeats everything.
    void SetModel(IModel* model);
    IModel* GetModel() const { return m_model; }
    void SetListModel(core::RefPtr<ListModel> list);
    // Texts between "|", trimmed; a trailing bar adds none.
    void SetItemsText(core::String const& text);
    core::String GetItemsText() const;
    // For derived views whose sequence changed without a notification.
    void ItemsChanged();
    core::Array<core::RefPtr<ItemRow>> const& LiveRows() const { return m_liveRows; }
    RowHeights const& Heights() const { return m_heights; }

    // ---- Geometry and layout settings ----
    // 0 or less (NaN too) measures rows.
    void SetRowHeight(float height);
    float GetRowHeight() const { return m_rowHeight; }
    float RowEstimate() const { return m_rowHeight > 0.0f ? m_rowHeight : m_estimatedRowHeight; }
    // At least 1.
    void SetEstimatedRowHeight(float height);
    float GetEstimatedRowHeight() const { return m_estimatedRowHeight; }
    void SetFitsRows(bool fits);
    bool FitsRows() const { return m_fitsRows; }
    void SetLayoutMode(ItemLayout layout);
    ItemLayout GetLayoutMode() const { return m_layout; }
    // Exactly "grid" after trimming selects the grid.
    void SetLayoutModeName(core::String const& name);
    core::String GetLayoutModeName() const;
    void SetCellWidth(float width);
    float GetCellWidth() const { return m_cellWidth; }
    void SetCellHeight(float height);
    float GetCellHeight() const { return m_cellHeight; }

    int GridColumns(float width) const;
    int GetColumnsAcross() const { return GridColumns(GetContentBounds().width); }
    Rect CellBounds(Rect const& content, int item, int columns, float cellWidth, float y, float cellHeight) const;
    float RowLeft(Rect const& content, float rowWidth) const;
    float ItemTop(int item) const;
    float ItemHeight(int item) const;
    // Without the top inset.
    float ContentHeight() const;
    Rect ItemBounds(int item) const;
    // Realised rows only; `point` in screen coordinates.
    int ItemAt(core::Float2 point) const;
    ItemRow* RowForItem(int item) const;
    u64 VisibleRowCount() const { return m_liveRows.Size(); }
    void ScrollToItem(int item, ScrollAlign align);

    // ---- Realisation ----
    void Realize();
    void RealizeGrid();
    void UpdateScrollAnchor();
    void ClampScrollAnchor();
    void ResetScrollAnchor();
    // The node or one below it still waits for its style.
    static bool StylePending(Node const& node);
    // 0 unless the row factory chooses among types.
    u32 RowTypeOf(int item) const;

    // ---- Selection ----
    void SetSelectionMode(SelectionMode mode) { m_selectionMode = mode; }
    SelectionMode GetSelectionMode() const { return m_selectionMode; }
    // Exactly "multi" after trimming selects Multi.
    void SetSelectionModeName(core::String const& name);
    core::String GetSelectionModeName() const;
    bool IsIdSelected(u64 id) const { return m_selectedIds.Find(id) != nullptr; }
    bool IsItemSelected(int item) const { return item >= 0 && IsIdSelected(ItemIdAt(item)); }
    void GetSelectedIds(core::Array<u64>& out) const;
    u64 GetSelectionCount() const { return m_selectedIds.Size(); }
    int GetCurrentItem() const { return ItemOfId(m_currentId); }
    // A tracked read: the current item when it is selected, else -1.
    int GetSelectedItem() const;
    ModelIndex GetSelectedIndex() const;
    bool IsItemSelectable(int item) const;
    void SetOnSelectionChanged(core::Function<void(ModelIndex)> callback)
    {
        m_onSelectionChanged = std::move(callback);
    }
    void SetOnActivated(core::Function<void(ModelIndex)> callback) { m_onActivated = std::move(callback); }

    void SetSelectedItem(int item);
    void ClearSelection();
    void SelectOnly(int item);
    void SetSelectedIds(core::Span<u64 const> ids);
    void SelectAll();
    void SelectRange(int item);
    void ToggleSelected(int item);
    // The click path: Shift ranges from the anchor, Ctrl toggles (multi only).
    void SelectByUser(int item, u32 modifiers);
    void NotifySelectionByUser();
    void RefreshSelectionStates();
    // Drops selected, current and anchor ids whose items are gone.
    void PruneSelection();
    void RowPressed(ItemRow& row, MouseEvent const& event);
    void RowClicked(ItemRow& row, MouseEvent const& event);
    // Tells the activation callable and sends "activate"; false for an item
    // out of range or not selectable. The selection stays.
    bool ActivateItem(int item);
    // Enter or Space left by the keys: activates the current item.
    bool OnActivate() override;
    // Moves the selection to the row under a right click outside it; the
    // event goes on to the ancestors.
    void OnContextMenu(MouseEvent const& event) override;

    // ---- Accessibility items ----
    int GetItemCount() const { return ItemCount(); }
    core::String GetItemText(int item) const { return TypeAheadText(item); }
    ModelIndex GetItemIndex(int item) const { return ItemToModelIndex(item); }
    // The realised stretch widened by its length each side, the current item
    // and up to 50 selected ones, in item order.
    void GetAccessItems(core::Array<int>& out) const;
    // Keys start at 1 and stay with their row id while the view lives.
    u32 GetAccessKeyOfItem(int item);
    int GetItemOfAccessKey(u32 key) const;
    u32 GetAccessViewKey() const { return m_accessViewKey; }
    void SetAccessViewKey(u32 key) { m_accessViewKey = key; }
    core::HashMap<u64, u64>& AccessItemsSent() { return m_accessItemsSent; }
    void FocusItemFromAccess(int item);
    void ActivateItemFromAccess(int item) { ActivateItem(item); }
    // Consumed by any non-empty view, whether or not an item matched.
    bool TypeAhead(core::StringView text);

    // ---- In-place editing ----
    // Opens an edit of one cell in a text field laid over it; false without
    // side effects for an item out of range, no model, a cell the model does
    // not let edit or a veto, and false when a commit of the open edit is refused.
    bool BeginEdit(int item, int column);
    // False only when a commit is refused: the edit stays open, marked "invalid".
    bool EndEdit(bool commit);
    bool IsEditing() const { return m_editing; }
    // Null before the first edit.
    TextField* GetEditor() const { return m_editor.Get(); }
    // The edited cell, rebuilt from the row id: invalid once the item is gone.
    ModelIndex EditedIndex() const;
    void SetOnEditBegin(core::Function<bool(ModelIndex const&)> callback);
    void SetOnEditCommit(core::Function<bool(ModelIndex const&, core::StringView)> callback);
    void SetOnEditCancel(core::Function<void(ModelIndex const&)> callback);
    // Places the editor over its cell when `row` holds the open edit.
    void ArrangeEditor(ItemRow& row);
    // Whether an event's target is the editor or inside it.
    bool IsInEditor(Node const* target) const;

    // ---- Row drag and drop ----
    ModelDrop DropAt(DropQuery const& query, DropEffect& effect, core::String& reason);
    void SetDropIndicator(bool over, int item, DropPlace place);
    int GetDropItem() const { return m_dropOver ? m_dropItem : -1; }
    DropPlace GetDropPlace() const { return m_dropPlace; }
    bool IsDropOver() const { return m_dropOver; }
    core::Array<u64> const& GetDraggedIds() const { return m_draggedIds; }
    void SetOnDragPayload(core::Function<void(DragPayload&, core::Span<u64 const>)> callback)
    {
        m_onDragPayload = std::move(callback);
    }

protected:
    struct Pool
    {
        u32 rowType = 0;
        core::Array<core::RefPtr<ItemRow>> rows;
    };

    ItemRow* TakeRow(int item, core::Array<core::RefPtr<ItemRow>>& taken);
    void ReleaseRow(ItemRow& row);
    Pool& PoolOf(u32 rowType);
    void DropRows();
    void MarkRowsForBinding();
    void ResetHeights();
    // Shared tail of every binding path.
    void BindModel(IModel* model);
    // The allocator the view was made with; the default one for a view not
    // made by MakeRef.
    core::IAllocator& ViewAllocator() const { return IsCounted() ? MemoryAllocator() : core::DefaultAllocator(); }

private:
    friend class ItemRow;

    void ReleaseUntaken(core::Array<core::RefPtr<ItemRow>> const& keep);
    // The live row under a point in the view's coordinates.
    ItemRow* RowUnder(core::Float2 point) const;
    // The ids and model of the view that started the payload's drag, taken
    // anew from its handle: a source gone meanwhile gives none.
    static void TakeDragSource(DragPayload const* payload, ModelDrop& drop);
    void ClearSelectionSet();
    void InsertSelected(u64 id) { m_selectedIds.InsertOrAssign(id, u8(0)); }
    void MakeEditor();
    // Empties the editor's callables: a field kept alive elsewhere no longer reaches the view.
    void ReleaseEditor();
    // Closes an open edit whose item is gone, calling nothing.
    void CloseEditIfGone();
    void UncoverCell();

    IModel* m_model = nullptr;
    core::RefPtr<ListModel> m_listModel;
    core::UniquePtr<StringListModel> m_itemsModel;
    RowFactory m_rowFactory;
    core::Array<RowTemplate> m_templates;
    core::String m_rowTypeColumn;
    Observable m_selectionObservable;
    core::Array<u64> m_draggedIds;
    bool m_dropOver = false;
    int m_dropItem = -1;
    DropPlace m_dropPlace = DropPlace::After;
    ModelDrop m_lastDrop;
    core::Function<void(DragPayload&, core::Span<u64 const>)> m_onDragPayload;
    int m_pressedItem = -1;
    RowHeights m_heights;
    core::Array<core::RefPtr<ItemRow>> m_liveRows;
    core::HashMap<u64, u32> m_accessKeyOfId;
    core::HashMap<u32, u64> m_idOfAccessKey;
    u32 m_nextAccessKey = 1;
    u32 m_accessViewKey = 0;
    core::HashMap<u64, u64> m_accessItemsSent;
    core::Array<Pool> m_pools;
    core::HashMap<u64, u8> m_selectedIds;
    u64 m_currentId = kNoId;
    u64 m_anchorId = kNoId;
    SelectionMode m_selectionMode = SelectionMode::Single;
    core::Function<void(ModelIndex)> m_onSelectionChanged;
    core::Function<void(ModelIndex)> m_onActivated;
    float m_rowHeight = 24.0f;
    float m_estimatedRowHeight = 24.0f;
    bool m_fitsRows = false;
    ItemLayout m_layout = ItemLayout::List;
    float m_cellWidth = 96.0f;
    float m_cellHeight = 96.0f;
    int m_anchorItem = 0;
    float m_anchorOffset = 0.0f;
    bool m_realizing = false;
    TypeAheadSearch m_typeAhead;
    core::RefPtr<TextField> m_editor;
    core::RefPtr<Node> m_coveredCell;
    bool m_editing = false;
    u64 m_editId = kNoId;
    int m_editColumn = 0;
    u32 m_editorBlurListener = 0;
    core::Function<bool(ModelIndex const&)> m_onEditBegin;
    core::Function<bool(ModelIndex const&, core::StringView)> m_onEditCommit;
    core::Function<void(ModelIndex const&)> m_onEditCancel;
};

// The items with "|" between neighbours, unescaped.
core::String JoinItems(core::Array<core::String> const& items);

// Pieces between "|", trimmed; every piece a bar ends counts, the last only
// when not blank. Items, columns and cells texts share it.
core::Array<core::String> SplitItems(core::StringView text);

// The simple lower case of ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals; every other code point as it is.
char32_t FoldSimpleCase(char32_t codePoint);

// Both decoded as UTF-8 (malformed bytes read as U+FFFD), compared folded;
// an empty prefix matches everything. Lists, combo boxes and menus share it.
bool StartsWithIgnoringCase(core::StringView text, core::StringView prefix);

template <class TextOf>
int TypeAheadSearch::Find(core::StringView text, float now, int count, int current, TextOf&& textOf)
{
    if (text.IsEmpty() || count < 1)
        return -1;
    if (now - m_typeAheadTime > 1.0f)
        m_typeAheadText.Clear();
    m_typeAheadTime = now;
    m_typeAheadText.Append(text);
    core::StringView const typed(m_typeAheadText);
    auto const lead = static_cast<unsigned char>(typed[0]);
    usize width = lead >= 0xF0 && lead <= 0xF7   ? 4
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xC0 && lead <= 0xDF ? 2
                                                 : 1;
    if (width > typed.Size())
        width = 1;
    // The same character typed again cycles through the items it starts.
    bool repeated = typed.Size() % width == 0;
    for (usize at = width; repeated && at < typed.Size(); at += width)
        repeated = typed.SubStr(at, width) == typed.SubStr(0, width);
    core::StringView const key = repeated ? typed.SubStr(0, width) : typed;
    int const first = repeated || current < 0 ? current + 1 : current;
    for (int i = 0; i < count; ++i)
    {
        int const candidate =
            static_cast<int>((static_cast<i64>(count) + (static_cast<i64>(first) + i) % count) % count);
        if (StartsWithIgnoringCase(textOf(candidate), key))
            return candidate;
    }
    return -1;
}

} // namespace foundation::gui
