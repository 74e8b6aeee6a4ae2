// Lookups of a localization over tables that change in every way between
// them, against the language chain walked the plain way: every candidate of
// the language, then of the fallback, every table from the newest, asked for
// its own text. Seeded random stacks, keys of every length, locales written
// in several spellings, plain and plural entries.

#include "Foundation/I18n/Localization.h"
#include "Foundation/I18n/StringTable.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace foundation::i18n
{
namespace
{

using foundation::testing::Text;
using foundation::testing::View;
using StringView = core::BasicStringView<char8_t>;

// Several entries differ only in case or separator, such as "en-GB" and "en_gb", so one table is
// addressed under different spellings of a locale.
constexpr char const* kTableLocales[] = {"en", "en-GB", "en_gb", "EN-us", "pt", "pt-BR", "pt_br",
                                    "zh", "zh-Hant", "zh-Hant-TW", "fr", "de-CH"};
// "it" has no matching table locale, "en_GB_x" needs two cuts to reach "en", and "_x" cannot be
// shortened at all.
constexpr char const* kAskedLanguages[] = {"",      "en",    "en-GB", "en_GB_x", "pt-BR",    "PT",  "zh-Hant-TW",
                                      "zh_TW", "fr-CA", "de",    "de-ch",   "it",       "_x"};
constexpr char const* kRuleTexts[] = {"one: n = 1", "one: n = 0..1; few: n % 10 = 2..4", "zero: n = 0; many: n != 1",
                                  ""};

// The same index always gives the same key, so later steps meet earlier entries again: 3 gives
// "k3", 4 gives "k4" and twelve x's, 5 gives "k5" and thirty y's.
std::string KeyNamed(unsigned index)
{
    // Short keys compare inside the index's slots, long ones outside.
    std::string key = "k" + std::to_string(index);
    if (index % 3 == 1)
        key += std::string(12, 'x');
    if (index % 3 == 2)
        key += std::string(30, 'y');
    return key;
}

// The language chain: the text, then cut before its last "-" or "_", never
// down to nothing.
std::vector<std::string> Candidates(std::string language)
{
    std::vector<std::string> chain;
    while (!language.empty())
    {
        chain.push_back(language);
        std::size_t cut = language.size();
        // Stops just behind the last separator. For "zh-Hant-TW" cut ends at 8 and the first 7
        // bytes, "zh-Hant", are kept; the next round gives "zh". With no separator cut reaches 0,
        // and for "_x" it stops at 1; both end the chain.
        while (cut > 0 && language[cut - 1] != '-' && language[cut - 1] != '_')
            --cut;
        language = cut > 1 ? language.substr(0, cut - 1) : std::string();
    }
    return chain;
}

// A null text means nothing was found. The pointers borrow from a table and are used only within
// the step that obtained them, before any table changes again. The locale is the candidate as the
// asked language spells it, not as the table does.
struct Found
{
    core::BasicString<char8_t> const* text = nullptr;
    StringTable const* table = nullptr;
    std::string locale;
};

// The nesting of the loops is the order of precedence. A more specific candidate in the oldest
// table beats a shorter one in the newest, so "pt-BR" at the bottom of the stack wins over "pt" at
// the top, and the fallback counts only when the whole chain of the language has failed.
Found Walked(std::vector<StringTable*> const& stack, std::string const& language, std::string const& fallback,
             std::string const& key)
{
    for (std::string const& start : {language, fallback})
    {
        for (std::string const& candidate : Candidates(start))
        {
            // Newest tables are at the back. Testing before decrementing keeps the unsigned index
            // from wrapping on an empty stack.
            for (std::size_t index = stack.size(); index-- > 0;)
            {
                core::BasicString<char8_t> const* text = stack[index]->Text(View(key), View(candidate));
                if (text != nullptr)
                    return Found{text, stack[index], candidate};
            }
        }
    }
    return Found{};
}

// Starts from the locale the text was found under, not from the asked language. The rule may come
// from another table than the text, and without any rule the category is Other.
PluralCategory WalkedCategory(std::vector<StringTable*> const& stack, std::string const& locale, core::i64 count)
{
    for (std::string const& candidate : Candidates(locale))
    {
        for (std::size_t index = stack.size(); index-- > 0;)
        {
            if (PluralRule const* rule = stack[index]->GetPluralRule(View(candidate)))
                return rule->CategoryOf(count);
        }
    }
    return PluralCategory::Other;
}

TEST(LocalizationModelTests, LookupsAnswerAsTheLanguageChainWalkedTableByTable)
{
    // The fixed seed repeats the same steps on each run, so a reported step number can be reached
    // again.
    std::mt19937 random(31);
    constexpr unsigned kKeys = 24;
    // Declared ahead of the localization, so the tables are destroyed after it. Holding them by
    // unique_ptr keeps the addresses in the stack valid.
    std::vector<std::unique_ptr<StringTable>> owned;
    for (int index = 0; index < 4; ++index)
        owned.push_back(std::make_unique<StringTable>());
    std::vector<StringTable*> stack;
    Localization localization;
    std::string language;
    std::string fallback;
    int mismatches = 0;
    for (int step = 0; step < 20000 && mismatches < 5; ++step)
    {
        StringTable& table = *owned[random() % owned.size()];
        std::string const key = KeyNamed(random() % kKeys);
        std::string const locale = kTableLocales[random() % std::size(kTableLocales)];
        std::string const text = "t" + std::to_string(step);
        // Values 0 to 12 change something and the remaining 3 of 16 look something up, roughly
        // 3750 lookups in 20000 steps. Results of the table edits are ignored, because the walk
        // asks the same tables and whatever they hold is the reference.
        switch (random() % 16)
        {
        case 0:
        case 1:
        case 2:
            table.Set(View(key), View(locale), View(text));
            break;
        case 3:
        case 4:
            table.SetPlural(View(key), View(locale), static_cast<PluralCategory>(random() % kPluralCategoryCount),
                            View(text));
            break;
        case 5:
            table.Clear(View(key), View(locale));
            break;
        case 6:
            // Removing a key drops all its locales, so it happens in only about one step in 64,
            // leaving entries time to build up.
            if (random() % 4 == 0)
                table.Remove(View(key));
            break;
        case 7:
            // The new name may be the same key or one already in use.
            table.RenameKey(View(key), View(KeyNamed(random() % kKeys)));
            break;
        case 8:
            if (random() % 4 == 0)
                table.RemoveLocale(View(locale));
            else
                table.AddLocale(View(locale));
            break;
        case 9:
        {
            PluralRuleError error;
            table.SetPluralRule(View(locale), View(std::string(kRuleTexts[random() % std::size(kRuleTexts)])), &error);
            break;
        }
        case 10:
            language = kAskedLanguages[random() % std::size(kAskedLanguages)];
            localization.SetLanguage(View(language));
            break;
        case 11:
            fallback = kAskedLanguages[random() % std::size(kAskedLanguages)];
            localization.SetFallbackLanguage(View(fallback));
            break;
        case 12:
        {
            StringTable* const chosen = owned[random() % owned.size()].get();
            // Six entries force a removal, which bounds the stack. The chosen table may not be in
            // it, and then the loop below finds nothing to erase.
            if (random() % 3 == 0 || stack.size() >= 6)
            {
                localization.RemoveTable(chosen);
                for (std::size_t index = 0; index < stack.size(); ++index)
                {
                    // Only the occurrence nearest the bottom goes, so a table added twice is
                    // expected to remain once after one RemoveTable.
                    if (stack[index] == chosen)
                    {
                        stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(index));
                        break;
                    }
                }
            }
            else
            {
                // The same table may stand in the stack more than once.
                localization.AddTable(chosen);
                stack.push_back(chosen);
            }
            break;
        }
        default:
        {
            // A lookup, of a key that may or may not exist.
            std::string const asked = random() % 8 == 0 ? key + "z" : key;
            // One lookup in eight has a "z" appended, which KeyNamed never produces, so the miss
            // path is exercised too.
            Found const expected = Walked(stack, language, fallback, asked);
            Localization::Lookup const found = localization.Find(View(asked));
            // Texts are compared by address: an equal text in another table or locale does not
            // count as the same answer. The locale is compared only when something was found.
            bool same = found.text == expected.text && found.table == expected.table &&
                        (expected.text == nullptr || Text(found.locale) == expected.locale);
            // What Plural should give: the key itself on a miss, the entry's text otherwise, and
            // below that the form for the count if the entry is plural and has one.
            std::string shown = expected.text == nullptr ? asked : Text(expected.text->View());
            // Counts run from -5 to 24, so negative numbers reach the plural rules as well.
            core::i64 const count = static_cast<core::i64>(random() % 30) - 5;
            if (expected.text != nullptr && expected.table->IsPlural(View(asked)))
            {
                PluralCategory const category = WalkedCategory(stack, expected.locale, count);
                // The form is sought only in the table and locale that supplied the text. If it is
                // absent, the entry's own text stands.
                if (core::BasicString<char8_t> const* form =
                        expected.table->PluralForm(View(asked), View(expected.locale), category))
                    shown = Text(form->View());
            }
            std::string const plural = Text(localization.Plural(View(asked), count));
            same = same && plural == shown &&
                   Text(localization.Text(View(asked))) ==
                       (expected.text == nullptr ? asked : Text(expected.text->View()));
            if (!same && ++mismatches <= 5)
                ADD_FAILURE() << "step " << step << ": key " << asked << " in '" << language << "' falling back to '"
                              << fallback << "': " << (found.text != nullptr ? Text(found.text->View()) : "nothing")
                              << " from '" << Text(found.locale) << "', plural " << count << " '" << plural
                              << "'; the walk finds "
                              << (expected.text != nullptr ? Text(expected.text->View()) : "nothing") << " from '"
                              << expected.locale << "', plural '" << shown << "'";
            break;
        }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace foundation::i18n
