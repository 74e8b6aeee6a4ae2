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
    core::Variant Get(core::StringView key);
    bool Set(core::StringView key, core::Variant value);
    core::Variant Peek(core::StringView key) const;
    bool Has(core::StringView key) const;
    void ClaimTween(core::StringView key, u64 owner);
    u64 TweenOwnerOf(core::StringView key) const;
    usize EntryCount() const { return m_entries.Size(); }

private:
    Entry const* Find(core::StringView key) const;
    Entry& AddEntry(core::StringView key);

    core::Array<Entry> m_entries;
};

} // namespace foundation::gui
