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

std::string TextOf(core::BasicString<char8_t> const* text)
{
    return text == nullptr ? std::string("(null)") : Text(text->View());
}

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
    Case const cases[] = {
        {"en", true},         {"fra", true},           {"en-US", true},
        {"en_gb", true},      {"zh-Hant", true},       {"zh-Hant-TW", true},
        {"es-419", true},     {"zh_Hant_419", true},   {"", false},
        {"e", false},         {"english", false},      {"en-", false},
        {"en-US-x", false},   {"en-Latn-US-x", false}, {"1a", false},
        {"-en", false},       {"en-U1", false},        {"en-4190", false},
        {"a-b-c-d-e", false}, {"en--US", false},
    };
    for (Case const& entry : cases)
        EXPECT_EQ(IsLocaleShaped(V(entry.text)), entry.shaped) << '"' << entry.text << '"';
}

TEST(StringTableTests, LocalesCompareWithoutCaseAndWithUnderscoreAsHyphenAndKeepTheirFirstSpelling)
{
    StringTable table;
    EXPECT_TRUE(table.AddLocale(V("en-US")));
    EXPECT_FALSE(table.AddLocale(V("en_us")));
    EXPECT_EQ(table.FindLocale(V("EN_US")), 0u);
    EXPECT_EQ(Text(table.LocaleAt(0)), "en-US");
    EXPECT_EQ(table.FindLocale(V("en")), StringTable::kNone);
    EXPECT_EQ(table.EnsureLocale(V("en-us")), 0u);
    EXPECT_EQ(table.EnsureLocale(V("de")), 1u);
    EXPECT_EQ(table.EnsureLocale(V("deutsch")), StringTable::kNone);

    for (char const* refused : {"english", "en-", ""})
        EXPECT_FALSE(table.AddLocale(V(refused))) << refused;
    EXPECT_FALSE(table.Set(V("menu.start"), V("english"), V("Start")));
    EXPECT_EQ(table.LocaleCount(), 2u);
    EXPECT_EQ(table.KeyCount(), 0u);
}

TEST(StringTableTests, CellsFollowAddedAndRemovedLocales)
{
    StringTable table;
    table.AddLocale(V("en"));
    table.AddLocale(V("de"));
    ASSERT_TRUE(table.Set(V("yes"), V("en"), V("Yes")));
    ASSERT_TRUE(table.Set(V("yes"), V("de"), V("Ja")));
    table.SetDirection(V("de"), TextDirection::LeftToRight);

    ASSERT_TRUE(table.AddLocale(V("fr")));
    StringTable::Entry& entry = table.EnsureEntry(V("yes"), false);
    EXPECT_EQ(entry.cells.Size(), 3u);
    EXPECT_FALSE(entry.cells[2].present);
    EXPECT_FALSE(table.HasText(V("yes"), V("fr")));
    // A key made later has a cell for every locale already there.
    EXPECT_EQ(table.EnsureEntry(V("no"), false).cells.Size(), 3u);

    EXPECT_TRUE(table.RemoveLocale(V("EN")));
    EXPECT_FALSE(table.RemoveLocale(V("en")));
    ASSERT_EQ(table.LocaleCount(), 2u);
    EXPECT_EQ(Text(table.LocaleAt(0)), "de");
    EXPECT_EQ(table.GetDirection(V("de")), TextDirection::LeftToRight);
    StringTable::Cell const* cell = table.FindCell(V("yes"), V("de"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(Text(cell->text.View()), "Ja");
    EXPECT_EQ(table.EnsureEntry(V("yes"), false).cells.Size(), 2u);
    EXPECT_EQ(table.FindCell(V("yes"), V("en")), nullptr);
    EXPECT_EQ(table.FindCell(V("maybe"), V("de")), nullptr);
}

TEST(StringTableTests, PlainAndPluralEntriesExcludeEachOther)
{
    StringTable table;
    ASSERT_TRUE(table.Set(V("k"), V("en"), V("plain")));
    EXPECT_FALSE(table.SetPlural(V("k"), V("en"), PluralCategory::One, V("one")));
    EXPECT_FALSE(table.IsPlural(V("k")));
    EXPECT_EQ(table.FindCell(V("k"), V("en"))->formMask, 0u);

    ASSERT_TRUE(table.SetPlural(V("p"), V("en"), PluralCategory::One, V("{0} file")));
    EXPECT_TRUE(table.IsPlural(V("p")));
    // The refused Set keeps the locale it added for itself.
    EXPECT_FALSE(table.Set(V("p"), V("de"), V("Datei")));
    EXPECT_TRUE(table.HasLocale(V("de")));
    EXPECT_FALSE(table.FindCell(V("p"), V("de"))->present);
    EXPECT_FALSE(table.IsPlural(V("absent")));
}

TEST(StringTableTests, APluralEntryShowsItsOtherFormOnly)
{
    StringTable table;
    table.SetPlural(V("files"), V("en"), PluralCategory::One, V("{0} file"));
    EXPECT_TRUE(table.HasText(V("files"), V("en")));
    EXPECT_EQ(table.Text(V("files"), V("en")), nullptr);
    EXPECT_EQ(TextOf(table.PluralForm(V("files"), V("en"), PluralCategory::One)), "{0} file");
    EXPECT_EQ(table.PluralForm(V("files"), V("en"), PluralCategory::Few), nullptr);
    EXPECT_EQ(table.PluralForm(V("files"), V("de"), PluralCategory::One), nullptr);

    table.SetPlural(V("files"), V("en"), PluralCategory::Other, V("{0} files"));
    EXPECT_EQ(TextOf(table.Text(V("files"), V("en"))), "{0} files");
    EXPECT_EQ(table.FindCell(V("files"), V("en"))->formMask, 0b100010u);

    table.Clear(V("files"), V("en"));
    EXPECT_FALSE(table.HasText(V("files"), V("en")));
    EXPECT_TRUE(table.IsPlural(V("files")));
    EXPECT_EQ(table.FindCell(V("files"), V("en"))->formMask, 0u);
}

TEST(StringTableTests, MissingFormsListsWhatTheRuleUsesAndOther)
{
    using enum PluralCategory;
    PluralRule rule;
    ASSERT_TRUE(rule.Parse(V("few: n = 2..4; one: n = 1"), nullptr));
    StringTable table;
    table.SetPlural(V("files"), V("pl"), One, V("plik"));
    table.AddLocale(V("en"));

    EXPECT_EQ(ToVector(table.MissingForms(V("files"), V("pl"), &rule)), (std::vector{Few, Other}));
    EXPECT_EQ(ToVector(table.MissingForms(V("files"), V("en"), nullptr)), (std::vector{Other}));
    EXPECT_EQ(ToVector(table.MissingForms(V("absent"), V("pl"), &rule)), (std::vector{One, Few, Other}));
    table.SetPlural(V("files"), V("pl"), Few, V("pliki"));
    table.SetPlural(V("files"), V("pl"), Other, V("plików"));
    EXPECT_TRUE(table.MissingForms(V("files"), V("pl"), &rule).IsEmpty());
}

TEST(StringTableTests, RemovingAndRenamingKeysKeepsTheIndexRight)
{
    StringTable table;
    for (char const* key : {"a", "b", "c"})
        table.Set(V(key), V("en"), V(key));
    EXPECT_TRUE(table.Remove(V("a")));
    EXPECT_FALSE(table.Remove(V("a")));
    EXPECT_EQ(table.FindEntry(V("b")), 0u);
    EXPECT_EQ(table.FindEntry(V("c")), 1u);
    EXPECT_EQ(table.FindEntry(V("a")), StringTable::kNone);

    EXPECT_FALSE(table.RenameKey(V("b"), V("c")));
    EXPECT_FALSE(table.RenameKey(V("x"), V("y")));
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
    ASSERT_NE(first, second);
    ASSERT_EQ(core::Fnv1a64(first.data(), first.size()), core::Fnv1a64(second.data(), second.size()));

    StringTable table;
    table.Set(View(first), V("en"), V("first"));
    table.Set(View(second), V("en"), V("second"));
    EXPECT_EQ(table.KeyCount(), 2u);
    EXPECT_EQ(table.FindEntry(View(first)), 0u);
    EXPECT_EQ(table.FindEntry(View(second)), 1u);
    EXPECT_EQ(TextOf(table.Text(View(first), V("en"))), "first");
    EXPECT_EQ(TextOf(table.Text(View(second), V("en"))), "second");

    table.Reindex();
    EXPECT_EQ(table.FindEntry(View(first)), 0u);
    EXPECT_EQ(table.FindEntry(View(second)), 1u);
}

TEST(StringTableTests, PluralRulesBelongToKnownLocalesAndSurviveBadText)
{
    StringTable table;
    PluralRuleError error;
    EXPECT_FALSE(table.SetPluralRule(V("fr"), V("one: n = 0..1"), &error));
    EXPECT_EQ(Text(error.message.View()), "no such locale in the table");
    EXPECT_EQ(error.position, 0u);

    table.AddLocale(V("fr"));
    EXPECT_EQ(table.GetPluralRule(V("fr")), nullptr);
    ASSERT_TRUE(table.SetPluralRule(V("FR"), V("one: n = 0..1"), &error));
    EXPECT_FALSE(table.SetPluralRule(V("fr"), V("one: n = 5..2"), &error));
    EXPECT_EQ(Text(error.message.View()), "expected a range from low to high");
    EXPECT_EQ(error.position, 13u);
    PluralRule const* rule = table.GetPluralRule(V("fr"));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->CategoryOf(0), PluralCategory::One);

    table.ClearPluralRule(V("fr"));
    EXPECT_EQ(table.GetPluralRule(V("fr")), nullptr);
    table.ClearPluralRule(V("de"));
    EXPECT_TRUE(table.SetPluralRule(V("fr"), V("many: n != 0..1"), nullptr));
    ASSERT_NE(table.GetPluralRule(V("fr")), nullptr);
    EXPECT_EQ(table.GetPluralRule(V("fr"))->CategoryOf(2), PluralCategory::Many);
}

TEST(StringTableTests, AnAbsentLocaleHasNoDirection)
{
    StringTable table;
    table.SetDirection(V("ar"), TextDirection::RightToLeft);
    EXPECT_EQ(table.GetDirection(V("ar")), TextDirection::Unspecified);
    EXPECT_FALSE(table.HasLocale(V("ar")));
    table.AddLocale(V("ar"));
    table.SetDirection(V("ar"), TextDirection::RightToLeft);
    EXPECT_EQ(table.GetDirection(V("AR")), TextDirection::RightToLeft);
}

} // namespace
} // namespace foundation::i18n
