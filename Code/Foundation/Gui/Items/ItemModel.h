#pragma once
// The contract between item models and the views that show them: the roles a
// view asks data for, the change notifications a model sends its registered
// clients about items addressed by ModelIndex, the description of a drop onto
// a model, and the stable row ids of flat models.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Items/Variant.h"

namespace foundation::gui
{

enum class ModelRole : u32
{
    Display = 0,
    // The same value as Display, asked for when rows are sorted.
    SortKey = 1,
    Icon = 2,
    IconClass = 4,
    RowClasses = 5,
};

enum class SortOrder : u32
{
    None = 0,
    Ascending = 1,
    Descending = 2,
};

enum class DropPlace : u8
{
    Before = 0,
    // Into the row.
    On = 1,
    // Also the end of the list when there is no target row.
    After = 2,
};

class IModel;

struct ModelDrop
{
    DragPayload const* payload = nullptr;
    // Invalid below the last row or on empty space.
    ModelIndex target;
    DropPlace place = DropPlace::After;
    DropEffect effect = DropEffect::None;
    // The dragged rows' ids in the source view's order; empty for a payload
    // that does not come from an item view.
    core::Array<u64> ids;
    IModel* source = nullptr;
};

class IModelClient
{
public:
    virtual ~IModelClient() = default;
    virtual void OnModelReset() = 0;
    // Each change rebuilds a client that only follows resets.
    virtual void OnRowsInserted(ModelIndex const&, int, int) { OnModelReset(); }
    virtual void OnRowsRemoved(ModelIndex const&, int, int) { OnModelReset(); }
    virtual void OnRowsMoved(ModelIndex const&, int, int, int) { OnModelReset(); }
    virtual void OnRowsChanged(ModelIndex const&, int, int) { OnModelReset(); }
};

// Clients are not owned: each removes itself before it or the model goes.
class IModel
{
public:
    virtual ~IModel() = default;
    virtual u64 RowCount(ModelIndex const& parent) const = 0;
    virtual u64 ColumnCount() const = 0;
    virtual core::String ColumnName(u64 column) const;
    virtual Variant Data(ModelIndex const& index, ModelRole role) const = 0;
    // The index's id when set, else its row; all ones for an invalid index.
    virtual u64 IdOf(ModelIndex const& index) const;
    // A linear search of the top-level rows.
    virtual ModelIndex IndexOfId(u64 id) const;
    virtual bool IsEditable(ModelIndex const& index) const;
    virtual bool IsSelectable(ModelIndex const& index) const;
    virtual bool SetData(ModelIndex const& index, Variant const& value);
    virtual bool Sort(u64 column, SortOrder order);
    // The effect the model would carry out, None to refuse; a refusal the
    // user should read goes into `reason`.
    virtual DropEffect CanDrop(ModelDrop const& drop, core::String& reason) const;
    virtual bool Drop(ModelDrop const& drop);
    virtual bool RemoveIds(core::Array<u64> const& ids);
    virtual ModelIndex Index(int row, int column, ModelIndex const& parent) const;
    virtual ModelIndex ParentIndex(ModelIndex const& index) const;
    virtual bool HasChildren(ModelIndex const& index) const;

    // Top-level rows and the model's columns only.
    bool IsValidIndex(ModelIndex const& index) const;

    // Null is ignored; a client added twice hears everything twice.
    void AddClient(IModelClient* client);
    // The first occurrence only.
    void RemoveClient(IModelClient* client);

    void NotifyReset();
    void NotifyRowsInserted(ModelIndex const& parent, int first, int count);
    void NotifyRowsRemoved(ModelIndex const& parent, int first, int count);
    void NotifyRowsMoved(ModelIndex const& parent, int first, int count, int to);
    void NotifyRowsChanged(ModelIndex const& parent, int first, int count);

private:
    template <class F>
    void EachClient(F const& call);

    core::Array<IModelClient*> m_clients;
    // The next client of each notification pass under way, so that a
    // removal during a pass skips nobody.
    core::Array<usize*> m_passes;
};

// Stable 64-bit ids for the rows of a flat model: a fresh id is never handed
// out twice, not even across Reset.
class RowIds
{
public:
    u64 Size() const { return m_ids.Size(); }
    // All ones past the end.
    u64 At(u64 row) const { return row < m_ids.Size() ? m_ids[row] : ~u64(0); }
    // -1 when no row holds the id; the id map is rebuilt once after changes.
    int RowOf(u64 id) const;

    void Reset(u64 count);
    void Insert(u64 row) { InsertId(row, m_nextId++); }
    // Keeps a moved row's old id.
    void InsertId(u64 row, u64 id);
    void Remove(u64 row);
    // `to` counts after the removal.
    void Move(u64 from, u64 to);

private:
    core::Array<u64> m_ids;
    u64 m_nextId = 0;
    mutable core::HashMap<u64, core::i32> m_rowOf;
    mutable bool m_mapStale = true;
};

} // namespace foundation::gui
