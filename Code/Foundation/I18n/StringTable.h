#pragma once
// The translation resource: locales, each with an optional plural rule and a
// text direction, and keys holding one cell per locale with either a plain
// text or up to six plural forms. Localization asks tables for texts by key
// and locale; the editing operations are how a table is built in memory.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/I18n/PluralRule.h"

namespace foundation::i18n
{

namespace detail
{
class TextIndex;

// A number no earlier state of any table had. A copied or moved table holds
// other storage than a lookup index saw, so copies and moves take new ones
// (the moved-from side too).
class TableStamp
{
public:
    TableStamp() noexcept : m_value(Next()) {}
    TableStamp(TableStamp const&) noexcept : m_value(Next()) {}
    TableStamp(TableStamp&& other) noexcept : m_value(Next()) { other.Renew(); }
    TableStamp& operator=(TableStamp const&) noexcept
    {
        Renew();
        return *this;
    }
    TableStamp& operator=(TableStamp&& other) noexcept
    {
        Renew();
        other.Renew();
        return *this;
    }
    ~TableStamp() = default;

    void Renew() noexcept { m_value = Next(); }
    core::u64 Value() const noexcept { return m_value; }

private:
    static core::u64 Next() noexcept;

    core::u64 m_value;
};
} // namespace detail

enum class TextDirection : core::u8
{
    Unspecified = 0,
    LeftToRight = 1,
    RightToLeft = 2,
};

// Two or three letters, an optional four-letter script, an optional region of
// two letters or three digits, separated by "-" or "_": en, zh-Hant-TW,
// es-419.
bool IsLocaleShaped(core::BasicStringView<char8_t> text);

class StringTable : public core::ISerializable
{
public:
    static constexpr core::u64 kNone = ~core::u64(0);

    struct Cell
    {
        bool present = false;
        core::BasicString<char8_t> text;
        // Bit c is set when the form of PluralCategory c is.
        core::u8 formMask = 0;
        core::BasicString<char8_t> forms[kPluralCategoryCount];
    };

    struct Entry
    {
        // Byte for byte: case matters.
        core::BasicString<char8_t> key;
        // Fixed when the entry is made: plural entries hold forms, plain ones
        // a text.
        bool plural = false;
        // One per locale, in the table's locale order.
        core::Array<Cell> cells;
    };

    struct LocaleInfo
    {
        // As first added.
        core::BasicString<char8_t> id;
        PluralRule rule;
        bool hasRule = false;
        TextDirection direction = TextDirection::Unspecified;
    };

    // "StringTable" in "rtti::foundation::i18n", based on ISerializable, data
    // version 1.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Writing stores the table; reading replaces all of it, even when the
    // payload fails part-way.
    void Serialize(core::ISerializer& serializer) override;

    // Locales. A locale is found by a walk in order; ids compare with ASCII
    // letters folded to lower case and "_" equal to "-", so en_US, en-us and
    // EN-US name one locale.
    bool AddLocale(core::BasicStringView<char8_t> locale);
    core::u64 FindLocale(core::BasicStringView<char8_t> locale) const;
    bool HasLocale(core::BasicStringView<char8_t> locale) const { return FindLocale(locale) != kNone; }
    core::u64 EnsureLocale(core::BasicStringView<char8_t> locale);
    bool RemoveLocale(core::BasicStringView<char8_t> locale);
    core::u64 LocaleCount() const { return m_locales.Size(); }
    core::BasicStringView<char8_t> LocaleAt(core::u64 index) const { return m_locales[index].id.View(); }
    // Bad rule text keeps the locale's previous rule; `error` gets "no such
    // locale in the table" at 0 for an unknown locale, else the parser's.
    bool SetPluralRule(core::BasicStringView<char8_t> locale, core::BasicStringView<char8_t> ruleText,
                       PluralRuleError* error);
    void ClearPluralRule(core::BasicStringView<char8_t> locale);
    PluralRule const* GetPluralRule(core::BasicStringView<char8_t> locale) const;
    void SetDirection(core::BasicStringView<char8_t> locale, TextDirection direction);
    TextDirection GetDirection(core::BasicStringView<char8_t> locale) const;

    // Keys. Set and SetPlural add a missing locale; they refuse an entry of
    // the other kind (keeping a locale they added).
    bool Set(core::BasicStringView<char8_t> key, core::BasicStringView<char8_t> locale,
             core::BasicStringView<char8_t> text);
    bool SetPlural(core::BasicStringView<char8_t> key, core::BasicStringView<char8_t> locale, PluralCategory category,
                   core::BasicStringView<char8_t> text);
    // Change the entry's key only through RenameKey: the index must hear of
    // it. Cells written through the entry show in the lookups that follow;
    // a reference kept across a lookup must be taken again before writing,
    // or the localization told with Changed().
    Entry& EnsureEntry(core::BasicStringView<char8_t> key, bool plural);
    core::u64 FindEntry(core::BasicStringView<char8_t> key) const;
    bool Remove(core::BasicStringView<char8_t> key);
    bool RenameKey(core::BasicStringView<char8_t> oldKey, core::BasicStringView<char8_t> newKey);
    void Clear(core::BasicStringView<char8_t> key, core::BasicStringView<char8_t> locale);
    void Reindex();
    core::u64 KeyCount() const { return m_entries.Size(); }
    core::BasicStringView<char8_t> KeyAt(core::u64 index) const { return m_entries[index].key.View(); }
    bool HasKey(core::BasicStringView<char8_t> key) const { return FindEntry(key) != kNone; }
    bool IsPlural(core::BasicStringView<char8_t> key) const;

    // Cells. Pointers stay valid until the table next changes.
    Cell const* FindCell(core::BasicStringView<char8_t> key, core::BasicStringView<char8_t> locale) const;
    // Any plural form counts here, unlike Text.
    bool HasText(core::BasicStringView<char8_t> key, core::BasicStringView<char8_t> locale) const;
    // What a lookup shows: the plain text, else the Other form, else null.
    core::BasicString<char8_t> const* Text(core::BasicStringView<char8_t> key,
                                           core::BasicStringView<char8_t> locale) const;
    static core::BasicString<char8_t> const* Form(Cell const& cell, PluralCategory category);
    core::BasicString<char8_t> const* PluralForm(core::BasicStringView<char8_t> key,
                                                 core::BasicStringView<char8_t> locale, PluralCategory category) const;
    // The forms a translator still owes, in category order: those the rule
    // uses, and Other.
    core::Array<PluralCategory> MissingForms(core::BasicStringView<char8_t> key, core::BasicStringView<char8_t> locale,
                                             PluralRule const* rule) const;

private:
    // A lookup index asks several tables for one key: it hashes the key once.
    friend class detail::TextIndex;
    core::u64 FindEntry(core::BasicStringView<char8_t> key, core::u64 hash) const;
    // Taken whenever the locales, the set of keys or a cell change: a lookup
    // index over the table checks it, as it keeps each key's answer and
    // that text's bytes.
    void Restamp() { m_stamp.Renew(); }

    core::Array<LocaleInfo> m_locales;
    core::Array<Entry> m_entries;
    core::HashMap<core::u64, core::u32> m_index;
    detail::TableStamp m_stamp;
};

// Registers the type and the factory of empty tables; only the first call
// does anything.
void RegisterStringTableType();

} // namespace foundation::i18n
