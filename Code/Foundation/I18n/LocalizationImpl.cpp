/*
 * Answers key lookups through an index that is built lazily, and tells listeners about changes.
 * Each change to the tables, the languages or the pseudo options ends in Notify, which invalidates
 * the index and then runs the callbacks; the next lookup rebuilds it in AnswerFor. A found text
 * passes through Shown, a missing one through Missed, which records it and shows the key instead.
 * Plural adds a choice of form on top, and the Format functions fill in arguments last. Plural
 * rules and directions are not indexed: they are searched in the tables on each call.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/I18n/Localization.h"

#include <cstdint>
#include <utility>

namespace foundation::i18n
{

namespace
{

using core::u64;
using core::usize;
using String = core::BasicString<char8_t>;
using StringView = core::BasicStringView<char8_t>;

constexpr char8_t kCategory[] = u8"I18N";

// The candidates of a language: itself, then cut before its last "-" or "_"
// again and again, never down to the empty text. zh-Hant-TW gives zh-Hant-TW,
// zh-Hant, zh; "_x" gives "_x" alone.
class LanguageChain
{
public:
    explicit LanguageChain(StringView language) : m_current(language) {}

    bool Done() const { return m_current.IsEmpty(); }
    StringView Current() const { return m_current; }

    void Next()
    {
        // For "zh-Hant-TW" the scan stops with cut at 8, one past the second "-", and 7 bytes
        // remain: "zh-Hant".
        usize cut = m_current.Size();
        while (cut > 0 && m_current.Data()[cut - 1] != u8'-' && m_current.Data()[cut - 1] != u8'_')
            --cut;
        // cut is one past the separator; a separator at the first byte ends
        // the chain like no separator at all.
        m_current = cut > 1 ? StringView(m_current.Data(), cut - 1) : StringView();
    }

private:
    StringView m_current;
};

u64 TextHash(StringView text)
{
    return core::Fnv1a64(text.Data(), text.Size());
}

// Compares addresses as integers, since the two pointers may belong to unrelated buffers. The
// whole capacity and the terminator count, not just the used size: with the buffer at 1000 and a
// capacity of 15, a text at 1010 overlaps and one at 1016 does not.
bool Overlaps(String const& buffer, StringView text)
{
    auto const first = reinterpret_cast<std::uintptr_t>(buffer.Data());
    auto const last = first + buffer.Capacity() + 1;
    auto const address = reinterpret_cast<std::uintptr_t>(text.Data());
    return !text.IsEmpty() && address < last && address + text.Size() > first;
}

} // namespace

// A null table is ignored without a notification. The same table may be added twice and then has
// to be removed twice.
void Localization::AddTable(StringTable const* table)
{
    if (table == nullptr)
        return;
    m_tables.PushBack(table);
    Notify();
}

// Takes out the oldest entry that matches. A table that is not in the stack changes nothing and
// notifies nobody.
void Localization::RemoveTable(StringTable const* table)
{
    for (usize index = 0; index < m_tables.Size(); ++index)
    {
        if (m_tables[index] == table)
        {
            m_tables.RemoveAt(index);
            Notify();
            return;
        }
    }
}

void Localization::SetLanguage(StringView language)
{
    // The copy is complete before m_language is replaced, so a view from Language() may be passed
    // back in.
    m_language = String(language);
    Notify();
}

void Localization::SetFallbackLanguage(StringView language)
{
    m_fallbackLanguage = String(language);
    Notify();
}

void Localization::Changed()
{
    Notify();
}

// Only this file's lookups use it.
[[gnu::always_inline]] inline detail::TextIndex::Answer const* Localization::AnswerFor(StringView key) const
{
    core::Span<StringTable const* const> const tables(m_tables);
    if (!m_textIndex.IsCurrent(tables)) [[unlikely]]
        m_textIndex.Build(tables, m_language.View(), m_fallbackLanguage.View());
    return m_textIndex.Find(key);
}

Localization::Lookup Localization::Find(StringView key) const
{
    detail::TextIndex::Answer const* const answer = AnswerFor(key);
    // The answer names its table by position in m_tables, which fits because AnswerFor has just
    // checked the index against that same array.
    return answer == nullptr ? Lookup{} : Lookup{answer->text, m_tables[answer->table], m_textIndex.LocaleOf(*answer)};
}

StringView Localization::Text(StringView key)
{
    detail::TextIndex::Answer const* const answer = AnswerFor(key);
    if (answer == nullptr)
        return Missed(key);
    StringView const text(answer->textData, answer->textSize);
    return m_pseudo.enabled ? Shown(key, text) : text;
}

String Localization::TextString(StringView key)
{
    return String(Text(key));
}

// Reports a key once until ClearMissingKeys; a change of language does not make it report again.
// The key then takes the same way as a found text, so it is pseudo-localized too.
StringView Localization::Missed(StringView key)
{
    u64 const hash = TextHash(key);
    if (m_reportedKeys.Find(hash) == nullptr)
    {
        m_reportedKeys.InsertOrAssign(hash, 1);
        MissingKey& missing = m_missingKeys.EmplaceBack();
        missing.key = String(key);
        missing.language = m_language;
        core::Logf(core::LogLevel::Warning, kCategory, u8"no text for '{}' in '{}'", key, m_language.View());
    }
    return Shown(key, key);
}

StringView Localization::Shown(StringView key, StringView text)
{
    if (!m_pseudo.enabled)
        return text;
    // The key or the text may be a view of the last result.
    if (Overlaps(m_pseudoText, key) || Overlaps(m_pseudoText, text))
    {
        // Clearing m_pseudoText first would destroy the input that points into it, so the result
        // is built apart and moved in afterwards.
        String built;
        AppendPseudolocalized(built, key, text);
        m_pseudoText = std::move(built);
    }
    else
    {
        m_pseudoText.Clear();
        AppendPseudolocalized(m_pseudoText, key, text);
    }
    return m_pseudoText.View();
}

StringView Localization::Plural(StringView key, core::i64 count)
{
    Lookup const found = Find(key);
    if (found.text == nullptr)
        return Missed(key);
    // The text found for the key is the default: it stays when the entry is not plural or the
    // table has no form for the category.
    StringView text = found.text->View();
    if (found.table->IsPlural(key))
    {
        // The rule of the locale the text was found in: a text found through
        // the fallback language takes the fallback's rule.
        PluralCategory const category = PluralCategoryOf(found.locale, count);
        String const* form = found.table->PluralForm(key, found.locale, category);
        if (form != nullptr)
            text = form->View();
    }
    return Shown(key, text);
}

// The more specific locale wins over the newer table: a rule for pt-BR in the oldest table is
// taken before one for pt in the newest. A locale without a rule is logged once, and
// ClearMissingKeys does not reset that.
PluralCategory Localization::PluralCategoryOf(StringView locale, core::i64 count)
{
    for (LanguageChain chain(locale); !chain.Done(); chain.Next())
    {
        for (usize index = m_tables.Size(); index-- > 0;)
        {
            PluralRule const* rule = m_tables[index]->GetPluralRule(chain.Current());
            if (rule != nullptr)
                return rule->CategoryOf(count);
        }
    }
    u64 const hash = TextHash(locale);
    if (m_reportedLocales.Find(hash) == nullptr)
    {
        m_reportedLocales.InsertOrAssign(hash, 1);
        core::Logf(core::LogLevel::Warning, kCategory, u8"no plural rule for '{}': every count shows the other form",
                   locale);
    }
    return PluralCategory::Other;
}

// Pseudo-localization comes before the arguments are filled in, so argument texts keep their own
// letters.
String Localization::Format(StringView key, core::Span<core::Variant const> args)
{
    return Fill(Text(key), args);
}

// The count only picks the form. To appear in the text it must also be among the arguments.
String Localization::FormatPlural(StringView key, core::i64 count, core::Span<core::Variant const> args)
{
    return Fill(Plural(key, count), args);
}

// Unspecified passes the question on to older tables and then to shorter forms, while an explicit
// left-to-right ends the search. If ar-EG has no direction anywhere, ar decides.
bool Localization::IsRightToLeft(StringView language) const
{
    for (LanguageChain chain(language); !chain.Done(); chain.Next())
    {
        for (usize index = m_tables.Size(); index-- > 0;)
        {
            TextDirection const direction = m_tables[index]->GetDirection(chain.Current());
            if (direction != TextDirection::Unspecified)
                return direction == TextDirection::RightToLeft;
        }
    }
    return false;
}

// The list and the hashes go together: with the hashes left in place, Missed would not record
// those keys again.
void Localization::ClearMissingKeys()
{
    m_missingKeys.Clear();
    m_reportedKeys.Clear();
}

void Localization::SetPseudolocalization(PseudoOptions options)
{
    m_pseudo = std::move(options);
    Notify();
}

core::u32 Localization::OnChanged(core::Function<void()> callback)
{
    core::u32 const id = ++m_nextCallbackId;
    // Appending to m_callbacks during a walk could reallocate it and move the function that is
    // running.
    core::Array<Callback>& list = m_notifying != 0 ? m_addedCallbacks : m_callbacks;
    list.PushBack(Callback{id, std::move(callback)});
    return id;
}

void Localization::RemoveOnChanged(core::u32 id)
{
    // During a walk 0 marks removed entries, so searching for it would match one of them.
    if (id == 0)
        return;
    for (usize index = 0; index < m_callbacks.Size(); ++index)
    {
        if (m_callbacks[index].id != id)
            continue;
        if (m_notifying != 0)
        {
            // It may be the one running: it stays in place until the walk
            // ends.
            m_callbacks[index].id = 0;
            m_retiredCallbacks = true;
        }
        else
        {
            m_callbacks.RemoveAt(index);
        }
        return;
    }
    // A callback added during the walk can be erased at once, since the walk does not go through
    // this list.
    for (usize index = 0; index < m_addedCallbacks.Size(); ++index)
    {
        if (m_addedCallbacks[index].id == id)
        {
            m_addedCallbacks.RemoveAt(index);
            return;
        }
    }
}

// A callback may itself change something, which runs a complete inner walk before the outer one
// goes on. m_notifying counts that depth.
void Localization::Notify()
{
    // Languages and tables may be other ones now; the callbacks may look up.
    m_textIndex.Invalidate();
    // Neither adding nor removing moves an element while the walk runs, so
    // the walk covers the callbacks that existed when it began, less those
    // removed meanwhile.
    ++m_notifying;
    usize const count = m_callbacks.Size();
    for (usize index = 0; index < count; ++index)
    {
        if (m_callbacks[index].id != 0)
            m_callbacks[index].function();
    }
    // An inner walk must leave the array alone, because the outer one still holds an index into it
    // and is inside one of its functions.
    if (--m_notifying != 0)
        return;
    if (m_retiredCallbacks)
    {
        m_retiredCallbacks = false;
        // Closes the gaps and keeps the order: ids 1, 0, 3 become 1, 3 and one surplus element is
        // popped.
        usize kept = 0;
        for (usize index = 0; index < m_callbacks.Size(); ++index)
        {
            if (m_callbacks[index].id == 0)
                continue;
            if (kept != index)
                m_callbacks[kept] = std::move(m_callbacks[index]);
            ++kept;
        }
        while (m_callbacks.Size() > kept)
            m_callbacks.PopBack();
    }
    for (Callback& added : m_addedCallbacks)
        m_callbacks.PushBack(std::move(added));
    m_addedCallbacks.Clear();
}

} // namespace foundation::i18n
