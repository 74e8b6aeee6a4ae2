#include "Foundation/I18n/TextIndex.h"

#include <cstring>

namespace foundation::i18n::detail
{

namespace
{

using core::u32;
using core::u64;
using core::usize;
using StringView = core::BasicStringView<char8_t>;

// The chain of a language, as the localization walks it.
StringView NextCandidate(StringView current)
{
    usize cut = current.Size();
    while (cut > 0 && current.Data()[cut - 1] != u8'-' && current.Data()[cut - 1] != u8'_')
        --cut;
    return cut > 1 ? StringView(current.Data(), cut - 1) : StringView();
}

[[gnu::always_inline]] inline u64 KeyHash(StringView key)
{
    // Eight bytes at a time, the last eight overlapping the word before:
    // keys are hashed on every lookup, and the tables' byte-wise hash would
    // cost as much as the rest of it.
    constexpr u64 kMultiplier = 0xBF58476D1CE4E5B9ull;
    usize const size = key.Size();
    char8_t const* const bytes = key.Data();
    u64 hash = 0x9E3779B97F4A7C15ull ^ size;
    auto const mix = [&hash](u64 word)
    {
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    };
    if (size >= 8)
    {
        usize offset = 0;
        for (; offset + 8 < size; offset += 8)
        {
            u64 word;
            std::memcpy(&word, bytes + offset, 8);
            mix(word);
        }
        u64 last;
        std::memcpy(&last, bytes + size - 8, 8);
        mix(last);
    }
    else if (size >= 4)
    {
        core::u32 low;
        core::u32 high;
        std::memcpy(&low, bytes, 4);
        std::memcpy(&high, bytes + size - 4, 4);
        mix(low | (u64(high) << 32));
    }
    else if (size != 0)
    {
        mix(u64(bytes[0]) | (u64(bytes[size / 2]) << 8) | (u64(bytes[size - 1]) << 16));
    }
    // The map mixes the word again.
    return hash;
}

u64 Word(char8_t const* bytes)
{
    u64 word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

// Keys are short: a word at a time, the last word overlapping the one before,
// costs less than a call out.
[[gnu::always_inline]] inline bool SameBytes(char8_t const* a, char8_t const* b, usize size)
{
    if (size >= 8)
    {
        for (usize offset = 0; offset + 8 < size; offset += 8)
        {
            if (Word(a + offset) != Word(b + offset))
                return false;
        }
        return Word(a + size - 8) == Word(b + size - 8);
    }
    for (usize index = 0; index < size; ++index)
    {
        if (a[index] != b[index])
            return false;
    }
    return true;
}

} // namespace

[[gnu::always_inline]] inline TextIndex::Slot const* TextIndex::SlotOf(StringView key, u64 hash) const
{
    usize const mask = m_slots.Size() - 1;
    Slot const* const slots = m_slots.Data();
    char8_t const* const stored = key.Size() <= kInlineKey ? nullptr : m_keys.Data();
    for (usize index = static_cast<usize>(hash >> m_shift);; index = (index + 1) & mask)
    {
        Slot const& slot = slots[index];
        if (slot.keySize == kEmpty)
            return nullptr;
        if (slot.hash == hash && slot.keySize == key.Size() &&
            SameBytes(stored == nullptr ? slot.inlineKey : stored + slot.keyOffset, key.Data(), key.Size()))
            return &slot;
    }
}

void TextIndex::Insert(Slot const& slot)
{
    usize const mask = m_slots.Size() - 1;
    for (usize index = static_cast<usize>(slot.hash >> m_shift);; index = (index + 1) & mask)
    {
        if (m_slots[index].keySize == kEmpty)
        {
            m_slots[index] = slot;
            return;
        }
    }
}

void TextIndex::Build(core::Span<StringTable const* const> tables, StringView language, StringView fallback)
{
    m_stamps.Clear();
    m_steps.Clear();
    m_slots.Clear();
    m_keys.Clear();
    for (StringTable const* table : tables)
        m_stamps.PushBack(table->m_stamp.Value());

    // Every candidate, tables from the newest: a pair met again (the fallback
    // equal to the language) can only repeat the answer it gave the first time.
    StringView const languages[2] = {language, fallback};
    for (StringView const chainStart : languages)
    {
        for (StringView candidate = chainStart; !candidate.IsEmpty(); candidate = NextCandidate(candidate))
        {
            for (usize table = tables.Size(); table-- > 0;)
            {
                u64 const locale = tables[table]->FindLocale(candidate);
                if (locale == StringTable::kNone)
                    continue;
                bool repeated = false;
                for (Step const& step : m_steps)
                    repeated = repeated || (step.table == table && step.locale == locale);
                if (!repeated)
                    m_steps.PushBack(Step{static_cast<u32>(table), static_cast<u32>(locale), candidate});
            }
        }
    }

    // Only tables some step asks hold texts a lookup can find; their keys,
    // each once, are what the index holds.
    usize keyCount = 0;
    for (usize table = 0; table < tables.Size(); ++table)
    {
        for (Step const& step : m_steps)
        {
            if (step.table == table)
            {
                keyCount += tables[table]->m_entries.Size();
                break;
            }
        }
    }
    usize capacity = 16;
    while (capacity < 2 * keyCount)
        capacity *= 2;
    m_shift = 64 - static_cast<u32>(__builtin_ctzll(capacity));
    Slot empty{};
    empty.keySize = kEmpty;
    m_slots.Resize(capacity, empty);

    for (usize table = 0; table < tables.Size(); ++table)
    {
        bool used = false;
        for (Step const& step : m_steps)
            used = used || step.table == table;
        if (!used)
            continue;
        StringTable const& source = *tables[table];
        for (usize entry = 0; entry < source.m_entries.Size(); ++entry)
        {
            StringView const key = source.m_entries[entry].key.View();
            u64 const hash = KeyHash(key);
            if (SlotOf(key, hash) != nullptr)
                continue;
            // The first step whose table holds a text for the key answers; a
            // table holding the key twice answers with the entry it finds.
            u64 const tableHash = core::Fnv1a64(key.Data(), key.Size());
            Slot slot{};
            slot.hash = hash;
            slot.keySize = static_cast<u32>(key.Size());
            slot.answer.text = nullptr;
            for (usize step = 0; step < m_steps.Size(); ++step)
            {
                StringTable const& asked = *tables[m_steps[step].table];
                u64 const held = asked.FindEntry(key, tableHash);
                if (held == StringTable::kNone)
                    continue;
                StringTable::Cell const& cell = asked.m_entries[held].cells[m_steps[step].locale];
                core::BasicString<char8_t> const* text =
                    cell.present ? &cell.text : StringTable::Form(cell, PluralCategory::Other);
                if (text == nullptr)
                    continue;
                slot.answer = Answer{text, text->Data(), text->Size(), m_steps[step].table, static_cast<u32>(step)};
                break;
            }
            // A key without a text anywhere is found as if it were absent.
            if (slot.answer.text == nullptr)
                continue;
            if (key.Size() <= kInlineKey)
            {
                if (!key.IsEmpty())
                    std::memcpy(slot.inlineKey, key.Data(), key.Size());
            }
            else
            {
                slot.keyOffset = static_cast<u32>(m_keys.Size());
                for (char8_t const byte : key)
                    m_keys.PushBack(byte);
            }
            Insert(slot);
        }
    }
    m_built = true;
}

TextIndex::Answer const* TextIndex::Find(StringView key) const
{
    Slot const* const slot = SlotOf(key, KeyHash(key));
    return slot == nullptr ? nullptr : &slot->answer;
}

} // namespace foundation::i18n::detail
