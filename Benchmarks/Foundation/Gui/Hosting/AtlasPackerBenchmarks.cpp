// Shelf placement of 10,000 rectangles of 8 to 128 pixels a side on
// 1024 x 1024 atlas pages, a new page whenever one is full, beside
// stb_rect_pack placing the same stream one rectangle at a time (as an atlas
// that grows while it is in use must).
#include "Foundation/Gui/Hosting/AtlasPacker.h"
#include "PeerRatio.h"

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <vector>

namespace
{

using namespace foundation;

// Both packers receive one fixed stream of sizes from Stream(), in the same order, and report how
// many pages it took. Each case keeps a single packer and resets it when a rectangle does not fit,
// which counts as opening a new page. Every iteration starts from an empty page, so iterations
// repeat the same work and the page count of the last one holds for all.
constexpr int kRects = 10000;
constexpr int kPage = 1024;

struct Size
{
    int w, h;
};

std::vector<Size> const& Stream()
{
    static std::vector<Size> const sizes = []
    {
        std::vector<Size> out;
        core::u32 seed = 12345u;
        auto next = [&]
        {
            // A linear congruential generator in wrapping unsigned arithmetic, so the stream is
            // the same on every run. The low eight bits, the least random ones, are dropped, and %
            // 121 gives 0 to 120, hence sides of 8 to 128. The first width comes out as 120.
            seed = seed * 1664525u + 1013904223u;
            return int(8 + (seed >> 8) % 121);
        };
        for (int i = 0; i < kRects; ++i)
        {
            int const w = next();
            out.push_back({w, next()});
        }
        return out;
    }();
    return sizes;
}

void AtlasPlace_Quoravel(benchmark::State& state)
{
    std::vector<Size> const& sizes = Stream();
    gui::ShelfPacker packer(core::DefaultAllocator(), kPage, kPage);
    int pages = 0;
    for (auto _ : state)
    {
        packer.Reset();
        pages = 1;
        for (Size const& size : sizes)
        {
            core::Optional<gui::ShelfPacker::Position> at = packer.Place(core::u32(size.w), core::u32(size.h));
            // An empty result means the page is full. The longest side is 128, so the retry on an
            // emptied 1024 page has room.
            if (!at)
            {
                packer.Reset();
                ++pages;
                at = packer.Place(core::u32(size.w), core::u32(size.h));
            }
            benchmark::DoNotOptimize(at);
        }
    }
    state.counters["pages"] = double(pages);
    state.SetItemsProcessed(state.iterations() * kRects);
}
BENCHMARK(AtlasPlace_Quoravel)->Name("AtlasPlace/Quoravel")->Unit(benchmark::kMicrosecond);

void AtlasPlace_Stb(benchmark::State& state)
{
    std::vector<Size> const& sizes = Stream();
    // With at least as many nodes as the page is wide, stb_rect_pack does not round widths up. The
    // context works in this array, so it must outlive the packing calls.
    std::vector<stbrp_node> nodes(kPage);
    stbrp_context context;
    int pages = 0;
    for (auto _ : state)
    {
        stbrp_init_target(&context, kPage, kPage, nodes.data(), kPage);
        pages = 1;
        for (Size const& size : sizes)
        {
            stbrp_rect rect{0, size.w, size.h, 0, 0, 0};
            // stb_rect_pack sorts the rectangles of one call by height; passing one at a time
            // keeps the stream's order. It returns 0 when the rectangle was not placed.
            if (!stbrp_pack_rects(&context, &rect, 1))
            {
                stbrp_init_target(&context, kPage, kPage, nodes.data(), kPage);
                ++pages;
                stbrp_pack_rects(&context, &rect, 1);
            }
            benchmark::DoNotOptimize(rect);
        }
    }
    state.counters["pages"] = double(pages);
    state.SetItemsProcessed(state.iterations() * kRects);
}
BENCHMARK(AtlasPlace_Stb)->Name("AtlasPlace/stb_rect_pack")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
