// GUI text beside its Debian peers: grapheme and word boundaries over mixed
// scripts beside ICU's break iterators, markup parsing beside Pango's markup
// reader on the same text in Pango markup, and paragraph layout beside a
// PangoLayout on the FreeType font map, both in Roboto at 16 pixels and
// wrapped at 400. Mixed Hebrew and Latin in DejaVu Sans, three lines with an
// ellipsis on the last, beside the same PangoLayout, with the caret, hit and
// range queries over it; the text object's layout cache beside a build.

#include "Foundation/Fonts/Bidi/BidiAlgorithm.h"
#include "Foundation/Fonts/HarfBuzz/HarfBuzzShaping.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Gui/Text/TextLayout.h"
#include "Foundation/Gui/Text/TextSegmentation.h"
#include "PeerRatio.h"

#include <pango/pangoft2.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// An absolute path, used only by the engine's font service. The Pango cases look their font up by
// family name instead.
char const* const kRobotoPath = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
char const* const kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Views the bytes without copying. Passing one of the path constants creates a temporary
// std::string that lives to the end of the full expression, so such a view may be used as a call
// argument but not stored.
core::StringView ViewOf(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// Latin with combining marks, Greek, Cyrillic, Arabic, Devanagari, CJK,
// emoji sequences and flags, repeated to 64 KB.
std::string const& MixedText()
{
    // Built once on first use, so the engine and ICU cases walk the very same bytes.
    static std::string const text = [] {
        // A \x escape takes in all hex digits that follow it, so a letter from a to f or a digit
        // right after one needs a string break. The closing CR LF is one grapheme under Unicode's
        // rules, though it is two code points.
        std::string const sample = "The caf\xC3\xA9 na\xC3\xAFve e\xCC\x81t\xC3\xA9, "
                                   "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC \xCF\x83\xCE\xBF\xCF\x85 "
                                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                                   "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
                                   "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 "
                                   "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x80\x82 "
                                   "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD "
                                   "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA!\r\n";
        std::string out;
        // Adds whole copies only and stops before passing 65,536 bytes, so the text never ends
        // inside a code point or a sequence.
        while (out.size() + sample.size() <= 64 * 1024)
            out += sample;
        return out;
    }();
    return text;
}

void NextGrapheme_Quoravel(benchmark::State& state)
{
    core::StringView const text = ViewOf(MixedText());
    for (auto _ : state)
    {
        core::u64 count = 0;
        // Each step feeds the returned offset back in and ends at the text size, so the count
        // includes the boundary at the end but not the one at 0. The loop relies on each call
        // moving forward.
        for (core::u64 position = 0; position < text.Size(); position = NextGrapheme(text, position))
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.Size()));
}
BENCHMARK(NextGrapheme_Quoravel)->Name("NextGrapheme/Quoravel")->Unit(benchmark::kMicrosecond);

// ICU walks the same UTF-8 bytes in place through a UText.
void IcuBoundaries(benchmark::State& state, UBreakIteratorType type)
{
    // ICU functions return at once when the status already holds a failure, so the single check
    // after the three calls covers them all.
    std::string const& text = MixedText();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    // Opened with no text; the UText is attached by the next call.
    UBreakIterator* iterator = ubrk_open(type, "en", nullptr, 0, &status);
    ubrk_setUText(iterator, utext, &status);
    if (U_FAILURE(status))
    {
        state.SkipWithError("ICU break iterator did not open");
        return;
    }
    for (auto _ : state)
    {
        core::u64 count = 0;
        // Asks for the first boundary after a given offset, the same question the engine's
        // functions answer, instead of stepping with the iterator's own next. Offsets are native
        // UTF-8 byte positions. The end of the text is the last boundary returned before
        // UBRK_DONE, so the count covers the same span as the engine's.
        for (int32_t position = ubrk_following(iterator, 0); position != UBRK_DONE;
             position = ubrk_following(iterator, position))
            ++count;
        benchmark::DoNotOptimize(count);
    }
    // The iterator refers to the UText, so it is closed first.
    ubrk_close(iterator);
    utext_close(utext);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void NextGrapheme_Icu(benchmark::State& state)
{
    IcuBoundaries(state, UBRK_CHARACTER);
}
BENCHMARK(NextGrapheme_Icu)->Name("NextGrapheme/ICU")->Unit(benchmark::kMicrosecond);

void NextWordBoundary_Quoravel(benchmark::State& state)
{
    core::StringView const text = ViewOf(MixedText());
    for (auto _ : state)
    {
        core::u64 count = 0;
        // Same walk as for graphemes: from 0 until the offset reaches the size, counting the final
        // boundary and leaving out the one at the start.
        for (core::u64 position = 0; position < text.Size(); position = NextWordBoundary(text, position))
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.Size()));
}
BENCHMARK(NextWordBoundary_Quoravel)->Name("NextWordBoundary/Quoravel")->Unit(benchmark::kMicrosecond);

void NextWordBoundary_Icu(benchmark::State& state)
{
    // ICU's word boundaries also fall around spaces and punctuation, so the count is higher than
    // the number of words.
    IcuBoundaries(state, UBRK_WORD);
}
BENCHMARK(NextWordBoundary_Icu)->Name("NextWordBoundary/ICU")->Unit(benchmark::kMicrosecond);

// The same 10 KB of styled text in both markups.
struct MarkupPair
{
    std::string engine;
    std::string pango;
};

MarkupPair const& Markup()
{
    static MarkupPair const pair = [] {
        MarkupPair out;
        // The engine's length alone ends the loop, and both strings gain one piece per round. They
        // therefore hold the same number of pieces, while the Pango text is longer in bytes
        // because its tags are longer.
        while (out.engine.size() < 10 * 1024)
        {
            // The doubled brackets stand for literal ones here; Pango's text has them single, as
            // they mean nothing in its markup.
            out.engine += "Plain words [b]bold[/b] and [i]italic [u]underlined[/u][/i], "
                          "[color=#ff8000]orange[/color] [size=20]large[/size] text, "
                          "[font=Roboto]a face[/font] and [[brackets]]. ";
            // Pango's numeric size is in 1024ths of a point, so 20 × 1024 = 20480 stands beside
            // the engine's size of 20. Change the two together.
            out.pango += "Plain words <b>bold</b> and <i>italic <u>underlined</u></i>, "
                         "<span foreground=\"#ff8000\">orange</span> <span size=\"20480\">large</span> text, "
                         "<span font_family=\"Roboto\">a face</span> and [brackets]. ";
        }
        return out;
    }();
    return pair;
}

void ParseMarkup_Quoravel(benchmark::State& state)
{
    core::StringView const source = ViewOf(Markup().engine);
    for (auto _ : state)
    {
        // The document is made and destroyed within the iteration, so freeing it is timed, as it
        // is for Pango.
        TextDocument document = detail::TextMarkupParser(source, nullptr).Parse();
        benchmark::DoNotOptimize(document.runs.Size());
    }
    // Bytes are those of this side's own source. The two markups differ in length, so the times,
    // not the byte rates, compare the same work.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.Size()));
}
BENCHMARK(ParseMarkup_Quoravel)->Name("ParseMarkup/Quoravel")->Unit(benchmark::kMicrosecond);

void ParseMarkup_Pango(benchmark::State& state)
{
    std::string const& source = Markup().pango;
    for (auto _ : state)
    {
        PangoAttrList* attributes = nullptr;
        char* text = nullptr;
        // The 0 means that no character marks an accelerator, and no accelerator or error details
        // are asked for. On failure the attribute list and the text are not handed over, so the
        // early return has nothing to release.
        if (!pango_parse_markup(source.data(), static_cast<int>(source.size()), 0, &attributes, &text, nullptr,
                                nullptr))
        {
            state.SkipWithError("Pango refused the markup");
            return;
        }
        benchmark::DoNotOptimize(text);
        // A successful parse gives the caller both the list and the text. They are released in
        // every iteration, or memory would grow with the iteration count.
        pango_attr_list_unref(attributes);
        g_free(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(ParseMarkup_Pango)->Name("ParseMarkup/Pango")->Unit(benchmark::kMicrosecond);

std::string const& Paragraph()
{
    static std::string const text = [] {
        std::string const words[] = {"layout", "of", "a", "paragraph", "wraps", "greedily", "at", "the",
                                     "width", "while", "kerning", "pairs", "like", "AV", "and", "To", "stay"};
        std::string out;
        for (std::size_t i = 0; out.size() < 2000; ++i)
        {
            // 7 and 17 share no factor, so 17 steps visit each word once, in scattered order:
            // layout, the, and, wraps, and so on.
            out += words[(i * 7) % 17];
            out += ' ';
        }
        // The loop stops at or just past 2,000 bytes, and this cuts the excess. The words are
        // plain ASCII, so the cut cannot split a character, though it may split a word.
        out.resize(2000);
        return out;
    }();
    return text;
}

// Roboto whose ascender-to-descender span is 16 pixels; null when missing.
fonts::TrueTypeFontService* ParagraphFonts()
{
    // The result is kept for the whole run, a failure included: after one failed load later calls
    // return null without trying again. A loaded service is never deleted, so fonts taken from it
    // stay usable until the process ends.
    static fonts::TrueTypeFontService* service = [] {
        fonts::HarfBuzzShaping::Install();
        auto* made = new fonts::TrueTypeFontService(core::DefaultAllocator(), nullptr);
        fonts::FontLoadOptions options = fonts::FontLoadOptions::Default();
        options.pixelHeight = 16.0f;
        // The temporary string behind the path view lives until this call returns.
        if (made->LoadFont(u8"Roboto", ViewOf(kRobotoPath), options) != core::ErrorCode::Ok)
        {
            delete made;
            // The cast gives both returns of the lambda the same type; a bare nullptr would make
            // the deduced types differ and not compile.
            return static_cast<fonts::TrueTypeFontService*>(nullptr);
        }
        return made;
    }();
    return service;
}

void LayOutParagraph_Quoravel(benchmark::State& state)
{
    fonts::TrueTypeFontService* const service = ParagraphFonts();
    // Without the font the case reports an error and does no layout, and the other cases still
    // run.
    if (service == nullptr)
    {
        state.SkipWithError("Roboto is not installed");
        return;
    }
    // The style asks for the name and height the font was loaded with. Style and document are made
    // before the loop, so only layout is timed.
    TextLayoutStyle style;
    style.fontService = service;
    style.font = service->GetFont(u8"Roboto", 16.0f);
    style.maxWidth = 400.0f;
    TextDocument const document = TextDocument::Plain(ViewOf(Paragraph()));
    // Declared outside the loop so that the last line count can be reported afterwards.
    std::size_t lines = 0;
    for (auto _ : state)
    {
        TextLayout layout = LayOutText(document, style);
        lines = layout.lines.Size();
        benchmark::DoNotOptimize(lines);
    }
    // Reported on both sides, so a reader can see whether the two wrap the paragraph into a
    // similar number of lines.
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(LayOutParagraph_Quoravel)->Name("LayOutParagraph/Quoravel")->Unit(benchmark::kMicrosecond);

void LayOutParagraph_Pango(benchmark::State& state)
{
    // The engine's service is needed here too: the em size given to Pango is derived from its font
    // metrics.
    fonts::TrueTypeFontService* const service = ParagraphFonts();
    if (service == nullptr)
    {
        state.SkipWithError("Roboto is not installed");
        return;
    }
    // Pango sizes the em, the engine the ascender-to-descender span: the
    // peer gets the engine's em (Roboto has 2048 units to the em), so both
    // lay out glyphs of one size.
    double const em = service->GetFont(u8"Roboto", 16.0f)->font->Metrics().scale * 2048.0;
    PangoFontMap* map = pango_ft2_font_map_new();
    // 72 dots an inch: Pango's points are then pixels.
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), 72.0, 72.0);
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* font = pango_font_description_from_string("Roboto");
    // An absolute size is in Pango units, 1,024 to the pixel, hence the factor. A scale of 1/128
    // pixel per unit, for instance, gives an em of 16 pixels and a size of 16,384.
    pango_font_description_set_absolute_size(font, em * PANGO_SCALE);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    // The width is in Pango units as well: 400 pixels are 409,600. Without the factor nearly every
    // word would get its own line.
    pango_layout_set_width(layout, 400 * PANGO_SCALE);
    // Breaks fall only between words, never inside one.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    std::string const& text = Paragraph();
    int lines = 0;
    for (auto _ : state)
    {
        // Setting the text drops the previous lines; asking for the line
        // count lays the paragraph out again.
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        lines = pango_layout_get_line_count(layout);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = lines;
    // Drops the references taken at creation, in reverse order. The font description is not a
    // GObject and has its own free function.
    g_object_unref(layout);
    pango_font_description_free(font);
    g_object_unref(context);
    g_object_unref(map);
}
BENCHMARK(LayOutParagraph_Pango)->Name("LayOutParagraph/Pango")->Unit(benchmark::kMicrosecond);

// 500 code points: English words and Hebrew words in turn.
std::string const& MixedParagraph()
{
    static std::string const text = [] {
        std::string const words[] = {"window", "\xD7\x97\xD7\x9C\xD7\x95\xD7\x9F", "text", "of",
                                     "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "both", "ways",
                                     "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", "reads", "well"};
        std::string out;
        std::size_t codePoints = 0;
        for (std::size_t i = 0; codePoints < 500; ++i)
        {
            // 3 and 10 share no factor, so ten steps use each word once. The order is indices 0,
            // 3, 6, 9, 2, 5, 8, 1, 4, 7: seven English words and then three Hebrew ones, so each
            // direction forms runs of several words.
            std::string const word = words[(i * 3) % 10] + " ";
            // Counts code points by skipping UTF-8 continuation bytes, whose top two bits are 10.
            // The byte 0xD7 masks to 0xC0 and counts; 0x97 masks to 0x80 and does not.
            for (char c : word)
                codePoints += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
            out += word;
        }
        // The last word may overshoot 500. Each round removes the trailing continuation bytes and
        // then the lead byte, that is one whole code point, so the text stays valid UTF-8.
        while (codePoints > 500)
        {
            while ((static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
                out.pop_back();
            out.pop_back();
            --codePoints;
        }
        return out;
    }();
    return text;
}

// DejaVu Sans whose ascender-to-descender span is 16 pixels, with the
// bidirectional resolver; null when missing.
fonts::TrueTypeFontService* MixedFonts()
{
    // Kept for the whole run, like the Roboto service, with a failed load remembered as null.
    // Shaping is installed here as well, since a filtered run may never reach the Roboto cases.
    static fonts::TrueTypeFontService* service = [] {
        fonts::HarfBuzzShaping::Install();
        fonts::BidiAlgorithm::Install();
        auto* made = new fonts::TrueTypeFontService(core::DefaultAllocator(), nullptr);
        fonts::FontLoadOptions options = fonts::FontLoadOptions::Default();
        options.pixelHeight = 16.0f;
        if (made->LoadFont(u8"DejaVu Sans", ViewOf(kDejaVuPath), options) != core::ErrorCode::Ok)
        {
            delete made;
            return static_cast<fonts::TrueTypeFontService*>(nullptr);
        }
        return made;
    }();
    return service;
}

// The style stores a pointer to the service, so the service must outlive it; the one from
// MixedFonts does.
TextLayoutStyle MixedStyle(fonts::TrueTypeFontService& service)
{
    TextLayoutStyle style;
    style.fontService = &service;
    style.font = service.GetFont(u8"DejaVu Sans", 16.0f);
    style.family = core::String(u8"DejaVu Sans");
    style.maxWidth = 400.0f;
    // The limit of three lines, the ellipsis and the width of 400 have to agree with the
    // MixedPango constructor and with TextLayoutAt, or the cases would lay out different things.
    style.maxLines = 3;
    style.overflow = TextOverflow::Ellipsis;
    style.direction.mode = 0;
    return style;
}

// The same paragraph in Pango, sized to the engine's em as above.
struct MixedPango
{
    // The four objects belong to this struct: the constructor makes them and the destructor
    // releases them.
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    PangoFontDescription* font = nullptr;
    PangoLayout* layout = nullptr;

    // All set-up that does not depend on the text happens here, outside the timed loops. The
    // service serves only to find the em size and is not kept.
    explicit MixedPango(fonts::TrueTypeFontService& service)
    {
        double const em = service.GetFont(u8"DejaVu Sans", 16.0f)->font->Metrics().scale * 2048.0;
        map = pango_ft2_font_map_new();
        pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), 72.0, 72.0);
        context = pango_font_map_create_context(map);
        font = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(font, em * PANGO_SCALE);
        layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, 400 * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        // A negative height is a line limit.
        pango_layout_set_height(layout, -3);
        // The line limit takes effect only with an ellipsize mode set; without this call the
        // paragraph would run on past three lines.
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    ~MixedPango()
    {
        g_object_unref(layout);
        pango_font_description_free(font);
        g_object_unref(context);
        g_object_unref(map);
    }
    // A copy would hold the same pointers, and both destructors would then release them.
    MixedPango(MixedPango const&) = delete;
    MixedPango& operator=(MixedPango const&) = delete;

    // Only replaces the text. Pango lays out lazily, so the caller must follow with a query such
    // as the line count before any lines exist.
    void Lay()
    {
        std::string const& text = MixedParagraph();
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    }
};

void LayOutMixed_Quoravel(benchmark::State& state)
{
    fonts::TrueTypeFontService* const service = MixedFonts();
    if (service == nullptr)
    {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    // Style and document are prepared once; the loop times shaping, reordering, wrapping and the
    // ellipsis together.
    TextLayoutStyle const style = MixedStyle(*service);
    TextDocument const document = TextDocument::Plain(ViewOf(MixedParagraph()));
    std::size_t lines = 0;
    for (auto _ : state)
    {
        TextLayout layout = LayOutText(document, style);
        lines = layout.lines.Size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(LayOutMixed_Quoravel)->Name("LayOutMixed/Quoravel")->Unit(benchmark::kMicrosecond);

void LayOutMixed_Pango(benchmark::State& state)
{
    fonts::TrueTypeFontService* const service = MixedFonts();
    if (service == nullptr)
    {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    MixedPango pango(*service);
    int lines = 0;
    for (auto _ : state)
    {
        pango.Lay();
        // This query does the actual work of the iteration, since Lay leaves the layout without
        // lines.
        lines = pango_layout_get_line_count(pango.layout);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = lines;
}
BENCHMARK(LayOutMixed_Pango)->Name("LayOutMixed/Pango")->Unit(benchmark::kMicrosecond);

// Byte offsets of every code point on the kept lines, and the lines.
struct MixedQueries
{
    // Parallel arrays: offsets[i] lies on line lines[i], so both must grow together.
    std::vector<core::u64> offsets;
    std::vector<core::u64> lines;
};

MixedQueries QueriesOver(TextLayout const& layout)
{
    MixedQueries queries;
    std::string const& text = MixedParagraph();
    // Walks each line's half-open byte range and keeps the offsets at which a code point starts.
    // The test against the text size comes before the byte is read, so a line end beyond the
    // string cannot lead outside it.
    for (core::u64 line = 0; line < layout.lines.Size(); ++line)
        for (core::u64 offset = layout.lines[line].start; offset < layout.lines[line].end && offset < text.size();
             ++offset)
            if ((static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80)
            {
                queries.offsets.push_back(offset);
                queries.lines.push_back(line);
            }
    return queries;
}

// The laid-out paragraph, its caret places and, for the peer, the same
// paragraph laid out by Pango.
struct MixedSetup
{
    // Filled by Prepare, which must succeed before any member is used; pango stays null unless the
    // peer was asked for.
    TextLayout layout;
    MixedQueries queries;
    std::unique_ptr<MixedPango> pango;

    // On false the error has already been set on the state, and the caller only has to return
    // before its timed loop.
    bool Prepare(benchmark::State& state, bool withPango)
    {
        fonts::TrueTypeFontService* const service = MixedFonts();
        if (service == nullptr)
        {
            state.SkipWithError("DejaVu Sans is not installed");
            return false;
        }
        // The document and the style are temporaries that end with this statement, so the later
        // queries depend on the layout holding nothing that points into them.
        layout = LayOutText(TextDocument::Plain(ViewOf(MixedParagraph())), MixedStyle(*service));
        queries = QueriesOver(layout);
        if (withPango)
        {
            pango = std::make_unique<MixedPango>(*service);
            pango->Lay();
            // Makes Pango lay out now; otherwise the first timed query would pay for the whole
            // layout.
            pango_layout_get_line_count(pango->layout);
        }
        return true;
    }
};

void CaretX_Quoravel(benchmark::State& state)
{
    MixedSetup setup;
    if (!setup.Prepare(state, false))
        return;
    TextLayout const& layout = setup.layout;
    MixedQueries const& queries = setup.queries;
    for (auto _ : state)
    {
        float sum = 0.0f;
        // The line of each offset is passed in, so the engine does not search for it. Pango's
        // counterpart takes only the byte index and has to find the line itself.
        for (std::size_t i = 0; i < queries.offsets.size(); ++i)
            sum += layout.CaretXOnLine(queries.offsets[i], queries.lines[i], false);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["carets"] = static_cast<double>(queries.offsets.size());
}
BENCHMARK(CaretX_Quoravel)->Name("CaretX/Quoravel")->Unit(benchmark::kMicrosecond);

void CaretX_Pango(benchmark::State& state)
{
    MixedSetup setup;
    if (!setup.Prepare(state, true))
        return;
    MixedQueries const& queries = setup.queries;
    for (auto _ : state)
    {
        int sum = 0;
        // Pango also indexes its text by UTF-8 byte, and both sides hold the same string, so the
        // engine's offsets serve without conversion.
        for (core::u64 offset : queries.offsets)
        {
            PangoRectangle position;
            pango_layout_index_to_pos(setup.pango->layout, static_cast<int>(offset), &position);
            // x is in Pango units, not pixels. It only keeps the result in use and is not
            // comparable with the engine's sum.
            sum += position.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["carets"] = static_cast<double>(queries.offsets.size());
}
BENCHMARK(CaretX_Pango)->Name("CaretX/Pango")->Unit(benchmark::kMicrosecond);

// Points every 8 pixels along the middle of each kept line.
std::vector<core::Float2> MixedPoints(TextLayout const& layout)
{
    std::vector<core::Float2> points;
    // x runs from 0 to 392, which is 50 points a line and 150 for three lines. With a top of 16
    // and a height of 16, y is 24, well away from the neighbouring lines.
    for (LaidOutLine const& line : layout.lines)
        for (float x = 0.0f; x < 400.0f; x += 8.0f)
            points.emplace_back(x, line.top + line.height * 0.5f);
    return points;
}

void OffsetAt_Quoravel(benchmark::State& state)
{
    MixedSetup setup;
    if (!setup.Prepare(state, false))
        return;
    TextLayout const& layout = setup.layout;
    std::vector<core::Float2> const points = MixedPoints(layout);
    for (auto _ : state)
    {
        core::u64 sum = 0;
        for (core::Float2 const& point : points)
        {
            // Takes the second result of the query; its value is not used, and only the offset
            // enters the sum.
            bool upstream = false;
            sum += layout.OffsetAt(point, &upstream);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(OffsetAt_Quoravel)->Name("OffsetAt/Quoravel")->Unit(benchmark::kMicrosecond);

void OffsetAt_Pango(benchmark::State& state)
{
    MixedSetup setup;
    if (!setup.Prepare(state, true))
        return;
    // The points come from the engine's layout on this side too, so both are asked about the same
    // places.
    TextLayout const& layout = setup.layout;
    std::vector<core::Float2> const points = MixedPoints(layout);
    for (auto _ : state)
    {
        int sum = 0;
        for (core::Float2 const& point : points)
        {
            int index = 0;
            int trailing = 0;
            // Turns pixels into Pango units: x = 8 becomes 8,192.
            pango_layout_xy_to_index(setup.pango->layout, static_cast<int>(point.x * PANGO_SCALE),
                                     static_cast<int>(point.y * PANGO_SCALE), &index, &trailing);
            // Adding both outputs merely keeps them in use; the sum is not an offset.
            sum += index + trailing;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(OffsetAt_Pango)->Name("OffsetAt/Pango")->Unit(benchmark::kMicrosecond);

// Ranges of about ten code points stepping through each kept line.
std::vector<std::pair<core::u64, core::u64>> MixedRanges(MixedQueries const& queries)
{
    std::vector<std::pair<core::u64, core::u64>> ranges;
    // Ranges start every five code points, so neighbours overlap by half: 0 to 10, 5 to 15. The
    // end is exclusive, which makes ten code points each. Writing the bound as i + 10 avoids an
    // unsigned underflow, and fewer than eleven offsets give no range.
    for (std::size_t i = 0; i + 10 < queries.offsets.size(); i += 5)
        if (queries.lines[i] == queries.lines[i + 10])
            ranges.emplace_back(queries.offsets[i], queries.offsets[i + 10]);
    return ranges;
}

void RangeOnLine_Quoravel(benchmark::State& state)
{
    MixedSetup setup;
    if (!setup.Prepare(state, false))
        return;
    TextLayout const& layout = setup.layout;
    MixedQueries const& queries = setup.queries;
    std::vector<std::pair<core::u64, core::u64>> const ranges = MixedRanges(queries);
    // Reused from range to range. Its size is added after each call, so the count depends on it
    // holding that call's intervals only.
    core::Array<core::Float2> out;
    for (auto _ : state)
    {
        std::size_t intervals = 0;
        for (auto const& range : ranges)
        {
            // Finding the line is part of the timed work here, as it is for Pango below, which
            // must look up the line from the index.
            layout.RangeOnLine(range.first, range.second, layout.LineOf(range.first), out);
            intervals += out.Size();
        }
        benchmark::DoNotOptimize(intervals);
    }
    state.counters["ranges"] = static_cast<double>(ranges.size());
}
BENCHMARK(RangeOnLine_Quoravel)->Name("RangeOnLine/Quoravel")->Unit(benchmark::kMicrosecond);

void RangeOnLine_Pango(benchmark::State& state)
{
    MixedSetup setup;
    if (!setup.Prepare(state, true))
        return;
    MixedQueries const& queries = setup.queries;
    std::vector<std::pair<core::u64, core::u64>> const ranges = MixedRanges(queries);
    for (auto _ : state)
    {
        int intervals = 0;
        for (auto const& range : ranges)
        {
            int line = 0;
            int x = 0;
            // The 0 asks for the leading edge of the character. Only the line number is used
            // afterwards; x is discarded.
            pango_layout_index_to_line_x(setup.pango->layout, static_cast<int>(range.first), 0, &line, &x);
            // The line belongs to the layout and must not be freed. The read-only call suits a
            // line that is not going to be modified.
            PangoLayoutLine* laid = pango_layout_get_line_readonly(setup.pango->layout, line);
            int* xs = nullptr;
            int count = 0;
            // One logical range can cover several separate stretches on screen when directions
            // mix. count is the number of stretches, and xs holds two coordinates for each.
            pango_layout_line_get_x_ranges(laid, static_cast<int>(range.first), static_cast<int>(range.second), &xs,
                                           &count);
            intervals += count;
            // Pango allocates a new array on each call and leaves it to the caller, so it is freed
            // once per range.
            g_free(xs);
        }
        benchmark::DoNotOptimize(intervals);
    }
    state.counters["ranges"] = static_cast<double>(ranges.size());
}
BENCHMARK(RangeOnLine_Pango)->Name("RangeOnLine/Pango")->Unit(benchmark::kMicrosecond);

// A cache hit beside a build: three widths in turn always miss the two entries.
void TextLayoutAt(benchmark::State& state, bool hit)
{
    fonts::TrueTypeFontService* const service = MixedFonts();
    if (service == nullptr)
    {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    // Built and configured once with the same limits as MixedStyle, so the loop times LayoutAt
    // alone.
    gui::Text text(ViewOf(MixedParagraph()), service->GetFont(u8"DejaVu Sans", 16.0f), core::Color::White);
    text.SetFontService(service);
    text.SetWhiteSpace(TextWhiteSpace::Normal);
    text.SetMaxLines(3);
    text.SetOverflow(TextOverflow::Ellipsis);
    text.SetDirection(ParagraphDirection{0, false});
    // When a width comes round again, two others have been asked for in between, which is as many
    // as the cache holds. Fewer widths would turn the misses into hits.
    float const widths[] = {400.0f, 401.0f, 402.0f};
    std::size_t turn = 0;
    for (auto _ : state)
    {
        // turn advances only when hit is false, as the conditional evaluates just one branch. With
        // hit set, the first call at 400 has no layout to reuse and later ones repeat that width.
        TextLayout const& layout = text.LayoutAt(hit ? 400.0f : widths[turn++ % 3]);
        benchmark::DoNotOptimize(&layout);
    }
}
// The captured flag selects the mode, and Name replaces the generated name, so the cached case and
// the build share the part before the slash.
BENCHMARK_CAPTURE(TextLayoutAt, hit, true)->Name("TextLayoutAt/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TextLayoutAt, build, false)->Name("TextLayoutAt/Build")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
