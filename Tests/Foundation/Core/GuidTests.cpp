/*
 * Checks Guid as two 64-bit words against its 36-character text form, its random generation and
 * its hash. View and Text convert between C strings and the char8_t interface, and the parsing and
 * writing tests are built on them. Generation is tested once against a twin generator with the
 * same seed, then by the version and variant digits of the text. The map test at the end combines
 * equality and hash.
 */
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Random.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace foundation::core
{
namespace
{

// The length comes from strlen, so a view made here can never contain a NUL; the embedded NUL test
// builds its view by hand.
BasicStringView<char8_t> View(char const* text)
{
    return BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text), std::strlen(text));
}

std::string Text(Guid const& guid)
{
    char8_t buffer[Guid::kTextLength + 1];
    // Filled with a visible character first, so that a terminator ToChars failed to write cannot
    // be there by luck.
    std::memset(buffer, 'x', sizeof(buffer));
    guid.ToChars(buffer);
    EXPECT_EQ(buffer[Guid::kTextLength], u8'\0');
    return std::string(reinterpret_cast<char const*>(buffer));
}

TEST(GuidTest, TextFormHoldsHighThenLowFromTheMostSignificantNibble)
{
    // The nibble pairs count up from 00 to ff, so a swapped byte, word or group would show in the
    // text.
    Guid const guid(0x0011223344556677ull, 0x8899aabbccddeeffull);
    EXPECT_EQ(Text(guid), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(Text(Guid()), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(Text(Guid(~0ull, ~0ull)), "ffffffff-ffff-ffff-ffff-ffffffffffff");
}

TEST(GuidTest, ParsesTheTextFormIntoBothWords)
{
    Guid const guid(View("00112233-4455-6677-8899-aabbccddeeff"));
    EXPECT_EQ(guid.high, 0x0011223344556677ull);
    EXPECT_EQ(guid.low, 0x8899aabbccddeeffull);
}

TEST(GuidTest, ParsingAndWritingAgainGivesTheSameText)
{
    char const* const texts[] = {
        "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
        "00000000-0000-0000-0000-000000000001",
        "deadbeef-0000-4000-8000-123456789abc",
    };
    for (char const* text : texts)
    {
        Guid parsed;
        ASSERT_TRUE(Guid::TryParse(View(text), parsed)) << text;
        EXPECT_EQ(Text(parsed), text);
    }
}

TEST(GuidTest, UpperCaseParsesToTheSameGuidAndIsWrittenInLowerCase)
{
    Guid const lower(View("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
    Guid const upper(View("3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
    // Needed before the comparison: two refused texts would both give nil Guids and would compare
    // equal.
    EXPECT_FALSE(upper.IsNil());
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(Text(upper), "3f2504e0-4f89-41d3-9a0c-0305e82c3301");
}

TEST(GuidTest, RefusesMalformedText)
{
    // Several wrong characters are direct neighbours of valid ones in ASCII: ':' follows '9', 'g'
    // follows 'f' and 'G' follows 'F'. The byte 0x80 is outside ASCII and negative where char is
    // signed.
    char const* const malformed[] = {
        "{3f2504e0-4f89-41d3-9a0c-0305e82c3301}", // braces
        "3f2504e04-f89-41d3-9a0c-0305e82c3301",   // misplaced '-'
        "3f2504e0-4f89-41d3-9a0c-0305e82c330g",   // not a digit
        "3f2504e0-4f89-41d3-9a0c-0305e82c330",    // 35 characters
        "3f2504e0-4f89-41d3-9a0c-0305e82c33011",  // 37 characters
        " 3f2504e0-4f89-41d3-9a0c-0305e82c330",   // leading blank
        "3f2504e0-4f89-41d3-9a0c-0305e82c330 ",   // trailing blank
        "3f2504e0f4f89f41d3f9a0cf0305e82c3301",   // digits where '-' belongs
        "3f2504e0-4f89-41d3-9a0c--305e82c3301",   // '-' where a digit belongs
        "3f2504e0-4f89-41d3-9a0c-0305e82c33+1",   "",
        "3f25:4e0-4f89-41d3-9a0c-0305e82c3301",   // not a digit, in each group
        "3f2504e0-4f8G-41d3-9a0c-0305e82c3301",
        "3f2504e0-4f89-4 d3-9a0c-0305e82c3301",
        "3f2504e0-4f89-41d3-9a0\x80-0305e82c3301",
    };
    // Neither nil nor a likely parse result, so a partial write to `out` before the refusal would
    // be noticed.
    Guid const untouched(0x1234ull, 0x5678ull);
    for (char const* text : malformed)
    {
        Guid out = untouched;
        EXPECT_FALSE(Guid::TryParse(View(text), out)) << '"' << text << '"';
        EXPECT_EQ(out, untouched) << '"' << text << '"';
        // The constructor has no way to report failure and gives a nil Guid instead, which the
        // text of all zeros gives as well.
        EXPECT_TRUE(Guid(View(text)).IsNil()) << '"' << text << '"';
    }
}

TEST(GuidTest, RefusesTextWithAnEmbeddedNul)
{
    char8_t const text[] = u8"3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    char8_t copy[sizeof(text)];
    std::memcpy(copy, text, sizeof(text));
    // Index 30 lies in the last group, and the view below is given the full 36 characters, so the
    // length is right and only the NUL itself can cause the refusal.
    copy[30] = u8'\0';
    Guid out;
    EXPECT_FALSE(Guid::TryParse(BasicStringView<char8_t>(copy, Guid::kTextLength), out));
}

// Character 14 opens the third group (8 + 1 + 4 + 1) and holds the version. Character 19 opens the
// fourth and holds the variant: its top two bits are 10, which leaves 8, 9, a or b.
void ExpectVersion4(Guid const& guid)
{
    std::string const text = Text(guid);
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
}

TEST(GuidTest, GenerateMasksTwoOutputsOfTheGenerator)
{
    Random random(42, 54);
    // Same seed, same sequence: the twin yields the raw values Generate consumed. The high word
    // must be drawn first.
    Random twin(42, 54);
    Guid const guid = Guid::Generate(random);
    u64 const high = twin.NextU64();
    u64 const low = twin.NextU64();
    // Bits 12 to 15 of the high word become 4, so a word ending in abcd ends in 4bcd. The top two
    // bits of the low word become 10; all other bits stay as drawn.
    EXPECT_EQ(guid.high, (high & ~0xF000ull) | 0x4000ull);
    EXPECT_EQ(guid.low, (low & ~(3ull << 62)) | (2ull << 62));
}

TEST(GuidTest, GeneratedGuidsAreVersion4)
{
    Random random(5, 6);
    // Starts out nil, so the first round also checks that a generated Guid is not nil.
    Guid previous;
    for (int i = 0; i < 256; ++i)
    {
        Guid const guid = Guid::Generate(random);
        ExpectVersion4(guid);
        EXPECT_FALSE(guid == previous);
        previous = guid;
    }
}

TEST(GuidTest, GeneratesFromSystemEntropy)
{
    Guid first;
    Guid second;
    ASSERT_TRUE(Guid::TryGenerateFromSystemEntropy(first));
    ASSERT_TRUE(Guid::TryGenerateFromSystemEntropy(second));
    ExpectVersion4(first);
    ExpectVersion4(second);
    EXPECT_FALSE(first == second);
}

TEST(GuidTest, NilAndEqualityLookAtBothWords)
{
    EXPECT_TRUE(Guid().IsNil());
    EXPECT_FALSE(Guid(1, 0).IsNil());
    EXPECT_FALSE(Guid(0, 1).IsNil());
    EXPECT_EQ(Guid(1, 2), Guid(1, 2));
    // The same two values in swapped words must differ, which a comparison of a sum or xor of the
    // words would miss.
    EXPECT_FALSE(Guid(1, 2) == Guid(2, 1));
}

TEST(GuidTest, HashIsFnv1aOverTheLittleEndianWords)
{
    // Expected values: FNV-1a 64 over 77 66 55 44 33 22 11 00 ff ee dd cc bb aa 99 88, and over sixteen zero bytes.
    Hash<Guid> const hash;
    EXPECT_EQ(hash(Guid(0x0011223344556677ull, 0x8899aabbccddeeffull)), 0xc5b29863fb35a425ull);
    EXPECT_EQ(hash(Guid()), 0x88201fb960ff6465ull);
}

TEST(GuidTest, ServesAsHashMapKey)
{
    HashMap<Guid, int> map;
    Random random(11, 12);
    Guid keys[40];
    for (int i = 0; i < 40; ++i)
    {
        keys[i] = Guid::Generate(random);
        map.InsertOrAssign(keys[i], i);
    }
    for (int i = 0; i < 40; ++i)
    {
        int const* value = map.Find(keys[i]);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, i);
    }
    // Differs from a stored key in the lowest bit only, so the lookup must compare whole keys and
    // find nothing.
    EXPECT_EQ(map.Find(Guid(keys[0].high, keys[0].low ^ 1)), nullptr);
}

} // namespace
} // namespace foundation::core
