// The written text held against Python's json module: the strict reader takes
// every document, its writer (set to the same separators and indent) gives
// back the same bytes, and every number reads back as the same double in the
// fewest significant digits its shortest repr has.

#include "Foundation/Json/Json.h"
#include "Foundation/Json/JsonTestSupport.h"
#include "Support/PythonPeer.h"
#include "Support/TempFolder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace foundation::json::python_peer
{
namespace
{

using testing::Str;

// Each input line is one document in hexadecimal. For each, the peer prints
// "ok", its compact and its pretty text (hexadecimal), or "error" and why.
char const* const kReWriteScript = R"PY(
import json, sys
out = open(sys.argv[-1], 'w')
for line in open(sys.argv[1]):
    try:
        text = bytes.fromhex(line.strip()).decode('utf-8')
        value = json.loads(text)
        compact = json.dumps(value, ensure_ascii=False, separators=(',', ':'))
        pretty = json.dumps(value, ensure_ascii=False, indent=2, separators=(',', ': '))
        out.write('ok %s %s\n' % (compact.encode('utf-8').hex(), pretty.encode('utf-8').hex()))
    except Exception as error:
        out.write('error %s\n' % type(error).__name__)
)PY";

// The input is one array of numbers; for each the peer prints the bits of the
// double it reads, the significant digits of its shortest repr, and the
// shortest text in each notation with those digits: positional (exact for a
// whole number that long, which has as many characters) and exponent form
// with at least two exponent digits. The shorter is the one to write, the
// positional one on a tie.
char const* const kNumberScript = R"PY(
import decimal, json, struct, sys
out = open(sys.argv[-1], 'w')
# Whole numbers read as doubles too, so that "-0" keeps its sign.
for number in json.loads(open(sys.argv[1]).read(), parse_int=float):
    if number is None:
        out.write('null 0 0 0\n')
        continue
    number = float(number)
    bits = struct.unpack('<Q', struct.pack('<d', number))[0]
    digits = repr(abs(number)).split('e')[0].replace('.', '').lstrip('0').rstrip('0')
    digits = max(len(digits), 1)
    shortest = decimal.Decimal(repr(number))
    positional = format(shortest, 'f')
    if '.' in positional:
        positional = positional.rstrip('0').rstrip('.')
    exponent = '%.*e' % (digits - 1, number)
    out.write('%d %d %d %d\n' % (bits, digits, len(positional), len(exponent)))
)PY";

std::string WriteJson(JsonValue const& value, bool pretty)
{
    core::BasicStringBuilder<char8_t> out;
    detail::WriteValue(out, value, pretty, 0);
    return Str(out);
}

std::string Hex(std::string const& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes)
    {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

std::string Unhex(std::string const& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

String Bytes(std::string const& text)
{
    return String(StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
}

// Text weighted toward what a writer must escape or must leave alone: every
// control byte, quote, backslash, '/', DEL, and characters of two, three and
// four bytes (the last beyond the basic plane, which a reader pairs into
// surrogates), never a surrogate code point itself.
String RandomText(std::mt19937& random)
{
    static constexpr char32_t kSpecial[] = {U'"', U'\\', U'/', 0x7F, U'\u00E9', U'\u20AC', U'\uFFFD', U'\uFEFF',
                                            U'\U0001F600', U'\U0010FFFF', U'\u0800', U'\uD7FF', U'\uE000'};
    std::string text;
    int const length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i)
    {
        switch (random() % 4)
        {
        case 0:
            AppendUtf8(text, static_cast<char32_t>(random() % 0x20));
            break;
        case 1:
            AppendUtf8(text, kSpecial[random() % std::size(kSpecial)]);
            break;
        case 2:
            AppendUtf8(text, static_cast<char32_t>(0x20 + random() % 0x5F));
            break;
        default:
        {
            char32_t code = static_cast<char32_t>(0x80 + random() % 0x10FF80);
            if (code >= 0xD800 && code <= 0xDFFF)
                code -= 0x800;
            AppendUtf8(text, code);
        }
        }
    }
    return Bytes(text);
}

// Numbers here are whole and small enough for both writers to print them as
// plain digits, so the bytes can be compared; other numbers are held to the
// peer's reading below.
JsonValue RandomTree(std::mt19937& random, int depth, int& budget)
{
    --budget;
    int const kind = static_cast<int>(random() % (depth < 6 && budget > 0 ? 7 : 4));
    switch (kind)
    {
    case 0:
        return random() % 2 ? JsonValue(random() % 2 == 0) : JsonValue();
    case 1:
        return JsonValue(static_cast<std::int64_t>(random() % 2000001) - 1000000);
    case 2:
    case 3:
        return JsonValue(RandomText(random).View());
    case 4:
    case 5:
    {
        JsonValue object(JsonType::Object);
        int const members = static_cast<int>(random() % 5);
        for (int i = 0; i < members && budget > 0; ++i)
            object.Set(RandomText(random), RandomTree(random, depth + 1, budget));
        return object;
    }
    default:
    {
        JsonValue array(JsonType::Array);
        int const elements = static_cast<int>(random() % 5);
        for (int i = 0; i < elements && budget > 0; ++i)
            array.Add(RandomTree(random, depth + 1, budget));
        return array;
    }
    }
}

class PythonJsonPeer : public foundation::testing::TempFolderTest
{
protected:
    PythonJsonPeer() : TempFolderTest("quoravel-json-peer") {}

    void SetUp() override
    {
        if (!foundation::testing::HasPythonPeer())
            GTEST_SKIP() << "no " << foundation::testing::kPythonPeer;
        TempFolderTest::SetUp();
    }

    std::string Input(std::string const& name, std::string const& text)
    {
        std::string const path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(PythonJsonPeer, StrictReaderTakesEveryTreeAndItsWriterGivesTheSameBytes)
{
    std::mt19937 random(20270101u);
    std::vector<JsonValue> trees;
    // The documented layout and the escape table first, then random trees.
    {
        JsonValue sample(JsonType::Object);
        JsonValue list(JsonType::Array);
        list.Add(JsonValue(1));
        list.Add(JsonValue(2));
        sample.Set(String(u8"a"), static_cast<JsonValue&&>(list));
        sample.Set(String(u8"b"), JsonValue());
        sample.Set(String(u8"empty"), JsonValue(JsonType::Array));
        sample.Set(String(u8"none"), JsonValue(JsonType::Object));
        std::string every;
        for (char32_t code = 0; code < 0x80; ++code)
            AppendUtf8(every, code);
        sample.Set(Bytes(every), JsonValue(Bytes(every).View()));
        trees.push_back(static_cast<JsonValue&&>(sample));
    }
    for (int i = 0; i < 400; ++i)
    {
        int budget = 40;
        JsonValue tree = RandomTree(random, 0, budget);
        // Every fourth tree sits below a hundred levels of one-member
        // containers.
        if (i % 4 == 3)
        {
            for (int level = 0; level < 100; ++level)
            {
                JsonValue outer(level % 3 == 0 ? JsonType::Object : JsonType::Array);
                if (outer.Type() == JsonType::Object)
                    outer.Set(RandomText(random), static_cast<JsonValue&&>(tree));
                else
                    outer.Add(static_cast<JsonValue&&>(tree));
                tree = static_cast<JsonValue&&>(outer);
            }
        }
        trees.push_back(static_cast<JsonValue&&>(tree));
    }
    std::string lines;
    for (JsonValue const& tree : trees)
        lines += Hex(WriteJson(tree, false)) + "\n" + Hex(WriteJson(tree, true)) + "\n";
    std::vector<std::string> const answers =
        foundation::testing::PythonPeerLines(kReWriteScript, {Input("documents", lines)});
    ASSERT_EQ(answers.size(), trees.size() * 2) << "the peer did not run";
    for (std::size_t i = 0; i < answers.size(); ++i)
    {
        JsonValue const& tree = trees[i / 2];
        std::string const compact = WriteJson(tree, false);
        std::string const pretty = WriteJson(tree, true);
        std::string const& answer = answers[i];
        ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer << " for " << (i % 2 ? pretty : compact);
        std::size_t const split = answer.find(' ', 3);
        EXPECT_EQ(Unhex(answer.substr(3, split - 3)), compact) << "tree " << i / 2;
        EXPECT_EQ(Unhex(answer.substr(split + 1)), pretty) << "tree " << i / 2;
    }
}

TEST_F(PythonJsonPeer, NumbersReadBackAsTheSameDoubleInTheShortestDigits)
{
    std::vector<double> numbers = {
        0.0,
        -0.0,
        0.1,
        0.1 + 0.2,
        1.0 / 3.0,
        2.0 / 3.0,
        100.0,
        99999.0,
        100000.0,
        123456.0,
        1e15,
        1e16,
        1e17,
        1e21,
        1e22,
        1e23,
        9007199254740991.0,
        9007199254740993.0,
        18446744073709551616.0,
        -9223372036854775808.0,
        1e-7,
        1e-5,
        0.0001,
        5e-324,
        2.2250738585072009e-308,
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::epsilon(),
        1.0 + std::numeric_limits<double>::epsilon(),
        4.35,
        0.3,
        2.675,
        1.7976931348623157e308,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
    };
    std::mt19937_64 random(41u);
    for (int i = 0; i < 3000; ++i)
    {
        std::uint64_t bits = random();
        double number;
        std::memcpy(&number, &bits, sizeof number);
        if (std::isfinite(number))
            numbers.push_back(number);
        // Decimal-looking values too, which the bit patterns almost never give.
        numbers.push_back(static_cast<double>(random() % 100000000) / std::pow(10.0, double(random() % 12)));
    }
    JsonValue list(JsonType::Array);
    for (double number : numbers)
        list.Add(JsonValue(number));
    std::string const text = WriteJson(list, false);
    std::vector<std::string> const answers =
        foundation::testing::PythonPeerLines(kNumberScript, {Input("numbers", text)});
    ASSERT_EQ(answers.size(), numbers.size()) << "the peer did not read " << text.substr(0, 200);

    // Our own written numbers, to count their digits.
    std::vector<std::string> written;
    std::size_t from = 1;
    for (std::size_t i = 0; i < numbers.size(); ++i)
    {
        std::size_t const end = text.find_first_of(",]", from);
        written.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i)
    {
        double const number = numbers[i];
        std::string const& answer = answers[i];
        std::istringstream fields(answer);
        std::string bits;
        std::size_t shortest = 0;
        std::size_t positional = 0;
        std::size_t exponent = 0;
        fields >> bits >> shortest >> positional >> exponent;
        std::string const& ours = written[i];
        if (!std::isfinite(number))
        {
            EXPECT_EQ(bits, "null") << ours;
            continue;
        }
        std::uint64_t expected;
        std::memcpy(&expected, &number, sizeof expected);
        EXPECT_EQ(std::stoull(bits), expected) << ours << " for " << number;
        bool const oursIsExponent = ours.find('e') != std::string::npos;
        EXPECT_EQ(oursIsExponent, exponent < positional) << ours << " for " << number;
        EXPECT_EQ(ours.size(), std::min(positional, exponent)) << ours << " for " << number;
        // A whole number in positional form may spell its exact value, which
        // is as long; any other text has exactly the shortest digits.
        if (!oursIsExponent && ours.find('.') == std::string::npos)
            continue;
        std::string significant;
        for (char c : ours.substr(0, ours.find('e')))
            if (c >= '0' && c <= '9')
                significant += c;
        significant.erase(0, significant.find_first_not_of('0'));
        while (!significant.empty() && significant.back() == '0')
            significant.pop_back();
        EXPECT_EQ(std::max<std::size_t>(significant.size(), 1), shortest) << ours << " for " << number;
    }
}

} // namespace
} // namespace foundation::json::python_peer
