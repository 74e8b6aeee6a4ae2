#pragma once
// What a localization's lookups would find out again and again, worked out
// once: for every key the language chains find a text for, that text, its
// bytes, its table and the candidate, so that a hit reads one cache line.
// Rebuilt when the tables or the languages change; a table's stamp tells
// when its locales, keys or cells changed behind our back.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/I18n/StringTable.h"

namespace foundation::i18n::detail
{

class TextIndex
{
public:
    // What the language chains find for a key: a text of the table at
    // `table` in the stack, its bytes, and the step that found it.
    struct Answer
    {
        core::BasicString<char8_t> const* text;
        char8_t const* textData;
        core::u64 textSize;
        core::u32 table;
        core::u32 step;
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
    // Null when no text was found.
    Answer const* Find(core::BasicStringView<char8_t> key) const;
    // The language candidate that matched.
    core::BasicStringView<char8_t> LocaleOf(Answer const& answer) const { return m_steps[answer.step].candidate; }

private:
    struct Step
    {
        core::u32 table;
        core::u32 locale;
        core::BasicStringView<char8_t> candidate;
    };

    // Keys up to this long are compared in the slot itself.
    static constexpr core::usize kInlineKey = 20;
    static constexpr core::u32 kEmpty = ~core::u32(0);

    // One key, in one cache line: a hit reads nothing else.
    struct alignas(64) Slot
    {
        Answer answer;
        core::u64 hash;
        // kEmpty for a free slot.
        core::u32 keySize;
        // The key itself, or its place in m_keys when it is longer.
        union
        {
            char8_t inlineKey[kInlineKey];
            core::u32 keyOffset;
        };
    };
    static_assert(sizeof(Slot) == 64);

    Slot const* SlotOf(core::BasicStringView<char8_t> key, core::u64 hash) const;
    void Insert(Slot const& slot);

    bool m_built = false;
    core::Array<core::u64> m_stamps;
    core::Array<Step> m_steps;
    // Open addressing, a power of two of slots at most half full; the top
    // bits of the key's hash pick the first.
    core::Array<Slot> m_slots;
    core::u32 m_shift = 64;
    core::Array<char8_t> m_keys;
};

} // namespace foundation::i18n::detail
