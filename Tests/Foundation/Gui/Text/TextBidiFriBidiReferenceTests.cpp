// Wrapped mixed-direction lines read in the visual order that FriBidi's own
// line reordering gives each line of the same paragraph (through Python's
// ctypes): seeded random words of Latin and Hebrew letters, numbers,
// brackets and punctuation, in all three paragraph modes, wrapped at several
// widths by the real shaper and resolver. The spaces that end a line hang
// outside it, so only what the line shows is compared.

#include "Foundation/Gui/Text/TextLayout.h"
#include "Foundation/Gui/Text/TextTestFonts.h"
#include "Support/PythonPeer.h"
#include "TextBreakReference.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Described;

// Arguments: the mode, the text in hexadecimal, then the lines as "start-end"
// code point ranges. One output line per text line: the logical indexes of
// its code points from left to right.
constexpr char const* kFriBidiScript = R"(
import ctypes
import sys
fribidi = ctypes.CDLL("libfribidi.so.0")
mode, text = int(sys.argv[1]), bytes.fromhex(sys.argv[2]).decode("utf-8")
count = len(text)
characters = (ctypes.c_uint32 * count)(*[ord(c) for c in text])
types = (ctypes.c_uint32 * count)()
fribidi.fribidi_get_bidi_types(characters, count, types)
brackets = (ctypes.c_uint32 * count)()
fribidi.fribidi_get_bracket_types(characters, count, types, brackets)
# Neutral (first strong decides), left to right, right to left.
base = ctypes.c_uint32({0: 0x40, 1: 0x110, 2: 0x111}[mode])
levels = (ctypes.c_int8 * count)()
fribidi.fribidi_get_par_embedding_levels_ex(types, brackets, count, ctypes.byref(base), levels)
with open(sys.argv[-1], "w") as out:
    for span in sys.argv[3:-1]:
        start, end = (int(part) for part in span.split("-"))
        line_levels = (ctypes.c_int8 * count)(*levels)
        order = (ctypes.c_int * count)(*range(count))
        fribidi.fribidi_reorder_line(0, types, end - start, start, base, line_levels, None, order)
        out.write(" ".join(str(index) for index in order[start:end]) + "\n")
)";

// The Hebrew letters are written as UTF-8 escapes of two bytes each, so byte offsets and code
// point indexes drift apart within a text. Two entries hold a space of their own, which gives a
// line a place to break inside a number phrase or a bracket pair.
constexpr char const* kMixedWords[] = {"one",
                                       "Two",
                                       "\xD7\x90\xD7\x91\xD7\x92",
                                       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
                                       "\xD7\x93",
                                       "42",
                                       "3.5",
                                       "7-9",
                                       "(x)",
                                       "[\xD7\x94\xD7\x95]",
                                       "!",
                                       "?",
                                       "+1",
                                       "\xD7\x96\xD7\x97 12",
                                       "a,b",
                                       "$5",
                                       "(\xD7\x90 b)"};

// Writes each byte as two hex digits, high half first, so '+' (0x2B) becomes "2b". The text then
// reaches the script as plain ASCII, whatever letters, quotes or brackets it holds.
std::string FriBidiHex(std::string const& text)
{
    static char const digits[] = "0123456789abcdef";
    std::string out;
    // Reading the bytes as unsigned keeps those above 0x7F positive; a negative value would index
    // outside the digits.
    for (unsigned char byte : text)
    {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

TEST(TextBidiFriBidiReference, WrappedLinesReadInFriBidisVisualOrder)
{
    if (foundation::gui::testing::TextTestFonts() == nullptr)
        GTEST_SKIP() << "the test fonts (fonts-roboto-unhinted, fonts-dejavu-core, fonts-droid-fallback) are missing";
    if (!foundation::testing::HasPythonPeer())
        GTEST_SKIP() << "python3 is missing";
    fonts::CachedFont* face = foundation::gui::testing::TextTestFonts()->GetFont(u8"DejaVu Sans", 16.0f);
    ASSERT_NE(face, nullptr);
    // The fixed seed yields the same sequence on each run, so a failing text can be reproduced.
    std::mt19937 random(77);
    int mismatches = 0;
    int wrapped = 0;
    // A full run is 90 rounds, 30 for each paragraph mode; it stops early once five lines have
    // differed.
    for (int round = 0; round < 90 && mismatches < 5; ++round)
    {
        std::string text;
        // Gives 4 to 12 words.
        std::size_t const count = 4 + random() % 9;
        for (std::size_t index = 0; index < count; ++index)
            text += (index != 0 ? " " : "") + std::string(kMixedWords[random() % std::size(kMixedWords)]);
        core::u8 const mode = static_cast<core::u8>(round % 3);
        TextLayoutStyle style;
        style.font = face;
        style.direction.mode = mode;
        // Widths run from 40 to 159, narrow enough that many of the texts wrap.
        style.maxWidth = static_cast<float>(40 + random() % 120);
        TextLayout const layout = LayOutText(TextDocument::Plain(foundation::gui::testing::View(text)), style);
        wrapped += layout.lines.Size() > 1 ? 1 : 0;

        // Code point indexes of the byte offsets, and the lines as ranges of them.
        std::vector<core::u64> byteOf;
        // The layout counts in bytes and FriBidi in code points, so two tables translate between
        // them. For "a", a Hebrew letter and "b", the code points start at bytes 0, 1 and 3:
        // byteOf is {0, 1, 3} and indexOf is {0, 1, 0, 2, 3}. The 0 at byte 2, inside the letter,
        // is only a filler.
        std::vector<core::u64> indexOf(text.size() + 1, 0);
        // Bytes of the form 10xxxxxx continue a code point and are passed over.
        for (core::u64 at = 0; at < text.size(); ++at)
            if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            {
                indexOf[at] = byteOf.size();
                byteOf.push_back(at);
            }
        // The entry one past the last byte lets a line that ends with the text be translated too.
        indexOf[text.size()] = byteOf.size();
        std::vector<std::string> arguments{std::to_string(mode), FriBidiHex(text)};
        for (LaidOutLine const& line : layout.lines)
            arguments.push_back(std::to_string(indexOf[line.start]) + "-" + std::to_string(indexOf[line.end]));
        std::vector<std::string> const reference = foundation::testing::PythonPeerLines(kFriBidiScript, arguments);
        // reference[k] is read for each line below, so the counts have to agree before going on.
        ASSERT_EQ(reference.size(), layout.lines.Size()) << "FriBidi could not be run for \"" << text << "\"";

        for (core::u64 k = 0; k < layout.lines.Size(); ++k)
        {
            LaidOutLine const& line = layout.lines[k];
            // What the line shows ends before its trailing spaces.
            core::u64 shownEnd = line.end;
            while (shownEnd > line.start && text[shownEnd - 1] == ' ')
                --shownEnd;
            std::vector<std::pair<float, core::u64>> placed;
            std::vector<std::pair<core::u64, core::u64>> clusters;
            for (LaidOutGlyphs const& run : layout.glyphRuns)
            {
                // Glyphs of other lines, and those with a negative run index, take no part in the
                // comparison.
                if (run.line != k || run.run < 0)
                    continue;
                for (core::u64 g = 0; g < run.glyphs.Size(); ++g)
                {
                    // Clusters are kept for trailing spaces as well, but only those that start
                    // before shownEnd are placed.
                    clusters.emplace_back(run.clusterStarts[g], run.clusterEnds[g]);
                    // The glyph's centre decides its place from left to right, and its cluster's
                    // first byte names it.
                    if (run.clusterStarts[g] < shownEnd)
                        placed.emplace_back(run.glyphs[g].x + run.glyphs[g].advance * 0.5f, run.clusterStarts[g]);
                }
            }
            // Glyphs with equal centres keep the order in which the runs list them.
            std::stable_sort(placed.begin(), placed.end(),
                             [](auto const& a, auto const& b) { return a.first < b.first; });
            std::vector<core::u64> shown;
            // Neighbouring glyphs of one cluster count once. A cluster whose glyphs are split by
            // another one stays listed twice and so shows up as a mismatch.
            for (auto const& [x, cluster] : placed)
                if (shown.empty() || shown.back() != cluster)
                    shown.push_back(cluster);

            std::vector<core::u64> expected;
            std::istringstream in(reference[k]);
            // Reads indexes until the line runs out; they count from the start of the whole text,
            // not of the line, so byteOf applies directly.
            for (core::u64 index = 0; in >> index;)
            {
                core::u64 named = byteOf[index];
                // Drops the trailing spaces wherever the reordering put them; in a right-to-left
                // line they can come first.
                if (named >= shownEnd)
                    continue;
                // FriBidi lists single code points while the layout lists clusters, so each one is
                // renamed to the start of the cluster that holds it. If two letters at bytes 4 and
                // 6 share the cluster [4, 8), both become 4 and the check below keeps one.
                for (auto const& [start, end] : clusters)
                    if (start <= byteOf[index] && byteOf[index] < end)
                        named = start;
                if (expected.empty() || expected.back() != named)
                    expected.push_back(named);
            }
            // The counter moves only when the orders differ. One round can have several bad lines,
            // so the limit is tested here too and at most five are printed.
            if (shown != expected && ++mismatches <= 5)
                ADD_FAILURE() << "text \"" << text << "\" mode " << int(mode) << " width " << style.maxWidth
                              << ", line " << k << " [" << line.start << ", " << line.end << "): shown "
                              << Described(shown) << "; FriBidi shows " << Described(expected);
        }
    }
    EXPECT_EQ(mismatches, 0);
    // More than 45 texts must have wrapped; otherwise the run would mostly have compared unbroken
    // lines and said little about reordering after a break.
    EXPECT_GT(wrapped, 45);
}

} // namespace
