#pragma once
// The tab view: a tab bar over a stack of pages, of which the selected
// tab's page shows. Pages are the children of the view's page host; the
// bar's tabs follow them, and views of one group exchange pages by dragging
// their tabs.
#include "Foundation/Gui/Windows/TabBar.h"

namespace foundation::gui
{

class TabView;

class TabPageHost : public Panel
{
public:
    explicit TabPageHost(TabView* view = nullptr);
    ~TabPageHost() override;

    // "TabPageHost" in "rtti::gui", base Panel; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void ForgetView() { m_view = nullptr; }
    void OnChildrenChanged() override;

private:
    TabView* m_view;
};

class TabPage : public Panel
{
public:
    TabPage();
    ~TabPage() override;

    // "TabPage" in "rtti::gui", base Panel, role tabpanel.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetTitle(core::StringView title);
    void SetTitleString(core::String const& title) { SetTitle(title.View()); }
    core::StringView GetTitle() const { return m_title; }
    core::String GetTitleString() const { return m_title; }
    void SetIconSource(core::String const& source);
    core::String GetIconSource() const { return m_iconSource; }
    void SetClosable(bool closable);
    bool IsClosable() const { return m_closable; }
    void SetTabClasses(core::StringView classes);
    void SetTabClassesString(core::String const& classes) { SetTabClasses(classes.View()); }
    core::String GetTabClassesString() const { return m_tabClasses; }
    void SetContentFactory(core::Function<void(TabPage&)> factory) { m_factory = std::move(factory); }
    bool HasContentFactory() const { return static_cast<bool>(m_factory); }
    // Builds the content once, on the first showing with a factory set.
    void Realize();
    void Attach(Tab* tab);
    Tab* GetTab() const { return m_tab; }

private:
    core::String m_title;
    core::String m_iconSource;
    core::String m_tabClasses;
    bool m_closable = true;
    Tab* m_tab = nullptr;
    core::Function<void(TabPage&)> m_factory;
};

class TabView : public UIWidget
{
public:
    TabView();
    ~TabView() override;

    // "TabView" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    TabPage* AddPage(core::StringView title);
    void AddPage(Node& page);
    void RemovePage(int index);
    Node* GetPage(int index) const;
    int GetPageCount() const { return m_bar->GetTabCount(); }
    Node* GetSelectedPage() const;
    Tab* TabOf(Node const& page) const;

    int GetSelectedIndex() const { return m_bar->GetSelectedIndex(); }
    void SetSelectedIndex(int index) { m_bar->SetSelectedIndex(index); }
    void SetCloseDisplayName(core::String const& name) { m_bar->SetCloseDisplayName(name); }
    core::String GetCloseDisplayName() const { return m_bar->GetCloseDisplayName(); }
    void SetListDisplayName(core::String const& name) { m_bar->SetListDisplayName(name); }
    core::String GetListDisplayName() const { return m_bar->GetListDisplayName(); }
    void SetCloseAll(bool closeAll) { m_bar->SetCloseAll(closeAll); }
    bool HasCloseAll() const { return m_bar->HasCloseAll(); }
    void SetReorderable(bool reorderable) { m_bar->SetReorderable(reorderable); }
    bool IsReorderable() const { return m_bar->IsReorderable(); }
    void SetGroup(core::String const& group) { m_bar->SetGroup(group); }
    core::String GetGroup() const { return m_bar->GetGroup(); }
    void SetOnSelected(core::Function<void(int)> fn) { m_onSelected = std::move(fn); }
    void SetOnPageMoved(core::Function<void(int)> fn) { m_onPageMoved = std::move(fn); }

    void RequestClose(int index);
    void SyncPages();
    void ShowSelected();
    TabBar* GetBar() const { return m_bar.Get(); }
    TabPageHost* GetPageHost() const { return m_host.Get(); }
    Node* GetChildHost() override;

    void OnKeyDown(KeyEvent const& event) override;
    void OnDragQuery(DropQuery& query) override;
    void OnDragLeave(DragEvent const& event) override;
    void OnDrop(DragEvent const& event) override;
    void OnTextStyleChange() override;

private:
    void OnTabRemoved(Tab& tab);
    void AdoptBareTabs();
    // Moves pages so that each stands at its tab's index.
    void AlignPagesToTabs();
    void AdoptPage(Node& page, int index);

    core::RefPtr<TabBar> m_bar;
    core::RefPtr<TabPageHost> m_host;
    core::Function<void(int)> m_onPageMoved;
    core::Function<void(int)> m_onSelected;
    bool m_syncing = false;
};

} // namespace foundation::gui
