// The data model and the value comparison that keeps equal writes quiet.
#include "Foundation/Gui/Nodes/DataModel.h"

namespace foundation::gui
{

namespace
{
// On success `out` views the text inside the variant, so it must not outlive `value`; otherwise it
// is left untouched.
bool TextOf(core::Variant const& value, core::StringView& out)
{
    if (value.Is<core::String>())
    {
        out = core::StringView(*static_cast<core::String const*>(value.Data()));
        return true;
    }
    if (value.Is<core::StringView>())
    {
        out = *static_cast<core::StringView const*>(value.Data());
        return true;
    }
    return false;
}
} // namespace

// An i32 3 equals an f64 3.0, but neither equals the text "3". NaN differs even from itself, so
// writing it again still notifies.
bool VariantsEqual(core::Variant const& a, core::Variant const& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() && b.IsEmpty();
    core::f64 x = 0.0;
    core::f64 y = 0.0;
    if (detail::NumberOf(a, x) && detail::NumberOf(b, y))
        return x == y;
    core::StringView s;
    core::StringView t;
    if (TextOf(a, s) && TextOf(b, t))
        return s == t;
    return false;
}

// The reference holds only until another entry is added, which may move the array.
DataModel::Entry& DataModel::EntryFor(core::StringView key)
{
    if (Entry const* found = Find(key))
        return const_cast<Entry&>(*found);
    return AddEntry(key);
}

core::Variant DataModel::GetOther(core::StringView key, Entry const* found)
{
    // An entry made by reading has no value yet: the reader gets an empty variant and Has still
    // answers false.
    Entry& entry = found != nullptr ? const_cast<Entry&>(*found) : AddEntry(key);
    entry.observers->Track();
    return entry.value;
}

DataModel::Entry& DataModel::AddEntry(core::StringView key)
{
    Entry entry;
    entry.key = core::String(key);
    core::IAllocator& allocator = IsCounted() ? MemoryAllocator() : core::DefaultAllocator();
    entry.observers = core::MakeUnique<Observable>(allocator);
    return m_entries.PushBack(std::move(entry));
}

bool DataModel::Set(core::StringView key, core::Variant value)
{
    Entry& entry = EntryFor(key);
    // Without the `hasValue` test, a first write of an empty variant would compare equal to the
    // entry's initial empty value and be dropped.
    if (entry.hasValue && VariantsEqual(entry.value, value))
        return false;
    entry.value = std::move(value);
    entry.hasValue = true;
    // Notify through a local pointer: a re-run binding may add entries.
    Observable* observers = entry.observers.Get();
    observers->Notify();
    return true;
}

// Unlike Get, neither tracks the reader nor creates an entry.
core::Variant DataModel::Peek(core::StringView key) const
{
    Entry const* entry = Find(key);
    return entry != nullptr ? entry->value : core::Variant();
}

bool DataModel::Has(core::StringView key) const
{
    Entry const* entry = Find(key);
    return entry != nullptr && entry->hasValue;
}

// Creates the entry if needed, without giving it a value. A later claim replaces the earlier one,
// and an owner of 0 reads the same as no claim.
void DataModel::ClaimTween(core::StringView key, u64 owner)
{
    EntryFor(key).tweenOwner = owner;
}

u64 DataModel::TweenOwnerOf(core::StringView key) const
{
    Entry const* entry = Find(key);
    return entry != nullptr ? entry->tweenOwner : 0;
}

} // namespace foundation::gui
