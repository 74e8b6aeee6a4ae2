// String tables in memory: locale ids, the cells that follow the locales,
// plain and plural entries, the key index and the forms still owed.

#include "Foundation/I18n/StringTable.h"
#include "I18nTestText.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::i18n
{
namespace
{

using foundation::testing::Text;
using foundation::testing::View;
using i18n::testing::V;

// A null text becomes "(null)", so a lookup that finds nothing shows up as a failed comparison
// instead of a read through a null pointer.
std::string TextOf(core::BasicString<char8_t> const* text)
{
    return text == nullptr ? std::string("(null)") : Text(text->View());
}

// Copies the categories in their order into a type that gtest can compare with a braced list and
// print when they differ. The order therefore counts in the checks that use it.
std::vector<PluralCategory> ToVector(core::Array<PluralCategory> const& categories)
{
    return std::vector<PluralCategory>(categories.begin(), categories.end());
}

TEST(StringTableTests, LocaleShapeIsLanguageThenOptionalScriptThenOptionalRegion)
{
    struct Case
    {
        char const* text;
        bool shaped;
    };
    // The accepted rows pair a language of two or three letters with an optional four-letter
    // script and an optional region of two letters or three digits. "es-419" passes on its three
    // digits, while "en-4190" has four and fits neither script nor region. "en-U1" mixes a letter
    // with a digit, and "en-" and "en--US" hold an empty part.
    Case const cases[] = {
        {"en", true},         {"fra", true},           {"en-US", true},
        {"en_gb", true},      {"zh-Hant", true},       {"zh-Hant-TW", true},
        {"es-419", true},     {"zh_Hant_419", true},   {"", false},
        {"e", false},         {"english", false},      {"en-", false},
        {"en-US-x", false},   {"en-Latn-US-x", false}, {"1a", false},
        {"-en", false},       {"en-U1", false},        {"en-4190", false},
        {"a-b-c-d-e", false}, {"en--US", false},
    };
    // The quotes in the message keep a failing empty string visible.
    for (Case const& entry : cases)
        EXPECT_EQ(IsLocaleShaped(V(entry.text)), entry.shaped) << '"' << entry.text << '"';
}

TEST(StringTableTests, LocalesCompareWithoutCaseAndWithUnderscoreAsHyphenAndKeepTheirFirstSpelling)
{
    StringTable table;
    EXPECT_TRUE(table.AddLocale(V("en-US")));
    EXPECT_FALSE(table.AddLocale(V("en_us")));
    // The lookup folds case and separator, so three spellings share index 0, while LocaleAt still
    // gives back the spelling that was added first.
    EXPECT_EQ(table.FindLocale(V("EN_US")), 0u);
    EXPECT_EQ(Text(table.LocaleAt(0)), "en-US");
    // A bare language does not match a longer locale that begins with it: "en" is absent although
    // "en-US" is there.
    EXPECT_EQ(table.FindLocale(V("en")), StringTable::kNone);
    // EnsureLocale gives the index of an equal locale, or adds the locale and gives the new index.
    // "deutsch" has seven letters, so it is refused with kNone and the list stays at two.
    EXPECT_EQ(table.EnsureLocale(V("en-us")), 0u);
    EXPECT_EQ(table.EnsureLocale(V("de")), 1u);
    EXPECT_EQ(table.EnsureLocale(V("deutsch")), StringTable::kNone);

    for (char const* refused : {"english", "en-", ""})
        EXPECT_FALSE(table.AddLocale(V(refused))) << refused;
    // Set can add the locale it is given, so a malformed one has to be refused before the key is
    // made. Otherwise the failed call would leave "menu.start" behind and KeyCount would be 1.
    EXPECT_FALSE(table.Set(V("menu.start"), V("english"), V("Start")));
    EXPECT_EQ(table.LocaleCount(), 2u);
    EXPECT_EQ(table.KeyCount(), 0u);
}

// An entry's cells run parallel to the locale list: cell i belongs to locale i. Adding or removing
// a locale must therefore change the entries too, or texts would be read under the wrong language.
TEST(StringTableTests, CellsFollowAddedAndRemovedLocales)
{
    StringTable table;
    table.AddLocale(V("en"));
    table.AddLocale(V("de"));
    ASSERT_TRUE(table.Set(V("yes"), V("en"), V("Yes")));
    ASSERT_TRUE(table.Set(V("yes"), V("de"), V("Ja")));
    table.SetDirection(V("de"), TextDirection::LeftToRight);

    ASSERT_TRUE(table.AddLocale(V("fr")));
    // The reference is taken after fr was added and is done with before "no" is added below,
    // because a new entry may move the stored ones.
    StringTable::Entry& entry = table.EnsureEntry(V("yes"), false);
    EXPECT_EQ(entry.cells.Size(), 3u);
    // Index 2 is fr, the third locale. Its cell exists but holds no text yet, which is why HasText
    // is false.
    EXPECT_FALSE(entry.cells[2].present);
    EXPECT_FALSE(table.HasText(V("yes"), V("fr")));
    // A key made later has a cell for every locale already there.
    EXPECT_EQ(table.EnsureEntry(V("no"), false).cells.Size(), 3u);

    // Taking out en at index 0 moves de from 1 to 0 and fr from 2 to 1. The cells have to lose the
    // same index, otherwise de would now read "Yes".
    EXPECT_TRUE(table.RemoveLocale(V("EN")));
    EXPECT_FALSE(table.RemoveLocale(V("en")));
    ASSERT_EQ(table.LocaleCount(), 2u);
    EXPECT_EQ(Text(table.LocaleAt(0)), "de");
    // The direction was set while de stood at index 1, so it has to move along with its locale.
    EXPECT_EQ(table.GetDirection(V("de")), TextDirection::LeftToRight);
    StringTable::Cell const* cell = table.FindCell(V("yes"), V("de"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(Text(cell->text.View()), "Ja");
    EXPECT_EQ(table.EnsureEntry(V("yes"), false).cells.Size(), 2u);
    // Null stands both for a locale that is gone and for a key that never existed.
    EXPECT_EQ(table.FindCell(V("yes"), V("en")), nullptr);
    EXPECT_EQ(table.FindCell(V("maybe"), V("de")), nullptr);
}

// Whether an entry is plain or plural belongs to the key, not to a single cell. The first store
// settles it here, and a store of the other kind is refused whatever the locale.
TEST(StringTableTests, PlainAndPluralEntriesExcludeEachOther)
{
    StringTable table;
    ASSERT_TRUE(table.Set(V("k"), V("en"), V("plain")));
    // The refusal must leave no trace: the key stays plain and its form mask stays 0, so the text
    // "one" was not half stored.
    EXPECT_FALSE(table.SetPlural(V("k"), V("en"), PluralCategory::One, V("one")));
    EXPECT_FALSE(table.IsPlural(V("k")));
    EXPECT_EQ(table.FindCell(V("k"), V("en"))->formMask, 0u);

    ASSERT_TRUE(table.SetPlural(V("p"), V("en"), PluralCategory::One, V("{0} file")));
    EXPECT_TRUE(table.IsPlural(V("p")));
    // The refused Set keeps the locale it added for itself.
    EXPECT_FALSE(table.Set(V("p"), V("de"), V("Datei")));
    // The locale exists after the refused call, so p has a cell for de, but that cell is not
    // marked present.
    EXPECT_TRUE(table.HasLocale(V("de")));
    EXPECT_FALSE(table.FindCell(V("p"), V("de"))->present);
    // An absent key answers false, so false alone does not prove that a plain entry exists.
    EXPECT_FALSE(table.IsPlural(V("absent")));
}

TEST(StringTableTests, APluralEntryShowsItsOtherFormOnly)
{
    StringTable table;
    table.SetPlural(V("files"), V("en"), PluralCategory::One, V("{0} file"));
    // HasText counts any stored form, whereas Text on a plural entry gives the Other form. With
    // One alone, the first is true and the second null, so callers cannot infer one from the
    // other.
    EXPECT_TRUE(table.HasText(V("files"), V("en")));
    EXPECT_EQ(table.Text(V("files"), V("en")), nullptr);
    EXPECT_EQ(TextOf(table.PluralForm(V("files"), V("en"), PluralCategory::One)), "{0} file");
    // A form that was not set and a locale the table lacks both come back as null.
    EXPECT_EQ(table.PluralForm(V("files"), V("en"), PluralCategory::Few), nullptr);
    EXPECT_EQ(table.PluralForm(V("files"), V("de"), PluralCategory::One), nullptr);

    table.SetPlural(V("files"), V("en"), PluralCategory::Other, V("{0} files"));
    EXPECT_EQ(TextOf(table.Text(V("files"), V("en"))), "{0} files");
    // The mask holds one bit for each stored form: One and Other together give 0b100010, with bits
    // 1 and 5 set.
    EXPECT_EQ(table.FindCell(V("files"), V("en"))->formMask, 0b100010u);

    // Clear empties the cell and its mask but keeps the key and its plural kind.
    table.Clear(V("files"), V("en"));
    EXPECT_FALSE(table.HasText(V("files"), V("en")));
    EXPECT_TRUE(table.IsPlural(V("files")));
    EXPECT_EQ(table.FindCell(V("files"), V("en"))->formMask, 0u);
}

TEST(StringTableTests, MissingFormsListsWhatTheRuleUsesAndOther)
{
    using enum PluralCategory;
    PluralRule rule;
    // The rule names few before one, yet the lists below have One before Few: the result does not
    // follow the order of the rule's text.
    ASSERT_TRUE(rule.Parse(V("few: n = 2..4; one: n = 1"), nullptr));
    StringTable table;
    table.SetPlural(V("files"), V("pl"), One, V("plik"));
    table.AddLocale(V("en"));

    // The rule uses One and Few, and Other is owed in addition. One is already stored for pl,
    // which leaves Few and Other.
    EXPECT_EQ(ToVector(table.MissingForms(V("files"), V("pl"), &rule)), (std::vector{Few, Other}));
    // Without a rule, Other is the single form owed.
    EXPECT_EQ(ToVector(table.MissingForms(V("files"), V("en"), nullptr)), (std::vector{Other}));
    // An unknown key is no error: nothing is stored for it, so the full set is owed.
    EXPECT_EQ(ToVector(table.MissingForms(V("absent"), V("pl"), &rule)), (std::vector{One, Few, Other}));
    table.SetPlural(V("files"), V("pl"), Few, V("pliki"));
    table.SetPlural(V("files"), V("pl"), Other, V("plików"));
    EXPECT_TRUE(table.MissingForms(V("files"), V("pl"), &rule).IsEmpty());
}

TEST(StringTableTests, RemovingAndRenamingKeysKeepsTheIndexRight)
{
    StringTable table;
    // Each text equals its key, so after a rename the text still tells which entry it came from.
    for (char const* key : {"a", "b", "c"})
        table.Set(V(key), V("en"), V(key));
    EXPECT_TRUE(table.Remove(V("a")));
    EXPECT_FALSE(table.Remove(V("a")));
    // Removing a moves b from 1 to 0 and c from 2 to 1. An index that kept the old positions would
    // send b to the place where c now stands.
    EXPECT_EQ(table.FindEntry(V("b")), 0u);
    EXPECT_EQ(table.FindEntry(V("c")), 1u);
    EXPECT_EQ(table.FindEntry(V("a")), StringTable::kNone);

    // A rename onto a key in use is refused, as it would leave two entries with one name. Renaming
    // an unknown key fails as well.
    EXPECT_FALSE(table.RenameKey(V("b"), V("c")));
    EXPECT_FALSE(table.RenameKey(V("x"), V("y")));
    // The entry keeps its position and its text. The old name must leave the index and the new one
    // enter it, or c would still be found.
    EXPECT_TRUE(table.RenameKey(V("c"), V("d")));
    EXPECT_FALSE(table.HasKey(V("c")));
    EXPECT_EQ(table.FindEntry(V("d")), 1u);
    EXPECT_EQ(Text(table.KeyAt(1)), "d");
    EXPECT_EQ(TextOf(table.Text(V("d"), V("en"))), "c");
    // Keys compare byte for byte.
    EXPECT_FALSE(table.HasKey(V("D")));
}

// Two keys with one 64-bit FNV-1a hash.
constexpr char kCollidingFirst[] = "pJ_IWRHYGQha";
constexpr char kCollidingSecond[] = "b1yyDIAH7Wca";

TEST(StringTableTests, KeysWhoseHashesCollideAreBothFound)
{
    std::string const first = kCollidingFirst;
    std::string const second = kCollidingSecond;
    // These two asserts guard the test itself: with equal keys, or with hashes that differ, the
    // checks below would pass without ever meeting a collision.
    ASSERT_NE(first, second);
    ASSERT_EQ(core::Fnv1a64(first.data(), first.size()), core::Fnv1a64(second.data(), second.size()));

    StringTable table;
    table.Set(View(first), V("en"), V("first"));
    table.Set(View(second), V("en"), V("second"));
    EXPECT_EQ(table.KeyCount(), 2u);
    // A lookup that trusted the hash alone would find one entry for both keys. The key's bytes
    // have to decide between 0 and 1.
    EXPECT_EQ(table.FindEntry(View(first)), 0u);
    EXPECT_EQ(table.FindEntry(View(second)), 1u);
    EXPECT_EQ(TextOf(table.Text(View(first), V("en"))), "first");
    EXPECT_EQ(TextOf(table.Text(View(second), V("en"))), "second");

    // Both keys must remain apart when the index is made anew, not just when they are added one by
    // one.
    table.Reindex();
    EXPECT_EQ(table.FindEntry(View(first)), 0u);
    EXPECT_EQ(table.FindEntry(View(second)), 1u);
}

TEST(StringTableTests, PluralRulesBelongToKnownLocalesAndSurviveBadText)
{
    StringTable table;
    PluralRuleError error;
    // Unlike Set, SetPluralRule does not add a missing locale. The error then concerns the locale
    // and not the rule's text, so its position is 0.
    EXPECT_FALSE(table.SetPluralRule(V("fr"), V("one: n = 0..1"), &error));
    EXPECT_EQ(Text(error.message.View()), "no such locale in the table");
    EXPECT_EQ(error.position, 0u);

    table.AddLocale(V("fr"));
    EXPECT_EQ(table.GetPluralRule(V("fr")), nullptr);
    ASSERT_TRUE(table.SetPluralRule(V("FR"), V("one: n = 0..1"), &error));
    // Position 13 is the length of the text: the range can be judged once its high end, the 2 at
    // offset 12, has been read. The rule stored before must stay in force, which the check of
    // CategoryOf(0) below shows.
    EXPECT_FALSE(table.SetPluralRule(V("fr"), V("one: n = 5..2"), &error));
    EXPECT_EQ(Text(error.message.View()), "expected a range from low to high");
    EXPECT_EQ(error.position, 13u);
    PluralRule const* rule = table.GetPluralRule(V("fr"));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->CategoryOf(0), PluralCategory::One);

    // After clearing, the locale is back to a null rule, the same answer as before one was set.
    table.ClearPluralRule(V("fr"));
    EXPECT_EQ(table.GetPluralRule(V("fr")), nullptr);
    table.ClearPluralRule(V("de"));
    // The error pointer may be null. With this rule 2 lies outside 0..1, so it counts as Many.
    EXPECT_TRUE(table.SetPluralRule(V("fr"), V("many: n != 0..1"), nullptr));
    ASSERT_NE(table.GetPluralRule(V("fr")), nullptr);
    EXPECT_EQ(table.GetPluralRule(V("fr"))->CategoryOf(2), PluralCategory::Many);
}

TEST(StringTableTests, AnAbsentLocaleHasNoDirection)
{
    StringTable table;
    // SetDirection does not add the locale either, and the value is not kept for later. The locale
    // has to be added first and the direction set after that.
    table.SetDirection(V("ar"), TextDirection::RightToLeft);
    EXPECT_EQ(table.GetDirection(V("ar")), TextDirection::Unspecified);
    EXPECT_FALSE(table.HasLocale(V("ar")));
    table.AddLocale(V("ar"));
    table.SetDirection(V("ar"), TextDirection::RightToLeft);
    EXPECT_EQ(table.GetDirection(V("AR")), TextDirection::RightToLeft);
}

// A table's own text, key or locale set as a text, where the set adds a key
// or a locale, stores what a copy of those bytes stores: the growth moves the
// strings the view may read.
TEST(StringTableTests, ItsOwnStringsSetAsATextMatchACopy)
{
    // Texts of 2 and of 40 characters are both run, since the way a string is stored can depend on
    // its length.
    std::string const longText(40, 'z');
    // Where the view passed as the new text points: at a stored text, a stored key or a stored
    // locale of the same table.
    enum class From
    {
        Text,
        Key,
        Locale,
    };
    struct Case
    {
        From from;
        char const* key;    // set under this key...
        char const* locale; // ...and locale, each new or not
    };
    Case const cases[] = {
        {From::Text, "k0", "de"},   {From::Text, "fresh", "en"},   {From::Text, "fresh", "de"},
        {From::Key, "k0", "de"},    {From::Key, "fresh", "en"},    {From::Key, "fresh", "de"},
        {From::Locale, "k0", "de"}, {From::Locale, "fresh", "en"},
    };
    for (std::string const& word : {std::string("ab"), longText})
    {
        for (Case const& c : cases)
        {
            SCOPED_TRACE(word + " " + c.key + " " + c.locale + " from " + std::to_string(int(c.from)));
            // Builds two tables with equal contents, so that a later difference can come only from
            // where the text passed to Set lives.
            auto fill = [&](StringTable& table)
            {
                table.AddLocale(u8"en");
                // Enough entries that one more grows the arrays.
                for (int i = 0; i < 8; ++i)
                {
                    // The first key is the word itself. KeyAt(0) thus has the same bytes as the
                    // texts, and the word also serves to look up its own entry.
                    std::string const key = i == 0 ? word : "k" + std::to_string(i);
                    table.Set(View(key.c_str()), u8"en", View(word.c_str()));
                }
            };
            StringTable own;
            StringTable fresh;
            fill(own);
            fill(fresh);
            // The view reads own's storage and may dangle once Set has grown the table, so nothing
            // below uses it after that call.
            core::StringView view = c.from == From::Key      ? own.KeyAt(0)
                                    : c.from == From::Locale ? own.LocaleAt(0)
                                                             : own.Text(View(word.c_str()), u8"en")->View();
            // The copy is taken before Set, while the view is still valid, and gives the expected
            // bytes.
            std::string const copy = Text(view);
            EXPECT_TRUE(own.Set(View(c.key), View(c.locale), view));
            EXPECT_TRUE(fresh.Set(View(c.key), View(c.locale), View(copy.c_str())));
            EXPECT_EQ(TextOf(own.Text(View(c.key), View(c.locale))), copy);
            EXPECT_EQ(TextOf(own.Text(View(c.key), View(c.locale))), TextOf(fresh.Text(View(c.key), View(c.locale))));
        }
        // A plural form given its own entry's other form, in a new locale.
        StringTable own;
        StringTable fresh;
        for (StringTable* table : {&own, &fresh})
        {
            table->AddLocale(u8"en");
            for (int i = 0; i < 8; ++i)
                table->SetPlural(View(("p" + std::to_string(i)).c_str()), u8"en", PluralCategory::One,
                                 View(word.c_str()));
        }
        // The view reads the One form of p0 in en. Storing it under de adds a locale, so the cells
        // grow while the form is still to be read.
        core::StringView const form = own.PluralForm(u8"p0", u8"en", PluralCategory::One)->View();
        EXPECT_TRUE(own.SetPlural(u8"p0", u8"de", PluralCategory::Other, form));
        EXPECT_TRUE(fresh.SetPlural(u8"p0", u8"de", PluralCategory::Other, View(word.c_str())));
        EXPECT_EQ(TextOf(own.PluralForm(u8"p0", u8"de", PluralCategory::Other)), word);
    }
}

// A key that views the table's own text or locale, set in a locale the table
// lacks, names the entry a copy of its bytes names: adding the locale grows
// every entry's cells and the locale list, which moves what the view reads.
TEST(StringTableTests, AKeyViewingItsOwnStringsInANewLocaleMatchesACopy)
{
    enum class From
    {
        CellText,
        Locale,
    };
    for (From const from : {From::CellText, From::Locale})
    {
        for (bool const plural : {false, true})
        {
            SCOPED_TRACE(std::string(from == From::CellText ? "cell text" : "locale") + (plural ? " plural" : ""));
            StringTable table;
            table.AddLocale(u8"en");
            table.Set(u8"greeting", u8"en", u8"hi");
            // The key reads "hi" or "en". Neither is a key yet, so the store has to make a second
            // entry.
            core::StringView const key = from == From::CellText ? table.Text(u8"greeting", u8"en")->View()
                                                                : table.LocaleAt(0);
            std::string const copy = Text(key);
            bool const stored = plural ? table.SetPlural(key, u8"de", PluralCategory::Other, u8"hallo")
                                       : table.Set(key, u8"de", u8"hallo");
            EXPECT_TRUE(stored);
            // The new entry is the last one, and its key must hold the bytes as they were before
            // the locale was added.
            EXPECT_EQ(Text(table.KeyAt(table.KeyCount() - 1)), copy);
            // Text gives the Other form of a plural entry, so the same check serves the plain and
            // the plural run.
            EXPECT_EQ(TextOf(table.Text(View(copy.c_str()), u8"de")), "hallo");
            // The entry whose text served as the key must come through the growth unchanged.
            EXPECT_EQ(TextOf(table.Text(u8"greeting", u8"en")), "hi");
        }
    }
}

} // namespace
} // namespace foundation::i18n
