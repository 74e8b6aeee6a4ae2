/*
 * Declares a menu as an ordered stack of row widgets together with its popup, scrolling and
 * keyboard state. Menu lists its rows as plain pointers but owns its submenus through counted
 * references; a submenu row only points at the menu it opens. Rows report hovering, picking and
 * width changes through callbacks, and reach their menu through a shared link that can outlive it.
 * Opening, closing, focus movement and typed search sit on Menu, while each row draws itself and
 * states its own height.
 */
#pragma once
// Popup menus: the row widgets (items with mnemonic, shortcut, icon and
// check mark, submenu rows, separators, scroll arrows) and the menu that
// stacks them, opens on the popup layer, scrolls, opens submenus and is
// driven by pointer, menu commands and typed text.
#include "Foundation/Core/Function.h"
#include "Foundation/Gui/Input/Popup.h"
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

class Drawable;
class Menu;
struct CommandEvent;

// What a menu's rows call it through: cleared when the menu goes, so a row
// kept elsewhere never reaches a freed menu.
struct MenuLink : core::RefCounted
{
    // A plain pointer, so holding the link does not keep the menu alive; test it for null before
    // every call through it.
    Menu* menu = nullptr;
};

// Base of whatever a menu can stack. It is abstract: a subclass must at least give its height.
class MenuRow : public UIWidget
{
public:
    MenuRow() = default;
    ~MenuRow() override;

    // "MenuRow" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    virtual f32 RowHeight() const = 0;
    // False by default, which separators inherit; items override it to true.
    virtual bool IsSelectable() const { return false; }

    // There is one slot, so a second call replaces the first handler.
    void SetOnHovered(core::Function<void()> onHovered) { m_onHovered = std::move(onHovered); }
    void OnMouseEnter(MouseEvent const& event) override;

    // The menu whose callbacks the row carries; null when none.
    core::RefPtr<MenuLink> const& GetLink() const { return m_link; }
    void SetLink(core::RefPtr<MenuLink> link) { m_link = std::move(link); }

private:
    core::Function<void()> m_onHovered;
    // Counted, so the link stays readable after the menu is gone; the row then finds a null menu
    // in it.
    core::RefPtr<MenuLink> m_link;
};

// A row that draws a line and inherits "not selectable", so it is never a target for picking.
class MenuSeparator : public MenuRow
{
public:
    MenuSeparator();
    ~MenuSeparator() override;

    // "MenuSeparator" in "rtti::gui", base MenuRow.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    f32 RowHeight() const override { return m_rowHeight; }
    void SetLineColor(core::Color color);
    core::Color GetLineColor() const { return m_lineColor; }
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;

private:
    // Has no setter here, unlike an item's height, which SetRowHeight can change.
    f32 m_rowHeight = 9.0f;
    core::Color m_lineColor{0.32f, 0.34f, 0.40f, 1.0f};
};

// A row that can be picked, and optionally checked. Submenu rows derive from it and override how
// it lights up, activates and draws.
class MenuItem : public MenuRow
{
public:
    MenuItem();
    // Not defined in the header: m_icon refers to Drawable, which is only declared here, and
    // releasing it needs the complete type.
    ~MenuItem() override;

    // "MenuItem" in "rtti::gui", base MenuRow.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Focus is what lights a plain item. It is virtual because a submenu row has its own rule.
    virtual bool IsLit() const { return IsFocused(); }
    // Command or toggle, picked, "activate", activated, with the row and
    // its ancestors held throughout.
    virtual void Activate();

    void SetText(core::StringView text);
    void SetTextString(core::String const& text) { SetText(text); }
    // Returns a view, not a copy; use GetTextString when the text must survive a later change of
    // the label.
    core::StringView GetText() const { return m_label.GetString(); }
    core::String GetTextString() const { return core::String(m_label.GetString()); }
    char32_t GetMnemonic() const override { return m_mnemonic; }
    // Start and end positions that belong to the mnemonic. Both are 0 by default, which is an
    // empty range.
    u64 MnemonicStart() const { return m_mnemonicStart; }
    u64 MnemonicEnd() const { return m_mnemonicEnd; }
    void SetShortcut(core::StringView text);
    core::StringView GetShortcut() const { return m_shortcut.GetString(); }
    void SetIcon(core::RefPtr<Drawable> icon);
    core::RefPtr<Drawable> const& GetIcon() const { return m_icon; }
    void SetHighlightColor(core::Color color) { m_highlightColor = color; }
    core::Color GetHighlightColor() const { return m_highlightColor; }
    core::Color GetCheckColor() const { return m_checkColor; }
    void SetRowHeight(f32 height);
    f32 RowHeight() const override { return m_rowHeight; }
    void SetCheckable(bool checkable);
    bool IsCheckable() const { return m_checkable; }
    void SetChecked(bool checked);
    void SetCheckedSilently(bool checked);
    bool IsChecked() const { return m_checked; }
    // Picked and activated are separate slots because they run at different moments, before and
    // after the "activate" event. Each setter replaces the handler set before it.
    void SetOnPicked(core::Function<void()> fn) { m_onPicked = std::move(fn); }
    void SetOnActivated(core::Function<void()> fn) { m_onActivated = std::move(fn); }
    void SetOnToggled(core::Function<void(bool)> fn) { m_onToggled = std::move(fn); }
    void SetOnWidthChanged(core::Function<void()> fn) { m_onWidthChanged = std::move(fn); }
    void WidthMayHaveChanged();
    // Label + 22 + (shortcut + 24 when there is one) + 14.
    f32 PreferredWidth() const;
    // Gives direct access to the text object. Changes made through it bypass SetText, so the
    // mnemonic fields are not updated with them.
    Text& GetLabelText() { return m_label; }
    Text& GetShortcutText() { return m_shortcut; }

    bool IsSelectable() const override { return true; }
    // A disabled item, or one under a disabled ancestor, asks for no text input.
    bool WantsTextInput() const override { return IsTreeEnabled(); }
    // Both flags must be set: an item marked checked while not checkable reports no checked state.
    u32 GetWidgetStates() const override { return m_checkable && m_checked ? WidgetState::Checked : 0u; }
    // "text" and "shortcut".
    bool SetMarkupAttribute(core::StringView name, core::StringView value) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnTextStyleChange() override;
    void OnBoundCommandState(BoundCommandState const& state) override;
    void OnBoundCommandText(core::StringView label, core::StringView icon, core::StringView shortcut) override;
    void OnMouseClick(MouseEvent const& event) override;
    bool OnActivate() override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void DrawCheck(DrawContext& ctx, Rect const& bounds, bool rightToLeft) const;

private:
    void ApplyLabel(core::StringView text);
    void ApplyShortcut(core::StringView text);

    Text m_label;
    // 0 stands for no mnemonic.
    char32_t m_mnemonic = 0;
    u64 m_mnemonicStart = 0;
    u64 m_mnemonicEnd = 0;
    Text m_shortcut;
    core::RefPtr<Drawable> m_icon;
    bool m_checkable = false;
    bool m_checked = false;
    f32 m_rowHeight = 26.0f;
    core::Color m_highlightColor{0.24f, 0.40f, 0.62f, 1.0f};
    core::Color m_checkColor{0.88f, 0.90f, 0.94f, 1.0f};
    core::Function<void()> m_onPicked;
    core::Function<void()> m_onActivated;
    core::Function<void(bool)> m_onToggled;
    core::Function<void()> m_onWidthChanged;
    // Two flags, so the label can come from a bound command while the shortcut was set by hand, or
    // the other way round.
    bool m_textFromCommand = false;
    bool m_shortcutFromCommand = false;
};

// An item that stands for another menu. It does not own that menu, so the owner must unlink the
// row when the two part.
class MenuSubItem : public MenuItem
{
public:
    MenuSubItem();
    ~MenuSubItem() override;

    // "MenuSubItem" in "rtti::gui", base MenuItem.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Stores the pointer without taking a reference; Menu::m_subMenus is what keeps the submenu
    // alive.
    void SetSubMenu(Menu* menu) { m_subMenu = menu; }
    Menu* GetSubMenu() const { return m_subMenu; }
    void SetOnOpenSubMenu(core::Function<void(bool)> fn) { m_onOpenSubMenu = std::move(fn); }
    core::Color ArrowColor() const { return m_arrowColor; }
    // Opens the submenu when `forward` points into the reading direction,
    // else passes the command on.
    void Across(bool forward, CommandEvent& event);

    bool IsLit() const override;
    void Activate() override;
    bool OnActivate() override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;

private:
    Menu* m_subMenu = nullptr;
    core::Function<void(bool)> m_onOpenSubMenu;
    core::Color m_arrowColor{0.80f, 0.84f, 0.90f, 1.0f};
};

// A widget for one end of a scrolling menu. It does not know the menu: it hands a number to its
// callback and the receiver does the scrolling.
class MenuScrollArrow : public UIWidget
{
public:
    // The direction is fixed at construction and has no setter, so a menu needs one arrow for each
    // end. Explicit, so that a bare bool never turns into an arrow.
    explicit MenuScrollArrow(bool up);
    ~MenuScrollArrow() override;

    // "MenuScrollArrow" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    bool IsUp() const { return m_up; }
    void SetOnScroll(core::Function<void(float)> fn) { m_onScroll = std::move(fn); }
    void SetColors(core::Color background, core::Color arrow);
    void SetLive(bool live);
    bool IsLive() const { return m_live; }
    bool IsTicking() const { return m_ticking; }
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void OnPointerStateChange() override;

private:
    bool m_up;
    bool m_live = true;
    // Separate from m_live: an arrow can be live without ticking at the moment.
    bool m_ticking = false;
    core::Color m_backgroundColor{0.16f, 0.17f, 0.21f, 1.0f};
    core::Color m_arrowColor{0.80f, 0.84f, 0.90f, 1.0f};
    core::Function<void(float)> m_onScroll;
};

// Holds the rows in order and everything that spans them: widths, scroll offset, the pending
// hover, typed letters and the submenus. Much of this state refers to rows by plain pointer, so
// rows must be added and removed through its methods.
class Menu : public UIWidget
{
public:
    Menu();
    ~Menu() override;

    // "Menu" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // ---- Building ----
    MenuItem* AddItem(core::StringView text, core::Function<void()> onPicked = {});
    MenuItem* AddCheckItem(core::StringView text, bool checked, core::Function<void(bool)> onToggled = {});
    void AddSeparator();
    void AdoptSeparator(core::RefPtr<MenuSeparator> separator);
    Menu* AddSubMenu(core::StringView title);
    // Takes shared ownership of the submenu and returns a plain pointer for further building; the
    // caller need not keep a reference.
    Menu* AdoptSubMenu(core::RefPtr<Menu> subMenu, core::StringView title);
    // The item is both the node placed in the tree and the row. AddItemNode takes the two apart so
    // that a row may also sit inside another node.
    void AdoptItem(MenuItem& item) { AddItemNode(&item, &item); }
    void AddItemNode(Node* node, MenuRow* row);
    void ClearItems();
    void SetTitle(core::StringView title);
    core::StringView GetTitle() const { return m_title; }
    // "text" is the title.
    bool SetMarkupAttribute(core::StringView name, core::StringView value) override;
    // Takes the holder's children: menus become submenus, separators and
    // items rows; anything else is dropped.
    void AdoptMarkupChildren(Node& holder);
    // Made on the first call, which turns auto width on.
    Node* GetChildHost() override;

    // ---- Layout and scrolling ----
    void SetWidth(f32 width);
    void SetAutoWidth(bool autoWidth);
    bool IsAutoWidth() const { return m_autoWidth; }
    void SetItemHeight(f32 height);
    f32 GetItemHeight() const { return m_itemHeight; }
    void ApplyItemHeights();
    // The result of one measuring pass. The defaults describe an empty menu: no size and no
    // scrolling.
    struct ItemsMeasure
    {
        core::Float2 contentSize{0.0f, 0.0f};
        f32 visibleHeight = 0.0f;
        bool scrolls = false;
        f32 maximumHeight = 0.0f;
    };
    ItemsMeasure MeasureItems();
    void Relayout();
    Thickness Inset() const;
    bool Scrolls() const { return m_scrolls; }
    f32 GetItemScroll() const { return m_itemScroll; }
    void ScrollBy(f32 delta);
    void ScrollRowIntoView(MenuRow const& row);
    MenuScrollArrow* GetUpArrow() const { return m_upArrow.Get(); }
    MenuScrollArrow* GetDownArrow() const { return m_downArrow.Get(); }
    core::Float2 MeasureContent(core::Float2 available) override;
    void OnLayout() override;
    void OnSizeChange() override;
    void OnChildrenChanged() override;

    // ---- Opening and closing ----
    void Open(Node& anchor, core::Float2 point);
    void OpenAs(Node& anchor, PopupOptions options);
    bool OpenAtPoint(f32 x, f32 y);
    void OpenBelow(Node& host, Node& anchor);
    core::Variant OpenBelowNode(core::Variant const& node);
    bool IsOpen();
    bool Close();
    // "close" for scripts: no result.
    void CloseScript() { (void)Close(); }
    void SetOnOpening(core::Function<void(Menu&)> fn) { m_onOpening = std::move(fn); }
    void SetOnClosed(core::Function<void(PopupCloseReason)> fn) { m_onClosed = std::move(fn); }

    // ---- Focus and queries ----
    bool FocusItem(int start, int step);
    bool FocusFirstItem() { return FocusItem(0, 1); }
    bool Step(int direction);
    usize ItemCount() const;
    // Counts every row, separators included, and is the bound for RowAt.
    usize RowCount() const { return m_rows.Size(); }
    // Past the end the result is null, so callers must test it. The pointer is borrowed from the
    // menu.
    MenuRow* RowAt(usize index) const { return index < m_rows.Size() ? m_rows[index] : nullptr; }
    bool HoldsRow(Node const* node) const;
    Menu* CurrentSubMenu();
    Menu* RootMenu();
    MenuSubItem* GetHeadingRow() const { return m_headingRow; }
    usize SubMenuCount() const { return m_subMenus.Size(); }
    bool HeadingFor(Menu const& subMenu);
    void OnRowHovered(MenuRow* row);
    void DeferHover(MenuRow* row);
    MenuRow* GetHoverRow() const { return m_hoverRow; }
    void OpenSubMenuFor(MenuSubItem* row, bool keyboard);
    void OnMouseMove(MouseEvent const& event) override;
    void OnTextInput(TextInputEvent const& event) override;
    void OnTextStyleChange() override;

private:
    void InstallRowCallbacks(MenuRow& row, bool item);
    // A row leaving `m_rows`: unlinks a submenu row from its submenu.
    void ForgetRow(MenuRow& row);
    int FocusedRowIndex() const;
    void Command(CommandEvent& event, core::StringView name);
    void CloseRootChain();

    core::String m_title;
    // Borrowed, and null while no submenu row stands for this menu.
    MenuSubItem* m_headingRow = nullptr;
    bool m_adopting = false;
    // Plain pointers whose order gives RowAt its index. A row that leaves must be taken out of
    // here and passed to ForgetRow, or the entry would dangle.
    core::Array<MenuRow*> m_rows;
    core::String m_typeAhead;
    // Starts below zero so that, with a clock counting from zero, the first letter typed lies well
    // after the "last" one.
    f32 m_lastTypeTime = -10.0f;
    // The owning references; the pointers in submenu rows and those returned by AddSubMenu are
    // borrowed from here.
    core::Array<core::RefPtr<Menu>> m_subMenus;
    bool m_autoWidth = true;
    core::Float2 m_lastPointer{0.0f, 0.0f};
    // Says whether m_lastPointer holds a real position; (0, 0) is itself a valid point and cannot
    // serve as the mark.
    bool m_hasLastPointer = false;
    // Borrowed from m_rows, so it must be cleared when that row goes.
    MenuRow* m_hoverRow = nullptr;
    f64 m_hoverElapsed = 0.0;
    bool m_hoverTimerRunning = false;
    // Applies when auto width is off.
    f32 m_fixedWidth = 160.0f;
    // Equal to MenuItem's own default of 26, so an item has the same height before and after the
    // menu applies its value.
    f32 m_itemHeight = 26.0f;
    bool m_scrolls = false;
    f32 m_itemScroll = 0.0f;
    core::RefPtr<MenuScrollArrow> m_upArrow;
    core::RefPtr<MenuScrollArrow> m_downArrow;
    // The same colour as the default background of MenuScrollArrow, so the arrows blend into the
    // menu; change both together.
    core::Color m_backgroundColor{0.16f, 0.17f, 0.21f, 1.0f};
    core::Function<void(PopupCloseReason)> m_onClosed;
    core::Function<void(Menu&)> m_onOpening;
    // One link shared by the rows. Its menu pointer must be nulled when this menu is destroyed,
    // because rows may hold on to the link.
    core::RefPtr<MenuLink> m_link;
    core::RefPtr<MarkupChildHost> m_childHost;
    // Guards Relayout against itself: giving the menu a new size can lead back to it through
    // OnSizeChange.
    bool m_relayingOut = false;
};

} // namespace foundation::gui
