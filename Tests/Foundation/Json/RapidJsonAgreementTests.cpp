// The written text read back by RapidJSON: numbers come back as the same
// double, strings as the same bytes, trees with the same shape.

#include "Foundation/Json/Json.h"
#include "Foundation/Json/JsonTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <string>
#include <vector>

namespace foundation::json
{
namespace
{

using testing::Str;

std::string WriteJson(JsonValue const& value, bool pretty)
{
    core::BasicStringBuilder<char8_t> out;
    detail::WriteValue(out, value, pretty, 0);
    return Str(out);
}

// The length is passed along with the pointer, so zero bytes inside the text survive; RandomBytes
// can produce them.
String Bytes(std::string const& text)
{
    return String(StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
}

// Comparing bits tells -0.0 from 0.0, which == treats as equal. It also shows a difference of one
// unit in the last place.
std::uint64_t BitsOf(double number)
{
    std::uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    return bits;
}

// The number inside an array, so that the reader sees it as a value
// among others and the text has to end where the writer says.
void ExpectNumberReadsBack(double number)
{
    JsonValue list(JsonType::Array);
    list.Add(JsonValue(number));
    std::string const text = WriteJson(list, false);
    rapidjson::Document peer;
    // RapidJSON's default number parsing may be off in the last bits. Without the full precision
    // flag, the bit comparison below could fail on text that is correct.
    peer.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
    // A failed ASSERT leaves only this helper, so the calling loop still goes on to its next
    // number.
    ASSERT_FALSE(peer.HasParseError()) << text << ": " << rapidjson::GetParseError_En(peer.GetParseError());
    ASSERT_TRUE(peer.IsArray() && peer.Size() == 1 && peer[0].IsNumber()) << text;
    double const read = peer[0].GetDouble();
    // The digits alone, read by the C library, must name the same double too.
    std::string const digits = text.substr(1, text.size() - 2);
    // Cutting the first and last character removes the brackets: "[0.1]" has five characters, and
    // the three from index 1 are "0.1". This check is strict about the sign of zero, which the
    // RapidJSON check below has to let pass.
    double const libc = std::strtod(digits.c_str(), nullptr);
    EXPECT_EQ(BitsOf(libc), BitsOf(number)) << digits;
    // A zero's sign is lost by readers that take "-0" as an integer.
    if (number == 0.0)
        EXPECT_EQ(read, 0.0) << digits;
    else
        EXPECT_EQ(BitsOf(read), BitsOf(number)) << digits << " read as " << read;
}

TEST(JsonAgreesWithRapidJson, NumbersAtTheEdgesOfTheirRanges)
{
    // Besides the limits of the type, the table holds neighbours between which the notation
    // changes: 99999 is shortest as plain digits, while 100000 takes six characters that way and
    // five as "1e+05". The product 5e-324 * 3 is three steps of the smallest subnormal, where very
    // few significant bits are left.
    double const table[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.1,
        0.1 + 0.2,
        1e21,
        1e-7,
        99999.0,
        100000.0,
        -99999.0,
        -100000.0,
        123456.25,
        9007199254740992.0,  // 2^53
        9007199254740994.0,  // 2^53 + 2
        18446744073709551616.0, // 2^64
        9223372036854775808.0,  // 2^63
        -9223372036854775808.0,
        1e300,
        1.7976931348623157e308, // the largest
        2.2250738585072014e-308, // the smallest normal
        2.2250738585072009e-308, // the largest subnormal
        4.9406564584124654e-324, // the smallest subnormal
        5e-324 * 3,
        1.0 / 3.0,
        2.0 / 3.0,
        0.000001,
        1234567890123456789.0,
    };
    for (double number : table)
        ExpectNumberReadsBack(number);
}

TEST(JsonAgreesWithRapidJson, SeededRandomNumbersReadBackBitForBit)
{
    // The fixed seed gives the same sequence on each run, so a failing number can be reproduced.
    std::mt19937_64 random(0x5EEDu);
    for (int i = 0; i < 20000; ++i)
    {
        double number;
        switch (i % 4)
        {
        // NaN and infinities are skipped because they are written as null, which would fail the
        // IsNumber check. The continue belongs to the for loop, so such a round tests nothing and
        // this case yields somewhat fewer than 5000 numbers.
        case 0:
        {
            // Any bit pattern that is a finite double.
            std::uint64_t const bits = random();
            std::memcpy(&number, &bits, sizeof number);
            if (!std::isfinite(number))
                continue;
            break;
        }
        // The random shift of 0 to 63 spreads the values over all magnitudes. Unshifted 64-bit
        // values would nearly all lie close to the top of the range.
        case 1:
            // Whole numbers of every size up to 2^64.
            number = double(random() >> (random() % 64));
            if (random() & 1)
                number = -number;
            break;
        // At most eight digits are divided by a power from 10^0 to 10^11, for example 12345678 /
        // 10^3 = 12345.678.
        case 2:
            // Short decimals, as time stamps and durations are.
            number = double(std::int64_t(random() % 100000000)) / std::pow(10.0, double(random() % 12));
            break;
        // The exponent runs from -30 to 29, and nextafter then moves one representable double
        // below or above that power. Such neighbours need many digits, and a writer that rounds
        // too early would turn them into the power itself.
        default:
            // Around the powers of ten where the text form changes.
            number = std::nextafter(std::pow(10.0, double(int(random() % 60) - 30)),
                                    (random() & 1) ? 0.0 : std::numeric_limits<double>::infinity());
            break;
        }
        ExpectNumberReadsBack(number);
    }
}

TEST(JsonAgreesWithRapidJson, NotANumberAndInfinitiesReadAsNull)
{
    // JSON has no spelling for these values. Each must still take up its place in the array as
    // null, hence the check for three elements.
    JsonValue list(JsonType::Array);
    list.Add(JsonValue(std::nan("")));
    list.Add(JsonValue(std::numeric_limits<double>::infinity()));
    list.Add(JsonValue(-std::numeric_limits<double>::infinity()));
    std::string const text = WriteJson(list, false);
    rapidjson::Document peer;
    peer.Parse(text.c_str(), text.size());
    ASSERT_FALSE(peer.HasParseError()) << text;
    ASSERT_EQ(peer.Size(), 3u);
    for (rapidjson::SizeType i = 0; i < 3; ++i)
        EXPECT_TRUE(peer[i].IsNull()) << text;
}

// Byte strings of every kind: control bytes, quotes, backslashes, UTF-8 of
// one to four bytes (characters beyond the BMP included) and bytes that are
// no UTF-8 at all, which the writer passes on unchanged.
std::string RandomBytes(std::mt19937& random)
{
    // The pieces are appended as C strings, which end at the first zero byte, so none of them may
    // contain one. Zero bytes come only from the single random bytes in the loop below.
    static char const* const kPieces[] = {
        "\"", "\\", "/", "\b", "\t", "\n", "\f", "\r", "\x01", "\x1f", "\x7f", "a", "Z", " ",
        "\xC3\xA9",         // U+00E9
        "\xE2\x82\xAC",     // U+20AC
        "\xEF\xBF\xBF",     // U+FFFF
        "\xF0\x9F\x98\x80", // U+1F600
        "\xF4\x8F\xBF\xBF", // U+10FFFF
        "\x80",             // a lone continuation byte
        "\xC3",             // a sequence cut short
        "\xE2\x82",
        "\xC0\xAF",         // an overlong '/'
        "\xED\xA0\x80",     // an encoded surrogate
        "\xFF",
        "\\u0041",          // text that looks like an escape
    };
    std::string text;
    int const pieces = int(random() % 24);
    for (int p = 0; p < pieces; ++p)
    {
        if (random() % 3 == 0)
            text += char(random() % 256);
        else
            text += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
    }
    return text;
}

TEST(JsonAgreesWithRapidJson, StringsAndNamesReadBackAsTheSameBytes)
{
    std::mt19937 random(20261231u);
    for (int i = 0; i < 4000; ++i)
    {
        std::string const name = RandomBytes(random);
        std::string const value = RandomBytes(random);
        JsonValue object(JsonType::Object);
        // The view points into a temporary String that lives until the end of this statement, so
        // it is valid while the value is built and set.
        object.Set(Bytes(name), JsonValue(StringView(Bytes(value).View())));
        for (bool pretty : {false, true})
        {
            std::string const text = WriteJson(object, pretty);
            // Written control bytes are escapes: none stands raw in the text.
            for (char byte : text)
                ASSERT_FALSE(std::uint8_t(byte) < 0x20 && byte != '\n') << text;
            // The default flags do not check the encoding, so broken UTF-8 passes through as plain
            // bytes. The loop above lets newlines through because pretty text uses them for
            // layout; one standing raw inside a string is still a parse error here.
            rapidjson::Document peer;
            peer.Parse(text.c_str(), text.size());
            ASSERT_FALSE(peer.HasParseError())
                << text << ": " << rapidjson::GetParseError_En(peer.GetParseError()) << " at "
                << peer.GetErrorOffset();
            ASSERT_TRUE(peer.IsObject());
            ASSERT_EQ(peer.MemberCount(), 1u);
            // Names and values are compared by their stored length, since a zero byte inside them
            // would cut a C string short.
            auto const member = peer.MemberBegin();
            EXPECT_EQ(std::string(member->name.GetString(), member->name.GetStringLength()), name) << text;
            EXPECT_EQ(std::string(member->value.GetString(), member->value.GetStringLength()), value) << text;
        }
    }
}

TEST(JsonAgreesWithRapidJson, ValidUtf8StaysValidForAStrictReader)
{
    // The byte order mark is a literal of its own because a hexadecimal escape takes in every hex
    // digit that follows, and the "b" of "bom" is one.
    std::vector<std::string> const texts = {
        "", "plain", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81", "\xF4\x8F\xBF\xBF",
        "\xEF\xBB\xBF" "bom", "mixed \x01\x02 \xF0\x90\x80\x80 \"q\" \\",
    };
    for (std::string const& text : texts)
    {
        JsonValue value{StringView(Bytes(text).View())};
        std::string const written = WriteJson(value, false);
        rapidjson::Document peer;
        // With this flag RapidJSON rejects malformed UTF-8, so this test can only use well-formed
        // texts, unlike the random byte strings above.
        peer.Parse<rapidjson::kParseValidateEncodingFlag>(written.c_str(), written.size());
        ASSERT_FALSE(peer.HasParseError()) << written;
        ASSERT_TRUE(peer.IsString());
        EXPECT_EQ(std::string(peer.GetString(), peer.GetStringLength()), text);
    }
}

// A random tree; `budget` bounds its size.
JsonValue RandomTree(std::mt19937& random, int depth, int& budget)
{
    // The budget is shared by the whole tree through the reference. Once it is used up, or below
    // depth 5, only the four leaf kinds are drawn, which ends the recursion. The bound is soft: a
    // container drawn when the budget falls from 2 to 1 may still add four leaves and leave it at
    // -3.
    --budget;
    unsigned const kind = depth > 5 || budget <= 0 ? random() % 4 : random() % 6;
    switch (kind)
    {
    case 0:
        return JsonValue();
    case 1:
        return JsonValue(bool(random() & 1));
    case 2:
        // Dividing a 32-bit whole number by a power of two is exact in a double, for example 5 / 4
        // = 1.25.
        return JsonValue(double(std::int32_t(random())) / double(1u << (random() % 20)));
    case 3:
        return JsonValue(StringView(Bytes(RandomBytes(random)).View()));
    case 4:
    {
        JsonValue list(JsonType::Array);
        int const count = int(random() % 5);
        for (int i = 0; i < count; ++i)
            list.Add(RandomTree(random, depth + 1, budget));
        return list;
    }
    default:
    {
        // Names come from just eight choices, so one may be drawn twice. Set then replaces the
        // earlier member, and the object ends up with fewer members than were drawn.
        JsonValue object(JsonType::Object);
        int const count = int(random() % 5);
        for (int i = 0; i < count; ++i)
            object.Set(Bytes("m" + std::to_string(random() % 8)), RandomTree(random, depth + 1, budget));
        return object;
    }
    }
}

void ExpectSameTree(JsonValue const& ours, rapidjson::Value const& theirs, std::string const& text)
{
    switch (ours.Type())
    {
    case JsonType::Null:
        EXPECT_TRUE(theirs.IsNull()) << text;
        return;
    case JsonType::Bool:
        ASSERT_TRUE(theirs.IsBool()) << text;
        // The fallback is the opposite of what the peer read, so a value that failed to give its
        // own bool could not pass by accident.
        EXPECT_EQ(theirs.GetBool(), ours.AsBool(!theirs.GetBool())) << text;
        return;
    case JsonType::Number:
        ASSERT_TRUE(theirs.IsNumber()) << text;
        EXPECT_EQ(theirs.GetDouble(), ours.AsNumber(0.0)) << text;
        return;
    case JsonType::String:
        ASSERT_TRUE(theirs.IsString()) << text;
        EXPECT_EQ(std::string(theirs.GetString(), theirs.GetStringLength()), Str(ours.AsString().View())) << text;
        return;
    case JsonType::Array:
        ASSERT_TRUE(theirs.IsArray()) << text;
        // The sizes are asserted first because the loop indexes our items by the peer's size.
        ASSERT_EQ(theirs.Size(), ours.Count()) << text;
        for (rapidjson::SizeType i = 0; i < theirs.Size(); ++i)
            ExpectSameTree(ours.Items()[i], theirs[i], text);
        return;
    case JsonType::Object:
    {
        ASSERT_TRUE(theirs.IsObject()) << text;
        ASSERT_EQ(theirs.MemberCount(), ours.Count()) << text;
        // Keys and Items run in parallel, and RapidJSON keeps members in document order, so one
        // index checks names, values and their order together.
        core::usize i = 0;
        for (auto member = theirs.MemberBegin(); member != theirs.MemberEnd(); ++member, ++i)
        {
            EXPECT_EQ(std::string(member->name.GetString(), member->name.GetStringLength()), Str(ours.Keys()[i].View()))
                << text;
            ExpectSameTree(ours.Items()[i], member->value, text);
        }
        return;
    }
    }
}

TEST(JsonAgreesWithRapidJson, SeededRandomTreesKeepTheirShapeInBothModes)
{
    std::mt19937 random(7u);
    for (int i = 0; i < 500; ++i)
    {
        // Each tree gets a fresh budget, because RandomTree uses it up.
        int budget = 60;
        JsonValue const tree = RandomTree(random, 0, budget);
        for (bool pretty : {false, true})
        {
            std::string const text = WriteJson(tree, pretty);
            rapidjson::Document peer;
            peer.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
            ASSERT_FALSE(peer.HasParseError()) << text << ": " << rapidjson::GetParseError_En(peer.GetParseError());
            ExpectSameTree(tree, peer, text);
        }
    }
}

} // namespace
} // namespace foundation::json
