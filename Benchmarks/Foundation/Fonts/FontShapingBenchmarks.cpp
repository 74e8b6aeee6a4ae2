// Shaping a paragraph through the engine's HarfBuzz shaper beside calling
// hb_shape directly on the same text and font: a 1,000-code-point Latin
// paragraph in Roboto and a 200-code-point Arabic line in DejaVu Sans. The
// peer keeps one buffer and one font, as a caller of HarfBuzz would, and reads
// every glyph's id, cluster and advance; the engine decodes the UTF-8,
// itemises by font and script and fills its glyph records. No bidi resolver is
// installed, so both sides shape each text as one run.

#include "Foundation/Fonts/HarfBuzz/HarfBuzzTextShaper.h"
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"
#include "PeerRatio.h"

#include <fstream>
#include <harfbuzz/hb.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using namespace foundation;

constexpr int kRepetitions = 5;

// Owns everything both sides of a case borrow: the engine's request views the text, and HarfBuzz
// reads bytes in place. The samples are function statics, so these buffers outlive each benchmark
// that points into them.
struct Sample
{
    char const* path;
    std::string text;
    std::vector<std::uint8_t> bytes;
    fonts::TrueTypeFont font;
    bool ready = false;

    Sample(char const* fontPath, std::string body) : path(fontPath), text(std::move(body))
    {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        core::Array<core::u8> data;
        for (std::uint8_t byte : bytes)
            data.PushBack(byte);
        // An unreadable file gives empty bytes, which leaves ready false without calling
        // Initialize. The bytes themselves are kept, because the font received its own copy.
        ready = !bytes.empty() && font.Initialize(std::move(data), 24.0f) == core::ErrorCode::Ok;
    }
};

// Appends whole units until the count is reached, so a total that is no multiple overshoots: units
// of 10 for a total of 25 give 30. The caller states the unit's length because size() counts UTF-8
// bytes, not code points. That length must not be zero, or the loop would not end.
std::string Repeat(std::string const& unit, std::size_t codepointsPerUnit, std::size_t codepoints)
{
    std::string out;
    for (std::size_t count = 0; count < codepoints; count += codepointsPerUnit)
        out += unit;
    return out;
}

Sample& Latin()
{
    // 50 code points a sentence, 20 sentences.
    static Sample sample("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
                         Repeat("The quick brown fox jumps over the lazy dog offi. ", 50, 1000));
    return sample;
}

// Each unit is 8 Arabic letters of two bytes and 2 spaces, 18 bytes in UTF-8, so the 200 code
// points take 360 bytes.
Sample& Arabic()
{
    // 10 code points a word with its space, 20 words.
    static Sample sample("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                         Repeat("\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 ", 10, 200));
    return sample;
}

void Engine(benchmark::State& state, Sample& sample)
{
    if (!sample.ready)
    {
        state.SkipWithError("test font missing");
        return;
    }
    // The shaper and the glyph array live across passes, matching the buffer and vector the peer
    // keeps.
    fonts::HarfBuzzTextShaper shaper;
    // The request's span points into this array, so it has to stay alive for as long as the
    // request is used.
    fonts::IFont* const list[] = {&sample.font};
    fonts::ShapeRequest request;
    // Views the sample's text without copying it. The cast relies on the string holding UTF-8.
    request.text =
        core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(sample.text.data()), sample.text.size());
    request.fonts = core::Span<fonts::IFont* const>(list, 1);
    core::Array<fonts::GlyphPosition> glyphs;
    for (auto _ : state)
    {
        core::Result<float, core::ErrorCode> const width = shaper.Shape(request, glyphs);
        benchmark::DoNotOptimize(width.Value());
        benchmark::DoNotOptimize(glyphs.Data());
    }
    // Reported by both sides, so a differing glyph count shows that the two did not shape the text
    // alike.
    state.counters["glyphs"] = static_cast<double>(glyphs.Size());
}

void Peer(benchmark::State& state, Sample& sample)
{
    if (!sample.ready)
    {
        state.SkipWithError("test font missing");
        return;
    }
    // Read-only mode makes the blob refer to the sample's bytes instead of copying them, so they
    // must neither move nor change until it is destroyed. No destroy callback is passed, as the
    // sample keeps ownership.
    hb_blob_t* blob =
        hb_blob_create(reinterpret_cast<char const*>(sample.bytes.data()), static_cast<unsigned>(sample.bytes.size()),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    struct Glyph
    {
        unsigned id;
        unsigned cluster;
        float advance;
    };
    std::vector<Glyph> glyphs;
    // A new HarfBuzz font reports positions in font units, since its scale defaults to the face's
    // units per em. This factor, taken from the engine's font, converts each advance.
    float const scale = sample.font.Metrics().scale;
    for (auto _ : state)
    {
        // Empties the buffer but keeps it for reuse. It also resets direction, script and
        // language, which is why they are guessed again on each pass.
        hb_buffer_clear_contents(buffer);
        // Offset 0 and length -1 take the whole text as the item to shape.
        hb_buffer_add_utf8(buffer, sample.text.data(), static_cast<int>(sample.text.size()), 0, -1);
        // Has to run after the text is added, because it derives the script and direction from it,
        // and before hb_shape, which needs them to join Arabic letters and order the glyphs.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        // After shaping, the field called codepoint holds a glyph id, and cluster is a byte offset
        // into the UTF-8 text. Both arrays belong to the buffer and are valid only until it is
        // next changed.
        hb_glyph_info_t const* infos = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t const* positions = hb_buffer_get_glyph_positions(buffer, &count);
        // Keeps the vector's capacity, so later passes over the same text do not allocate here.
        glyphs.clear();
        float pen = 0.0f;
        for (unsigned index = 0; index < count; ++index)
        {
            glyphs.push_back(Glyph{infos[index].codepoint, infos[index].cluster,
                                   static_cast<float>(positions[index].x_advance) * scale});
            pen += glyphs.back().advance;
        }
        benchmark::DoNotOptimize(pen);
        benchmark::DoNotOptimize(glyphs.data());
    }
    state.counters["glyphs"] = static_cast<double>(glyphs.size());
    // HarfBuzz objects are reference counted: the font holds its face and the face its blob. Each
    // call here drops the reference its create call returned.
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

// The wrappers bind a sample to a side, since BENCHMARK takes a function whose one parameter is
// the state. The sample is loaded on first use, before the timed loop starts.
void LatinParagraph_Quoravel(benchmark::State& state)
{
    Engine(state, Latin());
}

void LatinParagraph_HarfBuzz(benchmark::State& state)
{
    Peer(state, Latin());
}

void ArabicLine_Quoravel(benchmark::State& state)
{
    Engine(state, Arabic());
}

void ArabicLine_HarfBuzz(benchmark::State& state)
{
    Peer(state, Arabic());
}

BENCHMARK(LatinParagraph_Quoravel)
    ->Name("LatinParagraph/Quoravel")
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(LatinParagraph_HarfBuzz)
    ->Name("LatinParagraph/HarfBuzz")
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(ArabicLine_Quoravel)->Name("ArabicLine/Quoravel")->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(ArabicLine_HarfBuzz)->Name("ArabicLine/HarfBuzz")->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
