/*
 * Keeps typed values in one array sorted by key bytes, with no key twice. Lookups go through
 * LowerBound; setters go through Slot, which finds or inserts the entry and leaves in m_created
 * whether it is new, and then rebuild the entry in its new kind and report whether the value
 * changed. Serialize writes the array in key order, or empties it and refills it through the same
 * search.
 */
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Settings/SaveValues.h"

#include <cstring>

namespace foundation::settings
{

using core::BasicString;
using core::BasicStringView;
using core::ScalarKind;
using core::SerializeMode;
using core::u32;
using core::usize;

namespace
{

using Key = BasicStringView<char8_t>;

// Unsigned bytes, the shorter of two keys first when one begins the other.
bool KeyLess(Key a, Key b)
{
    usize const common = a.Size() < b.Size() ? a.Size() : b.Size();
    // With no common bytes memcmp is skipped, since an empty view may have a null pointer.
    int const order = common == 0 ? 0 : std::memcmp(a.Data(), b.Data(), common);
    // For "ab" and "abc" the two common bytes tie, so the sizes decide and "ab" comes first.
    return order != 0 ? order < 0 : a.Size() < b.Size();
}

bool KeyEquals(Key a, Key b)
{
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size()) == 0);
}

struct KindName
{
    SaveValues::Kind kind;
    Key name;
};

// These names are stored in the document: entries saved under a name no longer listed here are
// skipped on reading. The number beside each name is its length in bytes.
KindName const kKindNames[] = {
    {SaveValues::Kind::Bool, Key(u8"bool", 4)},     {SaveValues::Kind::Int, Key(u8"int", 3)},
    {SaveValues::Kind::Float, Key(u8"float", 5)},   {SaveValues::Kind::Text, Key(u8"text", 4)},
    {SaveValues::Kind::Floats, Key(u8"floats", 6)},
};

Key NameOf(SaveValues::Kind kind)
{
    for (KindName const& entry : kKindNames)
        if (entry.kind == kind)
            return entry.name;
    // A kind without a row above would be written as "int", so a new kind needs its row.
    return Key(u8"int", 3);
}

bool KindOf(Key name, SaveValues::Kind& kind)
{
    for (KindName const& entry : kKindNames)
    {
        if (KeyEquals(entry.name, name))
        {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

// A fresh entry of the kind with every other value reset.
SaveValues::Entry Rewritten(SaveValues::Entry& old, SaveValues::Kind kind)
{
    SaveValues::Entry fresh;
    // The key is moved out, so the caller must assign the result back over the old entry at once;
    // otherwise the sorted array would hold an entry without its proper key.
    fresh.key = static_cast<BasicString<char8_t>&&>(old.key);
    fresh.kind = kind;
    return fresh;
}

// An equal value is a change only for an entry just made: a new entry
// starts as the int 0, so setting 0 there must still report one. A NaN never
// compares equal and always counts as a change.
template <typename T>
bool AssignScalar(SaveValues::Entry& entry, bool created, SaveValues::Kind kind, T SaveValues::Entry::*member, T value)
{
    // Compared before the rewrite resets the member. Int 0 over a stored int 0 gives false, int 0
    // in a new entry gives true, and float 0 over int 0 gives true because the kind differs.
    bool const changed = entry.kind == kind && entry.*member == value ? created : true;
    entry = Rewritten(entry, kind);
    entry.*member = value;
    return changed;
}

// A stored count bounds the room made up front only this far: a damaged
// document may claim any count, while the entries that really arrive are
// bounded by its size.
constexpr usize kReserveLimit = 4096;

} // namespace

core::TypeInfo const& SaveValues::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<SaveValues>("SaveValues", "rtti::foundation::settings",
                                                                      &core::ISerializable::StaticType(), 1);
    return info;
}

usize SaveValues::LowerBound(Key key) const
{
    // Entries before first are less than the key, and entries from last on are not. With keys a,
    // c, e and the key d, middle 1 moves first to 2, middle 2 moves last to 2, and 2 is returned.
    usize first = 0;
    usize last = m_entries.Size();
    while (first < last)
    {
        usize const middle = first + (last - first) / 2;
        if (KeyLess(m_entries[middle].key, key))
            first = middle + 1;
        else
            last = middle;
    }
    return first;
}

SaveValues::Entry const* SaveValues::Find(Key key) const
{
    usize const index = LowerBound(key);
    // The index equals the size when every stored key is less, so it is checked before the entry
    // is read.
    if (index < m_entries.Size() && KeyEquals(m_entries[index].key, key))
        return &m_entries[index];
    return nullptr;
}

bool SaveValues::Has(Key key) const
{
    return Find(key) != nullptr;
}

// The reference points into the array and holds only until the next insertion or removal;
// m_created describes the latest call only.
SaveValues::Entry& SaveValues::Slot(Key key)
{
    usize const index = LowerBound(key);
    if (index < m_entries.Size() && KeyEquals(m_entries[index].key, key))
    {
        m_created = false;
        return m_entries[index];
    }
    m_created = true;
    Entry entry;
    entry.key = BasicString<char8_t>(key);
    // Inserting at the lower bound keeps the array sorted without a separate sort.
    return m_entries.Insert(index, static_cast<Entry&&>(entry));
}

bool SaveValues::SetBool(Key key, bool value)
{
    // Slot has to run before m_created is read, here and in the other setters.
    Entry& entry = Slot(key);
    return AssignScalar(entry, m_created, Kind::Bool, &Entry::boolValue, value);
}

bool SaveValues::SetInt(Key key, int value)
{
    Entry& entry = Slot(key);
    return AssignScalar(entry, m_created, Kind::Int, &Entry::intValue, static_cast<core::i32>(value));
}

bool SaveValues::SetFloat(Key key, float value)
{
    Entry& entry = Slot(key);
    return AssignScalar(entry, m_created, Kind::Float, &Entry::floatValue, value);
}

bool SaveValues::SetText(Key key, Key value)
{
    // Copied first: the value may view an entry's text, which a new entry
    // moves and the rewrite releases.
    BasicString<char8_t> copy(value);
    Entry& entry = Slot(key);
    bool const changed = entry.kind == Kind::Text && KeyEquals(entry.textValue, copy.View()) ? m_created : true;
    entry = Rewritten(entry, Kind::Text);
    entry.textValue = static_cast<BasicString<char8_t>&&>(copy);
    return changed;
}

bool SaveValues::SetFloats(Key key, core::Span<float const> values)
{
    Entry& entry = Slot(key);
    bool changed = true;
    if (entry.kind == Kind::Floats && entry.floatsValue.Size() == values.Size())
    {
        // A new entry is an int and never gets here, so changed starts false and the first
        // differing element sets it: 1, 3 over 1, 2 stops at index 1.
        changed = m_created;
        for (usize index = 0; index < values.Size() && !changed; ++index)
            changed = !(entry.floatsValue[index] == values[index]);
    }
    // Copied before the rewrite, which releases the entry's old list: values may be a view of it.
    core::Array<float> copy;
    copy.Reserve(values.Size());
    for (usize index = 0; index < values.Size(); ++index)
        copy.PushBack(values[index]);
    entry = Rewritten(entry, Kind::Floats);
    entry.floatsValue = static_cast<core::Array<float>&&>(copy);
    return changed;
}

bool SaveValues::GetBool(Key key, bool fallback) const
{
    Entry const* entry = Find(key);
    return entry != nullptr && entry->kind == Kind::Bool ? entry->boolValue : fallback;
}

int SaveValues::GetInt(Key key, int fallback) const
{
    Entry const* entry = Find(key);
    return entry != nullptr && entry->kind == Kind::Int ? entry->intValue : fallback;
}

float SaveValues::GetFloat(Key key, float fallback) const
{
    Entry const* entry = Find(key);
    if (entry == nullptr)
        return fallback;
    if (entry->kind == Kind::Float)
        return entry->floatValue;
    // Large ints are rounded: 16777217 reads as 16777216. GetInt has no such conversion and gives
    // its fallback for a float entry.
    if (entry->kind == Kind::Int)
        return static_cast<float>(entry->intValue);
    return fallback;
}

BasicString<char8_t> SaveValues::GetText(Key key, Key fallback) const
{
    Entry const* entry = Find(key);
    if (entry != nullptr && entry->kind == Kind::Text)
        return entry->textValue;
    return BasicString<char8_t>(fallback);
}

core::Array<float> SaveValues::GetFloats(Key key) const
{
    Entry const* entry = Find(key);
    if (entry != nullptr && entry->kind == Kind::Floats)
        return entry->floatsValue;
    // An empty result can also be a stored empty list; Find tells the cases apart.
    return core::Array<float>();
}

bool SaveValues::Remove(Key key)
{
    usize const index = LowerBound(key);
    if (index >= m_entries.Size() || !KeyEquals(m_entries[index].key, key))
        return false;
    m_entries.RemoveAt(index);
    return true;
}

bool SaveValues::Clear()
{
    bool const had = !m_entries.IsEmpty();
    m_entries.Clear();
    return had;
}

void SaveValues::Serialize(core::ISerializer& serializer)
{
    bool const reading = serializer.Mode() == SerializeMode::Read;
    u32 count = static_cast<u32>(m_entries.Size());
    serializer.Key("values");
    // When reading, the count comes from the document, so the loop below runs to count and not to
    // the array's size.
    serializer.BeginArray(count);
    if (reading)
    {
        m_entries.Clear();
        // A count of 5000 makes room for 4096 entries; the array grows if more arrive.
        m_entries.Reserve(count < kReserveLimit ? count : kReserveLimit);
    }
    for (u32 index = 0; index < count; ++index)
    {
        // Read into a local first, because the place in the array is known only once the key has
        // arrived.
        Entry read;
        Entry& entry = reading ? read : m_entries[index];
        BasicString<char8_t> kindName(NameOf(entry.kind));
        serializer.BeginObject();
        serializer.Key("key");
        serializer.Text(entry.key);
        // The kind goes before the value, since reading needs it to choose how the value is read.
        serializer.Key("kind");
        serializer.Text(kindName);
        if (reading && !KindOf(kindName, entry.kind))
        {
            // The object is closed even though its value was not read, so that the next entry
            // begins at the right level.
            serializer.EndObject();
            continue;
        }
        serializer.Key("value");
        switch (entry.kind)
        {
        case Kind::Bool:
            serializer.Scalar(&entry.boolValue, ScalarKind::Bool);
            break;
        case Kind::Int:
            serializer.Scalar(&entry.intValue, ScalarKind::I32);
            break;
        case Kind::Float:
            serializer.Scalar(&entry.floatValue, ScalarKind::F32);
            break;
        case Kind::Text:
            serializer.Text(entry.textValue);
            break;
        case Kind::Floats:
            core::Serialize(serializer, entry.floatsValue);
            break;
        }
        serializer.EndObject();
        if (!reading)
            continue;

        // Searching for each entry puts an unsorted document in order: keys b, a, b end as a, b
        // with the second b's value.
        usize const at = LowerBound(read.key);
        if (at < m_entries.Size() && KeyEquals(m_entries[at].key, read.key))
            m_entries[at] = static_cast<Entry&&>(read);
        else
            m_entries.Insert(at, static_cast<Entry&&>(read));
        // Every counted entry is read, failed or not: the entries after a
        // damaged one still arrive in the XML form. Both forms bound the count
        // by what the document holds, so a damaged count cannot loop long.
    }
    serializer.EndArray();
}

void RegisterSaveValuesType()
{
    // The initialiser of a function-local static runs once, even with several threads calling; the
    // bool only gives it something to initialise.
    static bool const registered = []
    {
        core::GlobalTypeRegistry().Register(SaveValues::StaticType(), core::kRuntimeTypeDomain);
        core::RegisterSerializable<SaveValues>(core::GlobalSerializableRegistry());
        return true;
    }();
    static_cast<void>(registered);
}

} // namespace foundation::settings
