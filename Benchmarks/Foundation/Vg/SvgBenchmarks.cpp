// The SVG reader and renderer over the icon theme's scalable icons inside the
// reader's subset (about 410 KB), beside librsvg on the same bytes: loading
// every icon, and drawing every icon into a 128 x 128 picture, which the
// engine records as a batch for the GPU and librsvg rasterises with Cairo.
#include "../../../Tests/Foundation/Vg/Svg/SvgIconCorpus.h"
#include "../../PeerRatio.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Svg/Renderer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>

namespace
{

using namespace foundation;

// Compares two SVG libraries on the same icon texts, once for parsing them and once for drawing
// them. Icons reads the corpus on its first call and keeps it for the whole run; main makes that
// call while printing its summary, so the file reading falls outside the timings. Each benchmark
// first asks SkipWithoutIcons and gives up on an empty corpus. The loading pair parses inside the
// timed loop, while the drawing pair parses beforehand and times the drawing alone.
std::vector<vg::svg::testing::IconFile> const& Icons()
{
    static std::vector<vg::svg::testing::IconFile> const icons = vg::svg::testing::IconCorpus();
    return icons;
}

// Borrows the string's bytes without a copy, so the text must outlive the view; the icons live
// until the program ends.
core::StringView SvgBenchView(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

std::size_t CorpusBytes()
{
    std::size_t bytes = 0;
    for (auto const& icon : Icons())
        bytes += icon.text.size();
    return bytes;
}

// True means the error is already set on the state and the caller has to return at once.
bool SkipWithoutIcons(benchmark::State& state)
{
    if (!Icons().empty())
        return false;
    state.SkipWithError("the icon theme is not installed");
    return true;
}

void LoadIcons_Quoravel(benchmark::State& state)
{
    if (SkipWithoutIcons(state))
        return;
    for (auto _ : state)
        for (auto const& icon : Icons())
        {
            core::Result<vg::svg::SVGDocument, core::ErrorCode> document = vg::svg::SVGLoader::Load(SvgBenchView(icon.text));
            benchmark::DoNotOptimize(document);
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
}
BENCHMARK(LoadIcons_Quoravel)->Name("SvgLoadIcons/Quoravel")->Unit(benchmark::kMillisecond);

void LoadIcons_Librsvg(benchmark::State& state)
{
    if (SkipWithoutIcons(state))
        return;
    for (auto _ : state)
        for (auto const& icon : Icons())
        {
            RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<guint8 const*>(icon.text.data()),
                                                           icon.text.size(), nullptr);
            benchmark::DoNotOptimize(handle);
            // Released within the loop, just as the engine's document is destroyed at the end of
            // each turn: both sides time parsing and teardown.
            if (handle != nullptr)
                g_object_unref(handle);
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
}
BENCHMARK(LoadIcons_Librsvg)->Name("SvgLoadIcons/Librsvg")->Unit(benchmark::kMillisecond);

void RenderIcons_Quoravel(benchmark::State& state)
{
    if (SkipWithoutIcons(state))
        return;
    std::vector<vg::svg::SVGDocument> documents;
    for (auto const& icon : Icons())
    {
        core::Result<vg::svg::SVGDocument, core::ErrorCode> document = vg::svg::SVGLoader::Load(SvgBenchView(icon.text));
        // An icon that fails to load is left out here, so the loop draws only documents that
        // parsed.
        if (document.HasValue())
            documents.push_back(std::move(document).Value());
    }
    // One context serves all iterations, so the loop clears it first; otherwise the batch would
    // carry the icons of earlier iterations along and keep growing.
    vg::VGContext context;
    context.SetStencilFills(true);
    for (auto _ : state)
    {
        // One batch for the whole set, as a frame of pictures would be.
        context.Clear();
        for (vg::svg::SVGDocument const& document : documents)
            vg::svg::SVGRenderer::Render(context, document, core::Rectangle(0, 0, 128, 128), {});
        benchmark::DoNotOptimize(context.GetBatch().VertexCount());
    }
}
BENCHMARK(RenderIcons_Quoravel)->Name("SvgRenderIconsRecordedVsRasterised/Quoravel")->Unit(benchmark::kMillisecond);

void RenderIcons_Librsvg(benchmark::State& state)
{
    if (SkipWithoutIcons(state))
        return;
    std::vector<RsvgHandle*> handles;
    for (auto const& icon : Icons())
        if (RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<guint8 const*>(icon.text.data()),
                                                           icon.text.size(), nullptr))
            handles.push_back(handle);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 128, 128);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle const viewport{0, 0, 128, 128};
    for (auto _ : state)
        for (RsvgHandle* handle : handles)
        {
            // All icons share this surface, so the previous one is wiped first. The save and
            // restore confine the CLEAR operator to the wipe; left in place, it would still be the
            // operator when the icon is drawn.
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_restore(cr);
            rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        }
    cairo_surface_flush(surface);
    // Cairo and GLib objects are reference counted; these calls drop the one reference taken at
    // each creation.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    for (RsvgHandle* handle : handles)
        g_object_unref(handle);
}
BENCHMARK(RenderIcons_Librsvg)->Name("SvgRenderIconsRecordedVsRasterised/Librsvg")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::printf("SVG icons: %zu files, %zu bytes. SvgLoadIcons parses every icon (the engine builds its paths, "
                "librsvg its tree); SvgRenderIconsRecordedVsRasterised draws every icon at 128 x 128: the engine "
                "records one batch for the GPU, librsvg rasterises each into a Cairo image.\n",
                Icons().size(), CorpusBytes());
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
