// Default model slots, client lists with their change notifications, and
// the stable row ids of flat models.
#include "Foundation/Gui/Items/ItemModel.h"

namespace foundation::gui
{

// Gives models the defaults of a flat, read-only list and delivers their changes to registered
// clients. By default editing, sorting, dropping and removing are refused, while rows can be
// selected. The Notify methods go through EachClient, which shares its position with RemoveClient
// through m_passes so that clients may leave during a notification. RowIds stands apart: it keeps
// one id per row and a reverse map that is rebuilt on lookup.
core::String IModel::ColumnName(u64) const
{
    return core::String();
}

u64 IModel::IdOf(ModelIndex const& index) const
{
    if (!index.IsValid())
        return ~u64(0);
    // A negative id means none was set. Index below makes such indices, so by default row 3 has id
    // 3 and the id belongs to the position, not to the data.
    return index.id >= 0 ? static_cast<u64>(index.id) : static_cast<u64>(index.row);
}

ModelIndex IModel::IndexOfId(u64 id) const
{
    ModelIndex const root;
    for (u64 row = 0; row < RowCount(root); ++row)
    {
        // Goes through the virtual Index and IdOf, so a model that overrides those gets a matching
        // search.
        ModelIndex const index = Index(static_cast<int>(row), 0, root);
        if (IdOf(index) == id)
            return index;
    }
    return ModelIndex();
}

bool IModel::IsEditable(ModelIndex const&) const
{
    return false;
}

bool IModel::IsSelectable(ModelIndex const&) const
{
    return true;
}

bool IModel::SetData(ModelIndex const&, Variant const&)
{
    return false;
}

bool IModel::Sort(u64, SortOrder)
{
    return false;
}

DropEffect IModel::CanDrop(ModelDrop const&, core::String&) const
{
    return DropEffect::None;
}

bool IModel::Drop(ModelDrop const&)
{
    return false;
}

bool IModel::RemoveIds(core::Array<u64> const&)
{
    return false;
}

ModelIndex IModel::Index(int row, int column, ModelIndex const&) const
{
    return ModelIndex{row, column, -1};
}

ModelIndex IModel::ParentIndex(ModelIndex const&) const
{
    return ModelIndex();
}

bool IModel::HasChildren(ModelIndex const& index) const
{
    // RowCount has to answer 0 for the index of a childless row, or that row is taken for a
    // parent.
    return RowCount(index) != 0;
}

bool IModel::IsValidIndex(ModelIndex const& index) const
{
    return index.row >= 0 && static_cast<u64>(index.row) < RowCount(ModelIndex()) && index.column >= 0 &&
           static_cast<u64>(index.column) < ColumnCount();
}

void IModel::AddClient(IModelClient* client)
{
    if (client != nullptr)
        m_clients.PushBack(client);
}

void IModel::RemoveClient(IModelClient* client)
{
    for (usize i = 0; i < m_clients.Size(); ++i)
    {
        if (m_clients[i] == client)
        {
            m_clients.RemoveAt(i);
            // A pass that already called the removed client steps back with
            // the list, so the client after it is still called.
            for (usize* next : m_passes)
            {
                // With clients A, B and C and a pass inside B, the next position is 2. If B
                // removes itself (i = 1) the position drops to 1, where C now stands; removing C
                // (i = 2) changes nothing.
                if (i < *next)
                    --*next;
            }
            return;
        }
    }
}

// The count is read before each call: a client added meanwhile hears this
// change too.
template <class F>
void IModel::EachClient(F const& call)
{
    usize next = 0;
    // The list holds the address of a local, so the entry has to be taken out again before this
    // returns.
    m_passes.PushBack(&next);
    while (next < m_clients.Size())
    {
        IModelClient* const client = m_clients[next];
        // Advanced before the call, so that a client removing itself counts as already called.
        ++next;
        call(*client);
    }
    // Searched from the end, since a notification sent from within a client finishes before the
    // one around it.
    for (usize i = m_passes.Size(); i-- > 0;)
    {
        if (m_passes[i] == &next)
        {
            m_passes.RemoveAt(i);
            break;
        }
    }
}

void IModel::NotifyReset()
{
    EachClient([](IModelClient& client) { client.OnModelReset(); });
}

void IModel::NotifyRowsInserted(ModelIndex const& parent, int first, int count)
{
    EachClient([&](IModelClient& client) { client.OnRowsInserted(parent, first, count); });
}

void IModel::NotifyRowsRemoved(ModelIndex const& parent, int first, int count)
{
    EachClient([&](IModelClient& client) { client.OnRowsRemoved(parent, first, count); });
}

void IModel::NotifyRowsMoved(ModelIndex const& parent, int first, int count, int to)
{
    EachClient([&](IModelClient& client) { client.OnRowsMoved(parent, first, count, to); });
}

void IModel::NotifyRowsChanged(ModelIndex const& parent, int first, int count)
{
    EachClient([&](IModelClient& client) { client.OnRowsChanged(parent, first, count); });
}

int RowIds::RowOf(u64 id) const
{
    if (m_mapStale)
    {
        m_rowOf.Clear();
        // If an id was inserted twice, the later row wins.
        for (usize row = 0; row < m_ids.Size(); ++row)
            m_rowOf.InsertOrAssign(m_ids[row], static_cast<core::i32>(row));
        m_mapStale = false;
    }
    core::i32 const* row = m_rowOf.Find(id);
    return row != nullptr ? *row : -1;
}

void RowIds::Reset(u64 count)
{
    m_ids.Clear();
    m_ids.Reserve(count);
    // Numbering goes on: Reset(3) on a new object gives 0, 1, 2 and a following Reset(2) gives 3,
    // 4, so ids from before find no row.
    for (u64 i = 0; i < count; ++i)
        m_ids.PushBack(m_nextId++);
    m_mapStale = true;
}

void RowIds::InsertId(u64 row, u64 id)
{
    // m_nextId is not raised here, so the id should be one this object handed out earlier; a
    // foreign one could later be given to a second row.
    m_ids.Insert(static_cast<usize>(row), id);
    m_mapStale = true;
}

void RowIds::Remove(u64 row)
{
    m_ids.RemoveAt(static_cast<usize>(row));
    m_mapStale = true;
}

void RowIds::Move(u64 from, u64 to)
{
    u64 const id = At(from);
    // Ids 10, 11, 12, 13 moved from 0 to 2 become 11, 12, 13 and then 11, 12, 10, 13. `from` must
    // be an existing row.
    m_ids.RemoveAt(static_cast<usize>(from));
    m_ids.Insert(static_cast<usize>(to), id);
    m_mapStale = true;
}

} // namespace foundation::gui
