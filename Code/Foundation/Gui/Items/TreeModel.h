#pragma once
// The hierarchical model behind tree views: text nodes with an optional icon,
// addressed by ids that stay theirs wherever they move, until Clear.
#include "Foundation/Gui/Items/ItemModel.h"

namespace foundation::gui
{

class TreeModel : public IModel
{
public:
    struct Node
    {
        core::String text;
        core::String icon;
        core::String iconClass;
        int parent = -1;
        core::Array<int> children;
        bool removed = false;
    };

    // `parent` is -1 or an id this model handed out.
    int AddNode(int parent, core::StringView text);
    // With its subtree; the ids are never reused.
    void RemoveNode(int id);
    // False for a dead node or parent, or a parent inside the node's own subtree.
    bool MoveNode(int id, int newParent, u64 position);
    // Marks the node and its subtree removed, without touching the parent's list.
    void Detach(int id);
    // Takes the node out of its parent's list and leaves it live.
    void Detach(int id, bool);
    void SetText(int id, core::StringView text);
    void SetIcon(int id, core::StringView icon, core::StringView iconClass);
    void Clear();

    // Removed nodes keep their text.
    core::StringView TextOf(int id) const;
    ModelIndex IndexOfNode(int id) const;
    int RowOf(int id) const;
    bool IsLive(int id) const { return Inside(id) && !m_nodes[static_cast<usize>(id)].removed; }
    // A node is within itself.
    bool IsWithin(int id, int ancestor) const;
    int ChildIdAt(ModelIndex const& parent, int row) const;
    int DropParent(ModelDrop const& drop) const;
    int DropRow(ModelDrop const& drop, int parent) const;

    u64 RowCount(ModelIndex const& parent) const override;
    u64 ColumnCount() const override { return 1; }
    Variant Data(ModelIndex const& index, ModelRole role) const override;
    ModelIndex Index(int row, int column, ModelIndex const& parent) const override;
    ModelIndex ParentIndex(ModelIndex const& index) const override;
    bool HasChildren(ModelIndex const& index) const override { return RowCount(index) != 0; }
    // Rearranges its own nodes (never into their own subtree) or adds dropped text.
    DropEffect CanDrop(ModelDrop const& drop, core::String& reason) const override;
    bool Drop(ModelDrop const& drop) override;

private:
    bool Inside(i64 id) const { return id >= 0 && static_cast<u64>(id) < m_nodes.Size(); }
    // m_roots for -1, else the parent's children.
    core::Array<int>& ListOf(int parent);
    core::Array<int> const& ListOf(int parent) const;
    // Invalid for -1 or a node that is not live.
    ModelIndex ParentIndexOf(int parent) const;

    core::Array<Node> m_nodes;
    core::Array<int> m_roots;
};

} // namespace foundation::gui
