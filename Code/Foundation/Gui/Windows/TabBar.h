#pragma once
// The tab bar: a scrolling strip of tab buttons with at most one selected,
// per-tab close parts, an overflow list menu and a close-all button. Tabs
// reorder live in a bar without a group, and move between bars of one group
// by drag and drop.
#include "Foundation/Core/Function.h"
#include "Foundation/Gui/Nodes/Reactive.h"
#include "Foundation/Gui/Widgets/ButtonBase.h"
#include "Foundation/Gui/Widgets/Panel.h"

namespace foundation::gui
{

class Menu;
class TabBar;
struct DragPayload;
struct DragResult;
struct DropQuery;

enum class TabCloseDisplay : u8
{
    Never = 0,
    Selected = 1,
    Hover = 2,
    Always = 3,
};

enum class TabListDisplay : u8
{
    Overflow = 0,
    Always = 1,
};

// Two strokes across the smaller side of the rectangle.
void DrawTabCross(DrawContext& ctx, Rect const& rect, core::Color color);

class TabCloseButton : public ButtonBase
{
public:
    TabCloseButton();
    ~TabCloseButton() override;

    // "TabCloseButton" in "rtti::gui", base ButtonBase; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    core::Float2 MeasureContent(core::Float2) override { return core::Float2(10.0f, 10.0f); }
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    // Keeps a primary press from selecting or dragging the tab.
    void OnMouseDown(MouseEvent const& event) override;
};

class TabListButton : public ButtonBase
{
public:
    TabListButton();
    ~TabListButton() override;

    // "TabListButton" in "rtti::gui", base ButtonBase; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    core::Float2 MeasureContent(core::Float2) override { return core::Float2(12.0f, 12.0f); }
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
};

class TabCloseAllButton : public ButtonBase
{
public:
    TabCloseAllButton();
    ~TabCloseAllButton() override;

    // "TabCloseAllButton" in "rtti::gui", base ButtonBase; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    core::Float2 MeasureContent(core::Float2) override { return core::Float2(10.0f, 10.0f); }
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
};

// The row that holds the tabs; a focus group entered at the selected tab.
class TabStrip : public Panel
{
public:
    explicit TabStrip(TabBar* bar = nullptr);
    ~TabStrip() override;

    // "TabStrip" in "rtti::gui", base Panel, role tablist; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    TabBar* GetBar() const { return m_bar; }
    void ForgetBar() { m_bar = nullptr; }
    void OnChildrenChanged() override;

private:
    TabBar* m_bar;
};

class Tab : public ButtonBase
{
public:
    Tab();
    ~Tab() override;

    // "Tab" in "rtti::gui", base ButtonBase, role tab.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetClosable(bool closable);
    bool IsClosable() const { return m_closable; }
    bool IsSelected() const { return m_selected; }
    TabCloseButton* GetClosePart() const { return m_closePart.Get(); }
    // Not owned: the page a tab view pairs with this tab.
    void SetPage(Node* page) { m_page = page; }
    Node* GetPage() const { return m_page; }
    // The bar two levels up (the parent being its strip), or null.
    TabBar* GetBar() const;
    void SetSelectedState(bool selected);
    void UpdateClose();
    void FillTabPayload(DragPayload& payload);
    // Clears the live-drag state and its "dragging" class.
    void EndDrag();
    bool IsDragging() const { return m_dragging; }

    bool OwnsPressDrag(core::Float2 point) const override;
    core::RefPtr<Node> CreateDragPreview(DragPayload const& payload) override;
    bool IsCurrentInGroup() const override { return m_selected; }
    void OnMouseMove(MouseEvent const& event) override;
    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseUp(MouseEvent const& event) override;
    void OnKeyDown(KeyEvent const& event) override;
    bool OnActivate() override;
    void OnPointerStateChange() override;
    void OnPointerCaptureLost() override;
    void OnPointerCancel(MouseEvent const& event) override;
    bool OnDragRequested(DragRequest& request) override;
    void OnDragEnd(DragResult const& result) override;
    bool OnDragHoverOpen(core::Float2 point) override;
    u32 GetWidgetStates() const override { return m_selected ? 1u : 0u; }

private:
    void OnDragStart(Event const& event);

    core::RefPtr<TabCloseButton> m_closePart;
    Node* m_page = nullptr;
    bool m_closable = true;
    bool m_selected = false;
    bool m_held = false;
    bool m_dragging = false;
    f32 m_pressX = 0.0f;
    core::RefPtr<TabBar> m_originBar;
};

class TabBar : public UIWidget
{
public:
    TabBar();
    ~TabBar() override;

    // "TabBar" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // ---- Tabs ----
    // A negative index appends; others are clamped to the count.
    Tab* InsertTab(int index, core::StringView text);
    Tab* AddTab(core::StringView text) { return InsertTab(-1, text); }
    void RemoveTab(int index);
    Tab* GetTab(int index) const;
    int GetTabCount() const;
    int IndexOf(Tab const* tab) const;
    void MoveTab(int from, int to);

    // ---- Selection ----
    // Links a reactive binding under evaluation to the selection.
    int GetSelectedIndex() const;
    Tab* GetSelectedTab() const { return m_selected; }
    // An index at or past the count waits until that tab exists.
    void SetSelectedIndex(int index);
    void SelectByUser(int index);
    void Select(Tab* tab, bool byUser);
    void CycleSelection(int step);
    // +1 or -1 for the control-tab and control-page keys, else 0.
    static int CycleStep(KeyEvent const& event);

    // ---- Closing and display ----
    void SetCloseDisplay(TabCloseDisplay display);
    TabCloseDisplay GetCloseDisplay() const { return m_closeDisplay; }
    void SetCloseDisplayName(core::String const& name);
    core::String GetCloseDisplayName() const;
    void SetListDisplay(TabListDisplay display);
    TabListDisplay GetListDisplay() const { return m_listDisplay; }
    void SetListDisplayName(core::String const& name);
    core::String GetListDisplayName() const;
    void SetCloseAll(bool closeAll);
    bool HasCloseAll() const { return m_closeAll; }
    void UpdateCloseAll();
    void RequestClose(int index);
    void CloseAll();

    // ---- Callbacks ----
    void SetOnSelected(core::Function<void(int)> fn) { m_onSelected = std::move(fn); }
    void SetOnSelectionChanged(core::Function<void(int)> fn) { m_onSelectionChanged = std::move(fn); }
    void SetOnTabMoved(core::Function<void(int, int)> fn) { m_onTabMoved = std::move(fn); }
    void SetOnTabRemoved(core::Function<void(Tab&)> fn) { m_onTabRemoved = std::move(fn); }
    void SetCloseHandler(core::Function<void(int)> fn) { m_closeHandler = std::move(fn); }

    // ---- Parts ----
    TabStrip* GetStrip() const { return m_strip.Get(); }
    TabListButton* GetListButton() const { return m_listButton.Get(); }
    TabCloseAllButton* GetCloseAllPart() const { return m_closeAllButton.Get(); }
    // Only while it is open.
    Menu* GetTabListMenu() const;
    void OpenTabList();
    void TabsChanged();

    // ---- Dragging ----
    void SetReorderable(bool reorderable) { m_reorderable = reorderable; }
    bool IsReorderable() const { return m_reorderable; }
    void SetGroup(core::String const& group) { m_group = group; }
    core::String GetGroup() const { return m_group; }
    int GetDropIndex() const { return m_dropIndex; }
    void SetDropIndex(int index);
    void ClearTabMark();
    // The tab a payload names, while it lives.
    static Tab* DraggedTab(DragPayload const& payload);
    int InsertionIndex(core::Float2 point) const;
    bool OfferTab(DropQuery& query, int index);
    void DropTab(DragPayload const& payload);
    void DragTab(Tab& tab, core::Float2 point);
    void SetPageAdopter(core::Function<void(Node&, int)> fn) { m_pageAdopter = std::move(fn); }
    void SetOnTabOffered(core::Function<void(DropQuery&, Tab&, int)> fn) { m_onTabOffered = std::move(fn); }
    void SetTabTaker(core::Function<void(Tab&, int)> fn) { m_tabTaker = std::move(fn); }
    void SetOnTabTorn(core::Function<void(Tab&, bool)> fn) { m_onTabTorn = std::move(fn); }
    void SetOnTabDragEnded(core::Function<void(Tab&, DragResult const&)> fn) { m_onTabDragEnded = std::move(fn); }
    void TabTorn(Tab& tab, bool torn);
    void TabDragEnded(Tab& tab, DragResult const& result);
    // The marker's centre line in the bar's space; 0 without tabs.
    f32 DropMarkerEdge() const;
    core::Color DropMarkerColor() const;

    // The selected tab's index as last known (0 without one).
    void RefreshLastSelected();

    void OnLayout() override;
    Node* GetChildHost() override;
    void OnDrawAbove(DrawContext& ctx) override;
    void OnKeyDown(KeyEvent const& event) override;
    void OnDragQuery(DropQuery& query) override;
    void OnDragLeave(DragEvent const& event) override;
    void OnDrop(DragEvent const& event) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnTextStyleChange() override;

private:
    core::RefPtr<TabStrip> m_strip;
    core::RefPtr<TabListButton> m_listButton;
    core::RefPtr<TabCloseAllButton> m_closeAllButton;
    core::RefPtr<Menu> m_tabListMenu;
    Tab* m_selected = nullptr;
    core::Array<Tab*> m_knownTabs;
    Observable m_selection;
    TabCloseDisplay m_closeDisplay = TabCloseDisplay::Never;
    TabListDisplay m_listDisplay = TabListDisplay::Overflow;
    bool m_closeAll = false;
    bool m_reorderable = false;
    int m_pendingIndex = -1;
    int m_lastSelectedIndex = 0;
    core::Function<void(int)> m_onSelected;
    core::Function<void(int)> m_onSelectionChanged;
    core::Function<void(int, int)> m_onTabMoved;
    core::Function<void(Tab&)> m_onTabRemoved;
    core::Function<void(int)> m_closeHandler;
    core::String m_group;
    int m_dropIndex = -1;
    core::Function<void(Node&, int)> m_pageAdopter;
    core::Function<void(DropQuery&, Tab&, int)> m_onTabOffered;
    core::Function<void(Tab&, int)> m_tabTaker;
    core::Function<void(Tab&, bool)> m_onTabTorn;
    core::Function<void(Tab&, DragResult const&)> m_onTabDragEnded;
};

} // namespace foundation::gui
