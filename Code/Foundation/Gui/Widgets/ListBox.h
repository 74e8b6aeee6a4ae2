#pragma once
// The list box: a plain, non-virtualised list of one-line text rows, each a
// real child label, with one selection by index, keys, scrolling to the
// selected row and callables for selection changes and activation. The
// combo box drops one down; it has no model (contrast the item views).
#include "Foundation/Core/Function.h"
#include "Foundation/Gui/Widgets/Label.h"

namespace foundation::gui
{

// One row of a list box: a label that draws the selection box under its text
// and reports clicks through its on-picked callable.
class ListBoxItem : public Label
{
public:
    ListBoxItem();
    ~ListBoxItem() override;

    // "ListBoxItem" in "rtti::gui", base Label; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetIndex(int index) { m_index = index; }
    int GetIndex() const { return m_index; }
    void SetOnPicked(core::Function<void(int)> picked);
    void SetSelectedRow(bool selected);
    bool IsSelectedRow() const { return m_selectedRow; }
    void SetHighlightColor(core::Color color);
    core::Color GetHighlightColor() const { return m_highlight; }
    void SetSelectionStyle(PartStyle const& style);

    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    // Handles the click, then calls on-picked with the row's index.
    void OnMouseClick(MouseEvent const& event) override;

private:
    int m_index = -1;
    bool m_selectedRow = false;
    core::Color m_highlight = core::Color(0.24f, 0.40f, 0.62f, 1.0f);
    PartStyle m_selectionStyle;
    core::Function<void(int)> m_onPicked;
};

class ListBox : public UIWidget
{
public:
    ListBox();
    ~ListBox() override;

    // "ListBox" in "rtti::gui", base UIWidget; created by markup and scripts.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // At least 1 (NaN gives 1); pins the height of every existing row.
    void SetItemHeight(float height);
    float GetItemHeight() const { return m_itemHeight; }
    void AddItem(core::StringView text);
    // Removes every child; the selection becomes -1 without a callback.
    void Clear();
    u64 ItemCount() const { return m_items.Size(); }
    // Empty when index is not below the count.
    core::StringView GetItem(u64 index) const;
    ListBoxItem* GetItemNode(u64 index) const { return index < m_items.Size() ? m_items[index] : nullptr; }
    // The "|"-separated items text: pieces trimmed, an empty last one dropped.
    void SetItemsText(core::String const& text);
    core::String GetItemsText() const;
    int GetSelectedIndex() const { return m_selectedIndex; }
    // -1 clears; below -1 or not below the count is ignored.
    void SetSelectedIndex(int index);
    void ScrollToItem(int index);
    void SetOnSelectionChanged(core::Function<void(int)> callback);
    void SetOnItemActivated(core::Function<void(int)> callback);

    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void OnChildrenChanged() override;
    void OnKeyDown(KeyEvent const& event) override;
    bool OnActivate() override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnTextStyleChange() override;
    void OnPartStyleChange(core::StringView part) override;

private:
    void ClearRows();

    core::Array<ListBoxItem*> m_items;
    float m_itemHeight = 24.0f;
    int m_selectedIndex = -1;
    core::Color m_background = core::Color(0.13f, 0.14f, 0.17f, 1.0f);
    core::Color m_highlight = core::Color(0.24f, 0.40f, 0.62f, 1.0f);
    core::Function<void(int)> m_onSelectionChanged;
    core::Function<void(int)> m_onItemActivated;
};

} // namespace foundation::gui
