// The data model and the value comparison that keeps equal writes quiet.
#include "Foundation/Gui/Nodes/DataModel.h"

#include <cstring>

namespace foundation::gui
{

namespace
{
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

namespace
{
// Keys are short names: up to sixteen bytes compare as two overlapping words
// each side, without the library call.
bool SameKeyBytes(core::StringView a, core::StringView b)
{
    usize const size = a.Size();
    if (size != b.Size())
        return false;
    auto const* x = reinterpret_cast<unsigned char const*>(a.Data());
    auto const* y = reinterpret_cast<unsigned char const*>(b.Data());
    auto word = [](unsigned char const* p, auto zero) {
        decltype(zero) value;
        std::memcpy(&value, p, sizeof value);
        return value;
    };
    if (size >= 8 && size <= 16)
        return word(x, u64{}) == word(y, u64{}) && word(x + size - 8, u64{}) == word(y + size - 8, u64{});
    if (size >= 4 && size < 8)
        return word(x, core::u32{}) == word(y, core::u32{}) &&
               word(x + size - 4, core::u32{}) == word(y + size - 4, core::u32{});
    if (size > 16)
        return std::memcmp(x, y, size) == 0;
    for (usize i = 0; i < size; ++i)
    {
        if (x[i] != y[i])
            return false;
    }
    return true;
}
} // namespace

// Inline in this file: every read and write starts with it.
inline DataModel::Entry const* DataModel::Find(core::StringView key) const
{
    for (Entry const& entry : m_entries)
    {
        if (SameKeyBytes(entry.key.View(), key))
            return &entry;
    }
    return nullptr;
}

DataModel::Entry& DataModel::EntryFor(core::StringView key)
{
    if (Entry const* found = Find(key))
        return const_cast<Entry&>(*found);
    return AddEntry(key);
}

DataModel::Entry& DataModel::AddEntry(core::StringView key)
{
    Entry entry;
    entry.key = core::String(key);
    core::IAllocator& allocator = IsCounted() ? MemoryAllocator() : core::DefaultAllocator();
    entry.observers = core::MakeUnique<Observable>(allocator);
    return m_entries.PushBack(std::move(entry));
}

core::Variant DataModel::Get(core::StringView key)
{
    Entry const* found = Find(key);
    Entry& entry = found != nullptr ? const_cast<Entry&>(*found) : AddEntry(key);
    entry.observers->Track();
    return entry.value;
}

bool DataModel::Set(core::StringView key, core::Variant value)
{
    Entry& entry = EntryFor(key);
    if (entry.hasValue && VariantsEqual(entry.value, value))
        return false;
    entry.value = std::move(value);
    entry.hasValue = true;
    // Notify through a local pointer: a re-run binding may add entries.
    Observable* observers = entry.observers.Get();
    observers->Notify();
    return true;
}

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
