// Tree models: nodes by id, their lists, and drops that move or add nodes.
#include "Foundation/Gui/Items/TreeModel.h"

namespace foundation::gui
{

namespace
{

// Linear search, so every row lookup costs time in proportion to the number of siblings. Gives -1
// when the id is not in the list.
int PositionIn(core::Array<int> const& list, int id)
{
    for (usize i = 0; i < list.Size(); ++i)
    {
        if (list[i] == id)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

// A parent of 0 or more indexes m_nodes unchecked, so callers establish that it is in range first.
// The reference may point into a node and must not be held across anything that grows m_nodes.
core::Array<int>& TreeModel::ListOf(int parent)
{
    return parent < 0 ? m_roots : m_nodes[static_cast<usize>(parent)].children;
}

core::Array<int> const& TreeModel::ListOf(int parent) const
{
    return parent < 0 ? m_roots : m_nodes[static_cast<usize>(parent)].children;
}

ModelIndex TreeModel::ParentIndexOf(int parent) const
{
    return parent >= 0 ? IndexOfNode(parent) : ModelIndex();
}

int TreeModel::AddNode(int parent, core::StringView text)
{
    // The id is the node's slot in m_nodes. Removal only marks a slot and never erases it, which
    // is why an id stays valid until Clear.
    int const id = static_cast<int>(m_nodes.Size());
    // Copied first: the text may view a node the new one moves.
    core::String copy(text);
    Node& node = m_nodes.EmplaceBack();
    node.text = std::move(copy);
    node.parent = parent;
    // Looked up only after EmplaceBack, because growing m_nodes can move the parent node and its
    // children list with it.
    core::Array<int>& list = ListOf(parent);
    list.PushBack(id);
    NotifyRowsInserted(ParentIndexOf(parent), static_cast<int>(list.Size()) - 1, 1);
    return id;
}

void TreeModel::RemoveNode(int id)
{
    if (!IsLive(id))
        return;
    int const parent = m_nodes[static_cast<usize>(id)].parent;
    // Parent index and row are taken while the node is still listed and live; after the detaching
    // below, RowOf would find nothing and listeners could not be told which row went away.
    ModelIndex const parentIndex = ParentIndexOf(parent);
    int const row = RowOf(id);
    Detach(id, true);
    Detach(id);
    NotifyRowsRemoved(parentIndex, row, 1);
}

// The position counts rows after the node has left its old list. With roots 4, 7, 9, moving 4 to
// position 2 first leaves 7, 9 and then gives 7, 9, 4. Positions past the end append.
bool TreeModel::MoveNode(int id, int newParent, u64 position)
{
    if (!IsLive(id) || (newParent != -1 && !IsLive(newParent)))
        return false;
    // Must precede the detaching: a node put under its own descendant would form a cycle cut off
    // from the roots, and IsWithin would never finish walking it.
    if (newParent != -1 && IsWithin(newParent, id))
        return false;
    Detach(id, true);
    core::Array<int>& list = ListOf(newParent);
    if (position > list.Size())
        position = list.Size();
    list.Insert(static_cast<usize>(position), id);
    m_nodes[static_cast<usize>(id)].parent = newParent;
    // A move can touch two lists at once, so it is announced as a reset rather than as row
    // changes.
    NotifyReset();
    return true;
}

// Depth first through an explicit stack: a deep tree must not exhaust the
// call stack.
void TreeModel::Detach(int id)
{
    core::Array<int> pending;
    pending.PushBack(id);
    while (!pending.IsEmpty())
    {
        int const current = pending.Back();
        pending.PopBack();
        Node& node = m_nodes[static_cast<usize>(current)];
        node.removed = true;
        // Pushed in reverse so the first child is popped first: children 1, 2 go on as 2, 1 and
        // are visited as 1, 2.
        for (usize i = node.children.Size(); i-- > 0;)
            pending.PushBack(node.children[i]);
        // With the list emptied, RowCount reports 0 for a removed node. Its text and parent fields
        // stay as they were.
        node.children.Clear();
    }
}

// The bool is never read; it only selects this overload. The node's parent field is left alone, so
// MoveNode has to set the new one itself.
void TreeModel::Detach(int id, bool)
{
    int const parent = m_nodes[static_cast<usize>(id)].parent;
    if (parent >= 0 && !Inside(parent))
        return;
    core::Array<int>& list = ListOf(parent);
    int const row = PositionIn(list, id);
    if (row >= 0)
        list.RemoveAt(static_cast<usize>(row));
}

void TreeModel::SetText(int id, core::StringView text)
{
    if (!IsLive(id))
        return;
    m_nodes[static_cast<usize>(id)].text = core::String(text);
    NotifyRowsChanged(ParentIndexOf(m_nodes[static_cast<usize>(id)].parent), RowOf(id), 1);
}

void TreeModel::SetIcon(int id, core::StringView icon, core::StringView iconClass)
{
    if (!IsLive(id))
        return;
    Node& node = m_nodes[static_cast<usize>(id)];
    node.icon = core::String(icon);
    node.iconClass = core::String(iconClass);
    NotifyRowsChanged(ParentIndexOf(node.parent), RowOf(id), 1);
}

void TreeModel::Clear()
{
    m_nodes.Clear();
    m_roots.Clear();
    NotifyReset();
}

core::StringView TreeModel::TextOf(int id) const
{
    return Inside(id) ? core::StringView(m_nodes[static_cast<usize>(id)].text) : core::StringView();
}

ModelIndex TreeModel::IndexOfNode(int id) const
{
    if (!IsLive(id))
        return ModelIndex();
    int const row = RowOf(id);
    // The row is computed at the time of the call and goes stale when siblings change; the id in
    // the index does not.
    return row >= 0 ? ModelIndex{row, 0, id} : ModelIndex();
}

int TreeModel::RowOf(int id) const
{
    if (!Inside(id))
        return -1;
    int const parent = m_nodes[static_cast<usize>(id)].parent;
    if (parent >= 0 && !Inside(parent))
        return -1;
    return PositionIn(ListOf(parent), id);
}

// Climbs from id towards the root, so the cost is the depth, not the size of the subtree. A root's
// parent of -1 is not live and ends the loop. A removed node is not within anything, itself
// included.
bool TreeModel::IsWithin(int id, int ancestor) const
{
    // Moves never put a node under its own subtree, so the chain ends.
    while (IsLive(id))
    {
        if (id == ancestor)
            return true;
        id = m_nodes[static_cast<usize>(id)].parent;
    }
    return false;
}

int TreeModel::ChildIdAt(ModelIndex const& parent, int row) const
{
    if (parent.IsValid() && !Inside(parent.id))
        return -1;
    core::Array<int> const& list = parent.IsValid() ? m_nodes[static_cast<usize>(parent.id)].children : m_roots;
    return row >= 0 && static_cast<usize>(row) < list.Size() ? list[static_cast<usize>(row)] : -1;
}

// A drop on a row goes into that node; a drop beside it goes into the list that holds it. Without
// a target the drop goes to the top level.
int TreeModel::DropParent(ModelDrop const& drop) const
{
    if (!drop.target.IsValid())
        return -1;
    if (drop.place == DropPlace::On)
        return static_cast<int>(drop.target.id);
    if (IsLive(static_cast<int>(drop.target.id)) && Inside(drop.target.id))
        return m_nodes[static_cast<usize>(drop.target.id)].parent;
    return -1;
}

// Dropping on a node or on empty space appends. Beside a target in row 2, the result is 3 for
// After and 2 otherwise, counted before any dragged node is taken out.
int TreeModel::DropRow(ModelDrop const& drop, int parent) const
{
    if (!drop.target.IsValid() || drop.place == DropPlace::On)
        return parent >= 0 && !Inside(parent) ? 0 : static_cast<int>(ListOf(parent).Size());
    return drop.target.row + (drop.place == DropPlace::After ? 1 : 0);
}

u64 TreeModel::RowCount(ModelIndex const& parent) const
{
    if (!parent.IsValid())
        return m_roots.Size();
    return Inside(parent.id) ? m_nodes[static_cast<usize>(parent.id)].children.Size() : 0;
}

// Only the id is consulted, so an index whose row is out of date still yields the right node's
// data.
Variant TreeModel::Data(ModelIndex const& index, ModelRole role) const
{
    if (!Inside(index.id))
        return Variant();
    Node const& node = m_nodes[static_cast<usize>(index.id)];
    switch (role)
    {
    case ModelRole::Display:
    case ModelRole::SortKey:
        return Variant(node.text);
    case ModelRole::Icon:
        return node.icon.Size() != 0 ? Variant(node.icon) : Variant();
    case ModelRole::IconClass:
        return node.iconClass.Size() != 0 ? Variant(node.iconClass) : Variant();
    default:
        return Variant();
    }
}

ModelIndex TreeModel::Index(int row, int column, ModelIndex const& parent) const
{
    if (parent.IsValid() && !Inside(parent.id))
        return ModelIndex();
    int const id = ChildIdAt(parent, row);
    return id >= 0 ? ModelIndex{row, column, id} : ModelIndex();
}

ModelIndex TreeModel::ParentIndex(ModelIndex const& index) const
{
    if (!Inside(index.id))
        return ModelIndex();
    int const parent = m_nodes[static_cast<usize>(index.id)].parent;
    if (parent < 0 || !Inside(parent))
        return ModelIndex();
    return ModelIndex{RowOf(parent), 0, parent};
}

DropEffect TreeModel::CanDrop(ModelDrop const& drop, core::String& reason) const
{
    int const parent = DropParent(drop);
    // A drag of the model's own nodes is settled here and never reaches the text check. For each
    // dragged id the walk climbs from the drop parent: with 0 holding 1 and 1 holding 2, dropping
    // 0 on 2 visits 2, 1, 0 and is refused.
    if (drop.source == this && !drop.ids.IsEmpty())
    {
        for (u64 dragged : drop.ids)
        {
            // The walk stops at a dead node, so it ends even under a removed parent.
            for (int at = parent; Inside(at) && IsLive(at); at = m_nodes[static_cast<usize>(at)].parent)
            {
                if (static_cast<u64>(at) == dragged)
                {
                    reason = core::String(u8"A node cannot go inside itself");
                    return DropEffect::None;
                }
            }
        }
        return DropEffect::Move;
    }
    if (drop.payload != nullptr && core::StringView(drop.payload->type) == core::StringView(u8"text"))
        return DropEffect::Copy;
    return DropEffect::None;
}

bool TreeModel::Drop(ModelDrop const& drop)
{
    core::String reason;
    if (CanDrop(drop, reason) == DropEffect::None)
        return false;
    int const parent = DropParent(drop);
    // A target that is no node of this tree cannot take children.
    if (parent >= 0 && !IsLive(parent))
        return false;
    int row = DropRow(drop, parent);
    if (drop.source == this && !drop.ids.IsEmpty())
    {
        for (u64 dragged : drop.ids)
        {
            // Checked before narrowing to int, where 4294967296 would typically turn into 0 and
            // move the wrong node.
            if (dragged > static_cast<u64>(INT32_MAX))
                continue;
            auto const id = static_cast<int>(dragged);
            core::Array<int> const& list = ListOf(parent);
            int const position = PositionIn(list, id);
            // MoveNode counts positions without the dragged node, so one sitting above the target
            // shifts it up by one. With roots 4, 7, 9 and 4 dropped after 9, row 3 becomes 2 and
            // the result is 7, 9, 4.
            if (position >= 0 && position < row)
                --row;
            // Stepping past the node just placed keeps several dragged nodes together, in the
            // order of drop.ids.
            if (MoveNode(id, parent, row < 0 ? 0u : static_cast<u64>(row)))
                ++row;
        }
        return true;
    }
    // The payload cannot be null here: with the own-node case handled above, CanDrop accepts only
    // a non-null text payload. The label stands in when the value holds no string.
    core::String text = drop.payload->value.Is<core::String>()
                            ? *static_cast<core::String const*>(drop.payload->value.Data())
                            : drop.payload->label;
    // AddNode appends, then MoveNode puts the node in its row. The row was computed before the
    // node existed, which matches MoveNode's counting. Listeners get an insertion followed by a
    // reset.
    int const id = AddNode(parent, text);
    MoveNode(id, parent, row < 0 ? 0u : static_cast<u64>(row));
    return true;
}

} // namespace foundation::gui
