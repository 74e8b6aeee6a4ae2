// Translated texts through a stack of tables and a chain of languages: which
// table and locale answer, plural forms, missing keys, directions and change
// callbacks.

#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/I18n/Localization.h"
#include "I18nTestText.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace foundation::i18n
{
namespace
{

using foundation::testing::LogCapture;
using foundation::testing::Text;
using i18n::testing::Args;
using i18n::testing::V;

// Gives back the texts logged at warning level under "I18N". The tests compare this list as a
// whole, so an extra or repeated warning fails them as surely as an absent one.
std::vector<std::string> Warnings(LogCapture const& log)
{
    return log.Messages(core::LogLevel::Warning, "I18N");
}

TEST(LocalizationTests, AMissingKeyShowsItselfAndIsReportedOnceUntilCleared)
{
    // Made before the localization, so that the list covers every warning of this test from the
    // first lookup on.
    LogCapture log;
    Localization localization;
    localization.SetLanguage(V("de"));
    std::string const key = "menu.start";
    core::BasicStringView<char8_t> const shown = localization.Text(foundation::testing::View(key));
    // Compares addresses, not letters: for a missing key the view handed back points at the
    // caller's own bytes. It is valid only as long as those bytes are, which is why the key lives
    // in a named string here.
    EXPECT_EQ(shown.Data(), reinterpret_cast<char8_t const*>(key.data()));
    EXPECT_EQ(Text(shown), key);
    EXPECT_FALSE(localization.Has(V("menu.start")));
    // An ASSERT, because the next lines read element 0 and must not run on an empty list.
    ASSERT_EQ(localization.MissingKeys().Size(), 1u);
    EXPECT_EQ(Text(localization.MissingKeys()[0].key.View()), "menu.start");
    EXPECT_EQ(Text(localization.MissingKeys()[0].language.View()), "de");
    EXPECT_EQ(Warnings(log), (std::vector<std::string>{"no text for 'menu.start' in 'de'"}));

    // Another language changes nothing: keys are told apart alone.
    localization.SetLanguage(V("fr"));
    // Plural and TextString share the record of missing keys with Text. This key was already noted
    // under "de", so neither call adds an entry or a second warning.
    EXPECT_EQ(Text(localization.Plural(V("menu.start"), 2)), "menu.start");
    EXPECT_EQ(Text(localization.TextString(V("menu.start")).View()), "menu.start");
    EXPECT_EQ(localization.MissingKeys().Size(), 1u);
    EXPECT_EQ(Warnings(log).size(), 1u);

    // Clearing also lets the warning come again: the next miss of the same key is recorded anew,
    // with the language set at that time.
    localization.ClearMissingKeys();
    EXPECT_TRUE(localization.MissingKeys().IsEmpty());
    // Called only for its effect on the record; the text it returns was checked above.
    localization.Text(V("menu.start"));
    ASSERT_EQ(localization.MissingKeys().Size(), 1u);
    EXPECT_EQ(Text(localization.MissingKeys()[0].language.View()), "fr");
    // Only the last message is looked at, since the log still holds the one for "de".
    EXPECT_EQ(Warnings(log).back(), "no text for 'menu.start' in 'fr'");
}

TEST(LocalizationTests, TheMostSpecificLanguageWinsOverANewerTable)
{
    Localization localization;
    localization.SetLanguage(V("pt-BR"));

    StringTable portuguese;
    portuguese.Set(V("ok"), V("pt"), V("pt text"));
    localization.AddTable(&portuguese);
    // The table has no pt-BR text, so the lookup steps down from pt-BR to pt.
    EXPECT_EQ(Text(localization.Text(V("ok"))), "pt text");

    StringTable both;
    both.Set(V("ok"), V("pt"), V("both pt"));
    // Written with an underscore and in lower case, yet it is the same locale as pt-BR: case and
    // the kind of separator do not tell locales apart.
    both.Set(V("ok"), V("pt_br"), V("both pt-BR"));
    localization.AddTable(&both);
    EXPECT_EQ(Text(localization.Text(V("ok"))), "both pt-BR");
    Localization::Lookup const found = localization.Find(V("ok"));
    EXPECT_EQ(found.table, &both);
    // The locale comes back as the language was spelled in SetLanguage, not as the table spelled
    // it ("pt_br").
    EXPECT_EQ(Text(found.locale), "pt-BR");
    localization.RemoveTable(&both);

    // pt in the newer table, pt-BR in the older one: the older pt-BR answers.
    StringTable older;
    older.Set(V("ok"), V("pt-BR"), V("older pt-BR"));
    StringTable newer;
    newer.Set(V("ok"), V("pt"), V("newer pt"));
    Localization stacked;
    stacked.SetLanguage(V("pt-BR"));
    stacked.AddTable(&older);
    stacked.AddTable(&newer);
    // The search goes through the locales first and through the tables within each locale. pt-BR
    // is asked of both tables before pt is asked of either; a search table by table would stop at
    // "newer pt".
    EXPECT_EQ(Text(stacked.Text(V("ok"))), "older pt-BR");
}

TEST(LocalizationTests, TheTableAddedLastAnswersForTheSameLocale)
{
    StringTable first;
    first.Set(V("title"), V("en"), V("first"));
    StringTable second;
    second.Set(V("title"), V("en"), V("second"));
    Localization localization;
    localization.SetLanguage(V("en"));
    // A null table is accepted and leaves the stack usable: the two real tables below still answer
    // in their order.
    localization.AddTable(nullptr);
    localization.AddTable(&first);
    localization.AddTable(&second);
    EXPECT_EQ(Text(localization.Text(V("title"))), "second");
    // Taking the newest table out uncovers the text beneath it; the first table was hidden, not
    // overwritten.
    localization.RemoveTable(&second);
    EXPECT_EQ(Text(localization.Text(V("title"))), "first");
}

TEST(LocalizationTests, LanguagesFallBackToTheirShorterForms)
{
    StringTable table;
    table.Set(V("a"), V("zh"), V("zh"));
    table.Set(V("b"), V("zh-Hant"), V("zh-Hant"));
    table.Set(V("c"), V("zh-Hant-TW"), V("zh-Hant-TW"));
    // A decoy: the key also has a text one step shorter, which must lose to the exact zh-Hant-TW
    // one.
    table.Set(V("c"), V("zh-Hant"), V("not this"));
    Localization localization;
    localization.AddTable(&table);
    // The chain made from this is zh_Hant_TW, zh_Hant, zh. Each key of the table is answered at a
    // different step of it: "c" at the first, "b" at the second, "a" at the third.
    localization.SetLanguage(V("zh_Hant_TW"));
    EXPECT_EQ(Text(localization.Text(V("a"))), "zh");
    EXPECT_EQ(Text(localization.Find(V("a")).locale), "zh");
    // The shortened form keeps the underscore of the language that was set, although the table
    // wrote "zh-Hant".
    EXPECT_EQ(Text(localization.Find(V("b")).locale), "zh_Hant");
    EXPECT_EQ(Text(localization.Text(V("c"))), "zh-Hant-TW");

    // A shorter form never grows back: "zh" does not reach "zh-Hant".
    localization.SetLanguage(V("zh"));
    EXPECT_FALSE(localization.Has(V("b")));
}

TEST(LocalizationTests, TheFallbackLanguageAnswersWithItsOwnPluralRule)
{
    LogCapture log;
    StringTable table;
    table.SetPlural(V("files"), V("en"), PluralCategory::One, V("{0} file"));
    table.SetPlural(V("files"), V("en"), PluralCategory::Other, V("{0} files"));
    ASSERT_TRUE(table.SetPluralRule(V("en"), V("one: n = 1"), nullptr));
    // French counts 0 as one; if its rule were taken, 0 would show "file".
    table.AddLocale(V("fr"));
    // The table has a rule for French but no French text for "files", so text and rule would come
    // from different languages if the rule were chosen by the current language.
    ASSERT_TRUE(table.SetPluralRule(V("fr"), V("one: n = 0..1"), nullptr));

    Localization localization;
    localization.AddTable(&table);
    localization.SetLanguage(V("fr-CA"));
    // The fallback is shortened like the language itself, so the locales asked are fr-CA, fr,
    // en-GB and en. Only the last one has the text.
    localization.SetFallbackLanguage(V("en-GB"));
    EXPECT_EQ(Text(localization.Find(V("files")).locale), "en");
    // The rule goes with the locale that gave the text. Under "one: n = 1" a count of 0 is Other
    // and shows "{0} files"; the French range 0..1 would have made it One. Plural hands back the
    // pattern with its placeholder still in it.
    EXPECT_EQ(Text(localization.Plural(V("files"), 0)), "{0} files");
    EXPECT_EQ(Text(localization.Plural(V("files"), 1)), "{0} file");
    core::Variant const three[] = {core::Variant::From<core::i32>(3)};
    // The count only picks the form; the number shown comes from the arguments, so the 3 is given
    // twice.
    EXPECT_EQ(Text(localization.FormatPlural(V("files"), 3, Args(three)).View()), "3 files");
    // Asked for a category directly, fr-CA finds the rule of fr by shortening, and 0 lies in 0..1.
    EXPECT_EQ(localization.PluralCategoryOf(V("fr-CA"), 0), PluralCategory::One);
    EXPECT_TRUE(Warnings(log).empty());
}

TEST(LocalizationTests, FormatPluralPicksTheFormOrShowsOtherWithoutARule)
{
    LogCapture log;
    StringTable table;
    table.SetPlural(V("files"), V("en"), PluralCategory::One, V("{0} file"));
    table.SetPlural(V("files"), V("en"), PluralCategory::Other, V("{0} files"));
    table.Set(V("plain"), V("en"), V("{0} things"));
    // The rule may come from another table than the text.
    StringTable rules;
    // This table has the locale and its rule but no text at all. The locale is added first, so
    // that there is one for the rule to belong to.
    rules.AddLocale(V("en"));
    ASSERT_TRUE(rules.SetPluralRule(V("en"), V("one: n = 1"), nullptr));
    Localization localization;
    localization.SetLanguage(V("en"));
    localization.AddTable(&rules);
    localization.AddTable(&table);

    core::Variant const one[] = {core::Variant::From<core::i64>(1)};
    core::Variant const three[] = {core::Variant::From<core::i64>(3)};
    EXPECT_EQ(Text(localization.FormatPlural(V("files"), 1, Args(one)).View()), "1 file");
    EXPECT_EQ(Text(localization.FormatPlural(V("files"), 3, Args(three)).View()), "3 files");
    EXPECT_TRUE(Warnings(log).empty());

    // Without a rule anywhere: the other form, and one warning per locale.
    rules.ClearPluralRule(V("en"));
    // With no rule a count of 1 cannot be told from the rest, so it shows "1 files" although the
    // entry has a form for one.
    EXPECT_EQ(Text(localization.FormatPlural(V("files"), 1, Args(one)).View()), "1 files");
    EXPECT_EQ(Text(localization.FormatPlural(V("files"), 3, Args(three)).View()), "3 files");
    // A plain entry ignores the count.
    EXPECT_EQ(Text(localization.FormatPlural(V("plain"), 1, Args(one)).View()), "1 things");
    // Three calls ran without a rule and left one warning. The whole list is compared, so a
    // warning per call or for the plain entry would show up here.
    EXPECT_EQ(Warnings(log), (std::vector<std::string>{"no plural rule for 'en': every count shows the other form"}));

    // A form the entry lacks shows its other form.
    ASSERT_TRUE(rules.SetPluralRule(V("en"), V("one: n = 1; few: n = 2..4"), nullptr));
    // The new rule puts 3 into Few (2..4), but the entry holds only One and Other, so Other is
    // shown.
    EXPECT_EQ(Text(localization.FormatPlural(V("files"), 3, Args(three)).View()), "3 files");
}

TEST(LocalizationTests, FillReplacesNumberedPlaceholdersAndLeavesAnythingElse)
{
    core::Variant const numbers[] = {core::Variant::From<core::i32>(3), core::Variant::From<core::i32>(10)};
    core::Variant const letters[] = {core::Variant::From(core::BasicString<char8_t>(u8"a")),
                                     core::Variant::From(V("b"))};
    // One pattern, its arguments and the expected result. The spans only refer to the arrays
    // above, which therefore have to outlive the table of cases.
    struct Case
    {
        char const* text;
        core::Span<core::Variant const> args;
        char const* filled;
    };
    // Doubled braces stand for single ones: in "{{{0}}}" the first two give "{", then "{0}" gives
    // "a", and the last two give "}". Leading zeros count for nothing, so "{001}" is argument 1. A
    // number past the last argument, an empty or unclosed placeholder and a lone "}" stay as
    // written. 18446744073709551616 is 2^64, which would wrap to 0 and wrongly show "a"; one more
    // would show "b".
    Case const cases[] = {
        {"{0} of {1}", Args(numbers), "3 of 10"},
        {"{1}{0}", Args(letters), "ba"},
        {"{0}{0}", Args(letters), "aa"},
        {"{{0}}", Args(letters), "{0}"},
        {"{{{0}}}", Args(letters), "{a}"},
        {"{2}", Args(letters), "{2}"},
        {"{}", Args(letters), "{}"},
        {"{0", Args(letters), "{0"},
        {"{0x}", Args(letters), "{0x}"},
        {"a}b", Args(letters), "a}b"},
        {"{001}", Args(letters), "b"},
        // Numbers that do not fit 64 bits name no argument, rather than the
        // one they would wrap around to.
        {"{18446744073709551616}", Args(letters), "{18446744073709551616}"},
        {"{18446744073709551617}", Args(letters), "{18446744073709551617}"},
        {"", Args(letters), ""},
    };
    // The pattern is streamed into the message, since the line number alone would not tell which
    // case failed.
    for (Case const& entry : cases)
        EXPECT_EQ(Text(Localization::Fill(V(entry.text), entry.args).View()), entry.filled) << entry.text;
}

TEST(LocalizationTests, ArgumentsOfKnownTypesHaveTexts)
{
    struct Case
    {
        core::Variant value;
        char const* text;
    };
    // The integers are picked to expose a wrong width or sign: -9000000000 does not fit 32 bits,
    // 4000000000 is beyond the signed 32-bit range, and the u64 is the largest there is.
    // Floating-point values are shown without needless digits, so 5.0 gives "5". A type without a
    // text, such as i16 here, and an empty variant both give an empty text instead of failing.
    Case const cases[] = {
        {core::Variant::From(true), "true"},
        {core::Variant::From(false), "false"},
        {core::Variant::From<core::i32>(-7), "-7"},
        {core::Variant::From<core::i64>(-9000000000), "-9000000000"},
        {core::Variant::From<core::u32>(4000000000u), "4000000000"},
        {core::Variant::From<core::u64>(18446744073709551615ull), "18446744073709551615"},
        {core::Variant::From(2.5f), "2.5"},
        {core::Variant::From(5.0), "5"},
        {core::Variant::From(0.1), "0.1"},
        {core::Variant::From(core::BasicString<char8_t>(u8"text")), "text"},
        {core::Variant::From(V("view")), "view"},
        {core::Variant::From<core::i16>(3), ""},
        {core::Variant(), ""},
    };
    for (Case const& entry : cases)
        EXPECT_EQ(Text(Localization::ArgumentText(entry.value).View()), entry.text) << entry.text;
}

TEST(LocalizationTests, OnlyTheDirectionsOfTheTablesMakeALanguageRightToLeft)
{
    StringTable arabic;
    arabic.AddLocale(V("ar"));
    arabic.SetDirection(V("ar"), TextDirection::RightToLeft);
    Localization localization;
    localization.AddTable(&arabic);
    localization.SetLanguage(V("ar-EG"));
    // No table knows ar-EG, so its shorter form ar gives the direction. Without an argument the
    // question is about the language set.
    EXPECT_TRUE(localization.IsRightToLeft());

    // The more specific locale decides, whichever table holds it.
    StringTable egypt;
    egypt.AddLocale(V("ar-EG"));
    egypt.SetDirection(V("ar-EG"), TextDirection::LeftToRight);
    Localization older;
    older.AddTable(&egypt);
    older.AddTable(&arabic);
    // The table with ar is the newer one, yet ar-EG in the older table wins: directions follow the
    // same order as texts, locale before table.
    EXPECT_FALSE(older.IsRightToLeft(V("ar-EG")));
    EXPECT_TRUE(older.IsRightToLeft(V("ar-SA")));
    // An empty language matches no locale and counts as left to right.
    EXPECT_FALSE(older.IsRightToLeft(V("")));

    localization.SetLanguage(V("fr"));
    localization.SetFallbackLanguage(V("ar"));
    // The fallback lends its texts but not its direction: no table gives fr one, and ar is not
    // asked in its place.
    EXPECT_FALSE(localization.IsRightToLeft());
    // A locale without a direction says nothing: the shorter form decides.
    StringTable unspecified;
    unspecified.AddLocale(V("ar-EG"));
    localization.AddTable(&unspecified);
    EXPECT_TRUE(localization.IsRightToLeft(V("ar-EG")));
}

TEST(LocalizationTests, CallbacksRunOnEveryChangeUntilRemoved)
{
    Localization localization;
    std::vector<int> runs;
    // Ids count up from 1, which leaves 0 free as an id that belongs to no callback.
    EXPECT_EQ(localization.OnChanged([&runs] { runs.push_back(1); }), 1u);
    EXPECT_EQ(localization.OnChanged([&runs] { runs.push_back(2); }), 2u);
    localization.SetLanguage(V(""));
    // Both ran, in the order in which they were added, even though the language given was empty.
    EXPECT_EQ(runs, (std::vector{1, 2}));

    StringTable table;
    runs.clear();
    localization.AddTable(&table);
    localization.RemoveTable(&table);
    localization.RemoveTable(&table);
    localization.SetFallbackLanguage(V("en"));
    localization.SetPseudolocalization(PseudoOptions{});
    localization.Changed();
    // Six calls but five changes, because the second RemoveTable finds nothing to remove. Five
    // changes times two callbacks make 10 runs.
    EXPECT_EQ(runs.size(), 10u);

    runs.clear();
    // 0 and 7 were never handed out, and 1 is removed twice. Ids without a callback are passed
    // over, and callback 2 stays untouched.
    localization.RemoveOnChanged(0);
    localization.RemoveOnChanged(7);
    localization.RemoveOnChanged(1);
    localization.RemoveOnChanged(1);
    localization.SetLanguage(V("en"));
    EXPECT_EQ(runs, (std::vector{2}));
    // Ids are never reused.
    EXPECT_EQ(localization.OnChanged([] {}), 3u);
}

TEST(LocalizationTests, CallbacksMayAddAndRemoveCallbacksWhileTheyRun)
{
    Localization localization;
    std::vector<std::string> runs;
    core::u32 added = 0;
    // Declared ahead of the first callback, which captures it by reference. It gets its id further
    // down, before Changed runs any of the callbacks.
    core::u32 third = 0;
    core::u32 const first = localization.OnChanged(
        [&]
        {
            runs.push_back("first");
            // Enough new callbacks to make the list grow if they went in at
            // once.
            if (added == 0)
            {
                // Runs in the first pass only, as "added" is no longer 0 afterwards. Ids 1 to 3
                // belong to the callbacks set up outside, so these twenty get 4 to 23 and the
                // variable ends at 23.
                for (int index = 0; index < 20; ++index)
                    added = localization.OnChanged([&runs] { runs.push_back("added"); });
            }
            // Removes a callback that is still waiting for its turn in the running pass; it must
            // not run any more.
            localization.RemoveOnChanged(third);
        });
    localization.OnChanged(
        [&]
        {
            runs.push_back("second");
            // Removes a callback that has already had its turn in this pass, so the effect shows
            // only in the next one.
            localization.RemoveOnChanged(first);
        });
    third = localization.OnChanged([&runs] { runs.push_back("third"); });

    localization.Changed();
    // "third" was removed before its turn, and the twenty callbacks added during the pass wait for
    // the next change.
    EXPECT_EQ(runs, (std::vector<std::string>{"first", "second"}));

    runs.clear();
    // Takes out id 23, the last of the twenty, which leaves the 19 expected below. "first" is gone
    // too, so "second" leads the list.
    localization.RemoveOnChanged(added);
    localization.Changed();
    std::vector<std::string> expected{"second"};
    expected.insert(expected.end(), 19, "added");
    EXPECT_EQ(runs, expected);
    EXPECT_EQ(added, 23u);
}

TEST(LocalizationTests, ACallbackMayChangeTheLocalizationAgain)
{
    Localization localization;
    int runs = 0;
    localization.OnChanged(
        [&]
        {
            ++runs;
            // This condition ends the recursion. Setting "en" runs the callback, which sets "de"
            // and so runs it once more from within; that inner run sees "de" and stops, which
            // makes two runs. It also shows that the new language is in place before the callbacks
            // are called.
            if (localization.Language() == V("en"))
                localization.SetLanguage(V("de"));
        });
    localization.SetLanguage(V("en"));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(Text(localization.Language()), "de");
}

TEST(LocalizationTests, LookupsSeeTablesChangedWithoutBeingToldSo)
{
    // Nobody calls Changed here: each edit must show in the next lookup.
    StringTable older;
    older.Set(V("title"), V("en"), V("older en"));
    StringTable newer;
    newer.Set(V("other"), V("en"), V("newer en"));
    Localization localization;
    localization.AddTable(&older);
    localization.AddTable(&newer);
    localization.SetLanguage(V("pt-BR"));
    localization.SetFallbackLanguage(V("en"));
    // The newer table has the locale en but not this key, so the search goes on to the older one.
    EXPECT_EQ(Text(localization.Text(V("title"))), "older en");

    newer.Set(V("title"), V("en"), V("newer en"));
    EXPECT_EQ(Text(localization.Text(V("title"))), "newer en");
    older.Set(V("title"), V("pt"), V("older pt")); // a locale and a text new to the table
    // pt is nearer to pt-BR than en is, so the older table now beats the newer one's English text.
    EXPECT_EQ(Text(localization.Text(V("title"))), "older pt");
    EXPECT_EQ(Text(localization.Find(V("title")).locale), "pt");
    newer.Set(V("title"), V("PT_br"), V("newer pt-BR"));
    EXPECT_EQ(localization.Find(V("title")).table, &newer);
    EXPECT_EQ(Text(localization.Find(V("title")).locale), "pt-BR");

    // A cell emptied, a locale and a key taken away, a key renamed.
    newer.Clear(V("title"), V("pt-BR"));
    // Clear empties a single cell. The newer table still has the key and its English text, but pt
    // in the older table comes before that.
    EXPECT_EQ(Text(localization.Text(V("title"))), "older pt");
    older.RemoveLocale(V("pt"));
    EXPECT_EQ(Text(localization.Text(V("title"))), "newer en");
    newer.Remove(V("title"));
    EXPECT_EQ(Text(localization.Text(V("title"))), "older en");
    // The text moves with the key: the old name finds nothing afterwards, and the new one gives
    // the same text.
    ASSERT_TRUE(older.RenameKey(V("title"), V("heading")));
    EXPECT_FALSE(localization.Has(V("title")));
    EXPECT_EQ(Text(localization.Text(V("heading"))), "older en");

    // A text replaced in its cell, short and beyond a string's inline
    // storage, and a plural key whose "other" form comes later.
    std::string const longText = "a replacement well beyond any inline storage of a string";
    older.Set(V("heading"), V("en"), foundation::testing::View(longText));
    EXPECT_EQ(Text(localization.Text(V("heading"))), longText);
    older.Set(V("heading"), V("en"), V("short"));
    EXPECT_EQ(Text(localization.Text(V("heading"))), "short");
    newer.SetPlural(V("files"), V("en"), PluralCategory::One, V("{0} file"));
    // A plural entry counts as present in a locale only once it has its Other form; One alone is
    // not enough to answer.
    EXPECT_FALSE(localization.Has(V("files")));
    newer.SetPlural(V("files"), V("en"), PluralCategory::Other, V("{0} files"));
    EXPECT_EQ(Text(localization.Text(V("files"))), "{0} files");

    // A cell written through its entry shows once the localization is told.
    StringTable::Cell& cell = older.EnsureEntry(V("heading"), false).cells[0];
    // Cell 0 is the one for en, the first locale this table was given; pt came later and has been
    // removed.
    cell.present = false;
    localization.Changed();
    EXPECT_FALSE(localization.Has(V("heading")));
}

TEST(LocalizationTests, ACellWrittenThroughItsEntryShowsInTheNextLookup)
{
    // Lookups read the table as it is: an entry handed out for writing may
    // change any of its cells before the next lookup.
    std::string const first = "a first text well beyond any inline storage of a string";
    // A text of another length and beyond inline storage forces the string into a new buffer, so a
    // view remembered from the first lookup would point at freed memory.
    std::string const second = "a second text, longer still, so that its storage is another one";
    StringTable table;
    table.Set(V("title"), V("en"), foundation::testing::View(first));
    table.Set(V("files"), V("en"), V("plain"));
    table.SetPlural(V("count"), V("en"), PluralCategory::Other, V("{0} things"));
    Localization localization;
    localization.AddTable(&table);
    localization.SetLanguage(V("en"));
    // These lookups come before the edits on purpose: whatever a lookup might remember has to be
    // remembered by now for the edits to put it to the test.
    EXPECT_EQ(Text(localization.Text(V("title"))), first);
    EXPECT_EQ(Text(localization.Text(V("count"))), "{0} things");

    table.EnsureEntry(V("title"), false).cells[0].text = core::BasicString<char8_t>(foundation::testing::View(second));
    EXPECT_EQ(Text(localization.Text(V("title"))), second);
    table.EnsureEntry(V("files"), false).cells[0].present = false;
    EXPECT_FALSE(localization.Has(V("files")));
    StringTable::Cell& counted = table.EnsureEntry(V("count"), true).cells[0];
    // The forms are indexed by the category's number. Only Other is replaced, which is also the
    // form Text shows for a plural entry.
    counted.forms[static_cast<int>(PluralCategory::Other)] = core::BasicString<char8_t>(V("{0} items"));
    EXPECT_EQ(Text(localization.Text(V("count"))), "{0} items");
}

TEST(LocalizationTests, ATableInTheStackGivenAnotherOnesTextsAnswersWithThem)
{
    std::string const longText = "a text well beyond any inline storage of a string";
    StringTable table;
    table.Set(V("title"), V("en"), foundation::testing::View(longText));
    Localization localization;
    localization.AddTable(&table);
    localization.SetLanguage(V("en"));
    // Looks the text up once in the old storage, so that the move below happens under a
    // localization that has already used the table.
    EXPECT_EQ(Text(localization.Text(V("title"))), longText);
    {
        // The inner scope destroys the source table before the next lookup, which must rest on
        // nothing that still belongs to it.
        StringTable other;
        other.Set(V("title"), V("en"), V("from the other table"));
        table = std::move(other); // the same keys and locales in other storage
    }
    EXPECT_EQ(Text(localization.Text(V("title"))), "from the other table");
    {
        // The storage leaves with the texts; what stays in the stack is empty.
        StringTable taken = std::move(table);
        // Asks the table directly for one key and locale, without the stack or the language chain.
        EXPECT_EQ(Text(taken.Text(V("title"), V("en"))->View()), "from the other table");
    }
    // The localization still refers to the same table object, now emptied by the move, while the
    // texts were destroyed along with "taken".
    EXPECT_FALSE(localization.Has(V("title")));
}

TEST(LocalizationTests, KeysOfEveryLengthFindTheirOwnTexts)
{
    // Keys that differ only in their last byte, short and long, and the
    // empty key.
    StringTable table;
    std::vector<std::string> keys;
    for (std::size_t length = 0; length <= 40; ++length)
    {
        std::string key(length, 'k');
        keys.push_back(key);
        // The empty key has no last byte to change and back() may not be called on it. It gives
        // one key and each of the lengths 1 to 40 gives two, 81 in all.
        if (length != 0)
        {
            key.back() = 'q';
            keys.push_back(key);
        }
    }
    for (std::size_t index = 0; index < keys.size(); ++index)
    {
        // The text carries the key's index, so a key that is taken for another one shows which one
        // it was.
        std::string const text = "text " + std::to_string(index);
        table.Set(foundation::testing::View(keys[index]), V("en"), foundation::testing::View(text));
    }
    Localization localization;
    localization.AddTable(&table);
    localization.SetLanguage(V("en"));
    for (std::size_t index = 0; index < keys.size(); ++index)
        EXPECT_EQ(Text(localization.Text(foundation::testing::View(keys[index]))), "text " + std::to_string(index))
            << "key of " << keys[index].size() << " bytes";
    std::string const absent(41, 'k');
    EXPECT_FALSE(localization.Has(foundation::testing::View(absent)));
    // Ends in "r", while the stored keys that are not empty end in "k" or "q"; a comparison that
    // skips the last byte would be caught here.
    EXPECT_FALSE(localization.Has(V("kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkr")));
}

TEST(LocalizationTests, AKeyHeldByManyTablesIsAnsweredByTheNewest)
{
    // Made at its full size at once: the stack holds the addresses of the elements, and a vector
    // that grew would move them.
    std::vector<StringTable> tables(20);
    Localization localization;
    localization.SetLanguage(V("en"));
    for (std::size_t index = 0; index < tables.size(); ++index)
    {
        std::string const text = "table " + std::to_string(index);
        tables[index].Set(V("key"), V("en"), foundation::testing::View(text));
        localization.AddTable(&tables[index]);
    }
    EXPECT_EQ(Text(localization.Text(V("key"))), "table 19");
    tables[19].Clear(V("key"), V("en"));
    // Only the newest table's cell was emptied, so the next one down answers.
    EXPECT_EQ(Text(localization.Text(V("key"))), "table 18");
    // The same table twice in the stack, and a fallback equal to the language.
    localization.SetFallbackLanguage(V("en"));
    localization.AddTable(&tables[3]);
    // Adding table 3 again puts it on top of the stack as well, so it now beats table 18. That the
    // chain holds en twice changes nothing in the result.
    EXPECT_EQ(localization.Find(V("key")).table, &tables[3]);
}

} // namespace
} // namespace foundation::i18n
