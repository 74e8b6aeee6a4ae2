#pragma once
// The tree view: an item view whose items are the flattened rows of a
// hierarchical model, the top-level rows in order, each followed by its own
// flattened children while expanded. Expansion is kept per row id, so it
// survives every rebuild, model resets included.
#include "Foundation/Gui/Items/ItemView.h"

namespace foundation::gui
{

class Image;
class Label;
class TreeModel;

// The disclosure arrow of a tree row: a press of the primary button toggles
// the row (on the press, not the release); its click never reaches the row.
class TreeArrow : public UIWidget
{
public:
    TreeArrow();
    ~TreeArrow() override;

    // "TreeArrow" in "rtti::gui", base UIWidget; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetExpanded(bool expanded);
    bool IsExpanded() const { return m_expanded; }
    void SetOnClicked(core::Function<void()> clicked);

    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseClick(MouseEvent const& event) override;

private:
    bool m_expanded = false;
    core::Color m_color = core::Color(0.8f, 0.84f, 0.9f, 1.0f);
    core::Function<void()> m_onClicked;
};

// What a tree row shows: an indent, the arrow, an optional icon and the text.
class TreeRowContent : public UIWidget
{
public:
    TreeRowContent();
    ~TreeRowContent() override;

    // "TreeRowContent" in "rtti::gui", base UIWidget; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    Label* GetLabel() const { return m_label.Get(); }
    TreeArrow* GetArrow() const { return m_arrow.Get(); }
    // Null before the first icon.
    Image* GetIcon() const { return m_icon.Get(); }
    void Configure(float indent, float arrowSize, bool hasChildren, bool expanded);
    // An empty source hides the icon (kept for a later row).
    void SetIcon(core::StringView source, core::StringView iconClass, float size);
    // Space-separated classes put on the content, replacing the last ones.
    void SetRowClasses(core::StringView classes);
    // Where the label starts from the content's leading edge.
    float TextStart() const;

    core::Float2 MeasureContent(core::Float2 available) override;
    void OnLayout() override;
    void OnTextStyleChange() override;

private:
    core::RefPtr<TreeArrow> m_arrow;
    core::RefPtr<Image> m_icon;
    core::RefPtr<Label> m_label;
    core::String m_iconClass;
    core::String m_rowClasses;
    float m_indent = 0.0f;
    float m_arrowSize = 16.0f;
    float m_iconSize = 0.0f;
};

// A markup data holder: nested "TreeItem" elements inside a "TreeView" become
// nodes of the view's own tree model. Not displayed.
class TreeItem : public UIWidget
{
public:
    TreeItem();
    ~TreeItem() override;

    // "TreeItem" in "rtti::gui", base UIWidget; created by markup.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::String GetText() const { return m_text; }
    void SetText(core::String const& text) { m_text = text; }
    core::String GetIcon() const { return m_icon; }
    void SetIcon(core::String const& icon) { m_icon = icon; }
    core::String GetIconClass() const { return m_iconClass; }
    void SetIconClass(core::String const& iconClass) { m_iconClass = iconClass; }
    bool IsExpanded() const { return m_expanded; }
    void SetExpanded(bool expanded) { m_expanded = expanded; }
    // "text" only; every other name as UINode.
    bool SetMarkupAttribute(core::StringView name, core::StringView value) override;

private:
    core::String m_text;
    core::String m_icon;
    core::String m_iconClass;
    bool m_expanded = false;
};

class TreeView : public ItemView
{
public:
    struct FlatEntry
    {
        ModelIndex index;
        u64 id = kNoId;
        i32 depth = 0;
        bool hasChildren = false;
    };

    TreeView();
    ~TreeView() override;

    // "TreeView" in "rtti::gui", base ItemView; created by markup and scripts.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Negative values become 0; every row is bound again.
    void SetIndentWidth(float width);
    float GetIndentWidth() const { return m_indentWidth; }
    void SetArrowSize(float size);
    float GetArrowSize() const { return m_arrowSize; }
    void SetIconSize(float size);
    float GetIconSize() const { return m_iconSize; }

    void ExpandItem(int item) { SetExpanded(item, true); }
    void CollapseItem(int item) { SetExpanded(item, false); }
    // Out of range does nothing; an equal state does not rebuild. A collapse
    // hiding the current row selects the collapsing row first.
    void SetExpanded(int item, bool expanded);
    void ToggleItem(int item);
    bool IsItemExpanded(int item) const;
    bool IsIdExpanded(u64 id) const { return m_expandedIds.Find(id) != nullptr; }
    // Records the id (also one not in the model) and rebuilds in every case.
    void SetIdExpanded(u64 id, bool expanded);
    void Reflatten();

    int ItemCount() const override { return static_cast<int>(m_flat.Size()); }
    ModelIndex ItemToModelIndex(int item) const override;
    u64 ItemIdAt(int item) const override;
    int ItemOfId(u64 id) const override;
    bool IsFlat() const override { return false; }
    // 0 out of range.
    int ItemDepth(int item) const;
    // The nearest earlier item of a smaller depth, -1 for a top-level row or
    // an item out of range.
    int ParentItem(int item) const;
    // Whether item lies in ancestor's subtree (false out of range).
    bool IsUnder(int item, int ancestor) const;
    core::Array<FlatEntry> const& Flat() const { return m_flat; }

    bool OnDragHoverOpen(core::Float2 localPoint) override;
    // The markup child host, made on first use: "TreeItem" children go into
    // the view's own tree model.
    Node* GetChildHost() override;
    void AdoptItems(Node& host);
    TreeModel* GetOwnModel() const { return m_ownModel.Get(); }
    float RowWidth(float available) const override { return m_maxRowWidth > available ? m_maxRowWidth : available; }
    // Widens every row to the widest row measured for the current model.
    void NoteRowWidth(Node& rowOrContent);
    float GetMaxRowWidth() const { return m_maxRowWidth; }

    // ---- Item view hooks ----
    core::RefPtr<Node> CreateContent(u32 rowType) override;
    void BindContent(Node& content, int item, ModelIndex const& index) override;
    void OnModelChanged() override { Reflatten(); }
    void OnLayoutDecorations() override;
    bool OnExtraKey(KeyCode key, u32 modifiers) override;
    core::StringView RowTag() const override { return u8"treerow"; }

private:
    void FlattenTree();
    // One top-level item and everything nested in it, in document order.
    void AddItems(TreeItem const& top);

    core::Array<FlatEntry> m_flat;
    core::HashMap<u64, u8> m_expandedIds;
    core::HashMap<u64, i32> m_itemOfId;
    float m_indentWidth = 16.0f;
    float m_arrowSize = 16.0f;
    float m_iconSize = 16.0f;
    float m_maxRowWidth = 0.0f;
    IModel const* m_widthModel = nullptr;
    core::UniquePtr<TreeModel> m_ownModel;
    core::RefPtr<MarkupChildHost> m_childHost;
};

} // namespace foundation::gui
