#pragma once
// The GUI's shared key-value store: bindings that read a key re-run when a
// different value is written to it.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Gui/Nodes/Reactive.h"
#include "Foundation/Gui/Style/CssValues.h"

#include <cstring>

namespace foundation::gui
{

using core::u64;

// Empty only equals empty; numbers compare as doubles, texts by bytes; any
// other values count as different.
bool VariantsEqual(core::Variant const& a, core::Variant const& b);

class DataModel : public core::RefCounted
{
public:
    struct Entry
    {
        core::String key;
        core::Variant value;
        bool hasValue = false;
        u64 tweenOwner = 0;
        // Apart from the entry so observers keep its address as the array grows.
        core::UniquePtr<Observable> observers;
    };

    ~DataModel() override = default;

    Entry& EntryFor(core::StringView key);
    // A tracked read; an unknown key is created so a later Set reaches the reader.
    inline core::Variant Get(core::StringView key);
    bool Set(core::StringView key, core::Variant value);
    core::Variant Peek(core::StringView key) const;
    bool Has(core::StringView key) const;
    void ClaimTween(core::StringView key, u64 owner);
    u64 TweenOwnerOf(core::StringView key) const;
    usize EntryCount() const { return m_entries.Size(); }

private:
    inline Entry const* Find(core::StringView key) const;
    Entry& AddEntry(core::StringView key);
    // Get past its number cases: `found` is the entry of the key, or null.
    core::Variant GetOther(core::StringView key, Entry const* found);

    core::Array<Entry> m_entries;
};

namespace detail
{
// Keys are short names, most often written in place: the length of the one
// asked for picks the comparison, up to sixteen bytes two overlapping words
// each side, without the library call.
inline bool SameKey(core::StringView wanted, core::StringView stored)
{
    usize const size = wanted.Size();
    if (size != stored.Size())
        return false;
    auto const* x = reinterpret_cast<unsigned char const*>(wanted.Data());
    auto const* y = reinterpret_cast<unsigned char const*>(stored.Data());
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
} // namespace detail

// Inline, as every bound read starts here: the key's length is mostly known
// where it is written.
inline DataModel::Entry const* DataModel::Find(core::StringView key) const
{
    for (Entry const& entry : m_entries)
    {
        if (detail::SameKey(key, entry.key.View()))
            return &entry;
    }
    return nullptr;
}

inline core::Variant DataModel::Get(core::StringView key)
{
    // Numbers, most of what bindings read, are made afresh as From makes
    // them: operations of a plain type mark an owned value, whose copy is
    // just its value, and a reader that tests for the type then folds the
    // copy away. Data() reads a value placed on the heap too. Everything
    // else is out of line, so the reader keeps few registers for the calls.
    Entry const* found = Find(key);
    if (found != nullptr) [[likely]]
    {
        core::Variant const& value = found->value;
        if (value.HasOpsOf<core::i32>())
        {
            found->observers->Track();
            return core::Variant::From<core::i32>(*static_cast<core::i32 const*>(value.Data()));
        }
        if (value.HasOpsOf<core::f64>())
        {
            found->observers->Track();
            return core::Variant::From<core::f64>(*static_cast<core::f64 const*>(value.Data()));
        }
    }
    return GetOther(key, found);
}

} // namespace foundation::gui
