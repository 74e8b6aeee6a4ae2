// Language fallback held against the lookup of language tags (truncation from
// the right, tags compared without regard to case), and placeholder filling
// held against the Unicode consortium's message formatter on the syntax the
// two share.

#include "Foundation/I18n/Localization.h"
#include "I18nTestText.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>
#include <vector>

namespace foundation::i18n
{
namespace
{

using foundation::testing::Text;
using i18n::testing::V;

// Begins with one empty part so that back() is valid from the first byte. "EN_us" gives "EN" and
// "us", and two separators in a row give an empty part between them.
std::vector<std::string> Subtags(std::string const& tag)
{
    std::vector<std::string> parts(1);
    for (char const byte : tag)
    {
        if (byte == '-' || byte == '_')
            parts.emplace_back();
        else
            parts.back() += byte;
    }
    return parts;
}

// Joins with "-" whatever the tag used, so "EN_us" comes back as "EN-us". count must not exceed
// the number of parts.
std::string Joined(std::vector<std::string> const& parts, std::size_t count)
{
    std::string out;
    for (std::size_t index = 0; index < count; ++index)
        out += (index == 0 ? "" : "-") + parts[index];
    return out;
}

// Lookup's fallback pattern: drop the last subtag, and a single-letter
// subtag that is then last goes with it.
std::vector<std::string> ReferenceChain(std::string const& tag)
{
    std::vector<std::string> chain;
    if (tag.empty())
        return chain;
    std::vector<std::string> const parts = Subtags(tag);
    std::size_t count = parts.size();
    while (count > 0)
    {
        chain.push_back(Joined(parts, count));
        --count;
        // "x-private" shows the effect: dropping "private" leaves "x", a single letter, which goes
        // too, so the chain holds only the full tag.
        while (count > 0 && parts[count - 1].size() == 1)
            --count;
    }
    return chain;
}

// Folds ASCII letters and treats "_" as "-". Both separators are one byte long, so differing
// lengths already mean different tags.
bool SameTag(std::string const& a, std::string const& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t index = 0; index < a.size(); ++index)
    {
        auto const fold = [](char c)
        { return c == '_' ? '-' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c); };
        if (fold(a[index]) != fold(b[index]))
            return false;
    }
    return true;
}

// Turns "zh-Hant" into "ZH-hANT"; digits and separators stay as they are.
std::string SwappedCase(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

TEST(LocalizationReferenceTests, LanguagesFallBackAsTagLookupTruncatesThem)
{
    struct Case
    {
        char const* language;
        // Locales no truncation of the language reaches.
        std::vector<char const*> decoys;
    };
    // Each decoy shares a region, script or language with the tag or resembles it, as "zh-TW" does
    // for "zh-Hant-TW", but it is not a prefix of it.
    Case const cases[] = {
        {"pt-BR", {"pt-PT", "br"}},
        {"zh-Hant-TW", {"zh-TW", "zh-Hans", "han"}},
        {"sr-Latn-RS", {"sr-RS", "sr-Cyrl", "sr-Cyrl-RS"}},
        {"en-GB", {"en-US", "gb"}},
        {"EN_us", {"en-GB", "us"}},
        {"es-419", {"es-ES", "es-MX"}},
        {"de-CH-1996", {"de-DE", "ch"}},
        {"en", {"eng", "en-US"}},
        {"x-private", {"en"}},
        {"", {"en"}},
    };
    for (Case const& entry : cases)
    {
        SCOPED_TRACE(entry.language);
        std::vector<std::string> chain;
        for (std::string const& candidate : ReferenceChain(entry.language))
        {
            // Only locale-shaped ids can be in a table built in memory.
            if (IsLocaleShaped(V(candidate.c_str())))
                chain.push_back(candidate);
        }
        StringTable table;
        for (char const* decoy : entry.decoys)
            ASSERT_TRUE(table.Set(V("k"), V(decoy), V("decoy")));
        // Added least specific first and spelled in the other case, so
        // neither order nor case makes the match.
        for (std::size_t index = chain.size(); index-- > 0;)
        {
            std::string const id = SwappedCase(chain[index]);
            // The stored text is the candidate's normal spelling, so the text that comes back
            // tells which step of the chain was matched.
            ASSERT_TRUE(table.Set(V("k"), V(id.c_str()), V(chain[index].c_str()))) << id;
        }
        Localization localization;
        localization.AddTable(&table);
        localization.SetLanguage(V(entry.language));
        // Each round checks the most specific locale left and then removes it, so the next lookup
        // has to fall one step further: "pt-BR" first, then "pt". The table changes while it is
        // attached, so the localization must notice edits made after AddTable.
        for (std::string const& expected : chain)
        {
            Localization::Lookup const found = localization.Find(V("k"));
            ASSERT_NE(found.text, nullptr) << expected;
            EXPECT_EQ(Text(found.text->View()), expected);
            EXPECT_TRUE(SameTag(Text(found.locale), expected)) << Text(found.locale) << " for " << expected;
            // The matched candidate is the language's own prefix.
            EXPECT_EQ(Text(found.locale), std::string(entry.language).substr(0, expected.size()));
            // The id was stored with its case swapped, so this succeeds only if removal ignores
            // case as well.
            ASSERT_TRUE(table.RemoveLocale(V(expected.c_str())));
        }
        // Only decoys are left and no fallback is set yet, so any hit here would be a wrong match.
        EXPECT_FALSE(localization.Has(V("k")));

        // The fallback language's chain follows the language's.
        StringTable fallback;
        // Stored as "FR" and asked for as "fr-CA", this entry is reached after one cut, and the
        // reported locale is the candidate "fr", not the table's spelling.
        ASSERT_TRUE(fallback.Set(V("k"), V("FR"), V("fallback")));
        localization.AddTable(&fallback);
        localization.SetFallbackLanguage(V("fr-CA"));
        ASSERT_TRUE(localization.Has(V("k")));
        EXPECT_EQ(Text(localization.Text(V("k"))), "fallback");
        EXPECT_EQ(Text(localization.Find(V("k")).locale), "fr");
    }
}

std::string IcuFilled(std::string const& pattern, std::vector<std::string> const& args)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat format(icu::UnicodeString::fromUTF8(pattern), icu::Locale::getRoot(), status);
    EXPECT_TRUE(U_SUCCESS(status)) << pattern << ": " << u_errorName(status);
    std::vector<icu::Formattable> values;
    // Arguments are passed as strings, so no number formatting takes part and "10" comes out
    // unchanged.
    for (std::string const& arg : args)
        values.emplace_back(icu::UnicodeString::fromUTF8(arg));
    icu::UnicodeString out;
    icu::FieldPosition position;
    format.format(values.data(), static_cast<int32_t>(values.size()), out, position, status);
    EXPECT_TRUE(U_SUCCESS(status)) << pattern << ": " << u_errorName(status);
    std::string text;
    out.toUTF8String(text);
    return text;
}

TEST(LocalizationReferenceTests, NumberedPlaceholdersFillAsTheMessageFormatterFillsThem)
{
    struct Case
    {
        char const* text;
        std::vector<std::string> args;
    };
    // "{0}" filled with "{1}" must give "{1}", as inserted text is not scanned again. "{2} stays"
    // with two arguments keeps its placeholder, and "{10}" is read as index ten, giving "ten", not
    // as index one followed by a zero.
    Case const cases[] = {
        {"{0} of {1}", {"3", "10"}},
        {"{1}{0}", {"a", "b"}},
        {"{0}{0}{0}", {"ab"}},
        {"{0}, {1} and {0} again", {"x", "y"}},
        {"h\xC3\xA9llo {0} \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC{1}!", {"\xCE\xA9", "\xF0\x9F\x98\x80"}},
        {"\xD8\xA7{0}\xD8\xA8", {"\xD7\x90"}},
        {"{0}", {"{1}"}},
        {"{0}", {""}},
        {"only {0}", {"one", "two", "three"}},
        {"{2} stays", {"a", "b"}},
        {"{0} and {1}", {"a"}},
        {"{10}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}},
        {"no placeholders", {"a"}},
        {"", {}},
    };
    for (Case const& entry : cases)
    {
        std::vector<core::Variant> values;
        for (std::string const& arg : entry.args)
            values.push_back(core::Variant::From(core::BasicString<char8_t>(V(arg.c_str()))));
        // The span only views values, so the vector must stay unchanged until Fill has returned.
        core::Span<core::Variant const> const args(values.data(), values.size());
        EXPECT_EQ(Text(Localization::Fill(V(entry.text), args).View()), IcuFilled(entry.text, entry.args))
            << entry.text;
    }
}

} // namespace
} // namespace foundation::i18n
