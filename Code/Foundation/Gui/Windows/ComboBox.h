#pragma once
// The combo box: the chosen item of a list of texts (or a greyed placeholder)
// with a small down-pointing triangle; the whole list opens as a ListBox
// popup below it. Picking, the up and down keys and typing a first letter
// change the choice.
#include "Foundation/Core/Function.h"
#include "Foundation/Gui/Nodes/Reactive.h"
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

class ListBox;

class ComboBox : public UIWidget
{
public:
    ComboBox();
    ~ComboBox() override;

    // "ComboBox" in "rtti::gui", base UIWidget (bare: the reflection issue
    // completes it).
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void AddItem(core::StringView text);
    usize ItemCount() const { return m_items.Size(); }
    core::StringView ItemAt(usize index) const
    {
        return index < m_items.Size() ? m_items[index].View() : core::StringView();
    }
    // Items separated by "|", each trimmed; an empty last piece adds none.
    void SetItemsText(core::String const& text);
    core::String GetItemsText() const;

    // Links a reactive binding under evaluation to the selection.
    int GetSelectedIndex() const;
    core::StringView GetSelectedText() const;
    // By code: the callback runs, no "change" event is sent.
    void SetSelectedIndex(int index);
    // SetSelectedIndex, then "change" when the index changed.
    void SelectByUser(int index);
    void SetOnSelectionChanged(core::Function<void(int)> fn);
    void ShowSelection();

    void SetPlaceholder(core::String const& text);
    core::String GetPlaceholder() const { return m_placeholder; }
    void SetPlaceholderColor(core::Color color);
    core::Color GetPlaceholderColor() const { return m_placeholderColor; }
    core::Color GetBackgroundColor() const { return m_background; }
    core::Color GetArrowColor() const { return m_arrowColor; }
    Text const& GetShownText() const { return m_shown; }
    // A dropdown already built keeps the height it was built with.
    void SetItemHeight(f32 height) { m_itemHeight = height; }
    f32 GetItemHeight() const { return m_itemHeight; }
    f32 GetDropdownMaxHeight() const { return m_dropdownMaxHeight; }

    void OpenDropdown();
    void CloseDropdown();
    bool IsOpen() const;
    ListBox* GetDropdown() const { return m_dropdown.Get(); }
    void BuildDropdown();
    void OnPicked(int index);

    core::Float2 MeasureContent(core::Float2 available) override;
    f32 BaselineAt(core::Float2 size) const override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    bool WantsTextInput() const override;
    void OnMouseClick(MouseEvent const& event) override;
    void OnKeyDown(KeyEvent const& event) override;
    bool OnActivate() override;
    void OnTextInput(TextInputEvent const& event) override;
    void OnTextStyleChange() override;

private:
    core::Array<core::String> m_items;
    Text m_shown;
    core::RefPtr<ListBox> m_dropdown;
    int m_selectedIndex = -1;
    f32 m_itemHeight = 24.0f;
    f32 m_dropdownMaxHeight = 160.0f;
    core::Color m_background{0.18f, 0.20f, 0.25f, 1.0f};
    core::Color m_arrowColor{0.75f, 0.80f, 0.86f, 1.0f};
    core::Color m_placeholderColor{0.55f, 0.58f, 0.62f, 1.0f};
    core::String m_placeholder;
    core::Function<void(int)> m_onSelectionChanged;
    Observable m_selection;
};

} // namespace foundation::gui
