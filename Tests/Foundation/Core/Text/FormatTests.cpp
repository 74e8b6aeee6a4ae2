/*
 * Pins down the exact text produced by Format, FormatToV and ByteSizeText, and the growth of
 * FormatBuffer. The Str overloads turn results into std::string, which is then compared with
 * literal tables or with text built by std::to_string, snprintf or plain joining. The append tests
 * put new text behind held text, and check the terminator separately because Str copies by length.
 * The buffer tests pass in a RecordingAllocator and read its log to see when memory was requested
 * and how much.
 */
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/Format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace foundation::core
{
namespace
{

// Copies by Size and not up to the first NUL, so a wrong length or a stray NUL inside the text
// shows up in the comparison.
std::string Str(BasicString<char8_t> const& text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

std::string Str(FormatBuffer const& buffer)
{
    return std::string(reinterpret_cast<char const*>(buffer.Data()), buffer.Size());
}

TEST(FormatTest, FillsPlaceholdersLeftToRight)
{
    EXPECT_EQ(Str(Format(u8"{} + {} = {}", 1, 2, 3)), "1 + 2 = 3");
    EXPECT_EQ(Str(Format(u8"{}{}", u8"a", u8"b")), "ab");
    EXPECT_EQ(Str(Format(u8"no placeholders")), "no placeholders");
    EXPECT_EQ(Str(Format(u8"")), "");
}

// Reading goes left to right: a doubled brace gives one brace, an exact {} takes the next
// argument, and any other brace is copied as it stands. So {{{}}} with 7 gives {, then 7, then }.
// A {} with no argument left stays in the text, and a form such as { } uses up no argument, which
// is why the {} after it still receives the 7.
TEST(FormatTest, BracesAndMismatchedArgumentsFollowTheLiteralRules)
{
    struct Case
    {
        std::string expected;
        std::string actual;
    };
    // Format already runs while this array is built; the loop below just compares the stored
    // strings.
    Case const cases[] = {
        {"{}", Str(Format(u8"{{}}", 7))}, // doubled braces; the argument is
                                          // ignored
        {"{}", Str(Format(u8"{}"))},      // no argument: the pair stays
        {"{x}", Str(Format(u8"{x}", 7))}, // no specifications: copied literally
        {"{0}", Str(Format(u8"{0}", 7))},
        {"{:d}", Str(Format(u8"{:d}", 7))},
        {"7 {}", Str(Format(u8"{} {}", 7))}, // too few arguments
        {"7", Str(Format(u8"{}", 7, 8, 9))}, // too many arguments
        {"a{", Str(Format(u8"a{", 7))},      // '{' before the end
        {"a}b", Str(Format(u8"a}b", 7))},    // a single '}'
        {"}7", Str(Format(u8"}}{}", 7))},
        {"{7}", Str(Format(u8"{{{}}}", 7))},
        {"{}}", Str(Format(u8"{}}"))},
        {"{}", Str(Format(u8"{{}", 7))},
        {"{ }7", Str(Format(u8"{ }{}", 7))},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.actual, c.expected);
    }
}

// Where the format is well formed the rules are Python's str.format with
// automatic numbering, which also ignores surplus arguments: random mixes of
// escapes, placeholders and UTF-8 text against Python's results.
TEST(FormatTest, WellFormedFormatsMatchPythonsStrFormat)
{
    struct Case
    {
        char8_t const* format;
        // All three are passed for each row, so a format with fewer placeholders also tests that
        // the surplus is ignored.
        long long arguments[3];
        char const* expected;
    };
    // In the second row two {{ pairs give two opening braces, {} gives 0 and two }} pairs close
    // them, hence {{0}}. The UTF-8 bytes sit in separate literals because a hex escape takes in
    // all the hex digits that follow: \xa9 directly before "ab" would swallow both letters. The
    // most negative argument ends in 807 because a literal ending in 808 does not fit a long long
    // before the minus is applied.
    Case const cases[] = {
        {u8"{{{}}}{{", {123456789ll, 123456789ll, -9223372036854775807ll}, "{123456789}{"},
        {u8"{{{{{}}}}}", {0ll, 0ll, 0ll}, "{{0}}"},
        {u8"ab{{{{}}\xc3"
         "\xa9"
         "",
         {-9223372036854775807ll, 0ll, 0ll},
         "ab{{}\xc3"
         "\xa9"
         ""},
        {u8"{{{}}}ab {{}}", {0ll, 0ll, 0ll}, "{0}ab {}"},
        {u8" -{{{}}}}} \xc3"
         "\xa9"
         "ab{{{}}}",
         {0ll, 0ll, -9223372036854775807ll},
         " -{0}} \xc3"
         "\xa9"
         "ab{0}"},
        {u8"-}}", {123456789ll, 0ll, 0ll}, "-}"},
        {u8"{{{{", {0ll, 0ll, 0ll}, "{{"},
        {u8"{{{{}}--", {0ll, 0ll, 0ll}, "{{}--"},
        {u8" \xc3"
         "\xa9"
         "}} ",
         {0ll, 0ll, 0ll},
         " \xc3"
         "\xa9"
         "} "},
        {u8"}}{}ab}}{{{{{{}}", {-1ll, -9223372036854775807ll, 0ll}, "}-1ab}{{{}"},
        {u8"{{}}{{{}}}ab{}", {123456789ll, 0ll, 123456789ll}, "{}{123456789}ab0"},
        {u8"ab{{  {{ab{}", {-9223372036854775807ll, -9223372036854775807ll, 0ll}, "ab{  {ab-9223372036854775807"},
        {u8"{{{}", {123456789ll, 0ll, 0ll}, "{123456789"},
        {u8"{{\xc3"
         "\xa9"
         " -}}",
         {0ll, 0ll, 0ll},
         "{\xc3"
         "\xa9"
         " -}"},
        {u8"abab", {0ll, 0ll, 0ll}, "abab"},
        {u8"\xc3"
         "\xa9"
         "{{}}{}{{}}{}-",
         {-1ll, 7ll, 0ll},
         "\xc3"
         "\xa9"
         "{}-1{}7-"},
        {u8"abab{}{{{}}}", {123456789ll, 123456789ll, 0ll}, "abab123456789{123456789}"},
        {u8"-{{", {0ll, 0ll, 0ll}, "-{"},
        {u8"{{{{{}}}", {-1ll, 123456789ll, 0ll}, "{{-1}"},
        {u8"-{{}} {{{}}}{}", {0ll, -1ll, -1ll}, "-{} {0}-1"},
        {u8" ab", {0ll, 0ll, 0ll}, " ab"},
        {u8"}}", {123456789ll, 0ll, 0ll}, "}"},
        {u8"ab{{{{{} \xc3"
         "\xa9"
         "{{{}}}{}",
         {7ll, -1ll, 123456789ll},
         "ab{{7 \xc3"
         "\xa9"
         "{-1}123456789"},
    };
    for (Case const& c : cases)
    {
        // The rows have no names, so a failure prints the format text to identify its row.
        EXPECT_EQ(Str(Format(c.format, c.arguments[0], c.arguments[1], c.arguments[2])), c.expected)
            << reinterpret_cast<char const*>(c.format);
    }
}

TEST(FormatTest, PrintsIntegersOfEveryWidth)
{
    EXPECT_EQ(Str(Format(u8"{}", -42)), "-42");
    EXPECT_EQ(Str(Format(u8"{}", 0)), "0");
    EXPECT_EQ(Str(Format(u8"{}", 1000000u)), "1000000");
    // The smallest i64 has no positive counterpart in its own type, so negating it as an i64
    // before printing the digits would overflow.
    EXPECT_EQ(Str(Format(u8"{}", std::numeric_limits<i64>::min())), "-9223372036854775808");
    EXPECT_EQ(Str(Format(u8"{}", std::numeric_limits<i64>::max())), "9223372036854775807");
    EXPECT_EQ(Str(Format(u8"{}", std::numeric_limits<u64>::max())), "18446744073709551615");
    EXPECT_EQ(Str(Format(u8"{}", std::numeric_limits<i32>::min())), "-2147483648");
    // One-byte integers must come out as numbers and not as characters.
    EXPECT_EQ(Str(Format(u8"{} {}", u8{255}, i8{-128})), "255 -128");
    EXPECT_EQ(Str(Format(u8"{} {}", u16{65535}, i16{-7})), "65535 -7");
    EXPECT_EQ(Str(Format(u8"{}", usize{10})), "10");
}

// Tests both sides of each change in digit count: at digits = 4 the value 1000 is printed and then
// 999. The first pass covers 1 and 0.
TEST(FormatTest, PrintsDigitsAtEveryMagnitude)
{
    u64 value = 1;
    std::string expected = "1";
    for (int digits = 1; digits <= 19; ++digits)
    {
        EXPECT_EQ(Str(Format(u8"{}", value)), expected);
        EXPECT_EQ(Str(Format(u8"{}", value - 1)), std::to_string(value - 1));
        // The last pass leaves 10 to the power 19 here, which still fits in a u64.
        value *= 10;
        expected += '0';
    }
}

TEST(FormatTest, PrintsBooleansFloatsStringsAndGuids)
{
    EXPECT_EQ(Str(Format(u8"{} {}", true, false)), "true false");
    // The float must be shortened as a float. Widened to double first, the same value would need
    // 0.10000000149011612 to read back.
    EXPECT_EQ(Str(Format(u8"{}", 0.1f)), "0.1");
    EXPECT_EQ(Str(Format(u8"{}", 0.1)), "0.1");
    EXPECT_EQ(Str(Format(u8"{}", 1e20)), "1e+20");
    EXPECT_EQ(Str(Format(u8"{}", -2.5f)), "-2.5");

    BasicString<char8_t> const owned(u8"owned", DefaultAllocator());
    // The view covers the first 6 characters of a longer literal, so the output must stop at the
    // view's size and not at the NUL.
    BasicStringView<char8_t> const view(u8"viewed text", 6);
    char8_t const* const pointer = u8"pointer";
    EXPECT_EQ(Str(Format(u8"{}|{}|{}|{}", owned, view, pointer, u8"literal")), "owned|viewed|pointer|literal");

    // The first number supplies the groups 00112233, 4455 and 6677, the second supplies 8899 and
    // the last twelve digits, all in lower case with the highest digit first.
    Guid const guid(0x0011223344556677ull, 0x8899aabbccddeeffull);
    EXPECT_EQ(Str(Format(u8"asset {}", guid)), "asset 00112233-4455-6677-8899-aabbccddeeff");
}

// Digits from Python's shortest repr (double) and from the shortest correctly
// rounded printf text that reads back as the same single (float); the
// notation is the shorter of fixed and exponent form, fixed on a tie, with at
// least two exponent digits; of equal lengths the text nearest the value, so
// an integer past the shortest digits prints exactly. Random bit patterns cover every magnitude,
// subnormals included.
TEST(FormatTest, FloatsPrintTheShortestRoundTripTextInTheShorterNotation)
{
    struct DoubleCase
    {
        // The exact bit pattern fixes the value under test without relying on how a decimal
        // literal is converted, which matters most for subnormals and neighbouring values.
        u64 bits;
        char const* text;
    };
    // The notation rule in numbers: 10000 and 1e+04 are both five characters, so the tie goes to
    // fixed, while 100000 is one longer than 1e+05 and turns to exponent form. Likewise 0.001
    // stays fixed and 0.0001 becomes 1e-04. The rows near the top also cover the smallest
    // subnormal, the smallest normal number with the largest subnormal just below it, and the
    // largest finite values of both signs.
    DoubleCase const doubles[] = {
        {0x3fb999999999999aull, "0.1"},
        {0x4415af1d78b58c40ull, "1e+20"},
        {0x0000000000000001ull, "5e-324"},
        {0x8000000000000001ull, "-5e-324"},
        {0x0010000000000000ull, "2.2250738585072014e-308"},
        {0x000fffffffffffffull, "2.225073858507201e-308"},
        {0x7fefffffffffffffull, "1.7976931348623157e+308"},
        {0xffefffffffffffffull, "-1.7976931348623157e+308"},
        {0x40f86a0000000000ull, "1e+05"},
        {0x40c3880000000000ull, "10000"},
        {0x40fe240000000000ull, "123456"},
        {0x430c6bf526340000ull, "1e+15"},
        {0x4341c37937e08000ull, "1e+16"},
        {0x444b1ae4d6e2ef50ull, "1e+21"},
        {0x4480f0cf064dd592ull, "1e+22"},
        {0x44b52d02c7e14af6ull, "1e+23"},
        {0x4340000000000000ull, "9007199254740992"},
        {0x4340000000000001ull, "9007199254740994"},
        {0x4340000000000000ull, "9007199254740992"},
        {0x3f50624dd2f1a9fcull, "0.001"},
        {0x3f1a36e2eb1c432dull, "1e-04"},
        {0x3ee4f8b588e368f1ull, "1e-05"},
        {0x3e8421f5f40d8376ull, "1.5e-07"},
        {0x4059000000000000ull, "100"},
        {0x4271f71fb04cb000ull, "1234567890123"},
        {0x3fd3333333333333ull, "0.3"},
        {0x3fe5555555555555ull, "0.6666666666666666"},
        {0x400921fb54442d18ull, "3.141592653589793"},
        {0xc005bf0a8b145769ull, "-2.718281828459045"},
        {0x01a56e1fc2f8f359ull, "1e-300"},
        {0x0000000000002264ull, "4.35e-320"},
        {0x49b58b82c0e0bb00ull, "1.23e+47"},
        {0xbd674de452e6b438ull, "-6.623470538671108e-13"},
        {0xbbc3a4506513270eull, "-8.318647779203126e-21"},
        {0xc39f0824128b2f33ull, "-559019219263147200"},
        {0x445dc9f81818e811ull, "2198035947314705858560"},
        {0xc3125d940ed90475ull, "-1292360016609565.2"},
        {0x3c6950d836f675ccull, "1.0978977785267623e-17"},
        {0x3c1d549b6f03675aull, "3.9750235342364303e-19"},
        {0x43d8f7d93d9c1724ull, "7196581739171188736"},
        {0x4401ddb66cad4a26ull, "41196340684091867136"},
        {0xbe9c105d1fb17c23ull, "-4.1818500990347156e-07"},
        {0xc45f76b5a170b338ull, "-2321611947430685704192"},
        {0x443630f1f29d0da9ull, "409355236361170911232"},
        {0x3bccda1495e60af5ull, "1.2219245039576804e-20"},
        {0x3bb8d190f9ebdaccull, "5.2555468750943256e-21"},
        {0xbd2496cb8e81973eull, "-3.6573488288048766e-14"},
        {0x3d4cb2424a23d596ull, "2.0389964560625036e-13"},
        {0x4427a1c08a6a63ecull, "217965290860251054080"},
        {0xbded05584ef8aa38ull, "-2.111546835694506e-10"},
        {0xc423bf911a61dbe2ull, "-182145990370475966464"},
        {0x40f850c5a38fd547ull, "99596.35243209182"},
        {0xbc08fb2918f135d2ull, "-1.6927848992757637e-19"},
        {0x44e205b4907a70c3ull, "6.808627315677629e+23"},
        {0x4385052434b9b5dfull, "189332082319080416"},
        {0xc00877186d76b07eull, "-3.0581520606847894"},
        {0xc24761d17731af10ull, "-200850730595.36768"},
        {0x3efd87ad5c90a958ull, "2.8161992109123956e-05"},
        {0x3ee5319acb5c7427ull, "1.0105976211921965e-05"},
        {0xbfcd6eaf14f4733full, "-0.22994030497729942"},
        {0x407ff20686734721ull, "511.12659306555184"},
        {0x3f96cc3ababced20ull, "0.022263448379118533"},
        {0xbc2cbd389be4bcfcull, "-7.789760870354343e-19"},
        {0xc1be07bc1e398f10ull, "-503823390.2248392"},
        {0xc073fcff2a3af4d4ull, "-319.81229613332584"},
        {0xc2dacbe226e87555ull, "-117851899535829.33"},
        {0x3c397c976bf46c69ull, "1.381635990064964e-18"},
        {0xc42e0d7ac3baea9eull, "-277186813044252934144"},
        {0xc00f5057ca02135eull, "-3.9142299444087447"},
        {0xc09ee08f57124242ull, "-1976.1399805882397"},
        {0x4446144b98289fcdull, "814581598851738238976"},
        {0x3c19df6acc011cddull, "3.5064078568370847e-19"},
        {0x00017f5ed70820feull, "2.08258693325022e-309"},
        {0x000451abf1d69ed6ull, "6.006350352378255e-309"},
        {0x000b2715795e8229ull, "1.5509698516469784e-308"},
        {0x00010a3daa05e11aull, "1.446302764530165e-309"},
        {0x000bb2d40f88080bull, "1.626883373774355e-308"},
        {0x0004f426b394fb36ull, "6.888989341168344e-309"},
        {0x00093f44a5aa3c81ull, "1.285973262445471e-308"},
        {0x000ae658fe3b890bull, "1.5158031167140393e-308"},
    };
    for (DoubleCase const& c : doubles)
    {
        double value = 0;
        // Copying the bytes gives the double with this representation; reading the integer through
        // a double pointer would break the aliasing rules.
        std::memcpy(&value, &c.bits, sizeof(value));
        // Prints the bits in hex on failure, so the row can be found in the table, though leading
        // zeros are dropped.
        EXPECT_EQ(Str(Format(u8"{}", value)), c.text) << std::hex << c.bits;
    }
    // Separate from the double table because the shortest text depends on the type: 0x3eaaaaab
    // needs just 0.33333334 as a float, but 0.3333333432674408 once widened.
    struct FloatCase
    {
        u32 bits;
        char const* text;
    };
    // The smallest subnormal is about 1.4e-45, yet 1e-45 is enough because it reads back to the
    // same float. For 2526060032 the neighbouring floats are 256 away, so 2526060000 would read
    // back as well; both have ten characters, and the exact one is expected.
    FloatCase const floats[] = {
        {0x3dcccccdu, "0.1"},           {0x00000001u, "1e-45"},
        {0x80000001u, "-1e-45"},        {0x00800000u, "1.1754944e-38"},
        {0x007fffffu, "1.1754942e-38"}, {0x7f7fffffu, "3.4028235e+38"},
        {0x4b800000u, "16777216"},      {0x4b800000u, "16777216"},
        {0x47c35000u, "1e+05"},         {0x38d1b717u, "1e-04"},
        {0x3e99999au, "0.3"},           {0x3eaaaaabu, "0.33333334"},
        {0x40490fdbu, "3.1415927"},     {0x00000032u, "7e-44"},
        {0xcce9a9a5u, "-122506536"},    {0x48db40afu, "449029.47"},
        {0xc6151288u, "-9540.633"},     {0x4dc6af07u, "416669920"},
        {0x3affb229u, "0.0019508052"},  {0xb7653938u, "-1.3662786e-05"},
        {0x33e2aa0au, "1.0554875e-07"}, {0x425c76fbu, "55.11619"},
        {0x3f9c70cfu, "1.2221926"},     {0x495c9f50u, "903669"},
        {0xcfb477d2u, "-6055502848"},   {0x3aa0f9e7u, "0.0012281508"},
        {0x49fdf202u, "2080320.2"},     {0xc1a81811u, "-21.011751"},
        {0xb8a57159u, "-7.888926e-05"}, {0xcbbc52d9u, "-24683954"},
        {0xc1ae1609u, "-21.76076"},     {0xcad66a3au, "-7025949"},
        {0xc6891b4au, "-17549.645"},    {0xc846f024u, "-203712.56"},
        {0xbeaddf5du, "-0.33959475"},   {0x3522c0bdu, "6.0630174e-07"},
        {0x399c9af0u, "0.00029870076"}, {0x3ee18676u, "0.44047898"},
        {0x4f16909eu, "2526060032"},    {0xbbc28c2eu, "-0.005937121"},
        {0x42435cc5u, "48.840595"},     {0x390c4759u, "0.0001337802"},
        {0x47c013efu, "98343.87"},      {0xc41caaf7u, "-626.6713"},
        {0x0079ff1cu, "1.1203611e-38"}, {0x0010101bu, "1.475145e-39"},
        {0x00586218u, "8.116713e-39"},  {0x006dfa54u, "1.009987e-38"},
        {0x0041fb9fu, "6.059572e-39"},  {0x0079a0f0u, "1.1169829e-38"},
    };
    for (FloatCase const& c : floats)
    {
        float value = 0;
        std::memcpy(&value, &c.bits, sizeof(value));
        EXPECT_EQ(Str(Format(u8"{}", value)), c.text) << std::hex << c.bits;
    }
}

// Infinities, NaNs and negative zero print as the C library's %g prints them.
TEST(FormatTest, SpecialFloatsPrintAsPrintfDoes)
{
    // Both signs are listed because the sign must survive: negative zero prints as -0.
    double const specials[] = {std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN(),
                               -0.0,
                               0.0};
    for (double value : specials)
    {
        char expected[16];
        // The expected text is made at run time, so the spelling of infinities and NaNs follows
        // the C library the test runs with.
        std::snprintf(expected, sizeof(expected), "%g", value);
        EXPECT_EQ(Str(Format(u8"{}", value)), expected);
        // Narrowing keeps infinities and the sign of zero, so the float path is held to the same
        // text.
        EXPECT_EQ(Str(Format(u8"{}", static_cast<float>(value))), expected);
    }
}

TEST(FormatTest, FormatToAppendsToStringsAndBuffers)
{
    BasicString<char8_t> text(u8"count=", DefaultAllocator());
    // The target comes first and keeps what it holds; the new text goes behind it.
    FormatToV(text, u8"{}, {}", 3, u8"more");
    EXPECT_EQ(Str(text), "count=3, more");

    FormatBuffer buffer;
    buffer.Append(u8"x=");
    // Here {} gives -1, {{ gives a brace, the next {} gives 2 and }} closes it.
    FormatToV(buffer, u8"{}{{{}}}", -1, 2);
    EXPECT_EQ(Str(buffer), "x=-1{2}");
}

// Results on both sides of the inline room, the first and doubled buffer
// sizes and page-like sizes, appended behind text already held, against the
// same pieces joined by std::string.
TEST(FormatTest, AppendsAcrossEveryBufferSizeBehindHeldText)
{
    // Each of the 22 sizes serves both as the length held and as the length appended, which makes
    // 484 pairs. The values cluster around limits because the NUL needs a byte too: 63 characters
    // fill a 64-byte buffer and 64 do not fit.
    usize const sizes[] = {0,  1,   22,  23,  24,  47,  48,  49,   62,   63,   64,
                           65, 127, 128, 129, 255, 256, 257, 4095, 4096, 4097, 70000};
    for (usize held : sizes)
    {
        for (usize argument : sizes)
        {
            std::string const before(held, 'h');
            std::string const middle(argument, 'a');
            // With held = 1 and argument = 22 this is h<, then 22 letters a, then |22>.
            std::string const expected = before + "<" + middle + "|" + std::to_string(argument) + ">";
            // Points into middle, which must therefore outlive both FormatToV calls below.
            BasicStringView<char8_t> const view(reinterpret_cast<char8_t const*>(middle.data()), middle.size());

            BasicString<char8_t> text(BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(before.data()), held));
            FormatToV(text, u8"<{}|{}>", view, argument);
            // Stops at the first mismatch, so one broken boundary does not repeat through hundreds
            // of pairs.
            ASSERT_EQ(Str(text), expected) << held << " + " << argument;
            // Str copies by length and would miss a lost terminator, so it is checked on its own.
            ASSERT_EQ(text.CStr()[text.Size()], u8'\0');

            FormatBuffer buffer;
            // The buffer starts empty, so the held text causes its own growth before the formatted
            // text arrives.
            buffer.Append(reinterpret_cast<char8_t const*>(before.data()), held);
            FormatToV(buffer, u8"<{}|{}>", view, argument);
            ASSERT_EQ(Str(buffer), expected) << held << " + " << argument;
            ASSERT_EQ(buffer.CStr()[buffer.Size()], u8'\0');
        }
    }
}

// Records every request, so the buffer's growth can be watched.
class RecordingAllocator final : public IAllocator
{
public:
    // Logs the request and then passes it on to DefaultAllocator, so the buffer works with real
    // memory. The last entry in sizes is the most recent request.
    void* Allocate(usize size, usize alignment) override
    {
        sizes.push_back(size);
        alignments.push_back(alignment);
        ++live;
        return DefaultAllocator().Allocate(size, alignment);
    }
    void Free(void* pointer) override
    {
        // Freeing null releases no block, so it must not lower the count.
        if (pointer != nullptr)
        {
            --live;
        }
        DefaultAllocator().Free(pointer);
    }

    // Entries are never removed on Free, so the element count is the number of requests so far.
    std::vector<usize> sizes;
    std::vector<usize> alignments;
    // Blocks handed out and not yet freed.
    int live = 0;
};

TEST(FormatBufferTest, FreshBufferIsAnEmptyTextWithoutAllocating)
{
    // Declared before the buffer so that it is destroyed after it, leaving the buffer an allocator
    // to free through.
    RecordingAllocator allocator;
    FormatBuffer buffer(allocator);
    // An empty buffer must still offer a readable NUL, so callers can use Data and CStr without
    // testing for null first.
    ASSERT_NE(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Data()[0], u8'\0');
    EXPECT_EQ(buffer.CStr()[0], u8'\0');
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.View().Size(), 0u);
    // Appending nothing and clearing nothing must not request memory either.
    buffer.Append(u8"", 0);
    buffer.Clear();
    EXPECT_TRUE(allocator.sizes.empty());
}

TEST(FormatBufferTest, GrowsTo64ThenToTheLargerOfNeedAndDouble)
{
    RecordingAllocator allocator;
    {
        FormatBuffer buffer(allocator);
        buffer.Append(u8'a');
        // One character and its NUL need 2 bytes, but the first request is 64.
        ASSERT_EQ(allocator.sizes, (std::vector<usize>{64}));
        EXPECT_EQ(allocator.alignments[0], 1u);

        // Brings the text to 1 + 62 = 63 characters, an exact fit with the NUL.
        std::string const filler(62, 'b');
        buffer.Append(reinterpret_cast<char8_t const*>(filler.data()), filler.size());
        EXPECT_EQ(allocator.sizes.size(), 1u) << "63 bytes and the NUL still fit in 64";

        // The 64th character needs 65 bytes with the NUL; doubling to 128 is larger than that need
        // and wins.
        buffer.Append(u8'c');
        EXPECT_EQ(allocator.sizes.back(), 128u);

        // Now the need wins: 64 + 300 + 1 = 365 is more than twice 128.
        std::string const large(300, 'd');
        buffer.Append(reinterpret_cast<char8_t const*>(large.data()), large.size());
        EXPECT_EQ(allocator.sizes.back(), 365u) << "64 bytes of text, 300 more and the NUL";
        EXPECT_EQ(buffer.Size(), 364u);
        EXPECT_EQ(Str(buffer), "a" + filler + "c" + large);
        // Three blocks were requested by now, so a count of one shows that the two outgrown ones
        // were freed.
        EXPECT_EQ(allocator.live, 1);
    }
    // The inner scope has ended, so the buffer's destructor has returned the last block.
    EXPECT_EQ(allocator.live, 0);
}

TEST(FormatBufferTest, EnsureCapacityMakesRoomForTheTextAndItsNul)
{
    RecordingAllocator allocator;
    FormatBuffer buffer(allocator);
    buffer.EnsureCapacity(200);
    // The argument counts characters without the NUL, so 200 asks for 201 bytes, with no rounding
    // up to a power of two.
    EXPECT_EQ(allocator.sizes, (std::vector<usize>{201}));
    // Reserving room must leave a terminated empty text.
    EXPECT_EQ(buffer.Data()[0], u8'\0');
    std::string const text(200, 'e');
    buffer.Append(reinterpret_cast<char8_t const*>(text.data()), text.size());
    // The whole 200 characters fit the reserved room without a second request.
    EXPECT_EQ(allocator.sizes.size(), 1u);
}

TEST(FormatBufferTest, AppendingItsOwnTextAcrossGrowthCopiesTheOldCharacters)
{
    FormatBuffer buffer;
    std::string const text(40, 'f');
    buffer.Append(reinterpret_cast<char8_t const*>(text.data()), text.size());
    // The source lies inside the block being replaced, and 40 + 40 + 1 = 81 bytes force growth.
    // The old characters must be copied before that block is freed, or the append would read
    // released memory.
    buffer.Append(buffer.Data(), buffer.Size()); // 80 bytes no longer fit in 64
    EXPECT_EQ(Str(buffer), text + text);
}

TEST(FormatBufferTest, ClearKeepsTheAllocation)
{
    RecordingAllocator allocator;
    FormatBuffer buffer(allocator);
    buffer.Append(u8"some text");
    buffer.Clear();
    // The length drops to zero and the terminator moves to the front, while the block stays for
    // the next append.
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.CStr()[0], u8'\0');
    buffer.Append(u8"again");
    EXPECT_EQ(Str(buffer), "again");
    // Still the single request made by the first append.
    EXPECT_EQ(allocator.sizes.size(), 1u);
}

// The rows sit on the rounding edges. 0.95 MB is 996147.2 bytes, so 996147 still prints in KB
// (972.8 becomes 973) and 996148 is the first size shown as 1.0 MB. In the same way 1.05 MB is
// 1101004.8 bytes, which separates 1.0 from 1.1. Zero bytes still show as 1 KB, and MB is the
// largest unit, so 1073741824 gives 1024.0 MB.
TEST(ByteSizeTextTest, RoundsToKilobytesOrTenthsOfMegabytes)
{
    struct Case
    {
        u64 bytes;
        char const* text;
    };
    // The last two are sizes whose ten-fold overflows 64 bits.
    Case const cases[] = {
        {0, "1 KB"},
        {1, "1 KB"},
        {1536, "2 KB"},
        {996147, "973 KB"},
        {996148, "1.0 MB"},
        {1048576, "1.0 MB"},
        {1572864, "1.5 MB"},
        {1101004, "1.0 MB"},
        {1101005, "1.1 MB"},
        {10433331, "9.9 MB"},
        {10433332, "10.0 MB"},
        {1073741824, "1024.0 MB"},
        {u64{1} << 62, "4398046511104.0 MB"},
        {~u64{0}, "17592186044416.0 MB"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(Str(ByteSizeText(c.bytes)), c.text) << c.bytes;
    }
}

} // namespace
} // namespace foundation::core
