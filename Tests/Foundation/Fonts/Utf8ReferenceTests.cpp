// UTF-8 decoding with byte offsets against the Unicode consortium's library,
// which replaces each maximal ill-formed subpart by one U+FFFD. On texts of
// well-formed sequences, sequences cut short (by the end or by any other
// byte), stray continuation bytes and bytes that never start a sequence, the
// two rules give the same code points at the same offsets; overlong forms,
// surrogates and lead bytes past U+10FFFF, which the shapers read their own
// way, are left out.

#include "Foundation/Fonts/ClusterTextShaper.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/utf8.h>

namespace foundation::fonts
{
namespace
{

std::string Encoded(core::u32 codepoint)
{
    core::String text;
    core::AppendUtf8(text, codepoint);
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

core::u32 RandomScalar(std::mt19937& random)
{
    switch (random() % 4)
    {
    case 0:
        return random() % 0x80;
    case 1:
        return 0x80 + random() % (0x800 - 0x80);
    case 2:
    {
        core::u32 const value = 0x800 + random() % (0x10000 - 0x800);
        return value >= 0xD800 && value <= 0xDFFF ? value + 0x800 : value;
    }
    default:
        return 0x10000 + random() % (0x110000 - 0x10000);
    }
}

std::string RandomBytes(std::mt19937& random)
{
    std::string text;
    std::size_t const count = 1 + random() % 10;
    bool cut = false;
    for (std::size_t index = 0; index < count; ++index)
    {
        std::string const whole = Encoded(RandomScalar(random));
        unsigned const kind = random() % 5;
        // A stray continuation byte right after a cut sequence would continue
        // it, into the overlong and surrogate forms that are left out.
        bool const wasCut = cut;
        cut = false;
        switch (kind)
        {
        case 0:
            // Cut short: the next piece or the end stops it.
            text += whole.substr(0, whole.size() > 1 ? 1 + random() % (whole.size() - 1) : 1);
            cut = whole.size() > 1;
            break;
        case 1:
            text += wasCut ? 'x' : static_cast<char>(0x80 + random() % 0x40);
            break;
        case 2:
            text += static_cast<char>(0xF8 + random() % 8);
            break;
        default:
            text += whole;
            break;
        }
    }
    return text;
}

std::string Hex(std::string const& text)
{
    std::ostringstream out;
    out << std::hex;
    for (unsigned char byte : text)
        out << int(byte) << ' ';
    return out.str();
}

TEST(Utf8ReferenceTests, DecodingMatchesTheReferenceReplacementOfIllFormedSubparts)
{
    std::mt19937 random(808);
    int mismatches = 0;
    for (int round = 0; round < 20000 && mismatches < 5; ++round)
    {
        std::string const text = RandomBytes(random);
        std::vector<core::u32> expectedCodepoints;
        std::vector<core::u64> expectedOffsets;
        auto const* bytes = reinterpret_cast<uint8_t const*>(text.data());
        int32_t const length = static_cast<int32_t>(text.size());
        for (int32_t at = 0; at < length;)
        {
            expectedOffsets.push_back(static_cast<core::u64>(at));
            UChar32 codepoint = 0;
            U8_NEXT_OR_FFFD(bytes, at, length, codepoint);
            expectedCodepoints.push_back(static_cast<core::u32>(codepoint));
        }
        expectedOffsets.push_back(text.size());

        core::Array<core::u32> codepoints;
        core::Array<core::u64> offsets;
        ClusterTextShaper::DecodeWithOffsets(
            core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text.data()), text.size()), codepoints,
            offsets);
        bool const same = std::vector<core::u32>(codepoints.begin(), codepoints.end()) == expectedCodepoints &&
                          std::vector<core::u64>(offsets.begin(), offsets.end()) == expectedOffsets;
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << "bytes " << Hex(text);
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace foundation::fonts
