#pragma once
// Translated texts: a stack of string tables, a current and a fallback
// language, and for a key the text of the most specific matching language in
// the newest table that has one (pt-BR, then pt, then the fallback and its
// shorter forms). A key without a text shows as itself and is reported once.
// On top: plural forms by the matched language's rule, numbered "{N}"
// arguments, the text direction, pseudo-localization and change callbacks.
// One thread; no locks.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/I18n/PluralRule.h"
#include "Foundation/I18n/StringTable.h"
#include "Foundation/I18n/TextIndex.h"

namespace foundation::i18n
{

// U+202B and U+202C as UTF-8.
inline constexpr char8_t kEmbedRightToLeft[] = u8"\u202B";
inline constexpr char8_t kPopDirection[] = u8"\u202C";

struct MissingKey
{
    core::BasicString<char8_t> key;
    // The current language when it was missed; may be empty.
    core::BasicString<char8_t> language;
};

// Pseudo-localization copies a span from `open` up to the first `close`
// after it unchanged; an empty `close` leaves only `open` itself unchanged.
struct UntouchedSpan
{
    core::BasicString<char8_t> open;
    core::BasicString<char8_t> close;
};

struct PseudoOptions
{
    // Every text returned by Text, Missed, Shown and Plural is
    // pseudo-localized.
    bool enabled = false;
    // ASCII letters become accented letters.
    bool accents = true;
    // "~" added per counted character, rounded half up.
    core::f32 expansion = 0.3f;
    // "[" and "]" around the text.
    bool brackets = true;
    // kEmbedRightToLeft and kPopDirection around everything.
    bool rightToLeft = false;
    // The key and ": " before the text.
    bool showKey = false;
    // Copied unchanged, besides the "{N}" placeholders.
    core::Array<UntouchedSpan> untouched;
};

class Localization
{
public:
    struct Callback
    {
        core::u32 id = 0;
        core::Function<void()> function;
    };

    struct Lookup
    {
        // Null when nothing was found.
        core::BasicString<char8_t> const* text = nullptr;
        StringTable const* table = nullptr;
        // The language candidate that matched.
        core::BasicStringView<char8_t> locale;
    };

    Localization() = default;
    Localization(Localization const&) = delete;
    Localization& operator=(Localization const&) = delete;

    // Tables are not owned: the caller keeps each alive while it is in the
    // stack. Later tables take precedence.
    void AddTable(StringTable const* table);
    void RemoveTable(StringTable const* table);
    // No validation; notify even when the value is unchanged.
    void SetLanguage(core::BasicStringView<char8_t> language);
    void SetFallbackLanguage(core::BasicStringView<char8_t> language);
    core::BasicStringView<char8_t> Language() const { return m_language.View(); }
    core::BasicStringView<char8_t> FallbackLanguage() const { return m_fallbackLanguage.View(); }
    // For callers that changed a table's contents.
    void Changed();

    // Views point into a table's cell, at the caller's key (a missing key
    // without pseudo-localization) or into the last pseudo-localized text,
    // which the next pseudo-localizing call replaces: keep a copy.
    bool Has(core::BasicStringView<char8_t> key) const { return Find(key).text != nullptr; }
    Lookup Find(core::BasicStringView<char8_t> key) const;
    core::BasicStringView<char8_t> Text(core::BasicStringView<char8_t> key);
    core::BasicString<char8_t> TextString(core::BasicStringView<char8_t> key);
    core::BasicStringView<char8_t> Missed(core::BasicStringView<char8_t> key);
    core::BasicStringView<char8_t> Shown(core::BasicStringView<char8_t> key, core::BasicStringView<char8_t> text);
    // The form is picked by the rule of the locale the text was found in.
    core::BasicStringView<char8_t> Plural(core::BasicStringView<char8_t> key, core::i64 count);
    PluralCategory PluralCategoryOf(core::BasicStringView<char8_t> locale, core::i64 count);
    core::BasicString<char8_t> Format(core::BasicStringView<char8_t> key, core::Span<core::Variant const> args);
    core::BasicString<char8_t> FormatPlural(core::BasicStringView<char8_t> key, core::i64 count,
                                            core::Span<core::Variant const> args);
    // "{N}" becomes the text of argument N; "{{" and "}}" give single braces;
    // anything else, a placeholder whose argument does not exist included,
    // stays as written.
    static core::BasicString<char8_t> Fill(core::BasicStringView<char8_t> text, core::Span<core::Variant const> args);
    // bool, 32- and 64-bit integers, floats and texts; the empty text for
    // anything else.
    static core::BasicString<char8_t> ArgumentText(core::Variant const& value);

    // Only the directions the tables give their locales count; the fallback
    // language is not consulted.
    bool IsRightToLeft() const { return IsRightToLeft(m_language.View()); }
    bool IsRightToLeft(core::BasicStringView<char8_t> language) const;

    core::Array<MissingKey> const& MissingKeys() const { return m_missingKeys; }
    // Every key is recorded and reported again when next missed.
    void ClearMissingKeys();

    void SetPseudolocalization(PseudoOptions options);
    PseudoOptions const& GetPseudolocalization() const { return m_pseudo; }
    core::BasicString<char8_t> Pseudolocalize(core::BasicStringView<char8_t> key,
                                              core::BasicStringView<char8_t> text) const;
    // The length of the span at `position` copied unchanged, or 0.
    core::u64 UntouchedAt(core::BasicStringView<char8_t> text, core::u64 position) const;
    // Empty for bytes without a replacement.
    static core::BasicStringView<char8_t> Accented(char8_t letter);

    // Ids are 1, 2, 3 ... and never reused; 0 is never issued. A callback may
    // add and remove callbacks: one removed meanwhile does not run, one added
    // waits for the next change.
    core::u32 OnChanged(core::Function<void()> callback);
    void RemoveOnChanged(core::u32 id);

private:
    // Builds the index first when the tables or the languages changed.
    detail::TextIndex::Answer const* AnswerFor(core::BasicStringView<char8_t> key) const;
    void Notify();
    void AppendPseudolocalized(core::BasicString<char8_t>& out, core::BasicStringView<char8_t> key,
                               core::BasicStringView<char8_t> text) const;

    core::Array<StringTable const*> m_tables;
    core::BasicString<char8_t> m_language;
    core::BasicString<char8_t> m_fallbackLanguage;
    core::Array<MissingKey> m_missingKeys;
    core::HashMap<core::u64, core::u8> m_reportedKeys;
    core::HashMap<core::u64, core::u8> m_reportedLocales;
    PseudoOptions m_pseudo;
    core::BasicString<char8_t> m_pseudoText;
    core::Array<Callback> m_callbacks;
    core::u32 m_nextCallbackId = 0;
    // While callbacks run, m_callbacks must not move: removed callbacks are
    // only marked (id 0) and added ones wait here until the walk is over.
    core::Array<Callback> m_addedCallbacks;
    core::u32 m_notifying = 0;
    bool m_retiredCallbacks = false;
    // Built by the first lookup after a change.
    mutable detail::TextIndex m_textIndex;
};

} // namespace foundation::i18n
