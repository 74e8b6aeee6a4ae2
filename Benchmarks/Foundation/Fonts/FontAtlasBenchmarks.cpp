// Baking a coverage atlas beside stb_truetype's own packing of the same range
// into the same atlas (Roboto at 32 pixels, code points 32 to 255, 1024 x
// 1024, padding 2, 2 x 2 oversampling), and glyph quads for 10,000 glyphs
// beside stbtt_GetPackedQuad over the records stb packed.

#include "Foundation/Fonts/TrueType/TrueTypeFont.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontAtlas.h"
#include "PeerRatio.h"

#include <fstream>
#include <iterator>
#include <stb/stb_truetype.h>
#include <vector>

namespace
{

using namespace foundation;

constexpr int kRepetitions = 5;
constexpr int kQuads = 10000;

// Holds the font twice: the raw bytes stay here for stb, which reads them on each pack, and a copy
// is moved into the engine's font.
struct Roboto
{
    std::vector<std::uint8_t> bytes;
    fonts::TrueTypeFont font;
    bool ready = false;

    Roboto()
    {
        std::ifstream file("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        core::Array<core::u8> data;
        for (std::uint8_t byte : bytes)
            data.PushBack(byte);
        // A file that cannot be opened leaves bytes empty, and the test order then keeps
        // Initialize from being called at all. The 32 pixels match the size given to stb below.
        ready = !bytes.empty() && font.Initialize(std::move(data), 32.0f) == core::ErrorCode::Ok;
    }
};

// Loaded on the first call and shared by all four cases, so reading and parsing the file stays out
// of the timed loops.
Roboto& Shared()
{
    static Roboto roboto;
    return roboto;
}

void Bake_Quoravel(benchmark::State& state)
{
    Roboto& roboto = Shared();
    if (!roboto.ready)
        return state.SkipWithError("Roboto-Regular.ttf missing");
    fonts::FontLoadOptions const options = fonts::FontLoadOptions::ExtendedLatin();
    for (auto _ : state)
    {
        // Constructed and destroyed inside the loop, so allocating and freeing the atlas counts,
        // as it does for the vectors in the stb case.
        fonts::TrueTypeFontAtlas atlas;
        core::ErrorCode const status = atlas.Create(roboto.font, options, {});
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(atlas.PixelData().Data());
    }
}

void Bake_Stb(benchmark::State& state)
{
    Roboto& roboto = Shared();
    if (!roboto.ready)
        return state.SkipWithError("Roboto-Regular.ttf missing");
    for (auto _ : state)
    {
        std::vector<unsigned char> pixels(1024 * 1024);
        // One record for each code point from 32 to 255: 255 - 32 + 1 = 224. The pack call's count
        // has to agree with this size, because stb writes that many records.
        std::vector<stbtt_packedchar> packed(224);
        stbtt_pack_context context;
        // Stride 0 means rows are tightly packed, which fits the 1024 * 1024 one-byte pixels; 2 is
        // the padding between glyphs.
        stbtt_PackBegin(&context, pixels.data(), 1024, 1024, 0, 2, nullptr);
        // Has to come before the range is packed, since it affects only the ranges packed after
        // it.
        stbtt_PackSetOversampling(&context, 2, 2);
        int const done = stbtt_PackFontRange(&context, roboto.bytes.data(), 0, 32.0f, 32, 224, packed.data());
        stbtt_PackEnd(&context);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void Quads_Quoravel(benchmark::State& state)
{
    Roboto& roboto = Shared();
    if (!roboto.ready)
        return state.SkipWithError("Roboto-Regular.ttf missing");
    fonts::TrueTypeFontAtlas atlas;
    atlas.Create(roboto.font, fonts::FontLoadOptions::ExtendedLatin(), {});
    std::vector<int> glyphs;
    // Cycles through code points 33 to 126, the visible ASCII characters: index 93 gives 126 and
    // index 94 starts again at 33. Glyphs are looked up here, so the timed loop measures quads
    // alone.
    for (int index = 0; index < kQuads; ++index)
        glyphs.push_back(atlas.GlyphFor(33 + index % 94));
    for (auto _ : state)
    {
        float pen = 0.0f;
        fonts::GlyphQuad quad;
        float sum = 0.0f;
        for (int glyph : glyphs)
        {
            atlas.GetGlyphQuad(glyph, pen, 0.0f, quad);
            // Adding up one field of each quad gives the results a use, so the compiler cannot
            // drop the calls.
            sum += quad.s0;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(pen);
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void Quads_Stb(benchmark::State& state)
{
    Roboto& roboto = Shared();
    if (!roboto.ready)
        return state.SkipWithError("Roboto-Regular.ttf missing");
    std::vector<unsigned char> pixels(1024 * 1024);
    std::vector<stbtt_packedchar> packed(224);
    stbtt_pack_context context;
    stbtt_PackBegin(&context, pixels.data(), 1024, 1024, 0, 2, nullptr);
    stbtt_PackSetOversampling(&context, 2, 2);
    stbtt_PackFontRange(&context, roboto.bytes.data(), 0, 32.0f, 32, 224, packed.data());
    stbtt_PackEnd(&context);
    std::vector<int> indices;
    // Record 0 belongs to code point 32, so records 1 to 94 are code points 33 to 126, the same
    // characters in the same order as in the engine's case.
    for (int index = 0; index < kQuads; ++index)
        indices.push_back(1 + index % 94);
    for (auto _ : state)
    {
        float x = 0.0f;
        float y = 0.0f;
        stbtt_aligned_quad quad;
        float sum = 0.0f;
        for (int index : indices)
        {
            // Moves x on by the glyph's advance, so the quads form one long line. The last
            // argument, 0, leaves positions unrounded instead of snapping them to whole pixels.
            stbtt_GetPackedQuad(packed.data(), 1024, 1024, index, &x, &y, &quad, 0);
            sum += quad.s0;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

// With five repetitions the report shows the aggregates, such as the median, in place of each run,
// which dampens noise from a single one.
BENCHMARK(Bake_Quoravel)
    ->Name("BakeExtendedLatin/Quoravel")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(Bake_Stb)
    ->Name("BakeExtendedLatin/Stb")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(Quads_Quoravel)->Name("GlyphQuads/Quoravel")->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(Quads_Stb)->Name("GlyphQuads/Stb")->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
