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

constexpr u32 kNoHolder = ~u32(0);
// Tables holding one key that a lookup tracks on its stack.
constexpr usize kMaxHolders = 16;

// The chain of a language, as the localization walks it.
StringView NextCandidate(StringView current)
{
    usize cut = current.Size();
    while (cut > 0 && current.Data()[cut - 1] != u8'-' && current.Data()[cut - 1] != u8'_')
        --cut;
    return cut > 1 ? StringView(current.Data(), cut - 1) : StringView();
}

u64 KeyHash(StringView key)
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
bool SameBytes(char8_t const* a, char8_t const* b, usize size)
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

void TextIndex::Build(core::Span<StringTable const* const> tables, StringView language, StringView fallback)
{
    m_stamps.Clear();
    m_steps.Clear();
    m_more.Clear();
    m_keys.Clear();
    m_first = core::HashMap<u64, Holder>();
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

    // Only tables some step asks hold texts a lookup can find.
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
            // With a key stored twice the table answers with one of them.
            if (source.FindEntry(key) != entry)
                continue;
            u64 const hash = KeyHash(key);
            Holder holder{source.m_entries[entry].cells.Data(), static_cast<u32>(table), kNoHolder,
                          static_cast<u32>(key.Size()), 0, {}};
            if (key.Size() <= kInlineKey)
            {
                if (!key.IsEmpty())
                    std::memcpy(holder.inlineKey, key.Data(), key.Size());
            }
            else
            {
                holder.key = static_cast<u32>(m_keys.Size());
                for (char8_t const byte : key)
                    m_keys.PushBack(byte);
            }
            Holder* first = m_first.Find(hash);
            if (first == nullptr)
            {
                m_first.InsertOrAssign(hash, holder);
                continue;
            }
            m_more.PushBack(holder);
            m_more.Back().next = first->next;
            first->next = static_cast<u32>(m_more.Size() - 1);
        }
    }
    m_built = true;
}

bool TextIndex::Find(StringView key, Found& out) const
{
    out = Found{};
    Holder const* holder = m_first.Find(KeyHash(key));
    if (holder == nullptr)
        return true;
    // The tables that hold this very key (others may share its hash).
    struct Held
    {
        u32 table;
        StringTable::Cell const* cells;
    };
    Held held[kMaxHolders];
    usize count = 0;
    char8_t const* const keys = m_keys.Data();
    for (;;)
    {
        char8_t const* const stored = key.Size() <= kInlineKey ? holder->inlineKey : keys + holder->key;
        if (holder->keySize == key.Size() && SameBytes(stored, key.Data(), key.Size()))
        {
            if (count == kMaxHolders)
                return false;
            held[count++] = Held{holder->table, holder->cells};
        }
        if (holder->next == kNoHolder)
            break;
        holder = &m_more[holder->next];
    }
    if (count == 0)
        return true;
    for (Step const& step : m_steps)
    {
        for (usize index = 0; index < count; ++index)
        {
            if (held[index].table != step.table)
                continue;
            StringTable::Cell const& cell = held[index].cells[step.locale];
            core::BasicString<char8_t> const* text =
                cell.present ? &cell.text : StringTable::Form(cell, PluralCategory::Other);
            if (text != nullptr)
            {
                out = Found{text, step.table, step.candidate};
                return true;
            }
        }
    }
    return true;
}

} // namespace foundation::i18n::detail
