// String list models and their script wrapper.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/ListModel.h"

namespace foundation::gui
{

void StringListModel::SetItems(Array<String> items)
{
    // A whole new list is announced as a reset, not row by row.
    m_items = std::move(items);
    NotifyReset();
}

void StringListModel::InsertItem(u64 row, StringView text)
{
    // Clamped before the insert so that the notification names the row really used: with 3 items,
    // row 10 inserts at 3 and reports 3.
    if (row > m_items.Size())
        row = m_items.Size();
    m_items.Insert(static_cast<usize>(row), String(text));
    NotifyRowsInserted(ModelIndex(), static_cast<int>(row), 1);
}

void StringListModel::RemoveItem(u64 row)
{
    if (row >= m_items.Size())
        return;
    // The item goes first and the notification follows, so the model already has its new content
    // when NotifyRowsRemoved runs.
    m_items.RemoveAt(static_cast<usize>(row));
    NotifyRowsRemoved(ModelIndex(), static_cast<int>(row), 1);
}

void StringListModel::SetItem(u64 row, StringView text)
{
    if (row >= m_items.Size())
        return;
    m_items[row] = String(text);
    NotifyRowsChanged(ModelIndex(), static_cast<int>(row), 1);
}

void StringListModel::Clear()
{
    m_items.Clear();
    NotifyReset();
}

core::TypeInfo const& ListModel::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ListModel> builder("ListModel", "rtti::gui", &core::Object::StaticType());
        builder.creator = core::TypeBuilder<ListModel>::Creator();
        builder.Method<&ListModel::Add>("add")
            .Method<&ListModel::Insert>("insert")
            .Method<&ListModel::Remove>("remove")
            .Method<&ListModel::Set>("set")
            .Method<&ListModel::Get>("get")
            .Method<&ListModel::Count>("count")
            .Method<&ListModel::Clear>("clear")
            .Constructor<>();
        return builder.Build();
    }();
    return data.info;
}

void ListModel::Insert(i32 index, StringView text)
{
    // A negative index inserts at the front. Cast directly, -1 would become a huge row, which
    // InsertItem would clamp to the end instead.
    m_model.InsertItem(index < 0 ? 0u : static_cast<u64>(index), text);
}

void ListModel::Remove(i32 index)
{
    // Negative indices are dropped here, before the unsigned cast; those past the end are dropped
    // by RemoveItem.
    if (index >= 0)
        m_model.RemoveItem(static_cast<u64>(index));
}

void ListModel::Set(i32 index, StringView text)
{
    if (index >= 0)
        m_model.SetItem(static_cast<u64>(index), text);
}

String ListModel::Get(i32 index) const
{
    // A negative index gives an empty string without asking the model.
    return index < 0 ? String() : String(m_model.ItemAt(static_cast<u64>(index)));
}

} // namespace foundation::gui
