// String list models and their script wrapper.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Items/ListModel.h"

namespace foundation::gui
{

namespace
{

// A text drop carries the payload's string value, else its label.
String DroppedText(DragPayload const& payload)
{
    if (payload.value.Is<String>())
        return *static_cast<String const*>(payload.value.Data());
    return payload.label;
}

} // namespace

Variant StringListModel::Data(ModelIndex const& index, ModelRole role) const
{
    if (!IsValidIndex(index) || (role != ModelRole::Display && role != ModelRole::SortKey))
        return Variant();
    return Variant(m_items[static_cast<usize>(index.row)]);
}

u64 StringListModel::IdOf(ModelIndex const& index) const
{
    return index.IsValid() ? m_rowIds.At(static_cast<u64>(index.row)) : ~u64(0);
}

ModelIndex StringListModel::IndexOfId(u64 id) const
{
    int const row = m_rowIds.RowOf(id);
    return row >= 0 ? ModelIndex{row, 0, -1} : ModelIndex();
}

bool StringListModel::SetData(ModelIndex const& index, Variant const& value)
{
    if (!IsEditable(index))
        return false;
    SetItem(static_cast<u64>(index.row), value.ToString());
    return true;
}

DropEffect StringListModel::CanDrop(ModelDrop const& drop, String& reason) const
{
    if (drop.place == DropPlace::On)
        return DropEffect::None;
    bool const rows = drop.source != nullptr && !drop.ids.IsEmpty();
    bool const text = drop.payload != nullptr && StringView(drop.payload->type) == StringView(u8"text");
    if (!rows && !text)
        return DropEffect::None;
    if (drop.effect == DropEffect::Link)
    {
        reason = String(u8"A list cannot link its rows");
        return DropEffect::None;
    }
    return text ? DropEffect::Copy : drop.effect;
}

bool StringListModel::Drop(ModelDrop const& drop)
{
    String reason;
    if (CanDrop(drop, reason) == DropEffect::None)
        return false;
    u64 at = m_items.Size();
    if (drop.target.IsValid())
        at = static_cast<u64>(drop.target.row) + (drop.place == DropPlace::Before ? 0 : 1);

    if (drop.ids.IsEmpty() || drop.source == nullptr)
    {
        if (at > m_items.Size())
            at = m_items.Size();
        m_items.Insert(static_cast<usize>(at), DroppedText(*drop.payload));
        m_rowIds.Insert(at);
        NotifyReset();
        return true;
    }

    IModel& source = *drop.source;
    bool const within = drop.source == this && drop.effect == DropEffect::Move;
    Array<int> rows;
    for (u64 id : drop.ids)
    {
        ModelIndex const index = source.IndexOfId(id);
        if (index.IsValid())
            rows.PushBack(index.row);
    }
    Array<int> scratch;
    rows.Sort([](int a, int b) { return a < b; }, scratch);
    // An id listed twice is one row.
    usize kept = 0;
    for (usize i = 0; i < rows.Size(); ++i)
    {
        if (kept == 0 || rows[kept - 1] != rows[i])
            rows[kept++] = rows[i];
    }
    rows.Resize(kept);

    Array<String> texts;
    Array<u64> ids;
    ModelIndex const root;
    for (int row : rows)
    {
        ModelIndex const index = source.Index(row, 0, root);
        texts.PushBack(source.Data(index, ModelRole::Display).ToString());
        ids.PushBack(source.IdOf(index));
    }
    if (within)
    {
        for (usize i = rows.Size(); i-- > 0;)
        {
            auto const row = static_cast<u64>(rows[i]);
            if (row >= m_items.Size())
                continue;
            m_items.RemoveAt(static_cast<usize>(row));
            m_rowIds.Remove(row);
            if (row < at)
                --at;
        }
    }
    if (at > m_items.Size())
        at = m_items.Size();
    for (usize i = 0; i < texts.Size(); ++i)
    {
        m_items.Insert(static_cast<usize>(at + i), std::move(texts[i]));
        if (within)
            m_rowIds.InsertId(at + i, ids[i]);
        else
            m_rowIds.Insert(at + i);
    }
    NotifyReset();
    return true;
}

bool StringListModel::RemoveIds(Array<u64> const& ids)
{
    bool removed = false;
    for (u64 id : ids)
    {
        int const row = m_rowIds.RowOf(id);
        if (row < 0)
            continue;
        m_items.RemoveAt(static_cast<usize>(row));
        m_rowIds.Remove(static_cast<u64>(row));
        removed = true;
    }
    if (removed)
        NotifyReset();
    return removed;
}

void StringListModel::SetItems(Array<String> items)
{
    m_items = std::move(items);
    m_rowIds.Reset(m_items.Size());
    NotifyReset();
}

void StringListModel::InsertItem(u64 row, StringView text)
{
    if (row > m_items.Size())
        row = m_items.Size();
    m_items.Insert(static_cast<usize>(row), String(text));
    m_rowIds.Insert(row);
    NotifyRowsInserted(ModelIndex(), static_cast<int>(row), 1);
}

void StringListModel::RemoveItem(u64 row)
{
    if (row >= m_items.Size())
        return;
    m_items.RemoveAt(static_cast<usize>(row));
    m_rowIds.Remove(row);
    NotifyRowsRemoved(ModelIndex(), static_cast<int>(row), 1);
}

void StringListModel::SetItem(u64 row, StringView text)
{
    if (row >= m_items.Size())
        return;
    m_items[row] = String(text);
    NotifyRowsChanged(ModelIndex(), static_cast<int>(row), 1);
}

void StringListModel::MoveItem(u64 from, u64 to)
{
    if (from >= m_items.Size() || to >= m_items.Size() || from == to)
        return;
    String text = std::move(m_items[static_cast<usize>(from)]);
    m_items.RemoveAt(static_cast<usize>(from));
    m_items.Insert(static_cast<usize>(to), std::move(text));
    m_rowIds.Move(from, to);
    NotifyRowsMoved(ModelIndex(), static_cast<int>(from), 1, static_cast<int>(to));
}

void StringListModel::Clear()
{
    m_items.Clear();
    m_rowIds.Reset(0);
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
    m_model.InsertItem(index < 0 ? 0u : static_cast<u64>(index), text);
}

void ListModel::Remove(i32 index)
{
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
    return index < 0 ? String() : String(m_model.ItemAt(static_cast<u64>(index)));
}

} // namespace foundation::gui
