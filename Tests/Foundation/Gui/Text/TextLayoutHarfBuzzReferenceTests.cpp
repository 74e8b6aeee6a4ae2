// Laid-out text held against HarfBuzz shaping the same font file at the same
// size: line heights and baselines from the font's header, line widths and
// glyph pens from the shaped advances of each word with its spaces, greedy
// breaks at spaces by those widths, and caret places at word edges.

#include "Foundation/Gui/Text/TextLayout.h"

#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Text/TextTestFonts.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <harfbuzz/hb.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::View;

char const* const kRobotoFile = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

// HarfBuzz over the font file in font units, with the layout's scale: pixel
// height over ascender minus descender of the horizontal header.
class Reference
{
public:
    Reference(char const* path, float pixelHeight)
    {
        std::ifstream file(path, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (m_bytes.empty())
            return;
        hb_blob_t* blob = hb_blob_create(m_bytes.data(), static_cast<unsigned>(m_bytes.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        m_font = hb_font_create(face);
        // The horizontal header's ascender, descender and line gap, as signed
        // 16-bit numbers at bytes 4, 6 and 8.
        hb_blob_t* header = hb_face_reference_table(face, HB_TAG('h', 'h', 'e', 'a'));
        unsigned length = 0;
        char const* bytes = hb_blob_get_data(header, &length);
        auto signed16 = [&](unsigned at) {
            return length >= at + 2 ? static_cast<std::int16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                                                 static_cast<unsigned char>(bytes[at + 1]))
                                    : 0;
        };
        int const ascender = signed16(4);
        int const descender = signed16(6);
        int const lineGap = signed16(8);
        hb_blob_destroy(header);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
        scale = pixelHeight / static_cast<double>(ascender - descender);
        ascent = ascender * scale;
        descent = -descender * scale;
        gap = lineGap * scale;
        lineHeight = (ascender - descender + lineGap) * scale;
    }
    ~Reference()
    {
        if (m_font != nullptr)
            hb_font_destroy(m_font);
    }
    Reference(Reference const&) = delete;
    Reference& operator=(Reference const&) = delete;

    bool Loaded() const { return m_font != nullptr; }

    // Pen x of every glyph then the total, in pixels, shaping `text` as one
    // left-to-right Latin segment.
    std::vector<double> Pens(std::string const& text) const
    {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(m_font, buffer, nullptr, 0);
        unsigned count = 0;
        hb_glyph_position_t const* positions = hb_buffer_get_glyph_positions(buffer, &count);
        std::vector<double> pens;
        double pen = 0.0;
        for (unsigned index = 0; index < count; ++index)
        {
            pens.push_back(pen);
            pen += positions[index].x_advance * scale;
        }
        pens.push_back(pen);
        hb_buffer_destroy(buffer);
        return pens;
    }
    double Width(std::string const& text) const { return Pens(text).back(); }

    double scale = 0.0;
    double ascent = 0.0;
    double descent = 0.0; // below the baseline, positive
    double gap = 0.0;
    double lineHeight = 0.0;

private:
    std::vector<char> m_bytes;
    hb_font_t* m_font = nullptr;
};

std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A word with its trailing spaces is shaped on its own (so kerning across a
// space is not applied); its trailing width is what its spaces advance.
struct ReferencePiece
{
    std::string text;
    double width = 0.0;
    double trailing = 0.0;
};

ReferencePiece MeasuredPiece(Reference const& reference, std::string const& text)
{
    ReferencePiece piece;
    piece.text = text;
    piece.width = reference.Width(text);
    piece.trailing = piece.width - reference.Width(Trimmed(text));
    return piece;
}

std::vector<ReferencePiece> ReferencePieces(Reference const& reference, std::string const& text)
{
    std::vector<ReferencePiece> pieces;
    std::size_t at = 0;
    while (at < text.size())
    {
        std::size_t end = text.find(' ', at);
        end = end == std::string::npos ? text.size() : text.find_first_not_of(' ', end);
        end = end == std::string::npos ? text.size() : end;
        ReferencePiece piece;
        piece.text = text.substr(at, end - at);
        piece.width = reference.Width(piece.text);
        piece.trailing = piece.width - reference.Width(Trimmed(piece.text));
        pieces.push_back(piece);
        at = end;
    }
    return pieces;
}

struct ReferenceLine
{
    std::size_t length = 0;
    double width = 0.0;
};

// Greedy lines: a piece joins the line while the line's width with the piece,
// less the piece's trailing spaces, fits. Breaking words, a piece that starts
// a line and is wider than it keeps the longest prefix of whole characters
// whose shaped width fits (at least one), the rest going on as a piece.
std::vector<ReferenceLine> ReferenceLines(Reference const& reference, std::string const& text, double maxWidth,
                                          bool breakWords = false)
{
    std::vector<ReferenceLine> lines(1);
    double lastTrailing = 0.0;
    std::vector<ReferencePiece> pieces = ReferencePieces(reference, text);
    for (std::size_t index = 0; index < pieces.size(); ++index)
    {
        if (maxWidth > 0.0 && lines.back().length > 0 &&
            lines.back().width + pieces[index].width - pieces[index].trailing > maxWidth)
        {
            lines.back().width -= lastTrailing;
            lines.emplace_back();
        }
        if (breakWords && maxWidth > 0.0 && lines.back().length == 0 &&
            pieces[index].width - pieces[index].trailing > maxWidth)
        {
            std::string const whole = pieces[index].text;
            std::size_t cut = 1;
            while (cut < whole.size() && reference.Width(whole.substr(0, cut + 1)) <= maxWidth)
                ++cut;
            if (cut < whole.size())
            {
                pieces[index] = MeasuredPiece(reference, whole.substr(0, cut));
                pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                              MeasuredPiece(reference, whole.substr(cut)));
            }
        }
        ReferencePiece const& piece = pieces[index];
        lines.back().length += piece.text.size();
        lines.back().width += piece.width;
        lastTrailing = piece.trailing;
    }
    lines.back().width -= lastTrailing;
    return lines;
}

TEST(TextLayoutHarfBuzzReference, LinesMeasureAndBreakByTheShapedAdvances)
{
    fonts::TrueTypeFontService* const service = foundation::gui::testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts (fonts-roboto-unhinted, fonts-dejavu-core, fonts-droid-fallback) are missing";
    std::string const text = "The quick brown fox jumps over the lazy dog; office staff find AVATAR Type WAVE fit.";
    for (float size : {13.0f, 16.0f, 27.0f})
    {
        Reference const reference(kRobotoFile, size);
        ASSERT_TRUE(reference.Loaded());
        TextLayoutStyle style;
        style.font = service->GetFont(u8"Roboto", size);
        style.size = size;
        ASSERT_NE(style.font, nullptr);
        double const full = reference.Width(text);
        for (double fraction : {0.0, 0.23, 0.41, 0.77})
        {
            SCOPED_TRACE("size " + std::to_string(size) + ", width " + std::to_string(fraction));
            style.maxWidth = static_cast<float>(full * fraction);
            TextLayout const layout = LayOutText(TextDocument::Plain(View(text.c_str())), style);
            std::vector<ReferenceLine> const expected = ReferenceLines(reference, text, style.maxWidth);
            ASSERT_EQ(layout.lines.Size(), expected.size());
            if (fraction > 0.0)
            {
                EXPECT_GT(expected.size(), 1u);
            }
            std::size_t start = 0;
            for (std::size_t index = 0; index < expected.size(); ++index)
            {
                LaidOutLine const& line = layout.lines[index];
                SCOPED_TRACE("line " + std::to_string(index) + ": " + text.substr(start, expected[index].length));
                EXPECT_EQ(line.start, start);
                EXPECT_EQ(line.end, start + expected[index].length);
                EXPECT_NEAR(line.width, expected[index].width, 1e-3);
                EXPECT_NEAR(line.height, reference.lineHeight, 1e-3);
                EXPECT_NEAR(line.top, index * reference.lineHeight, 1e-3);
                EXPECT_NEAR(line.baseline, line.top + reference.ascent, 1e-3);
                start += expected[index].length;
            }
            EXPECT_NEAR(layout.size.y, expected.size() * reference.lineHeight, 1e-3);
        }
    }
}

TEST(TextLayoutHarfBuzzReference, LongWordsBreakBetweenCharactersByTheShapedPrefixes)
{
    fonts::TrueTypeFontService* const service = foundation::gui::testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts (fonts-roboto-unhinted, fonts-dejavu-core, fonts-droid-fallback) are missing";
    std::string const text = "Pneumonoultramicroscopic silicovolcanoconiosis, WAVE AVATAR   office affluent ok";
    float const size = 17.0f;
    Reference const reference(kRobotoFile, size);
    ASSERT_TRUE(reference.Loaded());
    TextLayoutStyle style;
    style.font = service->GetFont(u8"Roboto", size);
    style.size = size;
    style.breakWords = true;
    ASSERT_NE(style.font, nullptr);
    // From narrower than one letter to wider than the longest word.
    for (float width : {4.0f, 23.5f, 41.0f, 66.6f, 97.0f, 150.0f, 260.0f})
    {
        SCOPED_TRACE("width " + std::to_string(width));
        style.maxWidth = width;
        TextLayout const layout = LayOutText(TextDocument::Plain(View(text.c_str())), style);
        std::vector<ReferenceLine> const expected = ReferenceLines(reference, text, width, true);
        ASSERT_EQ(layout.lines.Size(), expected.size());
        std::size_t start = 0;
        for (std::size_t index = 0; index < expected.size(); ++index)
        {
            SCOPED_TRACE("line " + std::to_string(index) + ": " + text.substr(start, expected[index].length));
            EXPECT_EQ(layout.lines[index].start, start);
            EXPECT_EQ(layout.lines[index].end, start + expected[index].length);
            EXPECT_NEAR(layout.lines[index].width, expected[index].width, 1e-3);
            start += expected[index].length;
        }
    }
}

TEST(TextLayoutHarfBuzzReference, GlyphPensAndCaretsFollowTheShapedAdvances)
{
    fonts::TrueTypeFontService* const service = foundation::gui::testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts (fonts-roboto-unhinted, fonts-dejavu-core, fonts-droid-fallback) are missing";
    float const size = 21.0f;
    Reference const reference(kRobotoFile, size);
    ASSERT_TRUE(reference.Loaded());
    TextLayoutStyle style;
    style.font = service->GetFont(u8"Roboto", size);
    style.size = size;
    ASSERT_NE(style.font, nullptr);
    std::string const words[] = {"AVATAR", "office", "Type", "fjord"};
    std::string text;
    for (std::string const& word : words)
        text += (text.empty() ? "" : " ") + word;
    TextLayout const layout = LayOutText(TextDocument::Plain(View(text.c_str())), style);
    ASSERT_EQ(layout.lines.Size(), 1u);
    // Each word starts where the shaped text before it ends; its glyphs
    // stand at HarfBuzz's pens from there, on the baseline.
    std::size_t offset = 0;
    for (std::string const& word : words)
    {
        SCOPED_TRACE(word);
        double wordX = 0.0;
        for (ReferencePiece const& piece : ReferencePieces(reference, text.substr(0, offset)))
            wordX += piece.width;
        bool const last = offset + word.size() == text.size();
        // The piece is the word and the space after it, the space its last
        // glyph.
        std::vector<double> const pens = reference.Pens(last ? word : word + " ");
        double const wordEnd = last ? pens.back() : pens[pens.size() - 2];
        EXPECT_NEAR(layout.CaretX(offset, false), wordX, 1e-3);
        EXPECT_NEAR(layout.CaretX(offset + word.size(), true), wordX + wordEnd, 1e-3);
        LaidOutGlyphs const* run = nullptr;
        for (LaidOutGlyphs const& candidate : layout.glyphRuns)
            if (candidate.start == offset)
                run = &candidate;
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(run->glyphs.Size() + 1, pens.size());
        for (core::u64 index = 0; index < run->glyphs.Size(); ++index)
        {
            EXPECT_NEAR(run->glyphs[index].x, wordX + pens[index], 1e-3);
            EXPECT_NEAR(run->glyphs[index].y, reference.ascent, 1e-3);
        }
        EXPECT_NEAR(run->width, pens.back(), 1e-3);
        offset += word.size() + 1;
    }
}

// Code points the primary face lacks are drawn by the fallback face; the
// line is as wide as each word shaped by HarfBuzz in the face that draws it.
TEST(TextLayoutHarfBuzzReference, FallbackFacesMeasureAsHarfBuzzInTheFaceThatDrawsEachWord)
{
    fonts::TrueTypeFontService* const service = foundation::gui::testing::TextTestFonts();
    if (service == nullptr)
        GTEST_SKIP() << "the test fonts (fonts-roboto-unhinted, fonts-dejavu-core, fonts-droid-fallback) are missing";
    float const size = 16.0f;
    Reference const roboto(kRobotoFile, size);
    Reference const droid("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", size);
    ASSERT_TRUE(roboto.Loaded());
    ASSERT_TRUE(droid.Loaded());
    TextLayoutStyle style;
    style.fontService = service;
    style.font = service->GetFont(u8"Roboto", size);
    style.family = core::String(u8"Roboto");
    style.fallbacks = core::String(u8"Droid");
    style.size = size;
    ASSERT_NE(style.font, nullptr);
    struct Word
    {
        char const* text;
        Reference const* face;
    };
    // The space after the ideographs stays with their face.
    Word const words[] = {{"ab ", &roboto}, {"\xE4\xB8\xAD\xE6\x96\x87 ", &droid}, {"Type", &roboto}};
    std::string text;
    double expected = 0.0;
    for (Word const& word : words)
    {
        text += word.text;
        expected += word.face->Width(word.text);
    }
    TextLayout const layout = LayOutText(TextDocument::Plain(View(text.c_str())), style);
    ASSERT_EQ(layout.lines.Size(), 1u);
    EXPECT_NEAR(layout.lines[0].width, expected, 1e-3);
    // Ascent, descent and gap are each the larger of the two faces'.
    EXPECT_NEAR(layout.lines[0].height,
                std::max(roboto.ascent, droid.ascent) + std::max(roboto.descent, droid.descent) +
                    std::max(roboto.gap, droid.gap),
                1e-3);
    EXPECT_NEAR(layout.lines[0].baseline, std::max(roboto.ascent, droid.ascent), 1e-3);
}

} // namespace
