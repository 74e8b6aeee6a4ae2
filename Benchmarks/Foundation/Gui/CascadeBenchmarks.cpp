// Styling a tree of 2,000 widgets (eight levels, three classes each) against
// a 300-rule sheet at order 0 and a 1,000-rule sheet at order 1: the rule
// index, the ancestor filter, matching and the cascade, beside litehtml
// matching the same selectors over the same element tree, and beside the
// engine without the filter.

#include "Foundation/Gui/CssParser.h"
#include "Foundation/Gui/UIWidget.h"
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

// Everything is generated from widget numbers, so the engine tree and the litehtml tree come out
// alike without shared data files. Input() builds the selector texts once; EngineTree parses them
// as two sheets, while PeerTree parses them one by one. StyleTree walks the engine tree from the
// root and returns how many rules matched, with or without the ancestor filter. The unfiltered
// total is the reference that the filtered runs are checked against. Both trees are function-local
// statics, built on first use and kept for the whole run.
constexpr int kWidgets = 2000;
// Both trees pick a widget's tag as i % 5 from this list, and the litehtml side also uses it to
// recognise its own elements. SelectorFor names "row", "label" and "item" literally, so renaming
// an entry here would leave those selectors with nothing to match.
char const* const kTags[] = {"panel", "row", "button", "label", "item"};

// A full ternary tree: widget i's parent is (i - 1) / 3, so 2,000 widgets
// take eight levels.
int ParentOf(int i)
{
    // The root has no parent and gives -1, so callers test for widget 0 before using the result as
    // an index. For any other widget the parent's number is smaller than its own, for example 4
    // gives 1 and 1999 gives 666.
    return i == 0 ? -1 : (i - 1) / 3;
}

std::string ClassesOf(int i)
{
    int depth = 0;
    // Counts the steps up to the root. Widget 1999 goes through 666, 221, 73, 24, 7 and 2 to 0,
    // which is depth 7, so its classes are "c49 k33 s7".
    for (int p = i; p != 0; p = ParentOf(p))
        ++depth;
    return "c" + std::to_string(i % 50) + " k" + std::to_string((i * 7) % 40) + " s" + std::to_string(depth);
}

std::string IdOf(int i)
{
    // Every tenth widget has an id, w0 to w1990, which makes 200 ids; the others get an empty
    // string and no id attribute in the markup.
    return i % 10 == 0 ? "w" + std::to_string(i) : std::string();
}

// Selectors of every shape the sheets use: descendant, child and sibling
// combinators, compound classes, ids, tags and a state.
std::string SelectorFor(int i, int salt)
{
    // The salt shifts the numbers so that the two sheets differ: rule 1 is "label > .c13" with
    // salt 0 (n = 13) and "panel > .c20" with salt 7 (n = 20). The moduli match the ranges that
    // ClassesOf hands out: 50 for c, 40 for k and 8 for s.
    int const n = i * 13 + salt;
    std::string const a = std::to_string(n % 50);
    std::string const b = std::to_string((n / 3) % 40);
    std::string const d = std::to_string(n % 8);
    switch (i % 8)
    {
    case 0:
        return ".c" + a + " .k" + b;
    case 1:
        return std::string(kTags[n % 5]) + " > .c" + a;
    case 2:
        // (n % 200) * 10 gives 0 to 1990 in tens, exactly the widgets that have an id.
        return "#w" + std::to_string((n % 200) * 10) + " .s" + d;
    case 3:
        return ".c" + a + ".k" + b;
    case 4:
        return "row .k" + b + " > label";
    case 5:
        return ".s" + d + " .c" + a + ":hover";
    case 6:
        return "item + .c" + a;
    default:
        return ".k" + b + " ." + "s" + d + " .c" + a;
    }
}

// The same rules in two forms: single selectors for litehtml, which is given no declarations, and
// whole sheet texts for the engine's parser.
struct CascadeInput
{
    std::vector<std::string> selectors[2];
    std::string sheets[2];
};

CascadeInput const& Input()
{
    static CascadeInput const input = [] {
        CascadeInput out;
        int const counts[2] = {300, 1000};
        for (int sheet = 0; sheet < 2; ++sheet)
        {
            for (int i = 0; i < counts[sheet]; ++i)
            {
                // Salt 0 for the first sheet and 7 for the second. The selector goes into both
                // forms in the same step, so they cannot drift apart.
                std::string const selector = SelectorFor(i, sheet * 7);
                out.selectors[sheet].push_back(selector);
                out.sheets[sheet] += selector + " { width: " + std::to_string(i % 90) +
                                     "px; color: #3a6ea5; padding: 2px 4px }\n";
            }
        }
        return out;
    }();
    return input;
}

// The view borrows the string's bytes, so the string must outlive it. A temporary passed here
// lives until the end of the full expression, long enough for the call that takes the view.
core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

struct EngineTree
{
    StyleSheet sheets[2];
    std::vector<core::RefPtr<UIWidget>> widgets;
    std::vector<std::vector<int>> children;

    EngineTree()
    {
        for (int s = 0; s < 2; ++s)
            sheets[s] = CSSParser::Parse(View(Input().sheets[s]), u8"bench", nullptr);
        children.resize(kWidgets);
        // Widgets are made in number order, and a parent's number is below its child's, so the
        // parent is already in the vector when AddChild needs it. The children lists repeat the
        // tree as indices for the walk in StyleSubtree.
        for (int i = 0; i < kWidgets; ++i)
        {
            core::RefPtr<UIWidget> widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
            widget->SetTag(View(std::string(kTags[i % 5])));
            widget->SetId(View(IdOf(i)));
            widget->AddClasses(View(ClassesOf(i)));
            if (i != 0)
            {
                widgets[static_cast<size_t>(ParentOf(i))]->AddChild(widget.Get());
                children[static_cast<size_t>(ParentOf(i))].push_back(i);
            }
            widgets.push_back(widget);
        }
    }
};

EngineTree& TheEngineTree()
{
    static EngineTree tree;
    return tree;
}

// Depth first, as the style manager walks: style a widget, push it, visit
// its children, pop it.
void StyleSubtree(EngineTree& tree, int i, ResolvedStyle const* parent, AncestorFilter* filter,
                  Array<StyleRuleMatch>& matches, std::vector<ResolvedStyle>& styles, size_t& matched)
{
    // One match array serves the whole recursion: it is cleared on entry and used up by Cascade
    // before any child is visited.
    UIWidget const& widget = *tree.widgets[static_cast<size_t>(i)];
    matches.Clear();
    for (u32 order = 0; order < 2; ++order)
        tree.sheets[order].CollectMatches(widget, MediaContext(), true, StringView(), order, matches, 0, filter);
    matched += matches.Size();
    // Children receive the address of this entry as their parent style, so the vector must have
    // its full size beforehand and must not grow during the walk.
    styles[static_cast<size_t>(i)] = StyleSheet::Cascade(matches, parent, widget.GetInlineStyle());
    // The widget is pushed only after its own matching, so the filter holds just the ancestors
    // while rules are collected. The Pop after the children restores it for the next sibling.
    if (filter != nullptr)
        filter->Push(widget);
    for (int child : tree.children[static_cast<size_t>(i)])
        StyleSubtree(tree, child, &styles[static_cast<size_t>(i)], filter, matches, styles, matched);
    if (filter != nullptr)
        filter->Pop();
}

size_t StyleTree(bool useFilter)
{
    EngineTree& tree = TheEngineTree();
    // Kept between passes so that the vector is allocated once. Each pass overwrites the entries,
    // parents before children, so no widget inherits from the previous pass.
    static std::vector<ResolvedStyle> styles(kWidgets);
    AncestorFilter filter;
    Array<StyleRuleMatch> matches;
    size_t matched = 0;
    StyleSubtree(tree, 0, nullptr, useFilter ? &filter : nullptr, matches, styles, matched);
    return matched;
}

void Style_Quoravel(benchmark::State& state)
{
    // The reference total, taken before timing, which also builds the tree outside the loop. The
    // filter may only spare work, so a filtered pass has to reach the same number.
    size_t const expected = StyleTree(false);
    for (auto _ : state)
    {
        if (StyleTree(true) != expected)
            state.SkipWithError("the filter changed which rules match");
    }
    state.counters["matches"] = static_cast<double>(expected);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidgets);
}
BENCHMARK(Style_Quoravel)->Name("Style/Quoravel")->Unit(benchmark::kMillisecond);

void Style_Unfiltered(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(StyleTree(false));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidgets);
}
BENCHMARK(Style_Unfiltered)->Name("Style/QuoravelWithoutFilter")->Unit(benchmark::kMillisecond);

struct PeerTree
{
    // The document is created with the addresses of the container and the context. Both are
    // declared before it so that they are destroyed after it.
    StubContainer container;
    litehtml::context context;
    litehtml::document::ptr document;
    std::vector<litehtml::element::ptr> elements;
    std::vector<litehtml::css_selector> selectors;

    PeerTree()
    {
        // The same tree as markup: nested elements with the widgets' tags,
        // ids and classes, no text between them.
        std::vector<std::vector<int>> children(kWidgets);
        for (int i = 1; i < kWidgets; ++i)
            children[static_cast<size_t>(ParentOf(i))].push_back(i);
        std::string html = "<html><body>";
        // A lambda cannot name itself, so it takes itself as its first argument to recurse. Widget
        // 0 opens as a panel element with class "c0 k0 s0" and id "w0", and its end tag follows
        // those of all its descendants.
        auto const write = [&](auto const& self, int i) -> void {
            std::string const id = IdOf(i);
            html += std::string("<") + kTags[i % 5] + " class=\"" + ClassesOf(i) + "\"";
            if (!id.empty())
                html += " id=\"" + id + "\"";
            html += ">";
            for (int child : children[static_cast<size_t>(i)])
                self(self, child);
            html += std::string("</") + kTags[i % 5] + ">";
        };
        write(write, 0);
        html += "</body></html>";
        document = litehtml::document::createFromString(html.c_str(), &container, &context);
        // Collects depth first, keeping only elements whose tag is in kTags. This leaves out the
        // html and body wrappers but still descends through them.
        auto const collect = [&](auto const& self, litehtml::element::ptr const& element) -> void {
            for (size_t c = 0; c < element->get_children_count(); ++c)
            {
                litehtml::element::ptr const child = element->get_child(static_cast<int>(c));
                std::string const tag = child->get_tagName();
                for (char const* known : kTags)
                {
                    if (tag == known)
                    {
                        elements.push_back(child);
                        break;
                    }
                }
                self(self, child);
            }
        };
        collect(collect, document->root());
        for (int s = 0; s < 2; ++s)
        {
            for (std::string const& text : Input().selectors[s])
            {
                // The selectors of both sheets land in one list of 1,300, parsed here so that
                // parsing stays out of the timing.
                litehtml::css_selector selector(litehtml::media_query_list::ptr(), "");
                selector.parse(text);
                selector.calc_specificity();
                selectors.push_back(selector);
            }
        }
    }
};

PeerTree& ThePeerTree()
{
    static PeerTree tree;
    return tree;
}

void Style_Litehtml(benchmark::State& state)
{
    PeerTree& tree = ThePeerTree();
    // The item count below assumes all 2,000 widgets, so a tree that the parser built differently
    // is reported as an error.
    if (tree.elements.size() != static_cast<size_t>(kWidgets))
        state.SkipWithError("litehtml did not build the 2,000 elements");
    for (auto _ : state)
    {
        size_t matched = 0;
        for (litehtml::element::ptr const& element : tree.elements)
        {
            // Each element is tried against each selector with no index in front, which makes
            // 2,000 times 1,300, or 2.6 million, calls per iteration.
            for (litehtml::css_selector const& selector : tree.selectors)
                matched += element->select(selector, true) != litehtml::select_no_match ? 1 : 0;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidgets);
}
BENCHMARK(Style_Litehtml)->Name("Style/litehtml")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
