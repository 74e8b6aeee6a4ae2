// Style-sheet parsing, colour reading and selector parsing beside litehtml's
// CSS reader, on the same texts.

#include "Foundation/Gui/Style/CssParser.h"
#include "LitehtmlStub.h"
#include "PeerRatio.h"

#include <litehtml/litehtml.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

using quoravel::bench::StubContainer;

// Hands the bytes to the engine as UTF-8 without copying them. The result points into text, so the
// string has to outlive whatever reads the view; the callers here pass strings held by the static
// inputs below.
core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// 2,000 rules with selector lists of two, in 20 @media blocks: about 200 KB.
std::string const& GeneratedSheet()
{
    // Built once, on the first call, by a lambda run in place. The cases call this ahead of their
    // loops, so building the text is not timed.
    static std::string const text = [] {
        std::string out;
        char const* const queries[] = {"(min-width: 600px)", "screen and (max-width: 1200px)", "(orientation: portrait)",
                                       "(min-resolution: 2dppx)"};
        for (int block = 0; block < 20; ++block)
        {
            out += "@media ";
            // Four conditions take turns, so each heads five of the twenty blocks.
            out += queries[block % 4];
            out += " {\n";
            for (int i = 0; i < 100; ++i)
            {
                // The numbers run on across blocks, which keeps the names distinct: block 3 with i
                // = 7 gives 307, hence .p307, #i307 and bg307.png.
                std::string const n = std::to_string(block * 100 + i);
                out += " .p" + n + " > .t:hover, #i" + n + " .l {\n  color: #3a6ea5; width: calc(100% - 2px) !important;\n";
                out += "  background: url(bg" + n + ".png) }\n";
            }
            out += "}\n";
        }
        return out;
    }();
    return text;
}

std::vector<std::string> const& GeneratedColors()
{
    static std::vector<std::string> const colors = [] {
        std::vector<std::string> out;
        char const* const names[] = {"red", "green", "blue", "white", "black", "yellow", "cyan", "magenta", "transparent"};
        char const* const hex = "0123456789abcdef";
        for (int i = 0; i < 10000; ++i)
        {
            // Neighbouring texts differ in notation: hex, rgb() and a name take turns.
            switch (i % 3)
            {
            case 0:
            {
                // Digit d is taken at place (i * 7 + d * 3) % 16, so i = 3 gives the places 5, 8,
                // 11, 14, 1 and 4, which spell #58be14.
                std::string color = "#";
                for (int d = 0; d < 6; ++d)
                    color += hex[(i * 7 + d * 3) % 16];
                out.push_back(color);
                break;
            }
            case 1:
                // The remainders keep the three channels within 0 to 255; i = 1000 gives rgb(232,
                // 184, 88).
                out.push_back("rgb(" + std::to_string(i % 256) + ", " + std::to_string((i * 3) % 256) + ", " +
                              std::to_string((i * 7) % 256) + ")");
                break;
            default:
                out.push_back(names[i % 9]);
                break;
            }
        }
        return out;
    }();
    return colors;
}

std::vector<std::string> const& GeneratedSelectors()
{
    static std::vector<std::string> const selectors = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 10000; ++i)
        {
            std::string const n = std::to_string(i);
            // Four shapes take turns, 2,500 of each. Between them they hold the child, descendant,
            // adjacent and general sibling combinators, an attribute test and two pseudo-classes.
            switch (i % 4)
            {
            case 0:
                out.push_back("div.panel-" + n + " > span.title");
                break;
            case 1:
                out.push_back("#item" + n + " .label:hover");
                break;
            case 2:
                out.push_back("ul li.row" + n + " + li[data-kind=x]");
                break;
            default:
                out.push_back(".menu ~ .entry-" + n + ":first-child");
                break;
            }
        }
        return out;
    }();
    return selectors;
}

// Keeps together the litehtml objects that depend on one another. The document is created with the
// addresses of container and context, so both are declared ahead of it: they exist when the
// constructor body runs, and reverse destruction releases this document reference before them.
struct Peer
{
    StubContainer container;
    litehtml::context context;
    litehtml::document::ptr document;

    Peer() { document = litehtml::document::createFromUTF8("<html><body></body></html>", &container, &context); }
};

Peer& ThePeer()
{
    static Peer peer;
    return peer;
}

void ParseSheet_Quoravel(benchmark::State& state)
{
    std::string const& text = GeneratedSheet();
    for (auto _ : state)
    {
        // The sheet is local to the loop body, so its destruction is timed along with the parse,
        // as it is for the peer.
        gui::StyleSheet sheet = gui::CSSParser::Parse(View(text), u8"bench", nullptr);
        // One rule is counted per selector in a list: 20 blocks of 100 rules with two selectors
        // give 4,000. Another count marks the run as failed, so that a parser that drops input is
        // not reported as a fast one.
        if (sheet.RuleCount() != 4000)
            state.SkipWithError("the generated sheet does not give 4,000 rules");
        benchmark::DoNotOptimize(sheet.Rules().Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ParseSheet_Quoravel)->Name("ParseSheet/Quoravel")->Unit(benchmark::kMillisecond);

void ParseSheet_Litehtml(benchmark::State& state)
{
    std::string const& text = GeneratedSheet();
    Peer& peer = ThePeer();
    for (auto _ : state)
    {
        litehtml::css sheet;
        // The document comes from the shared peer, so creating it is not part of the measured
        // parse.
        sheet.parse_stylesheet(text.c_str(), nullptr, peer.document, nullptr);
        if (sheet.selectors().size() != 4000)
            state.SkipWithError("litehtml does not read 4,000 selectors");
        benchmark::DoNotOptimize(sheet.selectors().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ParseSheet_Litehtml)->Name("ParseSheet/litehtml")->Unit(benchmark::kMillisecond);

void ParseColors_Quoravel(benchmark::State& state)
{
    std::vector<std::string> const& colors = GeneratedColors();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (std::string const& text : colors)
        {
            Optional<Color> const color = gui::ParseColor(View(text));
            // The green channel feeds a sum that DoNotOptimize keeps alive, so the parse cannot be
            // dropped as unused. A text that gives no colour adds 0.
            sum += color ? color->g : 0.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(colors.size()));
}
BENCHMARK(ParseColors_Quoravel)->Name("ParseColors/Quoravel")->Unit(benchmark::kMicrosecond);

void ParseColors_Litehtml(benchmark::State& state)
{
    std::vector<std::string> const& colors = GeneratedColors();
    Peer& peer = ThePeer();
    for (auto _ : state)
    {
        unsigned sum = 0;
        for (std::string const& text : colors)
            sum += litehtml::web_color::from_string(text.c_str(), &peer.container).green;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(colors.size()));
}
BENCHMARK(ParseColors_Litehtml)->Name("ParseColors/litehtml")->Unit(benchmark::kMicrosecond);

void ParseSelectors_Quoravel(benchmark::State& state)
{
    std::vector<std::string> const& selectors = GeneratedSelectors();
    for (auto _ : state)
    {
        i64 sum = 0;
        for (std::string const& text : selectors)
        {
            gui::StyleSelector const selector(View(text));
            // Adding up the specificities ties each parsed selector to a result that is kept.
            sum += selector.Specificity();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(selectors.size()));
}
BENCHMARK(ParseSelectors_Quoravel)->Name("ParseSelectors/Quoravel")->Unit(benchmark::kMillisecond);

void ParseSelectors_Litehtml(benchmark::State& state)
{
    std::vector<std::string> const& selectors = GeneratedSelectors();
    for (auto _ : state)
    {
        unsigned sum = 0;
        for (std::string const& text : selectors)
        {
            // As the peer's sheet reader makes each one.
            litehtml::css_selector selector(nullptr, litehtml::tstring());
            selector.parse(text);
            // Parsing alone does not work out the specificity, so this call has to come before the
            // field is read. One part of it, c, is enough to keep the work alive.
            selector.calc_specificity();
            sum += static_cast<unsigned>(selector.m_specificity.c);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(selectors.size()));
}
BENCHMARK(ParseSelectors_Litehtml)->Name("ParseSelectors/litehtml")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Builds the shared container, context and document up front, outside the cases.
    ThePeer();
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
