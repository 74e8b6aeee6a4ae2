#pragma once
// What a localization's lookups would find out again and again, worked out
// once: the (table, locale) pairs its language chains ask, in order, and
// which tables hold each key. Rebuilt when the tables or the languages change;
// a table's stamp tells when its locales or keys changed behind our back.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/I18n/StringTable.h"

namespace foundation::i18n::detail
{

class TextIndex
{
public:
    struct Found
    {
        // Null when nothing was found; `table` is the table's place in the stack.
        core::BasicString<char8_t> const* text = nullptr;
        core::u32 table = 0;
        core::BasicStringView<char8_t> locale;
    };

    void Invalidate() { m_built = false; }
    bool IsCurrent(core::Span<StringTable const* const> tables) const
    {
        if (!m_built || m_stamps.Size() != tables.Size())
            return false;
        core::u64 const* stamps = m_stamps.Data();
        for (core::usize index = 0; index < tables.Size(); ++index)
        {
            if (tables.Data()[index]->m_stamp.Value() != stamps[index])
                return false;
        }
        return true;
    }
    // The candidate views point into `language` and `fallback`, which must
    // stay unchanged until the next Invalidate.
    void Build(core::Span<StringTable const* const> tables, core::BasicStringView<char8_t> language,
               core::BasicStringView<char8_t> fallback);
    // False when the key is held by more tables than one lookup keeps
    // track of: the caller then asks the tables itself.
    bool Find(core::BasicStringView<char8_t> key, Found& out) const;

private:
    struct Step
    {
        core::u32 table;
        core::u32 locale;
        core::BasicStringView<char8_t> candidate;
    };

    // Keys up to this long are compared in the holder itself.
    static constexpr core::usize kInlineKey = 24;

    // A table's entry with the key's hash: its cells (which stay put while
    // the table's stamp does) and its key, inline or as a copy in m_keys, so
    // a lookup reads neither the entry nor the table. `next` is the place in
    // m_more of another one, as a few keys are in several tables.
    struct Holder
    {
        StringTable::Cell const* cells;
        core::u32 table;
        core::u32 next;
        core::u32 keySize;
        core::u32 key;
        char8_t inlineKey[kInlineKey];
    };

    bool m_built = false;
    core::Array<core::u64> m_stamps;
    core::Array<Step> m_steps;
    // From a key's hash to the entries with that hash.
    core::HashMap<core::u64, Holder> m_first;
    core::Array<Holder> m_more;
    core::Array<char8_t> m_keys;
};

} // namespace foundation::i18n::detail
