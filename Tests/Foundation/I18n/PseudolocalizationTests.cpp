// Pseudo-localized texts: accents, brackets, padding, the key, the
// right-to-left wrapper and the spans that stay as written.

#include "Foundation/I18n/Localization.h"
#include "I18nTestText.h"
#include "Support/StdText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace foundation::i18n
{
namespace
{

using foundation::testing::Text;
using i18n::testing::Args;
using i18n::testing::V;

// Sets PseudoOptions on a Localization and compares the UTF-8 texts it then returns with expected
// ones. Short cases go through Pseudo, which sets the options anew and transforms one text, so a
// shared Localization carries no options from one check to the next. Other tests set the options
// once and ask UntouchedAt, Text, Format, FormatPlural and Shown, which work under them until the
// next SetPseudolocalization.
PseudoOptions Options(bool accents, bool brackets, float expansion)
{
    PseudoOptions options;
    options.enabled = true;
    options.accents = accents;
    options.brackets = brackets;
    options.expansion = expansion;
    return options;
}

std::string Pseudo(Localization& localization, PseudoOptions options, char const* key, char const* text)
{
    localization.SetPseudolocalization(std::move(options));
    return Text(localization.Pseudolocalize(V(key), V(text)).View());
}

TEST(PseudolocalizationTests, AccentsBracketsAndPaddingOfCountedCharacters)
{
    Localization localization;
    // Padding goes inside the brackets: 5 x 0.3 = 1.5, plus 0.5 and cut down gives 2 tildes.
    EXPECT_EQ(Pseudo(localization, Options(true, true, 0.3f), "k", "Hello"), "[\u0124\u00E9\u013C\u013C\u00F6~~]");
    EXPECT_EQ(Pseudo(localization, Options(true, false, 0.0f), "k", "{0} apples"),
              "{0} \u00E1\u00FE\u00FE\u013C\u00E9\u0161");
    // Letters without a replacement, digits and other bytes stay.
    EXPECT_EQ(Pseudo(localization, Options(true, false, 0.0f), "k", "bfmqvx BFMQVX 09!"), "bfmqvx BFMQVX 09!");
    EXPECT_EQ(Pseudo(localization, Options(false, true, 0.0f), "k", "Hello"), "[Hello]");
    // Multi-byte characters count once: 4 characters, 4 x 0.5 = 2 tildes.
    EXPECT_EQ(Pseudo(localization, Options(false, false, 0.5f), "k", "\u00FCber"), "\u00FCber~~");
    // Rounded half up: 1 x 0.5 + 0.5 = 1; the placeholder is not counted.
    EXPECT_EQ(Pseudo(localization, Options(false, false, 0.5f), "k", "{12}a"), "{12}a~");
    // A negative ratio, here 3 x -3 = -9 tildes, means no padding.
    EXPECT_EQ(Pseudo(localization, Options(false, false, -3.0f), "k", "abc"), "abc");
}

TEST(PseudolocalizationTests, PaddingStaysBoundedForAnyRatio)
{
    Localization localization;
    // Order comparisons with NaN are false, so a plain test for a ratio below zero would let it
    // through.
    EXPECT_EQ(Pseudo(localization, Options(false, false, std::numeric_limits<float>::quiet_NaN()), "k", "abc"), "abc");
    EXPECT_EQ(Pseudo(localization, Options(false, false, -std::numeric_limits<float>::infinity()), "k", "abc"), "abc");
    // Nothing to count, nothing to pad, whatever the ratio.
    EXPECT_EQ(Pseudo(localization, Options(false, false, std::numeric_limits<float>::infinity()), "k", ""), "");
    // Three letters times these ratios exceed a 64-bit integer, and in C++ converting such a float
    // to one is undefined, so the product has to be limited before it becomes a count. The checks
    // allow at most 2^20 tildes behind the three letters.
    for (float const ratio : {std::numeric_limits<float>::infinity(), 1e30f})
    {
        std::string const padded = Pseudo(localization, Options(false, false, ratio), "k", "abc");
        EXPECT_EQ(padded.substr(0, 3), "abc");
        EXPECT_GT(padded.size(), 1000u);
        EXPECT_LE(padded.size(), (1u << 20) + 3u);
        EXPECT_EQ(padded.find_first_not_of('~', 3), std::string::npos);
    }
}

TEST(PseudolocalizationTests, TheKeyAndTheRightToLeftWrapperGoOutsideTheText)
{
    Localization localization;
    PseudoOptions options = Options(false, false, 0.0f);
    options.showKey = true;
    EXPECT_EQ(Pseudo(localization, std::move(options), "title", "Hi"), "title: Hi");

    // The call above moved options away, so it gets a whole new value before it is used again.
    options = Options(true, true, 0.0f);
    options.showKey = true;
    options.rightToLeft = true;
    // The key is not accented.
    EXPECT_EQ(Pseudo(localization, std::move(options), "title", "Hi"), "\u202B[title: \u0124\u00EE]\u202C");
}

TEST(PseudolocalizationTests, UntouchedSpansAreCopiedAndNotCounted)
{
    Localization localization;
    PseudoOptions options = Options(true, false, 1.0f);
    options.untouched.PushBack(UntouchedSpan{core::BasicString<char8_t>(u8""), core::BasicString<char8_t>(u8"x")});
    options.untouched.PushBack(UntouchedSpan{core::BasicString<char8_t>(u8"<"), core::BasicString<char8_t>(u8">")});
    // Without a closing mark a span covers just its opening one: in "%d" that is 1 byte, and the d
    // is still ordinary text.
    options.untouched.PushBack(UntouchedSpan{core::BasicString<char8_t>(u8"%"), core::BasicString<char8_t>()});
    options.untouched.PushBack(UntouchedSpan{core::BasicString<char8_t>(u8"<"), core::BasicString<char8_t>()});
    localization.SetPseudolocalization(std::move(options));

    // UntouchedAt gives the length in bytes of the span that starts at the offset, or 0 if none
    // does. Placeholders count without being listed in the options, but not when empty or
    // unclosed.
    EXPECT_EQ(localization.UntouchedAt(V("a<b>c"), 1), 3u);
    EXPECT_EQ(localization.UntouchedAt(V("a<b>c"), 0), 0u);
    EXPECT_EQ(localization.UntouchedAt(V("{0}"), 0), 3u);
    EXPECT_EQ(localization.UntouchedAt(V("{}"), 0), 0u);
    EXPECT_EQ(localization.UntouchedAt(V("{0"), 0), 0u);
    EXPECT_EQ(localization.UntouchedAt(V("%d"), 0), 1u);
    // "<" without a later ">" falls through to the next "<" span.
    EXPECT_EQ(localization.UntouchedAt(V("a<b"), 1), 1u);
    EXPECT_EQ(localization.UntouchedAt(V("abc"), 7), 0u);

    // The tags and "%" are copied and not counted: 3 letters, 3 tildes.
    EXPECT_EQ(Text(localization.Pseudolocalize(V("k"), V("<b>so%s</b>")).View()), "<b>\u0161\u00F6%\u0161</b>~~~");
    // a and b are counted and "<" is copied: 2 x 1.0 = 2 tildes. b has no replacement and stays.
    EXPECT_EQ(Text(localization.Pseudolocalize(V("k"), V("a<b")).View()), "\u00E1<b~~");
}

TEST(PseudolocalizationTests, EveryShownTextIsPseudolocalizedWhenEnabled)
{
    // Declared before localization, which is given its address, and so destroyed after it.
    StringTable table;
    table.Set(V("greeting"), V("en"), V("Hello {0}"));
    table.SetPlural(V("apples"), V("en"), PluralCategory::One, V("{0} apple"));
    table.SetPlural(V("apples"), V("en"), PluralCategory::Other, V("{0} apples"));
    table.SetPluralRule(V("en"), V("one: n = 1"), nullptr);
    Localization localization;
    localization.SetLanguage(V("en"));
    localization.AddTable(&table);
    localization.SetPseudolocalization(Options(true, true, 0.0f));

    EXPECT_EQ(Text(localization.Text(V("greeting"))), "[\u0124\u00E9\u013C\u013C\u00F6 {0}]");
    // A and n both have accented forms, so a plain Ann in the result shows that arguments are
    // filled in after the accents.
    core::Variant const name[] = {core::Variant::From(V("Ann"))};
    // Placeholders survive, so formatting still fills them.
    EXPECT_EQ(Text(localization.Format(V("greeting"), Args(name)).View()), "[\u0124\u00E9\u013C\u013C\u00F6 Ann]");
    core::Variant const one[] = {core::Variant::From<core::i32>(1)};
    EXPECT_EQ(Text(localization.FormatPlural(V("apples"), 1, Args(one)).View()), "[1 \u00E1\u00FE\u00FE\u013C\u00E9]");
    // A key without an entry is shown as its own text, transformed like the others.
    EXPECT_EQ(Text(localization.Text(V("no.such"))), "[\u00F1\u00F6.\u0161\u00FB\u00E7\u0125]");
    EXPECT_EQ(Text(localization.Shown(V("k"), V("ok"))), "[\u00F6\u0137]");

    // A view of the last result may be shown again.
    core::BasicStringView<char8_t> const last = localization.Shown(V("k"), V("ab"));
    // last may view the very buffer this call writes to, so the input has to be read before it is
    // overwritten. The accented letter is not replaced again, but a second pair of brackets is
    // added.
    EXPECT_EQ(Text(localization.Shown(last, last)), "[[\u00E1b]]");

    localization.SetPseudolocalization(PseudoOptions{});
    EXPECT_EQ(Text(localization.Text(V("greeting"))), "Hello {0}");
}

TEST(PseudolocalizationTests, AccentedCoversTheLettersOfBothCases)
{
    EXPECT_EQ(Text(Localization::Accented(u8'a')), "\u00E1");
    EXPECT_EQ(Text(Localization::Accented(u8'z')), "\u017E");
    EXPECT_EQ(Text(Localization::Accented(u8'A')), "\u00C5");
    EXPECT_EQ(Text(Localization::Accented(u8'Z')), "\u017D");
    EXPECT_TRUE(Localization::Accented(u8'b').IsEmpty());
    // "@" and "[" are the neighbours of A and Z in ASCII, and 0xC3 is a lead byte in UTF-8, beyond
    // both ranges of letters.
    EXPECT_TRUE(Localization::Accented(u8'@').IsEmpty());
    EXPECT_TRUE(Localization::Accented(u8'[').IsEmpty());
    EXPECT_TRUE(Localization::Accented(char8_t(0xC3)).IsEmpty());
    for (char8_t letter = u8'a'; letter <= u8'z'; ++letter)
    {
        core::BasicStringView<char8_t> const lower = Localization::Accented(letter);
        // ASCII capitals lie 32 below their small letters: a is 97, A is 65. Either both cases
        // have a replacement or neither has.
        core::BasicStringView<char8_t> const upper = Localization::Accented(static_cast<char8_t>(letter - 32));
        EXPECT_EQ(lower.IsEmpty(), upper.IsEmpty()) << char(letter);
        EXPECT_TRUE(lower.IsEmpty() || lower.Size() == 2) << char(letter);
    }
}

} // namespace
} // namespace foundation::i18n
