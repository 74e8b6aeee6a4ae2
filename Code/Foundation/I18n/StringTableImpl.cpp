/*
 * Keeps the texts as a grid: m_entries are the rows, m_locales the columns, and each entry's cells
 * run parallel to m_locales. Lookups resolve the locale by a walk and the key through m_index,
 * which maps a key's hash to its entry's position. Edits keep three things in step: the cell count
 * of every entry, the index, and the stamp that tells a lookup index its answers are out of date.
 * Removing or renaming a key therefore goes through Reindex.
 */
#include "Foundation/I18n/StringTable.h"

#include <atomic>
#include <utility>

namespace foundation::i18n
{

namespace
{

using core::u32;
using core::u64;
using core::usize;
using String = core::BasicString<char8_t>;
using StringView = core::BasicStringView<char8_t>;

bool IsAsciiLetter(char8_t byte)
{
    return (byte >= u8'A' && byte <= u8'Z') || (byte >= u8'a' && byte <= u8'z');
}

bool AllLetters(StringView part)
{
    for (char8_t byte : part)
    {
        if (!IsAsciiLetter(byte))
            return false;
    }
    return true;
}

bool AllDigits(StringView part)
{
    for (char8_t byte : part)
    {
        if (byte < u8'0' || byte > u8'9')
            return false;
    }
    return true;
}

char8_t FoldLocaleByte(char8_t byte)
{
    if (byte == u8'_')
        return u8'-';
    if (byte >= u8'A' && byte <= u8'Z')
        return static_cast<char8_t>(byte - u8'A' + u8'a');
    return byte;
}

bool LocalesMatch(StringView a, StringView b)
{
    // Folding maps one byte to one byte, so ids of different lengths cannot match.
    if (a.Size() != b.Size())
        return false;
    for (usize index = 0; index < a.Size(); ++index)
    {
        if (FoldLocaleByte(a.Data()[index]) != FoldLocaleByte(b.Data()[index]))
            return false;
    }
    return true;
}

u64 KeyHash(StringView key)
{
    return core::Fnv1a64(key.Data(), key.Size());
}

} // namespace

// Splits the text at the separators, then lets `next` step over each part that fits its place. For
// "zh-Hant-TW" it goes from 1 to 2 at the script and to 3 at the region, which equals the part
// count.
bool IsLocaleShaped(StringView text)
{
    // A fifth part is refused outright; the rules accept at most three.
    constexpr usize kMostParts = 4;
    StringView parts[kMostParts];
    usize partCount = 0;
    usize start = 0;
    // Runs one past the last byte so that the final part is closed like the others. Empty text
    // yields one empty part, which the length check on the language refuses.
    for (usize index = 0; index <= text.Size(); ++index)
    {
        bool const end = index == text.Size();
        if (!end && text.Data()[index] != u8'-' && text.Data()[index] != u8'_')
            continue;
        if (partCount == kMostParts)
            return false;
        parts[partCount++] = StringView(text.Data() + start, index - start);
        start = index + 1;
    }
    StringView const language = parts[0];
    if (language.Size() < 2 || language.Size() > 3 || !AllLetters(language))
        return false;
    usize next = 1;
    if (partCount >= 2 && parts[1].Size() == 4 && AllLetters(parts[1]))
        next = 2;
    if (next < partCount)
    {
        StringView const region = parts[next];
        if ((region.Size() == 3 && AllDigits(region)) || (region.Size() == 2 && AllLetters(region)))
            ++next;
    }
    // A part that fitted no place is left over and fails the text: "en-US-Latn" stops at 2 of 3,
    // and "en--US" stops at its empty part.
    return next == partCount;
}

bool StringTable::AddLocale(StringView locale)
{
    // False covers both a malformed id and one already present in another spelling, such as
    // "en_US" after "en-US".
    if (!IsLocaleShaped(locale) || HasLocale(locale))
        return false;
    LocaleInfo& info = m_locales.EmplaceBack();
    info.id = String(locale);
    // Every entry gets an empty cell for the new column; the other methods index cells by locale
    // position without a check.
    for (Entry& entry : m_entries)
        entry.cells.EmplaceBack();
    Restamp();
    return true;
}

u64 StringTable::FindLocale(StringView locale) const
{
    for (usize index = 0; index < m_locales.Size(); ++index)
    {
        if (LocalesMatch(m_locales[index].id.View(), locale))
            return index;
    }
    return kNone;
}

u64 StringTable::EnsureLocale(StringView locale)
{
    u64 const found = FindLocale(locale);
    if (found != kNone)
        return found;
    // The locale was just looked up, so a refusal here means the id is not shaped like a locale.
    if (!AddLocale(locale))
        return kNone;
    return m_locales.Size() - 1;
}

bool StringTable::RemoveLocale(StringView locale)
{
    u64 const index = FindLocale(locale);
    if (index == kNone)
        return false;
    m_locales.RemoveAt(index);
    // The same position goes from every entry, or the cells would pair with the wrong locales.
    for (Entry& entry : m_entries)
        entry.cells.RemoveAt(index);
    Restamp();
    return true;
}

bool StringTable::SetPluralRule(StringView locale, StringView ruleText, PluralRuleError* error)
{
    u64 const index = FindLocale(locale);
    if (index == kNone)
    {
        if (error != nullptr)
        {
            error->message = String(u8"no such locale in the table");
            error->position = 0;
        }
        return false;
    }
    // Parsed into a local rule and moved in only on success, so a failure cannot leave a half-read
    // rule behind.
    PluralRule rule;
    if (!rule.Parse(ruleText, error))
        return false;
    m_locales[index].rule = std::move(rule);
    m_locales[index].hasRule = true;
    return true;
}

void StringTable::ClearPluralRule(StringView locale)
{
    u64 const index = FindLocale(locale);
    // The rule object stays in place; GetPluralRule hides it by testing hasRule.
    if (index != kNone)
        m_locales[index].hasRule = false;
}

PluralRule const* StringTable::GetPluralRule(StringView locale) const
{
    u64 const index = FindLocale(locale);
    if (index == kNone || !m_locales[index].hasRule)
        return nullptr;
    // Points into the locale list, so adding or removing a locale can invalidate it.
    return &m_locales[index].rule;
}

void StringTable::SetDirection(StringView locale, TextDirection direction)
{
    u64 const index = FindLocale(locale);
    if (index != kNone)
        m_locales[index].direction = direction;
}

TextDirection StringTable::GetDirection(StringView locale) const
{
    u64 const index = FindLocale(locale);
    return index == kNone ? TextDirection::Unspecified : m_locales[index].direction;
}

bool StringTable::Set(StringView key, StringView locale, StringView text)
{
    // Copied first: the text may view a key or cell that a new locale or key moves.
    String copy(text);
    // A new locale grows every entry's cells and the locale list, which moves
    // a key that views a cell's text or a locale.
    String keyCopy;
    if (FindLocale(locale) == kNone)
    {
        keyCopy = String(key);
        key = keyCopy.View();
    }
    // The locale is settled before the entry, so a malformed id returns without creating a key.
    u64 const index = EnsureLocale(locale);
    if (index == kNone)
        return false;
    // An existing entry comes back with its own kind whatever is asked for, so the check below is
    // what refuses a plural one.
    Entry& entry = EnsureEntry(key, false);
    if (entry.plural)
        return false;
    Cell& cell = entry.cells[index];
    cell.present = true;
    cell.text = std::move(copy);
    Restamp();
    return true;
}

bool StringTable::SetPlural(StringView key, StringView locale, PluralCategory category, StringView text)
{
    // Checked before use because it indexes `forms` and picks a bit of the mask.
    auto const form = static_cast<usize>(category);
    if (form >= kPluralCategoryCount)
        return false;
    String copy(text); // as in Set
    String keyCopy;
    if (FindLocale(locale) == kNone)
    {
        keyCopy = String(key);
        key = keyCopy.View();
    }
    u64 const index = EnsureLocale(locale);
    if (index == kNone)
        return false;
    Entry& entry = EnsureEntry(key, true);
    if (!entry.plural)
        return false;
    Cell& cell = entry.cells[index];
    cell.forms[form] = std::move(copy);
    // Category value 2 sets bit 4 and keeps the others. `present` is left alone, as it speaks for
    // the plain text only.
    cell.formMask = static_cast<core::u8>(cell.formMask | (1u << form));
    Restamp();
    return true;
}

// Finds the key's entry or appends one; `plural` matters only for a new entry. The reference
// points into m_entries, so adding or removing keys can invalidate it.
StringTable::Entry& StringTable::EnsureEntry(StringView key, bool plural)
{
    // The caller may write any cell through the entry before the next
    // lookup, so handing it out counts as a change.
    Restamp();
    u64 const found = FindEntry(key);
    if (found != kNone)
        return m_entries[found];
    Entry& entry = m_entries.EmplaceBack();
    entry.key = String(key);
    entry.plural = plural;
    // Gives the new entry one cell per locale, as AddLocale does for the existing ones.
    entry.cells.Resize(m_locales.Size());
    // If two keys share a hash, the newer takes the slot and the older is found by the walk in
    // FindEntry.
    m_index.InsertOrAssign(KeyHash(key), static_cast<u32>(m_entries.Size() - 1));
    Restamp();
    return entry;
}

u64 StringTable::FindEntry(StringView key) const
{
    return FindEntry(key, KeyHash(key));
}

u64 StringTable::FindEntry(StringView key, u64 hash) const
{
    // Every key's hash is in the index, so a hash that is not names no key:
    // a table asked for keys it lacks (the older tables of a localization
    // stack) answers without walking its entries.
    u32 const* slot = m_index.Find(hash);
    if (slot == nullptr)
        return kNone;
    // The key itself is compared, since an equal hash does not prove an equal key.
    if (*slot < m_entries.Size() && m_entries[*slot].key.View() == key)
        return *slot;
    // The hash belongs to another key that came later.
    for (usize index = 0; index < m_entries.Size(); ++index)
    {
        if (m_entries[index].key.View() == key)
            return index;
    }
    return kNone;
}

bool StringTable::Remove(StringView key)
{
    u64 const index = FindEntry(key);
    if (index == kNone)
        return false;
    m_entries.RemoveAt(index);
    // Later entries have moved down by one, so their stored positions are stale. A key that had
    // lost its slot to the removed one also gets it back.
    Reindex();
    return true;
}

bool StringTable::RenameKey(StringView oldKey, StringView newKey)
{
    u64 const index = FindEntry(oldKey);
    // Renaming a key to itself is refused too, as the new key already exists.
    if (index == kNone || HasKey(newKey))
        return false;
    // The new string is built before the old one is replaced, so newKey may view part of the old
    // key.
    m_entries[index].key = String(newKey);
    Reindex();
    return true;
}

void StringTable::Clear(StringView key, StringView locale)
{
    u64 const entry = FindEntry(key);
    u64 const index = FindLocale(locale);
    if (entry == kNone || index == kNone)
        return;
    // Only the content goes; the key, its kind and the locale remain, and HasText turns false for
    // this cell.
    m_entries[entry].cells[index] = Cell();
    Restamp();
}

u64 detail::TableStamp::Next() noexcept
{
    // One counter serves all tables, so no two stamps are equal. Relaxed order is enough because
    // only the uniqueness of the number matters, not the order of other memory.
    static std::atomic<u64> s_last{0};
    return s_last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void StringTable::Reindex()
{
    Restamp();
    // Starting from an empty map drops the hashes of keys that are gone; left in, they would send
    // lookups for those keys through the full walk.
    m_index = core::HashMap<u64, u32>();
    for (usize index = 0; index < m_entries.Size(); ++index)
        m_index.InsertOrAssign(KeyHash(m_entries[index].key.View()), static_cast<u32>(index));
}

bool StringTable::IsPlural(StringView key) const
{
    u64 const index = FindEntry(key);
    // False means either a plain entry or no entry at all.
    return index != kNone && m_entries[index].plural;
}

StringTable::Cell const* StringTable::FindCell(StringView key, StringView locale) const
{
    // The locale first: language chains ask every table for locales most of
    // them lack, and the few locales cost less than hashing the key.
    u64 const index = FindLocale(locale);
    if (index == kNone)
        return nullptr;
    u64 const entry = FindEntry(key);
    if (entry == kNone)
        return nullptr;
    // A cell exists for every known key and locale, so a non-null result may still be empty.
    return &m_entries[entry].cells[index];
}

bool StringTable::HasText(StringView key, StringView locale) const
{
    Cell const* cell = FindCell(key, locale);
    return cell != nullptr && (cell->present || cell->formMask != 0);
}

String const* StringTable::Text(StringView key, StringView locale) const
{
    u64 const index = FindLocale(locale);
    if (index == kNone)
        return nullptr;
    u64 const entry = FindEntry(key);
    if (entry == kNone)
        return nullptr;
    Cell const& cell = m_entries[entry].cells[index];
    // A text set to "" still counts as present and comes back as a pointer to an empty string, not
    // as null.
    if (cell.present)
        return &cell.text;
    // A plural cell without the Other form gives null here, though HasText is true for it.
    return Form(cell, PluralCategory::Other);
}

String const* StringTable::Form(Cell const& cell, PluralCategory category)
{
    auto const form = static_cast<usize>(category);
    // The range test comes first, as it guards both the shift and the array access.
    if (form >= kPluralCategoryCount || (cell.formMask & (1u << form)) == 0)
        return nullptr;
    return &cell.forms[form];
}

String const* StringTable::PluralForm(StringView key, StringView locale, PluralCategory category) const
{
    Cell const* cell = FindCell(key, locale);
    return cell == nullptr ? nullptr : Form(*cell, category);
}

// An unknown key or locale owes everything the rule uses, and a null rule asks for Other alone. If
// the rule uses one category besides Other and the cell holds only Other, the result is that one
// category. A form set to empty text counts as delivered.
core::Array<PluralCategory> StringTable::MissingForms(StringView key, StringView locale, PluralRule const* rule) const
{
    core::Array<PluralCategory> missing;
    Cell const* cell = FindCell(key, locale);
    for (usize form = 0; form < kPluralCategoryCount; ++form)
    {
        auto const category = static_cast<PluralCategory>(form);
        bool const owed = category == PluralCategory::Other || (rule != nullptr && rule->Uses(category));
        if (owed && (cell == nullptr || Form(*cell, category) == nullptr))
            missing.PushBack(category);
    }
    return missing;
}

} // namespace foundation::i18n
