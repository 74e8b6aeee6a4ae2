#pragma once
// The popup menu: rows stacked vertically, opened on the popup layer of the
// root's dispatcher, hidden while closed. Items run their action when picked
// and close the menu.
#include "Foundation/Gui/UIWidget.h"

namespace foundation::gui
{

class Label;
class Menu;

class MenuItem : public UIWidget
{
public:
    MenuItem();
    ~MenuItem() override;

    // "MenuItem" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // "&" marks the mnemonic; the label shows the text without the marks.
    void SetText(core::StringView text);
    core::StringView GetText() const;
    char32_t GetMnemonic() const override { return m_mnemonic; }
    void SetOnPicked(core::Function<void()> onPicked) { m_onPicked = std::move(onPicked); }
    // Runs the action, then closes the menu holding the item.
    void Pick();
    void OnMouseClick(MouseEvent const& event) override;
    bool OnActivate() override;

private:
    core::RefPtr<Label> m_label;
    core::Function<void()> m_onPicked;
    char32_t m_mnemonic = 0;
};

class Menu : public UIWidget
{
public:
    Menu();
    ~Menu() override;

    // "Menu" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // On: as wide as the widest item; off: 160 px.
    void SetAutoWidth(bool autoWidth);
    bool IsAutoWidth() const { return m_autoWidth; }
    // Owned by the menu's node tree.
    MenuItem* AddItem(core::StringView label, core::Function<void()> action);
    void AddSeparator();
    u64 ItemCount() const { return m_items.Size(); }
    MenuItem* ItemAt(u64 index) const { return index < m_items.Size() ? m_items[index] : nullptr; }

    // A transient popup of anchor's root at position (root space).
    void Open(Node& anchor, core::Float2 position);
    bool IsOpen() const;
    void Close();
    core::Float2 MeasureContent(core::Float2 available) override;

private:
    core::Array<MenuItem*> m_items;
    bool m_autoWidth = true;
};

} // namespace foundation::gui
