#pragma once
// The flat model of texts behind list views, and the reference-counted
// wrapper through which scripts fill one.
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Gui/Items/ItemModel.h"

namespace foundation::gui
{

class StringListModel : public IModel
{
public:
    StringListModel() = default;
    explicit StringListModel(Array<String> items) : m_items(std::move(items)) { m_rowIds.Reset(m_items.Size()); }

    u64 RowCount(ModelIndex const& parent) const override { return parent.IsValid() ? 0 : m_items.Size(); }
    u64 ColumnCount() const override { return 1; }
    Variant Data(ModelIndex const& index, ModelRole role) const override;
    u64 IdOf(ModelIndex const& index) const override;
    ModelIndex IndexOfId(u64 id) const override;
    bool IsEditable(ModelIndex const& index) const override { return m_editable && IsValidIndex(index); }
    bool SetData(ModelIndex const& index, Variant const& value) override;
    // Rows reordered within the list, rows copied or moved in from another
    // view, and dragged text; never into a row, never linked.
    DropEffect CanDrop(ModelDrop const& drop, String& reason) const override;
    bool Drop(ModelDrop const& drop) override;
    bool RemoveIds(Array<u64> const& ids) override;

    // Fresh ids for every row.
    void SetItems(Array<String> items);
    void AddItem(StringView text) { InsertItem(m_items.Size(), text); }
    // Clamped to the count.
    void InsertItem(u64 row, StringView text);
    // Rows out of range are ignored.
    void RemoveItem(u64 row);
    // Announced also when the text is the same.
    void SetItem(u64 row, StringView text);
    // The row keeps its id; `to` counts after the removal.
    void MoveItem(u64 from, u64 to);
    void Clear();
    void SetEditable(bool editable) { m_editable = editable; }
    // Empty out of range.
    StringView ItemAt(u64 row) const { return row < m_items.Size() ? StringView(m_items[row]) : StringView(); }

private:
    Array<String> m_items;
    RowIds m_rowIds;
    bool m_editable = false;
};

class ListModel : public core::Object
{
public:
    ListModel() = default;

    // "ListModel" in "rtti::gui", base Object; scripts construct it.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Add(StringView text) { m_model.AddItem(text); }
    // A negative index inserts first; one past the end appends.
    void Insert(i32 index, StringView text);
    void Remove(i32 index);
    void Set(i32 index, StringView text);
    // "" out of range.
    String Get(i32 index) const;
    i32 Count() const { return static_cast<i32>(m_model.RowCount(ModelIndex())); }
    void Clear() { m_model.Clear(); }

    IModel* Model() { return &m_model; }
    StringListModel& Strings() { return m_model; }

private:
    StringListModel m_model;
};

} // namespace foundation::gui
