#pragma once
// The menu bar: one button per top-level menu, opening it below the button,
// switching menus under the pointer while one is open and walking the bar
// from the keyboard.
#include "Foundation/Gui/Windows/Menu.h"

namespace foundation::gui
{

class Button;
class MenuBar;

// What the bar's buttons and menus call it through; cleared when it goes.
struct MenuBarLink : core::RefCounted
{
    MenuBar* bar = nullptr;
};

class MenuBar : public UIWidget
{
public:
    MenuBar();
    ~MenuBar() override;

    // "MenuBar" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    Menu* AddMenu(core::StringView title);
    Menu* AdoptMenu(core::RefPtr<Menu> menu, core::StringView title);
    void ClearMenus();
    // Takes the holder's menus, titled by their "text"; anything else is dropped.
    void AdoptMarkupChildren(Node& holder);
    // Made on the first call.
    Node* GetChildHost() override;
    usize MenuCount() const { return m_entries.Size(); }
    Menu* CurrentMenu() const { return m_currentMenu; }
    Button* ButtonAt(usize index) const;
    Menu* MenuAt(usize index) const;
    f32 GetBarHeight() const { return m_barHeight; }
    void SetBarHeight(f32 height);
    f32 GetItemPadding() const { return m_itemPadding; }
    void SetItemPadding(f32 padding);

    void Relayout();
    void OnLayout() override;
    void OnSizeChange() override;
    void OnTextStyleChange() override;
    core::Float2 MeasureContent(core::Float2 available) override;

    void ToggleMenu(Button* button, Menu* menu);
    void OpenMenu(Button* button, Menu* menu);
    void HoverMenu(Button* button, Menu* menu);
    void OnMenuClosed(Menu* menu);

    bool EnterFromKeyboard() override;
    void Along(bool forward);
    bool OpenFromButton();
    int FocusedEntry() const;

private:
    struct BarEntry
    {
        Button* entryButton = nullptr;
        core::RefPtr<Menu> entryMenu;
    };

    void OpeningStep(Button& button, Menu& menu);

    core::Array<BarEntry> m_entries;
    Menu* m_currentMenu = nullptr;
    Node* m_currentButton = nullptr;
    f32 m_barHeight = 28.0f;
    f32 m_itemPadding = 12.0f;
    core::Color m_backgroundColor{0.13f, 0.15f, 0.18f, 1.0f};
    core::RefPtr<MenuBarLink> m_link;
    core::RefPtr<MarkupChildHost> m_childHost;
    bool m_relayingOut = false;
};

} // namespace foundation::gui
