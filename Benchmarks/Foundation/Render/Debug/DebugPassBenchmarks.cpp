// The debug pass's per-frame CPU work beside plain floors:
// - ScreenQuads: 2,000 screen texts of 24 characters, 500 rectangles and 500
//   lines turned into font-atlas quads, beside a loop writing the same six
//   vertices per glyph from a precomputed cell table with no command walk;
// - GatherGeometry: three lists of 10,000 line and 3,000 triangle vertices
//   each merged into the upload array, beside memcpy of the same bytes into
//   one buffer.
#include "Foundation/Render/Debug/DebugDrawPass.h"
#include "Foundation/Render/Debug/DebugFont.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace core = foundation::core;
namespace render = foundation::render;
namespace debug = foundation::render::debug;

namespace
{

constexpr int kTexts = 2000;
constexpr int kShapes = 500;
char const kLabel[] = "frame 12345 fps 59.9 ok!";
// Leaves out the terminating zero that sizeof counts: 25 - 1 = 24 characters.
constexpr core::u32 kLabelLength = sizeof(kLabel) - 1;

// Built on first use and shared by both screen cases, so the floor reads the very characters that
// the pass reads.
debug::DebugDraw& ScreenList()
{
    static debug::DebugDraw draw = []
    {
        debug::DebugDraw d;
        // Lays the texts on a grid of 40 columns and 50 rows, 30 apart across and 10 down; text 41
        // starts at (30, 10). The floor repeats this arithmetic, so a change here has to be made
        // there too.
        for (int i = 0; i < kTexts; ++i)
            d.DrawScreenText(float(i % 40) * 30.0f, float(i / 40) * 10.0f,
                             {reinterpret_cast<char8_t const*>(kLabel), kLabelLength}, core::Color{1, 1, 1, 1});
        for (int i = 0; i < kShapes; ++i)
        {
            d.DrawScreenRect(float(i), 5.0f, 10.0f, 4.0f, core::Color{0, 1, 0, 0.5f});
            d.DrawScreenLine(0.0f, float(i), 300.0f, float(i) + 20.0f, core::Color{1, 0, 0, 1}, 2.0f);
        }
        return d;
    }();
    return draw;
}

void ScreenQuads_Quoravel(benchmark::State& state)
{
    debug::DebugDraw const& draw = ScreenList();
    // Declared outside the loop and cleared in each iteration, so one array object serves the
    // whole run.
    core::Array<render::DebugTextVertex> out;
    for (auto _ : state)
    {
        out.Clear();
        render::BuildScreenQuads(draw, core::Float4x4::Identity(), 1280, 720, out);
        benchmark::DoNotOptimize(out.Data());
    }
    // Items are quads: 2,000 * 24 glyphs plus 1,000 shapes make 49,000 per iteration.
    state.SetItemsProcessed(state.iterations() * (kTexts * kLabelLength + 2 * kShapes));
}

// The floor: the same vertices from the same positions, with the glyph cells
// looked up in a table and no command kinds, alignment or range checks.
void ScreenQuads_Floor(benchmark::State& state)
{
    // Indexed directly by character code. Only codes 32 to 126 are filled in, so the label must
    // stay within printable ASCII.
    render::GlyphRect cells[128];
    for (int c = 32; c < 127; ++c)
        cells[c] = render::GlyphCell(core::u8(c));
    std::vector<render::DebugTextVertex> out;
    // Room for 49,000 quads of six vertices, 294,000 in all, so no push_back has to reallocate
    // during the timing.
    out.reserve(size_t(kTexts * kLabelLength + 2 * kShapes) * 6);
    core::u32 const white = debug::PackDebugColor(core::Color{1, 1, 1, 1});
    // The same bytes, read at run time as the pass reads them.
    core::u8 const* chars = ScreenList().TextChars().Data();
    for (auto _ : state)
    {
        out.clear();
        for (int i = 0; i < kTexts; ++i)
        {
            float pen = float(i % 40) * 30.0f;
            float const y = float(i / 40) * 10.0f;
            // Counts on the characters of all texts lying back to back in drawing order, with no
            // terminators: text 2 starts at byte 48.
            core::u8 const* text = chars + core::u32(i) * kLabelLength;
            for (core::u32 k = 0; k < kLabelLength; ++k, pen += 8.0f)
            {
                render::GlyphRect const& g = cells[text[k]];
                // Each glyph is an 8 by 8 square cut into two triangles along the diagonal from
                // (pen, y) to (pen + 8, y + 8). The two corners on that diagonal are written
                // twice, as there is no index buffer.
                out.push_back({{pen, y, 0}, {g.u0, g.v0}, white});
                out.push_back({{pen + 8, y, 0}, {g.u1, g.v0}, white});
                out.push_back({{pen + 8, y + 8, 0}, {g.u1, g.v1}, white});
                out.push_back({{pen, y, 0}, {g.u0, g.v0}, white});
                out.push_back({{pen + 8, y + 8, 0}, {g.u1, g.v1}, white});
                out.push_back({{pen, y + 8, 0}, {g.u0, g.v1}, white});
            }
        }
        // Stands in for the rectangles and lines by the number of writes alone: the six vertices
        // of a shape share one point and one colour.
        for (int i = 0; i < 2 * kShapes; ++i)
            for (int v = 0; v < 6; ++v)
                out.push_back({{float(i), 5.0f, 0}, {1.0f, 1.0f}, white});
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (kTexts * kLabelLength + 2 * kShapes));
}

// Two vertices per line and three per triangle give 10,000 and 3,000 vertices in each list.
constexpr int kLines = 5000;
constexpr int kTriangles = 1000;

struct GeometryLists
{
    debug::DebugDraw lists[3];

    GeometryLists()
    {
        for (debug::DebugDraw& list : lists)
        {
            // The last argument is true for every fourth line and, below, every second triangle:
            // 1,250 of the 5,000 lines and 500 of the 1,000 triangles.
            for (int i = 0; i < kLines; ++i)
                list.DrawLine({float(i), 0, 0}, {float(i), 1, 0}, core::Color{1, 1, 1, 1}, i % 4 == 0);
            for (int i = 0; i < kTriangles; ++i)
                list.DrawTriangle({0, 0, float(i)}, {1, 0, float(i)}, {0, 1, float(i)}, core::Color{1, 0, 0, 1},
                                  i % 2 == 0);
        }
    }
};

// The lists are filled on the first call, ahead of either timed loop, and both geometry cases then
// read the same ones.
GeometryLists& Lists()
{
    static GeometryLists lists;
    return lists;
}

void GatherGeometry_Quoravel(benchmark::State& state)
{
    GeometryLists& lists = Lists();
    debug::DebugDraw const* const three[3] = {&lists.lists[0], &lists.lists[1], &lists.lists[2]};
    core::Array<debug::DebugVertex> out;
    for (auto _ : state)
    {
        render::DebugGeometryGroups const groups = render::GatherDebugGeometry(three, out);
        benchmark::DoNotOptimize(groups);
        benchmark::DoNotOptimize(out.Data());
    }
    // Read after the loop, so the size is that of the last gather; the lists do not change, so it
    // holds for every iteration.
    state.SetBytesProcessed(state.iterations() * out.Size() * sizeof(debug::DebugVertex));
}

void GatherGeometry_Memcpy(benchmark::State& state)
{
    GeometryLists& lists = Lists();
    std::vector<debug::DebugVertex> out;
    size_t total = 0;
    // Sizes are summed and the buffer is allocated before timing, leaving only the copies in the
    // loop. Three lists of 13,000 vertices make 39,000.
    for (debug::DebugDraw const& list : lists.lists)
        total += list.LineVertices().Size() + list.OverlayLineVertices().Size() + list.TriVertices().Size() +
                 list.OverlayTriVertices().Size();
    out.resize(total);
    for (auto _ : state)
    {
        size_t at = 0;
        // Copies one list after another, with the four groups of each in turn. Groups of the same
        // kind from different lists are not brought together, so this measures the bare movement
        // of bytes.
        for (debug::DebugDraw const& list : lists.lists)
            for (auto const* group : {&list.LineVertices(), &list.OverlayLineVertices(), &list.TriVertices(),
                                      &list.OverlayTriVertices()})
            {
                std::memcpy(out.data() + at, group->Data(), group->Size() * sizeof(debug::DebugVertex));
                // Counts vertices, not bytes, to match the pointer arithmetic on out.data(); it
                // reaches total after the last group.
                at += group->Size();
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * total * sizeof(debug::DebugVertex));
}

BENCHMARK(ScreenQuads_Quoravel)->Name("ScreenQuads/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(ScreenQuads_Floor)->Name("ScreenQuads/floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(GatherGeometry_Quoravel)->Name("GatherGeometry/Quoravel")->Unit(benchmark::kMicrosecond);
BENCHMARK(GatherGeometry_Memcpy)->Name("GatherGeometry/memcpy")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
