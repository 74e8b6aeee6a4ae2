#pragma once
// The tree view: an item view whose items are the flattened rows of a
// hierarchical model, the top-level rows in order, each followed by its own
// flattened children while expanded. Expansion is kept per row id, so it
// survives every rebuild, model resets included.
#include "Foundation/Gui/ItemView.h"

namespace foundation::gui
{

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
    void FlattenLevel(ModelIndex const& parent, int depth);

    core::Array<FlatEntry> m_flat;
    core::HashMap<u64, u8> m_expandedIds;
    core::HashMap<u64, i32> m_itemOfId;
    float m_indentWidth = 16.0f;
    float m_arrowSize = 16.0f;
    float m_iconSize = 16.0f;
    float m_maxRowWidth = 0.0f;
    IModel const* m_widthModel = nullptr;
};

} // namespace foundation::gui
