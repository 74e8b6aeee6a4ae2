// Grapheme boundaries against the Unicode consortium's character break
// iterator, on seeded random texts built from pieces where the caret rules
// here and the full segmentation algorithm mean the same: letters of several
// scripts, combining and spacing marks, variation selectors, line feeds and
// carriage returns, regional indicators in runs of any length, emoji with
// skin tones and emoji joined by zero width joiners. (Hangul syllable parts,
// prepended marks, control characters and joiners after other letters are
// where the rules here are simpler on purpose.)

#include "Foundation/Gui/Text/TextSegmentation.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::View;

constexpr char const* kPieces[] = {
    "a", "Z", "7", " ", ".", "\xC3\xA9", "\xD7\x90", "\xD8\xA8", "\xE0\xA4\x95", "\xE0\xB8\x81", "\xE4\xB8\xAD",
    // Combining acute, Hebrew point, Arabic fatha, Devanagari sign and vowel
    // sign, Thai vowel, variation selector 16, zero width non-joiner.
    "\xCC\x81", "\xD6\xB0", "\xD9\x8E", "\xE0\xA4\x82", "\xE0\xA4\xBE", "\xE0\xB8\xB4", "\xEF\xB8\x8F",
    "\xE2\x80\x8C", "\n", "\r", "\r\n",
    // Regional indicators D and E.
    "\xF0\x9F\x87\xA9", "\xF0\x9F\x87\xAA",
    // A face, a thumb with a skin tone, a woman, a joiner and a laptop.
    "\xF0\x9F\x98\x80", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
    "\xF0\x9F\x8F\xBF"};

std::vector<core::u64> ReferenceBoundaries(icu::BreakIterator& iterator, std::string const& text)
{
    icu::UnicodeString const units = icu::UnicodeString::fromUTF8(text);
    iterator.setText(units);
    // From UTF-16 positions back to byte offsets.
    std::vector<core::u64> byteOf(units.length() + 1, 0);
    core::u64 bytes = 0;
    for (int32_t index = 0; index < units.length();)
    {
        UChar32 const codepoint = units.char32At(index);
        int32_t const width = U16_LENGTH(codepoint);
        byteOf[index] = bytes;
        bytes += codepoint < 0x80 ? 1 : codepoint < 0x800 ? 2 : codepoint < 0x10000 ? 3 : 4;
        index += width;
    }
    byteOf[units.length()] = bytes;
    std::vector<core::u64> boundaries;
    for (int32_t at = iterator.first(); at != icu::BreakIterator::DONE; at = iterator.next())
        boundaries.push_back(byteOf[at]);
    return boundaries;
}

std::string Hex(std::string const& text)
{
    std::ostringstream out;
    out << std::hex;
    for (unsigned char byte : text)
        out << int(byte) << ' ';
    return out.str();
}

TEST(TextSegmentationReference, GraphemeBoundariesMatchTheReferenceBreakIterator)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::mt19937 random(4242);
    int mismatches = 0;
    for (int round = 0; round < 5000 && mismatches < 5; ++round)
    {
        std::string text;
        std::size_t const count = 1 + random() % 12;
        for (std::size_t index = 0; index < count; ++index)
            text += kPieces[random() % std::size(kPieces)];
        std::vector<core::u64> const expected = ReferenceBoundaries(*iterator, text);

        // The same boundaries walked forward, walked back, and asked at every
        // code point start.
        std::vector<core::u64> forward = {0};
        while (forward.back() < text.size())
            forward.push_back(NextGrapheme(View(text), forward.back()));
        std::vector<core::u64> backward = {text.size()};
        while (backward.front() > 0)
            backward.insert(backward.begin(), PrevGrapheme(View(text), backward.front()));
        std::vector<core::u64> asked;
        for (core::u64 offset = 0; offset <= text.size(); ++offset)
        {
            bool const start = offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
            if (start && IsGraphemeBoundary(View(text), offset))
                asked.push_back(offset);
        }
        std::sort(backward.begin(), backward.end());
        backward.erase(std::unique(backward.begin(), backward.end()), backward.end());
        if ((forward != expected || backward != expected || asked != expected) && ++mismatches <= 5)
            ADD_FAILURE() << "text " << Hex(text);
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
